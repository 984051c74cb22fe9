#include "layout/Lines.h"

#include <array>
#include <vector>

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"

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

// text in the box face at that many half-points, with its end mark.
Stream SizedText(int halfPoints, const std::string& text) {
    return Stream().Tag(CharSlot::Size, static_cast<std::uint32_t>(halfPoints)).Text(text).End();
}

// Every x of a line, start and end included.
std::vector<std::int32_t> AllX(const TLine& line) {
    std::vector<std::int32_t> x;
    for (int i = 0; i <= line.CharCount; ++i)
        x.push_back(line.X(i));
    return x;
}

TEST_F(Lines, MeasuredLinesKeep16BitPositionsOnlyWhenEveryXFits) {
    // Each character is 256 wide: 127 characters end at 32,512, 128 at 32,768, past 16 bits.
    for (const int letters : {126, 127}) {
        const TLine& line = Line(Lay(std::string(static_cast<std::size_t>(letters), 'a'), kUnlimitedWidth), 0);
        ASSERT_EQ(line.CharCount, letters + 1);
        EXPECT_EQ(line.HasNarrowPositions(), letters == 126) << letters;
        for (int i = 0; i <= line.CharCount; ++i)
            ASSERT_EQ(line.X(i), i * 256) << letters << " letters, x " << i;
    }
}

TEST_F(Lines, ByteWidthsGiveEveryXPastTheirCheckpoints) {
    // At 10 pt each character is narrower than a byte's reach: 32 characters (the end mark
    // included) cross two of the form's 16-character checkpoints.
    TLine& line = Line(Lay(SizedText(20, std::string(31, 'a')), kUnlimitedWidth), 0);
    ASSERT_EQ(line.CharCount, 32);
    ASSERT_TRUE(line.HasBytePositions());
    const std::int32_t width = line.X(1) - line.X(0);
    ASSERT_GT(width, 0);
    ASSERT_LT(width, 256);
    for (int i = 0; i <= line.CharCount; ++i)
        ASSERT_EQ(line.X(i), line.X(0) + i * width) << i;
    std::vector<std::int32_t> copied(static_cast<std::size_t>(line.CharCount) + 1);
    CopyX(line, copied.data());
    EXPECT_EQ(copied, AllX(line));
}

TEST_F(Lines, WritingXCompactPositionsCannotHoldWidensThemKeepingTheOthers) {
    struct Case {
        const char* what;
        int at;  // -1: the end
        std::int32_t x;  // with at -1: how far past the end's x
        bool staysCompact;
    };
    const Case cases[] = {
        {"within 16 bits of the start", 3, 5000, true},
        {"past 16 bits after the start", 3, 40000, false},
        {"past 16 bits before the start", 2, -40000, false},
        {"the start itself", 0, 77, false},
        {"the end, a little further", -1, 10, true},
        {"the end, back before the character's start", -1, -1000, true},
    };
    // 12 pt: 16-bit offsets (each width is 256); 10 pt: byte widths.
    for (const int halfPoints : {24, 20}) {
        for (const Case& c : cases) {
            TLine& line = Line(Lay(SizedText(halfPoints, "aaaa bbbb"), kUnlimitedWidth), 0);
            ASSERT_EQ(line.HasBytePositions(), halfPoints == 20);
            const int at = c.at < 0 ? line.CharCount : c.at;
            const std::int32_t x = c.at < 0 ? line.X(at) + c.x : c.x;
            std::vector<std::int32_t> expected = AllX(line);
            expected[static_cast<std::size_t>(at)] = x;
            line.SetX(at, x);
            EXPECT_EQ(line.HasNarrowPositions(), c.staysCompact) << c.what << ", " << halfPoints;
            EXPECT_EQ(AllX(line), expected) << c.what << ", " << halfPoints;
        }
    }
}

TEST_F(Lines, ShiftingCompactPositionsMovesTheWholeLineOrJustItsTail) {
    for (const int halfPoints : {24, 20}) {
        TLine& line = Line(Lay(SizedText(halfPoints, "aaaa bbbb"), kUnlimitedWidth), 0);
        ASSERT_TRUE(line.HasNarrowPositions());
        std::vector<std::int32_t> expected = AllX(line);
        // The whole line moves with its start, however far.
        line.ShiftX(0, line.CharCount, 100000);
        for (std::int32_t& x : expected)
            x += 100000;
        EXPECT_TRUE(line.HasNarrowPositions());
        EXPECT_EQ(AllX(line), expected);
        // A tail moves by offsets.
        line.ShiftX(5, line.CharCount, -300);
        for (std::size_t i = 5; i < expected.size(); ++i)
            expected[i] -= 300;
        EXPECT_TRUE(line.HasNarrowPositions());
        EXPECT_EQ(AllX(line), expected);
        // Measured again from its start, the line takes 32-bit positions again.
        ResetPositions(line, 2);
        line.SetX(0, 10);
        PushPosition(line, 20);
        PushPosition(line, 40000);
        EXPECT_FALSE(line.HasNarrowPositions());
        EXPECT_EQ(AllX(line), (std::vector<std::int32_t>{10, 20, 40000}));
    }
}

TEST_F(Lines, JustifiedLinesKeepCompactPositions) {
    // Spaces widened by justification: the line stays compact (in bytes at 8 pt, where the
    // widened spaces still fit one) and its last letter ends at the right edge.
    for (const int halfPoints : {24, 16}) {
        TPar& par = *doc_->Paragraph(0);
        model_test::Load(par, SizedText(halfPoints, "a b c d e f g h i j k l m n o p q r s t"));
        SetParFormatAttr(par.format, ParAttr::Alignment, 3);
        par.Reformat(true, 2400);
        ASSERT_GT(par.LineCount(), 1);
        const TLine& line = Line(par, 0);
        ASSERT_EQ(line.CharAt(line.CharCount - 1), ' ');
        EXPECT_EQ(line.X(line.CharCount - 1), TwipsToLayout(2400)) << halfPoints;
        EXPECT_TRUE(line.HasNarrowPositions()) << halfPoints;
        EXPECT_EQ(line.HasBytePositions(), halfPoints == 16) << halfPoints;
    }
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

TEST_F(Lines, CharsInXSpanSnapsToEdgesAndLeavesOutTheEndMark) {
    TPar& par = Lay("abc", kUnlimitedWidth);  // edges 0, 256, 512, 768; the end mark ends at 1024
    const TLine& line = Line(par, 0);
    struct Case {
        int left, right;
        bool found;
        int first, last;
    } cases[] = {
        {100, 600, true, 0, 1},  {200, 700, true, 1, 2}, {600, 100, true, 0, 1},
        {0, 5000, true, 0, 2},   {300, 300, false, 0, 0}, {130, 140, false, 0, 0},
    };
    for (const Case& c : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(CharsInXSpan(line, c.left, c.right, first, last), c.found) << c.left << ".." << c.right;
        EXPECT_EQ(first, c.first) << c.left << ".." << c.right;
        EXPECT_EQ(last, c.last) << c.left << ".." << c.right;
    }
}

TEST_F(Lines, LineSelectionRangesFindTheRangesSharingCharacters) {
    TPar& par = Lay("abc def ghi", 960);  // lines "abc ", "def ", "ghi" + end mark
    ASSERT_EQ(par.LineCount(), 3);
    TCompoundFragment& selection = *doc_->selection;
    auto set = [&](std::initializer_list<std::array<int, 4>> ranges) {
        selection.SetCount(static_cast<int>(ranges.size()));
        int i = 0;
        for (const auto& r : ranges)
            MakeDocRange(r[0], r[1], r[2], r[3], selection.GetRange(i++));
    };
    int first = -1, last = -1;
    set({{0, 1, 0, 2}, {0, 5, 0, 6}, {0, 6, 0, 7}, {0, 9, 0, 10}});
    const std::array<int, 2> expected[] = {{0, 0}, {1, 2}, {3, 3}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(LineSelectionRanges(Line(par, i), first, last)) << i;
        EXPECT_EQ(first, expected[i][0]) << i;
        EXPECT_EQ(last, expected[i][1]) << i;
    }
    // A range ending where the line starts, or an empty one at its start, shares nothing.
    set({{0, 0, 0, 4}, {0, 8, 0, 8}});
    EXPECT_FALSE(LineSelectionRanges(Line(par, 1), first, last));
    set({{0, 2, 0, 9}});
    EXPECT_TRUE(LineSelectionRanges(Line(par, 1), first, last));
    set({{1, 0, 1, 3}});
    EXPECT_FALSE(LineSelectionRanges(Line(par, 0), first, last));
}

TEST_F(Lines, CollectNoteRefsGathersTheBodiesOfTheLinesMarks) {
    TField bodies[4];
    TField marks[4];
    const DocRange ranges[] = {{{5, 0}, {5, 3}}, {{6, 0}, {6, 4}}, {{9, 0}, {9, 2}}, {{12, 0}, {12, 1}}};
    for (int i = 0; i < 4; ++i) {
        bodies[i].kind = FieldKind::NoteBody;
        bodies[i].range = ranges[i];
        marks[i].kind = FieldKind::NoteReference;
        marks[i].linked = &bodies[i];
    }
    marks[3].endnote = bodies[3].endnote = 1;
    Stream stream;
    for (int i : {0, 1, 3, 2})
        stream.Text("a").Tag(TagType::ObjectStart, marks[i].Handle()).Text("1").Tag(TagType::ObjectEnd, marks[i].Handle());
    TPar& par = Lay(stream.Text(" bbbbbbbbbbbbbbbbbbbb").End(), 2400);
    ASSERT_GE(par.LineCount(), 2);

    TCompoundFragment* footnotes = CollectNoteRefs(Line(par, 0), false, nullptr);
    ASSERT_EQ(footnotes->Count(), 2);  // 5 and 6 join; 9 stands apart
    EXPECT_EQ(footnotes->GetRange(0).start.paragraph, 5);
    EXPECT_EQ(footnotes->GetRange(0).end.paragraph, 6);
    EXPECT_EQ(footnotes->GetRange(0).end.offset, 4);
    EXPECT_EQ(footnotes->GetRange(1).start.paragraph, 9);
    ReleaseFragment(footnotes);

    TCompoundFragment* endnotes = CollectNoteRefs(Line(par, 0), true, nullptr);
    ASSERT_EQ(endnotes->Count(), 1);
    EXPECT_EQ(endnotes->GetRange(0).start.paragraph, 12);
    ReleaseFragment(endnotes);

    TCompoundFragment* none = CollectNoteRefs(Line(par, 1), false, nullptr);
    EXPECT_TRUE(IsFragmentEmpty(none));
    ReleaseFragment(none);
}

// Rounding to pixels leaves no gap between a line and the next line of its box, also when that
// line starts the next paragraph.
TEST_F(Lines, PixelHeightReachesTheNextLineOfTheBox) {
    InstallBoxHooks();
    while (doc_->ParagraphCount() < 2)
        doc_->AppendParagraph(Story::Main);
    TPar& first = Lay("aa", 9360);
    TPar& second = *doc_->Paragraph(1);
    model_test::Load(second, Stream().Text("bb").End());
    second.Reformat(true, 9360);
    TLine& upper = Line(first, 0);
    TLine& lower = Line(second, 0);
    // A top and height whose pixels fall short of the next line's pixel top.
    const auto pixels = [&](int twips) { return doc_->TwipsToPixelsY(twips); };
    int top = -1, height = 0;
    for (int h = 30; h < 60 && top < 0; ++h)
        for (int t = 0; t < 30 && top < 0; ++t)
            if (pixels(t + h) > pixels(t) + pixels(h))
                top = t, height = h;
    ASSERT_GE(top, 0);
    upper.Top = top;
    upper.Height = height;
    lower.Top = top + height;
    EXPECT_EQ(GetLinePixelHeight(upper), pixels(height));  // no box: nothing below it
    TBox* box = NewLayoutBox(nullptr, BoxKind::Box, doc_.get());
    box->PlaceLine(upper);
    box->PlaceLine(lower);
    EXPECT_EQ(GetLinePixelHeight(upper), pixels(height) + 1);
    ReleaseLayoutBox(box);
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

// A line laid out before an edit cut its paragraph short (the index preview deletes the sample
// text before laying the page out again) reads no character past the text's end: the break
// mark still in the buffer there counts for nothing.
TEST_F(Lines, ALineThatOutlivedItsTextEndsWithNoBreak) {
    Stream stream;
    stream.Text("ab").Tag(TagType::Special, CharCode::LineBreak).Text("cd").Tag(TagType::Special, CharCode::PageBreak);
    stream.Text("e").End();
    TPar& par = Lay(stream, 9360);
    ASSERT_TRUE(IsLineEndedByForcedBreak(Line(par, 1)));
    par.PlainText().SetSize(2);
    EXPECT_FALSE(IsLineEndedByForcedBreak(Line(par, 1)));
    EXPECT_FALSE(IsLineEndedByBreak(Line(par, 1)));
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
