// MDI: children made by the client with their ids, activation messages, maximised children in
// the frame's bar, moving between children with the keys, closing and tiling.

#include <gtest/gtest.h>

#include "../WindowSpy.h"
#include "platform/Menus.h"
#include "platform/SysColors.h"
#include "platform/core/Input.h"
#include "platform/core/Window.h"
#include "platform/menus/MenuObject.h"
#include "platform/testing/Pixels.h"

namespace window_tests {
namespace {

HWND g_client = nullptr;

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Spy::Get().log.push_back({hwnd, msg, wParam, lParam});
    return DefFrameProcW(hwnd, g_client, msg, wParam, lParam);
}

LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Spy::Get().log.push_back({hwnd, msg, wParam, lParam});
    return DefMDIChildProcW(hwnd, msg, wParam, lParam);
}

class MdiTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::pair<const char16_t*, WNDPROC> classes[] = {{u"MdiFrame", FrameProc}, {u"MdiDoc", ChildProc}};
        for (auto [name, proc] : classes) {
            WNDCLASSW wc;
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
        bar = CreateMenu();
        AppendMenuW(bar, MF_STRING, 40, u"&File");
        frame = CreateWindowExW(0, u"MdiFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 640, 480, nullptr,
                                bar, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs;
        ccs.idFirstChild = 0xFF00;
        RECT area;
        GetClientRect(frame, &area);
        g_client = client = CreateWindowExW(WS_EX_CLIENTEDGE, u"MDICLIENT", nullptr,
                                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES, 0, 0,
                                            area.right, area.bottom, frame, nullptr, nullptr, &ccs);
        SetFocus(frame);
        gui.RunUntilIdle();
    }
    void TearDown() override {
        g_client = nullptr;
        WindowTest::TearDown();
    }
    HWND NewChild(const char16_t* title) {
        MDICREATESTRUCTW mcs;
        mcs.szClass = u"MdiDoc";
        mcs.szTitle = title;
        mcs.style = WS_OVERLAPPEDWINDOW;
        HWND child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        gui.RunUntilIdle();
        return child;
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); }
    void CtrlKey(BYTE vk) {
        gui.KeyDown(VK_CONTROL);
        MSG msg;
        msg.hwnd = Active();
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        EXPECT_TRUE(TranslateMDISysAccel(client, &msg));
        gui.RunUntilIdle();
        gui.KeyUp(VK_CONTROL);
    }

    HMENU bar = nullptr;
    HWND frame = nullptr;
    HWND client = nullptr;
};

TEST_F(MdiTest, ChildrenGetIdsFromTheFirstAndActivateInTurn) {
    HWND one = NewChild(u"One");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(GetDlgCtrlID(one), 0xFF00);
    EXPECT_EQ(GetWindowLongW(one, GWL_EXSTYLE) & WS_EX_MDICHILD, static_cast<LONG>(WS_EX_MDICHILD));
    spy().log.clear();
    HWND two = NewChild(u"Two");
    EXPECT_EQ(GetDlgCtrlID(two), 0xFF01);
    EXPECT_EQ(Active(), two);
    auto off = spy().Of(one, WM_MDIACTIVATE);
    auto on = spy().Of(two, WM_MDIACTIVATE);
    ASSERT_EQ(off.size(), 1u);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].wParam, reinterpret_cast<WPARAM>(one));
    EXPECT_EQ(on[0].lParam, reinterpret_cast<LPARAM>(two));
    EXPECT_EQ(GetFocus(), two);
    EXPECT_TRUE(platform::user::MdiChildActive(two));

    // Ctrl+F6 moves to the next child, with WM_MDIACTIVATE and WM_CHILDACTIVATE.
    spy().log.clear();
    CtrlKey(VK_F6);
    EXPECT_EQ(Active(), one);
    EXPECT_EQ(spy().Messages(one, {WM_MDIACTIVATE, WM_CHILDACTIVATE}),
              (std::vector<UINT>{WM_MDIACTIVATE, WM_CHILDACTIVATE}));
    CtrlKey(VK_TAB);
    EXPECT_EQ(Active(), two);

    // Ctrl+F4 closes the active one; the other takes over and the ids stay contiguous.
    HWND three = NewChild(u"Three");
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    CtrlKey(VK_F4);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_TRUE(Active() == two || Active() == three);
    EXPECT_EQ(GetDlgCtrlID(three), 0xFF00);
    EXPECT_EQ(GetDlgCtrlID(two), 0xFF01);

    // A key that is not one of them is left alone.
    MSG plain;
    plain.message = WM_KEYDOWN;
    plain.wParam = 'A';
    EXPECT_FALSE(TranslateMDISysAccel(client, &plain));
}

TEST_F(MdiTest, AMaximisedChildMergesIntoTheFrameBarAndStaysMaximisedOnNext) {
    HWND one = NewChild(u"One");
    HWND two = NewChild(u"Two");
    auto frameWindow = platform::user::GetWindowObject(frame);
    platform::user::BarDecorations deco;
    EXPECT_FALSE(platform::user::MenuBarDecorations(*frameWindow, &deco));

    spy().log.clear();
    SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    gui.RunUntilIdle();
    EXPECT_TRUE(IsZoomed(two));
    auto sizes = spy().Of(two, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    // The child's client fills the MDI client: its frame and caption lie outside.
    RECT area, inner;
    GetClientRect(client, &area);
    GetClientRect(two, &inner);
    EXPECT_EQ(inner.right, area.right);
    EXPECT_EQ(inner.bottom, area.bottom);
    ASSERT_TRUE(platform::user::MenuBarDecorations(*frameWindow, &deco));
    EXPECT_EQ(deco.child, two);
    // The bar's own items move right of the child's icon.
    RECT item;
    GetMenuItemRect(frame, bar, 0, &item);
    RECT window;
    GetWindowRect(frame, &window);
    EXPECT_GE(item.left - window.left, deco.icon.right);

    SendMessageW(client, WM_MDINEXT, 0, 0);
    gui.RunUntilIdle();
    EXPECT_EQ(Active(), one);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
    EXPECT_EQ(spy().Of(two, WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_RESTORED));

    // Alt+- opens the maximised child's system menu from the frame's bar; its "Next" item
    // reaches the child as SC_NEXTWINDOW, and the next child comes maximised.
    HMENU childMenu = GetSystemMenu(one, FALSE);
    bool opened = false;
    gui.OnModalIdle([&] {
        auto popups = spy().Of(frame, WM_INITMENUPOPUP);
        opened = !popups.empty() && popups.back().wParam == reinterpret_cast<WPARAM>(childMenu);
        platform::user::InjectKey('T', false);
        platform::user::InjectKey('T', true);
    });
    SetFocus(one);
    gui.Chord({VK_MENU, VK_OEM_MINUS});
    gui.OnModalIdle(nullptr);
    gui.RunUntilIdle();
    EXPECT_TRUE(opened);
    EXPECT_EQ(Active(), two);
    EXPECT_TRUE(IsZoomed(two));
    SendMessageW(client, WM_MDINEXT, 0, 0);
    gui.RunUntilIdle();
    EXPECT_EQ(Active(), one);

    // The close button in the frame's bar closes the maximised child.
    ASSERT_TRUE(platform::user::MenuBarDecorations(*frameWindow, &deco));
    POINT p{window.left + (deco.buttons[2].left + deco.buttons[2].right) / 2,
            window.top + (deco.buttons[2].top + deco.buttons[2].bottom) / 2};
    gui.Click(nullptr, p);
    gui.RunUntilIdle();
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(Active(), two);
}

// The client changing size while one maximised child is hidden under another: each one that
// shows afterwards fills the new client (the hidden one kept its old size).
TEST_F(MdiTest, EveryMaximisedChildFollowsTheClientsSize) {
    HWND one = NewChild(u"One");
    SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
    HWND two = NewChild(u"Two");
    HWND three = NewChild(u"Three");
    // A child maximised by its own program while another is active.
    ShowWindow(three, SW_SHOWMAXIMIZED);
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(two), 0);
    gui.RunUntilIdle();
    ASSERT_EQ(Active(), two);
    ASSERT_TRUE(IsZoomed(two));
    RECT area;
    GetClientRect(frame, &area);
    for (int width : {static_cast<int>(area.right) - 90, static_cast<int>(area.right) - 30}) {
        MoveWindow(client, 0, 0, width, area.bottom - 50, TRUE);
        gui.RunUntilIdle();
        RECT fill;
        GetClientRect(client, &fill);
        for (HWND child : {three, one, two}) {
            SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
            gui.RunUntilIdle();
            EXPECT_EQ(Active(), child);
            EXPECT_TRUE(IsZoomed(child));
            RECT inner;
            GetClientRect(child, &inner);
            EXPECT_EQ(inner.right, fill.right) << GetDlgCtrlID(child);
            EXPECT_EQ(inner.bottom, fill.bottom) << GetDlgCtrlID(child);
        }
    }
    EXPECT_EQ(Active(), two);
}

// A maximised child's frame lies outside the client's client area; the client's own sunken
// edge is still repainted in full when it changes size (a stale strip stayed at its left edge).
TEST_F(MdiTest, TheClientsEdgeIsRepaintedAroundAMaximisedChild) {
    HWND child = NewChild(u"One");
    SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
    gui.RunUntilIdle();
    RECT area;
    GetClientRect(frame, &area);
    // Something else painted over the edge earlier.
    HDC dc = GetDC(frame);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT strips[] = {{0, 0, 2, area.bottom}, {area.right - 40 - 2, 0, area.right - 40, area.bottom}};
    for (const RECT& strip : strips)
        FillRect(dc, &strip, red);
    DeleteObject(red);
    ReleaseDC(frame, dc);
    MoveWindow(client, 0, 0, area.right - 40, area.bottom, TRUE);
    gui.RunUntilIdle();
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(frame);
    const testing_support::Image image = testing_support::Image::Of(shot);
    DeleteObject(shot);
    for (int x : {0, 1, static_cast<int>(area.right) - 42, static_cast<int>(area.right) - 41})
        EXPECT_NE(image.At(x, area.bottom / 2), RGB(255, 0, 0)) << x;
}

TEST_F(MdiTest, TileAndCascadeArrangeTheChildren) {
    HWND one = NewChild(u"One");
    HWND two = NewChild(u"Two");
    RECT area;
    GetClientRect(client, &area);
    SendMessageW(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
    RECT a, b;
    GetWindowRect(one, &a);
    GetWindowRect(two, &b);
    // Stacked one above the other, each the client's full width.
    EXPECT_EQ(a.right - a.left, area.right);
    EXPECT_EQ(b.right - b.left, area.right);
    EXPECT_EQ(std::min(a.bottom, b.bottom), std::max(a.top, b.top));

    SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    GetWindowRect(one, &a);
    GetWindowRect(two, &b);
    EXPECT_EQ(a.bottom - a.top, area.bottom);
    EXPECT_EQ(std::min(a.right, b.right), std::max(a.left, b.left));

    SendMessageW(client, WM_MDICASCADE, 0, 0);
    GetWindowRect(one, &a);
    GetWindowRect(two, &b);
    EXPECT_NE(a.left, b.left);
    EXPECT_EQ(b.left - a.left, b.top - a.top);
}

// A child that keeps its corner while the arrangement resizes it held its siblings' captions
// where they covered it: after tiling or cascading every child is painted anew, frame and all.
TEST_F(MdiTest, ArrangingRepaintsEveryChildWhole) {
    HWND one = NewChild(u"One");
    NewChild(u"Two");
    NewChild(u"Three");
    for (UINT message : {UINT(WM_MDICASCADE), UINT(WM_MDITILE)}) {
        gui.RunUntilIdle();
        ASSERT_FALSE(GetUpdateRect(one, nullptr, FALSE));
        SendMessageW(client, message, message == WM_MDITILE ? MDITILE_HORIZONTAL : 0, 0);
        RECT update{}, whole{};
        ASSERT_TRUE(GetUpdateRect(one, &update, FALSE)) << message;
        GetClientRect(one, &whole);
        EXPECT_TRUE(EqualRect(&update, &whole)) << message;
    }
}

// With every child maximised (one shows, the others lie under it), tiling and cascading give
// each its own place; minimised children line up along the bottom instead of piling up.
TEST_F(MdiTest, ArrangingUnmaximisesEveryChildAndIconsLineUpAtTheBottom) {
    HWND one = NewChild(u"One");
    SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
    HWND two = NewChild(u"Two");
    HWND three = NewChild(u"Three");
    ShowWindow(one, SW_SHOWMAXIMIZED);
    RECT area;
    GetClientRect(client, &area);
    auto placed = [&](HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        POINT p{r.left, r.top};
        ScreenToClient(client, &p);
        return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    };
    for (UINT message : {static_cast<UINT>(WM_MDITILE), static_cast<UINT>(WM_MDICASCADE)}) {
        SendMessageW(client, message, MDITILE_VERTICAL, 0);
        gui.RunUntilIdle();
        for (HWND child : {one, two, three}) {
            EXPECT_FALSE(IsZoomed(child)) << message;
            EXPECT_LT(placed(child).right - placed(child).left, area.right) << message;
        }
        EXPECT_EQ(Active(), three);
        ShowWindow(one, SW_SHOWMAXIMIZED);
        ShowWindow(three, SW_SHOWMAXIMIZED);
    }

    for (HWND child : {one, two, three})
        ShowWindow(child, SW_MINIMIZE);
    gui.RunUntilIdle();
    RECT a = placed(one), b = placed(two), c = placed(three), overlap;
    EXPECT_EQ(a.bottom, area.bottom);
    EXPECT_EQ(b.bottom, area.bottom);
    EXPECT_FALSE(IntersectRect(&overlap, &a, &b));
    EXPECT_FALSE(IntersectRect(&overlap, &b, &c));
    EXPECT_FALSE(IntersectRect(&overlap, &a, &c));
    // Each shows as its caption bar.
    for (HWND child : {one, two, three}) {
        RECT r;
        GetWindowRect(child, &r);
        HDC dc = GetWindowDC(child);
        COLORREF middle = GetPixel(dc, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
        ReleaseDC(child, dc);
        EXPECT_TRUE(middle == GetSysColor(COLOR_ACTIVECAPTION) || middle == GetSysColor(COLOR_INACTIVECAPTION))
            << std::hex << middle;
    }
    // A client of another size keeps them on its bottom edge.
    MoveWindow(client, 0, 0, area.right, area.bottom - 40, TRUE);
    gui.RunUntilIdle();
    GetClientRect(client, &area);
    EXPECT_EQ(placed(two).bottom, area.bottom);
}

TEST_F(MdiTest, ChildCaptionsShowTheirTitleAndTheirButtonsWork) {
    HWND one = NewChild(u"One");
    HWND two = NewChild(u"Document two");
    RECT wr;
    GetWindowRect(two, &wr);
    int y = wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    auto hit = [&](int x) {
        return SendMessageW(two, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    };
    POINT close{}, maximize{};
    for (int x = wr.right - 1; x > wr.left; --x) {
        if (!close.x && hit(x) == HTCLOSE)
            close = {x - 2, y};
        if (!maximize.x && hit(x) == HTMAXBUTTON)
            maximize = {x - 2, y};
    }
    ASSERT_NE(close.x, 0);
    ASSERT_NE(maximize.x, 0);
    EXPECT_LT(maximize.x, close.x);
    EXPECT_EQ(hit(wr.left + 40), HTCAPTION);

    // The title is written in the caption colour on the left of the band.
    auto ink = [&](HWND child) {
        HDC dc = GetWindowDC(child);
        int count = 0;
        for (int x = GetSystemMetrics(SM_CXFRAME) + 1; x < (wr.right - wr.left) / 3; ++x)
            for (int dy = -4; dy <= 4; ++dy)
                count += GetPixel(dc, x, y - wr.top + dy) == GetSysColor(COLOR_CAPTIONTEXT);
        ReleaseDC(child, dc);
        return count;
    };
    EXPECT_GT(ink(two), 10);
    SetWindowTextW(two, u"");
    gui.RunUntilIdle();
    EXPECT_EQ(ink(two), 0);

    gui.Click(nullptr, maximize);
    EXPECT_TRUE(IsZoomed(two));
    SendMessageW(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(two), 0);
    gui.RunUntilIdle();
    gui.Click(nullptr, close);
    EXPECT_FALSE(IsWindow(two));
    EXPECT_EQ(Active(), one);
}

// A double click on a restored child's caption maximises it as its maximise button does; the
// first click's press starts a move that its release ends.
TEST_F(MdiTest, ADoubleClickOnAChildsCaptionMaximisesIt) {
    HWND child = NewChild(u"Doc");
    SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    MoveWindow(child, 20, 20, 300, 200, TRUE);
    gui.RunUntilIdle();
    ASSERT_FALSE(IsZoomed(child));
    RECT r;
    GetWindowRect(child, &r);
    const POINT caption{r.left + 30, r.top + GetSystemMetrics(SM_CYFRAME) + 5};
    ASSERT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(caption.x), static_cast<WORD>(caption.y))),
              HTCAPTION);
    gui.OnModalIdle([&] {
        gui.OnModalIdle(nullptr);
        platform::user::InjectMouseButton(1, true, caption);
    });
    platform::user::InjectMouseMove(caption);
    platform::user::InjectMouseButton(1, false, caption);
    gui.RunUntilIdle();
    gui.OnModalIdle(nullptr);
    EXPECT_FALSE(IsZoomed(child));
    platform::user::InjectMouseButton(1, false, caption);
    platform::user::InjectMouseButton(1, true, caption);
    gui.RunUntilIdle();
    EXPECT_TRUE(IsZoomed(child));
    EXPECT_EQ(Active(), child);
}

TEST_F(MdiTest, ChildrenMoveByTheirCaptionAndSizeByTheirFrame) {
    HWND child = NewChild(u"Doc");
    SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    MoveWindow(child, 20, 20, 300, 200, TRUE);
    gui.RunUntilIdle();
    auto drag = [&](POINT from, POINT to, bool escape) {
        std::vector<std::function<void()>> steps = {
            [&] { platform::user::InjectMouseMove(to); },
            [&] {
                if (escape) {
                    platform::user::InjectKey(VK_ESCAPE, false);
                    platform::user::InjectKey(VK_ESCAPE, true);
                }
                platform::user::InjectMouseButton(1, true, to);
            },
        };
        std::size_t next = 0;
        gui.OnModalIdle([&] {
            if (next < steps.size())
                steps[next++]();
            else
                ReleaseCapture();  // a stuck loop ends the test rather than hanging it
        });
        platform::user::InjectMouseMove(from);
        platform::user::InjectMouseButton(1, false, from);
        gui.RunUntilIdle();
        gui.OnModalIdle(nullptr);
        EXPECT_EQ(next, steps.size());
    };
    auto rect = [&] {
        RECT r;
        GetWindowRect(child, &r);
        POINT p{r.left, r.top};
        ScreenToClient(client, &p);
        return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    };
    auto captionPoint = [&] {
        RECT r = rect();
        POINT p{0, 0};
        ClientToScreen(client, &p);
        return POINT{p.x + r.left + 30, p.y + r.top + GetSystemMetrics(SM_CYFRAME) + 5};
    };
    POINT caption = captionPoint();
    spy().log.clear();
    drag(caption, POINT{caption.x + 30, caption.y + 20}, false);
    RECT moved = rect();
    EXPECT_EQ(moved.left, 50);
    EXPECT_EQ(moved.top, 40);
    EXPECT_EQ(moved.right - moved.left, 300);
    EXPECT_EQ(spy().Messages(child, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));

    // The bottom-right corner sizes, never below the minimum track size.
    POINT corner{0, 0};
    ClientToScreen(client, &corner);
    corner = {corner.x + moved.right - 2, corner.y + moved.bottom - 2};
    EXPECT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(corner.x), static_cast<WORD>(corner.y))),
              HTBOTTOMRIGHT);
    drag(corner, POINT{corner.x + 40, corner.y + 10}, false);
    EXPECT_EQ(rect().right - rect().left, 340);
    EXPECT_EQ(rect().bottom - rect().top, 210);
    drag(POINT{corner.x + 40, corner.y + 10}, POINT{corner.x - 1000, corner.y - 1000}, false);
    EXPECT_EQ(rect().right - rect().left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(rect().bottom - rect().top, GetSystemMetrics(SM_CYMINTRACK));

    // Esc during a drag puts the window back.
    RECT before = rect();
    caption = captionPoint();
    drag(caption, POINT{caption.x + 100, caption.y + 100}, true);
    RECT after = rect();
    EXPECT_TRUE(EqualRect(&before, &after));
}

}  // namespace
}  // namespace window_tests
