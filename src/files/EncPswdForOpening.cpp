#include "files/EncPswdForOpening.h"

#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "framework/BaseForms.h"
#include "framework/Memory.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"

namespace files {

namespace {

class TEncPswdForOpeningForm : public TStdDlgForm {
public:
    explicit TEncPswdForOpeningForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEncPswdForOpeningFormClass; }

    void DlgButtonClick(TObject* button) override {
        TStdDlgForm::DlgButtonClick(button);
        if (button != ButtonRow->Button(dbOk) || ModalResult != mrOk)
            return;
        auto* edit = dynamic_cast<TEdit*>(FindComponent(this, "Edt"));
        if (edit && PasswordEditEmpty(edit)) {
            ShowPasswordMessage(Handle(), u"This value cannot be blank.");
            edit->TakeFocus();
            ModalResult = mrNone;
        }
    }
};

}  // namespace

const TClass TEncPswdForOpeningFormClass{"TEncPswdForOpeningForm", &TStdDlgFormClass,
                                         &CreateComponent<TEncPswdForOpeningForm>, {}, {}, {}};

void SetUpPasswordEdits(TCheckBox* toggle, const std::vector<TEdit*>& edits) {
    for (TEdit* edit : edits)
        edit->SetPasswordChar('*');
    if (!toggle)
        return;
    toggle->OnClick = [toggle, edits](TObject*) {
        for (TEdit* edit : edits)
            edit->SetPasswordChar(toggle->Checked() ? '\0' : '*');
    };
}

bool PasswordEditEmpty(TEdit* edit) {
    std::u16string text = edit->GetTextW();
    const bool empty = text.empty();
    WipeWideText(text);
    return empty;
}

std::string TakePasswordText(TEdit* edit) {
    std::u16string text = edit->GetTextW();
    std::string out = WideToUtf8(text);
    WipeWideText(text);
    return out;
}

void ShowPasswordMessage(void* owner, const std::u16string& text, bool warning) {
    MessageBoxW(static_cast<HWND>(owner), text.c_str(), u"Quillora",
                MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

bool RunOpenPasswordDialog(std::string& password) {
    FileFlow& flow = GetFileFlow();
    TEncryptionManager& manager = EncryptionManager();
    auto* form = CreateForm<TEncPswdForOpeningForm>(nullptr);
    bool ok = false;
    try {
        auto* edit = dynamic_cast<TEdit*>(FindComponent(form, "Edt"));
        auto* remember = dynamic_cast<TCheckBox*>(FindComponent(form, "MemChkBx"));
        SetUpPasswordEdits(dynamic_cast<TCheckBox*>(FindComponent(form, "ShowBtn")), {edit});
        remember->SetChecked(flow.ReuseEncPass() & ReusePassword::TryOnOpen);
        form->ActiveControl = edit;
        if (form->RunModal() == mrOk) {
            SecretBytes typed(TakePasswordText(edit));
            edit->Clear();
            int reuse = flow.ReuseEncPass() & ~ReusePassword::TryOnOpen;
            if (remember->Checked()) {
                reuse |= ReusePassword::TryOnOpen;
                manager.rememberedOpenPassword = manager.ScrambleText(typed.Bytes());
            }
            flow.SetReuseEncPass(reuse);
            password = typed.Bytes();
            ok = true;
        } else {
            edit->Clear();
        }
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    return ok;
}

}  // namespace files
