/*
 * Checks which stretch of a document is taken as the word to look up at a given position, and how
 * compounds and words inside phrases are then judged. The fixture writes small word lists with
 * their descriptor files into a temporary directory and loads a manager from them, so the expected
 * results depend on exactly which words the lists hold. Most tests read a one-paragraph RTF
 * document, ask for the word range at an offset and compare its text or length; the last two
 * question the English spellchecker itself. GoogleTest builds a new fixture for each test, so
 * flags, noted phrases and remembered compounds do not carry over.
 */
#include "proofing/spelling/SpellWords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../files/FileFlowTestSupport.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;

// English and French spellcheckers over small word lists, and documents read from RTF.
class WordsToCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory;
        // clearing it first removes files left by a run that never reached TearDown.
        dir_ = std::filesystem::temp_directory_path() / ("spell-words-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The gaps matter as much as the entries: "e" and "mail" are listed but "e-mail" is not,
        // "etc." only with its dot, and "ad hoc" only as a phrase.
        Describe("en", 1033,
                 "a\r\nwell-known\r\nwell\r\nknown\r\nfact\r\ndog\r\nlike\r\ncreature\r\ne\r\nmail\r\nU.S.\r\narmy\r\n"
                 "etc.\r\nand\r\nend\r\nThe\r\nthe\r\nstart\r\ndone\r\nbook\r\nbooks\r\nbox\r\nboxes\r\nan\r\n"
                 "ad hoc\r\nmeeting\r\nso\r\nmore\r\nchapter\r\npage\r\n");
        Describe("fr", 1036, "homme\r\nl\r\nle\r\n");
        manager_.LoadSpellcheckers(Utf8ToWide(dir_.string()));
        manager_.ReportInitError = [](const std::u16string&) {};
        InstallApostropheLanguageTest();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the word list and a descriptor naming its language and that one lexicon. Both streams
    // are temporaries, closed at the end of their statements, so the files are complete before the
    // manager loads them. Binary mode keeps the \r\n line ends as written on every platform.
    void Describe(const std::string& name, int language, const std::string& words) const {
        std::ofstream(dir_ / (name + ".txt"), std::ios::binary) << words;
        std::ofstream(dir_ / (name + ".qsk"), std::ios::binary)
            << "[General]\r\nLanguage=" << language << "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=" << name << ".txt\r\n";
    }

    // The word GetWordRange finds in the one-paragraph document at the first occurrence of
    // `at` (plus `shift` characters).
    std::string WordAt(const std::string& text, const std::string& at, int shift = 0, int language = 1033) {
        model::TDoc doc(true);
        EXPECT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang" + std::to_string(language) + "\\lang" +
                                                   std::to_string(language) + " " + text + "\\par}"));
        const std::size_t found = text.find(at);
        EXPECT_NE(found, std::string::npos);
        model::DocPosition position{};
        // The offset in the source string serves as the document offset, so `text` must hold no
        // RTF markup and `at` must occur in it.
        model::MakeDocPosition(0, static_cast<int>(found) + shift, position);
        TSpellWordSpan span;
        DWORD wordLanguage = 0;
        GetWordRange(manager_, doc, position, span, wordLanguage);
        std::string word;
        doc.GetSpanAnsiText(span.Span, word);
        return word;
    }

    std::filesystem::path dir_;
    TSpellcheckManager manager_;
};

TEST_F(WordsToCheck, TheWordAtAPosition) {
    struct Row {
        const char* text;
        const char* at;
        int shift;
        const char* word;
    } rows[] = {
        {"a well-known fact", "known", 0, "well-known"},  // the lexicon holds the compound
        {"a dog-like creature", "like", 1, "like"},       // split: both parts are words
        {"a dog-like creature", "dog", 0, "dog"},
        {"an e-mail", "mail", 0, "mail"},
        {"the U.S. army", "U.S.", 1, "U.S."},             // an initialism keeps its dot
        {"so etc. more", "etc", 0, "etc."},
        {"so etc, more", "etc", 0, "etc"},                // etc without its dot is looked up as etc.
        {"the end...The start", "end", 0, "end"},         // three stops split the words
        {"well,done", "done", 0, "well,done"},            // linking punctuation glues a token
        {"a book(s)", "s)", 0, "s"},                      // a plural marker stands alone
        {"a book(s)", "book", 0, "book"},
        {"chapter 12", "12", 0, "12"},
    };
    // For example, "like" starts at 6 in "a dog-like creature", so shift 1 asks at 7, inside the
    // second part. In the "U.S." row shift 1 lands on the inner dot, and the whole initialism is
    // still expected.
    for (const Row& row : rows) EXPECT_EQ(WordAt(row.text, row.at, row.shift), row.word) << row.text << " at " << row.at;
}

TEST_F(WordsToCheck, FrenchElisionChecksThePartAtThePosition) {
    EXPECT_EQ(WordAt("l'homme", "homme", 1, 1036), "homme");
    EXPECT_EQ(WordAt("l'homme", "l'", 0, 1036), "l");
    // An elided word joins no neighbour across punctuation, in either direction.
    EXPECT_EQ(WordAt("voir,l'homme", "l'", 0, 1036), "l");
    // The contrast to the row above: without an elision the comma glues the neighbours, even
    // though "voir" is not in the French list.
    EXPECT_EQ(WordAt("voir,le homme", "le", 0, 1036), "voir,le");
}

TEST_F(WordsToCheck, RomanNumeralsOfPageFieldsAreNeverChecked) {
    model::TDoc doc(true);
    // The doubled escaping leaves \\* in the RTF, which is a literal backslash before the star of
    // the field's format switch.
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\lang1033 page {\\field{\\*\\fldinst PAGE \\\\* roman}"
                                           "{\\fldrslt xiv}} and xiv\\par}"));
    auto wordAt = [&](int offset) {
        model::DocPosition position{};
        model::MakeDocPosition(0, offset, position);
        TSpellWordSpan span;
        DWORD language = 0;
        GetWordRange(manager_, doc, position, span, language);
        return span.Span.length;
    };
    std::u16string text;
    doc.GetRangeText(model::TextSpan{model::DocPosition{0, 0}, doc.ParLength(0)}, 0, text);
    // The offsets come from the document's own text because the field markup makes those of the
    // RTF string useless. The same numeral stands there twice, so only its place in the page field
    // can explain the different lengths, 0 and 3.
    const std::size_t inField = text.find(u"xiv");
    const std::size_t typed = text.rfind(u"xiv");
    // Equal results would mean that the numeral was found once or not at all, and the two checks
    // below would prove nothing.
    ASSERT_NE(inField, typed);
    EXPECT_EQ(wordAt(static_cast<int>(inField) + 1), 0);
    EXPECT_EQ(wordAt(static_cast<int>(typed) + 1), 3);
}

TEST_F(WordsToCheck, AddressesAreSkippedWholeWhenAsked) {
    manager_.SCFlags |= kSpellIgnoreAddresses;
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\lang1033 see www.example.org now\\par}"));
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(manager_, doc, model::DocPosition{0, 8}, span, language);
    EXPECT_TRUE(span.Address);
    EXPECT_EQ(span.Span.length, 15);
}

TEST_F(WordsToCheck, CompoundsWholeOrSplit) {
    TSpellchecker* english = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    struct Row {
        const char* token;
        bool whole;
    } rows[] = {{"well-known", true}, {"dog-like", false}, {"e-mail", false}, {"qzxw-vbnq", true}, {"dog-qzxw", false}};
    for (const Row& row : rows) {
        EXPECT_EQ(KeepCompoundWhole(manager_, *english, row.token, 1033), row.whole) << row.token;
        // The answer is remembered.
        EXPECT_EQ((row.whole ? english->CompoundsWhole : english->CompoundsSplit).count(row.token), 1u);
    }
    EXPECT_TRUE(KeepCompoundWhole(manager_, *english, "zz-qq", 1033, true));  // the word being typed
}

TEST_F(WordsToCheck, WordsCorrectInAPhrase) {
    TSpellchecker* english = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    // Neither "ad" nor "hoc" is listed alone, so a correct verdict on either has to come from the
    // phrase.
    english->NotePhrase("ad hoc");
    auto check = [&](const std::string& text, const std::string& word, TStrings* list = nullptr) {
        model::TDoc doc(true);
        EXPECT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\lang1033 " + text + "\\par}"));
        // Takes the first occurrence, so the word's letters must not appear earlier in the text:
        // in "a book(s)" the first "s" is the one in the brackets, at offset 7.
        const std::size_t at = text.find(word);
        model::TextSpan span{};
        model::MakeDocPosition(0, static_cast<int>(at), span.position);
        span.length = static_cast<int>(word.size());
        return CheckWordInPhrase(*english, doc, span, 1033, list, word);
    };
    EXPECT_EQ(check("an ad hoc meeting", "hoc"), kWordCorrect);
    EXPECT_EQ(check("an ad hoc meeting", "ad"), kWordCorrect);
    EXPECT_EQ(check("pre-ad hoc", "hoc"), kWordCorrect);  // hyphenated neighbours lose their front
    EXPECT_EQ(check("a hoc meeting", "hoc"), kWordMisspelled);
    EXPECT_EQ(check("a book(s)", "s"), kWordCorrect);
    TStringList suggestions;
    // "books" is listed, so the marker after "book" passed above. "boxs" is not, so here the
    // marker fails, and the one suggestion is the full plural rather than a substitute for the "s"
    // alone.
    EXPECT_EQ(check("a box(s)", "s", &suggestions), kWordMisspelled);
    ASSERT_EQ(suggestions.Count(), 1);
    EXPECT_EQ(suggestions.Get(0), "boxes");
}

}  // namespace
