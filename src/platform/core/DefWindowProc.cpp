// The default window procedure: texts, the non-client area (hit testing and painting),
// erasing, closing and system commands, and the messages that travel up to the parent.

#include <algorithm>

#include "platform/Kernel.h"
#include "platform/SysColors.h"
#include "platform/backend/Backend.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"
#include "platform/menus/MenuObject.h"

namespace platform::user {

void SendSizeAndMove(const WindowPtr& w, UINT flags);
void DrawScrollBars(HDC hdc, const Window& w);
int ScrollCodeAt(const Window& w, int bar, POINT windowPoint);
void TrackThumb(const WindowPtr& w, int bar, POINT screen);
void TrackSizeMove(HWND hwnd, WPARAM command);

namespace {

LRESULT ToParent(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!w.IsChildStyle() || !w.parent || IsDesktop(*w.parent))
        return 0;
    return SendMessageW(w.parent->hwnd, msg, wParam, lParam);
}

HWND TopOf(Window& w) {
    Window* top = TopLevelOf(w);
    return top ? top->hwnd : w.hwnd;
}

// The non-client layout follows NonClientInsets, so hit testing and painting agree with the
// client rectangle WM_NCCALCSIZE gave.
LRESULT HitTest(const Window& w, POINT screen) {
    RECT window = WindowRectOnScreen(w);
    if (!PtInRect(&window, screen))
        return HTNOWHERE;
    POINT origin = ClientOriginOnScreen(w);
    RECT client{origin.x, origin.y, origin.x + w.ClientWidth(), origin.y + w.ClientHeight()};
    if (PtInRect(&client, screen))
        return HTCLIENT;
    POINT p{screen.x - window.left, screen.y - window.top};  // window coordinates
    for (int bar : {SB_VERT, SB_HORZ}) {
        RECT r = ScrollBarRect(w, bar);
        if (PtInRect(&r, p))
            return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    int width = window.right - window.left, height = window.bottom - window.top;
    const RECT* desktopFrame = DesktopFrameOf(w);
    if (desktopFrame && (p.y < desktopFrame->top || p.x < desktopFrame->left || p.x >= width - desktopFrame->right ||
                         p.y >= height - desktopFrame->bottom))
        return p.y < desktopFrame->top ? HTCAPTION : HTBORDER;  // the window manager's own
    if ((w.style & WS_THICKFRAME) && !desktopFrame) {
        int f = GetSystemMetrics(SM_CXFRAME);
        bool left = p.x < f, right = p.x >= width - f, top = p.y < f, bottom = p.y >= height - f;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    RECT in = NonClientInsets(w.style & ~(WS_VSCROLL | WS_HSCROLL), 0, false, desktopFrame);
    if ((w.style & WS_CAPTION) == WS_CAPTION && !desktopFrame) {
        int captionTop = in.top - GetSystemMetrics((w.exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        if (p.y < in.top && p.y >= captionTop)
            return CaptionHitTest(w, RECT{in.left, captionTop, width - in.right, in.top - 1}, p);
    }
    if (!w.IsChildStyle() && w.id && p.y >= in.top && p.y < in.top + GetSystemMetrics(SM_CYMENU))
        return HTMENU;
    return HTBORDER;
}

void PaintFrame(const WindowPtr& w) {
    HDC hdc = GetWindowDC(w->hwnd);
    if (!hdc)
        return;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    RECT clientInWindow{w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->rect.left,
                        w->client.bottom - w->rect.top};
    ExcludeClipRect(hdc, clientInWindow.left, clientInWindow.top, clientInWindow.right, clientInWindow.bottom);
    RECT r{0, 0, width, height};
    if (const RECT* desktopFrame = DesktopFrameOf(*w)) {
        // The window manager draws frame and caption; only what lies inside them is ours.
        r = {desktopFrame->left, desktopFrame->top, width - desktopFrame->right, height - desktopFrame->bottom};
    } else if ((w->style & WS_THICKFRAME) || (w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        int frame = GetSystemMetrics((w->style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
        RECT inner = r;
        InflateRect(&inner, -frame, -frame);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        RECT bands[] = {{r.left, r.top, r.right, inner.top}, {r.left, inner.bottom, r.right, r.bottom},
                        {r.left, inner.top, inner.left, inner.bottom}, {inner.right, inner.top, r.right, inner.bottom}};
        for (RECT& b : bands)
            FillRect(hdc, &b, face);
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
        r = inner;
    } else if (w->style & WS_BORDER) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION && !DesktopFrameOf(*w)) {
        int caption = GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        bool active = GetActiveWindow() == w->hwnd;
        if (w->exStyle & WS_EX_MDICHILD)
            active = MdiChildActive(w->hwnd);
        RECT bar{r.left, r.top, r.right, r.top + caption - 1};
        FillRect(hdc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, r.top + caption - 1, r.right, r.top + caption};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNFACE));
        PaintCaption(hdc, *w, bar, active);
        r.top += caption;
    }
    if (!w->IsChildStyle() && w->id) {
        PaintMenuBar(hdc, *w);
        r.top += GetSystemMetrics(SM_CYMENU);
    }
    if (w->exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE)
        DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    DrawScrollBars(hdc, *w);
    ReleaseDC(w->hwnd, hdc);
}

LRESULT EraseBackground(const Window& w, HDC hdc) {
    HBRUSH brush = w.cls->background;
    if (!brush)
        return 0;
    RECT r{0, 0, w.ClientWidth(), w.ClientHeight()};
    FillRect(hdc, &r, brush);
    return 1;
}

}  // namespace

LRESULT DefaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = PeekWindowObject(hwnd);
    if (!w)
        return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (cs && cs->lpszName && (reinterpret_cast<std::uintptr_t>(cs->lpszName) >> 16))
                w->text = cs->lpszName;
            return TRUE;
        }
        case WM_NCCALCSIZE: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect)
                *rect = DefaultClientRect(*w, *rect);
            return 0;
        }
        case WM_NCHITTEST:
            return HitTest(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        case WM_NCPAINT:
            PaintFrame(w);
            return 0;
        case WM_NCACTIVATE:
            if ((w->style & WS_CAPTION) == WS_CAPTION && IsDrawable(*w)) {
                w->frameNeeded = true;
                UpdatePaintPending(*w);
            }
            return TRUE;
        case WM_ERASEBKGND:
            return EraseBackground(*w, reinterpret_cast<HDC>(wParam));
        case WM_ICONERASEBKGND:
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (BeginPaint(hwnd, &ps))
                EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETTEXT: {
            auto* text = reinterpret_cast<const char16_t*>(lParam);
            w->text = text ? text : u"";
            if (IsTopLevel(*w))
                backend::Current().SurfaceTitle(hwnd, w->text);
            if ((w->style & WS_CAPTION) == WS_CAPTION && IsDrawable(*w)) {
                w->frameNeeded = true;
                UpdatePaintPending(*w);
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
            std::copy_n(w->text.begin(), n, buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                case SC_KEYMENU:
                case SC_MOUSEMENU: TrackMenuBar(TopOf(*w), wParam, lParam); break;
                case SC_MOVE:
                case SC_SIZE: TrackSizeMove(hwnd, wParam); break;
                default: break;
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_F1) {
                HELPINFO info;
                info.iContextType = 1;  // HELPINFO_WINDOW
                info.iCtrlId = static_cast<int>(w->id);
                info.hItemHandle = hwnd;
                GetCursorPos(&info.MousePos);
                SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }
            return 0;
        // Shift+F10 asks for the context menu as F10 goes down: Shift may be let go before F10
        // is (key-pressing tools release in the order they pressed). The press is then spent,
        // so F10's release does not open the menu bar.
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && ((lParam >> 29) & 1))
                SendMessageW(TopOf(*w), WM_SYSCOMMAND, SC_CLOSE, 0);
            if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) && !((lParam >> 30) & 1)) {
                CurrentQueue().lastKeyDown = 0;
                SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
            }
            return 0;
        // An Alt or F10 press released with no other key between opens the menu bar.
        case WM_SYSKEYUP:
            if ((wParam == VK_MENU || wParam == VK_F10) && CurrentQueue().lastKeyDown == wParam)
                SendMessageW(TopOf(*w), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        // A right click asks for the context menu at its point on the screen.
        case WM_RBUTTONUP: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
            return 0;
        }
        case WM_NCRBUTTONUP:
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
            return 0;
        case WM_SYSCHAR:
            if (wParam != VK_RETURN && wParam != VK_ESCAPE && wParam != VK_TAB)
                SendMessageW(TopOf(*w), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            return 0;
        case WM_NCLBUTTONDOWN:
            if (wParam == static_cast<WPARAM>(HTMENU))
                SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
            // A press on the caption drags the window, on an edge or corner sizes it.
            if (wParam == static_cast<WPARAM>(HTCAPTION))
                SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            if (wParam >= static_cast<WPARAM>(HTLEFT) && wParam <= static_cast<WPARAM>(HTBOTTOMRIGHT))
                SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + 1), lParam);
            if (wParam == static_cast<WPARAM>(HTCLOSE) || wParam == static_cast<WPARAM>(HTMINBUTTON) ||
                wParam == static_cast<WPARAM>(HTMAXBUTTON)) {
                WPARAM command = wParam == static_cast<WPARAM>(HTCLOSE)       ? SC_CLOSE
                                 : wParam == static_cast<WPARAM>(HTMINBUTTON) ? SC_MINIMIZE
                                 : (w->style & WS_MAXIMIZE)                   ? SC_RESTORE
                                                                              : SC_MAXIMIZE;
                SendMessageW(hwnd, WM_SYSCOMMAND, command, lParam);
                return 0;
            }
            if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
                int bar = wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ;
                RECT window = WindowRectOnScreen(*w);
                POINT p{GET_X_LPARAM(lParam) - window.left, GET_Y_LPARAM(lParam) - window.top};
                int code = ScrollCodeAt(*w, bar, p);
                UINT scroll = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
                if (code == SB_THUMBPOSITION) {
                    TrackThumb(w, bar, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                } else if (code >= 0) {
                    SendMessageW(hwnd, scroll, static_cast<WPARAM>(code), 0);
                    SendMessageW(hwnd, scroll, SB_ENDSCROLL, 0);
                }
            }
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // A double click on the caption maximises the window, or puts it back; on the other
            // parts of the frame (the menu bar, the scroll bars) the second click is a press
            // like the first.
            if (wParam == static_cast<WPARAM>(HTCAPTION)) {
                if (w->style & WS_MAXIMIZEBOX)
                    SendMessageW(hwnd, WM_SYSCOMMAND,
                                 (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lParam);
                return 0;
            }
            return DefaultProcedure(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
        case WM_CANCELMODE:
            if (GetCapture() == hwnd)
                ReleaseCapture();
            return 0;
        case WM_SETCURSOR: {
            if (w->IsChildStyle() && ToParent(*w, msg, wParam, lParam))
                return TRUE;
            auto hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
            if (hit == HTCLIENT) {
                if (!w->cls->cursor)
                    return FALSE;
                SetCursor(w->cls->cursor);
                return TRUE;
            }
            if (hit == HTERROR) {
                UINT mouse = HIWORD(static_cast<DWORD_PTR>(lParam));
                if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
                    MessageBeep(0);
                return FALSE;
            }
            const char16_t* shape = IDC_ARROW;
            switch (hit) {
                case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
                case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
                case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
                case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
            }
            SetCursor(LoadCursorW(nullptr, shape));
            return TRUE;
        }
        case WM_MOUSEACTIVATE:
            if (w->IsChildStyle())
                if (LRESULT r = ToParent(*w, msg, wParam, lParam))
                    return r;
            return MA_ACTIVATE;
        case WM_CONTEXTMENU:
            // Nobody on the way to the top took it: on a caption it is the system menu's.
            if (!w->IsChildStyle() && lParam != -1) {
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                if (HitTest(*w, p) == HTCAPTION)
                    if (HMENU sys = GetSystemMenu(hwnd, FALSE))
                        if (UINT command = static_cast<UINT>(
                                TrackPopupMenuEx(sys, TPM_RIGHTBUTTON | TPM_RETURNCMD, p.x, p.y, hwnd, nullptr)))
                            SendMessageW(hwnd, WM_SYSCOMMAND, command, lParam);
                return 0;
            }
            return ToParent(*w, msg, wParam, lParam);
        case WM_MOUSEWHEEL:
        case WM_HELP:
            return ToParent(*w, msg, wParam, lParam);
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (pos)
                SendSizeAndMove(w, pos->flags);
            return 0;
        }
        case WM_SETREDRAW:
            w->redraw = wParam != 0;
            return 0;
        case WM_SETICON: {
            HICON& slot = wParam == ICON_SMALL ? w->iconSmall : w->iconBig;
            HICON old = std::exchange(slot, reinterpret_cast<HICON>(lParam));
            if (IsTopLevel(*w))
                backend::Current().SurfaceIcon(hwnd, w->iconBig ? w->iconBig : w->cls->icon, w->iconSmall);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(wParam == ICON_SMALL ? w->iconSmall : w->iconBig);
        case WM_CHANGEUISTATE:
            if (w->IsChildStyle())
                return ToParent(*w, msg, wParam, lParam);
            return 0;  // keyboard cues are always shown
        case WM_QUERYUISTATE:
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            auto hdc = reinterpret_cast<HDC>(wParam);
            bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return -1;
    }
    return 0;
}

}  // namespace platform::user

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return platform::user::DefaultProcedure(hwnd, msg, wParam, lParam);
}
