// "Convert Table to Text": what separates the cells' texts.
#pragma once

#include "framework/forms/BaseForms.h"

class TRadioButton;
class TEdit;

namespace dialogs {

extern const TClass TTableToTextFormClass;

class TTableToTextForm : public TStdDlgForm {
public:
    explicit TTableToTextForm(TComponent* owner);
    const TClass* ClassType() const override { return &TTableToTextFormClass; }

    void RadBtnClick(TObject* sender);

    TRadioButton *ParRadBtn = nullptr, *TabRadBtn = nullptr, *CommaRadBtn = nullptr, *OtherRadBtn = nullptr;
    TEdit* Edt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// Runs the dialog on a separator (2 paragraph marks, 9 tabs, 44 commas, else the "Other"
// character); true on OK with the choice written (the "Other" character, or 9 when it is a
// control code).
bool ShowTableToTextDialog(char16_t& separator);

}  // namespace dialogs
