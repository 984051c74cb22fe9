// The input path every back end and test script feeds: raw device events wait in one process
// queue and become window messages when a thread retrieves them (hit test, capture, focus,
// mouse activation, double clicks, hot keys), as on Windows.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Window.h"

namespace platform::user {

// Keys by virtual key; a zero scan code takes the key's own (US set-1 codes). Left/right
// modifier keys (VK_LSHIFT …) arrive as VK_SHIFT, VK_CONTROL, VK_MENU with their scan codes.
void InjectKey(BYTE vk, bool up, WORD scan = 0, bool extended = false);
// One UTF-16 unit that no key makes: a VK_PACKET key (see Keyboard.h).
void InjectPacket(char16_t unit, bool up);
// The desktop's Num Lock and Caps Lock as a key event found them (a back end tells it before
// the key): the toggle states follow the keyboard, also when a lock was switched on before the
// program started or while another program had the keyboard. Key state takes them with the
// next key message retrieved.
void SyncLockKeys(bool numLock, bool capsLock);
// Text an input method committed: one WM_IME_CHAR per UTF-16 unit to the focus (the active
// window without one), the whole text the window's composition result meanwhile.
void InjectCommittedText(const std::u16string& text);
// Mouse: buttons 1 left, 2 right, 3 middle; positions on the screen.
void InjectMouseMove(POINT screen);
void InjectMouseButton(int button, bool up, POINT screen);
void InjectWheel(int delta, POINT screen);
// A press the desktop handed on to another program (its release goes there): the window
// holding the capture (a menu loop that ends on it) still hears the press, then the button is
// let go without a message, so that it does not stay down here.
void InjectHandedOnPress(int button, POINT screen);
// Gives a button press a modal loop took under its capture back to the input, ahead of what
// came after it (its release), to be routed afresh when next retrieved: by then the loop has
// let the capture go, so the press reaches the window under the pointer.
void RerouteMousePress(const MSG& press);

// Changes the desktop made, from any thread (a back end's event thread); each is applied on
// the window's own thread where it serves sent messages, ahead of later input. The keyboard
// focus went to a top-level (null: to another program), with the activation messages and
// WM_ACTIVATEAPP; the window manager moved or sized a top-level to a screen rectangle.
// A notice may come with a check, asked on that thread just before it applies: false drops
// a notice the program's own activation (or, for a place, a later place) has overtaken.
void DesktopFocus(HWND top, std::function<bool()> stillSo = {});
void DesktopPlace(HWND top, const RECT& screenRect, std::function<bool()> stillSo = {});
// The window manager maximised or restored a top-level: the program hears it as a system
// command from the caption, in order with the places the window manager reported around it.
void DesktopMaximized(HWND top, bool maximized);
// The window manager's frame around a top-level is known now: the window rectangle it has on
// its thread then holds, and what it shows fits inside the new frame.
void DesktopFramed(HWND top);
// The desktop took the releases of some keys for itself (a window manager's switcher grabs the
// keyboard while Alt is held): each key the program still holds down but the keyboard no longer
// does is let go, without a message, so that later keys do not arrive with a stale Alt or Ctrl.
// keyDown answers for a virtual key whether the keyboard holds it now.
void DesktopKeysSettled(const std::function<bool(BYTE vk)>& keyDown);

// Clears device and thread key state, focus, capture, clicks, hot keys and pending input.
void ResetInputState();

// The US layout: the character a key gives with a key state (0 when none), and the key and
// shift state that type a character.
char16_t UsCharacter(BYTE vk, const BYTE* keyState);
// What Ctrl with a key gives on every layout (Ctrl+A is 1), 0 for none.
char16_t ControlCharacter(BYTE vk);
bool UsKeyForCharacter(char16_t c, BYTE* vk, bool* shift);
WORD ScanCodeOf(BYTE vk, bool* extended);

void ClickActivate(const WindowPtr& top);
void ResetFocusState();

}  // namespace platform::user
