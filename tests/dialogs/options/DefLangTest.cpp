// The Default Language dialog: the document's default language changed as one undoable step,
// a chosen language entered among the recently used ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "../DialogWorld.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/options/DefLangFrm.h"
#include "editing/DocSettingsOperations.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "shell/Languages.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class DefLangTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallDefaultLanguage();
    }
};

int IndexOf(TComboBox* box, std::uint16_t language) {
    for (int i = 0; i < box->Items.Count(); ++i)
        if (reinterpret_cast<std::intptr_t>(box->Items.GetObject(i)) == language)
            return i;
    return -1;
}

TEST_F(DefLangTest, ClearingTheBoxRemovesTheLanguageAsOneUndoableStep) {
    model::TDoc& doc = OpenCorpusDocument();
    doc.defaultLanguage = 0x0407;
    DialogDriver driver;
    driver.OnModal("Default Language", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("ChkBx"));
        EXPECT_TRUE(f.IsEnabled("CmbBx"));
        auto* box = f.FindAs<TComboBox>("CmbBx");
        EXPECT_EQ(box->GetItemIndex(), IndexOf(box, 0x0407));
        f.SetChecked("ChkBx", false);
        EXPECT_FALSE(f.IsEnabled("CmbBx"));
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowDefaultLanguageDialog(doc));
    EXPECT_EQ(doc.defaultLanguage, 0);
    doc.Undo(true);
    EXPECT_EQ(doc.defaultLanguage, 0x0407);
}

TEST_F(DefLangTest, AChosenLanguageIsAppliedAndRememberedCancelChangesNothing) {
    model::TDoc& doc = OpenCorpusDocument();
    doc.defaultLanguage = 0;
    DialogDriver driver;
    driver.OnModal("Default Language", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsChecked("ChkBx"));
        EXPECT_FALSE(f.IsEnabled("CmbBx"));
        f.SetChecked("ChkBx", true);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowDefaultLanguageDialog(doc));
    EXPECT_EQ(doc.defaultLanguage, 0);

    driver.OnModal("Default Language", [&](FormDriver& f) {
        f.SetChecked("ChkBx", true);
        auto* box = f.FindAs<TComboBox>("CmbBx");
        const int french = IndexOf(box, 0x040C);
        ASSERT_GE(french, 0);
        f.Choose("CmbBx", french);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowDefaultLanguageDialog(doc));
    EXPECT_EQ(doc.defaultLanguage, 0x040C);
    const std::vector<int>& history = GetLangManager().History();
    EXPECT_NE(std::find(history.begin(), history.end(), 0x040C), history.end());
}


// The combo box draws its languages with the installed spellchecker mark, as the language
// chooser does.
TEST_F(DefLangTest, TheLanguagesAreDrawnWithTheSpellcheckerMark) {
    struct CountingGlyphs : TLanguageItemGlyphs {
        bool HasSpellchecker(int) override { return true; }
        int DrawSpellcheckerMark(TCanvas&, int, int) override {
            ++marks;
            return 10;
        }
        int marks = 0;
    } glyphs;
    dialogs::SetLanguageItemGlyphs(&glyphs);
    model::TDoc& doc = OpenCorpusDocument();
    doc.defaultLanguage = 0x0407;
    DialogDriver driver;
    driver.OnModal("Default Language", [&](FormDriver& f) {
        auto* box = f.FindAs<TComboBox>("CmbBx");
        box->Invalidate();
        UpdateWindow(box->Handle());
        EXPECT_GT(glyphs.marks, 0);
        f.PressCancel();
    });
    dialogs::ShowDefaultLanguageDialog(doc);
    dialogs::SetLanguageItemGlyphs(nullptr);
}

}  // namespace
