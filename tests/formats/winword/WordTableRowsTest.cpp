// The Word binary reader's table rows: the row record of a row-end paragraph's staging, and the
// cell and row marks of a file built in memory.
#include <gtest/gtest.h>

#include "formats/winword/WordTableRows.h"
#include "model/Borders.h"

using namespace formats;

namespace {

PapStaging TwoCells() {
    PapStaging s;
    FillUnset(s);
    s.cellCount = 2;
    s.edges[0] = -108;
    s.edges[1] = 2000;
    s.edges[2] = 4000;
    s.gapHalf = 108;
    return s;
}

}  // namespace

TEST(WordTableRows, RowRecordFromTheStaging) {
    model::TableRowRecord row;
    PapStaging none;
    FillUnset(none);
    EXPECT_FALSE(MakeWordTableRow(none, row));

    PapStaging s = TwoCells();
    s.defaultPadding[2] = 50;  // replaces the gap on the right only
    s.rowHeight = -400;
    s.headerRow = 7;
    s.rowAlign = 1;
    s.tableBorders[0] = model::Border{10, 1, 0x0000FF, 0, {}};  // top
    s.tableBorders[5] = model::Border{5, 1, 0, 0, {}};          // inside vertical
    s.cells[1].borders[Side::Top] = model::Border{20, 3, 0x00FF00, 0, {}};
    s.cells[1].mergedAbove = 1;
    s.cells[1].mergeRestart = 1;
    s.cells[0].verticalAlign = 2;
    s.cellShading[0] = 0x123456;
    s.cellPadding[1][0] = 30;
    ASSERT_TRUE(MakeWordTableRow(s, row));
    EXPECT_EQ(row.cellCount, 2);
    EXPECT_EQ(row.left, -108);
    EXPECT_EQ(row.alignment, 1);
    s.rowSide = 2;  // a positioned table's side wins
    ASSERT_TRUE(MakeWordTableRow(s, row));
    EXPECT_EQ(row.alignment, 2);
    s.rowSide = kUnset;
    ASSERT_TRUE(MakeWordTableRow(s, row));
    EXPECT_EQ(row.height, -400);
    EXPECT_EQ(row.headerRow, 1);
    EXPECT_EQ(row.margins[0], 108);
    EXPECT_EQ(row.margins[2], 50);
    EXPECT_EQ(row.margins[1], 0);
    EXPECT_EQ(row.shading, model::kAutoColor);
    EXPECT_EQ(row.cells[0].right, 2000);
    EXPECT_EQ(row.cells[1].right, 4000);
    EXPECT_EQ(row.cells[0].verticalAlign, 2);
    EXPECT_EQ(row.cells[0].shading, 0x123456u);
    EXPECT_EQ(row.cells[1].shading, model::kAutoColor);
    EXPECT_EQ(row.cells[1].margins[0], 30);
    EXPECT_EQ(row.cells[0].margins[0], model::kMarginFromRow);
    EXPECT_EQ(row.cells[1].merged, 1);
    EXPECT_EQ(row.cells[1].mergeStart, 1);
    EXPECT_EQ(row.cells[0].merged, 0);
    // A cell's own border wins; the others come from the table, inside lines between cells.
    EXPECT_EQ(row.cells[1].borders[model::CellSide::Top].width, 20);
    EXPECT_EQ(row.cells[0].borders[model::CellSide::Top].color, 0x0000FFu);
    EXPECT_EQ(row.cells[0].borders[model::CellSide::Right].width, 5);
    EXPECT_EQ(row.cells[1].borders[model::CellSide::Right].width, 0);
}

TEST(WordTableRows, DamagedEdgesAndCountsStayInside) {
    model::TableRowRecord row;
    PapStaging s = TwoCells();
    s.edges[2] = 100;  // left of the cell's start
    s.edges[1] = 0x7FFFFFFF;
    ASSERT_TRUE(MakeWordTableRow(s, row));
    EXPECT_LE(row.cells[0].right, 31680 * 4);
    EXPECT_GE(row.cells[1].right, row.cells[0].right);
    for (const int count : {0, -1, kMaxCells + 1}) {
        s.cellCount = count;
        EXPECT_FALSE(MakeWordTableRow(s, row)) << count;
    }
}
