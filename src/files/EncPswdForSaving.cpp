/*
 * Asks for a new password in two edits and lets OK through only when both hold the same acceptable
 * text. RunSavePasswordDialog fills the form, shows it and reads the result, while Acceptable does
 * the checking when OK is pressed. The string parameter carries a suggestion in and the chosen
 * password out; the setting is kept by the file flow and the remembered copy by the encryption
 * manager.
 */
#include "files/EncPswdForSaving.h"

#include <memory>

#include "files/EncPswdForOpening.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "framework/forms/BaseForms.h"
#include "framework/Memory.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"

namespace files {

namespace {

class TEncPswdForSavingForm : public TStdDlgForm {
public:
    explicit TEncPswdForSavingForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEncPswdForSavingFormClass; }

    bool OkAccepted() override { return Acceptable(); }

private:
    TEdit* Edit(const char* name) { return dynamic_cast<TEdit*>(FindComponent(this, name)); }

    // The checks in the order the user meets them; each failing one says why and stays.
    bool Acceptable() {
        TEdit* first = Edit("Edt");
        TEdit* second = Edit("Edt2");
        if (PasswordEditEmpty(first)) {
            ShowPasswordMessage(Handle(), u"This value cannot be blank.");
            second->Clear();
            first->TakeFocus();
            return false;
        }
        SecretBytes typed(TakePasswordText(first));
        // The length is counted in UTF-16 units, not UTF-8 bytes: with a minimum of eight, five
        // Cyrillic letters are refused though they take ten bytes.
        if (Utf8ToWide(typed.Bytes()).size() < static_cast<std::size_t>(kMinimumPasswordLength)) {
            ShowPasswordMessage(Handle(), u"The password cannot be shorter than " +
                                              Utf8ToWide(std::to_string(kMinimumPasswordLength)) + u" characters.");
            first->Clear();
            second->Clear();
            first->TakeFocus();
            return false;
        }
        // The first edit is acceptable by now and keeps its text; the user has only to fill in the
        // second.
        if (PasswordEditEmpty(second)) {
            ShowPasswordMessage(Handle(), u"Please reenter password.");
            second->TakeFocus();
            return false;
        }
        SecretBytes again(TakePasswordText(second));
        if (typed.Bytes() != again.Bytes()) {
            // Which of the two was mistyped cannot be told, so both start over.
            ShowPasswordMessage(Handle(), u"Both password entries must match.", true);
            first->Clear();
            second->Clear();
            first->TakeFocus();
            return false;
        }
        return true;
    }
};

}  // namespace

const TClass TEncPswdForSavingFormClass{"TEncPswdForSavingForm", &TStdDlgFormClass,
                                        &CreateComponent<TEncPswdForSavingForm>, {}, {}, {}};

bool RunSavePasswordDialog(std::string& password) {
    FileFlow& flow = GetFileFlow();
    TEncryptionManager& manager = EncryptionManager();
    std::unique_ptr<TEncPswdForSavingForm> form(CreateForm<TEncPswdForSavingForm>(nullptr));
    bool ok = false;
    auto* edit = dynamic_cast<TEdit*>(FindComponent(form.get(), "Edt"));
    auto* edit2 = dynamic_cast<TEdit*>(FindComponent(form.get(), "Edt2"));
    auto* remember = dynamic_cast<TCheckBox*>(FindComponent(form.get(), "MemChkBx"));
    SetUpPasswordEdits(dynamic_cast<TCheckBox*>(FindComponent(form.get(), "ShowBtn")), {edit, edit2});
    const bool suggest = flow.ReuseEncPass() & ReusePassword::SuggestOnSave;
    remember->SetChecked(suggest);
    // Both edits are filled, so a suggested password passes the comparison with a plain OK. With
    // suggesting off, the string passed in is ignored.
    if (suggest && !password.empty()) {
        std::u16string text = Utf8ToWide(password);
        edit->SetTextW(text);
        edit2->SetTextW(text);
        WipeWideText(text);
    }
    form->ActiveControl = edit;
    if (form->RunModal() == mrOk) {
        // Reading one edit is enough, since Acceptable has found both equal.
        SecretBytes typed(TakePasswordText(edit));
        // A setting of 3 with the box unticked becomes 1, so trying a remembered password on
        // opening stays as it was.
        int reuse = flow.ReuseEncPass() & ~ReusePassword::SuggestOnSave;
        if (remember->Checked()) {
            reuse |= ReusePassword::SuggestOnSave;
            manager.rememberedSavePassword = manager.ScrambleText(typed.Bytes());
        }
        flow.SetReuseEncPass(reuse);
        password = typed.Bytes();
        ok = true;
    }
    edit->Clear();
    edit2->Clear();
    return ok;
}

}  // namespace files
