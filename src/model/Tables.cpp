/*
 * Finds, lays out, creates and repairs tables that are stored as runs of in-table paragraphs. A
 * cell closes with a cell-end mark, and a row closes with a row-end paragraph whose tag holds the
 * handle of a record with edges, borders and merge state. Queries walk outward from a paragraph to
 * its cell, row or table, and the rows found for a table are cached in the document.
 * ResolveRowEdges gives the records their edges, InsertTable writes paragraphs from a prepared
 * plan, and NormalizeTable brings records and merges back into agreement.
 */
#include "model/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "model/CursorFormat.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// NormalizeTable pushes this flag and the next one around its changes and takes both off with one
// PopFlags(2), so the number popped has to follow the number pushed.
constexpr int kTemporaryFlagA = 144;
constexpr int kTemporaryFlagB = 148;

bool IsCellOrRowEnd(std::uint8_t code) { return code == CharCode::CellEnd || code == CharCode::RowEnd; }

// Code of the paragraph's final character, which is where a cell-end mark stands. An empty
// paragraph gives 0.
std::uint8_t LastCode(const TDoc& doc, int par) {
    const TPar* p = doc.Paragraph(par);
    return p->Length() > 0 ? p->PlainText().Data()[p->Length() - 1] : 0;
}

std::uint8_t FirstCode(const TDoc& doc, int par) {
    const TPar* p = doc.Paragraph(par);
    return p->Length() > 0 ? p->PlainText().Data()[0] : 0;
}

// Reads the row handle from the paragraph's row-end tag. The result is 0 when no such tag with a
// handle is met, and callers pass it on to TableRowFromHandle and test the pointer they get back.
std::uint32_t RowHandleOf(const TPar& paragraph) {
    std::uint32_t handle = 0;
    ForEachParagraphTag(paragraph, [&](int, int, int type, std::uint32_t value) {
        if (type == TagType::RowEnd)
            handle = value;
        return handle == 0;
    });
    return handle;
}

// The row-end paragraphs of the table holding par, in order.
std::vector<int> RowEndParagraphs(const TDoc& doc, const DocRange& table) {
    std::vector<int> ends;
    for (int i = table.start.paragraph; i <= table.end.paragraph; ++i)
        if (doc.IsRowEndParagraph(i))
            ends.push_back(i);
    return ends;
}

// The cell index of the cell in row whose right edge is nearly x, or -1.
int CellAtEdge(const TTableRow& row, std::int32_t x) {
    for (int i = 0; i < row.CellCount(); ++i)
        if (NearlyEqual(row.record.cells[i].right, x))
            return i;
    return -1;
}

// Which template row (or cell) a new row (or cell) copies: the first for the first, the last
// for the last, otherwise the one at the same index short of the last.
int TemplateIndex(int index, int count, int templateCount) {
    // With 5 new rows and a template of 3, indexes 0 to 4 copy template rows 0, 1, 1, 1, 2, so the
    // first and last keep their own look. With a one-row template the max() turns the negative
    // bound into 0. The template count must be at least 1.
    if (index == 0)
        return 0;
    if (index == count - 1)
        return templateCount - 1;
    return std::max(0, std::min(index, templateCount - 2));
}

// Copies the look of a template row into a row that already has its cell count. The count and the
// right edges of the cells stay as they were, since the template may have a different number of
// columns. Row shading is not taken over either.
void TakeFromTemplate(TableRowRecord& row, const std::vector<TableRowRecord>& templ, int r, int rows) {
    const TableRowRecord& from = templ[static_cast<std::size_t>(TemplateIndex(r, rows, static_cast<int>(templ.size())))];
    row.alignment = from.alignment;
    row.left = from.left;
    row.preferredWidth = from.preferredWidth;
    row.cannotSplit = from.cannotSplit;
    row.headerRow = from.headerRow;
    row.height = from.height;
    std::memcpy(row.margins, from.margins, sizeof(row.margins));
    const int fromCells = CellsOf(from);
    if (fromCells == 0)
        return;
    const int cells = row.cellCount;
    for (int c = 0; c < cells; ++c) {
        const TableCell& src = from.cells[TemplateIndex(c, cells, fromCells)];
        TableCell& dst = row.cells[c];
        std::memcpy(dst.margins, src.margins, sizeof(dst.margins));
        dst.verticalAlign = src.verticalAlign;
        std::memcpy(dst.borders, src.borders, sizeof(dst.borders));
        dst.shading = src.shading;
        dst.patternColor = src.patternColor;
        dst.shadingPercent = src.shadingPercent;
        // Merge marks are cleared because they tie a cell to particular neighbours above and
        // below, and the new rows do not line up with those of the template.
        dst.mergeStart = dst.merged = 0;
    }
}

// The template formats of new cell (r, c), or null.
const TemplateCellFormat* TemplateFormatOf(const TableTemplate& templ, int r, int rows, int c, int cells) {
    if (templ.rows.empty())
        return nullptr;
    const TableRowRecord& row = templ.rows[static_cast<std::size_t>(TemplateIndex(r, rows, static_cast<int>(templ.rows.size())))];
    const int count = CellsOf(row);
    if (count == 0)
        return nullptr;
    // LoadDefaultTableTemplate stores the format number in parFormatRef, counted from 1, so 0
    // means the cell has no formats. The upper bound keeps a number larger than the list from
    // being used as an index.
    const std::uint32_t slot = row.cells[TemplateIndex(c, cells, count)].parFormatRef;
    return slot >= 1 && slot <= templ.formats.size() ? &templ.formats[slot - 1] : nullptr;
}

DefaultTableTemplateLoader templateLoader = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------

int TTableRow::CellCount() const { return CellsOf(record); }

// Blends the pattern colour over the fill, one 8-bit channel at a time, with percent in units
// where 10000 is solid pattern. Without a pattern the fill is returned as it is, so the result may
// still be kAutoColor. With a pattern, an automatic or unset fill counts as white and such a
// pattern colour as black.
COLORREF ShadingColor(COLORREF fill, COLORREF pattern, std::int32_t percent) {
    if (!HasShadingPattern(percent))
        return fill;
    const COLORREF back = fill == kAutoColor || fill == kUnsetColor ? 0xFFFFFFu : fill;
    const COLORREF front = pattern == kAutoColor || pattern == kUnsetColor ? 0u : pattern;
    COLORREF mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::int32_t b = static_cast<std::int32_t>((back >> shift) & 0xFF);
        const std::int32_t f = static_cast<std::int32_t>((front >> shift) & 0xFF);
        // The 5000 takes the sign of the difference because integer division cuts toward zero, so
        // both directions round to nearest. From 255 to 0 at 2500: (-637500 - 5000) / 10000 is
        // -64, which gives 191.
        const std::int32_t channel = b + ((f - b) * percent + (f >= b ? 5000 : -5000)) / 10000;
        mixed |= static_cast<COLORREF>(channel) << shift;
    }
    return mixed;
}

COLORREF CellFillColor(const TableRowRecord& row, const TableCell& cell) {
    const COLORREF own = ShadingColor(cell.shading, cell.patternColor, cell.shadingPercent);
    // The row's shading shows through only where the cell's own result is automatic. A cell with a
    // pattern has a mixed colour and so hides the row.
    return own != kAutoColor ? own : ShadingColor(row.shading, row.patternColor, row.shadingPercent);
}

void SetCellShading(TableCell& cell, COLORREF fill) {
    cell.shading = fill;
    cell.shadingPercent = 0;
}

// Pushes the row's fill down into the cells that have none, then clears it on the row. By the rule
// in CellFillColor the cells look the same afterwards, but one of them can now be changed without
// the row's fill coming back underneath. A row without fill or pattern is left untouched.
void MoveRowFillIntoCells(TableRowRecord& row) {
    if (row.shading == kAutoColor && !HasShadingPattern(row.shadingPercent))
        return;
    const int cells = std::clamp(row.cellCount, 0, kMaxTableCells);
    for (int k = 0; k < cells; ++k) {
        TableCell& cell = row.cells[k];
        if (cell.shading == kAutoColor && !HasShadingPattern(cell.shadingPercent)) {
            cell.shading = row.shading;
            cell.patternColor = row.patternColor;
            cell.shadingPercent = row.shadingPercent;
        }
    }
    row.shading = kAutoColor;
    row.shadingPercent = 0;
}

// Cells store only their right edge, so the left edge of a cell is the right edge of the one
// before it, and cell 0 starts at the row's own left. Moving one right edge therefore moves the
// start of the next cell as well.
std::int32_t TTableRow::CellLeft(int i) const { return i <= 0 ? record.left : record.cells[i - 1].right; }

std::uint32_t CreateTableRow(const TableRowRecord& record) {
    auto row = std::make_unique<TTableRow>(record);
    // The object is given up by the unique_ptr only once a handle exists for it. If registration
    // returns 0, the row is deleted on return and the caller gets 0. After success the row lives
    // until FreeTableRow is called with the handle.
    const std::uint32_t handle = RegisterModelObject(ModelObjectKind::Row, row.get());
    if (handle)
        row.release();
    return handle;
}

TTableRow* TableRowFromHandle(std::uint32_t handle) {
    return LookupModelObjectAs<TTableRow>(handle, ModelObjectKind::Row);
}

void FreeTableRow(std::uint32_t handle) {
    TTableRow* row = TableRowFromHandle(handle);
    if (!row)
        return;
    // The handle is taken out of the registry before the delete, so a later lookup cannot reach a
    // deleted row.
    UnregisterModelObject(handle);
    delete row;
}

// Fills a record from scratch, whatever it held before. Cell count is held between 1 and
// kMaxTableCells, and cells beyond it stay zero.
void InitNewRowRecord(TableRowRecord& record, int cellCount) {
    std::memset(&record, 0, sizeof(record));
    // Preferred width is a share of the available width in which 5000 is all of it, as
    // ResolveRowEdges divides by 5000.
    record.preferredWidth = 5000;
    record.margins[CellSide::Left] = 108;
    record.margins[CellSide::Right] = 108;
    record.shading = kAutoColor;
    record.cellCount = std::clamp(cellCount, 1, kMaxTableCells);
    for (int c = 0; c < record.cellCount; ++c) {
        TableCell& cell = record.cells[c];
        // This marker makes ResolveRowEdges share the width out evenly among the cells at the next
        // layout. Leaving it at zero would pass for a real edge.
        cell.right = kEdgeNotComputed;
        for (auto& margin : cell.margins)
            margin = kMarginFromRow;
        for (Border& border : cell.borders) {
            border = Border{};
            border.width = 10;
            border.style = kBorderSingle;
            border.color = kAutoColor;
        }
        cell.shading = kAutoColor;
    }
}

void SetDefaultTableTemplateLoader(DefaultTableTemplateLoader loader) { templateLoader = loader; }
QUILLORA_SERVICE_PORT(SetDefaultTableTemplateLoader, templateLoader != nullptr);

void TakeDefaultTableRow(TableRowRecord& row, const std::vector<TableRowRecord>& templ, int r, int rows) {
    if (templ.empty())
        return;
    TakeFromTemplate(row, templ, r, rows);
    // TakeFromTemplate copied these three from the matching template row. They are set again from
    // the first template row so that all rows agree on alignment, left edge and width.
    row.alignment = templ.front().alignment;
    row.left = templ.front().left;
    row.preferredWidth = templ.front().preferredWidth;
}

// Runs the installed loader and numbers the cells of all template rows in reading order. Without a
// loader, or when it fails, the result is an empty template, and callers then go on with plain
// rows.
TableTemplate LoadDefaultTableTemplate(bool withFormats) {
    TableTemplate templ;
    if (!templateLoader || !templateLoader(templ)) {
        // A loader that fails may already have filled in part of the template, so it is emptied
        // before it is returned.
        templ = TableTemplate{};
        return templ;
    }
    std::size_t slot = 0;
    for (TableRowRecord& row : templ.rows) {
        for (int c = 0; c < CellsOf(row); ++c) {
            // The number goes up for each cell even when no reference is stored, because it has to
            // stay in step with the cell's place in templ.formats. The first cell of the second
            // row in a 3-column template gets 4.
            ++slot;
            // A reference only where the loader supplied the formats.
            const auto ref = withFormats && slot <= templ.formats.size() ? static_cast<std::uint32_t>(slot) : 0u;
            row.cells[c].parFormatRef = row.cells[c].charFormatRef = ref;
        }
    }
    if (!withFormats)
        templ.formats.clear();
    return templ;
}

// Edges up to 3 units apart count as the same. The subtraction is done in 64 bits so that extreme
// edge values cannot overflow.
bool NearlyEqual(std::int32_t a, std::int32_t b) { return std::llabs(std::int64_t{a} - b) < 4; }

// Returns the signed distance with the same tolerance as NearlyEqual, so band tests can compare
// with 0: 2003 against 2000 gives 0, and 2004 against 2000 gives 4.
std::int32_t DiffBeyondTolerance(std::int32_t a, std::int32_t b) {
    const std::int64_t d = std::int64_t{a} - b;
    return std::llabs(d) > 3 ? static_cast<std::int32_t>(d) : 0;
}

// Searches from the right, so of several edges within tolerance the rightmost wins. The result is
// also 0 when no edge is near, which a caller cannot tell from a match on the first edge.
int EdgeIndex(std::int32_t x, const std::vector<std::int32_t>& edges) {
    for (int i = static_cast<int>(edges.size()) - 1; i >= 0; --i)
        if (NearlyEqual(edges[static_cast<std::size_t>(i)], x))
            return i;
    return 0;
}

std::int32_t SnapToEdge(std::int32_t x, const std::vector<std::int32_t>& edges) {
    for (auto it = edges.rbegin(); it != edges.rend(); ++it)
        if (NearlyEqual(*it, x))
            return *it;
    return x;
}

// For each cell, gives the number of rows it covers, in the same shape as the rows: 1 for a cell
// that starts no merge. A merge is followed down for as long as the next row has a covered cell
// with nearly the same right edge, whatever its index. heightColumn becomes true when a row in
// which a merge starts has a height set.
std::vector<std::vector<int>> VerticalMergeSpans(const std::vector<TTableRow*>& rows, bool& heightColumn) {
    std::vector<std::vector<int>> spans(rows.size());
    heightColumn = false;
    for (std::size_t r = rows.size(); r-- > 0;) {
        const TTableRow& row = *rows[r];
        spans[r].assign(static_cast<std::size_t>(row.CellCount()), 1);
        for (int i = 0; i < row.CellCount(); ++i) {
            const TableCell& cell = row.record.cells[i];
            if (!cell.mergeStart)
                continue;
            int span = 1;
            for (std::size_t below = r + 1; below < rows.size(); ++below) {
                const TTableRow& next = *rows[below];
                bool continues = false;
                for (int k = 0; k < next.CellCount() && !continues; ++k)
                    continues = NearlyEqual(next.record.cells[k].right, cell.right) && IsCovered(next.record.cells[k]);
                if (!continues)
                    break;
                ++span;
            }
            spans[r][static_cast<std::size_t>(i)] = span;
            if (row.record.height != 0)
                heightColumn = true;
        }
    }
    return spans;
}

// Collects the left edge and all computed cell edges of the rows, with the number of times each is
// used. The map returns them in ascending order, and that order is what lets the merge step
// compare neighbours only.
std::vector<std::int32_t> ComputeColumnEdges(const std::vector<TTableRow*>& rows, bool merge) {
    std::map<std::int32_t, int> counts;
    for (const TTableRow* row : rows) {
        ++counts[row->record.left];
        for (int c = 0; c < row->CellCount(); ++c)
            if (row->record.cells[c].right != kEdgeNotComputed)
                ++counts[row->record.cells[c].right];
    }
    std::vector<std::pair<std::int32_t, int>> edges(counts.begin(), counts.end());
    if (merge) {
        // Walks from the right. Of two neighbouring edges within tolerance the one used more often
        // stays: 2880 used three times and 2882 used once leaves 2880.
        for (int i = static_cast<int>(edges.size()) - 1; i > 0;) {
            if (!NearlyEqual(edges[i].first, edges[i - 1].first)) {
                --i;
                continue;
            }
            // Equal counts drop the smaller position.
            const int drop = edges[i].second < edges[i - 1].second ? i : i - 1;
            edges.erase(edges.begin() + drop);
            i -= 2;
        }
    }
    std::vector<std::int32_t> out;
    out.reserve(edges.size());
    for (const auto& edge : edges)
        out.push_back(edge.first);
    return out;
}

// Works in two steps. Rows with an uncomputed edge first get evenly spaced ones. Then, unless
// edgesOnly is set, rows with a preferred width are scaled so that the table fills its share of
// the given width. The second step depends on the first, because it measures the widest row by its
// last edge.
void ResolveRowEdges(const std::vector<TTableRow*>& rows, std::int32_t width, bool edgesOnly) {
    // The rows this call changes; only they take the layout's stamp.
    std::vector<TTableRow*> changed;
    for (TTableRow* row : rows) {
        TableRowRecord& r = row->record;
        const int count = row->CellCount();
        bool uncomputed = false;
        // One uncomputed edge is enough to lay out the whole row again, including edges that were
        // already set, since single gaps could not be filled consistently.
        for (int c = 0; c < count; ++c)
            uncomputed |= r.cells[c].right == kEdgeNotComputed;
        if (!uncomputed)
            continue;
        for (int c = 0; c < count; ++c)
            r.cells[c].right = r.left + MulDiv(width, c + 1, count);
        // Recording the scaled width here lets the step below pass over this row when the target
        // is the same width, as it is for a first row with a preferred width of 5000.
        r.layoutWidth = r.scaledWidth = width;
        changed.push_back(row);
    }
    if (!edgesOnly && !rows.empty() && rows.front()->record.preferredWidth != 0) {
        // The first row's preferred width decides for the whole table: 2500 in a width of 9000
        // gives a target of 4500.
        const std::int32_t target = MulDiv(width, rows.front()->record.preferredWidth, 5000);
        std::int32_t base = rows.front()->record.left;
        // All rows are scaled about the leftmost left edge, so that edges which lined up between
        // rows still do afterwards.
        for (const TTableRow* row : rows)
            base = std::min(base, row->record.left);
        std::int64_t widest = 0;
        for (const TTableRow* row : rows)
            if (row->CellCount() > 0)
                widest = std::max<std::int64_t>(widest, row->record.cells[row->CellCount() - 1].right - std::int64_t{base});
        // A table of zero width has nothing to scale (and nothing to divide by).
        if (widest > 0) {
            auto scale = [&](std::int32_t& edge) {
                // With base 0, a widest row of 8000 and a target of 9000, an edge at 4000 moves to
                // 4500. The product is taken in floating point, and llround avoids a steady drift
                // to one side.
                const auto scaled = static_cast<std::int32_t>(
                    base + std::llround(static_cast<double>(edge - std::int64_t{base}) * target / static_cast<double>(widest)));
                // A change within tolerance is not written, so rounding alone does not shift
                // edges.
                if (!NearlyEqual(scaled, edge))
                    edge = scaled;
            };
            for (TTableRow* row : rows) {
                TableRowRecord& r = row->record;
                // Rows without a preferred width keep their size. A row already scaled to this
                // target is passed over, or repeated layouts would scale it again.
                if (r.preferredWidth == 0 || r.scaledWidth == target)
                    continue;
                scale(r.left);
                for (int c = 0; c < row->CellCount(); ++c)
                    scale(r.cells[c].right);
                r.scaledWidth = target;
                if (std::find(changed.begin(), changed.end(), row) == changed.end())
                    changed.push_back(row);
            }
        }
    }
    // Only a layout stamps its width, and only on the rows it gave edges or scaled: giving edges
    // (as a save does) and laying out leave rows that had their edges as they were, so that
    // neither writing nor laying out changes a document behind its undo history (a table laid
    // out inside an operation because of a new row would otherwise keep the stamp on its other
    // rows after the operation is undone).
    if (edgesOnly)
        return;
    for (TTableRow* row : changed) {
        row->record.layoutWidth = width;
        row->record.edgesChanged = 0;
    }
}

bool IsSingleEmptyCell(const TDoc& document, const DocRange& range) {
    return range.start.paragraph == range.end.paragraph && range.end.offset == 1 &&
           document.IsInTable(range.start.paragraph) && LastCode(document, range.start.paragraph) == CharCode::CellEnd;
}

// Tells whether the range takes in the end mark of a cell or row. The mark is the last character
// of its paragraph, so that character must lie inside the range: in a cell paragraph of length 5,
// offsets 0 to 5 hold it, but 0 to 4 do not. Paragraph numbers outside the document are clipped.
bool RangeHoldsCellOrRowEnd(const TDoc& document, const DocRange& range) {
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(0, range.start.paragraph); p <= last; ++p) {
        const int length = document.Paragraph(p)->Length();
        const bool fromBefore = p > range.start.paragraph || range.start.offset < length;
        const bool toEnd = p < range.end.paragraph || range.end.offset >= length;
        if (length > 0 && fromBefore && toEnd && document.IsInTable(p) && IsCellOrRowEnd(LastCode(document, p)))
            return true;
    }
    return false;
}

// --- TDoc queries -------------------------------------------------------------------------------

bool TDoc::IsInTable(int par) const {
    if (par < 0 || par >= ParagraphCount())
        return false;
    const std::int32_t value = GetParFormatAttr(Paragraph(par)->format, ParAttr::InTable);
    // A mixed value counts as outside a table. Numbers outside the document also give false, which
    // lets callers ask about par - 1 or par + 1 without a check of their own.
    return value != 0 && value != kMixed;
}

bool TDoc::IsRowEndParagraph(int par) const { return IsInTable(par) && FirstCode(*this, par) == CharCode::RowEnd; }

// Counts the cell-end marks between this paragraph and the row end before it. A cell of several
// paragraphs counts once, since only its last paragraph carries the mark. For a row-end paragraph
// the result is the number of cells in the row, one past the last valid index.
int TDoc::GetCellIndex(int par) const {
    const int storyStart = GetStoryStart(GetStoryOfParagraph(par));
    int count = 0;
    for (int i = par - 1; i >= storyStart && IsInTable(i); --i) {
        const std::uint8_t code = LastCode(*this, i);
        if (code == CharCode::RowEnd)
            break;
        if (code == CharCode::CellEnd)
            ++count;
    }
    return count;
}

void TDoc::GetCellExtent(int par, std::int32_t& left, std::int32_t& right) const {
    // Both edges start as kNoCellEdge and stay so for paragraphs outside a table, for a row whose
    // record cannot be found, and for the row-end paragraph, whose index is past the last cell.
    // GetColumnBandCells relies on this.
    left = right = kNoCellEdge;
    const TTableRow* row = GetRowProps(par);
    const int index = GetCellIndex(par);
    if (!row || index >= row->CellCount())
        return;
    left = row->CellLeft(index);
    right = row->record.cells[index].right;
}

// Widens from par to the whole cell. Going back, it stops after a paragraph that closes a cell or
// row. Going on, it stops at the paragraph that closes this cell. A row-end paragraph, or one
// outside a table, is its own range. The walk stays inside the story.
void TDoc::GetCellRange(int par, DocRange& out) const {
    if (!IsInTable(par) || IsRowEndParagraph(par)) {
        MakeDocRange(par, 0, par, ParLength(par), out);
        return;
    }
    const int story = GetStoryOfParagraph(par);
    const int storyStart = GetStoryStart(story);
    const int storyEnd = GetStoryEnd(story);
    int start = par;
    while (start - 1 >= storyStart && IsInTable(start - 1) && !IsCellOrRowEnd(LastCode(*this, start - 1)))
        --start;
    int end = par;
    while (end < storyEnd && IsInTable(end + 1) && !IsCellOrRowEnd(LastCode(*this, end)))
        ++end;
    MakeDocRange(start, 0, end, ParLength(end), out);
}

// Takes n steps forward, and the row-end paragraph counts as a step. From the first cell of a
// two-cell row, n = 2 gives the row end and n = 3 the first cell of the next row. At the end of
// the table it stops early and leaves the last range found.
void TDoc::GetNthCellRange(int par, int n, DocRange& out) const {
    GetCellRange(par, out);
    const int last = GetStoryEnd(GetStoryOfParagraph(par));
    for (int i = 0; i < n && out.end.paragraph < last && IsInTable(out.end.paragraph + 1); ++i)
        GetCellRange(out.end.paragraph + 1, out);
}

// The record hangs on the row's closing paragraph, so the search runs forward from par to the
// first row end. The result is null when the table stops before one is found or when its handle
// names no row.
TTableRow* TDoc::GetRowProps(int par) const {
    const int storyEnd = GetStoryEnd(GetStoryOfParagraph(par));
    for (int i = par; i <= storyEnd && IsInTable(i); ++i)
        if (IsRowEndParagraph(i))
            return TableRowFromHandle(RowHandleOf(*Paragraph(i)));
    return nullptr;
}

void TDoc::GetRowRange(int par, DocRange& out) const {
    if (!IsInTable(par)) {
        MakeDocRange(par, 0, par, ParLength(par), out);
        return;
    }
    const int story = GetStoryOfParagraph(par);
    const int storyStart = GetStoryStart(story);
    const int storyEnd = GetStoryEnd(story);
    int start = par;
    while (start - 1 >= storyStart && IsInTable(start - 1) && !IsRowEndParagraph(start - 1))
        --start;
    int end = par;
    while (end < storyEnd && IsInTable(end + 1) && !IsRowEndParagraph(end))
        ++end;
    // A row-end paragraph counts as one character long here, while a row cut off without one ends
    // at the full length of its last paragraph.
    MakeDocRange(start, 0, end, IsRowEndParagraph(end) ? 1 : ParLength(end), out);
}

void TDoc::GetTableRange(int par, DocRange& out) {
    std::vector<TTableRow*> rows;
    GetTableRows(par, rows, out);
}

// Returns the table's range and its row objects from the cache, or finds them and adds them to it.
// Rows whose handle names no object are left out, so rows can be shorter than the number of row
// ends, and its indexes need not match theirs. Outside a table rows is empty, the range is the
// paragraph itself, and nothing is cached.
void TDoc::GetTableRows(int par, std::vector<TTableRow*>& rows, DocRange& range) {
    rows.clear();
    for (std::size_t i = 0; i < tableRanges_.size(); ++i) {
        if (tableRanges_[i].start.paragraph <= par && par <= tableRanges_[i].end.paragraph) {
            range = tableRanges_[i];
            rows = tableRows_[i];
            return;
        }
    }
    if (!IsInTable(par)) {
        MakeDocRange(par, 0, par, ParLength(par), range);
        return;
    }
    const int story = GetStoryOfParagraph(par);
    int start = par;
    while (start - 1 >= GetStoryStart(story) && IsInTable(start - 1))
        --start;
    int end = par;
    while (end < GetStoryEnd(story) && IsInTable(end + 1))
        ++end;
    MakeDocRange(start, 0, end, ParLength(end), range);
    for (int i : RowEndParagraphs(*this, range))
        if (TTableRow* row = TableRowFromHandle(RowHandleOf(*Paragraph(i))))
            rows.push_back(row);
    // The two lists run in parallel and must grow and be cleared together. They hold paragraph
    // numbers and bare row pointers, so ClearTableCache has to run before a lookup that follows
    // inserted or deleted paragraphs or freed rows.
    tableRanges_.push_back(range);
    tableRows_.push_back(rows);
}

void TDoc::GetCurrentTableRows(std::vector<TTableRow*>& rows, DocRange& range) {
    // With a selection the table is taken from the start of its first range, not from the cursor.
    // The clamp covers a cursor standing beyond the last paragraph.
    const int par = HasSelection() ? selection->GetRange(0).start.paragraph : cursor.paragraph;
    GetTableRows(std::clamp(par, 0, ParagraphCount() - 1), rows, range);
}

void TDoc::ClearTableCache() {
    tableRanges_.clear();
    tableRows_.clear();
}

std::vector<std::int32_t> TDoc::GetTableColumnEdges(int par, bool merge) {
    std::vector<TTableRow*> rows;
    DocRange range{};
    GetTableRows(par, rows, range);
    return ComputeColumnEdges(rows, merge);
}

// Collects the cells in the range whose extent falls into the band from left to right, stepping a
// whole cell at a time. Rows whose layoutSplit is outside levelFilter to levelBound are passed
// over unless levelFilter is kNoLevelFilter. A cell that is only partly in the paragraph range is
// added whole.
void TDoc::GetColumnBandCells(const DocRange& range, std::int32_t levelFilter, std::int32_t left, std::int32_t right,
                              std::int32_t levelBound, TCompoundFragment& out) const {
    out.SetCount(0);
    const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last;) {
        DocRange cell{};
        GetCellRange(p, cell);
        const int next = cell.end.paragraph + 1;
        // Row-end marks take part as a column of their own beyond the last cell: their extent
        // is the no-edge value, which a band reaching there (or starting there) takes in.
        const TTableRow* row = IsInTable(p) ? GetRowProps(p) : nullptr;
        if (!row || (levelFilter != kNoLevelFilter && (row->layoutSplit < levelFilter || row->layoutSplit > levelBound))) {
            p = next;
            continue;
        }
        std::int32_t x = 0, y = 0;
        GetCellExtent(p, x, y);
        // Three ways to overlap the band, all with tolerance. For the band 2000 to 4000, a cell
        // from 2002 to 4001 starts in it, one from 1000 to 3000 ends in it, and one from 1000 to
        // 5000 spans it. A cell from 4000 to 6000 only touches the edge and is left out.
        const bool startsInBand = DiffBeyondTolerance(x, left) >= 0 && DiffBeyondTolerance(x, right) < 0;
        const bool endsInBand = DiffBeyondTolerance(y, left) > 0 && DiffBeyondTolerance(y, right) <= 0;
        const bool spansBand = DiffBeyondTolerance(x, left) < 0 && DiffBeyondTolerance(y, right) > 0;
        if (startsInBand || endsInBand || spansBand || (left == kNoCellEdge && x == kNoCellEdge))
            InsertFragmentRange(out, out.Count(), cell);
        p = next;
    }
    if (out.Count() == 0)
        ResetFragment(out);
    else
        out.Normalize();
}

// Turns a selection of whole cells into one range per row, ready to be merged, with the covered
// cells below selected merges added. When the cells cannot form a block, out stays as
// ResetFragment left it. The selection must be a different fragment from out, because out is reset
// before the selection is read.
void TDoc::GetMergeableCellBlock(const TCompoundFragment& selection, TCompoundFragment& out) const {
    ResetFragment(out);
    if (IsFragmentEmpty(&selection))
        return;
    // The splitting is done on a copy, since the selection passed in is const. The copy is
    // released before the first return that follows.
    TCompoundFragment* cells = CloneFragment(selection);
    SplitFragmentAtCells(*this, *cells);
    struct Cell {
        int rowEnd;  // paragraph of the row end: identifies the row
        std::int32_t left, right;
        DocRange range;
    };
    std::vector<Cell> block;
    auto addCell = [&](int par) {
        Cell c{};
        GetCellRange(par, c.range);
        DocRange row{};
        GetRowRange(par, row);
        c.rowEnd = row.end.paragraph;
        GetCellExtent(par, c.left, c.right);
        for (const Cell& known : block)
            if (RangesEqual(known.range, c.range))
                return;
        block.push_back(c);
    };
    bool whole = true;
    for (int i = 0; i < cells->Count() && whole; ++i) {
        const DocRange& r = cells->GetRange(i);
        DocRange cell{};
        GetCellRange(r.start.paragraph, cell);
        // Each piece must match its cell exactly. A selection that takes in only some of a cell's
        // text, or reaches a row-end mark, ends the search without a block.
        whole = IsInTable(r.start.paragraph) && !IsRowEndParagraph(r.start.paragraph) && RangesEqual(cell, r);
        if (whole)
            addCell(r.start.paragraph);
    }
    ReleaseFragment(cells);
    if (!whole || block.empty())
        return;
    // Merges reach down over the cells they cover.
    bool merged = false;
    // Cells are reached by index because addCell may move the vector while it grows. Cells added
    // on the way are visited too, and the duplicate check in addCell keeps the list from growing
    // without end.
    for (std::size_t i = 0; i < block.size(); ++i) {
        const TTableRow* row = GetRowProps(block[i].range.start.paragraph);
        const int index = GetCellIndex(block[i].range.start.paragraph);
        if (!row || index >= row->CellCount() || !row->record.cells[index].mergeStart)
            continue;
        for (int rowEnd = block[i].rowEnd; rowEnd + 1 < ParagraphCount() && IsInTable(rowEnd + 1);) {
            DocRange next{};
            GetRowRange(rowEnd + 1, next);
            int found = -1;
            // The row-end paragraph itself is left out of the search. The first row without a
            // covered cell at the same right edge ends the merge.
            for (int p = next.start.paragraph; p < next.end.paragraph; ++p) {
                std::int32_t x = 0, y = 0;
                GetCellExtent(p, x, y);
                if (NearlyEqual(y, block[i].right) && IsInCoveredMergedCell(p)) {
                    found = p;
                    break;
                }
            }
            if (found < 0)
                break;
            addCell(found);
            merged = true;
            rowEnd = next.end.paragraph;
        }
    }
    // Cells found by following merges were added at the end, so they are put back into document
    // order before being grouped by row.
    std::sort(block.begin(), block.end(), [](const Cell& a, const Cell& b) {
        return ComparePositions(a.range.start, b.range.start) < 0;
    });
    // One range per row; the rows must follow each other and share the block's edges.
    std::vector<DocRange> rows;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    int previousRowEnd = -1;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const Cell& c = block[i];
        if (!rows.empty() && c.rowEnd == previousRowEnd) {
            // A gap inside the row is allowed only over covered cells.
            for (int p = rows.back().end.paragraph + 1; p < c.range.start.paragraph; ++p)
                if (!IsInCoveredMergedCell(p))
                    return;
            rows.back().end = c.range.end;
            edges.back().second = c.right;
            continue;
        }
        if (previousRowEnd >= 0) {
            DocRange row{};
            GetRowRange(c.range.start.paragraph, row);
            if (row.start.paragraph != previousRowEnd + 1)
                return;  // rows not consecutive
        }
        rows.push_back(c.range);
        edges.emplace_back(c.left, c.right);
        previousRowEnd = c.rowEnd;
    }
    if (block.size() > 1) {
        // A block may not begin inside a merge that starts above it, so a covered cell in the
        // first row rejects it.
        for (int p = rows.front().start.paragraph; p <= rows.front().end.paragraph; ++p)
            if (IsInCoveredMergedCell(p))
                return;
        const bool sameEdges = std::all_of(edges.begin(), edges.end(), [&](const auto& e) {
            return NearlyEqual(e.first, edges.front().first) && NearlyEqual(e.second, edges.front().second);
        });
        // The rows' edges are compared only when a merge was followed down above. A selection
        // without merges passes with uneven rows.
        if (merged && !sameEdges)
            return;
    }
    out.SetCount(0);
    for (const DocRange& r : rows)
        InsertFragmentRange(out, out.Count(), r);
    out.Normalize();
}

bool TDoc::IsInCoveredMergedCell(int par) const {
    if (!IsInTable(par) || IsRowEndParagraph(par))
        return false;
    const TTableRow* row = GetRowProps(par);
    const int index = GetCellIndex(par);
    return row && index < row->CellCount() && IsCovered(row->record.cells[index]);
}

namespace {

// The group's paragraphs, or with `edges` only whether it goes on past par on either side
// (first and last one step away at most): painting asks that for every line, and a walk over
// prose, where every paragraph joins, would cost the whole section each time.
void GetParagraphGroup(const TDoc& doc, int par, bool shading, int& first, int& last, bool edges = false) {
    // The group is confined to the cell for table text, to the whole story outside the main text,
    // and to the section within the main text. If no section is found, the whole document is the
    // limit.
    int low = 0;
    int high = doc.ParagraphCount() - 1;
    const int story = doc.GetStoryOfParagraph(par);
    if (doc.IsInTable(par)) {
        DocRange cell{};
        doc.GetCellRange(par, cell);
        low = cell.start.paragraph;
        high = cell.end.paragraph;
    } else if (story != Story::Main) {
        low = doc.GetStoryStart(story);
        high = doc.GetStoryEnd(story);
    } else if (TSection* section = const_cast<TDoc&>(doc).GetSectionOfParagraph(par)) {
        low = std::max(section->firstParagraph, doc.GetStoryStart(Story::Main));
        high = std::min(section->lastParagraph, doc.GetStoryEnd(Story::Main));
    }
    const ParFormat& own = doc.Paragraph(par)->format;
    // A paragraph joins when its borders attribute equals par's and its left and right indents are
    // within tolerance. For shading groups its shading attribute must also not be negative. The
    // comparison is with par and not with the next neighbour, so small differences cannot add up
    // along the group.
    auto joins = [&](int i) {
        const ParFormat& f = doc.Paragraph(i)->format;
        if (GetParFormatAttr(f, ParAttr::Borders) != GetParFormatAttr(own, ParAttr::Borders))
            return false;
        if (shading && GetParFormatAttr(f, ParAttr::Shading) < 0)
            return false;
        if (!NearlyEqual(GetParFormatAttr(f, ParAttr::LeftIndent), GetParFormatAttr(own, ParAttr::LeftIndent)) ||
            !NearlyEqual(GetParFormatAttr(f, ParAttr::RightIndent), GetParFormatAttr(own, ParAttr::RightIndent)))
            return false;
        const std::int32_t a = GetParFormatAttr(f, ParAttr::FirstIndent);
        const std::int32_t b = GetParFormatAttr(own, ParAttr::FirstIndent);
        // First-line indents at or right of the left indent do not change the outer box, so any
        // two of them match. A hanging indent reaches out to the left and has to be nearly equal.
        return NearlyEqual(a, b) || (a >= 0 && b >= 0);
    };
    first = last = par;
    while (first - 1 >= low && joins(first - 1) && !(edges && first < par))
        --first;
    while (last + 1 <= high && joins(last + 1) && !(edges && last > par))
        ++last;
}

}  // namespace

void TDoc::GetBorderGroup(int par, int& first, int& last) const { GetParagraphGroup(*this, par, false, first, last); }

// Whether par is the first or last of its border group, found with at most one step to either
// side.
void TDoc::GetBorderGroupEdges(int par, bool& startsGroup, bool& endsGroup) const {
    int first = par, last = par;
    GetParagraphGroup(*this, par, false, first, last, true);
    startsGroup = first == par;
    endsGroup = last == par;
}

void TDoc::GetShadingGroup(int par, int& first, int& last) const { GetParagraphGroup(*this, par, true, first, last); }

// --- changes ------------------------------------------------------------------------------------

namespace {

// Splits paragraph par before the character at offset; the second half becomes par + 1 with
// the same format.
void SplitParagraph(TDoc& doc, int par, int offset) {
    TPar* paragraph = doc.Paragraph(par);
    // The stream is normalized before the cut is located, because the offset and the data pointer
    // below refer to the stream as it stands afterwards.
    NormalizeParagraphStream(*paragraph);
    const int cut = paragraph->StreamOffsetOfChar(offset);
    const std::uint8_t* data = paragraph->Stream().Data();
    const int size = paragraph->Stream().Size();
    auto* tail = new TPar(&doc);
    tail->format = paragraph->format;
    // The second half starts with the attributes in force at the cut.
    CharFormat atCut{};
    // Read before the first half is rewritten below, while offset still falls inside the
    // paragraph. Without these tags the second half would lose formatting that was switched on
    // before the cut.
    doc.GetCharAttrsInParagraph(par, offset, atCut);
    TMemory tailStream;
    AppendCharAttrTags(tailStream, atCut);
    tailStream.Append(data + cut, size - cut);
    tail->SetStream(tailStream.Data(), tailStream.Size());
    TMemory head;
    // Both halves are copied out before SetStream replaces the stream that data points into. The
    // first half needs a new end mark, since the old one went with the second half.
    head.Append(data, cut);
    AppendParagraphTag(head, TagType::Special, CharCode::ParagraphEnd);
    paragraph->SetStream(head.Data(), head.Size());
    doc.InsertParagraph(par + 1, doc.GetStoryOfParagraph(par), tail);
}

void InsertEmptyParagraph(TDoc& doc, int par, const ParFormat& format) {
    auto* empty = new TPar(&doc);
    empty->format = format;
    TMemory stream;
    AppendParagraphTag(stream, TagType::Special, CharCode::ParagraphEnd);
    empty->SetStream(stream.Data(), stream.Size());
    doc.InsertParagraph(par, doc.GetStoryOfParagraph(par), empty);
}

}  // namespace

// Works out the records and cell formats of a new table without touching a document. Cells are
// listed row by row in one flat vector, so a reader has to step through it with the same cell
// counts. Row and column counts that are too small or too large are brought into range.
NewTablePlan PlanNewTable(int rows, int columns, const std::vector<TableRowRecord>* given, const CharFormat& insertFormat,
                          const ParFormat& insertParFormat) {
    NewTablePlan plan;
    rows = std::max(rows, 1);
    columns = std::clamp(columns, 1, kMaxTableCells);
    TableTemplate templ;
    if (!given)
        templ = LoadDefaultTableTemplate(true);
    plan.rows.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        TableRowRecord& record = plan.rows[static_cast<std::size_t>(r)];
        if (given && !given->empty()) {
            // Extra rows repeat the last given record: 5 rows from 2 records use 0, 1, 1, 1, 1.
            // The column count comes from the record here, and columns is ignored.
            record = (*given)[static_cast<std::size_t>(std::min<std::size_t>(r, given->size() - 1))];
        } else {
            InitNewRowRecord(record, columns);
            if (!templ.rows.empty())
                TakeFromTemplate(record, templ.rows, r, rows);
        }
        const int cells = std::clamp(record.cellCount, 1, kMaxTableCells);
        for (int c = 0; c < cells; ++c) {
            NewTablePlan::Cell cell{insertParFormat, insertFormat};
            if (const TemplateCellFormat* from = TemplateFormatOf(templ, r, rows, c, cells)) {
                // The text keeps its font, size, character style and language; the rest of
                // its look and the paragraph layout come from the template cell.
                for (int slot = 0; slot < CharSlot::Count; ++slot)
                    if (slot != CharSlot::Font && slot != CharSlot::Size && slot != CharSlot::CharStyle &&
                        slot != CharSlot::Language)
                        cell.characters[slot] = from->characters[slot];
                for (int n = 0; n < ParAttr::Count; ++n)
                    if (n != ParAttr::PageBreakBefore && n != ParAttr::Style && n != ParAttr::OutlineLevel &&
                        n != ParAttr::List && n != ParAttr::ListLevel)
                        CopyParFormatAttr(cell.paragraph, n, from->paragraph);
            }
            // Set last, after the template's attributes, because this is what makes the paragraph
            // part of a table.
            SetParFormatAttr(cell.paragraph, ParAttr::InTable, 1);
            plan.cells.push_back(cell);
        }
    }
    return plan;
}

// Inserts a table at the cursor and returns the number of its first paragraph. Inside a paragraph
// the text is split and the table goes between the halves; at the start it goes in front. The
// cursor ends up in the first cell.
int TDoc::InsertTable(int rows, int columns, bool join, const std::vector<TableRowRecord>* given) {
    int par = std::clamp(cursor.paragraph, 0, ParagraphCount() - 1);
    const int lastChar = std::max(ParLength(par) - 1, 0);
    // A cursor beyond the last paragraph is taken as the end of that paragraph. The offset never
    // passes the end mark, so a split always leaves the mark in the second half.
    int offset = cursor.paragraph >= ParagraphCount() ? lastChar : std::clamp(cursor.offset, 0, lastChar);
    if (offset > 0) {
        SplitParagraph(*this, par, offset);
        ++par;
        // Tables are plain runs of in-table paragraphs, so one placed right after another in the
        // same story would become part of it. An empty paragraph keeps them apart unless join asks
        // for the opposite. IsInTable is asked first, so the story of paragraph -1 is not looked
        // up.
        offset = 0;
    } else if (!join && IsInTable(par - 1) && GetStoryOfParagraph(par - 1) == GetStoryOfParagraph(par)) {
        InsertEmptyParagraph(*this, par, Paragraph(par)->format);
        ++par;
    }
    CharFormat insertFormat{};
    GetCharAttrsInParagraph(par, 0, insertFormat);
    // The plan takes its formats from the paragraph at the insertion point, so it is made before
    // the first cell is inserted there and moves that paragraph down.
    const NewTablePlan plan = PlanNewTable(rows, columns, given, insertFormat, Paragraph(par)->format);
    const int story = GetStoryOfParagraph(par);
    int at = par;
    std::size_t next = 0;
    for (const TableRowRecord& record : plan.rows) {
        // The same clamp as in PlanNewTable. The two have to agree, or next would drift away from
        // the cell it is meant to describe.
        const int cells = std::clamp(record.cellCount, 1, kMaxTableCells);
        for (int c = 0; c < cells; ++c, ++next) {
            auto* cell = new TPar(this);
            cell->format = plan.cells[next].paragraph;
            TMemory stream;
            AppendCharAttrTags(stream, plan.cells[next].characters);
            AppendParagraphTag(stream, TagType::CellEnd, 0);
            cell->SetStream(stream.Data(), stream.Size());
            InsertParagraph(at++, story, cell);
        }
        auto* rowEnd = new TPar(this);
        rowEnd->format = TableParFormat();
        TMemory stream;
        AppendParagraphTag(stream, TagType::RowEnd, CreateTableRow(record));
        rowEnd->SetStream(stream.Data(), stream.Size());
        InsertParagraph(at++, story, rowEnd);
    }
    MakeDocPosition(par, 0, cursor);
    UpdateCursorFormat(cursor, true);
    MakeDocPosition(par, 0, postActions[0].cursor);
    MakeCollapsedRange(par, 0, postActions[0].repaint);
    SetModified(true);
    return par;
}

// Ranges of the rows whose cells are all covered by merges from above. They are listed from the
// bottom up, so that a caller can delete them one after another without shifting the paragraph
// numbers of those still to come. Rows without a record or without cells are passed over.
std::vector<DocRange> FullyCoveredRows(TDoc& document, int par) {
    std::vector<DocRange> out;
    if (!document.IsInTable(par))
        return out;
    DocRange table{};
    document.GetTableRange(par, table);
    const std::vector<int> ends = RowEndParagraphs(document, table);
    for (int i = static_cast<int>(ends.size()) - 1; i >= 0; --i) {
        const TTableRow* row = TableRowFromHandle(RowHandleOf(*document.Paragraph(ends[i])));
        if (!row || row->CellCount() == 0)
            continue;
        bool allCovered = true;
        for (int c = 0; c < row->CellCount(); ++c)
            allCovered &= IsCovered(row->record.cells[c]);
        if (!allCovered)
            continue;
        DocRange rowRange{};
        document.GetRowRange(ends[i], rowRange);
        out.push_back(rowRange);
    }
    return out;
}

// Finds the table again after rows were deleted, when par may have come to stand just behind it.
// The result is par, the paragraph before it, or -1 when neither is in a table.
int TableParagraphNear(const TDoc& document, int par) {
    par = std::clamp(par, 0, document.ParagraphCount() - 1);
    while (par > 0 && !document.IsInTable(par) && document.IsInTable(par - 1))
        --par;
    return document.IsInTable(par) ? par : -1;
}

// Builds a repaired copy of each row record and leaves the document unchanged; rows and records
// match index by index. Comparisons with other rows read their stored records, not the repaired
// copies, so the order of repairs within one pass does not change the outcome for a row.
void NormalizedRowRecords(TDoc& document, int par, std::vector<TTableRow*>& rows,
                          std::vector<TableRowRecord>& records) {
    rows.clear();
    records.clear();
    if (!document.IsInTable(par))
        return;
    DocRange table{};
    document.GetTableRange(par, table);
    const std::vector<int> ends = RowEndParagraphs(document, table);
    // Rows whose row-end tag names no row object (a damaged file) are left out of the repair.
    std::vector<int> rowEnds, rowStarts;
    int previousEnd = table.start.paragraph - 1;
    for (int end : ends) {
        if (TTableRow* row = TableRowFromHandle(RowHandleOf(*document.Paragraph(end)))) {
            rows.push_back(row);
            rowEnds.push_back(end);
            rowStarts.push_back(previousEnd + 1);
        }
        // Moves on even for a row that was left out, so its paragraphs are not counted as the
        // start of the next row.
        previousEnd = end;
    }
    const std::vector<std::int32_t> edges = ComputeColumnEdges(rows, true);
    records.resize(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        TableRowRecord& rec = records[r];
        rec = rows[r]->record;
        const int count = rows[r]->CellCount();
        // Edges that differ by a few units between rows are drawn to the common column edge, so
        // that later comparisons and drawing see one column.
        rec.left = SnapToEdge(rec.left, edges);
        for (int c = 0; c < count; ++c)
            rec.cells[c].right = SnapToEdge(rec.cells[c].right, edges);
        std::memcpy(rec.margins, rows.front()->record.margins, sizeof(rec.margins));
        bool allMerged = count > 0;
        for (int c = 0; c < count; ++c)
            allMerged &= rec.cells[c].merged != 0;
        if (rec.height == 0 && allMerged)
            rec.height = kMergedRowHeight;
        // The paragraphs of this row's cells, to see which cells hold only their end mark.
        const int rowStart = rowStarts[r];
        std::vector<int> cellFirst;
        // A cell starts at the row's first paragraph or right after a cell-end mark, so
        // cellFirst[c] is the first paragraph of cell c.
        for (int i = rowStart; i < rowEnds[r]; ++i)
            if (i == rowStart || LastCode(document, i - 1) == CharCode::CellEnd)
                cellFirst.push_back(i);
        for (int c = 0; c < count; ++c) {
            TableCell& cell = rec.cells[c];
            // The bottom line of a merged cell is drawn by its last row, so the starting cell
            // takes over the bottom border of the lowest covered cell found below it.
            if (cell.mergeStart) {
                const Border* lastBottom = nullptr;
                for (std::size_t below = r + 1; below < rows.size(); ++below) {
                    const int k = CellAtEdge(*rows[below], cell.right);
                    if (k < 0 || !IsCovered(rows[below]->record.cells[k]))
                        break;
                    lastBottom = &rows[below]->record.cells[k].borders[CellSide::Bottom];
                }
                if (lastBottom)
                    cell.borders[CellSide::Bottom] = *lastBottom;
            } else if (cell.merged) {
                // A covered cell stays covered only if the cell above with the same right edge is
                // merged too and it holds nothing but its end mark. It then takes the borders from
                // above. Otherwise, for instance when it holds text, it becomes the start of a
                // merge of its own, so its content is shown.
                const int k = r > 0 ? CellAtEdge(*rows[r - 1], cell.right) : -1;
                const bool onlyEndMark = c < static_cast<int>(cellFirst.size()) && document.ParLength(cellFirst[c]) == 1 &&
                                         LastCode(document, cellFirst[c]) == CharCode::CellEnd;
                if (k >= 0 && rows[r - 1]->record.cells[k].merged && onlyEndMark) {
                    const TableCell& above = rows[r - 1]->record.cells[k];
                    if (std::memcmp(cell.borders, above.borders, sizeof(cell.borders)) != 0)
                        std::memcpy(cell.borders, above.borders, sizeof(cell.borders));
                } else {
                    cell.mergeStart = 1;
                }
            }
            // Runs after the step above, so it also sees cells that have just become a start. A
            // start with no covered cell below it spans one row and goes back to being an ordinary
            // cell.
            if (cell.mergeStart) {
                int k = -1;
                if (r + 1 < rows.size())
                    k = CellAtEdge(*rows[r + 1], cell.right);
                if (k < 0 || !IsCovered(rows[r + 1]->record.cells[k]))
                    cell.mergeStart = cell.merged = 0;
            }
        }
        if (r > 0) {
            // A row cannot be a header when the row above is not. When the row above is one and a
            // cell here is covered, this row becomes a header too, because the merge would
            // otherwise be cut where the header ends.
            if (!rows[r - 1]->record.headerRow) {
                rec.headerRow = 0;
            } else {
                for (int c = 0; c < count; ++c)
                    if (IsCovered(rec.cells[c]))
                        rec.headerRow = 1;
            }
        }
    }
}

// Deletes rows that are wholly covered, then writes back the records that the repair changed.
// Returns true only when rows were deleted, which tells the caller that paragraph numbers have
// moved; changed records alone give false.
bool TDoc::NormalizeTable(int par) {
    if (!IsInTable(par))
        return false;
    PushFlag(kTemporaryFlagA);
    PushFlag(kTemporaryFlagB);
    const std::vector<DocRange> covered = FullyCoveredRows(*this, par);
    for (const DocRange& row : covered)
        DeleteParagraphs(row.start.paragraph, row.end.paragraph - row.start.paragraph + 1);
    // The deletion may have taken par itself, so the table is looked up again. With -1 the row
    // lists stay empty and the loop below does nothing.
    if (!covered.empty())
        par = TableParagraphNear(*this, par);
    std::vector<TTableRow*> rows;
    std::vector<TableRowRecord> records;
    if (par >= 0)
        NormalizedRowRecords(*this, par, rows, records);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Unchanged records are not written, so normalizing a table that is already in order does
        // not mark the document as modified.
        if (std::memcmp(&records[r], &rows[r]->record, sizeof(TableRowRecord)) != 0) {
            rows[r]->record = records[r];
            SetModified(true);
        }
    }
    PopFlags(2);
    return !covered.empty();
}

}  // namespace model
