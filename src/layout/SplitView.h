// A document window split into two panes over one document: the active pane is live, the
// inactive one a picture in its own off-screen bitmap, and switching panes exchanges the two sets
// of view state (selection, cursor, scroll position, zoom, page layout and view mode). The TDoc
// methods of this group are defined here.
#pragma once

#include "model/ViewState.h"

namespace model {
class TDoc;
}

namespace layout {

inline constexpr int kSplitPositionScale = 10000;

// The document's current view into pane (its selection copied into the pane's own fragment).
void SavePaneView(model::TDoc& document, model::SplitPaneData& pane);
// The pane's view made the document's; the selection and cursor only when asked for.
void ApplyPaneView(model::TDoc& document, const model::SplitPaneData& pane, bool withSelection);

}  // namespace layout
