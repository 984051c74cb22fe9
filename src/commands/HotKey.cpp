/*
 * Runs the modal dialog that edits one hot key code. EditHotKey creates the form, hands it the
 * current code through Start and reads the new code from the HotKey control after OK. Before OK is
 * accepted, OkAccepted asks CheckClose, which refuses reserved keys and, once the user agrees,
 * takes the key from its present owner. The old owner has therefore lost the key before the caller
 * gets the new code.
 */
#include "commands/HotKey.h"

#include <memory>

#include "commands/ChooseHotKey.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/StdCtrls.h"

namespace commands {

const TClass THotKeyFormClass{"THotKeyForm", &TStdDlgFormClass, &CreateComponent<THotKeyForm>, {}, {}, {}};


void THotKeyForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    // The caption the resource gave is the form\'s caption too (the window is made later).
    if (Caption.empty())
        Caption = GetTextW();
    // A control missing from the resource, or of another class, leaves its pointer null, so later
    // uses test it first.
    HotKey = dynamic_cast<THotKey*>(FindComponent(this, "HotKey"));
    ChooseBtn = dynamic_cast<TButton*>(FindComponent(this, "ChooseBtn"));
    ClearBtn = dynamic_cast<TButton*>(FindComponent(this, "ClearBtn"));
    if (ClearBtn)
        ClearBtn->OnClick = [this](TObject*) {
            if (HotKey)
                HotKey->SetHotKey(0);
        };
    if (ChooseBtn)
        ChooseBtn->OnClick = [this](TObject*) {
            HotKeyCode key = 0;
            if (HotKey && ChooseUnusedHotKey(key, WithChords))
                HotKey->SetHotKey(key);
        };
}

void THotKeyForm::Start(HotKeyCode key, const std::string& description, bool withChords) {
    OpenedWith = key;
    Description = description;
    WithChords = withChords;
    if (HotKey) {
        HotKey->AllowTwoStroke = withChords;
        HotKey->SetHotKey(key);
    }
}

void THotKeyForm::CheckClose(bool& canClose) {
    if (ModalResult != mrOk || !HotKey)
        return;
    const HotKeyCode key = HotKey->HotKey();
    // A cleared or unchanged key need not be taken from anybody, so it passes without a question.
    if (key == 0 || key == OpenedWith)
        return;
    if (THotKeyManager::IsReservedHotKey(key)) {
        HotKeyServices().ShowMessage(
            "The \"" + THotKeyManager::KeyText(key) + "\" hot key is reserved. Please choose another hot key.",
            HotKeyMessage::Information, HotKeyMessage::Ok);
        canClose = false;
        return;
    }
    const KeyOwner owner = FindKeyOwner(key);
    if (owner.kind == 0)
        return;
    // After No the owner keeps the key and the dialog stays open for another choice.
    if (ConfirmHotKeyReassign(key, owner.description, Description))
        FreeKey(owner, key);
    else
        canClose = false;
}

bool EditHotKey(HotKeyCode& code, const std::string& description, bool withChords) {
    RegisterStdControls();
    RegisterComControls();
    std::unique_ptr<THotKeyForm> dialog(CreateForm<THotKeyForm>(nullptr));
    dialog->Start(code, description, withChords);
    if (dialog->RunModal() != mrOk)
        return false;
    // The caller's code is written only after OK; a cancelled dialog leaves it as it was.
    code = dialog->HotKey ? dialog->HotKey->HotKey() : 0;
    return true;
}

}  // namespace commands

namespace commands {

// OK is refused while its click runs, so the dialog stays open as it was.
bool THotKeyForm::OkAccepted() {
    bool canClose = true;
    CheckClose(canClose);
    return canClose;
}

}  // namespace commands
