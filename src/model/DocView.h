// Zoom, scrolling and view modes of a document: the pure computations the view state uses.
#pragma once

#include "model/Document.h"

namespace model {

inline constexpr int kMinZoom = 10;
inline constexpr int kMaxZoom = 500;

namespace ViewMode {
enum : int { PrintLayout = 0, Draft = 1, DraftWrapped = 2 };
}  // namespace ViewMode

namespace PageLayoutMode {
enum : int { None = 0, PageWidth = 1, TextWidth = 2, WholePages = 3, TwoPages = 4 };
}  // namespace PageLayoutMode

struct LayoutZoomInput {
    int viewMode = ViewMode::PrintLayout;
    int pageLayoutMode = PageLayoutMode::None;
    int zoom = 100;          // the current zoom, kept when the mode asks for nothing
    int clientWidth = 0;     // window client size in pixels; 0 for no window
    int clientHeight = 0;
    int pageWidth = 0;       // maximum page metrics in pixels at 100 %
    int pageHeight = 0;
    int textWidth = 0;
    int screenPpi = 96;
};

struct LayoutZoom {
    int zoom = 100;
    bool scrollToPageTop = false;  // whole pages and two pages start the view at a page top
};

// A point that must stay under the same screen position across a zoom change.
struct ZoomAnchor {
    POINT screen{};    // in the window
    POINT document{};  // in zoomed pixels at the old zoom
};

// The zoom a page layout mode asks for, always within kMinZoom..kMaxZoom.
LayoutZoom ComputeLayoutModeZoom(const LayoutZoomInput& input);

// Keeps a scroll position inside the canvas: 0 .. canvas - client on each axis.
POINT ClampScrollPoint(POINT point, SIZE canvas, SIZE client);

}  // namespace model
