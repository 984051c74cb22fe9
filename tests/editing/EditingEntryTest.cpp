#include "editing/EditingEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "../files/LayoutFonts.h"
#include "EditingFakes.h"
#include "editing/DeleteText.h"

namespace editing_test {
namespace {

namespace EditAction = editing::EditAction;
namespace OperationKind = editing::OperationKind;
using editing::TempFlag::OperationCommitted;

// What the fake routines saw and what they are told to do; plain function pointers reach it.
struct Probe {
    int calls = 0;
    bool record = true;  // file a sub-operation
    bool raise = false;
    bool running = false, deferred = false, userEdit = false, deleting = false, paginated = false;
    int undone = 0, redone = 0;
    std::vector<model::DocPosition> cursors;  // the caret at each call
};
Probe probe;

void FakeRoutine(model::TDoc& doc, editing::ActionArguments*) {
    ++probe.calls;
    probe.cursors.push_back(doc.cursor);
    probe.running = doc.Switch(editing::TempFlag::OperationRunning);
    probe.deferred = doc.Switch(editing::TempFlag::PaintingDeferred);
    probe.userEdit = doc.Switch(editing::TempFlag::UserTextEdit);
    probe.deleting = doc.Switch(editing::TempFlag::DeletingText);
    probe.paginated = doc.PaginatedToEnd();
    if (probe.record)
        (new CountingSubOperation(&probe.undone, &probe.redone))->Execute(doc);
    if (probe.raise)
        throw std::runtime_error("routine failed");
}

class EditingEntryTest : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        probe = Probe{};
    }
    void TearDown() override {
        for (auto& [action, routine] : installed)
            editing::SetActionRoutine(action, routine);
        EditingTest::TearDown();
    }
    void Install(int action) { installed.emplace_back(action, editing::SetActionRoutine(action, FakeRoutine)); }

    std::vector<std::pair<int, editing::ActionRoutine>> installed;
};

TEST_F(EditingEntryTest, FlagsAroundTheRoutine) {
    struct Case {
        int action;
        bool deferred, userEdit, deleting;
    };
    const Case cases[] = {
        {EditAction::FormatParagraphs, true, false, false},
        {EditAction::TypeFormattedText, true, true, false},
        {EditAction::DeleteText, true, true, true},
        {EditAction::ConvertText, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Install(c.action);
        auto doc = MakeDoc();
        const int depth = doc->SwitchStackDepth();
        doc->PerformOperation(c.action, nullptr);
        EXPECT_TRUE(probe.running);
        EXPECT_EQ(probe.deferred, c.deferred);
        EXPECT_EQ(probe.userEdit, c.userEdit);
        EXPECT_EQ(probe.deleting, c.deleting);
        for (int flag : {editing::TempFlag::OperationRunning, editing::TempFlag::PaintingDeferred,
                         editing::TempFlag::UserTextEdit, editing::TempFlag::DeletingText})
            EXPECT_FALSE(doc->Switch(flag)) << flag;
        EXPECT_TRUE(doc->Switch(OperationCommitted));
        EXPECT_EQ(doc->SwitchStackDepth(), depth);
        EXPECT_EQ(model::TDoc::EditNesting(), 0);
    }
}

TEST_F(EditingEntryTest, CommitsWithTheTableKindAndAppliesPostActionsOnce) {
    struct Case {
        int action;
        int kind;
        bool noCaretUpdate;
    };
    const Case cases[] = {
        {EditAction::FormatCharacters, OperationKind::FontFormat, false},
        {EditAction::ShrinkPageCount, OperationKind::ShrinkPageCount, true},
        {EditAction::EditFieldCode, OperationKind::Operation, false},
        {EditAction::InsertTable, OperationKind::FormatTable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Install(c.action);
        host.applied.clear();
        auto doc = MakeDoc();
        doc->PerformOperation(c.action, nullptr);
        ASSERT_EQ(editing::OperationCount(*doc), 1);
        EXPECT_EQ(editing::LastOperation(*doc)->kind, c.kind);
        ASSERT_EQ(host.applied.size(), 1u);
        EXPECT_EQ(host.applied[0].noCaretUpdate, c.noCaretUpdate);
        EXPECT_EQ((editing::LastOperation(*doc)->flags & editing::OperationFlag::CaretUpdates) != 0,
                  true);
        EXPECT_TRUE(doc->Modified());
    }
}

TEST_F(EditingEntryTest, KindsThatDependOnTheArguments) {
    editing::ResetToStyleArguments reset;
    reset.characters = 1;
    editing::StepParagraphFormatArguments step;
    step.stepKind = 6;
    editing::FormatStyleListArguments styles;
    styles.newStyleList = true;
    editing::ConvertTextArguments convert;
    convert.mode = 6;
    EXPECT_EQ(editing::ActionOperationKind(EditAction::ResetToStyleFormatting, &reset), OperationKind::FontFormat);
    EXPECT_EQ(editing::ActionOperationKind(EditAction::StepParagraphFormat, &step), OperationKind::Lists);
    EXPECT_EQ(editing::ActionOperationKind(EditAction::FormatStyleList, &styles),
              OperationKind::FormatDocumentStyles);
    EXPECT_STREQ(editing::OperationKindName(editing::ActionOperationKind(EditAction::ConvertText, &convert)),
                 "change font character set");
    reset.characters = 0;
    step.stepKind = 2;
    EXPECT_EQ(editing::ActionOperationKind(EditAction::ResetToStyleFormatting, &reset), OperationKind::FormatParagraph);
    EXPECT_EQ(editing::ActionOperationKind(EditAction::StepParagraphFormat, &step), OperationKind::FormatParagraph);
    EXPECT_STREQ(editing::OperationKindName(OperationKind::DropCaps), "drop caps");
    EXPECT_STREQ(editing::OperationKindName(OperationKind::Count), "");
}

TEST_F(EditingEntryTest, NothingChangedRecordsNothingButAfterStepsRun) {
    Install(EditAction::ShrinkPageCount);
    probe.record = false;
    auto doc = MakeDoc();
    Type(*doc, "a");
    host.applied.clear();
    editing::ShrinkPageCountArguments shrink;
    doc->PerformOperation(EditAction::ShrinkPageCount, &shrink);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(editing::OperationCount(*doc), 1);
    EXPECT_FALSE(doc->Switch(OperationCommitted));
    EXPECT_TRUE(host.applied.empty());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot shrink page count."});
}

// Deleting with floating shapes selected works on the pages where they stand: the whole
// document is laid out first; a plain deletion lays out nothing.
TEST_F(EditingEntryTest, DeletingSelectedShapesLaysAllPagesOutFirst) {
    testing_support::LayoutFonts fonts;
    Install(EditAction::DeleteText);
    for (const bool shapes : {false, true}) {
        SCOPED_TRACE(shapes ? "shapes selected" : "text only");
        auto doc = MakeDoc();
        Type(*doc, "a");
        doc->ClearPages();
        if (shapes)
            doc->selectedShapes.push_back(1);
        editing::DeleteTextArguments del;
        doc->PerformOperation(EditAction::DeleteText, &del);
        EXPECT_EQ(probe.paginated, shapes);
    }
}

TEST_F(EditingEntryTest, HiddenDocumentsChangeButKeepNoHistory) {
    auto doc = MakeDoc(1, true);
    Type(*doc, "ab");
    EXPECT_EQ(Text(*doc), "ab");
    EXPECT_EQ(editing::OperationCount(*doc), 0);
    EXPECT_TRUE(host.applied.empty());
}

TEST_F(EditingEntryTest, RoutineExceptionPassesThroughAndLeavesTheDocumentIdle) {
    Install(EditAction::DeleteText);
    probe.raise = true;
    auto doc = MakeDoc();
    const int depth = doc->SwitchStackDepth();
    EXPECT_THROW(doc->PerformOperation(EditAction::DeleteText, nullptr), std::runtime_error);
    EXPECT_EQ(editing::OperationCount(*doc), 0);
    EXPECT_EQ(editing::HistoryOf(*doc).open, nullptr);
    EXPECT_FALSE(doc->Switch(editing::TempFlag::OperationRunning));
    EXPECT_FALSE(doc->Switch(editing::TempFlag::UserTextEdit));
    EXPECT_EQ(doc->SwitchStackDepth(), depth);
    EXPECT_EQ(model::TDoc::EditNesting(), 0);
    // The document takes the next edit normally.
    Type(*doc, "a");
    EXPECT_EQ(editing::OperationCount(*doc), 1);
}

TEST_F(EditingEntryTest, KindOverrideNamesTheCommittedOperationOnce) {
    auto doc = MakeDoc();
    doc->operationKindOverride = OperationKind::DeleteText;
    Type(*doc, "a");
    EXPECT_EQ(editing::LastOperation(*doc)->kind, OperationKind::DeleteText);
    EXPECT_EQ(doc->operationKindOverride, editing::kNoKindOverride);
    Type(*doc, "b");
    EXPECT_EQ(editing::LastOperation(*doc)->kind, OperationKind::TextInput);
}

TEST_F(EditingEntryTest, FollowUpIsUndoneAndRedoneWithItsAction) {
    Install(EditAction::SplitCells);
    Install(EditAction::DistributeRowsEvenly);
    auto doc = MakeDoc();
    Type(*doc, "a");
    doc->PerformOperation(EditAction::SplitCells, nullptr);
    EXPECT_EQ(probe.calls, 2);
    ASSERT_EQ(editing::OperationCount(*doc), 3);
    EXPECT_EQ(editing::LastOperation(*doc)->kind, OperationKind::FormatTable);
    EXPECT_TRUE(editing::LastOperation(*doc)->flags & editing::OperationFlag::Continues);
    doc->Undo(true);
    EXPECT_EQ(probe.undone, 2);
    EXPECT_EQ(editing::HistoryOf(*doc).lastDone, 0);
    EXPECT_EQ(Text(*doc), "a");
    doc->Redo();
    EXPECT_EQ(probe.redone, 4);
    EXPECT_EQ(editing::HistoryOf(*doc).lastDone, 2);
}

TEST_F(EditingEntryTest, AnUnsettledIndexIsRebuiltABoundedNumberOfTimes) {
    Install(EditAction::BuildIndex);
    auto doc = MakeTextDoc({"index", "after"});
    doc->cursor = model::DocPosition{1, 0, 0, 0};
    editing::BuildIndexArguments index;
    index.settled = false;  // the fake never settles
    doc->PerformOperation(EditAction::BuildIndex, &index);
    EXPECT_EQ(probe.calls, 1 + editing::kMaxIndexRuns);
    // Each run again starts before the last character of the paragraph before the caret, inside
    // the index the run before left there.
    ASSERT_GE(probe.cursors.size(), 2u);
    EXPECT_EQ(probe.cursors[1].paragraph, 0);
    EXPECT_EQ(probe.cursors[1].offset, 4);
    doc->Undo(true);
    EXPECT_EQ(probe.undone, 1 + editing::kMaxIndexRuns);
    EXPECT_EQ(editing::HistoryOf(*doc).lastDone, -1);
}

TEST_F(EditingEntryTest, BookmarksOfARemovedTableOfContentsGoOnlyOnYes) {
    struct AnsweringHost : RecordingHost {
        bool yes = false;
        int asked = 0;
        bool AskOptional(int id, const std::string&) override {
            ++asked;
            EXPECT_EQ(id, 16);
            return yes;
        }
    };
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        AnsweringHost answering;
        answering.yes = yes;
        editing::SetEditingHost(&answering);
        Install(EditAction::RemoveFieldWithLinks);
        Install(EditAction::RemoveBookmark);
        probe = Probe{};
        auto doc = MakeDoc();
        editing::RemoveFieldWithLinksArguments remove;
        remove.bookmarks = {"_Toc1", "_Toc2"};
        doc->PerformOperation(EditAction::RemoveFieldWithLinks, &remove);
        EXPECT_EQ(answering.asked, 1);
        EXPECT_EQ(probe.calls, yes ? 3 : 1);
        doc->Undo(true);
        EXPECT_EQ(editing::HistoryOf(*doc).lastDone, -1);
        editing::SetEditingHost(&host);
    }
}

TEST_F(EditingEntryTest, SortingOffersToSelectRepeatedParagraphs) {
    struct AnsweringHost : RecordingHost {
        bool yes = false;
        int asked = 0;
        bool AskOptional(int id, const std::string&) override {
            ++asked;
            EXPECT_EQ(id, 43);
            return yes;
        }
    };
    Install(EditAction::SortParagraphs);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        AnsweringHost answering;
        answering.yes = yes;
        editing::SetEditingHost(&answering);
        auto doc = MakeDoc(5);
        const char* texts[] = {"a", "a", "ab", "b", "b"};
        for (int i = 0; i < 5; ++i)
            model_test::Load(*doc->Paragraph(i), model_test::Stream().Text(texts[i]).End());
        editing::SortParagraphsArguments sort;
        sort.first = 0;
        sort.last = 4;
        sort.duplicatesPossible = true;
        doc->PerformOperation(EditAction::SortParagraphs, &sort);
        EXPECT_EQ(answering.asked, 1);
        if (yes) {
            ASSERT_EQ(doc->selection->Count(), 2);
            EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 1);
            EXPECT_EQ(doc->selection->GetRange(1).start.paragraph, 4);
            EXPECT_EQ(doc->selection->GetRange(1).end.offset, 2);
            EXPECT_EQ(doc->cursor.paragraph, 1);
        } else {
            EXPECT_EQ(doc->cursor.paragraph, 0);
        }
        editing::SetEditingHost(&host);
    }
}

}  // namespace
}  // namespace editing_test
