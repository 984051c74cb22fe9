#include "editing/tables/TableFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "editing/Formatting.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableSelection.h"
#include "model/CompoundFragment.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocRange;
using model::TDoc;
using model::TTableRow;
using model::TableRowRecord;

namespace {

TableRowMeasurer rowMeasurer = nullptr;

std::vector<RowMeasure> RecordHeights(TDoc& document, const std::vector<int>& rowParagraphs) {
    std::vector<RowMeasure> out;
    for (int p : rowParagraphs) {
        const TTableRow* row = document.GetRowProps(p);
        const std::int32_t height = row ? std::abs(row->record.height) : 0;
        out.push_back({height, 0, 1});
    }
    return out;
}

int TableStartOf(TDoc& document, int par) { return TableRowStarts(document, par).front(); }

}  // namespace

std::int32_t MulDivRounded(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return 0;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    // A result beyond 32 bits stops at the limit instead of wrapping round to the other sign.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
}

void SetTableRowMeasurer(TableRowMeasurer measurer) { rowMeasurer = measurer; }
QUILLORA_SERVICE_PORT(SetTableRowMeasurer, rowMeasurer != nullptr);

void FormatTableRows(TDoc& document, FormatTableRowsArguments& request) {
    if (!document.IsInTable(request.tableParagraph) || request.rows.empty())
        return;
    if (request.paragraphAlignment >= 0) {
        model::ParFormat format = model::AllMixedParFormat();
        model::SetParFormatAttr(format, model::ParAttr::Alignment, request.paragraphAlignment);
        model::TCompoundFragment* ranges = model::AcquireFragment();
        if (document.HasSelection()) {
            model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
            ranges->Assign(*cut);
            model::ReleaseFragment(cut);
        } else {
            DocRange cell{};
            document.GetCellRange(document.cursor.paragraph, cell);
            ranges->SetSingleRange(cell.start.paragraph, 0, cell.end.paragraph, cell.end.offset);
        }
        if (!model::IsFragmentEmpty(ranges))
            FormatParagraphs(document, ranges, nullptr, format);
        model::ReleaseFragment(ranges);
    }
    const std::vector<std::int32_t> edges = document.GetTableColumnEdges(request.tableParagraph, false);
    for (TableRowRecord& block : request.blocks) {
        block.left = model::SnapToEdge(block.left, edges);
        for (int c = 0; c < model::CellsOf(block); ++c)
            block.cells[c].right = model::SnapToEdge(block.cells[c].right, edges);
    }
    DocRange table{};
    document.GetTableRange(request.tableParagraph, table);
    RecordTableRows(document, request.rows, request.blocks, table.start.paragraph);
    if (request.normalize)
        NormalizeTableRecorded(document, table.start.paragraph);
    document.GetPostActions().cursor = document.cursor;
}

void FormatTableRow(TDoc& document, TTableRow* row, int tableParagraph, const TableRowRecord& block) {
    FormatTableRowsArguments request;
    request.rows = {row};
    request.blocks = {block};
    request.tableParagraph = tableParagraph;
    FormatTableRows(document, request);
}

void DistributeRowsEvenly(TDoc& document) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return;
    std::vector<int> rowStarts;
    if (document.HasSelection()) {
        model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
        const model::TCompoundFragment& source = model::IsFragmentEmpty(cut) ? *document.selection : *cut;
        for (int i = 0; i < source.Count(); ++i) {
            DocRange row{};
            document.GetRowRange(source.GetRange(i).end.paragraph, row);
            if (std::find(rowStarts.begin(), rowStarts.end(), row.start.paragraph) == rowStarts.end())
                rowStarts.push_back(row.start.paragraph);
        }
        model::ReleaseFragment(cut);
    } else {
        rowStarts = TableRowStarts(document, anchor);
    }
    const std::vector<RowMeasure> measures = (rowMeasurer ? rowMeasurer : RecordHeights)(document, rowStarts);
    double sum = 0;
    std::int32_t content = 0;
    for (const RowMeasure& m : measures) {
        if (m.parts <= 0)
            continue;  // a row the layout has not placed adds nothing
        sum += static_cast<double>(m.height) / m.parts;
        content = std::max(content, MulDivRounded(m.content, 1, m.parts));
    }
    if (rowStarts.empty())
        return;
    const auto average = static_cast<std::int32_t>(std::nearbyint(sum / static_cast<double>(rowStarts.size())));
    const std::int32_t height = std::max(average, content);
    FormatTableRowsArguments request;
    request.tableParagraph = rowStarts.front();
    for (int p : rowStarts) {
        TTableRow* row = document.GetRowProps(p);
        if (!row)
            continue;
        request.rows.push_back(row);
        request.blocks.push_back(row->record);
        request.blocks.back().height = row->record.height < 0 ? -height : height;
    }
    FormatTableRows(document, request);
}

void EvenColumnEdges(TableRowRecord& block, int first, int last) {
    if (first < 0 || last >= model::CellsOf(block) || last < first)
        return;
    const std::int32_t a = first == 0 ? block.left : block.cells[first - 1].right;
    const std::int32_t b = block.cells[last].right;
    const int count = last - first + 1;
    for (int k = 0; k + 1 < count; ++k)
        block.cells[first + k].right = a + MulDivRounded(b - a, k + 1, count);
}

std::vector<ColumnRun> GetColumnsToDistribute(TDoc& document) {
    std::vector<ColumnRun> runs;
    if (!document.HasSelection())
        return runs;
    model::TCompoundFragment* cut = SplitRangesAtTableRows(document, *document.selection);
    bool possible = !model::IsFragmentEmpty(cut);
    for (int i = 0; i < cut->Count() && possible; ++i) {
        const DocRange& range = cut->GetRange(i);
        DocRange row{};
        document.GetRowRange(range.start.paragraph, row);
        const ColumnRun run{row.start.paragraph, document.GetCellIndex(range.start.paragraph),
                            document.GetCellIndex(range.end.paragraph)};
        possible = run.lastCell > run.firstCell &&
                   std::none_of(runs.begin(), runs.end(), [&](const ColumnRun& r) { return r.rowParagraph == run.rowParagraph; });
        runs.push_back(run);
    }
    model::ReleaseFragment(cut);
    if (!possible)
        runs.clear();
    return runs;
}

void DistributeColumnsEvenly(TDoc& document) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return;
    std::vector<ColumnRun> runs;
    if (document.HasSelection()) {
        runs = GetColumnsToDistribute(document);
    } else {
        for (int p : TableRowStarts(document, anchor))
            if (const TTableRow* row = document.GetRowProps(p))
                runs.push_back({p, 0, row->CellCount() - 1});
    }
    if (runs.empty())
        return;
    FormatTableRowsArguments request;
    request.tableParagraph = TableStartOf(document, anchor);
    request.normalize = true;
    for (const ColumnRun& run : runs) {
        TTableRow* row = document.GetRowProps(run.rowParagraph);
        if (!row)
            continue;
        request.rows.push_back(row);
        request.blocks.push_back(row->record);
        EvenColumnEdges(request.blocks.back(), run.firstCell, run.lastCell);
    }
    FormatTableRows(document, request);
}

void AlignJoinedTableColumns(TDoc& document, int par) {
    if (!document.IsInTable(par) || !document.IsRowEndParagraph(par - 1))
        return;
    std::vector<TTableRow*> lower;
    for (int p : TableRowStarts(document, par))
        if (p >= par)
            if (TTableRow* row = document.GetRowProps(p))
                lower.push_back(row);
    const TTableRow* upper = document.GetRowProps(par - 1);
    if (lower.empty() || !upper || upper->CellCount() == 0 || lower.front()->CellCount() == 0)
        return;
    const TableRowRecord& first = lower.front()->record;
    const int count = lower.front()->CellCount();
    for (const TTableRow* row : lower) {
        if (row->CellCount() != count || row->record.left != first.left)
            return;
        for (int c = 0; c < count; ++c)
            if (row->record.cells[c].right != first.cells[c].right)
                return;
    }
    const int upperCount = upper->CellCount();
    const std::int32_t upperLast = upper->record.cells[upperCount - 1].right;
    const std::int32_t lowerLast = first.cells[count - 1].right;
    const std::int32_t w = upperLast - upper->record.left;
    const std::int32_t v = lowerLast - first.left;
    // Tables of no width have nothing to scale by.
    if (w <= 0 || v <= 0)
        return;
    if (upperCount != count && std::llabs(static_cast<std::int64_t>(w) - v) * 10 >= w)
        return;
    FormatTableRowsArguments request;
    request.tableParagraph = par;
    for (TTableRow* row : lower) {
        TableRowRecord block = row->record;
        block.left = upper->record.left;
        for (int c = 0; c < count; ++c)
            block.cells[c].right = upperCount == count ? upper->record.cells[c].right
                                                       : upperLast - MulDivRounded(lowerLast - row->record.cells[c].right, w, v);
        request.rows.push_back(row);
        request.blocks.push_back(block);
    }
    FormatTableRows(document, request);
}

namespace {

void FormatTableRowsAction(TDoc& document, ActionArguments* arguments) {
    if (auto* request = dynamic_cast<FormatTableRowsArguments*>(arguments))
        FormatTableRows(document, *request);
}

}  // namespace

void InstallTableFormat() {
    SetActionRoutine(EditAction::FormatTableRows, FormatTableRowsAction);
    SetActionRoutine(EditAction::DistributeRowsEvenly, [](TDoc& d, ActionArguments*) { DistributeRowsEvenly(d); });
    SetActionRoutine(EditAction::DistributeColumnsEvenly, [](TDoc& d, ActionArguments*) { DistributeColumnsEvenly(d); });
    SetActionRoutine(EditAction::AlignJoinedTableColumns, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<CellNavigationArguments*>(a))
            AlignJoinedTableColumns(d, args->paragraph);
    });
}

}  // namespace editing
