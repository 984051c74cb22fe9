#include "layout/SplitView.h"

#include <vector>

#include "LayoutFixture.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/Selection.h"

namespace {

using namespace layout;

class DimmingServices : public ViewServices {
public:
    SplitSettings GetSplitSettings() override {
        SplitSettings settings;
        settings.dimInactive = dim;
        return settings;
    }
    // The zoom of the view each request to paint the pane's rulers saw.
    void PaintPaneRulers(model::TDoc& document, TServiceBitmap&) override { rulerZooms.push_back(document.Zoom()); }
    bool dim = false;
    std::vector<int> rulerZooms;
};

class SplitViewTest : public layout_test::LayoutTest {
protected:
    SplitViewTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        SetViewServices(&services_);
        doc_->arrangement.paintViewSize = SIZE{300, 200};
        // Starts at 1 because the document already holds a paragraph: 59 are appended, and the
        // next loop fills 0 to 59.
        for (int i = 1; i < 60; ++i)
            doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < 60; ++i)
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("words here").End());
        doc_->CompletePagination();
    }
    // The services pointer is cleared first, since services_ dies with this object while the
    // document belongs to the base and outlives it.
    ~SplitViewTest() override {
        SetViewServices(nullptr);
        doc_->ClearPages();
        TrimBoxPools();
    }
    DimmingServices services_;
};

TEST_F(SplitViewTest, SwitchingPanesTwiceRestoresTheViewState) {
    doc_->SetCursor(3, 2, 0, 0);
    doc_->ToggleSplitView();
    ASSERT_TRUE(doc_->split.on);
    // The active pane moves on: another selection, zoom and scroll position.
    doc_->SetSelection(40, 0, 0, 5, 40);
    doc_->SetZoomAndLayoutMode(150, model::PageLayoutMode::None);
    doc_->RecomputePageMetrics();
    doc_->ArrangePages();
    doc_->ScrollTo(0, 900);
    // Read back after the scroll instead of assuming 900, so the later check compares with the
    // position really reached.
    const POINT scroll = doc_->scroll;
    const model::DocPosition cursor = doc_->cursor;

    // The first switch brings up the pane still as it was at the toggle: zoom 100, cursor in
    // paragraph 3, no selection. The second returns to the one changed above.
    doc_->SwitchSplitPane(false);
    EXPECT_EQ(doc_->Zoom(), 100);
    EXPECT_FALSE(doc_->HasSelection());
    EXPECT_EQ(doc_->cursor.paragraph, 3);
    doc_->SwitchSplitPane(false);
    EXPECT_EQ(doc_->Zoom(), 150);
    EXPECT_EQ(doc_->scroll.y, scroll.y);
    EXPECT_EQ(doc_->cursor.paragraph, cursor.paragraph);
    EXPECT_EQ(doc_->cursor.offset, cursor.offset);
    ASSERT_TRUE(doc_->HasSelection());
    EXPECT_EQ(doc_->selection->GetRange(0).start.paragraph, 40);
    EXPECT_EQ(doc_->selection->GetRange(0).end.offset, 5);
}

// Painting the inactive pane goes through its selection and back: a selection made by a find
// stays the find's, and a pane's selection of several ranges comes back whole.
TEST_F(SplitViewTest, PaintingTheInactivePaneKeepsTheActivePanesSelectionState) {
    doc_->ToggleSplitView();
    ASSERT_TRUE(doc_->split.on);
    doc_->SetSelection(5, 0, 0, 2, 5);
    doc_->SaveSelectionForAdd();
    doc_->SetSelection(9, 0, model::SelectFlag::Add, 2, 9);
    ASSERT_EQ(doc_->selection->Count(), 2);
    // Set by hand, as no find runs here; a repaint that rebuilt the selection without restoring
    // this mark would fail the check below.
    doc_->selectionFromFind = 1;
    doc_->RenderInactivePane();
    EXPECT_EQ(doc_->selectionFromFind, 1);
    ASSERT_EQ(doc_->selection->Count(), 2);
    doc_->SwitchSplitPane(false);
    doc_->SwitchSplitPane(false);
    ASSERT_EQ(doc_->selection->Count(), 2);
    EXPECT_EQ(doc_->selection->GetRange(0).start.paragraph, 5);
    EXPECT_EQ(doc_->selection->GetRange(1).start.paragraph, 9);
}

TEST_F(SplitViewTest, SwappingTwiceRestoresTheSplitterAndDimmingDarkensThePane) {
    doc_->split.position = 3300;
    doc_->SwapSplitPanes();
    // The two positions add up to 10000, so 3300 becomes 6700 and a second swap gives 3300 again.
    // The split is still off at this point.
    EXPECT_EQ(doc_->split.position, 6700);
    doc_->SwapSplitPanes();
    EXPECT_EQ(doc_->split.position, 3300);

    doc_->ToggleSplitView();
    const std::uint32_t bright = doc_->split.paneBitmap->Pixel(150, 5) & 0xFFFFFF;
    services_.dim = true;
    doc_->RenderInactivePane();
    const std::uint32_t dimmed = doc_->split.paneBitmap->Pixel(150, 5) & 0xFFFFFF;
    // Integer arithmetic, multiplying before dividing: a channel of 255 becomes 2550 / 12 = 212.
    EXPECT_EQ(dimmed & 0xFF, (bright & 0xFF) * 10 / 12);
    EXPECT_EQ((dimmed >> 16) & 0xFF, ((bright >> 16) & 0xFF) * 10 / 12);
    doc_->ToggleSplitView();
    EXPECT_FALSE(doc_->split.on);
}

// The pane's picture takes its rulers as its own view gives them, not the active pane's.
TEST_F(SplitViewTest, TheInactivePanePaintsItsRulersAtItsOwnZoom) {
    doc_->ToggleSplitView();
    ASSERT_EQ(services_.rulerZooms, std::vector<int>{100});
    doc_->SetZoomAndLayoutMode(150, model::PageLayoutMode::None);
    doc_->RecomputePageMetrics();
    doc_->ArrangePages();
    doc_->RenderInactivePane();
    // The second entry is 100 although the active pane is now at 150, and the next check shows
    // that 150 survives the paint.
    EXPECT_EQ(services_.rulerZooms, (std::vector<int>{100, 100}));
    EXPECT_EQ(doc_->Zoom(), 150);
    doc_->SwitchSplitPane(false);
    // After the switch the 150 pane is the inactive one, so the latest ruler paint sees its zoom.
    EXPECT_EQ(services_.rulerZooms.back(), 150);
}

}  // namespace
