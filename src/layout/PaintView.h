// Painting the visible part of a document: the desk, each visible page through PaintBox, page
// borders, and on the shared off-screen bitmap the spotlight dimming, the translucent overlays
// (selection, locked ranges, word occurrences, find results) and the wrap outline of the edited
// shape; then one copy to the window. TDoc::PaintView is defined here.
#pragma once

#include <cstdint>

#include "platform/Gdi.h"

namespace model {
class TDoc;
}

namespace layout {

// The regions of the paint in progress. Only one paint runs at a time (the program-wide painting
// bit), so the state of the running paint is reachable without a document.
struct ViewPaintState {
    model::TDoc* document = nullptr;
    HRGN selection = nullptr;   // rectangles of the selection as the lines paint them
    HRGN second = nullptr;      // the other overlay being gathered
    HRGN work[2] = {};
    HRGN extra = nullptr;       // blended with the selection overlay when present
    HRGN partial = nullptr;     // with a fragment: the rectangles touched, copied to the window
    HRGN update = nullptr;      // the part of the window to paint
    bool framedHighlight = false;  // the temporary highlight is in a framed phase, not swapped
};

// The paint in progress, null outside PaintView.
ViewPaintState* CurrentViewPaint();

// Adds a rectangle (off-screen bitmap pixels) to the selection region of the running paint of
// document; clipped to the bitmap, empty ones ignored, grown by 2 in the framed highlight phases.
void AddSelectionRect(model::TDoc& document, const RECT& rect);

// Overlay kinds, in painting order.
namespace Overlay {
enum : int { Selection = 0, LockedRanges = 1, WordOccurrences = 2, FindResults = 3 };
}

// Blends one rectangle of the off-screen bitmap with the overlay colour. phase is added to x + y
// for the patterns of overlays 1-3, so that they stay put in document coordinates.
void BlendOverlayRect(const RECT& rect, int overlay, COLORREF color, int phase);

// The colour of overlays 1-3: each channel of the selection colour lightened to at least 208.
COLORREF LightOverlayColor(COLORREF selection);

}  // namespace layout
