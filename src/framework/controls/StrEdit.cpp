/*
 * Runs the one-edit form modally for both overloads through a single template. Its setup step
 * moves the check and the starting text into the form, and its read step copies the edit back only
 * after mrOk, so a cancelled dialog leaves the caller's text as it was.
 */
#include "framework/controls/StrEdit.h"

#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"

int StrEditMaxLength = 0;

void TStrEditForm::Loaded() {
    TStdDlgForm::Loaded();
    // Stays nil when the form has no such edit; the text steps are then skipped and OK is
    // accepted.
    Edt = dynamic_cast<TEdit*>(FindComponent(this, "Edt"));
}

bool TStrEditForm::OkAccepted() {
    if (!Edt)
        return true;
    // Wide picks which check is asked; an empty one accepts the text.
    bool accepted = Wide ? (!CheckW || CheckW(Edt->GetTextW())) : (!Check || Check(Edt->Text()));
    if (!accepted)
        Edt->TakeFocus();
    return accepted;
}

namespace {

// Creates the form, runs it and frees it; the edit's final text goes to read.
template <typename Setup, typename Read>
bool RunStringEdit(const std::string& caption, bool wide, Setup setup, Read read) {
    RegisterStdControls();
    TStrEditForm* form = CreateForm<TStrEditForm>(nullptr);
    bool ok = false;
    try {
        form->Wide = wide;
        form->Caption = Utf8ToWide(caption);
        if (form->HasWindow())
            form->SetTextW(form->Caption);
        if (form->Edt) {
            setup(*form);
            form->Edt->SetMaxLength(StrEditMaxLength);
        }
        // Cleared before the modal loop, so a string dialog opened from inside this one does not
        // inherit the limit.
        StrEditMaxLength = 0;
        ok = form->RunModal() == mrOk;
        if (ok && form->Edt)
            read(*form->Edt);
    } catch (...) {
        // Covers a throw that comes before the reset above, such as one from setup.
        StrEditMaxLength = 0;
        delete form;
        throw;
    }
    delete form;
    return ok;
}

}  // namespace

bool ShowStringEditDialog(std::string& text, const std::string& caption, TStrEditCheck check) {
    return RunStringEdit(
        caption, false,
        [&](TStrEditForm& form) {
            form.Check = std::move(check);
            form.Edt->SetText(text);
        },
        [&](TEdit& edit) { text = edit.Text(); });
}

bool ShowStringEditDialog(std::u16string& text, const std::string& caption, TStrEditCheckW check) {
    return RunStringEdit(
        caption, true,
        [&](TStrEditForm& form) {
            form.CheckW = std::move(check);
            form.Edt->SetTextW(text);
        },
        [&](TEdit& edit) { text = edit.GetTextW(); });
}

const TClass TStrEditFormClass{"TStrEditForm", &TStdDlgFormClass, &CreateComponent<TStrEditForm>, {}, {}, {}};

void RegisterStrEditForm() {
    RegisterClass(TStrEditFormClass);
}
