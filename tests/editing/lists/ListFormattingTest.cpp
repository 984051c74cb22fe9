/*
 * Runs the list editing actions through PerformOperation on small documents and checks paragraph
 * attributes, text and the result of undo. A test builds a document, adds a list owned by
 * doc.lists, and then selects paragraphs, places the cursor or names the list in the action's
 * arguments. Paragraphs and styles refer to a list by its handle, stored as an integer attribute
 * in which 0 means no list. Indents are picked so that the list's value, the paragraph's own value
 * and a neighbour's value differ, which shows where a result came from. The style test also
 * replaces the question and dialog callbacks, which are shared by the whole program and must be
 * cleared afterwards.
 */
#include "editing/lists/ListFormatting.h"
#include "editing/styles/StyleOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/UndoHistory.h"
#include "model/Lists.h"
#include "model/Styles.h"

namespace {

using model_test::Stream;
namespace ParAttr = model::ParAttr;
namespace CharSlot = model::CharSlot;

// Gives charset 2 to font 7 and 0 to the others, so that the same typed "q" can be tried as a
// bullet in one font and as an ordinary letter in another.
int SymbolCharset(std::int32_t font) { return font == 7 ? 2 : 0; }

// Fixture that readies the list actions and offers short helpers for building a list, applying it
// and reading the attributes back.
class ListFormattingTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        // The base fixture is prepared before the list actions are taken and their handlers
        // installed. The style test later repeats the take-then-install pair for the style actions
        // it needs.
        TableActionTest::SetUp();
        Take({editing::EditAction::ApplyList, editing::EditAction::RemoveListFormatting, editing::EditAction::DeleteList,
              editing::EditAction::ConvertListNumbersToText, editing::EditAction::FormatList,
              editing::EditAction::ReplaceListByCopy});
        editing::InstallListFormatting();
    }
    // Adds a list with all its levels filled in. The list lives on the heap behind a unique_ptr,
    // so the returned reference survives growth of doc.lists, but it must not be used once that
    // entry has been destroyed.
    static model::TAutoList& AddList(model::TDoc& doc, bool multiLevel) {
        doc.lists.push_back(std::make_unique<model::TAutoList>());
        model::TAutoList& list = *doc.lists.back();
        list.singleLevel = multiLevel ? 0 : 1;
        for (int level = 0; level < model::kListLevelCount; ++level) {
            // The first character is the level's index as a raw code, standing for that level's
            // number, so level 0 starts with a NUL. Building it from a count and a character keeps
            // the NUL, which a plain literal would treat as its end.
            list.levels[level].numberText = std::u16string(1, static_cast<char16_t>(level)) + u".";
            // Left indents grow by 360 per level: 360 for level 0, 1080 for level 2. With the
            // first indent of -360 the first line of level 0 starts at 0 and that of level 2 at
            // 720.
            model::SetParFormatAttr(list.levels[level].parFormat, ParAttr::LeftIndent, 360 * (level + 1));
            model::SetParFormatAttr(list.levels[level].parFormat, ParAttr::FirstIndent, -360);
        }
        return list;
    }
    // Applies the list to whatever the document has selected, so a test that needs several
    // paragraphs must set the selection first.
    static void Apply(model::TDoc& doc, model::TAutoList& list) {
        editing::ApplyListArguments args;
        args.list = &list;
        doc.PerformOperation(editing::EditAction::ApplyList, &args);
    }
    // Reads the value held in the paragraph's own format, as Indent does; neither looks into the
    // list or the style.
    static int Level(model::TDoc& doc, int p) { return model::GetParFormatAttr(doc.Paragraph(p)->format, ParAttr::ListLevel); }
    static int Indent(model::TDoc& doc, int p) { return model::GetParFormatAttr(doc.Paragraph(p)->format, ParAttr::LeftIndent); }
};

// The level is the rank of an indent among the different indents selected, not its size or its
// position: in 720, 0, 720 the smallest comes second and gets level 0, while both 720s get level
// 1.
TEST_F(ListFormattingTest, MultiLevelListTakesLevelsFromIndents) {
    const struct {
        std::vector<int> indents;
        std::vector<int> levels;
    } cases[] = {
        {{0, 720, 1440}, {0, 1, 2}},
        {{720, 0, 720}, {1, 0, 1}},
        {{0, 100, 200, 300, 400, 500, 600, 700, 800}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // nine: none inferred
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indents.size());
        auto doc = MakeDoc(static_cast<int>(c.indents.size()));
        for (std::size_t i = 0; i < c.indents.size(); ++i) {
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), Stream().Text("text").End());
            model::SetParFormatAttr(doc->Paragraph(static_cast<int>(i))->format, ParAttr::LeftIndent, c.indents[i]);
        }
        const int last = static_cast<int>(c.indents.size()) - 1;
        // The range must reach from the first paragraph to the last, because the levels are worked
        // out by comparing the selected paragraphs with each other.
        doc->selection->SetSingleRange(0, 0, last, 2);
        model::TAutoList& list = AddList(*doc, true);
        Apply(*doc, list);
        for (std::size_t i = 0; i < c.indents.size(); ++i) {
            // The attribute holds the handle as a signed integer, so it is cast back to unsigned
            // before it is resolved to the list object.
            EXPECT_EQ(model::ListFromHandle(static_cast<std::uint32_t>(
                          model::GetParFormatAttr(doc->Paragraph(static_cast<int>(i))->format, ParAttr::List))),
                      &list);
            EXPECT_EQ(Level(*doc, static_cast<int>(i)), c.levels[i]) << i;
            // The level's indent replaces the one the level was inferred from: the paragraph at
            // 1440 gets level 2 and ends at 360 * 3 = 1080.
            EXPECT_EQ(Indent(*doc, static_cast<int>(i)), 360 * (c.levels[i] + 1)) << i;
        }
    }
}

TEST_F(ListFormattingTest, TypedNumbersAndBulletsGoWhenAListIsApplied) {
    // The lookup outlives this test, so it is put back to null at the end. The checks in between
    // are EXPECTs, which go on after a failure, so a failed check does not skip that reset.
    model::SetFontCharsetLookup(SymbolCharset);
    // A number or a bullet goes together with the space or tab after it. A long word before a full
    // stop and a doubled dash are left as text, and "q" with a tab goes only where its font has
    // the symbol charset.
    const struct {
        Stream text;
        std::string after;
    } cases[] = {
        {Stream().Text("1. item").End(), "item"},
        {Stream().Text("- item").End(), "item"},
        {Stream().Text("*\tx").End(), "x"},
        {Stream().Text("iv)\tfour").End(), "four"},
        {Stream().Text("Extraordinarily. long").End(), "Extraordinarily. long"},
        {Stream().Text("-- not a bullet").End(), "-- not a bullet"},
        {Stream().Tag(CharSlot::Font, 7).Text("q\tword").End(), "word"},
        {Stream().Text("q\tword").End(), "q\tword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        auto doc = MakeDoc(1);
        model_test::Load(*doc->Paragraph(0), c.text);
        // Taken before the list is applied, so that one undo has to bring back both the typed
        // prefix and the paragraph's format.
        const auto before = editing_test::Snapshot(*doc);
        Apply(*doc, AddList(*doc, false));
        EXPECT_EQ(Text(*doc, 0), c.after);
        doc->Undo(false);
        EXPECT_EQ(editing_test::Snapshot(*doc), before);
    }
    model::SetFontCharsetLookup(nullptr);
}

// Paragraphs leaving a list take their indents from a neighbour outside it: the one before the
// group if there is one, otherwise the one after.
TEST_F(ListFormattingTest, RemovedListTakesTheIndentsOfItsStyleNeighbours) {
    auto doc = MakeTextDoc({"plain", "one", "two", "after"});
    model::TAutoList& list = AddList(*doc, false);
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent, 200);
    model::SetParFormatAttr(doc->Paragraph(3)->format, ParAttr::LeftIndent, 400);
    doc->selection->SetSingleRange(1, 0, 2, 2);
    Apply(*doc, list);
    // 360 differs from both 200 and 400, so the later check for 200 cannot pass merely because the
    // list was never applied.
    ASSERT_EQ(Indent(*doc, 1), 360);
    doc->PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
    for (int p : {1, 2}) {
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List), 0);
        // Both paragraphs get 200 from paragraph 0 and not 400 from paragraph 3, so the one before
        // wins when both sides have a candidate. The second item does not copy the first one's old
        // list indent.
        EXPECT_EQ(Indent(*doc, p), 200) << p;  // the paragraph just before the group
    }
    doc->Undo(false);
    EXPECT_EQ(Indent(*doc, 1), 360);

    // At the story's start the first plain paragraph of the style after the group gives them.
    auto first = MakeTextDoc({"one", "after"});
    model::TAutoList& other = AddList(*first, false);
    // The handle is set directly instead of applying the list, so the paragraph has no list indent
    // of its own to begin with.
    model::SetParFormatAttr(first->Paragraph(0)->format, ParAttr::List, static_cast<std::int32_t>(other.Handle()));
    model::SetParFormatAttr(first->Paragraph(1)->format, ParAttr::LeftIndent, 500);
    first->selection->SetSingleRange(0, 0, 0, 1);
    first->PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
    EXPECT_EQ(Indent(*first, 0), 500);
}

// Choosing "no list" over plain paragraphs (the List dialog's OK with nothing chosen) must not
// take away their own indents; a list item in the same selection still leaves its list.
TEST_F(ListFormattingTest, RemovingListsLeavesPlainParagraphsIndentsAlone) {
    auto doc = MakeTextDoc({"plain", "item"});
    model::TAutoList& list = AddList(*doc, false);
    // This value serves two checks: it must stay on the plain paragraph, and the list item below
    // must pick it up.
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent, 1440);
    model::SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    doc->selection->SetSingleRange(0, 0, 1, 2);
    doc->PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
    EXPECT_EQ(Indent(*doc, 0), 1440);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::List), 0);
    EXPECT_EQ(Indent(*doc, 1), 1440);  // the plain paragraph just before it gives its indents
}

// Deleting a list has to clear its handle from styles as well as paragraphs, or a style would go
// on naming a list that is no longer there.
TEST_F(ListFormattingTest, DeletingAListClearsItsStyleFirst) {
    auto doc = MakeTextDoc({"one", "two"});
    model::TAutoList& list = AddList(*doc, false);
    const auto handle = static_cast<std::int32_t>(list.Handle());
    ASSERT_NE(doc->styleList, nullptr);
    // Style 0 is needed to hold the handle below, so one is added if the document starts without
    // styles.
    if (doc->styleList->Count() == 0)
        doc->styleList->Add(std::make_unique<model::TStyle>(doc->styleList));
    model::SetParFormatAttr((*doc->styleList)[0].parFormat, ParAttr::List, handle);
    for (int p : {0, 1})
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, handle);
    // The list to delete is named in the arguments, so no selection is set here.
    editing::ApplyListArguments args;
    args.list = &list;
    doc->PerformOperation(editing::EditAction::DeleteList, &args);
    EXPECT_EQ(model::GetParFormatAttr((*doc->styleList)[0].parFormat, ParAttr::List), 0);
    for (int p : {0, 1})
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List), 0) << p;
    doc->Undo(false);
    // One undo has to restore the handle in the style and in the paragraphs alike.
    EXPECT_EQ(model::GetParFormatAttr((*doc->styleList)[0].parFormat, ParAttr::List), handle);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::List), handle);
}

// The callbacks below capture nothing and record what they were given here. The starting values -2
// and -1 differ from the expected 0 and 1, so a dialog that was never called would fail the
// checks.
std::u16string askedText, dialogTitle;
int offeredList = -2, offeredLevel = -1;

TEST_F(ListFormattingTest, AStyleControlledListAsksAndTheStyleTakesTheListChosen) {
    Take({editing::EditAction::FormatStyleList, editing::EditAction::ApplyStyle,
          editing::EditAction::UpdateStyleFromSelection});
    editing::InstallStyleOperations();
    auto doc = MakeTextDoc({"one", "two"});
    model::TAutoList& list = AddList(*doc, false);
    const auto handle = static_cast<std::int32_t>(list.Handle());
    editing_test::AddStyle(*doc, u"Normal", -1);
    model::TStyle& steps = editing_test::AddStyle(*doc, u"Steps", 0);
    // Only the style carries the list and its level 1; paragraph 0 gets them by its style, and
    // paragraph 1 does not use the style.
    model::SetParFormatAttr(steps.parFormat, ParAttr::List, handle);
    model::SetParFormatAttr(steps.parFormat, ParAttr::ListLevel, 1);
    // Paragraphs refer to a style by its index, so the index is looked up by name after both
    // styles have been added.
    const std::int32_t stepsIndex = doc->styleList->FindStyle(u"Steps");
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style, stepsIndex);
    // Returning true answers yes, which leads on to the dialog.
    editing::SetStyleListQuestion([](model::TDoc&, const std::u16string& text) {
        askedText = text;
        return true;
    });
    // The dialog sees the style's list and level and chooses a new list at level 2.
    editing::SetStyleListDialog([](model::TDoc&, const std::u16string& title, editing::StyleListChoice& choice) {
        dialogTitle = title;
        offeredList = choice.list;
        offeredLevel = choice.level;
        choice.lists.push_back(std::make_unique<model::TAutoList>());
        // The choice is an index into choice.lists, so the list just pushed is found at size minus
        // one.
        choice.list = static_cast<int>(choice.lists.size()) - 1;
        choice.level = 2;
        return true;
    });
    // The destructor clears both callbacks however the test ends, including the early return of a
    // failed ASSERT_EQ below, so later tests do not meet them.
    struct Reset {
        ~Reset() {
            editing::SetStyleListQuestion(nullptr);
            editing::SetStyleListDialog(nullptr);
        }
    } reset;

    // The check looks at the cursor's paragraph. Paragraph 1 is outside the style, so the result
    // is true and no question is asked.
    doc->cursor = model::DocPosition{1, 0, 0, 0};
    EXPECT_TRUE(editing::CheckListNotStyleControlled(*doc));
    EXPECT_TRUE(askedText.empty());
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    // False tells the caller not to go on with its own list change, since the list belongs to the
    // style and was dealt with through the dialog.
    EXPECT_FALSE(editing::CheckListNotStyleControlled(*doc));
    EXPECT_NE(askedText.find(u"associated \"Steps\" style"), std::u16string::npos);
    EXPECT_NE(askedText.find(u"of the \"Steps\" style right now?"), std::u16string::npos);
    EXPECT_EQ(dialogTitle, u"\"Steps\" Style - List Format");
    EXPECT_EQ(offeredList, 0);
    EXPECT_EQ(offeredLevel, 1);
    // An ASSERT, because lists[1] is read just below and would be out of range if the chosen list
    // had not been added.
    ASSERT_EQ(doc->lists.size(), 2u);
    const model::ParFormat& format = (*doc->styleList)[stepsIndex].parFormat;
    EXPECT_EQ(model::GetParFormatAttr(format, ParAttr::List), static_cast<std::int32_t>(doc->lists[1]->Handle()));
    EXPECT_EQ(model::GetParFormatAttr(format, ParAttr::ListLevel), 2);
    doc->Undo(false);  // one step: the list goes again and the style has its own back
    EXPECT_EQ(doc->lists.size(), 1u);
    EXPECT_EQ(model::GetParFormatAttr((*doc->styleList)[stepsIndex].parFormat, ParAttr::List), handle);
}

TEST_F(ListFormattingTest, NumbersBecomeTextAndIndentsStay) {
    auto doc = MakeTextDoc({"a", "b"});
    model::TAutoList& list = AddList(*doc, false);
    for (int p : {0, 1}) {
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        // 720 is not the list's 360, so finding it afterwards shows that the paragraph's own
        // indent was kept.
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::LeftIndent, 720);
    }
    const auto before = editing_test::Snapshot(*doc);
    editing::ApplyListArguments args;
    args.list = &list;
    doc->PerformOperation(editing::EditAction::ConvertListNumbersToText, &args);
    // The number becomes typed text followed by a tab: level 0 shows its counter and a full stop,
    // so the second paragraph starts with "2." and a tab. Only four characters are compared, which
    // leaves out whatever follows the letter.
    EXPECT_EQ(doc->Paragraph(0)->WideText().substr(0, 4), u"1.\ta");
    EXPECT_EQ(doc->Paragraph(1)->WideText().substr(0, 4), u"2.\tb");
    for (int p : {0, 1}) {
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List), 0) << p;
        EXPECT_EQ(Indent(*doc, p), 720) << p;
    }
    doc->Undo(false);
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

TEST_F(ListFormattingTest, RedefinedListMovesTheParagraphsOfChangedLevels) {
    auto doc = MakeTextDoc({"a"});
    model::TAutoList& list = AddList(*doc, false);
    doc->selection->SetSingleRange(0, 0, 0, 1);
    Apply(*doc, list);
    ASSERT_EQ(Indent(*doc, 0), 360);
    // The definition is a separate list outside doc.lists that carries the new levels. Copying the
    // current levels first means that level 0's left indent is the only difference.
    model::TAutoList definition;
    definition.AssignLevels(list);
    model::SetParFormatAttr(definition.levels[0].parFormat, ParAttr::LeftIndent, 1000);
    editing::FormatListArguments args;
    args.list = &list;
    args.definition = &definition;
    doc->PerformOperation(editing::EditAction::FormatList, &args);
    EXPECT_EQ(Indent(*doc, 0), 1000);
    doc->Undo(false);
    EXPECT_EQ(Indent(*doc, 0), 360);
    // Undo has to restore the list's own level too, not just the paragraph that was moved from 360
    // to 1000.
    EXPECT_EQ(model::GetParFormatAttr(list.levels[0].parFormat, ParAttr::LeftIndent), 360);
}

TEST_F(ListFormattingTest, ACopyOfTheListKeepsTheParagraphsLook) {
    auto doc = MakeTextDoc({"a", "b"});
    model::TAutoList& list = AddList(*doc, false);
    for (int p : {0, 1}) {
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        // An indent of 900 differs from the level's 360, so a copy that applied its level indents
        // again would be noticed.
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::LeftIndent, 900);
    }
    doc->selection->SetSingleRange(0, 0, 1, 1);
    EXPECT_TRUE(editing::ListWhollySelected(*doc, list, model::kMixed));
    editing::ApplyListArguments args;
    args.list = &list;
    doc->PerformOperation(editing::EditAction::ReplaceListByCopy, &args);
    // An ASSERT, because without a second list back() would return the original and the checks on
    // the copy would look at the wrong one.
    ASSERT_EQ(doc->lists.size(), 2u);
    model::TAutoList& copy = *doc->lists.back();
    EXPECT_EQ(editing::GetListParagraphs(*doc, copy, editing::ListStories::All), (std::vector<int>{0, 1}));
    EXPECT_EQ(Indent(*doc, 0), 900);
    EXPECT_TRUE(editing::GetListParagraphs(*doc, list, editing::ListStories::All).empty());
    // The copy leaves doc.lists here, so its reference is not used after this point.
    doc->Undo(false);
    EXPECT_EQ(doc->lists.size(), 1u);
    EXPECT_EQ(editing::GetListParagraphs(*doc, list, editing::ListStories::All), (std::vector<int>{0, 1}));
}

}  // namespace
