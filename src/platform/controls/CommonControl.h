// What the common controls add to what all controls share: WM_NOTIFY and scroll notices to the
// parent, and the messages every one of them answers alike.
#pragma once

#include "platform/CommCtrl.h"
#include "platform/controls/ControlCommon.h"

namespace platform::controls {

// The procedures of the classes; CommonClasses.cpp registers them.
LRESULT TabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_PAINT and WM_PRINTCLIENT (wParam the DC) through paint(hdc), no separate erasing, and the
// state freed at WM_NCDESTROY. True when the message was one of them, with its result.
template <typename T, typename Paint>
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT font, LRESULT* result, Paint paint) {
    switch (msg) {
        case WM_NCDESTROY:
            DetachState<T>(hwnd);
            *result = DefWindowProcW(hwnd, msg, wParam, lParam);
            return true;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PaintScope scope(hwnd, wParam, font);
            if (scope.dc())
                paint(scope.dc());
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

}  // namespace platform::controls
