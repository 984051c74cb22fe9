/*
 * Runs three small operations on document settings by calling their Redo and Undo directly, with
 * no undo history in between. The tests set the fields by hand, run an operation, read the fields
 * back and end with the paragraph consistency check.
 */
#include "editing/DocSettingsOperations.h"

#include <gtest/gtest.h>

#include "DocInvariants.h"
#include "EditingFakes.h"

namespace {

class DocSettingsOperationsTest : public editing_test::EditingTest {};

// Each swap must alternate between the new and the old value and leave the text untouched.
TEST_F(DocSettingsOperationsTest, SettingSwapsRoundTripWithoutTouchingText) {
    auto doc = MakeDoc(3);
    doc->defaultLanguage = 0x0409;
    doc->noteSeparators = 1;
    const editing_test::DocSnapshot before = editing_test::Snapshot(*doc);

    editing::TChangeDefLangOperation language(1024);
    editing::TNoteSeparatorOperation separators(2);
    // The second round needs an operation to stay usable after an undo: it has to keep 0x0409 or 1
    // for Undo and still hold 1024 or 2 for the next Redo.
    for (int round = 0; round < 2; ++round) {
        language.Redo(*doc);
        separators.Redo(*doc);
        EXPECT_EQ(1024, doc->defaultLanguage);
        EXPECT_EQ(2, doc->noteSeparators);
        language.Undo(*doc);
        separators.Undo(*doc);
        EXPECT_EQ(0x0409, doc->defaultLanguage);
        EXPECT_EQ(1, doc->noteSeparators);
    }
    EXPECT_EQ(before, editing_test::Snapshot(*doc));
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
}

TEST_F(DocSettingsOperationsTest, OvertypeModeEndsOnUndoAndRedoAlike) {
    auto doc = MakeDoc(1);
    editing::TDeactivate_OvertypeMulSelection_Operation op;
    doc->multiSelectionOvertype = 1;
    // Undo comes first here, so it cannot depend on anything a Redo has saved.
    op.Undo(*doc);
    EXPECT_EQ(0, doc->multiSelectionOvertype);
    doc->multiSelectionOvertype = 1;
    op.Redo(*doc);
    EXPECT_EQ(0, doc->multiSelectionOvertype);
    op.Redo(*doc);
    EXPECT_EQ(0, doc->multiSelectionOvertype);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
}

}  // namespace
