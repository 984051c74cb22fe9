// The Word binary reader's text: the stories (text boxes, main text, footnotes, endnotes, headers
// and footers), the piece table with the pieces' property modifiers, the formatting runs of the
// FKP pages, and the paragraphs they build. A table inside a cell is read as paragraphs of the
// cell. Pictures and drawn objects are WordPictures'.
#pragma once

#include <cstdint>

namespace formats {

struct WordReadContext;

namespace WordRunPart {
enum : unsigned { Paragraph = 1, Character = 2, Picture = 4 };
}

// The last step of ReadWordDoc: builds the document's paragraphs from the file's text.
void ReadWordStories(WordReadContext& context);
// Reads the characters of one piece that fall inside the story: byteLength bytes of text at fc
// of "WordDocument", 8-bit or UTF-16, starting at CP cpStart.
void ReadWordPiece(WordReadContext& context, std::int64_t cpStart, std::uint32_t fc, std::int64_t byteLength,
                   bool eightBit, int story);
// Brings the character (kind 0) or paragraph (kind 1) staging up to date for the run holding fc;
// true when another run was loaded.
bool FindFkpRun(WordReadContext& context, std::int64_t fc, int kind);
// Rebuilds the effective properties of the parts named (WordRunPart bits) from the stagings,
// the style and the piece's property modifiers.
void ComputeWordRunProperties(WordReadContext& context, unsigned what);
// Ends the current paragraph (with its end mark when asked) and starts the next, unless the
// paragraph becomes a drop cap that the following text joins.
void EndWordParagraph(WordReadContext& context, bool writeEnd);
// Formats the paragraph just started from the run of its first character (at nextFc; -1 when
// the piece has no more characters).
void NextWordParagraph(WordReadContext& context, std::int64_t nextFc);
// The current paragraph takes the effective paragraph format; a paragraph with text keeps its
// own page-break-before value.
void ApplyWordParagraphProperties(WordReadContext& context);
// The character attributes already written into the current paragraph give way to those of
// the paragraph style (language excepted); called when a paragraph's style changes.
void RestyleWrittenCharacters(std::int32_t style, WordReadContext& context);
// The Word 97 sprm of a Prm0 index (the published isprm table); 0 for an index without one.
std::uint16_t Word97SprmOfIsprm(std::uint8_t isprm);

}  // namespace formats
