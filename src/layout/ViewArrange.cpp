/*
 * Lays the built pages out in rows on a pixel canvas and keeps the scroll position tied to that
 * canvas. TDoc::ArrangePages measures the pages, lets the document-free ArrangePageSlots compute
 * rectangles, then stores them in each page's ScreenBounds and in the document's arrangement. Page
 * indexes form one sequence: built pages come first and arrangement.pageRectCache continues from
 * there, so visibility, hit and scroll functions read both halves. Code that changes the zoom or
 * the set of pages must therefore arrange again before it reads a rectangle. ScrollTo clamps a
 * target against the arranged canvas and then either stores it, repaints, or moves the drawn
 * pixels.
 */
#include "layout/ViewArrange.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "layout/BoxWalk.h"
#include "layout/CaretScrolling.h"
#include "layout/ViewChanges.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/ViewServices.h"
#include "model/DocView.h"
#include "model/DocumentServices.h"
#include "model/Document.h"
#include "model/Shapes.h"
#include "framework/graphics/Graphics.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace layout {

namespace {

// The zoom at which each document's laid-out boxes last took their pixel rectangles.
std::unordered_map<const model::TDoc*, int>& ScreenRectZooms() {
    // Indexing creates an entry of 0 for a document not seen before, so its first arrangement at a
    // nonzero zoom refreshes the boxes.
    static std::unordered_map<const model::TDoc*, int> zooms;
    return zooms;
}

// Page indexes beyond the built pages are arranged ahead only while pagination runs; this bounds
// the work even when the previous canvas was huge.
constexpr int kMaxAheadSlots = 100000;

// Each view mode except PrintLayout counts as draft here, and FrameOf applies the same test to its
// input.
bool InDraftViews(const model::TDoc& document) { return document.viewMode != model::ViewMode::PrintLayout; }

// Print preview shows the white space whatever the setting says.
bool WhiteSpaceHidden(const model::TDoc& document) {
    return !document.printPreview && model::GetDocumentServices().HideWhiteSpace();
}

// The lowest bottom and highest top of a page's content in twips: its boxes other than header
// and footer, and its floating shapes. False when the page holds nothing.
bool ContentExtent(TPage& page, bool withHeaderFooter, std::int32_t& top, std::int32_t& bottom) {
    // Until something is found, top and bottom are seeded rather than compared, so the caller's
    // initial values never enter the extent.
    bool any = false;
    for (int i = 0; i < page.Count(); ++i) {
        TBox* box = page.SubBox(i);
        if (!box || (!withHeaderFooter && (box == page.HeaderBox || box == page.FooterBox)))
            continue;
        // A box without height, children or lines would stretch the extent to a place where
        // nothing stands.
        if (box->Height() <= 0 && box->Count() == 0 && box->LineCount() == 0)
            continue;
        top = any ? std::min(top, box->Bounds.top) : box->Bounds.top;
        bottom = any ? std::max(bottom, box->Bounds.bottom) : box->Bounds.bottom;
        any = true;
    }
    // Shapes are kept apart from the boxes, so a page with nothing but a shape still counts as
    // having content.
    if (page.Shapes) {
        for (int i = 0; i < page.Shapes->Count(); ++i) {
            const model::TShape* shape = page.Shapes->GetAs<model::TShape>(i);
            if (!shape)
                continue;
            top = any ? std::min(top, shape->rect.top) : shape->rect.top;
            bottom = any ? std::max(bottom, shape->rect.bottom) : shape->rect.bottom;
            any = true;
        }
    }
    return any;
}

// A positive dy moves the shapes up, matching the shift TrimmedPageHeight gives the boxes.
void MoveShapes(TPage& page, std::int32_t dy) {
    if (!page.Shapes)
        return;
    for (int i = 0; i < page.Shapes->Count(); ++i)
        if (model::TShape* shape = page.Shapes->GetAs<model::TShape>(i))
            OffsetRect(&shape->rect, 0, -dy);
}

// Takes the pointer by reference so that the page's own field is nulled. The box leaves the page's
// list before it is released, otherwise the page would still list a released box.
void DropBox(TPage& page, TBox*& box) {
    if (!box)
        return;
    page.Remove(box);
    ReleaseLayoutBox(box);
    box = nullptr;
}

// White space hidden: the page without header and footer, from 100 twips above its content to
// 100 below. Returns the height in twips, or kEmptyPageMarker for an empty page.
int TrimmedPageHeight(TPage& page, bool lastOfCompleteDocument) {
    const std::int32_t pageHeight = page.Height();
    // Trimmed stays set between arrangements. Without it, each call would move the content up once
    // more.
    if (!page.Trimmed) {
        DropBox(page, page.HeaderBox);
        DropBox(page, page.FooterBox);
    }
    std::int32_t top = 0, bottom = 0;
    if (!ContentExtent(page, false, top, bottom)) {
        if (page.Shapes)
            page.Shapes->Clear();
        page.Trimmed = true;
        return kEmptyPageMarker;
    }
    if (!page.Trimmed) {
        // Content from 1440 to 14000 twips on a page 15840 high gives TrimmedTop 1340. The content
        // then lies from 100 to 12660, the limit is 14500 and the returned height is 12760.
        // Content that starts less than 100 from the page's top is not moved, because the offset
        // stops at 0.
        page.TrimmedTop = std::max<std::int32_t>(0, top - kTrimmedMargin);
        for (int i = 0; i < page.Count(); ++i)
            if (TBox* box = page.SubBox(i))
                OffsetRect(&box->Bounds, 0, -page.TrimmedTop);
        MoveShapes(page, page.TrimmedTop);
        page.Trimmed = true;
        // The extent was measured before the shift, so bottom has to follow the boxes to be
        // comparable with limit.
        bottom -= page.TrimmedTop;
    } else {
        // Already moved up: the content extent is in trimmed coordinates.
    }
    const std::int32_t limit = pageHeight - page.TrimmedTop;
    // The last page keeps its room down to the paper's bottom edge instead of ending just below
    // its text.
    if (lastOfCompleteDocument)
        return limit;
    return std::min(limit, bottom + kTrimmedMargin);
}

// How the rows are laid across: the same for every row of one arrangement.
struct SlotFrame {
    bool draft = false;
    bool hidden = false;
    // Width of one column: the widest page, and at least 1.
    int w = 1;
    int perRow = 1;
    // Number of empty slots before the first page.
    int lead = 0;
    int canvasWidth = 0;
};

// Without a fixed layout mode, as many columns are used as fit, but no more than there are built
// pages. With a client 1300 wide and pages of 600, (1300 - 10) / 610 gives 2. The lower bound of 1
// covers a narrow window and a document with no pages yet, and keeps perRow usable as a divisor.
SlotFrame FrameOf(const ArrangeInput& in) {
    SlotFrame f;
    f.draft = in.viewMode != model::ViewMode::PrintLayout;
    const int built = static_cast<int>(in.pages.size());
    f.w = std::max(1, in.maxPageWidth);
    if (!f.draft && in.pageLayoutMode == model::PageLayoutMode::TwoPages)
        f.perRow = 2;
    else if (!f.draft && in.pageLayoutMode == model::PageLayoutMode::None)
        f.perRow = std::max(1, std::min(built, (static_cast<int>(in.client.cx) - kPageGap) / (f.w + kPageGap)));
    // In the two-page layout the first page stands alone in the right-hand column, and the
    // following pages pair up in the rows below.
    f.lead = !f.draft && in.pageLayoutMode == model::PageLayoutMode::TwoPages ? 1 : 0;
    // The canvas is at least as wide as the window, which leaves room to centre narrower rows.
    f.canvasWidth = std::max<int>(f.draft ? in.draftWidth : (f.w + kPageGap) * f.perRow + kPageGap,
                                  static_cast<int>(in.client.cx));
    f.hidden = in.whiteSpaceHidden && !f.draft;
    return f;
}

int PageHeight(const ArrangeInput& in, int p) {
    return p < 0 ? 0 : p >= static_cast<int>(in.pages.size()) ? in.standInHeight
                                                              : static_cast<int>(in.pages[static_cast<std::size_t>(p)].cy);
}

// Places every slot in rows from the top of the canvas, below the spotlight's half band.
void PlaceSlots(const ArrangeInput& in, const SlotFrame& f, ArrangeResult& out) {
    const int built = static_cast<int>(in.pages.size());
    const int perRow = f.perRow, w = f.w;
    int x = 0;
    int rowY = in.spotlightHalfBand, rowHeight = 0;
    int canvasHeight = rowY;
    // The loop has no bound of its own. Built pages are all placed, and it ends at a break that
    // applies to indexes beyond them: pagination is complete, the cap is reached, or a row would
    // start below the old canvas.
    for (int slot = 0;; ++slot) {
        // With a lead of 1, slot 0 gives p = -1, which takes up a column but yields no rectangle.
        const int p = slot - f.lead;
        const bool beyond = p >= built;
        if (beyond && (in.paginationComplete || p - built >= kMaxAheadSlots))
            break;
        const int height = PageHeight(in, p);
        if (slot % perRow == 0) {
            const bool first = out.rowTops.empty();
            int gap;
            // With white space hidden, an empty page has height -2 and the gap after it is 2, so
            // the next row starts at the same y and the empty page takes no room.
            if (f.hidden)
                gap = first ? kHiddenFirstGap : kHiddenPageGap;
            else if (f.draft)
                gap = first ? kPageGap + (in.firstParagraphGap ? kPageGap : 0) : 0;
            else
                gap = kPageGap;
            // Computed apart from rowY so that leaving the loop below keeps rowY and the canvas
            // height at the last row really placed.
            const int y = (first ? rowY : rowY + rowHeight) + gap;
            // Nobody sees rows below the old canvas while pagination still runs.
            if (beyond && !first && y > in.previousCanvasHeight)
                break;
            rowY = y;
            rowHeight = height;
            out.rowTops.push_back(rowY);
            // The gap after the last column is added back because nothing follows it. With a
            // canvas of 1300 and two pages of 600, (1300 - 1220 + 10) / 2 = 45, so the row runs
            // from 45 to 1255 with 45 left on both sides.
            if (!f.draft)
                x = (f.canvasWidth - perRow * (w + kPageGap) + kPageGap) / 2;
            else if (in.centreDraft)
                x = (f.canvasWidth - in.draftWidth) / 2;
            else
                x = in.draftGap;
        } else {
            // A row is as tall as its tallest page, so the canvas height is worked out again after
            // each slot.
            rowHeight = std::max(rowHeight, height);
        }
        if (p >= 0 && !beyond) {
            const int width = static_cast<int>(in.pages[static_cast<std::size_t>(p)].cx);
            int left = x;
            // Centred between the gaps at the window's sides, on the axis of the widest pages.
            if (!f.draft && perRow == 1 && width < w && width < in.client.cx - 2 * kPageGap)
                left = kPageGap + (static_cast<int>(in.client.cx) - 2 * kPageGap - width) / 2;
            // Pages are added in index order and none is skipped, so position i here is page i.
            // ArrangePages relies on that.
            out.pageRects.push_back(RECT{left, rowY, left + width, rowY + height});
        } else if (beyond) {
            // Position 0 is the first index after the built pages. The readers subtract the built
            // count to find an entry.
            out.cachedRects.push_back(RECT{x, rowY, x + w, rowY + height});
        }
        x += w + kPageGap;
        canvasHeight = rowY + rowHeight;
    }
    canvasHeight += (f.hidden ? kHiddenFirstGap : kPageGap) + in.spotlightHalfBand;
    canvasHeight = std::max<int>(canvasHeight, static_cast<int>(in.client.cy));
    // While pagination runs the canvas may grow but not shrink, so a scroll position valid before
    // stays within its height.
    if (!in.paginationComplete)
        canvasHeight = std::max(canvasHeight, in.previousCanvasHeight);
    out.canvas = SIZE{f.canvasWidth, canvasHeight};
}

}  // namespace

// The result is reset first because PlaceSlots appends to its lists and recognises the first row
// by rowTops being empty.
void ArrangePageSlots(const ArrangeInput& in, ArrangeResult& out) {
    out = ArrangeResult{};
    const SlotFrame f = FrameOf(in);
    out.pagesPerRow = f.perRow;
    out.twoPageSpread = f.lead == 1;
    PlaceSlots(in, f, out);
}

void InstallViewHooks() {
    SetPagesChangedHook([](model::TDoc& document) { document.ArrangePages(); });
}

SIZE ViewClientSize(model::TDoc& document) {
    HWND window = nullptr;
    RECT area{};
    if (model::GetDocumentServices().GetTextArea(document, window, area))
        return SIZE{area.right - area.left, area.bottom - area.top};
    return document.arrangement.paintViewSize;
}

bool VisiblePageRange(model::TDoc& document, int& first, int& last) {
    first = last = -1;
    // Scans the rectangles in index order, built pages first and then the cached ones, and stops
    // at the first page starting below the view once a visible one was found. If nothing is
    // visible, both outputs stay -1.
    const SIZE client = ViewClientSize(document);
    const int top = document.scroll.y, bottom = document.scroll.y + static_cast<int>(client.cy);
    const int built = document.pages.Count();
    const int total = built + static_cast<int>(document.arrangement.pageRectCache.size());
    for (int i = 0; i < total; ++i) {
        const RECT r = i < built ? document.pages.GetAs<TPage>(i)->ScreenBounds
                                 : document.arrangement.pageRectCache[static_cast<std::size_t>(i - built)];
        // Empty pages with hidden white space have a negative height: they touch the line they sit on.
        if (r.top < bottom && std::max(r.bottom, r.top + 1) > top) {
            if (first < 0)
                first = i;
            last = i;
        } else if (first >= 0 && r.top >= bottom) {
            break;
        }
    }
    return first >= 0;
}

namespace {

bool PageTop(model::TDoc& document, int page, int& top) {
    const int built = document.pages.Count();
    // For a built page this subtraction wraps to a huge value, which does no harm because the
    // value is used only when page is not below built.
    const std::size_t cached = static_cast<std::size_t>(page - built);
    if (page < 0 || (page >= built && cached >= document.arrangement.pageRectCache.size()))
        return false;
    top = page < built ? document.pages.GetAs<TPage>(page)->ScreenBounds.top
                       : document.arrangement.pageRectCache[cached].top;
    return true;
}

}  // namespace

// The offset pairs with ScrollPageTopTo. With a page top at 1200 and scroll at 1000 it is 200; if
// the page later starts at 1500, passing 200 back scrolls to 1300.
bool LastVisiblePageTop(model::TDoc& document, int& page, int& offset) {
    int first = -1, top = 0;
    if (!VisiblePageRange(document, first, page) || !PageTop(document, page, top))
        return false;
    offset = top - document.scroll.y;
    return true;
}

void ScrollPageTopTo(model::TDoc& document, int page, int offset) {
    // Only the missing pages are requested, and only while the document is not yet paginated to
    // its end.
    if (document.pages.Count() <= page && !document.PaginatedToEnd())
        document.Paginate(document.pages.Count(), page + 1);
    // Page tops are read from the arrangement, so it must be brought up to date before PageTop. If
    // the document turns out to be shorter and the page has no rectangle, the scroll position is
    // left alone.
    document.ArrangePages();
    int top = 0;
    if (PageTop(document, page, top))
        document.SetScrollY(top - offset);
}

bool MostVisiblePage(model::TDoc& document, int& page) {
    int first = -1, last = -1;
    if (!VisiblePageRange(document, first, last))
        return false;
    const long long top = document.scroll.y, bottom = top + ViewClientSize(document).cy;
    long long nearest = -1;
    for (int i = first; i <= last; ++i) {
        const RECT r = document.GetPageRect(i);
        if (r.top >= top && r.bottom <= bottom) {
            page = i;
            return true;
        }
        // For a view from 1000 to 1800, a page from 200 to 1100 scores 800 + 700 = 1500 and one
        // from 1110 to 2010 scores 110 + 210 = 320, so the second is chosen.
        const long long distance = std::llabs(r.top - top) + std::llabs(r.bottom - bottom);
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            page = i;
        }
    }
    return true;
}

namespace {

// The page under a point of the canvas: the one holding it, else the first whose height
// reaches it (the gap beside a page), else the page most in view.
bool PageAtPoint(model::TDoc& document, POINT point, int& page) {
    int first = -1, last = -1;
    if (!VisiblePageRange(document, first, last))
        return false;
    page = -1;
    for (int i = first; i <= last; ++i) {
        const RECT r = document.GetPageRect(i);
        // Bottom edges are exclusive, so a point in the gap between two rows matches no page and
        // falls through to the page most in view.
        if (point.y < r.top || point.y >= r.bottom)
            continue;
        if (point.x >= r.left && point.x < r.right) {
            page = i;
            return true;
        }
        if (page < 0)
            page = i;
    }
    return page >= 0 || MostVisiblePage(document, page);
}

// Both conversions drop fractions: 250 pixels at 150 % become 166, which gives 332 at 200 %. The
// multiplication is done in long long so that positions far down a long canvas do not overflow.
long long At100(long long pixels, int zoom) { return pixels * 100 / std::max(1, zoom); }
long long AtZoom(long long pixels100, int zoom) { return pixels100 * zoom / 100; }

}  // namespace

void ZoomView(model::TDoc& document, int percent, const model::ZoomAnchor* anchor, bool pageTop) {
    // With window updates off there is no view position to keep, so neither arranging nor
    // scrolling takes place.
    if (document.Switch(model::DocSwitch::NoWindowUpdates)) {
        document.SetZoom(percent, anchor);
        return;
    }
    // Where the view stands on the page it shows, at 100 %.
    const int oldZoom = document.Zoom();
    const POINT screen = anchor ? anchor->screen : POINT{0, 0};
    const POINT at = anchor ? anchor->document : document.scroll;
    int page = -1;
    const bool onPage = anchor ? PageAtPoint(document, at, page) : MostVisiblePage(document, page);
    const RECT oldRect = onPage ? document.GetPageRect(page) : RECT{};
    // The distance is taken from the page's corner, not the canvas's. Without an anchor, a scroll
    // of 1000 on a page starting at 800 at 100 % stands 200 into the page. At 200 %, with the page
    // now starting at 1590, the view goes to 1990.
    const long long x100 = At100(at.x - oldRect.left, oldZoom);
    const long long y100 = At100(at.y - oldRect.top, oldZoom);
    const POINT before = document.scroll;

    // Under this flag ScrollTo only stores the position. The steps below may scroll several times,
    // yet the view is reported and painted once at the end.
    document.PushFlag(model::DocSwitch::NoRepaint);
    document.SetZoom(percent, anchor);
    // The zoom is read back from the document instead of trusting percent, so a request that
    // leaves it unchanged does not discard the layout.
    const bool rewrap = document.viewMode == model::ViewMode::DraftWrapped && document.Zoom() != oldZoom;
    if (rewrap) {
        // Wrapped to the window, every line changes with the zoom: the text is laid out again
        // and the view follows the caret, as the pages it stood on are gone.
        document.DiscardLayout();
        // Order matters: the cursor's text must be laid out before the caret can be placed on it,
        // and the pages arranged before the view can scroll to it.
        document.EnsurePositionLaidOut(document.cursor, false);
        document.PlaceCursor(document.cursor, 0);
        document.ArrangePages();
        document.ScrollToCaret(ScrollMode::Normal);
    } else {
        document.ArrangePages();
        // When no page was in view there is nothing to hold on to, and the view stays where
        // ArrangePages left it.
        if (onPage) {
            const RECT r = document.GetPageRect(page);
            if (pageTop)
                document.ScrollTo(static_cast<int>(r.left + AtZoom(x100, document.Zoom())), r.top - kPageGap);
            else
                document.ScrollTo(static_cast<int>(r.left + AtZoom(x100, document.Zoom()) - screen.x),
                                  static_cast<int>(r.top + AtZoom(y100, document.Zoom()) - screen.y));
        }
    }
    // The flag is popped before Repaint, so the final paint runs with the caller's own painting
    // state restored.
    document.PopFlag();
    if (document.scroll.x != before.x || document.scroll.y != before.y)
        model::GetDocumentServices().ViewScrolled(document);
    document.Repaint();
}

int SpotlightHalfBand(model::TDoc& document) {
    if (!document.IsSpotlightActive() || !GetViewServices().GetSpotlightSettings().centreVertically)
        return 0;
    return std::max<int>(0, ViewClientSize(document).cy / 2);
}

void RequestSpotlightRecentre(model::TDoc& document) {
    BoxPaintState(document).SpotlightRecentre = true;
    document.ScheduleRepaint(kSpotlightRecentreDelay);
}

// True when the drawn pixels were moved and only the uncovered strip painted; false when the
// whole view was painted again (no window, painting off, or a jump of most of the window).
bool ScrollViewPixels(model::TDoc& document, int delta, bool vertical) {
    model::DocumentServices& services = model::GetDocumentServices();
    HWND window = nullptr;
    RECT area{};
    const bool hasWindow = services.GetTextArea(document, window, area) && window;
    // Without a text area the rectangle is empty and the extent 0, but hasWindow already rules out
    // moving pixels.
    const int extent = vertical ? area.bottom - area.top : area.right - area.left;
    // Moving pays off below 85 % of the extent: in a window 800 high, a step of 679 moves pixels
    // and one of 680 repaints.
    const bool movePixels =
        hasWindow && !document.Switch(model::DocSwitch::NoRepaint) && std::abs(delta) < extent * 17 / 20;
    // The pixels go against the scroll direction, so scrolling down by 30 moves them up by 30. The
    // uncovered strip is only invalidated here. The scroll position must change before
    // UpdateWindow paints that strip, or it would show the content of the old position.
    if (movePixels)
        ScrollWindowEx(window, vertical ? 0 : -delta, vertical ? -delta : 0, &area, &area, nullptr, nullptr,
                       SW_INVALIDATE);
    (vertical ? document.scroll.y : document.scroll.x) += delta;
    if (!movePixels) {
        document.Repaint();
        return false;
    }
    if (!document.caret.rulerUpdatesSuspended)
        services.UpdateRulers(document, !vertical);
    UpdateWindow(window);
    return true;
}

}  // namespace layout

namespace model {

using namespace layout;

void TDoc::ArrangePages() {
    // A count, not a switch: arranging resumes when it is back to 0. Until then the rectangles
    // keep their earlier values.
    if (arrangement.suspended > 0)
        return;
    DocumentServices& services = GetDocumentServices();
    HWND window = nullptr;
    RECT area{};
    ArrangeInput in;
    in.client = arrangement.paintViewSize;
    if (services.GetTextArea(*this, window, area))
        in.client = SIZE{area.right - area.left, area.bottom - area.top};
    MaxPageMetrics metrics;
    GetMaxPageMetrics(metrics);
    in.viewMode = viewMode;
    in.pageLayoutMode = pageLayoutMode;
    in.maxPageWidth = metrics.pixelPageWidth;
    in.maxPageHeight = metrics.pixelPageHeight;
    in.whiteSpaceHidden = WhiteSpaceHidden(*this);
    in.paginationComplete = Switch(DocSwitch::PaginatedToEnd);
    // Has to be read before the new canvas replaces it further down, because PlaceSlots uses it as
    // the lower bound and the cut-off while pagination runs.
    in.previousCanvasHeight = arrangement.canvas.cy;
    in.centreDraft = viewMode == ViewMode::DraftWrapped || services.CentreDraftView();
    in.spotlightHalfBand = SpotlightHalfBand(*this);
    const bool draft = InDraftViews(*this);
    const int count = pages.Count();
    in.pages.reserve(static_cast<std::size_t>(count));
    int standIn = -1;
    for (int i = 0; i < count; ++i) {
        TPage& page = *pages.GetAs<TPage>(i);
        int heightTwips;
        if (draft) {
            std::int32_t top = 0, bottom = 0;
            // Draft pages are as high as their content, headers and footers included. Content from
            // -200 to 5000 gives 5200, while content starting at 300 is still measured from 0. An
            // empty page gives 0.
            heightTwips = ContentExtent(page, true, top, bottom) ? bottom - std::min<std::int32_t>(top, 0) : 0;
        } else if (in.whiteSpaceHidden) {
            // This call changes the page itself: it drops the header and footer and moves the
            // content up the first time.
            heightTwips = TrimmedPageHeight(page, in.paginationComplete && i == count - 1);
        } else {
            heightTwips = page.Height();
        }
        // The marker is passed on unconverted because PlaceSlots adds it as a pixel height.
        int height = heightTwips == kEmptyPageMarker ? kEmptyPageMarker : TwipsToPixelsY(heightTwips) - (draft ? 1 : 0);
        if (height != kEmptyPageMarker)
            standIn = height;
        in.pages.push_back(SIZE{TwipsToPixelsX(page.Width()), height});
    }
    if (draft) {
        std::int32_t gap = 0, widest = 0;
        GetLayoutExtent(gap, widest);
        in.draftWidth = TwipsToPixelsX(2 * gap + widest);
        in.draftGap = TwipsToPixelsX(gap);
    }
    // Unbuilt pages are assumed as high as the last built page that is not empty. If no built page
    // offers a usable height they get 0, and before the first page exists the first section's page
    // height is used.
    in.standInHeight = standIn >= 0 ? standIn : count ? 0 : (SectionCount() ? Section(0)->pageSetup.zoomedPageHeight : 0);
    ArrangeResult result;
    ArrangePageSlots(in, result);

    // Compared before the stored canvas is overwritten just below.
    const bool widthChanged = result.canvas.cx != arrangement.canvas.cx;
    arrangement.pagesPerRow = result.pagesPerRow;
    arrangement.twoPageSpread = result.twoPageSpread;
    arrangement.canvas = result.canvas;
    arrangement.rowTops = std::move(result.rowTops);
    // Becomes -1 when no row was placed.
    arrangement.lastRow = static_cast<std::int32_t>(arrangement.rowTops.size()) - 1;
    arrangement.pageRectCache = std::move(result.cachedRects);
    // The boxes of pages laid out at another zoom take their pixel rectangles at this one (their
    // pages' own come from the arrangement just below).
    int& boxZoom = ScreenRectZooms()[this];
    // Walking the boxes of all pages is costly, so it is done only when the zoom differs from the
    // one they were last updated for.
    if (boxZoom != Zoom()) {
        boxZoom = Zoom();
        for (int i = 0; i < count; ++i)
            UpdateBoxScreenRects(*pages.GetAs<TPage>(i));
    }
    // The arrangement returns one rectangle for each built page, so this index is within range.
    for (int i = 0; i < count; ++i)
        pages.GetAs<TPage>(i)->ScreenBounds = result.pageRects[static_cast<std::size_t>(i)];

    const POINT clamped = ClampScrollPoint(scroll, arrangement.canvas, in.client);
    // A smaller canvas can leave the old position outside it. With painting off, ScrollTo just
    // stores the corrected position and does not call ViewScrolled from inside the arrangement.
    if (clamped.x != scroll.x || clamped.y != scroll.y) {
        PushFlag(DocSwitch::NoRepaint);
        ScrollTo(clamped.x, clamped.y);
        PopFlag();
    }
    // These layouts pass one page and its gap as the vertical step; the others pass nine tenths of
    // the window, 720 for a height of 800.
    const bool onePagePerScroll = !draft && (pageLayoutMode == PageLayoutMode::WholePages ||
                                             pageLayoutMode == PageLayoutMode::TwoPages);
    services.SetScrollBars(*this, arrangement.canvas,
                           SIZE{in.client.cx * 9 / 10, onePagePerScroll ? in.maxPageHeight + kPageGap : in.client.cy * 9 / 10});
    if (window)
        services.UpdateCaret(*this);
    if (widthChanged && !window && arrangement.paintViewSize.cx > 0)
        arrangement.sizeChanged = true;
}

void TDoc::SetPageLayoutMode(int mode) {
    // Values outside 0 to 4 are pulled to the nearest end, which also lets the mode fit its
    // one-byte field.
    mode = std::max(0, std::min(mode, 4));
    DocumentServices& services = GetDocumentServices();
    HWND window = nullptr;
    RECT area{};
    LayoutZoomInput in;
    in.viewMode = viewMode;
    in.pageLayoutMode = mode;
    in.zoom = Zoom();
    if (services.GetTextArea(*this, window, area)) {
        in.clientWidth = area.right - area.left;
        in.clientHeight = area.bottom - area.top;
    } else {
        // Without a window the view paints into a bitmap of its own size.
        in.clientWidth = arrangement.paintViewSize.cx;
        in.clientHeight = arrangement.paintViewSize.cy;
    }
    MaxPageMetrics metrics;
    GetMaxPageMetrics(metrics);
    // The page metrics at 100 %.
    const int ppi = ScreenPpi();
    in.screenPpi = ppi;
    // The metrics are twips, 1440 to the inch: a page width of 12240 at 96 pixels per inch gives
    // 816. The pixel metrics are not used because they already contain the current zoom, which
    // would feed back into the computed one.
    in.pageWidth = MulDiv(metrics.pageWidth, ppi, 1440);
    in.pageHeight = MulDiv(metrics.pageHeight, ppi, 1440);
    in.textWidth = MulDiv(metrics.textWidth, ppi, 1440);
    const LayoutZoom zoom = ComputeLayoutModeZoom(in);
    // Choosing the same mode again still acts when the window's size now calls for another zoom.
    const bool changed = mode != pageLayoutMode || zoom.zoom != Zoom();
    // Stored before ZoomView, since the arranging and clamping done there read the new mode.
    pageLayoutMode = static_cast<std::uint8_t>(mode);
    if (changed)
        ZoomView(*this, zoom.zoom, nullptr, zoom.scrollToPageTop);
}

// An index that is negative or past the cached rectangles yields an empty rectangle, so callers
// need no range check of their own.
RECT TDoc::GetPageRect(int page) const {
    const int built = pages.Count();
    if (page < 0)
        return RECT{};
    if (page < built)
        return pages.GetAs<TPage>(page)->ScreenBounds;
    const auto cached = static_cast<std::size_t>(page - built);
    return cached < arrangement.pageRectCache.size() ? arrangement.pageRectCache[cached] : RECT{};
}

POINT TDoc::ClampScrollPos(POINT point) const {
    if (Switch(DocSwitch::ScrollUnclamped))
        return point;
    // The helpers take a non-const document, hence the cast in a const method.
    TDoc& self = const_cast<TDoc&>(*this);
    point = ClampScrollPoint(point, arrangement.canvas, ViewClientSize(self));
    // Zoomed to the text width, the view keeps the cursor page's text in the window, 20 pixels
    // of its left margin showing.
    if (viewMode == ViewMode::PrintLayout && pageLayoutMode == PageLayoutMode::TextWidth) {
        if (TPage* page = GetPage(self, cursor.page); page && page->Section) {
            const model::PageSetup& setup = page->Section->pageSetup;
            std::int32_t left = 0, right = 0;
            // With mirrored margins the left one depends on the page's shown number; otherwise the
            // fixed number 1 is passed.
            GetPageMargins(setup, setup.mirrorMargins ? ShownPageNumber(self, page->PageNumber) : 1, left, right);
            // Replaces the requested x altogether. A page at 10 with a left margin of 96 pixels
            // puts the view at 86, whatever x the caller asked for.
            point.x = std::max<LONG>(0, page->ScreenBounds.left + TwipsToPixelsX(left) - 20);
        }
    }
    return point;
}

void TDoc::ScrollTo(int x, int y) {
    const POINT to = ClampScrollPos(POINT{x, y});
    // Compared after clamping, so a request past the canvas's edge ends here when the view already
    // stands there.
    if (to.x == scroll.x && to.y == scroll.y)
        return;
    // The caller that set the flag takes over repainting and reporting the scroll.
    if (Switch(DocSwitch::NoRepaint)) {
        scroll = to;
        return;
    }
    // Drawn pixels can be moved along one axis at a time, and an active spotlight must be drawn
    // afresh at the new position, so both cases repaint the whole view.
    if (IsSpotlightActive() || (to.x != scroll.x && to.y != scroll.y)) {
        scroll = to;
        Repaint();
    } else if (to.x != scroll.x) {
        ScrollViewX(to.x);
    } else {
        ScrollViewY(to.y);
    }
    GetDocumentServices().ViewScrolled(*this);
}

// These two turn an absolute position into a step and do not clamp it; ScrollTo passes them a
// position it has already clamped.
void TDoc::ScrollViewY(int y) { ScrollViewPixels(*this, y - scroll.y, true); }
void TDoc::ScrollViewX(int x) { ScrollViewPixels(*this, x - scroll.x, false); }

}  // namespace model
