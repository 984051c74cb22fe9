// The misspelling marks a whole background pass leaves on real documents, with the built US
// English lexicons, against the marks recorded in data/corpus-marks.txt: the caches the pass keeps
// (known words, lexicon answers, phrase answers) must never change what is marked. Each document
// is checked twice in one manager, the second time with every cache warm from the first and
// from the documents before it.
//
// QUILLORA_WRITE_CORPUS_MARKS=path writes the marks found instead of comparing them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The opening of a text file (up to a line end after 16,000 bytes) as US English RTF, one
// paragraph a line.
std::string TextAsRtf(std::string text) {
    if (const std::size_t end = text.find('\n', 16000); end != std::string::npos) text.resize(end);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deflang1033\\lang1033 ";
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') rtf += "\\par\r\n";
        else if (c == '\\' || c == '{' || c == '}') rtf += std::string("\\") + c;
        else rtf += c;
    }
    return rtf + "\\par}";
}

// An RTF document with its text taken as US English.
std::string EnglishRtf(std::string rtf) {
    const std::size_t at = rtf.find("\\rtf1");
    if (at != std::string::npos) rtf.insert(at + 5, "\\deflang1033");
    return rtf;
}

class SpellingMarksOfCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("corpus-marks-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        for (const char* name : {"english.zlx", "us.zlx"}) {
            const std::filesystem::path built = std::filesystem::path(QUILLORA_SPELLCHECK_BUILD) / name;
            if (!std::filesystem::exists(built)) GTEST_SKIP() << "the build made no English lexicons";
            std::filesystem::copy_file(built, dir_ / name, std::filesystem::copy_options::overwrite_existing);
        }
        std::ofstream(dir_ / "en.qsk", std::ios::binary)
            << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=2\r\nLexicon1=english.zlx\r\nLexicon2=us.zlx\r\n";
        auto manager = std::make_unique<TSpellcheckManager>();
        manager->LoadSpellcheckers(Utf8ToWide(dir_.string()));
        manager->ReportInitError = [](const std::u16string&) {};
        manager->SCFlags = 0x01F0;
        ReplaceSpellcheckManager(std::move(manager));
        InstallApostropheLanguageTest();
        InstallSpellAsYouType();
        SpellAsYouTypeServices services;
        services.shownInWindow = [](model::TDoc&) { return true; };
        SetSpellAsYouTypeServices(services);
    }
    void TearDown() override {
        SetSpellAsYouTypeServices({});
        ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // "paragraph start end word" for every mark a whole pass leaves, in document order.
    static std::string PassMarks(model::TDoc& doc) {
        RestartBackgroundSpellcheck(doc);
        for (int i = 0; i < 100000 && doc.backgroundSpellState == kSpellRunning; ++i) BackgroundSpellcheckTick(doc);
        std::ostringstream out;
        for (int p = 0; p < doc.ParagraphCount(); ++p) {
            model::TPar& par = *doc.Paragraph(p);
            if (!par.proofing) continue;
            for (const model::SpellMark& mark : model::ProofingOf(par).marks) {
                std::string word;
                doc.GetSpanAnsiText(model::TextSpan{model::DocPosition{p, mark.key1, 0, 0}, mark.key2 - mark.key1}, word);
                out << p << ' ' << mark.key1 << ' ' << mark.key2 << ' ' << word << '\n';
            }
        }
        return out.str();
    }

    static std::vector<std::string> MarkedWords(model::TDoc& doc) {
        std::vector<std::string> words;
        std::istringstream marks(PassMarks(doc));
        for (std::string line; std::getline(marks, line);) words.push_back(line.substr(line.rfind(' ') + 1));
        return words;
    }

    std::filesystem::path dir_;
};

// The answers kept for phrases around a misspelt word are dropped when a dictionary changes: a
// phrase added to the user dictionary clears the word at once, wherever it stood before.
TEST_F(SpellingMarksOfCorpus, APhraseAddedToADictionaryClearsTheWordsItHolds) {
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, TextAsRtf("We use zorbly writer daily, but zorbly alone is new.\nA zorbly writer again.\n")));
    EXPECT_EQ(MarkedWords(doc), (std::vector<std::string>{"zorbly", "zorbly", "zorbly"}));
    TSpellchecker* english = SpellcheckManager().GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    ASSERT_TRUE(english->AddToUserDictionary("zorbly writer", -1));
    EXPECT_EQ(MarkedWords(doc), (std::vector<std::string>{"zorbly"}));
}

TEST_F(SpellingMarksOfCorpus, APassMarksWhatWasRecordedWithCachesColdOrWarm) {
    const std::filesystem::path corpus = QUILLORA_CORPUS_DIR;
    struct Document {
        const char* path;
        bool rtf;
    } documents[] = {
        {"wri/poi/MSWriteOld.wri.ref.txt", false},
        {"txt/made/western-cp1252.txt", false},
        {"txt/made/specials-cp1252.txt", false},
        {"rtf/pandoc/table_error_codes.rtf", true},
        {"rtf/pandoc/list_complex.rtf", true},
        {"rtf/rtfparserkit/testSpecialChars.rtf", true},
    };
    std::string found;
    for (const Document& document : documents) {
        const std::string bytes = ReadWhole(corpus / document.path);
        ASSERT_FALSE(bytes.empty()) << document.path;
        const std::string rtf = document.rtf ? EnglishRtf(bytes) : TextAsRtf(bytes);
        std::string cold;
        for (int round = 0; round < 2; ++round) {
            model::TDoc doc(true);
            ASSERT_TRUE(flow_testing::LoadRtf(doc, rtf)) << document.path;
            const std::string marks = PassMarks(doc);
            if (round == 0) cold = marks;
            else EXPECT_EQ(marks, cold) << document.path << ": the warm caches changed the marks";
        }
        found += std::string("# ") + document.path + "\n" + cold;
    }
    if (const char* write = std::getenv("QUILLORA_WRITE_CORPUS_MARKS"); write && *write) {
        std::ofstream(write, std::ios::binary) << found;
        return;
    }
    const std::filesystem::path recorded = std::filesystem::path(__FILE__).parent_path() / "data" / "corpus-marks.txt";
    EXPECT_EQ(found, ReadWhole(recorded));
}

}  // namespace
