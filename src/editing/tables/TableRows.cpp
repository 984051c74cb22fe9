#include "editing/tables/TableRows.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/tables/TableCells.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableSelection.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Tables.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TCompoundFragment;
using model::TDoc;
using model::TTableRow;

namespace {

// The table's first paragraph, to find the table again after rows came and went.
int TableRowsTableStart(TDoc& document, int par) {
    DocRange table{};
    document.GetTableRange(par, table);
    return table.start.paragraph;
}

void InsertRowsAction(TDoc& document, ActionArguments*, bool above) { InsertRows(document, above); }

// The width a new table spreads over: its section's first column, which is the whole text
// width of a page without columns.
std::int32_t NewTableWidth(TDoc& document, int par) {
    model::ColumnGeometry column{};
    if (const model::TSection* section = document.GetSectionOfParagraph(par))
        section->GetColumnGeometry(0, column);
    if (column.width > 0)
        return column.width;
    const model::PageSetup& setup = document.GetPageSetupSection(par)->pageSetup;
    return std::max(setup.pageWidth - setup.leftMargin - setup.rightMargin, 1);
}

// Rows without cell edges are given them by the layout from the width it lays them out in. In
// Draft View (wrap to window) that is the window, so a new table made there would keep the
// window's width (wider than the page, or narrow in a small window); its edges are set from the
// page's text width instead, as Print Layout would set them.
void GiveNewRowsPageEdges(TDoc& document, int par, const std::vector<std::uint32_t>& handles) {
    if (document.viewMode != 2)
        return;
    std::vector<TTableRow*> rows;
    bool missing = false;
    for (std::uint32_t handle : handles)
        if (TTableRow* row = model::TableRowFromHandle(handle)) {
            rows.push_back(row);
            missing |= row->CellCount() > 0 && row->record.cells[0].right == model::kEdgeNotComputed;
        }
    if (missing)
        model::ResolveRowEdges(rows, NewTableWidth(document, par), false);
}

}  // namespace

int InsertTable(TDoc& document, int rows, int columns, bool join, const std::vector<model::TableRowRecord>* given) {
    int par = std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1);
    const int offset = std::clamp(document.cursor.offset, 0, std::max(document.ParLength(par) - 1, 0));
    if (offset > 0) {
        InsertPlainText(document, std::string_view("\r"), DocPosition{par, offset, 0, 0}, 0);
        ++par;
    } else if (!join && document.IsInTable(par - 1) &&
               document.GetStoryOfParagraph(par - 1) == document.GetStoryOfParagraph(par)) {
        InsertPlainText(document, std::string_view("\r"), DocPosition{par, 0, 0, 0}, InsertFlag::OutsideTable);
        ++par;
    }
    const model::NewTablePlan plan = model::PlanNewTable(rows, columns, given, CharFormatAt(document, DocPosition{par, 0, 0, 0}),
                                                         document.Paragraph(par)->format);
    std::vector<std::uint32_t> handles;
    handles.reserve(plan.rows.size());
    for (const model::TableRowRecord& record : plan.rows)
        handles.push_back(model::CreateTableRow(record));
    GiveNewRowsPageEdges(document, par, handles);
    TMemory block;
    std::size_t next = 0;
    int paragraphs = 0;
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const int cells = std::clamp(plan.rows[r].cellCount, 1, model::kMaxTableCells);
        for (int c = 0; c < cells; ++c, ++next, ++paragraphs) {
            model::AppendCharAttrTags(block, plan.cells[next].characters);
            model::AppendParagraphTag(block, model::TagType::CellEnd, 0);
            model::AppendParagraphBreak(block, plan.cells[next].paragraph);
        }
        model::AppendParagraphTag(block, model::TagType::RowEnd, handles[r]);
        model::AppendParagraphBreak(block, model::TableParFormat());
        ++paragraphs;
    }
    InsertFormattedBlock(document, std::string(block.View()), DocPosition{par, 0, 0, 0}, paragraphs,
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(par)), 0);
    document.ClearTableCache();
    document.cursor = DocPosition{par, 0, 0, 0};
    document.GetPostActions().cursor = document.cursor;
    model::ResetFragment(*document.GetPostActions().selection);
    return par;
}

bool InsertRows(TDoc& document, bool above) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return false;
    const int tableStart = TableRowsTableStart(document, anchor);
    std::vector<int> selected;  // table row indexes, in selection order
    if (document.HasSelection()) {
        PooledFragment cells{model::CloneFragment(*document.selection)};
        SplitRangesAtTableCells(document, *cells);
        for (int i = 0; i < cells->Count(); ++i) {
            const int index = TableRowIndex(document, cells->GetRange(i).end.paragraph);
            if (index >= 0 && std::find(selected.begin(), selected.end(), index) == selected.end())
                selected.push_back(index);
        }
    } else {
        selected.push_back(TableRowIndex(document, document.cursor.paragraph));
    }
    if (selected.empty())
        return false;
    std::sort(selected.begin(), selected.end());
    {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        for (int i = static_cast<int>(selected.size()) - 1; i >= 0;) {
            int first = i;
            while (first > 0 && selected[static_cast<std::size_t>(first - 1)] + 1 == selected[static_cast<std::size_t>(first)])
                --first;
            const int runFirst = selected[static_cast<std::size_t>(first)];
            const int runLast = selected[static_cast<std::size_t>(i)];
            const int count = runLast - runFirst + 1;
            for (int k = 0; k < count; ++k) {
                const std::vector<int> starts = TableRowStarts(document, tableStart);
                if (above) {
                    const int row = starts[static_cast<std::size_t>(runFirst + k)];
                    InsertRowCopy(document, row, row);
                } else {
                    const std::size_t next = static_cast<std::size_t>(runLast) + 1;
                    InsertRowCopy(document, starts[static_cast<std::size_t>(runLast)],
                                  next < starts.size() ? starts[next] : -1);
                }
            }
            i = first - 1;
        }
    }
    return NormalizeTableRecorded(document, tableStart);
}

void DeleteCells(TDoc& document, std::uint8_t mode) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return;
    int tableStart = TableRowsTableStart(document, anchor);
    {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);
        if (mode == DeleteCellsMode::WholeTable) {
            DocRange table{};
            document.GetTableRange(anchor, table);
            DeleteText(document, table, 0);
        } else if (mode == DeleteCellsMode::WholeRows) {
            PooledFragment rows{model::AcquireFragment()};
            rows->SetCount(0);
            if (document.HasSelection()) {
                PooledFragment cut{SplitRangesAtTableRows(document, *document.selection)};
                const TCompoundFragment& source = model::IsFragmentEmpty(cut.fragment) ? *document.selection : *cut;
                for (int i = 0; i < source.Count(); ++i)
                    model::InsertFragmentRange(*rows, rows->Count(), RowOf(document, source.GetRange(i).start.paragraph));
            } else {
                model::InsertFragmentRange(*rows, 0, RowOf(document, document.cursor.paragraph));
            }
            rows->Normalize();
            DeleteText(document, rows.fragment, DocPosition{}, DocPosition{}, 0);
        } else {
            PooledFragment cells{model::AcquireFragment()};
            if (document.HasSelection()) {
                model::ReleaseFragment(cells.fragment);
                cells.fragment = SplitRangesAtTableRows(document, *document.selection);
            }
            if (model::IsFragmentEmpty(cells.fragment))
                cells->SetSingleRange(document.cursor.paragraph, 0, document.cursor.paragraph, 0);
            SplitRangesAtTableCells(document, *cells);
            if (mode == DeleteCellsMode::ShiftLeft) {
                const int count = cells->Count();
                for (int i = 0; i < count; ++i) {
                    const int start = cells->GetRange(i).start.paragraph;
                    int p = RowOf(document, start).end.paragraph + 1;
                    for (const int k : GetMergedCellsBelow(document, start)) {
                        DocRange covered{};
                        document.GetNthCellRange(p, k, covered);
                        model::InsertFragmentRange(*cells, cells->Count(), covered);
                        p = RowOf(document, p).end.paragraph + 1;
                    }
                }
                document.ConstrainFragment(*cells);
                SplitRangesAtTableCells(document, *cells);
            }
            // Cells that make up a whole row become that row, row-end mark included.
            for (int i = 0; i < cells->Count(); ++i) {
                const DocRange row = RowOf(document, cells->GetRange(i).start.paragraph);
                if (!model::PositionsEqual(cells->GetRange(i).start, row.start))
                    continue;
                int j = i;
                while (j + 1 < cells->Count() &&
                       cells->GetRange(j + 1).start.paragraph == cells->GetRange(j).end.paragraph + 1)
                    ++j;
                if (cells->GetRange(j).end.paragraph + 1 == row.end.paragraph) {
                    cells->GetRange(i).end = row.end;
                    for (int k = j; k > i; --k)
                        model::DeleteFragmentRange(*cells, k);
                }
            }
            for (int i = cells->Count() - 1; i >= 0; --i) {
                const DocRange range = cells->GetRange(i);
                const DocRange row = RowOf(document, range.start.paragraph);
                if (model::RangesEqual(range, row)) {
                    DeleteText(document, row, 0);
                    continue;
                }
                if (mode == DeleteCellsMode::ShiftUp) {
                    ShiftCellsUp(document, range.start.paragraph);
                    continue;
                }
                TTableRow* props = document.GetRowProps(range.start.paragraph);
                const int index = document.GetCellIndex(range.start.paragraph);
                if (!props || index >= props->CellCount())
                    continue;
                auto record = std::make_unique<model::TableRowRecord>(props->record);
                const std::int32_t width = props->record.cells[index].right - props->CellLeft(index);
                for (int c = index; c + 1 < props->CellCount(); ++c) {
                    record->cells[c] = props->record.cells[c + 1];
                    record->cells[c].right -= width;
                }
                record->cells[props->CellCount() - 1] = model::TableCell{};
                record->cellCount = props->CellCount() - 1;
                RecordTableRow(document, props, *record, tableStart);
                const DocRange cell = CellOf(document, range.start.paragraph);
                DeleteText(document, cell, 0);
            }
        }
    }
    if (mode != DeleteCellsMode::WholeTable) {
        const int near = model::TableParagraphNear(document, std::min(tableStart, document.ParagraphCount() - 1));
        if (near >= 0 && document.IsInTable(tableStart))
            NormalizeTableRecorded(document, tableStart);
    }
    model::ResetFragment(*document.GetPostActions().selection);
    document.GetPostActions().cursor = document.cursor;
}

int SplitTableAtCursor(TDoc& document) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return -1;
    const DocRange row = RowOf(document, anchor);
    TTableRow* props = document.GetRowProps(anchor);
    if (props) {
        // Covered cells take their start cell's look and start merges of their own.
        auto record = std::make_unique<model::TableRowRecord>(props->record);
        bool changed = false;
        for (int c = 0; c < props->CellCount(); ++c) {
            if (!IsCovered(record->cells[c]))
                continue;
            const std::int32_t right = record->cells[c].right;
            for (int p = row.start.paragraph - 1; document.IsRowEndParagraph(p);) {
                const TTableRow* above = document.GetRowProps(p);
                const int k = above ? CellWithRight(*above, right) : -1;
                if (k < 0)
                    break;
                if (above->record.cells[k].mergeStart) {
                    record->cells[c] = above->record.cells[k];
                    record->cells[c].right = right;
                    changed = true;
                    break;
                }
                p = RowOf(document, p).start.paragraph - 1;
            }
            record->cells[c].mergeStart = 1;
            changed = true;
        }
        if (changed) {
            RecordTableRow(document, props, *record, TableRowsTableStart(document, anchor));
            NormalizeTableRecorded(document, anchor);
        }
    }
    const int first = RowOf(document, anchor).start.paragraph;
    InsertPlainText(document, std::string_view("\r"), DocPosition{first, 0, 0, 0}, InsertFlag::OutsideTable);
    const DocRange fresh{{first, 0, 0, 0}, {first, document.ParLength(first), 0, 0}};
    model::ParFormat mask = model::AllMixedParFormat();
    model::SetParFormatAttr(mask, model::ParAttr::InTable, 0);
    FormatParagraphs(document, nullptr, &fresh, mask);
    document.ClearTableCache();
    return first;
}

void SplitTable(TDoc& document) {
    const int fresh = SplitTableAtCursor(document);
    if (fresh < 0)
        return;
    document.cursor = DocPosition{fresh, 0, 0, 0};
    document.GetPostActions().cursor = document.cursor;
    model::ResetFragment(*document.GetPostActions().selection);
}

namespace {

void DeleteCellsAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<DeleteCellsArguments*>(arguments);
    DeleteCells(document, args ? args->mode : DeleteCellsMode::ShiftLeft);
}

}  // namespace

void InstallTableRows() {
    SetActionRoutine(EditAction::InsertTable, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<InsertTableArguments*>(a))
            args->firstParagraph = InsertTable(d, args->rows, args->columns, args->join, args->given);
    });
    SetActionRoutine(EditAction::InsertRowsAbove, [](TDoc& d, ActionArguments* a) { InsertRowsAction(d, a, true); });
    SetActionRoutine(EditAction::InsertRowsBelow, [](TDoc& d, ActionArguments* a) { InsertRowsAction(d, a, false); });
    SetActionRoutine(EditAction::DeleteCells, DeleteCellsAction);
    SetActionRoutine(EditAction::SplitTable, [](TDoc& d, ActionArguments*) { SplitTable(d); });
}

}  // namespace editing
