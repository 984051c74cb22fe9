// The program's reference to the active document. The document window owns it: it sets it when
// a window is activated and clears it when the window's document goes.
#pragma once

namespace model {
class TDoc;
}

namespace docwindow {

// The active document, or null when none is open.
model::TDoc* ActiveDocument();
// Not owned. The document window calls it on activation, and the document when it goes.
void SetActiveDocument(model::TDoc* document);

}  // namespace docwindow
