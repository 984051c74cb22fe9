// Small helpers over the window system: the mouse position relative to controls, a control's
// cursor shown at once, key states, the monitor work area and the room left for an auto-hidden
// taskbar, the themed border padding, and the message-box sounds of the user's sound scheme.
#pragma once

#include <string>
#include <string_view>

#include "platform/User.h"

// The mouse position in screen coordinates, and in the control's client coordinates.
POINT GetCursorScreenPos();
POINT GetCursorPosInControl(HWND control);
// Whether the mouse is inside the control's client rectangle.
bool IsCursorOverControl(HWND control);

// Gives the control the system cursor cursorId (IDC_ARROW ...) through the cursor field it
// answers WM_SETCURSOR with, and shows that cursor now rather than at the next mouse move.
// Returns the cursor.
HCURSOR SetCursorNow(HCURSOR& controlCursor, const char16_t* cursorId);

// Whether the key is down as far as the messages retrieved so far tell.
bool IsKeyDown(int virtualKey);
// Bits of the asynchronous key state; Alt is not reported.
inline constexpr int kShiftDown = 1;
inline constexpr int kCtrlDown = 4;
inline constexpr int kLeftButtonDown = 8;
inline constexpr int kRightButtonDown = 16;
int GetAsyncShiftState();

// The work area of the monitor that holds the main window, or the system work area while there
// is no main window.
RECT GetWorkArea(HWND mainWindow);

// Screen edges of a taskbar, with the values Windows gives them.
inline constexpr int ABE_LEFT = 0;
inline constexpr int ABE_TOP = 1;
inline constexpr int ABE_RIGHT = 2;
inline constexpr int ABE_BOTTOM = 3;
// The edge of a taskbar set to hide automatically, −1 when there is none. The desktops the
// program runs on show their panels beside maximised windows, so there never is one.
int AutoHideTaskbarEdge();
// Shrinks a maximised window's rectangle by one pixel on the side of an auto-hidden taskbar,
// so that the taskbar can still be brought up with the mouse there.
void LeaveRoomForAutoHideTaskbar(int& left, int& top, int& width, int& height,
                                 int taskbarEdge = AutoHideTaskbarEdge());

// A new movable, zero-filled global block of the same size holding the same bytes; null for
// null (or a handle that is no block).
HGLOBAL CopyGlobalMemory(HGLOBAL memory);

// The padded border width of themed window frames; 0, as windows are never themed here.
int ThemedBorderPadding();

// The file the user's sound scheme gives a system sound ("Question", "Asterisk", "Hand",
// "Exclamation"); empty when the scheme has none.
std::string ReadSchemeSoundFile(std::string_view soundName);
// Sounds the system sound of a message-box type (MB_ICONQUESTION ...) when the user's sound
// scheme has one; see ChooseSystemBeep.
void PlaySystemBeep(UINT type);
