/*
 * Lets the user pick one of the keys that no command uses, in a modal dialog. ChooseUnusedHotKey
 * makes the form and runs it, Fill loads Keys and the list box in the same order, and SelectedKey
 * relies on that order to turn the selected line back into a key code.
 */
#include "commands/ChooseHotKey.h"

#include <memory>

#include "framework/controls/ComCtrls.h"
#include "framework/controls/StdCtrls.h"

namespace commands {

const TClass TChooseHotKeyFrmClass{"TChooseHotKeyFrm", &TStdDlgFormClass, &CreateComponent<TChooseHotKeyFrm>, {}, {}, {}};

void TChooseHotKeyFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    // The caption the resource gave is the form\'s caption too (the window is made later).
    if (Caption.empty())
        Caption = GetTextW();
    // The cast gives null when the resource has no such list box; Fill then lists nothing and
    // SelectedKey returns 0.
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    if (LstBx)
        LstBx->OnDblClick = [this](TObject*) {
            if (LstBx->GetItemIndex() >= 0)
                ModalResult = mrOk;
        };
}

void TChooseHotKeyFrm::Fill(bool withChords) {
    Keys.clear();
    HotKeyManager().CollectFreeKeys(Keys, withChords);
    if (!LstBx)
        return;
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    for (HotKeyCode key : Keys)
        LstBx->Items.Add(THotKeyManager::KeyText(key));
    LstBx->Items.EndUpdate();
    LstBx->SetItemIndex(Keys.empty() ? -1 : 0);
}

HotKeyCode TChooseHotKeyFrm::SelectedKey() {
    const int index = LstBx ? LstBx->GetItemIndex() : -1;
    // 0 stands for no key, and ChooseUnusedHotKey treats it like a cancelled dialog.
    return index >= 0 && index < static_cast<int>(Keys.size()) ? Keys[static_cast<std::size_t>(index)] : 0;
}

bool ChooseUnusedHotKey(HotKeyCode& code, bool withChords) {
    RegisterStdControls();
    std::unique_ptr<TChooseHotKeyFrm> dialog(CreateForm<TChooseHotKeyFrm>(nullptr));
    dialog->Fill(withChords);
    if (dialog->RunModal() != mrOk || dialog->SelectedKey() == 0)
        return false;
    code = dialog->SelectedKey();
    return true;
}

}  // namespace commands
