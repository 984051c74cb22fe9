// "Split Cells": columns and rows to split each selected cell into.
#pragma once

#include <vector>

#include "framework/forms/BaseForms.h"

class TValEdit;

namespace dialogs {

// A table row meeting the selection: its cell count and how many of its cells are selected.
struct SplitRow {
    int cells = 0;
    int selected = 0;
};

// Whether splitting the selected cells into columns keeps every row under 64 cells.
bool SplitKeepsRowsShort(const std::vector<SplitRow>& rows, int columns);

extern const TClass TSplitCellsFormClass;

class TSplitCellsForm : public TStdDlgForm {
public:
    explicit TSplitCellsForm(TComponent* owner);
    const TClass* ClassType() const override { return &TSplitCellsFormClass; }

    std::vector<SplitRow> Rows;
    TValEdit* ColEdt = nullptr;
    TValEdit* RowEdt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// Runs the dialog on the remembered values; true on OK with both written.
bool ShowSplitCellsDialog(const std::vector<SplitRow>& rows, int& columns, int& splitRows);

}  // namespace dialogs
