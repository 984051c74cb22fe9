// Deleting text: one range or every range of a multiple selection, with the rules that keep
// the document's structure whole (story ends, cells and tables, section breaks, note
// references, shape anchors, hyperlinks shown as their address). Every removal is one
// TInsDelOperation in the open operation.
#pragma once

#include <cstdint>

#include "editing/EditingEntry.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace editing {

namespace DeleteFlag {
enum : int {
    NotOwned = 0x4,              // the removed objects stay with someone else
    KeepJoinFormat = 0x8,        // joined paragraphs keep the surviving paragraph's format
    KeepLinkedStories = 0x10,    // note bodies and header/footer stories stay
    TagsAtEndOnly = 0x20,        // the text is being moved (its tags are lifted whole all the same)
    SmartSpacing = 0x40,
    SmartSpacingForWords = 0x80,  // smart spacing only for ranges of whole words
    WholeLastParagraph = 0x100,  // the main story's last paragraph may go whole
    KeepParagraphEnds = 0x200,   // the range never grows over a paragraph end
    ListFormatAtStart = 0x800,   // a list paragraph gives its format also from offset 0
    KeepHeaderLinks = 0x2000,    // section breaks go without handing headers and footers on
    ShapeAnchorsFirst = 0x10000,
};
}  // namespace DeleteFlag

// Temporary flags read or set around deletions.
namespace DeleteTempFlag {
enum : int {
    CallerManagesTags = 81,
    WholeStory = 82,
    NoCleanup = 140,
    WholeCells = 143,
    DeletingRanges = 144,
    CellEndAllowed = 148,
};
}  // namespace DeleteTempFlag

struct DeleteTextArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;  // null: the range
    model::DocRange range{};
    int flags = 0;
};

// Deletes the ranges of fragment (or start..end without one), the last range first.
void DeleteText(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocPosition& start,
                const model::DocPosition& end, int flags);
void DeleteText(model::TDoc& document, const model::DocRange& range, int flags);

// The plain-text code that ends a paragraph: 2, or a section, cell or row end.
std::uint8_t ParagraphEndCode(const model::TDoc& document, int paragraph);

// A position after a paragraph's end mark is the start of the next paragraph of its story;
// at the story's end it becomes the place before the end mark.
model::DocPosition StartOfText(const model::TDoc& document, model::DocPosition position);

// The character format of the text before position (of the first character at offset 0), read
// without normalising the paragraph: undo steps keep byte positions in it.
model::CharFormat CharFormatAt(const model::TDoc& document, const model::DocPosition& position);

// Tables a deletion crossed into or out of, to be made whole again afterwards.
struct DeletionState {
    std::vector<int> touchedTables;  // a paragraph of each table
};
// Deletes one range; false when it was refused or empty.
bool DeleteRange(model::TDoc& document, model::DocPosition start, model::DocPosition end, int flags,
                 DeletionState& state);

// The note reference marks wholly inside start..end go, with the bodies of their notes; the
// main story's text is not touched, so positions in it stay valid.
void DeleteNotesInRange(model::TDoc& document, const model::DocPosition& start, const model::DocPosition& end,
                        DeletionState& state);

// Action 16.
void DeleteTextAction(model::TDoc& document, ActionArguments* arguments);
void InstallTextDeletion();

}  // namespace editing
