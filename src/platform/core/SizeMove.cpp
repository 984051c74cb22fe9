// Moving and sizing a window by its own frame with the mouse: the caption drags it, an edge or
// corner sizes it, within its minimum track size; Esc puts it back. Frames the desktop's
// window manager draws are moved by the window manager instead.

#include <algorithm>

#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"

namespace platform::user {

// SC_MOVE, or SC_SIZE with the WMSZ_ edge (1 left … 8 bottom right) in its low bits; the
// drag starts where the pointer is.
void TrackSizeMove(HWND hwnd, WPARAM command) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || DesktopFrameOf(*w) || (w->style & (WS_MAXIMIZE | WS_MINIMIZE)))
        return;
    bool moving = (command & 0xFFF0) == SC_MOVE;
    int edge = static_cast<int>(command & 0x000F);
    if (!moving && (!(w->style & WS_THICKFRAME) || edge < 1 || edge > 8))
        return;
    bool left = edge == 1 || edge == 4 || edge == 7, right = edge == 2 || edge == 5 || edge == 8;
    bool top = edge == 3 || edge == 4 || edge == 5, bottom = edge == 6 || edge == 7 || edge == 8;
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    CallProcedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    const RECT original = w->rect;
    POINT start;
    GetCursorPos(&start);
    auto place = [&](const RECT& r) {
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    for (;;) {
        if (w->destroyed || GetCapture() != hwnd)
            break;
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ModalWait();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
            RECT r = original;
            if (moving) {
                OffsetRect(&r, dx, dy);
            } else {
                auto span = [](int lo, int hi, int least, int most) { return std::clamp(hi - lo, least, most); };
                if (left)
                    r.left = r.right - span(original.left + dx, original.right, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
                if (right)
                    r.right = r.left + span(original.left, original.right + dx, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
                if (top)
                    r.top = r.bottom - span(original.top + dy, original.bottom, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
                if (bottom)
                    r.bottom = r.top + span(original.top, original.bottom + dy, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
            }
            if (!EqualRect(&r, &w->rect))
                place(r);
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
            if (msg.wParam == VK_ESCAPE)
                place(original);
            break;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || msg.message == WM_KEYUP ||
            msg.message == WM_CHAR || msg.message == WM_KEYDOWN)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (!w->destroyed)
        SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platform::user
