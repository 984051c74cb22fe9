// The SCROLLBAR control through the harness: what a drag, a click and keys report, and that
// only the parent moves it.
#include "ControlTesting.h"

namespace control_tests {
namespace {

// The fixture builds one standard bar and reads it back in two ways: Reports gives what the parent
// was told, TrackPos what the bar itself answers.
class ScrollBarTest : public ControlTest {
protected:
    // A vertical bar 16 wide and 216 high: arrows of 16, a track of 184, page 10 of 0-100.
    HWND MakeBar() {
        HWND bar = Make(u"SCROLLBAR", SBS_VERT, {10, 10, 26, 226});
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 100;
        si.nPage = 10;
        si.nPos = 0;
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
        // The log is emptied last, so Reports starts with the messages of the test's own actions
        // and not with those of the set-up.
        ClearLog();
        return bar;
    }
    // Picks the WM_VSCROLL messages whose lParam is this bar, in order, as pairs of the scroll
    // code (low word of wParam) and the position (high word).
    std::vector<std::pair<WORD, WORD>> Reports(HWND bar) {
        std::vector<std::pair<WORD, WORD>> out;
        for (const Seen& s : spy().Of(parent, WM_VSCROLL))
            if (reinterpret_cast<HWND>(s.lParam) == bar)
                out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
        return out;
    }
    // Gives the position under the dragged thumb, which during a drag runs ahead of the one
    // GetScrollPos returns.
    int TrackPos(HWND bar) {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS | SIF_POS;
        GetScrollInfo(bar, SB_CTL, &si);
        return si.nTrackPos;
    }
};

TEST_F(ScrollBarTest, ThumbDragReportsTrackingAndMovesOnlyWhenTheParentSays) {
    HWND bar = MakeBar();
    std::vector<int> trackSeen;
    // The track position is read inside the notification, as a program's own handler would do it.
    // Returning nullopt gives no answer of the test's own.
    spy().react = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBTRACK)
            trackSeen.push_back(TrackPos(bar));
        return std::nullopt;
    };
    // The thumb is 18 long (184 × 10 / 101) at the top of the track; dragging it 83 pixels
    // down, half its travel of 166, is 45.5 of the 91 steps, rounded to 46.
    POINT from{8, 16 + 5}, to{8, 16 + 5 + 83};
    // Both points are in the bar's client coordinates: y = 21 lies inside the thumb, which covers
    // 16 to 34 below the upper arrow.
    Press(bar, from);
    MoveMouse(bar, to);
    EXPECT_EQ(TrackPos(bar), 46);
    // The thumb follows the mouse, but the stored position stays at 0 until someone sets it.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    Release(bar, to);
    EXPECT_EQ(Reports(bar), (std::vector<std::pair<WORD, WORD>>{{SB_THUMBTRACK, 46}, {SB_THUMBPOSITION, 46}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(trackSeen, std::vector<int>{46});
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    // The test now plays the parent, whose call is what makes the move stick.
    SetScrollPos(bar, SB_CTL, 46, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 46);
    EXPECT_EQ(GetCapture(), nullptr);
    // The callback refers to locals of this test, so it must be gone before they are.
    spy().react = nullptr;
}

TEST_F(ScrollBarTest, ArrowsPagesAndKeys) {
    HWND bar = MakeBar();
    using Reported = std::vector<std::pair<WORD, WORD>>;
    // The y of each click picks the part: 210 is in the lower arrow (200 to 216), 150 in the track
    // below the thumb (which ends at 34), and 5 in the upper arrow.
    const struct {
        const char* name;
        std::function<void()> act;
        Reported expected;
    } rows[] = {
        {"down arrow", [&] { gui.Click(bar, {8, 210}); }, {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"page below the thumb", [&] { gui.Click(bar, {8, 150}); }, {{SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"held arrow repeats",
         [&] {
             Press(bar, {8, 5});
             // Long enough for one repeat and too short for a second, so press and repeat make two
             // SB_LINEUP.
             gui.Advance(450);
             Release(bar, {8, 5});
         },
         {{SB_LINEUP, 0}, {SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}},
        {"End key", [&] {
             // Keys go to the window with the focus, so the bar needs it before End is pressed.
             SetFocus(bar);
             gui.Press(VK_END);
         },
         {{SB_BOTTOM, 0}, {SB_ENDSCROLL, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearLog();
        row.act();
        EXPECT_EQ(Reports(bar), row.expected);
    }
    // Nobody answered the reports with a new position, so the thumb stayed at the top and no row
    // changed the geometry for the next.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollBarTest, RangeMessagesKeepThePositionInside) {
    HWND bar = MakeBar();
    // The return value is the previous position, 0. The 200 asked for is cut to 100 - 10 + 1 = 91,
    // the last position that still shows a full page.
    EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 200, TRUE), 0);
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 91);  // max less the page
    // The page of 10 survives the new range, so the limit falls to 50 - 10 + 1 = 41 and pulls the
    // position down from 91.
    SendMessageW(bar, SBM_SETRANGE, 0, 50);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 41);
    int lo = -1, hi = -1;
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    auto lines = PaintLines(bar);
    EXPECT_TRUE(AnyLineHas(lines, "DrawFrameControl 0,0,16,16 type=3 state=" + std::to_string(DFCS_SCROLLUP)))
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace control_tests
