#include "layout/ViewArrange.h"

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "model/DocView.h"

namespace {

using namespace layout;
namespace PageLayoutMode = model::PageLayoutMode;
namespace ViewMode = model::ViewMode;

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
    ASSERT_EQ(out.rowTops, (std::vector<std::int32_t>{10, 620}));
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
    EXPECT_EQ(out.pageRects[0].left, (800 - 410 + 10) / 2);
    EXPECT_EQ(out.pageRects[1].left, (800 - 20 - 300) / 2);
    EXPECT_EQ(out.pageRects[1].bottom - out.pageRects[1].top, 500);
}

TEST(ArrangePageSlots, HiddenWhiteSpaceAndDraftViewGaps) {
    ArrangeInput in = Pages(3, SIZE{400, 300}, SIZE{300, 200});
    in.whiteSpaceHidden = true;
    in.pages[1].cy = kEmptyPageMarker;
    ArrangeResult out;
    ArrangePageSlots(in, out);
    EXPECT_EQ(out.rowTops, (std::vector<std::int32_t>{5, 307, 307}));
    EXPECT_EQ(out.canvas.cy, 307 + 300 + 5);

    ArrangeInput draft = Pages(2, SIZE{500, 900}, SIZE{300, 200});
    draft.viewMode = ViewMode::Draft;
    draft.draftWidth = 500;
    draft.draftGap = 7;
    draft.firstParagraphGap = true;
    ArrangePageSlots(draft, out);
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
    EXPECT_EQ(out.canvas.cy, 3060);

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
    doc_->scroll = POINT{0, 100000};
    doc_->ArrangePages();
    const int pageHeight = doc_->TwipsToPixelsY(15840);
    const TPage& second = *doc_->pages.GetAs<TPage>(1);
    EXPECT_EQ(second.ScreenBounds.top, 10 + pageHeight + 10);
    EXPECT_EQ(doc_->arrangement.canvas.cy, 10 + 2 * (pageHeight + 10));
    EXPECT_EQ(doc_->scroll.y, doc_->arrangement.canvas.cy - 400);

    int first = -1, last = -1;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    doc_->arrangement.suspended = 1;
    doc_->scroll = POINT{0, 0};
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
    ASSERT_EQ(doc_->arrangement.pagesPerRow, 2);
    int first = -1, last = -1;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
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
    doc_->PushFlag(model::DocSwitch::NoRepaint);
    doc_->ScrollTo(100000, 100000);
    EXPECT_EQ(doc_->scroll.x, canvas.cx - 300);
    EXPECT_EQ(doc_->scroll.y, canvas.cy - 400);
    doc_->SetSwitch(model::DocSwitch::ScrollUnclamped, true);
    doc_->ScrollTo(-5, 100000);
    EXPECT_EQ(doc_->scroll.x, -5);
    EXPECT_EQ(doc_->scroll.y, 100000);
    doc_->PopFlag();
}

}  // namespace
