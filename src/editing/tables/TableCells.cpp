#include "editing/tables/TableCells.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableSelection.h"
#include "model/Selection.h"
#include "model/Tables.h"

namespace editing {

using model::DocRange;
using model::TDoc;
using model::TTableRow;

namespace {

// A cell by its table row and its index in the row, which stay put while paragraphs move.
struct CellRef {
    int row, cell;
};

DocRange RangeOf(TDoc& document, int tableStart, CellRef ref) {
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    DocRange cell{};
    document.GetNthCellRange(starts[static_cast<std::size_t>(ref.row)], ref.cell, cell);
    return cell;
}

CellRef RefOf(TDoc& document, int par) { return {TableRowIndex(document, par), document.GetCellIndex(par)}; }

// The cell and, in every following row, the uncovered cell with the same left and right edges.
std::vector<CellRef> ColumnChain(TDoc& document, int tableStart, CellRef from) {
    std::vector<CellRef> chain{from};
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    const TTableRow* first = document.GetRowProps(starts[static_cast<std::size_t>(from.row)]);
    if (!first || from.cell >= first->CellCount())
        return chain;
    const std::int32_t left = first->CellLeft(from.cell);
    const std::int32_t right = first->record.cells[from.cell].right;
    for (std::size_t r = static_cast<std::size_t>(from.row) + 1; r < starts.size(); ++r) {
        const TTableRow* row = document.GetRowProps(starts[r]);
        for (int c = 0; row && c < row->CellCount(); ++c) {
            const model::TableCell& cell = row->record.cells[c];
            if (row->CellLeft(c) == left && model::NearlyEqual(cell.right, right) && !(cell.merged && !cell.mergeStart)) {
                chain.push_back({static_cast<int>(r), c});
                break;
            }
        }
    }
    return chain;
}

// What a cell is during a downward shift: untouched, selected (its content still to move),
// empty (new, or left behind by a move), filled by a move in this round, or selected but kept
// in place because its column has no room below.
namespace ShiftMark {
enum : std::uint8_t { None = 0, Selected = 1, Empty = 2, Filled = 3, Kept = 4 };
}

// The cell of a lower row that takes the content coming down from the band left..right: among
// the candidates, one with an edge in common with the band or overlapping it, else the last
// one wholly left of it, else the first.
int CellForBand(const TTableRow& row, int firstCandidate, std::int32_t left, std::int32_t right) {
    const int count = row.CellCount();
    for (int c = firstCandidate; c < count; ++c) {
        const std::int32_t l = row.CellLeft(c), r = row.record.cells[c].right;
        const bool sameEdge = model::NearlyEqual(l, left) || model::NearlyEqual(r, right);
        const bool contains = l < left - 3 && r > right + 3;
        const bool edgeInside = (l > left + 3 && l < right - 3) || (r > left + 3 && r < right - 3);
        if (sameEdge || contains || edgeInside)
            return c;
    }
    for (int c = count - 1; c >= firstCandidate; --c)
        if (row.record.cells[c].right < left - 3)
            return c;
    return firstCandidate;
}

// Shifts the content of every selected cell, and of the cells below it, down by one row per
// round, rounds times, into rows appended to the table; a row without a cell to receive the
// content gets one at its end. The cells that end up empty where the selection was.
std::vector<CellRef> ShiftCellsDown(TDoc& document, int tableStart, const std::vector<CellRef>& selected, int rounds) {
    for (int r = 0; r < rounds; ++r)
        if (InsertRowCopy(document, TableRowStarts(document, tableStart).back(), -1) < 0)
            return {};  // a row end that names no row: nothing to copy
    std::vector<int> starts = TableRowStarts(document, tableStart);
    const int rowCount = static_cast<int>(starts.size());
    std::vector<std::vector<std::uint8_t>> marks(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        const TTableRow* row = document.GetRowProps(starts[static_cast<std::size_t>(r)]);
        marks[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(row ? row->CellCount() : 0),
                                                  r >= rowCount - rounds ? ShiftMark::Empty : ShiftMark::None);
    }
    int topmost = rowCount;
    for (const CellRef& ref : selected) {
        if (ref.row < 0 || ref.row >= rowCount || ref.cell < 0 ||
            ref.cell >= static_cast<int>(marks[static_cast<std::size_t>(ref.row)].size()))
            continue;
        marks[static_cast<std::size_t>(ref.row)][static_cast<std::size_t>(ref.cell)] = ShiftMark::Selected;
        topmost = std::min(topmost, ref.row);
    }
    auto mark = [&](CellRef ref) -> std::uint8_t& {
        return marks[static_cast<std::size_t>(ref.row)][static_cast<std::size_t>(ref.cell)];
    };
    for (int round = 0; round < rounds; ++round) {
        for (auto& row : marks)
            for (std::uint8_t& m : row)
                if (m == ShiftMark::Filled)
                    m = ShiftMark::None;
        for (int r = rowCount - 1; r >= 0; --r) {
            for (int c = 0; c < static_cast<int>(marks[static_cast<std::size_t>(r)].size()); ++c) {
                if (mark({r, c}) != ShiftMark::Selected)
                    continue;
                starts = TableRowStarts(document, tableStart);
                const TTableRow* top = document.GetRowProps(starts[static_cast<std::size_t>(r)]);
                if (!top || c >= top->CellCount())
                    continue;
                const std::int32_t left = top->CellLeft(c), right = top->record.cells[c].right;
                std::vector<CellRef> chain{{r, c}};
                bool reachesEmpty = false, kept = false;
                for (int rr = r + 1; rr < rowCount && !reachesEmpty && !kept; ++rr) {
                    TTableRow* row = document.GetRowProps(starts[static_cast<std::size_t>(rr)]);
                    auto& rowMarks = marks[static_cast<std::size_t>(rr)];
                    if (!row || static_cast<int>(rowMarks.size()) != row->CellCount())
                        continue;  // a row the table does not describe takes nothing
                    int first = 0;
                    for (int k = static_cast<int>(rowMarks.size()) - 1; k >= 0; --k)
                        if (rowMarks[static_cast<std::size_t>(k)] == ShiftMark::Selected ||
                            rowMarks[static_cast<std::size_t>(k)] == ShiftMark::Filled ||
                            rowMarks[static_cast<std::size_t>(k)] == ShiftMark::Kept) {
                            first = k + 1;
                            break;
                        }
                    int cell;
                    if (first < row->CellCount()) {
                        cell = CellForBand(*row, first, left, right);
                    } else if (row->CellCount() == 0 || row->CellCount() >= model::kMaxTableCells) {
                        kept = true;
                        break;
                    } else {
                        // A cell as wide as the row's last one joins the row's end, empty.
                        const int last = row->CellCount() - 1;
                        DocRange rowRange{};
                        document.GetRowRange(starts[static_cast<std::size_t>(rr)], rowRange);
                        InsertFormattedBlock(document, EmptyCells(document, starts[static_cast<std::size_t>(rr)], last, 1),
                                             model::PositionAt(rowRange.end.paragraph, 0), 1,
                                             static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowRange.end.paragraph)), 0);
                        document.ClearTableCache();
                        model::TableRowRecord record = row->record;
                        record.cells[last + 1] = record.cells[last];
                        record.cells[last + 1].mergeStart = record.cells[last + 1].merged = 0;
                        record.cells[last + 1].right = record.cells[last].right + (record.cells[last].right - row->CellLeft(last));
                        record.cellCount = last + 2;
                        RecordTableRow(document, row, record, tableStart);
                        rowMarks.push_back(ShiftMark::Empty);
                        starts = TableRowStarts(document, tableStart);
                        cell = last + 1;
                    }
                    if (IsCovered(row->record.cells[cell]))
                        continue;
                    chain.push_back({rr, cell});
                    reachesEmpty = mark({rr, cell}) == ShiftMark::Empty;
                }
                if (kept) {
                    mark({r, c}) = ShiftMark::Kept;
                    continue;
                }
                if (!reachesEmpty)
                    continue;  // no room below: the content stays
                for (std::size_t i = chain.size() - 1; i >= 1; --i) {
                    const CellRef lower = chain[i], upper = chain[i - 1];
                    starts = TableRowStarts(document, tableStart);
                    TTableRow* lowerRow = document.GetRowProps(starts[static_cast<std::size_t>(lower.row)]);
                    const TTableRow* upperRow = document.GetRowProps(starts[static_cast<std::size_t>(upper.row)]);
                    model::TableRowRecord record = lowerRow->record;
                    // The content's look moves down; the cell's place (its edge and its part in
                    // a vertical merge) stays the lower cell's own.
                    const model::TableCell place = record.cells[lower.cell];
                    record.cells[lower.cell] = upperRow->record.cells[upper.cell];
                    record.cells[lower.cell].right = place.right;
                    record.cells[lower.cell].mergeStart = place.mergeStart;
                    record.cells[lower.cell].merged = place.merged;
                    RecordTableRow(document, lowerRow, record, tableStart);
                    mark(lower) = mark(upper) == ShiftMark::Selected ? ShiftMark::Selected : ShiftMark::Filled;
                    SwapCellTexts(document, RangeOf(document, tableStart, upper), RangeOf(document, tableStart, lower));
                    mark(upper) = ShiftMark::Empty;
                }
            }
        }
    }
    std::vector<CellRef> emptied;
    for (int r = topmost; r < std::min(rowCount, topmost + rounds); ++r)
        for (int c = 0; c < static_cast<int>(marks[static_cast<std::size_t>(r)].size()); ++c)
            if (mark({r, c}) == ShiftMark::Empty)
                emptied.push_back({r, c});
    return emptied;
}

}  // namespace

void ShiftCellsUp(TDoc& document, int cellStart) {
    if (!document.IsInTable(cellStart))
        return;
    const int tableStart = TableRowStarts(document, cellStart).front();
    const std::vector<CellRef> chain = ColumnChain(document, tableStart, RefOf(document, cellStart));
    model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);
    const DocRange first = RangeOf(document, tableStart, chain.front());
    if (!model::IsSingleEmptyCell(document, first))
        DeleteText(document, DocRange{first.start, {first.end.paragraph, document.ParLength(first.end.paragraph) - 1, 0, 0}},
                   0);
    for (std::size_t i = 1; i < chain.size(); ++i)
        SwapCellTexts(document, RangeOf(document, tableStart, chain[i - 1]), RangeOf(document, tableStart, chain[i]));
    const DocRange top = RangeOf(document, tableStart, chain.front());
    document.cursor = top.start;
    document.GetPostActions().cursor = top.start;
}

void InsertCells(TDoc& document, bool down) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return;
    const int tableStart = TableRowStarts(document, anchor).front();
    model::TCompoundFragment* cells = model::AcquireFragment();
    if (document.HasSelection() && !document.IsSelectionOnlyRowEnds()) {
        model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
        cells->Assign(*cut);
        model::ReleaseFragment(cut);
    } else if (document.HasSelection()) {
        cells->Assign(*document.selection);
    } else {
        cells->SetSingleRange(document.cursor.paragraph, 0, document.cursor.paragraph, 0);
    }
    if (!down || document.IsAtRowEnd()) {
        // Runs of ranges in one row get new cells to their left.
        std::vector<model::TCompoundFragment*> runs;
        for (int i = 0; i < cells->Count(); ++i) {
            const int row = TableRowIndex(document, cells->GetRange(i).start.paragraph);
            if (runs.empty() || TableRowIndex(document, runs.back()->Last().start.paragraph) != row) {
                runs.push_back(model::AcquireFragment());
                runs.back()->SetCount(0);
            }
            model::InsertFragmentRange(*runs.back(), runs.back()->Count(), cells->GetRange(i));
        }
        const bool fits = std::all_of(runs.begin(), runs.end(),
                                      [&](auto* run) { return InsertColumns(document, true, run, true); });
        if (!fits) {
            Host().ShowInformation(kTooManyColumnsMessage);
        } else {
            model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
            for (auto it = runs.rbegin(); it != runs.rend(); ++it)
                InsertColumns(document, true, *it, false);
        }
        for (auto* run : runs)
            model::ReleaseFragment(run);
        model::ReleaseFragment(cells);
        if (fits)
            NormalizeTableRecorded(document, tableStart);
        return;
    }

    SplitRangesAtTableCells(document, *cells);
    std::vector<CellRef> selected;
    std::vector<int> rows;
    for (int i = 0; i < cells->Count(); ++i) {
        const int p = cells->GetRange(i).start.paragraph;
        if (document.IsInCoveredMergedCell(p) || document.IsRowEndParagraph(p))
            continue;
        selected.push_back(RefOf(document, p));
        if (std::find(rows.begin(), rows.end(), selected.back().row) == rows.end())
            rows.push_back(selected.back().row);
    }
    model::ReleaseFragment(cells);
    if (selected.empty())
        return;
    std::vector<CellRef> emptied;
    {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);
        emptied = ShiftCellsDown(document, tableStart, selected, static_cast<int>(rows.size()));
    }
    NormalizeTableRecorded(document, tableStart);
    if (emptied.empty())
        return;
    model::TCompoundFragment* after = document.GetPostActions().selection;
    after->SetCount(0);
    for (const CellRef& ref : emptied)
        model::InsertFragmentRange(*after, after->Count(), RangeOf(document, tableStart, ref));
    after->Normalize();
    document.cursor = after->GetRange(0).start;
    document.GetPostActions().cursor = document.cursor;
    document.SetSelection(after->GetRange(0).start.paragraph, 0, model::SelectFlag::Replace,
                          after->Last().end.offset, after->Last().end.paragraph);
}

void InstallTableCells() {
    SetActionRoutine(EditAction::InsertCells, [](TDoc& d, ActionArguments* a) {
        auto* args = dynamic_cast<InsertCellsArguments*>(a);
        InsertCells(d, args ? args->down != 0 : true);
    });
}

}  // namespace editing
