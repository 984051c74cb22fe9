/*
 * Keeps one state per item position in states_ and turns mouse presses and Space into changes of
 * it, drawing the checks in a column left of each owner-drawn item. Single changes go through
 * SetChecked, which repaints one check. Bulk changes write states_ directly and end in
 * ChecksChanged, which repaints the list, updates the select-all box and fires OnClickCheck. The
 * vector grows on demand and may be shorter than the list; a missing entry reads as unchecked.
 * While syncing_ is set, the box and the items do not answer each other's updates, which would
 * otherwise loop.
 */
#include "framework/controls/CheckLists.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {
    CheckWidth = GetSystemMetrics(SM_CXMENUCHECK);
    CheckHeight = GetSystemMetrics(SM_CYMENUCHECK);
    // A standard list box draws its own items and sends no draw messages, so the checks would not
    // appear. Other styles are left as they are.
    if (Style() == lbStandard)
        SetStyle(lbOwnerDrawFixed);
}

TCheckListBox::~TCheckListBox() {
    // The box belongs to the list's owner and can outlive the list, while its handler captures
    // this list; the handler is therefore dropped here.
    if (selectAllBox_ && !(selectAllBox_->ComponentState & csDestroying))
        selectAllBox_->OnClick = nullptr;
}

void TCheckListBox::Notification(TComponent* component, TOperation operation) {
    TListBox::Notification(component, operation);
    // AddSelectAllBox asked for this notice, so a box freed elsewhere leaves no dangling pointer.
    if (operation == TOperation::Remove && component == selectAllBox_)
        selectAllBox_ = nullptr;
}

void TCheckListBox::FillCreateParams(TCreateParams& params) {
    TListBox::FillCreateParams(params);
    if (!(params.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
        params.Style |= LBS_OWNERDRAWFIXED;
}

std::uint8_t TCheckListBox::GetChecked(int index) const {
    return index >= 0 && index < static_cast<int>(states_.size()) ? states_[static_cast<std::size_t>(index)] : 0;
}

void TCheckListBox::SetChecked(int index, std::uint8_t state) {
    if (index < 0)
        return;
    if (GetChecked(index) != state) {
        // With no states stored, checking item 3 grows the vector to four entries, the first three
        // unchecked. Unchecking an item past the end stores nothing, since it already reads as
        // unchecked.
        if (index >= static_cast<int>(states_.size()))
            states_.resize(static_cast<std::size_t>(index) + 1, clUnchecked);
        states_[static_cast<std::size_t>(index)] = state;
        InvalidateCheck(index);
        if (HasWindow())
            UpdateWindow(handle_);
    }
    UpdateSelectAllBox();
}

void TCheckListBox::Toggle(int index) {
    // SetChecked itself does not fire OnClickCheck, so the event is raised here.
    SetChecked(index, GetChecked(index) == clUnchecked ? clChecked : clUnchecked);
    if (OnClickCheck)
        OnClickCheck(this);
}

void TCheckListBox::ChecksChanged() {
    Invalidate();
    UpdateSelectAllBox();
    if (OnClickCheck)
        OnClickCheck(this);
}

void TCheckListBox::SelectAll() {
    int count = Items.Count();
    if (count == 0)
        return;
    // Checked becomes unchecked, anything else checked: flipping the low bit of a grayed first
    // item would give every item a state of 3, drawn checked but read as not checked.
    const std::uint8_t state = GetChecked(0) == clChecked ? clUnchecked : clChecked;
    // This also sets the vector to exactly the number of items, dropping entries beyond the list.
    states_.assign(static_cast<std::size_t>(count), state);
    ChecksChanged();
}

void TCheckListBox::InvalidateCheck(int index) {
    if (!HasWindow())
        return;
    RECT rect = ItemRect(index);
    // The column is the check plus 2 pixels, the same width that drawing and hit testing use;
    // change all three together.
    rect.right = rect.left + CheckWidth + 2;
    InvalidateRect(handle_, &rect, TRUE);
}

void TCheckListBox::DrawCheckedItem(const DRAWITEMSTRUCT& item) {
    // Windows sends item −1 to draw the focus of an empty list, where there is no check to show.
    if (item.itemID == static_cast<UINT>(-1)) {
        DrawItem(item);
        return;
    }
    RECT column = item.rcItem;
    column.right = column.left + CheckWidth + 2;
    HBRUSH brush = CreateSolidBrush(ResolveColor(Color));
    FillRect(item.hDC, &column, brush);
    DeleteObject(brush);
    std::uint8_t state = GetChecked(static_cast<int>(item.itemID));
    RECT box;
    box.left = column.left + (column.right - column.left - CheckWidth) / 2;
    // Centred in the row: a check 15 high in a row of 20 starts 2 pixels down.
    box.top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - CheckHeight) / 2;
    box.right = box.left + CheckWidth;
    box.bottom = box.top + CheckHeight;
    UINT flags = DFCS_BUTTONCHECK;
    if (state != clUnchecked)
        flags |= DFCS_CHECKED;
    if (state == clGrayed)
        flags |= DFCS_INACTIVE;
    DrawFrameControl(item.hDC, &box, DFC_BUTTON, flags);
    DRAWITEMSTRUCT text = item;
    // The text is drawn from a copy whose rectangle starts after the column, so the item's drawing
    // does not cover the check.
    text.rcItem.left += CheckWidth + 2;
    DrawItem(text);
}

void TCheckListBox::PressCheck(POINT p, TShiftState shift, int previousIndex) {
    int index = ItemAtPos(p);
    if (index < 0)
        return;
    bool ranged = (shift & (ssShift | ssCtrl)) != 0;
    // Without Shift or Ctrl, just a press in the check column counts; with either key, the whole
    // row does.
    if (!ranged && p.x - ItemRect(index).left >= CheckWidth + 2)
        return;  // an ordinary selection
    int first = index, last = index;
    bool flip = false;
    // With item 5 selected before and a Shift press on item 2, the range is 2 to 5. Ctrl alone
    // leaves a range of one, which is toggled below.
    if ((shift & ssShift) && previousIndex >= 0) {
        first = std::min(index, previousIndex);
        last = std::max(index, previousIndex);
        flip = (shift & ssCtrl) != 0;
    }
    if (first == last) {
        Toggle(index);
        return;
    }
    if (last >= static_cast<int>(states_.size()))
        states_.resize(static_cast<std::size_t>(last) + 1, clUnchecked);
    for (int i = last; i >= first; --i) {
        std::uint8_t& state = states_[static_cast<std::size_t>(i)];
        // Shift alone checks the whole range; Shift with Ctrl inverts each item, and a grayed one
        // becomes checked, unlike in Toggle.
        state = flip ? (state == clChecked ? clUnchecked : clChecked) : clChecked;
    }
    ChecksChanged();
}

void TCheckListBox::KeyDown(WORD& key, TShiftState shift) {
    TListBox::KeyDown(key, shift);
    if (key == VK_SPACE) {
        int index = GetItemIndex();
        if (index >= 0)
            Toggle(index);
    }
}

void TCheckListBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case CN_DRAWITEM:
        DrawCheckedItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
        m.Result = 1;
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // Read before the inherited handler, which moves the selection to the pressed item and
        // would lose the start of the range.
        int previous = HasWindow() ? GetItemIndex() : -1;
        TListBox::ControlProc(m);
        PressCheck({static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))},
                   MouseKeysToShift(m.WParam), previous);
        return;
    }
    default:
        TListBox::ControlProc(m);
    }
}

void TCheckListBox::AddSelectAllBox() {
    if (selectAllBox_)
        return;
    selectAllBox_ = new TCheckBox(Owner());
    selectAllBox_->FreeNotification(this);
    if (Parent()) {
        selectAllBox_->SetParent(Parent());
        selectAllBox_->SetTabOrder(TabOrder() + 1);
    }
    int edge = GetSystemMetrics(SM_CXEDGE);
    selectAllBox_->SetBounds(Left() + 1 + edge, Top() + Height() + edge, selectAllBox_->Width(),
                             selectAllBox_->Height());
    selectAllBox_->SetText("select all");
    selectAllBox_->OnClick = [this](TObject*) { SelectAllBoxClicked(); };
    SelectAllOnCtrlA = true;
    UpdateSelectAllBox();
}

void TCheckListBox::UpdateSelectAllBox() {
    if (!selectAllBox_ || syncing_)
        return;
    bool all = true;
    // A grayed item counts as not checked, and an empty list leaves the box checked because the
    // loop does not run.
    for (int i = 0, count = Items.Count(); i < count && all; ++i)
        all = GetChecked(i) == clChecked;
    syncing_ = true;
    selectAllBox_->SetChecked(all);
    syncing_ = false;
}

void TCheckListBox::SelectAllBoxClicked() {
    if (syncing_ || !selectAllBox_)
        return;
    syncing_ = true;
    states_.assign(static_cast<std::size_t>(Items.Count()), selectAllBox_->Checked() ? clChecked : clUnchecked);
    syncing_ = false;
    ChecksChanged();
}

namespace {

using namespace control_props;

const TPropInfo kCheckListBoxProps[] = {
    Event<&TCheckListBox::OnClickCheck>("OnClickCheck"),
};

}  // namespace

const TClass TCheckListBoxClass{"TCheckListBox", &TListBoxClass, &CreateComponent<TCheckListBox>, kCheckListBoxProps,
                                {}, {}};

void RegisterCheckLists() {
    RegisterClass(TCheckListBoxClass);
}
