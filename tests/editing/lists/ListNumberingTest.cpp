/*
 * Checks how list numbers are counted, worded and laid out. Most tests set list attributes
 * directly on paragraphs, call a rebuild to work out the numbers, and only then read the number
 * text or the separate paragraph that holds the number. Changing an attribute alone is not enough
 * here: the rebuild has to follow before results are read, and the layout test must reformat after
 * that. The number wording and the level preview are called directly and need no list paragraphs.
 */
#include "editing/lists/ListNumbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../layout/LayoutFixture.h"
#include "editing/SubOperations.h"
#include "layout/Measure.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"

namespace {

namespace CharSlot = model::CharSlot;
using model::ListNumberStyle::Bullet;
using model::ListNumberStyle::Decimal;
using model::ListNumberStyle::LeadingZero;
namespace ParAttr = model::ParAttr;
using model::TPar;
using model_test::Stream;

// Fixture that builds lists and list paragraphs in the document doc_, which the cases inside one
// test share. Looping tests therefore take their paragraphs out of the list before the next case.
class ListNumberingTest : public layout_test::LayoutTest {
protected:
    // A two-level list: level 0 shows "n.", level 1 "parent.own".
    model::TAutoList& AddList() {
        doc_->lists.push_back(std::make_unique<model::TAutoList>());
        model::TAutoList& list = *doc_->lists.back();
        list.singleLevel = 0;
        // Codes 0 and 1 stand for the numbers of levels 0 and 1. The explicit lengths are needed
        // because both texts start with a NUL, at which a string built from the pointer alone
        // would end.
        list.levels[0].numberText = std::u16string(u"\x00.", 2);
        list.levels[1].numberText = std::u16string(u"\x00.\x01", 3);
        return list;
    }
    // Paragraphs "item" in list at the given levels, after the document's first paragraph.
    std::vector<TPar*> Items(model::TAutoList& list, const std::vector<int>& levels, const Stream& text) {
        // The pointers refer to paragraphs that stay in the document; the vector only gives the
        // tests access in order.
        std::vector<TPar*> out;
        for (int level : levels) {
            TPar* par = doc_->AppendParagraph(model::Story::Main);
            model_test::Load(*par, text);
            model::SetParFormatAttr(par->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
            model::SetParFormatAttr(par->format, ParAttr::ListLevel, level);
            out.push_back(par);
        }
        return out;
    }
    std::vector<TPar*> Items(model::TAutoList& list, const std::vector<int>& levels) {
        return Items(list, levels, Stream().Text("item").End());
    }
    // Returns what the last rebuild produced, so it is called after RebuildListNumbers.
    static std::vector<std::u16string> Numbers(const std::vector<TPar*>& pars) {
        std::vector<std::u16string> out;
        for (const TPar* par : pars)
            out.push_back(model::GetListNumberText(*par));
        return out;
    }
};

// In the first case a level 1 paragraph comes first and shows "1.1"; the level 0 paragraph after
// it shows "2.", because the missing parent was already counted as 1. In the last case level 1
// does not restart, so its third item is "3.3" and not "3.1".
TEST_F(ListNumberingTest, CountersFollowLevelsAndRestarts) {
    const struct {
        const char* name;
        std::vector<int> levels;
        bool keepCounting;
        std::vector<std::u16string> numbers;
    } cases[] = {
        {"a deeper first paragraph counts for the next", {1, 0}, false, {u"1.1 ", u"2. "}},
        {"parent and own number", {0, 1, 1, 0, 1}, false, {u"1. ", u"1.1 ", u"1.2 ", u"2. ", u"2.1 "}},
        {"a higher level restarts the count", {0, 1, 0, 1}, false, {u"1. ", u"1.1 ", u"2. ", u"2.1 "}},
        {"a level that keeps counting", {0, 1, 0, 1, 0, 1}, true, {u"1. ", u"1.1 ", u"2. ", u"2.2 ", u"3. ", u"3.3 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TAutoList& list = AddList();
        // The switch is set on the deeper level, the one whose counter would otherwise restart
        // after each level 0 paragraph.
        list.levels[1].noRestart = c.keepCounting ? 1 : 0;
        const std::vector<TPar*> pars = Items(list, c.levels);
        editing::RebuildListNumbers(*doc_);
        EXPECT_EQ(Numbers(pars), c.numbers);
        // The paragraphs remain in doc_ for the next case, so their list attribute is cleared to
        // keep them out of later numbering.
        for (TPar* par : pars)
            model::SetParFormatAttr(par->format, ParAttr::List, 0);
    }
}

TEST_F(ListNumberingTest, LeadingZeroStyleAndLeavingTheList) {
    model::TAutoList& list = AddList();
    list.singleLevel = 1;
    list.levels[0].numberStyle = LeadingZero;
    // With follower 2 nothing comes after the number, which is why the texts expected here end in
    // a digit, unlike those in the other tests.
    list.levels[0].follower = 2;
    list.levels[0].numberText = std::u16string(1, u'\0');
    // Eleven items take the count past nine: index 8 is "09" with its zero, index 10 is "11"
    // without one.
    const std::vector<TPar*> pars = Items(list, std::vector<int>(11, 0));
    // The flag is raised by hand because this variant depends on it; after rebuilding it must
    // lower the flag again.
    doc_->SetSwitch(editing::SubOpFlag::ListNumbersStale, true);
    editing::RebuildListNumbersIfStale(*doc_);
    EXPECT_FALSE(doc_->Switch(editing::SubOpFlag::ListNumbersStale));
    const std::vector<std::u16string> numbers = Numbers(pars);
    EXPECT_EQ(numbers[0], u"01");
    EXPECT_EQ(numbers[8], u"09");
    EXPECT_EQ(numbers[10], u"11");

    // A paragraph that leaves the list loses its number; the next ones count on without it.
    model::SetParFormatAttr(pars[1]->format, ParAttr::List, 0);
    editing::RebuildListNumbers(*doc_);
    // The number is held in a paragraph of its own, which has to be gone, not just empty. Item 2
    // then moves from "03" to "02".
    EXPECT_EQ(pars[1]->ListNumberParagraph(), nullptr);
    EXPECT_EQ(model::GetListNumberText(*pars[2]), u"02");
}

TEST_F(ListNumberingTest, RightAlignedNumberEndsAtTheIndentAndTextKeepsItsPlace) {
    // Both arrays are indexed by the alignment value, so the loop must run over exactly 0, 1 and
    // 2.
    std::int32_t textStart[3] = {}, numberStart[3] = {};
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        model::TAutoList& list = AddList();
        list.singleLevel = 1;
        list.levels[0].alignment = static_cast<std::uint8_t>(alignment);
        TPar& par = *Items(list, {0})[0];
        model::SetParFormatAttr(par.format, ParAttr::LeftIndent, 720);
        editing::RebuildListNumbers(*doc_);
        // Positions come from laid-out lines, so the paragraph is formatted only after the rebuild
        // has given it a number.
        par.Reformat(true, 9000);
        textStart[alignment] = Line(par, 0).X(0);
        // The number paragraph has its own line, so its start is read there and not from the
        // item's line.
        numberStart[alignment] = layout::LineAt(*par.ListNumberParagraph(), 0)->X(0);
        model::SetParFormatAttr(par.format, ParAttr::List, 0);
    }
    // "1." is two ems (480 twips); the tab goes on to the default stop at 1440.
    const std::int32_t em = layout::TwipsToLayout(240);
    for (std::int32_t start : textStart)
        EXPECT_EQ(start, layout::TwipsToLayout(1440));
    EXPECT_EQ(numberStart[0], layout::TwipsToLayout(720));
    // With the indent at 720 and a number 480 wide, alignment 0 starts at 720, alignment 1 is
    // centred on the indent and starts at 480, and alignment 2 ends at it and starts at 240. The
    // item's text stays at 1440 in all three.
    EXPECT_EQ(numberStart[1], layout::TwipsToLayout(720) - em);
    EXPECT_EQ(numberStart[2], layout::TwipsToLayout(720) - 2 * em);
}

TEST_F(ListNumberingTest, BulletsDropEmphasisAndNumbersKeepIt) {
    // The two items have the same bold, underlined text, so a difference between their numbers
    // comes from the level's style.
    model::TAutoList& list = AddList();
    list.levels[1].numberStyle = Bullet;
    list.levels[1].numberText = u"\x2022";
    const std::vector<TPar*> pars =
        Items(list, {0, 1}, Stream().Tag(CharSlot::Bold, 1).Tag(CharSlot::Underline, 1).Text("item").End());
    editing::RebuildListNumbers(*doc_);
    for (int i : {0, 1}) {
        const TPar* number = pars[i]->ListNumberParagraph();
        ASSERT_NE(number, nullptr);
        const editing::AttributeState state = editing::AttributeStateAt(*number, number->StreamOffsetOfChar(0));
        // Bold must be on the number of item 0 and missing from the bullet of item 1. Underline is
        // missing from both, so bold is the only emphasis a number takes over here.
        EXPECT_EQ(state.present[CharSlot::Bold] && state.value[CharSlot::Bold] == 1, i == 0) << i;
        EXPECT_FALSE(state.present[CharSlot::Underline] && state.value[CharSlot::Underline] != 0) << i;
    }
}

// Letters past Z repeat instead of counting in two places: 28 is 26 + 2 and gives "BB". Zero has
// no roman form and gives an empty text, as a bullet does. Ordinals and number words fall back to
// plain digits for language 1049.
TEST(ListNumberTextTest, NumberStylesAndLanguages) {
    const struct {
        int number, style;
        std::uint16_t language;
        std::u16string text;
    } cases[] = {
        {5, Decimal, 1033, u"5"},
        {4, model::ListNumberStyle::LowerRoman, 1033, u"iv"},
        {28, model::ListNumberStyle::UpperLetter, 1033, u"BB"},
        {3, model::ListNumberStyle::LowerLetter, 1033, u"c"},
        {0, model::ListNumberStyle::UpperRoman, 1033, u""},
        {1, model::ListNumberStyle::Ordinal, 1033, u"1st"},
        {1, model::ListNumberStyle::Ordinal, 1036, u"1er"},
        {1, model::ListNumberStyle::Ordinal, 1049, u"1"},
        {3, model::ListNumberStyle::CardinalText, 1033, u"Three"},
        {3, model::ListNumberStyle::CardinalText, 1049, u"3"},
        {7, LeadingZero, 1033, u"07"},
        {12, LeadingZero, 1033, u"12"},
        {1, Bullet, 1033, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editing::FormatNumberText(c.number, c.style, c.language), c.text) << c.number << " " << c.style;
}

TEST_F(ListNumberingTest, LevelTextForPreviews) {
    model::TAutoList& list = AddList();
    // The preview takes level 0 at its start value, so 3 in upper roman gives "III" without any
    // paragraph in the list.
    list.levels[0].start = 3;
    list.levels[0].numberStyle = model::ListNumberStyle::UpperRoman;
    std::vector<editing::LevelNumberPart> parts;
    EXPECT_EQ(editing::GetLevelNumberText(*doc_, list, 1, &parts), u"III.1");
    // Only the two numbers count as parts; the full stop between them does not. The size is
    // asserted first because the entries are then read by index.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, u"III");
    EXPECT_EQ(parts[0].level, 0);
    EXPECT_EQ(parts[1].level, 1);
    // The switch on level 1 changes how its parent is shown, from "III" to "3". The parts argument
    // may be null when only the text is wanted.
    list.levels[1].legal = 1;
    EXPECT_EQ(editing::GetLevelNumberText(*doc_, list, 1, nullptr), u"3.1");
}

}  // namespace

namespace {

// Legal numbering shows a parent's roman or letter number as arabic; two-digit numbers and
// bullets keep their own look.
TEST_F(ListNumberingTest, LegalNumberingShowsParentsAsArabic) {
    // The two level 0 items put the parent's count at 2, so the roman case reads "II.1" without
    // the switch and "2.1" with it, and a letter "b" becomes "2" too. The leading zero in "02"
    // stays.
    const struct {
        int parentStyle;
        bool legal;
        std::u16string own;
    } cases[] = {
        {model::ListNumberStyle::UpperRoman, false, u"II.1 "},
        {model::ListNumberStyle::UpperRoman, true, u"2.1 "},
        {model::ListNumberStyle::LowerLetter, true, u"2.1 "},
        {LeadingZero, true, u"02.1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.size());
        model::TAutoList& list = AddList();
        list.levels[0].numberStyle = c.parentStyle;
        // Set on the child level, while the number style being overridden belongs to the parent
        // level.
        list.levels[1].legal = c.legal ? 1 : 0;
        const std::vector<TPar*> pars = Items(list, {0, 0, 1});
        editing::RebuildListNumbers(*doc_);
        EXPECT_EQ(model::GetListNumberText(*pars[2]), c.own);
        for (TPar* par : pars)
            model::SetParFormatAttr(par->format, ParAttr::List, 0);
    }
}

}  // namespace
