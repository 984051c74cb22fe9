#include "layout/TableLayout.h"

#include "PageFixture.h"

namespace {

using namespace layout;

// A table of three rows of two cells before one closing paragraph: paragraphs 0-8, row r
// starting at paragraph 3r.
class TableLayoutTest : public layout_test::PageTest {
protected:
    TableLayoutTest() {
        doc_->cursor = model::DocPosition{0, 0, 0, 0};
        doc_->InsertTable(3, 2, false, nullptr);
        column_->Bounds.right = area_->Bounds.right = 6000;
    }
    int Run(std::int32_t limit, int from, model::DocRange& range) {
        column_->Limit = limit;
        range = model::DocRange{{from, 0, 0, 0}, {doc_->ParagraphCount(), 0, 0, 0}};
        return LayoutBox(*area_, range);
    }
    TTableBox* Table() const { return static_cast<TTableBox*>(area_->SubBox(0)); }
    TCellBox* Cell(int i) const { return static_cast<TCellBox*>(Table()->SubBox(i)); }
    // Height of one row, from a full layout on a fresh page.
    std::int32_t RowHeight() {
        model::DocRange range;
        Run(kUnlimitedBottom, 0, range);
        const std::int32_t height = Cell(0)->Height();
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        return height;
    }
};

TEST_F(TableLayoutTest, RowsStackWithCellsOfOneHeight) {
    model::DocRange range;
    const int result = Run(kUnlimitedBottom, 0, range);
    EXPECT_TRUE(result & LayoutResult::Completed) << result;
    ASSERT_EQ(area_->Count(), 2);  // the table and the closing paragraph's block
    TTableBox* table = Table();
    EXPECT_EQ(table->BoxFlags, BoxFlag::Table | BoxFlag::TableStarts | BoxFlag::TableLastRow);
    ASSERT_EQ(table->Count(), 6);
    EXPECT_EQ(Cell(0)->Bounds.bottom, Cell(1)->Bounds.bottom);
    EXPECT_EQ(Cell(2)->Bounds.top, Cell(0)->Bounds.bottom);
    EXPECT_LT(Cell(0)->Bounds.right, Cell(1)->Bounds.right);
    EXPECT_EQ(Cell(0)->BoxFlags & BoxFlag::FirstRowCell, BoxFlag::FirstRowCell);
    EXPECT_EQ(Cell(2)->BoxFlags & BoxFlag::FirstRowCell, 0u);
    EXPECT_EQ(table->Extent.bottom, Cell(5)->Bounds.bottom);
    EXPECT_EQ(Placed(4), 1);  // row 2, cell 1
}

TEST_F(TableLayoutTest, RowThatDoesNotFitMovesWholeUnlessFirstOnThePage) {
    const std::int32_t row = RowHeight();
    model::DocRange range;
    Run(2 * row + row / 2, 0, range);
    EXPECT_EQ(Table()->Count(), 4);  // two rows
    EXPECT_EQ(range.start.paragraph, 6);
    EXPECT_EQ(Placed(6), 0);

    ReleaseSubBoxes(*area_);
    area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
    Run(row / 2, 6, range);  // the first row on a page stays even though it is too tall
    EXPECT_EQ(Table()->Count(), 2);
    EXPECT_EQ(range.start.paragraph, 9);
}

TEST_F(TableLayoutTest, HeaderRowsRepeatOnContinuedParts) {
    const std::int32_t row = RowHeight();
    doc_->GetRowProps(0)->record.headerRow = 1;
    model::DocRange range;
    Run(kUnlimitedBottom, 6, range);
    TTableBox* table = Table();
    EXPECT_EQ(table->HeaderRows, 1);
    EXPECT_EQ(table->HeaderHeight, row);
    EXPECT_EQ(table->LastHeaderPar, 2);
    EXPECT_EQ(table->BoxFlags & BoxFlag::TableStarts, 0u);
    EXPECT_TRUE(page_->BoxFlags & BoxFlag::RepeatsHeaderRows);
    ASSERT_EQ(table->Count(), 4);
    EXPECT_EQ(Cell(2)->Bounds.top, row);  // the continued row sits below the header
    EXPECT_EQ(Cell(2)->CellRange.start.paragraph, 6);
}

TEST_F(TableLayoutTest, CentredAndRightAlignedTables) {
    model::DocRange range;
    Run(kUnlimitedBottom, 0, range);
    const RECT left = Table()->Extent;
    const std::int32_t width = left.right - left.left;
    struct Case {
        int alignment;
        std::int32_t expectedLeft;
    } cases[] = {{1, (6000 - width) / 2}, {2, 6000 - width}};
    for (const Case& c : cases) {
        for (int p : {0, 3, 6})
            doc_->GetRowProps(p)->record.alignment = c.alignment;
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        Run(kUnlimitedBottom, 0, range);
        EXPECT_NEAR(Table()->Extent.left, c.expectedLeft, 1) << c.alignment;
        EXPECT_EQ(Table()->Extent.right - Table()->Extent.left, width) << c.alignment;
    }
}

}  // namespace
