#include "layout/HeaderFooterView.h"

#include "LayoutFixture.h"
#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"

namespace {

using namespace layout;

// Pages of five one-line paragraphs with a one-line header and footer.
class HeaderFooterViewTest : public layout_test::LayoutTest {
protected:
    HeaderFooterViewTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        const std::int32_t lineHeight = Line(Lay("aa", 9000), 0).Height;
        doc_->Paragraph(0)->Reformat(false, 0);
        while (doc_->StoryCount(model::Story::Main) < 30)
            doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < 30; ++i)
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("aa").End());
        model::TSection& section = *doc_->Section(0);
        section.headerFooter[model::HeaderSlot::Header] = Story("head");
        section.headerFooter[model::HeaderSlot::Footer] = Story("foot");
        model::PageSetup& setup = section.pageSetup;
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 5 * lineHeight;
        doc_->RecomputePageMetrics();
        doc_->arrangement.paintViewSize = SIZE{800, 200};
        doc_->CompletePagination();
        doc_->ArrangePages();
    }
    ~HeaderFooterViewTest() override {
        doc_->editedHeaderFooter = 0;
        doc_->ClearPages();
        TrimBoxPools();
    }
    std::uint32_t Story(const char* text) { return layout_test::HeaderFooterStory(*doc_, text); }
    // The edited area's top and bottom in canvas pixels.
    std::pair<int, int> Area(int page, bool footer) {
        const TPage& p = *GetPage(*doc_, page);
        const TBox& box = footer ? *p.FooterBox : *p.HeaderBox;
        return {p.ScreenBounds.top + doc_->TwipsToPixelsY(box.Bounds.top),
                p.ScreenBounds.top + doc_->TwipsToPixelsY(box.Bounds.bottom)};
    }
};

// Entering a header or footer shows its whole area with 25 pixels (an eighth of a 200-pixel
// window) around it, scrolling as little as that needs, from above or from below.
TEST_F(HeaderFooterViewTest, TheEditedAreaComesIntoViewWithARim) {
    ASSERT_GT(doc_->pages.Count(), 4);
    doc_->PushFlag(model::DocSwitch::NoRepaint);
    const TPage& third = *GetPage(*doc_, 2);
    ASSERT_TRUE(third.FooterBox && third.HeaderBox);

    doc_->editedHeaderFooter = third.FooterObject;
    doc_->editedHeaderFooterPage = 2;
    doc_->scroll = POINT{0, 0};
    ASSERT_TRUE(ScrollToHeaderFooter(*doc_));
    const auto [footTop, footBottom] = Area(2, true);
    EXPECT_EQ(doc_->scroll.y + 200, footBottom + 25);  // the least scroll down

    doc_->editedHeaderFooter = third.HeaderObject;
    doc_->scroll = POINT{0, doc_->arrangement.canvas.cy};
    doc_->scroll = doc_->ClampScrollPos(doc_->scroll);
    ASSERT_TRUE(ScrollToHeaderFooter(*doc_));
    EXPECT_EQ(doc_->scroll.y, Area(2, false).first - 25);  // the least scroll up

    doc_->editedHeaderFooter = 0;
    EXPECT_FALSE(ScrollToHeaderFooter(*doc_));
    doc_->PopFlag();
}

// The footer being edited reports how far its text stands below the text area's bottom: a
// one-line footer sits on its footer distance, so the gap is the margin's rest. Nothing is
// reported for the header, for a footer with no lines laid out, or outside the editing.
TEST_F(HeaderFooterViewTest, TheEditedFootersTextOffsetFromTheTextArea) {
    TPage& third = *GetPage(*doc_, 2);
    ASSERT_TRUE(third.FooterBox);
    doc_->editedHeaderFooterPage = 2;
    doc_->editedHeaderFooter = third.FooterObject;
    EXPECT_EQ(doc_->GetFooterTextOffset(), 0);  // its lines are laid out only for painting
    LayoutHeaderFooter(third, third.FooterObject);
    ASSERT_GT(third.FooterBox->Count(), 0);
    const model::PageSetup& setup = doc_->Section(0)->pageSetup;
    const TBox& text = *third.FooterBox->SubBox(0);
    const int height = text.Bounds.bottom - text.Bounds.top;
    ASSERT_GT(setup.bottomMargin - setup.footerDistance, height);
    EXPECT_EQ(doc_->GetFooterTextOffset(), setup.bottomMargin - setup.footerDistance - height);

    doc_->editedHeaderFooter = third.HeaderObject;
    EXPECT_EQ(doc_->GetFooterTextOffset(), 0);
    doc_->editedHeaderFooter = 0;
    EXPECT_EQ(doc_->GetFooterTextOffset(), 0);
    ReleaseSubBoxes(*third.FooterBox);
}

}  // namespace
