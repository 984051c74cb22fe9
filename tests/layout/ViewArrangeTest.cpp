/*
 * Checks where pages land on the scrollable canvas and how scrolling, zooming and page visibility
 * follow from that. The first tests hand sizes straight to ArrangePageSlots and need no document.
 * The fixture's tests add bare pages to a document, set the view size and switches, and call
 * ArrangePages before they read page rectangles or scroll, because both depend on the arrangement.
 * The last test gives the document a real window and records the ruler refreshes that pixel
 * scrolling causes.
 */
#include "layout/ViewArrange.h"

#include <algorithm>

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "model/DocView.h"
#include "model/DocumentServices.h"
#include "platform/User.h"

namespace {

using namespace layout;
namespace PageLayoutMode = model::PageLayoutMode;
namespace ViewMode = model::ViewMode;

// The maximum sizes are set apart from the page list, so a test can shrink one page afterwards and
// the slots keep the width of the widest.
ArrangeInput Pages(int count, SIZE page, SIZE client) {
    ArrangeInput in;
    in.client = client;
    in.maxPageWidth = page.cx;
    in.maxPageHeight = page.cy;
    in.pages.assign(static_cast<std::size_t>(count), page);
    return in;
}

TEST(ArrangePageSlots, TwoPagesPutsPageOneAloneOnTheRight) {
    ArrangeInput in = Pages(3, SIZE{400, 600}, SIZE{1000, 700});
    in.pageLayoutMode = PageLayoutMode::TwoPages;
    ArrangeResult out;
    ArrangePageSlots(in, out);
    ASSERT_EQ(out.pagesPerRow, 2);
    EXPECT_TRUE(out.twoPageSpread);
    // The second row starts below the first page and one gap: 10 + 600 + 10 = 620.
    ASSERT_EQ(out.rowTops, (std::vector<std::int32_t>{10, 620}));
    // A slot is the page width plus a 10-pixel gap, 410; the gap after the last slot does not
    // count towards the row. Two pages thus take 810 of 1000 pixels, which leaves 95 on either
    // side, and page 0 starts at 95 + 410 = 505.
    const int rowLeft = (1000 - 2 * 410 + 10) / 2;
    EXPECT_EQ(out.pageRects[0].left, rowLeft + 410);  // the right-hand slot of row 1
    EXPECT_EQ(out.pageRects[0].top, 10);
    EXPECT_EQ(out.pageRects[1].left, rowLeft);
    EXPECT_EQ(out.pageRects[2].left, rowLeft + 410);
    EXPECT_EQ(out.pageRects[1].top, 620);
    EXPECT_EQ(out.pageRects[2].top, 620);
    EXPECT_EQ(out.canvas.cy, 620 + 600 + 10);
}

TEST(ArrangePageSlots, PagesPerRowFollowTheWindowWidth) {
    struct Case {
        // A row of n pages needs n × 410 + 10 pixels. At 2000 pixels four need 1650 and five would
        // need 2060, so the row holds four and starts at 185.
        int clientWidth, pagesPerRow, firstLeft;
    } cases[] = {
        {2000, 4, (2000 - 4 * 410 + 10) / 2},  // four of five fit
        {830, 2, 0},                           // exactly two: canvas = 2 × 410 + 10
        {300, 1, 10},                          // too narrow: one page, at the gap
    };
    for (const Case& c : cases) {
        ArrangeInput in = Pages(5, SIZE{400, 600}, SIZE{c.clientWidth, 500});
        ArrangeResult out;
        ArrangePageSlots(in, out);
        EXPECT_EQ(out.pagesPerRow, c.pagesPerRow) << c.clientWidth;
        // The two-page case does not use its firstLeft of 0: with an exact fit the centring
        // formula gives (830 - 820 + 10) / 2 = 10, the plain gap.
        EXPECT_EQ(out.pageRects[0].left, c.pagesPerRow == 2 ? 10 : c.firstLeft) << c.clientWidth;
        EXPECT_GE(out.canvas.cx, c.clientWidth);
    }
}

TEST(ArrangePageSlots, NarrowerPagesAreCentredOneByOne) {
    ArrangeInput in = Pages(2, SIZE{400, 600}, SIZE{800, 500});
    in.pages[1] = SIZE{300, 500};
    in.pageLayoutMode = PageLayoutMode::PageWidth;
    ArrangeResult out;
    ArrangePageSlots(in, out);
    // The first page spans 200 to 600. The second, 100 pixels narrower, is centred in the same
    // slot and spans 250 to 550, so left plus right is 800 for both.
    EXPECT_EQ(out.pageRects[0].left, (800 - 410 + 10) / 2);
    // Both pages stand on one axis, the window's middle.
    EXPECT_EQ(out.pageRects[0].left + out.pageRects[0].right, 800);
    EXPECT_EQ(out.pageRects[1].left + out.pageRects[1].right, 800);
    EXPECT_EQ(out.pageRects[1].bottom - out.pageRects[1].top, 500);
}

TEST(ArrangePageSlots, HiddenWhiteSpaceAndDraftViewGaps) {
    ArrangeInput in = Pages(3, SIZE{400, 300}, SIZE{300, 200});
    in.whiteSpaceHidden = true;
    in.pages[1].cy = kEmptyPageMarker;
    ArrangeResult out;
    ArrangePageSlots(in, out);
    // With white space hidden the margin at the top and bottom is 5 pixels and the gap between
    // rows 2: 5 + 300 + 2 = 307. The page marked empty takes neither height nor gap, so the third
    // page shares its row top.
    EXPECT_EQ(out.rowTops, (std::vector<std::int32_t>{5, 307, 307}));
    EXPECT_EQ(out.canvas.cy, 307 + 300 + 5);

    ArrangeInput draft = Pages(2, SIZE{500, 900}, SIZE{300, 200});
    draft.viewMode = ViewMode::Draft;
    draft.draftWidth = 500;
    draft.draftGap = 7;
    draft.firstParagraphGap = true;
    // The result object is used again, so the three row tops of the first run must be replaced,
    // not added to.
    ArrangePageSlots(draft, out);
    // Draft pages follow one another without a gap: 20 + 900 = 920.
    EXPECT_EQ(out.rowTops, (std::vector<std::int32_t>{20, 920}));
    EXPECT_EQ(out.pageRects[0].left, 7);
}

TEST(ArrangePageSlots, UnfinishedPaginationArrangesAheadOnlyWhereTheOldCanvasReached) {
    ArrangeInput in = Pages(2, SIZE{400, 600}, SIZE{300, 500});
    in.paginationComplete = false;
    in.standInHeight = 600;
    in.previousCanvasHeight = 3000;
    ArrangeResult out;
    ArrangePageSlots(in, out);
    // Rows at 10, 620, 1230, 1840, 2450; the next would start at 3060, below the old canvas.
    EXPECT_EQ(out.cachedRects.size(), 3u);
    EXPECT_EQ(out.cachedRects.back().top, 2450);
    // The last row ends at 2450 + 600 = 3050, and the closing gap makes 3060, so the canvas does
    // not become shorter than the 3000 it had before.
    EXPECT_EQ(out.canvas.cy, 3060);

    // With no earlier canvas to cover, the built pages suffice, and the rectangles left in the
    // result by the first call must go.
    in.previousCanvasHeight = 0;
    ArrangePageSlots(in, out);
    EXPECT_TRUE(out.cachedRects.empty());
}

class ViewArrangeTest : public layout_test::LayoutTest {
protected:
    ViewArrangeTest() { InstallBoxHooks(); }
    ~ViewArrangeTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Bounds are in twips and independent of the zoom, so a test can change the zoom afterwards.
    // The reference must not be used after ClearPages.
    TPage& AddPage(int heightTwips) {
        TPage* page = NewLayoutPage(*doc_);
        page->Bounds = RECT{0, 0, 12240, heightTwips};
        doc_->pages.Add(page);
        return *page;
    }
};

TEST_F(ViewArrangeTest, ArrangePagesPlacesBuiltPagesAndClampsTheScroll) {
    doc_->arrangement.paintViewSize = SIZE{1000, 400};
    doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    AddPage(15840);
    AddPage(15840);
    // Far below the canvas on purpose: ArrangePages has to pull the scroll back to the last
    // position that still fills the 400-pixel view.
    doc_->scroll = POINT{0, 100000};
    doc_->ArrangePages();
    const int pageHeight = doc_->TwipsToPixelsY(15840);
    const TPage& second = *doc_->pages.GetAs<TPage>(1);
    EXPECT_EQ(second.ScreenBounds.top, 10 + pageHeight + 10);
    EXPECT_EQ(doc_->arrangement.canvas.cy, 10 + 2 * (pageHeight + 10));
    EXPECT_EQ(doc_->scroll.y, doc_->arrangement.canvas.cy - 400);

    int first = -1, last = -1;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    // At the end of the canvas the view holds the closing gap and the last 390 pixels of the
    // second page.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    doc_->arrangement.suspended = 1;
    doc_->scroll = POINT{0, 0};
    // Emptied first, so that an arrangement that ran in spite of the suspension would show as a
    // nonzero bottom.
    doc_->pages.GetAs<TPage>(0)->ScreenBounds = RECT{};
    doc_->ArrangePages();
    EXPECT_EQ(doc_->pages.GetAs<TPage>(0)->ScreenBounds.bottom, 0);  // suspended: untouched
}

TEST_F(ViewArrangeTest, TwoPagesViewOnTheFirstRowShowsPageZeroOnly) {
    // The first row of a two-page spread holds page 0 alone on its right-hand side.
    doc_->arrangement.paintViewSize = SIZE{4000, 300};
    doc_->pageLayoutMode = PageLayoutMode::TwoPages;
    doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    for (int i = 0; i < 3; ++i)
        AddPage(15840);
    doc_->scroll = POINT{0, 0};
    doc_->ArrangePages();
    // The mode caps the row at two pages, although the window is 4000 pixels wide.
    ASSERT_EQ(doc_->arrangement.pagesPerRow, 2);
    int first = -1, last = -1;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    // The 300-pixel view now straddles the rows: 90 pixels of page 0, the 10-pixel gap, then 200
    // pixels of the second row with pages 1 and 2.
    doc_->scroll.y = doc_->pages.GetAs<TPage>(1)->ScreenBounds.top - 100;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
}

TEST_F(ViewArrangeTest, ScrollToStopsAtTheCanvasEdgeUnlessUnclamped) {
    doc_->arrangement.paintViewSize = SIZE{300, 400};
    doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    AddPage(15840);
    doc_->ArrangePages();
    const SIZE canvas = doc_->arrangement.canvas;
    // Held across the scrolls below and popped at the end; the push and the pop must stay paired.
    doc_->PushFlag(model::DocSwitch::NoRepaint);
    doc_->ScrollTo(100000, 100000);
    EXPECT_EQ(doc_->scroll.x, canvas.cx - 300);
    EXPECT_EQ(doc_->scroll.y, canvas.cy - 400);
    doc_->SetSwitch(model::DocSwitch::ScrollUnclamped, true);
    // Unclamped, positions on either side of the canvas are taken as they are, the negative one
    // included.
    doc_->ScrollTo(-5, 100000);
    EXPECT_EQ(doc_->scroll.x, -5);
    EXPECT_EQ(doc_->scroll.y, 100000);
    doc_->PopFlag();
}

// Zoomed to the text width, the view shows the cursor page's text from 20 pixels into its left
// margin, the inner margin of a left-hand page with mirrored margins.
TEST_F(ViewArrangeTest, TextWidthKeepsTheCursorPagesTextInView) {
    doc_->arrangement.paintViewSize = SIZE{300, 400};
    doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    model::PageSetup& setup = doc_->Section(0)->pageSetup;
    // The margins differ so that the expected position tells which of them was used.
    setup.leftMargin = 1440;
    setup.rightMargin = 2880;
    for (int i = 0; i < 2; ++i) {
        TPage& page = AddPage(15840);
        // The margins are read through the page's section, and the page number tells a left-hand
        // page from a right-hand one once margins are mirrored.
        page.Section = doc_->Section(0);
        page.PageNumber = i;
    }
    doc_->ArrangePages();
    doc_->PushFlag(model::DocSwitch::NoRepaint);
    doc_->pageLayoutMode = PageLayoutMode::TextWidth;
    doc_->cursor.page = 0;
    doc_->ScrollTo(0, 0);
    const RECT first = doc_->GetPageRect(0);
    // The requested x of 0 is overridden: in this mode the horizontal position comes from the
    // cursor's page and its margin.
    EXPECT_EQ(doc_->scroll.x, first.left + doc_->TwipsToPixelsX(1440) - 20);
    setup.mirrorMargins = 1;
    doc_->cursor.page = 1;
    doc_->ScrollTo(0, 500);
    // On page 1 the mirrored setup puts the 2880 twips of the right margin on the left side.
    EXPECT_EQ(doc_->scroll.x, doc_->GetPageRect(1).left + doc_->TwipsToPixelsX(2880) - 20);
    doc_->pageLayoutMode = PageLayoutMode::None;
    doc_->ScrollTo(0, 600);
    EXPECT_EQ(doc_->scroll.x, 0);
    doc_->PopFlag();
}

TEST_F(ViewArrangeTest, ZoomKeepsTheViewOnThePageItShows) {
    // Six letter pages, the view 200 pixels down the third at 100 %: a zoom keeps that place on
    // the third page (the gaps between pages do not scale), a fit to whole pages puts the page
    // 10 pixels below the view's top, and a magnified point stays under the mouse.
    struct Case {
        const char* what;
        int zoom;
        int fitMode;
        bool anchored;
        // The distance scales with the zoom: 200 becomes 400 at 200 % and 100 at 50 %. The anchor
        // lies 250 pixels further down, so at 150 % it is 450 × 3 / 2 = 675 below the page's top.
        // The fit ignores the old distance.
        int expectedTopOnPage;  // view top (or anchor point) below the page's top at the new zoom
    };
    doc_->SetSwitch(model::DocSwitch::NoWindowUpdates, false);  // as a document shown in a window
    const Case cases[] = {
        {"zoom in", 200, 0, false, 400},
        {"zoom out", 50, 0, false, 100},
        {"fit page", 0, PageLayoutMode::WholePages, false, -10},
        {"magnify", 150, 0, true, (200 + 250) * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case leaves its own zoom and mode behind, so each starts again from fresh pages at 100
        // %.
        doc_->ClearPages();
        doc_->SetZoomAndLayoutMode(100, PageLayoutMode::None);
        doc_->arrangement.paintViewSize = SIZE{1000, 600};
        doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
        for (int i = 0; i < 6; ++i)
            AddPage(15840);
        doc_->ArrangePages();
        // Set after arranging, since page positions exist only then and arranging clamps the
        // scroll.
        doc_->scroll = POINT{0, doc_->GetPageRect(2).top + 200};
        int page = -1;
        ASSERT_TRUE(MostVisiblePage(*doc_, page));
        ASSERT_EQ(page, 2);
        if (c.fitMode != 0) {
            // Taller than the view at the width's zoom: fitted by height.
            const int pageHeight = doc_->TwipsToPixelsY(15840);
            // The page height above had to be measured before this call changes the zoom. The fit
            // leaves 10 pixels above and below the page; a page 1056 pixels high would give 58000
            // / 1056, cut to 54 %.
            doc_->SetPageLayoutMode(c.fitMode);
            EXPECT_EQ(doc_->Zoom(), (600 - 20) * 100 / pageHeight);
        } else if (c.anchored) {
            // The anchor pairs a point in the view with the canvas point under it before the zoom,
            // so both must be taken from the current scroll position.
            model::ZoomAnchor anchor;
            anchor.screen = POINT{300, 250};
            anchor.document = POINT{doc_->scroll.x + 300, doc_->scroll.y + 250};
            ZoomView(*doc_, c.zoom, &anchor);
        } else {
            ZoomView(*doc_, c.zoom);
        }
        if (c.fitMode == 0)
            EXPECT_EQ(doc_->Zoom(), c.zoom);
        // An anchored zoom is measured at the mouse, 250 pixels down the view, the others at the
        // view's top edge.
        const int screenY = c.anchored ? 250 : 0;
        EXPECT_EQ(doc_->scroll.y + screenY, doc_->GetPageRect(2).top + c.expectedTopOnPage);
        ASSERT_TRUE(MostVisiblePage(*doc_, page));
        EXPECT_EQ(page, 2);
    }
}

TEST_F(ViewArrangeTest, MostVisiblePageTakesAWholePageFirstElseTheNearestFit) {
    doc_->arrangement.paintViewSize = SIZE{300, 600};  // one page a row
    doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    doc_->SetZoomAndLayoutMode(25, PageLayoutMode::None);
    for (int i = 0; i < 4; ++i)
        AddPage(15840);
    doc_->ArrangePages();
    int page = -1;
    // Pages 0 and 1 lie wholly in view from the top, page 2 only in part: the first whole one.
    doc_->scroll.y = doc_->GetPageRect(0).top + 20;
    ASSERT_TRUE(MostVisiblePage(*doc_, page));
    // Starting 20 pixels into page 0 cuts off its top, so page 1 is the first that is whole.
    EXPECT_EQ(page, 1);
    // At 100 % no page fits: the one filling most of the view wins over the one just begun.
    doc_->SetZoomAndLayoutMode(100, PageLayoutMode::None);
    doc_->ArrangePages();
    doc_->scroll.y = doc_->GetPageRect(1).top - 100;
    ASSERT_TRUE(MostVisiblePage(*doc_, page));
    // The view shows 90 pixels of page 0, the gap, and 500 pixels of page 1.
    EXPECT_EQ(page, 1);
    doc_->scroll.y = doc_->GetPageRect(1).bottom - 100;
    ASSERT_TRUE(MostVisiblePage(*doc_, page));
    // Now 100 pixels of page 1 remain above the gap, against 490 of page 2.
    EXPECT_EQ(page, 2);
}

}  // namespace

namespace {

// A view window of 300 × 400 pixels whose rulers count their refreshes.
class ScrollingServices : public model::DocumentServices {
public:
    ScrollingServices() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"QuilloraLayoutTestView";
        RegisterClassW(&wc);  // a second test run in the process finds it registered
        // A popup without a frame has a client area of the full 300 × 400, which matches the
        // rectangle GetTextArea reports. It is never shown.
        window = CreateWindowExW(0, u"QuilloraLayoutTestView", u"", WS_POPUP, 0, 0, 300, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~ScrollingServices() override { DestroyWindow(window); }
    bool GetTextArea(model::TDoc&, HWND& view, RECT& area) override {
        view = window;
        area = RECT{0, 0, 300, 400};
        return window != nullptr;
    }
    // Keeps the flag of each call in order, so a test sees both how often the rulers were
    // refreshed and for which direction.
    void UpdateRulers(model::TDoc&, bool horizontalOnly) override { refreshes.push_back(horizontalOnly); }
    HWND window = nullptr;
    std::vector<bool> refreshes;
};

}  // namespace

TEST_F(ViewArrangeTest, ScrollingByPixelsRefreshesTheRulersUnlessTheirUpdatesWait) {
    ScrollingServices services;
    ASSERT_NE(services.window, nullptr);
    model::SetDocumentServices(&services);
    // Set by hand, as there are no pages to arrange; it must exceed the 300 × 400 view or there
    // would be no room to scroll.
    doc_->arrangement.canvas = SIZE{1000, 5000};
    doc_->ScrollViewY(100);  // less than 17/20 of the window: the pixels move
    doc_->ScrollViewX(50);
    // A vertical scroll refreshes both rulers, a horizontal one the horizontal ruler alone.
    EXPECT_EQ(services.refreshes, (std::vector<bool>{false, true}));
    doc_->caret.rulerUpdatesSuspended = true;
    // The argument is a position, not a distance: after 100 and then 200 the scroll stands at 200.
    // The view moves while suspended, but no third refresh is recorded.
    doc_->ScrollViewY(200);
    doc_->caret.rulerUpdatesSuspended = false;
    EXPECT_EQ(services.refreshes.size(), 2u);
    EXPECT_EQ(doc_->scroll.y, 200);
    EXPECT_EQ(doc_->scroll.x, 50);
    // The services object is local to the test, so the document side must let go of it before it
    // is destroyed.
    model::SetDocumentServices(nullptr);
}
