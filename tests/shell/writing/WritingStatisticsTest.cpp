// Writing statistics: the records kept by path across saves and openings, their reset, and the
// status bar's texts.
#include "shell/writing/WritingStatistics.h"

#include <gtest/gtest.h>

#include "model/Document.h"
#include "model/EditingStatistics.h"
#include "shell/settings/Options.h"

namespace {

// Options() is shared by the whole program, so each test starts with an empty list and the
// destructor puts the earlier records back for the tests that follow.
class WritingStatistics : public ::testing::Test {
protected:
    WritingStatistics() : saved(Options().WritingData) { Options().WritingData.clear(); }
    ~WritingStatistics() override { Options().WritingData = saved; }
    std::vector<TDocBlobEntry> saved;
};

TEST_F(WritingStatistics, ASaveKeepsOneRecordPerPathThatTheNextOpeningTakesBack) {
    model::TDoc doc(true);
    doc.fileName = u"/docs/letter.rtf";
    doc.editingTime = 2500;  // rounds to 3 s
    doc.typedChars = 42;
    RecordWritingStatistics(doc, 700000);
    ASSERT_EQ(Options().WritingData.size(), 1u);
    // Three little-endian 32-bit integers: 3 seconds, 42 (0x2A) characters and day 700000
    // (0x0AAE60). The explicit length of 12 is needed because the literal contains zero bytes.
    EXPECT_EQ(Options().WritingData[0].data, std::string("\x03\0\0\0\x2A\0\0\0\x60\xAE\x0A\0", 12));
    doc.typedChars = 43;
    RecordWritingStatistics(doc, 700001);
    ASSERT_EQ(Options().WritingData.size(), 1u);
    const WritingRecord record = DecodeWritingRecord(Options().WritingData[0].data);
    EXPECT_EQ(record.seconds, 3);
    EXPECT_EQ(record.typedChars, 43);
    EXPECT_EQ(record.day, 700001);

    // Opened again: whole seconds back as milliseconds; another path has nothing.
    model::TDoc reopened(true);
    reopened.fileName = u"/docs/letter.rtf";
    EXPECT_TRUE(ApplyWritingStatistics(reopened));
    // The 2500 ms were kept as 3 s, so they come back as 3000 ms.
    EXPECT_EQ(reopened.editingTime, 3000);
    EXPECT_EQ(reopened.typedChars, 43);
    model::TDoc other(true);
    other.fileName = u"/docs/other.rtf";
    EXPECT_FALSE(ApplyWritingStatistics(other));
    EXPECT_EQ(other.editingTime, 0);

    // The Vodedi Daru is kept under its own name; an untitled document without a name is not.
    model::TDoc bank(true);
    bank.fileName = u"/cache/bank.rtf";
    bank.SetSwitch(model::DocSwitch::VodediDaru, true);
    bank.editingTime = 1000;
    RecordWritingStatistics(bank, 700000);
    model::TDoc unnamed(true);
    RecordWritingStatistics(unnamed, 700000);
    // One record for the letter and one for the bank; the unnamed document added none.
    ASSERT_EQ(Options().WritingData.size(), 2u);
    EXPECT_EQ(Options().WritingData[1].path, u"Vodedi Daru");

    // Reset one: its figures and its record go; reset all: every figure and record.
    EXPECT_TRUE(WritingStatisticsStored({}));
    // The record is found by path, so resetting the reopened copy drops the record that doc saved,
    // while doc keeps its own figures.
    ResetWritingStatistics(&reopened, {});
    EXPECT_EQ(reopened.editingTime, 0);
    EXPECT_EQ(reopened.typedChars, 0);
    EXPECT_EQ(Options().WritingData.size(), 1u);
    // The other document has no figures; the bank's remaining record alone makes this true.
    EXPECT_TRUE(WritingStatisticsStored({&other}));
    // A null document means all: the records are emptied and the listed open documents lose their
    // figures.
    ResetWritingStatistics(nullptr, {&bank, &doc});
    EXPECT_TRUE(Options().WritingData.empty());
    EXPECT_EQ(bank.editingTime, 0);
    EXPECT_FALSE(WritingStatisticsStored({&bank, &doc}));
    // With no record left, a single millisecond in an open document is enough.
    doc.editingTime = 1;
    EXPECT_TRUE(WritingStatisticsStored({&bank, &doc}));
}

TEST_F(WritingStatistics, ShortRecordsReadAsZeroAndHugeTimesSaturate) {
    // Five bytes hold the first integer and only the low byte of the second; the missing bytes
    // count as zero.
    const WritingRecord partial = DecodeWritingRecord(std::string("\x05\0\0\0\x07", 5));
    EXPECT_EQ(partial.seconds, 5);
    EXPECT_EQ(partial.typedChars, 7);
    EXPECT_EQ(partial.day, 0);
    model::TDoc doc(true);
    // 1e15 ms are 1e12 s, far beyond 32 bits.
    doc.editingTime = 1e15;
    EXPECT_EQ(MakeWritingRecord(doc, 1).seconds, INT32_MAX);
}

TEST(WritingStatisticsTexts, TimeAndSpeedForTheStatusBar) {
    // Both texts round down. 3723 characters in 3723999 ms are 59.98 a minute and show as 59, and
    // hours run on past 24 and past two digits.
    const struct {
        double ms;
        std::int32_t chars;
        const char16_t* time;
        const char16_t* speed;
    } cases[] = {
        {0, 0, u"00:00:00", u""},
        {14999, 100, u"00:00:14", u""},  // too short to tell a speed
        {15000, 0, u"00:00:15", u""},    // nothing typed
        {15000, 10, u"00:00:15", u"40 chars/min"},
        {3723999, 3723, u"01:02:03", u"59 chars/min"},
        {360000000, 1, u"100:00:00", u"0 chars/min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WritingTimeText(c.ms), c.time) << c.ms;
        EXPECT_EQ(WritingSpeedText(c.ms, c.chars), c.speed) << c.ms;
    }
}

TEST(EditingTime, PausesOfThirtySecondsOrMoreCountOneSecond) {
    model::TDoc doc(true);
    // The first tick counts 1000 ms. A gap of exactly 30000 still counts in full (1000 + 30000),
    // one of 30001 counts 1000, and so does a tick that runs backwards.
    const struct {
        std::uint64_t tick;
        double total;
    } steps[] = {{5000, 1000}, {35000, 31000}, {65001, 32000}, {65000, 33000}, {66000, 34000}};
    for (const auto& step : steps) {
        model::AccumulateEditingTimeAt(doc, step.tick);
        EXPECT_EQ(doc.editingTime, step.total) << step.tick;
    }
}

}  // namespace
