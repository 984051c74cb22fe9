/*
 * Checks how hyphenation data files are read, how break points are found in words, and how custom
 * words travel to and from the settings. Most tests build a file in memory, write it to a
 * temporary path, open a manager on it and ask the data of one language for break points, which
 * are counts of letters before a break. Problems are reported through a queue of deferred messages
 * shared by the whole program, so tests drain it before or after the steps they check. When a
 * built data file is configured, further tests run against it, including one that lays out a
 * document and compares its line ends with the break points.
 */
#include "proofing/hyphenation/Hyphenation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "../../files/LayoutFonts.h"
#include "files/RtfReader.h"
#include "framework/CodePages.h"
#include "layout/Lines.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/SettingsStorage.h"
#include "shell/startup/CommandLine.h"

namespace {

using namespace proofing;

// Settings kept in memory, section by section.
class MemorySettings : public TSettingsStorage {
public:
    // Only remembers the name. Reads and writes go to whichever section was opened last, so this
    // has to be called before them.
    void OpenSection(const std::string& name) override { section_ = name; }
    // Looks up with find and not with the index operator, so that reading a missing section or
    // name gives the default without creating an entry.
    std::string ReadString(const std::string& name, const std::string& defaultValue) override {
        auto s = values.find(section_);
        if (s == values.end())
            return defaultValue;
        auto v = s->second.find(name);
        return v == s->second.end() ? defaultValue : v->second;
    }
    void WriteString(const std::string& name, const std::string& value) override { values[section_][name] = value; }
    std::map<std::string, std::map<std::string, std::string>> values;

private:
    std::string section_;
};

// Empties the program's message queue and returns what was in it. Calling it and ignoring the
// result is the way to discard messages left by earlier steps.
std::vector<TDeferredMessage> TakeMessages() {
    std::vector<TDeferredMessage> all;
    for (TDeferredMessage m; TakeDeferredMessage(m);)
        all.push_back(m);
    return all;
}

// Gives each test a data file path and settings of its own. The manager is handed the address of
// settings_, so it must not outlive the fixture; the tests hold it in local variables.
class HyphFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages left over from earlier tests would otherwise be counted by this one.
        TakeMessages();
        // The test name in the path keeps the tests from reading each other's files.
        path_ = std::filesystem::temp_directory_path() /
                ("hyph_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    }
    // Removing a path that does not exist is no error, so a test need not have written a file.
    void TearDown() override { std::filesystem::remove(path_); }
    void Write(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Makes a new manager on each call, so a test can rewrite the file and open it again to see
    // the new contents.
    std::unique_ptr<THyphManager> Open() {
        return std::make_unique<THyphManager>(Utf8ToWide(path_.string()), &settings_);
    }
    std::filesystem::path path_;
    MemorySettings settings_;
};

// The vector starts with a 99 in it, so an empty result also proves that GetBreakPoints clears
// what it was given.
std::vector<int> Points(TLangHyphData& data, const std::string& word) {
    std::vector<int> points{99};
    data.GetBreakPoints(word, points);
    return points;
}

// An English block with a 9-letter and a 25-letter word, a French block of size 0.
std::string SmallFile() {
    THyphenationSource english;
    english.language = 9;
    english.patterns = {"a1b", ".ex5a"};
    // The lengths are chosen for the masks, in which bit n stands for a break after n letters.
    // Nine letters need 2 bytes, twenty-five need 4 and the seven of "draught" fit in 1. The masks
    // lie one after another, so a wrong size for one word would spoil the words behind it.
    english.words = {"abc-def-ghi", "abcd-efgh-ijkl-mnop-qrst-uvwxy", "abcdefgh-x", "draught"};
    THyphenationSource french;
    french.language = 12;
    // The language still gets a directory entry, but with a block of size 0, which is a different
    // case from having no entry.
    french.empty = true;
    return EncodeHyphenationFile({english, french});
}

TEST_F(HyphFile, WordMasksOfEverySizeAndMissingLanguagesReadBack) {
    Write(SmallFile());
    auto manager = Open();
    ASSERT_TRUE(manager->Loaded());
    // Blocks are stored by primary language. 0x0809 and 0x0409 both have 9 in their low ten bits,
    // so they share a block.
    TLangHyphData& english = manager->GetLangData(0x0809);  // any English reads block 9
    EXPECT_TRUE(english.HasData);
    EXPECT_EQ(english.Patterns.size(), 2u);
    // The capitals also show that words are found regardless of case.
    EXPECT_EQ(Points(english, "ABCDEFGHI"), (std::vector<int>{3, 6}));  // 2-byte mask
    EXPECT_EQ(Points(english, "abcdefghijklmnopqrstuvwxy"), (std::vector<int>{4, 8, 12, 16, 20}));  // 4 bytes
    EXPECT_EQ(Points(english, "abcdefghx"), (std::vector<int>{8}));  // after the 8-letter word's 1 byte
    EXPECT_TRUE(TakeMessages().empty());

    // German has no entry, French an empty one: no breaks, and message 27 once per language.
    for (LANGID language : {LANGID(0x0407), LANGID(0x040C)}) {
        EXPECT_TRUE(Points(manager->GetLangData(language), "abcdefghi").empty());
        EXPECT_FALSE(manager->HasHyphenationData(language));
        // Asked once more on purpose: the language has been requested several times by now, and
        // still only one message may be waiting.
        manager->GetLangData(language);
        const auto messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u) << language;
        EXPECT_EQ(messages[0].index, 27);
        EXPECT_NE(messages[0].text.find("language"), std::string::npos);
    }
}

TEST_F(HyphFile, MissingWrongOrDamagedFilesGiveEmptyData) {
    {
        // The braces end this manager's life before the next file is written to the same path.
        auto manager = Open();  // no file
        EXPECT_FALSE(manager->Loaded());
        const auto messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].index, 26);
        EXPECT_TRUE(Points(manager->GetLangData(9), "abcdefghi").empty());
        EXPECT_TRUE(TakeMessages().empty());  // no 27 without a file
    }
    std::string wrong = SmallFile();
    // Overwrites the first byte of the magic number at the start of the file, which is what the
    // version check goes by.
    wrong[0] = 0;
    Write(wrong);
    {
        auto manager = Open();
        EXPECT_FALSE(manager->Loaded());
        const auto messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find("wrong version"), std::string::npos);
        EXPECT_TRUE(Points(manager->GetLangData(9), "abcdefghi").empty());
    }

    // Damage: each case patches the good file; none may crash or give data.
    const std::string good = SmallFile();
    // Takes the bytes by value, so the good file stays intact for the next case. The value is
    // written low byte first, as the format stores its numbers.
    auto patch32 = [](std::string bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The file ends with a 4-byte directory length, and before it stand entries of 12 bytes:
    // language, offset and size. Two entries make 24 bytes, so dirAt is the English entry, its
    // offset is at dirAt + 4 and its size at dirAt + 8.
    const std::size_t dirAt = good.size() - 4 - 24;  // two entries
    struct Case {
        const char* what;
        std::string bytes;
        // Whether the file as a whole still opens. A bad offset or size in one entry leaves the
        // file loaded and shows only when that language is asked for, while a bad directory stops
        // the file at once.
        bool loads;
    } cases[] = {
        {"directory larger than the file", patch32(good, good.size() - 4, 0x7FFFFFF0u), false},
        {"block offset past the file", patch32(good, dirAt + 4, 0x7FFFFFF0u), true},
        {"block size past the directory", patch32(good, dirAt + 8, static_cast<std::uint32_t>(good.size())), true},
        {"block offset inside the magic", patch32(good, dirAt + 4, 1), true},
        {"file cut short", good.substr(0, 6), false},
    };
    for (const Case& c : cases) {
        Write(c.bytes);
        auto manager = Open();
        EXPECT_EQ(manager->Loaded(), c.loads) << c.what;
        EXPECT_TRUE(Points(manager->GetLangData(9), "abcdefghi").empty()) << c.what;
        // The messages differ from case to case and are not checked here, but they must not pile
        // up for the check of an empty queue further down.
        TakeMessages();
    }

    // A run started to close again at once leaves even a good file alone, and says nothing.
    Write(good);
    // The parsed command line is program-wide state that the manager consults when it opens, so it
    // has to be reset before the last check.
    ParseCommandLine({u"-sd"}, 1024, 96);
    {
        auto manager = Open();
        EXPECT_FALSE(manager->Loaded());
        EXPECT_TRUE(TakeMessages().empty());
    }
    ResetCommandLine();
    // The same file opens now, which proves that the switch and not the contents kept it closed
    // above.
    EXPECT_TRUE(Open()->Loaded());
}

// A block written by hand: patterns, word text and masks as given.
std::string RawFile(const std::string& words, const std::string& masks) {
    // The block holds the length and text of the patterns, the length and text of the words, a
    // four-byte zero and then the masks. It is compressed as one piece.
    std::string block;
    auto put = [&](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::string patterns = "a1b\r\n";
    put(block, static_cast<std::uint32_t>(patterns.size()));
    block += patterns;
    put(block, static_cast<std::uint32_t>(words.size()));
    block += words;
    put(block, 0);
    block += masks;
    const std::string packed = *ZlibDeflate(block.data(), block.size());
    std::string file;
    put(file, kHyphenationMagic);
    file += packed;
    std::string dir;
    put(dir, 9);
    // The block begins at offset 4, directly behind the magic number.
    put(dir, 4);
    put(dir, static_cast<std::uint32_t>(packed.size()));
    file += dir;
    // The directory length counts bytes: one entry of three 4-byte numbers is 12.
    put(file, 12);
    return file;
}

TEST_F(HyphFile, FrontCodingOrMasksThatDoNotAddUpLeaveTheLanguageEmpty) {
    struct Case {
        const char* what;
        // A digit at the start of a word says how many letters to repeat from the previous one, so
        // "3xyz" after "abcdef" is "abcxyz". The masks 08, 04 and 00 then mean a break after 3, a
        // break after 2 and none. '+' lies 5 below '0' and would give a count of -5. In the last
        // case the words need 1 + 2 mask bytes, but only 2 are there. The mask strings state their
        // length because a zero byte would end them early.
        std::string words, masks;
        bool data;
    } cases[] = {
        {"well formed", "abcdef\r\n3xyz\nqq\n", std::string("\x08\x04\x00", 3), true},
        {"repeat count above the previous word", "abc\r\n5xyz\r\n", std::string("\x02\x02", 2), false},
        {"repeat count below zero", "abc\r\n+xyz\r\n", std::string("\x02\x02", 2), false},
        {"mask area runs out", "abc\r\nabcdefghijk\r\n", std::string("\x02\x02", 2), false},
    };
    for (const Case& c : cases) {
        Write(RawFile(c.words, c.masks));
        auto manager = Open();
        TLangHyphData& data = manager->GetLangData(9);
        EXPECT_EQ(data.HasData, c.data) << c.what;
        if (c.data) {
            EXPECT_EQ(Points(data, "abcxyz"), (std::vector<int>{2})) << c.what;
            EXPECT_EQ(Points(data, "abcdef"), (std::vector<int>{3})) << c.what;
        } else {
            // The patterns are well formed in every case, but they must go too: a language is
            // either read whole or left empty.
            EXPECT_TRUE(data.Words.empty() && data.Patterns.empty()) << c.what;
        }
    }
}

TEST(Hyphenation, RulesLeaveShortWordsAndSplitEnglishPrefixesFirst) {
    struct Case {
        LANGID language;
        // Words that are too short come back as given, capital included ("Tee"), while divided
        // words come back in lower case ("fen-ster"). The English prefixes stay whole, as in
        // "over-lay".
        const char* word;
        const char* result;
    } cases[] = {
        {9, "the", "the"},
        {9, "cat", "cat"},
        {7, "Tee", "Tee"},
        {9, "microscope", "mi-cro-scope"},
        {9, "Microphones", "mi-cro-pho-nes"},
        {9, "computer", "com-pu-ter"},
        {9, "overlay", "over-lay"},
        {10, "pastel", "pas-tel"},
        {10, "hermano", "her-mano"}  /* no break before the last two */,
        {7, "Fenster", "fen-ster"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleHyphenate(c.word, c.language), c.result) << c.word;
    // Without data a language gets nothing from the rules alone.
    TLangHyphData none(9);
    // The rules alone would divide this word in three, so the empty result shows that they are not
    // used for a language without data.
    EXPECT_TRUE(Points(none, "microscope").empty());
}

TEST(Hyphenation, CustomWordsWinOverTheDataAndNormalise) {
    TLangHyphData data(9);
    data.HasData = true;
    // 0x08 has bit 3 set, which is a break after three letters: "dra-ught".
    data.Words = {{"draught", 0x08}};
    data.Patterns = {"a1b"};
    // The patterns were assigned directly and not read from a file, so their index is built by
    // hand before the first lookup.
    data.IndexPatterns();
    EXPECT_EQ(Points(data, "draught"), (std::vector<int>{3}));
    data.SetCustomPatterns({"com-bi-na-tion", "Draught"});
    // A custom word without hyphens means no break at all, and it overrides the break after 3
    // letters that the data gives.
    EXPECT_TRUE(Points(data, "DRAUGHT").empty());
    EXPECT_EQ(Points(data, "Combination"), (std::vector<int>{3, 5, 7}));
    // Lookup uses a second list without hyphens and in lower case, in the same order as the
    // patterns.
    EXPECT_EQ(data.CustomWords, (std::vector<std::string>{"combination", "draught"}));

    EXPECT_EQ(NormalizeHyphenationPattern(u" com--bi-na-tion- "), u"com-bi-na-tion");
    // A run of hyphens counts as one, and hyphens at either end are dropped.
    EXPECT_EQ(NormalizeHyphenationPattern(u"--a---b--"), u"a-b");
}

TEST_F(HyphFile, CustomWordsRoundTripThroughTheSettingsAsUtf8) {
    Write(SmallFile());
    // The setting's name is the language number and "||" separates the words. The literal is split
    // before the "e" because the compiler would otherwise read it as another digit of the hex
    // escape.
    settings_.values["Hyphenation"]["7"] = "Stra\xC3\x9F" "e||ab-c-de";  // UTF-8 ß
    auto manager = Open();
    TLangHyphData& german = manager->GetLangData(7);
    ASSERT_EQ(german.CustomPatterns.size(), 2u);
    // The list is sorted on loading, so this word has moved behind "ab-c-de".
    EXPECT_EQ(german.CustomPatterns[1], "Stra\xDF" "e");  // code page 1252 in memory
    // The file has no German block, yet custom words still give their breaks.
    EXPECT_EQ(Points(german, "abcde"), (std::vector<int>{2, 3}));
    manager->GetLangData(9).SetCustomPatterns({"com-bi-na-tion", "draught"});

    MemorySettings written;
    manager->SaveCustomWords(written);
    EXPECT_EQ(written.values["Hyphenation"]["9"], "com-bi-na-tion||draught");
    EXPECT_EQ(written.values["Hyphenation"]["7"], "ab-c-de||Stra\xC3\x9F" "e");
    // French was never asked for and has no custom words, so nothing is written under its number.
    EXPECT_EQ(written.values["Hyphenation"].count("12"), 0u);

    // A language only named in the settings is loaded to be written again, without messages.
    TakeMessages();
    // Nobody asks the second manager for language 10 before saving. If saving wrote only the
    // languages already in use, the user's words for it would be lost.
    settings_.values["Hyphenation"]["10"] = "ca-sa";
    auto second = Open();
    TakeMessages();
    MemorySettings again;
    second->SaveCustomWords(again);
    EXPECT_EQ(again.values["Hyphenation"]["10"], "ca-sa");
    EXPECT_TRUE(TakeMessages().empty());
}

#ifdef QUILLORA_HYPHENATION_BUILD
// Runs against the built data file with one manager shared by the whole suite, so a language is
// loaded once and not again for each test.
class RealData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the file manager_ stays null, and SetUp then skips each test before its body can
        // use the pointer.
        if (std::filesystem::exists(QUILLORA_HYPHENATION_BUILD))
            manager_ = new THyphManager(Utf8ToWide(QUILLORA_HYPHENATION_BUILD), &settings_);
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
    }
    void SetUp() override {
        if (!manager_)
            GTEST_SKIP() << "no hyphenation data built";
    }
    // Puts a hyphen in front of the letter at each break point, so 3, 5 and 7 turn "combination"
    // into "com-bi-na-tion". The points are walked once alongside the letters and therefore have
    // to be in ascending order.
    static std::string Hyphenate(LANGID language, const std::string& word) {
        std::vector<int> points;
        manager_->GetBreakPoints(language, word, points);
        std::string out;
        for (std::size_t i = 0, p = 0; i < word.size(); ++i) {
            if (p < points.size() && points[p] == static_cast<int>(i)) {
                out += '-';
                ++p;
            }
            out += word[i];
        }
        return out;
    }
    static inline MemorySettings settings_;
    static inline THyphManager* manager_ = nullptr;
};

TEST_F(RealData, EveryShippedLanguageHasPatterns) {
    for (LANGID language : {LANGID(9), LANGID(7), LANGID(12), LANGID(10)}) {
        TLangHyphData& data = manager_->GetLangData(language);
        EXPECT_TRUE(data.HasData) << language;
        EXPECT_GT(data.Patterns.size(), 300u) << language;
        // The built data carries no word list, so its breaks come from patterns and rules and not
        // from stored words.
        EXPECT_TRUE(data.Words.empty()) << language;
        for (const std::string& p : data.Patterns)
            ASSERT_EQ(p.find_first_of("/=, \t"), std::string::npos) << p;
    }
}

TEST_F(RealData, GoldenBreaksPerLanguage) {
    struct Case {
        LANGID language;
        const char* hyphenated;
    } cases[] = {
#include "HyphenationGolden.inc"
    };
    for (const Case& c : cases) {
        // The golden list is UTF-8, but the manager works in code page 1252. There each letter is
        // one byte, so break points count letters.
        const std::string hyphenated = WideToAnsiCP(Utf8ToWide(c.hyphenated), 1252);
        std::string plain;
        for (char ch : hyphenated)
            if (ch != '-')
                plain += ch;
        EXPECT_EQ(Hyphenate(c.language, plain), hyphenated) << c.language << " " << c.hyphenated;
    }
}

TEST_F(RealData, AnEnglishCorpusDocumentEndsLinesAtReturnedBreakPoints) {
    testing_support::LayoutFonts fonts;
    layout::HyphenationService* before = layout::GetHyphenationService();
    // Line breaking asks a program-wide service, so the previous one is kept and put back after
    // the lines have been checked.
    layout::SetHyphenationService(manager_);
    // The English prose of a corpus text file, repeated in ever narrower columns so that line ends
    // fall inside words.
    std::ifstream in(std::string(QUILLORA_CORPUS_DIR) + "/txt/made/western-cp1252.txt", std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("English: ", 0) == 0)
            text = line.substr(9);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    ASSERT_FALSE(text.empty());
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\deflang1033\\fs24 ";
    // Twelve copies with right indents from 7000 to 7000 + 150 * 11 = 8650 twips, each column 150
    // twips narrower than the one before.
    for (int p = 0; p < 12; ++p) {
        rtf += "\\pard\\ri" + std::to_string(7000 + 150 * p) + " ";
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            // Bytes from 0x80 up are written as RTF hex escapes, for example \'e9 for 0xE9, and
            // the rest go in as they are.
            rtf += c >= 0x80 ? std::string(hex) : std::string(1, static_cast<char>(c));
        }
        rtf += "\\par ";
    }
    rtf += "}";
    model::TDoc doc(true);
    {
        files::OpenContext open(doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
    }
    doc.autoHyphenation = 1;
    doc.hyphenationZone = 0;
    // The line records read below exist only once the layout has run, and it has to run after the
    // hyphenation settings are in place.
    doc.CompletePagination();
    int hyphenated = 0;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        model::TPar& par = *doc.Paragraph(p);
        // Leaves out the last line of each paragraph, which ends with the paragraph and not at a
        // break.
        for (int i = 0; i + 1 < par.LineCount(); ++i) {
            const layout::TLine& line = *layout::LineAt(par, i);
            if (!(line.Flags & layout::LineFlag::Hyphenated))
                continue;
            ++hyphenated;
            const int end = line.CharOffset + line.CharCount;
            model::TextSpan word;
            // end is the offset just after the line's last character, so end - 1 is sure to lie in
            // the divided word.
            doc.GetWordAt(model::DocPosition{p, end - 1, 0, 0}, word);
            const std::string text(reinterpret_cast<const char*>(par.PlainText().Data()) + word.position.offset,
                                   static_cast<std::size_t>(word.length));
            const LANGID language = doc.GetLanguageAt(p, word.position.offset);
            std::vector<int> points;
            // The word is trimmed in the same way as for line breaking before its points are
            // looked up.
            manager_->GetBreakPoints(language, layout::TrimWordForHyphenation(text, language), points);
            // The points count from the start of the word: if it begins at 40 and the line ends at
            // 43, then 3 must be among them.
            EXPECT_NE(std::find(points.begin(), points.end(), end - word.position.offset), points.end())
                << text << " broken after " << end - word.position.offset;
        }
    }
    layout::SetHyphenationService(before);
    // Guards against a pass in which no line was hyphenated and so nothing was compared.
    EXPECT_GT(hyphenated, 3);
}

TEST_F(RealData, EnglishBreakPointsStayFast) {
    const char* words[] = {"hyphenation", "information", "processing", "beautiful", "understanding",
                           "characteristic", "development", "international", "responsibility", "paragraph"};
    std::vector<int> points;
    // The first request loads the language, so it is made before the clock starts.
    manager_->GetBreakPoints(9, "warm", points);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 2000;
    for (int r = 0; r < kRounds; ++r)
        for (const char* w : words)
            manager_->GetBreakPoints(9, w, points);
    // The average over 2000 rounds of 10 words, so 20000 lookups, in microseconds per word.
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      (kRounds * 10);
    // Only a runaway (patterns read again for each word) fails here; the benchmark holds the target.
    EXPECT_LT(us, 1000.0);
}
#endif

TEST(Hyphenation, ProgramManagerServesLineBreaking) {
    THyphManager& manager = GetHyphManager();
    EXPECT_EQ(layout::GetHyphenationService(), &manager);
    // Compares addresses: both kinds of English must share one object, or custom words set for one
    // would be unknown to the other.
    EXPECT_EQ(&manager.GetLangData(0x0409), &manager.GetLangData(0x0809));
    EXPECT_EQ(manager.GetLangData(0x0407).Language, 0x07);
    // Loading the languages may have queued messages, which should not reach a later test.
    TakeMessages();
}

}  // namespace
