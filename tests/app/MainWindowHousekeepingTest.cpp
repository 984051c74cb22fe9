// The main window's housekeeping, close query and activation in the running program: files the
// program was refused writing reported once at a quiet moment, the Vodedi Daru kept on disk,
// layout caches given back under memory pressure, the open project saved when the program
// closes (a failed save keeps it open) and the quick exits that ask nothing, the popup menus
// following new hot keys, what leaving the program ends, the off-screen bitmap growing with the
// window, an Esc the registration took given back, and the busy pointer long work shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "framework/Menus.h"
#include "framework/graphics/ServiceBitmap.h"
#include "framework/Utf8.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/testing/DialogDriver.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "layout/print/PrintDocument.h"
#include "model/Paragraph.h"
#include "panels/BookmarkFrm.h"
#include "panels/ControlBrd.h"
#include "platform/Keyboard.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocProject.h"
#include "shell/documents/ProgramFileFlow.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/startup/StartUp.h"
#include "docwindow/ActiveDocument.h"

#include "ProgramWorld.h"

namespace {

using MainWindowHousekeeping = app_tests::ProgramWorld;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(MainWindowHousekeeping, FilesRefusedWritingAreReportedOnceWhenNothingElseIsGoingOn) {
    testing_support::DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    Run([&](model::TDoc&) {
        const std::size_t before = driver.MessageDialogs().size();
        // The file layer reports each file it opened read-only for lack of rights; one file
        // reported twice is listed once.
        ProgramFileFlow().AddReadOnlyFile(u"/data/locked one.rtf");
        ProgramFileFlow().AddReadOnlyFile(u"/data/locked two.odt");
        ProgramFileFlow().AddReadOnlyFile(u"/data/locked one.rtf");
        Settle();
        // The housekeeping timer runs while files wait.
        EXPECT_GT(MainForm->PacedInterval(100), 0u);
        // Not over a disabled window (a dialog is open), nor while the mouse is captured.
        EnableWindow(MainForm->Handle(), FALSE);
        EXPECT_FALSE(MainForm->ReportAtQuietTime());
        EnableWindow(MainForm->Handle(), TRUE);
        SetCapture(MainForm->Handle());
        EXPECT_FALSE(MainForm->ReportAtQuietTime());
        ReleaseCapture();
        ASSERT_EQ(driver.MessageDialogs().size(), before) << "shown while the user was busy";

        // The next tick shows them.
        SendMessageW(MainForm->Handle(), WM_TIMER, 100, 0);
        Settle();
        ASSERT_EQ(driver.MessageDialogs().size(), before + 1);
        const TMessageDlgInfo& shown = driver.MessageDialogs().back();
        EXPECT_EQ(shown.OptionalMessage, 54);
        EXPECT_NE(shown.Text.find("denied full access to the following file(s):\r\r/data/locked one.rtf\r/data/locked "
                                  "two.odt\r\rPlease"),
                  std::string::npos)
            << shown.Text;
        EXPECT_NE(shown.Text.find(WideToUtf8(ProgramFolder())), std::string::npos) << shown.Text;
        EXPECT_EQ(shown.Text.find("%s"), std::string::npos) << shown.Text;

        // Reported once: the list is empty afterwards.
        SendMessageW(MainForm->Handle(), WM_TIMER, 100, 0);
        Settle();
        EXPECT_EQ(driver.MessageDialogs().size(), before + 1);
        EXPECT_FALSE(DocDispatcher().HasDeniedFiles());
    });
}

TEST_F(MainWindowHousekeeping, AModifiedVodediDaruIsSavedToItsFile) {
    Run([&](model::TDoc&) {
        TClippyBank& bank = ClipboardManager().GetClippyBank();
        bank.Document().SetModified(true);
        EXPECT_TRUE(MainForm->SaveModifiedVodediDaru());
        EXPECT_FALSE(bank.Document().Modified());
        EXPECT_TRUE(std::filesystem::exists(WideToUtf8(GetClippyBankPath())));
        // Unchanged, it is not written again.
        EXPECT_FALSE(MainForm->SaveModifiedVodediDaru());
    });
}

// The Vodedi Daru collects in the background: its first use (a cut to it) makes its document
// but shows no window, so the user's window stays in front with the keyboard. Its window shows
// when asked for.
TEST_F(MainWindowHousekeeping, TheFirstCutToTheVodediDaruLeavesTheUsersWindowInFront) {
    Run([&](model::TDoc& document) {
        app_tests::Type(document, "one two");
        Settle();
        HWND own = docwindow::DocFormOf(document)->Handle();
        document.SetSelection(0, 4, 0, 7, 0);
        document.SelectionChanged();
        commands::CommandManager().ExecuteCommand(3445);
        Settle();
        EXPECT_EQ(app_tests::CursorParagraphText(document), "one");
        EXPECT_EQ(ActiveDocument(), &document);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(MainForm->ClientHandle, WM_MDIGETACTIVE, 0, 0)), own);
        EXPECT_EQ(GetFocus(), own);
        EXPECT_FALSE(MainForm->VodediDaruWindowShown());
        model::TDoc& bank = ClipboardManager().GetClippyBank().Document();
        std::string collected;
        for (int p = 0; p <= bank.GetStoryEnd(model::Story::Main); ++p)
            collected += WideToUtf8(bank.Paragraph(p)->WideText());
        EXPECT_NE(collected.find("two"), std::string::npos) << collected;

        commands::CommandManager().ExecuteCommand(6400);
        Settle();
        EXPECT_TRUE(MainForm->VodediDaruWindowShown());
        EXPECT_EQ(ActiveDocument(), &bank);
        // Its few lines show from the page's top, not scrolled as for a window of no size.
        EXPECT_EQ(bank.scroll.y, 0);
        // Its window is called by its name, not by its file's.
        EXPECT_EQ(docwindow::DocFormOf(bank)->Caption, u"Vodedi Daru");
    });
}

TEST_F(MainWindowHousekeeping, MemoryPressureGivesBackScreenWidthsThatPaintingMeasuresAgain) {
    Run(
        [&](model::TDoc& document) {
        ASSERT_GT(document.ParagraphCount(), 1);
        MainForm->UpdateUI();
        UpdateWindow(docwindow::DocFormOf(document)->Handle());
        Settle();
        for (int i = 0; i < document.ParagraphCount(); ++i)
            document.Paragraph(i)->SetScreenWidths(std::calloc(1, 4 + 2 * document.Paragraph(i)->Length()));
        // 1,024 picks over a few paragraphs reach every one.
        ASSERT_LT(document.ParagraphCount(), 40);
        MainForm->DropLayoutCaches(1024);
        for (int i = 0; i < document.ParagraphCount(); ++i)
            EXPECT_EQ(document.Paragraph(i)->ScreenWidths(), nullptr) << i;
        InvalidateRect(docwindow::DocFormOf(document)->Handle(), nullptr, TRUE);
        UpdateWindow(docwindow::DocFormOf(document)->Handle());
        EXPECT_NE(document.Paragraph(0)->ScreenWidths(), nullptr) << "painting did not measure again";
        },
        {Utf8ToWide(CopyOfCorpus("rtf/pandoc/bookmark.rtf"))});
}

TEST_F(MainWindowHousekeeping, ClosingSavesTheOpenProjectAndAFailedSaveKeepsTheProgramOpen) {
    const std::filesystem::path projectFile = root.Path() / "work.qlpj";
    const std::string document = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    testing_support::DialogDriver driver;
    // The project's folder is gone: "Cannot create file", Cancel.
    driver.AnswerMessageDialogs({IDCANCEL});
    Run(
        [&](model::TDoc& opened) {
            auto lost = std::make_unique<TDocProject>();
            lost->path = Utf8ToWide((root.Path() / "gone" / "work.qlpj").string());
            DocDispatcher().SetProject(std::move(lost));
            bool canClose = true;
            MainForm->FormCloseQuery(MainForm, canClose);
            EXPECT_FALSE(canClose) << "closed although the project could not be saved";
            EXPECT_FALSE(MainForm->ClosingConfirmed);

            // The quick exits ask nothing of the main window's own, not even the project.
            for (bool* quick : {&DriveBeingRemoved, &MainForm->RestartAfterLoadingSettings}) {
                *quick = true;
                canClose = false;
                MainForm->FormCloseQuery(MainForm, canClose);
                *quick = false;
                EXPECT_TRUE(canClose);
                MainForm->ClosingConfirmed = false;
            }

            // A restart for a new user folder asked every window before it closes them: a
            // modified document is not asked about again.
            commands::CommandManager().flags |= commands::CommandFlag::Restarting;
            const std::size_t asked = driver.MessageDialogs().size();
            opened.SetModified(true);
            EXPECT_TRUE(docwindow::DocFormOf(opened)->MayClose());
            canClose = false;
            MainForm->FormCloseQuery(MainForm, canClose);
            EXPECT_TRUE(canClose);
            EXPECT_EQ(driver.MessageDialogs().size(), asked);
            commands::CommandManager().flags &= ~commands::CommandFlag::Restarting;
            opened.SetModified(false);
            MainForm->ClosingConfirmed = false;

            auto project = std::make_unique<TDocProject>();
            project->path = Utf8ToWide(projectFile.string());
            DocDispatcher().SetProject(std::move(project));
        },
        {Utf8ToWide(document)});
    // The run's close wrote the project with the document open then, marked active.
    EXPECT_NE(ReadAll(projectFile).find("*" + document), std::string::npos) << ReadAll(projectFile);
}

TEST_F(MainWindowHousekeeping, CachedPopupMenusShowNewHotKeysOncePreparedAgain) {
    Run([&](model::TDoc&) {
        TPopupMenu* menu = MainForm->GetPopupMenu("DOCBAR");
        ASSERT_NE(menu, nullptr);
        // The first command item of the menu gets a new key.
        TMenuItem* item = nullptr;
        for (int i = 0; i < menu->Items()->GetCount() && !item; ++i)
            if (menu->Items()->GetItem(i)->Tag > 0)
                item = menu->Items()->GetItem(i);
        ASSERT_NE(item, nullptr);
        const commands::HotKeyCode key = commands::MakeHotKey(commands::kCtrlBit | commands::kAltBit, 'J');
        commands::HotKeyManager().StoreBinding(item->Tag, {key});
        MainForm->PrepareAllMenus();
        const std::string caption = item->Caption();
        EXPECT_NE(caption.find('\t' + commands::THotKeyManager::KeyText(key)), std::string::npos) << caption;
    });
}

TEST_F(MainWindowHousekeeping, LeavingTheProgramEndsAHighlightAndForgetsCtrlTaps) {
    Run([&](model::TDoc& document) {
        app_tests::Type(document, "find me here");
        model::TCompoundFragment* fragment = model::AcquireFragment();
        fragment->SetSingleRange(0, 5, 0, 7);
        document.BeginTemporaryHighlight(*fragment, false);
        model::ReleaseFragment(fragment);
        ASSERT_NE(document.highlight.state, 0);
        commands::HotKeyManager().ctrlReleaseTime = GetTickCount();
        commands::CommandManager().flags &= ~commands::CommandFlag::RebuildFavourites;

        SendMessageW(MainForm->Handle(), WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_EQ(document.highlight.state, 0);
        EXPECT_EQ(commands::HotKeyManager().ctrlReleaseTime, 0u);
        // Coming back, the favourites are read again at the menu's next opening.
        SendMessageW(MainForm->Handle(), WM_ACTIVATEAPP, TRUE, 0);
        EXPECT_TRUE(commands::CommandManager().flags & commands::CommandFlag::RebuildFavourites);
    });
}

TEST_F(MainWindowHousekeeping, AWindowLargerThanTheScreenGrowsTheOffScreenBitmap) {
    Run([&](model::TDoc&) {
        ASSERT_NE(ServiceBitmap, nullptr);
        const int width = ServiceBitmap->Width, height = ServiceBitmap->Height;
        WINDOWPOS pos{};
        pos.hwnd = MainForm->Handle();
        pos.cx = width + 500;
        pos.cy = 100;
        pos.flags = SWP_NOMOVE | SWP_NOZORDER;
        SendMessageW(MainForm->Handle(), WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        EXPECT_EQ(pos.cy, kMinMainWindowSize);
        EXPECT_EQ(ServiceBitmap->Width, width + 532);
        EXPECT_EQ(ServiceBitmap->Height, height) << "grew where the window fits";
        EXPECT_NE(ServiceBitmap->Bits(), nullptr);
    });
}

TEST_F(MainWindowHousekeeping, AnEscNoDragTookGoesBackToTheFocusedWindow) {
    Run([&](model::TDoc& document) {
        commands::HotKeyManager().RegisterEscapeHotKey();
        MSG stale;
        while (PeekMessageW(&stale, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
        }
        SendMessageW(MainForm->Handle(), WM_HOTKEY, 50, 0);
        MSG key{};
        ASSERT_TRUE(PeekMessageW(&key, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
        EXPECT_EQ(key.wParam, static_cast<WPARAM>(VK_ESCAPE));
        EXPECT_EQ(key.hwnd, GetFocus());
        Settle();
        // The registration is gone: the next Esc is an ordinary key.
        EXPECT_FALSE(commands::HotKeyManager().escRegistered);
        (void)document;
    });
}

// Long work shows the busy pointer; at the next quiet idle pass, not during a drag, the window
// under the pointer gives it its own shape again: a document window by a mouse move, any other
// window as a move over it would.
TEST_F(MainWindowHousekeeping, TheBusyPointerGoesOnceTheWorkEnds) {
    Run([&](model::TDoc& document) {
        HWND window = docwindow::DocFormOf(document)->Handle();
        POINT over{40, 40};
        ClientToScreen(window, &over);
        SetCursorPos(over.x, over.y);
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
        const HCURSOR own = GetCursor();
        const HCURSOR busy = LoadCursorW(nullptr, IDC_WAIT);
        ASSERT_NE(own, busy);

        MainForm->SetBusyCursor();
        EXPECT_EQ(GetCursor(), busy);
        SetCapture(window);
        Settle();
        EXPECT_EQ(GetCursor(), busy) << "a drag keeps the request";
        EXPECT_TRUE(MainForm->MouseResyncPending());
        ReleaseCapture();
        Settle();
        EXPECT_EQ(GetCursor(), own);
        EXPECT_FALSE(MainForm->MouseResyncPending());

        // Over the status bar.
        POINT bar{5, 5};
        ClientToScreen(MainForm->StatusBar->Handle(), &bar);
        ASSERT_NE(WindowFromPoint(bar), window);
        SetCursorPos(bar.x, bar.y);
        MainForm->SetBusyCursor();
        Settle();
        EXPECT_NE(GetCursor(), busy);
        EXPECT_FALSE(MainForm->MouseResyncPending());
    });
}

// While a document prints, the idle pass leaves the stale interface alone; it is refreshed once
// the job has ended.
TEST_F(MainWindowHousekeeping, ThePrintJobHoldsTheRefreshBackUntilItEnds) {
    Run([&](model::TDoc& document) {
        Settle();
        const int before = MainForm->UpdateCount();
        {
            layout::PrintingScope printing(document);
            MainForm->InvalidateUI();
            Settle();
            EXPECT_EQ(MainForm->UpdateCount(), before);
            EXPECT_TRUE(MainForm->UIStale());
        }
        Settle();
        EXPECT_GT(MainForm->UpdateCount(), before);
        EXPECT_FALSE(MainForm->UIStale());
    });
}

// A refresh that runs while a command works on another document (as pasting into the Vodedi
// Daru does) still shows the active document's state on the toolbars.
TEST_F(MainWindowHousekeeping, TheRefreshShowsTheActiveDocumentWhateverTheCommandAddresses) {
    Run([&](model::TDoc& document) {
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(100);  // New
        Settle();
        model::TDoc* other = ActiveDocument();
        ASSERT_TRUE(other && other != &document);
        manager.ExecuteCommand(12120);  // bold typing at its caret
        Settle();
        ASSERT_EQ(manager.GetCommandCheckState(12120), 1);
        DocDispatcher().Activate(document, true);
        Settle();
        ASSERT_EQ(ActiveDocument(), &document);
        commands::TCommandBarButton* bold = nullptr;
        for (commands::TCommandBar* bar : MainForm->Bars)
            if (!bold && bar->Visible)
                bold = dynamic_cast<commands::TCommandBarButton*>(bar->FindCommandControl(12120));
        ASSERT_NE(bold, nullptr);
        ASSERT_EQ(bold->DownState, 0);
        manager.PushCommandTargetDoc(other);
        MainForm->UpdateUI();
        EXPECT_EQ(manager.GetCommandTargetDoc(), other) << "given back";
        manager.PopCommandTargetDoc();
        EXPECT_EQ(bold->DownState, 0);
    });
}

}  // namespace

namespace {

using ObjectPages = app_tests::ProgramWorld;

// Picking rows on the bookmarks page changes which of the page's buttons work (rename and go to
// take one bookmark, delete any number): the idle pass sees the number of picked rows change and
// refreshes the buttons even when nothing told the program of the change.
TEST_F(ObjectPages, PickingBookmarksOnTheirPageSetsThePageButtons) {
    const std::u16string file = FileInWorld(
        "marks.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\bkmkstart alpha}alpha{\\*\\bkmkend alpha} "
                     "{\\*\\bkmkstart beta}beta{\\*\\bkmkend beta}\\par}");
    Run([&](model::TDoc&) {
        panels::ShowControlBoardPage(panels::kBookmarksPage);
        Settle();
        panels::TControlBoard* board = panels::GetControlBoard();
        ASSERT_TRUE(board && board->Visible);
        ASSERT_EQ(board->ShownPage(), panels::kBookmarksPage);
        panels::TBookmarkPanel* page = panels::BookmarkPanel();
        ASSERT_TRUE(page && page->Items.Count() == 2);
        TControl* rename = board->PageCommandBar()->FindCommandControl(4532);
        TControl* remove = board->PageCommandBar()->FindCommandControl(4533);
        ASSERT_TRUE(rename && remove);

        ASSERT_EQ(page->SelectedBookmarks().size(), 1u);
        ASSERT_TRUE(rename->Enabled && remove->Enabled);
        Settle();
        const int quiet = board->RefreshCount();
        Settle();
        ASSERT_EQ(board->RefreshCount(), quiet) << "nothing to refresh";
        // A row picked without a click (no selection message reaches the page) refreshes the
        // page and its buttons once.
        page->SetSelected(1, true);
        Settle();
        EXPECT_EQ(board->RefreshCount(), quiet + 1);
        EXPECT_EQ(rename->Enabled, page->SelectedBookmarks().size() == 1);
        EXPECT_TRUE(remove->Enabled);
        Settle();
        EXPECT_EQ(board->RefreshCount(), quiet + 1) << "the change counts once";
        // Clicks: Ctrl adds a second row (rename needs one), a plain click picks one again.
        const auto click = [&](int row, WPARAM keys) {
            const int y = row * page->ItemHeight() + page->ItemHeight() / 2;
            SendMessageW(page->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(10, y));
            SendMessageW(page->Handle(), WM_LBUTTONUP, keys, MAKELPARAM(10, y));
            Settle();
        };
        click(0, 0);
        click(1, MK_CONTROL);
        ASSERT_EQ(page->SelectedBookmarks().size(), 2u);
        EXPECT_FALSE(rename->Enabled);
        EXPECT_TRUE(remove->Enabled);
        click(1, 0);
        EXPECT_TRUE(rename->Enabled);
    }, {file});
}

}  // namespace
