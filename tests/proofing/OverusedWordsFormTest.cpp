// The Overused Words window driven as a user would: the repetition search with its message,
// Always Ignore, the frequency list with its occurrences, and the overlong sentences.
#include "proofing/OverusedWords.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../files/FileFlowTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "docwindow/ActiveDocument.h"
#include "framework/BaseForms.h"
#include "framework/ComCtrls.h"
#include "framework/Menus.h"
#include "framework/NumEdits.h"
#include "framework/Panels.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "proofing/OverusedWordsData.h"
#include "shell/Options.h"
#include "shell/StartUp.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;
namespace fs = std::filesystem;

class OverusedWordsFormTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        RegisterStdControls();
        RegisterComControls();
        RegisterMenuClasses();
        RegisterPanelClasses();
        RegisterFormClasses();
        RegisterNumEdits();
        ShowMainForm();
        folder = fs::path(::testing::TempDir()) / ("overused-form-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetOverusedWordsCacheFolder(Utf8ToWide(folder.string()));
        FreeOverusedWordsData();
        saved[0] = Options().OWFlags;
        saved[1] = Options().OWMinDistance;
        saved[2] = Options().OWSentSize;
        Options().OWFlags = 91;
        Options().OWMinDistance = 15;
        Options().OWSentSize = 25;
        Options().OWCustomDataRead = false;
        savedData = Options().OWCustomData;
        StartingUp = false;
    }
    void TearDown() override {
        FreeOverusedWordsForm();
        docwindow::SetActiveDocument(nullptr);
        FreeOverusedWordsData();
        SetOverusedWordsCacheFolder(u"");
        fs::remove_all(folder);
        Options().OWFlags = saved[0];
        Options().OWMinDistance = saved[1];
        Options().OWSentSize = saved[2];
        Options().OWCustomData = savedData;
        CloseMainForm();
    }
    void Load(const std::string& body) {
        doc = std::make_unique<model::TDoc>(true);
        ASSERT_TRUE(flow_testing::LoadRtf(*doc, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 " + body + "}"));
        doc->SetSelection(0, 0, 0, 0, 0);
        doc->cursor = model::DocPosition{0, 0, 0, 0};
        docwindow::SetActiveDocument(doc.get());
    }
    TOverusedWordsForm& Shown(int page) {
        ShowOverusedWordsWindow();
        TOverusedWordsForm& form = ShowOverusedWords();
        form.SelectPage(page);
        gui.RunUntilIdle();
        return form;
    }

    fs::path folder;
    std::unique_ptr<model::TDoc> doc;
    std::int32_t saved[3] = {};
    std::vector<std::uint8_t> savedData;
};

TEST_F(OverusedWordsFormTest, RepetitionsAreSelectedAndCanBeIgnored) {
    Load("A dog dog barked. Then one cat cat hissed.\\par");
    TOverusedWordsForm& form = Shown(0);
    form.MinDistUpDnEdt->SetValue(1);
    FormDriver f(&form);
    DialogDriver driver;
    f.Click("NextBtn");
    ASSERT_EQ(doc->selection->Count(), 2);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 2);
    EXPECT_TRUE(form.IgnoreBtn->Enabled);
    // "dog,dog" is ignored from now on: the next search finds the cats.
    f.Click("IgnoreBtn");
    EXPECT_TRUE(GetOverusedWordsData(9).IgnoredPairs.Contains("dog,dog"));
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    f.Click("NextBtn");
    ASSERT_EQ(doc->selection->Count(), 2);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 27);
    driver.AnswerMessageDialogs({1});
    f.Click("NextBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("No word repetitions."), std::string::npos);
}

TEST_F(OverusedWordsFormTest, FrequenciesListTheWordsAndSelectTheirOccurrences) {
    Load("dog cat dog bird dog cat\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    ASSERT_GE(form.WordLstBx->Items.Count(), 3);
    EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(0)), "dog   (3)");
    EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(1)), "cat   (2)");
    FormDriver f(&form);
    f.Click("SelAllBtn");
    EXPECT_EQ(doc->selection->Count(), 3);
    f.Click("NextOccurBtn");
    EXPECT_EQ(doc->selection->Count(), 1);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 8);
}

TEST_F(OverusedWordsFormTest, AnUnwantedPhraseSaidOnceLeavesTheListWithItsMark) {
    GetOverusedWordsData(9).UnwantedWords.Add("big dog");
    Load("A big dog ran home. A cat sat.\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    // Unwanted entries stand first (flag 8 of the defaults).
    ASSERT_GE(form.WordLstBx->Items.Count(), 1);
    EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(0)), "big dog   (1)  \u2013 unwanted");
    form.WordLstBx->SetItemIndex(0);
    form.UpdateControls();
    EXPECT_TRUE(form.RmvFromUnwantedBtn->Enabled);
    EXPECT_FALSE(form.AddToUnwantedBtn->Enabled);
    FormDriver f(&form);
    f.Click("RmvFromUnwantedBtn");
    EXPECT_FALSE(GetOverusedWordsData(9).UnwantedWords.Contains("big dog"));
    for (int i = 0; i < form.WordLstBx->Items.Count(); ++i)
        EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(i)).find("big dog"), std::string::npos);
    // The editor's list replaces the unwanted words and the document counts again.
    SetOverusedListEditor([](const std::u16string&, const std::u16string&, TStrings& lines) {
        lines.Clear();
        lines.AddWide(u" cat ");
        return true;
    });
    f.Click("UnwantedBtn");
    SetOverusedListEditor(nullptr);
    EXPECT_EQ(GetOverusedWordsData(9).UnwantedWords.items, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(0)), "cat   (1)  \u2013 unwanted");

    // "+" marks the highlighted word, which then stands first.
    form.WordLstBx->SetItemIndex(form.WordLstBx->Items.Count() - 1);
    f.Click("AddToUnwantedBtn");
    EXPECT_NE(WideToUtf8(form.WordLstBx->Items.GetWide(0)).find("unwanted"), std::string::npos);
}

TEST_F(OverusedWordsFormTest, CustomGroupsAreEditedAsSoundLines) {
    EXPECT_EQ(NormalizeGroupLines({" close , closing,, ", "lonely", "bad,worse, worst"}, false),
              (std::vector<std::string>{"close,closing", "bad,worse,worst"}));
    EXPECT_EQ(NormalizeGroupLines({"a, b", "a,b,c", "x"}, true), (std::vector<std::string>{"a,b"}));

    Load("The colour and the colours.\\par");
    TOverusedWordsForm& form = Shown(0);
    std::u16string caption;
    SetOverusedListEditor([&](const std::u16string& title, const std::u16string&, TStrings& lines) {
        caption = title;
        lines.Clear();
        lines.AddWide(u"shade , tint");
        return true;
    });
    FormDriver f(&form);
    f.Click("HomophoneBtn");
    SetOverusedListEditor(nullptr);
    EXPECT_EQ(caption.substr(0, 12), u"Homophones: ");
    TOverusedWords_LangData& english = GetOverusedWordsData(9);
    EXPECT_EQ(english.CustomHomophones, (std::vector<std::string>{"shade,tint"}));
    EXPECT_TRUE(english.InSameGroup("shade", "tint", english.CustomHomophoneIndex));
    EXPECT_FALSE(Options().OWCustomData.empty());
}

TEST_F(OverusedWordsFormTest, OverlongSentencesAreFoundFromTheirPage) {
    Load("Short one. This one has six words now. End.\\par");
    TOverusedWordsForm& form = Shown(2);
    form.SentSizeEdt->SetValue(6);
    FormDriver f(&form);
    DialogDriver driver;
    f.Click("SentNextBtn");
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 11);
    EXPECT_EQ(Options().OWSentSize, 6);
    driver.AnswerMessageDialogs({1});
    f.Click("SentNextBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("No overlong sentences."), std::string::npos);
}

}  // namespace
