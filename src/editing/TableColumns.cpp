/*
 * Adds empty cells beside a vertical edge of a table, in each row that has that edge. The edge and
 * the number of cells come from the selection, the caret or a given fragment. A first pass over
 * the rows picks the receiving ones, finds the common width and checks the cell limit without
 * changing anything, which is also where a mere check ends. A second pass then inserts the cell
 * text and records the wider row, and the table is normalized once at the end.
 */
#include "editing/TableColumns.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/TableRecording.h"
#include "editing/TableSelection.h"
#include "model/Paragraph.h"
#include "model/Tables.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TCompoundFragment;
using model::TDoc;
using model::TTableRow;

namespace {

DocRange NthCell(const TDoc& document, int rowStart, int n) {
    DocRange cell{};
    document.GetNthCellRange(rowStart, n, cell);
    return cell;
}

// The template cell index and the insertion index of a row for edge x; -1 when the row has no
// edge there.
struct RowTarget {
    int templateCell = -1;
    int insertAt = -1;
};

// Edges are compared by position, not by cell index, because rows may divide their width
// differently. If cell 0 ends at 1000, inserting right of x 1000 gives template 0 and index 1;
// inserting left of it picks the cell whose left edge is there, as both template and index.
// Row-end mode needs no x and appends after the last cell.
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

// Returns false outside a table or when a row would get too many cells. A fragment limits the work
// to the row it starts in; without one, all rows of the table are tried.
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

    // Every branch yields a fragment of its own, so splitting it below leaves the caller's
    // fragment and the selection alone. It has to be released once the edge is known.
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
    // On a row-end mark, or with a selection that covers nothing, there is no cell to take an edge
    // from, so one cell is appended to each row.
    const bool rowEndMode = document.IsRowEndParagraph(start) ||
                            (document.HasSelection() && !fragment && model::IsFragmentEmpty(cells));
    int n = 1;
    std::int32_t x = 0;
    if (!rowEndMode) {
        const bool whole = document.IsCellSelection(*cells);
        SplitRangesAtTableCells(document, *cells);
        const int firstRow = TableRowIndex(document, cells->GetRange(0).start.paragraph);
        int leftmost = INT_MAX, rightmost = INT_MIN, count = 0;
        // Only cells in the first selected row count, otherwise two rows of three cells would give
        // six columns. Three whole cells spanning 0 to 3000 give n 3, with x 0 for left and 3000
        // for right; a caret or partial selection gives n 1.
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
        // Checked for every receiving row before the first change, so a refusal leaves the table
        // as it was. A row of 5 cells with n 3 needs room for 8.
        if (row->CellCount() + n > model::kMaxTableCells) {
            if (!checkOnly)
                Host().ShowInformation(kTooManyColumnsMessage);
            return false;
        }
    }
    // Still unset in row-end mode or when no row has the edge; the last cell of the table's first
    // row then supplies the width.
    if (width == INT_MAX) {
        const TTableRow* first = document.GetRowProps(allStarts.front());
        const int last = first ? first->CellCount() - 1 : -1;
        width = last >= 0 ? first->record.cells[last].right - first->CellLeft(last) : 0;
    }
    if (checkOnly)
        return true;

    {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        // Works from the bottom row up: each insertion adds paragraphs and shifts the numbers
        // after it, while the row starts still to be handled lie above and stay valid.
        for (auto it = receiving.rbegin(); it != receiving.rend(); ++it) {
            const int rowStart = it->first;
            const RowTarget target = it->second;
            TTableRow* row = document.GetRowProps(rowStart);
            const int count = row->CellCount();
            const DocRange templ = NthCell(document, rowStart, target.templateCell);
            // The new cells take their character format from the end of the template cell's last
            // paragraph and their paragraph format from that same paragraph.
            const model::CharFormat attributes =
                CharFormatAt(document, DocPosition{templ.end.paragraph, document.ParLength(templ.end.paragraph) - 1, 0, 0});
            TMemory bytes;
            for (int k = 0; k < n; ++k) {
                model::AppendCharAttrTags(bytes, attributes);
                model::AppendParagraphTag(bytes, model::TagType::CellEnd, 0);
                model::AppendParagraphBreak(bytes, document.Paragraph(templ.end.paragraph)->format);
            }
            DocRange rowRange{};
            document.GetRowRange(rowStart, rowRange);
            // Behind the last cell there is no cell to insert before, so the text goes in front of
            // the row-end paragraph.
            const int at = target.insertAt < count ? NthCell(document, rowStart, target.insertAt).start.paragraph
                                                   : rowRange.end.paragraph;
            // The widened record is completed from the old one before the text goes in; row is not
            // read after that.
            auto block = std::make_unique<model::TableRowRecord>(row->record);
            const model::TableCell cell = row->record.cells[target.templateCell];
            const std::int32_t leftEdge = row->CellLeft(target.insertAt);
            // For right edges 1000, 2000 and 3000, insertAt 1, n 2 and width 500, old cells 1 and
            // 2 become 3 and 4 with edges 3000 and 4000, and the new cells end at 1500 and 2000.
            for (int c = count - 1; c >= target.insertAt; --c) {
                block->cells[c + n] = row->record.cells[c];
                block->cells[c + n].right += n * width;
            }
            for (int k = 0; k < n; ++k) {
                block->cells[target.insertAt + k] = cell;
                // A new cell copies the template's properties but must not join its merge, so both
                // flags are cleared.
                block->cells[target.insertAt + k].mergeStart = block->cells[target.insertAt + k].merged = 0;
                block->cells[target.insertAt + k].right = leftEdge + (k + 1) * width;
            }
            block->cellCount = count + n;
            InsertFormattedBlock(document, std::string(bytes.View()), DocPosition{at, 0, 0, 0}, n,
                                 static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowStart)), 0);
            document.ClearTableCache();
            // The row is looked up again through its first new paragraph, after the cache is
            // cleared, because the insertion changed the paragraphs.
            RecordTableRow(document, document.GetRowProps(at), *block, tableStart);
        }
    }
    // Runs after the suspending scope has closed, once for all rows instead of after each one.
    NormalizeTableRecorded(document, tableStart);
    model::ResetFragment(*document.GetPostActions().selection);
    document.GetPostActions().cursor = document.cursor;
    return true;
}

void InstallTableColumns() {
    SetActionRoutine(EditAction::InsertColumnsLeft,
                     [](TDoc& d, ActionArguments*) { InsertColumns(d, true, nullptr, false); });
    SetActionRoutine(EditAction::InsertColumnsRight,
                     [](TDoc& d, ActionArguments*) { InsertColumns(d, false, nullptr, false); });
}

}  // namespace editing
