// Spellcheckers & Dictionaries over a spellcheck folder of its own holding the system's en_US
// hunspell files: user dictionaries removed and brought back by Cancel (of this dialog or of the
// Options dialog around it), new and added dictionaries, and what an uninstall deletes.
#include "dialogs/SpellcheckEdit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DialogWorld.h"
#include "dialogs/options/OptEdFrm.h"
#include "framework/controls/CheckLists.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogDriver;
using testing_support::FormDriver;
using testing_support::PlatformDialogDriver;

// Doubles as the switch for the fixture: without this file SetUp skips the test, and TearDown
// leaves alone what SetUp never installed. The .aff file is taken from the same directory.
constexpr char kHunspellDic[] = "/usr/share/hunspell/en_US.dic";

class SpellcheckEditTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        // GTEST_SKIP returns from SetUp here, but gtest still calls TearDown, which therefore
        // repeats this check.
        if (!fs::exists(kHunspellDic))
            GTEST_SKIP() << "no en_US dictionary";
        root = spell.Path();
        fs::copy_file(kHunspellDic, root / "en_US.dic");
        fs::copy_file("/usr/share/hunspell/en_US.aff", root / "en_US.aff");
        Describe("en.qsk", "My Dictionary 1.tlx");
        Describe("en2.qsk", "");
        std::ofstream(root / "My Dictionary 1.tlx") << "quillora\n";
        // The folder is handed out with a trailing slash, unlike Folder(), and the refusal message
        // expected further down ends in that slash.
        services.folder = [this] { return Utf8ToWide(root.string()) + u"/"; };
        services.reload = [this](proofing::TSpellcheckManager& manager) { manager.LoadSpellcheckers(Folder()); };
        // The address of a fixture member is installed, and its lambdas capture this, so TearDown
        // has to withdraw it before the fixture is destroyed.
        dialogs::SetSpellcheckFileServices(&services);
        auto manager = std::make_unique<proofing::TSpellcheckManager>();
        // An empty handler drops the reports of spellcheckers that fail to start.
        manager->ReportInitError = [](const std::u16string&) {};
        manager->LoadSpellcheckers(Folder());
        proofing::ReplaceSpellcheckManager(std::move(manager));
        // Taken after the base SetUp, so TearDown puts back the options the test body started
        // with.
        kept = Options();
    }
    void TearDown() override {
        // After a skipped SetUp kept still holds its initial value, and copying it back would
        // overwrite options that were never saved.
        if (fs::exists(kHunspellDic)) {
            Options() = kept;
            // The backup and the manager go while the file services are still installed; the
            // services are withdrawn last.
            dialogs::DropSpellcheckBackup();
            proofing::ReplaceSpellcheckManager(nullptr);
            dialogs::SetSpellcheckFileServices(nullptr);
        }
        DialogWorld::TearDown();
    }
    std::u16string Folder() const { return Utf8ToWide(root.string()); }
    // Writes a minimal hunspell description. Binary mode keeps the \r\n line ends as written on
    // every platform. An empty userDictionary leaves the whole [Editable Lexicons] section out
    // instead of writing a count of zero.
    void Describe(const std::string& name, const std::string& userDictionary) {
        std::ofstream out(root / name, std::ios::binary);
        out << "[General]\r\nLanguage=1033\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en_US.dic\r\n";
        if (!userDictionary.empty())
            out << "[Editable Lexicons]\r\nCount=1\r\nLexicon1=" << userDictionary << "\r\n";
    }
    // The spellchecker of the description, or null.
    proofing::TSpellchecker* Find(const char* name) {
        // Compares the end of the name, so a full path matches as well, and "en.qsk" does not
        // match "en2.qsk". The first hit wins.
        for (auto& s : proofing::SpellcheckManager().Spellcheckers)
            if (WideToUtf8(s->FileName).ends_with(name))
                return s.get();
        return nullptr;
    }
    // The index in the manager's list serves as the row in SystemLstBx, so it relies on both
    // having the same order. Ask again after an uninstall, because the rows behind the removed one
    // move up.
    int Row(const char* name) {
        auto& list = proofing::SpellcheckManager().Spellcheckers;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (WideToUtf8(list[i]->FileName).ends_with(name))
                return static_cast<int>(i);
        return -1;
    }
    // Gives bare file names in slot order, loading the description first if nobody has yet. An
    // unknown spellchecker gives an empty list, just like one without user dictionaries, so check
    // with Find where the difference matters.
    std::vector<std::string> UserDictionaries(const char* name) {
        std::vector<std::string> names;
        if (proofing::TSpellchecker* s = Find(name)) {
            if (!s->DescriptionLoaded)
                s->LoadDescription();
            for (const proofing::TLexiconSlot& slot : s->EditableLexicons)
                names.push_back(fs::path(WideToUtf8(slot.Path)).filename().string());
        }
        return names;
    }
    // Expects en.qsk to have exactly one user dictionary, as SetUp leaves it: after one removal
    // the list must be empty.
    void RemoveFirstUserDictionary(FormDriver& f) {
        f.Choose("SystemLstBx", Row("en.qsk"));
        f.Choose("UsrLexLstBx", 0);
        f.Click("RmvUsrLexBtn");
        EXPECT_EQ(static_cast<dialogs::TSpellcheckEditForm*>(f.Form())->UsrLexLstBx->Items.Count(), 0);
    }

    // Two separate folders: spell is the spellcheck folder the services report, elsewhere stands
    // for any place outside it.
    testing_support::TempFolder spell, elsewhere;
    fs::path root;
    dialogs::SpellcheckFileServices services;
    DialogDriver driver;
    TOptions kept{0};
};

TEST_F(SpellcheckEditTest, CancelBringsARemovedUserDictionaryBack) {
    driver.OnModal("Spellcheckers & Dictionaries", [&](FormDriver& f) {
        // The main dictionary is listed by its bare name, without the folder.
        EXPECT_EQ(static_cast<dialogs::TSpellcheckEditForm*>(f.Form())->MainLexLstBx->Items.GetWide(0), u"en_US.dic");
        RemoveFirstUserDictionary(f);
        f.PressCancel();
    });
    dialogs::ShowSpellcheckersDialog();
    // Asks the manager after the dialog has closed, so this checks the live spellchecker and not
    // what the list box showed.
    EXPECT_EQ(UserDictionaries("en.qsk"), std::vector<std::string>{"My Dictionary 1.tlx"});
    dialogs::DropSpellcheckBackup();
}

TEST_F(SpellcheckEditTest, CancelOfOptionsPutsBackAllItsLiveChanges) {
    // Known starting values, so that the checks after Cancel compare with something fixed whatever
    // the options held before.
    Options().FontSizes = DefaultFontSizes();
    Options().OptMsgs.assign(kOptMsgsSize, 0);
    Options().Colors2.clear();
    // The three inner dialogs are scripted before the Options script that opens them. All three
    // end with OK, so nothing but the outer Cancel can undo their changes.
    driver.OnModal("Spellcheckers & Dictionaries", [&](FormDriver& f) {
        RemoveFirstUserDictionary(f);
        f.PressOk();
    });
    driver.OnModal("Font Sizes", [](FormDriver& f) {
        f.Click("DelBtn");
        f.PressOk();
    });
    driver.OnModal("Optional Messages", [](FormDriver& f) {
        f.FindAs<TCheckListBox>("ChkLstBx")->SetChecked(0, clUnchecked);
        // The handler is called by hand after SetChecked so that the form reacts as it would to a
        // user's click.
        f.FindAs<TCheckListBox>("ChkLstBx")->OnClickCheck(nullptr);
        f.PressOk();
    });
    driver.OnModal("Options", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TOptionsEditorForm*>(f.Form());
        f.Click("SCSysBtn");
        // The removal is already live once the inner dialog has closed with OK, while Options is
        // still open. The checks after the other inner dialogs show the same for their settings.
        EXPECT_TRUE(UserDictionaries("en.qsk").empty());
        form.ShowPage(dialogs::kGeneralPage);
        f.Click("FntSizesBtn");
        EXPECT_EQ(Options().FontSizes.size(), 15u);
        f.Click("OptMsgBtn");
        EXPECT_NE(Options().OptMsgs[0], 0);
        form.ShowPage(dialogs::kColorsPage);
        f.Choose("ColSchemeCmbBx", 2);
        EXPECT_FALSE(Options().Colors2.empty());
        f.PressCancel();
    });
    // Opens on the spellcheck page, which is why the script can click SCSysBtn before its first
    // ShowPage.
    dialogs::ShowOptionsDialog(dialogs::kSpellcheckPage);
    EXPECT_EQ(UserDictionaries("en.qsk"), std::vector<std::string>{"My Dictionary 1.tlx"});
    EXPECT_EQ(Options().FontSizes, DefaultFontSizes());
    EXPECT_EQ(Options().OptMsgs, std::vector<std::uint8_t>(kOptMsgsSize, 0));
    EXPECT_TRUE(Options().Colors2.empty());
    // The backup must not outlive the Options dialog, or a later Cancel could find an old state.
    EXPECT_FALSE(dialogs::SpellcheckBackupExists());
}

TEST_F(SpellcheckEditTest, NewAndAddedDictionariesMustLieInTheSpellcheckFolder) {
    const std::string outside = elsewhere.Write("words.tlx", "word\n");
    // Just a path: no file is made there, since the dialog is expected to refuse the place.
    const std::string newOutside = (elsewhere.Path() / "new.tlx").string();
    // Scripts with the same title are used up in the order they are added. Three serve two clicks
    // on NewUsrLexBtn: the first click is cancelled, the second gets an outside path, is refused,
    // and is asked again.
    driver.OnPlatformDialog("Create New User Dictionary", [](PlatformDialogDriver& d) { d.PressCancel(); });
    driver.OnPlatformDialog("Create New User Dictionary", [&](PlatformDialogDriver& d) {
        d.TypeFileName(Utf8ToWide(newOutside));
        d.PressOk();
    });
    // Accepts the proposed name unchanged. "My Dictionary 1.tlx" is taken, so the proposal is
    // expected to be number 2.
    driver.OnPlatformDialog("Create New User Dictionary", [](PlatformDialogDriver& d) { d.PressOk(); });
    driver.OnPlatformDialog("Add Dictionary", [&](PlatformDialogDriver& d) {
        d.TypeFileName(Utf8ToWide(outside));
        d.PressOk();
    });
    // After the refusal of words.tlx the file dialog comes up again, and this Cancel ends the loop
    // with nothing added.
    driver.OnPlatformDialog("Add Dictionary", [](PlatformDialogDriver& d) { d.PressCancel(); });
    // One answer for each refused path, one from New and one from Add; 1 is IDOK.
    driver.AnswerMessageDialogs({1, 1});
    driver.OnModal("Spellcheckers & Dictionaries", [&](FormDriver& f) {
        f.Choose("SystemLstBx", Row("en.qsk"));
        f.Click("NewUsrLexBtn");  // cancelled: nothing made
        EXPECT_FALSE(fs::exists(root / "My Dictionary 2.tlx"));
        f.Click("NewUsrLexBtn");  // elsewhere, then the proposal
        EXPECT_TRUE(fs::exists(root / "My Dictionary 2.tlx"));
        f.Click("AddUsrLexBtn");
        f.PressOk();
    });
    dialogs::ShowSpellcheckersDialog();
    // The new dictionary is appended behind the old one, and words.tlx is absent.
    EXPECT_EQ(UserDictionaries("en.qsk"), (std::vector<std::string>{"My Dictionary 1.tlx", "My Dictionary 2.tlx"}));
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    for (const TMessageDlgInfo& info : driver.MessageDialogs())
        EXPECT_EQ(info.Text, "Spellchecker files should be stored under this folder:\r\r" + root.string() + "/");
}

// With many spellcheckers installed the dialog reads their descriptions only; the language
// lists, typed words and dictionaries are loaded for the selected one.
TEST_F(SpellcheckEditTest, OpeningLoadsOnlyTheSelectedSpellchecker) {
    // Sixty more descriptions beside en.qsk and en2.qsk make the 62 rows expected below.
    for (int i = 0; i < 60; ++i)
        Describe("x" + std::to_string(i) + ".qsk", "");
    // The manager from SetUp was filled before these files existed, so a new one is loaded. It
    // also starts with no spellchecker initialized by earlier use.
    auto manager = std::make_unique<proofing::TSpellcheckManager>();
    manager->ReportInitError = [](const std::u16string&) {};
    manager->LoadSpellcheckers(Folder());
    proofing::ReplaceSpellcheckManager(std::move(manager));
    driver.OnModal("Spellcheckers & Dictionaries", [&](FormDriver& f) {
        EXPECT_EQ(static_cast<dialogs::TSpellcheckEditForm*>(f.Form())->SystemLstBx->Items.Count(), 62);
        int initialized = 0, lists = 0;
        for (auto& spellchecker : proofing::SpellcheckManager().Spellcheckers) {
            EXPECT_TRUE(spellchecker->DescriptionLoaded);
            // The flags count as 0 or 1, so the sums tell how many spellcheckers were fully
            // loaded: one, the selected one.
            initialized += spellchecker->Initialized;
            lists += spellchecker->LanguageListsLoaded;
        }
        EXPECT_EQ(initialized, 1);
        EXPECT_EQ(lists, 1);
        f.PressCancel();
    });
    dialogs::ShowSpellcheckersDialog();
    dialogs::DropSpellcheckBackup();
}

TEST_F(SpellcheckEditTest, UninstallKeepsSharedAndOutsideFiles) {
    // A spellchecker described outside the spellcheck folder: its files are never deleted.
    fs::copy_file(root / "en2.qsk", elsewhere.Path() / "far.qsk");
    // A second load adds to the spellcheckers already there: en.qsk from the first folder is still
    // found and uninstalled below.
    proofing::SpellcheckManager().LoadSpellcheckers(Utf8ToWide(elsewhere.Path().string()));
    ASSERT_NE(Find("far.qsk"), nullptr);
    // 6 is IDYES, one for the confirmation of each uninstall.
    driver.AnswerMessageDialogs({6, 6});
    driver.OnModal("Spellcheckers & Dictionaries", [&](FormDriver& f) {
        f.Choose("SystemLstBx", Row("en.qsk"));
        f.Click("UninstallBtn");
        // Row is asked after the first uninstall, when far.qsk has already moved up.
        f.Choose("SystemLstBx", Row("far.qsk"));
        f.Click("UninstallBtn");
        f.PressOk();
    });
    dialogs::ShowSpellcheckersDialog();
    EXPECT_EQ(Find("en.qsk"), nullptr);
    EXPECT_EQ(Find("far.qsk"), nullptr);
    // The description and the user dictionary belonged to en.qsk alone, so both are deleted.
    EXPECT_FALSE(fs::exists(root / "en.qsk"));
    EXPECT_FALSE(fs::exists(root / "My Dictionary 1.tlx"));
    // Listed by en2.qsk still.
    EXPECT_TRUE(fs::exists(root / "en_US.dic"));
    // The .aff file is not named in any description, yet it has to stay along with the .dic it
    // belongs to.
    EXPECT_TRUE(fs::exists(root / "en_US.aff"));
    // far.qsk has left the manager, as checked above, but its file stays because it lies outside
    // the spellcheck folder.
    EXPECT_TRUE(fs::exists(elsewhere.Path() / "far.qsk"));
}

}  // namespace
