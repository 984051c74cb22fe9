// Editing a level's number text: the own placeholder following the number style, placeholders
// moved rather than doubled, the token limit on typing and pasting, chips deleted whole, clicks
// on a chip's halves, the view following the caret, and the two position fields.
#include "panels/LevelText.h"

#include <gtest/gtest.h>

#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"

namespace {

// Level texts written with %1-%9 for the placeholders.
std::u16string L(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            out += static_cast<char16_t>(text[i + 1] - u'1');
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(LevelTextTest, TheOwnPlaceholderFollowsTheNumberStyle) {
    struct Case {
        std::u16string text;
        int level;
        int style;
        std::u16string expect;
    };
    const Case cases[] = {
        {u"%1.%2", 1, model::ListNumberStyle::None, u"%1."},
        // The dot is a delimiter after a placeholder: the number goes after it.
        {u"%1.", 1, model::ListNumberStyle::Decimal, u"%1.%2"},
        {u")", 0, model::ListNumberStyle::Decimal, u"%1)"},
        {u"()", 0, model::ListNumberStyle::LowerLetter, u"(%1)"},
        {u"No.", 0, model::ListNumberStyle::Decimal, u"No.%1"},
        {u"", 0, model::ListNumberStyle::Decimal, u"%1"},
        {u"%1)", 0, model::ListNumberStyle::UpperRoman, u"%1)"},
        {u"%1)%1", 0, model::ListNumberStyle::None, u")%1"},
    };
    for (const Case& c : cases) {
        model::TListLevel level;
        level.numberText = L(c.text);
        panels::SetLevelNumberStyle(level, c.level, c.style);
        EXPECT_EQ(level.numberText, L(c.expect)) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(level.numberStyle, c.style);
    }
    model::TListLevel edited;
    edited.numberStyle = model::ListNumberStyle::Decimal;
    panels::LevelTextEdited(edited, 2, L(u"%1.%2."));
    EXPECT_EQ(edited.numberStyle, model::ListNumberStyle::None);
    EXPECT_EQ(panels::LevelStartMinimum(model::ListNumberStyle::UpperLetter), 1);
    EXPECT_EQ(panels::LevelStartMinimum(model::ListNumberStyle::Decimal), 0);
}

TEST(LevelTextTest, PlaceholdersAreTokensThatMoveAndDeleteWhole) {
    panels::TLevelTextTokens tokens;
    tokens.SetText(L(u"%2.%3"), 2);
    tokens.InsertPlaceholder(0);
    EXPECT_EQ(tokens.Text(), L(u"%2.%1%3"));
    EXPECT_EQ(tokens.Caret(), 3);
    // Again elsewhere: moved, not doubled.
    tokens.SetCaret(0);
    tokens.InsertPlaceholder(0);
    EXPECT_EQ(tokens.Text(), L(u"%1%2.%3"));
    EXPECT_EQ(tokens.Caret(), 1);
    ASSERT_TRUE(tokens.Backspace());
    EXPECT_EQ(tokens.Text(), L(u"%2.%3"));
    EXPECT_FALSE(tokens.Backspace());
    tokens.End();
    EXPECT_FALSE(tokens.Delete());
    ASSERT_TRUE(tokens.Type(u')'));
    EXPECT_EQ(tokens.Text(), L(u"%2.%3)"));
}

TEST(LevelTextTest, PastingStopsAtALineBreakOrTheTokenLimit) {
    panels::TLevelTextTokens tokens;
    tokens.SetText(u"", 0);
    EXPECT_EQ(tokens.Paste(u"ab\r\ncd"), 2);
    EXPECT_EQ(tokens.Text(), u"ab");
    tokens.SetText(std::u16string(254, u'x'), 254);
    EXPECT_EQ(tokens.Paste(u"abc"), 1);
    EXPECT_EQ(tokens.Count(), 255);
    EXPECT_FALSE(tokens.Type(u'z'));
}

TEST(LevelTextTest, ClicksAndScrollingFollowTheTokenWidths) {
    panels::TLevelTextTokens tokens;
    tokens.SetText(L(u"a%1b"), 0);
    tokens.widths = {10, 20, 10};
    // The chip spans 13 to 33: a click on its right half puts the caret after it.
    EXPECT_EQ(tokens.HitTest(22, 100), 1);
    EXPECT_EQ(tokens.HitTest(24, 100), 2);
    EXPECT_EQ(tokens.HitTest(90, 100), 3);
    EXPECT_EQ(tokens.HitTest(0, 100), 0);

    // Ten tokens of 10 pixels in a 46-pixel editor show four at a time.
    tokens.SetText(u"0123456789", 10);
    tokens.widths.assign(10, 10);
    tokens.Relayout(0, 46);
    EXPECT_EQ(tokens.VisibleCount(46), 4);
    EXPECT_EQ(tokens.firstVisible, 6);
    EXPECT_EQ(tokens.CaretX(), 3 + 40);
    tokens.Home();
    tokens.Relayout(tokens.firstVisible, 46);
    EXPECT_EQ(tokens.firstVisible, 0);
}

TEST(LevelTextTest, PositionFieldsMoveTheTextOrTheNumber) {
    model::TListLevel level;
    model::SetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent, -360);
    model::SetParFormatAttr(level.parFormat, model::ParAttr::LeftIndent, 720);
    EXPECT_EQ(panels::LevelNumberPosition(level), 360);
    panels::SetLevelTextPosition(level, 1080);
    EXPECT_EQ(model::GetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent), -720);
    EXPECT_EQ(panels::LevelNumberPosition(level), 360);
    panels::SetLevelNumberPosition(level, 0);
    EXPECT_EQ(model::GetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent), -1080);
    EXPECT_EQ(panels::LevelTextPosition(level), 1080);
}

}  // namespace
