#include "editing/tables/TableColumns.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableSelection.h"
#include "model/Paragraph.h"
#include "model/Tables.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TCompoundFragment;
using model::TDoc;
using model::TTableRow;

namespace {

// The template cell index and the insertion index of a row for edge x; -1 when the row has no
// edge there.
struct RowTarget {
    int templateCell = -1;
    int insertAt = -1;
};

RowTarget TargetOf(const TTableRow& row, bool left, std::int32_t x, bool rowEndMode) {
    const int count = row.CellCount();
    if (count == 0)
        return {};
    if (rowEndMode)
        return {count - 1, count};
    for (int i = 0; i < count; ++i) {
        if (left && model::NearlyEqual(row.CellLeft(i), x))
            return {i, i};
        if (!left && model::NearlyEqual(row.record.cells[i].right, x))
            return {i, i + 1};
    }
    return {};
}

}  // namespace

std::string EmptyCells(TDoc& document, int rowStart, int templ, int count) {
    const DocRange cell = NthCell(document, rowStart, templ);
    const model::CharFormat attributes =
        CharFormatAt(document, DocPosition{cell.end.paragraph, document.ParLength(cell.end.paragraph) - 1, 0, 0});
    TMemory bytes;
    for (int k = 0; k < count; ++k) {
        model::AppendCharAttrTags(bytes, attributes);
        model::AppendParagraphTag(bytes, model::TagType::CellEnd, 0);
        model::AppendParagraphBreak(bytes, document.Paragraph(cell.end.paragraph)->format);
    }
    return std::string(bytes.View());
}

bool InsertColumns(TDoc& document, bool left, const TCompoundFragment* fragment, bool checkOnly) {
    const int anchor = fragment ? fragment->GetRange(0).start.paragraph
                                : (document.HasSelection() ? document.selection->GetRange(0).start.paragraph
                                                           : document.cursor.paragraph);
    if (!document.IsInTable(anchor))
        return false;
    const std::vector<int> allStarts = TableRowStarts(document, anchor);
    const int tableStart = allStarts.front();
    std::vector<int> rowStarts = allStarts;
    if (fragment)
        rowStarts = {TableRowStarts(document, anchor)[static_cast<std::size_t>(TableRowIndex(document, anchor))]};

    model::TCompoundFragment* cells = nullptr;
    if (fragment)
        cells = model::CloneFragment(*fragment);
    else if (document.HasSelection())
        cells = SplitRangesAtTableRows(document, *document.selection);
    else {
        cells = model::AcquireFragment();
        cells->SetSingleRange(document.cursor.paragraph, document.cursor.offset, document.cursor.paragraph,
                              document.cursor.offset);
    }
    const int start = cells->GetRange(0).start.paragraph;
    const bool rowEndMode = document.IsRowEndParagraph(start) ||
                            (document.HasSelection() && !fragment && model::IsFragmentEmpty(cells));
    int n = 1;
    std::int32_t x = 0;
    if (!rowEndMode) {
        const bool whole = document.IsCellSelection(*cells);
        SplitRangesAtTableCells(document, *cells);
        const int firstRow = TableRowIndex(document, cells->GetRange(0).start.paragraph);
        int leftmost = INT_MAX, rightmost = INT_MIN, count = 0;
        for (int i = 0; i < cells->Count(); ++i) {
            const int p = cells->GetRange(i).start.paragraph;
            if (TableRowIndex(document, p) != firstRow)
                continue;
            std::int32_t l = 0, r = 0;
            document.GetCellExtent(p, l, r);
            leftmost = std::min(leftmost, l);
            rightmost = std::max(rightmost, r);
            ++count;
        }
        n = whole ? std::max(count, 1) : 1;
        x = left ? leftmost : rightmost;
    }
    model::ReleaseFragment(cells);

    // The new cells' width: the narrowest cell next to the edge on the inserting side.
    std::int32_t width = INT_MAX;
    std::vector<std::pair<int, RowTarget>> receiving;
    for (const int rowStart : rowStarts) {
        const TTableRow* row = document.GetRowProps(rowStart);
        if (!row)
            continue;
        const RowTarget target = TargetOf(*row, left, x, rowEndMode);
        if (target.templateCell < 0)
            continue;
        receiving.emplace_back(rowStart, target);
        if (!rowEndMode)
            width = std::min(width, row->record.cells[target.templateCell].right - row->CellLeft(target.templateCell));
        if (row->CellCount() + n > model::kMaxTableCells) {
            if (!checkOnly)
                Host().ShowInformation(kTooManyColumnsMessage);
            return false;
        }
    }
    if (width == INT_MAX) {
        const TTableRow* first = document.GetRowProps(allStarts.front());
        const int last = first ? first->CellCount() - 1 : -1;
        width = last >= 0 ? first->record.cells[last].right - first->CellLeft(last) : 0;
    }
    if (checkOnly)
        return true;

    {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        for (auto it = receiving.rbegin(); it != receiving.rend(); ++it) {
            const int rowStart = it->first;
            const RowTarget target = it->second;
            TTableRow* row = document.GetRowProps(rowStart);
            const int count = row->CellCount();
            DocRange rowRange{};
            document.GetRowRange(rowStart, rowRange);
            const int at = target.insertAt < count ? NthCell(document, rowStart, target.insertAt).start.paragraph
                                                   : rowRange.end.paragraph;
            auto block = std::make_unique<model::TableRowRecord>(row->record);
            const model::TableCell cell = row->record.cells[target.templateCell];
            const std::int32_t leftEdge = row->CellLeft(target.insertAt);
            for (int c = count - 1; c >= target.insertAt; --c) {
                block->cells[c + n] = row->record.cells[c];
                block->cells[c + n].right += n * width;
            }
            for (int k = 0; k < n; ++k) {
                block->cells[target.insertAt + k] = cell;
                block->cells[target.insertAt + k].mergeStart = block->cells[target.insertAt + k].merged = 0;
                block->cells[target.insertAt + k].right = leftEdge + (k + 1) * width;
            }
            block->cellCount = count + n;
            InsertFormattedBlock(document, EmptyCells(document, rowStart, target.templateCell, n), DocPosition{at, 0, 0, 0}, n,
                                 static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowStart)), 0);
            document.ClearTableCache();
            RecordTableRow(document, row, *block, tableStart);
        }
    }
    NormalizeTableRecorded(document, tableStart);
    model::ResetFragment(*document.GetPostActions().selection);
    document.GetPostActions().cursor = document.cursor;
    return true;
}

namespace {

// The first paragraph of the table row whose record is row, or -1.
int RowParagraphOf(TDoc& document, int tableParagraph, const TTableRow* row) {
    if (!row || !document.IsInTable(tableParagraph))
        return -1;
    for (int p : TableRowStarts(document, tableParagraph))
        if (document.GetRowProps(p) == row)
            return p;
    return -1;
}

void InsertColumnAtEdge(TDoc& document, int tableStart, std::int32_t x) {
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    // Share mode: whole columns or the whole table selected, the new column taking its width
    // from the selected cells of the first row.
    int n = 0;
    std::int32_t total = 0, smallest = INT_MAX;
    std::vector<std::int32_t> shared;
    int bandFirst = -1, bandLast = -1;
    bool share = false;
    const std::uint8_t kind = GetTableSelectionKind(document);
    const TTableRow* firstRow = document.GetRowProps(starts.front());
    if (firstRow && (kind == TableSelectionKind::WholeColumns || kind == TableSelectionKind::WholeTable) &&
        document.HasSelection()) {
        model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
        SplitRangesAtTableCells(document, *cut);
        for (int i = 0; i < cut->Count(); ++i) {
            const int p = cut->GetRange(i).start.paragraph;
            if (TableRowIndex(document, p) != 0)
                continue;
            const int c = document.GetCellIndex(p);
            if (c >= firstRow->CellCount())
                continue;
            const std::int32_t width = firstRow->record.cells[c].right - firstRow->CellLeft(c);
            shared.push_back(firstRow->record.cells[c].right);
            total += width;
            smallest = std::min(smallest, width);
            bandFirst = bandFirst < 0 ? c : std::min(bandFirst, c);
            bandLast = std::max(bandLast, c);
            ++n;
        }
        model::ReleaseFragment(cut);
        if (n > 0 && static_cast<std::int64_t>(n) * smallest / (n + 1) >= 180) {
            bool onEdge = model::NearlyEqual(x, firstRow->record.left);
            if (onEdge)
                bandFirst = 0;
            for (int c = 0; c < firstRow->CellCount() && !onEdge; ++c)
                if (model::NearlyEqual(x, firstRow->record.cells[c].right)) {
                    onEdge = true;
                    bandFirst = std::min(bandFirst, c);
                    bandLast = std::max(bandLast, c);
                }
            share = onEdge;
            for (std::size_t r = 1; r < starts.size() && share; ++r) {
                const TTableRow* row = document.GetRowProps(starts[r]);
                share = row && row->CellCount() > bandLast;
                for (int c = bandFirst; share && c <= bandLast; ++c)
                    share = model::NearlyEqual(row->record.cells[c].right, firstRow->record.cells[c].right);
            }
        }
    }
    std::int32_t width = INT_MAX;
    if (share) {
        width = total / (n + 1);
    } else {
        for (int p : starts)
            if (const TTableRow* row = document.GetRowProps(p)) {
                if (row->CellCount() > 0 && model::NearlyEqual(x, row->record.left))
                    width = std::min(width, row->record.cells[0].right - row->record.left);
                for (int c = 0; c < row->CellCount(); ++c)
                    if (model::NearlyEqual(x, row->record.cells[c].right))
                        width = std::min(width, row->record.cells[c].right - row->CellLeft(c));
            }
        if (width == INT_MAX && firstRow && firstRow->CellCount() > 0)
            width = firstRow->record.cells[firstRow->CellCount() - 1].right - firstRow->CellLeft(firstRow->CellCount() - 1);
        if (width == INT_MAX)
            return;
    }
    std::vector<TTableRow*> rows;
    std::vector<model::TableRowRecord> blocks;
    int topmost = -1;
    for (int r = static_cast<int>(starts.size()) - 1; r >= 0; --r) {
        const int rowStart = TableRowStarts(document, tableStart)[static_cast<std::size_t>(r)];
        TTableRow* row = document.GetRowProps(rowStart);
        if (!row)
            continue;
        model::TableRowRecord block = row->record;
        const int count = row->CellCount();
        auto shiftFrom = [&](int c, std::int32_t by) {
            for (int k = c; k < count; ++k)
                block.cells[k].right += by;
        };
        if (block.left - x > 3) {
            block.left += width;
            shiftFrom(0, width);
            rows.push_back(row);
            blocks.push_back(block);
            continue;
        }
        int b = -1;
        if (model::NearlyEqual(x, block.left))
            b = 0;
        for (int c = 0; c < count && b < 0; ++c)
            if (model::NearlyEqual(x, block.cells[c].right))
                b = c + 1;
        if (b < 0) {
            for (int c = 0; c < count; ++c)
                if (x - row->CellLeft(c) > 3 && block.cells[c].right - x > 3) {
                    shiftFrom(c, width);
                    rows.push_back(row);
                    blocks.push_back(block);
                    break;
                }
            continue;
        }
        if (count >= model::kMaxTableCells)
            continue;
        if (share)
            for (int c = 0; c < count; ++c)
                if (std::find(shared.begin(), shared.end(), row->record.cells[c].right) != shared.end()) {
                    const std::int32_t cellWidth = row->record.cells[c].right - row->CellLeft(c);
                    shiftFrom(c, -(cellWidth - MulDivRounded(cellWidth, n, n + 1)));
                }
        // The empty cell's paragraph, at the start of cell b or before the row end.
        const int from = std::max(b - 1, 0);
        DocRange formatCell{};
        document.GetNthCellRange(rowStart, from, formatCell);
        DocRange rowRange{};
        document.GetRowRange(rowStart, rowRange);
        DocRange atCell{};
        if (b < count)
            document.GetNthCellRange(rowStart, b, atCell);
        const int at = b < count ? atCell.start.paragraph : rowRange.end.paragraph;
        TMemory bytes;
        model::AppendCharAttrTags(bytes, CharFormatAt(document, formatCell.start));
        model::AppendParagraphTag(bytes, model::TagType::CellEnd, 0);
        model::AppendParagraphBreak(bytes, document.Paragraph(formatCell.start.paragraph)->format);
        InsertFormattedBlock(document, std::string(bytes.View()), DocPosition{at, 0, 0, 0}, 1,
                             static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowStart)), 0);
        document.ClearTableCache();
        for (int c = count - 1; c >= b; --c)
            block.cells[c + 1] = block.cells[c];
        block.cells[b] = block.cells[b > 0 ? b - 1 : 0];
        block.cells[b].mergeStart = block.cells[b].merged = 0;
        block.cells[b].right = b > 0 ? block.cells[b - 1].right : block.left;
        for (int c = b; c <= count; ++c)
            block.cells[c].right += width;
        block.cellCount = count + 1;
        rows.push_back(row);
        blocks.push_back(block);
        topmost = at;
    }
    RecordTableRows(document, rows, blocks, tableStart);
    if (topmost >= 0) {
        document.cursor = DocPosition{topmost, 0, 0, 0};
        document.GetPostActions().cursor = document.cursor;
    }
    model::ResetFragment(*document.GetPostActions().selection);
}

}  // namespace

bool CanInsertColumnAtInsertionPoint(TDoc& document) {
    const int table = document.tableInsertionPoint.tableParagraph;
    if (!document.IsInTable(table))
        return false;
    for (int p : TableRowStarts(document, table))
        if (const TTableRow* row = document.GetRowProps(p); row && row->CellCount() >= model::kMaxTableCells) {
            Host().ShowInformation(kTooManyColumnsMessage);
            return false;
        }
    return true;
}

void InsertAtTableInsertionPoint(TDoc& document) {
    const auto point = document.tableInsertionPoint;
    if (!document.IsInTable(point.tableParagraph))
        return;
    const int tableStart = TableRowStarts(document, point.tableParagraph).front();
    if (point.kind == TableInsertionKind::Row) {
        const int copy = RowParagraphOf(document, tableStart, point.copyRow);
        if (copy < 0)
            return;
        InsertRowCopy(document, copy, point.beforeRow ? RowParagraphOf(document, tableStart, point.beforeRow) : -1);
    } else if (point.kind == TableInsertionKind::Column) {
        InsertColumnAtEdge(document, tableStart, point.x);
    }
    NormalizeTableRecorded(document, tableStart);
}

void InstallTableColumns() {
    SetActionRoutine(EditAction::InsertAtTableInsertionPoint, [](TDoc& d, ActionArguments*) {
        InsertAtTableInsertionPoint(d);
    });
    SetActionRoutine(EditAction::InsertColumnsLeft,
                     [](TDoc& d, ActionArguments*) { InsertColumns(d, true, nullptr, false); });
    SetActionRoutine(EditAction::InsertColumnsRight,
                     [](TDoc& d, ActionArguments*) { InsertColumns(d, false, nullptr, false); });
}

}  // namespace editing
