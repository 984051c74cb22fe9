/*
 * Lets the user tick the panes of the status bar and shows each change at once.
 * ShowStatusBarDialog fills the list from the setting's bit mask, a click rebuilds the mask from
 * the ticks, and ApplyMask stores it and refreshes the main window. The setting itself is the live
 * state, so OK has nothing left to store, while any other result writes back the mask saved at the
 * start.
 */
#include "dialogs/options/CustomizeStatBar.h"

#include <iterator>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/controls/CheckLists.h"
#include "shell/settings/Options.h"
#include "shell/mainwindow/MainForm.h"

namespace dialogs {

const TClass TCustomizeStatusBarClass{"TCustomizeStatusBar", &TStdDlgFormClass, &CreateComponent<TCustomizeStatusBar>,
                                      {}, {}, {}};

namespace {

constexpr int kCustomizeStatBarHelpContext = 223150;

// The panes by bit.
constexpr const char* kPaneNames[] = {
    "Caret position (page and section)", "Caret position (line and column)", "Modified", "Insert/Overwrite mode",
    "Status icons", "Current language", "Spellcheck status", "Characters without spaces", "Characters with spaces",
    "Words", "File size", "Writing time", "Writing speed", "Writing target", "Draft View",
    "Draft View (wrap to window)", "Print Layout View", "Zoom slider", "Zoom"};
// There are 19 names, so the panes take bits 0 to 18. The order of the names fixes the bits, so a
// new pane belongs at the end.
constexpr int kPaneCount = static_cast<int>(std::size(kPaneNames));

void ApplyMask(std::uint32_t mask) {
    Options().SBarPanels3 = static_cast<std::int32_t>(mask);
    // Without a main window the setting is still stored.
    if (MainForm)
        MainForm->InvalidateUI();
}

}  // namespace

TCustomizeStatusBar::TCustomizeStatusBar(TComponent* owner) : TStdDlgForm(owner) {}

void TCustomizeStatusBar::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ChkLstBx = dynamic_cast<TCheckListBox*>(FindComponent(this, "ChkLstBx"));
    if (ChkLstBx)
        ChkLstBx->OnClickCheck = [this](TObject*) { ChkLstBxClickCheck(); };
}

void TCustomizeStatusBar::ChkLstBxClickCheck() {
    std::uint32_t mask = 0;
    // Only the pane rows give bits, whatever else the list holds. Ticks on rows 0 and 2 alone give
    // 1 + 4 = 5.
    for (int i = 0; i < kPaneCount && i < ChkLstBx->Items.Count(); ++i)
        if (ChkLstBx->GetChecked(i) == clChecked)
            mask |= 1u << i;
    ApplyMask(mask);
}

void ShowStatusBarDialog() {
    RegisterFormatDialogControls();
    RegisterCheckLists();
    RegisterClass(TCustomizeStatusBarClass);
    std::unique_ptr<TCustomizeStatusBar> form(CreateForm<TCustomizeStatusBar>(nullptr));
    if (!form->ChkLstBx)
        return;
    form->SetHelpTopic(kCustomizeStatBarHelpContext);
    // Taken before the dialog runs, because the first click already overwrites the setting.
    form->SavedMask = static_cast<std::uint32_t>(Options().SBarPanels3);
    for (int i = 0; i < kPaneCount; ++i) {
        form->ChkLstBx->Items.Add(kPaneNames[i]);
        form->ChkLstBx->SetChecked(i, (form->SavedMask >> i) & 1 ? clChecked : clUnchecked);
    }
    form->ChkLstBx->AddSelectAllBox();
    if (form->RunModal() != mrOk)
        ApplyMask(form->SavedMask);
}

}  // namespace dialogs
