/*
 * Asks the user about one proposed correction at a time and turns the button pressed into a
 * ReviewResult. The pass talks to a single TProgramPassUi, which creates the form at the first
 * question and reuses it until FreeAutocorrectReviewBox drops it; a later question then creates it
 * anew. ResourcesRead wires the controls once, while Ask refreshes the texts, the word and the
 * language that the button handlers use.
 */
#include "proofing/AutocorrectBox.h"

#include <memory>

#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectOptions.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"

namespace proofing {

const TClass TAutocorrectFormClass{"TAutocorrectForm", &TFormExClass, &CreateComponent<TAutocorrectForm>, {}, {}, {}};

namespace {

// The answers travel as modal results beyond the standard ones.
constexpr int kResultBase = 100;
// The order sets the answers: ResourcesRead gives AcceptBtn 101 and so on up to 106 for CancelBtn,
// so it must agree with the order of ReviewResult.
constexpr const char* kButtonNames[6] = {"AcceptBtn", "AcceptAllBtn", "AutoAllBtn", "RejectBtn", "RejectAllBtn", "CancelBtn"};

class TProgramPassUi : public TAutocorrectPassUi {
public:
    int Review(model::TDoc&, const std::u16string& text, const std::u16string& word, int language, bool nonBlocking) override {
        // The box is modal while it asks; between questions there is nothing to answer.
        if (nonBlocking) return ReviewResult::None;
        if (!form_) {
            RegisterStdControls();
            RegisterClass(TAutocorrectFormClass);
            form_.reset(CreateForm<TAutocorrectForm>(nullptr));
        }
        // Ask writes the question into this label without a check, so a form that lacks it must
        // not get that far.
        if (!form_->Lbl2) return ReviewResult::Cancel;
        return form_->Ask(text, word, language);
    }
    void Information(const std::u16string& text) override { ShowInfoMessage(WideToUtf8(text)); }
    void Free() { form_.reset(); }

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
    ExceptBtn = dynamic_cast<TButton*>(FindComponent(this, "ExceptBtn"));
    OptionsBtn = dynamic_cast<TButton*>(FindComponent(this, "OptionsBtn"));
    if (ExceptBtn)
        ExceptBtn->OnClick = [this](TObject*) {
            // The exception goes to the language of the question now shown, and the same click
            // also answers that question with Reject.
            InsertSortedIgnoringCase(AutocorrectManager().GetLangOptions(language_).OtherEx, word_);
            ModalResult = kResultBase + ReviewResult::Reject;
        };
    if (OptionsBtn) OptionsBtn->OnClick = [this](TObject*) { ShowAutocorrectOptions(language_, {}); };
}

int TAutocorrectForm::Ask(const std::u16string& text, const std::u16string& word, int language) {
    word_ = word;
    language_ = language;
    if (ExceptBtn) {
        ExceptBtn->SetVisible(!word.empty());
        ExceptBtn->Hint = WideToUtf8(u"Add \"" + word + u"\" to the exceptions");
    }
    if (OptionsBtn) OptionsBtn->Hint = "AutoCorrect options";
    const std::u16string caption =
        u"AutoCorrect: " + GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language));
    Caption = caption;
    if (HasWindow()) SetTextW(caption);
    Lbl2->SetTextW(text);
    // The form is reused, so the previous answer must be cleared before the box runs again.
    ModalResult = 0;
    const int result = RunModal() - kResultBase;
    // AcceptBtn's 101 comes back as 1. A standard modal result such as 2 becomes -98, falls
    // outside the range and counts as Cancel.
    return result >= ReviewResult::Accept && result <= ReviewResult::Cancel ? result : ReviewResult::Cancel;
}

namespace {
TProgramPassUi& ProgramUi() {
    static TProgramPassUi ui;
    return ui;
}
}  // namespace

TAutocorrectPassUi& ProgramAutocorrectPassUi() { return ProgramUi(); }
void FreeAutocorrectReviewBox() { ProgramUi().Free(); }

}  // namespace proofing
