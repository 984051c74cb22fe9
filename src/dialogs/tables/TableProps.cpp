#include "dialogs/tables/TableProps.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "commands/CommandBar.h"
#include "dialogs/format/Borders.h"
#include "dialogs/options/EditColPal.h"
#include "dialogs/format/FormatDialog.h"
#include "dialogs/tables/InsTable.h"
#include "editing/EditingEntry.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableRows.h"
#include "editing/tables/TableSelection.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/SystemInterface.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/UiTexts.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/Files.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"
#include "framework/base/Units.h"

namespace dialogs {

const TClass TTablePropsFormClass{"TTablePropsForm", &TStdDlgFormClass, &CreateComponent<TTablePropsForm>, {}, {}, {}};

int TablePropsLastPage = 0;
int TablePropsBordersOf = 0;
int TablePropsShadingOf = 0;

namespace {

constexpr int kTablePropsHelpContext = 37630;
constexpr std::int32_t kTablePropsMaxTwips = 31680;
constexpr std::int32_t kTablePropsMixed = static_cast<std::int32_t>(0x80000000u);

std::int32_t CellLeft(const model::TableRowRecord& row, int cell) {
    return cell == 0 ? row.left : row.cells[cell - 1].right;
}

std::int32_t CellWidth(const model::TableRowRecord& row, int cell) { return row.cells[cell].right - CellLeft(row, cell); }

// Every right edge from cell on moves by d.
void ShiftFrom(model::TableRowRecord& row, int cell, std::int64_t d) {
    for (int c = cell; c < model::CellsOf(row); ++c)
        row.cells[c].right = static_cast<std::int32_t>(row.cells[c].right + d);
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}


}  // namespace

std::int32_t TableIndent(const RowCopies& rows) {
    if (rows.empty())
        return 0;
    std::int32_t indent = rows.front().left;
    for (const model::TableRowRecord& row : rows)
        indent = std::min(indent, row.left);
    return indent;
}

std::int32_t TableWidth(const RowCopies& rows) {
    const std::int32_t indent = TableIndent(rows);
    std::int32_t width = 0;
    for (const model::TableRowRecord& row : rows)
        if (model::CellsOf(row) > 0)
            width = std::max(width, row.cells[model::CellsOf(row) - 1].right - indent);
    return width;
}

void ScaleTableEdges(RowCopies& rows, float factor) {
    const std::int32_t indent = TableIndent(rows);
    auto scaled = [&](std::int32_t x) {
        return indent + static_cast<std::int32_t>(std::lround(static_cast<double>(x - indent) * factor));
    };
    for (model::TableRowRecord& row : rows) {
        row.left = scaled(row.left);
        for (int c = 0; c < model::CellsOf(row); ++c)
            row.cells[c].right = scaled(row.cells[c].right);
    }
}

void MoveTableEdges(RowCopies& rows, std::int32_t d) {
    for (model::TableRowRecord& row : rows) {
        row.left += d;
        for (int c = 0; c < model::CellsOf(row); ++c)
            row.cells[c].right += d;
    }
}

void SetCellWidthsInUnits(model::TableRowRecord& row, const std::vector<int>& cells, std::int32_t width) {
    for (int c = model::CellsOf(row) - 1; c >= 0; --c)
        if (Contains(cells, c))
            ShiftFrom(row, c, static_cast<std::int64_t>(width) - CellWidth(row, c));
}

void SetCellWidthsInPercent(model::TableRowRecord& row, const std::vector<int>& cells, std::int32_t tenths,
                            std::int32_t tableWidth) {
    const int count = model::CellsOf(row);
    std::int64_t n = 0;
    for (int c = 0; c < count; ++c)
        n += Contains(cells, c) ? 1 : 0;
    if (n == 0)
        return;
    const std::int64_t rowWidth = static_cast<std::int64_t>(row.cells[count - 1].right) - row.left;
    const std::int64_t total = std::min(static_cast<std::int64_t>(tableWidth) * n * tenths / 1000,
                                        rowWidth - (count - n) * kMinCellWidth);
    const std::int64_t target = total / n;
    for (int c = 0; c < count; ++c) {
        if (!Contains(cells, c))
            continue;
        const std::int64_t growth = target - CellWidth(row, c);
        ShiftFrom(row, c, growth);
        if (growth < 0) {
            for (int k = c + 1; k < count; ++k)
                if (!Contains(cells, k)) {
                    ShiftFrom(row, k, -growth);
                    break;
                }
            continue;
        }
        std::int64_t missing = growth;
        for (int k = c + 1; k < count && missing > 0; ++k) {
            if (Contains(cells, k))
                continue;
            const std::int64_t give = std::min<std::int64_t>(missing, std::max(0, CellWidth(row, k) - kMinCellWidth));
            ShiftFrom(row, k, -give);
            missing -= give;
        }
        for (int k = c - 1; k >= 0 && missing > 0; --k) {
            if (Contains(cells, k))
                continue;
            const std::int64_t give = std::min<std::int64_t>(missing, std::max(0, CellWidth(row, k) - kMinCellWidth));
            ShiftFrom(row, k, -give);
            missing -= give;
        }
    }
}

std::vector<ColumnExtent> ColumnExtents(const RowCopies& rows) {
    std::vector<ColumnExtent> columns;
    for (const model::TableRowRecord& row : rows)
        for (int c = 0; c < model::CellsOf(row); ++c) {
            const ColumnExtent e{CellLeft(row, c), row.cells[c].right};
            const bool known = std::any_of(columns.begin(), columns.end(), [&](const ColumnExtent& k) {
                return model::NearlyEqual(k.left, e.left) && model::NearlyEqual(k.right, e.right);
            });
            if (!known)
                columns.push_back(e);
        }
    std::sort(columns.begin(), columns.end(), [](const ColumnExtent& a, const ColumnExtent& b) {
        return a.left != b.left ? a.left < b.left : a.right < b.right;
    });
    return columns;
}

int ColumnOf(const std::vector<ColumnExtent>& columns, const model::TableRowRecord& row, int cell) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (model::NearlyEqual(columns[i].left, CellLeft(row, cell)) && model::NearlyEqual(columns[i].right, row.cells[cell].right))
            return static_cast<int>(i);
    return -1;
}

std::vector<CellRef> ColumnCells(const RowCopies& rows, const std::vector<ColumnExtent>& columns,
                                 const std::vector<int>& selected) {
    std::vector<CellRef> cells;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < model::CellsOf(rows[r]); ++c)
            if (Contains(selected, ColumnOf(columns, rows[r], c)))
                cells.push_back({static_cast<int>(r), c});
    return cells;
}

std::pair<int, int> MergeSpan(const RowCopies& rows, CellRef cell) {
    auto matching = [&](int r) -> const model::TableCell* {
        const model::TableRowRecord& row = rows[static_cast<std::size_t>(r)];
        const std::int32_t right = rows[static_cast<std::size_t>(cell.row)].cells[cell.cell].right;
        for (int c = 0; c < model::CellsOf(row); ++c)
            if (model::NearlyEqual(row.cells[c].right, right))
                return &row.cells[c];
        return nullptr;
    };
    const model::TableCell& own = rows[static_cast<std::size_t>(cell.row)].cells[cell.cell];
    if (!own.merged && !own.mergeStart)
        return {cell.row, cell.row};
    int first = cell.row;
    while (model::IsCovered(rows[static_cast<std::size_t>(first)].cells[first == cell.row ? cell.cell : 0]) && first > 0) {
        const model::TableCell* above = matching(first - 1);
        if (!above || !above->merged)
            break;
        --first;
        if (above->mergeStart)
            break;
    }
    int last = cell.row;
    while (last + 1 < static_cast<int>(rows.size())) {
        const model::TableCell* below = matching(last + 1);
        if (!below || !model::IsCovered(*below))
            break;
        ++last;
    }
    return {first, last};
}

std::u16string CountLabel(const std::vector<int>& sorted, const std::u16string& noun) {
    if (sorted.empty())
        return {};
    auto number = [](int v) { return Utf8ToWide(std::to_string(v)); };
    if (sorted.size() == 1)
        return noun + u" " + number(sorted.front() + 1);
    const bool contiguous = sorted.back() - sorted.front() + 1 == static_cast<int>(sorted.size());
    if (contiguous)
        return noun + u"s " + number(sorted.front() + 1) + u"-" + number(sorted.back() + 1);
    std::u16string lower = noun;
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch - u'A' + u'a');
    return number(static_cast<int>(sorted.size())) + u" " + lower + u"s";
}

// --- the form --------------------------------------------------------------------------------

void TTablePropsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    auto edit = [this](const char* name) { return FindComponentAs<TValEdit>(this, name); };
    auto combo = [this](const char* name) { return FindComponentAs<TComboBox>(this, name); };
    auto radio = [this](const char* name) { return FindComponentAs<TRadioButton>(this, name); };
    auto button = [this](const char* name) { return FindComponentAs<TButton>(this, name); };
    auto check = [this](const char* name) { return FindComponentAs<TCheckBox>(this, name); };
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
    TableWidthEdt = edit("TableWidthEdt");
    LeftIndentEdt = edit("LeftIndentEdt");
    DefLMarginEdt = edit("DefLMarginEdt");
    DefTMarginEdt = edit("DefTMarginEdt");
    DefRMarginEdt = edit("DefRMarginEdt");
    DefBMarginEdt = edit("DefBMarginEdt");
    RowHeightEdt = edit("RowHeightEdt");
    ColWidthEdt = edit("ColWidthEdt");
    CellWidthEdt = edit("CellWidthEdt");
    CellLMarginEdt = edit("CellLMarginEdt");
    CellTMarginEdt = edit("CellTMarginEdt");
    CellRMarginEdt = edit("CellRMarginEdt");
    CellBMarginEdt = edit("CellBMarginEdt");
    TableWidthCmbBx = combo("TableWidthCmbBx");
    RowHeightCmbBx = combo("RowHeightCmbBx");
    ColWidthCmbBx = combo("ColWidthCmbBx");
    CellWidthCmbBx = combo("CellWidthCmbBx");
    TableLAlignRadBtn = radio("TableLAlignRadBtn");
    TableCAlignRadBtn = radio("TableCAlignRadBtn");
    TableRAlignRadBtn = radio("TableRAlignRadBtn");
    CellTAlignRadBtn = radio("CellTAlignRadBtn");
    CellCAlignRadBtn = radio("CellCAlignRadBtn");
    CellBAlignRadBtn = radio("CellBAlignRadBtn");
    PrevRowBtn = button("PrevRowBtn");
    NextRowBtn = button("NextRowBtn");
    PrevColBtn = button("PrevColBtn");
    NextColBtn = button("NextColBtn");
    DefBtn = button("DefBtn");
    RowLbl = FindComponentAs<TLabel>(this, "RowLbl");
    ColLbl = FindComponentAs<TLabel>(this, "ColLbl");
    RowHeightChkBx = check("RowHeightChkBx");
    CantSplitChkBx = check("CantSplitChkBx");
    HeaderRowChkBx = check("HeaderRowChkBx");
    SameAsTableChkBx = check("SameAsTableChkBx");
    BorderCmbBx = combo("BorderCmbBx");
    BorderWidthCmbBx = combo("BorderWidthCmbBx");
    ShadingCmbBx = combo("ShadingCmbBx");
    BorderColorCmbBx = FindComponentAs<TColorPalComboBox>(this, "BorderColorCmbBx");
    ShadingColorCmbBx = FindComponentAs<TColorPalComboBox>(this, "ShadingColorCmbBx");
    BorderPaintBox = FindComponentAs<TPaintBox>(this, "BorderPaintBox");
}

bool TTablePropsForm::Complete() const {
    for (const void* p : std::initializer_list<const void*>{
             Pages, TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt, RowHeightEdt,
             ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt, TableWidthCmbBx,
             RowHeightCmbBx, ColWidthCmbBx, CellWidthCmbBx, TableLAlignRadBtn, TableCAlignRadBtn, TableRAlignRadBtn,
             CellTAlignRadBtn, CellCAlignRadBtn, CellBAlignRadBtn, PrevRowBtn, NextRowBtn, PrevColBtn, NextColBtn, RowLbl,
             ColLbl, RowHeightChkBx, CantSplitChkBx, HeaderRowChkBx, SameAsTableChkBx, BorderCmbBx, BorderWidthCmbBx,
             ShadingCmbBx, BorderColorCmbBx, ShadingColorCmbBx, BorderPaintBox})
        if (!p)
            return false;
    return true;
}

void TTablePropsForm::Bind() {
    const std::string unitName = MeasurementUnitNames[std::clamp(MeasurementUnit(), 0, kMeasurementUnitCount - 1)];
    for (TComboBox* list : {TableWidthCmbBx, ColWidthCmbBx, CellWidthCmbBx}) {
        list->Items.Add("Percent");
        list->Items.Add(unitName);
    }
    RowHeightCmbBx->Items.Add("at least");
    RowHeightCmbBx->Items.Add("exactly");
    const std::string suffix(GetUnitSuffix());
    for (TValEdit* e : {DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt, RowHeightEdt, CellLMarginEdt,
                        CellTMarginEdt, CellRMarginEdt, CellBMarginEdt}) {
        e->SetTailString(suffix);
        e->SetSepDigits(2);
        e->SetMin(0);
        e->SetMax(TwipsToUnitHundredths(kTablePropsMaxTwips));
    }
    LeftIndentEdt->SetTailString(suffix);
    LeftIndentEdt->SetSepDigits(2);
    LeftIndentEdt->SetMin(TwipsToUnitHundredths(-kTablePropsMaxTwips));
    LeftIndentEdt->SetMax(TwipsToUnitHundredths(kTablePropsMaxTwips));
    auto change = [this](TObject* s) { ControlChange(s); };
    for (TValEdit* e : {TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt,
                        RowHeightEdt, ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt,
                        CellBMarginEdt})
        e->OnValChange = change;
    for (TComboBox* list : {TableWidthCmbBx, RowHeightCmbBx, ColWidthCmbBx, CellWidthCmbBx})
        list->OnChange = change;
    for (TRadioButton* r : {TableLAlignRadBtn, TableCAlignRadBtn, TableRAlignRadBtn, CellTAlignRadBtn, CellCAlignRadBtn,
                            CellBAlignRadBtn})
        r->OnClick = change;
    for (TCheckBox* b : {RowHeightChkBx, CantSplitChkBx, HeaderRowChkBx, SameAsTableChkBx})
        b->OnClick = change;
    for (TButton* b : {PrevRowBtn, NextRowBtn, PrevColBtn, NextColBtn})
        b->OnClick = change;
    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) { DefaultClick(); };
}

void TTablePropsForm::Start(model::TDoc& document, std::vector<model::TTableRow*> rows, int tableParagraph,
                            std::int32_t availableWidth) {
    Doc = &document;
    RowList = std::move(rows);
    TableParagraph = tableParagraph;
    AvailableWidth = std::max(1, availableWidth);
    WorkingRows.clear();
    for (model::TTableRow* row : RowList)
        WorkingRows.push_back(row->record);
    if (!WorkingRows.empty())
        std::copy(std::begin(WorkingRows.front().margins), std::end(WorkingRows.front().margins), openingMargins_);
    SetHelpTopic(kTablePropsHelpContext);
    Bind();
    int page = TablePropsLastPage;
    if (page < 3) {
        const std::uint8_t kind = editing::GetTableSelectionKind(document);
        if (kind == editing::TableSelectionKind::WholeColumns)
            page = 2;
        else if (kind == editing::TableSelectionKind::WholeRows)
            page = 1;
        TablePropsLastPage = page;
    }
    if (Pages && Pages->PageCount() > 0)
        Pages->SetActivePage(Pages->Pages()[static_cast<std::size_t>(std::min(page, Pages->PageCount() - 1))]);
    if (DefBtn) {
        const std::u16string path = files::GetFileFlow().DefaultTablePath();
        DefBtn->SetEnabled(!path.empty() && document.fileName != path);
    }
    ForceRefresh = true;
    TouchedControls.clear();
    ReadSelection();
    StartBordersAndShading();
    UpdateControls(nullptr);
}

void TTablePropsForm::ReadSelection() {
    const std::vector<int> starts = editing::TableRowStarts(*Doc, TableParagraph);
    auto rowIndexOf = [&](int par) {
        const model::DocRange row = editing::RowOf(*Doc, par);
        const auto at = std::find(starts.begin(), starts.end(), row.start.paragraph);
        return at == starts.end() ? -1 : static_cast<int>(at - starts.begin());
    };
    SelectedRows.clear();
    std::vector<CellRef> cells;
    auto addCell = [&](int par) {
        const int r = rowIndexOf(par);
        if (r < 0 || r >= static_cast<int>(WorkingRows.size()))
            return;
        const int c = Doc->GetCellIndex(par);
        if (c < 0 || c >= model::CellsOf(WorkingRows[static_cast<std::size_t>(r)]))
            return;
        if (std::find(cells.begin(), cells.end(), CellRef{r, c}) == cells.end())
            cells.push_back({r, c});
    };
    if (Doc->HasSelection()) {
        editing::PooledFragment cut(editing::SplitRangesAtTableRows(*Doc, *Doc->selection));
        for (int i = 0; i < cut->Count(); ++i) {
            const int r = rowIndexOf(cut->GetRange(i).start.paragraph);
            if (r >= 0 && !dialogs::Contains(SelectedRows, r))
                SelectedRows.push_back(r);
        }
        editing::SplitRangesAtTableCells(*Doc, *cut);
        for (int i = 0; i < cut->Count(); ++i)
            if (Doc->IsInTable(cut->GetRange(i).start.paragraph))
                addCell(cut->GetRange(i).start.paragraph);
    } else {
        const int r = rowIndexOf(Doc->cursor.paragraph);
        if (r >= 0)
            SelectedRows.push_back(r);
        if (!Doc->IsRowEndParagraph(Doc->cursor.paragraph))
            addCell(Doc->cursor.paragraph);
    }
    if (SelectedRows.empty())
        SelectedRows.push_back(0);
    std::sort(SelectedRows.begin(), SelectedRows.end());
    if (cells.empty())
        for (std::size_t r = 0; r < WorkingRows.size(); ++r)
            for (int c = 0; c < model::CellsOf(WorkingRows[r]); ++c)
                cells.push_back({static_cast<int>(r), c});
    SelectionCells.clear();
    SelectionCellsAll.clear();
    for (const CellRef& cell : cells) {
        const model::TableCell& record = WorkingRows[static_cast<std::size_t>(cell.row)].cells[cell.cell];
        if (!model::IsCovered(record))
            SelectionCells.push_back(cell);
        SelectionCellsAll.push_back(cell);
        if (record.mergeStart) {
            const auto [first, last] = MergeSpan(WorkingRows, cell);
            for (int r = cell.row + 1; r <= last; ++r) {
                const model::TableRowRecord& row = WorkingRows[static_cast<std::size_t>(r)];
                for (int c = 0; c < model::CellsOf(row); ++c)
                    if (model::IsCovered(row.cells[c]) && model::NearlyEqual(row.cells[c].right, record.right) &&
                        std::find(SelectionCellsAll.begin(), SelectionCellsAll.end(), CellRef{r, c}) == SelectionCellsAll.end())
                        SelectionCellsAll.push_back({r, c});
            }
        }
    }
    std::sort(SelectionCellsAll.begin(), SelectionCellsAll.end(),
              [](const CellRef& a, const CellRef& b) { return a.row != b.row ? a.row < b.row : a.cell < b.cell; });
    const std::vector<ColumnExtent> columns = ColumnExtents(WorkingRows);
    SelectedColumns.clear();
    for (const CellRef& cell : SelectionCells) {
        const int column = ColumnOf(columns, WorkingRows[static_cast<std::size_t>(cell.row)], cell.cell);
        if (column >= 0 && !dialogs::Contains(SelectedColumns, column))
            SelectedColumns.push_back(column);
    }
    if (SelectedColumns.empty())
        SelectedColumns.push_back(0);
    std::sort(SelectedColumns.begin(), SelectedColumns.end());
}

std::vector<CellRef> TTablePropsForm::ColumnCellsNow() const {
    return ColumnCells(WorkingRows, ColumnExtents(WorkingRows), SelectedColumns);
}

void TTablePropsForm::ShowWidth(TValEdit* edit, TComboBox* list, bool percent, std::int32_t twips, std::int32_t whole,
                                bool undefined) {
    if (percent) {
        edit->SetTailString("%");
        edit->SetSepDigits(1);
        const bool table = edit == TableWidthEdt;
        edit->SetMin(table ? 50 : 10);
        edit->SetMax(table ? 2000 : 1000);
        const std::int64_t tenths = whole > 0 ? static_cast<std::int64_t>(twips) * 1000 / whole : 0;
        TFormatDlgForm::ShowNumber(edit, static_cast<std::int32_t>(tenths), undefined);
    } else {
        edit->SetTailString(std::string(GetUnitSuffix()));
        edit->SetSepDigits(2);
        edit->SetMin(TwipsToUnitHundredths(kMinCellWidth));
        edit->SetMax(TwipsToUnitHundredths(kTablePropsMaxTwips));
        TFormatDlgForm::ShowNumber(edit, TwipsToUnitHundredths(twips), undefined);
    }
    (void)list;
}

void TTablePropsForm::UpdateControls(TObject* sender) {
    Ready = false;
    const bool first = sender == nullptr;
    const bool force = first || ForceRefresh;
    const model::TableRowRecord& head = WorkingRows.front();
    const std::int32_t indent = TableIndent(WorkingRows), width = TableWidth(WorkingRows);

    // Table page.
    const bool tablePercent = head.preferredWidth != 0;
    if (sender != TableWidthCmbBx)
        TableWidthCmbBx->SetItemIndex(tablePercent ? 0 : 1);
    if (sender != TableWidthEdt) {
        const bool percent = TableWidthCmbBx->GetItemIndex() == 0;
        ShowWidth(TableWidthEdt, TableWidthCmbBx, percent, std::clamp(width, kMinCellWidth, kTablePropsMaxTwips), AvailableWidth,
                  false);
        if (percent) {
            const std::int64_t tenths = static_cast<std::int64_t>(width) * 1000 / AvailableWidth;
            TFormatDlgForm::ShowNumber(TableWidthEdt, static_cast<std::int32_t>(std::clamp<std::int64_t>(tenths, 50, 2000)),
                                       false);
        }
    }
    TableLAlignRadBtn->SetChecked(head.alignment != 1 && head.alignment != 2);
    TableCAlignRadBtn->SetChecked(head.alignment == 1);
    TableRAlignRadBtn->SetChecked(head.alignment == 2);
    LeftIndentEdt->SetEnabled(head.alignment != 1 && head.alignment != 2);
    if (first) {
        TFormatDlgForm::ShowNumber(LeftIndentEdt, TwipsToUnitHundredths(indent), false);
        TValEdit* defaults[] = {DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt};
        for (int side = 0; side < 4; ++side)
            TFormatDlgForm::ShowNumber(defaults[side], TwipsToUnitHundredths(head.margins[side]), false);
    }

    // Row page.
    RowLbl->SetTextW(CountLabel(SelectedRows, u"Row"));
    PrevRowBtn->SetEnabled(WorkingRows.size() > 1);
    NextRowBtn->SetEnabled(WorkingRows.size() > 1);
    TCommonValue height, cantSplit, header, storedHeight, storedCantSplit, storedHeader;
    for (int r : SelectedRows) {
        const model::TableRowRecord& row = WorkingRows[static_cast<std::size_t>(r)];
        const model::TableRowRecord& stored = RowList[static_cast<std::size_t>(r)]->record;
        height.Add(row.height);
        cantSplit.Add(row.cannotSplit);
        header.Add(row.headerRow);
        storedHeight.Add(stored.height);
        storedCantSplit.Add(stored.cannotSplit);
        storedHeader.Add(stored.headerRow);
    }
    RowHeightChkBx->AllowGrayed = storedHeight.Mixed();
    CantSplitChkBx->AllowGrayed = storedCantSplit.Mixed();
    HeaderRowChkBx->AllowGrayed = storedHeader.Mixed();
    if (force) {
        if (sender != RowHeightChkBx)
            RowHeightChkBx->SetState(height.Mixed() ? cbGrayed : height.Value() != 0 ? cbChecked : cbUnchecked);
        const bool ticked = RowHeightChkBx->State() == cbChecked;
        RowHeightCmbBx->SetEnabled(ticked);
        RowHeightEdt->SetEnabled(ticked);
        if (ticked) {
            if (!height.Mixed() && height.Value() != 0)
                RowHeightCmbBx->SetItemIndex(height.Value() < 0 ? 1 : 0);
            TFormatDlgForm::ShowNumber(RowHeightEdt,
                                       height.Mixed() ? 0 : TwipsToUnitHundredths(std::abs(height.Value())), false);
        } else {
            TFormatDlgForm::ShowNumber(RowHeightEdt, 0, false);
        }
        if (RowHeightCmbBx->GetItemIndex() < 0)
            RowHeightCmbBx->SetItemIndex(0);
        CantSplitChkBx->SetState(cantSplit.Mixed() ? cbGrayed : cantSplit.Value() == 0 ? cbChecked : cbUnchecked);
        HeaderRowChkBx->SetState(header.Mixed() ? cbGrayed : header.Value() == 1 ? cbChecked : cbUnchecked);
    }
    const bool contiguous = SelectedRows.back() - SelectedRows.front() + 1 == static_cast<int>(SelectedRows.size());
    HeaderRowChkBx->SetEnabled(contiguous && (SelectedRows.front() == 0 ||
                                              WorkingRows[static_cast<std::size_t>(SelectedRows.front() - 1)].headerRow == 1));

    // Column page.
    const std::vector<ColumnExtent> columns = ColumnExtents(WorkingRows);
    ColLbl->SetTextW(CountLabel(SelectedColumns, u"Column"));
    PrevColBtn->SetEnabled(columns.size() > 1);
    NextColBtn->SetEnabled(columns.size() > 1);

    // Column and cell pages: widths, and the cell page's alignment and margins.
    struct CellValues {
        TCommonValue width, percent, align, margins[4];
    };
    auto reduce = [&](const std::vector<CellRef>& cells) {
        CellValues v;
        for (const CellRef& ref : cells) {
            const model::TableRowRecord& row = WorkingRows[static_cast<std::size_t>(ref.row)];
            const model::TableCell& cell = row.cells[ref.cell];
            if (model::IsCovered(cell))
                continue;
            v.width.Add(CellWidth(row, ref.cell));
            v.percent.Add(cell.relativeWidth);
            v.align.Add(cell.verticalAlign);
            for (int side = 0; side < 4; ++side)
                v.margins[side].Add(cell.margins[side] == model::kMarginFromRow ? kTablePropsMixed : cell.margins[side]);
        }
        return v;
    };
    auto showCellWidth = [&](TValEdit* edit, TComboBox* list, const CellValues& v) {
        if (v.percent.Mixed())
            list->SetItemIndex(-1);
        else
            list->SetItemIndex(v.percent.Value() ? 0 : 1);
        if (!force)
            return;
        if (v.percent.Mixed()) {
            TFormatDlgForm::ShowNumber(edit, 0, true);
            edit->SetEnabled(false);
            return;
        }
        edit->SetEnabled(true);
        const bool percent = v.percent.Value() != 0;
        if (v.width.Mixed())
            ShowWidth(edit, list, percent, percent ? width / 100 : kMinCellWidth, width, false);
        else
            ShowWidth(edit, list, percent, v.width.Value(), width, false);
        if (v.width.Mixed())
            edit->SetUndefined(true);
    };
    const CellValues columnValues = reduce(ColumnCellsNow());
    if (sender != ColWidthEdt)
        showCellWidth(ColWidthEdt, ColWidthCmbBx, columnValues);
    const CellValues cellValues = reduce(SelectionCells);
    if (sender != CellWidthEdt)
        showCellWidth(CellWidthEdt, CellWidthCmbBx, cellValues);
    const std::int32_t align = cellValues.align.Value();
    CellTAlignRadBtn->SetChecked(align == 0);
    CellCAlignRadBtn->SetChecked(align == 1);
    CellBAlignRadBtn->SetChecked(align == 2);

    // Margins: a margin taken from the row is the table's default (kTablePropsMixed in the reduction
    // stands for it, so "all default" and "mixed" are told apart below).
    bool allDefault = true, anyMixed = false;
    TCommonValue shown[4];
    for (const CellRef& ref : SelectionCells) {
        const model::TableRowRecord& row = WorkingRows[static_cast<std::size_t>(ref.row)];
        for (int side = 0; side < 4; ++side) {
            const std::int32_t m = row.cells[ref.cell].margins[side];
            if (m != model::kMarginFromRow)
                allDefault = false;
            shown[side].Add(m == model::kMarginFromRow ? row.margins[side] : m);
        }
    }
    for (const TCommonValue& r : shown)
        anyMixed = anyMixed || r.Mixed();
    if (sender != SameAsTableChkBx)
        SameAsTableChkBx->SetState(allDefault ? cbChecked : anyMixed ? cbGrayed : cbUnchecked);
    SameAsTableChkBx->AllowGrayed = anyMixed && !allDefault;
    TValEdit* cellMargins[] = {CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt};
    const bool ownMargins = SameAsTableChkBx->State() == cbUnchecked;
    for (int side = 0; side < 4; ++side) {
        cellMargins[side]->SetEnabled(ownMargins);
        if (!ownMargins)
            TFormatDlgForm::ShowNumber(cellMargins[side], 0, true);
        else if (sender != cellMargins[side])
            TFormatDlgForm::ShowNumber(cellMargins[side], TwipsToUnitHundredths(shown[side].Mixed() ? 0 : shown[side].Value()),
                                       shown[side].Mixed());
    }

    // Borders and shading pages.
    FillModifyList(BorderCmbBx, TablePropsBordersOf);
    FillModifyList(ShadingCmbBx, TablePropsShadingOf);
    BuildBorderPreview();
    RefreshShading();
    Ready = true;
    ForceRefresh = false;
    MouseDownTime = 0;
}

void TTablePropsForm::ApplyPendingEdit() {
    if (!PendingEdit)
        return;
    TObject* pending = PendingEdit;
    ApplyingPending = true;
    ControlChange(pending);
    ApplyingPending = false;
    PendingEdit = nullptr;
}

void TTablePropsForm::ApplyCellWidth(TValEdit* edit, TComboBox* list, const std::vector<CellRef>& cells) {
    if (edit->Undefined() || !edit->IsValid())
        return;
    const bool percent = list->GetItemIndex() == 0;
    const std::int32_t tableWidth = TableWidth(WorkingRows);
    for (std::size_t r = 0; r < WorkingRows.size(); ++r) {
        std::vector<int> concerned;
        for (const CellRef& ref : cells)
            if (ref.row == static_cast<int>(r))
                concerned.push_back(ref.cell);
        if (concerned.empty())
            continue;
        if (percent)
            SetCellWidthsInPercent(WorkingRows[r], concerned, edit->Value(), tableWidth);
        else
            SetCellWidthsInUnits(WorkingRows[r], concerned, UnitHundredthsToTwips(edit->Value()));
    }
}

void TTablePropsForm::ControlChange(TObject* sender) {
    if (!Ready) {
        TouchedControls.erase(std::remove(TouchedControls.begin(), TouchedControls.end(), sender), TouchedControls.end());
        return;
    }
    const bool widthEdit = sender == TableWidthEdt || sender == ColWidthEdt || sender == CellWidthEdt;
    if (!ApplyingPending) {
        if (widthEdit && (!PendingEdit || PendingEdit == sender)) {
            PendingEdit = sender;
            if (std::find(TouchedControls.begin(), TouchedControls.end(), sender) == TouchedControls.end())
                TouchedControls.push_back(sender);
            return;
        }
        if (PendingEdit && PendingEdit != sender)
            ApplyPendingEdit();
    }
    if (std::find(TouchedControls.begin(), TouchedControls.end(), sender) == TouchedControls.end())
        TouchedControls.push_back(sender);
    auto valid = [](TValEdit* e) { return !e->Undefined() && e->IsValid(); };
    auto forRows = [&](auto&& f) {
        for (int r : SelectedRows)
            f(WorkingRows[static_cast<std::size_t>(r)], RowList[static_cast<std::size_t>(r)]->record);
    };
    auto forCells = [&](auto&& f) {
        for (const CellRef& ref : SelectionCellsAll)
            f(WorkingRows[static_cast<std::size_t>(ref.row)].cells[ref.cell]);
    };
    TValEdit* defaults[] = {DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt};
    TValEdit* cellMargins[] = {CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt};
    const std::int32_t width = TableWidth(WorkingRows);
    if (sender == TableWidthCmbBx) {
        const std::int64_t percent = static_cast<std::int64_t>(width) * 10000 / AvailableWidth / 2;
        for (model::TableRowRecord& row : WorkingRows)
            row.preferredWidth = TableWidthCmbBx->GetItemIndex() == 0 ? static_cast<std::int32_t>(percent) : 0;
    } else if (sender == TableWidthEdt) {
        if (valid(TableWidthEdt) && width > 0) {
            float factor = 1;
            std::int32_t preferred = 0;
            if (TableWidthCmbBx->GetItemIndex() == 0) {
                const std::int64_t current = static_cast<std::int64_t>(width) * 10000 / AvailableWidth;
                factor = current > 0 ? static_cast<float>(TableWidthEdt->Value()) * 10.0f / static_cast<float>(current) : 1;
                preferred = TableWidthEdt->Value() * 10 / 2;
            } else {
                factor = static_cast<float>(UnitHundredthsToTwips(TableWidthEdt->Value())) / static_cast<float>(width);
            }
            ScaleTableEdges(WorkingRows, factor);
            for (model::TableRowRecord& row : WorkingRows)
                row.preferredWidth = preferred;
        }
    } else if (sender == TableLAlignRadBtn || sender == TableCAlignRadBtn || sender == TableRAlignRadBtn) {
        const std::int32_t alignment = sender == TableCAlignRadBtn ? 1 : sender == TableRAlignRadBtn ? 2 : 0;
        for (model::TableRowRecord& row : WorkingRows)
            row.alignment = alignment;
    } else if (sender == LeftIndentEdt) {
        if (valid(LeftIndentEdt))
            MoveTableEdges(WorkingRows, UnitHundredthsToTwips(LeftIndentEdt->Value()) - TableIndent(WorkingRows));
    } else if (std::find(std::begin(defaults), std::end(defaults), sender) != std::end(defaults)) {
        const auto side = static_cast<std::size_t>(std::find(std::begin(defaults), std::end(defaults), sender) - defaults);
        if (valid(defaults[side]))
            for (model::TableRowRecord& row : WorkingRows)
                row.margins[side] = UnitHundredthsToTwips(defaults[side]->Value());
    } else if (sender == PrevRowBtn || sender == NextRowBtn) {
        const int count = static_cast<int>(WorkingRows.size());
        const int row = sender == PrevRowBtn ? (SelectedRows.front() > 0 ? SelectedRows.front() - 1 : count - 1)
                                             : (SelectedRows.back() + 1 < count ? SelectedRows.back() + 1 : 0);
        SelectRowInDocument(row);
        ForceRefresh = true;
    } else if (sender == RowHeightChkBx) {
        const bool grey = RowHeightChkBx->State() == cbGrayed;
        forRows([&](model::TableRowRecord& row, const model::TableRowRecord& stored) { row.height = grey ? stored.height : 0; });
        ForceRefresh = true;
    } else if (sender == RowHeightCmbBx) {
        const bool exactly = RowHeightCmbBx->GetItemIndex() == 1;
        forRows([&](model::TableRowRecord& row, const model::TableRowRecord&) {
            row.height = exactly ? -std::abs(row.height) : std::abs(row.height);
        });
    } else if (sender == RowHeightEdt) {
        if (valid(RowHeightEdt)) {
            const std::int32_t h = UnitHundredthsToTwips(RowHeightEdt->Value());
            const bool exactly = RowHeightCmbBx->GetItemIndex() == 1;
            forRows([&](model::TableRowRecord& row, const model::TableRowRecord&) { row.height = exactly ? -h : h; });
        }
    } else if (sender == CantSplitChkBx) {
        const TCheckBoxState state = CantSplitChkBx->State();
        forRows([&](model::TableRowRecord& row, const model::TableRowRecord& stored) {
            row.cannotSplit = state == cbUnchecked ? 1 : state == cbChecked ? 0 : stored.cannotSplit;
        });
    } else if (sender == HeaderRowChkBx) {
        const TCheckBoxState state = HeaderRowChkBx->State();
        forRows([&](model::TableRowRecord& row, const model::TableRowRecord& stored) {
            row.headerRow = state == cbUnchecked ? 0 : state == cbChecked ? 1 : stored.headerRow;
        });
    } else if (sender == PrevColBtn || sender == NextColBtn) {
        const int count = static_cast<int>(ColumnExtents(WorkingRows).size());
        const int column = sender == PrevColBtn
                               ? (SelectedColumns.front() > 0 ? SelectedColumns.front() - 1 : count - 1)
                               : (SelectedColumns.back() + 1 < count ? SelectedColumns.back() + 1 : 0);
        SelectColumnInDocument(column);
        ForceRefresh = true;
    } else if (sender == ColWidthEdt) {
        ApplyCellWidth(ColWidthEdt, ColWidthCmbBx, ColumnCellsNow());
    } else if (sender == CellWidthEdt) {
        ApplyCellWidth(CellWidthEdt, CellWidthCmbBx, SelectionCellsAll);
    } else if (sender == ColWidthCmbBx || sender == CellWidthCmbBx) {
        TComboBox* list = static_cast<TComboBox*>(sender);
        const std::vector<CellRef> cells = sender == ColWidthCmbBx ? ColumnCellsNow() : SelectionCellsAll;
        for (const CellRef& ref : cells)
            WorkingRows[static_cast<std::size_t>(ref.row)].cells[ref.cell].relativeWidth = list->GetItemIndex() == 0 ? 1 : 0;
        ForceRefresh = true;
    } else if (sender == CellTAlignRadBtn || sender == CellCAlignRadBtn || sender == CellBAlignRadBtn) {
        const auto align = static_cast<std::uint8_t>(sender == CellCAlignRadBtn ? 1 : sender == CellBAlignRadBtn ? 2 : 0);
        forCells([&](model::TableCell& cell) { cell.verticalAlign = align; });
    } else if (sender == SameAsTableChkBx) {
        const bool same = SameAsTableChkBx->State() != cbUnchecked;
        forCells([&](model::TableCell& cell) {
            for (int side = 0; side < 4; ++side)
                cell.margins[side] = same ? model::kMarginFromRow : openingMargins_[side];
        });
    } else if (sender == BorderPaintBox) {
        ClickZone();
    } else if (sender == ShadingColorCmbBx || (ShadingColorPal && sender == ShadingColorPal)) {
        const std::uint32_t color = sender == ShadingColorCmbBx ? ShadingColorCmbBx->Value() : ShadingColorPal->Value;
        if (color != kMixedColorValue)
            ShadeCells(WorkingRows, WholeTableShading() ? AllCells(true) : SelectionCellsAll, color);
    } else if (std::find(std::begin(cellMargins), std::end(cellMargins), sender) != std::end(cellMargins)) {
        const auto side = static_cast<std::size_t>(std::find(std::begin(cellMargins), std::end(cellMargins), sender) - cellMargins);
        if (valid(cellMargins[side])) {
            const std::int32_t m = UnitHundredthsToTwips(cellMargins[side]->Value());
            forCells([&](model::TableCell& cell) { cell.margins[side] = m; });
        }
    }
    UpdateControls(sender);
}

namespace {

// The document's selection becomes the ranges (cursor at the first), shown in the window.
void SelectRanges(model::TDoc& document, const std::vector<model::DocRange>& ranges) {
    if (ranges.empty())
        return;
    document.selection->SetCount(static_cast<int>(ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i)
        document.selection->GetRange(static_cast<int>(i)) = ranges[i];
    document.ConstrainFragment(*document.selection);
    document.selection->Normalize();
    document.cursor = document.selection->GetRange(0).start;
    document.SelectionChanged();
}

}  // namespace

void TTablePropsForm::SelectRowInDocument(int row) {
    const std::vector<int> starts = editing::TableRowStarts(*Doc, TableParagraph);
    if (row < 0 || row >= static_cast<int>(starts.size()))
        return;
    SelectRanges(*Doc, {editing::RowOf(*Doc, starts[static_cast<std::size_t>(row)])});
    ReadSelection();
}

void TTablePropsForm::SelectColumnInDocument(int column) {
    const std::vector<int> starts = editing::TableRowStarts(*Doc, TableParagraph);
    std::vector<model::DocRange> ranges;
    for (const CellRef& ref : ColumnCells(WorkingRows, ColumnExtents(WorkingRows), {column}))
        if (ref.row < static_cast<int>(starts.size()))
            ranges.push_back(editing::NthCell(*Doc, starts[static_cast<std::size_t>(ref.row)], ref.cell));
    SelectRanges(*Doc, ranges);
    ReadSelection();
    if (SelectedColumns != std::vector<int>{column})
        SelectedColumns = {column};
}

bool TTablePropsForm::ValidateTouchedEdits() {
    ApplyPendingEdit();
    const bool left = TableLAlignRadBtn->Checked();
    TValEdit* order[] = {TableWidthEdt,  left ? LeftIndentEdt : nullptr,
                         DefLMarginEdt,  DefTMarginEdt,
                         DefRMarginEdt,  DefBMarginEdt,
                         RowHeightEdt,   ColWidthEdt,
                         CellWidthEdt,   CellLMarginEdt,
                         CellTMarginEdt, CellRMarginEdt,
                         CellBMarginEdt};
    const int pageOf[] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        TValEdit* edit = order[i];
        if (!edit || !edit->Enabled ||
            std::find(TouchedControls.begin(), TouchedControls.end(), edit) == TouchedControls.end())
            continue;
        if (edit->Undefined() || edit->IsValid())
            continue;
        // Only a refused edit brings its page forward: the page the user ended on is the one
        // remembered for the next opening.
        if (Pages && pageOf[i] < Pages->PageCount())
            Pages->SetActivePage(Pages->Pages()[static_cast<std::size_t>(pageOf[i])]);
        edit->Validate();
        return false;
    }
    return true;
}

bool TTablePropsForm::OkAccepted() {
    if (!ValidateTouchedEdits())
        return false;
    if (Pages && Pages->ActivePage())
        TablePropsLastPage = Pages->ActivePage()->GetPageIndex();
    TablePropsBordersOf = WholeTableBorders() ? 1 : 0;
    TablePropsShadingOf = WholeTableShading() ? 1 : 0;
    return true;
}

void TTablePropsForm::DefaultClick() {
    if (!ValidateTouchedEdits())
        return;
    if (ShowMessageBox("Do you want the current table properties to be used to create new tables?", 3, 1 | 2) != 6)
        return;
    WriteDefaultTable(WorkingRows, files::GetFileFlow().DefaultTablePath(), Doc, TableParagraph);
}

// --- borders and shading pages ----------------------------------------------------------------

namespace {

constexpr std::uint32_t kPictureIds[4][4] = {
    {1000000001, 1000000002, 1000000006, 1000000003},  // remove all borders
    {0, 1000000004, 1000000007, 1000000005},            // set inside borders
    {0, 1000000009, 1000000013, 1000000010},            // set outside borders
    {1000000008, 1000000011, 1000000014, 1000000012},   // set all borders
};
constexpr unsigned kAllZones = 0x3F, kOuterZones = 0x0F, kInnerZones = 0x30;

bool RealBorder(const model::Border& b) { return b.style >= 0 && b.style != model::kBorderNone && b.style != kMixedZone; }

}  // namespace

std::vector<CellRef> TTablePropsForm::AllCells(bool withCovered) const {
    std::vector<CellRef> cells;
    for (std::size_t r = 0; r < WorkingRows.size(); ++r)
        for (int c = 0; c < model::CellsOf(WorkingRows[r]); ++c)
            if (withCovered || !model::IsCovered(WorkingRows[r].cells[c]))
                cells.push_back({static_cast<int>(r), c});
    return cells;
}

bool TTablePropsForm::WholeTableBorders() const {
    return BorderCmbBx->GetItemIndex() == BorderCmbBx->Items.Count() - 1;
}

bool TTablePropsForm::WholeTableShading() const {
    return ShadingCmbBx->GetItemIndex() == ShadingCmbBx->Items.Count() - 1;
}

void TTablePropsForm::FillModifyList(TComboBox* list, int& remembered) {
    // The value chosen so far: the item's position says it ("whole table" is always last).
    const int count = list->Items.Count();
    const int chosen = count == 0 ? remembered : (list->GetItemIndex() == count - 1 ? 1 : 0);
    const bool selection = Doc->HasSelection();
    const bool cellsItem = editing::GetTableSelectionKind(*Doc) != editing::TableSelectionKind::WholeTable &&
                           !(selection && Doc->IsSelectionOnlyRowEnds()) && !(!selection && Doc->IsAtRowEnd());
    list->Items.Clear();
    if (cellsItem)
        list->Items.Add(selection ? "selected cells" : "current cell");
    list->Items.Add("whole table");
    list->SetItemIndex(cellsItem && chosen == 0 ? 0 : list->Items.Count() - 1);
}

void TTablePropsForm::StartBordersAndShading() {
    if (Doc->HasSelection() && Doc->IsCellSelection(*Doc->selection))
        TablePropsBordersOf = TablePropsShadingOf = 0;
    FillBorderWidthList(*BorderWidthCmbBx);
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    BorderColorCmbBx->Palette->SpecialCaption[0] = u"Auto";
    BorderColorCmbBx->Palette->SpecialColor[0] = palette.Color(model::ceAutoText) & 0xFFFFFF;
    BorderColorCmbBx->SetValue(kAutoColorValue);
    ShadingColorCmbBx->Palette->SpecialCaption[0] = u"(None)";
    ShadingColorCmbBx->Palette->SpecialColor[0] = palette.Color(model::cePageBackground) & 0xFFFFFF;
    ShadingColorPal = new TColorPal(this);
    ShadingColorPal->SetParent(ShadingColorCmbBx->Parent());
    ShadingColorPal->SetBounds(ShadingColorCmbBx->Left(), ShadingColorCmbBx->Top(), ShadingColorCmbBx->Width(), 100);
    ShadingColorPal->SpecialCaption[0] = u"(None)";
    ShadingColorPal->SpecialColor[0] = ShadingColorCmbBx->Palette->SpecialColor[0];
    ShadingColorPal->OnChange = [this](TColorPal* pal) { ControlChange(pal); };
    ShadingColorCmbBx->OnChange = [this](TObject* s) { ControlChange(s); };
    auto paletteChanged = [this](TColorPal*) {
        ShadingColorPal->Rebuild();
        ForceRefresh = true;
        UpdateControls(nullptr);
    };
    ShadingColorPal->OnPaletteChanged = paletteChanged;
    ShadingColorCmbBx->Palette->OnPaletteChanged = paletteChanged;
    BorderColorCmbBx->Palette->OnPaletteChanged = paletteChanged;
    BorderCmbBx->OnChange = [this](TObject* s) { ControlChange(s); };
    ShadingCmbBx->OnChange = [this](TObject* s) { ControlChange(s); };

    static const char* const kHints[4] = {"Remove all borders", "Set inside borders", "Set outside borders",
                                          "Set all borders"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new commands::TCommandBarButton(this);
        button->SetParent(BorderPaintBox->Parent());
        button->Hint = kHints[i];
        button->OnClick = [this, i](TObject*) { BorderButtonClick(i); };
        BorderButtons[i] = button;
    }
    BorderMenu = new TPopupMenu(this);
    auto item = [this](const char* caption, std::function<void()> act) {
        auto* menuItem = new TMenuItem(BorderMenu);
        menuItem->SetCaption(caption);
        if (act)
            menuItem->OnClick = [act](TObject*) { act(); };
        BorderMenu->Items()->Add(menuItem);
        return menuItem;
    };
    CopyBorderItem = item("Copy Border", [this] {
        if (HotZone >= kBorderZones)
            return;
        TableBorderClipboard().slots[0] = Zones.zone[HotZone];
        TableBorderClipboard().allCopied = false;
    });
    CopyAllBordersItem = item("Copy All Borders", [this] {
        for (int z = 0; z < kBorderZones; ++z)
            TableBorderClipboard().slots[z] = Zones.zone[z];
        TableBorderClipboard().allCopied = true;
    });
    item("-", nullptr);
    PasteBorderItem = item("Paste Border", [this] {
        if (HotZone >= kBorderZones)
            return;
        TableBorderClipboard().slots[HotZone] = TableBorderClipboard().slots[0];
        ApplyPendingEdit();
        ApplyBorders(0, 1u << HotZone, true);
        UpdateControls(BorderMenu);
    });
    PasteAllBordersItem = item("Paste All Borders", [this] {
        ApplyPendingEdit();
        ApplyBorders(0, kAllZones, true);
        UpdateControls(BorderMenu);
    });
    BorderMenu->OnPopup = [this](TObject*) { BorderMenuPopup(); };

    BorderPaintBox->OnPaint = [this](TObject*) { DrawBorderPreview(); };
    BorderPaintBox->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == mbLeft)
            MouseDownTime = GetTickCount31();
    };
    BorderPaintBox->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { SetHotZone(ZoneAtCursor({x, y})); };
    // The hot zone's tip, asked for again every 50 ms while it shows: the zone is the tip's
    // identity, so that the text follows the zone under the pointer.
    BorderPaintBox->OnHintShow = [this](TMessage& message) {
        static const int kZoneIdentity[kBorderZones + 1] = {1, 2, 3, 4, 5, 6, 0};
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        info.Text = WideToUtf8(ZoneHint(HotZone));
        info.Data = &kZoneIdentity[std::min(HotZone, kBorderZones)];
        info.AskAgainAfter = 50;
        message.Result = 0;
    };
    BorderPaintBox->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        SetHotZone(ZoneAtCursor({x, y}));
        if (button == mbLeft && HotZone < kBorderZones) {
            ControlChange(BorderPaintBox);
        } else if (button == mbRight) {
            const POINT screen = BorderPaintBox->ClientToScreenPoint({x, y});
            BorderMenu->InvokingControl = BorderPaintBox;
            BorderMenu->Popup(screen.x, screen.y);
        }
    };
}

void TTablePropsForm::SetHotZone(int zone) {
    if (zone == HotZone)
        return;
    ApplyPendingEdit();
    HotZone = zone;
    const std::u16string hint = ZoneHint(zone);
    BorderPaintBox->Hint = WideToUtf8(hint);
    UpdateControls(BorderPaintBox);
}

model::Border TTablePropsForm::ChosenBorder() const {
    model::Border b{};
    b.style = model::kBorderSingle;
    const int at = BorderWidthCmbBx->GetItemIndex();
    b.width = at >= 0 && at < 9 ? kBorderWidths[at] : 10;
    b.color = BorderColorCmbBx->Value();
    return b;
}

void TTablePropsForm::ApplyBorders(unsigned clearZones, unsigned setZones, bool fromClipboard) {
    const std::vector<CellRef> all = AllCells(true);
    ApplyTableBorders(WorkingRows, all, WholeTableBorders() ? all : SelectionCellsAll, WholeTableBorders(), clearZones,
                      setZones, ChosenBorder(), fromClipboard ? &TableBorderClipboard() : nullptr);
}

void TTablePropsForm::ClickZone() {
    if (HotZone >= kBorderZones)
        return;
    const model::Border& zone = Zones.zone[HotZone];
    if (MouseDownTime != 0 && GetTickCount31() - MouseDownTime > 1000) {
        if (zone.style >= 1 && zone.style <= 254) {
            for (int i = 0; i < 9; ++i)
                if (kBorderWidths[i] == zone.width)
                    BorderWidthCmbBx->SetItemIndex(i);
            BorderColorCmbBx->SetValue(zone.color);
        }
        return;
    }
    const model::Border chosen = ChosenBorder();
    if (zone.style == model::kBorderSingle && zone.width == chosen.width && zone.color == chosen.color)
        ApplyBorders(1u << HotZone, 0, false);
    else
        ApplyBorders(0, 1u << HotZone, false);
}

void TTablePropsForm::BorderButtonClick(int button) {
    static const unsigned kMasks[4][2] = {
        {kAllZones, 0}, {kOuterZones, kInnerZones}, {kInnerZones, kOuterZones}, {0, kAllZones}};
    ApplyBorders(kMasks[button][0], kMasks[button][1], false);
    ApplyPendingEdit();
    UpdateControls(BorderButtons[button]);
}

void TTablePropsForm::BorderMenuPopup() {
    const TableBorderClipboardRecord& clip = TableBorderClipboard();
    const bool hot = HotZone < kBorderZones;
    bool anySlot = false;
    for (const model::Border& b : clip.slots)
        anySlot = anySlot || b.style >= 0;
    CopyBorderItem->SetEnabled(hot && Zones.zone[HotZone].style >= 0);
    CopyAllBordersItem->SetEnabled(true);
    PasteBorderItem->SetEnabled(!clip.allCopied && hot && clip.slots[0].style >= 0);
    PasteAllBordersItem->SetEnabled(clip.allCopied && anySlot);
}

std::u16string TTablePropsForm::ZoneHint(int zone) const {
    if (zone >= kBorderZones)
        return {};
    const model::Border& b = Zones.zone[zone];
    if (b.style == kMixedZone)
        return u"Mix of different border types";
    if (b.style == model::kBorderNone || b.style < 0)
        return u"No border";
    return Utf8ToWide("Width: " + FormatBorderWidth(b.width) + " pt\rColor: " + model::TColorManager::GetColorName(b.color));
}

int TTablePropsForm::ZoneAtCursor(POINT point) const {
    if (HotZone < kBorderZones) {
        RECT grown = ZoneRects[HotZone];
        InflateRect(&grown, 1, 1);
        if (PtInRect(&grown, point))
            return HotZone;
    }
    for (int z = 0; z < kBorderZones; ++z)
        if (PtInRect(&ZoneRects[z], point))
            return z;
    return 255;
}

void TTablePropsForm::BuildBorderPreview() {
    const std::vector<CellRef> shown = WholeTableBorders() ? AllCells(false) : SelectionCells;
    Zones = ComputeBorderZones(WorkingRows, shown, AllCells(true));
    const int width = BorderPaintBox->Width(), height = BorderPaintBox->Height();
    const int l = 25, t = 25, r = width - 25, b = height - 25;
    ZoneRects[0] = {l - 5, t, l + 4, b};
    ZoneRects[1] = {l, t - 5, r, t + 4};
    ZoneRects[2] = {r - 5, t, r + 4, b};
    ZoneRects[3] = {l, b - 5, r, b + 4};
    const int middleY = (t + b - 9) / 2, middleX = ((l - 5) + (r - 5)) / 2;
    ZoneRects[4] = Zones.twoRows ? RECT{l - 1, middleY, r, middleY + 9} : RECT{0, 0, 0, 0};
    ZoneRects[5] = Zones.twoColumns ? RECT{middleX, t, middleX + 9, b} : RECT{0, 0, 0, 0};
    if (HotZone < kBorderZones && IsRectEmpty(&ZoneRects[HotZone]))
        HotZone = 255;
    if (!widthChosen_) {
        widthChosen_ = true;
        int item = 1;  // ½ pt
        std::uint32_t color = kAutoColorValue;
        for (const model::Border& z : Zones.zone)
            if (RealBorder(z)) {
                for (int i = 0; i < 9; ++i)
                    if (kBorderWidths[i] == z.width)
                        item = i;
                color = z.color;
                break;
            }
        BorderWidthCmbBx->SetItemIndex(item);
        BorderColorCmbBx->SetValue(color);
    }
    const int shape = Zones.Shape();
    const int size = BorderButtons[0] ? ScaleToScreenDpi(25) + ((ScaleToScreenDpi(25) - ScaleToScreenDpi(15)) % 2) : 0;
    std::vector<commands::TCommandBarButton*> visible;
    for (int i = 0; i < 4; ++i) {
        commands::TCommandBarButton* button = BorderButtons[i];
        if (!button)
            continue;
        const std::uint32_t picture = kPictureIds[i][shape];
        button->SetVisible(picture != 0);
        if (picture != 0) {
            button->ImageIndex = std::max(0, commands::GetCommandImageIndex(static_cast<commands::CommandId>(picture)));
            visible.push_back(button);
        }
    }
    const int n = static_cast<int>(visible.size());
    const int rowWidth = n * size + (n - 1) * size;
    int x = BorderPaintBox->Left() + (BorderPaintBox->Width() - rowWidth) / 2;
    for (commands::TCommandBarButton* button : visible) {
        button->SetBounds(x, BorderPaintBox->Top() + BorderPaintBox->Height() + ScaleForUi(10), size, size);
        button->Invalidate();
        x += 2 * size;
    }
    BorderPaintBox->Invalidate();
}

void TTablePropsForm::DrawBorderPreview() {
    TCanvas& canvas = BorderPaintBox->Canvas;
    const int width = BorderPaintBox->Width(), height = BorderPaintBox->Height();
    const RECT whole{0, 0, width, height};
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(palette.Color(model::cePageBackground));
    canvas.FillRect(whole);
    const int l = 25, t = 25, r = width - 25, b = height - 25;
    const int middleY = (t + b) / 2, middleX = (l + r) / 2;
    // Cell boundaries without a border show as light grid lines, as table gridlines do.
    auto line = [&](const model::Border& border, bool vertical, int at, int from, int to) {
        const bool real = RealBorder(border);
        const int px = real ? std::max(1, border.width / 15) : 1;
        COLORREF color = GetSysColor(COLOR_BTNSHADOW);
        if (real)
            color = border.color == kAutoColorValue ? palette.Color(model::ceAutoText) : (border.color & 0xFFFFFF);
        else if (border.style == kMixedZone)
            color = GetSysColor(COLOR_GRAYTEXT);
        canvas.Brush()->SetColor(color);
        const int start = at - px / 2;
        canvas.FillRect(vertical ? RECT{start, from, start + px, to} : RECT{from, start, to, start + px});
    };
    line(Zones.zone[0], true, l, t, b + 1);
    line(Zones.zone[1], false, t, l, r + 1);
    line(Zones.zone[2], true, r, t, b + 1);
    line(Zones.zone[3], false, b, l, r + 1);
    if (Zones.twoRows)
        line(Zones.zone[4], false, middleY, l, r + 1);
    if (Zones.twoColumns)
        line(Zones.zone[5], true, middleX, t, b + 1);
    if (HotZone < kBorderZones) {
        const COLORREF selection = palette.Color(model::ceSelection);
        const RECT hot = ZoneRects[HotZone];
        for (int y = std::max(0, int(hot.top)); y <= std::min(height - 1, int(hot.bottom)); ++y)
            for (int x = std::max(0, int(hot.left)); x <= std::min(width - 1, int(hot.right)); ++x) {
                const COLORREF c = canvas.GetPixel(x, y);
                auto channel = [](int sel, int value) { return std::max(0, sel - (255 - value) * 2 / 3); };
                canvas.SetPixel(x, y, RGB(channel(GetRValue(selection), GetRValue(c)), channel(GetGValue(selection), GetGValue(c)),
                                          channel(GetBValue(selection), GetBValue(c))));
            }
    }
    canvas.Brush()->SetColor(GetSysColor(COLOR_GRAYTEXT));
    canvas.FrameRect(whole);
}

void TTablePropsForm::RefreshShading() {
    const std::uint32_t common =
        CommonCellShading(WorkingRows, WholeTableShading() ? AllCells(false) : SelectionCells);
    const bool small = Options().ColPal.size() < 50;
    ShadingColorPal->SetVisible(small);
    ShadingColorCmbBx->SetVisible(!small);
    if (!small) {
        ShadingColorCmbBx->SetValue(common);
        return;
    }
    const bool wasCustom = ShadingColorPal->CustomSlotShown();
    ShadingColorPal->Value = common;
    if (wasCustom || ShadingColorPal->CustomSlotShown() || ShadingColorPal->ColorButtons.empty())
        ShadingColorPal->Rebuild();
    else
        ShadingColorPal->UpdateButtonStates();
}

namespace {

// The text width of the page setup of the section holding the paragraph.
std::int32_t TextWidthAt(model::TDoc& document, int paragraph) {
    model::TCompoundFragment* at = model::AcquireFragment();
    at->SetSingleRange(paragraph, 0, paragraph, 0);
    std::int32_t width = 0;
    for (const model::TSection* section : document.GetSectionsOfFragment(*at))
        width = std::max(width, section->pageSetup.pageWidth - section->pageSetup.leftMargin - section->pageSetup.rightMargin);
    model::ReleaseFragment(at);
    if (width <= 0) {
        model::PageSetup setup;
        document.GetCursorPageSetup(setup);
        width = setup.pageWidth - setup.leftMargin - setup.rightMargin;
    }
    return std::max(width, 1);
}

}  // namespace

bool ShowTablePropertiesDialog(model::TDoc& document) {
    std::vector<model::TTableRow*> rows;
    model::DocRange table{};
    document.GetCurrentTableRows(rows, table);
    if (rows.empty())
        return false;
    RegisterFormatDialogControls();
    RegisterClass(TTablePropsFormClass);
    std::unique_ptr<TTablePropsForm> form(CreateForm<TTablePropsForm>(nullptr));
    if (!form->Complete())
        return false;
    form->Start(document, rows, table.start.paragraph, TextWidthAt(document, table.start.paragraph));
    if (form->RunModal() != mrOk)
        return false;
    editing::FormatTableRowsArguments arguments;
    arguments.rows = form->RowList;
    arguments.blocks = form->WorkingRows;
    arguments.paragraphAlignment = -1;
    arguments.tableParagraph = form->TableParagraph;
    arguments.normalize = true;
    document.PerformOperation(editing::EditAction::FormatTableRows, &arguments);
    return true;
}

namespace {

// The first paragraph of each cell of the rows from the table's paragraph on, row by row.
std::vector<int> CellStarts(const model::TDoc& document, int paragraph, std::size_t rows) {
    std::vector<int> starts;
    std::size_t row = 0;
    for (int p = paragraph; p >= 0 && p < document.ParagraphCount() && row < rows && document.IsInTable(p);) {
        if (document.IsRowEndParagraph(p)) {
            ++row, ++p;
            continue;
        }
        const model::DocRange cell = editing::CellOf(document, p);
        starts.push_back(cell.start.paragraph);
        p = std::max(p, cell.end.paragraph) + 1;
    }
    return starts;
}

}  // namespace

bool WriteDefaultTable(const RowCopies& rows, const std::u16string& path, model::TDoc* source, int sourceParagraph) {
    if (path.empty() || rows.empty())
        return false;
    if (!ReleaseDefaultTableDocument(path))
        return false;
    static constexpr char kEmpty[] = "{\\rtf1\\ansi{\\fs20\\par}}";
    std::unique_ptr<model::TDoc> made = files::OpenHiddenDocumentFromMemory(kEmpty, sizeof kEmpty - 1, model::DocFormat::Rtf);
    if (!made)
        return false;
    int columns = 1;
    for (const model::TableRowRecord& row : rows)
        columns = std::max(columns, model::CellsOf(row));
    editing::InsertTableArguments arguments;
    arguments.rows = static_cast<int>(rows.size());
    arguments.columns = columns;
    arguments.given = &rows;
    made->PerformOperation(editing::EditAction::InsertTable, &arguments);
    if (source && sourceParagraph >= 0) {
        const std::vector<int> from = CellStarts(*source, sourceParagraph, rows.size());
        const std::vector<int> to = CellStarts(*made, 0, rows.size());
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
            editing::FormatCharactersArguments chars;
            source->GetCharAttrsAt(model::DocPosition{from[i], 0}, chars.attributes);
            chars.attributes[model::CharSlot::CharStyle] = model::kMixed;
            model::DocRange cell{};
            model::MakeDocRange(to[i], 0, to[i], made->ParLength(to[i]), cell);
            chars.range = &cell;
            made->PerformOperation(editing::EditAction::FormatCharacters, &chars);
        }
    }
    return files::SaveToFile(*made, path) == files::SaveResult::Ok;
}

}  // namespace dialogs
