/*
 * Checks how a document's operation history behaves when text is typed, undone, redone, saved and
 * cleared, and which side effects it reports to its host. The tests either type through the
 * fixture or build a TOperation by hand: construct it on the document, execute sub-operations,
 * call EndOperation, then CommitOperation. Most expectations rest on an index, lastDone, which is
 * -1 when nothing is done and splits the history into a done part and a redo tail. Later tests
 * cover operations linked across two documents, the first page to lay out again, and the second
 * pane of a split window.
 */
#include "editing/UndoHistory.h"

#include <gtest/gtest.h>

#include "EditingFakes.h"

namespace editing_test {
namespace {

using editing::DocHistory;
using editing::HistoryOf;
using editing::kNoMark;
using editing::TOperation;

class UndoHistoryTest : public EditingTest {};

TEST_F(UndoHistoryTest, GroupedUndoTakesBackWordsAndTheirSpace) {
    struct Case {
        bool group;
        std::vector<std::string> afterUndos;
        std::vector<std::string> afterRedos;
    };
    // Undo and redo cut the groups at different places. Grouped undo takes " cd" in one step, the
    // word with the space before it, and leaves "ab"; grouped redo brings back "ab " first, the
    // word with the space after it.
    const Case cases[] = {
        {true, {"ab", ""}, {"ab ", "ab cd"}},
        {false, {"ab c", "ab ", "ab", "a", ""}, {"a", "ab", "ab ", "ab c", "ab cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group ? "grouped" : "one by one");
        host.groupUndo = c.group;
        auto doc = MakeDoc();
        Type(*doc, "ab cd");
        ASSERT_EQ(Text(*doc), "ab cd");
        ASSERT_EQ(editing::OperationCount(*doc), 5);
        for (const std::string& expected : c.afterUndos) {
            doc->Undo(true);
            EXPECT_EQ(Text(*doc), expected);
        }
        // The five keystrokes had indexes 0 to 4, so -1 shows that the undos used up the whole
        // done part.
        EXPECT_EQ(HistoryOf(*doc).lastDone, -1);
        for (const std::string& expected : c.afterRedos) {
            doc->Redo();
            EXPECT_EQ(Text(*doc), expected);
        }
        EXPECT_EQ(doc->cursor.offset, 5);
    }
}

TEST_F(UndoHistoryTest, TypingElsewhereIsASeparateStep) {
    host.groupUndo = true;
    auto doc = MakeDoc(2);
    Type(*doc, "ab");
    // Only the cursor moves here, and no operation is recorded. The jump to another paragraph must
    // still end the group, or the first undo would take "ab" along with "cd".
    doc->cursor = {1, 0};
    Type(*doc, "cd");
    doc->Undo(true);
    EXPECT_EQ(Text(*doc, 0), "ab");
    EXPECT_EQ(Text(*doc, 1), "");
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(doc->cursor.offset, 0);
    doc->Undo(true);
    EXPECT_EQ(Text(*doc, 0), "");
}

TEST_F(UndoHistoryTest, MarksFollowCommitsUndoAndClearing) {
    // Three keystrokes are done (last done 2) before each case starts.
    struct Case {
        const char* name;
        int undosBeforeSave;
        int undosAfterSave;
        int redosAfterSave;
        bool typeAfter;  // commit one more keystroke
        bool clearUndo;
        // The saved mark is the lastDone index at the time of saving: 2 after three keystrokes, -1
        // when the saved state has nothing done before it, kNoMark when no undo or redo can reach
        // it.
        std::int32_t savedMark;
        bool modified;
    };
    // Clearing removes the done part and shifts the mark by its length. Saved at 2 with three done
    // gives 2 - 3 = -1, still the current state. With one undone, two are removed and 2 - 2 = 0,
    // reached by one redo. Saved at 1 and then redone to 2, the mark would be 1 - 3 = -2, before
    // the start of the history, so it becomes kNoMark.
    const Case cases[] = {
        {"undo leaves the saved state", 0, 1, 0, false, false, 2, true},
        {"redo comes back to it", 0, 1, 1, false, false, 2, false},
        {"a commit drops the saved state", 0, 1, 0, true, false, kNoMark, true},
        {"which no undo or redo reaches again", 0, 2, 1, true, false, kNoMark, true},
        {"clearing after the save keeps it", 0, 0, 0, false, true, -1, false},
        {"clearing with the saved state in the redo tail", 0, 1, 0, false, true, 0, true},
        {"clearing with the saved state in the done part", 1, 0, 1, false, true, kNoMark, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = MakeDoc();
        Type(*doc, "abc");
        for (int i = 0; i < c.undosBeforeSave; ++i)
            doc->Undo(true);
        editing::MarkSaved(*doc);
        doc->SetModified(false);
        for (int i = 0; i < c.undosAfterSave; ++i)
            doc->Undo(true);
        for (int i = 0; i < c.redosAfterSave; ++i)
            doc->Redo();
        // The new keystroke takes index 2, the same number as the dropped saved one. A mark left
        // at 2 would make the text with "x" count as saved, so the flag is checked at both ends of
        // the history.
        if (c.typeAfter) {
            Type(*doc, "x");
            doc->UndoAll();
            EXPECT_TRUE(doc->Modified());
            doc->RedoAll();
        }
        if (c.clearUndo)
            doc->ClearUndo();
        EXPECT_EQ(HistoryOf(*doc).savedMark, c.savedMark);
        EXPECT_EQ(doc->Modified(), c.modified);
    }
}

TEST_F(UndoHistoryTest, AfterClearingTheSavedTextIsUnmodifiedAgain) {
    auto doc = MakeDoc();
    Type(*doc, "ab");
    editing::MarkSaved(*doc);
    doc->SetModified(false);
    // Clearing moves the mark from 1 to -1. Typing "c" makes lastDone 0, and undoing it returns to
    // -1, which matches the mark again.
    doc->ClearUndo();
    Type(*doc, "c");
    EXPECT_TRUE(doc->Modified());
    doc->Undo(true);
    EXPECT_EQ(Text(*doc), "ab");
    EXPECT_FALSE(doc->Modified());
}

TEST_F(UndoHistoryTest, ClearUndoKeepsTheRedoTailRedoable) {
    auto doc = MakeDoc();
    Type(*doc, "abc");
    doc->Undo(true);
    doc->Undo(true);
    doc->ClearUndo();
    EXPECT_EQ(editing::OperationCount(*doc), 2);
    // The single done operation was cleared, so this undo finds nothing to take back and the text
    // stays "a".
    doc->Undo(true);
    EXPECT_EQ(Text(*doc), "a");
    doc->Redo();
    doc->Redo();
    EXPECT_EQ(Text(*doc), "abc");
}

TEST_F(UndoHistoryTest, CommitAfterUndoDropsTheRedoTail) {
    auto doc = MakeDoc();
    Type(*doc, "ab");
    doc->Undo(true);
    Type(*doc, "x");
    // The count is 2, for "a" and "x": the commit replaced the undone "b", so the redo that
    // follows has nothing to do.
    EXPECT_EQ(editing::OperationCount(*doc), 2);
    doc->Redo();
    EXPECT_EQ(Text(*doc), "ax");
}

TEST_F(UndoHistoryTest, UndoMenuItemNamesTheOperationOrTheReason) {
    auto doc = MakeDoc();
    std::string text;
    // The second argument picks the direction, false for undo and true for redo. The result tells
    // whether the command is available, and the text is filled in either case.
    EXPECT_FALSE(editing::GetUndoCommandState(*doc, false, text));
    EXPECT_EQ(text, "there is no operation to undo");
    EXPECT_FALSE(editing::GetUndoCommandState(*doc, true, text));
    EXPECT_EQ(text, "there is no operation to redo");

    int undone = 0, redone = 0;
    auto* op = new TOperation(*doc, editing::OperationKind::FontFormat);
    (new CountingSubOperation(&undone, &redone))->Execute(*doc);
    doc->EndOperation();
    doc->CommitOperation(op);
    EXPECT_TRUE(editing::GetUndoCommandState(*doc, false, text));
    EXPECT_EQ(text, "&Undo font format");
    doc->Undo(true);
    EXPECT_TRUE(editing::GetUndoCommandState(*doc, true, text));
    EXPECT_EQ(text, "&Redo font format");
}

TEST_F(UndoHistoryTest, LargeOperationsShowProgress) {
    // These counts cover both branches below only while kProgressThreshold is 50; if the constant
    // changes, change them with it.
    for (int subOperations : {49, 50}) {
        SCOPED_TRACE(subOperations);
        host.status.clear();
        auto doc = MakeDoc();
        int undone = 0, redone = 0;
        auto* op = new TOperation(*doc, editing::OperationKind::FontFormat);
        for (int i = 0; i < subOperations; ++i)
            (new CountingSubOperation(&undone, &redone))->Execute(*doc);
        doc->EndOperation();
        doc->CommitOperation(op);
        doc->Undo(true);
        doc->Redo();
        EXPECT_EQ(undone, subOperations);
        // The first Execute counts as a redo too, so 50 sub-operations give 50 undone and 100
        // redone.
        EXPECT_EQ(redone, 2 * subOperations);
        if (subOperations < editing::kProgressThreshold)
            EXPECT_TRUE(host.status.empty());
        else
            EXPECT_EQ(host.status, (std::vector<std::string>{"Undoing font format ...",
                                                             "Redoing font format ..."}));
    }
}

TEST_F(UndoHistoryTest, EmptyOperationsAndSuspendedRecordingKeepNothing) {
    auto doc = MakeDoc();
    auto* empty = new TOperation(*doc, 0);
    doc->EndOperation();
    doc->CommitOperation(empty);
    EXPECT_EQ(editing::OperationCount(*doc), 0);

    int undone = 0, redone = 0;
    auto* op = new TOperation(*doc, 0);
    // A null operation opens a nested level that records nothing, with its own post-actions
    // record. The sub-operation still runs, so redone becomes 1 while op stays empty. Each level
    // needs its own EndOperation, the inner one first.
    doc->BeginOperation(nullptr);
    EXPECT_EQ(&doc->GetPostActions(), &doc->postActions[1]);
    (new CountingSubOperation(&undone, &redone))->Execute(*doc);
    doc->EndOperation();
    EXPECT_EQ(&doc->GetPostActions(), &doc->postActions[0]);
    EXPECT_EQ(op->Count(), 0);
    doc->EndOperation();
    // This operation was never committed, so the test deletes it itself.
    delete op;
    EXPECT_EQ(redone, 1);
}

TEST_F(UndoHistoryTest, LinkedOperationsUndoTogetherAcrossDocuments) {
    auto source = MakeDoc();
    auto target = MakeDoc();
    int undone[2] = {}, redone[2] = {};
    TOperation* ops[2];
    model::TDoc* docs[2] = {source.get(), target.get()};
    for (int i = 0; i < 2; ++i) {
        ops[i] = new TOperation(*docs[i], editing::OperationKind::Operation);
        (new CountingSubOperation(&undone[i], &redone[i]))->Execute(*docs[i]);
        docs[i]->EndOperation();
    }
    // The link is made after both operations are closed and before either is committed.
    ops[0]->LinkWith(*ops[1]);
    ops[1]->documentAfterUndo = source.get();
    for (int i = 0; i < 2; ++i)
        docs[i]->CommitOperation(ops[i]);

    target->Undo(true);
    EXPECT_EQ(undone[0], 1);
    EXPECT_EQ(undone[1], 1);
    EXPECT_EQ(HistoryOf(*source).lastDone, -1);
    EXPECT_EQ(host.activated, std::vector<model::TDoc*>{source.get()});
    // The flag must be down again once the linked undo is over.
    EXPECT_FALSE(source->Switch(editing::TempFlag::LinkedUndoRunning));

    // Once the source has moved on, the link is ignored.
    source->Redo();
    EXPECT_EQ(redone[1], 2);  // the target is redone too (its first run was the change)
    Type(*source, "z");
    target->Undo(true);
    EXPECT_EQ(undone[0], 1);
    EXPECT_EQ(Text(*source), "z");
}

TEST_F(UndoHistoryTest, RelayoutStartsBeforeTheFirstChangedPage) {
    // Paragraphs 0-3 lie on pages 0, 2, 5 and 7; paragraph 4 is not laid out. Pages 3 and 4
    // carry content over from the page before.
    host.pageOfParagraph = {0, 2, 5, 7, -1};
    host.pageContinues = {false, false, false, true, true, false, false, false};
    struct Case {
        std::vector<int> changed;
        bool suspended;
        std::int32_t firstPage;
    };
    // The start is the page before the changed paragraph's page, but not below 0, and it moves
    // back further while that page continues the one before. Paragraph 2 on page 5 gives 4, then
    // 3, then 2. A paragraph without a page, or suspended layout, sets no mark.
    const Case cases[] = {
        {{1}, false, 1},
        {{0}, false, 0},
        {{2}, false, 2},      // page 4 and 3 continue: back to page 2
        {{3, 1}, false, 1},   // the earlier page wins
        {{1, 3}, false, 1},
        {{4}, false, kNoMark},
        {{1}, true, kNoMark},
    };
    for (const Case& c : cases) {
        auto doc = MakeDoc(5);
        doc->SetSwitch(editing::TempFlag::LayoutSuspended, c.suspended);
        for (int paragraph : c.changed)
            doc->MarkChangedFromParagraph(paragraph);
        EXPECT_EQ(doc->GetPostActions().firstPage, c.firstPage) << c.changed[0];
    }

    auto doc = MakeDoc(5);
    doc->cursor = {3, 0};
    Type(*doc, "a");
    // The marking in the loop above applied nothing, so the one entry comes from this keystroke:
    // paragraph 3 is on page 7, which gives page 6.
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].firstPage, 6);
    EXPECT_TRUE(doc->Switch(editing::TempFlag::LayoutRequested));
    EXPECT_EQ(doc->GetPostActions().firstPage, kNoMark);  // the record starts afresh
}

// An edit in a split window asks for the other pane's picture to be made again; without a
// split nothing is asked.
TEST_F(UndoHistoryTest, AnEditInASplitWindowAsksForTheOtherPane) {
    auto doc = MakeDoc(2);
    doc->cursor = {0, 0};
    Type(*doc, "a");
    EXPECT_FALSE(doc->split.renderPending);
    doc->split.on = true;
    Type(*doc, "b");
    EXPECT_TRUE(doc->split.renderPending);
    // Reset by hand so that the next check sees the request made by the undo and not the one left
    // by typing.
    doc->split.renderPending = false;
    doc->Undo(true);
    EXPECT_TRUE(doc->split.renderPending);
    doc->split.on = false;
}

}  // namespace
}  // namespace editing_test
