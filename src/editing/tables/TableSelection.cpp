#include "editing/tables/TableSelection.h"

#include <algorithm>
#include <string>

#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/Typing.h"
#include "layout/CaretScrolling.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "model/Tables.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TCompoundFragment;
using model::TDoc;
using model::TTableRow;

namespace {

DocPosition EndOf(const TDoc& document, int paragraph) { return model::PositionAt(paragraph, document.ParLength(paragraph)); }

bool SameCell(const TDoc& document, int a, int b) {
    return CellOf(document, a).start.paragraph == CellOf(document, b).start.paragraph;
}

bool SelectionInOneTable(TDoc& document) {
    if (!document.IsInTable(document.cursor.paragraph))
        return false;
    if (!document.HasSelection())
        return true;
    const int first = document.selection->GetRange(0).start.paragraph;
    const int last = document.selection->Last().end.paragraph;
    if (!document.IsInTable(first) || !document.IsInTable(last))
        return false;
    DocRange a{}, b{};
    document.GetTableRange(first, a);
    document.GetTableRange(last, b);
    return model::RangesEqual(a, b);
}

// The last paragraph of the row before the one that starts at rowStart, or -1 outside the table.
int RowEndBefore(const TDoc& document, int rowStart) {
    return document.IsRowEndParagraph(rowStart - 1) ? rowStart - 1 : -1;
}

}  // namespace

int CellWithRight(const TTableRow& row, std::int32_t x) {
    for (int i = 0; i < row.CellCount(); ++i)
        if (model::NearlyEqual(row.record.cells[i].right, x))
            return i;
    return -1;
}

DocRange CellOf(const TDoc& document, int par) {
    DocRange cell{};
    document.GetCellRange(par, cell);
    return cell;
}

DocRange RowOf(const TDoc& document, int par) {
    DocRange row{};
    document.GetRowRange(par, row);
    return row;
}

DocRange NthCell(const TDoc& document, int rowStart, int n) {
    DocRange cell{};
    document.GetNthCellRange(rowStart, n, cell);
    return cell;
}

std::vector<int> TableRowStarts(TDoc& document, int par) {
    std::vector<int> starts;
    DocRange table{};
    document.GetTableRange(par, table);
    if (!document.IsInTable(par))
        return starts;
    for (int p = table.start.paragraph; p <= table.end.paragraph; ++p)
        if (p == table.start.paragraph || document.IsRowEndParagraph(p - 1))
            starts.push_back(p);
    return starts;
}

int TableRowIndex(TDoc& document, int par) {
    const std::vector<int> starts = TableRowStarts(document, par);
    const auto it = std::upper_bound(starts.begin(), starts.end(), par);
    return static_cast<int>(it - starts.begin()) - 1;
}

TCompoundFragment* SplitRangesAtTableRows(TDoc& document, const TCompoundFragment& fragment) {
    TCompoundFragment* out = model::CloneFragment(fragment);
    document.ConstrainFragment(*out);
    const int last = document.ParagraphCount() - 1;
    for (int i = out->Count() - 1; i >= 0; --i) {
        for (;;) {
            DocRange& range = out->GetRange(i);
            if (range.end.paragraph > last || !document.IsInTable(range.end.paragraph))
                break;
            const DocRange row = RowOf(document, range.end.paragraph);
            if (range.start.paragraph >= row.start.paragraph)
                break;
            DocRange piece{};
            piece.start = model::PositionAt(row.start.paragraph, 0);
            piece.end = document.IsRowEndParagraph(range.end.paragraph) ? EndOf(document, range.end.paragraph - 1)
                                                                         : range.end;
            range.end = EndOf(document, row.start.paragraph - 1);
            model::InsertFragmentRange(*out, i + 1, piece);
        }
        DocRange& range = out->GetRange(i);
        if (range.end.paragraph <= last && document.IsRowEndParagraph(range.end.paragraph)) {
            if (range.start.paragraph < range.end.paragraph)
                range.end = EndOf(document, range.end.paragraph - 1);
            else
                range.end.offset = 0, range.start.offset = 0;
        }
    }
    out->Normalize();
    return out;
}

void SplitRangesAtTableCells(TDoc& document, TCompoundFragment& fragment) {
    for (int i = fragment.Count() - 1; i >= 0; --i) {
        DocRange& range = fragment.GetRange(i);
        if (i > 0 && SameCell(document, fragment.GetRange(i - 1).start.paragraph, range.start.paragraph)) {
            fragment.GetRange(i - 1).end = range.end;
            model::DeleteFragmentRange(fragment, i);
            continue;
        }
        const DocRange startCell = CellOf(document, range.start.paragraph);
        DocRange endCell = CellOf(document, range.end.paragraph);
        range.start = startCell.start;
        range.end = endCell.end;
        while (endCell.start.paragraph > startCell.start.paragraph) {
            if (!document.IsRowEndParagraph(endCell.start.paragraph))
                model::InsertFragmentRange(fragment, i + 1, endCell);
            const int before = endCell.start.paragraph - 1;
            fragment.GetRange(i).end = EndOf(document, before);
            endCell = CellOf(document, before);
        }
    }
}

std::uint8_t GetTableSelectionKind(TDoc& document) {
    using namespace TableSelectionKind;
    if (!SelectionInOneTable(document))
        return Other;
    const int tableRows = static_cast<int>(TableRowStarts(document, document.cursor.paragraph).size());
    if (!document.HasSelection()) {
        const TTableRow* row = document.GetRowProps(document.cursor.paragraph);
        if (!row || row->CellCount() != 1)
            return Other;
        return tableRows > 1 ? WholeRows : WholeTable;
    }
    PooledFragment cut{SplitRangesAtTableRows(document, *document.selection)};
    if (model::IsFragmentEmpty(cut.fragment))
        return document.selection->Count() == tableRows ? WholeTable : WholeRows;

    // Ranges ending at a cell's end take in the covered cells next to them in their row.
    PooledFragment widened{model::CloneFragment(*cut)};
    bool changed = false;
    for (int i = 0; i < widened->Count(); ++i) {
        DocRange& range = widened->GetRange(i);
        if (model::ComparePositions(range.end, CellOf(document, range.end.paragraph).end) != 0)
            continue;
        const DocRange row = RowOf(document, range.start.paragraph);
        while (range.start.paragraph - 1 >= row.start.paragraph &&
               document.IsInCoveredMergedCell(range.start.paragraph - 1)) {
            range.start = CellOf(document, range.start.paragraph - 1).start;
            changed = true;
        }
        while (range.end.paragraph + 1 < row.end.paragraph && document.IsInCoveredMergedCell(range.end.paragraph + 1)) {
            range.end = CellOf(document, range.end.paragraph + 1).end;
            changed = true;
        }
    }
    if (changed) {
        model::ReleaseFragment(cut.fragment);
        cut.fragment = SplitRangesAtTableRows(document, *widened);
        document.ConstrainFragment(*cut);
    }

    bool wholeRows = true;
    std::vector<int> rows;
    for (int i = 0; i < cut->Count() && wholeRows; ++i) {
        const DocRange& range = cut->GetRange(i);
        const DocRange row = RowOf(document, range.start.paragraph);
        if (!document.IsRowEndParagraph(row.end.paragraph)) {
            wholeRows = false;  // a range outside the table's rows
            break;
        }
        const DocRange withoutEnd{row.start, EndOf(document, row.end.paragraph - 1)};
        wholeRows = model::RangesEqual(range, withoutEnd);
        if (std::find(rows.begin(), rows.end(), row.start.paragraph) == rows.end())
            rows.push_back(row.start.paragraph);
    }
    if (wholeRows)
        return static_cast<int>(rows.size()) == tableRows ? WholeTable : WholeRows;

    DocRange table{};
    document.GetTableRange(cut->GetRange(0).start.paragraph, table);
    const DocRange firstRow = RowOf(document, cut->GetRange(0).start.paragraph);
    PooledFragment band{model::AcquireFragment()};
    band->SetCount(0);
    for (int i = 0; i < cut->Count(); ++i) {
        const DocRange& range = cut->GetRange(i);
        if (range.start.paragraph > firstRow.end.paragraph)
            break;
        std::int32_t left = 0, right = 0, unused = 0;
        document.GetCellExtent(range.start.paragraph, left, unused);
        document.GetCellExtent(range.end.paragraph, unused, right);
        PooledFragment cells{model::AcquireFragment()};
        document.GetColumnBandCells(table, model::kNoLevelFilter, left, right, 0, *cells);
        if (!model::IsFragmentEmpty(cells.fragment))
            model::AppendFragment(*band, *cells);
    }
    if (band->Count() == 0)
        band->SetSingleRange(0, 0, 0, 0);
    document.ConstrainFragment(*band);
    if (band->Equals(*cut))
        return WholeColumns;
    if (document.IsCellSelection(*cut) && SameCell(document, cut->GetRange(0).start.paragraph,
                                                   cut->Last().end.paragraph)) {
        const TTableRow* row = document.GetRowProps(cut->GetRange(0).start.paragraph);
        if (row && row->CellCount() == 1)
            return WholeRows;
    }
    return Other;
}

int GetMergeOwnerParagraph(TDoc& document, int par) {
    if (!document.IsInCoveredMergedCell(par))
        return par;
    std::int32_t left = 0, right = 0;
    document.GetCellExtent(par, left, right);
    for (int rowEnd = RowEndBefore(document, RowOf(document, par).start.paragraph); rowEnd >= 0;) {
        const TTableRow* row = document.GetRowProps(rowEnd);
        const int k = row ? CellWithRight(*row, right) : -1;
        if (k < 0)
            break;
        const model::TableCell& cell = row->record.cells[k];
        const DocRange rowRange = RowOf(document, rowEnd);
        if (cell.merged && cell.mergeStart) {
            DocRange owner{};
            document.GetNthCellRange(rowRange.start.paragraph, k, owner);
            return owner.start.paragraph;
        }
        if (!IsCovered(cell))
            break;
        rowEnd = RowEndBefore(document, rowRange.start.paragraph);
    }
    DocRange table{};
    document.GetTableRange(par, table);
    return table.start.paragraph;
}

std::vector<int> GetMergedCellsBelow(TDoc& document, int par) {
    std::vector<int> below;
    const TTableRow* row = document.GetRowProps(par);
    const int index = document.GetCellIndex(par);
    if (!row || index >= row->CellCount() || !row->record.cells[index].mergeStart)
        return below;
    const std::int32_t right = row->record.cells[index].right;
    // A table right after this one is not under the cell.
    DocRange table{};
    document.GetTableRange(par, table);
    for (int p = RowOf(document, par).end.paragraph + 1; p <= table.end.paragraph && document.IsInTable(p);) {
        const TTableRow* next = document.GetRowProps(p);
        const int k = next ? CellWithRight(*next, right) : -1;
        if (k < 0 || !IsCovered(next->record.cells[k]))
            break;
        below.push_back(k);
        p = RowOf(document, p).end.paragraph + 1;
    }
    return below;
}

std::vector<int> GetSelectedCellStarts(TDoc& document) {
    std::vector<int> starts;
    if (!document.HasSelection()) {
        starts.push_back(CellOf(document, document.cursor.paragraph).start.paragraph);
        return starts;
    }
    PooledFragment cut{SplitRangesAtTableRows(document, *document.selection)};
    if (model::IsFragmentEmpty(cut.fragment))
        return starts;
    for (int i = 0; i < cut->Count(); ++i) {
        const DocRange& range = cut->GetRange(i);
        for (int p = range.start.paragraph; p <= range.end.paragraph && document.IsInTable(p);) {
            const DocRange cell = CellOf(document, p);
            if (!document.IsRowEndParagraph(p) && std::find(starts.begin(), starts.end(), cell.start.paragraph) == starts.end())
                starts.push_back(cell.start.paragraph);
            p = cell.end.paragraph + 1;
        }
    }
    return starts;
}

MergeCheck CanMergeCells(TDoc& document) {
    MergeCheck result;
    if (!document.HasSelection() || !SelectionInOneTable(document))
        return result;
    PooledFragment cut{SplitRangesAtTableRows(document, *document.selection)};
    if (model::IsFragmentEmpty(cut.fragment)) {
        result.reason = MergeRefusal::OnlyRowEnds;
        return result;
    }
    const int firstCell = CellOf(document, cut->GetRange(0).start.paragraph).start.paragraph;
    bool oneCell = true;
    for (int i = 0; i < cut->Count() && oneCell; ++i)
        oneCell = CellOf(document, cut->GetRange(i).start.paragraph).start.paragraph == firstCell &&
                  CellOf(document, cut->GetRange(i).end.paragraph).start.paragraph == firstCell;
    if (oneCell)
        return result;
    result.reason = MergeRefusal::NotMergeable;

    using Span = std::pair<std::int32_t, std::int32_t>;
    std::vector<std::vector<Span>> spans;  // from the first row met on
    int firstRow = -1;
    auto add = [&](int rowIndex, Span span) {
        if (firstRow < 0)
            firstRow = rowIndex;
        const int at = rowIndex - firstRow;
        if (at < 0 || at > static_cast<int>(spans.size()))
            return false;
        if (at == static_cast<int>(spans.size()))
            spans.emplace_back();
        auto& list = spans[static_cast<std::size_t>(at)];
        list.insert(std::upper_bound(list.begin(), list.end(), span,
                                     [](const Span& a, const Span& b) { return a.first < b.first; }),
                    span);
        return true;
    };
    for (int i = 0; i < cut->Count(); ++i) {
        const DocRange& range = cut->GetRange(i);
        for (int p = range.start.paragraph; p <= range.end.paragraph && document.IsInTable(p);) {
            const DocRange cell = CellOf(document, p);
            if (!document.IsRowEndParagraph(p) && !document.IsInCoveredMergedCell(p)) {
                Span span{};
                document.GetCellExtent(p, span.first, span.second);
                const int rowIndex = TableRowIndex(document, p);
                if (!add(rowIndex, span))
                    return result;
                const int below = static_cast<int>(GetMergedCellsBelow(document, p).size());
                for (int k = 1; k <= below; ++k)
                    if (!add(rowIndex + k, span))
                        return result;
            }
            p = cell.end.paragraph + 1;
        }
    }
    if (spans.empty())
        return result;
    for (const auto& row : spans)
        for (std::size_t j = 1; j < row.size(); ++j)
            if (row[j].first != row[j - 1].second)
                return result;
    result.left = spans.front().front().first;
    result.right = spans.front().back().second;
    for (const auto& row : spans)
        if (row.front().first != result.left || row.back().second != result.right)
            return result;
    result.firstRow = firstRow;
    result.lastRow = firstRow + static_cast<int>(spans.size()) - 1;
    result.canMerge = true;
    return result;
}

namespace {

// Selects the cell holding par, or puts the cursor in it when it is one empty paragraph, and
// brings it into view with a few lines around it. This is the move's only layout and scroll:
// a move records nothing, so the editing entry applies no post-actions after Tab (only the
// appended row's step has them), and Shift+Tab runs outside the entry.
void ShowCell(TDoc& document, int par) {
    const DocRange cell = CellOf(document, par);
    const int last = cell.end.paragraph;
    if (cell.start.paragraph == last && document.ParLength(last) <= 1) {
        document.SetSelection(last, 0, model::SelectFlag::Replace, 0, last);
    } else {
        document.SetSelection(cell.start.paragraph, 0, model::SelectFlag::Replace,
                              std::max(document.ParLength(last) - 1, 0), last);
    }
    document.cursor = model::PositionAt(cell.start.paragraph, 0);
    document.GetPostActions().cursor = document.cursor;
    document.GetPostActions().selection->Assign(*document.selection);
    document.SelectionChanged();
    if (!document.window)
        return;
    model::DocPosition at = document.cursor;
    if (document.EnsurePositionLaidOut(at, false)) {
        document.PlaceCursor(at, 0);
        document.ScrollToCaret(layout::ScrollMode::Context);
    }
    document.ScheduleRepaint(0);
}

// The remembered covered paragraph stands in for its owner's cell.
int RememberedStart(TDoc& document, int par) {
    const int cellStart = CellOf(document, par).start.paragraph;
    const TTableRow* row = document.GetRowProps(par);
    const int index = document.GetCellIndex(par);
    if (row && index < row->CellCount() && row->record.cells[index].mergeStart &&
        cellStart == document.cellNavigationOwner && document.IsInCoveredMergedCell(document.cellNavigationCovered))
        return document.cellNavigationCovered;
    return par;
}

// A covered target gives way to its owner, which is remembered with the covered paragraph.
int ThroughCovered(TDoc& document, int target) {
    if (!document.IsInCoveredMergedCell(target))
        return target;
    const int owner = GetMergeOwnerParagraph(document, target);
    document.cellNavigationOwner = owner;
    document.cellNavigationCovered = target;
    return owner;
}

void NextCellAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<CellNavigationArguments*>(arguments))
        MoveToNextCell(document, args->paragraph);
}

}  // namespace

int InsertRowCopy(TDoc& document, int rowParagraph, int at, const model::TableRowRecord* given) {
    const DocRange row = RowOf(document, rowParagraph);
    const int rowEnd = row.end.paragraph;
    const TTableRow* from = document.GetRowProps(rowEnd);
    if (!from)
        return -1;
    DocRange table{};
    document.GetTableRange(rowEnd, table);
    if (at < 0)
        at = table.end.paragraph + 1;
    auto record = std::make_unique<model::TableRowRecord>(given ? *given : from->record);
    if (at > table.end.paragraph && !given)
        for (int c = 0; c < from->CellCount(); ++c)
            record->cells[c].mergeStart = record->cells[c].merged = 0;
    TMemory block;
    int cells = 0;
    for (int p = row.start.paragraph; p < rowEnd; p = CellOf(document, p).end.paragraph + 1, ++cells) {
        model::AppendCharAttrTags(block, CharFormatAt(document, model::PositionAt(p, 0)));
        model::AppendParagraphTag(block, model::TagType::CellEnd, 0);
        model::AppendParagraphBreak(block, document.Paragraph(p)->format);
    }
    model::AppendCharAttrTags(block, CharFormatAt(document, model::PositionAt(rowEnd, 0)));
    model::AppendParagraphTag(block, model::TagType::RowEnd, model::CreateTableRow(*record));
    model::AppendParagraphBreak(block, document.Paragraph(rowEnd)->format);
    InsertFormattedBlock(document, std::string(block.View()), model::PositionAt(at, 0), cells + 1,
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowEnd)), 0);
    document.ClearTableCache();
    document.cursor = model::PositionAt(at, 0);
    document.GetPostActions().cursor = document.cursor;
    model::ResetFragment(*document.GetPostActions().selection);
    return at;
}

void MoveToNextCell(TDoc& document, int par) {
    if (!document.IsInTable(par))
        return;
    // Typing over several selections ends where the caret goes to another cell.
    EndMultiSelectionOvertype(document);
    for (int guard = 0; guard < document.ParagraphCount(); ++guard) {
        par = RememberedStart(document, par);
        const DocRange row = RowOf(document, par);
        const TTableRow* props = document.GetRowProps(par);
        const int index = document.GetCellIndex(par);
        const bool lastCell = document.IsRowEndParagraph(par) || !props || index + 1 >= props->CellCount();
        const bool lastRow = !document.IsInTable(row.end.paragraph + 1);
        if (lastCell && lastRow) {
            InsertRowCopy(document, par, -1);
            return;
        }
        int target = lastCell ? row.end.paragraph + 1 : CellOf(document, par).end.paragraph + 1;
        target = ThroughCovered(document, target);
        if (!document.IsInCoveredMergedCell(target)) {
            ShowCell(document, target);
            return;
        }
        par = target;
    }
}

void MoveToPreviousCell(TDoc& document, int par) {
    if (!document.IsInTable(par))
        return;
    EndMultiSelectionOvertype(document);
    for (int guard = 0; guard < document.ParagraphCount(); ++guard) {
        par = RememberedStart(document, par);
        const DocRange row = RowOf(document, par);
        const DocRange cell = CellOf(document, par);
        int target;
        if (cell.start.paragraph == row.start.paragraph) {
            if (!document.IsInTable(row.start.paragraph - 1))
                return;
            target = ThroughCovered(document, CellOf(document, row.start.paragraph - 2).start.paragraph);
        } else {
            const DocRange before = CellOf(document, cell.start.paragraph - 1);
            target = document.IsInCoveredMergedCell(before.end.paragraph)
                         ? ThroughCovered(document, before.end.paragraph)
                         : before.start.paragraph;
        }
        if (!document.IsInCoveredMergedCell(target)) {
            ShowCell(document, target);
            return;
        }
        par = target;
    }
}

void MoveCursorOffRowEnd(TDoc& document) {
    if (!document.IsRowEndParagraph(document.cursor.paragraph))
        return;
    do {
        if (document.cursor.paragraph + 1 >= document.ParagraphCount())
            return;
        document.cursor = model::PositionAt(document.cursor.paragraph + 1, 0);
        document.SelectionChanged();
    } while (document.IsInCoveredMergedCell(document.cursor.paragraph));
}

void InstallTableSelection() { SetActionRoutine(EditAction::MoveToNextCell, NextCellAction); }

}  // namespace editing
