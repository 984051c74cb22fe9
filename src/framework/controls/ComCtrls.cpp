/*
 * Wraps the native tab, track bar, progress and up-down controls, and adds an edit box that
 * records key chords. State that must outlive a window is held in fields: WM_CREATE handlers send
 * it to the new window, and the tab control and progress bar read theirs back on WM_DESTROY. The
 * page control builds on the tab strip by storing each sheet as its tab's object. Sheets join and
 * leave through CM_CONTROLLISTCHANGE, and the strip's selection then decides which sheet is
 * active. The chord box packs modifiers and up to two keys into one number as the keys go down.
 */
#include "framework/controls/ComCtrls.h"

#include <algorithm>

#include "framework/forms/Forms.h"
#include "framework/Utf8.h"
#include "platform/CommCtrl.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"

namespace {

// The window of the tab control, made when it is placed; nil while it cannot be.
HWND TabsWindow(TTabControl* control) {
    // Even reading the tab count can create the window here. A control being destroyed is left
    // out, or a late query would bring its window back.
    if (!control->HasWindow() && control->Parent() && !(control->ComponentState & csDestroying))
        control->EnsureWindow();
    return control->Handle();
}

void NoRedrawOnResize(TCreateParams& params) {
    // The two redraw styles repaint the whole client area on each size change; without them,
    // handlers that need a full repaint ask for it.
    params.ClassStyle = (params.ClassStyle | CS_DBLCLKS) & ~(CS_HREDRAW | CS_VREDRAW);
}

bool IsModifierKey(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

bool Held(int vk) {
    // GetKeyState sets the high bit of a short while the key is down, which makes the value
    // negative.
    return GetKeyState(vk) < 0;
}

}  // namespace

// ---- TTabStrings

int TTabStrings::GetCount() const {
    HWND h = TabsWindow(control_);
    // The same split runs through this class: the native control holds the tabs while there is a
    // window, the kept list otherwise.
    return h ? static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0)) : control_->KeptTabs().Count();
}

std::u16string TTabStrings::GetWide(int index) const {
    HWND h = TabsWindow(control_);
    if (!h)
        return control_->KeptTabs().GetWide(index);
    // Longer captions are cut to 511 characters and the terminator.
    char16_t buffer[512] = {};
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 512;
    if (!SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return {};
    // The native control may point pszText at its own text instead of filling the buffer, so the
    // pointer is read back.
    return std::u16string(item.pszText ? item.pszText : buffer);
}

void* TTabStrings::GetObject(int index) const {
    HWND h = TabsWindow(control_);
    if (!h)
        return control_->KeptTabs().GetObject(index);
    TCITEMW item;
    item.mask = TCIF_PARAM;
    if (!SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<void*>(item.lParam);
}

void TTabStrings::Put(int index, std::string_view s) {
    PutWide(index, Utf8ToWide(s));
}

void TTabStrings::PutWide(int index, std::u16string_view s) {
    HWND h = TabsWindow(control_);
    if (!h) {
        control_->KeptTabs().PutWide(index, s);
        return;
    }
    // The view need not end in a zero and the item needs a writable pointer, so the text is copied
    // first.
    std::u16string text(s);
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(h, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    control_->TabsChanged();
}

void TTabStrings::PutObject(int index, void* object) {
    HWND h = TabsWindow(control_);
    if (!h) {
        control_->KeptTabs().PutObject(index, object);
        return;
    }
    TCITEMW item;
    // With just this mask bit set, the caption stays as it is.
    item.mask = TCIF_PARAM;
    item.lParam = reinterpret_cast<LPARAM>(object);
    SendMessageW(h, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    control_->TabsChanged();
}

void TTabStrings::InsertWide(int index, std::u16string_view s) {
    HWND h = TabsWindow(control_);
    if (!h) {
        control_->KeptTabs().InsertWide(index, s);
        return;
    }
    std::u16string text(s);
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(h, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    control_->TabsChanged();
}

void TTabStrings::Delete(int index) {
    HWND h = TabsWindow(control_);
    if (!h) {
        control_->KeptTabs().Delete(index);
        return;
    }
    SendMessageW(h, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    control_->TabsChanged();
}

void TTabStrings::Clear() {
    HWND h = TabsWindow(control_);
    if (!h) {
        control_->KeptTabs().Clear();
        return;
    }
    SendMessageW(h, TCM_DELETEALLITEMS, 0, 0);
    control_->TabsChanged();
}

void TTabStrings::SetUpdateState(bool updating) {
    // Set before anything is sent: while it is true, TabsChanged returns at once, so a batch of
    // edits costs one layout at the end instead of one per tab.
    control_->updating_ = updating;
    if (!control_->HasWindow())
        return;
    SendMessageW(control_->Handle(), WM_SETREDRAW, !updating, 0);
    if (!updating) {
        control_->Invalidate();
        control_->TabsChanged();
    }
}

// ---- TTabControl

TTabControl::TTabControl(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctContainer | ctDoubleClicks;
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TTabControl::~TTabControl() = default;

TStringList& TTabControl::KeptTabs() {
    // Whether this list exists also tells WM_CREATE and WM_DESTROY if the tabs are already kept
    // here, so calling this while the window holds them has a side effect.
    if (!saved_)
        saved_ = std::make_unique<TStringList>();
    return *saved_;
}

void TTabControl::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, WC_TABCONTROLW);
    params.ClassName = u"TQTabControl";
    // TCS_FOCUSNEVER keeps a click on a tab from taking the focus, and WS_CLIPCHILDREN keeps the
    // strip from painting over its children.
    params.Style |= WS_CLIPCHILDREN | TCS_FOCUSNEVER | TCS_MULTILINE | TCS_HOTTRACK;
    NoRedrawOnResize(params);
}

int TTabControl::TabIndex() {
    HWND h = TabsWindow(this);
    return h ? static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0)) : savedIndex_;
}

void TTabControl::SetTabIndex(int index) {
    if (HWND h = TabsWindow(this))
        SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    else
        savedIndex_ = index;
}

void TTabControl::TabsChanged() {
    if (updating_)
        return;
    // More or fewer tabs can change the number of rows. A WM_SIZE with the present size makes the
    // native control lay them out again before the children are aligned to what is left.
    if (HasWindow())
        SendMessageW(handle_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(), Height()));
    Rearrange();
}

void TTabControl::Change() {
    if (OnChange)
        OnChange(this);
}

void TTabControl::AlignChildren(TControl* moving, RECT& rect) {
    RECT display = ClientArea();
    // Turns the client rectangle into the area below the tabs. Without a window the whole client
    // area is used, less the 2 pixels taken next.
    if (HasWindow())
        SendMessageW(handle_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    display.top += 2;
    rect = display;
    TWinControl::AlignChildren(moving, rect);
}

void TTabControl::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        // A result of −1 means that creation failed; the tabs then stay in the kept list.
        if (m.Result != -1 && saved_) {
            // Moving the list out leaves saved_ null, which marks the window as the holder of the
            // tabs from here on.
            std::unique_ptr<TStringList> tabs = std::move(saved_);
            for (int i = 0; i < tabs->Count(); ++i) {
                std::u16string text = tabs->GetWide(i);
                TCITEMW item;
                item.mask = TCIF_TEXT | TCIF_PARAM;
                item.pszText = text.data();
                item.lParam = reinterpret_cast<LPARAM>(tabs->GetObject(i));
                SendMessageW(handle_, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            }
            // Selected after the tabs are in, because the index must exist by then.
            if (savedIndex_ >= 0)
                SendMessageW(handle_, TCM_SETCURSEL, static_cast<WPARAM>(savedIndex_), 0);
            savedIndex_ = -1;
        }
        return;
    case WM_DESTROY: {
        // The focus leaves first, so it does not go with the window.
        HWND focus = GetFocus();
        if (focus && (focus == handle_ || IsChild(handle_, focus)))
            SetFocus(nullptr);
        // The window can still answer here, so the tabs are copied before the inherited handler
        // runs. A list that already exists is left alone.
        if (!saved_) {
            savedIndex_ = static_cast<int>(SendMessageW(handle_, TCM_GETCURSEL, 0, 0));
            auto& kept = KeptTabs();
            int count = static_cast<int>(SendMessageW(handle_, TCM_GETITEMCOUNT, 0, 0));
            // KeptTabs() has just created the list, but Tabs still reads from the window because
            // the handle is there.
            for (int i = 0; i < count; ++i)
                kept.AddObjectWide(Tabs.GetWide(i), Tabs.GetObject(i));
        }
        TWinControl::ControlProc(m);
        return;
    }
    case WM_SIZE:
        TWinControl::ControlProc(m);
        // The window class no longer repaints on resize, so the whole strip is invalidated here.
        InvalidateRect(handle_, nullptr, TRUE);
        return;
    case CM_FONTCHANGED:
        TWinControl::ControlProc(m);
        // A new font changes the height of the tabs, and the same WM_SIZE makes the strip measure
        // them again.
        if (HasWindow())
            SendMessageW(handle_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(), Height()));
        return;
    case CM_SYSCOLORCHANGE:
        if (HasWindow() && !(ComponentState & csLoading))
            SendMessageW(handle_, WM_SYSCOLORCHANGE, 0, 0);
        TWinControl::ControlProc(m);
        return;
    case CN_NOTIFY:
        // The native control sends this when the user picks a tab, not for TCM_SETCURSEL, so
        // SetTabIndex does not fire OnChange.
        if (reinterpret_cast<const NMHDR*>(m.LParam)->code == TCN_SELCHANGE)
            Change();
        m.Result = 0;
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctContainer | ctCaptureMouse | ctClicks | ctDoubleClicks | ctParentBackground;
    // A sheet stays hidden until ChangeActivePage shows it.
    Visible = false;
    SetAlign(alClient);
}

TTabSheet::~TTabSheet() {
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    params.ClassName = u"TQTabSheet";
    params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TTabSheet::SetPageControl(TPageControl* control) {
    if (pageControl_ == control)
        return;
    // pageControl_ is not set here: the change of parent reaches the page control as
    // CM_CONTROLLISTCHANGE, and InsertPage sets it.
    SetParent(control);
}

bool TTabSheet::ShowAsActivePage() {
    if (!pageControl_)
        return false;
    pageControl_->SetActivePage(this);
    // Compared afterwards because handlers run by the switch may have chosen another page.
    return pageControl_->ActivePage() == this;
}

int TTabSheet::GetPageIndex() const {
    if (!pageControl_)
        return -1;
    auto& pages = pageControl_->pages_;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

int TTabSheet::TabIndex() const {
    // Counts just the pages whose tab is on the strip. With pages A, B and C and B's tab hidden, C
    // has page index 2 but tab index 1.
    if (!tabShowing_ || !pageControl_)
        return -1;
    int index = 0;
    for (TTabSheet* page : pageControl_->pages_) {
        if (page == this)
            break;
        if (page->tabShowing_)
            ++index;
    }
    return index;
}

void TTabSheet::SetTabVisible(bool value) {
    if (tabVisible_ == value)
        return;
    // tabVisible_ is what was asked for and is kept without a page control; tabShowing_ says
    // whether the tab is on the strip now.
    tabVisible_ = value;
    if (!pageControl_)
        return;
    if (value)
        pageControl_->ShowTab(this);
    else
        pageControl_->HideTab(this);
}

void TTabSheet::ControlProc(TMessage& m) {
    TWinControl::ControlProc(m);
    if (m.Msg == CM_TEXTCHANGED && pageControl_ && tabShowing_)
        pageControl_->UpdateTab(this);
}

// ---- TPageControl

TPageControl::TPageControl(TComponent* owner) : TTabControl(owner) {
    // Assigned, not added, so the traits from the inherited constructor, ctContainer among them,
    // are replaced.
    ControlTraits = ctOpaque | ctDoubleClicks;
}

TPageControl::~TPageControl() {
    // A sheet destroyed later calls RemovePage through this pointer, so it must not lead to a dead
    // control.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
    if (std::find(pages_.begin(), pages_.end(), page) != pages_.end())
        return;
    pages_.push_back(page);
    // ShowTab needs this link and the entry in pages_, since TabIndex works from both.
    page->pageControl_ = this;
    if (page->tabVisible_)
        ShowTab(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end())
        return;
    // The tab goes while the page is still in pages_, because its tab index is counted there.
    // HideTab can also make another page active.
    if (page->tabShowing_)
        HideTab(page);
    // Searched for again because HideTab may run handlers that change pages_ and make the iterator
    // invalid.
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    page->pageControl_ = nullptr;
    if (activePage_ == page)
        activePage_ = nullptr;
}

void TPageControl::ShowTab(TTabSheet* page) {
    if (page->tabShowing_)
        return;
    // Set before TabIndex is asked, which gives −1 for a page whose tab is not showing.
    page->tabShowing_ = true;
    Tabs.InsertObjectWide(page->TabIndex(), page->GetTextW(), page);
    ActivateSelectedTab();
}

void TPageControl::HideTab(TTabSheet* page) {
    if (!page->tabShowing_)
        return;
    // The index must be read before the flag is cleared, or it would be −1.
    int index = page->TabIndex();
    page->tabShowing_ = false;
    Tabs.Delete(index);
    // The strip selects nothing once its selected tab goes: the tab that took its place is.
    int count = Tabs.Count();
    if (TabIndex() < 0 && count > 0)
        SetTabIndex(std::min(index, count - 1));
    ActivateSelectedTab();
}

void TPageControl::UpdateTab(TTabSheet* page) {
    int index = page->TabIndex();
    if (index >= 0)
        Tabs.PutWide(index, page->GetTextW());
}

void TPageControl::ActivateSelectedTab() {
    int index = TabIndex();
    SetActivePage(index >= 0 ? static_cast<TTabSheet*>(Tabs.GetObject(index)) : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A sheet of another page control is refused, while null is accepted and leaves no page
    // active.
    if (page && page->pageControl_ != this)
        return;
    ChangeActivePage(page);
    // A page whose tab is hidden can still be active; its index is −1, and the strip then shows no
    // selection.
    int index = page ? page->TabIndex() : -1;
    if (TabIndex() != index)
        SetTabIndex(index);
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
    TTabSheet* old = activePage_;
    if (old == page)
        return;
    TForm* form = ParentFormOf(this);
    // If the focus is on a control inside the old sheet, it is moved to the sheet itself first, so
    // that it does not sit on a control about to be hidden.
    if (form && old && form->ActiveControl && old->Contains(form->ActiveControl) && form->ActiveControl != old) {
        if (old->IsFocusable())
            form->FocusOn(old);
        else
            form->ActiveControl = old;
    }
    // The new sheet is raised and shown before the old one is hidden, so the bare page control
    // does not show through in between.
    if (page) {
        page->RaiseToTop();
        page->SetVisible(true);
        // The focus passes from sheet to sheet, or to the page control when the new sheet cannot
        // take it.
        if (form && old && form->ActiveControl == old) {
            if (page->IsFocusable())
                form->FocusOn(page);
            else
                form->FocusOn(this);
        }
    }
    if (old)
        old->SetVisible(false);
    activePage_ = page;
    // From the sheet the focus moves on to a control inside it, now that the switch is done.
    if (form && page && form->ActiveControl == page)
        page->FocusNext(nullptr, true, true);
}

void TPageControl::Change() {
    // The page is switched first, so an OnChange handler already sees the new active page.
    ActivateSelectedTab();
    TTabControl::Change();
}

void TPageControl::SelectNextPage(bool forward) {
    auto n = static_cast<int>(pages_.size());
    if (n == 0)
        return;
    auto it = std::find(pages_.begin(), pages_.end(), activePage_);
    // With no active page the search starts one step outside: from the last page going forward, so
    // that page 0 is tried first, and from page 0 going back, so that the last is.
    int i = it != pages_.end() ? static_cast<int>(it - pages_.begin()) : (forward ? n - 1 : 0);
    TTabSheet* found = nullptr;
    for (int step = 0; step < n; ++step) {
        // Adding n − 1 steps back without going negative: with three pages, page 0 leads to (0 +
        // 2) % 3 = 2. After n steps the search is back at its start, so pages without tabs cannot
        // keep it running.
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        if (pages_[static_cast<std::size_t>(i)]->tabShowing_) {
            found = pages_[static_cast<std::size_t>(i)];
            break;
        }
    }
    if (found && found != activePage_) {
        SetTabIndex(found->TabIndex());
        // Selecting a tab by message brings no notification, so the page switch and OnChange are
        // started by hand.
        Change();
    }
}

void TPageControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // Sheets are reported first and in page order; the second loop skips them so that none is
    // reported twice.
    for (TTabSheet* page : pages_) {
        if (page->Owner() == root)
            proc(page);
    }
    for (TControl* child : Children()) {
        if (child->Owner() == root && !dynamic_cast<TTabSheet*>(child))
            proc(child);
    }
}

void TPageControl::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case CM_CONTROLLISTCHANGE:
        if (auto* page = dynamic_cast<TTabSheet*>(reinterpret_cast<TControl*>(m.WParam))) {
            // A nonzero LParam means the child was added, zero that it was removed.
            if (m.LParam)
                InsertPage(page);
            else
                RemovePage(page);
        }
        TTabControl::ControlProc(m);
        return;
    case CM_DIALOGKEY:
        // Ctrl+Tab goes to the next page and Ctrl+Shift+Tab to the previous one; the result of 1
        // marks the key as handled.
        if (m.WParam == VK_TAB && Held(VK_CONTROL)) {
            SelectNextPage(!Held(VK_SHIFT));
            m.Result = 1;
            return;
        }
        TTabControl::ControlProc(m);
        return;
    default:
        TTabControl::ControlProc(m);
    }
}

// ---- TTrackBar

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctClicks;
    SetTabStop(true);
    SetBounds(0, 0, 150, 45);
}

void TTrackBar::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, TRACKBAR_CLASSW);
    params.ClassName = u"TQTrackBar";
    // The direction is a style given at creation, which is why SetOrientation recreates the
    // window.
    params.Style |= TBS_AUTOTICKS | TBS_ENABLESELRANGE | (orientation_ == trVertical ? TBS_VERT : TBS_HORZ);
    NoRedrawOnResize(params);
}

void TTrackBar::SetParams(int position, int min, int max) {
    // std::clamp needs min ≤ max, so max is raised first: SetParams(7, 5, 3) becomes range 5 to 5
    // with position 5.
    max = std::max(min, max);
    position = std::clamp(position, min, max);
    if (min != min_) {
        min_ = min;
        if (HasWindow())
            SendMessageW(handle_, TBM_SETRANGEMIN, TRUE, min);
    }
    if (max != max_) {
        max_ = max;
        if (HasWindow())
            SendMessageW(handle_, TBM_SETRANGEMAX, TRUE, max);
    }
    // The range has been sent by now, so the native control does not cut the position to its old
    // limits. OnChange does not fire for this.
    if (position != position_) {
        position_ = position;
        if (HasWindow())
            SendMessageW(handle_, TBM_SETPOS, TRUE, position);
    }
}

void TTrackBar::SetFrequency(int value) {
    frequency_ = value;
    if (HasWindow())
        SendMessageW(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(value), 0);
}

void TTrackBar::SetPageSize(int value) {
    pageSize_ = value;
    if (HasWindow())
        SendMessageW(handle_, TBM_SETPAGESIZE, 0, value);
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
    if (orientation_ == value)
        return;
    orientation_ = value;
    // Turning the bar swaps its sides, 150 by 45 becoming 45 by 150. During loading the bounds are
    // left as they are.
    if (!(ComponentState & csLoading))
        SetBounds(Left(), Top(), Height(), Width());
    RecreateWindow();
}

void TTrackBar::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        if (m.Result != -1) {
            SendMessageW(handle_, TBM_SETLINESIZE, 0, LineSize);
            SendMessageW(handle_, TBM_SETPAGESIZE, 0, pageSize_);
            // The range goes before the position, which the native control would otherwise limit
            // to its default range.
            SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min_);
            SendMessageW(handle_, TBM_SETRANGEMAX, FALSE, max_);
            SendMessageW(handle_, TBM_SETPOS, TRUE, position_);
            SendMessageW(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
        }
        return;
    case CN_HSCROLL:
    case CN_VSCROLL:
        // Asked of the control because just the thumb codes carry a position in the message.
        position_ = static_cast<int>(SendMessageW(handle_, TBM_GETPOS, 0, 0));
        if (OnChange)
            OnChange(this);
        m.Result = 0;
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctClicks | ctDoubleClicks;
    NoErase = true;
    SetBounds(0, 0, 150, GetSystemMetrics(SM_CYVSCROLL));
}

void TProgressBar::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, PROGRESS_CLASSW);
    params.ClassName = u"TQProgressBar";
}

int TProgressBar::Position() {
    return HasWindow() ? static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0)) : position_;
}

void TProgressBar::SetPosition(int value) {
    if (HasWindow())
        SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    else
        position_ = value;
}

void TProgressBar::SetRange(int min, int max) {
    // The range is stored even without a window, and WM_CREATE sends it later.
    if (min == min_ && max == max_)
        return;
    int oldMin = min_;
    min_ = min;
    max_ = max;
    if (HasWindow())
        SendMessageW(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    // Lowering the minimum also moves the bar to it: going from 0..100 to −10..100 sets the
    // position to −10.
    if (min < oldMin)
        SetPosition(min);
}

void TProgressBar::ControlProc(TMessage& m) {
    // Read before the inherited handler, while the window still answers; WM_CREATE restores it,
    // range first.
    if (m.Msg == WM_DESTROY)
        position_ = static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0));
    TWinControl::ControlProc(m);
    if (m.Msg == WM_CREATE && m.Result != -1) {
        SendMessageW(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
        SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    }
}

// ---- TUpDown

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctClicks;
    SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL) * 3 / 2);
}

void TUpDown::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    SubclassWindowClass(params, UPDOWN_CLASSW);
    params.ClassName = u"TQUpDown";
    NoRedrawOnResize(params);
}

void TUpDown::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TWinControl::ControlProc(m);
        if (m.Result != -1)
            SendMessageW(handle_, UDM_SETRANGE32, static_cast<WPARAM>(-32768), 32767);
        return;
    case CN_VSCROLL:
        if (LOWORD(m.WParam) == SB_THUMBPOSITION) {
            // The signed cast matters for positions below zero: 0xFFFF is −1, not 65535.
            auto position = static_cast<std::int16_t>(HIWORD(m.WParam));
            if (position != lastPosition_ && OnClick)
                OnClick(this, position > lastPosition_ ? 0 : 1);
            lastPosition_ = position;
        }
        m.Result = 0;
        return;
    case WM_SIZE:
        TWinControl::ControlProc(m);
        InvalidateRect(handle_, nullptr, TRUE);
        return;
    default:
        TWinControl::ControlProc(m);
    }
}

// ---- THotKey

THotKey::THotKey(TComponent* owner) : TEdit(owner) {
    readOnly_ = true;
    AutoSelect = false;
    StoredText = EmptyText;
}

void THotKey::CaretToEnd() {
    if (!HasWindow())
        return;
    auto length = static_cast<LPARAM>(GetTextW().size());
    // Equal start and end place the caret after the text with nothing selected.
    Deliver(EM_SETSEL, static_cast<WPARAM>(length), length);
}

void THotKey::SetHotKey(std::uint32_t code) {
    // Bits 0 to 2 of a code are Shift, Alt and Ctrl, bits 8 to 15 the key, and bits 16 to 23 the
    // second key of a two-stroke chord.
    auto key = static_cast<BYTE>(code >> 8);
    // The lock keys and Esc cannot be hot keys; choosing one clears the box.
    if (key == VK_CAPITAL || key == VK_ESCAPE || key == VK_NUMLOCK || key == VK_SCROLL)
        code = 0;
    hotKey_ = code;
    SetText(code ? HotKeyManager().KeyCodeText(code) : EmptyText);
    waiting_ = false;
    if (Parent())
        CaretToEnd();
}

void THotKey::ShowModifiers(WORD released) {
    std::string text;
    // The key being released is passed in and left out, whatever its reported state.
    if (Held(VK_CONTROL) && released != VK_CONTROL)
        text += "Ctrl+";
    if (Held(VK_SHIFT) && released != VK_SHIFT)
        text += "Shift+";
    if (Held(VK_MENU) && released != VK_MENU)
        text += "Alt+";
    SetText(text.empty() ? EmptyText : text);
    CaretToEnd();
}

void THotKey::KeyPressed(WORD key) {
    bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL), alt = Held(VK_MENU);
    // The 5 on the number pad arrives as VK_CLEAR when Num Lock is off, and is taken as the digit
    // key except with Alt alone.
    if (key == VK_CLEAR && !(alt && !ctrl && !shift))
        key = VK_NUMPAD0 + 5;
    if (waiting_) {
        // Modifiers by themselves do not end the wait, and those held with the second key are not
        // stored. Ctrl+K (0x4B04) followed by C (0x43) gives 0x434B04.
        if (!IsModifierKey(key))
            SetHotKey(hotKey_ | (static_cast<std::uint32_t>(key & 0xFF) << 16));
        return;
    }
    if (IsModifierKey(key)) {
        // A new modifier press discards the finished chord and shows the keys held so far.
        hotKey_ = 0;
        ShowModifiers(0);
        return;
    }
    BYTE state[256] = {};
    GetKeyboardState(state);
    WORD chars[2] = {};
    // Asks the keyboard layout which character the key gives. Ctrl with a letter gives a control
    // code below 32, so it passes as a chord and not as typing.
    int n = ToAscii(key, MapVirtualKeyW(key, MAPVK_VK_TO_VSC), state, chars, 0);
    bool printable = n == 1 && chars[0] >= 32;
    // Ctrl+Space gives an ordinary space and would be refused as typing without this exception.
    bool ctrlSpace = key == VK_SPACE && ctrl && !shift && !alt;
    if (printable && !alt && !ctrlSpace)
        return;  // typing changes nothing
    // Ctrl+Shift+A gives 1 | 4 | 0x41 << 8 = 0x4105.
    std::uint32_t code = (shift ? 1u : 0u) | (alt ? 2u : 0u) | (ctrl ? 4u : 0u) | (static_cast<std::uint32_t>(key & 0xFF) << 8);
    if (!HotKeyManager().IsChordPrefix(code)) {
        SetHotKey(code);
    } else if (AllowTwoStroke) {
        SetHotKey(code);
        // SetHotKey may have refused the key and stored 0. The wait starts after it because
        // SetHotKey clears waiting_.
        if (hotKey_) {
            SetTextW(GetTextW() + u", ");
            CaretToEnd();
            waiting_ = true;
        }
    } else {
        // A chord that begins longer ones cannot stand alone, so without two strokes the box is
        // cleared.
        SetHotKey(0);
    }
}

void THotKey::KeyReleased(WORD key) {
    // Just a row of modifiers with no key yet is updated; a finished chord stays on show when its
    // keys are let go.
    if (IsModifierKey(key) && !waiting_ && hotKey_ == 0)
        ShowModifiers(key);
}

void THotKey::KeyDown(WORD& key, TShiftState shift) {
    TEdit::KeyDown(key, shift);
    // The inherited call may set the key to 0, and then nothing is recorded. Clearing it
    // afterwards keeps the edit box from acting on it.
    if (key)
        KeyPressed(key);
    key = 0;
}

void THotKey::KeyUp(WORD& key, TShiftState shift) {
    TEdit::KeyUp(key, shift);
    if (key)
        KeyReleased(key);
    key = 0;
}

void THotKey::KeyPress(char16_t& key) {
    TEdit::KeyPress(key);
    // Characters are swallowed here, so the text comes from SetHotKey and ShowModifiers alone.
    key = 0;
}

void THotKey::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SYSCHAR:
        // Alt combinations are recorded on key down; passing their character on would start a menu
        // search or a beep.
        return;
    case WM_GETDLGCODE:
        TEdit::ControlProc(m);
        // Asks the dialog code to deliver Tab here, so it can be part of a chord instead of moving
        // the focus.
        m.Result |= DLGC_WANTTAB;
        return;
    case WM_KILLFOCUS:
        TEdit::ControlProc(m);
        // Leaving after the first stroke of two drops the half-entered chord, and the text is
        // reset below.
        if (waiting_) {
            waiting_ = false;
            hotKey_ = 0;
        }
        if (hotKey_ == 0)
            SetText(EmptyText);
        return;
    default:
        TEdit::ControlProc(m);
    }
}

// ---- Published tables

namespace {

using namespace control_props;

const char* const kOrientationNames[] = {"trHorizontal", "trVertical"};
const TEnumInfo TrackBarOrientationEnum{kOrientationNames, 2};

const TPropInfo kTabControlProps[] = {
    Strings<&TTabControl::Tabs>("Tabs"),
    Event<&TTabControl::OnChange>("OnChange"),
};
const TPropInfo kTabSheetProps[] = {
    Boolean<&TTabSheet::TabVisible, &TTabSheet::SetTabVisible>("TabVisible"),
};

TPropInfo ActivePageProp() {
    TPropInfo prop{"ActivePage", TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return static_cast<TPageControl*>(o)->ActivePage(); };
    prop.SetObject = [](TObject* o, TObject* v) {
        // An object that is not a sheet becomes null in the cast, which leaves no page active.
        static_cast<TPageControl*>(o)->SetActivePage(dynamic_cast<TTabSheet*>(v));
    };
    return prop;
}
// The tabs of a page control are its sheets' captions, so they are not written with the form.
TPropInfo PageTabsProp() {
    TPropInfo prop = Strings<&TTabControl::Tabs>("Tabs");
    prop.Stored = [](TObject*) { return false; };
    return prop;
}
const TPropInfo kPageControlProps[] = {ActivePageProp(), PageTabsProp()};
const TPropInfo kTrackBarProps[] = {
    Ordinal<&TTrackBar::Orientation, &TTrackBar::SetOrientation>("Orientation", TTypeKind::Enumeration,
                                                                 &TrackBarOrientationEnum),
    Ordinal<&TTrackBar::PageSize, &TTrackBar::SetPageSize>("PageSize"),
    Event<&TTrackBar::OnChange>("OnChange"),
};

}  // namespace

const TClass TTabControlClass{"TTabControl", &TWinControlClass, &CreateComponent<TTabControl>, kTabControlProps, {}, {}};
const TClass TTabSheetClass{"TTabSheet", &TWinControlClass, &CreateComponent<TTabSheet>, kTabSheetProps, {}, {}};
const TClass TPageControlClass{"TPageControl", &TTabControlClass, &CreateComponent<TPageControl>, kPageControlProps,
                               {}, {}};
const TClass TTrackBarClass{"TTrackBar", &TWinControlClass, &CreateComponent<TTrackBar>, kTrackBarProps, {}, {}};
const TClass TProgressBarClass{"TProgressBar", &TWinControlClass, &CreateComponent<TProgressBar>, {}, {}, {}};
const TClass TUpDownClass{"TUpDown", &TWinControlClass, &CreateComponent<TUpDown>, {}, {}, {}};
const TClass THotKeyClass{"THotKey", &TEditClass, &CreateComponent<THotKey>, {}, {}, {}};

void RegisterComControls() {
    for (const TClass* cls : {&TTabControlClass, &TTabSheetClass, &TPageControlClass, &TTrackBarClass,
                              &TProgressBarClass, &TUpDownClass, &THotKeyClass})
        RegisterClass(*cls);
}
