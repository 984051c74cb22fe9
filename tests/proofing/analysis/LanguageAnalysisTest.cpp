#include "proofing/analysis/LanguageAnalysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../files/FileFlowTestSupport.h"
#include "editing/DocSettingsOperations.h"
#include "editing/Formatting.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/LanguageMark.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "platform/Threads.h"
#include "platform/User.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;

TEST(ChooseDocumentLanguage, TheFewestMisspellingsWinOnlyWhenClearlyFewer) {
    const std::vector<DWORD> languages = {1033, 1036, 1031};
    struct Row {
        int own;
        std::vector<int> totals;
        DWORD user;
        int characters;
        int winner;
    } rows[] = {
        {40, {40, 2, 30}, 1033, 1000, 1},   // French: far fewer than the document's 40
        {40, {40, 30, 31}, 1033, 10000, -1}, // 30 is not more than 10 below 40
        {100, {95, 91, 99}, 1033, 10000, -1}, // 91 is not below 90 % of 100
        {40, {40, 2, 30}, 1033, 100, -1},   // 2 is not below 100 / 70 characters
        {40, {2, 2, 30}, 1036, 1000, 1},    // equal: the user's language
        {40, {2, 2, 30}, 1031, 1000, 0},    // equal, neither the user's: the first
        {40, {-1, -1, 5}, 1033, 1000, 2},   // spellcheckers that did not load never win
        {40, {-1}, 1033, 1000, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChooseDocumentLanguage(row.own, row.totals, languages, row.user, row.characters), row.winner)
            << row.own << " " << row.totals[0];
}

// An English and a French word list, spelling as you type over documents read from RTF that
// count as shown, a clock and a quiet time the test moves, and a question answered by the test.
class LanguageAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("language-analysis-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "en.txt", std::ios::binary) << "the\r\ndog\r\nran\r\nhome\r\nand\r\ncat\r\n";
        std::ofstream(dir_ / "en.qsk", std::ios::binary)
            << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.txt\r\n";
        std::ofstream(dir_ / "fr.txt", std::ios::binary)
            << "le\r\nchien\r\ncourt\r\nvite\r\net\r\nchat\r\ndort\r\nbien\r\nmaison\r\nla\r\n";
        std::ofstream(dir_ / "fr.qsk", std::ios::binary)
            << "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.txt\r\n";
        auto manager = std::make_unique<TSpellcheckManager>();
        manager->LoadSpellcheckers(Utf8ToWide(dir_.string()));
        manager->ReportInitError = [](const std::u16string&) {};
        ReplaceSpellcheckManager(std::move(manager));
        InstallApostropheLanguageTest();
        InstallSpellAsYouType();
        editing::InstallFormatting();
        editing::InstallDefaultLanguage();
        SpellAsYouTypeServices services;
        services.shownInWindow = [](model::TDoc&) { return true; };
        services.now = [this] { return now_; };
        services.userQuietMs = [this] { return quiet_; };
        SetSpellAsYouTypeServices(services);
        SetLanguageQuestion([this](model::TDoc&, DWORD language) {
            asked_.push_back(language);
            return answer_;
        });
    }
    void TearDown() override {
        SetLanguageQuestion(nullptr);
        SetSpellAsYouTypeServices({});
        ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // French text marked English, with a part marked as not proofed.
    void LoadFrench(model::TDoc& doc, int sentences) {
        std::string body;
        for (int i = 0; i < sentences; ++i)
            body += "le chien court vite et le chat dort bien\\par ";
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\lang1033 " + body +
                                                   "{\\lang1024 xyzzy plugh}\\par}"));
    }

    // Timer ticks with the clock moved on by 6 s each, until the question was asked or the
    // request is gone.
    void RunAnalysis(model::TDoc& doc, int ticks = 400) {
        for (int i = 0; i < ticks; ++i) {
            now_ += 6000;
            BackgroundSpellcheckTick(doc);
            if (!LanguageAnalysisRequested(doc) && doc.backgroundSpellState != kSpellRunning && i > 0)
                return;
        }
    }

    std::filesystem::path dir_;
    std::uint64_t now_ = 1000;
    std::uint64_t quiet_ = 60000;
    bool answer_ = true;
    std::vector<DWORD> asked_;
};

TEST_F(LanguageAnalysis, FrenchMarkedEnglishIsProposedFrenchAndYesChangesItInOneStep) {
    model::TDoc doc(false);
    LoadFrench(doc, 5);
    RunAnalysis(doc);
    ASSERT_EQ(asked_, std::vector<DWORD>{1036});
    EXPECT_TRUE(model::LanguageChanged(doc));  // settled: not asked again
    EXPECT_EQ(doc.defaultLanguage, 1036);
    EXPECT_EQ(doc.GetLanguageAt(0, 3), 1036);
    EXPECT_EQ(doc.GetLanguageAt(2, 3), 1036);
    EXPECT_EQ(doc.GetLanguageAt(5, 2), kNoProofingLanguage);  // no proofing keeps its mark
    // One undo takes the whole change back.
    doc.Undo(false);
    EXPECT_EQ(doc.GetLanguageAt(0, 3), 1033);
    EXPECT_NE(doc.defaultLanguage, 1036);

    // Once settled, another pass asks nothing.
    asked_.clear();
    RestartBackgroundSpellcheck(doc);
    RunAnalysis(doc);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(LanguageAnalysis, NoAnalysisWithoutEnoughMisspellingsSpellcheckersOrQuiet) {
    {
        // One sentence: 9 misspellings, under 10.
        model::TDoc doc(false);
        LoadFrench(doc, 1);
        RunAnalysis(doc);
        EXPECT_EQ(doc.backgroundSpellState, kSpellMisspellings);
        EXPECT_TRUE(asked_.empty());
    }
    {
        // The user never quiet for 5 s: the analysis waits.
        quiet_ = 100;
        model::TDoc doc(false);
        LoadFrench(doc, 5);
        RunAnalysis(doc, 50);
        EXPECT_TRUE(LanguageAnalysisRequested(doc));
        EXPECT_TRUE(asked_.empty());
        quiet_ = 60000;
        RunAnalysis(doc);
        EXPECT_EQ(asked_.size(), 1u);
    }
    {
        // A key typed just before the question would show waits in the queue: the question
        // waits for it to reach the document.
        asked_.clear();
        model::TDoc doc(false);
        LoadFrench(doc, 5);
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, 'A', 1));
        RunAnalysis(doc, 100);
        EXPECT_TRUE(LanguageAnalysisRequested(doc));
        EXPECT_TRUE(asked_.empty());
        MSG key;
        ASSERT_TRUE(PeekMessageW(&key, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
        RunAnalysis(doc);
        EXPECT_EQ(asked_.size(), 1u);
    }
    {
        // No answers "No": the document keeps its languages but is settled.
        asked_.clear();
        answer_ = false;
        model::TDoc doc(false);
        LoadFrench(doc, 5);
        RunAnalysis(doc);
        EXPECT_EQ(asked_.size(), 1u);
        EXPECT_EQ(doc.GetLanguageAt(0, 3), 1033);
        EXPECT_TRUE(model::LanguageChanged(doc));
    }
    {
        // With one spellchecker a pass ending in misspellings never asks.
        asked_.clear();
        std::filesystem::remove(dir_ / "fr.qsk");
        auto manager = std::make_unique<TSpellcheckManager>();
        manager->LoadSpellcheckers(Utf8ToWide(dir_.string()));
        ReplaceSpellcheckManager(std::move(manager));
        model::TDoc doc(false);
        LoadFrench(doc, 5);
        RunAnalysis(doc);
        EXPECT_EQ(doc.backgroundSpellState, kSpellMisspellings);
        EXPECT_FALSE(LanguageAnalysisRequested(doc));
        EXPECT_TRUE(asked_.empty());
    }
}

}  // namespace
