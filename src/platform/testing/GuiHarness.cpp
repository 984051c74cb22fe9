#include "platform/testing/GuiHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Kernel.h"
#include "platform/Menus.h"
#include "platform/SysColors.h"
#include "platform/backend/Backend.h"
#include "platform/clipboard/ClipboardState.h"
#include "platform/core/Input.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"

namespace testing_support {
namespace {

constexpr int kIdleLimit = 100000;

POINT ScreenPoint(HWND hwnd, POINT client) {
    if (hwnd)
        ClientToScreen(hwnd, &client);
    return client;
}

// Without a script a platform modal loop would wait for ever for input nobody injects (a
// click on a caption starts a move): the test fails with this message and the loop is let go.
void UnscriptedModalWait() {
    ADD_FAILURE() << "a modal loop (menu, dialog, move or size, scroll-bar drag) waited for input; script it with "
                     "OnModalIdle";
    EndMenu();
    ReleaseCapture();
    platform::EndModalDialogs(IDCANCEL);
}

BOOL CALLBACK_Collect(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

}  // namespace

GuiHarness::GuiHarness() {
    auto screen = std::make_unique<platform::backend::HeadlessScreen>();
    screen_ = screen.get();
    platform::backend::Install(std::move(screen));
    platform::user::ResetInputState();
    platform::user::ResetFocusState();
    platform::ResetSysColors();
    platform::clipboard::ResetForTests();
    platform::SetModalIdleHook(UnscriptedModalWait);
}

GuiHarness::~GuiHarness() {
    platform::SetModalIdleHook(nullptr);
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CALLBACK_Collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND hwnd : windows)
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    auto& q = platform::user::CurrentQueue();
    q.timers.clear();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    platform::user::ResetInputState();
    platform::user::ResetFocusState();
}

bool GuiHarness::RunUntilIdle() {
    MSG msg;
    for (int i = 0; i < kIdleLimit; ++i) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            return true;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the code under test
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ADD_FAILURE() << "the message queue never went idle";
    return false;
}

void GuiHarness::Advance(ULONGLONG milliseconds) {
    auto& q = platform::user::CurrentQueue();
    ULONGLONG end = GetTickCount64() + milliseconds;
    RunUntilIdle();
    for (;;) {
        ULONGLONG due = platform::user::NextTimerDue(q);
        ULONGLONG now = GetTickCount64();
        if (!due || due > end)
            break;
        if (due > now)
            platform::VirtualClock::Advance(due - now);
        RunUntilIdle();
    }
    ULONGLONG now = GetTickCount64();
    if (end > now)
        platform::VirtualClock::Advance(end - now);
    RunUntilIdle();
}

void GuiHarness::OnModalIdle(std::function<void()> step) {
    platform::SetModalIdleHook(step ? std::move(step) : std::function<void()>(UnscriptedModalWait));
}

void GuiHarness::ScriptModal(std::vector<std::function<void()>> steps) {
    auto left = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    platform::SetModalIdleHook([left, next] {
        if (*next < left->size()) {
            (*left)[(*next)++]();
        } else if (*next == left->size()) {
            ++*next;
            ADD_FAILURE() << "the modal loop outlived its script";
            platform::user::InjectKey(VK_ESCAPE, false);
            platform::user::InjectKey(VK_ESCAPE, true);
        } else {
            platform::EndModalDialogs(IDCANCEL);  // a box that ignores Esc
        }
    });
}

POINT GuiHarness::OnScreen(HWND hwnd, POINT client) {
    return ScreenPoint(hwnd, client);
}

void GuiHarness::KeyDown(BYTE vk) {
    platform::user::InjectKey(vk, false);
    RunUntilIdle();
}

void GuiHarness::KeyUp(BYTE vk) {
    platform::user::InjectKey(vk, true);
    RunUntilIdle();
}

void GuiHarness::Press(BYTE vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void GuiHarness::Chord(std::initializer_list<BYTE> keys) {
    for (BYTE vk : keys)
        KeyDown(vk);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        KeyUp(*it);
}

void GuiHarness::CommitText(const std::u16string& text) {
    platform::user::InjectCommittedText(text);
    RunUntilIdle();
}

void GuiHarness::Type(const std::u16string& text) {
    for (char16_t c : text) {
        BYTE vk;
        bool shift;
        if (platform::user::UsKeyForCharacter(c, &vk, &shift)) {
            if (shift)
                Chord({VK_SHIFT, vk});
            else
                Press(vk);
        } else {
            platform::user::InjectPacket(c, false);
            platform::user::InjectPacket(c, true);
            RunUntilIdle();
        }
    }
}

void GuiHarness::MoveTo(HWND hwnd, POINT client) {
    platform::user::InjectMouseMove(ScreenPoint(hwnd, client));
    RunUntilIdle();
}

void GuiHarness::Click(HWND hwnd, POINT client, int button) {
    POINT pt = ScreenPoint(hwnd, client);
    platform::user::InjectMouseMove(pt);
    RunUntilIdle();
    platform::user::InjectMouseButton(button, false, pt);
    RunUntilIdle();
    platform::user::InjectMouseButton(button, true, pt);
    RunUntilIdle();
}

void GuiHarness::DoubleClick(HWND hwnd, POINT client, int button) {
    Click(hwnd, client, button);
    if (IsWindow(hwnd))
        Click(hwnd, client, button);
}

void GuiHarness::MouseDown(HWND hwnd, POINT client, int button) {
    POINT pt = ScreenPoint(hwnd, client);
    platform::user::InjectMouseMove(pt);
    RunUntilIdle();
    platform::user::InjectMouseButton(button, false, pt);
    RunUntilIdle();
}

void GuiHarness::MouseUp(HWND hwnd, POINT client, int button) {
    POINT pt = ScreenPoint(hwnd, client);
    platform::user::InjectMouseMove(pt);
    RunUntilIdle();
    platform::user::InjectMouseButton(button, true, pt);
    RunUntilIdle();
}

void GuiHarness::Wheel(HWND hwnd, POINT client, int notches) {
    platform::user::InjectWheel(notches * WHEEL_DELTA, ScreenPoint(hwnd, client));
    RunUntilIdle();
}

HWND GuiHarness::FindControl(HWND parent, int id) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (HWND deeper = FindControl(child, id))
            return deeper;
    }
    return nullptr;
}

HBITMAP GuiHarness::SnapshotClient(HWND hwnd) {
    RECT client;
    if (!GetClientRect(hwnd, &client))
        return nullptr;
    // The copy shows what the window shows, the caret included.
    const platform::user::CaretLeftAlone caret;
    HDC window = GetDC(hwnd);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(hwnd, window);
    return bitmap;
}

}  // namespace testing_support
