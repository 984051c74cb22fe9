/*
 * Checks the search for repeated words and phrases, forward and backward, and the search for
 * overlong sentences, on short RTF texts loaded into a document. A test loads a text, which puts
 * the selection at its start, and then calls a search; a hit changes where the following call
 * begins, so the order of calls is part of what is checked. The cache folder, language data, word
 * form groups and inflection memo live outside the document, and the fixture sets them up before a
 * test and clears them after it.
 */
#include "proofing/analysis/OverusedWordsSearch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/spelling/WordForms.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;
namespace fs = std::filesystem;

class OverusedWordsSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / ("overused-search-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetOverusedWordsCacheFolder(Utf8ToWide(folder.string()));
        FreeOverusedWordsData();
        Options().OWCustomDataRead = false;
        InstallOverusedWordFormGroups();
        ClearInflectionMemo();
    }
    void TearDown() override {
        SetWordFormGroups(nullptr);
        ClearInflectionMemo();
        FreeOverusedWordsData();
        SetOverusedWordsCacheFolder(u"");
        fs::remove_all(folder);
    }
    // Makes a new document, so that no hit of an earlier search carries over, and puts selection
    // and cursor at offset 0, where a forward search is to begin.
    void Load(const std::string& text) {
        holder = std::make_unique<model::TDoc>(true);
        ASSERT_TRUE(flow_testing::LoadRtf(D(), "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 " + text + "}"));
        D().SetSelection(0, 0, 0, 0, 0);
        D().cursor.paragraph = 0;
        D().cursor.offset = 0;
    }
    std::string Text(const model::TextSpan& span) {
        std::string out;
        D().GetSpanAnsiText(span, out);
        return out;
    }
    // The two occurrences found searching forward from the start, "" when none.
    std::string Next(int distance, unsigned flags) {
        // The search leaves its hit in the document, so a second call on the same text goes on to
        // the following pair instead of repeating the first.
        const RepetitionFound found = FindRepetition(D(), true, distance, flags);
        return found.found ? Text(found.first) + "|" + Text(found.second) : "";
    }

    model::TDoc& D() { return *holder; }
    fs::path folder;
    std::unique_ptr<model::TDoc> holder = std::make_unique<model::TDoc>(true);
};

TEST_F(OverusedWordsSearchTest, RepetitionsWithinTheDistanceAreFound) {
    struct Case {
        const char* text;
        int distance;
        unsigned flags;
        const char* found;
    };
    const Case cases[] = {
        {"A dog dog barked.", 1, 0, "dog|dog"},
        {"A dog big dog barked.", 1, 0, ""},
        {"A dog big dog barked.", 2, 0, "dog|dog"},
        {"He said the the end.", 1, 0, ""},  // "the,the" is an ignored pair
        {"A cat saw a dog and an owl.", 15, 0, ""},
        {"The cat chased two cats.", 15, 0, ""},
        {"The cat chased two cats.", 15, OverusedFlag::InflectedForms, "cat|cats"},
        {"They went where we go.", 15, OverusedFlag::InflectedForms, "went|go"},
        {"Their house is over there.", 15, OverusedFlag::Homophones, "Their|there"},
        {"In 1999 and 1999 again.", 15, 0, ""},
    };
    // The distance counts words from one occurrence to the other: in "A dog big dog barked." the
    // second "dog" is two words on, so 1 misses it and 2 finds it.
    for (const Case& c : cases) {
        Load(std::string(c.text) + "\\par");
        EXPECT_EQ(Next(c.distance, c.flags), c.found) << c.text;
    }
}

TEST_F(OverusedWordsSearchTest, PairsGrowIntoPhrasesOverQuietGaps) {
    struct Case {
        const char* text;
        const char* found;
    };
    const Case cases[] = {
        // Not backward over "the": the,the is ignored.
        {"the red car and the red car", "red car|red car"},
        {"a well-known fact is a well-known fact", "well-known fact|well-known fact"},
        {"big \\'93red\\'94 car or big \\'93red\\'94 car", "big \\x93red\\x94 car|big \\x93red\\x94 car"},
        {"old red, car and old red. car", "old red|old red"},
    };
    for (const Case& c : cases) {
        Load(std::string(c.text) + "\\par");
        std::string expected = c.found;
        // The table spells a curly quote as four characters (backslash, x, 9, 3). They become the
        // single byte 0x93 here, as the ANSI text of a span has it; the loop ends because the new
        // byte no longer matches.
        for (std::size_t at; (at = expected.find("\\x93")) != std::string::npos;)
            expected.replace(at, 4, "\x93");
        for (std::size_t at; (at = expected.find("\\x94")) != std::string::npos;)
            expected.replace(at, 4, "\x94");
        EXPECT_EQ(Next(15, 91), expected) << c.text;
    }
}

TEST_F(OverusedWordsSearchTest, NextMovesOnAndPreviousStartsBeforeTheHit) {
    Load("one two one three two four\\par");
    EXPECT_EQ(Next(15, 0), "one|one");
    EXPECT_TRUE(HasRepetitionMark(D()));
    EXPECT_EQ(Next(15, 0), "two|two");
    // The last hit was two|two, so going backward gives one|one. Nothing lies before that pair,
    // and the next backward call fails.
    const RepetitionFound back = FindRepetition(D(), false, 15, 0);
    ASSERT_TRUE(back.found);
    EXPECT_EQ(Text(back.first), "one");
    EXPECT_FALSE(FindRepetition(D(), false, 15, 0).found);
}

TEST_F(OverusedWordsSearchTest, OverlongSentencesAreSelected) {
    Load("Short one here. This sentence has exactly seven words in. Tiny.\\par");
    // The limit is inclusive: the middle sentence has exactly 7 words and is found with 7. "Short
    // one here. " takes up offsets 0 to 15, so the range starts at 16.
    const SentenceFound found = FindOverlongSentence(D(), true, 7);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.words, 7);
    EXPECT_EQ(found.range.start.offset, 16);
    EXPECT_FALSE(FindOverlongSentence(D(), true, 7).found);
    EXPECT_FALSE(FindOverlongSentence(D(), true, 25).found);
}

}  // namespace
