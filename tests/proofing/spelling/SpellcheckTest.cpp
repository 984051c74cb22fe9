/*
 * Checks TSpellchecker from the outside: each test writes small word lists, dictionaries and a
 * description into a temporary folder, builds a checker over them, and compares result codes,
 * suggestions and the bytes written back. A result of 0 means accepted and 2 means rejected. Words
 * go in as bytes of the language's Windows code page, while file names go through Utf8ToWide.
 * Checkers made within one test share the fixture's lexicon cache, so the order in which they are
 * destroyed decides when files are written. The later tests use hunspell dictionaries and compare
 * large samples with installed word lists and the hunspell command, and skip when those are not
 * installed.
 */
#include "proofing/spelling/Spellcheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "framework/CodePages.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "proofing/spelling/WordForms.h"

namespace {

using namespace proofing;

// Gives each test an empty folder and an empty lexicon cache. Checkers are locals of the test
// body, so they are destroyed, and write out whatever they still have to, before TearDown deletes
// the folder.
class SpellcheckFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process reuse the same name, which is why the folder is removed before it is created.
        dir_ = std::filesystem::temp_directory_path() / ("spellchecker-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The autocorrect sources are locals of the test bodies and are gone by now, so the
        // registered pointer has to be cleared before another test makes a checker.
        SetSpellAutocorrectSource(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::u16string Path(const std::string& name) const { return Utf8ToWide((dir_ / name).string()); }
    // Binary mode keeps the CRLF pairs and the 8-bit characters exactly as given. The stream is a
    // temporary that closes at the end of the statement, so the file is complete when a checker
    // opens it.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
    // care about the difference ask std::filesystem::exists instead.
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A description of language with one fixed word list and one user dictionary.
    std::unique_ptr<TSpellchecker> Make(const std::string& name, int language, const std::string& words,
                                        const std::string& user = "") {
        // Make("en", ...) leaves en.txt, en.tlx and en.qsk in the folder. A test can open a second
        // checker on the same en.qsk afterwards, as the shared lexicon test does.
        Write(name + ".txt", words);
        Write(name + ".tlx", user);
        // The lexicon names are plain file names, which the checker resolves against the folder of
        // the description.
        Write(name + ".qsk", "[General]\r\nLanguage=" + std::to_string(language) +
                                 "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=" + name +
                                 ".txt\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=" + name + ".tlx\r\n");
        auto checker = std::make_unique<TSpellchecker>(Path(name + ".qsk"), cache_);
        // Initialize has already run when the caller gets the checker. Tests that must set a
        // callback or flags first, or look at the description alone, construct TSpellchecker
        // themselves.
        checker->Initialize();
        return checker;
    }
    std::filesystem::path dir_;
    // googletest builds a new fixture object for each test, so a lexicon cached for one test's
    // en.txt cannot be handed to the next test, which writes other words under the same name.
    TLexiconCache cache_;
};

// Gives the same fixed answers whatever language is asked for. It must outlive the checks made
// while it is registered, so tests declare it before their checkers.
class FakeAutocorrect : public TSpellAutocorrectSource {
public:
    bool TakeReplaceListChanged(DWORD) override { return false; }
    std::vector<std::pair<std::string, std::string>> ReplacePairs(DWORD) override {
        // The pair for "apple" covers a word that the rules test also puts in its word list:
        // "apple" has to stay accepted there, while "teh" and "recieve" are rejected and offer
        // their replacements first.
        return {{"teh", "the"}, {"apple", "^pear"}, {"recieve", "receive"}};
    }
    // Being listed here is not enough to be accepted: the rules test expects "Inc." and "e.g." to
    // pass but "o'clock" to be rejected.
    std::vector<std::string> ExceptionWords(DWORD) override { return {"Inc.", "o'clock", "e.g."}; }
    // This answer is what lets "ETE" match a listed word with accents in the French capitals test.
    bool AcceptsUnaccentedCapitals(DWORD) override { return true; }
};

TEST_F(SpellcheckFolder, RulesOfTheCheck) {
    FakeAutocorrect autocorrect;
    SetSpellAutocorrectSource(&autocorrect);
    // The user dictionary's leading minus turns "colour" into a rejected word although the fixed
    // list holds it, so the rejection has to win over the list.
    auto english = Make("en", 1033, "McDonald\r\nJohn\r\ncolour\r\ncolor\r\napple\r\nParis\r\nMacArthur\r\nthe\r\n",
                        "-colour\r\n");
    ASSERT_TRUE(english->Initialized);
    // An empty firstSuggestion means the suggestions are not looked at, not that none are
    // expected. The rows work in groups: "apple" is listed in lower case and passes as "Apple" and
    // "APPLE" but not "aPPLE"; "Paris" passes as "PARIS" but not "paris". "MMD" (2500) passes as a
    // Roman numeral and "MMDI" (2501) does not, so the two sit on either side of a limit. A
    // replacement follows the typed case: "Teh" gives "The" and "TEH" gives "THE".
    struct Row {
        const char* word;
        int result;
        const char* firstSuggestion;
    } rows[] = {
        {"McDonald", 0, ""}, {"McDONALD", 0, ""}, {"Mcdonald", 2, ""}, {"MacARTHUR", 0, ""},
        {"MMD", 0, ""}, {"MMDI", 2, ""}, {"mmd", 2, ""}, {"XIV", 0, ""}, {"&", 0, ""},
        {"1990", 0, ""}, {"3.14", 0, ""}, {"12-15", 0, ""}, {"4th", 2, ""},
        {"John's", 0, ""}, {"JOHN'S", 0, ""}, {"John'S", 2, "John's"}, {"John\x92s", 0, ""}, {"John'd", 0, ""},
        {"colour", 2, ""}, {"Colour", 2, ""},
        {"apple", 0, ""}, {"Apple", 0, ""}, {"APPLE", 0, ""}, {"aPPLE", 2, ""},
        {"Paris", 0, ""}, {"PARIS", 0, ""}, {"paris", 2, ""},
        {"teh", 2, "the"}, {"Teh", 2, "The"}, {"TEH", 2, "THE"}, {"recieve", 2, "receive"},
        {"Inc.", 0, ""}, {"e.g.", 0, ""}, {"o'clock", 2, ""},
        {"zzyzx", 2, ""},
    };
    for (const Row& row : rows) {
        // A fresh list for each row, so that the first entry can come from no other word.
        auto suggestions = NewLanguageStringList(1033);
        EXPECT_EQ(english->SpellcheckWord(row.word, -1, false, suggestions.get(), 1033), row.result) << row.word;
        if (*row.firstSuggestion) {
            // Stops the test before Get(0) would be called on an empty list.
            ASSERT_GT(suggestions->Count(), 0) << row.word;
            EXPECT_EQ(suggestions->Get(0), row.firstSuggestion) << row.word;
        }
    }
    // The word a user dictionary rejects still gets suggestions, only never itself.
    auto suggestions = NewLanguageStringList(1033);
    EXPECT_EQ(english->SpellcheckWord("colour", -1, false, suggestions.get(), 1033), 2);
    EXPECT_NE(suggestions->IndexOf("color"), -1) << suggestions->GetText();
    EXPECT_EQ(suggestions->IndexOf("colour"), -1) << suggestions->GetText();
    // The minus is the dictionary's marking and not part of the word, so it must not show up in a
    // suggestion either.
    EXPECT_EQ(suggestions->IndexOf("-colour"), -1) << suggestions->GetText();
}

// Joins "ae" and "oe" as AutoCorrect's ligature rule does (without its exceptions).
class LigatingAutocorrect : public FakeAutocorrect {
public:
    // Works on code page 1252, where 0xE6 is the joined ae and 0x9C the joined oe. "soeur" becomes
    // s, 0x9C, u, r: at the "o" the next byte is "e", so one byte is written and the extra step of
    // i passes over the "e". Capitals are left apart, since the comparison is with lower-case
    // letters.
    std::string RestoreLigatures(DWORD, const std::string& word) override {
        std::string out;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (i + 1 < word.size() && word[i + 1] == 'e' && (word[i] == 'a' || word[i] == 'o')) {
                out.push_back(word[i] == 'a' ? '\xE6' : '\x9C');
                ++i;
            } else {
                out.push_back(word[i]);
            }
        }
        return out;
    }
};

TEST_F(SpellcheckFolder, SuggestionsGetBackTheLigaturesTheWordWasCheckedWithout) {
    LigatingAutocorrect autocorrect;
    SetSpellAutocorrectSource(&autocorrect);
    // Both word lists spell their word with separate letters, so a joined letter in a suggestion
    // has to come from RestoreLigatures.
    auto english = Make("en", 1033, "encyclopaedia\r\n");
    auto french = Make("fr", 1036, "soeur\r\n");
    // The literals are split after \xE6 because a hex escape takes in all the hex digits that
    // follow, and "da" would be read as part of it.
    struct Row {
        TSpellchecker* checker;
        const char* word;
        const char* firstSuggestion;
    } rows[] = {
        {english.get(), "encyclop\xE6" "dai", "encyclop\xE6" "dia"},  // typed joined: offered joined
        {english.get(), "encyclopaedai", "encyclopaedia"},              // typed apart: left apart
        {french.get(), "soeurr", "s\x9C" "ur"},                        // French always joins
    };
    for (const Row& row : rows) {
        auto suggestions = NewLanguageStringList(row.checker->Language);
        EXPECT_EQ(row.checker->SpellcheckWord(row.word, -1, false, suggestions.get(), row.checker->Language), 2);
        ASSERT_GT(suggestions->Count(), 0) << row.word;
        EXPECT_EQ(suggestions->Get(0), row.firstSuggestion) << row.word;
    }
    // The scratch list of background checks is left as the lexicon spells the words.
    ScratchSuggestions().Clear();
    // This is the word of the first row again with only the list changed, so the list passed in
    // decides whether ligatures are put back. The list is shared between callers, hence the Clear
    // before it.
    english->SpellcheckWord("encyclop\xE6" "dai", -1, false, &ScratchSuggestions(), 1033);
    EXPECT_EQ(ScratchSuggestions().IndexOf("encyclop\xE6" "dia"), -1);
}

TEST_F(SpellcheckFolder, OptionsAndKnownWords) {
    auto english = Make("en", 1033, "apple\r\n");
    // Each ignore flag lets through one shape of word that the list does not hold. "Zebra" under
    // kSpellIgnoreMixedCase is the counter-example: one leading capital does not count as mixed
    // case. With no flags at all, case is not compared, so "aPPLE" matches "apple".
    struct Row {
        std::uint32_t flags;
        const char* word;
        int result;
    } rows[] = {
        {kSpellMatchCase | kSpellIgnoreNumbers, "4th", 0},       {kSpellMatchCase | kSpellIgnoreCapitalized, "Zebra", 0},
        {kSpellMatchCase | kSpellIgnoreAllCaps, "NASA", 0},      {kSpellMatchCase | kSpellIgnoreMixedCase, "eMail", 0},
        {kSpellMatchCase | kSpellIgnoreMixedCase, "Zebra", 2},   {0, "aPPLE", 0},
    };
    for (const Row& row : rows) {
        // The flags take effect on the next check; the checker does not have to be initialized
        // again.
        english->SCFlags = row.flags;
        EXPECT_EQ(english->SpellcheckWord(row.word, -1, false, nullptr, 1033), row.result) << row.word;
    }
    // The last row left the flags at 0, so case matching is switched back on for the checks below.
    english->SCFlags = kSpellMatchCase;
    EXPECT_EQ(english->SpellcheckWord("Apple", -1, true, nullptr, 1033), 0);
    // An accepted word is remembered as it was typed, under its own first character: "Apple" is
    // found under 'A' although the list holds "apple".
    EXPECT_EQ(english->KnownWords['A'], std::vector<std::string>{"Apple"});
    // The possessive ending is taken off before the word is stored, so ignoring "Zork's" also
    // covers "Zork".
    english->IgnoreAll("Zork's");
    EXPECT_EQ(english->SpellcheckWord("Zork", -1, false, nullptr, 1033), 0);
}

// Misspelt words and phrases keep their answers only until a word list changes; phrases are
// looked for only once some list holds an entry with a space or a no-break space.
TEST_F(SpellcheckFolder, AnswersKeptForMisspeltWordsGoWhenAListChanges) {
    auto english = Make("en", 1033, "apple\r\n");
    EXPECT_EQ(english->SpellcheckWord("zork", -1, true, nullptr, 1033), 2);
    // Asked a second time so that the answer kept from the first call is used, and has to agree
    // with it.
    EXPECT_EQ(english->SpellcheckWord("zork", -1, true, nullptr, 1033), 2);
    EXPECT_FALSE(english->MayHoldPhrases());
    EXPECT_FALSE(english->CheckedCorrect("apple pie", 1033));
    Write("extra.txt", "zork\r\napple pie\r\n");
    // Adding the list has to discard the answers kept above. Otherwise "zork" would stay rejected
    // and "apple pie" would still be reported as not correct, although both are now listed.
    english->AddLexicon(Path("extra.txt"), 0);
    EXPECT_EQ(english->SpellcheckWord("zork", -1, true, nullptr, 1033), 0);
    EXPECT_TRUE(english->MayHoldPhrases());
    EXPECT_TRUE(english->CheckedCorrect("apple pie", 1033));

    auto other = Make("other", 1033, "apple\r\n", "apple\xA0tart\r\n");
    EXPECT_TRUE(other->MayHoldPhrases()) << "a no-break space compares as a space";
    EXPECT_EQ(other->SpellcheckWord("quux", -1, true, nullptr, 1033), 2);
    // Ignoring a word counts as a change too: the rejection just kept for "quux" must not outlive
    // it.
    other->IgnoreAll("quux");
    EXPECT_EQ(other->SpellcheckWord("quux", -1, true, nullptr, 1033), 0);
}

TEST_F(SpellcheckFolder, SwissGermanSharpS) {
    // Both lists hold the same single spelling with sharp s (0xDF), and only the language differs.
    // Swiss German (2055) accepts "ss" in its place; German (1031) does not.
    auto swiss = Make("ch", 2055, "Stra\xDF" "e\r\n");
    auto german = Make("de", 1031, "Stra\xDF" "e\r\n");
    EXPECT_EQ(swiss->SpellcheckWord("Strasse", -1, false, nullptr, 2055), 0);
    EXPECT_EQ(german->SpellcheckWord("Strasse", -1, false, nullptr, 1031), 2);
    EXPECT_EQ(german->SpellcheckWord("Stra\xDF" "e", -1, false, nullptr, 1031), 0);
}

TEST_F(SpellcheckFolder, FrenchCapitalsWithoutAccents) {
    FakeAutocorrect autocorrect;
    SetSpellAutocorrectSource(&autocorrect);
    // The list holds the words for "summer" and "Stephen" with their accents. A capital may lack
    // its accent, so "ETE" and "Etienne" pass, while "ete" leaves accents off small letters and is
    // rejected.
    auto french = Make("fr", 1036, "\xE9t\xE9\r\n\xC9tienne\r\n");
    EXPECT_EQ(french->SpellcheckWord("ETE", -1, false, nullptr, 1036), 0);
    EXPECT_EQ(french->SpellcheckWord("Etienne", -1, false, nullptr, 1036), 0);
    EXPECT_EQ(french->SpellcheckWord("ete", -1, false, nullptr, 1036), 2);
}

TEST_F(SpellcheckFolder, DescriptionKeysNamesAndBuiltInLexicons) {
    Write("a.txt", "alpha\r\n");
    Write("b.txt", "beta\r\n");
    Write("c.txt", "gamma\r\n");
    Write("english.zlx", "english\r\n");
    // Of the five names, two hold a path and are dropped, and Lexicon5 lies beyond Count and is
    // not read. That leaves a.txt and b.txt.
    Write("x.qsk", "[General]\r\nLanguage=1033\r\nPowerTypeCollectsWords=0\r\n[Fixed Lexicons]\r\nCount=4\r\n"
                   "Lexicon1=a.txt\r\nLexicon2=../a.txt\r\nLexicon3=b.txt\r\nLexicon4=/etc/passwd\r\nLexicon5=c.txt\r\n");
    TSpellchecker checker(Path("x.qsk"), cache_);
    // Loading the description reads its keys and settles the list of lexicons without checking any
    // words, so the list can be examined before Initialize.
    ASSERT_TRUE(checker.LoadDescription());
    EXPECT_FALSE(checker.CollectWords);
    // Only plain names among the counted keys; english.zlx alone is not enough for 1033.
    ASSERT_EQ(checker.FixedLexicons.size(), 2u);
    // Dropped names leave no gap: b.txt was Lexicon3 but is the second entry.
    EXPECT_EQ(checker.FixedLexicons[1].Path, Path("b.txt"));

    Write("us.zlx", "us\r\n");
    ASSERT_TRUE(checker.LoadDescription());
    // Loading again replaces the list instead of adding to it: two named lexicons and two built-in
    // ones make 4, not 6. The built-in ones come last.
    ASSERT_EQ(checker.FixedLexicons.size(), 4u);
    EXPECT_EQ(checker.FixedLexicons[2].Path, Path("english.zlx"));
    EXPECT_EQ(checker.FixedLexicons[3].Path, Path("us.zlx"));

    checker.Initialize();
    // "gamma" is held by c.txt, the lexicon beyond Count, so its rejection shows that the file was
    // not loaded either.
    EXPECT_EQ(checker.SpellcheckWord("gamma", -1, false, nullptr, 1033), 2);
    EXPECT_EQ(checker.SpellcheckWord("us", -1, false, nullptr, 1033), 0);
    // Takes the two built-in lexicons off the end, so that the saved description is compared with
    // the named ones alone.
    checker.FixedLexicons.pop_back();
    checker.FixedLexicons.pop_back();
    ASSERT_TRUE(checker.SaveDescription());
    // The keys are numbered afresh when saved, so b.txt becomes Lexicon2 and the dropped names are
    // gone. No line end follows the last key.
    EXPECT_EQ(Read("x.qsk"), "[General]\r\nLanguage=1033\r\nPowerTypeCollectsWords=0\r\n\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                             "Lexicon1=a.txt\r\nLexicon2=b.txt");
}

TEST_F(SpellcheckFolder, NotASpellcheckerAndLexiconsThatFailToLoad) {
    Write("none.qsk", "[General]\r\nEngine=mine\r\n");
    TSpellchecker none(Path("none.qsk"), cache_);
    none.Initialize();
    // DescriptionLoaded tells this case from a description that was read but whose dictionaries
    // could not be used, where it is true and Initialized is false.
    EXPECT_FALSE(none.DescriptionLoaded);
    EXPECT_FALSE(none.Initialized);

    Write("bad.zlx", std::string("\x02\x4C\xE5\xBF", 4) + std::string(20, '\x7F'));
    Write("u.qsk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=bad.zlx\r\n"
                   "[Editable Lexicons]\r\nCount=1\r\nLexicon1=mine.tlx\r\n");
    TSpellchecker checker(Path("u.qsk"), cache_);
    std::vector<std::u16string> asked;
    // Has to be set before Initialize, which asks the question while it loads the lexicons.
    // Answering false takes the lexicon out of the list and marks the description as modified.
    checker.AskRetainLexicon = [&](const std::u16string& path) {
        asked.push_back(path);
        return false;
    };
    checker.Initialize();
    ASSERT_TRUE(checker.Initialized);
    // Asked once, with the full path, and about the unreadable lexicon only; the missing user
    // dictionary raises no question.
    EXPECT_EQ(asked, std::vector<std::u16string>{Path("bad.zlx")});
    EXPECT_TRUE(checker.FixedLexicons.empty());
    EXPECT_TRUE(checker.DescriptionModified);
    // The missing user dictionary was created empty.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "mine.tlx"));
}

TEST_F(SpellcheckFolder, SharedLexiconsAreWrittenWhenTheLastHolderLetsGo) {
    auto first = Make("en", 1033, "apple\r\n", "# mine\r\nzebra\r\n");
    TSpellchecker second(Path("en.qsk"), cache_);
    second.Initialize();
    // Two files, en.txt and en.tlx, give two cached lexicons, although two checkers hold each of
    // them.
    EXPECT_EQ(cache_.Count(), 2);
    EXPECT_EQ(first->Lexicons[0], second.Lexicons[0]);
    first.reset();
    // The second checker still holds the dictionary, so letting go of the first writes nothing and
    // the comment line is still in the file.
    EXPECT_EQ(Read("en.tlx"), "# mine\r\nzebra\r\n");
    second.Uninitialize();
    EXPECT_EQ(cache_.Count(), 0);
    // Now the last holder has let go and the dictionary is written from memory: the comment line
    // and the final line end are not kept.
    EXPECT_EQ(Read("en.tlx"), "zebra");
}

TEST(WordForms, NormalizingAndCaseClasses) {
    // With true, a possessive ending is removed, including the bare apostrophe of "boys'". With
    // false, the ending stays and the curly apostrophe (0x92) just becomes a straight one.
    EXPECT_EQ(NormalizeWord("John\x92s", 1033, true), "John");
    EXPECT_EQ(NormalizeWord("John\x92s", 1033, false), "John's");
    EXPECT_EQ(NormalizeWord("boys'", 1033, true), "boys");
    // The control character 0x0C inside a word is turned into an ordinary hyphen.
    EXPECT_EQ(NormalizeWord("well\x0C" "known", 1036, true), "well-known");
    // An apostrophe inside the word is no possessive ending, so the elided article stays attached.
    EXPECT_EQ(NormalizeWord("l'homme", 1036, true), "l'homme");
    EXPECT_TRUE(IsElisionLanguage(1036));
    EXPECT_TRUE(IsElisionLanguage(3084));
    EXPECT_TRUE(IsElisionLanguage(1040));
    EXPECT_FALSE(IsElisionLanguage(1033));
    // Digits have no case, so "3d" counts as all lower. A capital after an apostrophe does not
    // make "John'S" mixed, and two capitalized words count together as capitalized.
    struct Row {
        const char* text;
        int kind;
    } rows[] = {{"paris", kAllLower}, {"PARIS", kAllUpper}, {"Paris", kCapitalized}, {"New York", kCapitalized},
                {"McDonald", kMixedCase}, {"eMail", kMixedCase}, {"John'S", kCapitalized}, {"3d", kAllLower}};
    for (const Row& row : rows) EXPECT_EQ(CaseClass(row.text, 1033), row.kind) << row.text;
}

}  // namespace

namespace {

using namespace proofing;

// Every word of Debian's American list that fits code page 1252 is accepted by a 1033
// spellchecker with the built lexicons "english.zlx" and "us.zlx"; generated non-words are not.
TEST_F(SpellcheckFolder, DebianAmericanListThroughTheBuiltLexicons) {
    const std::filesystem::path built = QUILLORA_SPELLCHECK_BUILD;
    std::ifstream list("/usr/share/dict/american-english", std::ios::binary);
    if (!list || !std::filesystem::exists(built / "us.zlx")) GTEST_SKIP() << "the word lists were not installed";
    std::vector<std::string> words;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::u16string wide = Utf8ToWide(line);
        const std::string ansi = WideToAnsiCP(wide, 1252);
        // A word is kept only if it survives the way to code page 1252 and back unchanged;
        // characters the page lacks would come back different.
        if (!ansi.empty() && AnsiToWideCP(ansi, 1252) == wide) words.push_back(ansi);
    }
    // Guards the loops below against passing because the list was cut short or the filter dropped
    // nearly everything.
    ASSERT_GT(words.size(), 90000u);
    for (const char* name : {"english.zlx", "us.zlx"}) std::filesystem::copy_file(built / name, dir_ / name);
    // The description names no lexicons, so the two counted below must have been found by their
    // built-in names.
    Write("en.qsk", "[General]\r\nLanguage=1033\r\n");
    TSpellchecker checker(Path("en.qsk"), cache_);
    checker.Initialize();
    ASSERT_EQ(checker.FixedLexicons.size(), 2u);
    ASSERT_TRUE(checker.Initialized);
    std::size_t rejected = 0;
    for (const std::string& word : words) {
        // Each rejected word is counted, but only the first ten are named, which keeps a broken
        // lexicon from flooding the output. The && makes the count go up for rejected words alone.
        if (checker.SpellcheckWord(word, -1, false, nullptr, 1033) != 0 && ++rejected <= 10) ADD_FAILURE() << word;
    }
    EXPECT_EQ(rejected, 0u);

    // binary_search below needs the words in order.
    std::sort(words.begin(), words.end());
    // A fixed seed gives the same thousand non-words on each run, and the unsigned arithmetic may
    // wrap around. The high bits are used because the low bits of such a generator repeat quickly.
    std::uint32_t seed = 84;
    int tried = 0;
    const char consonants[] = "bcdfghjklmnpqrstvwxz";
    while (tried < 1000) {
        std::string word;
        seed = seed * 1103515245 + 12345;
        // Lengths run from 4 to 9. The letters are drawn modulo 20, the number of consonants, so
        // the terminating zero of the array is not picked.
        const int length = 4 + static_cast<int>((seed >> 16) % 6);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            word.push_back(consonants[(seed >> 16) % 20]);
        }
        // A string that happens to be a listed word is passed over without counting, so exactly
        // 1000 non-words are checked.
        if (std::binary_search(words.begin(), words.end(), word)) continue;
        ++tried;
        EXPECT_EQ(checker.SpellcheckWord(word, -1, false, nullptr, 1033), 2) << word;
    }
}

}  // namespace

namespace {

TEST(SpellWords, Initialisms) {
    // No spellchecker is made in this test, so the character tables are built here before any word
    // is classified.
    BuildCharacterTables(1033);
    // Every letter needs its own stop. Quotes, hyphens and extra stops around the letters do no
    // harm.
    for (const char* yes : {"U.S.", "e.g.", "i.e.", "\"U.S.\"", ".U.S.-", "A.-B.", "U.S.A.", "U.."})
        EXPECT_TRUE(proofing::IsInitialism(yes)) << yes;
    // "U.S" lacks the last stop, "US." has two letters in a row, and an exclamation mark or
    // brackets are not passed over as quotes are.
    for (const char* no : {"U.S", "US.", "etc.", "", ".", "a b.", "U.S.!", "(U.S.)"})
        EXPECT_FALSE(proofing::IsInitialism(no)) << no;
}

}  // namespace

namespace {

using namespace proofing;

TEST_F(SpellcheckFolder, UserDictionariesMadeAddedToAndRemoved) {
    // A description without any lexicons still gives a working checker; the first word added
    // creates its user dictionary.
    Write("en.qsk", "[General]\r\nLanguage=1033\r\n");
    {
        // The inner block ends the checker's life before the description file is read below.
        TSpellchecker checker(Path("en.qsk"), cache_);
        checker.Initialize();
        ASSERT_TRUE(checker.Initialized);
        // Stands in for the question about how to write the word. An empty answer cancels, and
        // AddToUserDictionary then returns false.
        checker.ChooseWordCase = [](const std::string& word) { return word == "cancel" ? std::string() : word; };
        EXPECT_EQ(checker.SpellcheckWord("Quillora", -1, false, nullptr, 1033), 2);
        // No user dictionary exists yet, so this call makes "My Dictionary 1.tlx". The possessive
        // ending is not stored, as the file contents below show.
        ASSERT_TRUE(checker.AddToUserDictionary("Quillora\x92s", -1));
        EXPECT_EQ(checker.SpellcheckWord("Quillora", -1, false, nullptr, 1033), 0);
        // An added word is in the file at once, not only when the program closes.
        EXPECT_EQ(Read("My Dictionary 1.tlx"), "Quillora");
        EXPECT_FALSE(checker.AddToUserDictionary("cancel", 0));
        ASSERT_TRUE(checker.AddToUserDictionary("a b c d e", 0));
        // The words are written in sorted order, not in the order they were added.
        EXPECT_EQ(Read("My Dictionary 1.tlx"), "a b c d e\r\nQuillora");
        // Written through a temporary file that replaced the old one: nothing else is left.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
        EXPECT_EQ(files, 2) << "the description and the dictionary";
        // The added phrase has five words with four spaces between them, which gives a span of 4.
        EXPECT_EQ(checker.PhraseSpan, 4);
        ASSERT_EQ(checker.EditableLexicons.size(), 1u);
        EXPECT_EQ(checker.EditableLexicons[0].Path, Path("My Dictionary 1.tlx"));
        // A path already in the list is not added twice, so the count stays at 1.
        checker.AddLexicon(Path("My Dictionary 1.tlx"), 1);
        EXPECT_EQ(checker.EditableLexicons.size(), 1u);
        checker.AddLexicon(Path("extra.tlx"), 2);
        EXPECT_TRUE(std::filesystem::exists(dir_ / "extra.tlx"));
        // Takes extra.tlx out again, which leaves the first dictionary as the only one named in
        // the description saved below.
        checker.RemoveLexicon(1, true);
        EXPECT_EQ(checker.EditableLexicons.size(), 1u);
    }
    // The description was written when the checker went away.
    EXPECT_EQ(Read("My Dictionary 1.tlx"), "a b c d e\r\nQuillora");
    // Without fixed lexicons their section is left out altogether.
    EXPECT_EQ(Read("en.qsk"), "[General]\r\nLanguage=1033\r\n\r\n[Editable Lexicons]\r\nCount=1\r\n"
                              "Lexicon1=My Dictionary 1.tlx");
}

}  // namespace

namespace {

using namespace proofing;

// A hunspell description naming one dictionary, words in the dictionary's 8-bit encoding or UTF-8.
std::string HunspellDescription(int language, const std::string& lexicons, bool utf8) {
    // The UTF key belongs to [General], so it must come before the next section header. The text
    // ends inside [Fixed Lexicons]: the lexicons argument supplies Count and the names, ending
    // with a line end, and a caller can append an [Editable Lexicons] section.
    return "[General]\r\nLanguage=" + std::to_string(language) + "\r\nEngine=hunspell\r\n" +
           (utf8 ? "" : "UTF=0\r\n") + "[Fixed Lexicons]\r\n" + lexicons;
}

TEST_F(SpellcheckFolder, HunspellEightBitDictionaries) {
    // Latin-1 for French; Latin-2 for Polish, where the language's own page puts s-acute
    // elsewhere (0x9C against 0xB6).
    Write("fr_X.aff", "SET ISO8859-1\nTRY esiarntolcdugmphbyfvkw\nSFX S Y 1\nSFX S 0 s .\n");
    // The first line of a .dic file is its number of entries. The S suffix rule adds an "s", and
    // only entries marked /S take it, so "maisons" is accepted through "maison/S".
    Write("fr_X.dic", "3\ncaf\xE9/S\nna\xEFve\nmaison/S\n");
    Write("pl_X.aff", "SET ISO8859-2\n");
    Write("pl_X.dic", "2\n\xB6lub\nkot\n");
    Write("fr.tlx", "Quillora\r\n");
    Write("fr.qsk", HunspellDescription(1036, "Count=1\r\nLexicon1=fr_X.dic\r\n", false) +
                        "[Editable Lexicons]\r\nCount=1\r\nLexicon1=fr.tlx\r\n");
    Write("pl.qsk", HunspellDescription(1045, "Count=1\r\nLexicon1=pl_X.dic\r\n", false));
    // The same Latin-2 dictionary, but described without UTF=0, to show what the key changes.
    Write("plutf.qsk", HunspellDescription(1045, "Count=1\r\nLexicon1=pl_X.dic\r\n", true));

    TSpellchecker fr(Path("fr.qsk"), cache_);
    fr.Initialize();
    ASSERT_TRUE(fr.Initialized);
    // A handle shows that the words below are answered by the hunspell engine and not by a plain
    // word list.
    ASSERT_NE(fr.HunspellHandle, nullptr);
    TSpellchecker pl(Path("pl.qsk"), cache_);
    pl.Initialize();
    ASSERT_TRUE(pl.Initialized);
    TSpellchecker plUtf(Path("plutf.qsk"), cache_);
    plUtf.Initialize();
    ASSERT_TRUE(plUtf.Initialized);

    // The byte 0x9C is s-acute in the Polish code page and is converted to the dictionary's 0xB6
    // before the lookup, so it matches. The byte 0xB6 typed directly is a different character in
    // that page and is rejected. In "k\x80t" the byte is the euro sign, which Latin-2 does not
    // have.
    struct Case {
        TSpellchecker* checker;
        const char* word;  // in the language's code page
        int expected;
    } cases[] = {
        {&fr, "caf\xE9", kWordCorrect},  {&fr, "caf\xE9s", kWordCorrect}, {&fr, "na\xEFve", kWordCorrect},
        {&fr, "maisons", kWordCorrect},  {&fr, "cafe", kWordMisspelled},  {&fr, "naives", kWordMisspelled},
        {&pl, "\x9Club", kWordCorrect},  {&pl, "kot", kWordCorrect},      {&pl, "\xB6lub", kWordMisspelled},
        // UTF-8 words do not match a Latin-2 dictionary's entries.
        {&plUtf, "\x9Club", kWordMisspelled},
        // A character the dictionary's encoding lacks makes the word misspelled.
        {&pl, "k\x80t", kWordMisspelled},
    };
    for (const Case& c : cases) {
        // Starts at a value that is none of the expected ones, so a check that leaves the result
        // unset is noticed.
        int result = -1;
        c.checker->CheckWord(c.word, -1, result, nullptr, c.checker->Language);
        EXPECT_EQ(result, c.expected) << c.word;
    }
    // User dictionaries take part beside the engine; removing the dictionary leaves them.
    EXPECT_EQ(fr.SpellcheckWord("Quillora", -1, false, nullptr, 1036), kWordCorrect);
    // After this the engine no longer answers for the accented word, while "Quillora" still comes
    // from the user dictionary.
    fr.RemoveLexicon(0, false);
    EXPECT_EQ(fr.SpellcheckWord("caf\xE9", -1, false, nullptr, 1036), kWordMisspelled);
    EXPECT_EQ(fr.SpellcheckWord("Quillora", -1, false, nullptr, 1036), kWordCorrect);
    fr.Uninitialize();
    EXPECT_EQ(fr.HunspellHandle, nullptr);
}

TEST_F(SpellcheckFolder, HunspellDescriptionsThatNeverInitialize) {
    Write("a.aff", "SET UTF-8\n");
    Write("a.dic", "1\nword\n");
    Write("b.aff", "SET UTF-8\n");
    Write("b.dic", "1\nother\n");
    Write("two.qsk", HunspellDescription(1033, "Count=2\r\nLexicon1=a.dic\r\nLexicon2=b.dic\r\n", true));
    Write("none.qsk", HunspellDescription(1033, "", true));
    Write("missing.qsk", HunspellDescription(1033, "Count=1\r\nLexicon1=nowhere_XX.dic\r\n", true));
    Write("noaff.dic", "1\nword\n");
    Write("noaff.qsk", HunspellDescription(1033, "Count=1\r\nLexicon1=noaff.dic\r\n", true));
    Write("one.qsk", HunspellDescription(1033, "Count=1\r\nLexicon1=a.dic\r\n", true));
    // Four ways to fail: two dictionaries, none, one that does not exist, and one without its .aff
    // file. In each the description itself is read, so DescriptionLoaded is true.
    for (const char* name : {"two.qsk", "none.qsk", "missing.qsk", "noaff.qsk"}) {
        TSpellchecker checker(Path(name), cache_);
        checker.Initialize();
        EXPECT_TRUE(checker.DescriptionLoaded) << name;
        EXPECT_FALSE(checker.Initialized) << name;
        EXPECT_EQ(checker.HunspellHandle, nullptr) << name;
    }
    // The same a.dic works when it is named alone, so two.qsk fails because of the number of
    // dictionaries and not because of this file.
    TSpellchecker one(Path("one.qsk"), cache_);
    one.Initialize();
    EXPECT_TRUE(one.Initialized);
    EXPECT_EQ(one.SpellcheckWord("word", -1, false, nullptr, 1033), kWordCorrect);
    EXPECT_EQ(one.SpellcheckWord("other", -1, false, nullptr, 1033), kWordMisspelled);
}

// The built-in lexicons beside a hunspell description of their language do not stop it.
TEST_F(SpellcheckFolder, HunspellBesideTheBuiltInLexicons) {
    Write("a.dic", "1\nword\n");
    Write("a.aff", "SET UTF-8\n");
    // With both of these files present, a plain 1033 description gains two fixed lexicons. Here
    // that would make three, and a hunspell description with more than one dictionary does not
    // initialize.
    Write("english.zlx", "not read");
    Write("us.zlx", "not read");
    Write("en.qsk", HunspellDescription(1033, "Count=1\r\nLexicon1=a.dic\r\n", true));
    TSpellchecker checker(Path("en.qsk"), cache_);
    checker.Initialize();
    ASSERT_TRUE(checker.Initialized);
    EXPECT_EQ(checker.FixedLexicons.size(), 1u);
    EXPECT_EQ(checker.SpellcheckWord("word", -1, false, nullptr, 1033), kWordCorrect);
}

TEST_F(SpellcheckFolder, HunspellDictionariesFromTheSystemFolder) {
    Write("a.dic", "1\nword\n");
    // Joining an empty name to the folder gives its path with a trailing separator, which is the
    // folder argument used here.
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"a.dic"), Path("a.dic"));
    // A name that leads out of the folder gives an empty path, the same answer as a file found
    // nowhere.
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"../a.dic"), u"");
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"nowhere_XX.dic"), u"");
    if (std::filesystem::exists("/usr/share/hunspell/ru_RU.dic")) {
        EXPECT_EQ(HunspellDictionaryPath(Path(""), u"ru_RU.dic"), u"/usr/share/hunspell/ru_RU.dic");
    }
}

// A sample of about 2,000 words made from a word list: words as listed, in capitals and with a
// capital, misspelled by a dropped or doubled letter, and pairs joined by a hyphen. Words that
// do not fit code page 1252, hold a stop, or pass as Roman numerals are left out.
std::vector<std::string> HunspellSample(const std::string& wordList) {
    std::ifstream in(wordList);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find('.') != std::string::npos) continue;
        const std::string ansi = WideToAnsiCP(Utf8ToWide(line), 1252);
        // The conversion leaves a question mark for a character that code page 1252 lacks. The
        // page uses one byte for each character, so a difference in length also means that the
        // word did not convert one to one.
        if (ansi.find('?') != std::string::npos || Utf8ToWide(line).size() != ansi.size()) continue;
        // Compared in capitals because the sample capitalizes words: "mix" would become "MIX", a
        // numeral the checker accepts whatever the dictionary says. Words in Mc and Mac are left
        // out because the checker has its own case rule for them.
        if (RomanNumeralValue(UpperCase(ansi)) > 0 || ansi.rfind("Mc", 0) == 0 || ansi.rfind("Mac", 0) == 0) continue;
        words.push_back(ansi);
    }
    std::vector<std::string> sample;
    // The empty sample makes the caller's check of the sample size fail, and it keeps next from
    // dividing by zero.
    if (words.size() < 1000) return sample;
    // A fixed start value, so that the same word list gives the same sample on every run.
    std::uint32_t state = 20261214;
    auto next = [&](std::size_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::size_t>((state >> 8) % n);
    };
    // Returns a copy, so the edits made below do not change the word list.
    auto any = [&] { return words[next(words.size())]; };
    for (int i = 0; i < 1100; ++i) sample.push_back(any());
    for (int i = 0; i < 250; ++i) sample.push_back(UpperCase(any()));
    for (int i = 0; i < 250; ++i) {
        std::string word = any();
        word[0] = UpperCase(word.substr(0, 1))[0];
        sample.push_back(word);
    }
    for (int i = 0; i < 250; ++i) {
        std::string word = any();
        if (word.size() < 4) continue;
        // The position runs from 1 to size - 2, so the first and last letters are left alone and
        // both neighbours looked at below exist.
        const std::size_t at = 1 + next(word.size() - 2);
        // Only letters are dropped or doubled: the command line splits words at doubled apostrophes.
        if (word[at] == '\'' || word[at - 1] == '\'' || word[at + 1] == '\'') continue;
        // Odd rounds drop a letter and even rounds double it: "apple" at position 1 becomes "aple"
        // or "appple".
        if (i % 2) word.erase(at, 1);
        else word.insert(at, 1, word[at]);
        sample.push_back(word);
    }
    for (int i = 0; i < 150; ++i) sample.push_back(any() + "-" + any());
    return sample;
}

// The dictionary name is used three ways: for the .dic file, for the command's -d option and as
// the name of the test, so it must consist of letters, digits and underscores.
struct HunspellCase {
    const char* dictionary;
    DWORD language;
    const char* wordList;
};

class HunspellCommandLine : public SpellcheckFolder, public ::testing::WithParamInterface<HunspellCase> {};

// The words `hunspell -L` lists for a one-word-per-line sample are exactly the ones CheckWord
// rejects (ignore options off).
TEST_P(HunspellCommandLine, AgreesWithCheckWord) {
    const HunspellCase& c = GetParam();
    const std::string dic = std::string("/usr/share/hunspell/") + c.dictionary + ".dic";
    if (!std::filesystem::exists(dic) || !std::filesystem::exists(c.wordList) ||
        std::system("command -v hunspell >/dev/null") != 0)
        GTEST_SKIP() << "hunspell, " << c.dictionary << " or " << c.wordList << " is not installed";
    // Only the file name is given. The dictionary is not in the test folder, so it is found in the
    // system's hunspell folder.
    Write("h.qsk", HunspellDescription(c.language, std::string("Count=1\r\nLexicon1=") + c.dictionary + ".dic\r\n", true));
    TSpellchecker checker(Path("h.qsk"), cache_);
    checker.SCFlags = 0;
    checker.Initialize();
    ASSERT_TRUE(checker.Initialized);
    const std::vector<std::string> sample = HunspellSample(c.wordList);
    // The sample has at most 2000 entries. The misspelling loop skips short words and those with
    // an apostrophe near the chosen letter, and up to 100 such skips are allowed for.
    ASSERT_GE(sample.size(), 1900u);
    std::string input;
    // The sample is in code page 1252, while the command is told to read UTF-8.
    for (const std::string& word : sample) input += WideToUtf8(AnsiToWideCP(word, 1252)) + "\n";
    Write("sample.txt", input);
    const std::string listed = (dir_ / "listed.txt").string();
    // The -L option prints whole lines, so with one word on each line a hyphenated pair comes back
    // as one entry that can be compared with the sample.
    ASSERT_EQ(std::system(("hunspell -d " + std::string(c.dictionary) + " -i utf-8 -L < '" +
                           (dir_ / "sample.txt").string() + "' > '" + listed + "'")
                              .c_str()),
              0);
    // Sets, because the sample draws words with repetition and set_difference below needs both
    // sides sorted.
    std::set<std::string> rejectedByCommand;
    std::ifstream in(listed);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rejectedByCommand.insert(WideToAnsiCP(Utf8ToWide(line), 1252));
    std::set<std::string> rejected;
    for (const std::string& word : sample) {
        int result = -1;
        checker.CheckWord(word, -1, result, nullptr, c.language);
        if (result != kWordCorrect) rejected.insert(word);
    }
    // Without this, two empty sets would agree and the test would pass although nothing had been
    // rejected.
    EXPECT_GT(rejected.size(), 100u);
    // The two directions are kept apart so that a failure shows which side was stricter.
    std::vector<std::string> onlyOurs, onlyTheirs;
    std::set_difference(rejected.begin(), rejected.end(), rejectedByCommand.begin(), rejectedByCommand.end(),
                        std::back_inserter(onlyOurs));
    std::set_difference(rejectedByCommand.begin(), rejectedByCommand.end(), rejected.begin(), rejected.end(),
                        std::back_inserter(onlyTheirs));
    auto join = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& word : list) out += " " + WideToUtf8(AnsiToWideCP(word, 1252));
        return out;
    };
    EXPECT_TRUE(onlyOurs.empty()) << "rejected only here:" << join(onlyOurs);
    EXPECT_TRUE(onlyTheirs.empty()) << "rejected only by hunspell:" << join(onlyTheirs);
}

// Both languages use code page 1252, the page that HunspellSample and the conversions above
// assume. The last argument names each test after its dictionary.
INSTANTIATE_TEST_SUITE_P(Dictionaries, HunspellCommandLine,
                         ::testing::Values(HunspellCase{"en_US", 1033, "/usr/share/dict/american-english"},
                                           HunspellCase{"de_DE", 1031, "/usr/share/dict/ngerman"}),
                         [](const auto& info) { return std::string(info.param.dictionary); });

}  // namespace
