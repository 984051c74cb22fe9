// Window classes, the tree, creation and destruction order, lifetime of handles, window longs,
// properties, atoms, procedures and geometry messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "WindowSpy.h"
#include "platform/Kernel.h"
#include "platform/core/HandleTable.h"

namespace window_tests {
namespace {

using Msgs = std::vector<UINT>;

TEST_F(WindowTest, CreationSendsMessagesInWindowsOrder) {
    int param = 7;
    void* seen = nullptr;
    spy().react = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_NCCREATE && !seen)
            seen = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        return std::nullopt;
    };
    HWND top = CreateWindowExW(0, u"Spy", u"Top", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                               &param);
    ASSERT_TRUE(top);
    EXPECT_EQ(seen, &param);
    EXPECT_EQ(spy().Messages(top), (Msgs{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

    spy().log.clear();
    HWND child = Child(top, 0, {0, 0, 50, 20}, WS_CHILD);  // id 0 is allowed
    ASSERT_TRUE(child);
    EXPECT_EQ(spy().Messages(child), (Msgs{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    auto notes = spy().Of(top, WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
    EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);

    char16_t text[16];
    EXPECT_EQ(GetWindowTextW(top, text, 16), 3);
    EXPECT_EQ(std::u16string(text), u"Top");
}

TEST_F(WindowTest, FailedCreationLeavesNoWindow) {
    // The first window of a process also makes objects that live on (the desktop, the thread's
    // queue); let them exist before counting.
    DestroyWindow(TopLevel());
    spy().log.clear();
    spy().react = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_CREATE)
            return -1;
        return std::nullopt;
    };
    std::size_t live = platform::HandleTable::Instance().LiveCount();
    EXPECT_FALSE(TopLevel());
    EXPECT_EQ(spy().Messages(nullptr, {WM_DESTROY, WM_NCDESTROY}), (Msgs{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(platform::HandleTable::Instance().LiveCount(), live);

    EXPECT_FALSE(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), 1407u);
    EXPECT_FALSE(CreateWindowExW(0, u"Spy", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(WindowTest, DestroyGoesParentFirstThenNcDestroyChildrenFirst) {
    HWND top = TopLevel();
    HWND child = Child(top, 1, {0, 0, 50, 50});
    HWND grand = Child(child, 2, {0, 0, 10, 10});
    spy().log.clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : spy().log)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
            order.emplace_back(s.hwnd, s.msg);
    std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},     {child, WM_DESTROY},   {grand, WM_DESTROY},
                                                {grand, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    for (HWND h : {top, child, grand})
        EXPECT_FALSE(IsWindow(h));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Lifetime hazards: each row destroys something from inside a handler.
TEST_F(WindowTest, HandlersThatDestroyTheirParentsLeaveNoDanglingHandles) {
    struct Row {
        const char* name;
        UINT trigger;  // the child message whose handler destroys the parent
        bool destroyChildFirst;
    };
    const Row rows[] = {
        {"child's WM_DESTROY destroys its parent", WM_DESTROY, true},
        {"a click on a button destroys its dialog", WM_LBUTTONUP, false},
        {"a handler destroys the parent twice", WM_USER, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spy().Reset();
        HWND dialog = TopLevel(WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
        HWND button = Child(dialog, 1, {10, 10, 90, 40});
        HWND sibling = Child(dialog, 2, {100, 10, 190, 40});
        gui.RunUntilIdle();
        spy().react = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (hwnd == button && msg == row.trigger) {
                DestroyWindow(dialog);
                DestroyWindow(dialog);
                EXPECT_FALSE(IsWindow(sibling));
                return 0;
            }
            return std::nullopt;
        };
        if (row.destroyChildFirst)
            DestroyWindow(button);
        else if (row.trigger == WM_LBUTTONUP)
            gui.Click(button, {5, 5});
        else
            SendMessageW(button, WM_USER, 0, 0);
        for (HWND h : {dialog, button, sibling}) {
            EXPECT_FALSE(IsWindow(h));
            EXPECT_EQ(spy().Of(h, WM_NCDESTROY).size(), 1u);
        }
        EXPECT_FALSE(GetFocus());
        gui.RunUntilIdle();
    }
}

TEST_F(WindowTest, StaleHandlesFailForEver) {
    HWND first = TopLevel();
    DestroyWindow(first);
    HWND second = TopLevel();
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(first, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(first, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(first, WM_USER, 0, 0));
    EXPECT_LE(platform::HandleValue(second), 0x7FFFFFFFu);
}

LRESULT Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER)
        return 40 + CallWindowProcW(reinterpret_cast<WNDPROC>(GetPropW(hwnd, u"OldProc")), hwnd, msg, wParam, lParam);
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetPropW(hwnd, u"OldProc")), hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, LongsPropertiesSubclassingAndBoundProcedures) {
    HWND w = TopLevel();
    // Window longs: the extra bytes, user data and the id.
    EXPECT_EQ(SetWindowLongPtrW(w, 8, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 1234);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);  // past cbWndExtra
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    SetWindowLongPtrW(w, GWLP_USERDATA, -5);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), -5);

    // Properties by name and by atom are one slot.
    ATOM atom = GlobalAddAtomW(u"QuilloraObject");
    ASSERT_GE(atom, 0xC000);
    SetPropW(w, u"quilloraobject", reinterpret_cast<HANDLE>(42));
    EXPECT_EQ(GetPropW(w, MAKEINTATOM(atom)), reinterpret_cast<HANDLE>(42));
    EXPECT_EQ(RemovePropW(w, MAKEINTATOM(atom)), reinterpret_cast<HANDLE>(42));
    EXPECT_EQ(GetPropW(w, u"QuilloraObject"), nullptr);
    EXPECT_EQ(GlobalAddAtomW(u"QUILLORAOBJECT"), atom);  // counted twice now
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalFindAtomW(u"QuilloraObject"), atom);
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalFindAtomW(u"QuilloraObject"), 0);
    EXPECT_EQ(GlobalAddAtomW(u"#123"), 123);

    // Subclassing calls the previous procedure.
    spy().react = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return msg == WM_USER ? std::optional<LRESULT>(2) : std::nullopt;
    };
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(old, SpyProc);
    SetPropW(w, u"OldProc", reinterpret_cast<HANDLE>(old));
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 42);

    // A bound procedure reaches its object without executable memory; a freed one answers 0.
    int calls = 0;
    WNDPROC bound = platform::NewWindowProcThunk([&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_USER + 1)
            return ++calls;
        return DefWindowProcW(hwnd, msg, wp, lp);
    });
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bound));
    EXPECT_EQ(SendMessageW(w, WM_USER + 1, 0, 0), 1);
    EXPECT_EQ(CallWindowProcW(bound, w, WM_USER + 1, 0, 0), 2);
    platform::FreeWindowProcThunk(bound);
    EXPECT_EQ(SendMessageW(w, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(calls, 2);
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpyProc));
}

TEST_F(WindowTest, SuperclassAndUnregister) {
    WNDCLASSW base;
    ASSERT_TRUE(GetClassInfoW(nullptr, u"Spy", &base));
    EXPECT_EQ(base.lpfnWndProc, SpyProc);
    base.lpszClassName = u"SpySuper";
    base.style |= CS_DBLCLKS;
    ATOM atom = RegisterClassW(&base);
    ASSERT_TRUE(atom);
    EXPECT_FALSE(RegisterClassW(&base));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    HWND w = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_FALSE(UnregisterClassW(u"SpySuper", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"SpySuper", nullptr));
}

TEST_F(WindowTest, ExceptionsStopAtTheDispatcher) {
    std::string caught;
    auto previous = platform::SetDispatchExceptionHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            caught = e.what();
        }
    });
    HWND w = TopLevel();
    spy().react = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER)
            throw std::runtime_error("boom");
        return std::nullopt;
    };
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(caught, "boom");
    caught.clear();
    PostMessageW(w, WM_USER, 0, 0);
    gui.RunUntilIdle();
    EXPECT_EQ(caught, "boom");
    platform::SetDispatchExceptionHandler(previous);
}

TEST_F(WindowTest, ZOrderTopMostOwnedAndEnumeration) {
    HWND a = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND topmost = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, u"Spy", nullptr, WS_EX_TOPMOST);
    HWND b = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND owned = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, u"Spy", a);
    std::vector<HWND> order;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM l) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    EXPECT_EQ(order, (std::vector<HWND>{topmost, owned, b, a}));
    EXPECT_EQ(GetWindow(owned, GW_OWNER), a);

    // Bringing the owner up brings its owned window with it, still below the top-most one.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetTopWindow(nullptr), topmost);
    EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), a);
    EXPECT_EQ(WindowFromPoint({10, 10}), topmost);
    ShowWindow(topmost, SW_HIDE);
    EXPECT_EQ(WindowFromPoint({10, 10}), owned);
    EXPECT_EQ(WindowFromPoint({70, 70}), a);

    // Children stand in creation order, the first on top (dialog tab order walks GW_HWNDNEXT);
    // the top child under the point wins, and disabled children give the point to the parent.
    HWND c1 = Child(a, 1, {0, 60, 40, 100});
    HWND c2 = Child(a, 2, {20, 60, 60, 100});
    EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(WindowFromPoint({30, 70}), c1);
    EnableWindow(c1, FALSE);
    EXPECT_EQ(WindowFromPoint({30, 70}), c2);
    EXPECT_EQ(GetDlgItem(a, 2), c2);
    EXPECT_TRUE(IsChild(a, c1));
    EXPECT_FALSE(IsChild(b, c1));
}

// A top-level window of the thread that is transparent to hit tests (a tip lying over the
// pointer) is passed over, so the point finds the control under the tip; children are found as
// before, without asking them.
TEST_F(WindowTest, WindowFromPointPassesOverTransparentTopLevelWindows) {
    HWND below = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND child = Child(below, 1, {0, 60, 40, 100});
    HWND tip = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 60, 80}, u"Spy", nullptr, WS_EX_TOPMOST);
    std::vector<HWND> transparent;
    spy().react = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCHITTEST && std::find(transparent.begin(), transparent.end(), hwnd) != transparent.end())
            return HTTRANSPARENT;
        return std::nullopt;
    };
    EXPECT_EQ(WindowFromPoint({10, 10}), tip);
    transparent = {tip, child};
    EXPECT_EQ(WindowFromPoint({10, 10}), below);
    EXPECT_EQ(WindowFromPoint({10, 70}), child);
    EXPECT_EQ(WindowFromPoint({70, 10}), below);
}

TEST_F(WindowTest, GeometryMessagesAndCoordinates) {
    HWND top = TopLevel(WS_OVERLAPPEDWINDOW, {100, 50, 400, 350});
    RECT client, window;
    GetClientRect(top, &client);
    GetWindowRect(top, &window);
    RECT adjusted = client;
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, window.right - window.left);
    EXPECT_EQ(adjusted.bottom - adjusted.top, window.bottom - window.top);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(origin.x, 100 + 4);
    EXPECT_EQ(origin.y, 50 + 4 + 19);

    HWND child = Child(top, 1, {10, 20, 110, 70}, WS_CHILD | WS_VISIBLE | WS_BORDER);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, origin.x + 10 + 1);
    EXPECT_EQ(p.y, origin.y + 20 + 1);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 0);

    spy().log.clear();
    SetWindowPos(child, nullptr, 0, 0, 200, 60, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(spy().Messages(child), (Msgs{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
    auto sizes = spy().Of(child, WM_SIZE);
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(198, 58));

    spy().log.clear();
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(spy().Messages(child), (Msgs{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_FALSE(ShowWindow(child, SW_HIDE));

    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(top));
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 1024);
    ShowWindow(top, SW_RESTORE);
    GetWindowRect(top, &window);
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.right, 400);
}

}  // namespace
}  // namespace window_tests
