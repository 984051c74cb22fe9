// Painting: WM_PAINT only for invalid windows, children and siblings clipped, erasing,
// snapshots and scrolling.

#include <gtest/gtest.h>

#include "WindowSpy.h"
#include "platform/SysColors.h"
#include "platform/core/Window.h"
#include "platform/testing/Pixels.h"

namespace window_tests {
namespace {

using testing_support::ExpectFilled;
using testing_support::Image;

// Checks painting from both ends: the spy's log tells which windows were sent WM_PAINT and in what
// order, and a snapshot of the client area tells which pixels came out of it. Several tests share
// a reaction that fills a window with the colour in its user data, so they set colours, let the
// harness run until idle and compare rectangles. Update regions are read before that run, since
// painting empties them. The log keeps growing until a test clears it, so a count covers
// everything since the last clear.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Each window paints its whole client area in the colour kept in its user data.
void PaintInColour() {
    // Replaces whatever reaction the spy held. The lambda captures nothing, so it stays valid
    // after this function returns, and nullopt leaves messages other than WM_PAINT unanswered
    // here.
    Spy::Get().react = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        // BeginPaint validates the update region; without it the window would stay invalid and be
        // asked to paint again and again. It also clips the context, so filling the whole client
        // area changes only the invalid, unclipped part.
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        // User data is zero until a test sets it, which paints black. Colours therefore have to be
        // in place before the messages run.
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(hdc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    };
}

Image Snapshot(HWND hwnd) {
    HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(hwnd);
    Image image = Image::Of(bitmap);
    DeleteObject(bitmap);
    return image;
}

// One entry for each WM_PAINT, in log order. A window painted twice appears twice, so comparing
// with a list checks the number of paints as well as their order.
std::vector<HWND> Painted(const Spy& spy) {
    std::vector<HWND> out;
    for (const Seen& s : spy.log)
        if (s.msg == WM_PAINT)
            out.push_back(s.hwnd);
    return out;
}

TEST_F(WindowTest, PaintComesOnlyForInvalidWindowsWithChildrenClippedOut) {
    PaintInColour();
    HWND top = TopLevel(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 200, 100});
    HWND child = Child(top, 1, {20, 20, 60, 60});
    SetWindowLongPtrW(top, GWLP_USERDATA, kRed);
    SetWindowLongPtrW(child, GWLP_USERDATA, kBlue);
    gui.RunUntilIdle();
    EXPECT_EQ(Painted(spy()), (std::vector<HWND>{top, child}));  // parents first

    spy().log.clear();
    gui.RunUntilIdle();
    EXPECT_TRUE(Painted(spy()).empty());

    // The parent repaints without touching the child's pixels; the child is not asked.
    SetWindowLongPtrW(top, GWLP_USERDATA, kGreen);
    InvalidateRect(top, nullptr, TRUE);
    gui.RunUntilIdle();
    EXPECT_EQ(Painted(spy()), (std::vector<HWND>{top}));
    // The child would be blue even if it had painted again, so the log proves it was not asked,
    // and the pixels prove that the parent's green was kept out of its rectangle.
    Image image = Snapshot(top);
    EXPECT_TRUE(ExpectFilled(image, {20, 20, 60, 60}, kBlue));
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 200, 20}, kGreen));
    EXPECT_TRUE(ExpectFilled(image, {60, 20, 200, 100}, kGreen));

    // Invalidating only the child repaints only the child.
    spy().log.clear();
    InvalidateRect(child, nullptr, FALSE);
    gui.RunUntilIdle();
    EXPECT_EQ(Painted(spy()), (std::vector<HWND>{child}));
}

TEST_F(WindowTest, LowerSiblingPaintsOverTheUpperOneOnlyWithoutClipSiblings) {
    PaintInColour();
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip ? "WS_CLIPSIBLINGS" : "no WS_CLIPSIBLINGS");
        HWND top = TopLevel(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 200, 100});
        SetWindowLongPtrW(top, GWLP_USERDATA, kGreen);
        DWORD style = WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0);
        HWND lower = Child(top, 1, {0, 0, 100, 100}, style);
        HWND upper = Child(top, 2, {50, 0, 150, 100}, style);
        // A child created earlier lies above its later siblings, so this one has to be pushed down
        // to be the lower of the two.
        SetWindowPos(lower, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowLongPtrW(lower, GWLP_USERDATA, kRed);
        SetWindowLongPtrW(upper, GWLP_USERDATA, kBlue);
        gui.RunUntilIdle();
        // Only the lower window paints in this second round, so the strip they share, x from 50 to
        // 100, shows whether its red was held back by the clip or went over the blue.
        InvalidateRect(lower, nullptr, FALSE);
        gui.RunUntilIdle();
        Image image = Snapshot(top);
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 50, 100}, kRed));
        EXPECT_TRUE(ExpectFilled(image, {50, 0, 100, 100}, clip ? kBlue : kRed));
        DestroyWindow(top);
    }
}

// A framed window away from the screen's origin, so that its client area starts elsewhere in
// every coordinate system: what a child leaves behind is drawn again by the parent and by the
// sibling under it.
TEST_F(WindowTest, TheAreaAChildLeavesIsDrawnAgainBeneathIt) {
    PaintInColour();
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "moved");
        HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, {300, 200, 600, 400});
        SetWindowLongPtrW(top, GWLP_USERDATA, kRed);
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        // Created first, so it lies above the next child. They share {60, 40, 80, 60}, which is
        // blue now and must turn green once this window is gone.
        HWND upper = Child(top, 1, {20, 20, 80, 60}, style);
        HWND under = Child(top, 2, {60, 40, 140, 100}, style);
        SetWindowLongPtrW(upper, GWLP_USERDATA, kBlue);
        SetWindowLongPtrW(under, GWLP_USERDATA, kGreen);
        gui.RunUntilIdle();
        ASSERT_TRUE(ExpectFilled(Snapshot(top), {60, 40, 80, 60}, kBlue));
        if (hide)
            ShowWindow(upper, SW_HIDE);
        else
            SetWindowPos(upper, nullptr, 150, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Read before the messages run, because painting would empty it. The corner is in the
        // parent's client coordinates, so an offset left over from the frame or the screen
        // position would show here.
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
        EXPECT_EQ(update.left, 20);
        EXPECT_EQ(update.top, 20);
        gui.RunUntilIdle();
        Image image = Snapshot(top);
        EXPECT_TRUE(ExpectFilled(image, {20, 20, 60, 60}, kRed));
        EXPECT_TRUE(ExpectFilled(image, {60, 40, 80, 60}, kGreen));
        // The move kept the size of 60 by 40, so from (150, 20) the window reaches (210, 60),
        // clear of its sibling.
        if (!hide)
            EXPECT_TRUE(ExpectFilled(image, {150, 20, 210, 60}, kBlue));
        DestroyWindow(top);
    }
}

TEST_F(WindowTest, SnapshotEqualsThePixelsDrawnAndEraseUsesTheClassBrush) {
    // A class brush may be a system colour index plus one; the one keeps index 0 apart from no
    // brush at all.
    RegisterSpyClass(u"SpyBrush", CS_HREDRAW | CS_VREDRAW, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    std::vector<PAINTSTRUCT> paints;
    spy().react = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paints.push_back(ps);
        for (int i = 0; i < 20; ++i)
            SetPixel(hdc, 5 + i, 7 + i % 3, RGB(i * 10, 255 - i * 10, i));
        EndPaint(hwnd, &ps);
        return 0;
    };
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {30, 40, 130, 90}, u"SpyBrush");
    gui.RunUntilIdle();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_FALSE(paints[0].fErase);  // the class brush erased it
    Image image = Snapshot(w);
    ASSERT_EQ(image.Width(), 100);
    COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // Works the drawing loop backwards: (9, 8) gives i = 4 and 7 + 4 % 3 = 8, so it was
            // drawn, while (9, 7) must still have the window colour.
            int i = x - 5;
            bool drawn = i >= 0 && i < 20 && y == 7 + i % 3;
            ASSERT_EQ(image.At(x, y), drawn ? RGB(i * 10, 255 - i * 10, i) : window) << x << "," << y;
        }

    RECT part{10, 10, 30, 20};
    InvalidateRect(w, &part, FALSE);
    gui.RunUntilIdle();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[1].rcPaint.left, 10);
    EXPECT_EQ(paints[1].rcPaint.bottom, 20);
}

// A hidden window sized again and again keeps a placeholder surface; showing it makes the
// surface at the size it has then, and it paints whole, also when shown a second time after
// being hidden and sized anew.
TEST_F(WindowTest, AHiddenWindowGetsItsSurfaceAtItsSizeWhenShown) {
    PaintInColour();
    // A missing window or surface gives {0, 0}, which cannot be mistaken for the placeholder, one
    // pixel wide.
    const auto surfaceSize = [](HWND hwnd) {
        auto w = platform::user::GetWindowObject(hwnd);
        return w && w->surface ? SIZE{w->surface->Width(), w->surface->Height()} : SIZE{0, 0};
    };
    HWND w = TopLevel(WS_POPUP, {0, 0, 60, 40});
    SetWindowLongPtrW(w, GWLP_USERDATA, kRed);
    for (int i = 1; i <= 4; ++i) {
        SetWindowPos(w, nullptr, 0, 0, 100 * i, 80 * i, SWP_NOZORDER | SWP_NOACTIVATE);
        // A context of the hidden window (text measured while it is built) draws nothing.
        HDC dc = GetDC(w);
        ReleaseDC(w, dc);
    }
    EXPECT_EQ(surfaceSize(w).cx, 1);
    ShowWindow(w, SW_SHOWNA);
    gui.RunUntilIdle();
    EXPECT_EQ(surfaceSize(w).cx, 400);
    EXPECT_EQ(surfaceSize(w).cy, 320);
    ExpectFilled(Snapshot(w), {0, 0, 400, 320}, kRed);

    ShowWindow(w, SW_HIDE);
    SetWindowLongPtrW(w, GWLP_USERDATA, kGreen);
    // Only the last size before showing counts: the surface must come out at 500 by 350, not at
    // this step or at the earlier 400 by 320.
    SetWindowPos(w, nullptr, 0, 0, 250, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(w, nullptr, 0, 0, 500, 350, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(w, SW_SHOWNA);
    gui.RunUntilIdle();
    EXPECT_EQ(surfaceSize(w).cx, 500);
    EXPECT_EQ(surfaceSize(w).cy, 350);
    ExpectFilled(Snapshot(w), {0, 0, 500, 350}, kGreen);
    DestroyWindow(w);
}

TEST_F(WindowTest, ScrollWindowExMovesPixelsAndInvalidatesWhatItUncovers) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    // Gets the first paint out of the way; otherwise the whole client area would still be invalid
    // and the update rectangle below would start at 0 instead of 80.
    gui.RunUntilIdle();
    HDC hdc = GetDC(w);
    RECT band{0, 50, 100, 60};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(hdc, &band, red);
    DeleteObject(red);
    ReleaseDC(w, hdc);
    RECT uncovered;
    // Moving up by 20 uncovers the rows from 80 to 100, a single rectangle and hence SIMPLEREGION.
    // The band drawn at 50 to 60 ends up at 30 to 40.
    EXPECT_EQ(ScrollWindowEx(w, 0, -20, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(uncovered.top, 80);
    EXPECT_EQ(uncovered.bottom, 100);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.top, 80);
    Image image = Snapshot(w);
    EXPECT_TRUE(ExpectFilled(image, {0, 30, 100, 40}, kRed));
}

// The area overlaps itself, and a child narrower than the move, clipped out, splits it into
// rectangles whose pixels pass over one another: every moved pixel must come from the picture
// before the move, whatever the direction.
TEST_F(WindowTest, ScrollWindowExMovesOverlappingPixelsInEveryDirection) {
    // Red gives the column and green the row, up to 198 and 158 without wrapping, so no two pixels
    // share a colour and one copied from the wrong place is noticed.
    const auto colourAt = [](int x, int y) { return RGB(x * 2, y * 2, (x * 7 + y * 13) % 256); };
    struct Move {
        int dx, dy;
    };
    for (const Move move : {Move{0, 9}, Move{0, -9}, Move{7, 0}, Move{-7, 0}, Move{5, 6}, Move{-6, -5}}) {
        SCOPED_TRACE(testing::Message() << "dx " << move.dx << " dy " << move.dy);
        HWND w = TopLevel(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 100, 80});
        Child(w, 1, {40, 30, 44, 34});
        gui.RunUntilIdle();
        HDC hdc = GetDC(w);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                SetPixelV(hdc, x, y, colourAt(x, y));
        ReleaseDC(w, hdc);
        // With no flags the child stays where it is and nothing is invalidated.
        ScrollWindowEx(w, move.dx, move.dy, nullptr, nullptr, nullptr, nullptr, 0);
        const Image image = Snapshot(w);
        const auto underChild = [](int x, int y) { return x >= 40 && x < 44 && y >= 30 && y < 34; };
        int wrong = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                // Traces each pixel back to its source: with dx 7, x = 10 came from 3. Left out
                // are pixels under the child, those whose source lies outside the client area, and
                // those whose source was under the child, where the pattern was clipped away.
                const int fromX = x - move.dx, fromY = y - move.dy;
                if (underChild(x, y) || fromX < 0 || fromX >= 100 || fromY < 0 || fromY >= 80 ||
                    underChild(fromX, fromY))
                    continue;
                // Counted rather than expected one by one, so a bad move reports one number
                // instead of up to 8000 failures.
                wrong += image.At(x, y) != colourAt(fromX, fromY) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
    }
}

}  // namespace
}  // namespace window_tests
