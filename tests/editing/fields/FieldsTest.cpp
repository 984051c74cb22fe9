#include "editing/fields/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "editing/Bookmarks.h"
#include "editing/FormattedText.h"
#include "editing/ObjectTags.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/TableOfContents.h"
#include "model/CompoundFragment.h"
#include "model/Shapes.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::ExpectUndoAllAndRedoAll;
using editing_test::Snapshot;
using model::DocRange;
using model::TDoc;
using model::TField;

std::string_view FieldsTestKeywords(int code) {
    switch (code) {
    case 4: return "XE";
    case 27: return "NUMWORDS";
    case 33: return "PAGE";
    default: return "?";
    }
}

class FieldsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallTyping();
        editing::InstallFieldOperations();
        editing::InstallBookmarks();
        editing::SetFieldKeywordLookup(FieldsTestKeywords);
    }
    void TearDown() override {
        editing::SetFieldKeywordLookup(nullptr);
        editing_test::RemoveActionRoutines();
        EditingTest::TearDown();
    }
    static void Select(TDoc& doc, std::vector<DocRange> ranges) {
        doc.selection->SetCount(static_cast<int>(ranges.size()));
        for (std::size_t i = 0; i < ranges.size(); ++i)
            doc.selection->GetRange(static_cast<int>(i)) = ranges[i];
        doc.cursor = ranges.back().end;
    }
    static std::vector<TField*> Objects(TDoc& doc, int kind) { return editing_test::ObjectsOfKind(doc, kind); }
    static DocRange RangeOf(TDoc& doc, const TField* object) {
        DocRange range{};
        editing::GetFieldRange(doc, *object, range);
        return range;
    }
};

TEST_F(FieldsTest, ABookmarkOnEachRangeTakesTheNextFreeNumber) {
    auto doc = MakeTextDoc({"one two three", "four"});
    const auto before = Snapshot(*doc);
    Select(*doc, {{{0, 0}, {0, 3}}, {{0, 4}, {0, 7}}, {{1, 0}, {1, 4}}});
    editing::AddBookmarkArguments args;
    args.name = u"Intro";
    doc->PerformOperation(editing::EditAction::AddBookmark, &args);
    EXPECT_TRUE(DocumentConsistent(*doc));
    const auto bookmarks = Objects(*doc, model::FieldKind::Bookmark);
    ASSERT_EQ(bookmarks.size(), 3u);
    EXPECT_EQ(bookmarks[0]->instruction, u"Intro");
    EXPECT_EQ(bookmarks[1]->instruction, u"Intro_2");
    EXPECT_EQ(bookmarks[2]->instruction, u"Intro_3");
    EXPECT_EQ(args.object, bookmarks[2]);
    EXPECT_EQ(RangeOf(*doc, bookmarks[1]).end.offset, 7);
    EXPECT_EQ(editing::OperationCount(*doc), 1);

    // Removing an unknown name records nothing; a known one is one step.
    editing::RemoveBookmarkArguments unknown;
    unknown.name = "Outro";
    doc->PerformOperation(editing::EditAction::RemoveBookmark, &unknown);
    EXPECT_EQ(editing::OperationCount(*doc), 1);
    editing::RemoveBookmarkArguments known;
    known.name = "Intro_2";
    doc->PerformOperation(editing::EditAction::RemoveBookmark, &known);
    EXPECT_EQ(editing::OperationCount(*doc), 2);
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"Intro_2"));
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(FieldsTest, SuggestedBookmarkNames) {
    struct Case {
        const char16_t* text;
        const char16_t* name;
    } cases[] = {
        {u"2nd Chapter: Results!", u"_2nd_Chapter__Results"},
        {u"\u201CQuoted\u201D text \u20AC", u"_Quoted__text"},
        {u"Intro", u"Intro_1"},  // taken by the bookmark below
        {u"", u"Bookmark_2"},     // Bookmark_1 taken too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(c.text)));
        auto doc = MakeDoc(2);
        editing::InsertPlainText(*doc, std::u16string_view(c.text), {0, 0}, 0);
        Select(*doc, {{{1, 0}, {1, 0}}});
        editing::AddBookmark(*doc, u"Intro");
        editing::AddBookmark(*doc, u"Bookmark_1");
        const int length = doc->ParLength(0) - 1;
        doc->cursor = {0, length};
        EXPECT_EQ(editing::SuggestBookmarkName(*doc, {{0, 0}, {0, length}}), c.name);
    }
}

TEST_F(FieldsTest, PreviousAndNextBookmarkWrapAround) {
    auto doc = MakeTextDoc({"alpha", "beta", "gamma"});
    for (int p = 0; p < 3; ++p) {
        Select(*doc, {{{p, 1}, {p, 3}}});
        editing::AddBookmark(*doc, p == 0 ? u"A" : p == 1 ? u"B" : u"C");
    }
    model::ResetFragment(*doc->selection);
    doc->cursor = {1, 4};
    editing::GoToNextBookmark(*doc);
    EXPECT_EQ(doc->cursor.paragraph, 2);
    editing::GoToNextBookmark(*doc);
    EXPECT_EQ(doc->cursor.paragraph, 0);  // wrapped
    EXPECT_EQ(editing::LastVisitedBookmark(*doc)->instruction, u"A");
    editing::GoToPreviousBookmark(*doc);
    EXPECT_EQ(doc->cursor.paragraph, 2);  // wrapped backwards
    doc->cursor = {2, 0};
    editing::GoToPreviousBookmark(*doc);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(doc->cursor.offset, 1);
    editing::GoToBookmark(*doc, u"C", true, nullptr);
    EXPECT_TRUE(doc->HasSelection());
    EXPECT_EQ(doc->selection->GetRange(0).end.offset, 3);
}

TEST_F(FieldsTest, ANewFieldHoldsItsPlaceholderAndTheCaretFollowsIt) {
    struct Case {
        int code;
        const char* placeholder;
        const char16_t* instruction;
    } cases[] = {{33, "?", u"PAGE"}, {27, "a", u"NUMWORDS \\* Upper"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto doc = MakeDoc(1);
        const auto before = Snapshot(*doc);
        editing::InsertFieldArguments args;
        args.code = c.code;
        if (c.code == 27)
            args.extra = u"\\* Upper";
        doc->PerformOperation(editing::EditAction::InsertField, &args);
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Text(*doc), c.placeholder);
        ASSERT_NE(args.object, nullptr);
        EXPECT_EQ(args.object->instruction, c.instruction);
        const DocRange range = RangeOf(*doc, args.object);
        EXPECT_EQ(range.start.offset, 0);
        EXPECT_EQ(range.end.offset, 1);
        EXPECT_EQ(doc->cursor.offset, 1);
        EXPECT_EQ(editing::OperationCount(*doc), 1);
        ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(FieldsTest, MarkAllTakesWholeWordsOnceAndKeepsExistingEntries) {
    auto doc = MakeTextDoc({"cats and a cat", "concatenate", "the cat sat", "cat"});
    const auto before = Snapshot(*doc);
    editing::MarkAllIndexEntriesArguments args;
    args.searchTexts = {u"cat"};
    args.entryTexts = {u"Cat"};
    doc->PerformOperation(editing::EditAction::MarkAllIndexEntries, &args);
    EXPECT_TRUE(DocumentConsistent(*doc));
    auto entries = Objects(*doc, model::FieldKind::Field);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(RangeOf(*doc, entries[0]).start.paragraph, 0);
    EXPECT_EQ(RangeOf(*doc, entries[0]).start.offset, 11);
    EXPECT_EQ(RangeOf(*doc, entries[1]).start.paragraph, 2);
    EXPECT_EQ(RangeOf(*doc, entries[2]).start.paragraph, 3);
    EXPECT_TRUE(model::IsRangeEmpty(RangeOf(*doc, entries[1])));
    EXPECT_EQ(entries[1]->instruction, u"Cat");
    doc->PerformOperation(editing::EditAction::MarkAllIndexEntries, &args);
    EXPECT_EQ(Objects(*doc, model::FieldKind::Field).size(), 3u);
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(FieldsTest, LockingSkipsLockedRangesAndUnlockingRemovesThem) {
    auto doc = MakeTextDoc({"locked text", "more"});
    const auto before = Snapshot(*doc);
    Select(*doc, {{{0, 0}, {0, 6}}});
    editing::LockRangesArguments lock;
    doc->PerformOperation(editing::EditAction::LockRanges, &lock);
    Select(*doc, {{{0, 0}, {0, 6}}, {{1, 0}, {1, 4}}});
    doc->PerformOperation(editing::EditAction::LockRanges, &lock);
    auto locked = Objects(*doc, model::FieldKind::LockedRange);
    ASSERT_EQ(locked.size(), 2u);
    EXPECT_EQ(RangeOf(*doc, locked[1]).start.paragraph, 1);
    editing::LockRangesArguments unlock;
    unlock.unlock = true;
    unlock.objects = {locked[0]};
    doc->PerformOperation(editing::EditAction::LockRanges, &unlock);
    EXPECT_EQ(Objects(*doc, model::FieldKind::LockedRange).size(), 1u);
    EXPECT_TRUE(DocumentConsistent(*doc));
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(FieldsTest, RemovingAFieldTakesTheReferencesThatStartInIt) {
    auto doc = MakeTextDoc({"contents with links"});
    TField* outer = editing::NewDocumentObject(*doc, model::FieldKind::Field, model::FieldCode::Toc, u"TOC");
    TField* link = editing::NewDocumentObject(*doc, model::FieldKind::Field, model::FieldCode::PageRef, u"PAGEREF x");
    TField* other = editing::NewDocumentObject(*doc, model::FieldKind::Field, 31, u"DATE");
    editing::InsertObjectTags(*doc, outer, 0, 0, 0, 14);
    editing::InsertObjectTags(*doc, link, 0, 9, 0, 13);
    editing::InsertObjectTags(*doc, other, 0, 2, 0, 4);
    const auto before = Snapshot(*doc);
    // The table of contents' removal, run by the editing entry as one operation from a caret
    // inside it.
    editing::InstallTableOfContents();
    doc->cursor = {0, 5};
    editing::RemoveFieldWithLinksArguments args;
    doc->PerformOperation(editing::EditAction::RemoveFieldWithLinks, &args);
    const auto left = Objects(*doc, model::FieldKind::Field);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], other);
    EXPECT_TRUE(DocumentConsistent(*doc));
    // One undo brings the field and the reference inside it back.
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
    EXPECT_EQ(Objects(*doc, model::FieldKind::Field).size(), 3u);
    doc->Redo();
    EXPECT_EQ(Objects(*doc, model::FieldKind::Field).size(), 1u);
}

}  // namespace

namespace {

// Typing over text that holds one tag of an object: the object keeps both tags.
TEST_F(FieldsTest, TextTypedOverHalfAnObjectLeavesItWhole) {
    struct Case {
        int kind;
        int objectStart, objectEnd, typedStart, typedEnd;
    } cases[] = {
        {model::FieldKind::Bookmark, 4, 9, 2, 6},     // start inside, end after
        {model::FieldKind::Bookmark, 2, 6, 4, 9},     // start before, end inside
        {model::FieldKind::Field, 2, 6, 4, 9},
        {model::FieldKind::LockedRange, 4, 9, 2, 6},
        {model::FieldKind::Field, 4, 9, 4, 9},        // exactly: the field goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectStart * 100 + c.typedStart);
        auto doc = MakeTextDoc({"abcdefghijklmnop"});
        TField* object = editing::NewDocumentObject(*doc, c.kind, 31, u"x");
        editing::InsertObjectTags(*doc, object, 0, c.objectStart, 0, c.objectEnd);
        const auto before = Snapshot(*doc);
        Select(*doc, {{{0, c.typedStart}, {0, c.typedEnd}}});
        editing::TypeTextArguments args;
        args.text = "XY";
        doc->PerformOperation(editing::EditAction::TypeText, &args);
        EXPECT_TRUE(DocumentConsistent(*doc));
        ExpectUndoAllAndRedoAll(*doc, before);
    }
}

}  // namespace

namespace {

TEST_F(FieldsTest, RemovingAShapeAnchorTakesItsShapeOutOfTheDrawingOrder) {
    auto doc = MakeTextDoc({"anchored"});
    std::vector<std::unique_ptr<model::TShape>> shapes;
    for (int i = 0; i < 2; ++i) {
        shapes.push_back(std::make_unique<model::TShape>(doc.get()));
        shapes.back()->Props().zOrder = i;
        shapes.back()->Props().wrapMode = model::wmSquare;
        doc->shapes.AddInt(static_cast<std::int32_t>(shapes.back()->Handle()));
    }
    TField* anchor = editing::NewDocumentObject(*doc, model::FieldKind::ShapeAnchor, 0, {});
    anchor->shape = shapes[0]->Handle();
    editing::InsertObjectTags(*doc, anchor, 0, 0, 0, 0);
    editing::RemoveObjectsArguments args;
    args.objects = {anchor};
    doc->PerformOperation(editing::EditAction::RemoveObjects, &args);
    EXPECT_EQ(shapes[1]->Props().zOrder, 0);
    EXPECT_TRUE(Objects(*doc, model::FieldKind::ShapeAnchor).empty());
    doc->Undo(false);
    EXPECT_EQ(shapes[1]->Props().zOrder, 1);
    EXPECT_EQ(Objects(*doc, model::FieldKind::ShapeAnchor).size(), 1u);
    doc->shapes.Clear();
}

}  // namespace
