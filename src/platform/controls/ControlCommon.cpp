/*
 * Holds the plumbing that the control procedures call: finding the window to notify, sending it
 * commands, colour requests and owner-draw requests, and setting up a DC for painting.
 * NotifyTarget is the root of every send here, and a control without a target skips the send.
 * PaintScope brackets a paint from its constructor to its destructor, with DrawingFont supplying a
 * font when the control has none.
 */
#include "platform/controls/ControlCommon.h"

namespace platform::controls {

HWND NotifyTarget(HWND hwnd) {
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        return GetParent(hwnd);
    return GetWindow(hwnd, GW_OWNER);
}

int ControlId(HWND hwnd) {
    return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
}

void Notify(HWND hwnd, WORD code) {
    if (HWND target = NotifyTarget(hwnd))
        SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlId(hwnd)), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

// The target may set text and background colours in the DC while it answers. A zero answer, or no
// target, falls through to DefWindowProcW, so that colours and brush are then the default ones.
HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT ctlColorMsg) {
    HWND target = NotifyTarget(hwnd);
    LRESULT answer = target ? SendMessageW(target, ctlColorMsg, reinterpret_cast<WPARAM>(hdc),
                                           reinterpret_cast<LPARAM>(hwnd))
                            : 0;
    if (answer)
        return reinterpret_cast<HBRUSH>(answer);
    return reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, ctlColorMsg, reinterpret_cast<WPARAM>(hdc),
                                                   reinterpret_cast<LPARAM>(hwnd)));
}

PaintScope::PaintScope(HWND hwnd, WPARAM wParam, HFONT font) : hwnd_(hwnd) {
    // A DC passed in belongs to the caller: its state is saved so that clipping, colours and modes
    // changed during the paint can be rolled back, and BeginPaint is not called.
    if (wParam) {
        dc_ = reinterpret_cast<HDC>(wParam);
        saved_ = SaveDC(dc_);
    } else {
        dc_ = BeginPaint(hwnd, &ps_);
        own_ = true;
    }
    GetClientRect(hwnd, &client_);
    if (dc_)
        oldFont_ = SelectObject(dc_, DrawingFont(font));
}

PaintScope::~PaintScope() {
    if (!dc_)
        return;
    // The font goes back first, while the DC is still held; EndPaint gives the DC up.
    SelectObject(dc_, oldFont_);
    if (own_)
        EndPaint(hwnd_, &ps_);
    else
        RestoreDC(dc_, saved_);
}

HFONT DrawingFont(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int FontLineHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, DrawingFont(font));
    TEXTMETRICW tm;
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // At least 1, so that a caller can divide by it.
    return std::max<int>(tm.tmHeight, 1);
}

void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool FontAndTextMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font, LRESULT* result) {
    switch (msg) {
        case WM_SETFONT:
            font = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is the sender's redraw flag.
            if (LOWORD(static_cast<DWORD_PTR>(lParam)))
                Redraw(hwnd);
            *result = 0;
            return true;
        case WM_GETFONT: *result = reinterpret_cast<LRESULT>(font); return true;
        case WM_SETTEXT:
            *result = DefWindowProcW(hwnd, msg, wParam, lParam);
            Redraw(hwnd);
            return true;
        default: return false;
    }
}

std::u16string WindowText(HWND hwnd) {
    // One unit more than the length leaves room for the terminator. For "abc" the buffer has 4
    // units, GetWindowTextW returns 3, and the resize drops the terminator.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

bool ShiftDown() {
    // The high bit means the key is down; the low bit is the toggle state and must be masked off.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool ControlDown() {
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

void SendDrawItem(HWND hwnd, UINT ctlType, UINT itemId, UINT action, UINT state, HDC hdc, const RECT& rect,
                  ULONG_PTR data) {
    // On the stack, which is enough because the send below is synchronous.
    DRAWITEMSTRUCT dis;
    dis.CtlType = ctlType;
    dis.CtlID = static_cast<UINT>(ControlId(hwnd));
    dis.itemID = itemId;
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = rect;
    dis.itemData = data;
    if (HWND target = NotifyTarget(hwnd))
        SendMessageW(target, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace platform::controls
