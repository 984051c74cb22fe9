#include "layout/TableLayout.h"

#include <algorithm>
#include <vector>

#include "layout/BoxWalk.h"
#include "layout/ParLines.h"

namespace layout {
namespace {

using model::CellSide::Bottom;
using model::CellSide::Left;
using model::CellSide::Right;
using model::CellSide::Top;
using model::DocPosition;
using model::DocRange;
using model::TTableRow;

// Whether a paragraph of range anchors floating shapes: its text is normalised first, which
// is what marks a paragraph as anchoring shapes.
bool AnchorsShapes(model::TDoc& doc, const DocRange& range) {
    for (int p = std::max(range.start.paragraph, 0); p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
        model::TPar& par = *doc.Paragraph(p);
        model::NormalizeParagraphStream(par);
        if (par.flags & model::ParFlag::AnchorsShapes)
            return true;
    }
    return false;
}

// The row-end box: its gap beyond the last cell's border, and its width while it is laid out.
constexpr std::int32_t kRowEndGap = 20;
constexpr std::int32_t kRowEndRoom = 1440;

// Cell i of row is part of a vertical merge that goes on in next.
bool MergeGoesOn(const TTableRow& row, int i, const TTableRow* next) {
    if (!next || !row.record.cells[i].merged)
        return false;
    for (int k = 0; k < next->CellCount(); ++k)
        if (IsCovered(next->record.cells[k]) && model::NearlyEqual(next->record.cells[k].right, row.record.cells[i].right))
            return true;
    return false;
}

// A merged cell shows its top border only in its first row, its bottom border only in the
// merge's last row.
std::int32_t TopBorderWidth(const TTableRow& row) {
    std::int32_t width = 0;
    for (int i = 0; i < row.CellCount(); ++i)
        if (!IsCovered(row.record.cells[i]))
            width = std::max(width, row.record.cells[i].borders[Top].width);
    return width;
}

std::int32_t BottomBorderWidth(const TTableRow& row, const TTableRow* next) {
    std::int32_t width = 0;
    for (int i = 0; i < row.CellCount(); ++i)
        if (!MergeGoesOn(row, i, next))
            width = std::max(width, row.record.cells[i].borders[Bottom].width);
    return width;
}

// The space between two rows is the widest border on their boundary; the table's first and
// last rows take their own outer borders.
std::int32_t SpaceBetween(const TTableRow* upper, const TTableRow* lower) {
    if (!upper)
        return lower ? TopBorderWidth(*lower) : 0;
    const std::int32_t below = BottomBorderWidth(*upper, lower);
    return lower ? std::max(below, TopBorderWidth(*lower)) : below;
}

std::int32_t Margin(const TTableRow& row, const model::TableCell& cell, int side) {
    return cell.margins[side] != model::kMarginFromRow ? cell.margins[side] : row.record.margins[side];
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

// How a cell of the part's first row starts.
enum class CellPlan { Fresh, Continue, Done };
struct CellStart {
    CellPlan plan = CellPlan::Fresh;
    DocPosition at{};
};

// The cells of the row starting at rowStart as the previous part left them; empty when the row
// starts afresh. Without the previous part, a start inside the row continues the cell holding
// it and counts the cells before it as done.
std::vector<CellStart> ContinuedCells(const model::TDoc& doc, const TTableBox* previous, const TTableRow& row,
                                      int rowStart, const DocPosition& start) {
    std::vector<CellStart> starts(row.CellCount());
    bool found = false, open = false;
    for (int i = 0; previous && i < previous->Count(); ++i) {
        const auto* cell = static_cast<const TCellBox*>(previous->SubBox(i));
        if (cell->Kind != BoxKind::Cell || (cell->BoxFlags & BoxFlag::RowEnd) ||
            cell->RowRange.start.paragraph != rowStart || cell->CellIndex < 0 || cell->CellIndex >= row.CellCount())
            continue;
        found = true;
        const bool complete = (cell->BoxFlags & BoxFlag::CellComplete) != 0;
        open = open || !complete;
        starts[cell->CellIndex] = CellStart{complete ? CellPlan::Done : CellPlan::Continue, cell->Rest};
    }
    if (found)
        return open ? starts : std::vector<CellStart>{};
    if (start.paragraph == rowStart && start.offset == 0)
        return {};
    for (int i = 0; i < row.CellCount(); ++i) {
        DocRange cell{};
        doc.GetNthCellRange(rowStart, i, cell);
        if (model::ComparePositions(cell.end, start) <= 0)
            starts[i].plan = CellPlan::Done;
        else if (model::ComparePositions(cell.start, start) <= 0)
            starts[i] = CellStart{CellPlan::Continue, start};
    }
    return starts;
}

// A vertical merge laid out in its first row whose box grows over the rows it covers.
struct OpenMerge {
    TCellBox* box;
    std::int32_t contentBottom;
    bool closing = false;
};

struct TablePart {
    model::TDoc& doc;
    TTableBox& table;
    const std::vector<TTableRow*>& rows;
    std::vector<OpenMerge> merges;
};

struct RowOutcome {
    bool textComplete = true;
    bool fits = true;
    bool placedAny = false;
    bool merged = false;
    std::int32_t bottom = 0;
    DocPosition rest{};  // the first unfinished cell's text
};

int RowIndex(const std::vector<TTableRow*>& rows, const TTableRow* row) {
    const auto it = std::find(rows.begin(), rows.end(), row);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// A box after the row's last cell holding the row-end paragraph, as wide as its mark.
void LayRowEnd(TablePart& part, TTableRow& row, const DocRange& rowRange, std::int32_t top, std::int32_t bottom) {
    const model::TableCell& last = row.record.cells[row.CellCount() - 1];
    auto* end = static_cast<TCellBox*>(AddLayoutBox(part.table, BoxKind::Cell));
    end->BoxFlags = BoxFlag::Cell | BoxFlag::PageArea | BoxFlag::RowEnd;
    end->AreaKind = part.table.AreaKind;
    end->CellIndex = -1;
    end->Row = &row;
    end->RowRange = rowRange;
    const int mark = rowRange.end.paragraph;
    end->CellRange = DocRange{{mark, 0, 0, 0}, {mark + 1, 0, 0, 0}};
    end->Insets.left = last.borders[Right].width / 2 + kRowEndGap;
    const std::int32_t left = part.table.Insets.left + last.right;
    end->Bounds = RECT{left, top, left + end->Insets.left + kRowEndRoom, top};
    DocRange range = end->CellRange;
    // The mark never makes the row too tall for its page.
    part.doc.PushFlag(5);
    LayoutBox(*end, range);
    part.doc.PopFlag();
    end->Rest = range.start;
    if (RangeEmpty(range))
        end->BoxFlags |= BoxFlag::CellComplete;
    const model::TPar& par = *part.doc.Paragraph(mark);
    const TLine* line = par.LineCount() > 0 ? LineAt(par, 0) : nullptr;
    if (line && line->Box && IsBoxInside(line->Box, end)) {
        const std::int32_t markRight = LayoutToTwips(line->X(line->CharCount));
        end->Bounds.right = left + markRight * 11 / 10 + end->Insets.left + end->Insets.right;
    }
    end->Bounds.bottom = std::max(end->Bounds.bottom, bottom);
}

// Lays row k of the table, whose first paragraph is rowStart, at y.
RowOutcome LayRow(TablePart& part, int k, int rowStart, std::int32_t y, bool firstRow, const std::vector<CellStart>& starts) {
    TTableRow& row = *part.rows[k];
    const TTableRow* previous = k > 0 ? part.rows[k - 1] : nullptr;
    const TTableRow* next = k + 1 < static_cast<int>(part.rows.size()) ? part.rows[k + 1] : nullptr;
    const std::int32_t above = SpaceBetween(previous, &row), below = SpaceBetween(&row, next);
    RowOutcome out;
    out.bottom = y;
    DocRange rowRange{};
    part.doc.GetRowRange(rowStart, rowRange);
    std::vector<TCellBox*> cells;
    std::vector<OpenMerge> opened;
    bool restSet = false;
    for (int i = 0; i < row.CellCount(); ++i) {
        model::TableCell& props = row.record.cells[i];
        const CellStart start = i < static_cast<int>(starts.size()) ? starts[i] : CellStart{};
        OpenMerge* merge = nullptr;
        if (IsCovered(props))
            for (OpenMerge& m : part.merges)
                if (model::NearlyEqual(m.box->CellProps->right, props.right))
                    merge = &m;  // part.merges does not grow before the row's end
        auto* cell = static_cast<TCellBox*>(AddLayoutBox(part.table, BoxKind::Cell));
        cell->BoxFlags = BoxFlag::Cell | BoxFlag::PageArea;
        if (start.plan == CellPlan::Fresh)
            cell->BoxFlags |= BoxFlag::CellStartsHere;
        if (firstRow)
            cell->BoxFlags |= BoxFlag::FirstRowCell;
        if (merge)
            cell->BoxFlags |= BoxFlag::CoveredCell;  // laid out, never drawn or hit
        cell->AreaKind = part.table.AreaKind;
        cell->CellIndex = i;
        cell->CellProps = &props;
        cell->Row = &row;
        cell->RowRange = rowRange;
        part.doc.GetNthCellRange(rowStart, i, cell->CellRange);
        const bool goesOn = MergeGoesOn(row, i, next);
        const std::int32_t top = IsCovered(props) ? 0 : above / 2, bottom = goesOn ? 0 : below / 2;
        cell->Insets = RECT{std::max(Margin(row, props, Left), props.borders[Left].width / 2), Margin(row, props, Top) + top,
                            std::max(Margin(row, props, Right), props.borders[Right].width / 2), Margin(row, props, Bottom) + bottom};
        cell->Bounds = RECT{part.table.Insets.left + row.CellLeft(i), y, part.table.Insets.left + props.right,
                            y + cell->Insets.top + cell->Insets.bottom};
        DocRange range = cell->CellRange;
        if (start.plan == CellPlan::Continue)
            range.start = start.at;
        if (start.plan != CellPlan::Done) {
            const DocPosition before = range.start;
            // A floating shape anchored in the cell asks for its text to be laid out again
            // around it, in passes of the cell's own.
            if (AnchorsShapes(part.doc, range))
                LayoutBoxInPasses(*cell, range);
            else
                LayoutBox(*cell, range);
            out.placedAny = out.placedAny || model::ComparePositions(before, range.start) != 0;
        } else {
            range.start = range.end;
        }
        cell->Rest = range.start;
        if (RangeEmpty(range)) {
            cell->BoxFlags |= BoxFlag::CellComplete;
        } else {
            out.textComplete = false;
            if (!restSet)
                out.rest = range.start, restSet = true;
        }
        if (props.merged)
            out.merged = true;
        if (merge) {
            merge->closing = !goesOn;
        } else if (props.mergeStart && goesOn) {
            // Its text may reach down over the rows it covers: those give it its height.
            opened.push_back(OpenMerge{cell, cell->Bounds.bottom});
            continue;
        } else {
            out.bottom = std::max(out.bottom, cell->Bounds.bottom);
        }
        cells.push_back(cell);
    }
    for (const OpenMerge& m : part.merges)
        if (m.closing)
            out.bottom = std::max(out.bottom, m.contentBottom);
    const std::int32_t height = row.record.height;
    if (height > 0)
        out.bottom = std::max(out.bottom, y + height);
    else if (height < 0)
        out.bottom = y - height;
    for (TCellBox* cell : cells) {
        std::int32_t granted = 0;
        if (cell->Bounds.bottom < out.bottom && !GrowBox(&part.table, cell, out.bottom - cell->Bounds.bottom, false, granted))
            out.fits = false;
        cell->Bounds.bottom = out.bottom;
        AlignCell(*cell);
    }
    for (const OpenMerge& m : part.merges) {
        if (!m.closing)
            continue;
        m.box->Bounds.bottom = std::max(m.contentBottom, out.bottom);
        AlignCell(*m.box);
    }
    std::erase_if(part.merges, [](const OpenMerge& m) { return m.closing; });
    part.merges.insert(part.merges.end(), opened.begin(), opened.end());
    // The row-end mark goes with the part in which the row's text ends.
    if (out.textComplete && row.CellCount() > 0)
        LayRowEnd(part, row, rowRange, y, out.bottom);
    return out;
}

// Whether the text of a row that did not fit would have fitted inside the row's at-least height:
// then the row's height is all padding past its text, and the row keeps together rather than
// leaving its last lines alone on the next page. Counts the text each cell placed here and the
// lines still to come in it (formatted at the cell's width where they are not yet).
bool TextFitsRowHeight(const TTableBox& table, const TTableRow& row) {
    const std::int32_t height = row.record.height;
    if (height <= 0)
        return false;
    for (int i = 0; i < table.Count(); ++i) {
        const auto* cell = static_cast<const TCellBox*>(table.SubBox(i));
        if (cell->Kind != BoxKind::Cell || cell->Row != &row || (cell->BoxFlags & (BoxFlag::RowEnd | BoxFlag::CoveredCell)))
            continue;
        if (!(cell->BoxFlags & BoxFlag::CellStartsHere))
            return false;  // a row already split keeps splitting
        // The cell's margins count, the halves of the borders on the row's edges do not: they
        // stand on the boundary, not inside the height.
        // Only the content: a middle or bottom alignment has already pushed it down.
        std::int64_t text = cell->SubBoxesHeight();
        if (cell->CellProps)
            text += Margin(row, *cell->CellProps, Top) + Margin(row, *cell->CellProps, Bottom);
        if (!(cell->BoxFlags & BoxFlag::CellComplete)) {
            model::TDoc& doc = *cell->Doc;
            const std::int32_t width = std::max(1, static_cast<std::int32_t>(cell->Width() - cell->Insets.left - cell->Insets.right));
            for (int p = cell->Rest.paragraph; p <= cell->CellRange.end.paragraph && p < doc.ParagraphCount(); ++p) {
                model::TPar& par = *doc.Paragraph(p);
                if (par.LineCount() == 0)
                    FormatParagraphLines(par, 0, width, nullptr);
                for (int l = 0; l < par.LineCount(); ++l) {
                    const TLine* line = LineAt(par, l);
                    // Lines of the paragraph the cell stopped in that were placed here are counted above.
                    if (line && !(p == cell->Rest.paragraph && line->CharOffset < cell->Rest.offset))
                        text += line->Height;
                }
                if (text > height)
                    return false;
            }
        }
        if (text > height)
            return false;
    }
    return true;
}

// A continued part keeps room at its top for the header rows the painter repeats from the
// table's first part.
void ReserveHeaderRows(const model::TDoc& doc, TTableBox& table, int tableStart, int rowStart, const TPage* page) {
    int headerRows = 0, last = -1;
    for (int p = tableStart; p < rowStart;) {
        const TTableRow* row = doc.GetRowProps(p);
        if (!row || !row->record.headerRow)
            break;
        DocRange range{};
        doc.GetRowRange(p, range);
        ++headerRows;
        last = range.end.paragraph;
        p = last + 1;
    }
    if (headerRows == 0 || !page)
        return;
    const TTableBox* first = nullptr;
    for (int n = 0; n < doc.pages.Count() && !first; ++n)
        if (auto* earlier = doc.pages.GetAs<TPage>(n); earlier && earlier != page)
            if (const TTableBox* part = FindTablePartBox(*earlier, tableStart, false))
                first = (part->BoxFlags & BoxFlag::TableStarts) ? part : nullptr;
    if (!first)
        return;
    std::int32_t top = kUnlimitedBottom, bottom = 0;
    for (int i = 0; i < first->Count(); ++i) {
        const auto* cell = static_cast<const TCellBox*>(first->SubBox(i));
        if (cell->Kind != BoxKind::Cell || cell->CellRange.start.paragraph > last)
            continue;
        top = std::min(top, cell->Bounds.top);
        bottom = std::max(bottom, cell->Bounds.bottom);
    }
    if (bottom <= top)
        return;
    table.HeaderRows = headerRows;
    table.HeaderHeight = bottom - top;
    table.LastHeaderPar = last;
}

// Moves the part's cells for the table's alignment (row record: 0 left, 1 centre, 2 right).
void AlignTable(TBox& box, TTableBox& table, const std::vector<TTableRow*>& rows) {
    std::int32_t leftmost = rows[0]->record.left, rightmost = leftmost;
    for (const TTableRow* row : rows) {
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

TTableBox* FindTablePartBox(TBox& box, int tableStart, bool last) {
    TTableBox* found = nullptr;
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        if (sub->Kind == BoxKind::Table && static_cast<TTableBox*>(sub)->CellIndex == tableStart) {
            found = static_cast<TTableBox*>(sub);
        } else if (TTableBox* inner = FindTablePartBox(*sub, tableStart, last)) {
            found = inner;
        }
        if (found && !last)
            return found;
    }
    return found;
}

TTableBox* PreviousTablePart(const TPage& page, int tableStart) {
    if (!page.Doc)
        return nullptr;
    const TList& pages = page.Doc->pages;
    for (int n = std::min(page.PageNumber, pages.Count()) - 1; n >= 0; --n) {
        auto* earlier = pages.GetAs<TPage>(n);
        if (!earlier || earlier == &page)
            continue;
        if (TTableBox* part = FindTablePartBox(*earlier, tableStart, true))
            return part;
        if (CountLinesInAreas(*earlier, kMainTextMask) > 0)
            return nullptr;
    }
    return nullptr;
}

bool RowKeepsWithNext(const model::TDoc& document, int rowParagraph) {
    const TTableRow* row = document.GetRowProps(rowParagraph);
    if (!row)
        return false;
    if (row->record.headerRow)
        return true;
    DocRange range{};
    document.GetRowRange(rowParagraph, range);
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
        if (model::GetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::KeepWithNext))
            return true;
    return false;
}

int LayoutTable(TBox& box, DocRange& range) {
    model::TDoc& doc = *box.Doc;
    const int first = range.start.paragraph;
    std::vector<TTableRow*> rows;
    DocRange tableRange{};
    doc.GetTableRows(first, rows, tableRange);
    if (rows.empty()) {
        range.start = DocPosition{first + 1, 0, 0, 0};
        return 0;
    }
    const int tableStart = tableRange.start.paragraph;
    TPage* page = PageOfBox(box);
    const bool pageLayout = doc.viewMode == 0;
    const int tableCheck = SaveCheckpointAt(page);
    const bool atTop = IsBoxAtPageTop(box);
    const bool edgesMissing = std::any_of(rows.begin(), rows.end(), [](const TTableRow* row) {
        return row->CellCount() > 0 && row->record.cells[0].right == model::kEdgeNotComputed;
    });
    if (edgesMissing)
        model::ResolveRowEdges(rows, AvailableWidth(box, nullptr), false);

    DocRange startRow{};
    doc.GetRowRange(first, startRow);
    std::vector<CellStart> starts;
    if (const TTableRow* row = doc.GetRowProps(first)) {
        // A header or footer is laid out afresh on every page: it never continues a part.
        const bool continues = page && box.AreaKind != AreaKind::HeaderFooter;
        starts = ContinuedCells(doc, continues ? PreviousTablePart(*page, tableStart) : nullptr, *row,
                                startRow.start.paragraph, range.start);
    }

    std::int32_t top = box.Insets.top;
    for (int i = 0; i < box.Count(); ++i)
        top = std::max(top, box.SubBox(i)->Bounds.bottom);
    auto* table = static_cast<TTableBox*>(AddLayoutBox(box, BoxKind::Table));
    const bool startsTable = starts.empty() && first == tableStart && range.start.offset == 0;
    table->BoxFlags = BoxFlag::Table;
    if (startsTable)
        table->BoxFlags |= BoxFlag::TableStarts;
    table->AreaKind = box.AreaKind;
    table->CellIndex = tableStart;
    table->Bounds = RECT{0, top, box.Width(), top};
    table->Insets.left = box.Insets.left;
    table->Insets.right = box.Insets.right;
    if (!startsTable)
        ReserveHeaderRows(doc, *table, tableStart, startRow.start.paragraph, page);

    TablePart part{doc, *table, rows, {}};
    std::int32_t y = table->HeaderHeight;
    int placedRows = 0;
    bool stopped = false;
    // Rows that keep with the next one are taken back with the row that does not fit.
    int keepCheck = -1, keepRows = 0;
    std::int32_t keepInset = 0;
    DocPosition keepStart{};
    std::vector<OpenMerge> keepMerges;
    while (!RangeEmpty(range) && doc.IsInTable(range.start.paragraph)) {
        DocRange rowRange{};
        doc.GetRowRange(range.start.paragraph, rowRange);
        const int rowStart = rowRange.start.paragraph;
        const int k = RowIndex(rows, doc.GetRowProps(rowStart));
        if (k < 0)
            break;
        int rowCheck = SaveCheckpointAt(page);
        // Checkpoints keep neither: a rollback releases later boxes, and moving below shapes
        // widens the top inset.
        const std::vector<OpenMerge> mergesBefore = part.merges;
        const std::int32_t insetBefore = table->Insets.top;
        RowOutcome row = LayRow(part, k, rowStart, y, placedRows == 0, starts);
        if (placedRows == 0 && table->HeaderRows > 0 && atTop && !row.textComplete &&
            (!row.placedAny || 2 * table->HeaderHeight > row.bottom)) {
            // Header rows taking most of a page would leave the rows after them a few lines a
            // page: they are not repeated on this page.
            RollBackToCheckpoint(page, rowCheck);
            part.merges = mergesBefore;
            table->Insets.top = insetBefore;
            table->ClearHeaderRows();
            y = 0;
            rowCheck = SaveCheckpointAt(page);
            row = LayRow(part, k, rowStart, y, true, starts);
        }
        starts.clear();
        if (!row.textComplete || !row.fits) {
            const bool firstAtTop = placedRows == 0 && atTop;
            const bool splits = pageLayout && !rows[k]->record.cannotSplit && row.placedAny && !row.textComplete &&
                                !TextFitsRowHeight(*table, *rows[k]);
            if (!firstAtTop && !splits && !(row.merged && row.placedAny)) {
                // The row moves whole, with the rows that keep with it unless they start the page.
                RollBackToCheckpoint(page, rowCheck);
                part.merges = mergesBefore;
                table->Insets.top = insetBefore;
                if (keepCheck >= 0 && !(keepRows == 0 && atTop)) {
                    RollBackToCheckpoint(page, keepCheck);
                    part.merges = keepMerges;
                    table->Insets.top = keepInset;
                    range.start = keepStart;
                    placedRows = keepRows;
                }
                stopped = true;
                break;
            }
            if (!row.textComplete) {
                // The row's cells go on in the next part.
                range.start = row.rest;
                ++placedRows;
                stopped = true;
                break;
            }
        }
        y = row.bottom;
        if (RowKeepsWithNext(doc, rowStart)) {
            if (keepCheck < 0)
                keepCheck = rowCheck, keepRows = placedRows, keepStart = range.start, keepMerges = mergesBefore,
                keepInset = insetBefore;
        } else {
            DropCheckpointsTo(page, keepCheck >= 0 ? keepCheck : rowCheck);
            keepCheck = -1;
        }
        ++placedRows;
        range.start = DocPosition{rowRange.end.paragraph + 1, 0, 0, 0};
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
    // Merges cut off by the part's end reach down to its last row.
    for (OpenMerge& m : part.merges) {
        m.box->Bounds.bottom = std::max(m.contentBottom, y);
        AlignCell(*m.box);
    }
    if (table->HeaderRows > 0 && page)
        page->BoxFlags |= BoxFlag::RepeatsHeaderRows;
    for (int i = 0; i < table->Count() && table->Insets.top != 0; ++i) {
        table->SubBox(i)->Bounds.top += table->Insets.top;
        table->SubBox(i)->Bounds.bottom += table->Insets.top;
    }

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

// --- measures of laid-out rows and cells ----------------------------------------------------

namespace {

// What a cell's text takes: its insets, its lines and its nested tables, however aligned.
std::int32_t CellContentHeight(const TBox& cell) {
    std::int64_t height = static_cast<std::int64_t>(cell.Insets.top) + cell.Insets.bottom;
    for (int i = 0; i < cell.LineCount(); ++i)
        if (const TLine* line = cell.LineAt(i))
            height += line->Height;
    for (int i = 0; i < cell.Count(); ++i)
        height += cell.SubBox(i)->Height();
    return static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
}

// Every drawn cell box of the page trees, depth first, with the table part holding it.
template <typename Visit>
void ForEachCellBox(TBox& box, const Visit& visit) {
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        if (!sub)
            continue;
        if (sub->Kind == BoxKind::Cell && !(sub->BoxFlags & (BoxFlag::CoveredCell | BoxFlag::RowEnd)))
            visit(static_cast<TCellBox&>(*sub), &box);
        ForEachCellBox(*sub, visit);
    }
}

template <typename Visit>
void ForEachLaidOutCell(model::TDoc& document, const Visit& visit) {
    for (int p = 0; p < document.pages.Count(); ++p)
        if (TBox* page = document.pages.GetAs<TBox>(p))
            ForEachCellBox(*page, visit);
}

}  // namespace

std::vector<LaidOutRow> MeasureLaidOutRows(model::TDoc& document, const std::vector<int>& rowParagraphs) {
    std::vector<LaidOutRow> rows(rowParagraphs.size());
    // Per row, its parts in the order met: the table box and the part's tallest box and content.
    struct Part {
        const TBox* table;
        std::int32_t height, content;
    };
    std::vector<std::vector<Part>> parts(rowParagraphs.size());
    ForEachLaidOutCell(document, [&](TCellBox& cell, const TBox* table) {
        const auto it = std::find(rowParagraphs.begin(), rowParagraphs.end(), cell.RowRange.start.paragraph);
        if (it == rowParagraphs.end())
            return;
        std::vector<Part>& mine = parts[static_cast<std::size_t>(it - rowParagraphs.begin())];
        auto part = std::find_if(mine.begin(), mine.end(), [&](const Part& p) { return p.table == table; });
        if (part == mine.end())
            part = mine.insert(mine.end(), Part{table, 0, 0});
        part->height = std::max(part->height, cell.Height());
        part->content = std::max(part->content, CellContentHeight(cell));
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::int64_t height = 0, content = 0;
        for (const Part& part : parts[i]) {
            height += part.height;
            content += part.content;
        }
        rows[i].height = static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
        rows[i].content = static_cast<std::int32_t>(std::min<std::int64_t>(content, INT32_MAX));
        rows[i].parts = static_cast<int>(parts[i].size());
    }
    return rows;
}

std::int32_t LaidOutCellHeight(model::TDoc& document, int cellParagraph) {
    std::int32_t height = 0;
    bool found = false;
    ForEachLaidOutCell(document, [&](TCellBox& cell, const TBox*) {
        if (!found && cell.CellRange.start.paragraph == cellParagraph) {
            height = cell.Height();
            found = true;
        }
    });
    return height;
}

}  // namespace layout
