// Bringing the header or footer being edited into view.
#pragma once

namespace model {
class TDoc;
}

namespace layout {

// Scrolls as little as needed to show the area of the header or footer being edited on its
// page, with up to 50 pixels (an eighth of the window at most) above and below it; the
// horizontal position stays. False when nothing is edited or its area is not laid out.
bool ScrollToHeaderFooter(model::TDoc& document);

}  // namespace layout
