// The STATIC class: text, rectangles, frames, etched lines, icons and bitmaps, and owner draw.
// Without SS_NOTIFY it lets the mouse fall through to whatever lies below.

#include "platform/controls/ControlCommon.h"

namespace platform::controls {
namespace {

struct StaticState {
    HFONT font = nullptr;
    HANDLE image = nullptr;  // an icon or a bitmap, by the type
};

DWORD StaticTypeOf(DWORD style) {
    return style & SS_TYPEMASK;
}

UINT StaticTextFormat(DWORD style) {
    UINT format = DT_EXPANDTABS;
    switch (StaticTypeOf(style)) {
        case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
        case SS_SIMPLE: format = DT_SINGLELINE | DT_NOCLIP; break;
        case SS_LEFTNOWORDWRAP: break;
        default: format |= DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    return format;
}

void StaticPaint(HWND hwnd, StaticState& s, WPARAM wParam) {
    PaintScope paint(hwnd, wParam, s.font);
    HDC hdc = paint.dc();
    if (!hdc)
        return;
    RECT r = paint.client();
    DWORD style = StyleOf(hwnd);
    DWORD type = StaticTypeOf(style);
    if (type == SS_OWNERDRAW) {
        UINT state = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        SendDrawItem(hwnd, ODT_STATIC, 0, ODA_DRAWENTIRE, state, hdc, r, 0);
        return;
    }
    switch (type) {
        case SS_BLACKRECT: FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
        case SS_BLACKFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
        case SS_GRAYFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITEFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
        case SS_ETCHEDFRAME: DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT); return;
        case SS_ETCHEDHORZ: DrawEdge(hdc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM); return;
        case SS_ETCHEDVERT: DrawEdge(hdc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT); return;
        default: break;
    }
    HBRUSH brush = ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC);
    if (brush)
        FillRect(hdc, &r, brush);
    if (type == SS_ICON) {
        if (s.image)
            DrawIcon(hdc, 0, 0, static_cast<HICON>(s.image));
        return;
    }
    if (type == SS_BITMAP) {
        BITMAP bm;
        if (s.image && GetObjectW(s.image, sizeof bm, &bm)) {
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, s.image);
            BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    }
    std::u16string text = WindowText(hwnd);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, StaticTextFormat(style));
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = AttachState<StaticState>(hwnd, msg);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (LRESULT r; FontAndTextMessage(hwnd, msg, wParam, lParam, s->font, &r))
        return r;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
        case WM_NCCREATE:
            if (style & SS_SUNKEN)
                SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_STATICEDGE));
            break;
        case WM_NCDESTROY:
            DetachState<StaticState>(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_NCHITTEST:
            if (!(style & SS_NOTIFY))
                return HTTRANSPARENT;
            break;
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
            if (style & SS_NOTIFY)
                Notify(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDBLCLK:
            if (style & SS_NOTIFY)
                Notify(hwnd, STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (style & SS_NOTIFY)
                Notify(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
            Redraw(hwnd);
            return 0;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case STM_SETICON:
        case STM_SETIMAGE: {
            HANDLE image = msg == STM_SETICON ? reinterpret_cast<HANDLE>(wParam) : reinterpret_cast<HANDLE>(lParam);
            HANDLE old = std::exchange(s->image, image);
            Redraw(hwnd);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
        case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
        case WM_ERASEBKGND: return 1;  // the paint fills the whole client area
        case WM_PAINT:
        case WM_PRINTCLIENT: StaticPaint(hwnd, *s, wParam); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::controls
