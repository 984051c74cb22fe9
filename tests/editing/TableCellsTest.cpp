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

class TableCellsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        for (int action : kActions)
            saved.push_back(editing::SetActionRoutine(action, nullptr));
        editing::InstallTableCells();
        editing::InstallTableRows();
        editing::InstallTextDeletion();
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kActions); ++i)
            editing::SetActionRoutine(kActions[i], saved[i]);
        EditingTest::TearDown();
    }
    static void Run(TDoc& doc, int action, editing::ActionArguments* args, bool edges, const std::string& after) {
        const auto before = Snapshot(doc);
        doc.PerformOperation(action, args);
        ASSERT_TRUE(DocumentConsistent(doc));
        EXPECT_EQ(DescribeTable(doc, 0, edges), after);
        editing_test::ExpectUndoAllAndRedoAll(doc, before);
    }
    static constexpr int kActions[] = {editing::EditAction::InsertCells, editing::EditAction::DeleteCells,
                                       editing::EditAction::InsertRowsAbove, editing::EditAction::InsertRowsBelow,
                                       editing::EditAction::SplitTable, editing::EditAction::DeleteText};
    std::vector<editing::ActionRoutine> saved;
};

TEST_F(TableCellsTest, DeletingAndShiftingUpLeavesTheLastCellEmpty) {
    // 1 x | 2 two y | 3 z | 4 w: the second row's first cell starts at paragraph 3.
    auto doc = MakeTableDoc({"1|x", "2/two|y", "3|z", "4|w"});
    doc->cursor = model::DocPosition{4, 0, 0, 0};
    editing::DeleteCellsArguments args;
    args.mode = editing::DeleteCellsMode::ShiftUp;
    Run(*doc, editing::EditAction::DeleteCells, &args, false, "1|x\n3|y\n4|z\n|w\n");
    // A column whose cells differ in one row skips that row.
    auto skip = MakeTableDoc({"a|b", "c|d", "e|f"});
    skip->GetRowProps(3)->record.cells[0].right = 500;
    skip->cursor = model::DocPosition{0, 0, 0, 0};
    Run(*skip, editing::EditAction::DeleteCells, &args, false, "e|b\nc|d\n|f\n");
}

TEST_F(TableCellsTest, InsertingCellsShiftsDownOrRight) {
    auto doc = MakeTableDoc({"a|b", "c|d"});
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    editing::InsertCellsArguments down;
    Run(*doc, editing::EditAction::InsertCells, &down, false, "|b\na|d\nc|\n");
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_TRUE(doc->HasSelection() || model::IsSingleEmptyCell(*doc, doc->selection->GetRange(0)));

    auto right = MakeTableDoc({"a|b", "c|d"});
    right->cursor = model::DocPosition{1, 0, 0, 0};
    editing::InsertCellsArguments shift;
    shift.down = 0;
    Run(*right, editing::EditAction::InsertCells, &shift, true, "a@1000|@2000|b@3000\nc@1000|d@2000\n");
}

}  // namespace
