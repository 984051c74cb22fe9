// What the common controls share: their state behind the window's first extra slot, the
// notifications to the parent, and their class registration.
#pragma once

#include "platform/CommCtrl.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"

namespace platform::user {

// The control's state: made at WM_NCCREATE, freed by FreeControlState at WM_NCDESTROY.
template <typename T>
T* ControlState(HWND hwnd, UINT msg) {
    auto* s = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
    if (!s && msg == WM_NCCREATE) {
        s = new T;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    }
    return s;
}

template <typename T>
void FreeControlState(HWND hwnd) {
    delete reinterpret_cast<T*>(SetWindowLongPtrW(hwnd, 0, 0));
}

// The messages every common control answers alike: WM_PAINT and WM_PRINTCLIENT (wParam the
// DC) through paint(hdc), no separate erasing, and its state freed at WM_NCDESTROY. True when
// the message was one of them, with its result.
template <typename T, typename Paint>
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result, Paint paint) {
    switch (msg) {
        case WM_NCDESTROY:
            FreeControlState<T>(hwnd);
            *result = DefWindowProcW(hwnd, msg, wParam, lParam);
            return true;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            HDC hdc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd, &ps);
            paint(hdc);
            if (!wParam)
                EndPaint(hwnd, &ps);
            *result = 0;
            return true;
        }
        case WM_ERASEBKGND: *result = 1; return true;
        default: return false;
    }
}

// WM_NOTIFY to the parent with the control's id; the parent's answer.
LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header = nullptr);
// WM_HSCROLL or WM_VSCROLL to the parent, lParam the control.
void ScrollToParent(HWND hwnd, bool vertical, WORD code, int position);
// The font a control draws with: the one WM_SETFONT gave, else the interface font.
HFONT ControlFont(HFONT set);

void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style);

}  // namespace platform::user
