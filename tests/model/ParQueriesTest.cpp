#include <gtest/gtest.h>

#include <vector>

#include "DocBuilder.h"
#include "model/Borders.h"
#include "model/FormatRecords.h"
#include "model/ParQueries.h"

namespace {

using namespace model;

TEST(ParQueries, FindLineAtTable) {
    // "abc def " wraps softly after 4 characters; the second line ends with a line break.
    const std::vector<LineSpan> lines = {{0, 4, false}, {4, 4, true}, {8, 3, false}};
    const auto span = [&](int i) { return lines[i]; };
    struct Case { int offset, minLine; bool preferPrevious; int line; };
    const Case cases[] = {
        {0, 0, false, 0}, {2, 0, false, 0},
        {4, 0, false, 0},   // soft line end: the upper line
        {4, 1, false, 1},   // unless the search may not go above line 1
        {8, 0, false, 2},   // after a line break: the line that starts there
        {8, 0, true, 1},    // unless the previous line is preferred
        {10, 0, false, 2},
        {50, 0, false, 2},  // past the end: the last line examined
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLineAt(span, 3, c.offset, c.minLine, c.preferPrevious), c.line)
            << c.offset << "/" << c.minLine << "/" << c.preferPrevious;
    EXPECT_EQ(FindLineAt(span, 0, 3, 0, false), 0);
}

TEST(ParQueries, IsAfterOnlyBreaks) {
    auto doc = model_test::MakeDoc({"x"});
    TPar& par = *doc->Paragraph(0);
    const std::uint8_t text[] = {CharCode::PageBreak, CharCode::ColumnBreak, 'a', CharCode::ParagraphEnd};
    par.PlainText().SetSize(0);
    par.PlainText().Append(text, sizeof text);
    struct Case { int offset; bool only; };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}})
        EXPECT_EQ(par.IsAfterOnlyBreaks(c.offset), c.only) << c.offset;
}

TEST(ParQueries, LineIndentTable) {
    struct Case { int view, left, first, offset, indent; };
    const Case cases[] = {
        {0, 720, -360, 0, 360},
        {0, 720, -360, 1, 720},
        {1, 720, -360, 0, 360},   // nothing left of 0: Draft View changes nothing
        {1, -720, 0, 0, 0},       // Draft View pulls outdented text back to 0
        {0, -720, 0, 0, -720},
        {2, 0, -360, 0, 0},
        {2, 0, -360, 1, 360},
    };
    for (const Case& c : cases) {
        auto doc = model_test::MakeDoc({"abc"});
        doc->viewMode = static_cast<std::uint8_t>(c.view);
        TPar& par = *doc->Paragraph(0);
        SetParFormatAttr(par.format, ParAttr::LeftIndent, c.left);
        SetParFormatAttr(par.format, ParAttr::FirstIndent, c.first);
        EXPECT_EQ(par.GetLineIndent(c.offset), c.indent) << c.view << " " << c.left << " " << c.first << " @" << c.offset;
    }
}

}  // namespace

namespace {

TEST(ParQueries, AttributeStatesAreInterned) {
    model::TDoc doc(true);
    model::CharFormat plain = model::DefaultCharFormat();
    model::CharFormat bold = plain;
    bold[model::CharSlot::Bold] = 1;
    EXPECT_EQ(model::InternAttrState(doc, plain), 0);
    EXPECT_EQ(model::InternAttrState(doc, bold), 1);
    EXPECT_EQ(model::InternAttrState(doc, plain), 0);
    EXPECT_EQ(model::InternAttrState(doc, bold), 1);
    model::CharFormat out{};
    ASSERT_TRUE(model::GetAttrState(doc, 1, out));
    EXPECT_EQ(out[model::CharSlot::Bold], 1);
    EXPECT_FALSE(model::GetAttrState(doc, 2, out));
    EXPECT_FALSE(model::GetAttrState(doc, -1, out));
}

}  // namespace

namespace {

TEST(ParQueries, BorderSpaceBelowUsesTheGroupsLastParagraph) {
    model::BorderSet set;
    model::InitBorderSet(set);
    set.bottom = {30, model::kBorderSingle, model::kAutoColor, 100, {}};
    set.top = {15, model::kBorderSingle, model::kAutoColor, 40, {}};  // the between border's spacing
    set.between = {15, model::kBorderSingle, model::kAutoColor, 40, {}};
    const std::uint16_t boxed = model::InternBorderSet(set);
    set.between.style = model::kBorderNone;
    const std::uint16_t open = model::InternBorderSet(set);

    auto doc = model_test::MakeDoc({"a", "b", "c"});
    for (int i = 0; i < 2; ++i)
        model::SetParFormatAttr(doc->Paragraph(i)->format, model::ParAttr::Borders, boxed);
    EXPECT_EQ(doc->Paragraph(0)->GetBorderSpaceBelow(), 55);   // between two bordered paragraphs
    EXPECT_EQ(doc->Paragraph(1)->GetBorderSpaceBelow(), 130);  // the group's last
    EXPECT_EQ(doc->Paragraph(2)->GetBorderSpaceBelow(), 0);    // no borders
    for (int i = 0; i < 2; ++i)
        model::SetParFormatAttr(doc->Paragraph(i)->format, model::ParAttr::Borders, open);
    EXPECT_EQ(doc->Paragraph(0)->GetBorderSpaceBelow(), 0);    // between border is none
    doc->Paragraph(1)->flags |= model::ParFlag::Auxiliary;
    EXPECT_EQ(doc->Paragraph(1)->GetBorderSpaceBelow(), 0);
}

}  // namespace
