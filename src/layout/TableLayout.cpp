#include "layout/TableLayout.h"

#include <algorithm>
#include <vector>

namespace layout {
namespace {

using model::CellSide::Bottom;
using model::CellSide::Left;
using model::CellSide::Right;
using model::CellSide::Top;

std::int32_t Margin(const model::TTableRow& row, const model::TableCell& cell, int side) {
    return cell.margins[side] != model::kMarginFromRow ? cell.margins[side] : row.record.margins[side];
}

void SetCellInsets(TCellBox& cell, const model::TTableRow& row, const model::TableCell& props) {
    const std::int32_t top = props.borders[Top].width / 2, bottom = props.borders[Bottom].width / 2;
    cell.Insets = RECT{std::max(Margin(row, props, Left), props.borders[Left].width / 2), Margin(row, props, Top) + top,
                       std::max(Margin(row, props, Right), props.borders[Right].width / 2), Margin(row, props, Bottom) + bottom};
}

void AlignCell(TCellBox& cell) {
    switch (cell.CellProps ? cell.CellProps->verticalAlign : 0) {
    case 1:
        AlignBoxContentMiddle(cell);
        break;
    case 2:
        AlignBoxContentBottom(cell);
        break;
    default:
        AlignBoxContentTop(cell);
    }
}

// Lays the row starting at paragraph first at y; false when some cell did not fit whole.
bool LayRow(model::TDoc& doc, TTableBox& table, int first, std::int32_t y, bool firstRow, std::int32_t& bottom) {
    model::TTableRow* row = doc.GetRowProps(first);
    bottom = y;
    if (!row)
        return true;
    model::DocRange rowRange{};
    doc.GetRowRange(first, rowRange);
    bool complete = true;
    std::vector<TCellBox*> cells;
    for (int i = 0; i < row->CellCount(); ++i) {
        model::TableCell& props = row->record.cells[i];
        auto* cell = static_cast<TCellBox*>(AddLayoutBox(table, BoxKind::Cell));
        cell->BoxFlags = BoxFlag::Cell | BoxFlag::PageArea | BoxFlag::CellStartsHere | (firstRow ? BoxFlag::FirstRowCell : 0);
        if (props.merged && !props.mergeStart)
            cell->BoxFlags |= BoxFlag::CoveredCell;  // laid out, never drawn or hit
        cell->AreaKind = table.AreaKind;
        cell->CellIndex = i;
        cell->CellProps = &props;
        cell->Row = row;
        cell->RowRange = rowRange;
        doc.GetNthCellRange(first, i, cell->CellRange);
        SetCellInsets(*cell, *row, props);
        cell->Bounds = RECT{table.Insets.left + row->CellLeft(i), y, table.Insets.left + props.right,
                            y + cell->Insets.top + cell->Insets.bottom};
        model::DocRange range = cell->CellRange;
        LayoutBox(*cell, range);
        if (RangeEmpty(range))
            cell->BoxFlags |= BoxFlag::CellComplete;
        else
            complete = false;
        bottom = std::max(bottom, cell->Bounds.bottom);
        cells.push_back(cell);
    }
    const std::int32_t height = row->record.height;
    if (height > 0)
        bottom = std::max(bottom, y + height);
    else if (height < 0)
        bottom = y - height;
    for (TCellBox* cell : cells) {
        std::int32_t granted = 0;
        if (cell->Bounds.bottom < bottom && !GrowBox(&table, cell, bottom - cell->Bounds.bottom, false, granted))
            complete = false;
        cell->Bounds.bottom = bottom;
        AlignCell(*cell);
    }
    return complete;
}

// Moves the part's cells for the table's alignment (row record: 0 left, 1 centre, 2 right).
void AlignTable(TBox& box, TTableBox& table, const std::vector<model::TTableRow*>& rows) {
    std::int32_t leftmost = rows[0]->record.left, rightmost = leftmost;
    for (const model::TTableRow* row : rows) {
        leftmost = std::min(leftmost, row->record.left);
        if (row->CellCount() > 0)
            rightmost = std::max(rightmost, row->record.cells[row->CellCount() - 1].right);
    }
    const int alignment = rows[0]->record.alignment;
    const int view = box.Doc->viewMode;
    std::int32_t shift = 0;
    if (alignment == 1 || alignment == 2) {
        const std::int32_t available = AvailableWidth(box, nullptr);
        shift = alignment == 1 ? (available + leftmost - rightmost) / 2 - leftmost : available - rightmost;
    } else if ((view == 1 || view == 2) && leftmost < 0) {
        shift = -leftmost;
    }
    if ((view == 1 || view == 2) && leftmost + shift < 0)
        shift = -leftmost;
    if (shift == 0)
        return;
    for (int i = 0; i < table.Count(); ++i) {
        TBox& cell = *table.SubBox(i);
        if (cell.BoxFlags & BoxFlag::CoveredCell)
            continue;
        cell.Bounds.left += shift;
        cell.Bounds.right += shift;
    }
}

}  // namespace

int LayoutTable(TBox& box, model::DocRange& range) {
    model::TDoc& doc = *box.Doc;
    const int first = range.start.paragraph;
    std::vector<model::TTableRow*> rows;
    model::DocRange tableRange{};
    doc.GetTableRows(first, rows, tableRange);
    if (rows.empty()) {
        range.start = model::DocPosition{first + 1, 0, 0, 0};
        return 0;
    }
    TPage* page = PageOfBox(box);
    const int tableCheck = SaveCheckpointAt(page);
    const bool atTop = IsBoxAtPageTop(box);
    const bool edgesMissing = std::any_of(rows.begin(), rows.end(), [](const model::TTableRow* row) {
        return row->CellCount() > 0 && row->record.cells[0].right == model::kEdgeNotComputed;
    });
    if (edgesMissing)
        model::ResolveRowEdges(rows, AvailableWidth(box, nullptr), false);

    std::int32_t top = box.Insets.top;
    for (int i = 0; i < box.Count(); ++i)
        top = std::max(top, box.SubBox(i)->Bounds.bottom);
    auto* table = static_cast<TTableBox*>(AddLayoutBox(box, BoxKind::Table));
    table->BoxFlags = BoxFlag::Table | (first == tableRange.start.paragraph ? BoxFlag::TableStarts : 0);
    table->AreaKind = box.AreaKind;
    table->CellIndex = tableRange.start.paragraph;
    table->Bounds = RECT{0, top, box.Width(), top};
    table->Insets.left = box.Insets.left;
    table->Insets.right = box.Insets.right;

    std::int32_t y = 0, bottom = 0;
    // A continued part starts with the table's header rows again.
    for (int p = tableRange.start.paragraph; p < first;) {
        const model::TTableRow* row = doc.GetRowProps(p);
        if (!row || !row->record.headerRow)
            break;
        model::DocRange rowRange{};
        doc.GetRowRange(p, rowRange);
        LayRow(doc, *table, p, y, table->HeaderRows == 0, bottom);
        y = bottom;
        ++table->HeaderRows;
        table->HeaderHeight = y;
        table->LastHeaderPar = rowRange.end.paragraph;
        p = rowRange.end.paragraph + 1;
    }

    int placedRows = 0;
    bool stopped = false;
    while (!RangeEmpty(range) && doc.IsInTable(range.start.paragraph)) {
        const int p = range.start.paragraph;
        model::DocRange rowRange{};
        doc.GetRowRange(p, rowRange);
        const int rowCheck = SaveCheckpointAt(page);
        const bool complete = LayRow(doc, *table, p, y, placedRows == 0, bottom);
        // A row moves whole unless it is the first of a part at the page top, which stays so
        // that layout moves on.
        if (!complete && !(placedRows == 0 && atTop)) {
            RollBackToCheckpoint(page, rowCheck);
            stopped = true;
            break;
        }
        DropCheckpointsTo(page, rowCheck);
        y = bottom;
        ++placedRows;
        range.start = model::DocPosition{rowRange.end.paragraph + 1, 0, 0, 0};
        if (rowRange.end.paragraph >= tableRange.end.paragraph) {
            table->BoxFlags |= BoxFlag::TableLastRow;
            break;
        }
    }
    if (placedRows == 0) {
        RollBackToCheckpoint(page, tableCheck);
        return LayoutResult::NothingPlaced | LayoutResult::TextLeft;
    }
    DropCheckpointsTo(page, tableCheck);
    if (table->HeaderRows > 0 && page)
        page->BoxFlags |= BoxFlag::RepeatsHeaderRows;

    AlignTable(box, *table, rows);
    RECT extent{kUnlimitedBottom, kUnlimitedBottom, 0, 0};
    for (int i = 0; i < table->Count(); ++i) {
        const TBox& cell = *table->SubBox(i);
        if (cell.BoxFlags & (BoxFlag::CoveredCell | BoxFlag::RowEnd))
            continue;
        extent.left = std::min(extent.left, cell.Bounds.left);
        extent.top = std::min(extent.top, cell.Bounds.top);
        extent.right = std::max(extent.right, cell.Bounds.right);
        extent.bottom = std::max(extent.bottom, cell.Bounds.bottom);
    }
    table->Extent = extent;
    return stopped ? LayoutResult::TextLeft : 0;
}

}  // namespace layout
