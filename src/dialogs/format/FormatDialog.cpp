/*
 * Links controls to the record slots they edit and moves values between the two, with kMixedSlot
 * standing for records that differ. A derived form ties its controls first, then attaches the
 * clear menu, which finds the slot again from the control it was opened on. Ready and Editing are
 * shared with the change handler and keep a refresh from being taken for user input.
 */
#include "dialogs/format/FormatDialog.h"

#include "dialogs/options/EditColPal.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"

namespace dialogs {

void RegisterFormatDialogControls() {
    RegisterStdControls();
    RegisterComControls();
    RegisterNumEdits();
    RegisterPanelClasses();
    RegisterMenuClasses();
    RegisterCommonDialogs();
    RegisterColorPalControls();
}

void TFormatDlgForm::Tie(TControl* control, int slot) {
    if (control)
        slots_.emplace_back(control, slot);
}

int TFormatDlgForm::SlotOf(const TObject* control) const {
    for (const auto& [c, slot] : slots_)
        if (c == control)
            return slot;
    return -1;
}

void TFormatDlgForm::AttachClearMenu() {
    if (!MixedAllowed)
        return;
    // The menu reaches just the controls tied so far, so the Tie calls have to come before this
    // one.
    UndefMenu = new TPopupMenu(this);
    auto* item = new TMenuItem(UndefMenu);
    item->SetCaption("&Clear");
    item->OnClick = [this](TObject*) {
        const int slot = SlotOf(UndefMenu->InvokingControl);
        if (slot < 0)
            return;
        // With no control marked as being edited, the refresh also empties the field that was just
        // cleared.
        Editing = nullptr;
        ClearSlot(slot);
        Ready = false;
        RefreshControls();
        Ready = true;
    };
    UndefMenu->Items()->Add(item);
    for (const auto& [control, slot] : slots_) {
        auto* c = const_cast<TControl*>(control);
        if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TButton*>(c))
            continue;
        c->SetContextMenu(UndefMenu);
    }
}

bool TFormatDlgForm::ValidateFields() { return ValidateAll(); }

void TFormatDlgForm::ShowPage(int index) {
    if (Pages && index >= 0 && index < Pages->PageCount())
        Pages->SetActivePage(Pages->Pages()[static_cast<std::size_t>(index)]);
}

int TFormatDlgForm::ActivePageIndex() const {
    if (!Pages || !Pages->ActivePage())
        return 0;
    return Pages->ActivePage()->GetPageIndex();
}

void TFormatDlgForm::ShowCheck(TCheckBox* box, std::int32_t value, std::int32_t ticked) {
    if (!box)
        return;
    box->SetState(value == ticked ? cbChecked : value == 0 ? cbUnchecked : cbGrayed);
}

std::int32_t TFormatDlgForm::CheckValue(const TCheckBox* box, std::int32_t ticked) {
    switch (box->State()) {
    case cbChecked: return ticked;
    case cbUnchecked: return 0;
    default: return kMixedSlot;
    }
}

void TFormatDlgForm::ShowNumber(TValEdit* edit, std::int32_t value, bool empty) {
    if (!edit)
        return;
    if (empty) {
        edit->SetUndefined(true);
        return;
    }
    // Reporting is off while the value is set, so the change handler does not take it for typing,
    // and range checking is off for SetValue. A saved NotifyChange of 0 comes back as 1.
    const std::uint8_t notify = edit->NotifyChange;
    edit->SetUndefined(false);
    edit->NotifyChange = 0;
    const std::uint8_t check = edit->RangeCheck;
    edit->RangeCheck = 0;
    edit->SetValue(value);
    edit->RangeCheck = check;
    edit->NotifyChange = notify ? notify : 1;
}

}  // namespace dialogs
