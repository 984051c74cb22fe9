// The language chooser and the keyboard-layout chooser driven by script.
#include "dialogs/ChooseLang.h"

#include <gtest/gtest.h>

#include "../framework/ShownMainForm.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "shell/Languages.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Runs each chooser as a modal dialog whose handler is queued on a driver beforehand. The chooser
// call does not return until the handler has read or changed the form and pressed a button; the
// checks after it look at the result and at the arguments passed by reference. The language tests
// also read the language manager's history, which outlives a test, so the fixture copies it first
// and adds it back afterwards. The layout test uses a fixed source of layouts instead of the
// installed ones.
class ChooseLangTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm();
        history = GetLangManager().History();
    }
    // Adding an id puts it first, so the copy is added from its end: a, b, c goes in as c, b, a,
    // and a is in front again.
    void TearDown() override {
        // The history back as it was.
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            GetLangManager().AddToHistory(*it);
        CloseMainForm();
    }
    // A row carries its language id in the item's object pointer, as an integer and not as an
    // address. Returns -1 when no row has the id.
    static int IndexOf(TListBox& list, int id) {
        for (int i = 0; i < list.Items.Count(); ++i)
            if (reinterpret_cast<std::intptr_t>(list.Items.GetObject(i)) == id)
                return i;
        return -1;
    }
    std::vector<int> history;
};

TEST_F(ChooseLangTest, KeepingThePassedLanguageReturnsFalseButMakesItRecent) {
    // Another language goes in front, so that finding 0x040C there later shows that the chooser
    // moved it.
    GetLangManager().AddToHistory(0x0407);
    DialogDriver driver;
    driver.OnModal("Language", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TChooseLangForm*>(f.Form());
        EXPECT_EQ(form.SelectedLanguage(), 0x040Cu);
        EXPECT_GE(IndexOf(*form.LangLstBx, 1024), 0) << "flag bit 0 lists no proofing";
        f.PressOk();
    });
    std::uint32_t language = 0x040C;
    EXPECT_FALSE(dialogs::ChooseLanguage(language, 1, u"Language", 16000));
    EXPECT_EQ(GetLangManager().History().front(), 0x040C);
    // With flag bit 1 the same choice counts.
    driver.OnModal("Language", [&](FormDriver& f) { f.PressOk(); });
    // The passed and chosen language are still both 0x040C; only the flags differ from the first
    // call.
    EXPECT_TRUE(dialogs::ChooseLanguage(language, 2, u"Language", 16000));
    EXPECT_EQ(language, 0x040Cu);
}

TEST_F(ChooseLangTest, AnUnlistedLanguageIsAppendedAndSelectedAndCancelKeepsTheId) {
    DialogDriver driver;
    driver.OnModal("Language", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TChooseLangForm*>(f.Form());
        EXPECT_EQ(IndexOf(*form.LangLstBx, 1024), -1);
        EXPECT_EQ(form.LangLstBx->GetItemIndex(), form.LangLstBx->Items.Count() - 1);
        EXPECT_EQ(form.SelectedLanguage(), 0x7C7Cu);
        // Moves the selection off the passed language, so that Cancel has a change to discard.
        f.Choose("LangLstBx", 0);
        f.PressCancel();
    });
    std::uint32_t language = 0x7C7C;
    EXPECT_FALSE(dialogs::ChooseLanguage(language, 0, u"Language", 16000));
    EXPECT_EQ(language, 0x7C7Cu);
    // A choice of another language with OK returns it.
    driver.OnModal("Language", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TChooseLangForm*>(f.Form());
        f.Choose("LangLstBx", IndexOf(*form.LangLstBx, 0x0410));
        f.PressOk();
    });
    // After the Cancel the variable still holds 0x7C7C, so 0x0410 counts as a change even without
    // flag bit 1.
    EXPECT_TRUE(dialogs::ChooseLanguage(language, 0, u"Language", 16000));
    EXPECT_EQ(language, 0x0410u);
    EXPECT_EQ(GetLangManager().History().front(), 0x0410);
}

// Three keyboard layouts: US English, German and Russian.
class FixedKeymaps : public TKeymapSource {
public:
    std::vector<HKL> InstalledLayouts() override { return {Layout(0x0409), Layout(0x0407), Layout(0x0419)}; }
    HKL ThreadLayout() override { return Layout(0x0409); }
    // Codes below 128 are their own key number and the rest have no key, whatever the layout.
    int KeyForChar(char16_t c, HKL) override { return c < 128 ? c : -1; }
    char16_t CharForKey(int vk, bool, HKL) override { return static_cast<char16_t>(vk); }
    // The id fills both halves of the handle: 0x0409 gives 0x04090409.
    static HKL Layout(std::uintptr_t id) { return reinterpret_cast<HKL>(id | id << 16); }
};

TEST_F(ChooseLangTest, TheTwoLayoutSidesNeverNameTheSameLayout) {
    FixedKeymaps keymaps;
    // The manager is built on the source, so keymaps is declared first and destroyed last.
    TLayoutManager layouts(keymaps, &GetLangManager());
    layouts.Reload();
    ASSERT_EQ(layouts.Count(), 3);
    DialogDriver driver;
    driver.OnModal("Convert Between Keyboard Layouts", [&](FormDriver& f) {
        EXPECT_EQ(f.Selection("SrcBx"), 0);
        EXPECT_EQ(f.Selection("DestBx"), 2);
        f.Choose("SrcBx", 2);
        EXPECT_EQ(f.Selection("SrcBx"), 2);
        EXPECT_EQ(f.Selection("DestBx"), 0) << "the destination moves to the first other layout";
        // Row 2 is the source at this point, so taking it as destination pushes the source to the
        // first other row, 0.
        f.Choose("DestBx", 2);
        EXPECT_EQ(f.Selection("SrcBx"), 0);
        // Row 1 does not clash with destination 2, so nothing else moves and OK returns 1 and 2.
        f.Choose("SrcBx", 1);
        f.PressOk();
    });
    int source = 0, destination = 2;
    EXPECT_TRUE(dialogs::ChooseKeyLayout(layouts, source, destination));
    EXPECT_EQ(source, 1);
    EXPECT_EQ(destination, 2);
    driver.OnModal("Convert Between Keyboard Layouts", [&](FormDriver& f) {
        f.Choose("SrcBx", 2);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ChooseKeyLayout(layouts, source, destination));
    // Row 2 was chosen before Cancel, yet the source keeps the value from the first run.
    EXPECT_EQ(source, 1);
}

}  // namespace
