// Showing a selection change: the document says which ranges changed, the document window
// (installed at start-up) repaints the lines they touch.
#pragma once

namespace model {

class TDoc;
struct DocRange;

using SelectionRepaintRoutine = void (*)(TDoc& document, const DocRange* ranges, int count);

// Null: nothing is repainted (documents without a window).
void SetSelectionRepaintRoutine(SelectionRepaintRoutine routine);

}  // namespace model
