#include "layout/LineBreak.h"

#include <algorithm>

#include "LayoutFixture.h"
#include "layout/ParLines.h"

namespace {

using namespace layout;
using namespace model;
using layout_test::FakeHyphenation;
using layout_test::LayoutTest;
using model_test::Stream;

using layout_test::kEm;

using LineBreak = LayoutTest;

TEST_F(LineBreak, JustifySpreadsFreeSpaceOverSpacesButNotOnTheLastLine) {
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::Alignment, 3);
    // 1925 twips are 2053 units: 5 units to spread over two spaces, halves to even.
    Lay("aa bb cc dd ee", 1925);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"aa bb cc ", "dd ee|"}));
    const TLine& line = Line(par, 0);
    EXPECT_EQ(line.X(3), 3 * kEm + 2);  // after the first space: 2.5 rounds to 2
    EXPECT_EQ(line.X(6), 6 * kEm + 5);
    EXPECT_EQ(line.X(8), 2053);         // the text ends at the right edge
    const TLine& last = Line(par, 1);
    for (int i = 0; i <= last.CharCount; ++i)
        EXPECT_EQ(last.X(i), i * kEm);
}

TEST_F(LineBreak, AlignmentOfALine) {
    struct Case {
        const char* name;
        int alignment;
        Stream stream;
        int firstStart;
    };
    const Case cases[] = {
        {"centre ignores trailing spaces", 1, Stream().Text("aa   ").End(), (TwipsToLayout(1200) - 2 * kEm) / 2},
        {"right", 2, Stream().Text("aa").End(), TwipsToLayout(1200) - 2 * kEm},
        // No space after the last tab: nothing to stretch.
        {"justify without spaces after a tab", 3,
         Stream().Text("a b").Tag(TagType::Special, CharCode::Tab).Text("cc").Tag(TagType::Special, CharCode::LineBreak).Text("d").End(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Alignment, c.alignment);
        TPar& par = Lay(c.stream, 1200);
        EXPECT_EQ(Line(par, 0).X(0), c.firstStart);
        if (c.alignment == 3)
            EXPECT_EQ(Line(par, 0).X(3), 3 * kEm);
        // Placing the line works its height out again; the text stays where it was aligned.
        TLine& line = *LineAt(par, 0);
        const std::int32_t end = line.X(line.CharCount);
        LineHeight(line);
        EXPECT_EQ(line.X(0), c.firstStart);
        EXPECT_EQ(line.X(line.CharCount), end);
    }
}

class Hyphenating : public LayoutTest {
protected:
    Hyphenating() {
        SetHyphenationService(&hyphenation_);
        doc_->autoHyphenation = 1;
        doc_->hyphenationZone = 0;
    }
    std::vector<int> HyphenFlags(const TPar& par) {
        std::vector<int> flags;
        for (int i = 0; i < par.LineCount(); ++i)
            flags.push_back(Line(par, i).Flags & LineFlag::Hyphenated);
        return flags;
    }
    FakeHyphenation hyphenation_;
};

TEST_F(Hyphenating, WordsBreakAtTheirPointsWithAHyphenInTheLine) {
    TPar& par = Lay("aa hyphenation", 1200);
    EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"aa ", "hyph", "enat", "ion|"}));
    EXPECT_EQ(HyphenFlags(par), (std::vector<int>{0, 1, 1, 0}));
    // The hyphen's width is part of the line.
    EXPECT_EQ(Line(par, 1).X(4), 5 * kEm);
}

TEST_F(Hyphenating, LimitsOnWhatIsHyphenated) {
    struct Case {
        const char* name;
        std::string text;
        int width, zone, limit, every;
        bool paragraphForbids;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"consecutive limit of one", "hyphenation", 1200, 0, 1, 2, false, {"hyph", "enati", "on|"}},
        {"zone wider than the space left", "aaa hyphen", 1440, 720, 0, 1, false, {"aaa ", "hyphen|"}},
        {"paragraph forbids it", "hyphenation", 1200, 0, 0, 2, true, {"hyphe", "natio", "n|"}},
        // The overflowing ")" is no word: the word before the punctuation is hyphenated.
        {"word before trailing punctuation", "hyphen.)", 1680, 0, 0, 2, false, {"hyph", "en.)|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->hyphenationZone = c.zone;
        doc_->hyphenationLimit = c.limit;
        hyphenation_.every = c.every;
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::NoHyphenation, c.paragraphForbids ? 1 : 0);
        EXPECT_EQ(LineTexts(Lay(c.text, c.width)), c.lines);
    }
    // Without a zone the same word breaks on the first line.
    doc_->hyphenationZone = 0;
    doc_->hyphenationLimit = 0;
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::NoHyphenation, 0);
    hyphenation_.every = 1;
    TPar& par = Lay("aaa hyphen", 1440);
    EXPECT_EQ(LineTexts(par)[0], "aaa h");
    EXPECT_EQ(HyphenFlags(par)[0], 1);
}

TEST_F(Hyphenating, WordsOfMoreThan48BytesAreNotOffered) {
    for (int length : {48, 49}) {
        SCOPED_TRACE(length);
        hyphenation_.asked.clear();
        TPar& par = Lay(std::string(length, 'a'), 1200);
        const bool offered = std::count(hyphenation_.asked.begin(), hyphenation_.asked.end(), std::string(length, 'a')) > 0;
        EXPECT_EQ(offered, length == 48);
        EXPECT_EQ(Line(par, 0).Flags & LineFlag::Hyphenated, length == 48 ? LineFlag::Hyphenated : 0);
    }
}

TEST(HyphenationWord, EnglishEndingsAreTrimmed) {
    struct Case {
        const char* word;
        LANGID language;
        const char* expected;
    };
    const Case cases[] = {
        {"writer's", 0x0409, "writer"}, {"WRITER'S", 0x0809, "WRITER"}, {"walkin'", 0x0409, "walking"},
        {"writers'", 0x0409, "writers"}, {"don't", 0x0409, "don't"}, {"writer's", 0x040C, "writer's"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimWordForHyphenation(c.word, c.language), c.expected) << c.word;
}

class ManualHyphenating : public Hyphenating {
protected:
    ManualHyphenating() {
        doc_->autoHyphenation = 0;
        ManualHyphenationState& state = ManualHyphenation();
        state = ManualHyphenationState{};
        state.Active = true;
        state.Document = doc_.get();
        state.Paragraph = 0;
    }
    ~ManualHyphenating() override { ManualHyphenation() = ManualHyphenationState{}; }
};

TEST_F(ManualHyphenating, OnlyTheLineAskedAboutIsHyphenatedAndItsBreakIsRecorded) {
    ManualHyphenation().Line = 1;
    TPar& par = Lay("aa hyphenation", 1200);
    EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"aa ", "hyph", "enati", "on|"}));
    const ManualHyphenationState& state = ManualHyphenation();
    EXPECT_TRUE(state.Candidate);
    EXPECT_EQ(state.WordStart, 3);
    EXPECT_EQ(state.WordLength, 11);
    EXPECT_EQ(state.BreakPosition, 4);
    EXPECT_TRUE(Line(par, 1).Flags & LineFlag::Hyphenated);

    // Asking about another document's line changes nothing here.
    ManualHyphenation() = ManualHyphenationState{};
    ManualHyphenation().Active = true;
    ManualHyphenation().Line = 1;
    EXPECT_EQ(LineTexts(Lay("aa hyphenation", 1200)), (std::vector<std::string>{"aa ", "hyphe", "natio", "n|"}));
    EXPECT_FALSE(ManualHyphenation().Candidate);
}

// On the line asked about, a word already holding a soft hyphen is offered all the same: the
// soft hyphen neither breaks nor shows, the line breaks at the last point that fits with its
// hyphen.
TEST_F(ManualHyphenating, ASoftHyphenOnTheLineAskedAboutNeitherBreaksNorShows) {
    const Stream stream = Stream().Text("aaa").Tag(TagType::Special, CharCode::OptionalHyphen).Text("bbbb").End();
    ManualHyphenation().Line = 0;
    TPar& par = Lay(stream, 1200);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"aaa\x0F" "b", "bbb|"}));
    EXPECT_TRUE(Line(par, 0).Flags & LineFlag::Hyphenated);
    EXPECT_TRUE(ManualHyphenation().Candidate);
    EXPECT_EQ(ManualHyphenation().WordStart, 0);
    EXPECT_EQ(ManualHyphenation().WordLength, 8);
    ManualHyphenation().Line = 1;
    EXPECT_EQ(LineTexts(Lay(stream, 1200)), (std::vector<std::string>{"aaa\x0F", "bbbb|"}));
}

// Text held as wide characters (an index or a table of contents builds its lines so) breaks at
// its spaces, hyphens and dashes as 8-bit text does, never inside a word while a break is left.
TEST_F(LineBreak, WideSpacesAndDashesBreakLikeTheirBytes) {
    for (const char16_t separator : {u' ', u'-', u'\u2014', u'\u2002'}) {
        Stream stream;
        for (const char16_t c : std::u16string(u"aa") + separator + u"bbb")
            stream.Tag(TagType::Wide, c);
        // Room for four characters: "aa" and the separator, then "bbb".
        TPar& par = Lay(stream.End(), 4 * 240);
        ASSERT_EQ(par.LineCount(), 2) << int(separator);
        EXPECT_EQ(Line(par, 0).CharCount, 3) << int(separator);
        EXPECT_EQ(Line(par, 1).CharOffset, 3) << int(separator);
    }
}

TEST_F(LineBreak, SoftHyphenBreaksAndShowsAHyphen) {
    TPar& par = Lay(Stream().Text("aaa").Tag(TagType::Special, CharCode::OptionalHyphen).Text("bbbb").End(), 1200);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"aaa\x0F", "bbbb|"}));
    const TLine& line = Line(par, 0);
    EXPECT_EQ(line.X(3), 3 * kEm);
    EXPECT_EQ(line.X(4), 4 * kEm);  // the soft hyphen measures nothing, its drawn hyphen one em
}

// Lines wider than the stretch of text taken at a time still break only at spaces: the text
// goes on across a stretch's end within a word and within a line.
TEST_F(LineBreak, LinesLongerThanAStretchBreakOnlyAtSpaces) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "abcdefg ";
    // Room for 4803 characters: 600 words of eight, the 601st does not fit.
    TPar& par = Lay(text, 4803 * kEm * 15 / 16);
    const std::vector<std::string> lines = LineTexts(par);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], text.substr(0, 4800));
    EXPECT_EQ(lines[1], text.substr(4800, 4800));
    EXPECT_EQ(lines[2], text.substr(9600) + "|");
    EXPECT_EQ(Line(par, 1).StreamOffset, 4800);
    EXPECT_EQ(Line(par, 0).X(4800), 4800 * kEm);
}

}  // namespace
