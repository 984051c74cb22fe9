// The split window: the bar's drag with its limits, rounding, tip and cancel, its double click,
// and the inactive pane taking over on a click or the wheel.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocWindowFixture.h"
#include "docwindow/SplitPanes.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow_test {
namespace {

using docwindow::TDocForm;
using docwindow::TSVResizer;

class SplitPanesTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        doc = &Open("rtf/pandoc/table_error_codes.rtf");
        form = Form(*doc);
        form->SetBounds(0, 0, 700, 600);
        gui.RunUntilIdle();
        doc->ToggleSplitView();
        gui.RunUntilIdle();
        ASSERT_NE(form->Splitter, nullptr);
        splitter = form->Splitter;
    }
    // Presses the bar at its middle and moves the pointer by dy.
    void Drag(int dy) {
        const int x = splitter->Width() / 2;
        splitter->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 2));
        splitter->Deliver(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, static_cast<short>(2 + dy)));
    }
    void Release() { splitter->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(splitter->Width() / 2, 2 + splitter->DragOffset)); }

    model::TDoc* doc = nullptr;
    TDocForm* form = nullptr;
    TSVResizer* splitter = nullptr;
};

TEST_F(SplitPanesTest, ThePanesShareTheClientAroundTheBar) {
    const RECT client = form->ClientArea();
    EXPECT_EQ(form->PaneRect.top, client.top);
    EXPECT_EQ(form->PaneRect.bottom, client.top + MulDiv(client.bottom - 4, 5000, 10000));
    EXPECT_EQ(form->SplitterRect.top, form->PaneRect.bottom);
    EXPECT_EQ(form->InactivePaneRect.top, form->SplitterRect.bottom);
    EXPECT_EQ(form->InactivePaneRect.bottom, client.bottom);
    EXPECT_LE(form->TextArea.bottom, form->PaneRect.bottom);
}

TEST_F(SplitPanesTest, TheRatioStopsAtTheLimitsAndRoundsToHalfPercents) {
    Drag(-2000);
    Release();
    EXPECT_EQ(doc->split.position, 2000);
    EXPECT_FALSE(splitter->Dragging);
    splitter = form->Splitter;
    Drag(2000);
    Release();
    EXPECT_EQ(doc->split.position, 8000);

    // A line at 34.74 % of the two panes is stored as 34.5 %.
    const int total = (form->PaneRect.bottom - form->PaneRect.top) + (form->InactivePaneRect.bottom - form->InactivePaneRect.top);
    const int top = std::min(form->PaneRect.top, form->InactivePaneRect.top);
    int raw = 0, offset = 0;
    for (int d = -splitter->Top(); d < total && !(raw > 3450 && raw <= 3474); ++d) {
        raw = MulDiv(d + splitter->Top() - top, 10000, total);
        offset = d;
    }
    ASSERT_GT(raw, 3450);
    ASSERT_LE(raw, 3474);
    EXPECT_EQ(splitter->RatioFromOffset(offset), 3450);
    EXPECT_EQ(splitter->RatioFromOffset(-5000), 2000);
    EXPECT_EQ(TSVResizer::RatioText(3450), "34.5%");
    EXPECT_EQ(TSVResizer::RatioText(3475), "34.75%");
    EXPECT_EQ(TSVResizer::RatioText(5000), "50%");
}

TEST_F(SplitPanesTest, EscCancelsTheDragAndADoubleClickClosesTheSplit) {
    Drag(-100);
    EXPECT_TRUE(splitter->Dragging);
    EXPECT_TRUE(splitter->TipShown);
    splitter->Deliver(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(splitter->Dragging);
    EXPECT_FALSE(splitter->TipShown);
    EXPECT_EQ(doc->split.position, 5000);

    gui.DoubleClick(splitter->Handle(), POINT{splitter->Width() / 2, 2});
    EXPECT_EQ(services.commands, std::vector<int>{docwindow::kCloseSplit});
}

TEST_F(SplitPanesTest, AClickMakesTheInactivePaneActiveWithItsOwnSelection) {
    doc->SetCursor(0, 0, 0, 0);
    doc->SwitchSplitPane(false);  // the second pane takes the view
    doc->SetCursor(doc->ParagraphCount() - 1, 0, 0, 0);
    const int otherCursor = doc->cursor.paragraph;
    ASSERT_TRUE(doc->split.activeSecond);
    form->InactivePane->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(doc->split.activeSecond);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_EQ(doc->split.inactive.cursor.paragraph, otherCursor);
}

TEST_F(SplitPanesTest, TheWheelOverTheInactivePaneActivatesItThenScrolls) {
    doc->ScrollTo(0, 0);
    const RECT pane = form->InactivePaneRect;
    POINT at{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    ClientToScreen(form->Handle(), &at);
    SetCursorPos(at.x, at.y);
    const int before = doc->split.inactive.scroll.y;
    form->InactivePane->Deliver(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(doc->split.activeSecond);
    EXPECT_EQ(doc->scroll.y, before + 48);
}

}  // namespace
}  // namespace docwindow_test
