// The pop-up string browser: its size for short and long lists, reopening where it was left,
// typing a prefix, the held line-down button and placement near the screen's bottom.
#include "dialogs/BrowseStringList.h"

#include <gtest/gtest.h>

#include "../framework/ShownMainForm.h"
#include "framework/testing/DialogDriver.h"

namespace {

using dialogs::BrowseStringListAt;
using dialogs::TBrowseStrListForm;

class BrowseStringListTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override { ShowMainForm(); }
    void TearDown() override {
        // Destroys a browser that a test left open while the main form still exists. With none
        // open the pointer is null and delete does nothing.
        delete dialogs::OpenStringBrowser();
        CloseMainForm();
    }
    static std::vector<std::u16string> Names(int count) {
        std::vector<std::u16string> names;
        for (int i = 0; i < count; ++i) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "mark%03d", i);
            // "mark" and three digits make seven characters, so count may be at most 1000; a
            // larger index would lose its last digit.
            names.emplace_back(buffer, buffer + 7);
        }
        return names;
    }
    void Close() {
        delete dialogs::OpenStringBrowser();
        gui.RunUntilIdle();
    }
};

TEST_F(BrowseStringListTest, ShortListsShowEveryRowAndLongOnesGetNavigationBars) {
    // An empty list opens no form at all, so callers have to expect a null result.
    EXPECT_EQ(BrowseStringListAt({}, {10, 10}, nullptr), nullptr);
    TBrowseStrListForm* three = BrowseStringListAt({u"a", u"b", u"c"}, {10, 10}, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->VisibleRows, 3);
    EXPECT_FALSE(three->HasNavBars);
    EXPECT_EQ(three->Height(), 3 * three->RowHeight + 6);
    Close();
    TBrowseStrListForm* many = BrowseStringListAt(Names(300), {10, 10}, nullptr);
    ASSERT_NE(many, nullptr);
    // The number of rows that fit into three quarters of the screen height, less 6 pixels of
    // frame. On a screen 1080 high with rows of 16, (810 - 6) / 16 = 50; the navigation bars take
    // the room of two rows, so 48 are visible.
    const int l = (GetSystemMetrics(SM_CYSCREEN) * 3 / 4 - 6) / many->RowHeight;
    EXPECT_TRUE(many->HasNavBars);
    EXPECT_EQ(many->VisibleRows, l - 2);
    EXPECT_EQ(many->Height(), l * many->RowHeight + 6);
    EXPECT_FALSE(many->ButtonCanAct(0));
    EXPECT_TRUE(many->ButtonCanAct(5));
}

TEST_F(BrowseStringListTest, TheSameListReopensAtTheSameTopAndSelection) {
    const auto names = Names(300);
    TBrowseStrListForm* first = BrowseStringListAt(names, {10, 10}, nullptr);
    first->ButtonAct(4);
    // Selects a row below the top one, so that the top row and the selection differ and each has
    // to be restored by itself.
    first->SelectIndex(first->TopIndex + 3);
    const int top = first->TopIndex, selected = first->SelIndex;
    Close();
    TBrowseStrListForm* again = BrowseStringListAt(names, {10, 10}, nullptr);
    EXPECT_EQ(again->TopIndex, top);
    EXPECT_EQ(again->SelIndex, selected);
    Close();
    // One more name makes it a different list, so nothing is carried over and the browser starts
    // at row 0.
    auto shifted = names;
    shifted.insert(shifted.begin(), u"aaa");
    TBrowseStrListForm* moved = BrowseStringListAt(shifted, {10, 10}, nullptr);
    EXPECT_EQ(moved->TopIndex, 0);
    EXPECT_EQ(moved->SelIndex, 0);
}

TEST_F(BrowseStringListTest, TypingSelectsByPrefixAndAnUnknownLetterBeeps) {
    testing_support::DialogDriver driver;
    int picked = -1;
    TBrowseStrListForm* form =
        BrowseStringListAt({u"alpha", u"beta", u"bravo", u"charlie"}, {10, 10}, [&](int index) { picked = index; });
    // "b" selects beta, the first match, and adding "r" narrows the prefix to bravo. After "z"
    // nothing matches, so the prefix is cleared, the selection stays on bravo and there is one
    // beep.
    form->TypeChar(u'b');
    EXPECT_EQ(form->SelIndex, 1);
    form->TypeChar(u'r');
    EXPECT_EQ(form->SelIndex, 2);
    EXPECT_EQ(form->TypedPrefix, u"br");
    const auto beeps = driver.Beeps().size();
    form->TypeChar(u'z');
    EXPECT_EQ(form->TypedPrefix, u"");
    EXPECT_EQ(form->SelIndex, 2);
    EXPECT_EQ(driver.Beeps().size(), beeps + 1);
    form->Pick();
    EXPECT_EQ(picked, 2);
    // The pop-up is gone only after the pending messages have run, so form must not be used past
    // this call.
    gui.RunUntilIdle();
    EXPECT_EQ(dialogs::OpenStringBrowser(), nullptr) << "a pick closes the pop-up";
}

TEST_F(BrowseStringListTest, HoldingLineDownScrollsOneRowPerTickAfterTheFirst) {
    TBrowseStrListForm* form = BrowseStringListAt(Names(300), {10, 10}, nullptr);
    ASSERT_TRUE(form->HasNavBars);
    const RECT button = form->ButtonRects[3];
    const POINT inside{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    const POINT screen = form->ClientToScreenPoint(inside);
    // The cursor is placed in screen coordinates and the message carries client coordinates, but
    // both name the middle of the line-down button.
    SetCursorPos(screen.x, screen.y);
    SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(form->PressedButton, 3);
    // The ticks are called directly, so the test does not wait for a timer. Of three ticks the
    // last two scroll, which gives a top row of 2.
    form->RepeatTick();
    EXPECT_EQ(form->TopIndex, 0) << "the first tick only arms the repeat";
    form->RepeatTick();
    form->RepeatTick();
    EXPECT_EQ(form->TopIndex, 2);
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(form->TopIndex, 2) << "the release after a repeat adds no row";
    // A plain click moves one row.
    SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    // No tick came between press and release, so the release itself moves the list, from row 2 to
    // row 3.
    EXPECT_EQ(form->TopIndex, 3);
}

TEST_F(BrowseStringListTest, APointNearTheBottomOpensAbove) {
    const int bottom = GetSystemMetrics(SM_CYSCREEN);
    TBrowseStrListForm* form = BrowseStringListAt({u"a", u"b", u"c"}, {30, bottom - 10}, nullptr);
    // Only 10 pixels are left below the point, so the form opens upwards with its lower edge at
    // the point.
    EXPECT_EQ(form->Top(), bottom - 10 - form->Height());
    Close();
    const int right = GetSystemMetrics(SM_CXSCREEN);
    form = BrowseStringListAt({u"a", u"b", u"c"}, {right - 5, 40}, nullptr);
    // At the right edge the form is not flipped but moved left until it ends at the edge of the
    // screen, and its top stays at the point.
    EXPECT_EQ(form->Left() + form->Width(), right);
    EXPECT_EQ(form->Top(), 40);
}

}  // namespace
