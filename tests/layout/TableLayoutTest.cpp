#include "layout/TableLayout.h"

#include <algorithm>
#include <memory>

#include "PageFixture.h"
#include "layout/Pagination.h"
#include "model/Shapes.h"

namespace {

using namespace layout;

// Texts of ten and eight lines in a cell of the fixture's tables.
constexpr const char* kTwentyWords =
    "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt";
constexpr const char* kSixteenWords = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";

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
    ~TableLayoutTest() override { DropNextPage(); }
    void DropNextPage() {
        doc_->pages.Clear();
        if (next_)
            ReleaseLayoutBox(next_);
        next_ = nullptr;
    }
    TTableBox* Table() const { return static_cast<TTableBox*>(area_->SubBox(0)); }
    // The table's i-th cell box, row-end boxes left out.
    TCellBox* Cell(int i) const { return NthCell(*Table(), i); }
    static TCellBox* NthCell(const TTableBox& table, int i) {
        for (int k = 0; k < table.Count(); ++k)
            if (!(table.SubBox(k)->BoxFlags & BoxFlag::RowEnd) && i-- == 0)
                return static_cast<TCellBox*>(table.SubBox(k));
        return nullptr;
    }
    static int CellCount(const TTableBox& table) {
        int n = 0;
        for (int k = 0; k < table.Count(); ++k)
            n += !(table.SubBox(k)->BoxFlags & BoxFlag::RowEnd);
        return n;
    }
    // A second page after page_, both in the document's page list, whose main-text area is
    // limit twips high; returns that area.
    TBox* NextPage(std::int32_t limit) {
        next_ = NewLayoutPage(*doc_);
        next_->PageNumber = 1;
        next_->Bounds = page_->Bounds;
        next_->Limit = page_->Limit;
        TBox* section = AddLayoutBox(*next_, BoxKind::Box);
        section->BoxFlags = BoxFlag::SectionBlock;
        TBox* column = AddLayoutBox(*section, BoxKind::Box);
        column->BoxFlags = BoxFlag::Column;
        column->Bounds = RECT{0, 0, 6000, 0};
        column->Limit = limit;
        doc_->pages.Add(page_);
        doc_->pages.Add(next_);
        TBox* area = GetPageArea(column, AreaKind::Main);
        area->Bounds.right = 6000;
        return area;
    }
    void Fresh() {
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
    }
    // Puts text before the cell or paragraph end of paragraph p, laid out as an edit leaves it.
    void Fill(int p, const std::string& text) {
        model::TPar& par = *doc_->Paragraph(p);
        model_test::Stream stream;
        stream.bytes = text + model_test::StreamOf(par);
        model_test::Load(par, stream);
        par.Reformat(true, 1000);
    }
    // The page whose tree holds each line of paragraph p (null for a line not placed).
    std::vector<const TBox*> PagesOf(int p) {
        std::vector<const TBox*> out;
        const model::TPar& par = *doc_->Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i)
            out.push_back(Line(par, i).Box ? Line(par, i).Box->Root : nullptr);
        return out;
    }
    TPage* next_ = nullptr;
    // Height of one row, from a full layout on a fresh page.
    std::int32_t RowHeight() {
        model::DocRange range;
        Run(kUnlimitedBottom, 0, range);
        const std::int32_t height = Cell(0)->Height();
        Fresh();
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
    ASSERT_EQ(table->Count(), 9);  // two cells and the row-end box per row
    EXPECT_EQ(CellCount(*table), 6);
    EXPECT_EQ(Cell(0)->Bounds.bottom, Cell(1)->Bounds.bottom);
    EXPECT_EQ(Cell(2)->Bounds.top, Cell(0)->Bounds.bottom);
    EXPECT_LT(Cell(0)->Bounds.right, Cell(1)->Bounds.right);
    EXPECT_EQ(Cell(0)->BoxFlags & BoxFlag::FirstRowCell, BoxFlag::FirstRowCell);
    EXPECT_EQ(Cell(2)->BoxFlags & BoxFlag::FirstRowCell, 0u);
    EXPECT_EQ(table->Extent.bottom, Cell(5)->Bounds.bottom);
    EXPECT_EQ(Placed(4), 1);  // row 2, cell 1
    // The row-end mark stands right of the last cell, in a box as narrow as the mark.
    const auto* end = static_cast<TCellBox*>(table->SubBox(2));
    EXPECT_EQ(end->BoxFlags & BoxFlag::RowEnd, BoxFlag::RowEnd);
    EXPECT_EQ(end->CellIndex, -1);
    EXPECT_EQ(Placed(2), 1);
    EXPECT_EQ(end->Bounds.left, Cell(1)->Bounds.right);
    EXPECT_GT(end->Width(), end->Insets.left);
    EXPECT_LT(end->Width(), 1440);
    EXPECT_EQ(end->Bounds.bottom, Cell(1)->Bounds.bottom);
    EXPECT_EQ(table->Extent.right, Cell(1)->Bounds.right);  // not part of the extent
}

TEST_F(TableLayoutTest, RowThatDoesNotFitMovesWholeUnlessFirstOnThePage) {
    const std::int32_t row = RowHeight();
    model::DocRange range;
    Run(2 * row + row / 2, 0, range);
    EXPECT_EQ(CellCount(*Table()), 4);  // two rows
    EXPECT_EQ(range.start.paragraph, 6);
    EXPECT_EQ(Placed(6), 0);

    Fresh();
    Run(row / 2, 6, range);  // the first row on a page stays even though it is too tall
    EXPECT_EQ(CellCount(*Table()), 2);
    EXPECT_EQ(range.start.paragraph, 9);
}

TEST_F(TableLayoutTest, HeaderRowsRepeatOnContinuedParts) {
    const std::int32_t row = RowHeight();
    doc_->GetRowProps(0)->record.headerRow = 1;
    model::DocRange range;
    Run(2 * row + row / 2, 0, range);
    ASSERT_EQ(range.start.paragraph, 6);
    TBox* area = NextPage(kUnlimitedBottom);
    LayoutBox(*area, range);
    auto* table = static_cast<TTableBox*>(area->SubBox(0));
    EXPECT_EQ(table->HeaderRows, 1);
    EXPECT_EQ(table->HeaderHeight, row);
    EXPECT_EQ(table->LastHeaderPar, 2);
    EXPECT_EQ(table->BoxFlags & BoxFlag::TableStarts, 0u);
    EXPECT_TRUE(next_->BoxFlags & BoxFlag::RepeatsHeaderRows);
    EXPECT_FALSE(page_->BoxFlags & BoxFlag::RepeatsHeaderRows);
    // Only the continued row gets boxes; the header's own lines stay on the first page.
    ASSERT_EQ(CellCount(*table), 2);
    auto* cell = NthCell(*table, 0);
    EXPECT_EQ(cell->Bounds.top, row);
    EXPECT_EQ(cell->CellRange.start.paragraph, 6);
    EXPECT_EQ(PagesOf(0), std::vector<const TBox*>{page_});
    EXPECT_EQ(PagesOf(6), std::vector<const TBox*>{next_});
}

TEST_F(TableLayoutTest, HeaderRowsTakingMostOfThePageAreNotRepeated) {
    const std::int32_t row = RowHeight();
    doc_->GetRowProps(0)->record.headerRow = 1;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    Fill(6, text);  // the last row runs over several pages
    for (const bool tallHeader : {false, true}) {
        SCOPED_TRACE(tallHeader);
        if (tallHeader)
            Fill(0, text);
        Fresh();
        model::DocRange range;
        Run(kUnlimitedBottom, 0, range);
        const std::int32_t header = Cell(0)->Height();
        Fresh();
        Run(header + row + row / 2, 0, range);
        ASSERT_EQ(range.start.paragraph, 6);
        TBox* area = NextPage(header + 6 * row);
        LayoutBox(*area, range);
        auto* table = static_cast<TTableBox*>(area->SubBox(0));
        EXPECT_EQ(table->HeaderRows, tallHeader ? 0 : 1);
        EXPECT_EQ(NthCell(*table, 0)->Bounds.top, tallHeader ? 0 : header);
        // Without the header the rest of the row fits.
        EXPECT_GT(Placed(6), 0);
        EXPECT_EQ(Placed(6) == doc_->Paragraph(6)->LineCount(), tallHeader);
        DropNextPage();
    }
}

// Cell 0 of the middle row holds ten lines; the page has room for the first row and four lines.
TEST_F(TableLayoutTest, ARowThatMaySplitContinuesItsCellsOnTheNextPage) {
    const std::int32_t row = RowHeight();
    Fill(3, kTwentyWords);
    Fill(4, "x");
    model::DocRange range;
    Run(row + 4 * (row - 40), 0, range);
    const int lines = doc_->Paragraph(3)->LineCount();
    ASSERT_GT(lines, 6);
    ASSERT_EQ(CellCount(*Table()), 4);
    EXPECT_FALSE(Cell(2)->BoxFlags & BoxFlag::CellComplete);
    EXPECT_TRUE(Cell(3)->BoxFlags & BoxFlag::CellComplete);
    EXPECT_EQ(range.start.paragraph, 3);
    EXPECT_GT(range.start.offset, 0);
    const int first = Placed(3);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, lines);

    TBox* area = NextPage(kUnlimitedBottom);
    const int result = LayoutBox(*area, range);
    EXPECT_TRUE(result & LayoutResult::Completed) << result;
    auto* table = static_cast<TTableBox*>(area->SubBox(0));
    EXPECT_EQ(table->BoxFlags & BoxFlag::TableStarts, 0u);
    ASSERT_EQ(CellCount(*table), 4);  // the continued row and the last one
    auto* rest = NthCell(*table, 0);
    auto* done = NthCell(*table, 1);
    EXPECT_EQ(rest->BoxFlags & BoxFlag::CellStartsHere, 0u);
    EXPECT_EQ(rest->LineCount() + done->LineCount(), 0);  // lines sit in the cells' text blocks
    // Every line of the long cell stands once, the first ones on the first page; the short
    // cell is not laid out again.
    std::vector<const TBox*> pages = PagesOf(3);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), page_), first);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), next_), lines - first);
    EXPECT_EQ(PagesOf(4), std::vector<const TBox*>{page_});
    EXPECT_EQ(done->Count(), 0);
    EXPECT_EQ(done->Bounds.bottom, rest->Bounds.bottom);
    EXPECT_EQ(PagesOf(6), std::vector<const TBox*>{next_});
    EXPECT_EQ(PagesOf(5), std::vector<const TBox*>{next_});  // the mark goes where the row ends
}

// The table commands' measures: a row split over two pages sums its parts' tallest cells and
// counts both parts; a row on one page is one part; a row or cell not laid out measures 0.
TEST_F(TableLayoutTest, LaidOutRowsAreMeasuredOverTheirParts) {
    const std::int32_t row = RowHeight();
    Fill(3, kTwentyWords);
    Fill(4, "x");
    model::DocRange range;
    Run(row + 4 * (row - 40), 0, range);
    const std::int32_t firstPart = Cell(2)->Height();
    TBox* area = NextPage(kUnlimitedBottom);
    LayoutBox(*area, range);
    const std::int32_t secondPart = NthCell(*static_cast<TTableBox*>(area->SubBox(0)), 0)->Height();

    const std::vector<LaidOutRow> rows = MeasureLaidOutRows(*doc_, {0, 3, 6, 99});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].parts, 1);
    EXPECT_EQ(rows[0].height, row);
    EXPECT_EQ(rows[1].parts, 2);
    EXPECT_EQ(rows[1].height, firstPart + secondPart);
    // The long cell's text over both parts is taller than one short row.
    EXPECT_GT(rows[1].content, row);
    EXPECT_LE(rows[1].content, rows[1].height);
    EXPECT_EQ(rows[2].parts, 1);
    EXPECT_EQ(rows[3].parts, 0);
    EXPECT_EQ(rows[3].height, 0);

    EXPECT_EQ(LaidOutCellHeight(*doc_, 3), firstPart);  // the first part met
    EXPECT_EQ(LaidOutCellHeight(*doc_, 0), row);
    EXPECT_EQ(LaidOutCellHeight(*doc_, 99), 0);
}

TEST_F(TableLayoutTest, AHeaderOrFooterTableStartsAfreshOnEveryPage) {
    const std::int32_t row = RowHeight();
    Fill(0, kSixteenWords);
    model::DocRange range;
    Run(3 * row, 0, range);
    ASSERT_EQ(range.start.paragraph, 0);
    ASSERT_GT(range.start.offset, 0);  // the first row runs over
    for (const std::uint8_t kind : {AreaKind::Main, AreaKind::HeaderFooter}) {
        SCOPED_TRACE(int(kind));
        TBox* area = NextPage(kUnlimitedBottom);
        area->AreaKind = kind;
        model::DocRange story{{0, 0, 0, 0}, {9, 0, 0, 0}};
        LayoutBox(*area, story);
        const auto* table = static_cast<TTableBox*>(area->SubBox(0));
        const bool afresh = kind == AreaKind::HeaderFooter;
        EXPECT_EQ((table->BoxFlags & BoxFlag::TableStarts) != 0, afresh);
        EXPECT_EQ((NthCell(*table, 0)->BoxFlags & BoxFlag::CellStartsHere) != 0, afresh);
        DropNextPage();
    }
}

TEST_F(TableLayoutTest, ARowThatMayNotSplitMovesWhole) {
    const std::int32_t row = RowHeight();
    Fill(3, kTwentyWords);
    doc_->GetRowProps(3)->record.cannotSplit = 1;
    model::DocRange range;
    Run(row + 4 * (row - 40), 0, range);
    EXPECT_EQ(CellCount(*Table()), 2);
    EXPECT_EQ(range.start.paragraph, 3);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(Placed(3), 0);
}

// A row with an at-least height that its text would fit inside moves whole, however its cells
// align their text; one whose text runs past its height still splits, also when only the lines
// still to come take it past.
TEST_F(TableLayoutTest, ARowWhoseTextFitsItsAtLeastHeightMovesWhole) {
    const std::int32_t row = RowHeight();
    Fill(3, kTwentyWords);
    const struct { const char* name; std::int32_t height; std::uint8_t align; bool moves; } cases[] = {
        {"text inside the height", 12 * row, 0, true},
        {"text inside the height, aligned to the middle", 12 * row, 1, true},
        {"text inside the height, aligned to the bottom", 12 * row, 2, true},
        {"text past the height", 2 * row, 0, false},
        {"placed text inside the height, the rest past it", 6 * row, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        doc_->GetRowProps(3)->record.height = c.height;
        doc_->GetRowProps(3)->record.cells[0].verticalAlign = c.align;
        model::DocRange range;
        Run(row + 4 * (row - 40), 0, range);
        EXPECT_EQ(range.start.paragraph, 3);
        EXPECT_EQ(range.start.offset == 0, c.moves);
        EXPECT_EQ(Placed(3) == 0, c.moves);
    }
}

TEST_F(TableLayoutTest, AVerticalMergeSpansTheRowsItCovers) {
    const std::int32_t row = RowHeight();
    model::TableCell& start = doc_->GetRowProps(0)->record.cells[0];
    model::TableCell& covered = doc_->GetRowProps(3)->record.cells[0];
    start.merged = start.mergeStart = 1;
    covered.merged = 1;
    Fill(0, "aaaa bbbb cccc dddd eeee ffff gggg hhhh");
    model::DocRange range;
    Run(kUnlimitedBottom, 0, range);
    ASSERT_EQ(CellCount(*Table()), 6);
    TCellBox* merge = Cell(0);
    EXPECT_EQ(Cell(1)->Bounds.bottom, row);  // the first row keeps its own height
    EXPECT_EQ(Cell(2)->BoxFlags & BoxFlag::CoveredCell, BoxFlag::CoveredCell);
    EXPECT_EQ(merge->BoxFlags & BoxFlag::CoveredCell, 0u);
    // The merged text is laid out once and the row closing the merge grows to hold it.
    EXPECT_GT(Placed(0), 2);
    EXPECT_EQ(merge->Bounds.top, 0);
    EXPECT_EQ(merge->Bounds.bottom, Cell(3)->Bounds.bottom);
    EXPECT_GT(Cell(3)->Bounds.bottom, 2 * row);
    EXPECT_EQ(Cell(4)->Bounds.top, Cell(3)->Bounds.bottom);
}

TEST_F(TableLayoutTest, AVerticalMergeRunningOverThePageGoesOnAboveTheRowsItCovers) {
    const std::int32_t row = RowHeight();
    model::TableCell& start = doc_->GetRowProps(0)->record.cells[0];
    start.merged = start.mergeStart = 1;
    doc_->GetRowProps(3)->record.cells[0].merged = 1;
    Fill(0, kSixteenWords);
    model::DocRange range;
    Run(4 * (row - 40), 0, range);
    const int lines = doc_->Paragraph(0)->LineCount();
    const int first = Placed(0);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, lines);
    EXPECT_EQ(range.start.paragraph, 0);  // the merged row goes on, the covered row waits
    EXPECT_EQ(Placed(3), 0);

    TBox* area = NextPage(kUnlimitedBottom);
    EXPECT_TRUE(LayoutBox(*area, range) & LayoutResult::Completed);
    auto* table = static_cast<TTableBox*>(area->SubBox(0));
    TCellBox* merge = NthCell(*table, 0);
    EXPECT_EQ(merge->BoxFlags & (BoxFlag::CellStartsHere | BoxFlag::CoveredCell), 0u);
    EXPECT_EQ(NthCell(*table, 2)->BoxFlags & BoxFlag::CoveredCell, BoxFlag::CoveredCell);
    EXPECT_EQ(merge->Bounds.bottom, NthCell(*table, 3)->Bounds.bottom);
    std::vector<const TBox*> pages = PagesOf(0);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), page_), first);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), next_), lines - first);
    EXPECT_EQ(PagesOf(1), std::vector<const TBox*>{page_});
    EXPECT_EQ(PagesOf(4), std::vector<const TBox*>{next_});
}

TEST_F(TableLayoutTest, TheSpaceBetweenRowsIsTheWidestBorderOnTheirBoundary) {
    struct Case {
        std::int32_t upperBottom, lowerTop, space;
    } cases[] = {{60, 20, 60}, {20, 100, 100}, {0, 0, 0}};
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            doc_->GetRowProps(0)->record.cells[i].borders[model::CellSide::Bottom].width = c.upperBottom;
            doc_->GetRowProps(3)->record.cells[i].borders[model::CellSide::Top].width = c.lowerTop;
        }
        Fresh();
        model::DocRange range;
        Run(kUnlimitedBottom, 0, range);
        const std::int32_t marginTop = doc_->GetRowProps(3)->record.margins[model::CellSide::Top];
        const std::int32_t marginBottom = doc_->GetRowProps(0)->record.margins[model::CellSide::Bottom];
        EXPECT_EQ(Cell(2)->Insets.top, marginTop + c.space / 2) << c.upperBottom << " " << c.lowerTop;
        EXPECT_EQ(Cell(0)->Insets.bottom, marginBottom + c.space / 2) << c.upperBottom << " " << c.lowerTop;
    }
}

TEST_F(TableLayoutTest, ATableMovesBelowTheFloatingShapesItWouldOverlap) {
    model::DocRange range;
    Run(kUnlimitedBottom, 0, range);
    const std::int32_t height = Table()->Height();
    ASSERT_GT(height, 500);
    struct Case {
        const char* name;
        std::int32_t mode;
        RECT first;
        bool anchoredInTable;
        std::int32_t top;  // of the first row
    } cases[] = {
        {"over the table", model::wmTopBottom, RECT{0, 0, 6000, 1000}, false, 1000},
        {"and a second shape it then meets", model::wmSquare, RECT{0, 0, 6000, 1000}, false, 2000},
        {"text flows through it", model::wmThrough, RECT{0, 0, 6000, 1000}, false, 0},
        {"text ignores it", model::wmNone, RECT{0, 0, 6000, 1000}, false, 0},
        {"anchored in the table", model::wmTopBottom, RECT{0, 0, 6000, 1000}, true, 0},
        {"beside the table", model::wmTopBottom, RECT{6500, 0, 7000, 1000}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::TShape shape(nullptr), second(nullptr);
        shape.Props().wrapMode = second.Props().wrapMode = c.mode;
        shape.rect = c.first;
        shape.anchorParagraph = c.anchoredInTable ? doc_->Paragraph(0) : nullptr;
        second.rect = RECT{0, 1500, 6000, 2000};
        page_->Shapes->Clear();
        page_->Shapes->Add(&shape);
        if (c.top == 2000)
            page_->Shapes->Add(&second);
        Fresh();
        Run(kUnlimitedBottom, 0, range);
        page_->Shapes->Clear();
        EXPECT_EQ(Cell(0)->Bounds.top, c.top);
        EXPECT_EQ(Table()->Extent.top, c.top);
        EXPECT_GE(area_->SubBox(1)->Bounds.top, Table()->Bounds.bottom);  // the closing paragraph
        if (!c.anchoredInTable)  // (the text of the cell anchoring a shape flows around it)
            EXPECT_EQ(Table()->Height(), c.top + height);
    }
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
        Fresh();
        Run(kUnlimitedBottom, 0, range);
        EXPECT_NEAR(Table()->Extent.left, c.expectedLeft, 1) << c.alignment;
        EXPECT_EQ(Table()->Extent.right - Table()->Extent.left, width) << c.alignment;
    }
}

// A paragraph, a table of two rows of two cells and a closing paragraph; the closing paragraph
// is laid first so that the rest does not start the page.
class TableKeepTest : public layout_test::PageTest {
protected:
    TableKeepTest() {
        doc_->AppendParagraph(0);
        model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("head").End());
        doc_->cursor = model::DocPosition{1, 0, 0, 0};
        doc_->InsertTable(2, 2, false, nullptr);
        column_->Bounds.right = area_->Bounds.right = 6000;
        closing_ = doc_->ParagraphCount() - 1;
    }
    // LayoutBox over everything before the closing paragraph, below it, in limit twips.
    int Run(std::int32_t limit, model::DocRange& range) {
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        column_->Limit = limit;
        model::DocRange above{{closing_, 0, 0, 0}, {closing_ + 1, 0, 0, 0}};
        LayoutBox(*area_, above);
        range = model::DocRange{{0, 0, 0, 0}, {closing_, 0, 0, 0}};
        return LayoutBox(*area_, range);
    }
    int closing_ = 0;
};

TEST_F(TableKeepTest, KeepWithNextTakesTheTableRowsAlong) {
    ASSERT_FALSE(doc_->IsInTable(0));
    ASSERT_TRUE(doc_->IsInTable(1));
    ASSERT_EQ(closing_, 7);
    model::DocRange range;
    Run(kUnlimitedBottom, range);
    ASSERT_EQ(area_->Count(), 2);  // the two paragraphs' block and the table
    const std::int32_t line = Line(*doc_->Paragraph(0), 0).Height;
    const auto* table = static_cast<TTableBox*>(area_->SubBox(1));
    const std::int32_t row = table->SubBox(0)->Height();
    struct Case {
        const char* name;
        int keepParagraph;  // paragraph given keep-with-next, or -1
        bool headerRow;
        std::int32_t limit;
        int start;  // where the range stops
    } cases[] = {
        {"paragraph before the table", 0, false, 2 * line + row / 2, 0},
        {"paragraph alone", -1, false, 2 * line + row / 2, 1},
        {"header row", -1, true, 2 * line + row + row / 2, 1},
        {"row holding a kept paragraph", 1, false, 2 * line + row + row / 2, 1},
        {"plain rows", -1, false, 2 * line + row + row / 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int p = 0; p < closing_; ++p)
            model::SetParFormatAttr(doc_->Paragraph(p)->format, model::ParAttr::KeepWithNext, p == c.keepParagraph);
        doc_->GetRowProps(1)->record.headerRow = c.headerRow;
        Run(c.limit, range);
        EXPECT_EQ(range.start.paragraph, c.start);
        EXPECT_EQ(Placed(1), c.start > 1 ? 1 : 0);
    }
}

// A paginated document: a header row, a row whose first cell runs over several pages and a
// last row, on pages of a few lines.
class TablePaginationTest : public layout_test::LayoutTest {
protected:
    TablePaginationTest() {
        InstallPaginationHooks();
        doc_->cursor = model::DocPosition{0, 0, 0, 0};
        doc_->InsertTable(3, 2, false, nullptr);
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "word ";
        model::TPar& par = *doc_->Paragraph(3);
        model_test::Stream stream;
        stream.bytes = text + model_test::StreamOf(par);
        model_test::Load(par, stream);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 1800;
    }
    ~TablePaginationTest() override {
        doc_->ClearPages();
        layout::TrimBoxPools();
    }
    // The page numbers of each line of paragraph p, -1 for a line not placed.
    std::vector<int> PagesOf(int p) {
        std::vector<int> out;
        const model::TPar& par = *doc_->Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i) {
            const TPage* page = Line(par, i).Box ? PageOfBox(*Line(par, i).Box) : nullptr;
            out.push_back(page ? page->PageNumber : -1);
        }
        return out;
    }
};

TEST_F(TablePaginationTest, ASplitRowRunsOverPagesWithEveryLineOnceAndTheHeaderRepeated) {
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header);
        doc_->ClearPages();
        doc_->GetRowProps(0)->record.headerRow = header;
        doc_->CompletePagination();
        ASSERT_TRUE(doc_->PaginatedToEnd());
        const std::vector<int> pages = PagesOf(3);
        ASSERT_GT(pages.size(), 8u);
        EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
        EXPECT_EQ(pages.front(), 0);
        EXPECT_GE(pages.back(), 2);
        EXPECT_EQ(std::count(pages.begin(), pages.end(), -1), 0);
        // The header row's lines stay on the first page; later parts only keep room for them.
        EXPECT_EQ(PagesOf(0), std::vector<int>{0});
        for (int n = 1; n <= pages.back(); ++n) {
            TTableBox* part = FindTablePartBox(*GetPage(*doc_, n), 0, false);
            ASSERT_NE(part, nullptr) << n;
            EXPECT_EQ(part->HeaderRows, header ? 1 : 0) << n;
            EXPECT_EQ(part->BoxFlags & BoxFlag::TableStarts, 0u) << n;
        }
        // The short cell beside the long one and the rows after it are placed once.
        EXPECT_EQ(PagesOf(4), std::vector<int>{0});
        EXPECT_EQ(PagesOf(6).size(), 1u);
        EXPECT_GE(PagesOf(6)[0], pages.back());
        EXPECT_GE(PagesOf(9)[0], PagesOf(6)[0]);
    }
}

// Random tables on small pages: rows of one to three cells with texts of random length, header
// rows, rows that may not split and vertical merges. Pagination always ends, and every line of
// the document stands on a page, the lines of each paragraph in page order.
TEST_F(TablePaginationTest, EveryRandomTableEndsWithAllItsTextPlaced) {
    std::uint32_t seed = 2024;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        doc_->ClearPages();
        doc_ = std::make_unique<model::TDoc>(true);
        doc_->defaultCharFormat[model::CharSlot::Font] = box_;
        doc_->defaultCharFormat[model::CharSlot::Size] = 24;
        doc_->cursor = model::DocPosition{0, 0, 0, 0};
        const int rows = 2 + next(6), columns = 1 + next(3);
        doc_->InsertTable(rows, columns, false, nullptr);
        const int last = doc_->ParagraphCount() - 1;
        for (int p = 0; p < last; ++p) {
            if (doc_->IsRowEndParagraph(p))
                continue;
            std::string text;
            for (int w = next(4) == 0 ? 20 + next(40) : next(6); w > 0; --w)
                text += "word ";
            model::TPar& par = *doc_->Paragraph(p);
            model_test::Stream stream;
            stream.bytes = text + model_test::StreamOf(par);
            model_test::Load(par, stream);
        }
        std::vector<model::TTableRow*> records;
        model::DocRange table{};
        doc_->GetTableRows(0, records, table);
        ASSERT_EQ(static_cast<int>(records.size()), rows);
        records[0]->record.headerRow = next(2);
        for (int r = 0; r < rows; ++r) {
            records[r]->record.cannotSplit = next(3) == 0;
            if (r + 1 < rows && next(3) == 0) {
                records[r]->record.cells[0].merged = records[r]->record.cells[0].mergeStart = 1;
                records[r + 1]->record.cells[0].merged = 1;
                ++r;
            }
        }
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 1200 + next(2400);
        doc_->CompletePagination();
        ASSERT_TRUE(doc_->PaginatedToEnd());
        for (int p = 0; p <= last; ++p) {
            const std::vector<int> pages = PagesOf(p);
            EXPECT_EQ(std::count(pages.begin(), pages.end(), -1), 0) << p;
            EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end())) << p;
        }
    }
}

}  // namespace
