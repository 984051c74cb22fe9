#include "editing/tables/TableMerge.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/ParagraphOperations.h"
#include "editing/SubOperations.h"
#include "editing/Typing.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableSelection.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "model/Tables.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TTableRow;
using model::TableRowRecord;

namespace {

bool HoldsAnchoredShapes(const TDoc& document, const DocRange& cell) {
    for (int p = cell.start.paragraph; p <= cell.end.paragraph; ++p)
        if (const auto* shapes = document.Paragraph(p)->AnchoredShapes(); shapes && shapes->Count() > 0)
            return true;
    return false;
}

bool IsEmptyCell(const TDoc& document, const DocRange& cell) { return model::IsSingleEmptyCell(document, cell); }

void SetEndCode(TDoc& document, int paragraph, std::uint8_t code) {
    RecordBreakCharacterChange(document, paragraph, document.ParLength(paragraph) - 1, code);
}

TableCellMeasurer cellMeasurer = nullptr;

// A row of automatic height whose every cell outside the merged ones continues a vertical
// merge holds no text of its own once the merged text moves up: it keeps the height of its
// first merged cell that is not part of a vertical merge as its least height.
void KeepMergedRowHeight(TDoc& document, int rowStart, TableRowRecord& block, int first, int last) {
    if (!cellMeasurer || block.height != 0)
        return;
    const int count = model::CellsOf(block);
    for (int c = 0; c < count; ++c)
        if ((c < first || c > last) && !block.cells[c].merged)
            return;
    for (int c = first; c <= last && c < count; ++c)
        if (!block.cells[c].merged) {
            const std::int32_t height = cellMeasurer(document, NthCell(document, rowStart, c).start.paragraph);
            if (height > 0)
                block.height = height;
            return;
        }
}

}  // namespace

void SetTableCellMeasurer(TableCellMeasurer measurer) { cellMeasurer = measurer; }
QUILLORA_SERVICE_PORT(SetTableCellMeasurer, cellMeasurer != nullptr);

void MergeCells(TDoc& document) {
    const MergeCheck check = CanMergeCells(document);
    if (!check.canMerge)
        return;
    // The cells typed over may go: typing goes to the caret again.
    EndMultiSelectionOvertype(document);
    model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
    const int requestPar = cut->GetRange(0).start.paragraph;
    model::ReleaseFragment(cut);
    const int tableStart = TableRowStarts(document, requestPar).front();
    model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);

    std::vector<TTableRow*> rows;
    std::vector<TableRowRecord> blocks;
    std::vector<int> firstIndex;
    {
        const std::vector<int> starts = TableRowStarts(document, tableStart);
        if (check.firstRow < 0 || check.lastRow >= static_cast<int>(starts.size()))
            return;
        for (int r = check.firstRow; r <= check.lastRow; ++r) {
            TTableRow* row = document.GetRowProps(starts[static_cast<std::size_t>(r)]);
            if (!row)
                return;  // a row end naming no row: nothing to merge into
            rows.push_back(row);
            blocks.push_back(row->record);
        }
        firstIndex.resize(rows.size());
    }
    for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
        const int rowStart = TableRowStarts(document, tableStart)[static_cast<std::size_t>(check.firstRow + r)];
        TableRowRecord& block = blocks[static_cast<std::size_t>(r)];
        const int count = model::CellsOf(block);
        int last = count - 1;
        for (int c = count - 2; c >= 0; --c)
            if (model::NearlyEqual(block.cells[c].right, check.right)) {
                last = c;
                break;
            }
        int first = 0;
        while (first < count && block.cells[first].right <= check.left)
            ++first;
        firstIndex[static_cast<std::size_t>(r)] = first;
        if (rows.size() > 1)
            KeepMergedRowHeight(document, rowStart, block, first, last);
        if (last > first) {
            bool keptMet = false;
            for (int c = last; c >= first; --c) {
                const DocRange cell = NthCell(document, rowStart, c);
                if (IsEmptyCell(document, cell) && !HoldsAnchoredShapes(document, cell) && (c != first || keptMet)) {
                    DeleteText(document, cell, 0);
                    continue;
                }
                if (keptMet)
                    SetEndCode(document, cell.end.paragraph, model::CharCode::ParagraphEnd);
                keptMet = true;
            }
            block.cells[first].right = block.cells[last].right;
            if (r == 0)
                block.cells[first].borders[model::CellSide::Right] = block.cells[last].borders[model::CellSide::Right];
            const int removed = last - first;
            for (int c = first + 1; c + removed < count; ++c)
                block.cells[c] = block.cells[c + removed];
            for (int c = count - removed; c < count; ++c)
                block.cells[c] = model::TableCell{};
            block.cellCount = count - removed;
        }
        block.cells[first].merged = 1;
        block.cells[first].mergeStart = r == 0 ? 1 : 0;
    }
    const std::size_t lastRow = rows.size() - 1;
    for (std::size_t r = 0; r < lastRow; ++r)
        blocks[r].cells[firstIndex[r]].borders[model::CellSide::Bottom] =
            blocks[lastRow].cells[firstIndex[lastRow]].borders[model::CellSide::Bottom];
    RecordTableRows(document, rows, blocks, tableStart);

    // The texts of the lower cells move up into the owner, top to bottom.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<int> starts = TableRowStarts(document, tableStart);
        const DocRange owner = NthCell(document, starts[static_cast<std::size_t>(check.firstRow)], firstIndex[0]);
        const DocRange lower = NthCell(document, starts[static_cast<std::size_t>(check.firstRow) + r], firstIndex[r]);
        if (IsEmptyCell(document, lower))
            continue;
        const int lowerCount = lower.end.paragraph - lower.start.paragraph + 1;
        if (IsEmptyCell(document, owner)) {
            SwapCellTexts(document, owner, lower);
        } else {
            SetEndCode(document, owner.end.paragraph, model::CharCode::ParagraphEnd);
            InsertPlainText(document, std::string_view("\r"), model::PositionAt(lower.start.paragraph, 0), 0);
            SetEndCode(document, lower.start.paragraph, model::CharCode::CellEnd);
            RecordMoveParagraphs(document, lower.start.paragraph + 1, lowerCount, owner.end.paragraph + 1);
        }
        document.ClearTableCache();
    }
    NormalizeTableRecorded(document, tableStart);
    document.ClearTableCache();
    if (document.IsInTable(requestPar)) {
        const DocRange cell = CellOf(document, requestPar);
        document.SetSelection(cell.start.paragraph, 0, model::SelectFlag::Replace, document.ParLength(cell.end.paragraph),
                              cell.end.paragraph);
        document.cursor = cell.start;
        document.GetPostActions().selection->Assign(*document.selection);
    }
    document.GetPostActions().cursor = document.cursor;
}

int SplitShare(int part, int paragraphs, int parts) {
    if (parts <= 0)
        return 0;
    return std::max(1, paragraphs / parts + (part < paragraphs % parts ? 1 : 0));
}

std::vector<std::int32_t> SplitCellEdges(std::int32_t left, std::int32_t right, int parts) {
    const std::int32_t width = right - left;
    const std::int32_t step = width / parts;
    std::vector<std::int32_t> edges(static_cast<std::size_t>(parts));
    for (int k = parts - 1; k >= 0; --k)
        edges[static_cast<std::size_t>(k)] = right - (parts - 1 - k) * step;
    return edges;
}

namespace {

// Paragraphs first..last of one cell move into the cell starting at paragraph `target` (after
// them). When that cell is a single empty paragraph, the empty paragraph goes; a cell that
// holds text (a covered cell from a file may) keeps it after the moved paragraphs. The cell
// ends stay where cells end.
void MoveIntoCell(TDoc& document, int first, int last, int target) {
    const int cellLast = CellOf(document, first).end.paragraph;
    const bool targetEmpty = IsEmptyCell(document, CellOf(document, target)) &&
                             !HoldsAnchoredShapes(document, CellOf(document, target));
    if (last == cellLast)
        SetEndCode(document, first - 1, model::CharCode::CellEnd);
    const std::uint8_t lastCode = targetEmpty ? model::CharCode::CellEnd : model::CharCode::ParagraphEnd;
    if (ParagraphEndCode(document, last) != lastCode)
        SetEndCode(document, last, lastCode);
    const int moved = last - first + 1;
    RecordMoveParagraphs(document, first, moved, target - moved);
    if (targetEmpty)
        DeleteText(document, DocRange{{target, 0, 0, 0}, {target, document.ParLength(target), 0, 0}}, 0);
    document.ClearTableCache();
}

// Splits the cell starting at cellStart into `columns` cells side by side; returns the range
// from the cell's start to the end of its last new column.
DocRange SplitCellIntoColumns(TDoc& document, int cellStart, int columns, int tableStart) {
    TTableRow* row = document.GetRowProps(cellStart);
    const int index = document.GetCellIndex(cellStart);
    const int count = row ? row->CellCount() : 0;
    DocRange cell = CellOf(document, cellStart);
    if (!row || index >= count || columns < 2 || count + columns - 1 > model::kMaxTableCells)
        return cell;
    auto block = std::make_unique<TableRowRecord>(row->record);
    const int added = columns - 1;
    for (int c = count - 1; c > index; --c)
        block->cells[c + added] = block->cells[c];
    for (int k = 1; k <= added; ++k)
        block->cells[index + k] = block->cells[index];
    const std::vector<std::int32_t> edges = SplitCellEdges(row->CellLeft(index), row->record.cells[index].right, columns);
    for (int k = 0; k < columns; ++k)
        block->cells[index + k].right = edges[static_cast<std::size_t>(k)];
    block->cellCount = count + added;

    // The new empty cells after the cell's last paragraph.
    TMemory bytes;
    for (int k = 0; k < added; ++k) {
        model::AppendCharAttrTags(bytes, CharFormatAt(document, cell.start));
        model::AppendParagraphTag(bytes, model::TagType::CellEnd, 0);
        model::AppendParagraphBreak(bytes, document.Paragraph(cell.start.paragraph)->format);
    }
    InsertFormattedBlock(document, std::string(bytes.View()), model::PositionAt(cell.end.paragraph + 1, 0), added,
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(cellStart)), 0);
    document.ClearTableCache();

    // The cell's paragraphs spread over the columns, the last share first.
    const int paragraphs = cell.end.paragraph - cell.start.paragraph + 1;
    std::vector<int> shareStart(static_cast<std::size_t>(columns), -1);
    for (int m = 0, next = 0; m < columns && next < paragraphs; ++m) {
        shareStart[static_cast<std::size_t>(m)] = next;
        next += SplitShare(m, paragraphs, columns);
    }
    for (int m = columns - 1; m >= 1; --m) {
        const int from = shareStart[static_cast<std::size_t>(m)];
        if (from < 0)
            continue;
        const int to = std::min(paragraphs, from + SplitShare(m, paragraphs, columns)) - 1;
        const int emptyCell = NthCell(document, CellOf(document, cell.start.paragraph).end.paragraph + 1, m - 1).start.paragraph;
        MoveIntoCell(document, cell.start.paragraph + from, cell.start.paragraph + to, emptyCell);
        document.ClearTableCache();
    }
    RecordTableRow(document, document.GetRowProps(cellStart), *block, tableStart);
    const DocRange first = CellOf(document, cellStart);
    const DocRange lastColumn = NthCell(document, first.start.paragraph, added);
    return DocRange{first.start, lastColumn.end};
}

// A cell by table row and index in the row, which stay put while paragraphs move.
struct CellAt {
    int row, cell;
};

// The parts already split and picked for the new selection, by table row and cell index.
// Splitting a cell before them inserts rows and cells, which shift them; paragraph pointers
// would not do, since inserting at a paragraph's start and deleting empty cells replace the
// paragraphs that stood there.
class PickedParts {
public:
    struct Part {
        int row, first, last;
    };
    void Add(Part part) { parts_.insert(parts_.begin(), part); }
    void RowInserted(int row) {
        for (Part& part : parts_)
            if (part.row >= row)
                ++part.row;
    }
    void CellsInserted(int row, int after, int count) {
        for (Part& part : parts_)
            if (part.row == row && part.first > after) {
                part.first += count;
                part.last += count;
            }
    }
    const std::vector<Part>& Parts() const { return parts_; }

private:
    std::vector<Part> parts_;
};

DocRange RangeAt(TDoc& document, int tableStart, CellAt at) {
    return NthCell(document, TableRowStarts(document, tableStart)[static_cast<std::size_t>(at.row)], at.cell);
}

// A new row under table row `above`: its cell with right edge `edge` is an ordinary cell and
// all its others are covered; the row above starts merges in every other cell not merged yet.
void InsertRowForSplit(TDoc& document, int tableStart, int above, std::int32_t edge, PickedParts& picked) {
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    TTableRow* upper = document.GetRowProps(starts[static_cast<std::size_t>(above)]);
    if (!upper)
        return;
    auto fresh = std::make_unique<TableRowRecord>(upper->record);
    auto upperBlock = std::make_unique<TableRowRecord>(upper->record);
    for (int c = 0; c < upper->CellCount(); ++c) {
        model::TableCell& cell = fresh->cells[c];
        if (model::NearlyEqual(cell.right, edge)) {
            cell.mergeStart = cell.merged = 0;
            continue;
        }
        cell.merged = 1;
        cell.mergeStart = 0;
        if (!upperBlock->cells[c].merged)
            upperBlock->cells[c].mergeStart = upperBlock->cells[c].merged = 1;
    }
    RecordTableRow(document, upper, *upperBlock, tableStart);
    const std::size_t next = static_cast<std::size_t>(above) + 1;
    InsertRowCopy(document, starts[static_cast<std::size_t>(above)], next < starts.size() ? starts[next] : -1,
                  fresh.get());
    document.ClearTableCache();
    picked.RowInserted(above + 1);
}

// Splits the cell into `parts` rows; returns the cells of the parts, the cell itself first.
std::vector<CellAt> SplitCellIntoRows(TDoc& document, int tableStart, CellAt at, int parts, PickedParts& picked) {
    std::vector<CellAt> result{at};
    const DocRange cell = RangeAt(document, tableStart, at);
    const TTableRow* own = document.GetRowProps(cell.start.paragraph);
    if (!own || at.cell >= own->CellCount())
        return result;  // a row end naming no row, or more cells than its record lists
    const std::int32_t edge = own->record.cells[at.cell].right;
    const int covered = static_cast<int>(GetMergedCellsBelow(document, cell.start.paragraph).size());
    if (covered < parts - 1) {
        const int missing = parts - 1 - covered;
        // Spread over the gaps under the cell's row and under each covered row, from the last.
        for (int gap = covered; gap >= 0; --gap) {
            const int count = missing / (covered + 1) + (gap < missing % (covered + 1) ? 1 : 0);
            for (int k = 0; k < count; ++k)
                InsertRowForSplit(document, tableStart, at.row + gap, edge, picked);
        }
    }
    const int below = std::max(parts - 1, covered);
    // The rows under the cell in its column that take a part: every one when there are as many
    // as parts, else those nearest the even spacing. The fraction is not an integer division.
    std::vector<int> takers;
    if (below <= parts - 1) {
        for (int k = 1; k <= below; ++k)
            takers.push_back(k);
    } else {
        const double step = static_cast<double>(parts) / (covered + 1);
        int w = 1;
        for (int k = 1; k <= below && w < parts; ++k) {
            const double here = std::nearbyint(k * step), next = std::nearbyint((k + 1) * step);
            if (static_cast<int>(here) != w)
                continue;
            if (next > w || std::abs(here - k * step) < std::abs(next - (k + 1) * step)) {
                takers.push_back(k);
                ++w;
            }
        }
    }
    const int paragraphs = cell.end.paragraph - cell.start.paragraph + 1;
    std::vector<int> shareStart;
    for (int m = 0, next = 0; m < parts && next < paragraphs; ++m) {
        shareStart.push_back(next);
        next += SplitShare(m, paragraphs, parts);
    }
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    std::vector<CellAt> partCells;
    for (int k : takers) {
        // A row that did not come into this table takes no part.
        if (static_cast<std::size_t>(at.row + k) >= starts.size())
            break;
        const TTableRow* row = document.GetRowProps(starts[static_cast<std::size_t>(at.row + k)]);
        const int index = row ? CellWithRight(*row, edge) : -1;
        if (index < 0)
            continue;
        partCells.push_back({at.row + k, index});
        auto block = std::make_unique<TableRowRecord>(row->record);
        block->cells[index].mergeStart = block->cells[index].merged = 1;
        RecordTableRow(document, const_cast<TTableRow*>(row), *block, tableStart);
    }
    // The shares move into their rows, the last share first.
    for (int w = static_cast<int>(partCells.size()); w >= 1; --w) {
        if (w >= static_cast<int>(shareStart.size()))
            continue;
        const int first = cell.start.paragraph + shareStart[static_cast<std::size_t>(w)];
        const int last = std::min(cell.start.paragraph + paragraphs,
                                  first + SplitShare(w, paragraphs, parts)) - 1;
        const DocRange target = RangeAt(document, tableStart, partCells[static_cast<std::size_t>(w - 1)]);
        MoveIntoCell(document, first, last, target.start.paragraph);
    }
    result.insert(result.end(), partCells.begin(), partCells.end());
    return result;
}

}  // namespace

namespace {

// Splits the part's cell into columns, and every covered cell under it, so that its vertical
// merge stays column for column; returns the range of the part's cell and its new columns.
DocRange SplitCellAndCoveredCells(TDoc& document, int tableStart, CellAt at, int columns, PickedParts& picked) {
    const DocRange cell = RangeAt(document, tableStart, at);
    if (columns < 2)
        return cell;
    const std::vector<int> covered = GetMergedCellsBelow(document, cell.start.paragraph);
    // A row already at the most cells a row may have is left as it is.
    auto split = [&](CellAt part) {
        const int start = RangeAt(document, tableStart, part).start.paragraph;
        const TTableRow* row = document.GetRowProps(start);
        const int before = row ? row->CellCount() : 0;
        const DocRange range = SplitCellIntoColumns(document, start, columns, tableStart);
        row = document.GetRowProps(start);
        if (row && row->CellCount() > before)
            picked.CellsInserted(part.row, part.cell, row->CellCount() - before);
        return range;
    };
    const DocRange result = split(at);
    for (std::size_t k = 0; k < covered.size(); ++k)
        split({at.row + 1 + static_cast<int>(k), covered[k]});
    return result;
}

// The paragraphs of a picked part now, or nothing when its row or cells are gone.
std::optional<DocRange> PartRange(TDoc& document, int tableStart, const PickedParts::Part& part) {
    const std::vector<int> starts = TableRowStarts(document, tableStart);
    if (part.row < 0 || static_cast<std::size_t>(part.row) >= starts.size())
        return std::nullopt;
    const TTableRow* row = document.GetRowProps(starts[static_cast<std::size_t>(part.row)]);
    if (!row || part.first < 0 || part.last < part.first || part.last >= row->CellCount())
        return std::nullopt;
    const DocRange first = RangeAt(document, tableStart, {part.row, part.first});
    const DocRange last = RangeAt(document, tableStart, {part.row, part.last});
    return DocRange{model::PositionAt(first.start.paragraph, 0), model::PositionAt(last.end.paragraph, document.ParLength(last.end.paragraph))};
}

}  // namespace

void SplitCells(TDoc& document, int columns, int rows) {
    std::vector<int> starts = GetSelectedCellStarts(document);
    if (starts.empty() || !document.IsInTable(starts.front()))
        return;
    const int tableStart = TableRowStarts(document, starts.front()).front();
    // Only the first table's cells: the row and cell numbers below count in that table.
    std::erase_if(starts, [&](int p) {
        return !document.IsInTable(p) || TableRowStarts(document, p).front() != tableStart;
    });
    EndMultiSelectionOvertype(document);
    model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);
    // The new selection, by row and cells, shifted as the cells before it are split.
    PickedParts picked;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (document.IsInCoveredMergedCell(*it))
            continue;
        std::vector<CellAt> parts{{TableRowIndex(document, *it), document.GetCellIndex(*it)}};
        if (rows > 1)
            parts = SplitCellIntoRows(document, tableStart, parts.front(), rows, picked);
        // When moving the shares leaves the table with fewer rows than the parts (a nested
        // table's cells can), the parts beyond its rows are not split further.
        const std::size_t tableRows = TableRowStarts(document, tableStart).size();
        std::erase_if(parts, [&](const CellAt& part) { return static_cast<std::size_t>(part.row) >= tableRows; });
        if (parts.empty())
            continue;
        // The lower parts from the top down, then the cell itself.
        std::vector<DocRange> ranges(parts.size());
        for (std::size_t k = 1; k <= parts.size(); ++k) {
            const std::size_t i = k % parts.size();
            ranges[i] = SplitCellAndCoveredCells(document, tableStart, parts[i], columns, picked);
        }
        // Every paragraph index of this cell's parts is final once the cell is done.
        for (std::size_t i = ranges.size(); i-- > 0;) {
            const DocRange range = i == 0 ? ranges[0] : RangeAt(document, tableStart, parts[i]);
            const DocRange whole = i == 0 ? range : DocRange{range.start, NthCell(document, range.start.paragraph, columns > 1 ? columns - 1 : 0).end};
            picked.Add({parts[i].row, document.GetCellIndex(whole.start.paragraph), document.GetCellIndex(whole.end.paragraph)});
        }
    }
    const bool deleted = NormalizeTableRecorded(document, tableStart);
    model::TCompoundFragment* selection = model::AcquireFragment();
    selection->SetCount(0);
    if (!deleted) {
        for (const PickedParts::Part& part : picked.Parts())
            if (const std::optional<DocRange> range = PartRange(document, tableStart, part))
                model::InsertFragmentRange(*selection, selection->Count(), *range);
    }
    if (!deleted && selection->Count() > 0) {
        document.ConstrainFragment(*selection);
        document.GetPostActions().selection->Assign(*selection);
        document.selection->Assign(*selection);
        document.cursor = selection->GetRange(0).start;
        document.SelectionChanged();
    } else {
        model::ResetFragment(*document.GetPostActions().selection);
    }
    document.GetPostActions().cursor = document.cursor;
    model::ReleaseFragment(selection);
}

namespace {

void SplitCellsAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<SplitCellsArguments*>(arguments);
    if (args)
        SplitCells(document, args->columns, args->rows);
}

}  // namespace

void InstallTableMerge() {
    SetActionRoutine(EditAction::MergeCells, [](TDoc& d, ActionArguments*) { MergeCells(d); });
    SetActionRoutine(EditAction::SplitCells, SplitCellsAction);
}

}  // namespace editing
