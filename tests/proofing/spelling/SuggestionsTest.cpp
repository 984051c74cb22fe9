#include "proofing/spelling/Suggestions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../ListChecks.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/autocorrect/WordCompletion.h"

namespace {

using namespace proofing;

// US and British spellcheckers over one word list, with a packed lexicon of known misspellings.
class Suggesting : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("suggestions-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "words.txt", std::ios::binary)
            << "the\r\neach\r\nother\r\ninflammatory\r\nelect\r\nend\r\nthe\r\nwell\r\ndone\r\nimpossible\r\n"
               "possible\r\nblack\r\nness\r\nat\r\nan\r\nas\r\nant\r\nart\r\nsat\r\nbat\r\ncat\r\neat\r\nfat\r\n"
               "hat\r\noat\r\npat\r\nrat\r\ntat\r\nvat\r\na\r\nt\r\nreceive\r\nrelieve\r\ndon't\r\n";
        const std::string packed = EncodePackedLexicon({"recieve\treceive\trelieve"}, 1033, true);
        std::ofstream(dir_ / "known.zlx", std::ios::binary) << packed;
        for (const char* name : {"us", "uk"})
            std::ofstream(dir_ / (std::string(name) + ".qsk"), std::ios::binary)
                << "[General]\r\nLanguage=" << (name == std::string("us") ? 1033 : 2057)
                << "\r\n[Fixed Lexicons]\r\nCount=2\r\nLexicon1=words.txt\r\nLexicon2=known.zlx\r\n";
        manager_.LoadSpellcheckers(Utf8ToWide(dir_.string()));
        manager_.ReportInitError = [](const std::u16string&) {};
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A spellchecker of the language over one word list, in a manager of its own.
    TSpellchecker* OneListSpellchecker(TSpellcheckManager& manager, DWORD language, const std::string& words) {
        std::ofstream(dir_ / "fr.txt", std::ios::binary) << words;
        std::ofstream(dir_ / "fr.qsk", std::ios::binary)
            << "[General]\r\nLanguage=" << language << "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.txt\r\n";
        manager.ReportInitError = [](const std::u16string&) {};
        manager.LoadSpellcheckers(Utf8ToWide(dir_.string()));
        return manager.GetSpellchecker(language, true);
    }

    std::vector<std::string> Suggest(const std::string& word, DWORD language = 1033) {
        TSpellchecker* spellchecker = manager_.GetSpellchecker(language, true);
        EXPECT_NE(spellchecker, nullptr);
        if (!spellchecker) return {};
        TStringList list;
        EXPECT_EQ(spellchecker->SpellcheckWord(word, -1, false, &list, language), kWordMisspelled) << word;
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
        return out;
    }

    std::filesystem::path dir_;
    TSpellcheckManager manager_;
};

using proofing_tests::Has;

TEST_F(Suggesting, EditsOfTheWordThatAreWords) {
    struct Row {
        const char* word;
        DWORD language;
        const char* first;   // the first suggestion, or null
        const char* offered; // among the suggestions, or null
        const char* never;   // never among them, or null
    } rows[] = {
        {"teh", 1033, "the", nullptr, nullptr},
        {"Teh", 1033, "The", nullptr, nullptr},
        {"eachother", 1033, nullptr, "each other", nullptr},
        {"blackness", 1033, nullptr, nullptr, "black ness"},
        {"antiinflammatory", 1033, nullptr, "anti-inflammatory", nullptr},
        {"reelect", 1033, nullptr, nullptr, "re-elect"},
        {"reelect", 2057, nullptr, "re-elect", nullptr},
        {"end.The", 1033, nullptr, "end. The", nullptr},
        {"end.a", 1033, nullptr, nullptr, "end. A"},  // the part after the stop needs two letters
        {"dont", 1033, nullptr, "don't", nullptr},    // an apostrophe put in
        {"well,done", 1033, nullptr, "well, done", nullptr},
        {"unpossible", 1033, nullptr, "impossible", nullptr},
        {"recieve", 1033, "receive", "relieve", nullptr},  // a known misspelling's alternatives first
    };
    for (const Row& row : rows) {
        const std::vector<std::string> list = Suggest(row.word, row.language);
        if (row.first) {
            ASSERT_FALSE(list.empty()) << row.word;
            EXPECT_EQ(list.front(), row.first) << row.word;
        }
        if (row.offered) EXPECT_TRUE(Has(list, row.offered)) << row.word << " " << row.language;
        if (row.never) EXPECT_FALSE(Has(list, row.never)) << row.word << " " << row.language;
    }
    if (const std::vector<std::string> known = Suggest("recieve"); known.size() >= 2) {
        EXPECT_EQ(known[1], "relieve");
    }
}

TEST_F(Suggesting, NeverMoreThanSixAndNeverTwice) {
    // "aat" has a dozen one-letter neighbours in the list.
    for (const char* word : {"aat", "xat", "sxt"}) {
        const std::vector<std::string> list = Suggest(word);
        EXPECT_LE(list.size(), static_cast<std::size_t>(kMaxSuggestions)) << word;
        std::vector<std::string> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << word;
    }
    EXPECT_EQ(Suggest("xat").size(), static_cast<std::size_t>(kMaxSuggestions));
}

// Among equally good edits, the words the user types come first: a word left out of the six
// is offered once typed often, ahead of the ones it passed.
TEST_F(Suggesting, WordsTheUserTypesRankFirst) {
    const std::vector<std::string> before = Suggest("xat");
    std::string absent;
    for (const char* word : {"vat", "tat", "rat", "pat", "oat"})
        if (!Has(before, word)) {
            absent = word;
            break;
        }
    ASSERT_FALSE(absent.empty());
    TSpellchecker& spellchecker = *manager_.GetSpellchecker(1033, true);
    ASSERT_TRUE(spellchecker.Completion);
    for (int i = 0; i < 4; ++i)
        spellchecker.Completion->CollectWord(absent);
    const std::vector<std::string> after = Suggest("xat");
    ASSERT_TRUE(Has(after, absent));
    EXPECT_EQ(after.front(), absent);
}

// The lexicons the build ships: common misspellings, one edit away from their word or more
// ("mispeled" is two), have that word first, for either English and in the case typed.
TEST(ShippedLexicons, CommonMisspellingsHaveTheirWordFirst) {
    const std::filesystem::path built = QUILLORA_SPELLCHECK_BUILD;
    if (!std::filesystem::exists(built / "english-misspellings.zlx")) GTEST_SKIP() << "the word lists were not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("shipped-suggestions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* name : {"english.zlx", "us.zlx", "uk.zlx", "english-misspellings.zlx"})
        std::filesystem::copy_file(built / name, dir / name);
    std::ofstream(dir / "english-us.qsk", std::ios::binary) << "[General]\r\nLanguage=1033\r\n";
    std::ofstream(dir / "english-uk.qsk", std::ios::binary) << "[General]\r\nLanguage=2057\r\n";
    {
        TSpellcheckManager manager;
        manager.ReportInitError = [](const std::u16string&) {};
        manager.LoadSpellcheckers(Utf8ToWide(dir.string()));
        const struct {
            const char* word;
            const char* first;
        } rows[] = {
            {"mispeled", "misspelled"}, {"teh", "the"},           {"recieve", "receive"}, {"definately", "definitely"},
            {"occured", "occurred"},    {"seperate", "separate"}, {"Mispeled", "Misspelled"}, {"TEH", "THE"},
            {"alot", "a lot"},
        };
        for (const DWORD language : {1033u, 2057u}) {
            TSpellchecker* spellchecker = manager.GetSpellchecker(language, true);
            ASSERT_NE(spellchecker, nullptr) << language;
            for (const auto& row : rows) {
                TStringList list;
                ASSERT_EQ(spellchecker->SpellcheckWord(row.word, -1, false, &list, language), kWordMisspelled)
                    << row.word << " " << language;
                EXPECT_EQ(list.Count() > 0 ? list.Get(0) : "(none)", row.first) << row.word << " " << language;
            }
            // The corrections are words of the language.
            int misspellingLexicons = 0;
            for (const TSpellcheckLexicon* lexicon : spellchecker->Lexicons) {
                if (lexicon->IsList || lexicon->FileName.find(u"misspellings") == std::u16string::npos) continue;
                ++misspellingLexicons;
                for (int i = 0; i < lexicon->WordCount; ++i) {
                    EXPECT_TRUE(lexicon->HasAlternatives(i)) << lexicon->EntryText(i);
                    for (const std::string& correction : lexicon->Alternatives(i))
                        for (std::size_t at = 0, end; at < correction.size(); at = end + 1) {
                            end = std::min(correction.find(' ', at), correction.size());
                            EXPECT_EQ(spellchecker->SpellcheckWord(correction.substr(at, end - at), -1, false, nullptr,
                                                                   language),
                                      kWordCorrect)
                                << lexicon->EntryText(i) << " -> " << correction << " " << language;
                        }
                }
            }
            EXPECT_EQ(misspellingLexicons, 1) << language;
        }
    }
    std::filesystem::remove_all(dir);
}

// AutoCorrect as the spellchecker sees it: French quotes, and capitals without accents accepted.
struct GuillemetSource : TSpellAutocorrectSource {
    bool replaces = true;
    bool TakeReplaceListChanged(DWORD) override { return false; }
    std::vector<std::pair<std::string, std::string>> ReplacePairs(DWORD) override { return {}; }
    std::vector<std::string> ExceptionWords(DWORD) override { return {}; }
    bool AcceptsUnaccentedCapitals(DWORD) override { return true; }
    bool DoubleQuoteMarks(DWORD, std::string& opening, std::string& closing) override {
        opening = "\xAB";
        closing = "\xBB";
        return replaces;
    }
};

// A word split at a double quote takes the quotation marks AutoCorrect puts in for the language,
// and plain quotes while AutoCorrect leaves them alone (or no AutoCorrect is there) or while the
// word stands between plain quotes in its paragraph.
TEST_F(Suggesting, SplitAtAQuoteTakesTheLanguagesQuotes) {
    GuillemetSource source;
    TSpellAutocorrectSource* const installed = GetSpellAutocorrectSource();
    struct Row {
        TSpellAutocorrectSource* source;
        bool replaces;
        bool inPlainQuotes;
        const char* before;  // a space before the mark
        const char* after;   // a space after it
    } rows[] = {
        {&source, true, false, "well \xAB" "done", "well\xBB done"},
        {&source, true, true, "well \"done", "well\" done"},
        {&source, false, false, "well \"done", "well\" done"},
        {nullptr, false, false, "well \"done", "well\" done"},
    };
    for (const Row& row : rows) {
        source.replaces = row.replaces;
        SetSpellAutocorrectSource(row.source);
        manager_.GetSpellchecker(1033, true)->WordInPlainQuotes = row.inPlainQuotes;
        const std::vector<std::string> list = Suggest("well\"done");
        manager_.GetSpellchecker(1033, true)->WordInPlainQuotes = false;
        EXPECT_TRUE(Has(list, row.before)) << row.before;
        EXPECT_TRUE(Has(list, row.after)) << row.after;
    }
    SetSpellAutocorrectSource(installed);
}

// French of Canada accepts capitals without accents: a suggestion with an accented capital is
// followed by its unaccented form.
// The first double quote before the word decides, else the first after it.
TEST(SuggestionQuotes, TheNearestDoubleQuoteDecides) {
    const struct {
        const char* text;
        bool plain;
    } rows[] = {
        {"He said \"well\"done", true},
        {"He said \x93well\"done", false},
        {"\"A\x94 well\"done", false},      // the closing mark of an earlier quotation is nearer
        {"well\"done, he said\"", true},     // nothing before: the first after it
        {"well\"done, he said \xBB \"", false},
        {"well\"done", false},
    };
    for (const auto& row : rows) {
        const std::string_view text = row.text;
        const std::size_t start = text.find("well");
        EXPECT_EQ(StandsBetweenPlainQuotes(text, start, start + 9), row.plain) << row.text;
    }
}

TEST_F(Suggesting, CanadianFrenchAddsUnaccentedCapitals) {
    TSpellcheckManager manager;
    TSpellchecker* spellchecker = OneListSpellchecker(manager, 3084, "\xC9" "cole\r\n");
    ASSERT_NE(spellchecker, nullptr);
    // French words are checked as Canadian French only while AutoCorrect accepts such capitals.
    GuillemetSource source;
    TSpellAutocorrectSource* const installed = GetSpellAutocorrectSource();
    SetSpellAutocorrectSource(&source);
    TStringList list;
    const int result = spellchecker->SpellcheckWord("\xC9" "colle", -1, false, &list, 3084);
    SetSpellAutocorrectSource(installed);
    ASSERT_EQ(result, kWordMisspelled);
    const int accented = list.IndexOf("\xC9" "cole");
    ASSERT_GE(accented, 0);
    ASSERT_LT(accented + 1, list.Count());
    EXPECT_EQ(list.Get(accented + 1), "Ecole");
}

// French vowels with their accents find words in any case; each is offered as the lexicon holds
// it, in the case typed where the lexicon's form is all lower case.
TEST_F(Suggesting, FrenchAccentsGiveTheLexiconsForm) {
    TSpellcheckManager manager;
    TSpellchecker* spellchecker = OneListSpellchecker(manager, 1036, "Qu\xE9" "bec\r\n\xE9" "l\xE8" "ve\r\n");
    ASSERT_NE(spellchecker, nullptr);
    const struct {
        const char* word;
        const char* offered;
        const char* never;
    } rows[] = {
        {"quebec", "Qu\xE9" "bec", "qu\xE9" "bec"},
        {"eleve", "\xE9" "l\xE8" "ve", nullptr},
        {"Eleve", "\xC9" "l\xE8" "ve", nullptr},
        {"ELEVE", "\xC9" "L\xC8" "VE", nullptr},
    };
    for (const auto& row : rows) {
        TStringList list;
        ASSERT_EQ(spellchecker->SpellcheckWord(row.word, -1, false, &list, 1036), kWordMisspelled) << row.word;
        std::vector<std::string> offered;
        for (int i = 0; i < list.Count(); ++i) offered.push_back(list.Get(i));
        EXPECT_TRUE(Has(offered, row.offered)) << row.word;
        if (row.never) EXPECT_FALSE(Has(offered, row.never)) << row.word;
    }
}

// The raw forms (the scratch list) keep the lexicon's case; offered to the user, they take the
// case typed.
TEST_F(Suggesting, RawFormsKeepTheLexiconsCase) {
    TSpellchecker* spellchecker = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(spellchecker, nullptr);
    ScratchSuggestions().Clear();
    ASSERT_EQ(spellchecker->SpellcheckWord("THe", -1, false, &ScratchSuggestions(), 1033), kWordMisspelled);
    ASSERT_GT(ScratchSuggestions().Count(), 0);
    EXPECT_EQ(ScratchSuggestions().Get(0), "the");
    const std::vector<std::string> offered = Suggest("THe");
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "The");
    ScratchSuggestions().Clear();
}

TEST_F(Suggesting, HunspellOffersItsOwnFirst) {
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) GTEST_SKIP() << "no en_US dictionary";
    std::ofstream(dir_ / "hun.qsk", std::ios::binary)
        << "[General]\r\nLanguage=1033\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en_US.dic\r\n";
    TSpellcheckManager manager;
    manager.ReportInitError = [](const std::u16string&) {};
    manager.LoadSpellcheckers(Utf8ToWide((dir_ / "hun.qsk").parent_path().string()));
    // The last description of the language serves it; make sure it is the hunspell one.
    TSpellchecker* spellchecker = nullptr;
    for (auto& candidate : manager.Spellcheckers)
        if (candidate->FileName.find(u"hun.qsk") != std::u16string::npos) spellchecker = candidate.get();
    ASSERT_NE(spellchecker, nullptr);
    ASSERT_TRUE(spellchecker->LoadDescription());
    spellchecker->Initialize();
    ASSERT_TRUE(spellchecker->Initialized);
    TStringList list;
    ASSERT_EQ(spellchecker->SpellcheckWord("colr", -1, false, &list, 1033), kWordMisspelled);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    EXPECT_TRUE(Has(out, "color"));
}

}  // namespace
