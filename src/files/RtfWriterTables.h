// The second half of the RTF writer: the tables before the body (fonts, colours, styles,
// lists), the information group, document settings, section formats with their headers and
// footers, and the objects met in the text (fields, bookmarks, notes, pictures and shapes).
#pragma once

#include <cstdint>
#include <string_view>

#include "files/RtfWriter.h"

namespace model {
class TField;
class TSection;
}  // namespace model

namespace files {

// The character set the font table gives a document font: the one whose code page the model
// reads the font's bytes in, or the symbol set for a symbol font.
int RtfFontCharset(std::int32_t font);
// The code page whose characters the bytes of text in the font stand for, when the writer
// spells them as \u with the byte as fallback; 0 for symbol fonts (their bytes are glyph
// numbers) and double-byte pages (a character of two bytes is written as its two \'hh).
unsigned RtfFontTextPage(std::int32_t font);

void WriteRtfFontTable(RtfWriteContext& wc);
void WriteRtfColorTable(RtfWriteContext& wc);
void WriteRtfStylesheet(RtfWriteContext& wc);
void WriteRtfListTable(RtfWriteContext& wc);
void WriteRtfInfo(RtfWriteContext& wc);
void WriteRtfDocSettings(RtfWriteContext& wc);
void WriteRtfSectionFormat(RtfWriteContext& wc, const model::TSection& section, bool firstOfRange);
void WriteRtfSectionBreakKind(RtfWriteContext& wc, const model::TSection& section);
void WriteRtfHeaderFooter(RtfWriteContext& wc, std::uint32_t object, int word);
void WriteRtfNote(RtfWriteContext& wc);
// A start or end tag of a document object met in paragraph.
void WriteRtfObjectTag(RtfWriteContext& wc, bool start, std::uint32_t object, int paragraph);
void WriteRtfPicture(RtfWriteContext& wc, std::uint32_t shape);
void WriteRtfShape(RtfWriteContext& wc, std::uint32_t shape, int paragraph);
void WriteRtfBinary(RtfWriteContext& wc, const std::uint8_t* bytes, std::size_t count);
void WriteRtfInfoText(RtfWriteContext& wc, int word, std::u16string_view text);
void WriteRtfDestText(RtfWriteContext& wc, int word, std::u16string_view text, bool ignorable);
// date: days since 30 December 1899 with the time of day as the fraction; 0 writes nothing.
void WriteRtfDate(RtfWriteContext& wc, int word, double date);

}  // namespace files
