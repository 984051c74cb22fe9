/*
 * Runs the character and paragraph formatting operations on small documents built from text
 * streams and checks the attributes they leave behind. The fixture installs the operations; its
 * helpers place a selection or caret, fill an argument struct and call PerformOperation. Tests
 * write their starting formats straight into the document, then take a snapshot, then run the
 * operation. Undo is compared with that snapshot, so set-up done after it would break the
 * comparison. The operation count tells a recorded change from a call that changed nothing.
 */
#include "editing/Formatting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocInvariants.h"
#include "FakeFonts.h"
#include "editing/UndoHistory.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::Snapshot;
using model::CharFormat;
using model::ParFormat;
using model_test::Stream;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;

// Starts from the all-mixed format, so a slot that is not listed counts as not given and the
// operation leaves it alone. If a slot is listed twice, the later value wins.
CharFormat Slots(std::initializer_list<std::pair<int, std::int32_t>> values) {
    CharFormat format = model::AllMixedCharFormat();
    for (auto [slot, value] : values)
        format[slot] = value;
    return format;
}

// Each test gets the formatting routines installed before it and removed after it; the static
// helpers work on whatever document the test passes in.
class FormattingTest : public editing_test::FontsTest {
protected:
    void SetUp() override {
        FontsTest::SetUp();
        editing::InstallFormatting();
    }
    void TearDown() override {
        // Routines are registered by action number and not per document, so they are cleared here
        // to keep them from reaching tests of other fixtures. An action that these tests come to
        // use should join this list.
        for (int action : {editing::EditAction::FormatParagraphs, editing::EditAction::FormatCharacters,
                           editing::EditAction::StepCharacterAttribute, editing::EditAction::ResetToStyleFormatting,
                           editing::EditAction::StepParagraphFormat})
            editing::SetActionRoutine(action, nullptr);
        FontsTest::TearDown();
    }

    // Selects from paragraph sp, offset so, up to but not including offset eo of paragraph ep: 0,
    // 0, 0, 3 covers the three letters of "abc". The cursor goes to the end of the range, so that
    // selection and cursor agree.
    static void Select(model::TDoc& doc, int sp, int so, int ep, int eo) {
        doc.selection->SetSingleRange(sp, so, ep, eo);
        doc.cursor = model::DocPosition{ep, eo, 0, 0};
    }
    // The selection is emptied first, because a range left from an earlier step would be formatted
    // instead of the place at the caret.
    static void Caret(model::TDoc& doc, int p, int o) {
        model::ResetFragment(*doc.selection);
        doc.cursor = model::DocPosition{p, o, 0, 0};
    }
    static void FormatChars(model::TDoc& doc, const CharFormat& set) {
        editing::FormatCharactersArguments args;
        args.attributes = set;
        doc.PerformOperation(editing::EditAction::FormatCharacters, &args);
    }
    static void Step(model::TDoc& doc, int slot, std::int32_t amount) {
        editing::StepCharacterAttributeArguments args;
        args.slot = slot;
        args.amount = amount;
        doc.PerformOperation(editing::EditAction::StepCharacterAttribute, &args);
    }
    // The kind picks both the attribute and the direction. Kinds 0 and 1 move the left indent by
    // the given step; the spacing kinds 2 to 5 and the list level kinds 6 and 7 are called without
    // one, hence the default of 0.
    static void StepPar(model::TDoc& doc, int kind, std::int32_t step = 0) {
        editing::StepParagraphFormatArguments args;
        args.stepKind = static_cast<std::uint8_t>(kind);
        args.step = step;
        doc.PerformOperation(editing::EditAction::StepParagraphFormat, &args);
    }
    // Passing false asks for the undo side, whose caption names the last operation; the returned
    // command state is not needed here.
    static std::string UndoText(model::TDoc& doc) {
        std::string text;
        editing::GetUndoCommandState(doc, false, text);
        return text;
    }
};

// Exclusive pairs: the higher slot wins; a background of 0xFE000000 is no value at all.
TEST_F(FormattingTest, ExclusiveSlotsAndTheUnsetBackground) {
    struct Case {
        CharFormat set;
        std::vector<std::pair<int, std::int32_t>> expected;
    };
    // Both members of a pair are switched on at once, and the expected lists show which one
    // survives. Engrave also has to clear Shadow, which the starting text has switched on.
    const std::vector<Case> cases = {
        {Slots({{CharSlot::Strike, 1}, {CharSlot::DoubleStrike, 1}}), {{CharSlot::Strike, 0}, {CharSlot::DoubleStrike, 1}}},
        {Slots({{CharSlot::Emboss, 1}, {CharSlot::Engrave, 1}}),
         {{CharSlot::Emboss, 0}, {CharSlot::Engrave, 1}, {CharSlot::Shadow, 0}, {CharSlot::Outline, 0}}},
        {Slots({{CharSlot::SmallCaps, 1}, {CharSlot::AllCaps, 1}}), {{CharSlot::SmallCaps, 0}, {CharSlot::AllCaps, 1}}},
    };
    for (const Case& c : cases) {
        // Strike, Shadow and SmallCaps start switched on, so an expected 0 proves that the
        // operation cleared the slot and did not just leave it untouched.
        auto doc = Doc({Stream().Tag(CharSlot::Strike, 1).Tag(CharSlot::Shadow, 1).Tag(CharSlot::SmallCaps, 1).Text("abc").End()});
        const auto before = Snapshot(*doc);
        Select(*doc, 0, 0, 0, 3);
        FormatChars(*doc, c.set);
        ASSERT_TRUE(DocumentConsistent(*doc));
        for (auto [slot, value] : c.expected)
            EXPECT_EQ(value, SlotAt(*doc, 0, 1, slot)) << "slot " << slot;
        EXPECT_EQ("&Undo font format", UndoText(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    auto doc = Doc({Stream().Text("abc").End()});
    Select(*doc, 0, 0, 0, 3);
    // The literal is unsigned and too large for a positive 32-bit integer, so the cast stores it
    // as -33554432. With no other slot given, nothing is left to apply and no operation is
    // recorded.
    FormatChars(*doc, Slots({{CharSlot::BackColor, static_cast<std::int32_t>(0xFE000000u)}}));
    EXPECT_EQ(0, editing::OperationCount(*doc));
}

// A caret formats the word it stands strictly inside, the mark of an empty paragraph, or
// else only the typing format.
TEST_F(FormattingTest, CaretFormatsTheWordTheEmptyParagraphOrTheTypingFormat) {
    const CharFormat bold = Slots({{CharSlot::Bold, 1}});
    auto doc = Doc({Stream().Text("hello world").End(), Stream().End()});
    // Offset 2 lies between "e" and "l", strictly inside "hello", so offsets 0 to 4 turn bold
    // while the space at 5 does not.
    Caret(*doc, 0, 2);
    FormatChars(*doc, bold);
    EXPECT_EQ(1, editing::OperationCount(*doc));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, SlotAt(*doc, 0, i, CharSlot::Bold)) << i;
    EXPECT_EQ(0, SlotAt(*doc, 0, 5, CharSlot::Bold));

    // Offset 6 is the start of "world" and 11 its end, just before the paragraph mark. Neither is
    // strictly inside the word, so the text must stay as it is.
    for (int offset : {6, 11}) {
        Caret(*doc, 0, offset);
        // The flag and the typing format are reset on each pass; otherwise the second offset could
        // pass on what the first one left behind.
        doc->SetSwitch(editing::FormatTempFlag::CaretFormatPending, true);
        doc->SetSwitch(editing::TempFlag::TypingFormatChanged, false);
        doc->cursorFormat = model::DefaultCharFormat();
        FormatChars(*doc, Slots({{CharSlot::Italic, 1}}));
        // Still the one operation from the bold step above: changing the typing format is not
        // recorded for undo.
        EXPECT_EQ(1, editing::OperationCount(*doc)) << offset;
        EXPECT_EQ(1, doc->cursorFormat[CharSlot::Italic]);
        EXPECT_TRUE(doc->Switch(editing::TempFlag::TypingFormatChanged));
        EXPECT_EQ(0, SlotAt(*doc, 0, 7, CharSlot::Italic));
    }
    doc->SetSwitch(editing::TempFlag::TypingFormatChanged, false);

    Caret(*doc, 1, 0);
    FormatChars(*doc, bold);
    // An empty paragraph has no word to format, so its mark at offset 0 takes the bold, and this
    // does count as a second operation.
    EXPECT_EQ(2, editing::OperationCount(*doc));
    EXPECT_EQ(1, SlotAt(*doc, 1, 0, CharSlot::Bold));
}

// Stepping the size: each run of a mixed selection by itself, by points, to the next size of
// the list, by percent, and within 2-2000 half-points.
TEST_F(FormattingTest, SizeStepsRunByRun) {
    // The amount is coded: a small number is added in half-points, 2000 and -2000 move to the next
    // or previous size of the list, and 2000 plus a percentage scales.
    struct Case {
        std::int32_t amount;
        std::vector<std::int32_t> expected;
    };
    // The runs start at 20, 22 and 24. With 2110 the factor is 110 %, giving 22, 24.2 and 26.4,
    // stored as 22, 24 and 26. With -1999 the amount is still a plain subtraction, and the floor
    // of 2 catches all three runs.
    const std::vector<Case> cases = {
        {2, {22, 24, 26}}, {2000, {22, 24, 28}}, {-2000, {18, 20, 22}}, {2110, {22, 24, 26}}, {-1999, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        auto doc = Doc({Stream().Tag(CharSlot::Size, 20).Text("ab").Tag(CharSlot::Size, 22).Text("cd").Tag(CharSlot::Size, 24).Text("ef").End()});
        const auto before = Snapshot(*doc);
        Select(*doc, 0, 0, 0, 6);
        Step(*doc, CharSlot::Size, c.amount);
        ASSERT_TRUE(DocumentConsistent(*doc));
        // Offsets 1, 3 and 5 are the second letters of the three runs, so a run boundary moved by
        // one would show up here.
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(c.expected[run], SlotAt(*doc, 0, run * 2 + 1, CharSlot::Size)) << c.amount << " run " << run;
        // Three runs get three different sizes, yet the step is one operation and so a single
        // undo.
        EXPECT_EQ(1, editing::OperationCount(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    // 1990 + 100 would be 2090, which is cut to the upper bound of 2000. The vertical position
    // below is held within -1000 and 1000 in the same way.
    EXPECT_EQ(2000, editing::SteppedCharValue(CharSlot::Size, 1990, 100));
    EXPECT_EQ(7, editing::SteppedCharValue(CharSlot::Spacing, 5, 1));  // 5 is made even (6) first
    EXPECT_EQ(1000, editing::SteppedCharValue(CharSlot::VertPos, 999, 5));
    EXPECT_EQ(-1000, editing::SteppedCharValue(CharSlot::VertPos, -999, -5));

    // Uniform text at the upper bound: nothing changes, nothing is recorded.
    auto doc = Doc({Stream().Tag(CharSlot::Size, 2000).Text("ab").End()});
    Select(*doc, 0, 0, 0, 2);
    Step(*doc, CharSlot::Size, 2);
    EXPECT_EQ(0, editing::OperationCount(*doc));
}

// Attributes other than the two indents keep their defaults. A negative first indent makes a
// hanging first line, which starts to the left of the left indent.
ParFormat Indents(std::int32_t first, std::int32_t left) {
    ParFormat format = model::DefaultParFormat();
    model::SetParFormatAttr(format, ParAttr::FirstIndent, first);
    model::SetParFormatAttr(format, ParAttr::LeftIndent, left);
    return format;
}

// The given left indent is the leftmost edge: with a hanging first line the stored left indent
// makes up for it; a given first-line indent keeps the edge in place.
TEST_F(FormattingTest, IndentsKeepTheLeftmostEdge) {
    struct Case {
        std::int32_t oldFirst, oldLeft;
        std::int32_t givenFirst, givenLeft;  // kMixed: not given
        std::int32_t first, left;
    };
    const std::int32_t no = model::kMixed;
    // The edge is the left indent plus the first indent when that is negative. In the first case
    // the given 720 is the edge, so with the old first indent of -360 the stored left indent is
    // 720 + 360 = 1080. A positive first indent does not move the edge, so the second case stores
    // 720 unchanged.
    const std::vector<Case> cases = {
        {-360, 360, no, 720, -360, 1080},
        {200, 360, no, 720, 200, 720},
        {-360, 720, -720, no, -720, 1080},  // edge 360 stays
        {0, 360, 200, no, 200, 360},
        {-360, 720, 100, 200, 100, 200},
    };
    for (const Case& c : cases) {
        auto doc = Doc({Stream().Text("a").End()});
        // Written directly and not through an operation, so nothing is recorded and undo stops at
        // exactly this state.
        doc->Paragraph(0)->format = Indents(c.oldFirst, c.oldLeft);
        const auto before = Snapshot(*doc);
        editing::FormatParagraphsArguments args;
        args.format = model::AllMixedParFormat();
        // Storing kMixed leaves the attribute not given, so cases with one or both indents share
        // this code.
        model::SetParFormatAttr(args.format, ParAttr::FirstIndent, c.givenFirst);
        model::SetParFormatAttr(args.format, ParAttr::LeftIndent, c.givenLeft);
        Caret(*doc, 0, 0);
        doc->PerformOperation(editing::EditAction::FormatParagraphs, &args);
        EXPECT_EQ(c.first, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::FirstIndent));
        EXPECT_EQ(c.left, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent));
        EXPECT_EQ("&Undo format paragraph", UndoText(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Spacing steps: automatic values, the floor at 0 and the ceiling at 40 % of the page height;
// indent steps within the text width; consecutive equal paragraphs are one group.
TEST_F(FormattingTest, ParagraphSteps) {
    struct Case {
        int kind;
        std::int32_t step;
        int attribute;
        std::int32_t old, expected;
    };
    // The limits follow from the page set up below. The ceiling for spacing is 40 % of 1000, so
    // 380 goes to 400; the text width is 5000 - 1000 - 1000 = 3000, so 2800 + 720 stops at 3000.
    // In the other direction 360 - 720 stops at 0.
    const std::vector<Case> cases = {
        {5, 0, ParAttr::SpaceAfter, -20, 340},   {4, 0, ParAttr::SpaceAfter, -20, 0},
        {2, 0, ParAttr::SpaceBefore, 30, 0},     {3, 0, ParAttr::SpaceBefore, 380, 400},
        {3, 0, ParAttr::SpaceBefore, 100, 160},  {0, 720, ParAttr::LeftIndent, 0, 720},
        {0, -720, ParAttr::LeftIndent, 360, 0},  {0, 5000, ParAttr::LeftIndent, 0, 3000},
        {1, 720, ParAttr::LeftIndent, 2800, 3000},
    };
    for (const Case& c : cases) {
        auto doc = Doc({Stream().Text("a").End(), Stream().Text("b").End()});
        model::TSection* section = doc->GetPageSetupSection(0);
        ASSERT_NE(nullptr, section);
        // The page is made small, with round numbers, so that ordinary steps run into the limits.
        section->pageSetup.pageHeight = 1000;
        section->pageSetup.pageWidth = 5000;
        section->pageSetup.leftMargin = section->pageSetup.rightMargin = 1000;
        for (int p = 0; p < 2; ++p)
            model::SetParFormatAttr(doc->Paragraph(p)->format, c.attribute, c.old);
        const auto before = Snapshot(*doc);
        // The selection spans both paragraphs, which hold equal formats, so the step has to reach
        // the whole group and not just the first paragraph.
        Select(*doc, 0, 0, 1, 1);
        StepPar(*doc, c.kind, c.step);
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(c.expected, model::GetParFormatAttr(doc->Paragraph(p)->format, c.attribute))
                << "kind " << c.kind << " from " << c.old;
        if (c.old != c.expected)
            editing_test::ExpectUndoAllAndRedoAll(*doc, before);
        else
            EXPECT_EQ(0, editing::OperationCount(*doc));
    }
    // Moving the left indent keeps the first line in place.
    auto doc = Doc({Stream().Text("a").End()});
    doc->Paragraph(0)->format = Indents(0, 360);
    Caret(*doc, 0, 0);
    StepPar(*doc, 1, 360);
    EXPECT_EQ(720, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent));
    // The first line started at 360 + 0 and now starts at 720 - 360 = 360, the same place.
    EXPECT_EQ(-360, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::FirstIndent));
}

// Formatting a table's paragraphs leaves its row-end paragraph alone unless a table operation
// asks for it.
TEST_F(FormattingTest, RowEndsChangeOnlyInTableOperations) {
    auto doc = Doc({Stream().Text("after").End()});
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    // The table goes in front of the existing text: paragraphs 0 and 1 are its two cells, 2 is the
    // row end and 3 is "after".
    ASSERT_EQ(0, doc->InsertTable(1, 2, false, nullptr));
    ASSERT_TRUE(doc->IsRowEndParagraph(2));
    // A copy and not a reference, as it has to keep the old format for the comparison after the
    // operation.
    const model::ParFormat rowEnd = doc->Paragraph(2)->format;
    editing::FormatParagraphsArguments args;
    args.format = model::AllMixedParFormat();
    model::SetParFormatAttr(args.format, ParAttr::Alignment, 2);
    Select(*doc, 0, 0, 3, 2);
    doc->PerformOperation(editing::EditAction::FormatParagraphs, &args);
    for (int p : {0, 1, 3})
        EXPECT_EQ(2, model::GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::Alignment)) << p;
    EXPECT_TRUE(model::ParFormatsEqual(rowEnd, doc->Paragraph(2)->format));
    {
        // The inner block limits the life of the pushed flag to this one call. Arguments and
        // selection are the same as before, so the flag alone makes the difference for the row
        // end.
        model::FlagPush table(*doc, editing::FormatTempFlag::TableOperation);
        doc->PerformOperation(editing::EditAction::FormatParagraphs, &args);
    }
    EXPECT_EQ(2, model::GetParFormatAttr(doc->Paragraph(2)->format, ParAttr::Alignment));
}

// Kept at namespace scope so that the lookup lambda can return it without a capture. It owns
// nothing: the lists belong to the test that fills it.
std::vector<const model::TAutoList*> gallery;

// Demoting a paragraph of a single-level bulleted list: the list becomes the first all-bulleted
// multi-level list of the gallery, keeps its own level 0, and its levels step by 360 twips.
TEST_F(FormattingTest, ListLevelStepsMakeSingleLevelListsMultiLevel) {
    model::TAutoList numbered, bulleted;
    numbered.singleLevel = bulleted.singleLevel = 0;
    for (int level = 0; level < model::kListLevelCount; ++level) {
        numbered.levels[level].numberStyle = 0;
        bulleted.levels[level].numberStyle = 23;
        bulleted.levels[level].numberText = u"o";
    }
    // The numbered list comes first on purpose: the search has to pass over it and take the list
    // whose levels are all bullets.
    gallery = {&numbered, &bulleted};
    editing::SetListGalleryLookup([] { return gallery; });

    auto doc = Doc({Stream().Text("item").End(), Stream().Text("other").End()});
    // The document owns the list through a unique_ptr, so the reference stays good even if the
    // vector grows. A new list is single-level by default, which the last check relies on.
    auto& list = *doc->lists.emplace_back(std::make_unique<model::TAutoList>());
    list.levels[0].numberStyle = 23;
    list.levels[0].numberText = u"*";
    list.levels[0].parFormat = Indents(-360, 720);
    for (int p = 0; p < 2; ++p) {
        doc->Paragraph(p)->format = Indents(-360, 720);
        // Both paragraphs belong to the same list, so the change to the list's levels concerns
        // them both while the level step must move only the one with the caret.
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::ListLevel, 0);
    }
    const auto before = Snapshot(*doc);
    Caret(*doc, 0, 1);
    StepPar(*doc, 6);  // level 0 cannot go up
    EXPECT_EQ(0, editing::OperationCount(*doc));
    StepPar(*doc, 7);
    // Removed before the undo, so undoing has to restore the old list without looking at the
    // gallery.
    editing::SetListGalleryLookup(nullptr);
    EXPECT_EQ("&Undo Lists", UndoText(*doc));
    EXPECT_EQ(0, list.singleLevel);
    EXPECT_EQ(u"*", list.levels[0].numberText);
    for (int level = 1; level < model::kListLevelCount; ++level) {
        EXPECT_EQ(23, list.levels[level].numberStyle) << level;
        // Counted from the list's own level 0 with its left indent of 720: level 1 gets 1080,
        // level 2 gets 1440. The hanging first line of -360 is the same at each level.
        EXPECT_EQ(720 + level * 360, model::GetParFormatAttr(list.levels[level].parFormat, ParAttr::LeftIndent)) << level;
        EXPECT_EQ(-360, model::GetParFormatAttr(list.levels[level].parFormat, ParAttr::FirstIndent)) << level;
    }
    const model::ParFormat& moved = doc->Paragraph(0)->format;
    EXPECT_EQ(1, model::GetParFormatAttr(moved, ParAttr::ListLevel));
    // The moved paragraph takes over the left indent of its new level, 720 + 360.
    EXPECT_EQ(1080, model::GetParFormatAttr(moved, ParAttr::LeftIndent));
    EXPECT_EQ(0, model::GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::ListLevel));
    // One undo has to bring back the paragraph and the list itself, including its single-level
    // state.
    doc->UndoAll();
    EXPECT_TRUE(Snapshot(*doc) == before);
    EXPECT_EQ(1, list.singleLevel);
}

}  // namespace
