/*
 * Builds small trees of layout boxes by hand and checks the functions that walk them: lookups of
 * enclosing boxes, point mapping, line searches by area mask, hit testing and the conversion of
 * twips bounds to screen rectangles. The fixture supplies a page, one section and two columns, and
 * each test hangs its own tables, cells or text blocks below them. Tests that search or hit-test
 * use the screen rectangles as set by hand, while those about zoom, insets, borders and handles
 * change the twips values first and then call UpdateBoxScreenRects. Lines and boxes are compared
 * by address, so a result has to be the very object in the tree, not an equal one.
 */
#include "layout/BoxWalk.h"

#include <array>

#include "LayoutFixture.h"

namespace {

using namespace layout;

// A page with two columns side by side in a section block, each with a main area, in pixels
// equal to their twips bounds for readable arithmetic.
class BoxWalkTest : public layout_test::LayoutTest {
protected:
    BoxWalkTest() {
        InstallBoxHooks();
        page_ = NewLayoutPage(*doc_);
        // Bounds are relative to the parent box. With the section at 0,0 the columns' own numbers
        // are also page positions, and x from 400 to 600 is a gap that belongs to neither column.
        section_ = Add(*page_, 0, RECT{0, 0, 1000, 1000});
        section_->BoxFlags = BoxFlag::SectionBlock;
        left_ = Add(*section_, BoxFlag::Column, RECT{100, 100, 400, 900});
        right_ = Add(*section_, BoxFlag::Column, RECT{600, 100, 900, 900});
    }
    ~BoxWalkTest() override {
        ReleaseLayoutBox(page_);
        TrimBoxPools();
    }
    // The flags replace whatever the new box had, so a caller passes the full set. Both rectangles
    // get the same numbers, which holds until UpdateBoxScreenRects recomputes the screen one. The
    // kind has to match any cast made on the result, such as BoxKind::Cell for TCellBox.
    TBox* Add(TBox& parent, std::uint32_t flags, RECT bounds, std::uint8_t kind = BoxKind::Box) {
        TBox* box = AddLayoutBox(parent, kind);
        box->BoxFlags = flags;
        box->Bounds = box->ScreenBounds = bounds;
        return box;
    }
    // A text block in column's area of kind holding the paragraph's lines.
    TBox* Text(TBox& column, std::uint8_t area, model::TPar& par, RECT bounds) {
        // The area's screen rectangle starts at 0,0 because it is relative to the column, and it
        // covers the whole column. Lines are placed in index order, so the paragraph must already
        // be laid out when this is called.
        TBox* areaBox = GetPageArea(&column, area);
        areaBox->ScreenBounds = RECT{0, 0, column.Width(), column.Height()};
        TBox* block = Add(*areaBox, BoxFlag::TextBlock, bounds);
        block->AreaKind = area;
        for (int i = 0; i < par.LineCount(); ++i)
            block->PlaceLine(Line(par, i));
        return block;
    }

    // Root of the tree and the only box the destructor releases; the pointers below refer to boxes
    // inside it.
    TPage* page_;
    TBox* section_;
    TBox* left_;
    TBox* right_;
};

TEST_F(BoxWalkTest, EnclosingBoxesAndPointMapping) {
    TBox* table = Add(*left_, BoxFlag::Table, RECT{10, 20, 200, 300}, BoxKind::Table);
    TBox* cell = Add(*table, BoxFlag::Cell, RECT{5, 6, 100, 200}, BoxKind::Cell);
    TBox* text = Add(*cell, BoxFlag::TextBlock, RECT{1, 2, 90, 100});
    EXPECT_EQ(FindColumnBox(text), left_);
    EXPECT_EQ(FindEnclosingCellBox(text), cell);
    EXPECT_EQ(FindEnclosingTableBox(text), table);
    EXPECT_EQ(FindEnclosingColumnOrAreaBox(text), left_);
    EXPECT_TRUE(IsBoxInside(text, left_));
    EXPECT_FALSE(IsBoxInside(text, text));
    EXPECT_FALSE(IsInsideFooterArea(text));

    // Adds the left and top of each box from the text up to, but not including, the ancestor: x is
    // 1 + 5 + 10 = 16, without the column's own 100.
    POINT p = MapBoxPointToAncestor(text, POINT{0, 0}, left_);
    EXPECT_EQ(p.x, 1 + 5 + 10);
    EXPECT_EQ(p.y, 2 + 6 + 20);
    // Mapping to the page also adds the column's 100 and the section's 0, so x = 1 becomes 117 and
    // y = 1 becomes 129.
    p = MapBoxPointToPage(text, POINT{1, 1});
    EXPECT_EQ(p.x, 1 + 1 + 5 + 10 + 100);
    EXPECT_EQ(p.y, 1 + 2 + 6 + 20 + 100);
}

TEST_F(BoxWalkTest, LinesByAreaMask) {
    model::TPar& par = Lay("aa bb cc", 800);
    // Asserted rather than expected, since the checks below use the line with index 2.
    ASSERT_EQ(par.LineCount(), 3);
    Text(*left_, AreaKind::Footnotes, par, RECT{0, 0, 300, 300});
    EXPECT_EQ(FindFirstLineInAreas(*page_, kMainTextMask), nullptr);
    EXPECT_EQ(FindFirstLineInAreas(*page_, kTextAndNotesMask), &Line(par, 0));
    // A mask of 0 accepts any area, so it finds the footnote lines that kMainTextMask passes over.
    EXPECT_EQ(FindLastLineInAreas(*page_, 0), &Line(par, 2));
    EXPECT_EQ(CountLinesInAreas(*page_, kMainTextMask), 0);
    EXPECT_EQ(CountLinesInAreas(*page_, kTextAndNotesMask), 3);
    EXPECT_EQ(CountLinesBefore(*page_, Line(par, 2)), 2);

    // The caller owns the returned list and releases it after the last read.
    TList* lines = CollectLinesInAreas(*page_, 0);
    ASSERT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Get(1), &Line(par, 1));
    ReleaseList(lines);

    EXPECT_EQ(FirstLineIndexOfParagraph(*page_, par.index), INT32_MAX);  // its story is main text
}

// A laid-out header stands before the page's text in the tree: the text is still found after it,
// where a notes area in front ends the search.
TEST_F(BoxWalkTest, ALaidOutHeaderDoesNotHideThePagesFirstLine) {
    model::TPar& header = Lay("head", 800);
    model::TPar& text = Lay("aa bb", 800);
    // The header goes into the left column and the text into the right one, which puts the header
    // first in tree order.
    Text(*left_, AreaKind::HeaderFooter, header, RECT{0, 0, 300, 100});
    Text(*right_, AreaKind::Main, text, RECT{0, 0, 300, 300});
    EXPECT_EQ(FindFirstLineInAreas(*page_, kMainTextMask), &Line(text, 0));
    EXPECT_EQ(FindFirstLineInAreas(*page_, kTextAndNotesMask), &Line(text, 0));
    EXPECT_EQ(FindFirstLineInAreas(*page_, 0), &Line(header, 0));
    EXPECT_EQ(FindLastLineInAreas(*page_, kMainTextMask), &Line(text, text.LineCount() - 1));
}

TEST_F(BoxWalkTest, HitTestingPrefersTheNearerColumnAndSkipsCoveredCells) {
    model::TPar& par = Lay("aa bb", 800);
    TBox* leftText = Text(*left_, AreaKind::Main, par, RECT{0, 0, 300, 800});
    model::TPar& other = *doc_->AppendParagraph(0);
    model_test::Load(other, model_test::Stream().Text("cc").End());
    // Reformatting comes before Text, which reads the line count to place the lines.
    other.Reformat(true, 800);
    TBox* rightText = Text(*right_, AreaKind::Main, other, RECT{0, 0, 300, 800});

    // The columns span x 100 to 400 and 600 to 900. In the gap, 450 is 50 from the left column and
    // 150 from the right, so the left wins; 550 is the reverse. The point 990, 990 lies outside
    // both columns and still gets the nearer block.
    struct Case {
        int x, y;
        TBox* expected;
    } cases[] = {{200, 500, leftText}, {450, 500, leftText}, {550, 500, rightText}, {750, 500, rightText}, {990, 990, rightText}};
    for (const Case& c : cases)
        EXPECT_EQ(HitTestBoxes(*page_, c.x, c.y, kMainTextMask, false), c.expected) << c.x;

    // The flag is added to the existing ones, so the block remains a text block. The point 750
    // lies inside it, yet the hit now goes to the left column's text.
    rightText->BoxFlags |= BoxFlag::CoveredCell;
    EXPECT_EQ(HitTestBoxes(*page_, 750, 500, kMainTextMask, false), leftText);
    EXPECT_EQ(HitTestBoxes(*page_, 750, 500, 2, false), nullptr);  // only footnotes asked for
}

TEST_F(BoxWalkTest, ScreenRectanglesFollowTheZoomAndStayInsideTheParent) {
    page_->Bounds = RECT{0, 0, 1440, 1440};
    // Twice as tall as the page, so that the section's bottom edge has to be cut back to the
    // page's.
    section_->Bounds = RECT{0, 0, 1440, 2880};
    UpdateBoxScreenRects(*page_);
    EXPECT_EQ(page_->ScreenBounds.right, doc_->TwipsToPixelsX(1440));
    EXPECT_EQ(section_->ScreenBounds.bottom, page_->ScreenBounds.bottom);  // clipped
    EXPECT_EQ(left_->ScreenBounds.left, doc_->TwipsToPixelsX(100));
}

TEST_F(BoxWalkTest, CellHorizontalExtentFollowsTheRowEdges) {
    model::TTableRow row;
    model::InitNewRowRecord(row.record, 2);
    // The first cell starts at the row's left edge, here negative, and a later one at the right
    // edge of the cell before it: cell 1 runs from 2000 to 4500. An index of -1 yields 0x3FFFFFFF
    // for both edges.
    row.record.left = -108;
    row.record.cells[0].right = 2000;
    row.record.cells[1].right = 4500;
    auto* cell = static_cast<TCellBox*>(AddLayoutBox(*left_, BoxKind::Cell));
    cell->Row = &row;
    struct Case {
        int index;
        std::int32_t left, right;
    } cases[] = {{0, -108, 2000}, {1, 2000, 4500}, {-1, 0x3FFFFFFF, 0x3FFFFFFF}};
    for (const Case& c : cases) {
        cell->CellIndex = c.index;
        // Reset on each pass, so values left from the previous case cannot satisfy the checks.
        std::int32_t left = 0, right = 0;
        CellHorizontalExtent(*cell, left, right);
        EXPECT_EQ(left, c.left) << c.index;
        EXPECT_EQ(right, c.right) << c.index;
    }
}

// RECT has no equality operator; an array of its edges can be compared and printed by the test
// macros.
std::array<int, 4> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_F(BoxWalkTest, ScreenRectanglesOfTablesInsetsAndCellBorders) {
    page_->Bounds = RECT{0, 0, 12240, 15840};
    auto* table = static_cast<TTableBox*>(Add(*page_, BoxFlag::Table | BoxFlag::TableStarts | BoxFlag::TableLastRow,
                                              RECT{0, 0, 12240, 15840}, BoxKind::Table));
    model::TTableRow row;
    model::InitNewRowRecord(row.record, 1);
    row.record.cells[0].borders[model::CellSide::Left].width = 1;  // thinner than a pixel
    row.record.cells[0].borders[model::CellSide::Top].width = 0;
    row.record.cells[0].borders[model::CellSide::Right].width = 300;
    auto* cell = static_cast<TCellBox*>(Add(*table, BoxFlag::Cell, RECT{0, 0, 2000, 1000}, BoxKind::Cell));
    cell->CellProps = &row.record.cells[0];
    cell->Insets = RECT{150, 300, 0, 0};
    auto* covered = static_cast<TCellBox*>(Add(*table, BoxFlag::Cell | BoxFlag::CoveredCell, RECT{}, BoxKind::Cell));
    // Shares the first cell's properties with their right border of 300, so its zero border width
    // below comes from the CoveredCell flag alone.
    covered->CellProps = &row.record.cells[0];

    const int x = doc_->TwipsToPixelsX(2880), y = doc_->TwipsToPixelsY(2880);
    const int side = kTableHandleSize / 2 + 1;
    const int pageRight = doc_->TwipsToPixelsX(12240), pageBottom = doc_->TwipsToPixelsY(15840);
    // The extent's top left corner places the move handle and its bottom right corner the resize
    // handle. The first case expects 5760 twips to scale to exactly twice 2880. In the second the
    // extent fills the page, and both handles are shifted inwards at full size instead of being
    // cut off.
    struct Case {
        const char* name;
        RECT extent;
        RECT move, resize;
    } cases[] = {
        {"inside the page", RECT{2880, 2880, 5760, 5760},
         RECT{x - kTableHandleOffset - kTableHandleSize, y - kTableHandleOffset - kTableHandleSize, x - kTableHandleOffset,
              y - kTableHandleOffset},
         RECT{2 * x, 2 * y, 2 * x + side, 2 * y + side}},
        {"over the page's edges", RECT{0, 0, 12240, 15840}, RECT{0, 0, kTableHandleSize, kTableHandleSize},
         RECT{pageRight - side, pageBottom - side, pageRight, pageBottom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->Extent = c.extent;
        UpdateBoxScreenRects(*page_);
        EXPECT_EQ(Corners(table->MoveHandle), Corners(c.move));
        EXPECT_EQ(Corners(table->ResizeHandle), Corners(c.resize));
    }
    EXPECT_EQ(Corners(cell->ScreenInsets), Corners(RECT{doc_->TwipsToPixelsX(150), doc_->TwipsToPixelsY(300), 0, 0}));
    EXPECT_EQ(cell->ScreenBorders[model::CellSide::Left], 1);
    EXPECT_EQ(cell->ScreenBorders[model::CellSide::Top], 0);
    EXPECT_EQ(cell->ScreenBorders[model::CellSide::Right], std::max(1, doc_->TwipsToPixelsX(300)));
    EXPECT_EQ(covered->ScreenBorders[model::CellSide::Right], 0);  // never drawn

    // Only the part that starts the table has a move handle, only the last one a resize handle.
    table->BoxFlags = BoxFlag::Table;
    // Both handles still hold the last case's rectangles here, so the update has to empty them,
    // not merely skip them.
    UpdateBoxScreenRects(*page_);
    EXPECT_EQ(Corners(table->MoveHandle), Corners(RECT{}));
    EXPECT_EQ(Corners(table->ResizeHandle), Corners(RECT{}));
}

}  // namespace
