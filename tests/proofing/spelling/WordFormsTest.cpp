#include "proofing/spelling/WordForms.h"
#include "../ListChecks.h"
#include "../WordListManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace proofing;

std::vector<std::string> Forms(const std::string& word, DWORD language = 1033) {
    std::vector<TWordForm> forms;
    GenerateWordForms(word, language, 7, forms);
    std::vector<std::string> texts;
    for (const TWordForm& form : forms) {
        EXPECT_EQ(form.Tag, 7) << form.Text;
        texts.push_back(form.Text);
    }
    return texts;
}

using proofing_tests::Has;

TEST(WordFormGeneration, EnglishAndFrenchRules) {
    struct Row {
        const char* word;
        const char* form;
        bool expected;
        DWORD language;
    } rows[] = {
        {"stopping", "stop", true, 1033},      // doubled consonant before a vowel suffix
        {"making", "make", true, 1033},
        {"wolves", "wolf", true, 1033},
        {"carried", "carry", true, 1033},
        {"abolition", "abolish", true, 1033},
        {"firemen", "fireman", true, 1033},
        {"overestimate", "estimate", true, 1033},  // through the prefix over
        {"overrun", "run", false, 1033},           // too short after the prefix
        {"running", "run", false, 1033},           // forms under four letters are dropped
        {"Closing", "close", true, 1033},          // the word is taken in lower case
        {"maisons", "maison", true, 1036},         // French knows only the plural s
        {"mangeait", "mange", false, 1036},
        {"houses", "house", false, 1031},          // no rules for other languages
    };
    for (const Row& row : rows) EXPECT_EQ(Has(Forms(row.word, row.language), row.form), row.expected) << row.word;
    EXPECT_EQ(Forms("Closing").front(), "closing");
}

TEST(WordFormGeneration, InflectedPairs) {
    ClearInflectionMemo();
    EXPECT_TRUE(IsInflectedForm("closes", "closing", 1033));
    EXPECT_TRUE(IsInflectedForm("wolf", "wolves", 1033));
    EXPECT_FALSE(IsInflectedForm("close", "house", 1033));
    // With a spellchecker the case classes of the dictionary forms must agree.
    auto dictionary = [](const std::string& word, DWORD) { return word == "Bill" ? word : std::string("bill"); };
    EXPECT_FALSE(IsInflectedForm("Bill", "bills", 1033, dictionary));
}

// The lexicon's own capitals: a name held with its capital is no form of a common word.
TEST(WordFormGeneration, ThePairsDictionaryFormsMustAgreeInCase) {
    const auto dir = proofing_tests::InstallWordListManager("word-forms", "Mark\r\nmarks\r\nbooks\r\nbook\r\n");
    ClearInflectionMemo();
    EXPECT_EQ(GetDocDictionaryForm("mark", 1033), "Mark");
    EXPECT_EQ(GetDocDictionaryForm("Books", 1033), "books");
    EXPECT_FALSE(IsInflectedForm("Mark", "marks", 1033, &GetDocDictionaryForm));
    EXPECT_TRUE(IsInflectedForm("Books", "book", 1033, &GetDocDictionaryForm));
    ClearInflectionMemo();
    ReplaceSpellcheckManager(nullptr);
    std::filesystem::remove_all(dir);
}

class FakeGroups : public TWordFormGroups {
public:
    int GroupOf(DWORD, std::string_view word, bool custom) override {
        const auto& index = custom ? custom_ : builtIn_;
        const auto it = index.find(std::string(word));
        return it == index.end() ? -1 : it->second;
    }
    std::vector<std::string> FormsOf(DWORD, int group, bool custom) override {
        std::vector<std::string> out;
        for (const auto& [word, g] : custom ? custom_ : builtIn_)
            if (g == group) out.push_back(word);
        return out;
    }
    std::map<std::string, int> builtIn_{{"go", 1}, {"went", 1}, {"gone", 1}, {"going", 1}};
    std::map<std::string, int> custom_{{"colour", 1}, {"Color", 1}};
};

TEST(WordFormGeneration, GroupsComeBeforeTheRules) {
    FakeGroups groups;
    SetWordFormGroups(&groups);
    EXPECT_FALSE(Has(Forms("goings"), "going"));  // a word of a built-in group is not generated again
    std::vector<std::string> forms;
    AllWordForms("went", 1033, forms);
    EXPECT_TRUE(Has(forms, "gone"));
    EXPECT_EQ(forms.back(), "went");
    // Two words of one user group are forms of each other whatever their case classes.
    auto dictionary = [](const std::string& word, DWORD) { return word; };
    EXPECT_TRUE(IsInflectedForm("colour", "Color", 1033, dictionary));
    SetWordFormGroups(nullptr);
}

TEST(WordFormGeneration, QuotesWideWordsAndPluralMarkers) {
    EXPECT_EQ(NormalizeQuotes("\x93hi\x94 \x84" "a\xAB it\x92s", 1033), "\"hi\" \"a\" it's");
    EXPECT_EQ(NormalizeWordW(u"John\u2019s", 1033, true), u"John");
    EXPECT_EQ(NormalizeWord("\x8C" "uvre", 1036, false), "Oeuvre");
    EXPECT_TRUE(IsPluralMarker("book(s) here", 5, 1, "s", 1033));
    EXPECT_TRUE(IsPluralMarker("ami(e)", 4, 1, "e", 1036));
    EXPECT_FALSE(IsPluralMarker("ami(e)", 4, 1, "e", 1033));
    EXPECT_FALSE(IsPluralMarker("book s)", 5, 1, "s", 1033));
}

}  // namespace
