// The BUTTON class: push buttons, check boxes, radio buttons, group boxes and owner-drawn
// buttons. A click is a press and a release inside the button, by mouse or Space; automatic
// kinds change their own check before BN_CLICKED, the others leave it to the parent.

#include "platform/controls/ControlCommon.h"

namespace platform::controls {
namespace {

// State kept for each button window: ButtonProc attaches it through AttachState and drops it at
// WM_NCDESTROY. The button's kind is not cached here. It is read from the window style each time,
// so a BM_SETSTYLE takes effect on the next message.
struct ButtonState {
    HFONT font = nullptr;
    // Set by BM_SETIMAGE, which hands the previous handle back to the sender; the button itself
    // never deletes it.
    HANDLE image = nullptr;
    // Written only by BM_SETCHECK, which keeps it within BST_UNCHECKED, BST_CHECKED and
    // BST_INDETERMINATE (0 to 2). Click's arithmetic and BM_GETSTATE rely on that range.
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    // True from the mouse press until its release or the loss of capture, even while the pointer
    // is outside and the button is drawn up.
    bool mouseTracking = false;
    // Set by a Space press seen here, so a Space release whose press went to another window does
    // not click.
    bool spaceDown = false;
};

// The kind is a number in the low style bits, not a set of flags, so callers compare it for
// equality.
DWORD ButtonTypeOf(HWND hwnd) {
    return StyleOf(hwnd) & BS_TYPEMASK;
}

bool IsCheckKind(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioKind(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// All changes of the pushed look go through here. An unchanged state returns early, so a stream of
// mouse moves inside the button neither repeats the notification nor redraws.
void SetPushed(HWND hwnd, ButtonState& s, bool pushed) {
    if (s.pushed == pushed)
        return;
    s.pushed = pushed;
    if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
        Notify(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
    Redraw(hwnd);
}

// An automatic radio button unchecks the automatic radio buttons of its group.
void UncheckGroup(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    // The group runs from the WS_GROUP sibling at or before this one to the next WS_GROUP.
    HWND start = hwnd;
    // Walks back until a sibling with WS_GROUP or the first sibling, and start keeps the last
    // window reached. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, start becomes B,
    // then A; the loop below visits A, B and C and stops at D.
    for (HWND prev = hwnd; prev && !(GetWindowLongW(prev, GWL_STYLE) & WS_GROUP);) {
        prev = GetWindow(prev, GW_HWNDPREV);
        if (prev)
            start = prev;
    }
    for (HWND h = start; h; h = GetWindow(h, GW_HWNDNEXT)) {
        // The start window usually carries WS_GROUP itself, so it must not end the loop.
        if (h != start && (GetWindowLongW(h, GWL_STYLE) & WS_GROUP))
            break;
        // Style bits below the type mask mean different things in other classes. Comparing the
        // class window procedure keeps BM_SETCHECK from reaching a sibling of another class whose
        // bits merely match.
        if (h != hwnd && ButtonTypeOf(h) == BS_AUTORADIOBUTTON && GetClassLongPtrW(h, GCLP_WNDPROC) ==
                                                                  GetClassLongPtrW(hwnd, GCLP_WNDPROC))
            SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The check changes through BM_SETCHECK, which does the range check and the redraw, and before
// BN_CLICKED, so a parent that asks for the state in its handler reads the new one.
void Click(HWND hwnd, ButtonState& s) {
    switch (ButtonTypeOf(hwnd)) {
        case BS_AUTOCHECKBOX: SendMessageW(hwnd, BM_SETCHECK, s.check ? BST_UNCHECKED : BST_CHECKED, 0); break;
        // Cycles unchecked, checked, indeterminate and back: 0, 1, 2, 0.
        case BS_AUTO3STATE: SendMessageW(hwnd, BM_SETCHECK, (s.check + 1) % 3, 0); break;
        case BS_AUTORADIOBUTTON:
            SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            UncheckGroup(hwnd);
            break;
        default: break;
    }
    Notify(hwnd, BN_CLICKED);
}

UINT ButtonTextFormat(DWORD style, bool centred) {
    UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so both bits are masked and compared as
    // one value. With neither set, the caller's default decides: centred for push buttons, left
    // for the rest.
    switch (style & BS_CENTER) {
        case BS_LEFT: format |= DT_LEFT; break;
        case BS_RIGHT: format |= DT_RIGHT; break;
        case BS_CENTER: format |= DT_CENTER; break;
        default: format |= centred ? DT_CENTER : DT_LEFT; break;
    }
    return format;
}

// Draws the caption in the area, aligned as the style says (BS_TOP, BS_BOTTOM, else centred
// vertically); returns where the text went.
RECT PaintText(HWND hwnd, HDC hdc, RECT area, DWORD style, bool centred, bool focusRect, bool focused) {
    std::u16string text = WindowText(hwnd);
    UINT format = ButtonTextFormat(style, centred);
    RECT measure = area;
    // An empty caption is measured as one space, so the returned rectangle still has a line's
    // height for the check box to align with.
    DrawTextW(hdc, text.empty() ? u" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &measure,
              format | DT_CALCRECT);
    int height = measure.bottom - measure.top;
    int width = std::min(measure.right - measure.left, area.right - area.left);
    int top = area.top + (area.bottom - area.top - height) / 2;
    // BS_VCENTER is BS_TOP and BS_BOTTOM together; both bits or neither leave the centred value. A
    // 16-pixel text in an area from 0 to 30 starts at 7.
    if ((style & BS_VCENTER) == BS_TOP)
        top = area.top;
    else if ((style & BS_VCENTER) == BS_BOTTOM)
        top = area.bottom - height;
    RECT placed{area.left, top, area.right, top + height};
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    RECT draw = placed;
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &draw, format);
    if (focusRect && focused && !text.empty()) {
        RECT focus{area.left, top, area.left + width, top + height};
        // The focus rectangle starts at the left edge and is moved to where the text was drawn.
        // For 40 pixels of text in an area 100 wide, it shifts by 30 when centred and by 60 when
        // right-aligned.
        if (format & DT_CENTER)
            OffsetRect(&focus, (area.right - area.left - width) / 2, 0);
        else if (format & DT_RIGHT)
            OffsetRect(&focus, area.right - area.left - width, 0);
        InflateRect(&focus, 1, 1);
        DrawFocusRect(hdc, &focus);
    }
    return placed;
}

// A BS_BITMAP or BS_ICON button shows its picture centred in place of the caption.
void PaintImage(HDC hdc, const RECT& face, HANDLE image, bool icon) {
    BITMAP bm;
    HBITMAP bitmap = static_cast<HBITMAP>(image);
    ICONINFO info;
    if (icon) {
        if (!GetIconInfo(static_cast<HICON>(image), &info))
            return;
        bitmap = info.hbmColor ? info.hbmColor : info.hbmMask;
    }
    if (GetObjectW(bitmap, sizeof bm, &bm)) {
        int x = face.left + (face.right - face.left - bm.bmWidth) / 2;
        int y = face.top + (face.bottom - face.top - bm.bmHeight) / 2;
        if (icon) {
            DrawIcon(hdc, x, y, static_cast<HICON>(image));
        } else {
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, bitmap);
            BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The old bitmap goes back first, so the button's image is no longer selected into a
            // DC when this returns.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    }
    // GetIconInfo creates new bitmaps that its caller must delete; without this each paint would
    // leak them. The icon itself is left alone.
    if (icon) {
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

// Serves both WM_PAINT and WM_PRINTCLIENT; for the latter wParam carries the DC to draw in.
// Owner-drawn, push-like and group box buttons each return early, and what remains is check boxes
// and radio buttons.
void ButtonPaint(HWND hwnd, ButtonState& s, WPARAM wParam) {
    PaintScope paint(hwnd, wParam, s.font);
    HDC hdc = paint.dc();
    if (!hdc)
        return;
    RECT r = paint.client();
    DWORD style = StyleOf(hwnd);
    DWORD type = style & BS_TYPEMASK;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The parent draws everything, so this leaves before the colour request and any background
    // fill.
    if (type == BS_OWNERDRAW) {
        UINT state = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        SendDrawItem(hwnd, ODT_BUTTON, 0, ODA_DRAWENTIRE, state, hdc, r, 0);
        return;
    }
    HBRUSH brush = ControlColors(hwnd, hdc, WM_CTLCOLORBTN);
    bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON ||
                    ((style & BS_PUSHLIKE) && (IsCheckKind(type) || IsRadioKind(type)));
    if (pushLike) {
        RECT face = r;
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(hdc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&face, -1, -1);
        }
        // DFCS_ADJUSTRECT shrinks face to the inside of the frame, which is the area the caption
        // or image then uses. BM_SETCHECK also stores a check on a plain push button, but the type
        // test keeps it from showing.
        UINT state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (s.pushed ? DFCS_PUSHED : 0) |
                     (s.check == BST_CHECKED && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON ? DFCS_CHECKED : 0);
        DrawFrameControl(hdc, &face, DFC_BUTTON, state);
        if (s.pushed)
            OffsetRect(&face, 1, 1);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        if ((style & (BS_BITMAP | BS_ICON)) && s.image)
            PaintImage(hdc, face, s.image, (style & BS_ICON) != 0);
        else
            PaintText(hwnd, hdc, face, style, true, false, false);
        // Measured from the whole client area rather than face, so the focus rectangle stays put
        // while the caption shifts by a pixel on a press.
        if (s.focused) {
            RECT focus = r;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(hdc, &focus);
        }
        return;
    }
    // A group box is a frame around its siblings: it paints its frame and the background of its
    // label only, never over the controls it holds.
    if (brush && type != BS_GROUPBOX)
        FillRect(hdc, &r, brush);
    if (type == BS_GROUPBOX) {
        std::u16string text = WindowText(hwnd);
        RECT measure{0, 0, 0, 0};
        DrawTextW(hdc, text.empty() ? u" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &measure,
                  DT_SINGLELINE | DT_CALCRECT);
        // The frame's top edge runs through the middle of the caption: with text 16 high, it
        // starts 8 pixels down.
        int half = (measure.bottom - measure.top) / 2;
        RECT frame{r.left, r.top + half, r.right, r.bottom};
        DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The label is filled after the frame is drawn, which cuts the gap in the line for the
            // caption. It is 4 pixels wider than the text, and the text starts 2 pixels in,
            // leaving 2 on each side.
            RECT label{r.left + 8, r.top, r.left + 8 + (measure.right - measure.left) + 4, r.top + 2 * half};
            if (brush)
                FillRect(hdc, &label, brush);
            label.left += 2;
            PaintText(hwnd, hdc, label, BS_LEFT, false, false, false);
        }
        return;
    }
    // Check boxes and radio buttons: the box (13 pixels at 96 dpi, the menu check's size at any
    // resolution) and the text beside it, the box level with the text's first line (last for
    // BS_BOTTOM), or centred.
    const int kBox = GetSystemMetrics(SM_CXMENUCHECK);
    // Scales with the box: 4 pixels beside a 13-pixel box, 8 beside a 26-pixel one.
    const int gap = MulDiv(4, kBox, 13);
    bool leftText = (style & BS_LEFTTEXT) != 0;
    RECT area = leftText ? RECT{r.left, r.top, r.right - kBox - gap, r.bottom} : RECT{r.left + kBox + gap, r.top, r.right, r.bottom};
    // The text is drawn first because the box's position depends on where it landed.
    RECT text = PaintText(hwnd, hdc, area, style, false, true, s.focused);
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    int line = tm.tmHeight;
    int top = r.top + (r.bottom - r.top - kBox) / 2;
    // Centres the box on one line of text. With a line height of 16 and a 13-pixel box, it sits 1
    // pixel below the top of the first line; for BS_BOTTOM and text ending at 48, it starts at 48
    // - 16 + 1 = 33.
    if ((style & BS_VCENTER) == BS_TOP)
        top = text.top + (line - kBox) / 2;
    else if ((style & BS_VCENTER) == BS_BOTTOM)
        top = text.bottom - line + (line - kBox) / 2;
    // Keeps the box inside the client area. The inner max is needed when the window is shorter
    // than the box, since std::clamp requires its upper bound not to be below the lower one.
    top = std::clamp<int>(top, r.top, std::max<int>(r.top, r.bottom - kBox));
    RECT box = leftText ? RECT{r.right - kBox, top, r.right, top + kBox} : RECT{r.left, top, r.left + kBox, top + kBox};
    UINT state = IsRadioKind(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if ((type == BS_3STATE || type == BS_AUTO3STATE) && s.check == BST_INDETERMINATE)
        state = DFCS_BUTTON3STATE | DFCS_CHECKED;
    else if (s.check == BST_CHECKED)
        state |= DFCS_CHECKED;
    if (s.pushed)
        state |= DFCS_PUSHED;
    if (!enabled)
        state |= DFCS_INACTIVE;
    DrawFrameControl(hdc, &box, DFC_BUTTON, state);
}

// Tells the dialog manager how to treat the button: which one is the default for Enter, which can
// become it, and which are radio buttons for the arrow keys. A group box answers as static.
LRESULT ButtonDialogCode(DWORD type) {
    switch (type) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_USERBUTTON:
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
    }
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = AttachState<ButtonState>(hwnd, msg);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (LRESULT r; FontAndTextMessage(hwnd, msg, wParam, lParam, s->font, &r))
        return r;
    switch (msg) {
        case WM_NCDESTROY:
            // The state is gone after this, so nothing below may use s.
            DetachState<ButtonState>(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_NCHITTEST:
            // Lets the mouse reach the sibling controls that lie beneath the group box.
            if (ButtonTypeOf(hwnd) == BS_GROUPBOX)
                return HTTRANSPARENT;
            break;
        case WM_GETDLGCODE: return ButtonDialogCode(ButtonTypeOf(hwnd));
        case WM_ENABLE: Redraw(hwnd); return 0;
        case WM_LBUTTONDBLCLK:
            // These kinds report the double click and start no press, so the release that follows
            // does nothing. For the others the second press counts as an ordinary one, and quick
            // clicking is not lost.
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY || ButtonTypeOf(hwnd) == BS_OWNERDRAW ||
                IsRadioKind(ButtonTypeOf(hwnd))) {
                Notify(hwnd, BN_DOUBLECLICKED);
                return 0;
            }
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            if (ButtonTypeOf(hwnd) == BS_GROUPBOX)
                return 0;
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            // With the capture, moves and the release arrive even when the pointer has left the
            // button.
            SetCapture(hwnd);
            s->mouseTracking = true;
            SetPushed(hwnd, *s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (s->mouseTracking) {
                RECT r;
                GetClientRect(hwnd, &r);
                // Dragging out lifts the button and dragging back presses it again. The signed
                // coordinate macros matter here, since positions left of or above the window are
                // negative under capture.
                SetPushed(hwnd, *s, PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->mouseTracking) {
                RECT r;
                GetClientRect(hwnd, &r);
                bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that
                // handler then finds no press to cancel. The button is also drawn up before Click
                // notifies the parent.
                s->mouseTracking = false;
                SetPushed(hwnd, *s, false);
                ReleaseCapture();
                if (inside)
                    Click(hwnd, *s);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // The capture was taken away in mid-press, so the press is cancelled without a click.
            if (s->mouseTracking) {
                s->mouseTracking = false;
                SetPushed(hwnd, *s, false);
            }
            return 0;
        case WM_KEYDOWN:
            // Bit 30 of lParam says the key was already down, so auto-repeat does not start a new
            // press. Space is also ignored while a mouse press is in progress.
            if (wParam == VK_SPACE && !s->mouseTracking && !(lParam & (1 << 30))) {
                s->spaceDown = true;
                SetPushed(hwnd, *s, true);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE && s->spaceDown) {
                s->spaceDown = false;
                SetPushed(hwnd, *s, false);
                Click(hwnd, *s);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == u' ')
                return 0;
            break;
        case WM_SETFOCUS:
            s->focused = true;
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
                Notify(hwnd, BN_SETFOCUS);
            Redraw(hwnd);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            // Losing the focus abandons a Space press, so its later release cannot click.
            s->spaceDown = false;
            // mouseTracking is still set here, so the WM_CAPTURECHANGED this causes ends the mouse
            // press.
            if (s->mouseTracking && GetCapture() == hwnd)
                ReleaseCapture();
            SetPushed(hwnd, *s, false);
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
                Notify(hwnd, BN_KILLFOCUS);
            Redraw(hwnd);
            return 0;
        case BM_GETCHECK: return static_cast<LRESULT>(s->check);
        case BM_SETCHECK: {
            DWORD type = ButtonTypeOf(hwnd);
            WPARAM check = wParam;
            // A two-state button takes indeterminate as checked, and values above 2 become
            // unchecked: 2 sent to a BS_AUTOCHECKBOX stores 1, and 7 stores 0. No notification is
            // sent, so a parent may set checks freely from its BN_CLICKED handler.
            if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                check = BST_CHECKED;
            if (check > BST_INDETERMINATE)
                check = BST_UNCHECKED;
            if (s->check != check) {
                s->check = check;
                Redraw(hwnd);
            }
            return 0;
        }
        case BM_GETSTATE:
            // The check takes the two low bits, with pushed (4) and focus (8) above them: a
            // checked button with the focus returns 9.
            return static_cast<LRESULT>(s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0));
        // Changes the look only and never clicks, though a BS_NOTIFY button still reports the
        // highlight.
        case BM_SETSTATE: SetPushed(hwnd, *s, wParam != 0); return 0;
        case BM_SETSTYLE: {
            DWORD style = StyleOf(hwnd);
            // Only the type bits are replaced; the rest of the style, such as WS_GROUP and
            // BS_NOTIFY, stays as it was.
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
            if (lParam)
                Redraw(hwnd);
            return 0;
        }
        case BM_CLICK:
            // Goes straight to Click without the pressed look or a change of focus; a disabled
            // button ignores it.
            if (IsWindowEnabled(hwnd))
                Click(hwnd, *s);
            return 0;
        case BM_SETIMAGE: {
            HANDLE old = std::exchange(s->image, reinterpret_cast<HANDLE>(lParam));
            Redraw(hwnd);
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
        // Claims the background as erased, since ButtonPaint lays down the background it needs;
        // erasing here as well would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: ButtonPaint(hwnd, *s, wParam); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::controls
