// The common controls through their messages and the mouse: track bar codes and range, tab
// selection notices and the display area, progress positions, up-down steps and repeats.

#include <gtest/gtest.h>

#include "../WindowSpy.h"
#include "platform/CommCtrl.h"
#include "platform/core/Input.h"

namespace window_tests {
namespace {

// Drives track bars, tab controls, progress bars and up-down controls inside one visible top-level
// window, and checks both their replies and what they tell the parent. SetUp installs a hook on
// the spy that records the WM_NOTIFY codes and can refuse one of them, while Scrolls reads the
// scroll messages back from the spy's log. Control empties that log after making a child, so a
// test sees only later traffic. It leaves notices and deltas alone: these gather over the whole
// test unless the test clears them.
class CommonControlsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 650, 450});
        gui.RunUntilIdle();
        // Notices live on the control's stack: read them as they come; refuse one when asked.
        spy().react = [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (msg != WM_NOTIFY)
                return std::nullopt;
            // An NMHDR stands first in each notice structure, so the code can be read before the
            // real type is known; only UDN_DELTAPOS makes the cast to NMUPDOWN valid.
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            notices.push_back(header->code);
            if (header->code == UDN_DELTAPOS)
                deltas.push_back(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // TRUE is the refusal for both notices the tests refuse, TCN_SELCHANGING and
            // UDN_DELTAPOS; an empty result leaves the message unanswered by the hook.
            return header->code == refuse ? std::optional<LRESULT>(TRUE) : std::nullopt;
        };
    }
    // The rectangle holds edges in the parent's client area, which become a size here: {10, 10,
    // 310, 50} makes a control of 300 by 40. The queue is drained before the log is cleared, so
    // that late messages from the creation are not counted by the test.
    HWND Control(const char16_t* cls, DWORD style, RECT r, int id = 7) {
        HWND hwnd = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, top, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                                    nullptr, nullptr);
        gui.RunUntilIdle();
        spy().log.clear();
        return hwnd;
    }
    // The scroll codes the parent received, with positions.
    std::vector<std::pair<WORD, int>> Scrolls(UINT msg) {
        std::vector<std::pair<WORD, int>> out;
        // The code is in the low word and the position in the high word, which is read as signed
        // so that a negative position would not turn into a large one.
        for (const Seen& s : spy().Of(top, msg))
            out.emplace_back(LOWORD(s.wParam), static_cast<SHORT>(HIWORD(s.wParam)));
        return out;
    }
    HWND top = nullptr;
    std::vector<UINT> notices;
    std::vector<int> deltas;
    UINT refuse = 0;
};

TEST_F(CommonControlsTest, TrackBarKeepsItsRangeAndReportsClicksDragsAndKeys) {
    HWND bar = Control(TRACKBAR_CLASSW, TBS_AUTOTICKS | TBS_HORZ, {10, 10, 310, 50});
    SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 10);
    // Positions outside the range are pulled to the nearer end: 15 becomes 10 and, below, -3
    // becomes 0.
    SendMessageW(bar, TBM_SETPOS, TRUE, 15);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 10);
    SendMessageW(bar, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 0);
    SendMessageW(bar, TBM_SETTICFREQ, 5, 0);
    // With a tick every 5 units the range 0 to 10 has ticks at 0, 5 and 10, both ends counted.
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 3);
    // The reply is the page size before the change. It is still 20 although the range has shrunk
    // to 0 to 10.
    EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 4), 20);
    EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 1), 1);

    // A click beside the thumb pages towards the click; the release ends the action.
    RECT thumb;
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // The position is 0 here, so one page of 4 to the right gives 4, and the release repeats that
    // position with TB_ENDTRACK.
    gui.Click(bar, POINT{thumb.right + 40, (thumb.top + thumb.bottom) / 2});
    EXPECT_EQ(Scrolls(WM_HSCROLL), (std::vector<std::pair<WORD, int>>{{TB_PAGEDOWN, 4}, {TB_ENDTRACK, 4}}));
    EXPECT_EQ(spy().Of(top, WM_HSCROLL)[0].lParam, reinterpret_cast<LPARAM>(bar));

    // Dragging the thumb to the right end tracks, then gives the final position.
    spy().log.clear();
    // The page has moved the thumb, so the rectangle read earlier no longer tells where to grab
    // it.
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(bar, &grab);
    platform::user::InjectMouseMove(grab);
    platform::user::InjectMouseButton(1, false, grab);
    gui.RunUntilIdle();
    // The bar is only 300 pixels wide, so the pointer ends well outside it. The bar must go on
    // following the mouse there and hold the position at 10.
    POINT end{grab.x + 400, grab.y};
    platform::user::InjectMouseMove(end);
    platform::user::InjectMouseButton(1, true, end);
    gui.RunUntilIdle();
    auto drag = Scrolls(WM_HSCROLL);
    // At least a track, a final position and an end are needed before the list is indexed from its
    // back.
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag[0], (std::pair<WORD, int>{TB_THUMBTRACK, 10}));
    EXPECT_EQ(drag[drag.size() - 2], (std::pair<WORD, int>{TB_THUMBPOSITION, 10}));
    EXPECT_EQ(drag.back().first, TB_ENDTRACK);

    // Keys, and a vertical bar reports through WM_VSCROLL.
    spy().log.clear();
    SetFocus(bar);
    // With a line size of 1 the left arrow goes from 10 to 9, then Home goes to 0; each key press
    // closes with its own TB_ENDTRACK.
    gui.Press(VK_LEFT);
    gui.Press(VK_HOME);
    EXPECT_EQ(Scrolls(WM_HSCROLL), (std::vector<std::pair<WORD, int>>{
                                       {TB_LINEUP, 9}, {TB_ENDTRACK, 9}, {TB_TOP, 0}, {TB_ENDTRACK, 0}}));
    HWND vertical = Control(TRACKBAR_CLASSW, TBS_VERT, {400, 10, 440, 300}, 8);
    SetFocus(vertical);
    gui.Press(VK_DOWN);
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<std::pair<WORD, int>>{{TB_LINEDOWN, 1}, {TB_ENDTRACK, 1}}));
}

TEST_F(CommonControlsTest, HeldTrackBarPressRepeatsPagesUntilThePointer) {
    HWND bar = Control(TRACKBAR_CLASSW, 0, {10, 10, 310, 50});
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    RECT channel;
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // The bar keeps its default range of 0 to 100, so three tenths along the channel is about 30,
    // three pages of 10 from the start.
    POINT p{channel.left + (channel.right - channel.left) * 3 / 10, 15};  // near position 30
    ClientToScreen(bar, &p);
    platform::user::InjectMouseMove(p);
    platform::user::InjectMouseButton(1, false, p);
    // The button stays down while the harness's clock moves on, which gives the repeats time to
    // run.
    gui.Advance(2000);
    platform::user::InjectMouseButton(1, true, p);
    gui.RunUntilIdle();
    auto codes = Scrolls(WM_HSCROLL);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.back().first, TB_ENDTRACK);
    // Paging stops once the thumb reaches the pointer.
    EXPECT_GE(codes.back().second, 20);
    // One page of slack on either side of 30 allows for the width of the thumb, which may cover
    // the pointer a page early or late.
    EXPECT_LE(codes.back().second, 40);
}

TEST_F(CommonControlsTest, TabControlAsksBeforeChangingAndGivesTheDisplayArea) {
    HWND tabs = Control(WC_TABCONTROLW, TCS_FOCUSNEVER, {10, 10, 410, 310});
    const char16_t* names[] = {u"General", u"View", u"Save"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item;
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char16_t*>(names[i]);
        item.lParam = 100 + i;
        EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    // Nothing has set a selection: the first tab inserted becomes the selected one by itself.
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    char16_t text[512];
    TCITEMW got;
    got.mask = TCIF_TEXT | TCIF_PARAM;
    got.pszText = text;
    got.cchTextMax = 512;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(std::u16string(text), u"View");
    EXPECT_EQ(got.lParam, 101);

    RECT second;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    gui.Click(tabs, Centre(second));
    // The list has not been cleared since SetUp, so this also shows that inserting the three tabs
    // sent no notice.
    EXPECT_EQ(notices, (std::vector<UINT>{NM_CLICK, TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_NE(GetFocus(), tabs);  // TCS_FOCUSNEVER

    // The arrows move the selection; F1 asks the parent for help.
    SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    spy().log.clear();
    SendMessageW(tabs, WM_KEYDOWN, VK_F1, 0);
    EXPECT_EQ(spy().Of(top, WM_HELP).size(), 1u);
    // This moves the selection from 0 back to 1, the state the refusal below starts from.
    SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);
    notices.clear();

    // A parent answering TRUE to TCN_SELCHANGING keeps the selection.
    notices.clear();
    // The refusal stays in force from here on. The click is still reported, but no TCN_SELCHANGE
    // follows and tab 1 remains selected.
    refuse = TCN_SELCHANGING;
    RECT third;
    SendMessageW(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    gui.Click(tabs, Centre(third));
    EXPECT_EQ(notices, (std::vector<UINT>{NM_CLICK, TCN_SELCHANGING}));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);

    // The display area lies below the tab rows, inside the border; TRUE goes back.
    RECT area{0, 0, 400, 300};
    // The rectangle has the size of the whole control, 400 by 300. FALSE shrinks it to the display
    // area and TRUE, further down, must undo that exactly.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GE(area.top, second.bottom);
    EXPECT_GT(area.left, 0);
    EXPECT_LT(area.bottom, 300);
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    const RECT whole{0, 0, 400, 300};
    EXPECT_TRUE(EqualRect(&area, &whole));

    // Removing "General" moves "View" from index 1 to 0, so the index of the selection has to move
    // with it.
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);  // "View" keeps the selection
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(CommonControlsTest, MultiLineTabsWrapAndKeepTheSelectedRowNextToTheDisplayArea) {
    HWND tabs = Control(WC_TABCONTROLW, TCS_MULTILINE, {10, 10, 170, 210});
    for (int i = 0; i < 8; ++i) {
        TCITEMW item;
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char16_t*>(u"Page");
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    int rows = static_cast<int>(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0));
    // Eight tabs cannot share one row of 160 pixels. How many rows they take is left open, but
    // with a single row the comparisons of tops below would mean nothing.
    ASSERT_GT(rows, 1);
    RECT area{0, 0, 160, 200};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    RECT first, last;
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(tabs, TCM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&last));
    EXPECT_GE(area.top, std::max(first.bottom, last.bottom));
    // The first tab is selected: its row sits lowest, against the display area.
    EXPECT_GT(first.top, last.top);
    // Selecting the last tab rearranges the rows, so both rectangles must be read again before
    // they are compared.
    SendMessageW(tabs, TCM_SETCURSEL, 7, 0);
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(tabs, TCM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&last));
    EXPECT_GT(last.top, first.top);
}

TEST_F(CommonControlsTest, ProgressBarReturnsOldValuesAndStaysInRange) {
    HWND bar = Control(PROGRESS_CLASSW, 0, {10, 10, 210, 30});
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 70, 0), 40);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 70);
    // The old range comes back packed, 0 in the low word and 100 in the high word. The new end of
    // 50 also pulls the position down from 70.
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 0, 50), MAKELONG(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 500, 0), 50);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
    SendMessageW(bar, PBM_SETSTEP, 20, 0);
    SendMessageW(bar, PBM_SETPOS, 40, 0);
    // A step of 20 from 40 would give 60, which is 10 past the end of 50, and the bar goes on from
    // 0 to 10.
    SendMessageW(bar, PBM_STEPIT, 0, 0);  // past the end it starts again
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
    PBRANGE range;
    // FALSE asks for the upper limit as the reply; the structure receives both limits.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 50);
    EXPECT_EQ(range.iLow, 0);
}

TEST_F(CommonControlsTest, UpDownStepsAsksTheParentAndRepeatsWhileHeld) {
    HWND buddy = Child(top, 9, {10, 10, 60, 30});
    HWND spin = Control(UPDOWN_CLASSW, UDS_SETBUDDYINT, {60, 10, 76, 34});
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    SendMessageW(spin, UDM_SETPOS32, 0, 5);
    spy().log.clear();

    // The control is 24 pixels high, so y = 3 falls in the upper half and y = 20, used later, in
    // the lower.
    gui.Click(spin, POINT{8, 3});  // the upper arrow
    EXPECT_EQ(notices, (std::vector<UINT>{UDN_DELTAPOS}));
    EXPECT_EQ(deltas, (std::vector<int>{1}));
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<std::pair<WORD, int>>{{SB_THUMBPOSITION, 6}, {SB_ENDSCROLL, 6}}));
    // Only the low word of this reply is the position, hence the LOWORD; UDM_GETPOS32 below gives
    // it whole.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(SendMessageW(spin, UDM_GETPOS, 0, 0))), 6);
    char16_t text[16];
    GetWindowTextW(buddy, text, 16);
    EXPECT_EQ(std::u16string(text), u"6");

    // Held on the lower arrow it repeats, stopping at the range's end.
    spy().log.clear();
    POINT p{8, 20};
    ClientToScreen(spin, &p);
    // From 6 the held arrow needs six steps to reach 0 within the second. The last position
    // reported must be 0, followed by the end code.
    platform::user::InjectMouseMove(p);
    platform::user::InjectMouseButton(1, false, p);
    gui.Advance(1000);
    platform::user::InjectMouseButton(1, true, p);
    gui.RunUntilIdle();
    auto codes = Scrolls(WM_VSCROLL);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], (std::pair<WORD, int>{SB_THUMBPOSITION, 5}));
    EXPECT_EQ(codes[codes.size() - 2], (std::pair<WORD, int>{SB_THUMBPOSITION, 0}));
    EXPECT_EQ(codes.back().first, SB_ENDSCROLL);

    // A parent refusing UDN_DELTAPOS keeps the position.
    refuse = UDN_DELTAPOS;
    // The position is 0 at this point, so without the refusal this click would have made it 1.
    gui.Click(spin, POINT{8, 3});
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 0);
}

}  // namespace
}  // namespace window_tests
