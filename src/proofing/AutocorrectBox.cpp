#include "proofing/AutocorrectBox.h"

#include <memory>

#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"

namespace proofing {

const TClass TAutocorrectFormClass{"TAutocorrectForm", &TFormExClass, &CreateComponent<TAutocorrectForm>, {}, {}, {}};

namespace {

// The answers travel as modal results beyond the standard ones.
constexpr int kResultBase = 100;
constexpr const char* kButtonNames[6] = {"AcceptBtn", "AcceptAllBtn", "AutoAllBtn", "RejectBtn", "RejectAllBtn", "CancelBtn"};

class TProgramPassUi : public TAutocorrectPassUi {
public:
    int Review(model::TDoc&, const std::u16string& text, const std::u16string&, int language, bool nonBlocking) override {
        // The box is modal while it asks; between questions there is nothing to answer.
        if (nonBlocking) return ReviewResult::None;
        if (!form_) {
            RegisterStdControls();
            RegisterClass(TAutocorrectFormClass);
            form_.reset(CreateForm<TAutocorrectForm>(nullptr));
        }
        if (!form_->Lbl2) return ReviewResult::Cancel;
        return form_->Ask(text, GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language)));
    }
    void Information(const std::u16string& text) override { ShowInfoMessage(WideToUtf8(text)); }

private:
    std::unique_ptr<TAutocorrectForm> form_;
};

}  // namespace

void TAutocorrectForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    SetHelpTopic(20100);
    Lbl2 = dynamic_cast<TLabel*>(FindComponent(this, "Lbl2"));
    for (int i = 0; i < 6; ++i) {
        Buttons[i] = dynamic_cast<TButton*>(FindComponent(this, kButtonNames[i]));
        if (Buttons[i]) Buttons[i]->ModalResult = kResultBase + i + 1;
    }
}

int TAutocorrectForm::Ask(const std::u16string& text, const std::u16string& language) {
    const std::u16string caption = u"AutoCorrect: " + language;
    Caption = caption;
    if (HasWindow()) SetTextW(caption);
    Lbl2->SetTextW(text);
    ModalResult = 0;
    const int result = RunModal() - kResultBase;
    return result >= ReviewResult::Accept && result <= ReviewResult::Cancel ? result : ReviewResult::Cancel;
}

TAutocorrectPassUi& ProgramAutocorrectPassUi() {
    static TProgramPassUi ui;
    return ui;
}

}  // namespace proofing
