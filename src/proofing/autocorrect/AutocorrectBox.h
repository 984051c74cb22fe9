// The AutoCorrect review box: the question about one change of the AutoCorrect pass over a
// document, with its six answers; and the pass's user interface built on it.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"
#include "proofing/autocorrect/AutocorrectDocument.h"

class TButton;
class TLabel;

namespace model {
class TDoc;
}

namespace proofing {

extern const TClass TAutocorrectFormClass;

class TAutocorrectForm : public TFormEx {
public:
    explicit TAutocorrectForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TAutocorrectFormClass; }
    // Shows the question with its caption and waits for an answer (ReviewResult, Cancel when
    // the box is closed).
    // While it waits, the change blinks: undone for 200 ms of every 1400.
    int Ask(model::TDoc& document, const std::u16string& text, const std::u16string& word, int language);

    TLabel* Lbl2 = nullptr;
    // Beside Accept: the word added to the language's exceptions (and the change rejected), and
    // the AutoCorrect options of the language.
    TButton* ExceptBtn = nullptr;
    TButton* OptionsBtn = nullptr;
    TButton* Buttons[6] = {};  // Accept, Accept All, AutoCorrect All, Reject, Reject All, Cancel

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    void Blink();
    model::TDoc* document_ = nullptr;
    int blink_ = 0;
    bool undone_ = false;
    std::u16string word_;
    int language_ = 0;
};

// The pass's user interface of the running program: the review box and the information box.
TAutocorrectPassUi& ProgramAutocorrectPassUi();
// Frees the review box at shut-down, while the windows still exist.
void FreeAutocorrectReviewBox();

}  // namespace proofing
