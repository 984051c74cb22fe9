#include "dialogs/tables/SplitCells.h"

#include <algorithm>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/controls/NumEdits.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TSplitCellsFormClass{"TSplitCellsForm", &TStdDlgFormClass, &CreateComponent<TSplitCellsForm>, {}, {}, {}};

bool SplitKeepsRowsShort(const std::vector<SplitRow>& rows, int columns) {
    return std::all_of(rows.begin(), rows.end(), [&](const SplitRow& row) {
        return row.cells + (columns - 1) * row.selected < 64;
    });
}

TSplitCellsForm::TSplitCellsForm(TComponent* owner) : TStdDlgForm(owner) {}

void TSplitCellsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ColEdt = dynamic_cast<TValEdit*>(FindComponent(this, "ColEdt"));
    RowEdt = dynamic_cast<TValEdit*>(FindComponent(this, "RowEdt"));
}

bool TSplitCellsForm::OkAccepted() {
    if (!ColEdt->Validate() || !RowEdt->Validate())
        return false;
    if (ColEdt->Value() >= 2 && !SplitKeepsRowsShort(Rows, ColEdt->Value())) {
        ShowWarningMessage("This operation would exceed the maximum number of columns in a table row.");
        return false;
    }
    return true;
}

bool ShowSplitCellsDialog(const std::vector<SplitRow>& rows, int& columns, int& splitRows) {
    RegisterFormatDialogControls();
    RegisterClass(TSplitCellsFormClass);
    std::unique_ptr<TSplitCellsForm> form(CreateForm<TSplitCellsForm>(nullptr));
    if (!form->ColEdt || !form->RowEdt)
        return false;
    form->Rows = rows;
    for (TValEdit* edit : {form->ColEdt, form->RowEdt}) {
        edit->SetMin(1);
        edit->SetMax(63);
    }
    form->ColEdt->SetValue(std::clamp(columns, 1, 63));
    form->RowEdt->SetValue(std::clamp(splitRows, 1, 63));
    if (form->RunModal() != mrOk)
        return false;
    columns = form->ColEdt->Value();
    splitRows = form->RowEdt->Value();
    return true;
}

}  // namespace dialogs
