#include "editing/tables/TableRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"

namespace {

using editing_test::DescribeTable;
using editing_test::DocumentConsistent;
using editing_test::MakeTableDoc;
using editing_test::ParText;
using editing_test::Snapshot;
using model::TDoc;

class TableRowsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::InsertRowsAbove, editing::EditAction::InsertRowsBelow, editing::EditAction::DeleteCells, editing::EditAction::SplitTable, editing::EditAction::DeleteText, editing::EditAction::InsertTable});
        editing::InstallTableRows();
        editing::InstallTextDeletion();
    }
};

// Five rows of two cells: row i (from 0) starts at paragraph 3i, its row end at 3i + 2.
const std::vector<std::string> kFive = {"a1|b1", "a2|b2", "a3|b3", "a4|b4", "a5|b5"};

TEST_F(TableRowsTest, InsertRowsAboveARunCopiesItsFirstRow) {
    auto doc = MakeTableDoc(kFive);
    doc->GetRowProps(3)->record.cells[0].shading = 0x0000FF;
    editing_test::SelectSpans(*doc, {{3, 0, 7, -1}});
    Run(*doc, editing::EditAction::InsertRowsAbove, nullptr, 0, false, "a1|b1\n|\n|\na2|b2\na3|b3\na4|b4\na5|b5\n");
    EXPECT_EQ(doc->GetRowProps(3)->record.cells[0].shading, 0x0000FFu);
    EXPECT_EQ(doc->GetRowProps(6)->record.cells[0].shading, 0x0000FFu);
}

TEST_F(TableRowsTest, InsertRowsBelowEachSelectedRow) {
    auto doc = MakeTableDoc(kFive);
    editing_test::SelectSpans(*doc, {{3, 0, 3, -1}, {9, 0, 9, -1}});
    Run(*doc, editing::EditAction::InsertRowsBelow, nullptr, 0, false, "a1|b1\na2|b2\n|\na3|b3\na4|b4\n|\na5|b5\n");
    // Below the last row, from the cursor alone.
    auto last = MakeTableDoc({"a|b", "c|^"});
    last->cursor = model::DocPosition{3, 0, 0, 0};
    Run(*last, editing::EditAction::InsertRowsBelow, nullptr, 0, false, "a|b\nc|^\n|\n");
    EXPECT_EQ(last->GetRowProps(6)->record.cells[1].merged, 0);
}

TEST_F(TableRowsTest, DeleteCells) {
    using namespace editing::DeleteCellsMode;
    struct Case {
        std::vector<editing_test::CellSpan> selection;
        std::uint8_t mode;
        const char* after;
    };
    // Paragraphs a b c | d e f | g h i with row ends 3, 7, 11.
    const Case cases[] = {
        {{{1, 0, 1, -1}, {5, 0, 5, -1}, {9, 0, 9, -1}}, ShiftLeft, "a|c\nd|f\ng|i\n"},
        {{{1, 0, 1, -1}}, ShiftLeft, "a|c\nd|e|f\ng|h|i\n"},
        {{{0, 0, 2, -1}}, ShiftLeft, "d|e|f\ng|h|i\n"},
        {{{4, 0, 4, 1}}, WholeRows, "a|b|c\ng|h|i\n"},
        {{{0, 0, 0, 1}, {8, 0, 8, 1}}, WholeRows, "d|e|f\n"},
    };
    for (const Case& c : cases) {
        auto doc = MakeTableDoc({"a|b|c", "d|e|f", "g|h|i"});
        editing_test::SelectSpans(*doc, c.selection);
        editing::DeleteCellsArguments args;
        args.mode = c.mode;
        Run(*doc, editing::EditAction::DeleteCells, &args, 0, false, c.after);
    }
    // A whole column leaves every row narrower.
    auto doc = MakeTableDoc({"a|b|c", "d|e|f"});
    editing_test::SelectSpans(*doc, {{1, 0, 1, -1}, {5, 0, 5, -1}});
    editing::DeleteCellsArguments args;
    args.mode = ShiftLeft;
    doc->PerformOperation(editing::EditAction::DeleteCells, &args);
    EXPECT_EQ(DescribeTable(*doc, 0, true), "a@1000|c@2000\nd@1000|f@2000\n");
    // Every row: the table goes.
    auto all = MakeTableDoc({"a|b", "c|d"}, 1000, {"lead"});
    editing_test::SelectSpans(*all, {{1, 0, 1, 1}});
    const auto before = Snapshot(*all);
    args.mode = WholeTable;
    all->PerformOperation(editing::EditAction::DeleteCells, &args);
    ASSERT_TRUE(DocumentConsistent(*all));
    EXPECT_EQ(all->ParagraphCount(), 2);
    EXPECT_FALSE(all->IsInTable(1));
    EXPECT_EQ(ParText(*all, 1), "after");
    editing_test::ExpectUndoAllAndRedoAll(*all, before);
}

TEST_F(TableRowsTest, SplitTableBeforeTheSelectedRow) {
    // The second row's first cell is covered: it becomes a start cell with its owner's look.
    auto doc = MakeTableDoc({"a|b", "^|c", "d|e"});
    doc->GetRowProps(0)->record.cells[0].shading = 0x00FF00;
    doc->cursor = model::DocPosition{4, 0, 0, 0};
    Run(*doc, editing::EditAction::SplitTable, nullptr, 0, false, "a|b\n");
    EXPECT_FALSE(doc->IsInTable(3));
    EXPECT_EQ(ParText(*doc, 3), "");
    EXPECT_EQ(DescribeTable(*doc, 4), "|c\nd|e\n");
    EXPECT_EQ(doc->GetRowProps(4)->record.cells[0].shading, 0x00FF00u);
}

}  // namespace

namespace {

TEST_F(TableRowsTest, InsertingATableIsOneUndoableStepLikeTheModelsOwn) {
    for (const int offset : {0, 1}) {
        auto doc = MakeTextDoc({"ab", "c"});
        doc->cursor = model::DocPosition{0, offset, 0, 0};
        auto reference = MakeTextDoc({"ab", "c"});
        reference->cursor = doc->cursor;
        const int expected = reference->InsertTable(2, 3, false, nullptr);
        const auto before = Snapshot(*doc);
        editing::InsertTableArguments args;
        args.rows = 2;
        args.columns = 3;
        doc->PerformOperation(editing::EditAction::InsertTable, &args);
        ASSERT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(args.firstParagraph, expected);
        ASSERT_EQ(doc->ParagraphCount(), reference->ParagraphCount());
        EXPECT_EQ(DescribeTable(*doc, expected, true), DescribeTable(*reference, expected, true));
        for (int p = 0; p < doc->ParagraphCount(); ++p) {
            EXPECT_EQ(ParText(*doc, p), ParText(*reference, p)) << p;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->Paragraph(p)->format.bytes), 40),
                      std::string(reinterpret_cast<const char*>(reference->Paragraph(p)->format.bytes), 40))
                << offset << " paragraph " << p;
        }
        EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::FormatTable);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

}  // namespace

namespace {

// The layout gives a table without cell edges the width it is laid out in, which in Draft View
// (wrap to window) is the window: a table inserted there gets the page's text width instead.
TEST_F(TableRowsTest, ATableInsertedInTheWrapToWindowViewSpansThePagesText) {
    struct Case {
        std::uint8_t viewMode;
        int columnsOfSection;
        std::int32_t width;  // of the table, or 0 when its edges are left to the layout
    };
    // Page 12240 wide with 1800 and 1440 margins: 9000 of text; two columns 720 apart: 4140.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 1, 9000}, Case{2, 2, 4140}}) {
        SCOPED_TRACE(testing::Message() << "view " << int{c.viewMode} << ", columns " << c.columnsOfSection);
        auto doc = MakeTextDoc({"ab", "c"});
        doc->viewMode = c.viewMode;
        model::TSection* section = doc->Section(0);
        section->pageSetup.pageWidth = 12240;
        section->pageSetup.leftMargin = 1800;
        section->pageSetup.rightMargin = 1440;
        section->format.columnCount = c.columnsOfSection;
        section->format.spacing = 720;
        doc->RecomputePageMetrics();
        doc->cursor = model::DocPosition{1, 0, 0, 0};
        const auto before = Snapshot(*doc);
        editing::InsertTableArguments args;
        args.rows = 2;
        args.columns = 3;
        doc->PerformOperation(editing::EditAction::InsertTable, &args);
        auto edges = [&](int rowEnd) {
            const model::TTableRow* row = doc->GetRowProps(rowEnd);
            std::vector<std::int32_t> out;
            for (int cell = 0; cell < row->CellCount(); ++cell)
                out.push_back(row->record.cells[cell].right);
            return out;
        };
        const std::vector<std::int32_t> expected =
            c.width ? std::vector<std::int32_t>{c.width / 3, c.width * 2 / 3, c.width}
                    : std::vector<std::int32_t>(3, model::kEdgeNotComputed);
        EXPECT_EQ(edges(args.firstParagraph + 3), expected);
        EXPECT_EQ(edges(args.firstParagraph + 7), expected);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
        EXPECT_EQ(edges(args.firstParagraph + 7), expected) << "after redo";
    }
}

}  // namespace
