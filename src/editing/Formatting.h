// Character and paragraph formatting of ranges: the two primitives every formatting operation
// ends in, stepping one character attribute, resetting text to its style's formatting and the
// paragraph steps (indents, spacing, list levels). Each change is a sub-operation of the open
// operation.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace editing {

// Temporary flags the formatting routines read or set.
namespace FormatTempFlag {
enum : int {
    CaretFormatPending = 11,  // a caret-only change also marks the typing format (35)
    LanguageWholeWord = 49,   // the language command: the word at the caret, ends included
    TableOperation = 150,     // row-end paragraphs take formats too
};
}  // namespace FormatTempFlag

// Bit 0 of FormatCharacters' flags: the selection is not restored afterwards.
inline constexpr int kFormatNoSelectionRestore = 1;
// Bit 1: without a selection only the caret's format changes, as if "Format without selection"
// were off; putting the caret's format back after a symbol must not reach the word around it.
inline constexpr int kFormatCaretOnly = 2;

// The ranges a formatting routine works on: the single range when given, else the fragment
// (the selection when there is none), normalised.
std::vector<model::DocRange> FormattingRanges(model::TDoc& document, const model::TCompoundFragment* fragment,
                                              const model::DocRange* range);

void FormatParagraphs(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange* range,
                      const model::ParFormat& format);
void FormatCharacters(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange* range,
                      const model::CharFormat& attributes, int flags);
void StepCharacterAttribute(model::TDoc& document, const model::TCompoundFragment* fragment,
                            const model::DocRange* range, int slot, std::int32_t amount);
void ResetToStyleFormatting(model::TDoc& document, const model::TCompoundFragment* fragment,
                            const model::DocRange* range, bool characters);
void StepParagraphFormat(model::TDoc& document, const model::TCompoundFragment* fragment,
                         const model::DocRange* range, int kind, std::int32_t step);

// The attributes the characters of the range share (the mixed value where they differ), read
// straight from the streams: undo steps keep byte positions, so nothing here normalises them.
// An empty range gives the attributes in force at its position.
model::CharFormat RangeCharAttrs(const model::TDoc& document, const model::DocRange& range);

// The new value of a stepped slot, clamped (size 2-2000, spacing ±20000, raised/lowered ±1000).
std::int32_t SteppedCharValue(int slot, std::int32_t current, std::int32_t amount);

// The sizes of the size box in half-points, ascending; the standard list until the font-size
// box installs the user's.
using FontSizeListLookup = std::vector<std::int32_t> (*)();
void SetFontSizeListLookup(FontSizeListLookup lookup);
std::vector<std::int32_t> FontSizeList();

// The spellchecker's word at a position, for the language slot; false when it has none.
// Without a hook the document's own word finder answers.
using LanguageWordFinder = bool (*)(model::TDoc& document, const model::DocPosition& position, model::TextSpan& out);
void SetLanguageWordFinder(LanguageWordFinder finder);

// The lists of the list gallery, for turning a single-level list into a multi-level one; the
// gallery unit installs it (opened from its built-in resource). Without it no list is offered.
using ListGalleryLookup = std::vector<const model::TAutoList*> (*)();
void SetListGalleryLookup(ListGalleryLookup lookup);
// The gallery's lists through the installed lookup; empty without one.
std::vector<const model::TAutoList*> ListGalleryLists();

struct FormatParagraphsArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;  // null: the selection
    model::DocRange* range = nullptr;
    model::ParFormat format{};
};

struct StepCharacterAttributeArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;
    model::DocRange* range = nullptr;
    int slot = 0;
    std::int32_t amount = 0;
};

// Actions 1, 2, 3, 7 and 8.
void InstallFormatting();

}  // namespace editing
