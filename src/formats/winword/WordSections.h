// The Word binary reader's sections: the section properties of the section table (PlcfSed and
// the SEPX each entry points at) given to the document's sections.
#pragma once

#include <cstdint>

#include "formats/winword/WordSprms.h"

namespace model {
class TSection;
}

namespace formats {

struct WordReadContext;

// The section values of Word's defaults: portrait Letter with 1800-twip side margins, 1440-twip
// top and bottom margins, 720-twip header and footer distances, new-page breaks, evenly spaced
// columns 720 twips apart, page numbers from 1, endnotes collected, note settings unset and
// everything else 0.
void InitWordSectionDefaults(SepStaging& staging);

// The section staging of the section-table entry whose CP range holds position (-1: the last
// entry): the SEPX's properties, then the piece's property modifiers; values left unset stay
// kUnset. False when the file has no such entry.
bool ReadWordSectionStaging(WordReadContext& context, std::int64_t position, SepStaging& staging);

// The break kind of the section the section table starts at cp: continuous 0, new page 1, even
// page 2, odd page 3; -1 for a new-column break (the ending section keeps its kind) and for a CP
// without an entry.
int WordSectionBreakKindAt(WordReadContext& context, std::int64_t cp);

// The section takes the properties of the section-table entry holding position (-1: the last
// entry) over Word's defaults; the note settings the entry leaves unset stay as they are.
void ApplyWordSectionProperties(WordReadContext& context, model::TSection& section, std::int64_t position);

// A number style as Word's nfc and back (the mapping is its own inverse): 1 and 4 (lower letter,
// upper Roman) swap, so do 2 and 3 (upper letter, lower Roman); anything else is decimal 0.
std::uint8_t NumberStyleToNfc(std::int32_t nfc);

}  // namespace formats
