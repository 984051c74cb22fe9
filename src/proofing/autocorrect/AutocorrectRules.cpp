#include "proofing/autocorrect/AutocorrectRules.h"

#include <algorithm>
#include <memory>

#include "framework/controls/StdCtrls.h"
#include "proofing/autocorrect/Autocorrect.h"

namespace proofing {

const TClass TAutocorrectRulesFormClass{"TAutocorrectRulesForm", &TStdDlgFormClass,
                                        &CreateComponent<TAutocorrectRulesForm>, {}, {}, {}};

namespace {

char16_t AutocorrectRulesShown(char16_t c) { return c == 13 ? u'\u2014' : c == 14 ? u'\u2013' : c; }

// Every character the sets may hold, in order.
std::u16string Universe() {
    std::u16string all;
    for (char32_t c = 1; c < 0x2200; ++c)
        if (IsSmartSpaceUniverse(static_cast<char16_t>(c))) all += static_cast<char16_t>(c);
    return all;
}

}  // namespace

std::u16string SmartSpaceEditText(const std::u16string& set) {
    std::u16string text;
    for (char16_t c : Universe()) {
        if (!IsSmartSpacePrintable(c) || set.find(c) != std::u16string::npos) continue;
        if (!text.empty()) text += u' ';
        text += AutocorrectRulesShown(c);
    }
    return text;
}

std::u16string SmartSpaceSetFromEdit(const std::u16string& set, const std::u16string& edit) {
    std::u16string result;
    for (char16_t c : set)
        if (!IsSmartSpacePrintable(c)) result += c;
    for (char16_t c : Universe())
        if (IsSmartSpacePrintable(c) && edit.find(AutocorrectRulesShown(c)) == std::u16string::npos) result += c;
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

void TAutocorrectRulesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    REdt = dynamic_cast<TEdit*>(FindComponent(this, "REdt"));
    LEdt = dynamic_cast<TEdit*>(FindComponent(this, "LEdt"));
    TwoSpacesBox = dynamic_cast<TCheckBox*>(FindComponent(this, "TwoSpacesBox"));
    NbspBox = dynamic_cast<TCheckBox*>(FindComponent(this, "NbspBox"));
}

bool ShowSmartSpaceRules(TAutocorrectLangOptions& options) {
    RegisterStdControls();
    RegisterClass(TAutocorrectRulesFormClass);
    std::unique_ptr<TAutocorrectRulesForm> form(CreateForm<TAutocorrectRulesForm>(nullptr));
    if (!form->REdt || !form->LEdt || !form->TwoSpacesBox || !form->NbspBox) return false;
    form->SetHelpTopic(20175);
    form->LEdt->SetTextW(SmartSpaceEditText(options.SL));
    form->REdt->SetTextW(SmartSpaceEditText(options.SR));
    form->TwoSpacesBox->SetChecked(options.TwoSentSpcs);
    form->NbspBox->SetChecked(options.NonbrSpcs);
    if (form->RunModal() != mrOk) return false;
    options.SL = SmartSpaceSetFromEdit(options.SL, form->LEdt->GetTextW());
    options.SR = SmartSpaceSetFromEdit(options.SR, form->REdt->GetTextW());
    options.TwoSentSpcs = form->TwoSpacesBox->Checked();
    options.NonbrSpcs = form->NbspBox->Checked();
    return true;
}

}  // namespace proofing
