/*
 * Checks the table of word and phrase counts that a document keeps, the rows made from it, the
 * joining of inflected forms, and the record of editing time and typed characters. A test loads
 * RTF text, runs the count, and reads the result either as rows through the fixture's lookup or
 * straight from the table's entries and records. The table stays in the document between counts,
 * and a count is skipped while the table is current; tests that need a new one free the table or
 * mark it stale. The count's cancel hook and the options are shared state that must be put back.
 */
#include "proofing/analysis/WordFrequencies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "../../files/FileFlowTestSupport.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/ProofingCache.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;
namespace fs = std::filesystem;

class WordFrequenciesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / ("frequencies-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetOverusedWordsCacheFolder(Utf8ToWide(folder.string()));
        FreeOverusedWordsData();
        Options().OWCustomDataRead = false;
        // The second hook is the question whether to stop; it reads the fixture's flag when it is
        // called, so a test can switch cancelling on and off between counts.
        SetFrequencyCountHooks({nullptr, [this] { return cancel; }});
    }
    void TearDown() override {
        // The cancel hook holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        SetFrequencyCountHooks({});
        FreeOverusedWordsData();
        SetOverusedWordsCacheFolder(u"");
        fs::remove_all(folder);
    }
    void Load(const std::string& text) {
        doc.frequencies.Free();  // another text in the same document, without an undoable edit
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 " + text + "}"));
    }
    // Looks a row up by the comparison that words are counted with, so "the" also finds an entry
    // spelled "The"; gives null when there is none. The pointer goes into the member vector, which
    // the next call fills anew: use one result before asking for another.
    const FrequencyRow* Row(const std::string& text) {
        rows = FrequencyRows(doc);
        for (const FrequencyRow& row : rows)
            if (CompareWords(row.text, text) == 0)
                return &row;
        return nullptr;
    }

    fs::path folder;
    model::TDoc doc{true};
    std::vector<FrequencyRow> rows;
    bool cancel = false;
};

TEST_F(WordFrequenciesTest, RepeatedPhrasesAreListedUnlessTheySayNothing) {
    Load("The red car went to go home. The red car went to go home. A blue car.\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));
    ASSERT_NE(Row("car"), nullptr);
    // Two from the repeated sentence and one from "A blue car."
    EXPECT_EQ(Row("car")->count, 3);
    ASSERT_NE(Row("the"), nullptr);
    EXPECT_EQ(Row("the")->count, 2);  // "The" and "the" are one word
    ASSERT_NE(Row("red car went to go home"), nullptr);
    EXPECT_TRUE(Row("red car went to go home")->phrase);
    EXPECT_EQ(Row("red car went to go home")->count, 2);
    // Covered by the longer phrase, said once, or beginning or ending with a link word.
    for (const char* text : {"red car", "go home", "blue car", "The red car", "went to", "to go"})
        EXPECT_EQ(Row(text), nullptr) << text;

    Load("I want to go home. You need to go home.\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));
    EXPECT_NE(Row("to go home"), nullptr);  // three words from "to" stay
    EXPECT_EQ(Row("to go"), nullptr);
    EXPECT_EQ(Row("go home"), nullptr);     // covered by "to go home"
}

TEST_F(WordFrequenciesTest, UnwantedWordsAreFlaggedEvenOnce) {
    // The data is kept by primary language: 1033 is 0x409, and without its sublanguage bits that
    // leaves 9. Both entries occur once in the text below; a phrase said once is otherwise not
    // listed, so "really big" has a row only because it is unwanted. "dog" occurs twice and is
    // listed without the flag.
    GetOverusedWordsData(9).UnwantedWords.Add("very");
    GetOverusedWordsData(9).UnwantedWords.Add("really big");
    Load("A very big dog. A really big dog.\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));
    ASSERT_NE(Row("very"), nullptr);
    EXPECT_TRUE(Row("very")->unwanted);
    ASSERT_NE(Row("really big"), nullptr);
    EXPECT_TRUE(Row("really big")->unwanted);
    EXPECT_FALSE(Row("dog")->unwanted);
}

// Entries are kept in code page 1252, its letters and signs above 0x7F included.
TEST_F(WordFrequenciesTest, EntriesAreInTheAnsiCodePage) {
    Load("caf\\'e9 Caf\\'c9 na\\'efve \\u339?uvre \\u8364?50 \\u8220?quoted\\u8221? \\u339?uvre \\u8364?50.\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));
    const struct {
        std::string text;
        int count;
    } cases[] = {
        {"caf\xE9", 2},
        {"na\xEFve", 1},
        {"\x9Cuvre", 2},
        {"quoted", 1},
    };
    for (const auto& c : cases) {
        const FrequencyRow* row = Row(c.text);
        ASSERT_NE(row, nullptr) << c.text;
        EXPECT_EQ(row->count, c.count) << c.text;
    }
    // The text has a euro sign before 50, yet the entry reads without it: such a sign neither ends
    // the phrase nor enters its text.
    const FrequencyRow* phrase = Row("\x9Cuvre 50");
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->count, 2);
}

// The count against the plain way of making it: every text of every paragraph's word list made
// in full, in code page 1252, folded and counted. Each entry must be a text of the plain count
// with all its occurrences, spelled as the first one met (the count goes from the last
// paragraph up); every word is listed and no phrase said once.
TEST_F(WordFrequenciesTest, TheCountAgreesWithAPlainCountOfEveryText) {
    Load("The red car went home\\'85 fast. Paragraph one is about caf\\'e9 life.\\par "
         "the Red Car went home\\'85 fast, and the red car stopped \\emdash  twice.\\par "
         "A caf\\'e9 life is the red car life. 12,5 red cars and well-known cars.\\par "
         "Red car went home\\'85 fast. Well-known red cars went home\\'85 fast.\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));

    struct Occurrence {
        int paragraph, start, end;
        bool number, phrase;
        bool operator==(const Occurrence&) const = default;
    };
    struct Expected {
        std::string text;
        std::vector<Occurrence> at;
    };
    std::map<std::string, Expected> plain;
    // Goes from the last paragraph up, as the count does, because the first spelling met is the
    // one that an entry keeps.
    for (int p = doc.GetStoryEnd(model::Story::Main); p >= 0; --p) {
        model::BuildParagraphWordList(*doc.Paragraph(p), p);
        const model::ParagraphWordList& list = *model::ProofingOf(*doc.Paragraph(p)).wordList;
        model::ForEachListedText(list, [&](int first, int last) {
            const std::string text = WideToAnsiCP(Utf8ToWide(model::ListedText(list, first, last)), 1252);
            std::string key;
            FoldWordInto(text, key);
            const model::WordPosition at = model::ListedPosition(list, first, last);
            // An existing key keeps its text and only gains an occurrence, so "Red Car" met after
            // "Red car" does not change the spelling.
            plain.try_emplace(key, Expected{text, {}})
                .first->second.at.push_back({at.paragraph, at.start, at.end, at.number != 0, at.sequence != 0});
        });
    }
    // Collected from the last paragraph up, the occurrences have to be put in document order
    // before they can be compared with the table's records.
    for (auto& [key, expected] : plain)
        std::sort(expected.at.begin(), expected.at.end(), [](const Occurrence& a, const Occurrence& b) {
            return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.start < b.start;
        });

    const model::WordFrequencyTable& table = doc.frequencies;
    std::set<std::string> listed;
    for (std::size_t e = 0; e < table.entries.size(); ++e) {
        SCOPED_TRACE(table.entries[e]);
        std::string key;
        FoldWordInto(table.entries[e], key);
        listed.insert(key);
        const auto found = plain.find(key);
        ASSERT_NE(found, plain.end());
        EXPECT_EQ(table.entries[e], found->second.text);
        // The offset is added before the cast, so it counts in the units of the record block and
        // not in whole records. An entry's records lie one after another, and the first one also
        // holds how many there are.
        const auto* records = reinterpret_cast<const model::FrequencyRecord*>(table.records.Data() + table.offsets[e]);
        ASSERT_EQ(records[0].count, static_cast<int>(found->second.at.size()));
        std::vector<Occurrence> at;
        for (int i = 0; i < records[0].count; ++i)
            at.push_back({records[i].paragraph, records[i].start, records[i].end, records[i].numeral != 0,
                          records[i].phrase != 0});
        EXPECT_EQ(at, found->second.at);
    }
    // The other direction: the loop above shows that the listed entries are right, this one that
    // no word is missing. A repeated phrase may be absent without an error, since a longer phrase
    // can cover it.
    for (const auto& [key, expected] : plain) {
        if (!expected.at.front().phrase) {
            EXPECT_TRUE(listed.count(key)) << "word " << expected.text;
        } else if (expected.at.size() == 1) {
            EXPECT_FALSE(listed.count(key)) << "phrase said once " << expected.text;
        }
    }
    // Paragraphs one, two and four have the phrase, which makes 3; "red cars went home" in the
    // last one is a different text. "red cars" itself comes after "12,5" and after "Well-known".
    const FrequencyRow* phrase = Row("red car went home\x85 fast");
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->count, 3);
    ASSERT_NE(Row("red cars"), nullptr);
    EXPECT_EQ(Row("red cars")->count, 2);
}

TEST_F(WordFrequenciesTest, ACountWithoutAnEditDoesNothingAndEscFreesTheTable) {
    Load("one two one\\par");
    ASSERT_TRUE(CountWordFrequencies(doc));
    ASSERT_FALSE(doc.frequencies.entries.empty());
    // A marker that a real count would overwrite. It survives the second call, so that call
    // reported success without counting.
    doc.frequencies.entries[0] = "untouched";
    ASSERT_TRUE(CountWordFrequencies(doc));
    EXPECT_EQ(doc.frequencies.entries[0], "untouched");

    doc.frequencies.stamp1 = model::kStaleFrequencyStamp;  // as the window marks it stale
    cancel = true;
    // Cancelling does not bring the old table back: it is gone altogether, and the next count has
    // to build it from nothing.
    EXPECT_FALSE(CountWordFrequencies(doc));
    EXPECT_FALSE(doc.frequencies.exists);
    EXPECT_TRUE(doc.frequencies.entries.empty());
    cancel = false;
    ASSERT_TRUE(CountWordFrequencies(doc));
    EXPECT_EQ(Row("one")->count, 2);
}

// The status-bar progress moves while the paragraphs are gone through, stands at 300 once the
// entries are sorted and ends full; Esc leaves it where it stood.
TEST_F(WordFrequenciesTest, TheProgressMovesToFullAndStopsAtEsc) {
    class ProgressServices : public model::DocumentServices {
    public:
        explicit ProgressServices(std::vector<int>& seen) : seen_(seen) {}
        void SetStatusProgressPosition(int position) override { seen_.push_back(position); }

    private:
        std::vector<int>& seen_;
    };
    std::vector<int> seen;
    ProgressServices services(seen);
    model::SetDocumentServices(&services);
    // Takes the services out again also when an ASSERT leaves the test early. It is declared after
    // them and so destroyed first, while they still exist.
    struct Restore {
        ~Restore() { model::SetDocumentServices(nullptr); }
    } restore;
    std::string text;
    // With 120 paragraphs the position is reported while counting is still under way, which the
    // check for a value between 0 and 100 relies on.
    for (int i = 0; i < 120; ++i)
        text += "the same words again\\par ";
    Load(text);
    ASSERT_TRUE(CountWordFrequencies(doc));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), 300), seen.end());
    EXPECT_EQ(seen.back(), 410);

    seen.clear();
    doc.frequencies.stamp1 = model::kStaleFrequencyStamp;
    cancel = true;
    EXPECT_FALSE(CountWordFrequencies(doc));
    // 410 is the full position seen at the end of the finished count, so a cancelled one must not
    // report it.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 410), 0);
}

TEST_F(WordFrequenciesTest, GroupingJoinsTheInflectedFormsOfAWord) {
    TOverusedWords_LangData& english = GetOverusedWordsData(9);
    english.CustomInflected = {"colour,colours,coloured"};
    // The list was assigned directly, so its index has to be rebuilt before the new group can be
    // looked up.
    english.RebuildCustomGroupIndexes();
    auto entry = [](const char* text, std::vector<int> starts, bool phrase = false) {
        FrequencyListEntry e;
        e.text = text;
        e.phrase = phrase;
        for (int start : starts)
            e.occurrences.push_back(model::DocRange{{0, start, 0, 0}, {0, start + 2, 0, 0}});
        return e;
    };
    std::vector<FrequencyListEntry> entries = {entry("coloured", {40}), entry("colours", {5}), entry("go", {10, 30}),
                                               entry("gone", {50}), entry("go home", {10, 30}, true),
                                               entry("tree", {1}), entry("went", {20})};
    // The joined text names the forms by first occurrence: "go" at 10, "went" at 20, "gone" at 50,
    // with 2 + 1 + 1 = 4 occurrences. "colours" at 5 likewise comes before "coloured" at 40. "go
    // home" is a phrase and stays by itself.
    GroupInflectedForms(entries, english);
    std::vector<std::string> texts;
    for (const FrequencyListEntry& e : entries)
        texts.push_back(e.text + " " + std::to_string(e.occurrences.size()));
    // A group stands where its last member stood; the list sorts the entries afterwards.
    EXPECT_EQ(texts, (std::vector<std::string>{"colours / coloured 2", "go home 2", "tree 1", "go / went / gone 4"}));
    EXPECT_EQ(entries[3].occurrences[1].start.offset, 20);  // in position order
}

TEST_F(WordFrequenciesTest, EditingTimeCountsLongPausesAsOneSecond) {
    struct Step {
        std::uint64_t tick;
        double total;
    };
    // The first tick adds 1000, and so does the step of 1000 to 6000. The step to 36001 is 30001
    // long and counts as 1000 only, while the last one, 29999, is added whole: 3000 + 29999 =
    // 32999.
    const Step steps[] = {{5000, 1000}, {6000, 2000}, {36001, 3000}, {66000, 3000 + 29999}};
    for (const Step& step : steps) {
        AccumulateEditingTimeAt(doc, step.tick);
        EXPECT_EQ(doc.editingTime, step.total) << step.tick;
    }
    doc.editingTime = 2500;
    doc.typedChars = 42;
    const WritingRecord record = MakeWritingRecord(doc, 2026, 12, 15);
    // 2500 milliseconds give 3 seconds; the half is not cut off.
    EXPECT_EQ(record.seconds, 3);
    EXPECT_EQ(record.typedChars, 42);
    // A month counts as 31 days and a year as 365, so this is 739490 + 372 + 15 = 739877, not a
    // true count of days.
    EXPECT_EQ(record.day, 2026 * 365 + 12 * 31 + 15);

    // A save records seconds, typed characters and the day, replacing the path's old record.
    const std::vector<TDocBlobEntry> saved = Options().WritingData;
    doc.fileName = u"/tmp/letter.rtf";
    RecordEditingStats(doc, 700000);
    doc.typedChars = 43;
    RecordEditingStats(doc, 700001);
    const auto count = std::count_if(Options().WritingData.begin(), Options().WritingData.end(),
                                     [](const TDocBlobEntry& e) { return e.path == u"/tmp/letter.rtf"; });
    EXPECT_EQ(count, 1);
    // Three little-endian 32-bit numbers: 3 seconds, 43 (0x2B) characters and day 700001
    // (0x0AAE61). The lengths are given because the strings contain zero bytes.
    EXPECT_EQ(Options().WritingData.back().data, std::string("\x03\0\0\0\x2B\0\0\0", 8) + std::string("\x61\xAE\x0A\0", 4));
    Options().WritingData = saved;
}

}  // namespace
