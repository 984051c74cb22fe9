// Tables in the paragraph stream: the row record (TTableRow) carried by every row-end
// paragraph, the column-edge geometry shared by layout and the table commands, and the
// helpers that need no document. The TDoc queries and changes are declared in Document.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/Borders.h"
#include "model/DocPosition.h"
#include "model/FormatRecords.h"
#include "platform/Types.h"

namespace model {

class TDoc;
struct TableRowRecord;

inline constexpr int kMaxTableCells = 63;
inline constexpr std::int32_t kEdgeNotComputed = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kMarginFromRow = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kNoCellEdge = 0x3FFFFFFF;
inline constexpr std::int32_t kNoLevelFilter = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kMergedRowHeight = 360;

namespace CellSide {
enum : int { Left = 0, Top, Right, Bottom };
}
// The row's borders: the four outer sides, then those between its cells.
namespace RowSide {
enum : int { Left = 0, Top, Right, Bottom, InsideHorizontal, InsideVertical };
}

// A pattern colour that was never given: automatic (black) where a pattern is drawn.
inline constexpr COLORREF kUnsetColor = 0x80000000u;

// The cell record inside a row record: 156 bytes, laid out as readers, writers and undo copy it.
struct TableCell {
    std::int32_t right;          // twips, kEdgeNotComputed until ResolveRowEdges
    std::int32_t margins[4];     // left, top, right, bottom; kMarginFromRow for the row's
    std::uint8_t relativeWidth;
    std::uint8_t verticalAlign;  // 0 top, 1 centre, 2 bottom
    std::uint8_t mergeStart;     // starts a vertical merge
    std::uint8_t merged;         // part of a vertical merge; without mergeStart covered from above
    Border borders[4];           // CellSide order
    COLORREF shading;            // fill colour, kAutoColor none
    COLORREF patternColor;       // drawn over the fill at shadingPercent; kUnsetColor automatic
    std::int32_t shadingPercent; // hundredths of a percent, 1..10000; 0 or below: no pattern
    // Set only in rows taken from the default table template: 1-based slots of its format buffer.
    std::uint32_t parFormatRef;
    std::uint32_t charFormatRef;
};
static_assert(sizeof(TableCell) == 156);

// A pattern of shadingPercent is drawn over the fill.
inline bool HasShadingPattern(std::int32_t percent) { return percent > 0 && percent <= 10000; }
// The colour a fill with its pattern looks like: the pattern colour (automatic: black) over the
// fill (automatic: white) at the given strength; kAutoColor for no fill and no pattern.
COLORREF ShadingColor(COLORREF fill, COLORREF pattern, std::int32_t percent);
// What fills the cell: its own fill and pattern, else those of its row.
COLORREF CellFillColor(const TableRowRecord& row, const TableCell& cell);
// Gives the cell a plain fill (kAutoColor none), dropping a pattern it had.
void SetCellShading(TableCell& cell, COLORREF fill);
// The row's fill and pattern go into each cell that has none of its own and leave the row, so
// that a cell shaded afterwards shows only its own shading.
void MoveRowFillIntoCells(TableRowRecord& row);

// Part of a vertical merge without starting it: covered by the cell above.
inline bool IsCovered(const TableCell& cell) { return cell.merged && !cell.mergeStart; }

struct TableRowRecord {
    std::int32_t alignment;       // 0 left, 1 centred, 2 right
    std::int32_t left;            // twips
    std::int32_t further0;
    std::int32_t height;          // 0 automatic, > 0 at least, < 0 exactly
    std::int32_t preferredWidth;  // fiftieths of a percent, 0: absolute edges
    std::int32_t margins[4];      // default cell margins
    Border borders[6];            // RowSide order; the cells' own borders are what is drawn
    COLORREF shading;             // fill under the cells that have none of their own
    COLORREF patternColor;
    std::int32_t shadingPercent;
    std::int32_t cellCount;
    TableCell cells[kMaxTableCells];
    std::int32_t layoutWidth;
    std::int32_t scaledWidth;
    std::uint8_t cannotSplit;
    std::uint8_t headerRow;
    std::uint8_t edgesChanged;
    std::uint8_t reserved[13];
};
static_assert(sizeof(TableRowRecord) == 10072);

// The cells a row holds, its count kept within 0 and kMaxTableCells.
inline int CellsOf(const TableRowRecord& row) { return std::clamp(row.cellCount, 0, kMaxTableCells); }

class TTableRow {
public:
    TTableRow() = default;
    // Copies the record without clearing it first: rows are 10 KB and tables have thousands.
    explicit TTableRow(const TableRowRecord& from) : record(from) {}

    TableRowRecord record{};
    std::int32_t layoutSplit = 0;  // layout's state while a table splits across pages
    DocRange writerRange{};

    // Clamped to 0..kMaxTableCells, so a damaged record never indexes past its cells.
    int CellCount() const;
    // Left edge of cell i: the right edge of cell i - 1, or the row's left edge.
    std::int32_t CellLeft(int i) const;
};

// Rows live in the program-wide handle table so that a row-end tag keeps its 32-bit value.
std::uint32_t CreateTableRow(const TableRowRecord& record);
TTableRow* TableRowFromHandle(std::uint32_t handle);
// No effect for 0 or a handle that names no row.
void FreeTableRow(std::uint32_t handle);

// A fresh row record of cellCount cells with the built-in formatting of a new table.
void InitNewRowRecord(TableRowRecord& record, int cellCount);

// Horizontal positions closer than 4 twips are one edge.
bool NearlyEqual(std::int32_t a, std::int32_t b);
std::int32_t DiffBeyondTolerance(std::int32_t a, std::int32_t b);
// The first edge, searching from the last, closer than 4 twips to x; else x.
std::int32_t SnapToEdge(std::int32_t x, const std::vector<std::int32_t>& edges);
// The index of that edge, searching from the last; 0 when none is that close.
int EdgeIndex(std::int32_t x, const std::vector<std::int32_t>& edges);

// Distinct edge positions over the rows (left edges and cell right edges), ascending; with
// merge, neighbours closer than 4 twips keep the one that occurs more often.
std::vector<std::int32_t> ComputeColumnEdges(const std::vector<TTableRow*>& rows, bool merge);
// How many rows each cell of the rows spans downwards (1 unless it starts a vertical merge that
// the rows below continue at the same right edge); heightColumn tells whether a merged row has
// a height of its own.
std::vector<std::vector<int>> VerticalMergeSpans(const std::vector<TTableRow*>& rows, bool& heightColumn);
// The range is one cell paragraph holding only its cell-end code.
bool IsSingleEmptyCell(const TDoc& document, const DocRange& range);
// The range takes in a table cell's or row's end mark that ends a paragraph: its highlight
// covers the whole cell or row, beyond the lines of the range.
bool RangeHoldsCellOrRowEnd(const TDoc& document, const DocRange& range);

// The formats of one template cell: its first paragraph's format and the character format in
// force at its start (132 bytes, as the template buffer keeps them).
struct TemplateCellFormat {
    ParFormat paragraph;
    CharFormat characters;
};
static_assert(sizeof(TemplateCellFormat) == 132);

struct TableTemplate {
    std::vector<TableRowRecord> rows;
    // One entry per cell, row by row; a cell record's format references are 1-based slots here.
    std::vector<TemplateCellFormat> formats;
};

// Reads the first table of the user's "Default Table.rtf" (rows, and the cell formats in row
// and cell order); false when there is none. The file layer installs it: this layer cannot
// open documents.
using DefaultTableTemplateLoader = bool (*)(TableTemplate& out);
void SetDefaultTableTemplateLoader(DefaultTableTemplateLoader loader);
// Copies of the template's rows, empty without a loader or a template; with formats, each cell
// record refers to its slot in the result's formats.
TableTemplate LoadDefaultTableTemplate(bool withFormats);
// Row r of rows new rows takes the keep, header-row, height and default paddings of the
// template row for it (the first for the first, the last for the last, else the one at its
// index short of the last) and its cells the paddings, alignment, borders and shading of the
// template cells chosen the same way; alignment, left edge and relative width come from the
// template's first row. Nothing changes with an empty template.
void TakeDefaultTableRow(TableRowRecord& row, const std::vector<TableRowRecord>& templ, int r, int rows);

// The row ranges of the table holding par whose cells are all covered, the last row first:
// normalising a table deletes them.
std::vector<DocRange> FullyCoveredRows(TDoc& document, int par);
// A paragraph of the table at or just before par once rows went, or -1 when none is left.
int TableParagraphNear(const TDoc& document, int par);
// The table's rows and the records its invariants ask for: edges on the column edges, the
// first row's paddings, merged rows' heights, merge starts and covered cells made consistent
// and the header rows an unbroken run from the top.
void NormalizedRowRecords(TDoc& document, int par, std::vector<TTableRow*>& rows,
                          std::vector<TableRowRecord>& records);

// What a new table is made of: its row records and, row by row and cell by cell, the formats
// of each cell's paragraph (the given rows, else the default table template or the built-in
// look over the formats at the insertion point).
struct NewTablePlan {
    struct Cell {
        ParFormat paragraph;
        CharFormat characters;
    };
    std::vector<TableRowRecord> rows;
    std::vector<Cell> cells;
};
NewTablePlan PlanNewTable(int rows, int columns, const std::vector<TableRowRecord>* given, const CharFormat& insertFormat,
                          const ParFormat& insertParFormat);

void ResolveRowEdges(const std::vector<TTableRow*>& rows, std::int32_t availableWidth, bool edgesOnly);

}  // namespace model
