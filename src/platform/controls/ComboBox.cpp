// The COMBOBOX class: a selection field or an edit (the combo box's first child, id 1001)
// with a list, either always shown (CBS_SIMPLE) or dropped as a pop-up under the control
// (above it when the work area has no room below). The dropped list takes no activation and
// holds the mouse capture, so a press anywhere else closes it.
//
// Closing by Esc or by a press elsewhere puts the selection back to the one before the drop,
// then sends CBN_SELENDCANCEL while the list still shows, CBN_CLOSEUP once it is gone, and
// last sets the edit's text to the selection as it then stands. Enter or a click on an item
// sends CBN_SELENDOK instead. Hovering over the dropped list moves the selection and sends
// CBN_SELCHANGE. A selection moved while no list is dropped (keys or the wheel on a closed box,
// a click in a simple box's list) is chosen at once: CBN_SELENDOK, then CBN_SELCHANGE.

#include "platform/controls/ComboBox.h"

#include "platform/controls/ControlCommon.h"
#include "platform/controls/ListBox.h"

namespace platform::controls {
namespace {

// SendMessageW-based forwarding needs no ids; WM_COMMAND tells the edit and the list apart by
// window handle, not by these numbers.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;  // the list part of a simple combo box
// Window property set on the edit in Create and read back by ComboOfEdit, so that code holding
// only the edit's handle can reach the combo box.
constexpr const char16_t* kComboProp = u"Quillora.ComboBox";

// State of one combo box, shared by ComboBoxProc and, through the list's host window, by
// ComboListProc. The edit stays null for CBS_DROPDOWNLIST, and the list is null before Create and
// again after WM_DESTROY, so code that can run at those times tests them first.
struct ComboState {
    HWND edit = nullptr;
    HWND list = nullptr;
    HFONT font = nullptr;
    bool dropped = false;
    // Set while CloseUp runs its first notification and lets go of the capture. It stops a second
    // CloseUp from starting inside the first, for instance from a focus change made by the
    // parent's handler.
    bool closing = false;
    // True while UpdateEditText writes to the edit; the EN_UPDATE and EN_CHANGE that arrive
    // meanwhile are not passed on.
    bool settingText = false;
    // WS_VSCROLL and WS_HSCROLL as given for the combo box, taken off it in WM_NCCREATE and handed
    // to the list in Create.
    DWORD listScrollStyles = 0;
    bool scrolling = false;  // the dropped list's own scroll bar has the mouse
    // Recorded by Drop and put back by a cancelling CloseUp; -1 means that nothing was selected.
    int selectionBeforeDrop = -1;
    // The largest number of rows a dropped list shows at once; a shorter list is dropped only as
    // high as its items need.
    int minVisible = 30;
    // A lower bound in pixels: the list is never dropped narrower than the combo box, so 0 simply
    // means the box's own width.
    int droppedWidth = 0;
    int fieldHeight = 0;  // 0: from the font
    bool extendedUi = false;
    // True while the focus is on the combo box or on its edit, which count as one control for the
    // parent.
    bool focused = false;
    bool buttonPressed = false;
    RECT droppedRect{};
};

// The low two bits hold a number, not two flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Compare the result for equality, since a bit test for CBS_DROPDOWN would
// also match CBS_DROPDOWNLIST.
DWORD KindOf(HWND hwnd) {
    return StyleOf(hwnd) & 3;
}
bool IsDropDown(HWND hwnd) {
    return KindOf(hwnd) == CBS_DROPDOWN || KindOf(hwnd) == CBS_DROPDOWNLIST;
}

// Height of the field without the frame around it. With a font line of 16 and no height set this
// gives 18; FitHeight then makes the window 24 high, and the two-pixel edge at top and bottom
// leaves an item rectangle of 20.
int FieldHeight(const ComboState& s) {
    return s.fieldHeight ? s.fieldHeight : FontLineHeight(s.font) + 2;
}

// The field (edit or selection) and the button, in client coordinates, inside the sunken edge.
RECT ButtonRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    // A simple box has no button. The empty rectangle at the right edge contains no point, so hit
    // tests against it fail.
    if (!IsDropDown(hwnd))
        return {r.right, r.top, r.right, r.top};
    InflateRect(&r, -2, -2);
    // The maximum keeps the button inside the edge when the box is narrower than a scroll bar. For
    // a client width of 120 and a scroll bar width of 17, the button runs from 101 to 118 and the
    // field from 2 to 101.
    return {std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL)), r.top, r.right, r.bottom};
}

RECT ComboBoxItemRect(HWND hwnd, const ComboState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The field of a simple box spans the full width at the top, cut off at the bottom of a box
    // that is too low for it; ComboBoxLayout gives what remains below to the list.
    if (!IsDropDown(hwnd))
        return {r.left, r.top, r.right, std::min<LONG>(r.bottom, FieldHeight(s) + 4)};
    InflateRect(&r, -2, -2);
    r.right = ButtonRect(hwnd).left;
    return r;
}

// The list holds the only record of the selection. LB_GETCURSEL answers LB_ERR, which is -1, when
// nothing is selected, so "no list" and "no selection" look the same to callers.
int CurrentSelection(const ComboState& s) {
    return s.list ? static_cast<int>(SendMessageW(s.list, LB_GETCURSEL, 0, 0)) : -1;
}

// Gives an empty string for a negative index and for one the list rejects, so callers can pass
// CurrentSelection straight in.
std::u16string ItemText(const ComboState& s, int index) {
    if (index < 0)
        return {};
    LRESULT n = SendMessageW(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0)
        return {};
    // LB_GETTEXTLEN does not count the terminator but LB_GETTEXT writes one, hence the extra
    // character, which is trimmed off again below.
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    SendMessageW(s.list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Selects the whole text of the edit with the caret at its start, so that a text wider than the
// box shows its beginning.
void SelectAllFromStart(HWND edit) {
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(GetWindowTextLengthW(edit)), 0);
}

// A box the focus left shows the beginning of its text, whatever the user scrolled to.
void ShowStart(HWND edit) {
    if (edit)
        SendMessageW(edit, EM_SETSEL, 0, 0);
}

// The edit shows the selection's text, all of it selected; the user did not edit it, so the
// parent hears no CBN_EDITCHANGE.
void UpdateEditText(HWND hwnd, ComboState& s) {
    if (s.edit) {
        std::u16string text = ItemText(s, CurrentSelection(s));
        // The edit sends its change notifications from within the WM_SETTEXT call, so the flag
        // must be up before the call and can come down right after it.
        s.settingText = true;
        SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SelectAllFromStart(s.edit);
        s.settingText = false;
    } else {
        // Without an edit the field is drawn by PaintField, which reads the selection afresh, so a
        // repaint is enough.
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// Follows each selection change the user makes, whether reported by the list as LBN_SELCHANGE or
// found by ComboListProc under the mouse. The field is updated first, so that a parent reading the
// text in its handler finds the new item. While the list is dropped CBN_SELENDOK is left to
// CloseUp, as the choice can still be cancelled.
void SelectionChanged(HWND hwnd, ComboState& s) {
    UpdateEditText(hwnd, s);
    if (!s.dropped) {
        Notify(hwnd, CBN_SELENDOK);
        // The parent's handler may destroy the combo box, and the state goes with it at
        // WM_NCDESTROY; neither may be touched after that.
        if (!IsWindow(hwnd))
            return;
    }
    Notify(hwnd, CBN_SELCHANGE);
}

// A drop-down combo box is as high as its field; its list drops below.
void FitHeight(HWND hwnd, const ComboState& s) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // The 6 pixels are the two-pixel edge at top and bottom plus 2 of room around the field. A
    // change of size brings WM_SIZE and so a new layout; callers still call ComboBoxLayout
    // themselves because an unchanged height brings none.
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, FieldHeight(s) + 6, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ComboBoxLayout(HWND hwnd, ComboState& s) {
    RECT item = ComboBoxItemRect(hwnd, s);
    if (s.edit)
        MoveWindow(s.edit, item.left, item.top, item.right - item.left, item.bottom - item.top, TRUE);
    // Only a simple box's list is placed here. A dropped list is a pop-up in screen coordinates,
    // and Drop places it each time.
    if (s.list && !IsDropDown(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        MoveWindow(s.list, 0, item.bottom, client.right, std::max<LONG>(client.bottom - item.bottom, 0), TRUE);
    }
}

void Drop(HWND hwnd, ComboState& s) {
    if (s.dropped || !IsDropDown(hwnd) || !s.list)
        return;
    // Sent before anything is measured, because parents often fill the list in this handler. The
    // selection, the item count and the box's position are all read afterwards and so take in what
    // the handler did.
    Notify(hwnd, CBN_DROPDOWN);
    // The handler may have destroyed the box or dropped the list itself with CB_SHOWDROPDOWN; in
    // both cases nothing is left to do.
    if (!IsWindow(hwnd) || s.dropped)
        return;
    s.selectionBeforeDrop = CurrentSelection(s);
    RECT combo;
    GetWindowRect(hwnd, &combo);
    int count = static_cast<int>(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
    // An empty list still gets one row, so that something is seen to drop. With the default limit
    // of 30, 5 items give 5 rows and 200 items give 30.
    int rows = std::clamp(count, 1, std::max(s.minVisible, 1));
    int height = ListRowsHeight(s.list, rows) + 2;  // the list's border
    int width = std::max<int>(s.droppedWidth, combo.right - combo.left);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int y = combo.bottom;
    // The list goes above only if it does not fit below and does fit above. With a work area from
    // 0 to 1000, a box from 960 to 984 and a height of 200, the bottom would be at 1184, so the
    // list starts at 760. If neither side has room it stays below.
    if (y + height > work.bottom && combo.top - height >= work.top)
        y = combo.top - height;
    s.droppedRect = {combo.left, y, combo.left + width, y + height};
    // Shown without activation, so the focus stays on the combo box or its edit and the keys go on
    // arriving there.
    SetWindowPos(s.list, HWND_TOPMOST, combo.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.dropped = true;
    int current = CurrentSelection(s);
    // Scrolls the selection into view as the last visible row: item 40 with 30 rows puts item 11
    // on top, while item 5 leaves the top at 0.
    if (current >= 0)
        SendMessageW(s.list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, current - rows + 1)), 0);
    // From here on all mouse input of the thread goes to ComboListProc, even the release of the
    // press that opened the list. The flag dropped is already set, as ComboListProc ignores the
    // mouse without it.
    SetCapture(s.list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The one way a dropped list closes, with ok telling a choice from a cancel. It does nothing when
// no list is dropped, so focus and enable changes can call it without asking first.
void CloseUp(HWND hwnd, ComboState& s, bool ok) {
    if (!s.dropped || s.closing)
        return;
    s.closing = true;
    // Put back without an LBN_SELCHANGE, so the parent hears of the cancel alone and already finds
    // the old selection in its handler.
    if (!ok && CurrentSelection(s) != s.selectionBeforeDrop)
        ListSelectQuietly(s.list, s.selectionBeforeDrop);
    Notify(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(hwnd))
        return;
    // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED to the
    // list at once and that handler closes a list that still counts as dropped.
    s.dropped = false;
    if (GetCapture() == s.list)
        ReleaseCapture();
    ShowWindow(s.list, SW_HIDE);
    // The list is hidden and the state is whole again before CBN_CLOSEUP goes out, so the handler
    // may drop the list anew.
    s.closing = false;
    s.buttonPressed = false;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, CBN_CLOSEUP);
    // Read after the handler, so a selection the parent changed in CBN_CLOSEUP is the one shown.
    if (IsWindow(hwnd))
        UpdateEditText(hwnd, s);
}

// Closing by F4 or Alt with an arrow accepts the selection, unlike Esc.
void Toggle(HWND hwnd, ComboState& s) {
    if (s.dropped)
        CloseUp(hwnd, s, true);
    else
        Drop(hwnd, s);
}

// Keys for the combo box, pressed on it or on its edit. True when taken.
bool Key(HWND hwnd, ComboState& s, WPARAM vk, bool alt) {
    if (vk == VK_F4 || (alt && (vk == VK_UP || vk == VK_DOWN))) {
        Toggle(hwnd, s);
        return true;
    }
    // Enter and Esc are taken only while the list is dropped; otherwise they are left to the
    // caller, so a dialog can still act on them.
    if (s.dropped && vk == VK_RETURN) {
        CloseUp(hwnd, s, true);
        return true;
    }
    if (s.dropped && vk == VK_ESCAPE) {
        CloseUp(hwnd, s, false);
        return true;
    }
    // With the extended interface the Down key opens a closed list where it would otherwise step
    // to the next item.
    if (vk == VK_DOWN && s.extendedUi && !s.dropped && IsDropDown(hwnd)) {
        Drop(hwnd, s);
        return true;
    }
    // Home and End move the caret when there is an edit, so they reach the list only without one.
    // The other four keys mean nothing to a one-line edit and always go to the list.
    bool navigation = vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
                      ((vk == VK_HOME || vk == VK_END) && !s.edit);
    if (navigation && s.list) {
        // The list works out the new selection itself; its LBN_SELCHANGE comes back through
        // WM_COMMAND to SelectionChanged.
        SendMessageW(s.list, WM_KEYDOWN, vk, 0);
        return true;
    }
    return false;
}

void PaintField(HWND hwnd, ComboState& s, WPARAM wParam) {
    PaintScope paint(hwnd, wParam, s.font);
    HDC hdc = paint.dc();
    if (!hdc)
        return;
    RECT client = paint.client();
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (IsDropDown(hwnd)) {
        RECT edge = client;
        DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
        RECT button = ButtonRect(hwnd);
        DrawFrameControl(hdc, &button, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (s.buttonPressed || s.dropped ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    }
    // The edit is a child window that covers the field and paints itself.
    if (s.edit)
        return;
    RECT item = ComboBoxItemRect(hwnd, s);
    HBRUSH brush = ControlColors(hwnd, hdc, WM_CTLCOLORLISTBOX);
    int current = CurrentSelection(s);
    // While the list is dropped the highlight is shown there, on the item under the mouse, and not
    // in the field as well.
    bool highlight = s.focused && !s.dropped;
    DWORD style = StyleOf(hwnd);
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        if (brush)
            FillRect(hdc, &item, brush);
        ULONG_PTR data = current >= 0 ? static_cast<ULONG_PTR>(SendMessageW(s.list, LB_GETITEMDATA, static_cast<WPARAM>(current), 0)) : 0;
        UINT state = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        // With no selection the item number is -1, which the parent sees as 0xFFFFFFFF, and the
        // item data is 0. The parent's drawing code has to cope with that.
        SendDrawItem(hwnd, ODT_COMBOBOX, static_cast<UINT>(current), ODA_DRAWENTIRE, state, hdc, item, data);
        return;
    }
    RECT inner = item;
    InflateRect(&inner, -1, -1);
    if (brush)
        FillRect(hdc, &item, brush);
    // ControlColors comes first because it lets the parent set the colours of this device context;
    // the highlight and disabled colours must be set after it to win.
    if (highlight) {
        FillRect(hdc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    SetBkMode(hdc, TRANSPARENT);
    std::u16string text = ItemText(s, current);
    RECT textRect{inner.left + 1, inner.top, inner.right, inner.bottom};
    // DT_NOPREFIX shows an ampersand in an item as it is, instead of underlining the next letter.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (highlight)
        DrawFocusRect(hdc, &inner);
}

LRESULT Create(HWND hwnd, ComboState& s) {
    DWORD style = StyleOf(hwnd);
    // LBS_NOTIFY makes the list report selection changes and double clicks, on which WM_COMMAND
    // depends. The CBS_ styles for sorting, strings and scrolling have other bit values than their
    // LBS_ counterparts and are translated one by one.
    DWORD listStyle = LBS_COMBOBOX | LBS_NOTIFY | s.listScrollStyles | WS_BORDER |
                      (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) |  // the same bits
                      ((style & CBS_SORT) ? LBS_SORT : 0) | ((style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) |
                      ((style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0) |
                      ((style & CBS_NOINTEGRALHEIGHT) ? LBS_NOINTEGRALHEIGHT : 0);
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
    if (IsDropDown(hwnd)) {
        // A pop-up's id would be a menu: the dropped list has none.
        s.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"ComboLBox", u"",
                                 WS_POPUP | listStyle, 0, 0, 10, 10, hwnd, nullptr, instance, nullptr);
    } else {
        s.list = CreateWindowExW(0, u"ComboLBox", u"", WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 10, 10, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kListId)), instance, nullptr);
    }
    // Returning -1 from WM_CREATE makes the creation of the whole combo box fail.
    if (!s.list)
        return -1;
    // ComboListProc finds the combo box through this host. Messages sent while the list is being
    // created come before it and are handled as for a plain list box.
    SetListHost(s.list, hwnd);
    if (KindOf(hwnd) != CBS_DROPDOWNLIST) {
        // Made after the list, so it is the combo box's first child.
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (IsDropDown(hwnd) ? 0 : WS_BORDER) |
                          ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0) |
                          ((style & CBS_OEMCONVERT) ? ES_OEMCONVERT : 0);
        s.edit = CreateWindowExW(0, u"Edit", u"", editStyle, 0, 0, 10, 10, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kEditId)), instance, nullptr);
        if (!s.edit)
            return -1;
        SetPropW(s.edit, kComboProp, hwnd);
    }
    if (IsDropDown(hwnd))
        FitHeight(hwnd, s);
    ComboBoxLayout(hwnd, s);
    return 0;
}

}  // namespace

HWND ComboOfEdit(HWND edit) {
    return static_cast<HWND>(GetPropW(edit, kComboProp));
}

// Entry for keys pressed in the edit. Bit 29 of the key data is set while Alt is held, which lets
// Key tell Alt+Down from Down.
bool ComboEditKey(HWND combo, WPARAM vk, LPARAM keyData) {
    auto* s = StateOf<ComboState>(combo);
    return s && Key(combo, *s, vk, (keyData >> 29) & 1);
}

LRESULT ComboEditDialogCode(HWND combo, LPARAM lParam) {
    auto* s = StateOf<ComboState>(combo);
    auto* msg = reinterpret_cast<const MSG*>(lParam);
    // In a dialog, Enter and Esc would go to the default and Cancel buttons. Asking for them while
    // the list is dropped makes them close the list; once it is closed the dialog has them back.
    if (s && s->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return DLGC_WANTMESSAGE;
    return 0;
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = AttachState<ComboState>(hwnd, msg);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_NCCREATE: {
            // The scroll bar styles are the list's; the combo box itself shows none.
            // So is the client edge: the combo box draws its own sunken edge.
            DWORD style = StyleOf(hwnd);
            s->listScrollStyles = style & (WS_VSCROLL | WS_HSCROLL);
            if (s->listScrollStyles)
                SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
            if (DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)); ex & WS_EX_CLIENTEDGE)
                SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(ex & ~WS_EX_CLIENTEDGE));
            break;
        }
        case WM_CREATE: return Create(hwnd, *s);
        case WM_DESTROY:
            // The list pointer is cleared just below, so that late messages find no list.
            if (s->list && IsDropDown(hwnd))
                DestroyWindow(s->list);  // a pop-up: not among the children
            s->list = nullptr;
            return 0;
        case WM_NCDESTROY:
            DetachState<ComboState>(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_SIZE: ComboBoxLayout(hwnd, *s); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | ComboEditDialogCode(hwnd, lParam);
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            if (s->edit)
                SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
            if (s->list)
                SendMessageW(s->list, WM_SETFONT, wParam, lParam);
            if (IsDropDown(hwnd)) {
                FitHeight(hwnd, *s);
            }
            ComboBoxLayout(hwnd, *s);
            if (LOWORD(static_cast<DWORD_PTR>(lParam)))
                Redraw(hwnd);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT:
            if (s->edit)
                return SendMessageW(s->edit, WM_SETTEXT, wParam, lParam);
            {
                // A drop-down list can only show one of its items.
                auto* text = reinterpret_cast<const char16_t*>(lParam);
                // A start index of -1 searches the whole list from its first item. Text that
                // matches no item, or null text, leaves the selection alone and gives CB_ERR.
                LRESULT found = text ? SendMessageW(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam) : -1;
                if (found < 0)
                    return CB_ERR;
                ListSelectQuietly(s->list, static_cast<int>(found));
                Redraw(hwnd);
                return TRUE;
            }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            if (s->edit)
                return SendMessageW(s->edit, msg, wParam, lParam);
            std::u16string text = ItemText(*s, CurrentSelection(*s));
            if (msg == WM_GETTEXTLENGTH)
                return static_cast<LRESULT>(text.size());
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            // The buffer size in wParam counts the terminator. A text of 9 characters and a size
            // of 5 copies 4 characters, ends them with a zero and returns 4.
            std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            std::copy_n(text.begin(), n, buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_SETFOCUS:
            s->focused = true;
            if (s->edit) {
                // An edit passes on its own EN_SETFOCUS, from which CBN_SETFOCUS is sent;
                // notifying here too would tell the parent twice.
                SetFocus(s->edit);
                SelectAllFromStart(s->edit);
            } else {
                Redraw(hwnd);
                Notify(hwnd, CBN_SETFOCUS);
            }
            return 0;
        case WM_KILLFOCUS:
            if (s->edit && reinterpret_cast<HWND>(wParam) == s->edit)
                return 0;  // into its own edit
            s->focused = false;
            CloseUp(hwnd, *s, false);
            ShowStart(s->edit);
            if (!s->edit) {
                Redraw(hwnd);
                Notify(hwnd, CBN_KILLFOCUS);
            }
            return 0;
        case WM_ENABLE:
            if (s->edit)
                EnableWindow(s->edit, wParam != 0);
            // A disabled box can't keep a list open with the mouse captured, so the list is closed
            // as a cancel.
            if (!wParam)
                CloseUp(hwnd, *s, false);
            Redraw(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT button = ButtonRect(hwnd);
            if (GetFocus() != hwnd && GetFocus() != s->edit)
                SetFocus(hwnd);
            // Without an edit the whole field acts as the button; with one, only the button itself
            // does.
            if (IsDropDown(hwnd) && (PtInRect(&button, p) || !s->edit)) {
                s->buttonPressed = true;
                Toggle(hwnd, *s);
            }
            return 0;
        }
        case WM_LBUTTONUP: s->buttonPressed = false; Redraw(hwnd); return 0;
        case WM_KEYDOWN:
            if (Key(hwnd, *s, wParam, false))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            // Only Alt+Up and Alt+Down are taken. Other system keys, Alt+F4 among them, go on to
            // the default handling.
            if ((wParam == VK_UP || wParam == VK_DOWN) && Key(hwnd, *s, wParam, true))
                return 0;
            break;
        case WM_CHAR:
            // Control characters such as Enter, Esc and Tab, all below 0x20, are not passed to the
            // list's letter search.
            if (!s->edit && s->list && wParam >= 0x20) {
                SendMessageW(s->list, WM_CHAR, wParam, lParam);  // a letter steps to the next item with it
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            if (!s->dropped && s->list) {
                // Only the sign of the wheel movement counts: each message moves the selection by
                // one item, as an arrow key would.
                SendMessageW(s->list, WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN, 0);
                return 0;
            }
            break;
        case WM_COMMAND: {
            auto from = reinterpret_cast<HWND>(lParam);
            WORD code = HIWORD(wParam);
            // Commands from menus and accelerators carry a null lParam, and the list is null after
            // WM_DESTROY; without the second test the two would match. The same holds for the edit
            // below.
            if (from == s->list && s->list) {
                switch (code) {
                    case LBN_SELCHANGE: SelectionChanged(hwnd, *s); break;
                    case LBN_DBLCLK: Notify(hwnd, CBN_DBLCLK); break;
                    case LBN_ERRSPACE: Notify(hwnd, CBN_ERRSPACE); break;
                    default: break;
                }
                return 0;
            }
            if (from == s->edit && s->edit) {
                switch (code) {
                    case EN_CHANGE:
                        if (!s->settingText)
                            Notify(hwnd, CBN_EDITCHANGE);
                        break;
                    case EN_UPDATE:
                        if (!s->settingText)
                            Notify(hwnd, CBN_EDITUPDATE);
                        break;
                    case EN_SETFOCUS:
                        s->focused = true;
                        Notify(hwnd, CBN_SETFOCUS);
                        break;
                    case EN_KILLFOCUS:
                        // Focus going to the combo box itself has not left the control, since
                        // WM_SETFOCUS hands it straight back to the edit.
                        if (GetFocus() != hwnd) {
                            s->focused = false;
                            CloseUp(hwnd, *s, false);
                            ShowStart(s->edit);
                            Notify(hwnd, CBN_KILLFOCUS);
                        }
                        break;
                    default: break;
                }
                return 0;
            }
            break;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            // The children's colours come from the combo box's parent.
            if (HWND parent = NotifyTarget(hwnd))
                if (LRESULT brush = SendMessageW(parent, msg, wParam, lParam))
                    return brush;
            break;
        // Claims the background as erased, because PaintField fills the field itself and an erase
        // beforehand would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: PaintField(hwnd, *s, wParam); return 0;

        // Most item messages are passed straight to the list. Its results can be returned
        // unchanged, because LB_ERR and LB_ERRSPACE have the same values as CB_ERR and
        // CB_ERRSPACE.
        case CB_ADDSTRING: return SendMessageW(s->list, LB_ADDSTRING, wParam, lParam);
        case CB_INSERTSTRING: return SendMessageW(s->list, LB_INSERTSTRING, wParam, lParam);
        case CB_DELETESTRING: return SendMessageW(s->list, LB_DELETESTRING, wParam, lParam);
        case CB_RESETCONTENT:
            SendMessageW(s->list, LB_RESETCONTENT, 0, 0);
            if (s->edit)
                SendMessageW(s->edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
            Redraw(hwnd);
            return CB_OKAY;
        case CB_INITSTORAGE: return SendMessageW(s->list, LB_INITSTORAGE, wParam, lParam);
        case CB_GETCOUNT: return SendMessageW(s->list, LB_GETCOUNT, 0, 0);
        case CB_GETCURSEL: return CurrentSelection(*s);
        case CB_SETCURSEL: {
            LRESULT r = SendMessageW(s->list, LB_SETCURSEL, wParam, 0);
            // Done whatever the result, so that an index of -1, which clears the selection, also
            // empties the edit.
            UpdateEditText(hwnd, *s);
            return r;
        }
        case CB_SELECTSTRING: {
            LRESULT r = SendMessageW(s->list, LB_SELECTSTRING, wParam, lParam);
            if (r >= 0)
                UpdateEditText(hwnd, *s);
            return r;
        }
        case CB_GETLBTEXT: return SendMessageW(s->list, LB_GETTEXT, wParam, lParam);
        case CB_GETLBTEXTLEN: return SendMessageW(s->list, LB_GETTEXTLEN, wParam, lParam);
        case CB_GETITEMDATA: return SendMessageW(s->list, LB_GETITEMDATA, wParam, lParam);
        case CB_SETITEMDATA: return SendMessageW(s->list, LB_SETITEMDATA, wParam, lParam);
        case CB_FINDSTRING: return SendMessageW(s->list, LB_FINDSTRING, wParam, lParam);
        case CB_FINDSTRINGEXACT: return SendMessageW(s->list, LB_FINDSTRINGEXACT, wParam, lParam);
        case CB_GETTOPINDEX: return SendMessageW(s->list, LB_GETTOPINDEX, 0, 0);
        case CB_SETTOPINDEX: return SendMessageW(s->list, LB_SETTOPINDEX, wParam, 0);
        case CB_SETITEMHEIGHT:
            // An index of -1 means the field rather than the list's items. A height of 0 goes back
            // to the height taken from the font.
            if (static_cast<LONG>(wParam) == -1) {
                s->fieldHeight = LOWORD(static_cast<DWORD_PTR>(lParam));
                if (IsDropDown(hwnd)) {
                    FitHeight(hwnd, *s);
                }
                ComboBoxLayout(hwnd, *s);
                return CB_OKAY;
            }
            return SendMessageW(s->list, LB_SETITEMHEIGHT, wParam, lParam);
        case CB_GETITEMHEIGHT:
            if (static_cast<LONG>(wParam) == -1)
                return FieldHeight(*s);
            return SendMessageW(s->list, LB_GETITEMHEIGHT, wParam, 0);
        case CB_SHOWDROPDOWN:
            if (wParam)
                Drop(hwnd, *s);
            else
                CloseUp(hwnd, *s, false);
            return TRUE;
        case CB_GETDROPPEDSTATE: return s->dropped;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam) {
                RECT r;
                GetWindowRect(hwnd, &r);
                if (IsDropDown(hwnd)) {
                    int width = std::max<int>(s->droppedWidth, r.right - r.left);
                    int rows = std::clamp(static_cast<int>(SendMessageW(s->list, LB_GETCOUNT, 0, 0)), 1, s->minVisible);
                    r.right = r.left + width;
                    r.bottom += ListRowsHeight(s->list, rows) + 2;
                }
                *reinterpret_cast<RECT*>(lParam) = r;
            }
            return TRUE;
        case CB_SETDROPPEDWIDTH: s->droppedWidth = static_cast<int>(wParam); return s->droppedWidth;
        case CB_GETDROPPEDWIDTH: {
            RECT r;
            GetWindowRect(hwnd, &r);
            // Matches the width Drop uses: with a set width of 80 a box 120 wide reports 120, and
            // with 200 it reports 200.
            return std::max<int>(s->droppedWidth, r.right - r.left);
        }
        case CB_SETMINVISIBLE:
            // Refusing zero and negative values keeps the limit at 1 or more, which the clamp in
            // CB_GETDROPPEDCONTROLRECT needs, as its lower bound is 1.
            if (static_cast<int>(wParam) <= 0)
                return FALSE;
            s->minVisible = static_cast<int>(wParam);
            return TRUE;
        case CB_GETMINVISIBLE: return s->minVisible;
        case CB_SETEXTENDEDUI: s->extendedUi = wParam != 0; return CB_OKAY;
        case CB_GETEXTENDEDUI: return s->extendedUi;
        case CB_LIMITTEXT: return s->edit ? SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0) : CB_ERR;
        case CB_GETEDITSEL: return s->edit ? SendMessageW(s->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!s->edit)
                return CB_ERR;
            // The casts to SHORT keep the sign, so that 0xFFFF arrives as -1. A start of 0 with an
            // end of -1 thus selects the whole text, where 65535 would be taken as a position.
            SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)))),
                         static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))));
            return TRUE;
        case CB_GETCOMBOBOXINFO: {
            auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
            if (!info)
                return FALSE;
            info->rcItem = ComboBoxItemRect(hwnd, *s);
            info->rcButton = ButtonRect(hwnd);
            info->stateButton = IsDropDown(hwnd) ? (s->dropped ? STATE_SYSTEM_PRESSED : 0) : STATE_SYSTEM_INVISIBLE;
            info->hwndCombo = hwnd;
            info->hwndItem = s->edit;
            info->hwndList = s->list;
            return TRUE;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The combo box's list: a plain list box, except that while it is dropped the mouse belongs
// to it (under capture) and it never takes the activation or the focus.
LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND combo = ListHost(hwnd);
    auto* cs = combo ? StateOf<ComboState>(combo) : nullptr;
    // The list of a simple box is an ordinary child and needs none of the handling below.
    if (!cs || !IsDropDown(combo))
        return ListBoxProc(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_SETFOCUS: return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP: {
            if (!cs->dropped)
                return 0;
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client;
            GetClientRect(hwnd, &client);
            // Under capture the coordinates stay relative to the list's client area wherever the
            // mouse is, so points outside it, even negative ones, do arrive here.
            bool inside = PtInRect(&client, p) != FALSE;
            if (msg == WM_LBUTTONDOWN && !inside) {
                // Is the press on the list's own border or scroll bar? Then it is the list's.
                POINT screen = p;
                ClientToScreen(hwnd, &screen);
                RECT window;
                GetWindowRect(hwnd, &window);
                if (!PtInRect(&window, screen)) {
                    // The press ends here and does not reach the window under it. A press on the
                    // combo box's own button therefore closes the list and does not drop it again.
                    CloseUp(combo, *cs, false);
                    return 0;
                }
                // The capture turns a press on the scroll bar into a client message, so it is
                // hit-tested and sent again as a non-client press. The scroll bar then takes the
                // capture for itself, and the flag keeps WM_CAPTURECHANGED from closing the list
                // over that.
                cs->scrolling = true;
                LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
                if (!IsWindow(hwnd))
                    return 0;
                cs->scrolling = false;
                // Scrolling gave the capture away; without it a press elsewhere would no longer
                // close the list.
                if (cs->dropped)
                    SetCapture(hwnd);
                return 0;
            }
            int index = inside ? ListItemAt(hwnd, p) : -1;
            // Movement within the same item changes nothing and so notifies nobody.
            if (index >= 0 && ListSelectQuietly(hwnd, index))
                SelectionChanged(combo, *cs);
            // Releasing outside the items keeps the list open. This is what happens when the press
            // that dropped the list is released over the combo box.
            if (msg == WM_LBUTTONUP && index >= 0)
                CloseUp(combo, *cs, true);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // The capture went to another window, so presses elsewhere would go unseen and the
            // list closes as a cancel. Losing it through CloseUp, to the scroll bar or back to the
            // list itself does not count.
            if (cs->dropped && !cs->closing && !cs->scrolling && reinterpret_cast<HWND>(lParam) != hwnd)
                CloseUp(combo, *cs, false);
            return 0;
    }
    return ListBoxProc(hwnd, msg, wParam, lParam);
}

// Goes through the window message, so the answer comes from the window's own procedure and its
// state stays private to this code.
BOOL GetComboBoxInfoImpl(HWND combo, COMBOBOXINFO* info) {
    return static_cast<BOOL>(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}

}  // namespace platform::controls

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
    return platform::controls::GetComboBoxInfoImpl(combo, info);
}
