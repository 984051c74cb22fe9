// Window scroll bars and the caret.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WindowSpy.h"
#include "platform/backend/Backend.h"
#include "platform/core/Input.h"
#include "platform/testing/Pixels.h"

namespace window_tests {
namespace {

TEST_F(WindowTest, ScrollInfoShowsTheBarClampsAndAnswersClicks) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 99;
    info.nPage = 10;
    info.nPos = 500;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &info, TRUE), 90);  // the last page starts at 90
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO back;
    back.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &back));
    EXPECT_EQ(back.nMax, 99);
    EXPECT_EQ(back.nPage, 10u);
    EXPECT_EQ(back.nPos, 90);
    SetScrollPos(w, SB_VERT, 0, TRUE);
    gui.RunUntilIdle();

    struct Row {
        const char* name;
        int y;  // client y where the bar is clicked
        WORD code;
    };
    const Row rows[] = {{"up arrow", 5, SB_LINEUP}, {"down arrow", 195, SB_LINEDOWN}, {"below the thumb", 150, SB_PAGEDOWN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spy().log.clear();
        gui.Click(w, {client.right + 5, row.y});
        auto scrolls = spy().Of(w, WM_VSCROLL);
        ASSERT_EQ(scrolls.size(), 2u);
        EXPECT_EQ(LOWORD(scrolls[0].wParam), row.code);
        EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
    }

    // Dragging the thumb: a modal loop under capture reports the tracking position.
    SetScrollPos(w, SB_VERT, 0, TRUE);
    std::vector<int> tracked;
    spy().react = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == w && msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBTRACK) {
            SCROLLINFO track;
            track.fMask = SIF_TRACKPOS;
            GetScrollInfo(w, SB_VERT, &track);
            tracked.push_back(track.nTrackPos);
            EXPECT_EQ(track.nTrackPos, HIWORD(wParam));
        }
        return std::nullopt;
    };
    POINT thumb{client.right + 5, 20};  // the thumb sits just below the up arrow
    ClientToScreen(w, &thumb);
    int step = 0;
    gui.OnModalIdle([&] {
        if (step++ == 0)
            platform::user::InjectMouseMove({thumb.x, thumb.y + 76});  // half the travel
        else
            platform::user::InjectMouseButton(1, true, {thumb.x, thumb.y + 76});
    });
    spy().log.clear();
    platform::user::InjectMouseButton(1, false, thumb);
    gui.RunUntilIdle();
    std::vector<WORD> codes;
    for (const Seen& s : spy().Of(w, WM_VSCROLL))
        codes.push_back(LOWORD(s.wParam));
    EXPECT_EQ(codes, (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(tracked, (std::vector<int>{45}));
    EXPECT_FALSE(GetCapture());
    gui.OnModalIdle(nullptr);
    spy().react = nullptr;

    info.fMask = SIF_RANGE;
    info.nMax = 5;  // now fits in one page: the bar goes away
    SetScrollInfo(w, SB_VERT, &info, TRUE);
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200);
}

TEST_F(WindowTest, CaretIsXoredInBlinksAndStaysOutOfPaints) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND edit = Child(w, 1, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, u"SpyWhite");
    gui.RunUntilIdle();
    auto at = [&](int x, int y) {
        HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(edit);
        COLORREF c = testing_support::Image::Of(bitmap).At(x, y);
        DeleteObject(bitmap);
        return c;
    };
    COLORREF white = RGB(255, 255, 255);
    ASSERT_EQ(at(10, 10), white);
    ASSERT_TRUE(CreateCaret(edit, nullptr, 2, 12));
    SetCaretPos(10, 5);
    EXPECT_EQ(at(10, 10), white);  // created hidden
    ShowCaret(edit);
    EXPECT_EQ(at(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(at(12, 10), white);

    // A repaint under the caret leaves it drawn once, not erased by a second XOR.
    InvalidateRect(edit, nullptr, TRUE);
    gui.RunUntilIdle();
    EXPECT_EQ(at(10, 10), RGB(0, 0, 0));

    gui.Advance(GetCaretBlinkTime());
    EXPECT_EQ(at(10, 10), white);
    gui.Advance(GetCaretBlinkTime());
    EXPECT_EQ(at(10, 10), RGB(0, 0, 0));
    HideCaret(edit);
    EXPECT_EQ(at(10, 10), white);
    DestroyCaret();
    EXPECT_FALSE(ShowCaret(edit));
}

// The caret draws with its own copy of the bitmap it was made with: the caller changing or
// resizing that bitmap while the caret is drawn (a document window shapes its caret anew on
// every move) does not leave the old caret behind when it is taken away.
TEST_F(WindowTest, TheCaretKeepsItsOwnCopyOfItsBitmap) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND edit = Child(w, 1, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, u"SpyWhite");
    gui.RunUntilIdle();
    auto at = [&](int x, int y) {
        HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(edit);
        COLORREF c = testing_support::Image::Of(bitmap).At(x, y);
        DeleteObject(bitmap);
        return c;
    };
    const COLORREF white = RGB(255, 255, 255);
    HDC screen = GetDC(nullptr);
    HBITMAP shape = CreateCompatibleBitmap(screen, 2, 12);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shape);
    PatBlt(mem, 0, 0, 2, 12, WHITENESS);
    SelectObject(mem, old);
    ASSERT_TRUE(CreateCaret(edit, shape, 0, 0));
    SetCaretPos(10, 5);
    ShowCaret(edit);
    ASSERT_NE(at(10, 10), white);
    // The caller's bitmap is blackened and then deleted while the caret stands drawn.
    old = SelectObject(mem, shape);
    PatBlt(mem, 0, 0, 2, 12, BLACKNESS);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shape);
    SetCaretPos(30, 5);
    EXPECT_EQ(at(10, 10), white) << "no caret left where it stood";
    EXPECT_NE(at(30, 10), white);
    DestroyCaret();
    EXPECT_EQ(at(30, 10), white);
}

// Drawing through a context of the window (a view painting outside WM_PAINT, as a document
// window does after every change) takes the caret out too: moving the caret afterwards leaves
// no bar where it stood.
TEST_F(WindowTest, DrawingThroughAWindowsContextLeavesNoCaretBehind) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND edit = Child(w, 1, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, u"SpyWhite");
    gui.RunUntilIdle();
    auto at = [&](int x, int y) {
        HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(edit);
        COLORREF c = testing_support::Image::Of(bitmap).At(x, y);
        DeleteObject(bitmap);
        return c;
    };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    ASSERT_TRUE(CreateCaret(edit, nullptr, 2, 12));
    SetCaretPos(10, 5);
    ShowCaret(edit);
    ASSERT_EQ(at(10, 10), black);
    for (HWND drawn : {edit, w}) {
        HDC dc = GetDC(drawn);
        HBRUSH brush = CreateSolidBrush(white);
        RECT all{0, 0, 50, 50};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(drawn, dc);
        EXPECT_EQ(at(10, 10), black) << "the caret stands on the new pixels";
    }
    SetCaretPos(30, 5);
    EXPECT_EQ(at(10, 10), white);
    EXPECT_EQ(at(30, 10), black);
    DestroyCaret();
    EXPECT_EQ(at(30, 10), white);
}

// The caret's blinks, and the caret taken out and put back around a context of its window, send
// the desktop the caret's own pixels, not the whole window's.
TEST_F(WindowTest, TheCaretPresentsOnlyItsOwnPixels) {
    class Recording final : public platform::backend::Backend {
    public:
        const char* Name() const override { return "recording"; }
        RECT WorkArea() const override { return RECT{0, 0, 1024, 768}; }
        void Present(HWND, const platform::gdi::BitmapObject&, const RECT& damage) override { presented.push_back(damage); }
        std::vector<RECT> presented;
    };
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND edit = Child(w, 1, {20, 10, 180, 90}, WS_CHILD | WS_VISIBLE, u"SpyWhite");
    gui.RunUntilIdle();
    ASSERT_TRUE(CreateCaret(edit, nullptr, 2, 12));
    SetCaretPos(10, 5);
    auto owned = std::make_unique<Recording>();
    Recording& recording = *owned;
    auto previous = platform::backend::Install(std::move(owned));
    ShowCaret(edit);
    gui.Advance(GetCaretBlinkTime());
    gui.Advance(GetCaretBlinkTime());
    HDC dc = GetDC(w);  // takes the caret out, and its release puts it back
    ReleaseDC(w, dc);
    HideCaret(edit);
    std::vector<RECT> presented = recording.presented;
    platform::backend::Install(std::move(previous));
    DestroyCaret();
    // Shown, blinked off and on, out and back around the context, hidden; the context's own
    // release sends the whole window.
    ASSERT_EQ(presented.size(), 7u);
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u}) {
        const RECT& r = presented[i];
        EXPECT_TRUE(r.left == 30 && r.top == 15 && r.right == 32 && r.bottom == 27)
            << "present " << i << ": " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    }
    EXPECT_EQ(presented[4].right, 200);
}

// Whoever paints where the caret is drawn takes it out first: a parent painting over its child,
// and a window that makes its caret anew while it paints (as a document window that places its
// caret during a repaint does). Otherwise the next blink or move XORs a bar that stays.
TEST_F(WindowTest, CaretStaysOutOfPaintsOfItsParentAndOfItsOwnRecreation) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND edit = Child(w, 1, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, u"SpyWhite");
    gui.RunUntilIdle();
    auto at = [&](int x, int y) {
        HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(edit);
        COLORREF c = testing_support::Image::Of(bitmap).At(x, y);
        DeleteObject(bitmap);
        return c;
    };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    HBRUSH brush = CreateSolidBrush(white);
    auto paintWhite = [&](HWND hwnd, bool recreateCaret) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (recreateCaret) {
            DestroyCaret();
            CreateCaret(edit, nullptr, 2, 12);
            SetCaretPos(10, 5);
            ShowCaret(edit);
        }
        RECT all{0, 0, 50, 50};
        FillRect(dc, &all, brush);
        EndPaint(hwnd, &ps);
    };
    const struct {
        const char* name;
        bool parent;
    } rows[] = {{"the parent paints over the child", true}, {"the caret is made anew in a paint", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(CreateCaret(edit, nullptr, 2, 12));
        SetCaretPos(10, 5);
        ShowCaret(edit);
        ASSERT_EQ(at(10, 10), black);
        spy().react = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg != WM_PAINT || hwnd != (row.parent ? w : edit))
                return std::nullopt;
            paintWhite(hwnd, !row.parent);
            return 0;
        };
        InvalidateRect(row.parent ? w : edit, nullptr, FALSE);
        UpdateWindow(row.parent ? w : edit);
        spy().react = nullptr;
        EXPECT_EQ(at(10, 10), black);
        HideCaret(edit);
        EXPECT_EQ(at(10, 10), white);
        DestroyCaret();
        EXPECT_EQ(at(10, 10), white);
    }
    DeleteObject(brush);
}

}  // namespace
}  // namespace window_tests
