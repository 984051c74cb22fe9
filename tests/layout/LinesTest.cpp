#include "layout/Lines.h"

#include "LayoutFixture.h"

namespace {

using namespace layout;
using namespace model;
using layout_test::LayoutTest;
using model_test::Stream;

using Lines = LayoutTest;

TEST_F(Lines, PooledLinesComeBackCleared) {
    TPar& par = Lay("aaaa bbbb", 1200);
    TLine* reused = &Line(par, 1);
    reused->LineNumber = 12;
    reused->FootnoteRef = 5;
    reused->Flags = 0xFFFF;
    const int pooled = PooledLineCount();
    par.Reformat(false, 0);
    EXPECT_EQ(PooledLineCount(), pooled + 2);
    EXPECT_EQ(reused->Positions, nullptr);
    TLine* line = NewLine(par);
    EXPECT_EQ(line, reused);  // the last one released comes first
    EXPECT_EQ(line->LineNumber, 0);
    EXPECT_EQ(line->FootnoteRef, 0u);
    EXPECT_EQ(line->Flags, LineFlag::MayHoldShadedFields);
    EXPECT_EQ(line->Par, &par);
    ReleaseLine(line);
}

TEST_F(Lines, PositionsGrowPastTheirFirstBlock) {
    // 200 characters on one line: the first block holds 320 bytes, later ones grow by 32.
    TPar& par = Lay(std::string(200, 'a'), kUnlimitedWidth);
    const TLine& line = Line(par, 0);
    ASSERT_EQ(line.CharCount, 201);
    EXPECT_EQ(line.Positions[0] % 32, 0);
    EXPECT_GE(line.Positions[0], 4 * (201 + 2));
    EXPECT_EQ(line.X(201), 201 * 256);
}

TEST(PaginatedLineInfo, RestoreOrsOnlyTheRowBits) {
    TLine line;
    line.Flags = 0xF07F;
    TLine saved;
    saved.Flags = 0xFFFF;
    saved.Flags2 = 1;
    saved.Top = 300;
    saved.Height = 276;
    saved.LineNumber = 4;
    TPaginatedLineInfo::From(saved).RestoreInto(line);
    EXPECT_EQ(line.Flags, 0xFFFF);
    EXPECT_EQ(line.Top, 300);
    EXPECT_EQ(line.Height, 276);
    EXPECT_EQ(line.LineNumber, 4);
    // Saved flags without those bits never clear anything.
    saved.Flags = 0;
    line.Flags = 0xF07F;
    TPaginatedLineInfo::From(saved).RestoreInto(line);
    EXPECT_EQ(line.Flags, 0xF07F);
}

TEST_F(Lines, AttributeStatesAreInternedAndRestoredInHalfPoints) {
    CharFormat state = doc_->defaultCharFormat;
    state[CharSlot::Size] = -LayoutFontHeight(20);
    state[CharSlot::Kerning] = -LayoutFontHeight(16);
    const std::uint16_t first = InternAttributeState(*doc_, state);
    EXPECT_EQ(InternAttributeState(*doc_, state), first);
    CharFormat bold = state;
    bold[CharSlot::Bold] = 1;
    EXPECT_NE(InternAttributeState(*doc_, bold), first);
    CharFormat back;
    RestoreAttributeState(*doc_, first, back);
    EXPECT_EQ(back[CharSlot::Size], 20);
    EXPECT_EQ(back[CharSlot::Kerning], 16);
    EXPECT_EQ(back[CharSlot::Bold], state[CharSlot::Bold]);
}

TEST_F(Lines, CharIndexAtX) {
    TPar& par = Lay("abc", kUnlimitedWidth);  // x: 0, 256, 512, 768, end mark to 1024
    const TLine& line = Line(par, 0);
    const std::pair<int, int> cases[] = {{0, 0}, {100, 0}, {130, 1}, {256, 1}, {700, 3}, {5000, 3}};
    for (auto [x, index] : cases)
        EXPECT_EQ(CharIndexAtX(line, x), index) << x;
}

TEST_F(Lines, LinesEndedByBreaks) {
    Stream stream;
    stream.Text("ab").Tag(TagType::Special, CharCode::LineBreak).Text("cd").Tag(TagType::Special, CharCode::PageBreak);
    stream.Text("e").End();
    TPar& par = Lay(stream, 9360);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"ab\x07", "cd\x08", "e|"}));
    EXPECT_TRUE(IsLineEndedByBreak(Line(par, 0)));
    EXPECT_FALSE(IsLineEndedByForcedBreak(Line(par, 0)));
    EXPECT_TRUE(IsLineEndedByForcedBreak(Line(par, 1)));
    EXPECT_FALSE(IsLoneBreakLine(Line(par, 1)));
    EXPECT_FALSE(IsLineEndedByBreak(Line(par, 2)));
    // The page-break mark reaches to the right edge of a left-aligned line.
    EXPECT_EQ(Line(par, 1).X(3), TwipsToLayout(9360));
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using PageBreakLines = layout_test::LayoutTest;

TEST_F(PageBreakLines, PageBreakEndingAParagraphStandsBesideTheText) {
    model_test::Load(*doc_->AppendParagraph(Story::Main), Stream().Text("next").End());
    const Stream stream = Stream().Text("ab").Tag(TagType::Special, CharCode::PageBreak).End();
    TPar& par = Lay(stream, 9360);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"ab\x08|"}));
    EXPECT_TRUE(Line(par, 0).Flags & LineFlag::PageBreakBeside);
    EXPECT_EQ(Advance(Line(par, 0), 2), TwipsToLayout(150));
    // In the draft view the break ends its line.
    doc_->viewMode = 1;
    par.Reformat(true, 9360);
    EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"ab\x08", "|"}));
    EXPECT_FALSE(Line(par, 0).Flags & LineFlag::PageBreakBeside);
    // A lone page-break line in a centred paragraph still shows a mark of 150 twips.
    doc_->viewMode = 0;
    SetParFormatAttr(par.format, ParAttr::Alignment, 1);
    Lay(Stream().Tag(TagType::Special, CharCode::PageBreak).Text("x").End(), 9360);
    EXPECT_EQ(Line(par, 0).X(1) - Line(par, 0).X(0), TwipsToLayout(150));
}

}  // namespace
