#include "editing/tables/TableCells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"
#include "editing/tables/TableRows.h"
#include "model/Selection.h"

namespace {

using editing_test::DescribeTable;
using editing_test::DocumentConsistent;
using editing_test::MakeTableDoc;
using editing_test::ParText;
using editing_test::Snapshot;
using model::TDoc;

class TableCellsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::InsertCells, editing::EditAction::DeleteCells, editing::EditAction::InsertRowsAbove, editing::EditAction::InsertRowsBelow, editing::EditAction::SplitTable, editing::EditAction::DeleteText});
        editing::InstallTableCells();
        editing::InstallTableRows();
        editing::InstallTextDeletion();
    }
};

TEST_F(TableCellsTest, DeletingAndShiftingUpLeavesTheLastCellEmpty) {
    // 1 x | 2 two y | 3 z | 4 w: the second row's first cell starts at paragraph 3.
    auto doc = MakeTableDoc({"1|x", "2/two|y", "3|z", "4|w"});
    doc->cursor = model::DocPosition{4, 0, 0, 0};
    editing::DeleteCellsArguments args;
    args.mode = editing::DeleteCellsMode::ShiftUp;
    Run(*doc, editing::EditAction::DeleteCells, &args, 0, false, "1|x\n3|y\n4|z\n|w\n");
    // A column whose cells differ in one row skips that row.
    auto skip = MakeTableDoc({"a|b", "c|d", "e|f"});
    skip->GetRowProps(3)->record.cells[0].right = 500;
    skip->cursor = model::DocPosition{0, 0, 0, 0};
    Run(*skip, editing::EditAction::DeleteCells, &args, 0, false, "e|b\nc|d\n|f\n");
}

TEST_F(TableCellsTest, InsertingCellsShiftsDownOrRight) {
    auto doc = MakeTableDoc({"a|b", "c|d"});
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    editing::InsertCellsArguments down;
    Run(*doc, editing::EditAction::InsertCells, &down, 0, false, "|b\na|d\nc|\n");
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_TRUE(doc->HasSelection() || model::IsSingleEmptyCell(*doc, doc->selection->GetRange(0)));

    auto right = MakeTableDoc({"a|b", "c|d"});
    right->cursor = model::DocPosition{1, 0, 0, 0};
    editing::InsertCellsArguments shift;
    shift.down = 0;
    Run(*right, editing::EditAction::InsertCells, &shift, 0, true, "a@1000|@2000|b@3000\nc@1000|d@2000\n");
}

// Shifting down in a table whose columns do not line up: a wider cell below takes the content
// of the cell it shares an edge with, the column goes on under its own edges, and a row left
// without a cell for the content gets one at its end.
TEST_F(TableCellsTest, ShiftingDownFollowsTheCellsThatShareAnEdge) {
    const struct {
        const char* name;
        std::int32_t middleRight;  // the middle row's one cell ends here
        int selectFrom, selectTo;  // paragraphs of the first row's cells
        const char* after;
    } cases[] = {
        {"a wide cell below takes the content", 2000, 1, 1, "a|\nb\ne|wide\n|f\n"},
        {"a short row gets a cell for the second column", 1000, 0, 1, "|\na|b\nwide|f\ne|\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = MakeTableDoc({"a|b", "wide", "e|f"});
        doc->GetRowProps(3)->record.cells[0].right = c.middleRight;
        doc->SetSelection(c.selectFrom, 0, model::SelectFlag::Replace, doc->ParLength(c.selectTo) - 1, c.selectTo);
        editing::InsertCellsArguments down;
        Run(*doc, editing::EditAction::InsertCells, &down, 0, false, c.after);
        EXPECT_EQ(doc->cursor.paragraph, 0 + (c.selectFrom == 1 ? 1 : 0));
    }
}

// A bookmark from one cell into a cell whose text moves along its column stays whole, start
// before end, and one undo gives back the exact bytes.
TEST_F(TableCellsTest, MovingCellTextsKeepsObjectsReachingOutOfTheCellWhole) {
    // Paragraphs 1 x | 2 y | 3 z: the cells start at 0, 1, 3, 4, 6, 7.
    struct Case {
        bool shiftUp;  // delete the cell shifting up, else insert a cell shifting down
        int cell;
        int startPar, endPar;  // the bookmark starts before the first's text, ends after the second's
        const char* after;
    };
    const Case cases[] = {
        {true, 0, 1, 3, "2|x\n3|y\n|z\n"},
        {false, 3, 3, 4, "1|x\n|y\n2|z\n3|\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        model::TField mark;
        mark.kind = model::FieldKind::Bookmark;
        auto doc = MakeTableDoc({"1|x", "2|y", "3|z"});
        editing_test::PutObjectTag(*doc, c.startPar, false, model::TagType::ObjectStart, mark.Handle());
        editing_test::PutObjectTag(*doc, c.endPar, true, model::TagType::ObjectEnd, mark.Handle());
        doc->cursor = model::DocPosition{c.cell, 0, 0, 0};
        editing::DeleteCellsArguments remove;
        remove.mode = editing::DeleteCellsMode::ShiftUp;
        editing::InsertCellsArguments insert;
        if (c.shiftUp)
            Run(*doc, editing::EditAction::DeleteCells, &remove, 0, false, c.after);
        else
            Run(*doc, editing::EditAction::InsertCells, &insert, 0, false, c.after);
        doc->RedoAll();
        EXPECT_EQ(editing_test::ObjectTagOrder(*doc, mark.Handle()), (std::vector<int>{1, -1}));
    }
}

}  // namespace
