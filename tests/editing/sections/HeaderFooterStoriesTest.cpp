#include "editing/sections/HeaderFooterStories.h"

#include <gtest/gtest.h>

#include "../EditingFakes.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/fields/Fields.h"
#include "editing/UndoHistory.h"
#include "editing/FormattedText.h"
#include "model/CompoundFragment.h"
#include "model/HeadersFooters.h"
#include "model/Paragraph.h"
#include "model/Section.h"

namespace editing_test {
namespace {

using editing::HistoryOf;
using model::HeaderSlot::Count;

class HeaderFooterStoriesTest : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallHeaderFooterStories();
    }
    void TearDown() override {
        model::SetHeaderFooterStoryCreator(nullptr);
        EditingTest::TearDown();
    }

    // Each slot's object opens exactly one paragraph of story 3, in slot order.
    static void ExpectSixStories(model::TDoc& doc) {
        ASSERT_EQ(doc.StoryCount(model::Story::HeadersFooters), Count);
        const model::TSection& section = *doc.Section(0);
        const int start = doc.GetStoryStart(model::Story::HeadersFooters);
        for (int slot = 0; slot < Count; ++slot) {
            const model::TPar& par = *doc.Paragraph(start + slot);
            const std::uint8_t* data = par.Stream().Data();
            ASSERT_EQ(par.Stream().Size(), 3 * model::kTagSize) << slot;
            EXPECT_EQ(model::TagTypeAt(data, 0), model::TagType::ObjectStart);
            EXPECT_EQ(model::TagValueAt(data, 0), section.headerFooter[slot]) << slot;
            EXPECT_EQ(model::TagTypeAt(data, model::kTagSize), model::TagType::Special);
            EXPECT_EQ(model::TagTypeAt(data, 2 * model::kTagSize), model::TagType::ObjectEnd);
            ASSERT_EQ(par.PlainText().Size(), 1);
            EXPECT_EQ(par.PlainText().Data()[0], model::CharCode::ParagraphEnd);
            const model::TField* object = model::FieldFromHandle(section.headerFooter[slot]);
            ASSERT_NE(object, nullptr) << slot;
            EXPECT_EQ(object->kind, model::FieldKind::HeaderFooter);
        }
    }
};

TEST_F(HeaderFooterStoriesTest, EnteringCreatesSixStoriesAsOneUndoStep) {
    auto doc = MakeDoc(2);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ExpectSixStories(*doc);
    EXPECT_TRUE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->editedHeaderFooter, doc->Section(0)->headerFooter[model::HeaderSlot::Header]);
    EXPECT_EQ(doc->cursor.paragraph, doc->GetStoryStart(model::Story::HeadersFooters) + 1);
    EXPECT_EQ(HistoryOf(*doc).lastDone, 0);
    EXPECT_EQ(HistoryOf(*doc).operations[0]->kind, editing::OperationKind::HeaderAndFooter);

    // Leaving returns the cursor; entering again creates nothing and records nothing.
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->cursor.paragraph, 0);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    EXPECT_EQ(doc->StoryCount(model::Story::HeadersFooters), Count);
    EXPECT_EQ(HistoryOf(*doc).operations.size(), 1u);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);

    doc->Undo(true);
    EXPECT_EQ(doc->StoryCount(model::Story::HeadersFooters), 0);
    EXPECT_EQ(doc->ParagraphCount(), 2);
    for (int slot = 0; slot < Count; ++slot)
        EXPECT_EQ(doc->Section(0)->headerFooter[slot], 0u) << slot;

    doc->Redo();
    ExpectSixStories(*doc);
}

TEST_F(HeaderFooterStoriesTest, NoSelectionCrossesIntoOrOutOfTheMode) {
    auto doc = MakeTextDoc({"ab", "cd"});
    doc->SetSelection(0, 0, 0, 1, 0);
    ASSERT_TRUE(doc->HasSelection());
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    EXPECT_FALSE(doc->HasSelection()) << "a body selection left behind on entering";
    const int story = doc->cursor.paragraph;
    doc->SetSelection(story, 0, 0, 1, story);
    ASSERT_TRUE(doc->HasSelection());
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    EXPECT_FALSE(doc->HasSelection()) << "a header selection left behind on leaving";
    EXPECT_EQ(doc->cursor.paragraph, 0);
}

// Leaving the mode at a point of the body (a double click there) gives the toolbars the body's
// formatting at once, not the header's until the caret next moves.
TEST_F(HeaderFooterStoriesTest, LeavingTakesTheFormattingAtTheReturnedCaret) {
    auto doc = MakeTextDoc({"ab", "cd"});
    model::SetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::LeftIndent, 1440);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    EXPECT_NE(model::GetParFormatAttr(doc->selectionParFormat, model::ParAttr::LeftIndent), 1440);
    const model::DocPosition body{1, 1, 0, 0};
    doc->ToggleHeaderFooterMode(0, 0, &body);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(model::GetParFormatAttr(doc->selectionParFormat, model::ParAttr::LeftIndent), 1440);
}

TEST_F(HeaderFooterStoriesTest, StoryObjectsAreFreedWithTheDocumentWhetherDoneOrUndone) {
    for (const bool undone : {false, true}) {
        SCOPED_TRACE(undone);
        std::vector<std::uint32_t> handles;
        {
            auto doc = MakeDoc(2);
            doc->ToggleHeaderFooterMode(0, 0, nullptr);
            doc->ToggleHeaderFooterMode(0, 0, nullptr);
            for (int slot = 0; slot < Count; ++slot)
                handles.push_back(doc->Section(0)->headerFooter[slot]);
            if (undone)
                doc->Undo(true);
            for (const std::uint32_t handle : handles)
                EXPECT_NE(model::FieldFromHandle(handle), nullptr);  // kept by the document or the undo step
        }
        for (const std::uint32_t handle : handles)
            EXPECT_EQ(model::FieldFromHandle(handle), nullptr);
    }
}

TEST_F(HeaderFooterStoriesTest, OnlyMissingSlotsAreCreatedAheadOfExistingStories) {
    auto doc = MakeDoc(1);
    // An existing footer story in slot 3.
    model::TField footer;
    footer.kind = model::FieldKind::HeaderFooter;
    model::TPar* existing = doc->AppendParagraph(model::Story::HeadersFooters);
    model_test::Load(*existing, model_test::Stream().End());
    doc->Section(0)->headerFooter[model::HeaderSlot::Footer] = footer.Handle();

    EXPECT_TRUE(editing::CreateMissingHeaderFooters(*doc));
    ASSERT_EQ(doc->StoryCount(model::Story::HeadersFooters), 6);
    EXPECT_EQ(doc->Paragraph(doc->GetStoryEnd(model::Story::HeadersFooters)), existing);
    EXPECT_EQ(doc->Section(0)->headerFooter[model::HeaderSlot::Footer], footer.Handle());
    for (int slot : {0, 1, 2, 4, 5})
        EXPECT_NE(doc->Section(0)->headerFooter[slot], 0u) << slot;

    doc->Undo(true);
    EXPECT_EQ(doc->StoryCount(model::Story::HeadersFooters), 1);
    EXPECT_EQ(doc->Section(0)->headerFooter[model::HeaderSlot::Footer], footer.Handle());
    doc->Section(0)->headerFooter[model::HeaderSlot::Footer] = 0;
}

}  // namespace
}  // namespace editing_test

namespace editing_test {
namespace {

// Pages 0-2 exist; each shows the first section's header and footer.
int pageCount = 3;
bool FakePages(model::TDoc& doc, int page, std::uint32_t& header, std::uint32_t& footer) {
    if (page < 0 || page >= pageCount)
        return false;
    header = doc.Section(0)->headerFooter[model::HeaderSlot::Header];
    footer = doc.Section(0)->headerFooter[model::HeaderSlot::Footer];
    return true;
}

TEST_F(HeaderFooterStoriesTest, RefreshEndsTheModeWhenThePageIsGone) {
    model::SetPageHeaderFooterLookup(FakePages);
    auto doc = MakeDoc(1);
    doc->viewMode = 1;
    doc->printPreview = 1;
    doc->ToggleHeaderFooterMode(0, 2, nullptr);
    EXPECT_EQ(doc->viewMode, 0);
    EXPECT_EQ(doc->printPreview, 0);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());

    pageCount = 3;
    doc->cursor = model::DocPosition{0, 0, 0, 0};  // strayed into the main text
    doc->RefreshEditedHeaderFooter();
    EXPECT_TRUE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->cursor.paragraph, doc->GetStoryStart(model::Story::HeadersFooters) + 1);

    // An even-page header is shown on no page here.
    doc->editedHeaderFooter = doc->Section(0)->headerFooter[model::HeaderSlot::EvenHeader];
    doc->RefreshEditedHeaderFooter();
    EXPECT_FALSE(doc->IsEditingHeaderFooter());

    doc->EnterHeaderFooter(0, 2);
    pageCount = 2;  // pages were deleted
    doc->RefreshEditedHeaderFooter();
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    pageCount = 3;
    model::SetPageHeaderFooterLookup(nullptr);
}

// Going to a bookmark in a header edits that header on a page showing it; one in the main text
// leaves header editing; one in a header no page shows goes nowhere.
TEST_F(HeaderFooterStoriesTest, GoingToABookmarkInAHeaderEditsThatHeader) {
    model::SetPageHeaderFooterLookup(FakePages);
    pageCount = 3;
    auto doc = MakeDoc(2);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    const int start = doc->GetStoryStart(model::Story::HeadersFooters);
    const auto mark = [&](int slot, const char16_t* name) {
        const int paragraph = start + slot;
        editing::InsertPlainText(*doc, std::u16string_view(u"head"), model::DocPosition{paragraph, 0}, 0);
        doc->selection->SetSingleRange(paragraph, 1, paragraph, 3);
        editing::AddBookmark(*doc, name);
        model::ResetFragment(*doc->selection);
    };
    mark(model::HeaderSlot::Header, u"top");
    mark(model::HeaderSlot::EvenHeader, u"even");
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_FALSE(doc->IsEditingHeaderFooter());
    doc->cursor = model::DocPosition{1, 0};
    editing::AddBookmark(*doc, u"body");
    doc->cursor = model::DocPosition{0, 0};
    doc->SetSwitch(model::DocSwitch::PaginatedToEnd, true);  // the fake pages are all there are

    editing::GoToBookmark(*doc, u"top", true, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->editedHeaderFooter, doc->Section(0)->headerFooter[model::HeaderSlot::Header]);
    EXPECT_EQ(doc->editedHeaderFooterPage, 0);
    EXPECT_EQ(doc->cursor.paragraph, start + model::HeaderSlot::Header);
    EXPECT_EQ(doc->cursor.offset, 1);
    EXPECT_EQ(doc->selection->GetRange(0).end.offset, 3);

    editing::GoToBookmark(*doc, u"even", false, nullptr);
    EXPECT_EQ(doc->editedHeaderFooter, doc->Section(0)->headerFooter[model::HeaderSlot::Header]);
    EXPECT_EQ(doc->cursor.paragraph, start + model::HeaderSlot::Header);

    editing::GoToBookmark(*doc, u"body", false, nullptr);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->cursor.paragraph, 1);
    model::SetPageHeaderFooterLookup(nullptr);
}

}  // namespace
}  // namespace editing_test

namespace editing_test {
namespace {

// Emptying the edited header as a whole (Select All, then Delete) empties that header only: the
// next story keeps its own paragraph and the footer keeps its page number field.
TEST_F(HeaderFooterStoriesTest, DeletingTheWholeEditedHeaderLeavesTheOtherStoriesAlone) {
    const editing::ActionRoutine previous =
        editing::SetActionRoutine(editing::EditAction::DeleteText, editing::DeleteTextAction);
    auto doc = MakeDoc(2);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ExpectSixStories(*doc);
    const model::TSection& section = *doc->Section(0);
    int footerFirst = 0, footerLast = 0;
    ASSERT_TRUE(doc->GetHeaderFooterRange(section.headerFooter[model::HeaderSlot::Footer], footerFirst, footerLast));
    {
        auto* op = new editing::TOperation(*doc, 0);
        doc->cursor = {footerFirst, 0, 0, 0};
        ASSERT_NE(editing::InsertField(*doc, model::FieldCode::Page, u""), nullptr);
        doc->EndOperation();
        doc->CommitOperation(op);
    }
    ASSERT_EQ(ObjectsOfKind(*doc, model::FieldKind::Field).size(), 1u);
    doc->EnterHeaderFooter(section.headerFooter[model::HeaderSlot::Header], 0);

    model::DocRange story;
    doc->GetCurrentStoryRange(story);
    doc->SetSelection(story.start.paragraph, story.start.offset, 0, story.end.offset, story.end.paragraph);
    {
        model::FlagPush whole(*doc, editing::DeleteTempFlag::WholeStory);
        editing::DeleteTextArguments args;
        args.range = story;
        doc->PerformOperation(editing::EditAction::DeleteText, &args);
    }
    EXPECT_EQ(doc->StoryCount(model::Story::HeadersFooters), Count);
    int first = 0, last = 0;
    for (int slot = 0; slot < Count; ++slot) {
        ASSERT_TRUE(doc->GetHeaderFooterRange(section.headerFooter[slot], first, last)) << slot;
        EXPECT_EQ(first, last) << "slot " << slot << " runs into the next story";
    }
    EXPECT_EQ(ObjectsOfKind(*doc, model::FieldKind::Field).size(), 1u) << "the footer lost its field";
    editing::SetActionRoutine(editing::EditAction::DeleteText, previous);
}

}  // namespace
}  // namespace editing_test
