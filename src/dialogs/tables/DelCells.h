// "Delete Cells": shift the remaining cells left or up.
#pragma once

#include "framework/forms/BaseForms.h"

namespace dialogs {

extern const TClass TDelCellsFormClass;

class TDelCellsForm : public TStdDlgForm {
public:
    using TStdDlgForm::TStdDlgForm;
    const TClass* ClassType() const override { return &TDelCellsFormClass; }
};

// Runs the dialog with the remembered choice ticked; true on OK with it written.
bool ShowDeleteCellsDialog(bool& left);

}  // namespace dialogs
