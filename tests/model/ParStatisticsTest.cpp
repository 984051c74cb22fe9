#include "model/ParStatistics.h"

#include <gtest/gtest.h>

#include <array>

#include "DocBuilder.h"
#include "model/FormatRecords.h"

namespace {

using namespace model;
using model_test::Stream;

struct Counted {
    DocStatistics record;
    std::vector<std::int32_t> words, sentences, paragraphs, tables;
};

// Counts the given (paragraph, start, end) stretches in one run.
Counted Count(TDoc& doc, std::initializer_list<std::array<int, 3>> stretches) {
    Counted run;
    StatisticsCounter counter(doc, run.record);
    for (const auto& s : stretches)
        CountStatisticsStretch(counter, s[0], s[1], s[2]);
    run.words = counter.words;
    run.sentences = counter.sentences;
    run.paragraphs = counter.paragraphs;
    run.tables = counter.tables;
    return run;
}

TEST(ParStatistics, CharacterClasses) {
    auto doc = model_test::MakeDoc({""});
    // "ab c", non-breaking space, "d", tab, "e", em space, "f", optional hyphen, "g".
    model_test::Load(*doc->Paragraph(0), Stream()
                                             .Text("ab c")
                                             .Tag(TagType::Special, CharCode::NonBreakingSpace)
                                             .Text("d")
                                             .Tag(TagType::Special, CharCode::Tab)
                                             .Text("e")
                                             .Tag(TagType::Special, CharCode::EmSpace)
                                             .Text("f")
                                             .Tag(TagType::Special, CharCode::OptionalHyphen)
                                             .Text("g")
                                             .End());
    const Counted run = Count(*doc, {{0, 0, 0}});
    EXPECT_EQ(run.record.characters, 10);             // tab, optional hyphen and the end do not count
    EXPECT_EQ(run.record.charactersWithoutSpaces, 7);  // nor the three spaces here
    EXPECT_EQ(run.words.size() / 2, 5u);              // ab c d e fg
}

// A dash or bullet typed as a character of the code page stands between words, as it does for
// word navigation; accented letters stay inside their word.
TEST(ParStatistics, NonLetterCharactersAboveAsciiAreNoWords) {
    auto doc = model_test::MakeDoc({"caf\xe9 \x96 menu\x95list don\x92t"});
    const Counted run = Count(*doc, {{0, 0, 0}});
    EXPECT_EQ(run.words, (std::vector<std::int32_t>{0, 0, 0, 7, 0, 12, 0, 17}));
    EXPECT_EQ(run.record.characters, 22);
}

// Counting a long document's paragraphs whose plain text was let go counts what the held text
// counts and lets it go again; a paragraph held before stays held.
TEST(ParStatistics, CountingLetsGoOnlyThePlainTextItBroughtBack) {
    auto doc = model_test::MakeDoc({"Hello world. Next one", "caf\xe9 au lait"});
    const Counted held = Count(*doc, {{0, 0, 0}, {1, 0, 0}});
    ASSERT_TRUE(doc->Paragraph(0)->ReleasePlainText());
    const Counted released = Count(*doc, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(released.words, held.words);
    EXPECT_EQ(released.sentences, held.sentences);
    EXPECT_EQ(released.record.characters, held.record.characters);
    EXPECT_TRUE(doc->Paragraph(0)->PlainTextReleased());
    EXPECT_FALSE(doc->Paragraph(1)->PlainTextReleased());
}

TEST(ParStatistics, ItemsSpanningStretchesCountOnce) {
    auto doc = model_test::MakeDoc({"Hello world. Next one here", "x"});
    // Two ranges that split "world" and the second sentence.
    const Counted split = Count(*doc, {{0, 0, 9}, {0, 9, 17}, {0, 17, 0}});
    const Counted whole = Count(*doc, {{0, 0, 0}});
    EXPECT_EQ(split.words, whole.words);
    EXPECT_EQ(split.words.size() / 2, 5u);
    EXPECT_EQ(split.sentences, (std::vector<std::int32_t>{0, 0, 0, 13}));
    EXPECT_EQ(split.sentences, whole.sentences);
    EXPECT_EQ(split.paragraphs, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(split.record.characters, whole.record.characters);
    EXPECT_EQ(whole.record.characters, 26);
}

TEST(ParStatistics, ATableCountsOnceAndRowEndsCountNothing) {
    auto doc = model_test::MakeDoc({"before", "a1", "b1", "", "after", "c2"});
    for (int p : {1, 2, 3, 5})
        SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::InTable, 1);
    model_test::Load(*doc->Paragraph(3), Stream().Tag(TagType::Special, CharCode::RowEnd));
    const Counted run = Count(*doc, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    EXPECT_EQ(run.tables, (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(run.paragraphs, (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(run.words.size() / 2, 5u);
}

TEST(ParStatistics, ReducedModes) {
    auto doc = model_test::MakeDoc({"One two. Three", "four"});
    struct Case {
        int switchOn;
        std::int32_t recordWords;
        std::size_t wordPairs, sentences, paragraphs;
    };
    const Case cases[] = {
        {-1, 0, 8, 6, 2},
        {DocSwitch::StatisticsWithoutStructure, 0, 8, 0, 0},
        {DocSwitch::QuickStatistics, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchOn);
        if (c.switchOn >= 0)
            doc->SetSwitch(c.switchOn, true);
        const Counted run = Count(*doc, {{0, 0, 0}, {1, 0, 0}});
        EXPECT_EQ(run.record.words, c.recordWords);
        EXPECT_EQ(run.words.size(), c.wordPairs);
        EXPECT_EQ(run.sentences.size(), c.sentences);
        EXPECT_EQ(run.paragraphs.size(), c.paragraphs);
        EXPECT_EQ(run.record.characters, 18);
        if (c.switchOn >= 0)
            doc->SetSwitch(c.switchOn, false);
    }
}


// Counting reads each paragraph's UTF-16 copy; a copy made only for the count is let go after it,
// so that counting a long document does not keep a second copy of all its text. A copy the
// paragraph had before stays, and the count is the same either way.
TEST(ParStatistics, TheCountKeepsNoCopyItMadeAndLeavesThoseThatWereThere) {
    auto doc = model_test::MakeDoc({"caf\xe9 menu\x95list", "held copy here"});
    doc->Paragraph(1)->WideText();
    ASSERT_TRUE(doc->Paragraph(1)->HasWideText());
    const Counted first = Count(*doc, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(doc->Paragraph(0)->HasWideText());
    EXPECT_TRUE(doc->Paragraph(1)->HasWideText());
    EXPECT_EQ(doc->Paragraph(1)->WideText().substr(0, 14), u"held copy here");
    const Counted again = Count(*doc, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(again.words, first.words);
    EXPECT_EQ(first.words.size() / 2, 6u);
}

}  // namespace
