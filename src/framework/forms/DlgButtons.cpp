/*
 * Builds a dialog's row of OK, Apply and Cancel buttons on the owning form and passes their clicks
 * on. CreateButtons fills one slot per kind, and Notification empties a slot when its button goes.
 * Clicks arrive through ButtonClicked, which leaves the kind in LastClicked unless the form's
 * ModalResult is mrNone afterwards.
 */
#include "framework/forms/DlgButtons.h"

#include "framework/forms/Forms.h"

const TClass TDlgButtonClass{"TDlgButton", &TButtonClass, &CreateComponent<TDlgButton>, {}, {}, {}};
const TClass TDlgButtonsClass{"TDlgButtons", &TComponentClass, &CreateComponent<TDlgButtons>, {}, {}, {}};

void TDlgButtons::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::Remove)
        for (TDlgButton*& button : buttons_)
            if (button == component)
                button = nullptr;
}

void TDlgButtons::CreateButtons() {
    for (TDlgButton*& button : buttons_) {
        delete button;  // leaves its owner's components as it goes
        button = nullptr;
    }
    // With an owner that is not a form, the old buttons are already gone and the row stays empty.
    auto* form = dynamic_cast<TForm*>(Owner());
    if (!form)
        return;
    static const char* const kCaptions[] = {"OK", "Apply", "Cancel"};
    int n = 0;
    for (int kind = 0; kind < 3; ++kind)
        if (ButtonSet & (1 << kind))
            ++n;
    int i = 0;
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
        if (!(ButtonSet & (1 << kind)))
            continue;
        auto* button = new TDlgButton(form);
        button->Kind = kind;
        button->SetText(kCaptions[kind]);
        // Apply carries mrOk just as OK does; only Kind and LastClicked tell them apart.
        button->ModalResult = kind == dbCancel ? mrCancel : mrOk;
        if (kind == dbOk)
            button->SetDefault(true);
        if (kind == dbCancel)
            button->Cancel = true;
        button->OnClick = [this](TObject* sender) { ButtonClicked(sender); };
        // Counts back from the right edge; i skips absent kinds, so they leave no gap. With client
        // width 300 and OK and Cancel at the default sizes, x is 138, then 218.
        int x = form->ClientWidth() + ButtonSpacing * (i - n + 1) - ButtonWidth * (n - i) - RightMargin;
        int y = form->ClientHeight() - BottomMargin - ButtonHeight;
        button->SetBounds(x, y, ButtonWidth, ButtonHeight);
        button->SetParent(form);
        FitFontsToForm(form, button);
        // The form owns the button, so the row must hear of its removal or buttons_ would dangle.
        button->FreeNotification(this);
        buttons_[kind] = button;
        ++i;
    }
}

void TDlgButtons::ButtonClicked(TObject* sender) {
    auto* button = dynamic_cast<TDlgButton*>(sender);
    if (!button)
        return;
    // Set before the handler runs, so that it can already read the kind.
    LastClicked = button->Kind;
    if (OnButtonClick)
        OnButtonClick(button, button->Kind);
    // A click the dialog refused is used up: closing later asks its handler again.
    if (auto* form = dynamic_cast<TForm*>(Owner()); form && form->ModalResult == mrNone)
        LastClicked = dbNone;
}
