#include "dialogs/tables/TableToText.h"

#include "dialogs/format/FormatDialog.h"

#include <memory>

#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TTableToTextFormClass{"TTableToTextForm", &TStdDlgFormClass, &CreateComponent<TTableToTextForm>,
                                   {}, {}, {}};

TTableToTextForm::TTableToTextForm(TComponent* owner) : TStdDlgForm(owner) {}

void TTableToTextForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ParRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "ParRadBtn"));
    TabRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "TabRadBtn"));
    CommaRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "CommaRadBtn"));
    OtherRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "OtherRadBtn"));
    Edt = dynamic_cast<TEdit*>(FindComponent(this, "Edt"));
    for (TRadioButton* radio : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
        if (radio)
            radio->OnClick = [this](TObject* sender) { RadBtnClick(sender); };
}

void TTableToTextForm::RadBtnClick(TObject* sender) {
    const bool other = OtherRadBtn->Checked();
    Edt->SetEnabled(other);
    Edt->SetColor(other ? clWindow : clBtnFace);
    if (other && sender == OtherRadBtn)
        ::SetFocus(Edt->Handle());
}

bool TTableToTextForm::OkAccepted() {
    if (OtherRadBtn->Checked() && Edt->Text().empty()) {
        ShowWarningMessage("This value cannot be blank.");
        ::SetFocus(Edt->Handle());
        return false;
    }
    return true;
}

bool ShowTableToTextDialog(char16_t& separator) {
    RegisterFormatDialogControls();
    RegisterClass(TTableToTextFormClass);
    std::unique_ptr<TTableToTextForm> form(CreateForm<TTableToTextForm>(nullptr));
    if (!form->ParRadBtn || !form->TabRadBtn || !form->CommaRadBtn || !form->OtherRadBtn || !form->Edt)
        return false;
    TRadioButton* radio = separator == 2    ? form->ParRadBtn
                          : separator == 44 ? form->CommaRadBtn
                          : separator < 32  ? form->TabRadBtn
                                            : form->OtherRadBtn;
    if (radio == form->OtherRadBtn)
        form->Edt->SetTextW(std::u16string(1, separator));
    radio->SetChecked(true);
    form->RadBtnClick(nullptr);
    if (form->RunModal() != mrOk)
        return false;
    if (form->ParRadBtn->Checked()) {
        separator = 2;
    } else if (form->CommaRadBtn->Checked()) {
        separator = 44;
    } else if (form->OtherRadBtn->Checked()) {
        const std::u16string text = form->Edt->GetTextW();
        separator = text.empty() || text[0] < 32 ? u'\t' : text[0];
    } else {
        separator = u'\t';
    }
    return true;
}

}  // namespace dialogs
