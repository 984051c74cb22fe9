// The base forms every dialog and the main and document windows derive from: TFormEx (help
// topic, closing treated like Cancel, validation, keyboard cues), TStdDlgForm with its standard
// button row, the floating tool window placed by the main window, the shadowed form and the
// pop-up that vanishes when the user clicks elsewhere, and TCommandForm, which turns the
// clipboard messages into commands. RunModalForm shows a dialog in one line.
#pragma once

#include <cstdint>

#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"

// A control whose content can be checked before a dialog accepts it (the validating edits).
class IValidatingEdit {
public:
    virtual ~IValidatingEdit() = default;
    // True when the content is acceptable; otherwise the control tells the user.
    virtual bool ValidateContent() = 0;
};

// What the base forms and the framework's controls need of higher subsystems; the defaults do
// nothing. The shell, the command manager, the sound manager and the encryption manager install
// the real services at start-up.
class TBaseFormServices {
public:
    virtual ~TBaseFormServices() = default;
    // Shows a help topic.
    virtual void ShowHelpTopic(int topic) {}
    // Turns a clipboard message into a command; true (with the message's Result set) when it ran one.
    virtual bool HandleClipboardMessage(TMessage& message) { return false; }
    // Places a floating tool window near the main window's bottom (placement: status-bar heights).
    virtual void PlaceFormNearBottom(TForm* form, int placement) {}
    // Mixes a value into the encryption manager's random pool.
    virtual void AddEntropy(std::uintptr_t value) {}
    // Plays the sound of a program event (the sound manager decides whether one plays).
    virtual void PlayEventSound(int event) {}
};
TBaseFormServices& BaseFormServices();
void SetBaseFormServices(TBaseFormServices* services);  // nil restores the defaults

extern const TClass TFormExClass;
extern const TClass TStdDlgFormClass;
extern const TClass TFloatingNonModalFormClass;
extern const TClass TShadowedFormClass;
extern const TClass TPopupStayOnTopFormClass;
extern const TClass TCommandFormClass;

// The index of the active page of the first page control among the form's children, 0 when
// there is none.
int ActivePageOfForm(TWinControl* form);

class TFormEx : public TForm {
public:
    explicit TFormEx(TComponent* owner);
    const TClass* ClassType() const override { return &TFormExClass; }

    int HelpTopic() const { return helpTopic_; }
    // A non-zero topic adds the help caption button and, when shown, a "Help" button beside the
    // dialog's closing buttons (window managers draw no caption help button).
    void SetHelpTopic(int topic);
    // The "Help" button, when the form has one.
    TButton* HelpButton() const { return helpButton_; }
    // Shows the help topic of the form and its active page.
    void ShowFormHelp();
    // True when every owned validating edit accepts its content.
    virtual bool ValidateAll();

protected:
    void ControlProc(TMessage& message) override;
    // The OnCloseQuery of every such form: closing with Cancel acts like the Cancel button.
    void CancelCheck(TObject* sender, bool& canClose);

private:
    // Puts the "Help" button at the left end of the row of the dialog's lowest closing button,
    // or just left of that row; where neither is free the dialog grows by a line for it below.
    void PlaceHelpButton();

    int helpTopic_ = 0;
    TButton* helpButton_ = nullptr;
    bool grown_ = false;  // the "Help" button has a line of its own below the rest
};

class TStdDlgForm : public TFormEx {
public:
    explicit TStdDlgForm(TComponent* owner);
    const TClass* ClassType() const override { return &TStdDlgFormClass; }
    TDlgButtons* ButtonRow = nullptr;
    // A button was clicked (OK, Apply, Cancel or another); dialogs override it to act.
    virtual void DlgButtonClick(TObject* button);

protected:
    // Asked while OK's click runs: false keeps the dialog open as it was (the check itself
    // says why and puts the focus where the user has to act).
    virtual bool OkAccepted() { return true; }
    // The row is placed again for the client size the resource gave.
    void ResourcesRead() override;
};

class TFloatingNonModalForm : public TFormEx {
public:
    using TFormEx::TFormEx;
    const TClass* ClassType() const override { return &TFloatingNonModalFormClass; }
    // While invisible: placed by the main window the first time, then shown when asked.
    void ShowFloating(bool show);
    std::uint8_t Placement = 0;
    std::uint8_t Placed = 0;
};

class TShadowedForm : public TForm {
public:
    using TForm::TForm;
    const TClass* ClassType() const override { return &TShadowedFormClass; }

protected:
    void FillCreateParams(TCreateParams& params) override;
};

class TPopupStayOnTopForm : public TShadowedForm {
public:
    using TShadowedForm::TShadowedForm;
    const TClass* ClassType() const override { return &TPopupStayOnTopFormClass; }

protected:
    void ControlProc(TMessage& message) override;
};

class TCommandForm : public TForm {
public:
    using TForm::TForm;
    const TClass* ClassType() const override { return &TCommandFormClass; }

protected:
    void ControlProc(TMessage& message) override;
};

// Registers TForm, the base forms and the dialog button for form resources.
void RegisterFormClasses();

// Creates a form of the class without owner, runs it modally and frees it; true for OK (1).
bool RunModalForm(const TClass& formClass);
template <typename T>
bool RunModalForm() {
    T* form = CreateForm<T>(nullptr);
    int result = 0;
    try {
        result = form->RunModal();
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    return result == mrOk;
}
