// The Options dialog driven by script: which bits OK changes, the numbers it refuses, the
// settings file it saves and loads, the Vivir Uded questions, the user files folder, the colour
// schemes, and what Cancel puts back.
#include "dialogs/options/OptEdFrm.h"
#include "dialogs/options/EditColPal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Colors.h"
#include "panels/ClipPreviews.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/settings/StoredPaths.h"
#include "shell/SysData.h"
#include "shell/mainwindow/MainForm.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
using testing_support::PlatformDialogDriver;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class OptEdFrmTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        kept = Options();
        services.countInstances = [this] { return instances; };
        services.runCommand = [this](int command) { commandsRun.push_back(command); };
        services.fullScreen = [this] { return fullScreen; };
        services.closeQuery = [] { return true; };
        services.closeMainWindow = [this] { closed = true; };
        services.browseFolder = [this](std::u16string& folder) {
            if (browsed.empty())
                return false;
            folder = browsed.front();
            browsed.erase(browsed.begin());
            return true;
        };
        services.settingsFile = [this] { return settingsFile; };
        services.programFile = [] { return std::u16string(u"/opt/quillora/quillora"); };
        dialogs::SetOptionsDialogServices(&services);
        dialogs::LastOptionsPage = 0;
        dialogs::LastColorItem = 0;
        settingsFile = Utf8ToWide(folder.File("Quillora.ini"));
    }
    void TearDown() override {
        dialogs::SetOptionsDialogServices(nullptr);
        Options() = kept;
        DialogWorld::TearDown();
    }
    void Run(int page, const std::function<void(FormDriver&, dialogs::TOptionsEditorForm&)>& script) {
        driver.OnModal("Options", [&](FormDriver& f) { script(f, *static_cast<dialogs::TOptionsEditorForm*>(f.Form())); });
        dialogs::ShowOptionsDialog(page);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const TMessageDlgInfo& info : driver.MessageDialogs())
            texts.push_back(info.Text);
        return texts;
    }

    TOptions kept{0};
    dialogs::OptionsDialogServices services;
    DialogDriver driver;
    int instances = 1;
    bool fullScreen = false, closed = false;
    std::vector<int> commandsRun;
    std::vector<std::u16string> browsed;
    std::u16string settingsFile;
};

TEST_F(OptEdFrmTest, OkRebuildsOnlyTheBitsOfTheBoxes) {
    TOptions& o = Options();
    o.GeneralFlags = 0xFFFFFFFF;
    o.EditFlags = 0xFFFFFFFF & ~0x00110000u;  // every box of the Edit page ticked
    o.LoadSaveFlags = 0xFFFF;
    o.SCFlags = 0xFFFF;
    o.SpecSymbTypesEx = 255;
    const std::vector<std::pair<int, std::vector<const char*>>> pages = {
        {dialogs::kGeneralPage, {"NewDocAtStartUpChkBx", "ContNumChkBx", "ShowTemplChkBx", "FullPathsChkBx",
                                 "UpdateFldsChkBx", "FavFntChkBx"}},
        {dialogs::kEditPage, {"SelWholeWordsChkBx", "DiscreteScrollChkBx", "FrmtWithoutSelChkBx", "URLsAsWordsChkBx",
                              "TabLstLvlChkBx", "CtrlClkHLinkChkBx", "SelInstancesChkBx", "DragDropChkBx",
                              "GrpUndoChkBx", "UndoAfterSaveChkBx", "FindWordAtCursorChkBx", "SmartCutChkBx",
                              "ClprdHstrChkBx", "FastNavChkBx"}},
        {dialogs::kLoadSavePage, {"CompactRTFChkBx", "FileNameFromDocChkBx", "OfferDocPropChkBx", "SaveCaretPosChkBx",
                                  "ReloadDocsChkBx", "HLinkChkBx", "LoadImgChkBx"}},
        {dialogs::kSpellcheckPage, {"CapWordsChkBx"}}};
    Run(0, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        for (const auto& [page, boxes] : pages) {
            form.ShowPage(page);
            for (const char* box : boxes) {
                EXPECT_TRUE(f.IsChecked(box)) << box;
                f.SetChecked(box, false);
            }
        }
        form.ShowPage(dialogs::kViewPage);
        f.SetChecked("ViewAllSymbChkBx", false);
        EXPECT_FALSE(f.IsChecked("ViewTabsChkBx"));
        f.PressOk();
    });
    EXPECT_EQ(o.GeneralFlags, 0xC0FFFFFFu);
    EXPECT_EQ(o.EditFlags, (0xFFFFFFFFu & ~0x00118DFFu) | 0x00110000u);
    EXPECT_EQ(o.LoadSaveFlags, 0xFCB0u);
    EXPECT_EQ(o.SCFlags, 0x01FEu);  // rebuilt from 0x20 and the ticked boxes
    EXPECT_EQ(o.SpecSymbTypesEx, 0x80);
    EXPECT_TRUE(commandsRun.empty());
}

// The favourite-fonts editor's font box previews the font under the pointer, as the toolbar's
// does; the tip goes with the editor.
TEST_F(OptEdFrmTest, FavouriteFontsPreviewTheFontUnderThePointer) {
    Run(dialogs::kGeneralPage, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        driver.OnModal("Favorite Fonts", [&](FormDriver& editor) {
            auto* box = editor.FindAs<TAdvComboBox>("PredefCmbBx");
            ASSERT_NE(box, nullptr);
            ASSERT_NE(form.FavFontHint, nullptr);
            ASSERT_GT(box->Items.Count(), 0);
            box->SetItemIndex(0);
            form.FavFontHint->ShowBeside();
            form.FavFontHint->IdlePass();
            EXPECT_EQ(form.FavFontHint->ShownIndex(), 0);
            form.FavFontHint->HideBeside();
            editor.PressCancel();
        });
        f.Click("FavFnt");
        EXPECT_EQ(form.FavFontHint, nullptr);
        f.PressCancel();
    });
}

// OK keeps the rulers, scroll bars and status bar in the record of the view shown (the normal
// one without print preview); the mouse tool kept beside them stays.
TEST_F(OptEdFrmTest, OkStoresTheViewControlsOfTheShownView) {
    TOptionsHolder& holder = GetOptionsHolder();
    const auto normal = holder.NormalViewControls, preview = holder.PreviewViewControls;
    holder.NormalViewControls = {9, 9, 9, 9, 5};
    Options().ViewControls = {1, 0, 2, 1};
    Run(0, [](FormDriver& f, dialogs::TOptionsEditorForm&) { f.PressOk(); });
    EXPECT_EQ(holder.NormalViewControls, (std::array<std::uint8_t, 5>{1, 0, 2, 1, 5}));
    EXPECT_EQ(holder.PreviewViewControls, preview);
    holder.NormalViewControls = normal;
}

TEST_F(OptEdFrmTest, FullScreenIsReenteredOnlyWhenItsElementsChanged) {
    fullScreen = true;
    Options().FSGUI = 0x80;
    Run(1, [](FormDriver& f, dialogs::TOptionsEditorForm&) {
        EXPECT_TRUE(f.IsChecked("FSToolbarChkBx"));
        // The taskbar stays by default: its box (hide it) is offered unticked.
        EXPECT_TRUE(f.IsVisible("FSTaskbarChkBx"));
        EXPECT_FALSE(f.IsChecked("FSTaskbarChkBx"));
        f.PressOk();
    });
    EXPECT_TRUE(commandsRun.empty());
    Run(1, [](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.SetChecked("FSToolbarChkBx", false);
        f.PressOk();
    });
    EXPECT_EQ(Options().FSGUI, 0x82);
    EXPECT_EQ(commandsRun, (std::vector<int>{7000, 7000}));
    Run(1, [](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.SetChecked("FSTaskbarChkBx", true);
        f.PressOk();
    });
    EXPECT_EQ(Options().FSGUI, 0x02);
}

TEST_F(OptEdFrmTest, NumbersAreCheckedAndTheSafeguardBoxSetsItsMinutes) {
    Options().Histories = 10;
    Options().AutoSave = 5;
    Run(0, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        f.SetText("HistEdt", u"x");
        EXPECT_EQ(form.Copy.Histories, 10);
        driver.AnswerMessageDialogs({1});
        f.PressOk();  // refused: the dialog stays
        form.ShowPage(dialogs::kLoadSavePage);
        f.SetChecked("SafeguardChkBx", false);
        EXPECT_EQ(form.Copy.AutoSave, 0);
        EXPECT_EQ(f.ReadText("SafeguardIntEdt"), u"");
        f.SetChecked("SafeguardChkBx", true);
        EXPECT_EQ(form.Copy.AutoSave, 3);
        f.SetText("SafeguardIntEdt", u"0");
        EXPECT_FALSE(f.IsChecked("SafeguardChkBx"));
        form.ShowPage(dialogs::kGeneralPage);
        f.SetText("HistEdt", u"12");
        f.PressOk();
    });
    EXPECT_EQ(Messages(), (std::vector<std::string>{"The specified number is invalid."}));
    EXPECT_EQ(Options().Histories, 12);
    EXPECT_EQ(Options().AutoSave, 0);
}

TEST_F(OptEdFrmTest, SaveToFileWritesTheWorkingCopyEvenWhenCancelled) {
    const std::string target = folder.File("saved.ini");
    Options().Histories = 10;
    Run(0, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.SetText("HistEdt", u"17");
        driver.OnPlatformDialog("Save Settings to File...", [&](PlatformDialogDriver& d) {
            d.TypeFileName(Utf8ToWide(target));
            d.PressOk();
        });
        f.Click("SaveBtn");
        f.PressCancel();
    });
    EXPECT_EQ(Options().Histories, 10);
    EXPECT_NE(ReadAll(target).find("Histories=17"), std::string::npos) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));

    // A write that fails is reported and leaves the old file whole.
    const std::string before = ReadAll(target);
    std::filesystem::create_directory(target + ".new");  // the new file cannot be written
    driver.AnswerMessageDialogs({1});
    Run(0, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
        driver.OnPlatformDialog("Save Settings to File...", [&](PlatformDialogDriver& d) {
            d.TypeFileName(Utf8ToWide(target));
            d.PressOk();
        });
        driver.AnswerMessages({IDYES});  // replace it
        f.SetText("HistEdt", u"18");
        f.Click("SaveBtn");
        f.PressCancel();
    });
    EXPECT_EQ(ReadAll(target), before);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("could not be saved"), std::string::npos);
}

TEST_F(OptEdFrmTest, LoadFromFileReplacesTheSettingsAndExitsOrReportsTheFailure) {
    const std::string source = folder.Write("other.ini", "[General]\nHistories=4\n");
    auto load = [&](std::vector<int> answers) {
        Run(0, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
            driver.OnPlatformDialog("Load Settings from File...", [&](PlatformDialogDriver& d) {
                d.TypeFileName(Utf8ToWide(source));
                d.PressOk();
            });
            driver.AnswerMessageDialogs(answers);
            f.Click("LoadBtn");
            if (f.Form()->ModalResult == 0)
                f.PressCancel();
        });
    };
    // A settings file that cannot be replaced: reported, and no restart.
    settingsFile = Utf8ToWide(folder.File("missing/Quillora.ini"));
    load({6, 1});
    EXPECT_TRUE(commandsRun.empty());
    ASSERT_EQ(Messages().size(), 2u) << ::testing::PrintToString(Messages());
    EXPECT_NE(Messages()[1].find("could not be copied"), std::string::npos);

    settingsFile = Utf8ToWide(folder.File("Quillora.ini"));
    folder.Write("Quillora.ini", "old");
    load({7});  // No: nothing happens
    EXPECT_EQ(ReadAll(folder.File("Quillora.ini")), "old");
    load({6});
    EXPECT_EQ(ReadAll(folder.File("Quillora.ini")), ReadAll(source));
    EXPECT_EQ(commandsRun, (std::vector<int>{360}));
    if (MainForm)
        MainForm->RestartAfterLoadingSettings = false;
}

TEST_F(OptEdFrmTest, SpellcheckAsYouTypeAndVivirUded) {
    Options().SCFlags = 0x01F0;
    Options().EditFlags = 0x2095BF | 0x1000;
    Run(5, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        driver.AnswerMessageDialogs({7});
        form.SplChkAsYouTypeChkBx->SetChecked(false);  // No: ticked again
        EXPECT_TRUE(f.IsChecked("SplChkAsYouTypeChkBx"));
        EXPECT_NE(form.Copy.EditFlags & 0x1000, 0u);
        driver.AnswerMessageDialogs({6});
        f.SetChecked("SplChkAsYouTypeChkBx", false);
        EXPECT_FALSE(f.IsEnabled("UlineSpellMistChkBx"));
        EXPECT_EQ(form.Copy.EditFlags & 0x3000, 0x2000u);
        driver.AnswerMessageDialogs({6});
        f.SetChecked("SplChkAsYouTypeChkBx", true);
        EXPECT_EQ(form.Copy.EditFlags & 0x3000, 0x1000u);
        f.PressOk();
    });
    std::vector<int> asked;
    for (const TMessageDlgInfo& info : driver.MessageDialogs())
        asked.push_back(info.OptionalMessage);
    EXPECT_EQ(asked, (std::vector<int>{40, 40, 41}));
    // Vivir Uded off before: ticking the box asks nothing.
    Options().EditFlags &= ~0x3000u;
    Options().SCFlags &= ~0x80u;
    Run(5, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.SetChecked("SplChkAsYouTypeChkBx", true);
        f.PressOk();
    });
    EXPECT_EQ(driver.MessageDialogs().size(), 3u);
}

TEST_F(OptEdFrmTest, TheUserFilesFolderAsksForARestart) {
    const std::u16string other = Utf8ToWide(folder.File("files"));
    std::filesystem::create_directories(folder.File("files"));
    SysData().SetValue(kSysDataRequestedUserFiles, "");
    // The default folder is stored as empty: nothing to restart for.
    browsed = {UserFilesFolderOrDefault(u"")};
    Run(3, [](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.Click("BrowseBtn");
        f.PressOk();
    });
    EXPECT_TRUE(driver.MessageDialogs().empty());
    EXPECT_EQ(dialogs::NewUserFolder, u"");
    EXPECT_FALSE(commands::CommandManager().flags & commands::CommandFlag::Restarting);
    // A root is refused and the browser opens again; then a folder, OK, two instances, one.
    browsed = {u"/", other};
    instances = 2;
    // The other instance closes while its message waits.
    services.countInstances = [this] { return instances > 1 ? instances-- : instances; };
    driver.AnswerMessageDialogs({1, 1, 1});
    Run(3, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.Click("BrowseBtn");
        EXPECT_EQ(f.ReadText("UserFolderEdt"), other);
        f.PressOk();
    });
    EXPECT_EQ(Messages(), (std::vector<std::string>{"This file location is not allowed.",
                                                    "Quillora needs to be restarted to apply the new settings.",
                                                    "Please close other running instances of Quillora."}));
    EXPECT_EQ(Utf8ToWide(SysData().GetValue(kSysDataRequestedUserFiles)), other);
    EXPECT_TRUE(closed);
    // The questions were answered: the windows close without asking again.
    EXPECT_TRUE(commands::CommandManager().flags & commands::CommandFlag::Restarting);
    commands::CommandManager().flags &= ~commands::CommandFlag::Restarting;
    SysData().SetValue(kSysDataRequestedUserFiles, "");
    dialogs::NewUserFolder.clear();
}

TEST_F(OptEdFrmTest, BuiltInColorSchemesParse) {
    for (int i = 0; i < kBuiltInSchemeCount; ++i) {
        const model::TColorScheme scheme = dialogs::BuiltInColorScheme(i);
        EXPECT_FALSE(scheme.name.empty());
        EXPECT_EQ(model::ColorSchemeToHex(dialogs::BuiltInColorScheme(i)).size() % 8, 0u);
    }
    const model::TColorScheme desert = dialogs::BuiltInColorScheme(10);
    EXPECT_EQ(desert.name, u"Desert Soul");
    EXPECT_EQ(desert.colors[0], 0x00455EA5);
    for (int item = 10; item < model::kSchemeColorCount; ++item)
        EXPECT_EQ(desert.colors[static_cast<std::size_t>(item)], -1) << item;
}

TEST_F(OptEdFrmTest, ColorSchemesFollowTheColorsAndCancelPutsThemBack) {
    Options().Colors2.clear();
    Options().UserSchemes.clear();
    Run(4, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        EXPECT_EQ(f.Selection("ColSchemeCmbBx"), 0);
        f.Choose("ColSchemeCmbBx", 1);
        EXPECT_EQ(form.Scheme.name, u"Deep Blue");
        EXPECT_EQ(Options().Colors2, model::ColorSchemeToHex(dialogs::BuiltInColorScheme(1)));  // previewed
        const std::int32_t first = form.Scheme.colors[0];
        form.ColCmbBx->SetValue(0x123456);
        form.ControlChange(form.ColCmbBx);
        EXPECT_EQ(f.Selection("ColSchemeCmbBx"), -1);
        EXPECT_FALSE(f.IsEnabled("DelColSchemeBtn"));
        form.ColCmbBx->SetValue(static_cast<std::uint32_t>(first));
        form.ControlChange(form.ColCmbBx);
        EXPECT_EQ(f.Selection("ColSchemeCmbBx"), 1);
        // Built-in: its name is not proposed and it cannot be deleted.
        driver.AnswerMessageDialogs({1});
        f.Click("DelColSchemeBtn");
        driver.OnModal("Save Color Scheme As", [](FormDriver& s) {
            EXPECT_EQ(s.ReadText("Edt"), u"Color Scheme 1");
            s.SetText("Edt", u"standard");
            s.PressOk();
        });
        f.Click("SaveColSchemeBtn");
        ASSERT_EQ(form.SchemeList.size(), static_cast<std::size_t>(kBuiltInSchemeCount + 1));
        EXPECT_EQ(form.SchemeList.back().name, u"standard");
        f.PressCancel();
    });
    EXPECT_EQ(Messages(), (std::vector<std::string>{"The built-in color schemes of Quillora cannot be deleted."}));
    EXPECT_EQ(Options().Colors2, "");
    EXPECT_TRUE(Options().UserSchemes.empty());
}

TEST_F(OptEdFrmTest, ClipPreviewsFollowThePreviewedSchemeAndItsCancel) {
    Options().Colors2.clear();
    const std::string clip = folder.Write("Clip.rtf", "{\\rtf1\\ansi Ab\\par}");
    panels::TInlinePreviewCache& cache = panels::InlinePreviewCache();
    auto background = [&] {
        TBitmap* preview = cache.GetClipPreview(Utf8ToWide(clip), nullptr);
        return preview ? preview->GetCanvas()->GetPixel(0, 0) & 0xFFFFFF : 0xFFFFFFFFu;
    };
    auto pageColor = [] { return model::ColorManager().ActivePalette().Color(model::cePageBackground) & 0xFFFFFF; };
    const std::uint32_t standard = background();
    ASSERT_TRUE(cache.Holds(Utf8ToWide(clip)));
    Run(4, [&](FormDriver& f, dialogs::TOptionsEditorForm&) {
        f.Choose("ColSchemeCmbBx", 1);
        ASSERT_NE(pageColor(), standard);
        EXPECT_EQ(background(), pageColor()) << "drawn again in the previewed colours";
        f.PressCancel();
    });
    EXPECT_EQ(background(), standard);
    panels::FreeInlinePreviewCache();
}

TEST_F(OptEdFrmTest, OkKeepsTheSchemeAndTheUserSchemes) {
    Options().Colors2.clear();
    Options().UserSchemes = {{u"Mine", model::ColorSchemeToHex(dialogs::BuiltInColorScheme(3))}};
    Run(4, [&](FormDriver& f, dialogs::TOptionsEditorForm& form) {
        EXPECT_EQ(form.ColSchemeCmbBx->Items.Count(), kBuiltInSchemeCount + 1);
        f.Choose("ColSchemeCmbBx", kBuiltInSchemeCount);
        f.Click("DelColSchemeBtn");
        EXPECT_EQ(form.ColSchemeCmbBx->Items.Count(), kBuiltInSchemeCount);
        EXPECT_EQ(f.Selection("ColSchemeCmbBx"), 3);  // the same colours, built in
        f.PressOk();
    });
    EXPECT_TRUE(Options().UserSchemes.empty());
    EXPECT_EQ(Options().Colors2, model::ColorSchemeToHex(dialogs::BuiltInColorScheme(3)));
    EXPECT_EQ(dialogs::LastOptionsPage, dialogs::kColorsPage);
}

}  // namespace
