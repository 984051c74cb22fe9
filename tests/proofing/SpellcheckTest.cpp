#include "proofing/Spellcheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/CodePages.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "proofing/WordForms.h"
#include "shell/Consts.h"

namespace {

using namespace proofing;

class SpellcheckFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("spellchecker-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        SetSpellAutocorrectSource(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::u16string Path(const std::string& name) const { return Utf8ToWide((dir_ / name).string()); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A description of language with one fixed word list and one user dictionary.
    std::unique_ptr<TSpellchecker> Make(const std::string& name, int language, const std::string& words,
                                        const std::string& user = "") {
        Write(name + ".txt", words);
        Write(name + ".tlx", user);
        Write(name + ".qsk", "[General]\r\nLanguage=" + std::to_string(language) +
                                 "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=" + name +
                                 ".txt\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=" + name + ".tlx\r\n");
        auto checker = std::make_unique<TSpellchecker>(Path(name + ".qsk"), cache_);
        checker->Initialize();
        return checker;
    }
    std::filesystem::path dir_;
    TLexiconCache cache_;
};

class FakeAutocorrect : public TSpellAutocorrectSource {
public:
    bool TakeReplaceListChanged(DWORD) override { return false; }
    std::vector<std::pair<std::string, std::string>> ReplacePairs(DWORD) override {
        return {{"teh", "the"}, {"apple", "^pear"}, {"recieve", "receive"}};
    }
    std::vector<std::string> ExceptionWords(DWORD) override { return {"Inc.", "o'clock", "e.g."}; }
    bool AcceptsUnaccentedCapitals(DWORD) override { return true; }
};

TEST_F(SpellcheckFolder, RulesOfTheCheck) {
    FakeAutocorrect autocorrect;
    SetSpellAutocorrectSource(&autocorrect);
    auto english = Make("en", 1033, "McDonald\r\nJohn\r\ncolour\r\napple\r\nParis\r\nMacArthur\r\nthe\r\n", "-colour\r\n");
    ASSERT_TRUE(english->Initialized);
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
        auto suggestions = NewLanguageStringList(1033);
        EXPECT_EQ(english->SpellcheckWord(row.word, -1, false, suggestions.get(), 1033), row.result) << row.word;
        if (*row.firstSuggestion) {
            ASSERT_GT(suggestions->Count(), 0) << row.word;
            EXPECT_EQ(suggestions->Get(0), row.firstSuggestion) << row.word;
        }
    }
}

TEST_F(SpellcheckFolder, OptionsAndKnownWords) {
    auto english = Make("en", 1033, "apple\r\n");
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
        english->SCFlags = row.flags;
        EXPECT_EQ(english->SpellcheckWord(row.word, -1, false, nullptr, 1033), row.result) << row.word;
    }
    english->SCFlags = kSpellMatchCase;
    EXPECT_EQ(english->SpellcheckWord("Apple", -1, true, nullptr, 1033), 0);
    EXPECT_EQ(english->KnownWords['A'], std::vector<std::string>{"Apple"});
    english->IgnoreAll("Zork's");
    EXPECT_EQ(english->SpellcheckWord("Zork", -1, false, nullptr, 1033), 0);
}

TEST_F(SpellcheckFolder, SwissGermanSharpS) {
    auto swiss = Make("ch", 2055, "Stra\xDF" "e\r\n");
    auto german = Make("de", 1031, "Stra\xDF" "e\r\n");
    EXPECT_EQ(swiss->SpellcheckWord("Strasse", -1, false, nullptr, 2055), 0);
    EXPECT_EQ(german->SpellcheckWord("Strasse", -1, false, nullptr, 1031), 2);
    EXPECT_EQ(german->SpellcheckWord("Stra\xDF" "e", -1, false, nullptr, 1031), 0);
}

TEST_F(SpellcheckFolder, FrenchCapitalsWithoutAccents) {
    FakeAutocorrect autocorrect;
    SetSpellAutocorrectSource(&autocorrect);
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
    Write("x.qsk", "[General]\r\nLanguage=1033\r\nPowerTypeCollectsWords=0\r\n[Fixed Lexicons]\r\nCount=4\r\n"
                   "Lexicon1=a.txt\r\nLexicon2=../a.txt\r\nLexicon3=b.txt\r\nLexicon4=/etc/passwd\r\nLexicon5=c.txt\r\n");
    TSpellchecker checker(Path("x.qsk"), cache_);
    ASSERT_TRUE(checker.LoadDescription());
    EXPECT_FALSE(checker.CollectWords);
    // Only plain names among the counted keys; english.zlx alone is not enough for 1033.
    ASSERT_EQ(checker.FixedLexicons.size(), 2u);
    EXPECT_EQ(checker.FixedLexicons[1].Path, Path("b.txt"));

    Write("us.zlx", "us\r\n");
    ASSERT_TRUE(checker.LoadDescription());
    ASSERT_EQ(checker.FixedLexicons.size(), 4u);
    EXPECT_EQ(checker.FixedLexicons[2].Path, Path("english.zlx"));
    EXPECT_EQ(checker.FixedLexicons[3].Path, Path("us.zlx"));

    checker.Initialize();
    EXPECT_EQ(checker.SpellcheckWord("gamma", -1, false, nullptr, 1033), 2);
    EXPECT_EQ(checker.SpellcheckWord("us", -1, false, nullptr, 1033), 0);
    checker.FixedLexicons.pop_back();
    checker.FixedLexicons.pop_back();
    ASSERT_TRUE(checker.SaveDescription());
    EXPECT_EQ(Read("x.qsk"), "[General]\r\nLanguage=1033\r\nPowerTypeCollectsWords=0\r\n\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                             "Lexicon1=a.txt\r\nLexicon2=b.txt");
}

TEST_F(SpellcheckFolder, NotASpellcheckerAndLexiconsThatFailToLoad) {
    Write("none.qsk", "[General]\r\nEngine=mine\r\n");
    TSpellchecker none(Path("none.qsk"), cache_);
    none.Initialize();
    EXPECT_FALSE(none.DescriptionLoaded);
    EXPECT_FALSE(none.Initialized);

    Write("bad.zlx", std::string("\x02\x4C\xE5\xBF", 4) + std::string(20, '\x7F'));
    Write("u.qsk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=bad.zlx\r\n"
                   "[Editable Lexicons]\r\nCount=1\r\nLexicon1=mine.tlx\r\n");
    TSpellchecker checker(Path("u.qsk"), cache_);
    std::vector<std::u16string> asked;
    checker.AskRetainLexicon = [&](const std::u16string& path) {
        asked.push_back(path);
        return false;
    };
    checker.Initialize();
    ASSERT_TRUE(checker.Initialized);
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
    EXPECT_EQ(cache_.Count(), 2);
    EXPECT_EQ(first->Lexicons[0], second.Lexicons[0]);
    first.reset();
    EXPECT_EQ(Read("en.tlx"), "# mine\r\nzebra\r\n");
    second.Uninitialize();
    EXPECT_EQ(cache_.Count(), 0);
    EXPECT_EQ(Read("en.tlx"), "zebra");
}

TEST(WordForms, NormalizingAndCaseClasses) {
    EXPECT_EQ(NormalizeWord("John\x92s", 1033, true), "John");
    EXPECT_EQ(NormalizeWord("John\x92s", 1033, false), "John's");
    EXPECT_EQ(NormalizeWord("boys'", 1033, true), "boys");
    EXPECT_EQ(NormalizeWord("well\x0C" "known", 1036, true), "well-known");
    EXPECT_EQ(NormalizeWord("l'homme", 1036, true), "l'homme");
    EXPECT_TRUE(IsElisionLanguage(1036));
    EXPECT_TRUE(IsElisionLanguage(3084));
    EXPECT_TRUE(IsElisionLanguage(1040));
    EXPECT_FALSE(IsElisionLanguage(1033));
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
        if (!ansi.empty() && AnsiToWideCP(ansi, 1252) == wide) words.push_back(ansi);
    }
    ASSERT_GT(words.size(), 90000u);
    for (const char* name : {"english.zlx", "us.zlx"}) std::filesystem::copy_file(built / name, dir_ / name);
    Write("en.qsk", "[General]\r\nLanguage=1033\r\n");
    TSpellchecker checker(Path("en.qsk"), cache_);
    checker.Initialize();
    ASSERT_EQ(checker.FixedLexicons.size(), 2u);
    ASSERT_TRUE(checker.Initialized);
    std::size_t rejected = 0;
    for (const std::string& word : words) {
        if (checker.SpellcheckWord(word, -1, false, nullptr, 1033) != 0 && ++rejected <= 10) ADD_FAILURE() << word;
    }
    EXPECT_EQ(rejected, 0u);

    std::sort(words.begin(), words.end());
    std::uint32_t seed = 84;
    int tried = 0;
    const char consonants[] = "bcdfghjklmnpqrstvwxz";
    while (tried < 1000) {
        std::string word;
        seed = seed * 1103515245 + 12345;
        const int length = 4 + static_cast<int>((seed >> 16) % 6);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            word.push_back(consonants[(seed >> 16) % 20]);
        }
        if (std::binary_search(words.begin(), words.end(), word)) continue;
        ++tried;
        EXPECT_EQ(checker.SpellcheckWord(word, -1, false, nullptr, 1033), 2) << word;
    }
}

}  // namespace

namespace {

TEST(SpellWords, Initialisms) {
    BuildCharacterTables(1033);
    for (const char* yes : {"U.S.", "e.g.", "i.e.", "\"U.S.\"", ".U.S.-", "A.-B.", "U.S.A.", "U.."})
        EXPECT_TRUE(proofing::IsInitialism(yes)) << yes;
    for (const char* no : {"U.S", "US.", "etc.", "", ".", "a b.", "U.S.!", "(U.S.)"})
        EXPECT_FALSE(proofing::IsInitialism(no)) << no;
}

}  // namespace

namespace {

using namespace proofing;

TEST_F(SpellcheckFolder, UserDictionariesMadeAddedToAndRemoved) {
    Write("en.qsk", "[General]\r\nLanguage=1033\r\n");
    {
        TSpellchecker checker(Path("en.qsk"), cache_);
        checker.Initialize();
        ASSERT_TRUE(checker.Initialized);
        checker.ChooseWordCase = [](const std::string& word) { return word == "cancel" ? std::string() : word; };
        EXPECT_EQ(checker.SpellcheckWord("Quillora", -1, false, nullptr, 1033), 2);
        ASSERT_TRUE(checker.AddToUserDictionary("Quillora\x92s", -1));
        EXPECT_EQ(checker.SpellcheckWord("Quillora", -1, false, nullptr, 1033), 0);
        EXPECT_FALSE(checker.AddToUserDictionary("cancel", 0));
        ASSERT_TRUE(checker.AddToUserDictionary("a b c d e", 0));
        EXPECT_EQ(checker.PhraseSpan, 4);
        ASSERT_EQ(checker.EditableLexicons.size(), 1u);
        EXPECT_EQ(checker.EditableLexicons[0].Path, Path("My Dictionary 1.tlx"));
        checker.AddLexicon(Path("My Dictionary 1.tlx"), 1);
        EXPECT_EQ(checker.EditableLexicons.size(), 1u);
        checker.AddLexicon(Path("extra.tlx"), 2);
        EXPECT_TRUE(std::filesystem::exists(dir_ / "extra.tlx"));
        checker.RemoveLexicon(1, true);
        EXPECT_EQ(checker.EditableLexicons.size(), 1u);
    }
    // The dictionary was written when released, the description when the checker went away.
    EXPECT_EQ(Read("My Dictionary 1.tlx"), "a b c d e\r\nQuillora");
    EXPECT_EQ(Read("en.qsk"), "[General]\r\nLanguage=1033\r\n\r\n[Editable Lexicons]\r\nCount=1\r\n"
                              "Lexicon1=My Dictionary 1.tlx");
}

}  // namespace

namespace {

using namespace proofing;

// A hunspell description naming one dictionary, words in the dictionary's 8-bit encoding or UTF-8.
std::string HunspellDescription(int language, const std::string& lexicons, bool utf8) {
    return "[General]\r\nLanguage=" + std::to_string(language) + "\r\nEngine=hunspell\r\n" +
           (utf8 ? "" : "UTF=0\r\n") + "[Fixed Lexicons]\r\n" + lexicons;
}

TEST_F(SpellcheckFolder, HunspellEightBitDictionaries) {
    // Latin-1 for French; Latin-2 for Polish, where the language's own page puts s-acute
    // elsewhere (0x9C against 0xB6).
    Write("fr_X.aff", "SET ISO8859-1\nTRY esiarntolcdugmphbyfvkw\nSFX S Y 1\nSFX S 0 s .\n");
    Write("fr_X.dic", "3\ncaf\xE9/S\nna\xEFve\nmaison/S\n");
    Write("pl_X.aff", "SET ISO8859-2\n");
    Write("pl_X.dic", "2\n\xB6lub\nkot\n");
    Write("fr.tlx", "Quillora\r\n");
    Write("fr.qsk", HunspellDescription(1036, "Count=1\r\nLexicon1=fr_X.dic\r\n", false) +
                        "[Editable Lexicons]\r\nCount=1\r\nLexicon1=fr.tlx\r\n");
    Write("pl.qsk", HunspellDescription(1045, "Count=1\r\nLexicon1=pl_X.dic\r\n", false));
    Write("plutf.qsk", HunspellDescription(1045, "Count=1\r\nLexicon1=pl_X.dic\r\n", true));

    TSpellchecker fr(Path("fr.qsk"), cache_);
    fr.Initialize();
    ASSERT_TRUE(fr.Initialized);
    ASSERT_NE(fr.HunspellHandle, nullptr);
    TSpellchecker pl(Path("pl.qsk"), cache_);
    pl.Initialize();
    ASSERT_TRUE(pl.Initialized);
    TSpellchecker plUtf(Path("plutf.qsk"), cache_);
    plUtf.Initialize();
    ASSERT_TRUE(plUtf.Initialized);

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
        int result = -1;
        c.checker->CheckWord(c.word, -1, result, nullptr, c.checker->Language);
        EXPECT_EQ(result, c.expected) << c.word;
    }
    // User dictionaries take part beside the engine; removing the dictionary leaves them.
    EXPECT_EQ(fr.SpellcheckWord("Quillora", -1, false, nullptr, 1036), kWordCorrect);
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
    for (const char* name : {"two.qsk", "none.qsk", "missing.qsk", "noaff.qsk"}) {
        TSpellchecker checker(Path(name), cache_);
        checker.Initialize();
        EXPECT_TRUE(checker.DescriptionLoaded) << name;
        EXPECT_FALSE(checker.Initialized) << name;
        EXPECT_EQ(checker.HunspellHandle, nullptr) << name;
    }
    TSpellchecker one(Path("one.qsk"), cache_);
    one.Initialize();
    EXPECT_TRUE(one.Initialized);
    EXPECT_EQ(one.SpellcheckWord("word", -1, false, nullptr, 1033), kWordCorrect);
    EXPECT_EQ(one.SpellcheckWord("other", -1, false, nullptr, 1033), kWordMisspelled);
}

TEST_F(SpellcheckFolder, HunspellDictionariesFromTheSystemFolder) {
    Write("a.dic", "1\nword\n");
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"a.dic"), Path("a.dic"));
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"../a.dic"), u"");
    EXPECT_EQ(HunspellDictionaryPath(Path(""), u"nowhere_XX.dic"), u"");
    if (std::filesystem::exists("/usr/share/hunspell/ru_RU.dic")) {
        EXPECT_EQ(HunspellDictionaryPath(Path(""), u"ru_RU.dic"), u"/usr/share/hunspell/ru_RU.dic");
    }
}

// The words `hunspell -d en_US -l` lists for a sample, against the engine behind CheckWord.
TEST_F(SpellcheckFolder, HunspellAgreesWithTheCommandLine) {
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic") || std::system("command -v hunspell >/dev/null") != 0)
        GTEST_SKIP() << "hunspell and its en_US dictionary are not installed";
    Write("en.qsk", HunspellDescription(1033, "Count=1\r\nLexicon1=en_US.dic\r\n", true));
    TSpellchecker checker(Path("en.qsk"), cache_);
    checker.SCFlags = 0;
    checker.Initialize();
    ASSERT_TRUE(checker.Initialized);
    // One token per line as the command line splits them: no hyphens or inner stops.
    const std::vector<std::string> sample = {
        "the",     "The",       "THE",          "colour",      "color",       "caf\xE9", "na\xEFve", "r\xE9sum\xE9",
        "John's",  "JOHN'S",    "don't",        "isn't",       "O'Brien",     "teh",    "recieve",  "Paris",
        "paris",   "NASA",      "Nasa",         "Z\xFCrich",   "fianc\xE9" "e", "etc",    "qwzx",     "McDonald",
        "iPhone",  "naive",     "Bront\xEB",    "\xFC" "ber",  "jalape\xF1o", "fa\xE7" "ade", "cooperate",
        "antidisestablishmentarianism"};
    std::string input;
    for (const std::string& word : sample) input += WideToUtf8(AnsiToWideCP(word, 1252)) + "\n";
    Write("sample.txt", input);
    const std::string listed = (dir_ / "listed.txt").string();
    ASSERT_EQ(std::system(("hunspell -d en_US -i utf-8 -l < '" + (dir_ / "sample.txt").string() + "' > '" + listed + "'")
                              .c_str()),
              0);
    std::vector<std::string> rejectedByCommand;
    std::ifstream in(listed);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rejectedByCommand.push_back(WideToAnsiCP(Utf8ToWide(line), 1252));
    std::sort(rejectedByCommand.begin(), rejectedByCommand.end());
    rejectedByCommand.erase(std::unique(rejectedByCommand.begin(), rejectedByCommand.end()), rejectedByCommand.end());
    std::vector<std::string> rejected;
    for (const std::string& word : sample) {
        int result = -1;
        checker.CheckWord(word, -1, result, nullptr, 1033);
        if (result != kWordCorrect) rejected.push_back(word);
    }
    std::sort(rejected.begin(), rejected.end());
    rejected.erase(std::unique(rejected.begin(), rejected.end()), rejected.end());
    EXPECT_EQ(rejected, rejectedByCommand);
}

}  // namespace
