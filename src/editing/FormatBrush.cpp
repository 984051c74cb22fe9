/*
 * Gives formatting picked up earlier to the selection. A named style is applied alone and ends the
 * call; otherwise characters, paragraph format and table rows follow in that order, the first two
 * only when they carry something. ApplyRows collects the target cells, groups them by row, builds
 * a changed copy of each row's record and hands all of them to FormatTableRows at once. Fragments
 * taken here are released on each way out.
 */
#include "editing/FormatBrush.h"

#include <algorithm>
#include <cstring>

#include "editing/Formatting.h"
#include "editing/styles/StyleApplication.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableSelection.h"
#include "model/CompoundFragment.h"
#include "model/Styles.h"

namespace editing {

using model::DocRange;
using model::TDoc;

namespace {

bool CarriesCharacters(const model::CharFormat& format) {
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (format[slot] != model::kMixed)
            return true;
    return false;
}

bool CarriesParagraphFormat(const model::ParFormat& format) {
    // The whole byte image is compared with the all-mixed format, so one byte that differs is
    // enough to count as carried.
    return std::memcmp(format.bytes, model::AllMixedParFormat().bytes, sizeof format.bytes) != 0;
}

bool InVerticalMerge(const model::TableCell& cell) { return cell.merged || cell.mergeStart; }

void CopyCellLook(model::TableCell& target, const model::TableCell& brush) {
    std::copy(std::begin(brush.margins), std::end(brush.margins), std::begin(target.margins));
    target.verticalAlign = brush.verticalAlign;
    std::copy(std::begin(brush.borders), std::end(brush.borders), std::begin(target.borders));
    target.shading = brush.shading;
    target.patternColor = brush.patternColor;
    target.shadingPercent = brush.shadingPercent;
}

void ApplyRows(TDoc& document, const FormatBrushState& brush) {
    const bool rowKind = brush.tableSelectionKind == 2 || brush.tableSelectionKind == 3;
    // Rows are targets only inside a single table; at a row end there is no cell to take the look,
    // so only a brush picked up from whole rows or a whole table goes on.
    if (brush.rows.empty() || !document.IsSelectionInOneTable() || (!rowKind && document.IsAtRowEnd()))
        return;
    model::TCompoundFragment* cells = model::AcquireFragment();
    if (document.HasSelection()) {
        cells->Assign(*document.selection);
    } else {
        // With no selection the cell around the cursor stands in for it.
        DocRange cell{};
        document.GetCellRange(document.cursor.paragraph, cell);
        cells->SetSingleRange(cell.start.paragraph, cell.start.offset, cell.end.paragraph, cell.end.offset);
    }
    SplitRangesAtTableCells(document, *cells);

    FormatTableRowsArguments request;
    std::vector<std::vector<int>> cellParagraphs;  // per target row, its cells' first paragraphs in order
    for (int i = 0; i < cells->Count(); ++i) {
        const int paragraph = cells->GetRange(i).start.paragraph;
        if (!document.IsInTable(paragraph) || document.IsRowEndParagraph(paragraph))
            continue;
        model::TTableRow* row = document.GetRowProps(paragraph);
        if (!row)
            continue;
        // Rows are matched by pointer, and request.rows and cellParagraphs grow together, so the
        // same index names a row in both.
        auto at = std::find(request.rows.begin(), request.rows.end(), row);
        if (at == request.rows.end()) {
            request.rows.push_back(row);
            cellParagraphs.emplace_back();
            at = request.rows.end() - 1;
        }
        cellParagraphs[static_cast<std::size_t>(at - request.rows.begin())].push_back(paragraph);
    }
    if (request.rows.empty()) {
        model::ReleaseFragment(cells);
        return;
    }
    request.tableParagraph = cellParagraphs.front().front();
    const std::size_t brushRows = brush.rows.size();
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        // Work is done on a copy, so the row itself still holds its old record when
        // FormatTableRows is called.
        model::TableRowRecord block = request.rows[i]->record;
        // The last brush row repeats for further rows.
        const model::TableRowRecord& from = brush.rows[std::min(i, brushRows - 1)];
        if (rowKind) {
            block.alignment = from.alignment;
            block.left = from.left;
            std::copy(std::begin(from.margins), std::end(from.margins), std::begin(block.margins));
            block.cannotSplit = from.cannotSplit;
            block.headerRow = from.headerRow;
        }
        const int brushCells = model::CellsOf(from);
        const std::vector<int>& targets = cellParagraphs[i];
        for (std::size_t j = 0; j < targets.size() && brushCells > 0; ++j) {
            // The last brush cell repeats: with 2 brush cells, targets 0, 1, 2 and 3 take cells 0,
            // 1, 1 and 1.
            const model::TableCell& brushCell = from.cells[std::min<int>(static_cast<int>(j), brushCells - 1)];
            const int index = document.GetCellIndex(targets[j]);
            // A brush cell in a vertical merge gives nothing, though it still uses up its place in
            // the count.
            if (InVerticalMerge(brushCell) || index < 0 || index >= model::CellsOf(block))
                continue;
            CopyCellLook(block.cells[index], brushCell);
        }
        // Each row gets a block, changed or not, so request.blocks stays as long as request.rows
        // and in the same order.
        request.blocks.push_back(block);
    }
    model::ReleaseFragment(cells);
    FormatTableRows(document, request);
}

}  // namespace

void ApplyFormatBrush(TDoc& document, const FormatBrushState& brush) {
    model::TCompoundFragment* base = document.GetSelectionOrParagraph();
    if (!brush.styleName.empty()) {
        const std::int32_t style = document.styleList ? document.styleList->FindByDisplayName(brush.styleName) : -1;
        if (style >= 0)
            ApplyStyle(document, base, nullptr, style, true);
        model::ReleaseFragment(base);
        return;
    }
    if (CarriesCharacters(brush.characters))
        FormatCharacters(document, nullptr, nullptr, brush.characters, 0);
    if (CarriesParagraphFormat(brush.paragraph))
        FormatParagraphs(document, base, nullptr, brush.paragraph);
    model::ReleaseFragment(base);
    ApplyRows(document, brush);
}

namespace {

void ApplyFormatBrushAction(TDoc& document, ActionArguments* arguments) {
    // A missing or differently typed argument object, or one with no brush, makes the action do
    // nothing.
    if (auto* args = dynamic_cast<ApplyFormatBrushArguments*>(arguments); args && args->brush)
        ApplyFormatBrush(document, *args->brush);
}

}  // namespace

void InstallFormatBrush() { SetActionRoutine(EditAction::ApplyFormatBrush, ApplyFormatBrushAction); }

}  // namespace editing
