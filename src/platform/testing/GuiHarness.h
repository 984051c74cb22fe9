// Drives GUI code headless: the virtual clock, the headless back end, scripted input through
// the real input path, pumping until idle, finding controls and snapshots of client areas.
// One harness per test, on the thread that owns the windows. Linked only into tests.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/User.h"
#include "platform/backend/headless/HeadlessScreen.h"

namespace testing_support {

class GuiHarness {
public:
    GuiHarness();   // fresh clock, back end, input state and colours
    ~GuiHarness();  // destroys the thread's windows that are left
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // Handles every sent and posted message, input, paint and due timer without moving time.
    // False (and a test failure) when the queue never goes idle.
    bool RunUntilIdle();
    // Moves time forward, firing timers in due order and idling after each.
    void Advance(ULONGLONG milliseconds);

    // Keys by virtual key, through the input queue; each call runs until idle.
    void KeyDown(BYTE vk);
    void KeyUp(BYTE vk);
    void Press(BYTE vk);
    // Holds the keys in order, then lets them go in reverse: {VK_MENU, 'F'} is Alt+F.
    void Chord(std::initializer_list<BYTE> keys);
    // Types text with the US layout; other characters go as VK_PACKET units.
    void Type(const std::u16string& text);
    // Text committed by an input method: WM_IME_CHAR units to the focus; runs until idle.
    void CommitText(const std::u16string& text);

    // The mouse at a client point of a window (screen points with a null window).
    void MoveTo(HWND hwnd, POINT client);
    void Click(HWND hwnd, POINT client, int button = 1);
    void DoubleClick(HWND hwnd, POINT client, int button = 1);
    void Wheel(HWND hwnd, POINT client, int notches);
    // One half of a click: the pointer goes to the point, then the button goes down (or up).
    void MouseDown(HWND hwnd, POINT client, int button = 1);
    void MouseUp(HWND hwnd, POINT client, int button = 1);

    // Runs each time a platform modal loop (menus, moving and sizing, a scroll-bar drag) finds
    // its queue empty: the script goes on there. Without a step (and after null) such a wait
    // fails the test and lets the loop go instead of waiting for ever. Cleared with the harness.
    void OnModalIdle(std::function<void()> step);
    // A script for a modal loop that reads input itself (DoDragDrop): one step each time the
    // loop goes idle. Steps only inject input (platform::user::InjectMouseMove, InjectKey …)
    // and never pump, since the loop takes the input. Once the steps run out the loop gets
    // Esc and the test fails, rather than hanging.
    void ScriptModal(std::vector<std::function<void()>> steps);
    // A client point of a window on the screen (screen points with a null window).
    static POINT OnScreen(HWND hwnd, POINT client);

    // The first descendant with the control id.
    static HWND FindControl(HWND parent, int id);
    // The client area's pixels as a new bitmap (the caller deletes it).
    static HBITMAP SnapshotClient(HWND hwnd);

    platform::backend::HeadlessScreen& Screen() { return *screen_; }

private:
    platform::ScopedVirtualClock clock_;
    platform::backend::HeadlessScreen* screen_ = nullptr;  // owned by the back-end slot
};

}  // namespace testing_support
