/*
 * Collects typed words and phrases with their counts, takes them through the cache format and
 * back, and ranks them as completions for a typed prefix. The collecting and cache tests fill the
 * data through its own methods, while the ranking tests put Items in place by hand so that each
 * score is known. A request then carries the prefix, the limits, the text before the cursor and
 * the language rules that shape the list.
 */
#include "proofing/WordCompletion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "framework/Zlib.h"

namespace {

using namespace proofing;

// Keeps the order of the list, so comparing the result checks the ranking as well as the words.
std::vector<std::string> Texts(const std::vector<TCompletion>& list) {
    std::vector<std::string> texts;
    for (const TCompletion& c : list)
        texts.push_back(c.text);
    return texts;
}

TEST(WordCompletion, CollectingCountsWordsAndTheSequencesEndingWithThem) {
    TWordCompletionData data;
    for (const char* w : {"compute", "Computer", "computer", "an", "zebra"})
        data.CollectWord(w);
    ASSERT_EQ(data.TypedWords.Items.size(), 3u);  // "an" is too short; case does not make a new word
    EXPECT_EQ(data.TypedWords.Items[1].first, "Computer");
    // Two sightings leave a word at 1, while the phrase seen twice below stands at 2.
    EXPECT_EQ(data.TypedWords.Items[1].second, 1);
    data.CollectTypedPhrases("I bought a new ", "computer");
    data.CollectTypedPhrases("Another new ", "computer");
    const int twice = data.TypedPhrases.Find("NEW computer");
    ASSERT_GE(twice, 0);
    EXPECT_EQ(data.TypedPhrases.Items[static_cast<std::size_t>(twice)].second, 2);
    // The three are "new computer", counted twice, and the two sequences of three words; longer
    // ones such as "bought a new computer" are not kept.
    EXPECT_EQ(data.TypedPhrases.Items.size(), 3u);
    EXPECT_GE(data.TypedPhrases.Find("a new computer"), 0);
    EXPECT_TRUE(data.Modified);
}

TEST(WordCompletion, CacheRoundTripsAndDamagedCachesAreIgnored) {
    TWordCompletionData data;
    // The repeated "gamma" gives one count that differs from the others, so the round trip
    // compares counts too.
    for (const char* w : {"alpha", "beta", "gamma", "gamma"})
        data.CollectWord(w);
    // A phrase is needed here because EncodeCache gives an empty string when either list is empty.
    data.CountPhrase("alpha beta");
    const std::string good = data.EncodeCache();
    ASSERT_GT(good.size(), 20u);

    const auto path = std::filesystem::temp_directory_path() /
                      ("completion_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".cache");
    { std::ofstream(path, std::ios::binary) << good; }
    TWordCompletionData loaded;
    // The lists are compared and the file removed only after WaitForLoader returns, as loading may
    // still be under way before that.
    loaded.StartLoading(path.string());
    loaded.WaitForLoader();
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.TypedWords.Items, data.TypedWords.Items);
    EXPECT_EQ(loaded.TypedPhrases.Items, data.TypedPhrases.Items);

    // Counts that disagree with the items: one count too many for the words.
    std::string body = "alpha\r\nbeta";
    // The words text is 11 characters plus this NUL, 12 bytes. The 12 bytes of counts after it
    // make three 4-byte counts for two words.
    body += '\0';
    body += std::string(12, '\1');
    body += std::string("x y") + '\0' + std::string(4, '\1');
    std::string header(20, '\0');
    // Writes a 32-bit value with its low byte first: put(4, 12) stores 12, 0, 0, 0 at offsets 4 to
    // 7. The five fields fill the 20-byte header.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, kCompletionCacheMagic);
    put(4, 12);
    put(8, 12);
    put(12, 4);
    put(16, 4);
    // The lengths in the header agree with the body, so only the number of counts can give this
    // cache away.
    const std::string mismatched = header + *ZlibDeflate(body.data(), body.size());
    std::string foreign = good;
    foreign[0] ^= 1;
    std::string lengths = good;
    lengths[4] = 100;  // the words text runs past the stream
    // The first entry is a header with no stream behind it, the last a stream cut short by 3
    // bytes.
    for (const std::string& bad : {good.substr(0, 20), foreign, mismatched, lengths, good.substr(0, good.size() - 3)}) {
        TWordCompletionData target;
        EXPECT_FALSE(target.DecodeCache(bad));
        // A refused cache must not leave one list filled and the other empty.
        EXPECT_TRUE(target.TypedWords.Empty() && target.TypedPhrases.Empty());
    }
    TWordCompletionData onlyWords;
    onlyWords.CollectWord("alone");
    EXPECT_TRUE(onlyWords.EncodeCache().empty());  // nothing written without both lists
}

TEST(WordCompletion, RankingDropsShortAdditionsAndTheirWeakFollowers) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"computation", 0}, {"compute", 9}, {"computer", 11}, {"computers", 3}};
    // By default two added characters are enough and one is not.
    TCompletionRequest request;
    request.typed = "comput";
    // Scores are the counts + 1: computer 12, compute 10, computers 4, computation 1. compute adds
    // one character: it goes, with computers and computation, which follow it below half its score.
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"computer"}));
    // Now compute stays, so nothing takes computers and computation out, and the order is simply
    // by falling score: 12, 10, 4, 1.
    request.minAdded = 1;
    EXPECT_EQ(Texts(RankCompletions(data, request)),
              (std::vector<std::string>{"computer", "compute", "computers", "computation"}));
    // compute adds nothing and goes, taking computers with it (4 is below half of 10). computer
    // scores higher, stays, and takes on the typed capitals.
    request.typed = "COMPUTE";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"COMPUTER"}));
    // Two letters are too few for a list, although all four words begin with them; three are
    // enough below.
    request.typed = "co";
    EXPECT_TRUE(RankCompletions(data, request).empty());

    TWordCompletionData many;
    for (int i = 0; i < 14; ++i)
        many.TypedWords.Items.push_back({"word" + std::string(1, static_cast<char>('a' + i)) + "xx", i});
    TCompletionRequest wide;
    wide.typed = "wor";
    // All 14 words match and add four characters, so the default maximum alone cuts the list to
    // six.
    EXPECT_EQ(RankCompletions(many, wide).size(), 6u);
    wide.maxCount = 10;  // French
    EXPECT_EQ(RankCompletions(many, wide).size(), 10u);
}

TEST(WordCompletion, DeterminersAskForPluralOrSingular) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"book", 3}, {"books", 1}, {"bookshelf", 0}};
    const std::set<std::string> correct{"book", "books", "bookshelf"};
    TCompletionRequest request;
    request.typed = "boo";
    request.minAdded = 1;
    request.singularDeterminers = {"a", "an", "this"};
    request.pluralDeterminers = {"these", "many"};
    request.isCorrect = [&](const std::string& w) { return correct.count(w) != 0; };
    // With "books" gone from the typed words, it can reach the list only by being formed from
    // "book".
    data.TypedWords.Items.erase(data.TypedWords.Items.begin() + 1);  // only book and bookshelf typed
    request.before = "I like these ";
    auto texts = Texts(RankCompletions(data, request));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "book"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "books"), texts.end());  // English adds the plural

    // Only the plural was typed; after "a" its singular takes its place instead of joining it.
    data.TypedWords.Items = {{"books", 2}};
    request.before = "I read a ";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"book"}));

    data.TypedWords.Items = {{"book", 2}};
    request.english = false;
    request.before = "I like these ";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"books"}));  // replaced
}

TEST(WordCompletion, NearTheBottomTheListOpensAboveTheLine) {
    // 500 + 100 stays within 700, while 650 + 100 = 750 passes it.
    EXPECT_FALSE(CompletionListAbove(500, 100, 700));
    EXPECT_TRUE(CompletionListAbove(650, 100, 700));
}

}  // namespace
