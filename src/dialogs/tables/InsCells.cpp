#include "dialogs/tables/InsCells.h"

#include "dialogs/format/FormatDialog.h"

#include <memory>

#include "framework/controls/StdCtrls.h"

namespace dialogs {

const TClass TInsCellsFormClass{"TInsCellsForm", &TStdDlgFormClass, &CreateComponent<TInsCellsForm>, {}, {}, {}};

bool RunTwoChoiceForm(TStdDlgForm& form, const char* first, const char* second, bool& secondChosen) {
    auto* a = dynamic_cast<TRadioButton*>(FindComponent(&form, first));
    auto* b = dynamic_cast<TRadioButton*>(FindComponent(&form, second));
    if (!a || !b)
        return false;
    if (form.Caption.empty())
        form.Caption = form.GetTextW();
    (secondChosen ? b : a)->SetChecked(true);
    if (form.RunModal() != mrOk)
        return false;
    secondChosen = b->Checked();
    return true;
}

bool ShowInsertCellsDialog(bool& down) {
    RegisterFormatDialogControls();
    RegisterClass(TInsCellsFormClass);
    std::unique_ptr<TInsCellsForm> form(CreateForm<TInsCellsForm>(nullptr));
    return RunTwoChoiceForm(*form, "RightRadBtn", "DnRadBtn", down);
}

}  // namespace dialogs
