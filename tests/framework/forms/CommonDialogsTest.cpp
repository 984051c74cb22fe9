// The system dialogs driven through the platform's own dialogs: chosen files and the folder
// rule on POSIX paths, the filter index kept on cancel, remembered folders, the open dialog
// settling for a moment before it takes its remembered size and storing its size when it
// closes, the colour dialog's custom colours, and the dialogs read from a form. Then the
// helpers: centring on the program's monitor, and dialog templates taking the default font in
// place of their placeholder typeface without losing the items' alignment.

#include "../AppFixture.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/forms/CommonDialogs.h"
#include "framework/Exceptions.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/Panels.h"
#include "framework/StringLists.h"
#include "framework/Streams.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/CommDlg.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/testing/DialogAnswers.h"
#include "platform/testing/Testing.h"
#include "resc/FormCompiler.h"

namespace app_tests {
namespace {

using testing_support::DialogDriver;
using testing_support::PlatformDialogDriver;

// A monitor of 1000 by 800 whose corner is not at 0, 0. Centring that forgets the origin, or mixes
// up width and height, gives wrong numbers in the tests.
class FixedMonitor : public TDialogServices {
public:
    RECT CurrentMonitorRect() override { return {100, 50, 1100, 850}; }
};

// Copies the lines into a vector, so that a test can compare a whole list, its length and order
// included, in one check.
std::vector<std::u16string> ListLines(const TStringList& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.GetWide(i));
    return out;
}

// An open dialog that records what its window told it.
class WatchedOpenDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    // Counts how often the window received kPlaceDialogMessage, while PlacedAt notes the time of
    // each DialogPlaced call. Together they show how long the dialog waited and that it was placed
    // once.
    int SettleMessages = 0;
    std::vector<ULONGLONG> PlacedAt;
    int HookedMessages = 0;

    // Only counts and then passes everything on, because the settling itself is done in the base
    // class.
    void WindowProc(TMessage& message) override {
        if (message.Msg == kPlaceDialogMessage)
            ++SettleMessages;
        TOpenDialog::WindowProc(message);
    }
    // Returning false lets the message go on to its normal handling, so watching does not change
    // what the application window does.
    bool MainWindowHook(TMessage& message) override {
        if (message.Msg == WM_USER + 7)
            ++HookedMessages;
        return false;
    }

protected:
    void DialogPlaced() override { PlacedAt.push_back(GetTickCount64()); }
};

class SystemDialogsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Both pointers lead to members of the fixture, so TearDown withdraws them before the
        // application goes. The settings are new for each test and start without remembered
        // folders.
        SetDialogServices(&monitor);
        SetDialogSettings(&settings);
        namespace fs = std::filesystem;
        // Real files on disk, since the platform dialog lists them. D holds two kinds of file, so
        // that the filter makes a visible difference, and x is a second folder to start from.
        fs::create_directories(temp.Path() / "D");
        fs::create_directories(temp.Path() / "x");
        temp.Write("D/a.rtf", "{\\rtf1}");
        temp.Write("D/b.rtf", "{\\rtf1}");
        temp.Write("D/c.doc", "doc");
        temp.Write("x/old.rtf", "{\\rtf1}");
        // Marks the moment from which the open dialog counts its 200 ms of settling.
        ReadTickCount();
    }
    void TearDown() override {
        SetDialogServices(nullptr);
        SetDialogSettings(nullptr);
        AppTest::TearDown();
    }
    // Gives the path without a trailing slash. The tests add one where it belongs: remembered
    // folders are stored with it, while a dialog is given its folder without.
    std::u16string Path(const std::string& relative) const {
        return Utf8ToWide((temp.Path() / relative).string());
    }
    static RECT FrameRect(const PlatformDialogDriver& d) {
        RECT r{};
        GetWindowRect(d.Dialog(), &r);
        return r;
    }

    FixedMonitor monitor;
    TDialogSettings settings;
    testing_support::TempFolder temp;
};

TEST_F(SystemDialogsTest, SeveralChosenFilesJoinTheirFolderAndACancelKeepsTheFilterIndex) {
    WatchedOpenDialog dialog(nullptr);
    dialog.Filter = "Rich Text|*.rtf|Word|*.doc";
    dialog.Options |= OpenOptionBit(ofAllowMultiSelect) | OpenOptionBit(ofFileMustExist);
    dialog.InitialDir = Path("D") + u"/";
    int typeChanges = 0, folderChanges = 0, selectionChanges = 0;
    dialog.OnTypeChange = [&](TObject*) { ++typeChanges; };
    dialog.OnFolderChange = [&](TObject*) { ++folderChanges; };
    dialog.OnSelectionChange = [&](TObject*) { ++selectionChanges; };
    DialogDriver driver;
    // The function runs when a dialog with this title appears. It has to be registered before
    // Execute, which does not return until the dialog is closed.
    driver.OnPlatformDialog("Open", [&](PlatformDialogDriver& d) {
        EXPECT_EQ(d.Folder(), Path("D")) << "the trailing \"/\" of the initial folder is dropped";
        EXPECT_EQ(d.ListedNames(), (std::vector<std::u16string>{u"a.rtf", u"b.rtf"}));
        EXPECT_EQ(CurrentCommonDialog, &dialog);
        EXPECT_FALSE(IsWindowEnabled(main->Handle())) << "the program's windows wait for the dialog";
        // Goes to the application window and not to the dialog. The count checked after Execute
        // shows that the dialog's hook saw it.
        SendMessageW(app->Handle, WM_USER + 7, 0, 0);
        EXPECT_EQ(folderChanges, 1);
        d.SelectFiles({u"a.rtf", u"b.rtf"});
        EXPECT_EQ(selectionChanges, 2);
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(ListLines(dialog.Files()), (std::vector<std::u16string>{Path("D/a.rtf"), Path("D/b.rtf")}));
    EXPECT_EQ(dialog.FileName, Path("D/a.rtf"));
    // The initial folder serves for one run only. The runs below still start in D, which they can
    // know only from FileName or from the remembered folder.
    EXPECT_EQ(dialog.InitialDir, u"");
    EXPECT_EQ(dialog.HookedMessages, 1) << "the application window's messages pass the dialog's hook";
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(CurrentCommonDialog, nullptr);
    EXPECT_EQ(dialog.Handle, nullptr);
    // The dialog was left with its FolderKind of 0, so the folder of the chosen files is stored
    // there.
    EXPECT_EQ(settings.LastDialogFolder(0), Path("D") + u"/");

    // A type chosen and then cancelled: the index goes back, the files stay.
    driver.OnPlatformDialog("Open", [&](PlatformDialogDriver& d) {
        // ChooseType counts from 0 and FilterIndex from 1, so type 1, the Word files, becomes
        // index 2.
        d.ChooseType(1);
        EXPECT_EQ(dialog.FilterIndex, 2);
        EXPECT_EQ(d.ListedNames(), std::vector<std::u16string>{u"c.doc"});
        d.PressCancel();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(typeChanges, 1);
    EXPECT_EQ(dialog.FilterIndex, 1);
    EXPECT_EQ(dialog.FileName, Path("D/a.rtf"));
    EXPECT_EQ(dialog.Files().Count(), 2);

    // One file chosen after a type change keeps that type; a single file is one line.
    driver.OnPlatformDialog("Open", [&](PlatformDialogDriver& d) {
        d.ChooseType(1);
        d.SelectFiles({u"c.doc"});
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FilterIndex, 2);
    // For several files the platform returns the folder and the names in separate pieces, for a
    // single file the full path in one piece. The list must hold that path alone, with no line for
    // the folder.
    EXPECT_EQ(ListLines(dialog.Files()), std::vector<std::u16string>{Path("D/c.doc")});
}

TEST_F(SystemDialogsTest, TheInitialFolderAndTheRememberedFolders) {
    // Which folder the dialog is given, from the dialog's fields and the remembered folders.
    settings.SetLastDialogFolder(2, Path("x") + u"/");
    // An initial folder wins over a remembered one: D is given although folder 2 holds x. A bare
    // file name leads to the remembered folder, and kind -1 uses none. The slash at the end is
    // dropped except for the root, where nothing would be left.
    struct Case {
        std::u16string initialDir, fileName;
        int folderKind;
        std::u16string given;
    } cases[] = {
        {u"/", u"", 0, u"/"},
        {Path("D") + u"/", u"", 0, Path("D")},
        {u"", Path("D") + u"/new.rtf", 0, Path("D")},
        {u"", u"new.rtf", 2, Path("x")},
        {Path("D"), u"", 2, Path("D")},
        {u"", u"", -1, u""},
    };
    for (const Case& c : cases) {
        // An empty answer means that the user cancels. No dialog is shown, and Calls() keeps what
        // the dialog asked for.
        testing_support::FileDialogAnswers answers({std::nullopt});
        TOpenDialog dialog(nullptr);
        dialog.InitialDir = c.initialDir;
        dialog.FileName = c.fileName;
        dialog.FolderKind = static_cast<std::int8_t>(c.folderKind);
        EXPECT_FALSE(dialog.Execute());
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].initialDir, c.given) << WideToUtf8(c.initialDir) << " " << c.folderKind;
        // Both fields are used up by a run, even a cancelled one, so a caller has to set them
        // again before each Execute.
        EXPECT_EQ(dialog.FolderKind, 0);
        EXPECT_EQ(dialog.InitialDir, u"");
    }
    EXPECT_EQ(settings.LastDialogFolder(2), Path("x") + u"/") << "a cancel stores no folder";

    // Remembered folder 2: the dialog starts there and keeps the folder chosen.
    TOpenDialog dialog(nullptr);
    dialog.FolderKind = 2;
    DialogDriver driver;
    driver.OnPlatformDialog("Pick", [&](PlatformDialogDriver& d) {
        EXPECT_EQ(d.ListedNames(), std::vector<std::u16string>{u"old.rtf"});
        // The name typed next has no folder, so it is taken from the folder the dialog now shows,
        // D and not x.
        d.GoToFolder(Path("D"));
        d.TypeFileName(u"b.rtf");
        d.PressOk();
    });
    // Can still be set here, as the title is compared only when the dialog appears.
    dialog.Title = "Pick";
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, Path("D/b.rtf"));
    EXPECT_EQ(settings.LastDialogFolder(2), Path("D") + u"/");
    // Only the folder of the kind in use changes.
    EXPECT_EQ(settings.LastDialogFolder(0), u"");

    // Without remembering, nothing is stored.
    testing_support::FileDialogAnswers answers({Path("x/old.rtf")});
    // Has to be set again, because the run above put it back to 0. The file comes from x, so a
    // folder stored by mistake would show in one of the two checks below.
    dialog.FolderKind = -1;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(settings.LastDialogFolder(0), u"");
    EXPECT_EQ(settings.LastDialogFolder(2), Path("D") + u"/");
}

TEST_F(SystemDialogsTest, NamesInTheRootFolderGetOneSlash) {
    TOpenDialog dialog(nullptr);
    dialog.Options |= OpenOptionBit(ofAllowMultiSelect);
    // Answers in place of the dialog, so that files in the root folder can be chosen without
    // having to exist there.
    auto previous = platform::SetFileDialogInterceptor([](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        // The folder and then the names, each ended by a NUL, with one more NUL closing the list:
        // the last \0 written here plus the one the literal adds. A name that began with a digit
        // from 0 to 7 would be read as part of the escape before it.
        const char16_t answer[] = u"/\0a.rtf\0b.rtf\0";
        std::copy(std::begin(answer), std::end(answer), ofn->lpstrFile);
        ofn->Flags |= OFN_EXTENSIONDIFFERENT;
        return TRUE;
    });
    ASSERT_TRUE(dialog.Execute());
    // The interceptor is shared by the whole process, so the one found before is put back.
    platform::SetFileDialogInterceptor(previous);
    EXPECT_EQ(ListLines(dialog.Files()), (std::vector<std::u16string>{u"/a.rtf", u"/b.rtf"}));
    EXPECT_TRUE(dialog.Has(ofExtensionDifferent)) << "the returned flags come back as options";
    EXPECT_FALSE(dialog.Has(ofReadOnly));
}

TEST_F(SystemDialogsTest, TheOpenDialogSettlesThenTakesItsRememberedSizeAndStoresItOnClosing) {
    const ULONGLONG start = GetTickCount64();
    // The width is in the upper half and the height in the lower, both in percent of the monitor.
    settings.SetOpenDlgSize((80 << 16) | 60);
    WatchedOpenDialog dialog(nullptr);
    dialog.InitialDir = Path("D");
    DialogDriver driver;
    driver.OnPlatformDialog("Open", [&](PlatformDialogDriver& d) {
        // The dialog went on looking at the clock until 200 ms after the last command.
        ASSERT_EQ(dialog.PlacedAt.size(), 1u);
        EXPECT_GE(dialog.PlacedAt[0] - start, 200u);
        // The clock is looked at in steps, so the dialog may be placed a little after the 200 ms
        // but not much later.
        EXPECT_LT(dialog.PlacedAt[0] - start, 230u);
        EXPECT_GT(dialog.SettleMessages, 10);
        EXPECT_FALSE(dialog.Initialising());
        // 80 % by 60 % of the 1000 by 800 monitor, centred on it.
        RECT r = FrameRect(d);
        // 80 % of 1000 is 800 and 60 % of 800 is 480. Centred, the left edge is 100 + (1000 - 800)
        // / 2 = 200 and the top 50 + (800 - 480) / 2 = 210.
        EXPECT_EQ(r.right - r.left, 800);
        EXPECT_EQ(r.bottom - r.top, 480);
        EXPECT_EQ(r.left, 200);
        EXPECT_EQ(r.top, 210);
        // The static area is the dialog's own part.
        RECT part = dialog.GetStaticRect();
        EXPECT_EQ(part.left, 0);
        EXPECT_GT(part.right, 300);
        SetWindowPos(d.Dialog(), nullptr, 0, 0, 555, 444, SWP_NOMOVE | SWP_NOZORDER);
        d.PressCancel();
    });
    EXPECT_FALSE(dialog.Execute());
    // Both shares are exactly 55.5 %, so this also fixes that a half is rounded up. The size is
    // stored although the dialog was cancelled.
    EXPECT_EQ(settings.OpenDlgSize(), (56 << 16) | 56) << "555 of 1000 and 444 of 800, rounded";

    // Once settled the dialog no longer waits; a remembered size out of range is kept within
    // bounds half by half, and a dialog larger than the monitor stores the largest share.
    ReadTickCount();
    // More than 200 ms have now passed since ReadTickCount, so the very first kPlaceDialogMessage
    // places the dialog.
    platform::VirtualClock::Advance(500);
    dialog.PlacedAt.clear();
    dialog.SettleMessages = 0;
    // The width half is 0 and the height half 65535. They are limited separately, the width up to
    // 20 % and the height down to 95 %, which is 760 of 800.
    settings.SetOpenDlgSize(0x0000FFFF);
    driver.OnPlatformDialog("Open", [&](PlatformDialogDriver& d) {
        EXPECT_EQ(dialog.SettleMessages, 1);
        RECT r = FrameRect(d);
        // At least 20 %, and never below the dialog's first size (its smallest), still centred.
        EXPECT_GE(r.right - r.left, 200);
        EXPECT_LT(r.right - r.left, 800);
        // The width depends on the smallest size of the dialog, so the expected left edge is
        // worked out from the width measured.
        EXPECT_EQ(r.left, 100 + (1000 - (r.right - r.left)) / 2);
        EXPECT_EQ(r.bottom - r.top, 760) << "at most 95 %";
        SetWindowPos(d.Dialog(), nullptr, 0, 0, 1500, 900, SWP_NOMOVE | SWP_NOZORDER);
        d.PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(dialog.Execute());
    // 1500 of 1000 and 900 of 800 are 150 % and 112.5 %, and both are cut to 95.
    EXPECT_EQ(settings.OpenDlgSize(), (95 << 16) | 95);
}

TEST_F(SystemDialogsTest, TheChosenPathIsAskedFromTheShownDialogWhateverItsLength) {
    TSaveDialog dialog(nullptr);
    dialog.InitialDir = Path("D");
    dialog.FileName = u"before.rtf";
    EXPECT_EQ(dialog.GetFileName(), u"before.rtf");
    // Longer than the 260 characters of MAX_PATH, so a buffer of that usual size would cut the
    // name short.
    const std::u16string longName(300, u'n');
    DialogDriver driver;
    driver.OnPlatformDialog("Save As", [&](PlatformDialogDriver& d) {
        d.TypeFileName(longName);
        // While the dialog is open the answer comes from what is typed in it, joined to the folder
        // shown. Before and after, it is the FileName field, which the cancel leaves alone.
        EXPECT_EQ(dialog.GetFileName(), Path("D") + u"/" + longName);
        d.PressCancel();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.GetFileName(), u"before.rtf");
}

TEST_F(SystemDialogsTest, AFileNameTooLongForTheBufferIsRefusedClearly) {
    TOpenDialog dialog(nullptr);
    // As many characters as the buffer holds, which leaves no room for the closing NUL: one too
    // many.
    dialog.FileName = std::u16string(kFileDialogBufferSize, u'a');
    dialog.Files().AddWide(u"/kept.rtf");
    dialog.FolderKind = 3;
    try {
        dialog.Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message.find("too long"), std::string::npos) << error.Message;
    }
    // The refusal comes before anything is changed. The old file list stays, and FolderKind is not
    // put back to 0 as it is after a run.
    EXPECT_EQ(ListLines(dialog.Files()), std::vector<std::u16string>{u"/kept.rtf"});
    EXPECT_EQ(dialog.FolderKind, 3);

    // The longest name that fits goes in whole, with its NUL.
    dialog.FileName.pop_back();
    std::u16string seen;
    auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        // Reads up to the first NUL, so a name cut short, or one without its NUL, would show in
        // the length checked below.
        seen.assign(ofn->lpstrFile);
        EXPECT_EQ(ofn->nMaxFile, kFileDialogBufferSize);
        return FALSE;
    });
    EXPECT_FALSE(dialog.Execute());
    platform::SetFileDialogInterceptor(previous);
    EXPECT_EQ(seen.size(), kFileDialogBufferSize - 1);
}

TEST_F(SystemDialogsTest, TheColourDialogTakesAndGivesBackTheCustomColours) {
    std::array<COLORREF, 16> custom;
    // Each slot gets a colour of its own, so a shifted or swapped slot is noticed. The values stay
    // within a byte: slot 15 has 150 and 50.
    for (std::size_t i = 0; i < custom.size(); ++i)
        custom[i] = RGB(static_cast<BYTE>(10 * i), static_cast<BYTE>(200 - 10 * i), 7);
    settings.SetColDlgCustCols(custom);
    TColorDialog dialog(nullptr);
    dialog.Color = RGB(10, 20, 30);
    DialogDriver driver;
    driver.OnPlatformDialog("Color", [&](PlatformDialogDriver& d) {
        EXPECT_EQ(d.ShownColor(), RGB(10, 20, 30));
        EXPECT_EQ(dialog.Handle, d.Dialog());
        RECT r = FrameRect(d);
        EXPECT_EQ(r.left, 100 + (1000 - (r.right - r.left)) / 2) << "centred on the monitor";
        EXPECT_EQ(r.top, 50 + (800 - (r.bottom - r.top)) / 2);
        // Choosing a custom colour also selects its slot, and the colour added next replaces that
        // slot. This is why only entry 3 differs afterwards.
        d.ChooseCustomColor(3);
        EXPECT_EQ(d.ShownColor(), custom[3]);
        d.SetColor(RGB(1, 2, 3));
        d.AddToCustomColors();
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, RGB(1, 2, 3));
    EXPECT_EQ(dialog.Handle, nullptr);
    std::array<COLORREF, 16> expected = custom;
    expected[3] = RGB(1, 2, 3);
    EXPECT_EQ(settings.ColDlgCustCols(), expected);

    // A cancel keeps the colour; a custom colour added meanwhile stays.
    driver.OnPlatformDialog("Color", [&](PlatformDialogDriver& d) {
        d.ChooseCustomColor(5);
        d.SetColor(RGB(9, 9, 9));
        d.AddToCustomColors();
        d.PressCancel();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, RGB(1, 2, 3));
    expected[5] = RGB(9, 9, 9);
    // The custom colours are stored on a cancel too; only Color depends on OK.
    EXPECT_EQ(settings.ColDlgCustCols(), expected);
}

TEST_F(SystemDialogsTest, DialogsReadFromAForm) {
    // The classes have to be registered before the form is read, as the form data names them only
    // by their class names.
    RegisterPanelClasses();
    RegisterCommonDialogs();
    formc::Schema schema;
    schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    formc::FormSet forms(schema);
    forms.AddText("object Root: TPanel\n"
                  "  object OpenDlg: TOpenDialog\n"
                  "    Options = [ofAllowMultiSelect, ofFileMustExist]\n"
                  "    Filter = 'Rich Text|*.rtf'\n    Title = 'Insert'\n    DefaultExt = 'rtf'\n"
                  "  end\n"
                  "  object SaveDlg: TSaveDialog\n  end\n"
                  "  object ColorDlg: TColorDialog\n  end\n"
                  "end\n",
                  "Root.qfm");
    const std::string bytes = forms.Compile("TPanel");
    auto* root = new TPanel(main);
    root->SetParent(main);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the stream at its end, so without this there would be nothing to read.
    stream.MoveTo(0);
    stream.ReadFormData(root);
    auto* open = dynamic_cast<TOpenDialog*>(FindComponent(root, "OpenDlg"));
    ASSERT_NE(open, nullptr);
    // The options in the form replace the defaults of the dialog and are not added to them.
    EXPECT_EQ(open->Options, OpenOptionBit(ofAllowMultiSelect) | OpenOptionBit(ofFileMustExist));
    EXPECT_EQ(open->Filter, "Rich Text|*.rtf");
    EXPECT_EQ(open->Title, "Insert");
    EXPECT_EQ(open->DefaultExt, "rtf");
    EXPECT_NE(dynamic_cast<TSaveDialog*>(FindComponent(root, "SaveDlg")), nullptr);
    EXPECT_NE(dynamic_cast<TColorDialog*>(FindComponent(root, "ColorDlg")), nullptr);

    testing_support::FileDialogAnswers answers({std::nullopt, std::nullopt});
    EXPECT_FALSE(open->Execute());
    ASSERT_EQ(answers.Calls().size(), 1u);
    EXPECT_EQ(answers.Calls()[0].title, u"Insert");
    // The first two flags come from Options and the other four are added by the dialog. A dialog
    // with a hook can be resized only when OFN_ENABLESIZING is given.
    const DWORD expected = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER |
                           OFN_ENABLESIZING;
    EXPECT_EQ(answers.Calls()[0].flags, expected);
    // A template asks the dialog for its extension panel.
    platform::SetExtensionPanelSize(u"READPANEL", 100, 50);
    open->Template = u"READPANEL";
    EXPECT_FALSE(open->Execute());
    ASSERT_EQ(answers.Calls().size(), 2u);
    EXPECT_EQ(answers.Calls()[1].flags, expected | OFN_ENABLETEMPLATE);
}

// A dialog header, the point size, the placeholder "%F" with its NUL and padding, then an
// item on a four-byte boundary.
std::string PlaceholderTemplate() {
    // The header takes 18 bytes and the point size 2, so the typeface starts at 20. "%F" with its
    // NUL takes 6 bytes and the padding 2, which puts the item at 28. The strings with zeros
    // inside need their length given, or they would end at the first zero.
    std::string bytes(18, '\x11');
    bytes += std::string("\x08\x00", 2);
    bytes += std::string("%\0F\0\0\0\0\0", 8);
    bytes += "ITEM";
    return bytes;
}
// The table below keeps pointers into these strings, so they must be defined before it and last as
// long as it does.
const std::string kWithPlaceholder = PlaceholderTemplate();
const std::string kPlain = std::string(20, '\x22') + "ITEM";
const ResourceEntry kTemplates[] = {
    {"#5", "FONTDLG", kWithPlaceholder.data(), kWithPlaceholder.size()},
    {"#5", "PLAINDLG", kPlain.data(), kPlain.size()},
};

class DialogHelpersTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterResourceTable(kTemplates, 2);
        // The message font and the resolution are shared by the whole program, so they are saved
        // here and put back in TearDown. The fixed 96 pixels per inch make the expected point size
        // independent of the machine.
        savedFace = MessageFontFace();
        savedHeight = MessageFontHeight();
        savedPpi = ScreenPixelsPerInch;
        ScreenPixelsPerInch = 96;
    }
    void TearDown() override {
        SetMessageFont(savedFace, savedHeight);
        ScreenPixelsPerInch = savedPpi;
        AppTest::TearDown();
    }
    static std::string Load(const char16_t* name) {
        HGLOBAL block = LoadDialogTemplateWithUIFont(name);
        // EXPECT and not ASSERT, because gtest allows ASSERT only in functions that return void.
        // Hence the separate test for null.
        EXPECT_NE(block, nullptr);
        if (!block)
            return {};
        // Copied by the size of the block and not up to a NUL, since a template is full of zero
        // bytes.
        std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
        GlobalFree(block);
        return bytes;
    }
    // The characters as they lie in a template, low byte first and without a closing NUL.
    static std::string Utf16(const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }

    std::u16string savedFace;
    int savedHeight = 0;
    int savedPpi = 96;
};

TEST_F(DialogHelpersTest, TheDefaultFontReplacesThePlaceholderAndItemsStayAligned) {
    struct Case {
        const char16_t* face;
        std::string name;  // as inserted
    } cases[] = {{u"Arial", Utf16(u"Arial")}, {u"Tahoma", Utf16(u"Tahoma") + std::string(2, '\0')}};
    for (const Case& c : cases) {
        SetMessageFont(c.face, -16);
        // The table has the name in capitals, so this also shows that upper and lower case do not
        // matter.
        std::string bytes = Load(u"FontDlg");
        std::size_t item = bytes.find("ITEM");
        ASSERT_NE(item, std::string::npos);
        EXPECT_EQ(item % 4, 0u) << "items stay on four-byte boundaries";
        EXPECT_EQ(bytes[18], 12) << "16 pixels at 96 per inch are 12 points";
        EXPECT_EQ(bytes.substr(20, c.name.size()), c.name);
        EXPECT_EQ(bytes.substr(0, 18), std::string(18, '\x11'));
    }
    EXPECT_EQ(Load(u"PLAINDLG"), kPlain) << "without the placeholder the copy is unchanged";
    EXPECT_EQ(LoadDialogTemplateWithUIFont(u"MISSING"), nullptr);
}

TEST_F(DialogHelpersTest, AWindowIsCentredOnTheProgramsMonitor) {
    FixedMonitor monitor;
    SetDialogServices(&monitor);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->EnsureWindow();
    CentreWindowOnMonitor(form->Handle());
    RECT frame{};
    GetWindowRect(form->Handle(), &frame);
    // 100 + (1000 - 200) / 2 = 500, and for the top 50 + (800 - 100) / 2 = 400.
    EXPECT_EQ(frame.left, 500);
    EXPECT_EQ(frame.top, 400);
    EXPECT_EQ(frame.right - frame.left, 200);
    // The monitor is a local of this test, so it has to be withdrawn before the test returns. The
    // form has no owner and is deleted by hand.
    SetDialogServices(nullptr);
    delete form;
}

}  // namespace
}  // namespace app_tests
