// The services the running program installs for the lower layers through its start-up table:
// the command sounds, the user's language, the save's write errors, the header and footer
// styles and the user's font sizes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "files/DocSave.h"
#include "framework/testing/DialogDriver.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/CommDlg.h"
#include "platform/Sound.h"
#include "platform/sound/NullDevice.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/Options.h"
#include "shell/documents/ProgramFileFlow.h"
#include "shell/settings/StoredPaths.h"
#include "shell/SysData.h"
#include "shell/sound/SoundManager.h"

#include "../shell/sound/SoundFixtures.h"
#include "ProgramWorld.h"

namespace {

class ProgramHooks : public app_tests::ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        platform::SetSoundOutput(platform::SoundOutput::Null);
    }
    void TearDown() override {
        platform::SetSoundOutput(platform::SoundOutput::Automatic);
        ProgramWorld::TearDown();
    }
    // Each event gets a two-second WAV file of its own sample rate (8000 + event), so that the
    // null device's playbacks tell which events sounded.
    void GiveEventsTheirOwnSounds(const std::vector<int>& events) {
        for (int event : events) {
            const std::string path = root.Write("sounds/" + std::to_string(event) + ".wav",
                                                sound_fixtures::Wave(1, 8000 + event, 8, 2 * (8000 + event)));
            SoundManager->Settings.Overrides.emplace_back(Utf8ToWide(path), event);
        }
        platform::sound::ClearNullPlaybacks();
    }
    static std::vector<int> SoundedEvents() {
        std::vector<int> events;
        for (const platform::sound::NullPlayback& playback : platform::sound::NullPlaybacks())
            events.push_back(static_cast<int>(playback.format.nSamplesPerSec) - 8000);
        return events;
    }
};

// New, Open, Save, Close, Print and Undo sound their events through the program's own sound
// manager; with the ShutDown switch nothing sounds.
TEST_F(ProgramHooks, TheFileAndEditCommandsPlayTheirEvents) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    Run([&](model::TDoc&) {
        ASSERT_NE(SoundManager, nullptr);
        GiveEventsTheirOwnSounds({2000, 2020, 2040, 2060, 2080, 2540});
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(100);  // New
        Settle();
        {
            testing_support::DialogDriver driver;
            driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
                d.GoToFolder(Utf8ToWide(std::filesystem::path(path).parent_path().string()));
                d.SelectFiles({u"formatting.rtf"});
                d.PressOk();
            });
            manager.ExecuteCommand(120);  // Open
            Settle();
        }
        model::TDoc* opened = ActiveDocument();
        ASSERT_NE(opened, nullptr);
        app_tests::Type(*opened, "More ");
        manager.ExecuteCommand(3840);  // Undo
        app_tests::Type(*opened, "Saved ");
        manager.ExecuteCommand(180);  // Save
        Settle();
        gui.ScriptModal({[&] { SendMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); }});
        manager.ExecuteCommand(280);  // Print, cancelled in its dialog
        Settle();
        manager.ExecuteCommand(140);  // Close
        Settle();
        EXPECT_EQ(SoundedEvents(), (std::vector<int>{2000, 2020, 2540, 2060, 2080, 2040}));

        platform::sound::ClearNullPlaybacks();
        ProgramSwitches().shutDown = true;
        manager.ExecuteCommand(100);
        ProgramSwitches().shutDown = false;
        Settle();
        EXPECT_TRUE(SoundedEvents().empty()) << "the ShutDown switch silences every event";
    });
}

// A held Delete key sounds its event once: the repeats find the first sound still playing.
TEST_F(ProgramHooks, AHeldDeleteKeySoundsOnce) {
    Run([&](model::TDoc& document) {
        app_tests::Type(document, "Some words to delete");
        document.SetCursor(0, 0, 0, 0);
        GiveEventsTheirOwnSounds({2300});
        for (int i = 0; i < 4; ++i)
            app_tests::Key(VK_DELETE, false);
        app_tests::Key(VK_DELETE, true);
        EXPECT_EQ(SoundedEvents(), std::vector<int>{2300});
        EXPECT_EQ(app_tests::CursorParagraphText(document), " words to delete");
        // Pressed again after the key-up it sounds again.
        app_tests::Key(VK_DELETE, false);
        app_tests::Key(VK_DELETE, true);
        EXPECT_EQ(SoundedEvents(), (std::vector<int>{2300, 2300}));
    });
}

// New documents take the language of the user's locale.
TEST_F(ProgramHooks, NewDocumentsTakeTheLanguageOfTheLocale) {
    struct Case {
        const char* lang;
        int language;
    } cases[] = {{"de_DE.UTF-8", 1031}, {"fr_FR.UTF-8", 1036}, {"C", 1033}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        testing_support::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
            lang("LANG", std::string(c.lang));
        Run([&](model::TDoc& document) {
            EXPECT_EQ(document.defaultCharFormat[model::CharSlot::Language], c.language);
        });
    }
}

// A write that fails during a save (the file size limit standing in for a full disk) asks
// Retry or Cancel; Cancel leaves the old file whole.
TEST_F(ProgramHooks, AFailedWriteAsksRetryOrCancelAndCancelKeepsTheOldFile) {
    const std::string path = (root.Path() / "letter.rtf").string();
    std::uintmax_t before = 0;
    Run([&](model::TDoc& document) {
        app_tests::Type(document, "A short letter.");
        ASSERT_EQ(files::SaveAs(document, Utf8ToWide(path), false), files::SaveResult::Ok);
        before = std::filesystem::file_size(path);
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += "A line long enough to pass the size limit of the file. ";
        app_tests::Type(document, text.c_str());
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({mrCancel});
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const rlimit small{static_cast<rlim_t>(before + 1024), old.rlim_max};
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        commands::CommandManager().ExecuteCommand(180);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        Settle();
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        const TMessageDlgInfo& box = driver.MessageDialogs()[0];
        EXPECT_NE(box.Text.find("Error writing file"), std::string::npos) << box.Text;
        EXPECT_EQ(box.Kind, mkError);
        EXPECT_EQ(box.Buttons, ButtonBit(mbRetry) | ButtonBit(mbCancel));
        EXPECT_TRUE(document.Modified());
        EXPECT_EQ(std::filesystem::file_size(path), before) << "the old file stays whole";
    });
}

// A new header gets the "Header" style, which the document gets first when it lacks it; Grow
// Font steps through the user's own size list.
TEST_F(ProgramHooks, NewHeadersTakeTheHeaderStyleAndGrowFontTheUsersSizes) {
    Run([&](model::TDoc& document) {
        constexpr int kHeaderStyle = 31, kFooterStyle = 32;
        ASSERT_LT(document.styleList->FindBuiltIn(kHeaderStyle), 0) << "the fixture must lack the style";
        document.ToggleHeaderFooterMode(0, 0, nullptr);
        Settle();
        ASSERT_TRUE(document.IsEditingHeaderFooter());
        const std::int32_t header = document.styleList->FindBuiltIn(kHeaderStyle);
        ASSERT_GE(header, 0);
        EXPECT_GE(document.styleList->FindBuiltIn(kFooterStyle), 0);
        const int start = document.GetStoryStart(model::Story::HeadersFooters);
        EXPECT_EQ(model::GetParFormatAttr(document.Paragraph(start)->format, model::ParAttr::Style), header);
        document.ToggleHeaderFooterMode(0, 0, nullptr);

        Options().FontSizes = {20, 50, 90};
        EXPECT_EQ(editing::SteppedCharValue(model::CharSlot::Size, 24, 2000), 50);
        EXPECT_EQ(editing::SteppedCharValue(model::CharSlot::Size, 50, -2000), 20);
    });
}

// New documents start with the plain-text codes of the options, and a save as text with a fixed
// encoding writes in it without asking.
TEST_F(ProgramHooks, NewDocumentsAndTextSavesFollowThePlainTextOptions) {
    const std::string path = (root.Path() / "note.txt").string();
    Run([&](model::TDoc&) {
        struct Case {
            int setting, encoding;
        } cases[] = {{-1, 1}, {11, 11}, {5, 5}};  // -1 asks at each save and starts with UTF-8 BOM
        Options().TxtLineEnd = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.setting);
            Options().TxtEncoding = c.setting;
            commands::CommandManager().ExecuteCommand(100);  // New
            Settle();
            ASSERT_NE(ActiveDocument(), nullptr);
            EXPECT_EQ(ActiveDocument()->textEncoding, c.encoding);
            EXPECT_EQ(ActiveDocument()->lineBreaks, 0);
        }
        model::TDoc& fresh = *ActiveDocument();
        editing::TypeTextArguments word;  // a Cyrillic word
        word.text = std::string("\x14\x04\x3E\x04\x3C\x04", 6);
        word.flags = editing::InsertFlag::Utf16;
        fresh.PerformOperation(editing::EditAction::TypeText, &word);
        {
            testing_support::DialogDriver driver;  // a File Conversion question fails the test
            fresh.documentFormat = model::DocFormat::PlainText;
            ASSERT_EQ(files::SaveAs(fresh, Utf8ToWide(path), false), files::SaveResult::Ok);
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(0, 3), "\xC4\xEE\xEC") << "written in code page 1251";
        fresh.SetModified(false);
    });
}

// Alt held while keypad digits are typed enters the character of that decimal code when Alt is
// let go, in the running document window.
TEST_F(ProgramHooks, AltAndKeypadDigitsTypeTheCharacterOfTheirCode) {
    Run([&](model::TDoc& document) {
        if (!(GetKeyState(VK_NUMLOCK) & 1)) {
            app_tests::Key(VK_NUMLOCK, false);
            app_tests::Key(VK_NUMLOCK, true);
        }
        app_tests::Key(VK_MENU, false);
        for (BYTE digit : {BYTE(VK_NUMPAD0 + 6), BYTE(VK_NUMPAD0 + 5)}) {
            app_tests::Key(digit, false);
            app_tests::Key(digit, true);
        }
        EXPECT_EQ(app_tests::CursorParagraphText(document), "") << "nothing before Alt is let go";
        app_tests::Key(VK_MENU, true);
        EXPECT_EQ(app_tests::CursorParagraphText(document), "A");
        EXPECT_EQ(GetFocus(), docwindow::DocFormOf(document)->Handle()) << "the release opened no menu";
    });
}

// A user files folder chosen in Options is recorded for the next start, which asks what to do
// with the old files, moves them as chosen and then works in the new folder.
TEST_F(ProgramHooks, AChosenUserFilesFolderTakesEffectAtTheNextStart) {
    const std::filesystem::path chosen = root.Path() / "elsewhere";
    std::filesystem::path old;
    Run([&](model::TDoc&) {
        old = WideToUtf8(UserFilesFolderOrDefault(UserFilesFolder()));
        std::filesystem::create_directories(old);
        std::ofstream(old / "Mine.txt") << "the user's own file";
        // What the Options dialog records on OK before it restarts the program.
        SysData().SetValue(kSysDataRequestedUserFiles, chosen.string());
        SysData().Save();
    });
    ASSERT_EQ(WideToUtf8(UserFilesFolder()), "") << "the change waits for the restart";
    testing_support::DialogDriver driver;
    driver.OnModal("Changing User Folder", [](testing_support::FormDriver& form) {
        form.Click("MoveRb");
        form.PressOk();
    });
    Run([&](model::TDoc&) {
        EXPECT_EQ(WideToUtf8(UserFilesFolder()), chosen.string());
        EXPECT_TRUE(std::filesystem::exists(chosen / "Mine.txt"));
        EXPECT_FALSE(std::filesystem::exists(old / "Mine.txt")) << "moved, not copied";
        EXPECT_EQ(WideToUtf8(ProgramFileFlow().DefaultTablePath()).rfind(chosen.string(), 0), 0u);
    });
    for (const TMessageDlgInfo& box : driver.MessageDialogs())
        ADD_FAILURE() << "no message at the restart: " << box.Text;
}

// The clip commands add names to the library folder the file flow gives: the setting's folder
// comes with its final "/" (without it a clip became "Clip LibraryName.rtf" beside the library).
TEST_F(ProgramHooks, TheFileFlowNamesTheClipLibraryWithItsSeparator) {
    Run([&](model::TDoc&) {
        const std::u16string setting = Options().ClipLibraryFolder;
        ASSERT_FALSE(setting.empty());
        ASSERT_NE(setting.back(), u'/');
        EXPECT_EQ(ProgramFileFlow().ClipLibraryFolder(), setting + u"/");
    });
}

// The Open Document dialog starts in its remembered folder; a Save As into another folder
// moves that folder there (the last document folder), and the copies propose it.
TEST_F(ProgramHooks, OpenStartsWhereTheLastSaveAsWent) {
    std::filesystem::create_directories(root.Path() / "elsewhere");
    const std::string folder = (root.Path() / "elsewhere").string();
    const auto openDialogFolder = [&] {
        std::u16string shown;
        testing_support::DialogDriver driver;
        driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
            shown = d.Folder();
            d.PressCancel();
        });
        commands::CommandManager().ExecuteCommand(120);  // Open
        Settle();
        if (!shown.empty() && shown.back() != u'/')
            shown += u'/';
        return WideToUtf8(shown);
    };
    Run([&](model::TDoc& document) {
        EXPECT_EQ(openDialogFolder(), WideToUtf8(ProgramFileFlow().LastDocumentFolder()));
        EXPECT_NE(openDialogFolder(), folder + "/");
        app_tests::Type(document, "Kept.");
        ASSERT_EQ(files::SaveAs(document, Utf8ToWide(folder + "/kept.rtf"), false), files::SaveResult::Ok);
        EXPECT_EQ(WideToUtf8(ProgramFileFlow().LastDocumentFolder()), folder + "/");
        EXPECT_EQ(openDialogFolder(), folder + "/");

        // Save Copy As proposes the document's name in that folder.
        std::u16string proposedFolder, proposedName;
        testing_support::DialogDriver driver;
        driver.OnPlatformDialog("Save Copy As...", [&](testing_support::PlatformDialogDriver& d) {
            proposedFolder = d.Folder();
            proposedName = d.ReadText(kFileDlgNameBox);
            d.PressCancel();
        });
        EXPECT_EQ(files::SaveCopyAs(document), files::SaveResult::Cancelled);
        EXPECT_EQ(WideToUtf8(RemoveTrailingBackslash(proposedFolder)), folder);
        EXPECT_EQ(WideToUtf8(proposedName), "kept.rtf");
    });
}

// The user name of the options is the author of new documents and the last to save one.
TEST_F(ProgramHooks, TheOptionsUserNameAuthorsNewAndSavedDocuments) {
    const std::string path = (root.Path() / "signed.rtf").string();
    Run([&](model::TDoc& document) {
        Options().UsrName = u"Ada Lovelace";
        commands::CommandManager().ExecuteCommand(100);  // New
        Settle();
        ASSERT_NE(ActiveDocument(), nullptr);
        EXPECT_EQ(WideToUtf8(ActiveDocument()->properties.author), "Ada Lovelace");
        Options().UsrName = u"Grace Hopper";
        app_tests::Type(document, "Signed.");
        ASSERT_EQ(files::SaveAs(document, Utf8ToWide(path), false), files::SaveResult::Ok);
        EXPECT_EQ(WideToUtf8(document.properties.lastSavedBy), "Grace Hopper");
    });
}

}  // namespace
