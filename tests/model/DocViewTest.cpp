/*
 * Checks how the view of a document is computed and how it is put back after a temporary change.
 * Zoom fitting and scroll clamping are pure functions fed from tables; the other tests drive a
 * hidden TDoc through print preview, a temporary view mode and anchored zooming. These share a
 * pattern: set a known view, enter the other state, disturb it, leave, and compare with the start.
 */
#include <gtest/gtest.h>

#include "model/DocView.h"

namespace {

using namespace model;

// A4-ish page at 100 %: 794 x 1123 pixels, text 602 pixels wide.
LayoutZoomInput Input(int view, int mode, int w, int h) {
    LayoutZoomInput in;
    in.viewMode = view;
    in.pageLayoutMode = mode;
    // The current zoom, chosen to differ from the computed results so that a row expecting 80
    // shows that the zoom was left alone.
    in.zoom = 80;
    in.clientWidth = w;
    in.clientHeight = h;
    in.pageWidth = 794;
    in.pageHeight = 1123;
    in.textWidth = 602;
    return in;
}

TEST(DocView, LayoutModeZoomTable) {
    struct Case { int view, mode, w, h, zoom; bool top; };
    // The sizes are chosen so the zoom comes out even: 814 is one page of 794 plus 20, 1244 is
    // twice the 602 text width plus 40, and 582 - 20 = 562 is half of 1123. Draft ignores
    // PageWidth and stays at 80. The rows that fit whole pages also ask to scroll to the page top.
    const Case cases[] = {
        {ViewMode::PrintLayout, PageLayoutMode::None, 1000, 800, 80, false},
        {ViewMode::PrintLayout, PageLayoutMode::PageWidth, 814, 800, 100, false},
        {ViewMode::PrintLayout, PageLayoutMode::TextWidth, 1244, 800, 200, false},
        // Width would allow 100 %, the height only (1143 - 20) / 1123.
        {ViewMode::PrintLayout, PageLayoutMode::WholePages, 814, 1143, 100, true},
        {ViewMode::PrintLayout, PageLayoutMode::WholePages, 814, 582, 50, true},
        {ViewMode::PrintLayout, PageLayoutMode::TwoPages, 1621, 2000, 100, true},
        {ViewMode::DraftWrapped, PageLayoutMode::TextWidth, 659, 500, 100, false},
        {ViewMode::Draft, PageLayoutMode::PageWidth, 2000, 500, 80, false},
        // Extremes are clamped.
        {ViewMode::PrintLayout, PageLayoutMode::PageWidth, 30, 800, kMinZoom, false},
        {ViewMode::PrintLayout, PageLayoutMode::PageWidth, 100000, 800, kMaxZoom, false},
        {ViewMode::PrintLayout, PageLayoutMode::WholePages, 100000, 100000, kMaxZoom, true},
        {ViewMode::PrintLayout, PageLayoutMode::TwoPages, 5, 5, kMinZoom, true},
    };
    for (const Case& c : cases) {
        const LayoutZoom z = ComputeLayoutModeZoom(Input(c.view, c.mode, c.w, c.h));
        EXPECT_EQ(z.zoom, c.zoom) << c.view << "/" << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(z.scrollToPageTop, c.top) << c.view << "/" << c.mode;
    }
}

TEST(DocView, NoWindowOrNoPageKeepsTheZoomInRange) {
    // A window of size 0 gives nothing to fit to, so the current zoom is kept, though it still has
    // to lie within the limits: 2000 is cut to kMaxZoom.
    LayoutZoomInput in = Input(ViewMode::PrintLayout, PageLayoutMode::PageWidth, 0, 0);
    EXPECT_EQ(ComputeLayoutModeZoom(in).zoom, 80);
    in.zoom = 2000;
    EXPECT_EQ(ComputeLayoutModeZoom(in).zoom, kMaxZoom);
    in = Input(ViewMode::PrintLayout, PageLayoutMode::PageWidth, 800, 600);
    in.pageWidth = 0;  // no page metrics yet: no division by zero
    EXPECT_EQ(ComputeLayoutModeZoom(in).zoom, kMinZoom);
}

TEST(DocView, ScrollStopsAtTheCanvasEdge) {
    struct Case { POINT in; SIZE canvas; SIZE client; POINT out; };
    // The furthest scroll position is canvas minus window: 1000 - 400 = 600 and 2000 - 300 = 1700.
    // Where the canvas is the smaller one, that limit would be negative and 0 wins.
    const Case cases[] = {
        {{50, 60}, {1000, 2000}, {400, 300}, {50, 60}},
        {{5000, 5000}, {1000, 2000}, {400, 300}, {600, 1700}},
        {{-10, -1}, {1000, 2000}, {400, 300}, {0, 0}},
        {{30, 30}, {200, 100}, {400, 300}, {0, 0}},  // canvas smaller than the window
    };
    for (const Case& c : cases) {
        const POINT p = ClampScrollPoint(c.in, c.canvas, c.client);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST(DocView, PrintPreviewRoundTripRestoresTheView) {
    TDoc document(true);
    // Zoom, layout mode, view mode and scroll all get values other than those of the preview, so
    // that each can be seen to come back.
    document.SetZoomAndLayoutMode(150, PageLayoutMode::TextWidth);
    document.viewMode = ViewMode::Draft;
    document.scroll = POINT{12, 340};

    document.SetPrintPreview(true, 40, PageLayoutMode::WholePages);
    EXPECT_EQ(document.Zoom(), 40);
    EXPECT_EQ(document.pageLayoutMode, PageLayoutMode::WholePages);
    EXPECT_EQ(document.viewMode, ViewMode::PrintLayout);
    EXPECT_TRUE(document.printPreview);
    // The spotlight setting is kept during preview but has no effect; it becomes active again at
    // the end without being set anew.
    document.spotlight = 1;
    EXPECT_FALSE(document.IsSpotlightActive());

    // A second entry must not save the view again, or the preview's own zoom of 40 would replace
    // the saved 150.
    document.SetPrintPreview(true, 60, PageLayoutMode::None);  // already on: nothing changes
    EXPECT_EQ(document.Zoom(), 40);

    // On leaving, the zoom and mode arguments are ignored: the saved 150 and TextWidth are used,
    // not the zeros.
    document.SetPrintPreview(false, 0, 0);
    EXPECT_EQ(document.Zoom(), 150);
    EXPECT_EQ(document.pageLayoutMode, PageLayoutMode::TextWidth);
    EXPECT_EQ(document.viewMode, ViewMode::Draft);
    EXPECT_EQ(document.scroll.x, 12);
    EXPECT_EQ(document.scroll.y, 340);
    EXPECT_TRUE(document.IsSpotlightActive());
}

}  // namespace

namespace {

using namespace model;

TEST(DocView, TemporaryViewModeRestoresModeScrollAndSwitches) {
    TDoc document(true);
    document.viewMode = ViewMode::Draft;
    document.scroll = POINT{0, 900};
    // Turned on first because the temporary mode forces it off; leaving has to bring back this
    // value, not a default.
    document.SetSwitch(DocSwitch::UpdateCaretOnScroll, true);
    const int depth = document.SwitchStackDepth();

    document.LeaveTemporaryViewMode(true);  // not in one: nothing happens
    EXPECT_EQ(document.SwitchStackDepth(), depth);

    document.EnterTemporaryViewMode(ViewMode::PrintLayout);
    EXPECT_TRUE(document.Switch(DocSwitch::TemporaryViewMode));
    EXPECT_EQ(document.viewMode, ViewMode::PrintLayout);
    EXPECT_FALSE(document.Switch(DocSwitch::UpdateCaretOnScroll));
    EXPECT_TRUE(document.Switch(DocSwitch::NoRepaint));
    // Moves the view while in the temporary mode, so the 900 checked below can come only from the
    // saved scroll position.
    document.scroll = POINT{0, 10};

    document.LeaveTemporaryViewMode(true);
    EXPECT_FALSE(document.Switch(DocSwitch::TemporaryViewMode));
    EXPECT_EQ(document.viewMode, ViewMode::Draft);
    EXPECT_EQ(document.scroll.y, 900);
    EXPECT_EQ(document.SwitchStackDepth(), depth);
    EXPECT_TRUE(document.Switch(DocSwitch::UpdateCaretOnScroll));
    EXPECT_FALSE(document.Switch(DocSwitch::NoRepaint));

    // Leaving without restore keeps the temporary mode.
    document.EnterTemporaryViewMode(ViewMode::DraftWrapped);
    // Even without restoring the mode, the switch stack has to return to its earlier depth, or
    // later pops would restore the wrong switches.
    document.LeaveTemporaryViewMode(false);
    EXPECT_EQ(document.viewMode, ViewMode::DraftWrapped);
    EXPECT_EQ(document.SwitchStackDepth(), depth);
}

}  // namespace

namespace {

using namespace model;

TEST(DocView, ZoomKeepsTheAnchoredPointInPlace) {
    TDoc document(true);
    document.SetSwitch(DocSwitch::NoWindowUpdates, false);  // as with a window
    document.scroll = POINT{100, 2000};
    struct Case { int from, to; };
    // Each case starts at the zoom where the one before ended, and the scroll position carries
    // over, so the anchor is built anew each time.
    for (const Case c : {Case{100, 200}, Case{200, 75}, Case{75, 500}, Case{500, 250}}) {
        document.SetZoomPercent(c.from);
        // The point at (300, 400) in the window, 300 / 400 pixels past the scroll position.
        const ZoomAnchor anchor{POINT{300, 400}, POINT{document.scroll.x + 300, document.scroll.y + 400}};
        // Taken back to 100 % for comparison. In the first case x is 100 + 300 = 400; at 200 %
        // that point lies at 800, so the scroll position has to become 800 - 300 = 500.
        const long x100 = anchor.document.x * 100 / c.from, y100 = anchor.document.y * 100 / c.from;
        document.SetZoom(c.to, &anchor);
        EXPECT_EQ(document.Zoom(), c.to);
        // The same document point (at 100 %) lies under (300, 400), within rounding.
        EXPECT_NEAR((document.scroll.x + 300) * 100.0 / c.to, x100, 100.0 / c.to + 1) << c.from << "->" << c.to;
        // The tolerance is one pixel at the new zoom, 100 / c.to units at 100 %, plus 1 for the
        // integer division above.
        EXPECT_NEAR((document.scroll.y + 400) * 100.0 / c.to, y100, 100.0 / c.to + 1) << c.from << "->" << c.to;
    }
    // Zooming far out would put the view before the canvas start: it stops at 0.
    const ZoomAnchor nearStart{POINT{300, 400}, POINT{document.scroll.x + 300, document.scroll.y + 400}};
    // The anchored point is still near x = 400 at 100 %, which is 40 at 10 %; 40 - 300 is
    // negative, so the scroll position is held at 0.
    document.SetZoom(10, &nearStart);
    EXPECT_EQ(document.scroll.x, 0);
    // Without an anchor the zoom is still forced into the allowed range, at both ends.
    document.SetZoom(4000, nullptr);
    EXPECT_EQ(document.Zoom(), kMaxZoom);
    document.SetZoom(0, nullptr);
    EXPECT_EQ(document.Zoom(), kMinZoom);
}

}  // namespace
