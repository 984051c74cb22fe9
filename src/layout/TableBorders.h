// The borders of a table part as painted: border segments collected from its cells, combined
// where they share a line (the stronger border takes an overlap, equal neighbours join), sorted
// from weakest to strongest and drawn as bands, dotted gridlines or, on paper, device lines.
// Also the small solid and dotted drawing helpers the box painter shares.
#pragma once

#include <vector>

#include "layout/Boxes.h"
#include "model/Borders.h"
#include "platform/Types.h"

namespace layout {

struct BorderSegment {
    bool Vertical = false;
    model::Border Border{};
    std::int32_t Line = 0;  // twips in the table box: y of a horizontal segment, x of a vertical one
    std::int32_t Start = 0;
    std::int32_t End = 0;
};

struct TableBorderOptions {
    bool Printing = false;        // document switch 3
    bool GridlinesShown = false;  // the display option
    bool ForceGridlines = false;  // the document draws gridlines on paper too
};

// The borders every drawn cell of table contributes. A cell's top border only when it starts in
// this part and stands in the part's first row or the part starts the table, its bottom border
// only when its text ends in this part (outside page layout always both). Borderless sides are
// gridline segments (style none).
// headerCells: the repeated header cells of the table's first part that a continued part shows
// at its top (cells keep their table coordinates); not owned.
std::vector<BorderSegment> CollectTableBorders(const model::TDoc& document, const TTableBox& table,
                                               const std::vector<const TCellBox*>& headerCells = {});
// Segments on one line combined, then all sorted from weakest to strongest.
std::vector<BorderSegment> CombineBorderSegments(const std::vector<BorderSegment>& segments);
void PaintTableBorders(model::TDoc& document, HDC dc, TTableBox& table, int x, int y,
                       const TableBorderOptions& options, const std::vector<const TCellBox*>& headerCells = {});

// Drawing helpers; colours are plain COLORREF values.
// From (x1, y1) up to, not including, (x2, y2).
void DrawSolidLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color);
// A horizontal or vertical dotted line: the off-screen bitmap's dot pattern on its own DC, a
// dotted pen elsewhere (printers, other bitmaps).
void DrawDottedLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int pattern);

}  // namespace layout
