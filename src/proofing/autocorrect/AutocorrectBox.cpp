#include "proofing/autocorrect/AutocorrectBox.h"

#include <algorithm>
#include <memory>

#include "framework/base/Utils.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "framework/Utf8.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/AutocorrectOptions.h"
#include "proofing/DialogPlacement.h"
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
    int Review(model::TDoc& document, const std::u16string& text, const std::u16string& word, int language, bool nonBlocking) override {
        // The box is modal while it asks; between questions there is nothing to answer.
        if (nonBlocking) return ReviewResult::None;
        if (!form_) {
            RegisterStdControls();
            RegisterClass(TAutocorrectFormClass);
            form_.reset(CreateForm<TAutocorrectForm>(nullptr));
            // Low over the main window, so that the change it asks about stays in sight.
            PlaceAtMainWindowBottom(*form_);
        }
        if (!form_->Lbl2) return ReviewResult::Cancel;
        KeepCaretClearOfForm(document, *form_);
        return form_->Ask(document, text, word, language);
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
            InsertSortedIgnoringCase(AutocorrectManager().GetLangOptions(language_).OtherEx, word_);
            ModalResult = kResultBase + ReviewResult::Reject;
        };
    if (OptionsBtn) OptionsBtn->OnClick = [this](TObject*) { ShowAutocorrectOptions(language_, {}); };
    // The two small buttons: square, as high as Accept but at least 20 scaled pixels and even
    // like their 16-pixel glyphs, centred on Accept to its left, 3 scaled pixels apart.
    if (TButton* accept = Buttons[0]) {
        int size = std::max(accept->Height(), ScaleForUi(20));
        if (size % 2 != 0) ++size;
        const int gap = ScaleForUi(3);
        const int top = accept->Top() + (accept->Height() - size) / 2;
        int left = accept->Left();
        for (TButton* small : {ExceptBtn, OptionsBtn}) {
            if (!small) continue;
            left -= gap + size;
            small->SetBounds(left, top, size, size);
        }
    }
}

namespace {
constexpr UINT_PTR kBlinkTimer = 8;
}

void TAutocorrectForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_TIMER && message.WParam == kBlinkTimer) {
        Blink();
        return;
    }
    TFormEx::ControlProc(message);
}

void TAutocorrectForm::Blink() {
    if (!document_) return;
    blink_ = (blink_ + 1) % 7;
    // Undoing and redoing place the document's caret, which must not take the focus from the box.
    const HWND focus = GetFocus();
    if (blink_ == 0 && undone_) {
        document_->Redo();
        undone_ = false;
    } else if (blink_ == 6 && !undone_) {
        document_->Undo(true);
        undone_ = true;
    }
    if (focus && GetFocus() != focus) SetFocus(focus);
}

int TAutocorrectForm::Ask(model::TDoc& document, const std::u16string& text, const std::u16string& word, int language) {
    document_ = &document;
    blink_ = 0;
    undone_ = false;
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
    ModalResult = 0;
    // Each question starts on Accept, so that Enter accepts.
    if (Buttons[0]) ActiveControl = Buttons[0];
    StartTimer(kBlinkTimer, 200);
    const int answer = RunModal();
    StopTimer(kBlinkTimer);
    if (undone_) document.Redo();
    undone_ = false;
    document_ = nullptr;
    const int result = answer - kResultBase;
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
