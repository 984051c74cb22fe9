// Input through the real path: keys with their key data and characters, key state, mouse
// routing with capture and double clicks, activation and focus order, disabled windows, hot
// keys and the wheel.

#include <gtest/gtest.h>

#include "WindowSpy.h"
#include "platform/Kernel.h"
#include "platform/core/Input.h"

namespace window_tests {
namespace {

using Msgs = std::vector<UINT>;
const std::set<UINT> kKeys{WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_HOTKEY};

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
        edit = Child(top, 10, {10, 10, 110, 40});
        SetFocus(edit);
        gui.RunUntilIdle();
        spy().log.clear();
    }
    HWND top = nullptr;
    HWND edit = nullptr;
};

TEST_F(InputTest, KeysGiveWindowsKeyDataAndCharacters) {
    struct Row {
        const char* name;
        std::vector<BYTE> chord;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    const Row rows[] = {
        {"a", {'A'}, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"Shift+a",
         {VK_SHIFT, 'A'},
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT}}},
        {"Alt+F",
         {VK_MENU, 'F'},
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'F'}, {WM_SYSCHAR, 'f'}, {WM_SYSKEYUP, 'F'}, {WM_SYSKEYUP, VK_MENU}}},
        {"Ctrl+C", {VK_CONTROL, 'C'},
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}, {WM_KEYUP, VK_CONTROL}}},
        {"F10", {VK_F10}, {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spy().log.clear();
        if (row.chord.size() == 1)
            gui.Press(row.chord[0]);
        else
            gui.Chord({row.chord[0], row.chord[1]});
        std::vector<std::pair<UINT, WPARAM>> got;
        for (const Seen& s : spy().log)
            if (s.hwnd == edit && kKeys.count(s.msg))
                got.emplace_back(s.msg, s.wParam);
        EXPECT_EQ(got, row.expected);
    }

    // Key data: scan code, bit 29 for Alt, previous state and transition.
    spy().log.clear();
    gui.Chord({VK_MENU, 'F'});
    auto down = spy().Of(edit, WM_SYSKEYDOWN);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[1].lParam, 0x20210001);  // scan 0x21, Alt
    auto chars = spy().Of(edit, WM_SYSCHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].lParam & (1 << 29), 1 << 29);
    spy().log.clear();
    gui.Press('A');
    EXPECT_EQ(spy().Of(edit, WM_KEYDOWN)[0].lParam, 0x001E0001);
    EXPECT_EQ(static_cast<DWORD>(spy().Of(edit, WM_KEYUP)[0].lParam), 0xC01E0001u);
}

TEST_F(InputTest, TypedTextAndKeyState) {
    gui.Type(u"Hi! é\U0001F600");
    std::u16string typed;
    for (const Seen& s : spy().log)
        if (s.hwnd == edit && s.msg == WM_CHAR)
            typed.push_back(static_cast<char16_t>(s.wParam));
    EXPECT_EQ(typed, u"Hi! é\U0001F600");  // beyond U+FFFF: two WM_CHARs

    // The device knows at once; GetKeyState only once the message has been taken.
    platform::user::InjectKey(VK_SHIFT, false);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    gui.RunUntilIdle();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    gui.KeyUp(VK_SHIFT);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    gui.Press(VK_CAPITAL);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    spy().log.clear();
    gui.Press('Q');
    EXPECT_EQ(spy().Of(edit, WM_CHAR).at(0).wParam, static_cast<WPARAM>('Q'));
    gui.Press(VK_CAPITAL);

    // Locks switched on outside the program: the desktop says so with the next key.
    platform::user::SyncLockKeys(true, true);
    spy().log.clear();
    gui.Press('Q');
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    EXPECT_EQ(spy().Of(edit, WM_CHAR).at(0).wParam, static_cast<WPARAM>('Q'));
    // The program switches Caps Lock off itself (AutoCorrect's accidental Caps Lock): the desktop
    // saying the same "on" again does not bring it back; only a change the desktop reports does.
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CAPITAL] &= static_cast<BYTE>(~1u);
    SetKeyboardState(state);
    platform::user::SyncLockKeys(true, true);
    spy().log.clear();
    gui.Press('Q');
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    EXPECT_EQ(spy().Of(edit, WM_CHAR).at(0).wParam, static_cast<WPARAM>('q'));
    platform::user::SyncLockKeys(false, false);
    spy().log.clear();
    gui.Press('Q');
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
    EXPECT_EQ(spy().Of(edit, WM_CHAR).at(0).wParam, static_cast<WPARAM>('q'));
}

TEST_F(InputTest, AltTapAsksForTheMenu) {
    gui.Press(VK_MENU);
    auto commands = spy().Of(top, WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, SC_KEYMENU);
}

// A window manager's switcher holds the keyboard while Alt is down and keeps the release: once
// the desktop settles the keys, they are let go without a message (a lone Alt release would
// open the menu), and the next letter is a plain key again.
TEST_F(InputTest, KeysTheDesktopReleasedAreLetGoSilently) {
    gui.KeyDown(VK_MENU);
    gui.KeyDown(VK_SHIFT);
    ASSERT_LT(GetKeyState(VK_MENU), 0);
    spy().log.clear();
    platform::user::DesktopKeysSettled([](BYTE vk) { return vk == VK_SHIFT || vk == VK_LSHIFT; });
    gui.RunUntilIdle();
    EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "a key still held stays down";
    EXPECT_TRUE(spy().Of(top, WM_SYSCOMMAND).empty());
    EXPECT_TRUE(spy().Of(edit, WM_SYSKEYUP).empty());
    gui.KeyUp(VK_SHIFT);
    spy().log.clear();
    gui.Press('O');
    EXPECT_EQ(spy().Of(edit, WM_KEYDOWN).size(), 1u);
    EXPECT_TRUE(spy().Of(edit, WM_SYSKEYDOWN).empty());
}

// A press the desktop handed on to another program still reaches the window that holds the
// capture (a menu loop ends on it), but its release goes to that program: the button is let
// go at once, so later moves carry no button and the next click is no double click.
TEST_F(InputTest, APressHandedOnToAnotherProgramLeavesTheButtonUp) {
    HWND target = Child(top, 20, {150, 10, 250, 60}, WS_CHILD | WS_VISIBLE, u"SpyDbl");
    SetCapture(target);
    POINT p{5, 5};
    ClientToScreen(target, &p);
    spy().log.clear();
    platform::user::InjectHandedOnPress(1, p);
    gui.RunUntilIdle();
    EXPECT_EQ(spy().Messages(target, {WM_LBUTTONDOWN, WM_LBUTTONUP}), Msgs{WM_LBUTTONDOWN});
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    ReleaseCapture();
    spy().log.clear();
    gui.MoveTo(target, {7, 7});
    auto moves = spy().Of(target, WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().wParam & MK_LBUTTON, 0u);
    gui.Click(target, {5, 5});
    EXPECT_EQ(spy().Messages(target, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (Msgs{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(InputTest, DoubleClicksOnlyForClassesWithDblClks) {
    struct Row {
        const char16_t* cls;
        ULONGLONG pause;
        Msgs expected;
    };
    const Row rows[] = {
        {u"SpyDbl", 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {u"Spy", 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {u"SpyDbl", 600, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pause);
        HWND target = Child(top, 20, {150, 10, 250, 60}, WS_CHILD | WS_VISIBLE, row.cls);
        spy().log.clear();
        gui.Click(target, {5, 5});
        gui.Advance(row.pause);
        gui.Click(target, {6, 6});
        EXPECT_EQ(spy().Messages(target, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), row.expected);
        auto downs = spy().Of(target, WM_LBUTTONDOWN);
        ASSERT_FALSE(downs.empty());
        EXPECT_EQ(downs[0].lParam, MAKELPARAM(5, 5));
        EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
        DestroyWindow(target);
        gui.Advance(1000);
    }
}

TEST_F(InputTest, CaptureTakesTheMouseAndDisabledWindowsTakeNone) {
    HWND other = Child(top, 11, {150, 10, 250, 60});
    spy().react = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == edit && msg == WM_LBUTTONDOWN)
            SetCapture(edit);
        if (hwnd == edit && msg == WM_LBUTTONUP)
            ReleaseCapture();
        return std::nullopt;
    };
    POINT inEdit{5, 5};
    ClientToScreen(edit, &inEdit);
    gui.MoveTo(nullptr, inEdit);
    platform::user::InjectMouseButton(1, false, inEdit);
    gui.RunUntilIdle();
    POINT overOther{5, 5};
    ClientToScreen(other, &overOther);
    platform::user::InjectMouseButton(1, true, overOther);  // released elsewhere: still the captor's
    gui.RunUntilIdle();
    EXPECT_EQ(spy().Messages(edit, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (Msgs{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_TRUE(spy().Messages(other, {WM_LBUTTONUP}).empty());
    EXPECT_FALSE(GetCapture());

    spy().log.clear();
    EnableWindow(top, FALSE);
    gui.Click(other, {5, 5});
    EXPECT_TRUE(spy().Messages(other, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(gui.Screen().Beeps().size(), 1u);
    EXPECT_FALSE(GetFocus());  // disabling the window took the focus away
    EnableWindow(top, TRUE);
}

TEST_F(InputTest, ActivationThenFocusInOrder) {
    HWND second = TopLevel(WS_OVERLAPPEDWINDOW, {500, 100, 700, 300});
    spy().log.clear();
    ShowWindow(second, SW_SHOW);
    std::vector<std::pair<HWND, UINT>> got;
    const std::set<UINT> watched{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS};
    for (const Seen& s : spy().log)
        if (watched.count(s.msg))
            got.emplace_back(s.hwnd, s.msg);
    std::vector<std::pair<HWND, UINT>> expected{{top, WM_NCACTIVATE}, {top, WM_ACTIVATE}, {second, WM_NCACTIVATE},
                                                {second, WM_ACTIVATE}, {edit, WM_KILLFOCUS}, {second, WM_SETFOCUS}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(GetActiveWindow(), second);

    // A click on the first window activates it (WA_CLICKACTIVE) and then the click arrives.
    spy().log.clear();
    gui.Click(edit, {3, 3});
    auto activates = spy().Of(top, WM_ACTIVATE);
    ASSERT_EQ(activates.size(), 1u);
    EXPECT_EQ(LOWORD(activates[0].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(spy().Messages(edit, {WM_LBUTTONDOWN}).size(), 1u);

    // Destroying the active window hands activation on.
    DestroyWindow(top);
    EXPECT_EQ(GetActiveWindow(), second);
    EXPECT_EQ(GetFocus(), second);
}

TEST_F(InputTest, HotKeysAndTheWheel) {
    ASSERT_TRUE(RegisterHotKey(top, 50, 0, VK_ESCAPE));
    EXPECT_FALSE(RegisterHotKey(top, 51, 0, VK_ESCAPE));
    gui.Press(VK_ESCAPE);
    auto hot = spy().Of(top, WM_HOTKEY);
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].wParam, 50u);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(hot[0].lParam)), VK_ESCAPE);
    EXPECT_TRUE(spy().Of(edit, WM_KEYDOWN).empty());
    EXPECT_TRUE(UnregisterHotKey(top, 50));
    gui.Press(VK_ESCAPE);
    EXPECT_EQ(spy().Of(edit, WM_KEYDOWN).size(), 1u);

    // The wheel goes to the focus and travels up when unhandled.
    gui.Wheel(edit, {5, 5}, -2);
    auto wheel = spy().Of(edit, WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -240);
    EXPECT_EQ(spy().Of(top, WM_MOUSEWHEEL).size(), 1u);
}

}  // namespace
}  // namespace window_tests
