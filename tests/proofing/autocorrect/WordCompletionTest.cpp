#include "proofing/autocorrect/WordCompletion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "framework/Zlib.h"

namespace {

using namespace proofing;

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
    EXPECT_EQ(data.TypedWords.Items[1].second, 1);
    data.CollectTypedPhrases("I bought a new ", "computer");
    data.CollectTypedPhrases("Another new ", "computer");
    const int twice = data.TypedPhrases.Find("NEW computer");
    ASSERT_GE(twice, 0);
    EXPECT_EQ(data.TypedPhrases.Items[static_cast<std::size_t>(twice)].second, 2);
    EXPECT_EQ(data.TypedPhrases.Items.size(), 3u);
    EXPECT_GE(data.TypedPhrases.Find("a new computer"), 0);
    // At a paragraph's start the word is counted alone; after one word only the pair is counted.
    data.CollectTypedPhrases("", "zebra");
    data.CollectTypedPhrases("Zebra ", "crossing");
    EXPECT_GE(data.TypedPhrases.Find("zebra"), 0);
    EXPECT_GE(data.TypedPhrases.Find("zebra crossing"), 0);
    EXPECT_EQ(data.TypedPhrases.Items.size(), 5u);
    EXPECT_TRUE(data.Modified);
}

TEST(WordCompletion, CacheRoundTripsAndDamagedCachesAreIgnored) {
    TWordCompletionData data;
    for (const char* w : {"alpha", "beta", "gamma", "gamma"})
        data.CollectWord(w);
    data.CountPhrase("alpha beta");
    const std::string good = data.EncodeCache();
    ASSERT_GT(good.size(), 20u);

    const auto path = std::filesystem::temp_directory_path() /
                      ("completion_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".cache");
    { std::ofstream(path, std::ios::binary) << good; }
    TWordCompletionData loaded;
    loaded.StartLoading(path.string());
    loaded.WaitForLoader();
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.TypedWords.Items, data.TypedWords.Items);
    EXPECT_EQ(loaded.TypedPhrases.Items, data.TypedPhrases.Items);

    // Counts that disagree with the items: one count too many for the words.
    std::string body = "alpha\r\nbeta";
    body += '\0';
    body += std::string(12, '\1');
    body += std::string("x y") + '\0' + std::string(4, '\1');
    std::string header(20, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, kCompletionCacheMagic);
    put(4, 12);
    put(8, 12);
    put(12, 4);
    put(16, 4);
    const std::string mismatched = header + *ZlibDeflate(body.data(), body.size());
    std::string foreign = good;
    foreign[0] ^= 1;
    std::string lengths = good;
    lengths[4] = 100;  // the words text runs past the stream
    for (const std::string& bad : {good.substr(0, 20), foreign, mismatched, lengths, good.substr(0, good.size() - 3)}) {
        TWordCompletionData target;
        EXPECT_FALSE(target.DecodeCache(bad));
        EXPECT_TRUE(target.TypedWords.Empty() && target.TypedPhrases.Empty());
    }
    TWordCompletionData onlyWords;
    onlyWords.CollectWord("alone");
    EXPECT_TRUE(onlyWords.EncodeCache().empty());  // nothing written without both lists
}

TEST(WordCompletion, RankingDropsShortAdditionsAndTheirWeakFollowers) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"computation", 0}, {"compute", 9}, {"computer", 11}, {"computers", 3}};
    TCompletionRequest request;
    request.typed = "comput";
    // Scores are the counts + 1: computer 12, compute 10, computers 4, computation 1. compute adds
    // one character: it goes, with computers and computation, which follow it below half its score.
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"computer"}));
    request.minAdded = 1;
    EXPECT_EQ(Texts(RankCompletions(data, request)),
              (std::vector<std::string>{"computer", "compute", "computers", "computation"}));
    request.typed = "COMPUTE";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"COMPUTER"}));
    request.typed = "co";
    EXPECT_TRUE(RankCompletions(data, request).empty());

    TWordCompletionData many;
    for (int i = 0; i < 14; ++i)
        many.TypedWords.Items.push_back({"word" + std::string(1, static_cast<char>('a' + i)) + "xx", i});
    TCompletionRequest wide;
    wide.typed = "wor";
    EXPECT_EQ(RankCompletions(many, wide).size(), 6u);
    wide.maxCount = 10;  // French
    EXPECT_EQ(RankCompletions(many, wide).size(), 10u);
}

// The first "Computer" of a text is typed at a sentence's start; later, in mid-sentence, "comp"
// must not be completed with a capital. A name keeps its capital, and a capital typed stays.
TEST(WordCompletion, ASentenceStartCapitalIsNotOfferedForLowerCaseTyping) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"Computer", 2}, {"Paris", 1}, {"PCjr", 0}};
    TCompletionRequest request;
    request.isCorrect = [](const std::string& word) { return word == "computer" || word == "Paris" || word == "PCjr"; };
    const struct {
        const char* typed;
        const char* offered;
    } rows[] = {{"comp", "computer"}, {"Comp", "Computer"}, {"par", "Paris"}, {"pcj", "PCjr"}};
    for (const auto& row : rows) {
        request.typed = row.typed;
        request.minAdded = 1;
        EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{row.offered})) << row.typed;
    }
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
    data.TypedWords.Items.erase(data.TypedWords.Items.begin() + 1);  // only book and bookshelf typed
    request.before = "I like these ";
    auto texts = Texts(RankCompletions(data, request));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "book"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "books"), texts.end());  // English adds the plural

    data.TypedWords.Items = {{"books", 2}};
    request.before = "I read a ";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"book"}));

    data.TypedWords.Items = {{"book", 2}};
    request.english = false;
    request.before = "I like these ";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"books"}));  // replaced
}

// Words of the nearby text count 3 for the candidate they equal; a phrase of the text that is a
// candidate counts 1 and takes back the 3 of the word it starts with.
TEST(WordCompletion, WordsAndPhrasesNearTheCaretRaiseTheirCandidates) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"wonder", 5}, {"wonderful", 1}, {"wonderland", 2}};
    TCompletionRequest request;
    request.typed = "won";
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"wonder", "wonderland", "wonderful"}));
    request.nearbyText = {"What a wonderful day.", "Wonderful!"};
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"wonderful", "wonder", "wonderland"}));

    TWordCompletionData phrases;
    phrases.TypedWords.Items = {{"new york", 1}, {"newt", 2}, {"newton", 1}};  // sorted as the lists are
    TCompletionRequest city;
    city.typed = "new";
    city.minAdded = 1;
    city.nearbyText = {"we flew to new york and newton", "newt"};
    const std::vector<TCompletion> ranked = RankCompletions(phrases, city);
    ASSERT_EQ(Texts(ranked), (std::vector<std::string>{"newt", "newton", "new york"}));
    EXPECT_EQ(ranked[0].score, 3 + 3);  // count + 1, then once in the text
    EXPECT_EQ(ranked[1].score, 2 + 3);
    EXPECT_EQ(ranked[2].score, 2 + 1);
}

// A sequence typed more often than a candidate sequence pushes it out (unless T spells it
// exactly mid-sentence); a sequence whose first word is already offered goes at a sentence's
// start or behind a lower-case word; forms of one word stand together.
TEST(WordCompletion, PhraseFiltersAndFormsOfOneWord) {
    TWordCompletionData data;
    data.TypedWords.Items = {{"New York", 1}, {"Newcastle", 4}};
    data.TypedPhrases.Items = {{"New Zealand", 5}};
    TCompletionRequest request;
    request.typed = "New";
    request.minAdded = 1;
    request.beginsSentence = true;
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"Newcastle"}));
    request.beginsSentence = false;  // mid-sentence "New" spells "New York" exactly
    EXPECT_EQ(Texts(RankCompletions(data, request)), (std::vector<std::string>{"Newcastle", "New York"}));

    TWordCompletionData words;
    words.TypedWords.Items = {{"report", 9}, {"report card", 1}, {"reporter", 3}};
    TCompletionRequest typing;
    typing.typed = "rep";
    EXPECT_EQ(Texts(RankCompletions(words, typing)), (std::vector<std::string>{"report", "reporter"}));

    TWordCompletionData forms;
    forms.TypedWords.Items = {{"walked", 5}, {"walking", 3}, {"wallet", 4}, {"walrus", 2}};
    TCompletionRequest grouping;
    grouping.typed = "wal";
    EXPECT_EQ(Texts(RankCompletions(forms, grouping)),
              (std::vector<std::string>{"walked", "wallet", "walking", "walrus"}));
    grouping.sameGroup = [](const std::string& a, const std::string& b) {
        return a.rfind("walk", 0) == 0 && b.rfind("walk", 0) == 0;
    };
    EXPECT_EQ(Texts(RankCompletions(forms, grouping)),
              (std::vector<std::string>{"walked", "walking", "wallet", "walrus"}));
}

// The other English variant's candidates join when acceptable: a stronger one replaces the one
// offered and goes before the weaker ones; a weaker copy or a misspelled one is passed over.
TEST(WordCompletion, ASecondSourceMergesByScore) {
    const std::set<std::string> correct{"colour", "colourful", "color", "ice", "cream"};
    TCompletionRequest request;
    request.isCorrect = [&](const std::string& w) { return correct.count(w) != 0; };
    request.maxCount = 3;
    const std::vector<TCompletion> first{{"colour", 4, 9}, {"colourful", 1, 2}};
    const std::vector<TCompletion> second{
        {"colourful", 3, 5}, {"colour", 1, 1}, {"colorize", 1, 4}, {"ice-cream", 2, 3}, {"color", 2, 1}};
    EXPECT_EQ(Texts(MergeCompletions(first, second, request)),
              (std::vector<std::string>{"colour", "colourful", "ice-cream"}));
    request.maxCount = 6;
    const std::vector<TCompletion> merged = MergeCompletions(first, second, request);
    EXPECT_EQ(Texts(merged), (std::vector<std::string>{"colour", "colourful", "ice-cream", "color"}));
    EXPECT_EQ(merged[1].score, 5);  // the stronger copy took the place of the first source's
}

TEST(WordCompletion, NearTheBottomTheListOpensAboveTheLine) {
    EXPECT_FALSE(CompletionListAbove(500, 100, 700));
    EXPECT_TRUE(CompletionListAbove(650, 100, 700));
}

}  // namespace
