// Tables under the mouse: dragging a table by its move handle, resizing it by its resize handle,
// dragging a column edge or a row's bottom border with dotted feedback, and adding a row or a
// column at an insertion mark.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "editing/EditingEntry.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableSelection.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/Tables.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

// A twip is 1/1440 inch, so this is an eighth of an inch. It is the nearest a plainly dragged
// column edge may come to its neighbours, the least height the resize handle leaves the table, and
// the least height a row border drag gives a row whose cells are all merged.
constexpr std::int32_t kMinCellTwips = 180;
constexpr int kDotStep = 8;

// Climbs to the topmost box, which is taken to be the page; null gives null.
layout::TBox* PageOf(layout::TBox* box) {
    while (box && box->Parent)
        box = box->Parent;
    return box;
}

// All column edges of a row: its left edge and each cell's right edge.
std::vector<std::int32_t> RowEdges(const model::TTableRow& row) {
    // The list has one entry more than the row has cells and starts with the left edge, so callers
    // may use front() and back() without testing for an empty list.
    std::vector<std::int32_t> edges{row.CellLeft(0)};
    for (int i = 0; i < row.CellCount(); ++i)
        edges.push_back(row.record.cells[static_cast<std::size_t>(i)].right);
    return edges;
}

// Whether the row goes on a vertical merge from the row above with a cell at the edge: the
// two rows then share that edge.
bool RowContinuesMergeAt(const model::TTableRow& row, std::int32_t edge) {
    for (int i = 0; i < row.CellCount(); ++i) {
        const model::TableCell& cell = row.record.cells[static_cast<std::size_t>(i)];
        // Edges match by exact twips: a neighbour that is one twip off does not count as sharing
        // the edge.
        if (model::IsCovered(cell) && (row.CellLeft(i) == edge || cell.right == edge))
            return true;
    }
    return false;
}

// A paragraph without row properties counts as not merged, which ends the searches that walk from
// row to row.
bool ContinuesMergeAt(model::TDoc& doc, int rowStart, std::int32_t edge) {
    const model::TTableRow* row = doc.GetRowProps(rowStart);
    return row && RowContinuesMergeAt(*row, edge);
}

// A dragged value snaps to the grid, to the candidates or back to where it started.
int Snap(int twips, int start, const std::vector<int>* candidates = nullptr) {
    return model::SnapRulerPosition(twips, start, candidates, true);
}

// Shift and Ctrl move more than the dragged edge: only when every vertically merged cell at
// the edge has all its rows taking part, and for Ctrl when the rows share their left edge and
// right end (or their selected cells' extent).
bool KeysMayMoveMoreThanTheEdge(model::TDoc& doc, const std::vector<int>& rows,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& spans,
                                std::int32_t edge, bool ctrl) {
    if (rows.empty())
        return false;
    // The table's full row list is needed to find the direct neighbours of each dragged row, which
    // may lie outside the dragged range.
    const std::vector<int> all = editing::TableRowStarts(doc, rows.front());
    auto taking = [&](int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    for (int row : rows) {
        const auto at = std::find(all.begin(), all.end(), row);
        if (at == all.end())
            return false;
        // This row's cell hangs from the row above, so moving the edge here alone would split the
        // merge. A first row that claims to go on a merge is refused too.
        if (ContinuesMergeAt(doc, row, edge) && (at == all.begin() || !taking(*(at - 1))))
            return false;
        // The same test downwards: if the next row goes on a merge from this one, it has to be
        // dragged as well.
        if (at + 1 != all.end() && ContinuesMergeAt(doc, *(at + 1), edge) && !taking(*(at + 1)))
            return false;
    }
    // Shift moves edges by a fixed distance and needs no common extent; the tests below are for
    // the proportional change with Ctrl.
    if (!ctrl)
        return true;
    const model::TTableRow* first = doc.GetRowProps(rows.front());
    if (!first)
        return false;
    const std::vector<std::int32_t> ends = RowEdges(*first);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const model::TTableRow* row = doc.GetRowProps(rows[r]);
        if (!row)
            return false;
        const std::vector<std::int32_t> edges = RowEdges(*row);
        // The spans run parallel to the rows. Without a cell selection they are empty, and just
        // the outer edges of the rows are compared.
        if (edges.front() != ends.front() || edges.back() != ends.back() ||
            (r < spans.size() && spans[r] != spans.front()))
            return false;
    }
    // The edge must lie inside what is scaled.
    const std::pair<std::int32_t, std::int32_t> scaled = spans.empty() ? std::pair{ends.front(), ends.back()} : spans.front();
    // Both comparisons are strict because DropTable divides by the distance from the edge to
    // either end. Dragging a row's outermost edge is therefore refused for Ctrl, and so is a row
    // without selected cells, whose span is still (INT32_MAX, INT32_MIN).
    return edge > scaled.first && edge < scaled.second;
}

// The first drawn cell of a row in a table part: not covered by a merge, not the row's end.
layout::TBox* DrawnCellOfRow(layout::TBox& table, int rowStart) {
    for (int i = 0; i < table.Count(); ++i) {
        layout::TBox* sub = table.SubBox(i);
        // The kind is tested before the cast, as RowRange is read from the box as a cell box.
        if (sub->Kind == layout::BoxKind::Cell &&
            !(sub->BoxFlags & (layout::BoxFlag::CoveredCell | layout::BoxFlag::RowEnd)) &&
            static_cast<layout::TCellBox*>(sub)->RowRange.start.paragraph == rowStart)
            return sub;
    }
    return nullptr;
}

// Every laid-out part of a table, in page order: the table box on each page that carries it.
void CollectTableParts(layout::TBox& box, int tableParagraph, std::vector<layout::TBox*>& parts) {
    for (int i = 0; i < box.Count(); ++i) {
        layout::TBox* sub = box.SubBox(i);
        if (!sub)
            continue;
        // A table box's CellIndex is matched against the table's paragraph. The search does not go
        // into a matching table, but it does go into other tables, so a nested table is found as
        // well.
        if (sub->Kind == layout::BoxKind::Table && static_cast<layout::TTableBox*>(sub)->CellIndex == tableParagraph)
            parts.push_back(sub);
        else
            CollectTableParts(*sub, tableParagraph, parts);
    }
}

// The text height of the page carrying a box (twips), 0 when unknown.
std::int32_t PageTextHeight(const layout::TBox& box) {
    const model::TSection* section = layout::GetBoxSection(box);
    if (!section)
        return 0;
    const model::PageSetup& setup = section->pageSetup;
    // With a height of 15840 and margins of 1440 each this gives 12960. Margins larger than the
    // page give 0, which ScaledRowHeight reads as no limit.
    return std::max(0, setup.pageHeight - setup.topMargin - setup.bottomMargin);
}

// The view marks what a border drag works between (the dragged row's cell edges along the
// table's top, or each row's bottom down its left) from its paint state, painted at once so that
// the drag's inverted line goes on top.
void ShowBorderDragMarks(model::TDoc& doc, const layout::TBox& table, int rowStart, bool rows) {
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.CurrentTable = static_cast<const layout::TTableBox&>(table).CellIndex;
    state.Resizing = rows ? layout::TableResize::Rows : layout::TableResize::Columns;
    state.ResizeEdges.clear();
    // For a row drag the loop does not run at all, and ResizeEdges stays empty.
    for (int i = 0; i < table.Count() && !rows; ++i) {
        // Neighbouring cells can share a border, one's right being the next one's left, so an x
        // already in the list is not added again.
        const layout::TBox* sub = table.SubBox(i);
        if (sub->Kind == layout::BoxKind::Cell && !(sub->BoxFlags & layout::BoxFlag::RowEnd) &&
            static_cast<const layout::TCellBox*>(sub)->RowRange.start.paragraph == rowStart)
            for (const LONG x : {sub->ScreenBounds.left, sub->ScreenBounds.right})
                if (std::find(state.ResizeEdges.begin(), state.ResizeEdges.end(), x) == state.ResizeEdges.end())
                    state.ResizeEdges.push_back(x);
    }
    doc.Repaint();
}

}  // namespace

// Scales and rounds each page's share by itself, then adds them up. Shares of 3000 and 2000 at
// ratio 1.5 give 4500 + 3000 = 7500; at ratio 5 on pages of 12960 the first is cut from 15000 to
// 12960 and the second stays 10000, giving 22960. No parts give 0, which DropTable takes as
// leaving the height alone.
std::int32_t ScaledRowHeight(const std::vector<RowPart>& parts, double ratio) {
    std::int32_t total = 0;
    for (const RowPart& part : parts) {
        std::int32_t share = static_cast<std::int32_t>(std::lround(part.laid * ratio));
        if (part.pageHeight > 0)
            share = std::min(share, part.pageHeight);
        total += share;
    }
    return total;
}

// Walks the pages in order and collects pointers to the live layout boxes. The caller does not own
// them and should use them before a change to the document can lay it out again.
std::vector<layout::TBox*> TDocForm::LaidTableParts(int tableParagraph) const {
    std::vector<layout::TBox*> parts;
    model::TDoc& doc = *Doc;
    for (int i = 0; i < doc.pages.Count(); ++i)
        if (auto* page = doc.pages.GetAs<layout::TBox>(i))
            CollectTableParts(*page, tableParagraph, parts);
    return parts;
}

namespace {

// A table row's laid-out height in each of the table's parts it spans.
std::vector<RowPart> LaidRowParts(const std::vector<layout::TBox*>& tableParts, int rowStart) {
    std::vector<RowPart> result;
    for (const layout::TBox* part : tableParts) {
        // The row's height in a part is that of its tallest cell box there.
        std::int32_t laid = 0;
        for (int k = 0; k < part->Count(); ++k) {
            const layout::TBox* sub = part->SubBox(k);
            if (sub->Kind == layout::BoxKind::Cell &&
                static_cast<const layout::TCellBox*>(sub)->RowRange.start.paragraph == rowStart)
                laid = std::max<std::int32_t>(laid, sub->Height());
        }
        // A part that carries nothing of the row adds no entry, so a row found nowhere yields an
        // empty list.
        if (laid > 0)
            result.push_back(RowPart{laid, PageTextHeight(*part)});
    }
    return result;
}

}  // namespace

// Turns a click on an insertion mark into an edit. The operation gets no arguments; the place
// travels in the document's tableInsertionPoint, which has to be filled before the column test and
// the operation.
void TDocForm::PressInsertMark(const HitInfo& hit) {
    model::TDoc& doc = *Doc;
    const TableInsertMark& mark = hit.InsertMark;
    const std::vector<int> rows = editing::TableRowStarts(doc, mark.tableParagraph);
    if (rows.empty())
        return;
    model::TDoc::TableInsertionPoint& point = doc.tableInsertionPoint;
    // Starting from a blank point keeps fields of an earlier insertion out of this one.
    point = model::TDoc::TableInsertionPoint{};
    point.kind = mark.kind;
    point.tableParagraph = rows.front();
    point.beforeRow = mark.beforeRow;
    // No beforeRow means adding after the last row, and then the last row serves as the one to
    // copy.
    point.copyRow = mark.beforeRow ? mark.beforeRow : doc.GetRowProps(rows.back());
    point.x = mark.columnEdge;
    // The test takes just the document, so it can run no sooner than this. When it refuses, the
    // hovered mark is left as it is.
    if (mark.kind == 2 && !editing::CanInsertColumnAtInsertionPoint(doc))
        return;
    // The mark goes with the pointer's next move; it is not shown over the changed table.
    HoveredMark = TableInsertMark{};
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.InsertMarkKind = 0;
    doc.PerformOperation(editing::EditAction::InsertAtTableInsertionPoint, nullptr);
}

// Prepares TableDrag for the moves that DragTable handles and the release that DropTable handles.
// Kind 0 moves the table, 1 resizes it and 2 drags a cell border, where border 7 is the bottom, 4
// the left edge and other values the right edge. Each early return comes before the dragging flag,
// the capture and the first feedback, so a press that can't be used starts no drag.
void TDocForm::BeginTableDrag(const HitInfo& hit, POINT client) {
    model::TDoc& doc = *Doc;
    TableDragState& drag = TableDrag;
    drag = TableDragState{};
    // The grab offset is added to the press point here and to each pointer position in DragTable.
    // It cancels out in distances, but the dotted line is drawn at the corrected position itself.
    drag.grab = POINT{hit.GrabX, hit.GrabY};
    const POINT canvas = ClientToDoc(client);
    drag.start = drag.current = POINT{canvas.x + drag.grab.x, canvas.y + drag.grab.y};
    layout::TBox* table = hit.Table;
    // For a border the table is looked up from the cell, so that rows, limits and edges come from
    // the table that holds the cell.
    if (hit.CellBorder && hit.BorderCell)
        table = layout::FindEnclosingTableBox(hit.BorderCell);
    if (!table)
        return;
    drag.table = table;
    drag.tableRect = CanvasRect(table);
    const auto& tableBox = static_cast<const layout::TTableBox&>(*table);
    const std::vector<int> all = editing::TableRowStarts(doc, tableBox.CellIndex);
    if (all.empty())
        return;
    layout::TBox* page = PageOf(table);
    const RECT pageRect = page ? page->ScreenBounds : drag.tableRect;
    layout::TBox* area = layout::FindEnclosingColumnOrAreaBox(table->Parent);
    const RECT areaRect = area ? CanvasRect(area) : pageRect;
    // The whole page is the starting range; the branches below narrow the sides that matter to
    // them.
    drag.limits = RECT{pageRect.left, pageRect.top, pageRect.right, pageRect.bottom};
    const model::TTableRow* first = doc.GetRowProps(all.front());
    if (!first)
        return;

    if (hit.OnTableMoveHandle || hit.OnTableResizeHandle) {
        // Both handles act on every row of the table, whatever is selected.
        drag.rows = all;
        drag.kind = hit.OnTableMoveHandle ? 0 : 1;
        const RECT& e = tableBox.ScreenExtent;
        const POINT o = CanvasOrigin(table);
        const RECT extent{o.x + e.left, o.y + e.top, o.x + e.right, o.y + e.bottom};
        drag.tableRect = extent;
        if (drag.kind == 0) {
            // For a move, width holds the first row's left position and not a width. DropTable
            // adds the difference to each row, so rows with different indents keep their offsets.
            drag.width = drag.startWidth = first->record.left;
            // The pointer may travel as far as the table's extent has room in its column or area.
            // With the area's left at 100, the extent's at 120 and the start at 130, the limit is
            // 110, which is 20 pixels to the left.
            drag.limits.left = drag.start.x - (extent.left - areaRect.left);
            drag.limits.right = drag.start.x + (areaRect.right - extent.right);
        } else {
            // The widest row stands for the table's width, and its cell count sets how far the
            // table can shrink. Of equally wide rows the first one counts.
            std::int32_t widest = 0;
            int cells = 1;
            for (int p : all)
                if (const model::TTableRow* row = doc.GetRowProps(p)) {
                    const std::vector<std::int32_t> edges = RowEdges(*row);
                    if (edges.back() - edges.front() > widest) {
                        widest = edges.back() - edges.front();
                        cells = std::max(1, row->CellCount());
                    }
                }
            drag.width = drag.startWidth = widest;
            drag.height = drag.startHeight = doc.PixelsToTwipsY(extent.bottom - extent.top);
            // Leaves an average of the least width per cell: 9000 twips with 4 cells can lose 9000
            // - 720 = 8280. A table already narrower than that can't shrink at all, because the
            // distance is held at 0 or more.
            drag.limits.left = drag.start.x - std::max(0, doc.TwipsToPixelsX(widest - cells * kMinCellTwips));
            drag.limits.top = drag.start.y - std::max(0, extent.bottom - extent.top - doc.TwipsToPixelsY(kMinCellTwips));
            // A table that already reaches past its area keeps its place as the limit and is not
            // forced inwards by the first move.
            drag.limits.right = std::max(drag.start.x, areaRect.right);
        }
    } else {
        auto* cell = static_cast<layout::TCellBox*>(hit.BorderCell);
        if (!cell || !cell->Row)
            return;
        drag.kind = 2;
        drag.border = hit.CellBorder;
        drag.cell = cell;
        const int rowStart = cell->RowRange.start.paragraph;
        const RECT cellRect = CanvasRect(cell);
        const auto at = std::find(all.begin(), all.end(), rowStart);
        const int clicked = at == all.end() ? 0 : static_cast<int>(at - all.begin());
        if (drag.border == 7) {
            // The bottom of a merged cell is that of the last row it covers; the drag follows the
            // first drawn cell of that row, or of the nearest row above with one.
            int last = clicked;
            const std::int32_t right = cell->CellProps ? cell->CellProps->right : 0;
            // Goes down as long as the row below has a covered cell with the same right edge. A
            // cell merged over the second to fourth rows ends with last at the fourth, and a
            // missing row or a different right edge stops the walk.
            while (cell->CellProps && last + 1 < static_cast<int>(all.size())) {
                const model::TTableRow* below = doc.GetRowProps(all[static_cast<std::size_t>(last + 1)]);
                const int index = below ? editing::CellWithRight(*below, right) : -1;
                if (index < 0 || !model::IsCovered(below->record.cells[static_cast<std::size_t>(index)]))
                    break;
                ++last;
            }
            layout::TBox* follow = nullptr;
            // Goes from the last covered row up to the clicked one, as a row may have no drawn
            // cell in this table part. If none has one, the clicked cell's own top is used below.
            for (int r = last; r >= clicked && !follow; --r)
                follow = DrawnCellOfRow(*table, all[static_cast<std::size_t>(r)]);
            // Just the last covered row changes height; the rows above it in the merge keep
            // theirs.
            drag.rows = {all[static_cast<std::size_t>(last)]};
            drag.rowTop = follow ? CanvasRect(follow).top : cellRect.top;
            drag.height = drag.startHeight = doc.PixelsToTwipsY(cellRect.bottom - drag.rowTop);
            // The border can't be pulled above the row's top; at least one pixel of height
            // remains.
            drag.limits.top = drag.rowTop + 1;
        } else {
            // The index is held within the row, so one past the end stands for the last cell.
            const int index = std::clamp(cell->CellIndex, 0, cell->Row->CellCount() - 1);
            drag.edge = drag.border == 4 ? cell->Row->CellLeft(index)
                                         : cell->Row->record.cells[static_cast<std::size_t>(index)].right;
            // With cells of this table selected, each row's selected extent; only rows with
            // selected cells join the clicked one.
            std::vector<std::pair<std::int32_t, std::int32_t>> spans;
            if (doc.IsCellSelection(*doc.selection)) {
                // Each row starts with an inverted, empty span, so the first min and max take over
                // its first selected cell. Cells from 1000 to 2000 and from 2000 to 3500 together
                // give 1000 to 3500.
                spans.assign(all.size(), {INT32_MAX, INT32_MIN});
                for (int p : editing::GetSelectedCellStarts(doc)) {
                    const auto row = std::find(all.begin(), all.end(), editing::RowOf(doc, p).start.paragraph);
                    if (row == all.end())
                        continue;
                    std::int32_t x = 0, y = 0;
                    doc.GetCellExtent(p, x, y);
                    auto& span = spans[static_cast<std::size_t>(row - all.begin())];
                    span = {std::min(span.first, x), std::max(span.second, y)};
                }
                // The selection lies in another table. An empty list then means no restriction,
                // and takesPart accepts each row.
                if (std::none_of(spans.begin(), spans.end(), [](const auto& span) { return span.first < span.second; }))
                    spans.clear();
            }
            auto takesPart = [&](int index) {
                return spans.empty() || spans[static_cast<std::size_t>(index)].first < spans[static_cast<std::size_t>(index)].second;
            };
            // The clicked row and the rows joined to it by vertically merged cells at that edge.
            int from = clicked, to = clicked;
            // Each step asks whether the topmost row so far hangs from the one above it, so chains
            // of merged rows are followed one by one. A row without selected cells ends the chain
            // when a selection counts.
            while (from > 0 && ContinuesMergeAt(doc, all[static_cast<std::size_t>(from)], drag.edge) && takesPart(from - 1))
                --from;
            // Downwards it is the next row that must go on the merge, so that row is the one
            // tested.
            while (to + 1 < static_cast<int>(all.size()) &&
                   ContinuesMergeAt(doc, all[static_cast<std::size_t>(to + 1)], drag.edge) && takesPart(to + 1))
                ++to;
            drag.rows.assign(all.begin() + from, all.begin() + to + 1);
            // Cut to the same range as the rows, since DropTable and KeysMayMoveMoreThanTheEdge
            // pair the two lists by index.
            if (!spans.empty())
                drag.selectedSpans.assign(spans.begin() + from, spans.begin() + to + 1);
            // The nearest edges on both sides over all dragged rows. For rows with edges 0, 2000,
            // 4000 and 0, 1500, 2000, 5000 and a dragged edge of 2000 they are 1500 and 4000. The
            // extreme values remain where no edge lies on that side, and then that side keeps the
            // page limit.
            std::int32_t left = INT32_MIN, right = INT32_MAX;
            for (int p : drag.rows)
                if (const model::TTableRow* row = doc.GetRowProps(p))
                    for (std::int32_t e : RowEdges(*row)) {
                        if (e < drag.edge)
                            left = std::max(left, e);
                        else if (e > drag.edge)
                            right = std::min(right, e);
                    }
            drag.leftEdge = left;
            drag.rightEdge = right;
            // The keys held at the press decide just the pointer's range. What the drop does
            // follows from the keys at the release, so DropTable checks the neighbours again where
            // it refuses them.
            const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
            // With the edge at 2000 and its left neighbour at 1500, it may go 2000 - 1500 - 180 =
            // 320 twips to the left. Cells already closer than the minimum give 0, so the edge
            // stays put on that side.
            if (left != INT32_MIN && !ctrl)
                drag.limits.left = drag.start.x - doc.TwipsToPixelsX(std::max(0, drag.edge - left - kMinCellTwips));
            if (right != INT32_MAX && !shift)
                drag.limits.right = drag.start.x + doc.TwipsToPixelsX(std::max(0, right - kMinCellTwips - drag.edge));
        }
    }
    // The marks repaint the view, so they have to come before the first feedback; painted later,
    // they would wipe out an inverted line that shown still counts as drawn.
    if (drag.kind == 2)
        ShowBorderDragMarks(doc, *table, static_cast<layout::TCellBox*>(drag.cell)->RowRange.start.paragraph,
                            drag.border == 7);
    SetFlags(DocFlag::DraggingTable, true);
    // With the capture, mouse moves and the release reach this window even when the pointer has
    // left it.
    if (HasWindow())
        SetCapture(Handle());
    DrawTableFeedback();
}

// Returns at once when no marks are shown, so DropTable can call it for every kind of drag.
void TDocForm::EndBorderDragMarks() {
    layout::TBoxPaintState& state = layout::BoxPaintState(*Doc);
    if (state.Resizing == layout::TableResize::None)
        return;
    state.Resizing = layout::TableResize::None;
    state.ResizeEdges.clear();
    Doc->ScheduleRepaint(0);
}

// Brings the pointer into the limits, turns it into a snapped value in twips, and moves the
// feedback if its place has changed. The document's rows stay untouched; the result waits in
// drag.width and drag.height for DropTable.
void TDocForm::DragTable(POINT client) {
    model::TDoc& doc = *Doc;
    TableDragState& drag = TableDrag;
    const POINT canvas = ClientToDoc(client);
    // std::clamp requires its lower bound not to exceed the upper one. The inner max ensures this
    // when the limits cross, as for a table wider than its area, and the position is then pinned
    // to the left or top limit.
    POINT p{std::clamp<LONG>(canvas.x + drag.grab.x, drag.limits.left, std::max(drag.limits.left, drag.limits.right)),
            std::clamp<LONG>(canvas.y + drag.grab.y, drag.limits.top, std::max(drag.limits.top, drag.limits.bottom))};
    if (drag.kind == 0) {
        drag.width = Snap(drag.startWidth + doc.PixelsToTwipsX(p.x - drag.start.x), drag.startWidth);
        // The pixel position is worked out again from the snapped value, so the frame stands where
        // the table will land. The vertical position stays fixed, as a move is sideways only.
        p.x = drag.start.x + doc.TwipsToPixelsX(drag.width - drag.startWidth);
        p.y = drag.start.y;
    } else if (drag.kind == 1) {
        // Unlike a move, the frame goes on following the pointer here while the stored width and
        // height snap.
        drag.width = Snap(drag.startWidth + doc.PixelsToTwipsX(p.x - drag.start.x), drag.startWidth);
        drag.height = Snap(drag.startHeight + doc.PixelsToTwipsY(p.y - drag.start.y), drag.startHeight);
    } else if (drag.border == 7) {
        const std::int32_t height = Snap(doc.PixelsToTwipsY(p.y - drag.rowTop), drag.startHeight);
        // While the snapped height stays the same, the line keeps its place and does not tremble
        // with small mouse movements.
        if (height == drag.height)
            p.y = drag.current.y;
        drag.height = height;
        p.x = drag.start.x;
    } else {
        std::vector<int> candidates;
        // Column edges of the table, asked for by the first dragged row, serve as extra snapping
        // places, so an edge can be lined up with those of other rows.
        if (!drag.rows.empty())
            for (std::int32_t e : doc.GetTableColumnEdges(drag.rows.front(), false))
                candidates.push_back(e);
        const std::int32_t moved = Snap(drag.edge + doc.PixelsToTwipsX(p.x - drag.start.x), drag.edge, &candidates);
        // Snapping may have carried the edge past the limits, so it is clamped a second time.
        p.x = std::clamp<LONG>(drag.start.x + doc.TwipsToPixelsX(moved - drag.edge), drag.limits.left,
                               std::max(drag.limits.left, drag.limits.right));
        p.y = drag.start.y;
        drag.width = drag.edge + doc.PixelsToTwipsX(p.x - drag.start.x);
        // Going through whole pixels loses some twips. With 15 twips to a pixel, an edge at 2000
        // snapped to 2160 may come back as 2150 or 2165; being within one pixel it is set to
        // exactly 2160 again. A larger difference means the limit stopped the edge, and the
        // clamped value stays. Here width holds the edge's new position, not a width.
        if (std::abs(moved - drag.width) <= doc.PixelsToTwipsX(1))
            drag.width = moved;
    }
    // The feedback may have been taken away meanwhile (before an automatic scroll): it is drawn
    // again at its new place, and only a drawn one is removed first.
    if (p.x == drag.current.x && p.y == drag.current.y && drag.shown)
        return;
    if (drag.shown)
        DrawTableFeedback();
    drag.current = p;
    DrawTableFeedback();
}

// Drawing inverts pixels, so a second call with the same state removes what the first one drew,
// and shown flips each time, with or without a window. Callers must therefore remove the feedback
// before they change drag.current.
void TDocForm::DrawTableFeedback() {
    TableDragState& drag = TableDrag;
    drag.shown = !drag.shown;
    if (!HasWindow())
        return;
    HDC dc = GetDC(Handle());
    if (drag.kind == 0 || drag.kind == 1) {
        RECT r = drag.tableRect;
        if (drag.kind == 0)
            OffsetRect(&r, drag.current.x - drag.start.x, 0);
        else {
            r.right += drag.current.x - drag.start.x;
            r.bottom += drag.current.y - drag.start.y;
        }
        InflateRect(&r, 2, 2);
        // One corner is converted and the frame shifted by the difference, which keeps its size in
        // pixels.
        const POINT a = DocToClient(POINT{r.left, r.top});
        OffsetRect(&r, a.x - r.left, a.y - r.top);
        DrawFocusRect(dc, &r);
    } else {
        // Groups of three inverted pixels two apart, one group every eight pixels.
        const POINT at = DocToClient(drag.current);
        const bool row = drag.border == 7;
        const int from = row ? TextArea.left : TextArea.top, to = row ? TextArea.right : TextArea.bottom;
        // The dots sit at i, i + 2 and i + 4; the condition leaves out a group whose last dot
        // would reach the end of the text area.
        for (int i = from; i + 4 < to; i += kDotStep)
            for (int k = 0; k < 3; ++k) {
                const int v = i + 2 * k;
                if (row)
                    PatBlt(dc, v, at.y, 1, 1, DSTINVERT);
                else
                    PatBlt(dc, at.x, v, 1, 1, DSTINVERT);
            }
    }
    ReleaseDC(Handle(), dc);
}

// Ends the drag and applies it as a single FormatTableRows operation over all dragged rows.
// Returns true when that operation was performed, and false when the position did not change or no
// row could be read.
bool TDocForm::DropTable(WPARAM keys) {
    model::TDoc& doc = *Doc;
    TableDragState& drag = TableDrag;
    // The feedback has to go first: once the view is repainted, inverting again would draw a line
    // where none is left.
    if (drag.shown)
        DrawTableFeedback();
    SetFlags(DocFlag::DraggingTable, false);
    EndBorderDragMarks();
    if ((drag.current.x == drag.start.x && drag.current.y == drag.start.y) || drag.rows.empty())
        return false;
    editing::FormatTableRowsArguments arguments;
    arguments.tableParagraph = drag.rows.front();
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    // When the keys are refused, the pointer may already have passed a neighbour, because keys
    // held at the press lift its limits. Between neighbours at 1500 and 4000 the edge is brought
    // back into 1680 to 3820.
    if (drag.kind == 2 && drag.border != 7 && (shift || ctrl) && !KeysMayMoveMoreThanTheEdge(doc, drag.rows, drag.selectedSpans, drag.edge, ctrl)) {
        // Only the edge moves, and no nearer to its neighbours than a plain drag lets it.
        shift = ctrl = false;
        if (drag.leftEdge != INT32_MIN)
            drag.width = std::max(drag.width, drag.leftEdge + kMinCellTwips);
        if (drag.rightEdge != INT32_MAX)
            drag.width = std::min(drag.width, drag.rightEdge - kMinCellTwips);
    }
    // Used for moving the table and for column edges without Ctrl; resizing works with ratios, and
    // a row's bottom border with the height itself.
    const std::int32_t delta = drag.width - (drag.kind == 2 ? drag.edge : drag.startWidth);
    // The table's parts on the pages, before anything changes.
    const bool scaleHeights = drag.kind == 1 && drag.startHeight > 0 && drag.height != drag.startHeight && drag.table;
    const std::vector<layout::TBox*> tableParts =
        scaleHeights ? LaidTableParts(static_cast<const layout::TTableBox&>(*drag.table).CellIndex) : std::vector<layout::TBox*>{};
    for (std::size_t r = 0; r < drag.rows.size(); ++r) {
        const int p = drag.rows[r];
        model::TTableRow* row = doc.GetRowProps(p);
        if (!row)
            continue;
        // The changes go into a copy. The row itself stays as it was until the operation gets the
        // row and its new block together.
        model::TableRowRecord block = row->record;
        const int count = model::CellsOf(block);
        if (drag.kind == 0) {
            block.left += delta;
            // Cell edges are absolute positions and not widths, so each has to shift along with
            // the row's left.
            for (int i = 0; i < count; ++i)
                block.cells[i].right += delta;
        } else if (drag.kind == 1) {
            const double ratio = drag.startWidth > 0 ? static_cast<double>(drag.width) / drag.startWidth : 1.0;
            // Scaling is measured from the row's own left edge, which stays put: with left 100 and
            // right 2100, a ratio of 1.5 gives 100 + 3000 = 3100.
            for (int i = 0; i < count; ++i)
                block.cells[i].right = block.left + static_cast<std::int32_t>(std::lround((block.cells[i].right - block.left) * ratio));
            if (scaleHeights) {
                // The row's laid-out height in the same proportion as the table's, on every page
                // it spans, no share taller than its page.
                const std::int32_t height = ScaledRowHeight(LaidRowParts(tableParts, p),
                                                            static_cast<double>(drag.height) / drag.startHeight);
                // The sign of the stored height is kept and just its size replaced. A height of 0,
                // from a row not found in the layout, changes nothing.
                if (height > 0)
                    block.height = block.height < 0 ? -height : height;
            }
        } else if (drag.border == 7) {
            bool allMerged = count > 0;
            for (int i = 0; i < count; ++i)
                allMerged = allMerged && block.cells[i].merged;
            std::int32_t height = drag.height;
            // A row in which each cell is merged gets at least the minimum height, however far up
            // its border was dragged.
            if (allMerged)
                height = std::max(height, kMinCellTwips);
            // A negative height stays negative. A row with height 0 gets one only when its border
            // was dragged down; dragged up, it stays at 0.
            if (block.height < 0)
                block.height = -height;
            else if (block.height > 0 || drag.current.y > drag.start.y)
                block.height = height;
        } else {
            const std::int32_t edge = drag.edge;
            // The cells scaled with Ctrl: the whole row, or its selected cells.
            std::int32_t rowLeft = block.left, rowRight = count > 0 ? block.cells[count - 1].right : block.left;
            if (r < drag.selectedSpans.size())
                std::tie(rowLeft, rowRight) = drag.selectedSpans[r];
            if (ctrl) {
                // The cells left of the edge in proportion to land it, those right of it the other
                // way; none of them shrinks to nothing.
                const std::int32_t moved = std::clamp(drag.width, rowLeft + 1, rowRight - 1);
                const double leftRatio = static_cast<double>(moved - rowLeft) / (edge - rowLeft);
                const double rightRatio = static_cast<double>(rowRight - moved) / std::max(1, rowRight - edge);
                for (int i = 0; i < count; ++i) {
                    std::int32_t& right = block.cells[i].right;
                    // Edges outside the scaled extent stay, including the one that forms its left
                    // end.
                    if (right <= rowLeft || right > rowRight)
                        continue;
                    // In a row from 0 to 6000 with its edge moved from 2000 to 3000, the ratios
                    // are 1.5 and 0.75: an edge at 1000 goes to 1500, one at 4000 to 6000 - 1500 =
                    // 4500, and the end at 6000 stays.
                    if (right <= edge)
                        right = rowLeft + static_cast<std::int32_t>(std::lround((right - rowLeft) * leftRatio));
                    else
                        right = rowRight - static_cast<std::int32_t>(std::lround((rowRight - right) * rightRatio));
                }
            } else {
                // The row's left is stored apart from its cells and needs its own test. With edges
                // 0, 2000 and 4000 and the middle one moved by 500, a plain drag gives 0, 2500,
                // 4000 and narrows the next cell; Shift gives 0, 2500, 4500 and keeps that cell's
                // width.
                if (block.left == edge || (shift && block.left > edge))
                    block.left += delta;
                for (int i = 0; i < count; ++i)
                    if (block.cells[i].right == edge || (shift && block.cells[i].right > edge))
                        block.cells[i].right += delta;
            }
        }
        // Rows and blocks are matched by position, so both are added together, and a row skipped
        // above appears in neither.
        arguments.rows.push_back(row);
        arguments.blocks.push_back(block);
    }
    if (arguments.rows.empty())
        return false;
    doc.PerformOperation(editing::EditAction::FormatTableRows, &arguments);
    return true;
}

}  // namespace docwindow
