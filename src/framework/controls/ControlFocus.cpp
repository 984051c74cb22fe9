// A windowed control's keyboard: the key states, the focus and the tab order, and the keys it
// receives.
#include "framework/controls/Controls.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Dragging.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/CommCtrl.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Threads.h"

// ---- Keyboard states

TShiftState MouseKeysToShift(WPARAM keys) {
    TShiftState shift = 0;
    if (keys & MK_SHIFT)
        shift |= ssShift;
    if (keys & MK_CONTROL)
        shift |= ssCtrl;
    if (keys & MK_LBUTTON)
        shift |= ssLeft;
    if (keys & MK_RBUTTON)
        shift |= ssRight;
    if (keys & MK_MBUTTON)
        shift |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    return shift;
}

TShiftState KeyDataToShift(LPARAM keyData) {
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= ssCtrl;
    // With Ctrl held an Alt key comes as a plain key message without the Alt bit (29) of its
    // key data, so a held Alt is read from the key state as well: Ctrl+Alt+F is not Ctrl+F.
    if ((keyData & 0x20000000) || GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    return shift;
}

// ---- Focus and tab order

bool TWinControl::IsFocusable() const {
    const TWinControl* top = this;
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->Visible || !c->Enabled)
            return false;
        top = static_cast<const TWinControl*>(c);
    }
    return ParentFormOf(this) != nullptr || top->hostWindow_;
}

int TWinControl::TabOrder() const {
    if (!parent_)
        return -1;
    auto& tabs = parent_->tabs_;
    return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TWinControl::SetTabOrder(int value) {
    if (ControlFlags & cfReading) {
        PendingTabOrder = value;
        return;
    }
    if (!parent_)
        return;
    auto& tabs = parent_->tabs_;
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    value = std::clamp(value, 0, static_cast<int>(tabs.size()));
    tabs.insert(tabs.begin() + value, this);
}

void TWinControl::SetTabStop(bool value) {
    if (tabStop_ == value)
        return;
    tabStop_ = value;
    if (handle_) {
        LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
        SetWindowLongPtrW(handle_, GWL_STYLE, value ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    Deliver(CM_TABSTOPCHANGED);
}

void TWinControl::CollectTabOrder(std::vector<TWinControl*>& list) const {
    for (TWinControl* child : tabs_) {
        list.push_back(child);
        child->CollectTabOrder(list);
    }
}

TWinControl* TWinControl::NextInTabOrder(TWinControl* current, bool forward, bool editsOnly, bool checkParent,
                                         bool checkTabStop) {
    std::vector<TWinControl*> list;
    CollectTabOrder(list);
    if (list.empty())
        return nullptr;
    auto count = static_cast<std::ptrdiff_t>(list.size());
    auto found = std::find(list.begin(), list.end(), current);
    std::ptrdiff_t start = found != list.end() ? found - list.begin() : (forward ? count - 1 : 0);
    std::ptrdiff_t i = start;
    do {
        i = forward ? (i + 1) % count : (i + count - 1) % count;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        // Only edit-like controls, which the standard-controls layer adds, answer editsOnly.
        if (c->IsFocusable() && !(c->ControlTraits & ctNoKeyboardNav) && (!checkTabStop || c->tabStop_) &&
            (!checkParent || c->parent_ == this) && (!editsOnly || c->IsEditTarget()))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::FocusNext(TWinControl* current, bool forward, bool checkTabStop) {
    if (TWinControl* next = NextInTabOrder(current, forward, false, !checkTabStop, checkTabStop))
        next->TakeFocus();
}

void TWinControl::FocusFirst() {
    TForm* form = ParentFormOf(this);
    if (!form)
        return;
    TWinControl* first = NextInTabOrder(nullptr, true, true, false, true);
    if (!first)
        first = NextInTabOrder(nullptr, true, true, false, false);
    form->ActiveControl = first;
}

void TWinControl::TakeFocus() {
    if (HasFocus() || !IsFocusable())
        return;
    if (TForm* form = ParentFormOf(this))
        form->FocusOn(this);
    else if (EnsuredHandle())
        SetFocus(handle_);
}

void TWinControl::FocusShowingPage() {
    for (TWinControl* p = parent_; p && !dynamic_cast<TForm*>(p); p = p->parent_)
        if (p->ShowAsActivePage())
            break;
    TakeFocus();
}

void TWinControl::SetDrawsParentBackground(bool value) {
    if (((ControlTraits & ctParentBackground) != 0) == value)
        return;
    if (value)
        ControlTraits |= ctParentBackground;
    else
        ControlTraits &= ~ctParentBackground;
    Invalidate();
}

void TWinControl::ReleaseMouseCapture() {
    if (handle_ && GetCapture() == handle_) {
        ReleaseCapture();
        HotKeyManager().UnregisterEscapeHotKey();
    }
}

void TWinControl::ReadState(TReader& reader) {
    HoldAligning();
    TControl::ReadState(reader);
    // The tab orders read are applied now, in the order the children were read.
    for (TWinControl* child : std::vector<TWinControl*>(windowed_))
        if (child->PendingTabOrder >= 0)
            child->SetTabOrder(std::exchange(child->PendingTabOrder, -1));
    ControlFlags |= cfAlignPending;  // the children read were placed without aligning
    ReleaseAligning();
    RefreshShown();
}

void TWinControl::RaiseToTop() {
    if (parent_) {
        auto& list = parent_->windowed_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
    }
    if (handle_)
        SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Keys

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::UpdateKeyboardCues(WORD key) {
    TForm* form = ParentFormOf(this);
    if (!form || !form->HasWindow())
        return;
    if (key == VK_TAB || (key >= VK_LEFT && key <= VK_DOWN))
        SendMessageW(form->Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    else if (key == VK_MENU)
        SendMessageW(form->Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
}

namespace {

// A key a control that passes the keys it does not use to the hot keys keeps for itself: a
// combo box keeps typing, moving and selecting in its text, the clipboard and undo keys, the
// keypad with Alt (a character by its code, Alt+Up/Down for its list) and Alt+X; the function
// keys and its other Ctrl keys (Ctrl+S, Ctrl+Home) are the program's.
bool KeepsKeyFromHotKeys(const TWinControl& control, WORD key, TShiftState shift) {
    if (!dynamic_cast<const TComboBox*>(&control))
        return false;
    if (shift & ssAlt)
        return (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) || (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_CLEAR ||
               key == VK_INSERT || key == 'X';
    if (!(shift & ssCtrl))
        return key < VK_F1 || key > VK_F24;
    switch (key) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case VK_INSERT:
    case VK_BACK:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool TWinControl::HandleKeyNotification(TMessage& m) {
    auto key = static_cast<WORD>(m.WParam);
    TForm* form = ParentFormOf(this);
    auto dialogKey = [&] { return form && form->Deliver(CM_DIALOGKEY, m.WParam, m.LParam) != 0; };
    auto dialogChar = [&] { return form ? form->Deliver(CM_DIALOGCHAR, m.WParam, m.LParam) : 0; };
    switch (m.Msg) {
    case CN_KEYDOWN: {
        m.Result = 1;
        UpdateKeyboardCues(key);
        if (Deliver(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)))
            return true;
        LRESULT kind = key == VK_CANCEL || key == VK_RETURN || key == VK_EXECUTE ? DLGC_WANTALLKEYS
                       : key == VK_TAB                                        ? DLGC_WANTTAB
                       : key >= VK_LEFT && key <= VK_DOWN                     ? DLGC_WANTARROWS
                                                                              : 0;
        bool wanted = kind && (Deliver(CM_WANTSPECIALKEY, key) || (Deliver(WM_GETDLGCODE) & kind));
        if ((key == VK_ESCAPE || (kind && !wanted)) && dialogKey())
            return true;
        if (RouteKeysToHotKeys && key != VK_RETURN && key != VK_DELETE &&
            !KeepsKeyFromHotKeys(*this, key, KeyDataToShift(m.LParam))) {
            m.Result = 0;
            HotKeyManager().HandleKeyDown(m);
            return true;
        }
        m.Result = 0;
        return true;
    }
    case CN_KEYUP:
        switch (key) {
        case VK_CANCEL:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_EXECUTE:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            m.Result = Deliver(CM_WANTSPECIALKEY, key);
            break;
        default:
            m.Result = 0;
        }
        return true;
    case CN_CHAR:
        m.Result = 1;
        if (!(Deliver(WM_GETDLGCODE) & DLGC_WANTCHARS) && dialogChar())
            return true;
        m.Result = 0;
        return true;
    case CN_SYSKEYDOWN:
        m.Result = 1;
        UpdateKeyboardCues(key);
        if (Deliver(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) || dialogKey())
            return true;
        m.Result = 0;
        if (RouteKeysToHotKeys && !KeepsKeyFromHotKeys(*this, key, KeyDataToShift(m.LParam)))
            HotKeyManager().HandleSysKeyDown(m);
        return true;
    case CN_SYSCHAR:
        m.Result = key == VK_SPACE ? 0 : dialogChar();
        if (m.Result == 0 && RouteKeysToHotKeys)
            HotKeyManager().HandleSysChar(m);
        return true;
    default:
        return false;
    }
}

bool TWinControl::HandleKeyMessage(TMessage& m) {
    TForm* form = ParentFormOf(this);
    auto* previewer = static_cast<TWinControl*>(form);
    bool preview = form && previewer != this && form->KeyPreview;
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        auto key = static_cast<WORD>(m.WParam);
        TShiftState shift = KeyDataToShift(m.LParam);
        bool down = m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN;
        if (preview)
            down ? previewer->KeyDown(key, shift) : previewer->KeyUp(key, shift);
        if (key)
            down ? KeyDown(key, shift) : KeyUp(key, shift);
        if (key && down && key == VK_APPS && shift == 0 && PopupContextMenu(ClientToScreenPoint({0, 0})))
            key = 0;
        if (key)
            DefaultHandling(m);
        if (down)
            UpdateKeyboardCues(static_cast<WORD>(m.WParam));
        return true;
    }
    case WM_CHAR: {
        auto ch = static_cast<char16_t>(m.WParam);
        if (preview)
            previewer->KeyPress(ch);
        if (ch)
            KeyPress(ch);
        if (ch) {
            m.WParam = ch;
            DefaultHandling(m);
        }
        return true;
    }
    default:
        return false;
    }
}
