// Operations on whole paragraphs: joining lines and paragraphs into flowing text, splitting
// paragraphs at their displayed line ends, sorting them by their text and moving a block of
// them up or down; and the small recording helpers paste, tables and pictures use.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"

namespace editing {

// Temporary flags of the paragraph operations.
namespace ParagraphTempFlag {
enum : int {
    CollapsingSelection = 17,
    KeepTypingLanguage = 47,
    BlockSelected = 114,
    ParagraphsMoved = 115,
};
}  // namespace ParagraphTempFlag

// A paragraph of only spaces, non-breaking and special spaces (an empty one too).
bool IsBlankParagraph(const model::TDoc& document, int paragraph);

void JoinParagraphs(model::TDoc& document, int first, int last);
void SplitParagraphs(model::TDoc& document, int first, int last);
// True when at least one segment of two or more paragraphs was sorted.
bool SortParagraphs(model::TDoc& document, int first, int last, bool descending);
void MoveParagraphs(model::TDoc& document, int direction);

// Moves count paragraphs from first so that the first stands at target, then puts the note
// stories back into reference order.
void RecordMoveParagraphs(model::TDoc& document, int first, int count, int target);
// Replaces the break character at (paragraph, offset) by code.
void RecordBreakCharacterChange(model::TDoc& document, int paragraph, int offset, std::uint8_t code);
// Files the shape selection as it is now, so that undo and redo bring it back.
void RecordShapeSelection(model::TDoc& document);

// Where each displayed line of a laid-out paragraph starts (character offsets, ascending, the
// first 0); empty when the paragraph is not laid out. The default reads the layout's lines.
using LineStartsLookup = std::vector<int> (*)(model::TDoc& document, int paragraph);
void SetLineStartsLookup(LineStartsLookup lookup);

struct ParagraphSpanArguments : ActionArguments {
    std::int32_t first = 0, last = 0;
};

struct MoveParagraphsArguments : ActionArguments {
    std::int32_t direction = 0;
};

// Actions 19-22.
void InstallParagraphOperations();

}  // namespace editing
