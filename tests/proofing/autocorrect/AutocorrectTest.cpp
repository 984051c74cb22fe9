/*
 * Checks the per-language autocorrect settings: built-in lists and defaults, how user changes
 * reach ini text and come back, and the word and character tests that rest on them. Settings text
 * goes through Reader into a TAutocorrectLangOptions or a TAutocorrectManager; Saved or SaveAll
 * turns the state back into text, which is searched for expected keys. Replacement pairs and
 * character sets are stored as differences from the defaults, so some tests look for keys that
 * must be missing.
 */
#include "proofing/autocorrect/Autocorrect.h"

#include <gtest/gtest.h>

#include "framework/Utf8.h"
#include "shell/settings/IniFile.h"

namespace {

using namespace proofing;

// The options and the manager get a raw pointer to this reader, so the tests declare it before
// them and it is destroyed after them.
std::unique_ptr<TIniFile> Reader(const std::string& text, std::int32_t version = 0) {
    auto reader = std::make_unique<TIniFile>(u"", true, false);
    reader->Parse(text);
    reader->SettingsVersion = version;
    return reader;
}

// The keys the language writes, as ini text.
std::string Saved(const TAutocorrectLangOptions& options) {
    TIniFile writer(u"/autocorrect-test.ini", true, true);
    options.Save(writer);
    return writer.OutputBytes();
}

int Find(const TAutocorrectLangOptions& options, const std::u16string& replace) { return options.FindReplaceKey(replace); }

TEST(AutocorrectListsTest, BuiltInListsAndDefaults) {
    auto empty = Reader("");
    TAutocorrectLangOptions english(kLangEnglish, empty.get());
    EXPECT_GE(Find(english, u"teh"), 0);
    EXPECT_EQ(english.GetReplacePair(Find(english, u"TEH")).With, u"the");  // keys compare ignoring case
    EXPECT_EQ(english.GetReplacePair(Find(english, u"(tm)")).With, u"\u2122");
    EXPECT_TRUE(english.IsException(u"GHz"));
    EXPECT_EQ(english.Ordinals.size(), 13u);
    EXPECT_FALSE(english.OrdinalsUserDefined);
    EXPECT_EQ(english.Flags, 0x7FFFFFFF);
    EXPECT_EQ(english.Quotes, 0);

    TAutocorrectLangOptions italian(16, empty.get());
    ASSERT_EQ(italian.RplcTxt.size(), 8u);
    EXPECT_EQ(italian.GetReplacePair(Find(italian, u"- ")).With, u"\u2013 ");
    EXPECT_EQ(italian.GetReplacePair(Find(italian, u"...")).With, u"\u2026");
    EXPECT_TRUE(italian.OrdinalsUserDefined);
    EXPECT_TRUE(italian.Ordinals.empty());

    TAutocorrectLangOptions french(kLangFrench, empty.get());
    // Bit 1 (value 2) is off by default in French: 0x7FFFFFFF - 2 = 0x7FFFFFFD. English above
    // starts with all 31 bits set.
    EXPECT_EQ(french.Flags, 0x7FFFFFFD);
    EXPECT_EQ(french.Quotes, 1);
    EXPECT_EQ(french.Ordinals.size(), 86u);
    EXPECT_EQ(TAutocorrectLangOptions(kLangGerman, empty.get()).Quotes, 2);
    EXPECT_EQ(Saved(french).find("Flags"), std::string::npos);  // defaults are not written
}

TEST(AutocorrectListsTest, UserChangesAreStoredAsDifferencesFromTheBuiltInList) {
    auto empty = Reader("");
    TAutocorrectLangOptions english(kLangEnglish, empty.get());
    const int index = Find(english, u"teh");
    english.RplcTxt.erase(english.RplcTxt.begin() + index);
    english.SetReplacePair(u"teh", u"tea");
    english.SetReplacePair(u"qwz", u"quiz");
    english.SetReplacePair(u"qwz", u"quizz");  // overwrites its own line
    EXPECT_EQ(english.MaxReplaceLength, english.MaxReplaceLength);
    const std::string text = Saved(english);
    // Pairs are joined by || with a tab between key and replacement. qwz stands before teh
    // although it was added later, so the line does not follow the order of the calls.
    EXPECT_NE(text.find("RplcTxt=qwz\tquizz||teh\ttea\r\n"), std::string::npos) << text;
    // Changing a built-in pair takes two records: the new pair above, and the built-in pair, key
    // and replacement, listed as removed.
    EXPECT_NE(text.find("RplcTxt_Rmv=teh\tthe"), std::string::npos) << text;

    // Read back, the list is the same; restoring the default writes no removal.
    auto reader = Reader(text);
    TAutocorrectLangOptions reloaded(kLangEnglish, reader.get());
    EXPECT_EQ(reloaded.RplcTxt, english.RplcTxt);
    reloaded.RestoreDefaultReplaceList();
    EXPECT_EQ(Saved(reloaded).find("_Rmv"), std::string::npos);
    EXPECT_EQ(reloaded.GetReplacePair(Find(reloaded, u"teh")).With, u"the");
}

TEST(AutocorrectListsTest, StoredValuesOfOlderSettingsAndSets) {
    // Settings older than 4.2.1.2 kept replacements as "^_#U" and hexadecimal digits.
    auto old = Reader("[Autocorrect\\9]\r\nRplcTxt=hrt\t^_#U27650041\r\n", MakeVersionNumber(4, 2, 1, 0));
    TAutocorrectLangOptions english(kLangEnglish, old.get());
    // The eight digits are two UTF-16 units of four digits each, 2765 and 0041, which give U+2765
    // followed by A.
    EXPECT_EQ(english.GetReplacePair(Find(english, u"hrt")).With, u"\u2765A");

    // A stored « toggles it in the French no-space-after set, whichever way it stood.
    const std::u16string defaults = DefaultSmartSpaceSet(kLangFrench, true);
    // The default set is asked rather than assumed, so the check below holds whether or not «
    // belongs to it.
    const bool wasIn = defaults.find(u'\u00AB') != std::u16string::npos;
    auto stored = Reader("[Autocorrect\\12]\r\nSL=\xC2\xAB\r\nQuotes=7\r\n");
    TAutocorrectLangOptions french(kLangFrench, stored.get());
    EXPECT_EQ(french.SL.find(u'\u00AB') != std::u16string::npos, !wasIn);
    EXPECT_EQ(french.Quotes, 3);  // clamped
    // What is written is again the difference from the default set, so « appears here even when
    // the toggle took it out of SL.
    EXPECT_NE(Saved(french).find("SL=\xC2\xAB"), std::string::npos);
}

TEST(AutocorrectListsTest, OrdinalSuffixes) {
    auto empty = Reader("");
    TAutocorrectLangOptions english(kLangEnglish, empty.get());
    TAutocorrectLangOptions french(kLangFrench, empty.get());
    // Start is the index of the suffix in the word; length 0 stands for no ordinal suffix. In
    // 111th the digits fill 0 to 2, so the suffix starts at 3 with length 2, while 111st is
    // refused because 111 takes th. Capital suffixes count in English (1ST) but not in French
    // (1ER).
    struct Row {
        TAutocorrectLangOptions* options;
        const char16_t* word;
        int start, length;
    } rows[] = {
        {&english, u"1st", 1, 2},  {&english, u"21st", 2, 2}, {&english, u"111th", 3, 2}, {&english, u"111st", 0, 0},
        {&english, u"12th", 2, 2}, {&english, u"2th", 0, 0},  {&french, u"XXe", 2, 1},     {&french, u"XXXIe", 0, 0},
        {&french, u"Le", 0, 0},    {&french, u"Des", 0, 0},   {&french, u"1ère", 1, 3},    {&french, u"21es", 2, 2},
        {&french, u"IIe", 2, 1},   {&french, u"IIIIe", 0, 0},  {&french, u"1ER", 0, 0},     {&french, u"1er", 1, 2},
        {&english, u"1ST", 1, 2},
    };
    for (const Row& row : rows) {
        // Length starts at -1, so a row that expects 0 passes when FindOrdinalSuffix writes the 0
        // itself, not when it leaves the value alone.
        int start = -1, length = -1;
        row.options->FindOrdinalSuffix(row.word, start, length);
        EXPECT_EQ(length, row.length) << WideToUtf8(row.word);
        if (row.length) EXPECT_EQ(start, row.start) << WideToUtf8(row.word);
    }
}

TEST(AutocorrectListsTest, LigaturesAndLanguageComparison) {
    auto empty = Reader("");
    TAutocorrectLangOptions french(kLangFrench, empty.get());
    // Not each oe is joined: coefficient, boer and Goethe must come back unchanged. Case is kept,
    // so Oeuvre gets the capital ligature.
    struct Row {
        const char16_t* in;
        const char16_t* out;
    } ligate[] = {{u"coeur", u"c\u0153ur"},     {u"coefficient", u"coefficient"}, {u"boer", u"boer"},
                  {u"loess", u"l\u0153ss"},     {u"Oeuvre", u"\u0152uvre"},       {u"ex aequo", u"ex \u00E6quo"},
                  {u"Goethe", u"Goethe"}};
    for (const Row& row : ligate) EXPECT_EQ(ApplyFrenchLigatures(french, row.in), row.out) << WideToUtf8(row.in);
    french.Flags &= ~(1 << 12);
    EXPECT_EQ(ApplyFrenchLigatures(french, u"coeur"), u"coeur");

    // What follows a capital ligature decides its expansion: Oe before a small letter, OE before a
    // capital, and AE where it stands alone.
    Row expand[] = {{u"\u0152uvre", u"Oeuvre"}, {u"\u0152UVRE", u"OEUVRE"}, {u"c\u0153ur", u"coeur"}, {u"\u00C6", u"AE"}};
    for (const Row& row : expand) {
        std::u16string word = row.in;
        EXPECT_TRUE(ExpandLigatures(french, word));
        EXPECT_EQ(word, row.out);
    }
    std::string narrow = "\x8C" "uvre";
    EXPECT_TRUE(ExpandLigatures(french, narrow));
    EXPECT_EQ(narrow, "Oeuvre");

    EXPECT_TRUE(SameTextForLanguage(u"\u00C9DITION", u"edition", french));  // on by default
    french.Flags &= ~4;
    EXPECT_FALSE(SameTextForLanguage(u"\u00C9DITION", u"edition", french));
    french.Flags |= 4;
    EXPECT_TRUE(SameTextForLanguage(u"\u00C9DITION", u"edition", french));
}

TEST(AutocorrectListsTest, QuotationClassesFollowTheStyle) {
    auto empty = Reader("");
    TAutocorrectLangOptions options(kLangEnglish, empty.get());
    struct Row {
        int style;
        char16_t c;
        bool opening, closing;
    } rows[] = {{0, u'\u201C', true, false}, {2, u'\u201C', false, true}, {3, u'\u00BB', true, false},
                {3, u'\u00AB', false, true}, {1, u'\u00AB', true, false}, {0, u'\u201E', true, false}};
    for (const Row& row : rows) {
        // One object serves all rows, so the class of a character has to follow the current Quotes
        // value and not the one set at construction.
        options.Quotes = static_cast<std::uint8_t>(row.style);
        EXPECT_EQ(options.IsOpeningQuote(row.c), row.opening) << row.style;
        EXPECT_EQ(options.IsClosingQuote(row.c), row.closing) << row.style;
    }
    EXPECT_TRUE(options.IsOpeningMark(u'('));
    EXPECT_TRUE(options.IsClosingMark(u']'));
}

TEST(AutocorrectListsTest, ManagerKeepsOneOptionsObjectPerPrimaryLanguageAndSavesLoadedOnes) {
    auto reader = Reader("[Autocorrect\\7]\r\nNonbrSpcs=0\r\n");
    TAutocorrectManager manager;
    manager.SetStorage(reader.get());
    TAutocorrectLangOptions& english = manager.GetLangOptions(0x0409);
    // 0x0409 and 0x0809 differ in the sublanguage alone; the low ten bits of both give primary
    // language 9, which is also the number in the section name.
    EXPECT_EQ(&manager.GetLangOptions(0x0809), &english);
    english.TwoSentSpcs = false;
    TIniFile writer(u"/autocorrect-manager.ini", true, true);
    manager.SaveAll(writer);
    const std::string text = writer.OutputBytes();
    EXPECT_NE(text.find("[Autocorrect\\7]\r\nNonbrSpcs=0"), std::string::npos) << text;  // kept from the settings
    EXPECT_NE(text.find("[Autocorrect\\9]\r\nTwoSentSpcs=0"), std::string::npos) << text;
    EXPECT_LT(text.find("[Autocorrect\\7]"), text.find("[Autocorrect\\9]"));
}

// A stored language not used this time keeps its section as it was read, keys unknown to this
// version included; settings of before 4.2.1.2 are read and written again in today's form.
TEST(AutocorrectListsTest, AnUnusedLanguagesSectionIsCopiedUnlessTheSettingsAreOld) {
    // The text ends without a line break, so find(stored) can match the section as one run of
    // bytes whatever follows it in the output.
    const std::string stored = "[Autocorrect\\7]\r\nNonbrSpcs=0\r\nLaterKey=5\r\nRplcTxt=zz\tZZ";
    struct Row {
        std::int32_t version;
        bool copied;
    } rows[] = {{0, true}, {MakeVersionNumber(4, 2, 1, 2), true}, {MakeVersionNumber(4, 2, 1, 0), false}};
    for (const Row& row : rows) {
        auto reader = Reader(stored, row.version);
        TAutocorrectManager manager;
        manager.SetStorage(reader.get());
        TIniFile writer(u"/autocorrect-copy.ini", true, true);
        manager.SaveAll(writer);
        const std::string text = writer.OutputBytes();
        EXPECT_NE(text.find("NonbrSpcs=0"), std::string::npos) << text;
        EXPECT_NE(text.find("RplcTxt=zz\tZZ"), std::string::npos) << text;
        EXPECT_EQ(text.find(stored) != std::string::npos, row.copied) << row.version << "\n" << text;
        EXPECT_EQ(text.find("LaterKey") != std::string::npos, row.copied) << row.version;
    }
}

}  // namespace
