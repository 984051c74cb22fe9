// The selection of a document: the TDoc operations that set it and keep it valid are declared
// in Document.h; this header holds the selection flags and the fragment arithmetic that needs a
// document but no selection.
#pragma once

#include "model/DocPosition.h"

namespace model {

class TDoc;
class TCompoundFragment;

namespace SelectFlag {
enum : int {
    NoCommandRefresh = 1,
    Replace = 2,        // replace the selection even when adding
    Add = 4,            // add the range to the saved selection
    NoDerivedState = 8  // no copy of the old selection, no refresh of the derived state
};
}  // namespace SelectFlag

// Which shape characters TDoc::CollectSelectedShapes takes.
namespace SelectedShapeKind {
enum : int {
    Inline = 1,   // pictures in the text; also takes the floating shapes anchored in the selection
    Floating = 2  // shape characters of floating shapes
};
}  // namespace SelectedShapeKind

// Whether a paragraph is hidden under a collapsed heading (or a note whose reference is
// hidden); the layout unit that keeps the collapsed headings installs it. Without one nothing
// is hidden.
using HiddenParagraphLookup = bool (*)(const TDoc& document, int paragraph);
void SetHiddenParagraphLookup(HiddenParagraphLookup lookup);
bool IsParagraphHidden(const TDoc& document, int paragraph);

// Replaces fragment by the parts of within (a story's range) that it does not cover, with ends
// in normal form, empty parts dropped (one stays), split at table cells and constrained.
void ComplementFragment(TDoc& document, TCompoundFragment& fragment, const DocRange& within);
// Splits every range that crosses table cells so that each piece lies in one cell or outside
// tables.
void SplitFragmentAtCells(const TDoc& document, TCompoundFragment& fragment);

}  // namespace model
