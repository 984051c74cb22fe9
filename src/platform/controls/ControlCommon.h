// What the standard controls share: their state in the first pointer of the window's extra
// bytes, notifications to the parent, the parent's colours, painting into a DC given in wParam,
// and the font a control draws with.
#pragma once

#include <algorithm>
#include <string>
#include <utility>

#include "platform/Controls.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/SysColors.h"

namespace platform::controls {

// The procedures of the classes; ControlClasses.cpp registers them.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Every class keeps its state object behind this many extra bytes; a superclass adds its own
// after them.
inline constexpr int kStateBytes = sizeof(void*);

// The window's style bits.
inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

template <typename T>
T* StateOf(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

// Creates the state at WM_NCCREATE and frees it at WM_NCDESTROY; null for other messages.
template <typename T>
T* AttachState(HWND hwnd, UINT msg) {
    if (msg == WM_NCCREATE) {
        T* s = new T;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
        return s;
    }
    return StateOf<T>(hwnd);
}
template <typename T>
void DetachState(HWND hwnd) {
    delete reinterpret_cast<T*>(SetWindowLongPtrW(hwnd, 0, 0));
}

// The window that receives the control's notifications: its parent, or the owner of a pop-up.
HWND NotifyTarget(HWND hwnd);
void Notify(HWND hwnd, WORD code);
int ControlId(HWND hwnd);

// Sends WM_CTLCOLOR* to the parent with the DC; the parent's brush and colours when it gives
// a brush, else the classic ones for the message.
HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT ctlColorMsg);

// A control's paint: into the DC of WM_PAINT's wParam (or WM_PRINTCLIENT's) when it has one,
// else between BeginPaint and EndPaint. The control's font is selected, and put back after.
class PaintScope {
public:
    PaintScope(HWND hwnd, WPARAM wParam, HFONT font);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }
    RECT client() const { return client_; }

private:
    HWND hwnd_;
    HDC dc_ = nullptr;
    bool own_ = false;
    PAINTSTRUCT ps_;
    HGDIOBJ oldFont_ = nullptr;
    RECT client_{};
    int saved_ = 0;
};

// The font the control draws with (the DC's system font when none was set).
HFONT DrawingFont(HFONT font);
// The height of a line of text in the font.
int FontLineHeight(HFONT font);

void Redraw(HWND hwnd);

// WM_SETFONT, WM_GETFONT and WM_SETTEXT as the classes that keep their text in the window
// handle them: the font kept, the text set, and the control redrawn. True when msg was one.
bool FontAndTextMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font, LRESULT* result);

// The window's text as a string.
std::u16string WindowText(HWND hwnd);

// Shift and Ctrl as the keyboard messages left them.
bool ShiftDown();
bool ControlDown();

// Owner-draw helpers: WM_MEASUREITEM and WM_DRAWITEM to the parent.
void SendDrawItem(HWND hwnd, UINT ctlType, UINT itemId, UINT action, UINT state, HDC hdc, const RECT& rect,
                  ULONG_PTR data);

}  // namespace platform::controls
