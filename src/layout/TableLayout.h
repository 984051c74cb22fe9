// Table layout: a TTableBox per table part holding a TCellBox per cell of each row that fits,
// rows given one height, rows split or moved whole at the foot of a page, header rows repeated
// at the top of continued parts, vertically merged cells spanning the rows they cover.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/BoxLayout.h"

namespace layout {

// Lays the table that starts at range's start into box and advances range past the rows
// placed; LayoutResult bits (TextLeft when the part stopped before the table's end). A range
// starting inside a row continues the cells of that row where the table's part on an earlier
// page left them.
int LayoutTable(TBox& box, model::DocRange& range);

// The part in box's tree of the table whose first paragraph is tableStart: the first or the
// last one met depth first; null when there is none.
TTableBox* FindTablePartBox(TBox& box, int tableStart, bool last);
// The table's part on the nearest earlier page of the document, looking back over pages
// without main text only; null when there is none.
TTableBox* PreviousTablePart(const TPage& page, int tableStart);

// A row of a table keeps with the next one: a header row, or one holding a paragraph that
// keeps with the next.
bool RowKeepsWithNext(const model::TDoc& document, int rowParagraph);

// A row as the document's laid-out pages hold it: over every part it is on, the tallest cell
// box and the tallest cell content (insets, lines and nested tables) summed, and the number
// of parts; all 0 for a row not laid out.
struct LaidOutRow {
    std::int32_t height = 0;
    std::int32_t content = 0;
    int parts = 0;
};
// One entry per row, given by the row's first paragraph.
std::vector<LaidOutRow> MeasureLaidOutRows(model::TDoc& document, const std::vector<int>& rowParagraphs);
// The height of the first laid-out cell box holding cellParagraph as its first paragraph; 0
// when none is laid out.
std::int32_t LaidOutCellHeight(model::TDoc& document, int cellParagraph);

}  // namespace layout
