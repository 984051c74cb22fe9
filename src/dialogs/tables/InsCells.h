// "Insert Cells": shift the cells at the selection right or down.
#pragma once

#include "framework/forms/BaseForms.h"

class TRadioButton;

namespace dialogs {

extern const TClass TInsCellsFormClass;

class TInsCellsForm : public TStdDlgForm {
public:
    using TStdDlgForm::TStdDlgForm;
    const TClass* ClassType() const override { return &TInsCellsFormClass; }
};

// Runs the dialog with the remembered choice ticked; true on OK with it written.
bool ShowInsertCellsDialog(bool& down);

// A form of two radio buttons (the first and the second named) run with one ticked: true on
// OK with second set to whether the second was ticked. The cell dialogs share it.
bool RunTwoChoiceForm(TStdDlgForm& form, const char* first, const char* second, bool& secondChosen);

}  // namespace dialogs
