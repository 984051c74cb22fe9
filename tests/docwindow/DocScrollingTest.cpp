// Scrolling the document window: auto-scroll on the virtual clock, the wheel, the browse
// buttons and the tip of the vertical thumb.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "framework/forms/Hints.h"
#include "framework/controls/ScrollBarEx.h"
#include "platform/Gdi.h"
#include "platform/User.h"

namespace docwindow_test {
namespace {

using docwindow::DocFlag::DraggingText;
using docwindow::TDocForm;

class DocScrollingTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        doc = &Open("rtf/pandoc/table_error_codes.rtf");
        form = Form(*doc);
        form->SetBounds(0, 0, 700, 400);
        gui.RunUntilIdle();
        doc->ScrollTo(0, 0);
    }
    model::TDoc* doc = nullptr;
    TDocForm* form = nullptr;
};

TEST_F(DocScrollingTest, AutoScrollGrowsWhileThePointerStaysOutside) {
    // 9 pixels below the inner area (the text area less 16 on each side).
    form->StartAutoScroll(POINT{100, form->TextArea.bottom - 16 + 9}, MK_LBUTTON);
    gui.Advance(10);
    EXPECT_EQ(doc->scroll.y, 5);
    gui.Advance(10);
    EXPECT_EQ(doc->scroll.y, 13);  // 14 × 5 / 9 rounds to 8
    form->Deliver(WM_CANCELMODE);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::AutoScrolling));
    gui.Advance(50);
    EXPECT_EQ(doc->scroll.y, 13);
}

// A drag on the vertical ruler held above (below) it scrolls only while the page's top (bottom)
// margin stands near that end of the ruler.
TEST_F(DocScrollingTest, AVerticalRulerDragScrollsOnlyTowardsAPageEndNearTheEdge) {
    doc->ScrollTo(0, 200);
    docwindow::TRuler& ruler = *form->VerRuler;
    ruler.Dragging = true;
    const int height = ruler.Height();
    struct Case {
        const char* name;
        int marginTop, marginBottom, y;
        bool scrolls;
    } cases[] = {
        {"page top well inside the window", 100, height - 100, -9, false},
        {"page top near the edge", 10, height - 100, -9, true},
        {"page bottom well inside the window", 10, height - 100, height + 9, false},
        {"page bottom near the edge", 10, height - 5, height + 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->ScrollTo(0, 200);
        ruler.Layout.topMargin = RECT{0, c.marginTop, 10, c.marginTop + 10};
        ruler.Layout.bottomMargin = RECT{0, c.marginBottom - 10, 10, c.marginBottom};
        form->AutoScrollPoint = POINT{5, c.y};
        form->AutoScrollStep();
        EXPECT_EQ(doc->scroll.y != 200, c.scrolls) << doc->scroll.y;
    }
    ruler.Dragging = false;
}

TEST_F(DocScrollingTest, ATextDragWaitsUntilThePointerHasRestedOutside) {
    form->SetFlags(DraggingText, true);
    form->StartAutoScroll(POINT{100, form->TextArea.bottom}, MK_LBUTTON);
    gui.Advance(190);
    EXPECT_EQ(doc->scroll.y, 0);
    gui.Advance(20);
    EXPECT_GT(doc->scroll.y, 0);
    form->SetFlags(DraggingText, false);
    form->Deliver(WM_CANCELMODE);
}

// A table drag held below the window scrolls only as far as the lowest place the drag can
// reach, plus 50 pixels; a drag that only moves sideways does not scroll down at all.
TEST_F(DocScrollingTest, ATableDragScrollsNoFurtherThanItsLimits) {
    const int height = form->TextArea.bottom - form->TextArea.top;
    struct Case {
        int kind, border, expected;
    };
    for (const Case c : {Case{1, 0, 30}, Case{2, 7, 30}, Case{0, 0, 0}, Case{2, 5, 0}}) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.border);
        doc->ScrollTo(0, 0);
        form->TableDrag = {};
        form->TableDrag.kind = c.kind;
        form->TableDrag.border = c.border;
        form->TableDrag.limits = RECT{0, 0, form->TextArea.right, height - 50 + 30};
        form->TableDrag.start = form->TableDrag.current = POINT{100, 100};
        form->SetFlags(docwindow::DocFlag::DraggingTable, true);
        form->StartAutoScroll(POINT{100, form->TextArea.bottom + 40}, MK_LBUTTON);
        gui.Advance(300);
        EXPECT_EQ(doc->scroll.y, c.expected);
        form->StopAutoScroll();
        form->SetFlags(docwindow::DocFlag::DraggingTable, false);
        form->TableDrag.shown = false;
    }
}

TEST_F(DocScrollingTest, TheWheelScrollsByLinesOrPagesAndZoomsWithCtrl) {
    form->MouseWheelScroll(0, 119, 3, 1);
    EXPECT_EQ(doc->scroll.y, 0);
    form->MouseWheelScroll(0, 120, 3, 1);
    EXPECT_EQ(doc->scroll.y, 48);
    form->MouseWheelScroll(0, 120, 3, -1);
    EXPECT_EQ(doc->scroll.y, 0);
    form->MouseWheelScroll(ssShift, 120, 3, 1);
    EXPECT_EQ(doc->scroll.y, form->VertScrollBar->LargeChange);
    EXPECT_EQ(form->VertScrollBar->Position(), doc->scroll.y);
    form->MouseWheelScroll(ssCtrl, 120, 3, 1);
    form->MouseWheelScroll(ssCtrl, 120, 3, -1);
    EXPECT_EQ(services.commands, (std::vector<int>{docwindow::kDecreaseZoom, docwindow::kIncreaseZoom}));

    // Through the window's own wheel message.
    doc->ScrollTo(0, 0);
    gui.Wheel(form->Handle(), POINT{200, 200}, -1);
    EXPECT_EQ(doc->scroll.y, 48);
}

TEST_F(DocScrollingTest, TheScrollBarMovesTheViewAndItsButtonsBrowse) {
    form->VertScrollBar->SetPosition(100);
    EXPECT_EQ(doc->scroll.y, 100);
    doc->ScrollTo(0, 30);
    EXPECT_EQ(form->VertScrollBar->Position(), 30);
    // A click through the input path: the bar lies in a child of the frame's MDI client.
    const RECT r = form->VertScrollBar->PartRect(sbpExtra2);
    gui.Click(form->VertScrollBar->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    EXPECT_EQ(services.commands, std::vector<int>{docwindow::kSelectBrowseObject});
}

TEST_F(DocScrollingTest, TheThumbTipNamesThePageAndNeverNarrows) {
    ASSERT_GT(doc->pages.Count(), 1);
    form->VertScrollBar->SetPosition(form->VertScrollBar->Max);
    form->ThumbTracking();
    ASSERT_TRUE(form->HasFlag(docwindow::DocFlag::ThumbTipShown));
    EXPECT_EQ(form->ThumbTip.text, "Page " + std::to_string(form->ThumbTip.page + 1));
    EXPECT_EQ(form->ThumbTip.page, doc->pages.Count() - 1);
    const int width = form->ThumbTipWidth;
    form->ThumbTipWidth = width + 40;  // a wider text earlier in the drag
    form->VertScrollBar->SetPosition(0);
    form->ThumbTracking();
    EXPECT_EQ(form->ThumbTip.text, "Page 1");
    EXPECT_EQ(form->ThumbTipWidth, width + 40);
    // Exactly as wide, its right edge at the text area's, its text in bold.
    EXPECT_EQ(form->ThumbTip.window->Width(), width + 40);
    RECT tip{};
    GetWindowRect(form->ThumbTip.window->Handle(), &tip);
    POINT corner{form->TextArea.right, form->TextArea.top};
    ClientToScreen(form->Handle(), &corner);
    EXPECT_EQ(tip.right, corner.x);
    EXPECT_EQ(tip.top, corner.y);
    LOGFONTW face{};
    ASSERT_TRUE(GetObjectW(form->ThumbTip.window->Font(), sizeof face, &face));
    EXPECT_GE(face.lfWeight, FW_BOLD);
    form->EndThumbTip();
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ThumbTipShown));
    EXPECT_EQ(form->ThumbTipWidth, 0);
}

TEST_F(DocWindowTest, TheThumbTipShowsTheHeadingPathAndNothingForOnePage) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    TDocForm* form = Form(doc);
    ASSERT_EQ(doc.pages.Count(), 1);
    form->ThumbTracking();
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ThumbTipShown));
    EXPECT_EQ(form->ThumbTipText(0, 0), "Page 1\rHeading 1\r       Heading 2\r              Heading 3");
}

}  // namespace
}  // namespace docwindow_test
