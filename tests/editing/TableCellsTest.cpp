#include "editing/TableCells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "TableFixtures.h"
#include "editing/DeleteText.h"
#include "editing/TableRows.h"
#include "editing/UndoHistory.h"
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

}  // namespace
