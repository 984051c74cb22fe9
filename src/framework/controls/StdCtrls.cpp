/*
 * Wraps the standard Windows controls (edit, combo box, buttons, list box, scroll bar, static
 * text) and a self-painted group box as components. FillCreateParams turns a control's fields into
 * window styles, and ControlProc turns the window's messages and the CN_ and CM_ messages into
 * calls such as Click and Change. A property that is fixed when a window is made is changed by
 * storing the field and making the window again. Combo and list boxes keep their rows in the
 * window while it exists: WM_DESTROY copies them into a string list and WM_CREATE puts them back.
 * The tables at the end publish the properties and classes, which RegisterStdControls makes known
 * to the framework.
 */
#include "framework/controls/StdCtrls.h"

#include <algorithm>
#include <utility>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/Memory.h"
#include "framework/graphics/Resample.h"
#include "framework/SysUtils.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/ServicePorts.h"

namespace {

// Sets a property the control's window is made with: the window is made again when it changes.
template <typename T>
void SetWindowProperty(TWinControl& control, T& field, T value) {
    if (field == value)
        return;
    // The field has to hold the new value before the window is made again, because
    // FillCreateParams reads it to choose the style bits.
    field = value;
    control.RecreateWindow();
}

// These hold a system colour index together with a flag, not an RGB value, so they have to go
// through ResolveColor before a plain GDI call can use them.
constexpr TColor kHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor kHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor kBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;

// Shared by the whole program and null until SetUiScaler runs; UiScaled then returns sizes
// unchanged.
int (*g_uiScaler)(int) = nullptr;

// Measures with the control's font on a screen context: (width, height) of one line.
SIZE MeasureInFont(TControl* control, const std::u16string& text, bool prefix) {
    // The screen's device context is used, so a control without a window can be measured too. The
    // old font is selected back before the context is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control->Font.GetHandle());
    SIZE size{0, 0};
    // With prefix set, DrawTextW treats "&" as an accelerator mark and gives it no width;
    // GetTextExtentPoint32W in the other branch counts every character, so there a caller has to
    // strip the marks first.
    if (prefix) {
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        size = {r.right - r.left, r.bottom - r.top};
    } else {
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

int FontTextHeight(TControl* control) {
    // Reads the height from the font's metrics instead of from a sample text, so the result does
    // not depend on what the control contains.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control->Font.GetHandle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

// The caption without its accelerator marks ("&&" stays one "&").
std::u16string StripAccelerators(const std::u16string& caption) {
    std::u16string out;
    // An "&" with a character after it is skipped and that character is copied unread: "&File"
    // gives "File" and "a&&b" gives "a&b". An "&" at the very end has nothing to mark and is
    // dropped.
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == u'&')
            continue;
        out += caption[i];
    }
    return out;
}

bool Loading(const TComponent* c) {
    return (c->ComponentState & csLoading) != 0;
}

bool ActiveControlCapturesKeys(const TControl* control) {
    // True only when the form's active control is a TEdit that claims the keys. Buttons and labels
    // ask this before they act on a dialog key or an access key, so that such an edit gets the key
    // instead.
    TForm* form = ParentFormOf(control);
    auto* edit = form ? dynamic_cast<TEdit*>(form->ActiveControl) : nullptr;
    return edit && edit->CapturesKeys();
}

void RemoveRedrawStyles(TCreateParams& params) {
    // Without these class styles a resize does not repaint the whole window. Controls that need
    // the full repaint call Invalidate on WM_SIZE themselves.
    params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// Paints an owner-drawn item of a combo box or list box on the control's canvas.
void PaintOwnerItem(TWinControl* control, TControlCanvas& canvas, const DRAWITEMSTRUCT& item,
                    const TDrawItemEvent& onDrawItem, bool centred, bool focusRect,
                    const std::function<std::u16string(int)>& textOf) {
    // The canvas borrows the device context of the draw request for this one item; it is detached
    // again at the end because the context belongs to the system.
    canvas.SetHandle(item.hDC);
    canvas.Font()->Assign(&control->Font);
    canvas.Brush()->SetColor(control->Color);
    // Windows sends item number 0xFFFFFFFF when there is no item, as for an empty list that has
    // the focus; the cast turns it into -1, which the tests below take as "background only".
    auto index = static_cast<int>(item.itemID);
    // The highlight colours are set after the control's own font and colour were assigned, so they
    // win, and an OnDrawItem handler starts with them already in the canvas.
    if ((item.itemState & ODS_SELECTED) && index >= 0) {
        canvas.Brush()->SetColor(kHighlight);
        canvas.Font()->SetColor(kHighlightText);
    }
    if (index < 0) {
        canvas.FillRect(item.rcItem);
    } else if (onDrawItem) {
        // The handler replaces the default drawing entirely, background included. The focus
        // rectangle below is still added after it.
        onDrawItem(control, index, item.rcItem, item.itemState);
    } else {
        canvas.FillRect(item.rcItem);
        int top = item.rcItem.top;
        // Centres the line in its row: a row of 20 pixels with text 14 high starts the text 3
        // pixels below the row's top.
        if (centred)
            top += (item.rcItem.bottom - item.rcItem.top - canvas.TextHeight()) / 2;
        canvas.TextOutW(item.rcItem.left + 2, top, textOf(index));
    }
    // Drawn last so that neither the fill nor the handler paints over it.
    if ((item.itemState & ODS_FOCUS) && focusRect)
        canvas.DrawFocusRect(item.rcItem);
    canvas.SetHandle(nullptr);
}

// A string list of the items of a window, with their objects.
void CopyItemsOut(TStrings& from, std::unique_ptr<TStringList>& to) {
    // An existing target list is emptied and used again, so the result holds just the rows of the
    // source, in their order, each with its object pointer. The objects themselves are not copied.
    if (!to)
        to = std::make_unique<TStringList>();
    to->Clear();
    int count = from.Count();
    for (int i = 0; i < count; ++i)
        to->AddObjectWide(from.GetWide(i), from.GetObject(i));
}

}  // namespace

int UiScaled(int size) {
    // The fallback makes it valid to call this before a scaler has been set.
    return g_uiScaler ? g_uiScaler(size) : size;
}

void SetUiScaler(int (*scaler)(int)) {
    g_uiScaler = scaler;
}
QUILLORA_SERVICE_PORT(SetUiScaler, g_uiScaler != nullptr);

int MeasureTextWidth(TWinControl* control, const std::u16string& text) {
    // The main form's window is preferred for the device context, so measuring a control need not
    // create that control's window. The font is the control's own in either case.
    TWinControl* on = App && App->MainWindowForm && App->MainWindowForm->HasWindow()
                          ? static_cast<TWinControl*>(App->MainWindowForm)
                          : control;
    // May create the window when it does not exist yet.
    HWND hwnd = on->EnsuredHandle();
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, control->Font.GetHandle());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
    // Children can be placed in the box (ctContainer), and its background is declared to come from
    // the parent.
    ControlTraits = ctContainer | ctCaptureMouse | ctClicks | ctDoubleClicks | ctParentBackground;
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::FillCreateParams(TCreateParams& params) {
    TCustomControl::FillCreateParams(params);
    // The name is replaced after the base class has filled in its own, so the inherited call has
    // to stay first.
    params.ClassName = u"TQGroupBox";
    RemoveRedrawStyles(params);
}

int TGroupBox::CaptionHeight() {
    // Measured with "0" and not with the caption, so the box keeps the same inner layout when its
    // caption is empty or changes.
    return MeasureInFont(this, u"0", false).cy;
}

void TGroupBox::AlignChildren(TControl* moving, RECT& rect) {
    // Keeps aligned children below the caption and clear of the frame: in a box of 185 by 105 with
    // a caption height of 15 they get the area from (2, 17) to (183, 103).
    rect.top += CaptionHeight();
    InflateRect(&rect, -2, -2);
    TCustomControl::AlignChildren(moving, rect);
}

void TGroupBox::Paint(HDC dc) {
    int h = CaptionHeight();
    RECT client = ClientArea();
    // Puts the frame's upper line near the middle of the caption: a height of 16 gives 7.
    int top = h / 2 - 1;
    Canvas.Font()->Assign(&Font);
    Canvas.Brush()->SetColor(kBtnHighlight);
    // The light frame lies one pixel right and down of the dark one drawn after it, which together
    // look like an engraved line. The order matters where the two cross.
    Canvas.FrameRect({client.left + 1, top + 1, client.right, client.bottom});
    Canvas.Brush()->SetColor(clBtnShadow);
    Canvas.FrameRect({client.left, top, client.right - 1, client.bottom - 1});
    std::u16string caption = GetTextW();
    if (caption.empty())
        return;
    Canvas.Brush()->SetColor(Color);
    // Starts with no width; the DT_CALCRECT call sets the right edge to fit the text, beginning 8
    // pixels from the left.
    RECT text{8, 0, 8, h};
    HDC handle = Canvas.GetHandle();
    DrawTextW(handle, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
    // Opaque text in the box's own colour wipes out the piece of frame behind the caption, so the
    // frame has to be painted first.
    SetBkMode(handle, OPAQUE);
    SetBkColor(handle, ResolveColor(Color));
    SetTextColor(handle, ResolveColor(Font.Color()));
    DrawTextW(handle, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE);
}

void TGroupBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SIZE:
        TCustomControl::ControlProc(m);
        // The class has no redraw-on-resize styles, so the whole frame is asked to be repainted
        // here; otherwise pieces of the old one would stay.
        Invalidate();
        return;
    case CM_TEXTCHANGED:
        Invalidate();
        return;
    default:
        TCustomControl::ControlProc(m);
    }
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctClicks | ctDoubleClicks | ctFixedHeight;
    InheritColor = false;
    Color = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 121, 25);
    // Replaces the height of 25 given just before with the one that suits the font.
    FitHeight();
}

void TEdit::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    // The system class supplies the behaviour, and the name set next is that of our class built on
    // it. Derived edits overwrite the name again after calling this method.
    SubclassWindowClass(params, u"EDIT");
    params.ClassName = u"TQEdit";
    params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (passwordChar_)
        params.Style |= ES_PASSWORD;
    if (readOnly_)
        params.Style |= ES_READONLY;
    // The sunken client edge takes the place of the thin border; with both there would be two
    // frames.
    params.Style &= ~WS_BORDER;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::FitHeight() {
    // Skipped while the component is being loaded, when font and bounds may still change. With
    // text 15 high, a one-pixel border line and 96 dpi the height becomes 15 + 8 = 23.
    if (autoHeight_ && !Loading(this))
        // The room around the text is 8 pixels at 96 dpi and grows with the screen, while the
        // border lines themselves stay one pixel.
        SetHeight(FontTextHeight(this) + ScaleToScreenDpi(8 * GetSystemMetrics(SM_CYBORDER)));
}

void TEdit::SetAutoHeight(bool value) {
    if (autoHeight_ == value)
        return;
    autoHeight_ = value;
    if (value) {
        // The trait and autoHeight_ have to change together. Switching on fits the height at once,
        // while switching off leaves the present height as it is.
        ControlTraits |= ctFixedHeight;
        FitHeight();
    } else {
        ControlTraits &= ~ctFixedHeight;
    }
}

void TEdit::SelectAll() {
    // For an edit control, 0 to -1 means the whole text.
    Deliver(EM_SETSEL, 0, -1);
}

int TEdit::SelStart() {
    DWORD start = 0;
    Deliver(EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

int TEdit::SelLength() {
    DWORD start = 0, end = 0;
    // The edit reports the selection as a start and an end position, so a selection from 2 to 5
    // has the length 3 and a bare caret the length 0.
    Deliver(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TEdit::SetSelStart(int start) {
    // Start and end are the same, so an existing selection is dropped and only the caret is
    // placed.
    Deliver(EM_SETSEL, static_cast<WPARAM>(start), start);
}

void TEdit::SetSelLength(int length) {
    // Keeps the present start and moves the end: with the start at 2, a length of 3 selects
    // positions 2 to 5. Because SetSelStart collapses the selection, a caller sets the start first
    // and the length second.
    int start = SelStart();
    Deliver(EM_SETSEL, static_cast<WPARAM>(start), start + length);
    Deliver(EM_SCROLLCARET);
}

std::u16string TEdit::SelTextW() {
    std::u16string text = GetTextW();
    auto start = static_cast<std::size_t>(SelStart());
    auto length = static_cast<std::size_t>(SelLength());
    // substr throws when the start is beyond the end of the string, hence the test. A length that
    // is too large is simply cut off.
    std::u16string selected = start <= text.size() ? text.substr(start, length) : std::u16string();
    // The full text may be a password, so this working copy is overwritten before its memory is
    // given back. The selected part is the caller's to look after.
    WipeWideText(text);
    return selected;
}

std::string TEdit::SelText() {
    return WideToUtf8(SelTextW());
}

void TEdit::ReplaceSelection(const std::u16string& text) {
    // The wParam of 0 makes the replacement one that the user cannot undo.
    Deliver(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TEdit::SetMaxLength(int value) {
    // Kept in the field as well, because a window made later gets its limit from it in WM_CREATE.
    maxLength_ = value;
    if (HasWindow())
        Deliver(EM_LIMITTEXT, static_cast<WPARAM>(value));
}

void TEdit::SetPasswordChar(char value) {
    if (passwordChar_ == value)
        return;
    passwordChar_ = value;
    if (!HasWindow())
        return;
    // The cast through unsigned char keeps a character above 0x7F from being sign-extended: 0xB7
    // is sent as 0xB7 and not as a huge number. A value of 0 shows the text openly.
    Deliver(EM_SETPASSWORDCHAR, static_cast<unsigned char>(value));
    // Setting the same text again makes the edit show it with the new character. The copy is wiped
    // afterwards because it can be a password.
    std::u16string text = GetTextW();
    Deliver(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    WipeWideText(text);
}

void TEdit::SetReadOnly(bool value) {
    // Stored for FillCreateParams and also sent to a live window, so this property does not need
    // the window to be made again.
    readOnly_ = value;
    if (HasWindow())
        Deliver(EM_SETREADONLY, value);
}

void TEdit::Change() {
    if (FullTextHint && HasWindow()) {
        std::u16string text = GetTextW();
        RECT client = ClientArea();
        // The hint shows the whole text only while it does not fit the client area; when it fits
        // again, the hint is cleared. This happens before OnChange, so a handler finds the hint up
        // to date.
        Hint = MeasureTextWidth(this, text) > client.right - client.left ? WideToUtf8(text) : std::string();
    }
    if (OnChange)
        OnChange(this);
}

void TEdit::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        // While this is set, EN_CHANGE is ignored: putting the initial text into a new window is
        // no change by the user.
        creating_ = true;
        TWinControl::ControlProc(m);
        // A result of -1 means that creation was refused, so there is no window to set up. The
        // limit and the password character are not part of the window's text or font and have to
        // be sent to each new window.
        if (m.Result != -1) {
            if (maxLength_)
                Deliver(EM_LIMITTEXT, static_cast<WPARAM>(maxLength_));
            if (passwordChar_)
                Deliver(EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_));
        }
        creating_ = false;
        return;
    case WM_SETFONT:
        // Also the first message after the window is made: the height follows the font.
        TWinControl::ControlProc(m);
        // Done after the base class has passed the font on, because the edit control can set new
        // margins when its font changes. Multi-line edits keep theirs.
        if (!(GetWindowLongPtrW(handle_, GWL_STYLE) & ES_MULTILINE))
            Deliver(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        FitHeight();
        return;
    case CN_COMMAND:
        // CN_COMMAND stops here for each notification code; only EN_CHANGE outside of creation has
        // an effect.
        if (HIWORD(m.WParam) == EN_CHANGE && !creating_)
            Change();
        return;
    case CM_TEXTCHANGED:
        // A text set by the program: EN_CHANGE already ran Change when the window exists.
        if (!HasWindow())
            Change();
        return;
    case WM_SETFOCUS:
        TWinControl::ControlProc(m);
        // GetKeyState is negative while the key is down. When the focus comes from a mouse press
        // the text is not selected, so that the click can place the caret. The window is checked
        // again because the focus handlers run first.
        if (AutoSelect && GetKeyState(VK_LBUTTON) >= 0 && HasWindow())
            SelectAll();
        return;
    case WM_RBUTTONUP:
        if (ContextMenu) {
            // Our menu, not the system's edit menu.
            TShiftState shift = MouseKeysToShift(m.WParam);
            // MouseUp is called by hand because the message does not go on to the edit, which
            // would open its own menu. The casts to short keep coordinates left of or above the
            // edit negative: 0xFFFF becomes -1.
            MouseUp(mbRight, shift, static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
            PopupContextMenu(ClientToScreenPoint({static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))}));
            return;
        }
        TWinControl::ControlProc(m);
        return;
    case WM_COPY:
    case WM_CUT:
        // A password never leaves the edit.
        if (passwordChar_)
            return;
        TWinControl::ControlProc(m);
        return;
    case WM_LBUTTONDOWN:
        // For a password edit the automatic drag is switched off just for this press and restored
        // afterwards, so the setting itself seems unchanged to the rest of the program.
        if (passwordChar_ && DragStartMode == 1) {
            // Nor is it dragged out.
            DragStartMode = 0;
            TWinControl::ControlProc(m);
            DragStartMode = 1;
            return;
        }
        TWinControl::ControlProc(m);
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

void TEdit::KeyDown(WORD& key, TShiftState shift) {
    // The event handler comes first and can set the key to 0, in which case the linked list is
    // left alone.
    TWinControl::KeyDown(key, shift);
    if (key && LinkedListBox && SteerLinkedList(key, shift))
        key = 0;
}

bool TEdit::SteerLinkedList(WORD key, TShiftState shift) {
    // Up, Down, Page Up and Page Down count only without modifiers, Home and End only with Ctrl;
    // plain Home and End keep moving the caret in the edit.
    bool plain = shift == 0 && (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN);
    bool ctrl = shift == ssCtrl && (key == VK_HOME || key == VK_END);
    if (!plain && !ctrl)
        return false;
    TListBox& list = *LinkedListBox;
    int count = list.Items.Count();
    int i = list.GetItemIndex();
    int t = list.GetTopIndex();
    RECT client = list.ClientArea();
    // The number of whole rows that fit, at least 1. The inner max guards the division against a
    // row height of 0.
    int p = std::max(1, static_cast<int>(client.bottom - client.top) / std::max(1, list.ItemHeight()));
    // The selection is scrolled out of sight or missing (-1), so the key first brings it back to
    // the top visible row: with top 10 and 5 rows in view, a selection at 3 or 15 becomes 10. The
    // row's text is written into the edit here.
    if (i < t || i >= t + p) {
        if (count > 0) {
            list.SetItemIndex(t);
            SetTextW(list.Items.GetWide(t));
        }
    } else {
        std::u16string text = GetTextW();
        // If the edit's text names another row than the selected one, the key only moves the
        // selection to that row. It does not step further, and the text needs no change.
        int found = list.Items.IndexOfWide(text);
        auto same = [&](const std::u16string& item) { return list.Items.CaseSensitive ? item == text : SameTextW(item, text); };
        if (found >= 0 && (i == -1 || !same(list.Items.GetWide(i)))) {
            list.SetItemIndex(found);
        } else {
            int target = -1;
            bool toTop = false;
            if (key == VK_UP && i > 0) {
                target = i - 1;
            } else if (key == VK_DOWN && i < count - 1) {
                target = i + 1;
            } else if (key == VK_PRIOR && i > 0) {
                // A page is one row less than fits, so one row stays in view as a link: with 5
                // rows in view, Page Up goes from 12 to 8 and Page Down from 12 to 16, both held
                // within the list.
                target = std::max(i - (p - 1), 0);
                toTop = true;
            } else if (key == VK_NEXT && i < count - 1) {
                target = std::min(i + p - 1, count - 1);
                toTop = true;
            } else if (key == VK_HOME && i > 0) {
                target = 0;
                toTop = true;
            } else if (key == VK_END && i < count - 1) {
                target = count - 1;
                toTop = true;
            }
            if (target >= 0) {
                list.SetItemIndex(target);
                if (toTop)
                    list.SetTopIndex(target);
                // The program's own selection messages do not cause LBN_SELCHANGE, so the click is
                // raised by hand to let the list's handler follow the new row.
                list.Click();
            }
        }
    }
    // Posted and not sent, so the text is selected after the present key message has been dealt
    // with.
    if (HasWindow())
        PostMessageW(handle_, EM_SETSEL, 0, -1);
    // Also true when the list is at its end and nothing moved: the key belongs to the list, and
    // KeyDown then sets it to 0 so the edit does not use it.
    return true;
}

// ---- TMemo

TMemo::TMemo(TComponent* owner) : TEdit(owner) {
    // Takes back what the TEdit constructor set for one line: the fixed height and the fitting to
    // the font. The bounds come last because that constructor has already changed the height.
    ControlTraits = ctClicks | ctDoubleClicks;
    autoHeight_ = false;
    SetBounds(0, 0, 185, 89);
}

void TMemo::FillCreateParams(TCreateParams& params) {
    TEdit::FillCreateParams(params);
    params.ClassName = u"TQMemo";
    // Without automatic horizontal scrolling a multi-line edit wraps its lines, as long as it has
    // no horizontal scroll bar.
    params.Style &= ~ES_AUTOHSCROLL;
    params.Style |= ES_MULTILINE;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        params.Style |= WS_HSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        params.Style |= WS_VSCROLL;
}

void TMemo::SetScrollBars(TScrollStyle value) {
    SetWindowProperty(*this, scrollBars_, value);
}

void TMemo::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        TEdit::ControlProc(m);
        // Tab is given back to the form, so it moves the focus on. A read-only memo also gives up
        // keys such as Enter and Esc, which the form's buttons can then use.
        m.Result &= ~DLGC_WANTTAB;
        if (readOnly_)
            m.Result &= ~DLGC_WANTALLKEYS;
        return;
    case WM_CHAR:
        if (readOnly_ && m.WParam == u'\r')
            return;
        TEdit::ControlProc(m);
        return;
    default:
        TEdit::ControlProc(m);
    }
}

namespace {

// The window of a list control, made when the control is placed; nil while it cannot be.
HWND ItemsWindow(TWinControl* control) {
    // Asking for rows can therefore create the window. It is not created without a parent or
    // during destruction; callers then get a null handle and use the kept string list.
    if (!control->HasWindow() && control->Parent() && !(control->ComponentState & csDestroying))
        control->EnsureWindow();
    return control->Handle();
}

// The five entries are the count, text length, text, add and insert messages, in that order; the
// two tables let one class serve both kinds of control.
const TWindowItemStrings::Messages kComboBoxItemMessages{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ADDSTRING,
                                                         CB_INSERTSTRING};
const TWindowItemStrings::Messages kListBoxItemMessages{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_ADDSTRING,
                                                        LB_INSERTSTRING};

}  // namespace

// ---- TWindowItemStrings

HWND TWindowItemStrings::ItemsWindow() const { return ::ItemsWindow(control_); }

int TWindowItemStrings::GetCount() const {
    HWND h = ItemsWindow();
    return h ? static_cast<int>(SendMessageW(h, messages_.count, 0, 0)) : Kept().Count();
}

std::u16string TWindowItemStrings::GetWide(int index) const {
    HWND h = ItemsWindow();
    if (!h)
        return Kept().GetWide(index);
    // A negative answer is the control's error value, for example for an index out of range, and
    // gives an empty string.
    auto length = SendMessageW(h, messages_.textLength, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return {};
    // One character more than the length, because the control also writes the closing zero. The
    // string is then cut to what was really copied, and an error of -1 is held at 0.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    auto got = SendMessageW(h, messages_.text, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, std::min(got, length))));
    return text;
}

int TWindowItemStrings::Add(std::string_view s) {
    return AddWide(Utf8ToWide(s));
}

int TWindowItemStrings::AddWide(std::u16string_view s) {
    // A string view need not end with a zero, which the window message requires, so the text is
    // copied first.
    std::u16string text(s);
    if (HWND h = ItemsWindow())
        return static_cast<int>(SendMessageW(h, messages_.add, 0, reinterpret_cast<LPARAM>(text.c_str())));
    return Kept().AddWide(text);
}

void TWindowItemStrings::InsertWide(int index, std::u16string_view s) {
    std::u16string text(s);
    if (HWND h = ItemsWindow())
        SendMessageW(h, messages_.insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    else
        Kept().InsertWide(index, text);
}

void TWindowItemStrings::SetUpdateState(bool updating) {
    // Asks HasWindow and not ItemsWindow, so starting an update does not create a window. Painting
    // is held back during the update, and the whole control is repainted once after it.
    if (!control_->HasWindow())
        return;
    SendMessageW(control_->Handle(), WM_SETREDRAW, !updating, 0);
    if (!updating)
        control_->Invalidate();
}

// ---- TComboBoxStrings

TComboBoxStrings::TComboBoxStrings(TComboBox* combo) : TWindowItemStrings(combo, kComboBoxItemMessages), combo_(combo) {}

TStringList& TComboBoxStrings::Kept() const { return combo_->KeptItems(); }

void* TComboBoxStrings::GetObject(int index) const {
    HWND h = ItemsWindow();
    if (!h)
        return combo_->KeptItems().GetObject(index);
    return reinterpret_cast<void*>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void TComboBoxStrings::PutObject(int index, void* object) {
    if (HWND h = ItemsWindow())
        SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
    else
        combo_->KeptItems().PutObject(index, object);
}

void TComboBoxStrings::Delete(int index) {
    if (HWND h = ItemsWindow())
        SendMessageW(h, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    else
        combo_->KeptItems().Delete(index);
}

void TComboBoxStrings::Clear() {
    HWND h = ItemsWindow();
    if (!h) {
        combo_->KeptItems().Clear();
        return;
    }
    // CB_RESETCONTENT empties the edit part as well as the list, so the user's text is read before
    // and put back after.
    std::u16string text = combo_->GetTextW();
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctDoubleClicks | ctFixedHeight;
    InheritColor = false;
    Color = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 145, 25);
    // The thunk gives the edit child a plain window procedure that leads to this object's
    // EditProc. It has to live as long as any edit window that uses it.
    editThunk_ = platform::NewWindowProcThunk(
        [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return EditProc(hwnd, msg, wParam, lParam); });
}

TComboBox::~TComboBox() {
    // The edit child runs through our procedure until its window is gone.
    destroying_ = true;
    DestroyOwnWindow();
    platform::FreeWindowProcThunk(editThunk_);
}

TStringList& TComboBox::KeptItems() {
    // Made at first use. While saved_ is set, the rows live outside the window, and the next
    // WindowCreated takes them over.
    if (!saved_)
        saved_ = std::make_unique<TStringList>();
    return *saved_;
}

void TComboBox::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, u"COMBOBOX");
    params.ClassName = u"TQComboBox";
    params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    if (sorted_)
        params.Style |= CBS_SORT;
    // Indexed by the value of style_, so its order has to stay that of the style enum, as in
    // kComboBoxStyleNames. The owner-drawn styles are drop-down lists without an edit part.
    static constexpr DWORD kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST,
                                        CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                        CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
    params.Style |= kStyles[style_];
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TComboBox::WindowCreated() {
    COMBOBOXINFO info;
    if (GetComboBoxInfo(handle_, &info)) {
        edit_ = info.hwndItem;
        list_ = info.hwndList;
    }
    // Only the drop-down style has its edit child redirected to EditProc. The previous procedure
    // is kept first, since EditProc hands on to it whatever it does not swallow.
    if (edit_ && style_ == csDropDown) {
        editProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit_, GWLP_WNDPROC));
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editThunk_));
        SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    }
    if (saved_) {
        // Moved out before the loop, so saved_ is empty from here on and a later SaveItems can
        // fill it anew.
        std::unique_ptr<TStringList> items = std::move(saved_);
        for (int i = 0; i < items->Count(); ++i) {
            std::u16string text = items->GetWide(i);
            auto at = SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            // The object goes to the index that the add returned, not to i: in a sorted box the
            // third row added may land at index 0.
            SendMessageW(handle_, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(items->GetObject(i)));
        }
        // The selection can only be set once the rows are there. The saved index goes back to -1,
        // its value for "none".
        if (savedIndex_ >= 0)
            SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(savedIndex_), 0);
        savedIndex_ = -1;
    }
}

void TComboBox::SaveItems() {
    // Does nothing when the rows are saved already, when there is no window to read, or when the
    // combo box itself is being destroyed.
    if (saved_ || !handle_ || destroying_)
        return;
    savedIndex_ = static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
    CopyItemsOut(Items, saved_);
}

LRESULT TComboBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A local copy, because WM_NCDESTROY clears editProc_ and still needs the old procedure.
    WNDPROC previous = editProc_ ? editProc_ : DefWindowProcW;
    if (msg >= CN_KEYDOWN && msg <= CN_BASE + 0x108)
        return Deliver(msg, wParam, lParam);  // the routing of the combo box's own keys
    if (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) {
        // The form sees keyboard messages before the control does; if it takes one, neither the
        // events nor the edit get it.
        TMessage message{msg, wParam, lParam, 0};
        if (TForm* form = ParentFormOf(this); form && form->PreviewChildKey(this, message))
            return message.Result;
    }
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD key = static_cast<WORD>(wParam);
        // A handler that sets the key to 0 swallows it. The original message is what the edit gets
        // otherwise, so changing the key to another code has no effect here.
        KeyDown(key, KeyDataToShift(lParam));
        if (!key)
            return 0;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = static_cast<WORD>(wParam);
        KeyUp(key, KeyDataToShift(lParam));
        if (!key)
            return 0;
        break;
    }
    case WM_CHAR: {
        auto ch = static_cast<char16_t>(wParam);
        KeyPress(ch);
        if (!ch)
            return 0;
        // Unlike a key code, a replaced character is passed on: a handler that turns "a" into "A"
        // makes the edit insert "A".
        wParam = ch;
        break;
    }
    case WM_PASTE:
        // Called before the edit pastes, so the handler still sees the old text.
        if (OnPaste)
            OnPaste(this);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        // The edit's mouse is the combo box's, in the combo box's coordinates.
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // Goes through screen coordinates, because the edit's origin lies inside the combo box.
        // With the edit at (3, 3), a point (10, 5) is reported as (13, 8).
        ClientToScreen(hwnd, &p);
        ScreenToClient(handle_, &p);
        TShiftState shift = MouseKeysToShift(wParam);
        TMouseButton button = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP ? mbRight : mbLeft;
        if (msg == WM_MOUSEMOVE)
            MouseMove(shift, p.x, p.y);
        else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP)
            MouseUp(button, shift, p.x, p.y);
        else
            MouseDown(button, shift | (msg == WM_LBUTTONDBLCLK ? ssDouble : 0), p.x, p.y);
        break;
    }
    case WM_SETFONT: {
        LRESULT result = CallWindowProcW(previous, hwnd, msg, wParam, lParam);
        // The font message can bring the margins back, so they are set to 0 again after the edit
        // has handled it.
        SendMessageW(hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        return result;
    }
    case WM_NCDESTROY: {
        // The old procedure is put back before the window's last message, so nothing refers to the
        // thunk afterwards and the destructor can free it.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        LRESULT result = CallWindowProcW(previous, hwnd, msg, wParam, lParam);
        edit_ = nullptr;
        editProc_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

int TComboBox::GetItemIndex() {
    HWND h = ItemsWindow(this);
    // Before the window exists the index is kept in savedIndex_, which WindowCreated uses when it
    // takes over the kept rows.
    return h ? static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)) : savedIndex_;
}

void TComboBox::SetItemIndex(int index) {
    if (HWND h = ItemsWindow(this))
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    else
        savedIndex_ = index;
}

bool TComboBox::GetDroppedDown() {
    // Does not create a window just to ask: a box without one cannot be dropped down.
    return HasWindow() && SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TComboBox::SetDroppedDown(bool value) {
    if (HWND h = ItemsWindow(this))
        SendMessageW(h, CB_SHOWDROPDOWN, value, 0);
}

std::u16string TComboBox::GetSelectedTextW() {
    int index = GetItemIndex();
    return index >= 0 ? Items.GetWide(index) : std::u16string();
}

std::string TComboBox::GetSelectedText() {
    return WideToUtf8(GetSelectedTextW());
}

void* TComboBox::GetSelectedObject() {
    int index = GetItemIndex();
    return index >= 0 ? Items.GetObject(index) : nullptr;
}

int TComboBox::SelLength() {
    DWORD start = 0, end = 0;
    Deliver(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TComboBox::SetSelLength(int length) {
    DWORD start = 0;
    Deliver(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
    // Both ends travel in one parameter, 16 bits each: a start of 2 and a length of 3 are sent as
    // 2 and 5.
    Deliver(CB_SETEDITSEL, 0, MAKELPARAM(start, start + static_cast<DWORD>(length)));
}

void TComboBox::ReplaceSelection(const std::u16string& text) {
    // Only these two styles have an edit part that can take text. The window is created if need
    // be, as edit_ is known only after that.
    if (style_ != csDropDown && style_ != csSimple)
        return;
    EnsureWindow();
    if (edit_)
        SendMessageW(edit_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TComboBox::Clear() {
    // Items.Clear keeps the edit's text, so emptying the control takes both calls. With the text
    // emptied first, there is only an empty string for it to put back.
    SetTextW(u"");
    Items.Clear();
}

void TComboBox::SetSorted(bool value) {
    SetWindowProperty(*this, sorted_, value);
}

void TComboBox::SetStyle(TComboBoxStyle value) {
    if (style_ == value)
        return;
    style_ = value;
    ControlTraits |= ctFixedHeight;
    RecreateWindow();
}

int TComboBox::ItemHeight() {
    // An owner-drawn box uses the height that was set; another one is asked, because there the
    // system derives the height from the font.
    if (IsOwnerDrawn() || !HasWindow())
        return itemHeight_;
    return static_cast<int>(SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0));
}

void TComboBox::SetItemHeight(int value) {
    if (value <= 0)
        return;
    itemHeight_ = value;
    // Index 0 addresses the rows of the list. For a box that is not owner-drawn the value is only
    // stored.
    if (HasWindow() && IsOwnerDrawn())
        SendMessageW(handle_, CB_SETITEMHEIGHT, 0, value);
}

void TComboBox::Loaded() {
    TWinControl::Loaded();
    // The height that was loaded is scaled once, after loading. Values that code sets later
    // through SetItemHeight are taken as they are.
    itemHeight_ = UiScaled(itemHeight_);
}

void TComboBox::Change() {
    if (OnChange)
        OnChange(this);
}

void TComboBox::DropDown() {
    int count = Items.Count();
    int widest = 0;
    // Finds the widest row so that the dropped list can be wider than the box: a widest text of
    // 180, 6 pixels of room and a 17-pixel scroll bar give 203. The control's own width is the
    // lower limit.
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, MeasureTextWidth(this, Items.GetWide(i)));
    int width = widest + ScaleToScreenDpi(6);
    if (count > DropDownCount)
        width += GetSystemMetrics(SM_CXVSCROLL);
    droppedWidth_ = std::max(width, Width());
    SendMessageW(handle_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedWidth_), 0);
    // The handler runs last and may change rows or even lose the window, which is why
    // HandleCommand checks handle_ after this call.
    if (OnDropDown)
        OnDropDown(this);
}

void TComboBox::HandleCommand(WORD code) {
    switch (code) {
    case CBN_DROPDOWN: {
        // Cleared before DropDown, so that afterwards they tell only of what happened while the
        // OnDropDown handler ran.
        focusChanged_ = false;
        movedByKeys_ = false;
        DropDown();
        if (!handle_)
            return;
        // Counted after the handler, which may have filled the list. An empty list still shows 1
        // row, and 30 rows with a DropDownCount of 8 show 8.
        int rows = std::max(1, std::min(Items.Count(), DropDownCount));
        SendMessageW(handle_, CB_SETMINVISIBLE, static_cast<WPARAM>(rows), 0);
        if (focusChanged_) {
            // Posted: the list is only dropped once this notification returns.
            PostMessageW(handle_, WM_CANCELMODE, 0, 0);
            if (!hasFocus_)
                PostMessageW(handle_, CB_SHOWDROPDOWN, FALSE, 0);
        }
        return;
    }
    case CBN_SELCHANGE:
        if (GetDroppedDown()) {
            // Remembers the row reached with a navigation key while the list is open. If the list
            // is then closed without a choice, CBN_SELENDCANCEL takes this row as the choice.
            for (int vk : {VK_DOWN, VK_UP, VK_HOME, VK_END, VK_PRIOR, VK_NEXT})
                if (GetKeyState(vk) < 0) {
                    movedByKeys_ = true;
                    keyIndex_ = GetItemIndex();
                    break;
                }
        }
        // A closed box's choice by the keys or the wheel came as CBN_SELENDOK just before.
        return;
    case CBN_SELENDOK: {
        movedByKeys_ = false;
        // Ignores a choice reported while CBN_SELENDCANCEL puts the index back, because that
        // branch raises Click and Change itself.
        if (restoring_)
            return;
        int index = GetItemIndex();
        if (index < 0)
            return;
        // The text is set before the events run, so a handler that reads the control already sees
        // the chosen row.
        SetTextW(Items.GetWide(index));
        Click();
        Change();
        return;
    }
    case CBN_SELENDCANCEL:
        // A row chosen with the keys survives the closing of the list: the index remembered in
        // keyIndex_ is set again and reported as a choice. With no key movement the cancel changes
        // nothing here.
        if (movedByKeys_ && GetDroppedDown()) {
            movedByKeys_ = false;
            restoring_ = true;
            SetItemIndex(keyIndex_);
            restoring_ = false;
            Click();
            Change();
        }
        movedByKeys_ = false;
        return;
    case CBN_EDITCHANGE:
        Change();
        return;
    case CBN_DBLCLK:
        DblClick();
        return;
    case CBN_SETFOCUS:
        hasFocus_ = true;
        // CBN_DROPDOWN uses this flag to find out whether its handler moved the focus, for
        // instance by showing a message box.
        focusChanged_ = true;
        return;
    case CBN_KILLFOCUS:
        hasFocus_ = false;
        focusChanged_ = true;
        return;
    default:
        return;
    }
}

void TComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
    PaintOwnerItem(this, Canvas, item, OnDrawItem, false, true, [this](int i) { return Items.GetWide(i); });
}

void TComboBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        if (m.Result != -1)
            WindowCreated();
        return;
    case WM_DESTROY:
        // The rows must be read before the base class handles the message, while the window can
        // still answer. The child handles are dropped afterwards.
        SaveItems();
        TWinControl::ControlProc(m);
        edit_ = nullptr;
        list_ = nullptr;
        return;
    case CN_COMMAND:
        HandleCommand(HIWORD(m.WParam));
        return;
    case CN_KEYDOWN:
        // Enter and Esc close a dropped list before any button hears them.
        if ((m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) && GetDroppedDown()) {
            m.Result = 0;
            return;
        }
        TWinControl::ControlProc(m);
        return;
    case WM_GETDLGCODE:
        TWinControl::ControlProc(m);
        // An open list claims all dialog keys, so Enter and Esc reach the box instead of the
        // form's default buttons.
        if (GetDroppedDown())
            m.Result |= DLGC_WANTALLKEYS;
        return;
    case CM_CANCELMODE:
        // The message names the control that caused it; a click in the box itself must not close
        // its own list.
        if (reinterpret_cast<TControl*>(m.LParam) != this && GetDroppedDown())
            SendMessageW(handle_, CB_SHOWDROPDOWN, FALSE, 0);
        return;
    case WM_LBUTTONDOWN: {
        TWinControl::ControlProc(m);
        TForm* form = ParentFormOf(this);
        // Handling the press may have given the focus to another control; the mouse capture taken
        // for this one is then let go, so the other control can receive the mouse.
        if (form && form->ActiveControl && form->ActiveControl != this && GetCapture())
            ReleaseCapture();
        return;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        // The edit and the list show the combo box's own colours.
        if (HWND child = reinterpret_cast<HWND>(m.LParam); child && (child == edit_ || child == list_)) {
            auto dc = reinterpret_cast<HDC>(m.WParam);
            SetTextColor(dc, ResolveColor(Font.Color()));
            SetBkColor(dc, ResolveColor(Brush.Color()));
            // The result is the brush for the background around the text. It comes from the same
            // Brush as the text background, so both have one colour.
            m.Result = reinterpret_cast<LRESULT>(Brush.GetHandle());
            return;
        }
        TWinControl::ControlProc(m);
        return;
    case CN_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
        m.Result = 1;
        return;
    case CN_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        int height = itemHeight_;
        // The item number is -1 for the box's closed field, for which the handler is not asked;
        // that field gets itemHeight_.
        if (IsOwnerDrawn() && OnMeasureItem && static_cast<int>(item->itemID) >= 0)
            OnMeasureItem(this, static_cast<int>(item->itemID), height);
        item->itemHeight = static_cast<UINT>(height);
        m.Result = 1;
        return;
    }
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- Buttons

bool TButtonControl::TakesDialogKeys() const {
    // A button acts on a dialog key only if it could take the focus itself and no edit has claimed
    // the keys.
    return IsFocusable() && !ActiveControlCapturesKeys(this);
}

void TButtonControl::ControlProc(TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
        if (!HasFocus()) {
            // A system button can report a click merely because it receives the focus; the flag
            // keeps the derived classes from taking that for a real one.
            clicksDisabled_ = true;
            TakeFocus();
            clicksDisabled_ = false;
            // If the focus was refused, for example because the old control would not give it up,
            // the press is dropped and no click can follow.
            if (!HasFocus())
                return;
        }
    }
    TWinControl::ControlProc(m);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    ControlTraits = ctOpaque | ctDoubleClicks;
    SetTabStop(true);
    SetBounds(0, 0, 75, 22);
}

void TButton::FillCreateParams(TCreateParams& params) {
    TButtonControl::FillCreateParams(params);
    SubclassWindowClass(params, u"BUTTON");
    params.ClassName = u"TQButton";
    params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // The multi-line style is chosen only for a caption with a carriage return, as present when
    // the window is made.
    if (params.Caption.find(u'\r') != std::u16string::npos)
        params.Style |= BS_MULTILINE;
}

void TButton::Click() {
    if (TForm* form = ParentFormOf(this))
        form->ModalResult = ModalResult;
    TButtonControl::Click();
}

void TButton::SetDefault(bool value) {
    default_ = value;
    if (!HasWindow())
        return;
    // Sends the focus message for the unchanged active control, which makes the buttons work out
    // again which one is drawn as the default.
    if (TForm* form = ParentFormOf(this))
        form->Deliver(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl));
}

void TButton::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        // clicksDisabled_ is set while a mouse press moves the focus to the button, so only the
        // real click counts.
        if (HIWORD(m.WParam) == BN_CLICKED && !clicksDisabled_)
            Click();
        return;
    case CM_DIALOGKEY:
        // Enter goes to the button that is Active, which need not be the default one, and Esc to
        // the one marked Cancel. With Shift, Ctrl or Alt held neither happens. The result of 1
        // reports the key as used.
        if (((m.WParam == VK_RETURN && Active) || (m.WParam == VK_ESCAPE && Cancel)) &&
            KeyDataToShift(m.LParam) == 0 && TakesDialogKeys()) {
            dialogKey_ = true;
            Click();
            dialogKey_ = false;
            m.Result = 1;
        }
        return;
    case CM_DIALOGCHAR:
        if (IsAccelChar(static_cast<char16_t>(m.WParam), GetTextW()) && TakesDialogKeys()) {
            Click();
            m.Result = 1;
        }
        return;
    case CM_FOCUSCHANGED: {
        auto* focused = reinterpret_cast<TControl*>(m.LParam);
        // The focused button is the active one; if no TButton has the focus, the default button
        // is. With OK as default, moving from an edit to Cancel makes OK inactive and Cancel
        // active. A null pointer counts as "no button".
        Active = focused == this || (!dynamic_cast<TButton*>(focused) && default_);
        if (HasWindow()) {
            DWORD wanted = Active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            // The style is sent only when it really differs, which saves a needless repaint at
            // each change of focus.
            if ((GetWindowLongPtrW(handle_, GWL_STYLE) & BS_TYPEMASK) != wanted)
                SendMessageW(handle_, BM_SETSTYLE, wanted, TRUE);
        }
        return;
    }
    default:
        TButtonControl::ControlProc(m);
    }
}

// ---- Check boxes and radio buttons

void TCheckRadBox::Loaded() {
    TButtonControl::Loaded();
    // AdjustBounds does nothing during loading, so the size is fitted once here, when caption and
    // font are final.
    AdjustBounds();
}

void TCheckRadBox::AdjustBounds() {
    if (Loading(this))
        return;
    std::u16string caption = GetTextW();
    // An empty caption is measured as a blank, so it still has the height of a line. Accelerator
    // marks are not counted in the width.
    SIZE text = MeasureInFont(this, caption.empty() ? u" " : caption, true);
    // A caption with line breaks is as wide as its widest line and as high as all of them.
    if (caption.find_first_of(u"\r\n") != std::u16string::npos) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Font.GetHandle());
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, DT_CALCRECT);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        text = {r.right - r.left, r.bottom - r.top};
    }
    // With a text of 80 by 15, one-pixel border lines and no scaler the control becomes 80 + 3 +
    // 17 = 100 wide and 15 + 2 = 17 high. An empty caption leaves a width of 17.
    int width = (caption.empty() ? 0 : text.cx + 3 * GetSystemMetrics(SM_CXBORDER)) + UiScaled(17);
    int height = text.cy + 2 * GetSystemMetrics(SM_CYBORDER);
    SetBounds(Left(), Top(), width, height);
}

void TCheckRadBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        // The base class handles the new text or font first, so the measurement below uses it.
        TButtonControl::ControlProc(m);
        AdjustBounds();
        return;
    case WM_SIZE:
        TButtonControl::ControlProc(m);
        Invalidate();
        return;
    default:
        TButtonControl::ControlProc(m);
    }
}

TCheckBox::TCheckBox(TComponent* owner) : TCheckRadBox(owner) {
    ControlTraits = ctDoubleClicks;
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::FillCreateParams(TCreateParams& params) {
    TCheckRadBox::FillCreateParams(params);
    SubclassWindowClass(params, u"BUTTON");
    params.ClassName = u"TQCheckBox";
    // BS_3STATE does not change its mark by itself: Toggle decides the next state and SetState
    // sends it to the window. With an automatic style the window and state_ could differ.
    params.Style |= BS_3STATE | BS_TOP | BS_MULTILINE;
    RemoveRedrawStyles(params);
}

void TCheckBox::SetState(TCheckBoxState value) {
    if (state_ == value)
        return;
    state_ = value;
    if (HasWindow())
        SendMessageW(handle_, BM_SETCHECK, value == cbChecked ? BST_CHECKED : value == cbGrayed ? BST_INDETERMINATE : BST_UNCHECKED, 0);
    // Click runs for each real change, also when the program makes it, and after state_ and the
    // window have the new value. Setting the present state again does nothing, so a handler may do
    // that without a loop.
    Click();
}

void TCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        // With AllowGrayed the order is unchecked, grayed, checked and back to unchecked; without
        // it the grayed state is never entered by toggling, but one set by the program still leads
        // to checked.
        SetState(AllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TCheckRadBox::ControlProc(m);
        // A state set before the window existed is sent now, directly and not through SetState, so
        // no Click is raised.
        if (m.Result != -1 && state_ != cbUnchecked)
            SendMessageW(handle_, BM_SETCHECK, state_ == cbChecked ? BST_CHECKED : BST_INDETERMINATE, 0);
        return;
    case CN_COMMAND:
        if (HIWORD(m.WParam) == BN_CLICKED && !clicksDisabled_)
            Toggle();
        return;
    case CM_DIALOGCHAR:
        if (IsAccelChar(static_cast<char16_t>(m.WParam), GetTextW()) && TakesDialogKeys()) {
            // The focus comes first, and the box toggles only if it really got it. The key counts
            // as used in both cases, so no other control with the same letter reacts.
            TakeFocus();
            if (HasFocus())
                Toggle();
            m.Result = 1;
        }
        return;
    default:
        TCheckRadBox::ControlProc(m);
    }
}

TRadioButton::TRadioButton(TComponent* owner) : TCheckRadBox(owner) {
    ControlTraits = ctDoubleClicks;
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::FillCreateParams(TCreateParams& params) {
    TCheckRadBox::FillCreateParams(params);
    SubclassWindowClass(params, u"BUTTON");
    params.ClassName = u"TQRadioButton";
    // Not an automatic radio button: SetChecked clears the others of the group and sets the mark
    // itself.
    params.Style |= BS_RADIOBUTTON | BS_TOP | BS_MULTILINE;
}

void TRadioButton::SetChecked(bool value) {
    if (checked_ == value)
        return;
    checked_ = value;
    // Only the checked button of a group is a tab stop, so Tab enters the group at the chosen
    // option.
    SetTabStop(value);
    if (HasWindow())
        SendMessageW(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Clearing a button ends here without an event. Choosing one therefore raises one Click, not
    // another for the button it replaces.
    if (!value)
        return;
    if (parent_)
        for (TControl* sibling : std::vector<TControl*>(parent_->Children()))
            if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && radio != this)
                radio->SetChecked(false);
    if (parent_)
        parent_->Deliver(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
    Click();
}

void TRadioButton::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TCheckRadBox::ControlProc(m);
        if (m.Result != -1 && checked_)
            SendMessageW(handle_, BM_SETCHECK, BST_CHECKED, 0);
        return;
    case CN_COMMAND:
        // Covers the BN_CLICKED that a radio button sends when it merely gets the focus, as it
        // does while TButtonControl::ControlProc moves the focus.
        if (clicksDisabled_)
            return;
        if (HIWORD(m.WParam) == BN_CLICKED)
            SetChecked(true);
        else if (HIWORD(m.WParam) == BN_DOUBLECLICKED)
            DblClick();
        return;
    case CM_DIALOGCHAR:
        // Its access key chooses the option, as a click does, besides focusing it.
        if (IsAccelChar(static_cast<char16_t>(m.WParam), GetTextW()) && TakesDialogKeys()) {
            // If another control keeps the focus, the option is not chosen, but the key still
            // counts as used.
            TakeFocus();
            if (HasFocus())
                SetChecked(true);
            m.Result = 1;
        }
        return;
    default:
        TCheckRadBox::ControlProc(m);
    }
}

// ---- TListBoxStrings

TListBoxStrings::TListBoxStrings(TListBox* list) : TWindowItemStrings(list, kListBoxItemMessages), list_(list) {}

TStringList& TListBoxStrings::Kept() const { return list_->KeptItems(); }

void* TListBoxStrings::GetObject(int index) const {
    // Objects and deletion go through the list box, which itself decides between the live window
    // and the kept rows.
    return list_->GetItemData(index);
}

void TListBoxStrings::PutObject(int index, void* object) {
    list_->SetItemData(index, object);
}

void TListBoxStrings::Delete(int index) {
    list_->DeleteItem(index);
}

void TListBoxStrings::Clear() {
    if (HWND h = ItemsWindow())
        SendMessageW(h, LB_RESETCONTENT, 0, 0);
    else
        list_->KeptItems().Clear();
}

// ---- TListBox

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctDoubleClicks;
    InheritColor = false;
    Color = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
}

TStringList& TListBox::KeptItems() {
    if (!saved_)
        saved_ = std::make_unique<TStringList>();
    return *saved_;
}

void TListBox::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, u"LISTBOX");
    params.ClassName = u"TQListBox";
    // LBS_NOTIFY is what makes the list report LBN_SELCHANGE and LBN_DBLCLK, on which Click and
    // DblClick depend. LBS_HASSTRINGS makes an owner-drawn list store the texts that GetWide reads
    // back.
    params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (style_ == lbOwnerDrawFixed)
        params.Style |= LBS_OWNERDRAWFIXED;
    else if (style_ == lbOwnerDrawVariable)
        params.Style |= LBS_OWNERDRAWVARIABLE;
    if (sorted_)
        params.Style |= LBS_SORT;
    // extendedSelect_ only has an effect together with multiSelect_.
    if (multiSelect_)
        params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (columns_ > 0)
        params.Style |= LBS_MULTICOLUMN;
    params.Style &= ~WS_BORDER;
    params.ExStyle |= WS_EX_CLIENTEDGE;
    RemoveRedrawStyles(params);
}

void TListBox::WindowCreated() {
    // Owner-drawn lists get their row height through CN_MEASUREITEM instead.
    if (!IsOwnerDrawn())
        SendMessageW(handle_, LB_SETITEMHEIGHT, 0, itemHeight_);
    if (saved_) {
        // Emptied before the loop, so the next SaveItems starts afresh. As in the combo box, each
        // object goes to the index the add returned, because a sorted list may put the row
        // elsewhere.
        std::unique_ptr<TStringList> items = std::move(saved_);
        for (int i = 0; i < items->Count(); ++i) {
            std::u16string text = items->GetWide(i);
            auto at = SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            SendMessageW(handle_, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(items->GetObject(i)));
        }
        // Top row and selection are set only after the rows are there. The selection comes second,
        // so the list may scroll further to show it.
        SendMessageW(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(savedTop_), 0);
        if (savedIndex_ >= 0)
            SetItemIndex(savedIndex_);
        savedTop_ = 0;
        savedIndex_ = -1;
    }
    // A list box can trim its own height to whole rows when its row height changes, so the bounds
    // kept in the fields are applied again.
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyColumnWidth();
}

void TListBox::SaveItems() {
    // Rows already saved are not overwritten, and without a window there is nothing to read.
    if (saved_ || !handle_)
        return;
    savedTop_ = GetTopIndex();
    // One index is kept: for a multi-select list that is the row with the caret.
    savedIndex_ = GetItemIndex();
    auto& kept = KeptItems();
    int count = static_cast<int>(SendMessageW(handle_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        kept.AddObjectWide(Items.GetWide(i), GetItemData(i));
}

void TListBox::ApplyColumnWidth() {
    if (HasWindow() && columns_ > 0)
        SendMessageW(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, (Width() - 4) / columns_)), 0);
}

void* TListBox::GetItemData(int index) {
    if (HWND h = ItemsWindow(this))
        return reinterpret_cast<void*>(SendMessageW(h, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    return KeptItems().GetObject(index);
}

void TListBox::SetItemData(int index, void* data) {
    if (HWND h = ItemsWindow(this))
        SendMessageW(h, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(data));
    else
        KeptItems().PutObject(index, data);
}

void TListBox::DeleteItem(int index) {
    if (HWND h = ItemsWindow(this))
        SendMessageW(h, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    else
        KeptItems().Delete(index);
}

int TListBox::GetItemIndex() {
    HWND h = ItemsWindow(this);
    if (!h)
        return savedIndex_;
    // A multi-select list has no single current selection, so the caret row stands for it.
    return static_cast<int>(SendMessageW(h, multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int index) {
    HWND h = ItemsWindow(this);
    if (!h) {
        savedIndex_ = index;
        return;
    }
    if (multiSelect_) {
        // With -1 the first message clears the selection of all rows; then the wanted row is
        // selected and gets the caret, so that GetItemIndex returns it.
        SendMessageW(h, LB_SETSEL, FALSE, -1);
        SendMessageW(h, LB_SETSEL, TRUE, index);
        SendMessageW(h, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    } else {
        SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

int TListBox::GetSelCount() {
    HWND h = ItemsWindow(this);
    return h ? static_cast<int>(SendMessageW(h, LB_GETSELCOUNT, 0, 0)) : 0;
}

bool TListBox::GetSelected(int index) {
    HWND h = ItemsWindow(this);
    // The control answers -1 for a bad index, which the comparison with 0 treats as not selected.
    return h && SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TListBox::SetSelected(int index, bool value) {
    HWND h = ItemsWindow(this);
    if (!h)
        return;
    if (multiSelect_)
        SendMessageW(h, LB_SETSEL, value, index);
    else
        SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(value ? index : -1), 0);
}

int TListBox::GetTopIndex() {
    HWND h = ItemsWindow(this);
    return h ? static_cast<int>(SendMessageW(h, LB_GETTOPINDEX, 0, 0)) : savedTop_;
}

void TListBox::SetTopIndex(int index) {
    // Leaves a list that already starts at this row alone.
    if (GetTopIndex() == index)
        return;
    if (HWND h = ItemsWindow(this))
        SendMessageW(h, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    else
        savedTop_ = index;
}

RECT TListBox::ItemRect(int index) {
    RECT r{0, 0, 0, 0};
    int count = Items.Count();
    if (index >= 0 && index < count) {
        SendMessageW(EnsuredHandle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    } else if (index == count) {
        if (count > 0) {
            SendMessageW(EnsuredHandle(), LB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&r));
            OffsetRect(&r, 0, r.bottom - r.top);
        } else {
            RECT client = ClientArea();
            r = {0, 0, client.right, ItemHeight()};
        }
    }
    return r;
}

int TListBox::ItemAtPos(POINT p) {
    RECT client = ClientArea();
    if (!PtInRect(&client, p))
        return -1;
    int count = Items.Count();
    // Starts at the first visible row, since the ones above it cannot contain a point of the
    // client area.
    for (int i = std::max(0, GetTopIndex()); i < count; ++i) {
        RECT r = ItemRect(i);
        if (PtInRect(&r, p))
            return i;
        // Below the client area no later row can match when there is one column. With several, the
        // next row may start at the top of another column, so the search goes on.
        if (r.top > client.bottom && columns_ == 0)
            break;
    }
    return -1;
}

int TListBox::TopIndexFor(int index) {
    RECT client = ClientArea();
    int visible = static_cast<int>(client.bottom - client.top) / std::max(1, ItemHeight());
    int top = GetTopIndex();
    // Gives the top row that shows index with the least scrolling. With 5 rows visible from row
    // 10: 8 gives 8, 12 gives 10 and 15 gives 11, which shows rows 11 to 15.
    if (index < top)
        return index;
    if (index - visible >= top)
        return index - visible + 1;
    return top;
}

void TListBox::SelectAll() {
    int count = Items.Count();
    for (int i = 0; i < count; ++i)
        SendMessageW(EnsuredHandle(), LB_SETSEL, TRUE, i);
}

std::u16string TListBox::GetSelectedTextW() {
    int index = GetItemIndex();
    return index >= 0 && index < Items.Count() ? Items.GetWide(index) : std::u16string();
}

std::string TListBox::GetSelectedText() {
    return WideToUtf8(GetSelectedTextW());
}

void* TListBox::GetSelectedObject() {
    int index = GetItemIndex();
    return index >= 0 && index < Items.Count() ? GetItemData(index) : nullptr;
}

void TListBox::Click() {
    TWinControl::Click();
}

void TListBox::SetColumns(int value) {
    if (columns_ == value || value < 0)
        return;
    // True only when the change goes to or from 0 columns: 0 to 3 makes the window again, 3 to 4
    // just sets a new column width.
    bool restyle = (columns_ == 0) != (value == 0);
    columns_ = value;
    if (restyle)
        RecreateWindow();  // the multi-column style cannot be switched on a live window
    else
        ApplyColumnWidth();
}

int TListBox::ItemHeight() {
    if (IsOwnerDrawn() || !HasWindow())
        return itemHeight_;
    RECT r{};
    SendMessageW(handle_, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // A live list that is not owner-drawn is asked for the real height of its first row. When no
    // usable height comes back, the stored value is returned.
    return r.bottom - r.top > 0 ? r.bottom - r.top : itemHeight_;
}

void TListBox::SetItemHeight(int value) {
    if (value <= 0 || itemHeight_ == value)
        return;
    itemHeight_ = value;
    // Making the window again applies the new height through WindowCreated or CN_MEASUREITEM.
    // WM_DESTROY saves the rows on the way.
    RecreateWindow();
}

void TListBox::SetMultiSelect(bool value) {
    SetWindowProperty(*this, multiSelect_, value);
}

void TListBox::SetSorted(bool value) {
    SetWindowProperty(*this, sorted_, value);
}

void TListBox::SetStyle(TListBoxStyle value) {
    SetWindowProperty(*this, style_, value);
}

void TListBox::SetExtendedSelect(bool value) {
    SetWindowProperty(*this, extendedSelect_, value);
}

void TListBox::Loaded() {
    TWinControl::Loaded();
    // Scales the loaded height once; without a scaler it stays as it is.
    itemHeight_ = UiScaled(itemHeight_);
}

void TListBox::KeyDown(WORD& key, TShiftState shift) {
    // The event handler sees the key first; if it sets the key to 0, neither shortcut below
    // matches.
    TWinControl::KeyDown(key, shift);
    if (SelectAllOnCtrlA && key == 'A' && shift == ssCtrl) {
        if (Items.Count() > 0) {
            SelectAll();
            // The selection messages do not make the list report a change, so the click is raised
            // once for the whole selection. An empty list raises none, but the key is used up all
            // the same.
            Click();
        }
        key = 0;
    } else if (EnterAsDoubleClick && key == VK_RETURN) {
        DblClick();
        key = 0;
    }
}

void TListBox::DrawItem(const DRAWITEMSTRUCT& item) {
    PaintOwnerItem(this, Canvas, item, OnDrawItem, true, !NoFocusRect, [this](int i) { return Items.GetWide(i); });
}

void TListBox::UpdateItemHint(POINT p) {
    int index = ItemAtPos(p);
    RECT client = ClientArea();
    int room = client.right - client.left;
    int count = Items.Count();
    if (count * std::max(1, ItemHeight()) > client.bottom - client.top)
        room -= GetSystemMetrics(SM_CXVSCROLL);
    std::string hint;
    if (index >= 0) {
        std::u16string text = Items.GetWide(index);
        Canvas.Font()->Assign(&Font);
        if (Canvas.TextWidthW(text) > room)
            hint = WideToUtf8(text);
    }
    // A hint that may be on screen is taken down when the mouse moves to a row that needs none.
    // The new hint is stored after that.
    if (hint.empty() && !Hint.empty() && App)
        App->DropHint();
    Hint = hint;
}

void TListBox::PressItem(TMessage& m) {
    // Taken before the press is passed on, as the list then changes its selection.
    pressIndex_ = GetItemIndex();
    TShiftState shift = MouseKeysToShift(m.WParam);
    POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
    bool automatic = DragStartMode == 1;
    // In a multi-select list, pressing a row that is already selected starts the drag at once. The
    // normal handling would reduce the selection to this one row, and the others could not be
    // dragged along. Shift alone is left out because it extends the selection.
    if (automatic && multiSelect_ && (!(shift & ssShift) || (shift & ssCtrl))) {
        int item = ItemAtPos(p);
        if (item >= 0 && GetSelected(item)) {
            StartDragging(false);
            return;
        }
    }
    DragStartMode = 0;  // pressed as usual, without the immediate drag
    TWinControl::ControlProc(m);
    DragStartMode = automatic ? 1 : 0;
    // The drag starts after the list has selected the pressed row. In a multi-select list Shift or
    // Ctrl means that the user is still selecting, so no drag begins.
    if (automatic && !(multiSelect_ && (shift & (ssShift | ssCtrl))))
        StartDragging(false);
}

void TListBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        if (m.Result != -1)
            WindowCreated();
        return;
    case WM_DESTROY:
        // Reads the rows, the top row and the index while the window can still answer, so this has
        // to come before the base class.
        SaveItems();
        TWinControl::ControlProc(m);
        return;
    case WM_SIZE:
        TWinControl::ControlProc(m);
        // The column width depends on the control's width and is worked out again after each
        // resize.
        ApplyColumnWidth();
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (DragStartMode == 1 && !IsDragged())
            ControlFlags |= cfLeftDown;
        if (m.Msg == WM_LBUTTONDOWN)
            PressItem(m);
        else
            TWinControl::ControlProc(m);
        return;
    case WM_MOUSEMOVE:
        TWinControl::ControlProc(m);
        if (FullTextHints)
            UpdateItemHint({static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))});
        return;
    case CN_COMMAND:
        switch (HIWORD(m.WParam)) {
        case LBN_SELCHANGE:
            if (parent_)
                parent_->Deliver(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
            // Runs after the parent has been told. This notification comes from the user's
            // actions; code that sets the index gets no Click unless it calls it.
            Click();
            break;
        case LBN_DBLCLK:
            DblClick();
            break;
        default:
            break;
        }
        return;
    case CN_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
        m.Result = 1;
        return;
    case CN_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        int height = itemHeight_;
        // Only the variable style asks the handler for each row; otherwise the one stored height
        // applies.
        if (style_ == lbOwnerDrawVariable && OnMeasureItem)
            OnMeasureItem(this, static_cast<int>(item->itemID), height);
        item->itemHeight = static_cast<UINT>(height);
        m.Result = 1;
        return;
    }
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctDoubleClicks;
    // As high as the system's own horizontal scroll bars.
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
}

void TScrollBar::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, u"SCROLLBAR");
    params.ClassName = u"TQScrollBar";
    params.Style |= kind_ == sbHorizontal ? SBS_HORZ : SBS_VERT;
}

void TScrollBar::SetParams(int position, int min, int max) {
    // The upper limit is never below min, as std::clamp requires: a range of 0 to -5 is treated as
    // 0 to 0. A position of 150 in 0 to 100 becomes 100.
    position = std::clamp(position, min, std::max(min, max));
    if (min != min_ || max != max_) {
        min_ = min;
        max_ = max;
        if (HasWindow())
            SetScrollRange(handle_, SB_CTL, min, max, position == position_);
    }
    if (position != position_) {
        position_ = position;
        if (HasWindow())
            SetScrollPos(handle_, SB_CTL, position, TRUE);
        // Runs only when the position really changed, not for a new range alone, and after both
        // the fields and the window are up to date.
        Change();
    }
}

void TScrollBar::SetKind(TScrollBarKind value) {
    if (kind_ == value)
        return;
    kind_ = value;
    // Swaps width and height, so a bar of 121 by 17 becomes one of 17 by 121. While loading, the
    // bounds are left as they are read.
    if (!Loading(this))
        SetBounds(Left(), Top(), Height(), Width());
    RecreateWindow();
}

void TScrollBar::Change() {
    if (OnChange)
        OnChange(this);
}

bool TScrollBar::ScrollTarget(WORD code, long long from, long long& target) const {
    switch (code) {
    case SB_LINEUP:
        // The sum is made in 64 bits, so a step from a position near the largest int cannot
        // overflow. The caller brings it back into the range.
        target = from - SmallChange;
        return true;
    case SB_LINEDOWN:
        target = from + SmallChange;
        return true;
    case SB_PAGEUP:
        target = from - LargeChange;
        return true;
    case SB_PAGEDOWN:
        target = from + LargeChange;
        return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        // The window is asked for the thumb's position because the message itself carries only 16
        // bits of it. If it cannot be read, the position stays.
        target = HasWindow() && GetScrollInfo(handle_, SB_CTL, &info) ? info.nTrackPos : from;
        return true;
    }
    case SB_TOP:
        target = min_;
        return true;
    case SB_BOTTOM:
        target = max_;
        return true;
    default:
        // For codes that move nothing, such as SB_ENDSCROLL, the target is still set, so a caller
        // may use it without looking at the result.
        target = from;
        return false;
    }
}

void TScrollBar::Scroll(WORD code) {
    long long target;
    ScrollTarget(code, position_, target);
    // Limits the target to the range first: from position 95 a large step of 10 in 0 to 100 gives
    // 100.
    int pos = static_cast<int>(std::clamp<long long>(target, min_, std::max(min_, max_)));
    // Called while the old position is still in place, also for codes that do not move the bar.
    // Change follows from SetPosition only if the value differs.
    if (OnScroll)
        OnScroll(this, code, pos);
    SetPosition(pos);
}

void TScrollBar::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        if (m.Result != -1) {
            // The range goes first, because the system limits a position to the range that is set
            // at that moment. Only the second call draws.
            SetScrollRange(handle_, SB_CTL, min_, max_, FALSE);
            SetScrollPos(handle_, SB_CTL, position_, TRUE);
        }
        return;
    case CN_HSCROLL:
    case CN_VSCROLL:
        Scroll(LOWORD(m.WParam));
        m.Result = 0;
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctClicks | ctOpaque | ctDoubleClicks;
    SetBounds(0, 0, 65, 17);
}

TLabel::~TLabel() {
    // Lets go of the linked control through the same setter that the rest of the code uses.
    SetFocusControl(nullptr);
}

void TLabel::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, u"STATIC");
    params.ClassName = u"TQLabel";
    // Without SS_NOTIFY a static control lets the mouse pass through to its parent, and the label
    // would get no clicks.
    params.Style |= SS_NOTIFY;
    params.Style |= alignment_ == taRightJustify ? SS_RIGHT : alignment_ == taCenter ? SS_CENTER : SS_LEFT;
}

void TNonDlgLabel::FillCreateParams(TCreateParams& params) {
    TLabel::FillCreateParams(params);
    params.ClassName = u"TQNonDlgLabel";
    // Shows each "&" as a character instead of underlining the one after it.
    params.Style |= SS_NOPREFIX;
}

void TLabel::SetAlignment(TAlignment value) {
    SetWindowProperty(*this, alignment_, value);
}

void TLabel::SetAutoSize(bool value) {
    if (autoSize_ == value)
        return;
    autoSize_ = value;
    if (value)
        AdjustBounds();
}

void TLabel::AdjustBounds() {
    // Loaded repeats the call once caption and font are known.
    if (!autoSize_ || Loading(this))
        return;
    std::u16string caption = GetTextW();
    // The measuring counts every character here, so the accelerator marks are taken out first when
    // the label does not show them. A text of 60 by 15 with one-pixel border lines gives a label
    // of 64 by 19.
    SIZE text = MeasureInFont(this, ShowsAccelerator() ? StripAccelerators(caption) : caption, false);
    SetBounds(Left(), Top(), text.cx + 4 * GetSystemMetrics(SM_CXBORDER), text.cy + 4 * GetSystemMetrics(SM_CYBORDER));
}

void TLabel::Loaded() {
    TWinControl::Loaded();
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* value) {
    if (focusControl_ == value)
        return;
    focusControl_ = value;
    // Asks the other control to report its destruction; Notification then clears the pointer, so
    // the label does not keep one to a control that is gone.
    if (value)
        FreeNotification(value);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == TOperation::Remove && component == focusControl_)
        focusControl_ = nullptr;
}

void TLabel::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        TWinControl::ControlProc(m);
        AdjustBounds();
        return;
    case CM_DIALOGCHAR:
        if (focusControl_ && Enabled && ShowsAccelerator() && IsAccelChar(static_cast<char16_t>(m.WParam), GetTextW())) {
            // The label's access key leads to the linked control, and a combo box is also opened.
            // If that control cannot take the focus, nothing moves, but the key still counts as
            // used.
            if (focusControl_->IsFocusable() && !ActiveControlCapturesKeys(this)) {
                focusControl_->TakeFocus();
                if (auto* combo = dynamic_cast<TComboBox*>(focusControl_))
                    combo->SetDroppedDown(true);
            }
            m.Result = 1;
        }
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- Published tables

namespace {

using namespace control_props;

// The names stand in the order of the enum's values, and the number in the record has to match the
// length of its table. A new enum value needs a name here at the same position.
const char* const kScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const TEnumInfo ScrollStyleEnum{kScrollStyleNames, 4};
const char* const kComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                           "csOwnerDrawVariable"};
const TEnumInfo ComboBoxStyleEnum{kComboBoxStyleNames, 5};
const char* const kCheckBoxStateNames[] = {"cbUnchecked", "cbChecked", "cbGrayed"};
const TEnumInfo CheckBoxStateEnum{kCheckBoxStateNames, 3};
const char* const kListBoxStyleNames[] = {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"};
const TEnumInfo ListBoxStyleEnum{kListBoxStyleNames, 3};
const char* const kScrollBarKindNames[] = {"sbHorizontal", "sbVertical"};
// Matches TScrollBarKind, where sbHorizontal is 0 and sbVertical is 1.
const TEnumInfo ScrollBarKindEnum{kScrollBarKindNames, 2};
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const TEnumInfo AlignmentEnum{kAlignmentNames, 3};

// Entries with a setter go through it, so a value that is set by name has the same effects as one
// set in code.
const TPropInfo kEditProps[] = {
    Ordinal<&TEdit::MaxLength, &TEdit::SetMaxLength>("MaxLength"),
    Boolean<&TEdit::ReadOnly, &TEdit::SetReadOnly>("ReadOnly"),
    Event<&TEdit::OnChange>("OnChange"),
};
// Holds only what a memo adds; the class record of TMemo names that of TEdit as its base, where
// the other properties are.
const TPropInfo kMemoProps[] = {
    Ordinal<&TMemo::ScrollBars, &TMemo::SetScrollBars>("ScrollBars", TTypeKind::Enumeration, &ScrollStyleEnum),
};
const TPropInfo kComboBoxProps[] = {
    OrdinalField<&TComboBox::DropDownCount>("DropDownCount"),
    Ordinal<&TComboBox::Style, &TComboBox::SetStyle>("Style", TTypeKind::Enumeration, &ComboBoxStyleEnum),
    Ordinal<&TComboBox::ItemHeight, &TComboBox::SetItemHeight>("ItemHeight"),
    Strings<&TComboBox::Items>("Items"),
    Event<&TComboBox::OnChange>("OnChange"),
    Event<&TComboBox::OnDrawItem>("OnDrawItem"),
    Event<&TComboBox::OnMeasureItem>("OnMeasureItem"),
};
const TPropInfo kButtonProps[] = {
    OrdinalField<&TButton::Cancel>("Cancel", TTypeKind::Enumeration, &BooleanEnum),
    Boolean<&TButton::Default, &TButton::SetDefault>("Default"),
    OrdinalField<&TButton::ModalResult>("ModalResult"),
};
const TPropInfo kCheckBoxProps[] = {
    Ordinal<&TCheckBox::State, &TCheckBox::SetState>("State", TTypeKind::Enumeration, &CheckBoxStateEnum),
};
const TPropInfo kRadioButtonProps[] = {
    Boolean<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked"),
};
const TPropInfo kListBoxProps[] = {
    Ordinal<&TListBox::Columns, &TListBox::SetColumns>("Columns"),
    Ordinal<&TListBox::ItemHeight, &TListBox::SetItemHeight>("ItemHeight"),
    Strings<&TListBox::Items>("Items"),
    Boolean<&TListBox::MultiSelect, &TListBox::SetMultiSelect>("MultiSelect"),
    Ordinal<&TListBox::Style, &TListBox::SetStyle>("Style", TTypeKind::Enumeration, &ListBoxStyleEnum),
    Event<&TListBox::OnDrawItem>("OnDrawItem"),
    Event<&TListBox::OnMeasureItem>("OnMeasureItem"),
};
const TPropInfo kScrollBarProps[] = {
    Ordinal<&TScrollBar::Kind, &TScrollBar::SetKind>("Kind", TTypeKind::Enumeration, &ScrollBarKindEnum),
    Event<&TScrollBar::OnChange>("OnChange"),
};

TPropInfo FocusControlProp() {
    TPropInfo prop{"FocusControl", TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return static_cast<TLabel*>(o)->FocusControl(); };
    // An object that is not a windowed control becomes null in the cast, which clears the link.
    prop.SetObject = [](TObject* o, TObject* v) { static_cast<TLabel*>(o)->SetFocusControl(dynamic_cast<TWinControl*>(v)); };
    return prop;
}
const TPropInfo kLabelProps[] = {
    Ordinal<&TLabel::Alignment, &TLabel::SetAlignment>("Alignment", TTypeKind::Enumeration, &AlignmentEnum),
    Boolean<&TLabel::AutoSize, &TLabel::SetAutoSize>("AutoSize"),
    FocusControlProp(),
};

}  // namespace

// Each record names its class, the record of its base class, a function that creates an instance,
// and its own property table. The base has to agree with the C++ base class.
const TClass TGroupBoxClass{"TGroupBox", &TCustomControlClass, &CreateComponent<TGroupBox>, {}, {}, {}};
const TClass TEditClass{"TEdit", &TWinControlClass, &CreateComponent<TEdit>, kEditProps, {}, {}};
const TClass TMemoClass{"TMemo", &TEditClass, &CreateComponent<TMemo>, kMemoProps, {}, {}};
const TClass TComboBoxClass{"TComboBox", &TWinControlClass, &CreateComponent<TComboBox>, kComboBoxProps, {}, {}};
// Has no creating function, as it only serves as a base; the same goes for TCheckRadBoxClass. Both
// are also left out of the registered list below.
const TClass TButtonControlClass{"TButtonControl", &TWinControlClass, nullptr, {}, {}, {}};
const TClass TButtonClass{"TButton", &TButtonControlClass, &CreateComponent<TButton>, kButtonProps, {}, {}};
const TClass TCheckRadBoxClass{"TCheckRadBox", &TButtonControlClass, nullptr, {}, {}, {}};
const TClass TCheckBoxClass{"TCheckBox", &TCheckRadBoxClass, &CreateComponent<TCheckBox>, kCheckBoxProps, {}, {}};
const TClass TColorCheckBoxClass{"TColorCheckBox", &TCheckBoxClass, &CreateComponent<TColorCheckBox>, {}, {}, {}};
const TClass TRadioButtonClass{"TRadioButton", &TCheckRadBoxClass, &CreateComponent<TRadioButton>, kRadioButtonProps,
                               {}, {}};
const TClass TColorRadioButtonClass{"TColorRadioButton", &TRadioButtonClass, &CreateComponent<TColorRadioButton>,
                                    {}, {}, {}};
const TClass TListBoxClass{"TListBox", &TWinControlClass, &CreateComponent<TListBox>, kListBoxProps, {}, {}};
const TClass TScrollBarClass{"TScrollBar", &TWinControlClass, &CreateComponent<TScrollBar>, kScrollBarProps, {}, {}};
const TClass TLabelClass{"TLabel", &TWinControlClass, &CreateComponent<TLabel>, kLabelProps, {}, {}};
const TClass TNonDlgLabelClass{"TNonDlgLabel", &TLabelClass, &CreateComponent<TNonDlgLabel>, {}, {}, {}};

void RegisterStdControls() {
    // Static, so the array outlives the call. A new control that is to be created by its class
    // name has to be added here besides getting a record above.
    static const TClass* const kClasses[] = {&TGroupBoxClass, &TEditClass, &TMemoClass, &TComboBoxClass,
                                             &TButtonClass, &TCheckBoxClass, &TColorCheckBoxClass,
                                             &TRadioButtonClass, &TColorRadioButtonClass, &TListBoxClass,
                                             &TScrollBarClass, &TLabelClass, &TNonDlgLabelClass};
    RegisterClasses(kClasses, static_cast<int>(std::size(kClasses)));
}
