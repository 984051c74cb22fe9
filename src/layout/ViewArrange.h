// Placing laid-out pages on the view's canvas: rows of pages with fixed gaps, centred in the
// window's text area, with the canvas size driving the scroll bars. All values are pixels at
// the current zoom. TDoc::ArrangePages, SetPageLayoutMode, ScrollViewX and ScrollViewY are
// defined here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace model {
class TDoc;
struct ZoomAnchor;
}

namespace layout {

inline constexpr int kPageGap = 10;
// White space hidden: pages 2 apart, 5 above the first; trimmed edges keep 100 twips.
inline constexpr int kHiddenPageGap = 2;
inline constexpr int kHiddenFirstGap = 5;
inline constexpr int kTrimmedMargin = 100;
// A page without content while white space is hidden.
inline constexpr int kEmptyPageMarker = -2;

struct ArrangeInput {
    int viewMode = 0;        // model::ViewMode
    int pageLayoutMode = 0;  // model::PageLayoutMode
    SIZE client{};           // the text area
    int maxPageWidth = 0;    // W
    int maxPageHeight = 0;   // H
    int draftWidth = 0;      // pixel width of the Draft views' page (2 × gap + widest)
    int draftGap = 0;        // the gap beside Draft pages, pixels
    bool centreDraft = false;
    bool whiteSpaceHidden = false;
    bool paginationComplete = true;
    bool firstParagraphGap = false;  // the first paragraph asks for 10 more above it (Draft)
    int spotlightHalfBand = 0;
    int previousCanvasHeight = 0;
    std::vector<SIZE> pages;  // built pages: pixel width and slot height
    int standInHeight = 0;    // slot height of page indexes beyond the built pages
};

struct ArrangeResult {
    int pagesPerRow = 1;
    bool twoPageSpread = false;
    SIZE canvas{};
    std::vector<std::int32_t> rowTops;
    std::vector<RECT> pageRects;  // one per built page
    std::vector<RECT> cachedRects;  // page indexes from the first one not built
};

// The arrangement itself, without the document.
void ArrangePageSlots(const ArrangeInput& input, ArrangeResult& out);

// The window's text-area size, or the bitmap size for a document painted without a window.
SIZE ViewClientSize(model::TDoc& document);

// The index of the first and last page that the view shows, from the row tops; false when
// there is no page.
bool VisiblePageRange(model::TDoc& document, int& first, int& last);

// The last page the view shows and how far its top lies below the view's top (negative when
// it starts above); false when no page is in view.
bool LastVisiblePageTop(model::TDoc& document, int& page, int& offset);
// The pages built up to that page, arranged, and the view scrolled so that its top lies offset
// below the view's top again (as far as the canvas allows).
void ScrollPageTopTo(model::TDoc& document, int page, int offset);

// The page most in view: the first lying wholly in it, else the one whose top and bottom lie
// nearest the view's top and bottom (the first of equals); false when no page is in view.
bool MostVisiblePage(model::TDoc& document, int& page);

// Sets the zoom of a document shown in a window and keeps the view on the page it shows, taking
// the pages as they are arranged at the new zoom: with an anchor, its point stays under its
// screen point; with pageTop (a fit that shows whole pages), the page most in view starts 10
// pixels below the view's top; otherwise the view's left edge and top keep their place on that
// page. The gaps between pages do not grow with the zoom, so scaling the view's position over
// the whole canvas would drift a page or more away in a long document. A document without a
// window takes the model's zoom alone.
void ZoomView(model::TDoc& document, int percent, const model::ZoomAnchor* anchor = nullptr, bool pageTop = false);

// The room kept above the first page and below the last while the spotlight keeps its band in
// the window's middle (half the text area's height), so that the first and last lines can be
// centred too; 0 otherwise.
int SpotlightHalfBand(model::TDoc& document);
// Asks the next paint to scroll the spotlight's band back to the middle; the idle handler's
// timed repaint does it half a second later.
inline constexpr int kSpotlightRecentreDelay = 500;
void RequestSpotlightRecentre(model::TDoc& document);

// Pagination arranges the pages after every run.
void InstallViewHooks();

}  // namespace layout
