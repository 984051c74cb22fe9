// Changes the desktop makes to our windows (keyboard focus moved by the window manager or
// another program, windows moved and sized by the user) arrive from a back end's event thread
// and are applied on the window's own thread with the messages the program's own changes give.

#include <gtest/gtest.h>

#include <thread>

#include "WindowSpy.h"
#include "platform/core/Input.h"

namespace window_tests {
namespace {

using Trace = std::vector<std::pair<HWND, UINT>>;

class DesktopTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
        edit = Child(top, 10, {10, 10, 110, 40});
        second = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {500, 100, 700, 300});
        SetFocus(edit);
        gui.RunUntilIdle();
        spy().log.clear();
    }
    // As a back end's event thread hands it over.
    static void FromAnotherThread(std::function<void()> change) { std::thread(std::move(change)).join(); }
    Trace Activation() const {
        const std::set<UINT> watched{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS};
        Trace got;
        for (const Seen& s : Spy::Get().log)
            if (watched.count(s.msg))
                got.emplace_back(s.hwnd, s.msg);
        return got;
    }
    HWND top = nullptr, edit = nullptr, second = nullptr;
};

TEST_F(DesktopTest, FocusFromTheDesktopActivatesInOrderAndWaitsForTheThread) {
    FromAnotherThread([this] { platform::user::DesktopFocus(second); });
    EXPECT_EQ(GetActiveWindow(), top);  // nothing happens off the window's thread
    gui.RunUntilIdle();
    Trace between{{top, WM_NCACTIVATE}, {top, WM_ACTIVATE}, {second, WM_NCACTIVATE},
                  {second, WM_ACTIVATE}, {edit, WM_KILLFOCUS}, {second, WM_SETFOCUS}};
    EXPECT_EQ(Activation(), between);
    EXPECT_EQ(GetFocus(), second);

    // Another program takes the keyboard: the program as a whole hears it is inactive, every
    // top-level in z-order.
    spy().log.clear();
    FromAnotherThread([] { platform::user::DesktopFocus(nullptr); });
    gui.RunUntilIdle();
    Trace away{{second, WM_NCACTIVATE}, {second, WM_ACTIVATE}, {second, WM_ACTIVATEAPP},
               {top, WM_ACTIVATEAPP}, {second, WM_KILLFOCUS}};
    EXPECT_EQ(Activation(), away);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    ASSERT_EQ(spy().Of(second, WM_ACTIVATEAPP).size(), 1u);
    EXPECT_EQ(spy().Of(second, WM_ACTIVATEAPP)[0].wParam, static_cast<WPARAM>(FALSE));

    // And back: WM_ACTIVATEAPP comes after WM_ACTIVATE, the focus last.
    spy().log.clear();
    FromAnotherThread([this] { platform::user::DesktopFocus(top); });
    gui.RunUntilIdle();
    Trace back{{top, WM_NCACTIVATE}, {top, WM_ACTIVATE}, {top, WM_ACTIVATEAPP}, {second, WM_ACTIVATEAPP},
               {top, WM_SETFOCUS}};
    EXPECT_EQ(Activation(), back);
    EXPECT_EQ(spy().Of(top, WM_ACTIVATEAPP)[0].wParam, static_cast<WPARAM>(TRUE));

    // A notice the program's own activation overtook is dropped.
    FromAnotherThread([this] { platform::user::DesktopFocus(second, [] { return false; }); });
    gui.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), top);

    // Focus on the window already active changes nothing.
    spy().log.clear();
    FromAnotherThread([this] { platform::user::DesktopFocus(top); });
    gui.RunUntilIdle();
    EXPECT_TRUE(Activation().empty());
}

TEST_F(DesktopTest, FocusOnAWindowAModalDialogDisabledGoesToTheDialog) {
    HWND dialog = TopLevel(WS_POPUP | WS_CAPTION | WS_VISIBLE, {150, 150, 300, 250}, u"Spy", top);
    EnableWindow(top, FALSE);
    SetActiveWindow(dialog);
    FromAnotherThread([this] { platform::user::DesktopFocus(second); });
    gui.RunUntilIdle();
    ASSERT_EQ(GetActiveWindow(), second);

    FromAnotherThread([this] { platform::user::DesktopFocus(top); });
    gui.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), dialog);

    // A window hidden or gone meanwhile is passed over.
    ShowWindow(second, SW_HIDE);
    HWND gone = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 50, 50});
    SetActiveWindow(dialog);
    FromAnotherThread([&] {
        platform::user::DesktopFocus(second);
        platform::user::DesktopFocus(gone);
    });
    DestroyWindow(gone);
    gui.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), dialog);
}

TEST_F(DesktopTest, PlacementByTheWindowManagerGoesThroughSetWindowPos) {
    RECT wanted{120, 130, 520, 430};
    FromAnotherThread([&] { platform::user::DesktopPlace(top, wanted); });
    gui.RunUntilIdle();
    RECT now{};
    GetWindowRect(top, &now);
    EXPECT_TRUE(EqualRect(&now, &wanted));
    EXPECT_EQ(spy().Messages(top, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, WM_ACTIVATE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
    RECT client{};
    GetClientRect(top, &client);
    auto sizes = spy().Of(top, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(client.right, client.bottom));
    EXPECT_EQ(GetActiveWindow(), top);

    // The window may still correct what the desktop asked, as for its own moves.
    spy().log.clear();
    spy().react = [this](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd == top && msg == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            pos->cx = std::max(pos->cx, 300);
            return 0;
        }
        return std::nullopt;
    };
    FromAnotherThread([this] { platform::user::DesktopPlace(top, {0, 0, 100, 100}); });
    gui.RunUntilIdle();
    GetWindowRect(top, &now);
    EXPECT_EQ(now.right - now.left, 300);
    EXPECT_EQ(now.bottom - now.top, 100);

    // The same rectangle again is no change at all.
    spy().log.clear();
    FromAnotherThread([&] { platform::user::DesktopPlace(top, now); });
    gui.RunUntilIdle();
    EXPECT_TRUE(spy().Messages(top, {WM_WINDOWPOSCHANGING, WM_SIZE, WM_MOVE}).empty());
}

}  // namespace
}  // namespace window_tests
