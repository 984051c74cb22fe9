// What the dialog tests share: keys and clicks injected from a modal script step (the dialog's
// own loop takes them), and the dialog that runs at the moment.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"

namespace dialog_tests {

inline void Tap(BYTE vk) {
    platform::user::InjectKey(vk, false);
    platform::user::InjectKey(vk, true);
}

// Holds the keys in order, then lets them go in reverse.
inline void Chord(std::initializer_list<BYTE> keys) {
    for (BYTE vk : keys)
        platform::user::InjectKey(vk, false);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        platform::user::InjectKey(*it, true);
}

// Letters, digits and the US punctuation, as keys.
inline void TypeKeys(const std::u16string& text) {
    for (char16_t c : text) {
        BYTE vk;
        bool shift;
        ASSERT_TRUE(platform::user::UsKeyForCharacter(c, &vk, &shift));
        if (shift)
            Chord({VK_SHIFT, vk});
        else
            Tap(vk);
    }
}

// A left click at a client point of a window.
inline void ClickAt(HWND hwnd, POINT client) {
    POINT p = testing_support::GuiHarness::OnScreen(hwnd, client);
    platform::user::InjectMouseMove(p);
    platform::user::InjectMouseButton(1, false, p);
    platform::user::InjectMouseButton(1, true, p);
}

// A left click at the centre of a control.
inline void ClickControl(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    ClickAt(control, {r.right / 2, r.bottom / 2});
}

// A plain visible top-level window, to own dialogs or stand beside them.
inline HWND MakeTopLevel(const char16_t* title, RECT r) {
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"DialogTestWindow";
    RegisterClassW(&wc);  // already there after the first test: fine
    return CreateWindowExW(0, u"DialogTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

inline std::u16string TextOf(HWND hwnd) {
    char16_t buffer[1024] = {};
    int n = GetWindowTextW(hwnd, buffer, 1024);
    return std::u16string(buffer, static_cast<std::size_t>(n));
}

inline int IdOf(HWND hwnd) { return hwnd ? GetDlgCtrlID(hwnd) : 0; }

}  // namespace dialog_tests
