// The one-line text entry dialog: TStrEditForm (form "StrEditForm": one edit above the OK and
// Cancel row) and ShowStringEditDialog, which runs it for a UTF-16 or an 8-bit (UTF-8) text,
// asks an optional check before OK closes it and gives the text back in the form it came in.
#pragma once

#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"

class TEdit;

extern const TClass TStrEditFormClass;

// The length limit of the next string entry dialog (0: none); the dialog takes it and sets it
// back to 0, so it limits that dialog only.
extern int StrEditMaxLength;

// Whether a text may be accepted; the dialog stays open with the focus in the edit otherwise.
using TStrEditCheck = std::function<bool(const std::string& text)>;
using TStrEditCheckW = std::function<bool(const std::u16string& text)>;

class TStrEditForm : public TStdDlgForm {
public:
    explicit TStrEditForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TStrEditFormClass; }
    bool OkAccepted() override;
    void Loaded() override;

    TEdit* Edt = nullptr;
    bool Wide = false;  // the text is UTF-16
    TStrEditCheck Check;
    TStrEditCheckW CheckW;
};

// True when the user confirmed with OK; the text is then written back.
bool ShowStringEditDialog(std::string& text, const std::string& caption, TStrEditCheck check = nullptr);
bool ShowStringEditDialog(std::u16string& text, const std::string& caption, TStrEditCheckW check = nullptr);

void RegisterStrEditForm();
