#include "dialogs/options/TxtSettings.h"

#include <algorithm>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/controls/StdCtrls.h"

namespace dialogs {

const TClass TTxtSettingsFormClass{"TTxtSettingsForm", &TStdDlgFormClass, &CreateComponent<TTxtSettingsForm>,
                                   {}, {}, {}};

namespace {

constexpr const char* kEncodings[] = {
    "UTF-8 (without BOM)",           "UTF-8 (with BOM)",           "Unicode",
    "Unicode (Big-Endian)",          "Windows-1250 (Central European)", "Windows-1251 (Cyrillic)",
    "Windows-1252 (Western European)", "Windows-1253 (Greek)",      "Windows-1254 (Turkish)",
    "Windows-1255 (Hebrew)",         "Windows-1256 (Arabic)",      "Windows-1257 (Baltic)"};
constexpr const char* kLineEnds[] = {"CR / LF", "CR only", "LF only", "LF / CR"};

}  // namespace

void TTxtSettingsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    RadBtn1 = FindComponentAs<TRadioButton>(this, "RadBtn1");
    RadBtn2 = FindComponentAs<TRadioButton>(this, "RadBtn2");
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    CRLFCmbBx = FindComponentAs<TComboBox>(this, "CRLFCmbBx");
    for (TRadioButton* button : {RadBtn1, RadBtn2})
        if (button)
            button->OnClick = [this](TObject*) { ControlChange(); };
}

void TTxtSettingsForm::ControlChange() {
    const bool fixed = RadBtn2 && RadBtn2->Checked();
    if (TWinControl* panel = FindComponentAs<TWinControl>(this, "OptionsPnl"))
        for (TControl* control : panel->Children())
            control->SetEnabled(fixed);
}

bool ShowPlainTextDialog(std::int32_t& encoding, std::int32_t& lineEnd) {
    RegisterFormatDialogControls();
    RegisterClass(TTxtSettingsFormClass);
    std::unique_ptr<TTxtSettingsForm> form(CreateForm<TTxtSettingsForm>(nullptr));
    if (!form->RadBtn1 || !form->RadBtn2 || !form->LstBx || !form->CRLFCmbBx)
        return false;
    for (const char* name : kEncodings)
        form->LstBx->Items.Add(name);
    for (const char* name : kLineEnds)
        form->CRLFCmbBx->Items.Add(name);
    if (encoding < 0) {
        form->RadBtn1->SetChecked(true);
        form->LstBx->SetItemIndex(1);
    } else {
        form->RadBtn2->SetChecked(true);
        form->LstBx->SetItemIndex(std::min<std::int32_t>(encoding, 11));
    }
    form->CRLFCmbBx->SetItemIndex(std::clamp<std::int32_t>(lineEnd, 0, 3));
    form->ControlChange();
    if (form->RunModal() != mrOk)
        return false;
    if (form->RadBtn1->Checked()) {
        encoding = -1;
    } else {
        encoding = std::max(form->LstBx->GetItemIndex(), 0);
        lineEnd = std::max(form->CRLFCmbBx->GetItemIndex(), 0);
    }
    return true;
}

}  // namespace dialogs
