// The start-up table's order, and a whole run of the program on the headless back end: start,
// the main window with its menu bar, bars and status bar, a document from the command line in
// its window, and a clean close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <optional>
#include <set>
#include <string>

#include "app/ProgramServices.h"
#include "app/StartUpTable.h"
#include "ProgramWorld.h"
#include "commands/ClipCommands.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/CommandMenus.h"
#include "dialogs/GoToFrm.h"
#include "dialogs/references/HyperlinkFrm.h"
#include "dialogs/InsertSymbolFrm.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "framework/App.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Exceptions.h"
#include "framework/Format.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "framework/testing/DialogDriver.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "panels/EditStyleListFrm.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/Kernel.h"
#include "platform/Menus.h"
#include "platform/User.h"
#include "platform/menus/MenuTracking.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "shell/clipboard/ClipboardCollector.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocProject.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "model/DocView.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/startup/StartUp.h"
#include "shell/settings/StoredPaths.h"
#include "shell/mainwindow/StatusBar.h"
#include "framework/base/Units.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/analysis/OverusedWords.h"
#include "framework/controls/StdCtrls.h"
#include "shell/writing/WritingStatistics.h"
#include "shell/writing/WritingTarget.h"
#include "shell/mainwindow/StatusCounting.h"
#include "shell/folders/TempFiles.h"
#include "commands/Toolbars.h"
#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "docwindow/DocWindowServices.h"
#include "platform/core/Input.h"
#include "shell/mainwindow/DocBar.h"
#include "shell/ExtDialogs.h"
#include "shell/folders/FilePreview.h"
#include "platform/DragDrop.h"
#include "../shell/FakeOpener.h"
#include "layout/Boxes.h"
#include "layout/BoxWalk.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "panels/FormatPalette.h"
#include "panels/FormatPalPage.h"

namespace {

int IndexOf(const std::string& name) {
    const auto& table = app::StartUpTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return static_cast<int>(i);
    return -1;
}

TEST(StartUpTable, InstallsEachServiceOnceInItsOrder) {
    std::set<std::string> names;
    for (const app::StartUpStep& step : app::StartUpTable()) {
        EXPECT_TRUE(names.insert(step.name).second) << step.name << " is listed twice";
        // A service whose owner comes later names what it waits for.
        if (!step.run)
            EXPECT_NE(step.waitsFor, nullptr) << step.name;
    }
    // Lines before boxes before pagination before the view, which arranges the pages.
    const char* ordered[] = {"InstallParagraphLineHooks", "InstallBoxHooks", "InstallPaginationHooks",
                             "InstallViewHooks", "InstallCollapsedHeadingHooks"};
    for (std::size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(IndexOf(ordered[i - 1]), IndexOf(ordered[i])) << ordered[i];
    // The framework's own start-up routines run before anything else.
    for (const char* first : {"InitSysUtils", "InitSystemInterface", "InitListPool"}) {
        EXPECT_GE(IndexOf(first), 0) << first;
        EXPECT_LT(IndexOf(first), IndexOf("RegisterStdControls")) << first;
    }
    // The classes that form resources name are registered before any service that reads a form.
    EXPECT_LT(IndexOf("RegisterFormClasses"), IndexOf("InstallMessageBoxServices"));
    // The command manager exists before the hot keys (the manager's menus name their keys).
    EXPECT_LT(IndexOf("CreateCommandManager"), IndexOf("CreateHotKeyManager"));
    for (const char* needed : {"InstallTyping", "InstallTextDeletion", "InstallDropCaps", "SetDocumentServices",
                               "SetGoToLastEditQuery", "SetPrintableAreaLookup", "SetDocumentLookup",
                               "SetStyleServices", "SetColorNameLookup", "SetRtfTextServices", "InstallHeaderFooterStories",
                               "InstallLockedRangesOverlay", "SetLineSpellchecker", "SetOvertypeQuery"})
        EXPECT_GE(IndexOf(needed), 0) << needed;
    EXPECT_FALSE(app::ShutDownTable().empty());
}

class ProgramRun : public app_tests::ProgramWorld {
protected:
    void RunOnEmptyDocument(const std::function<void(model::TDoc&)>& body) { Run(body); }
};

TEST_F(ProgramRun, StartsShowsTheDocumentAndClosesCleanly) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    bool looped = false;
    routines.runLoop = [&] {
        looped = true;
        Settle();
        ASSERT_NE(MainForm, nullptr);
        EXPECT_FALSE(StartingUp);  // the first message from the loop ended the start
        EXPECT_EQ(App->MainWindowForm, MainForm);
        // The maximised document window's name follows the program's in the title.
        EXPECT_EQ(WideToUtf8(MainForm->Caption), "Quillora Word Processor - [formatting.rtf]");
        EXPECT_TRUE(IsWindowVisible(MainForm->Handle()));
        // The menu bar from its resource, the bars and the status bar.
        ASSERT_NE(MainForm->MainMenu, nullptr);
        EXPECT_GE(MainForm->MainMenu->Items()->GetCount(), 5);
        EXPECT_EQ(MainForm->Bars.size(), 32u);
        EXPECT_NE(MainForm->Band->VisibleSet, 0u);
        EXPECT_GT(MainForm->Band->Height(), 0);
        // The document of the command line, in its own window.
        ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
        model::TDoc* document = DocDispatcher().Documents()[0];
        EXPECT_EQ(WideToUtf8(document->fileName), path);
        docwindow::TDocForm* window = docwindow::DocFormOf(*document);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindowVisible(window->Handle()));
        EXPECT_EQ(ActiveDocument(), document);
        // The menus' recent documents list it.
        const auto recent = commands::MenuServices().RecentDocuments();
        EXPECT_NE(std::find(recent.begin(), recent.end(), Utf8ToWide(path)), recent.end());
        EXPECT_EQ(WideToUtf8(MainForm->StatusBar->Panels[18].text), std::to_string(document->Zoom()) + "%");
        // The window's caption is the file name, marked for a read-only document.
        EXPECT_EQ(WideToUtf8(window->Caption), "formatting.rtf");
        files::FileStateOf(*document).readOnly = true;
        MainForm->RefreshCaptions();
        EXPECT_EQ(WideToUtf8(window->Caption), "formatting.rtf (read-only)");
        files::FileStateOf(*document).readOnly = false;
        MainForm->RefreshCaptions();
        // Refreshing is once per stale mark: once the start-up's own marks (the start-up done
        // message, window placement) are through, idle passes refresh at most once more.
        Settle();
        const int refreshes = MainForm->UpdateCount();
        Settle();
        Settle();
        EXPECT_LE(MainForm->UpdateCount(), refreshes + 1);
        // A change, saved by the Save command through the file layer, then a close without a
        // question.
        editing::TypeTextArguments typed;
        typed.text = "abc";
        document->PerformOperation(editing::EditAction::TypeText, &typed);
        EXPECT_TRUE(document->Modified());
        commands::CommandManager().ExecuteCommand(180);
        Settle();
        EXPECT_FALSE(document->Modified());
        // Closing the main window ends the loop.
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
        EXPECT_TRUE(App->Terminated);
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(path)}, routines), 0);
    EXPECT_TRUE(looped);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(App, nullptr);
    EXPECT_FALSE(DocDispatcherExists());
    // The saved file has the typed text and the rest of the document.
    const std::string saved = testing_support::ReadFile(path);
    EXPECT_NE(saved.find("abc"), std::string::npos);
    EXPECT_NE(saved.find("test of"), std::string::npos);
    // The document is still there and the private temporary folder holds nothing but the
    // lock that marks this process as a running instance for as long as it lives.
    EXPECT_TRUE(std::filesystem::exists(path));
    const std::filesystem::path temp(WideToUtf8(GetTempFolder()));
    if (std::filesystem::exists(temp))
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            EXPECT_EQ(entry.path().filename(), "instances.lock");
}

TEST_F(ProgramRun, WithoutFilesStartsWithAnEmptyDocumentAndKeepsTheWindowUsable) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
        model::TDoc* document = DocDispatcher().Documents()[0];
        EXPECT_TRUE(document->Switch(model::DocSwitch::NeverSaved));
        EXPECT_NE(docwindow::DocFormOf(*document), nullptr);
        // A new document is named in the user files folder, not in the working folder.
        const std::string userFiles = WideToUtf8(UserFilesFolderOrDefault(UserFilesFolder()));
        EXPECT_EQ(WideToUtf8(document->fileName).rfind(userFiles, 0), 0u) << WideToUtf8(document->fileName);
        // Never smaller than 370 × 370.
        MainForm->SetBounds(10, 10, 100, 50);
        EXPECT_EQ(MainForm->Width(), kMinMainWindowSize);
        EXPECT_EQ(MainForm->Height(), kMinMainWindowSize);
        // The title names an open project without its folder and extension, and goes back.
        auto project = std::make_unique<TDocProject>();
        project->path = u"/somewhere/My Book.qlpj";
        DocDispatcher().SetProject(std::move(project));
        MainForm->UpdateUI();
        EXPECT_EQ(WideToUtf8(MainForm->Caption), "Quillora Word Processor - [Project \"My Book\"] - [Doc01.rtf]");
        DocDispatcher().SetProject(nullptr);
        MainForm->UpdateUI();
        EXPECT_EQ(WideToUtf8(MainForm->Caption), "Quillora Word Processor - [Doc01.rtf]");
        // Esc as the hot key of a long operation asks the operation to stop, here only.
        commands::TCommandManager& manager = commands::CommandManager();
        const std::uint32_t savedFlags = manager.flags;
        manager.flags |= commands::CommandFlag::LongSearch;
        App->Active = true;
        SendMessageW(MainForm->Handle(), WM_HOTKEY, 50, 0);
        EXPECT_TRUE(manager.flags & commands::CommandFlag::StopRequested);
        manager.flags = savedFlags;
        // A clipboard change reaches the main window through the viewer chain.
        commands::CommandManager().flags &= ~commands::CommandFlag::ClipboardChanged;
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
        std::memcpy(GlobalLock(text), u"x", 4);
        GlobalUnlock(text);
        SetClipboardData(CF_UNICODETEXT, text);
        CloseClipboard();
        Settle();
        // The refresh read the clipboard through the clipboard manager: Paste is possible.
        EXPECT_FALSE(commands::CommandManager().flags & commands::CommandFlag::ClipboardChanged);
        EXPECT_TRUE(commands::CommandManager().canPaste);
        EXPECT_TRUE(commands::CommandManager().IsCommandEnabled(3360));
        EXPECT_TRUE(MainForm->Collector()->CheckRequested());
        // File > New makes a second document in its own window; File > Close closes it.
        commands::CommandManager().ExecuteCommand(100);
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        model::TDoc* second = DocDispatcher().Documents()[1];
        EXPECT_EQ(ActiveDocument(), second);
        EXPECT_NE(docwindow::DocFormOf(*second), nullptr);
        commands::CommandManager().ExecuteCommand(140);
        Settle();
        EXPECT_EQ(DocDispatcher().Documents().size(), 1u);
        // The window's own close button does the same.
        commands::CommandManager().ExecuteCommand(100);
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        PostMessageW(docwindow::DocFormOf(*DocDispatcher().Documents()[1])->Handle(), WM_CLOSE, 0, 0);
        Settle();
        EXPECT_EQ(DocDispatcher().Documents().size(), 1u);
        // Closing with the untouched blank document asks nothing.
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    int boxes = 0;
    auto previous = platform::SetMessageBoxInterceptor(
        [&](HWND, std::u16string_view, std::u16string_view, UINT) -> std::optional<int> {
            ++boxes;
            return IDOK;
        });
    EXPECT_EQ(RunProgram({}, routines), 0);
    platform::SetMessageBoxInterceptor(previous);
    EXPECT_EQ(boxes, 0);
}

// The caret's place: in page layout "At" the top of its line on the page, the line counted on
// the page and the column on the line; in draft view the line counted from the document's start.
TEST_F(ProgramRun, TheStatusBarPlacesTheCaretOnItsPageOrInTheDocument) {
    Run([&](model::TDoc& active) {
        model::TDoc* document = &active;
        auto type = [&](const char* text) {
            editing::TypeTextArguments typed;
            typed.text = text;
            document->PerformOperation(editing::EditAction::TypeText, &typed);
            Settle();
        };
        auto place = [] { return WideToUtf8(MainForm->StatusBar->Panels[1].text); };
        EXPECT_EQ(document->viewMode, 0);
        type("ab");
        model::PageSetup setup{};
        document->GetCursorPageSetup(setup);
        EXPECT_EQ(place(), "At " + FormatTwipsInUnit(setup.topMargin) + "  Line 1  Col 3");
        type("\rone\rtwo");
        const std::string third = place();
        EXPECT_NE(third.find("  Line 3  Col 4"), std::string::npos) << third;
        EXPECT_NE(third, "At " + FormatTwipsInUnit(setup.topMargin) + "  Line 3  Col 4") << "the line's own top";
        // A caret moved by the keys alone is followed too.
        for (const auto& [key, up] : {std::pair<BYTE, bool>{VK_CONTROL, false}, {VK_HOME, false}, {VK_HOME, true},
                                      {VK_CONTROL, true}})
            platform::user::InjectKey(key, up);
        Settle();
        EXPECT_EQ(place(), "At " + FormatTwipsInUnit(setup.topMargin) + "  Line 1  Col 1");
        for (const auto& [key, up] : {std::pair<BYTE, bool>{VK_CONTROL, false}, {VK_END, false}, {VK_END, true},
                                      {VK_CONTROL, true}})
            platform::user::InjectKey(key, up);
        Settle();
        EXPECT_EQ(place(), third);
        commands::CommandManager().ExecuteCommand(8100);
        Settle();
        EXPECT_EQ(document->viewMode, 1);
        EXPECT_EQ(place(), "Line 3   Col 4");
    });
}

// At a soft line end the status bar counts the line the caret stands on: End on a wrapped line
// leaves the caret after its last word, on that line, and Home on the next line at its start,
// on the next line, in page layout and in draft view alike.
TEST_F(ProgramRun, TheStatusBarCountsTheCaretsLineAtASoftLineEnd) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "Words that go on and on until the paragraph wraps onto a second line of the page, "
                     "and then some more words to be sure that it does wrap there.";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        Settle();
        auto press = [](std::initializer_list<BYTE> keys) {
            for (BYTE key : keys)
                platform::user::InjectKey(key, false);
            for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
                platform::user::InjectKey(*it, true);
            Settle();
        };
        auto place = [] { return WideToUtf8(MainForm->StatusBar->Panels[1].text); };
        for (const bool draft : {false, true}) {
            SCOPED_TRACE(draft ? "draft view" : "page layout");
            if (draft) {
                commands::CommandManager().ExecuteCommand(8100);
                Settle();
            }
            press({VK_CONTROL, VK_HOME});
            const model::TPar& par = *document.Paragraph(document.cursor.paragraph);
            ASSERT_GT(par.LineCount(), 1);
            const int firstLine = layout::LineAt(par, 0)->CharCount;
            const std::string gap = draft ? "   " : "  ";
            press({VK_END});
            ASSERT_EQ(document.cursor.offset, firstLine);
            EXPECT_NE(place().find("Line 1" + gap + "Col " + std::to_string(firstLine + 1)), std::string::npos) << place();
            press({VK_RIGHT});
            EXPECT_NE(place().find("Line 2" + gap + "Col 2"), std::string::npos) << place();
            // Home goes to the start of the lower line, the same offset as the end of the upper.
            press({VK_HOME});
            EXPECT_EQ(document.cursor.offset, firstLine);
            EXPECT_EQ(document.cursor.line, 1);
            EXPECT_NE(place().find("Line 2" + gap + "Col 1"), std::string::npos) << place();
        }
    });
}

// The user's options reach what reads them: the measurement unit the rulers, the status bar
// and the dialogs show, and the edit options the editing layer and the document window read.
TEST_F(ProgramRun, TheUsersOptionsReachTheUnitsAndTheEditingLayer) {
    Run([&](model::TDoc& document) {
        const TOptions saved = Options();
        Options().Measurements = 1;  // inches
        Options().EditFlags = option_bits::kEditGroupUndo | option_bits::kEditSelectWholeWords;
        OptionsApplied();
        EXPECT_EQ(MeasurementUnit(), 1);
        EXPECT_EQ(editing::Host().EditFlags(), static_cast<int>(Options().EditFlags));
        EXPECT_TRUE(editing::Host().GroupUndo());
        docwindow::DocWindowServices& window = docwindow::GetDocWindowServices();
        EXPECT_TRUE(window.SelectWholeWords());
        EXPECT_FALSE(window.CtrlClickFollowsLinks()) << "a plain click follows links when the bit is off";
        EXPECT_FALSE(window.DragAndDropEditing());
        editing::TypeTextArguments typed;
        typed.text = "a";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        Settle();
        model::PageSetup setup{};
        document.GetCursorPageSetup(setup);
        EXPECT_EQ(WideToUtf8(MainForm->StatusBar->Panels[1].text),
                  "At " + FormatTwipsInUnit(setup.topMargin, 1, DecimalSeparator) + "  Line 1  Col 2");
        Options() = saved;
        OptionsApplied();
        EXPECT_EQ(MeasurementUnit(), saved.Measurements);
    });
}

// Spellcheck (800) shows the misspelt word selected in the window while its dialog asks: the
// selection was made inside the command but the window kept its old picture until the end.
TEST_F(ProgramRun, TheSpellcheckDialogAsksWithTheWordSelectedOnScreen) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "The qzxwv end";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        document.SetCursor(0, 0, 0, 0);
        Settle();
        HWND window = docwindow::DocFormOf(document)->Handle();
        auto coloursShown = [&] { return app_tests::ColoursOnScreen(window); };
        const std::set<COLORREF> before = coloursShown();
        testing_support::DialogDriver driver;
        bool asked = false;
        driver.OnModal("TSpellcheckForm", [&](testing_support::FormDriver& f) {
            asked = true;
            ASSERT_EQ(f.ReadText("MisspeltWordEdt"), u"qzxwv");
            ASSERT_TRUE(document.HasSelection());
            // The selection's colour has come on screen.
            const std::set<COLORREF> shown = coloursShown();
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](COLORREF c) { return !before.count(c); }));
            f.Click("CloseBtn");
        });
        commands::CommandManager().ExecuteCommand(800);
        Settle();
        EXPECT_TRUE(asked);
    });
}

// Special Symbols (6000) and Page Margin Borders (6020) show their change at once: the window
// is painted again even though the zoom, which the refresh applies again, stays the same.
TEST_F(ProgramRun, ViewTogglesRepaintTheWindowAtOnce) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "Two words";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        Settle();
        HWND window = docwindow::DocFormOf(document)->Handle();
        for (const int command : {6000, 6020}) {
            SCOPED_TRACE(command);
            const std::set<COLORREF> before = app_tests::ColoursOnScreen(window);
            commands::CommandManager().ExecuteCommand(command);
            Settle();
            EXPECT_NE(app_tests::ColoursOnScreen(window), before);
            commands::CommandManager().ExecuteCommand(command);
            Settle();
            EXPECT_EQ(app_tests::ColoursOnScreen(window), before);
        }
    });
}

// The font, size and style boxes show the formats at the caret as soon as the document opens
// and after every caret move, not the formats of the last selection.
TEST_F(ProgramRun, TheBarsShowTheFormatsAtTheCaret) {
    const std::string path = CopyOfCorpus("docx/word-extractor/test15.docx");
    Run(
        [&](model::TDoc& document) {
            auto boxText = [](int id) {
                for (commands::TCommandBar* bar : MainForm->Band->Bars)
                    if (auto* box = dynamic_cast<commands::TCommandBarComboBox*>(bar->FindCommandControl(id)))
                        return WideToUtf8(box->GetTextW());
                return std::string("(no box)");
            };
            auto expectAtCaret = [&](const char* style, const char* when) {
                model::CharFormat at{};
                document.GetCharAttrsAt(document.cursor, at);
                EXPECT_EQ(boxText(212100), WideToUtf8(model::FontManager->GetFontName(at[model::CharSlot::Font]))) << when;
                EXPECT_EQ(boxText(209050), style) << when;
            };
            ASSERT_EQ(document.cursor.paragraph, 0);
            expectAtCaret("Heading 1", "opened");
            for (BYTE key : {VK_RIGHT, VK_DOWN}) {
                platform::user::InjectKey(key, false);
                platform::user::InjectKey(key, true);
                Settle();
            }
            ASSERT_EQ(document.cursor.paragraph, 1);
            expectAtCaret("Normal", "moved by the keys");
            EXPECT_NE(boxText(212100), "Times New Roman");
        },
        {Utf8ToWide(path)});
}

// The style box lists the target document's paragraph styles after every change of that list
// that no command marks: a style deleted through the style list's change, and another document
// (a new one, with its own styles) becoming the target.
TEST_F(ProgramRun, TheStyleBoxFollowsTheStyleListAndTheTargetDocument) {
    const std::string path = CopyOfCorpus("docx/word-extractor/test15.docx");
    Run(
        [&](model::TDoc& document) {
            auto boxItems = [] {
                std::set<std::string> items;
                for (commands::TCommandBar* bar : MainForm->Band->Bars)
                    if (auto* box = dynamic_cast<commands::TCommandBarComboBox*>(bar->FindCommandControl(209050)))
                        for (int i = 0; i < box->Items.Count(); ++i)
                            items.insert(WideToUtf8(box->Items.GetWide(i)));
                return items;
            };
            auto styleNames = [](const model::TDoc& of) {
                std::set<std::string> names;
                for (int i = 0; i < of.styleList->Count(); ++i) {
                    const model::TStyle& style = (*of.styleList)[i];
                    if (!style.characterStyle)
                        names.insert(WideToUtf8(style.displayName.empty() ? style.baseName : style.displayName));
                }
                return names;
            };
            commands::TCommandManager& manager = commands::CommandManager();
            Settle();
            ASSERT_EQ(boxItems(), styleNames(document));
            std::int32_t heading = -1;
            for (int i = 0; i < document.styleList->Count() && heading < 0; ++i)
                if ((*document.styleList)[i].baseName == u"heading 2" || (*document.styleList)[i].displayName == u"Heading 2")
                    heading = i;
            ASSERT_GE(heading, 0);
            const model::TStyle& deleted = (*document.styleList)[heading];
            const std::string deletedName =
                WideToUtf8(deleted.displayName.empty() ? deleted.baseName : deleted.displayName);
            ASSERT_EQ(boxItems().count(deletedName), 1u);
            auto info = panels::BeginStyleListInfo(document);
            std::int32_t index = heading;
            ASSERT_TRUE(panels::DeleteStyle(*info, index, true));
            panels::PerformStyleListChange(document, std::move(info));
            manager.flags &= ~std::uint32_t{commands::CommandFlag::StylesChanged};
            Settle();
            EXPECT_EQ(boxItems().count(deletedName), 0u) << "deleted";
            EXPECT_EQ(boxItems(), styleNames(document)) << "deleted";
            manager.ExecuteCommand(100);
            Settle();
            model::TDoc* fresh = ActiveDocument();
            ASSERT_NE(fresh, &document);
            ASSERT_NE(styleNames(*fresh), styleNames(document));
            EXPECT_EQ(boxItems(), styleNames(*fresh)) << "a new document";
        },
        {Utf8ToWide(path)});
}

// Print Preview (290) and Close Print Preview (291): the preview's fit and its own view controls
// come in, the pages are laid out again at the preview's zoom, and leaving brings back the view
// mode, zoom and controls the document had.
TEST_F(ProgramRun, PrintPreviewComesInAndGoesBackWithItsOwnZoomAndControls) {
    Run([&](model::TDoc& active) {
        model::TDoc* document = &active;
        TOptionsHolder& holder = GetOptionsHolder();
        holder.PreviewZoomKind = model::PageLayoutMode::WholePages;
        holder.PreviewViewControls[3] = 0;  // no status bar in the preview
        commands::CommandManager().ExecuteCommand(8100);  // from draft view
        Settle();
        const int zoom = document->Zoom();
        const bool statusBar = IsWindowVisible(MainForm->StatusBar->Handle()) != FALSE;
        commands::CommandManager().ExecuteCommand(290);
        Settle();
        EXPECT_TRUE(document->printPreview);
        EXPECT_EQ(document->viewMode, 0);
        EXPECT_EQ(document->pageLayoutMode, model::PageLayoutMode::WholePages);
        EXPECT_LT(document->Zoom(), zoom) << "a whole page fits the window";
        EXPECT_GT(document->pages.Count(), 0);
        EXPECT_FALSE(IsWindowVisible(MainForm->StatusBar->Handle()));
        EXPECT_NE(commands::CommandManager().GetCommandCheckState(290), 0);
        commands::CommandManager().ExecuteCommand(291);
        Settle();
        EXPECT_FALSE(document->printPreview);
        EXPECT_EQ(document->viewMode, 1);
        EXPECT_EQ(document->Zoom(), zoom);
        EXPECT_EQ(IsWindowVisible(MainForm->StatusBar->Handle()) != FALSE, statusBar);
    });
}

// The window commands for several documents reach the dispatcher: View Side by Side (90400)
// tiles the two, Swap (90406) exchanges their places, Close Side by Side (90407) gives them their
// places back; Minimize All (90060) and its undo (90080); the project (1313) is written with the
// open documents; the documents packed into a zip archive.
TEST_F(ProgramRun, WindowProjectAndArchiveCommandsReachTheDispatcher) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    const std::filesystem::path folder = std::filesystem::path(first).parent_path();
    Run([&](model::TDoc&) {
        commands::TCommandManager& manager = commands::CommandManager();
        commands::ShellPort& shell = commands::Shell();
        const std::vector<model::TDoc*> open = DocDispatcher().Documents();
        if (open.size() == 2u) {
            docwindow::TDocForm* a = docwindow::DocFormOf(*open[0]);
            docwindow::TDocForm* b = docwindow::DocFormOf(*open[1]);
            manager.ExecuteCommand(90400);
            Settle();
            EXPECT_TRUE(shell.SideBySide());
            const std::vector<model::TDoc*> pair = shell.SideBySidePair();
            const RECT placeA = a->BoundsRect(), placeB = b->BoundsRect();
            EXPECT_NE(placeA.left == placeB.left, placeA.top == placeB.top) << "beside or above each other";
            manager.ExecuteCommand(90406);
            Settle();
            EXPECT_EQ(shell.SideBySidePair(), (std::vector<model::TDoc*>{pair[1], pair[0]}));
            EXPECT_EQ(a->BoundsRect().left, placeB.left);
            EXPECT_EQ(a->BoundsRect().top, placeB.top);
            EXPECT_EQ(b->BoundsRect().left, placeA.left);
            const bool synchronised = shell.SideBySideSynchronised();
            manager.ExecuteCommand(90401);
            EXPECT_NE(shell.SideBySideSynchronised(), synchronised);
            manager.ExecuteCommand(90401);
            EXPECT_EQ(shell.SideBySideSynchronised(), synchronised);
            manager.ExecuteCommand(90407);
            Settle();
            EXPECT_FALSE(shell.SideBySide());

            const TWindowState before = a->WindowState();
            EXPECT_FALSE(manager.IsCommandEnabled(90080));
            manager.ExecuteCommand(90060);
            Settle();
            EXPECT_EQ(a->WindowState(), wsMinimized);
            EXPECT_EQ(b->WindowState(), wsMinimized);
            EXPECT_TRUE(manager.IsCommandEnabled(90080));
            manager.ExecuteCommand(90080);
            Settle();
            EXPECT_EQ(a->WindowState(), before);
            EXPECT_FALSE(manager.IsCommandEnabled(90080));
            // A window the user restores by hand after Minimize All stays as the user put it.
            manager.ExecuteCommand(90060);
            Settle();
            b->SetWindowState(wsNormal);
            Settle();
            EXPECT_TRUE(manager.IsCommandEnabled(90080)) << "the other window is still minimised";
            manager.ExecuteCommand(90080);
            Settle();
            EXPECT_EQ(b->WindowState(), wsNormal);
            EXPECT_EQ(a->WindowState(), before);
            b->SetWindowState(wsMinimized);
            Settle();
            EXPECT_FALSE(manager.IsCommandEnabled(90080)) << "a window minimised by hand has no mark";
            b->SetWindowState(before);
            Settle();

            const std::u16string project = Utf8ToWide((folder / "Both.qlpj").string());
            ASSERT_TRUE(shell.SetProject(project));
            manager.ExecuteCommand(1313);
            std::ifstream written((folder / "Both.qlpj").string(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("formatting.rtf"), std::string::npos) << text;
            EXPECT_NE(text.find("bookmark.rtf"), std::string::npos) << text;
            shell.SetProject({});

            const std::u16string zip = Utf8ToWide((folder / "Both.zip").string());
            EXPECT_TRUE(shell.SaveDocumentsAsZip(open, zip));
            std::ifstream archive((folder / "Both.zip").string(), std::ios::binary);
            char magic[2] = {};
            archive.read(magic, 2);
            EXPECT_EQ(std::string(magic, 2), "PK");
        } else {
            ADD_FAILURE() << open.size() << " documents open";
        }
    }, {Utf8ToWide(first), Utf8ToWide(second)});
}

// The Vodedi Daru commands reach the clipboard manager: Append (3440) loads it and copies the
// selection, its window (6400) shows and hides, Paste from it (3480) inserts what it holds in
// one undo step, Empty (3460) clears it; a history item being pasted again counts as pending
// data; Smart Cut & Paste is the user's edit option.
TEST_F(ProgramRun, VodediDaruCommandsReachTheClipboardManager) {
    const std::string file = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    Run([&](model::TDoc& document) {
        commands::TCommandManager& manager = commands::CommandManager();
        commands::ShellPort& shell = commands::Shell();
        EXPECT_EQ(shell.VodediDaru(), nullptr) << "loaded only at its first use";
        int p = document.GetStoryStart(model::Story::Main);
        while (p < document.GetStoryEnd(model::Story::Main) && document.ParLength(p) < 8)
            ++p;
        const std::u16string word = document.Paragraph(p)->WideText().substr(0, 5);
        auto count = [&](model::TDoc& doc) {
            int n = 0;
            for (int i = doc.GetStoryStart(model::Story::Main); i <= doc.GetStoryEnd(model::Story::Main); ++i) {
                const std::u16string& text = doc.Paragraph(i)->WideText();
                for (std::size_t at = text.find(word); at != std::u16string::npos; at = text.find(word, at + 1))
                    ++n;
            }
            return n;
        };
        document.SetSelection(p, 0, 0, 5, p);
        document.SelectionChanged();
        manager.ExecuteCommand(3440);
        model::TDoc* bank = shell.VodediDaru();
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(count(*bank), 1);

        EXPECT_FALSE(shell.VodediDaruWindowVisible());
        manager.ExecuteCommand(6400);
        Settle();
        EXPECT_TRUE(shell.VodediDaruWindowVisible());
        EXPECT_NE(manager.GetCommandCheckState(6400), 0);
        EXPECT_EQ(ActiveDocument(), bank);
        manager.ExecuteCommand(6400);
        Settle();
        EXPECT_FALSE(shell.VodediDaruWindowVisible());
        EXPECT_EQ(ActiveDocument(), &document);
        const std::vector<model::TDoc*> open = DocDispatcher().Documents();
        EXPECT_EQ(std::count(open.begin(), open.end(), bank), 0) << "a hidden Vodedi Daru leaves the list";

        const int before = count(document);
        document.SetSelection(p, 0, 0, 0, p);
        document.cursor = model::DocPosition{p, 0};
        document.SelectionChanged();
        ASSERT_TRUE(manager.IsCommandEnabled(3480));
        const int steps = editing::OperationCount(document);
        manager.ExecuteCommand(3480);
        EXPECT_EQ(count(document), before + 1);
        EXPECT_EQ(editing::OperationCount(document), steps + 1);
        manager.ExecuteCommand(3840);
        EXPECT_EQ(count(document), before);

        manager.ExecuteCommand(3460);
        EXPECT_EQ(bank->ParLength(bank->GetStoryStart(model::Story::Main)), 1);
        EXPECT_FALSE(manager.IsCommandEnabled(3480));

        // A history item pasted again is pending data while its paste runs.
        EXPECT_FALSE(shell.HasPendingInternalData());
        document.SetSelection(p, 0, 0, 5, p);
        manager.ExecuteCommand(3340);
        TClipboardManager& clipboard = ClipboardManager();
        ASSERT_TRUE(clipboard.Open(0));
        clipboard.AddHistoryItem();
        clipboard.Close();
        ASSERT_FALSE(clipboard.History().empty());
        const auto run = clipboard.runCommand;
        bool pending = false;
        clipboard.runCommand = [&](int) { pending = shell.HasPendingInternalData(); };
        clipboard.PasteHistoryItem(0);
        clipboard.runCommand = run;
        EXPECT_TRUE(pending);
        EXPECT_FALSE(shell.HasPendingInternalData());

        for (bool on : {false, true}) {
            EXPECT_TRUE(shell.SetSmartCutAndPaste(on));
            EXPECT_EQ((Options().EditFlags & option_bits::kEditSmartCutAndPaste) != 0, on);
        }
    }, {Utf8ToWide(file)});
}

TEST_F(ProgramRun, TheZoomSliderStepsOnceForAClickAndRepeatsWhenHeld) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        TStatusBar& bar = *MainForm->StatusBar;
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        const ZoomSliderGeometry slider = bar.Slider();
        ASSERT_GT(slider.half, 10);
        const POINT plus{(slider.plus.left + slider.plus.right) / 2, (slider.plus.top + slider.plus.bottom) / 2};
        const int start = document->Zoom();
        const LONG startHeight = document->arrangement.canvas.cy;
        // A quick click: one step, and the window is laid out at the new zoom.
        bar.Press(plus, 1000);
        bar.RepeatTick(1100);
        bar.Release(plus);
        EXPECT_EQ(document->Zoom(), start + 10);
        EXPECT_GT(document->arrangement.canvas.cy, startHeight);
        // Held for a second: a step at 350 ms, then one every 50 ms; the release adds none.
        bar.Press(plus, 5000);
        for (unsigned long long t = 5000; t <= 6000; t += 10)
            bar.RepeatTick(t);
        bar.Release(plus);
        EXPECT_EQ(document->Zoom(), start + 10 + 10 * (1 + (1000 - 350) / 50));
        // The track's centre is 100.
        const POINT centre{slider.centre, (slider.track.top + slider.track.bottom) / 2};
        bar.Press(centre, 9000);
        bar.Release(centre);
        EXPECT_EQ(document->Zoom(), 100);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({}, routines), 0);
}

TEST_F(ProgramRun, TheMainWindowComesBackWhereItWasLeft) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    RECT seen{};
    for (int run = 0; run < 2; ++run) {
        routines.runLoop = [&] {
            Settle();
            if (run == 0) {
                MainForm->SetWindowState(wsNormal);
                MainForm->SetBounds(50, 60, 800, 600);
            } else {
                EXPECT_EQ(MainForm->WindowState(), wsNormal);
                seen = {MainForm->Left(), MainForm->Top(), MainForm->Left() + MainForm->Width(),
                        MainForm->Top() + MainForm->Height()};
            }
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        ASSERT_EQ(RunProgram({}, routines), 0);
    }
    EXPECT_EQ(seen.left, 50);
    EXPECT_EQ(seen.top, 60);
    EXPECT_EQ(seen.right - seen.left, 800);
    EXPECT_EQ(seen.bottom - seen.top, 600);
}

// Asked for on the command line, full screen is there when the loop starts.
TEST_F(ProgramRun, TheFullScreenSwitchStartsInFullScreen) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    bool fullScreen = false;
    routines.runLoop = [&] {
        Settle();
        fullScreen = MainForm->FullScreen();
        EXPECT_TRUE(IsWindowVisible(MainForm->Handle()));
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({u"-fs"}, routines), 0);
    EXPECT_TRUE(fullScreen);
}

// With the option on, backups older than the set number of days go when the program ends, even
// when no document made a backup in that run; with it off they stay.
TEST_F(ProgramRun, OldBackupsGoWhenTheProgramEndsIfTheOptionIsOn) {
    const std::filesystem::path backups = root.Path() / "backups";
    const std::filesystem::path old = backups / "letter 20-01-02 0304.rtf";
    const std::filesystem::path recent = backups / "letter 26-12-01 0304.rtf";
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing old backups" : "keeping them");
        std::filesystem::create_directories(backups);
        for (const auto& file : {old, recent})
            testing_support::WriteFile(file.string(), "{\\rtf1 backed up\\par}");
        // Twenty years old whichever clock the run keeps; the other one is as new as it gets.
        std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() -
                                                  std::chrono::hours(24 * 365 * 20));
        routines.runLoop = [&] {
            Settle();
            Options().BackupFolder = Utf8ToWide(backups.string());
            Options().BackupAutoRemoveAfter = 120;
            if (remove)
                Options().LoadSaveFlags |= 0x4000;
            else
                Options().LoadSaveFlags &= ~0x4000u;
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        ASSERT_EQ(RunProgram({}, routines), 0);
        EXPECT_EQ(std::filesystem::exists(old), !remove);
        EXPECT_TRUE(std::filesystem::exists(recent));
    }
}

TEST_F(ProgramRun, TheDocumentsOfTheLastSessionOpenAgain) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    std::vector<std::u16string> reopened;
    for (int run = 0; run < 2; ++run) {
        routines.runLoop = [&] {
            Settle();
            // The option to open the last session's documents again.
            if (run == 0)
                Options().LoadSaveFlags |= option_bits::kLoadSaveReopenDocuments;
            if (run == 1)
                for (model::TDoc* document : DocDispatcher().Documents())
                    reopened.push_back(document->fileName);
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        ASSERT_EQ(RunProgram(run == 0 ? std::vector<std::u16string>{Utf8ToWide(path)} : std::vector<std::u16string>{},
                             routines),
                  0);
    }
    Options().LoadSaveFlags &= ~option_bits::kLoadSaveReopenDocuments;
    EXPECT_EQ(reopened, std::vector<std::u16string>{Utf8ToWide(path)});
}

TEST_F(ProgramRun, AModifiedDocumentGetsItsSafeCopyEveryAutoSaveMinutes) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        editing::TypeTextArguments typed;
        typed.text = "safe";
        document->PerformOperation(editing::EditAction::TypeText, &typed);
        ASSERT_TRUE(document->Modified());
        const int minutes = Options().AutoSave;
        ASSERT_GT(minutes, 0);
        gui.Advance(static_cast<ULONGLONG>(minutes) * 60000 - 1000);
        EXPECT_FALSE(document->Switch(model::DocSwitch::HasSafeCopy));
        gui.Advance(2000);
        EXPECT_TRUE(document->Switch(model::DocSwitch::HasSafeCopy));
        EXPECT_TRUE(std::filesystem::exists(WideToUtf8(document->safeCopyName)));
        // The change is dropped so that closing asks nothing.
        document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({}, routines), 0);
}

// Tools > Envelopes opens the envelope dialog; an added envelope goes into the active
// document through the editing layer, with the settings of the options.
TEST_F(ProgramRun, TheEnvelopesCommandAddsAnEnvelopeToTheActiveDocument) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        const int sections = document->SectionCount();
        testing_support::DialogDriver driver;
        driver.OnModal("Envelopes", [&](testing_support::FormDriver& f) {
            f.SetText("DeliveryMemo", u"Ann Reader\r1 Elm St");
            f.SetChecked("OmitChkBx", true);
            f.Click("AddBtn");
        });
        // No to the offer of keeping the new address in an address book.
        driver.AnswerMessageDialogs({7});
        commands::CommandManager().ExecuteCommand(1200);
        EXPECT_EQ(driver.Ran().size(), 1u);
        EXPECT_GT(document->SectionCount(), sections);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_NE(driver.MessageDialogs()[0].Text.find("Ann Reader"), std::string::npos);
        // One undo step takes the envelope away again.
        commands::CommandManager().ExecuteCommand(3840);
        EXPECT_EQ(document->SectionCount(), sections);
        document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({}, routines), 0);
}

TEST(ZoomSlider, TheCentreIs100AndTheEnds10And500) {
    const ZoomSliderGeometry g = ZoomSliderParts({0, 0, 150, 22}, 13, 1, 6);
    EXPECT_EQ(ZoomAtSliderX(g, g.centre), 100);
    EXPECT_EQ(ZoomAtSliderX(g, g.centre + 2), 100);
    EXPECT_EQ(ZoomAtSliderX(g, g.track.left), 10);
    EXPECT_EQ(ZoomAtSliderX(g, g.track.right - 1), 500);
    for (int x = g.track.left; x < g.track.right; ++x) {
        const int zoom = ZoomAtSliderX(g, x);
        EXPECT_TRUE(zoom >= 10 && zoom <= 500 && zoom % 5 == 0) << x;
        if (x > g.track.left)
            EXPECT_GE(zoom, ZoomAtSliderX(g, x - 1)) << x;  // never backwards
    }
    EXPECT_EQ(ZoomSliderKnobX(g, 100), g.centre);
    EXPECT_EQ(ZoomSliderKnobX(g, 10), g.centre - g.half);
    EXPECT_EQ(ZoomSliderKnobX(g, 500), g.centre + g.half);
}

namespace {

// Runs the program without files, collecting the texts of the message boxes it shows.
std::vector<std::string> RunProgramCollectingBoxTexts(const TProgramRoutines& routines, int& result) {
    std::vector<std::string> shown;
    auto previous = platform::SetMessageBoxInterceptor(
        [&](HWND, std::u16string_view text, std::u16string_view, UINT) -> std::optional<int> {
            shown.push_back(WideToUtf8(std::u16string(text)));
            return IDOK;
        });
    result = RunProgram({}, routines);
    platform::SetMessageBoxInterceptor(previous);
    return shown;
}

}  // namespace

TEST_F(ProgramRun, AnErrorOfTheMainRunIsShownAndTheExitStepsStillRun) {
    const std::filesystem::path settings = root.Path() / "home" / ".config" / "quillora" / "Quillora.ini";
    struct Case {
        bool driveRemoved;
        bool boxShown;
        bool settingsSaved;
    };
    for (const Case c : {Case{false, true, false}, Case{true, false, false}}) {
        std::filesystem::remove(settings);
        const std::string leftover = WideToUtf8(MakeTempFileName(u".tmp"));
        TProgramRoutines routines;
        routines.startUp = &app::RunStartUpTable;
        routines.shutDown = &app::RunShutDownTable;
        routines.runLoop = [&] {
            Settle();
            testing_support::WriteFile(leftover, "x");
            DriveRemoved = c.driveRemoved;
            throw std::runtime_error("Out of paper");
        };
        int result = 0;
        const std::vector<std::string> shown = RunProgramCollectingBoxTexts(routines, result);
        EXPECT_NE(result, 0);
        EXPECT_EQ(shown, c.boxShown ? std::vector<std::string>{"Out of paper"} : std::vector<std::string>{})
            << c.driveRemoved;
        // The run ended before the settings were saved; the temporary files go unless the
        // drive is gone.
        EXPECT_EQ(std::filesystem::exists(settings), c.settingsSaved) << c.driveRemoved;
        EXPECT_EQ(std::filesystem::exists(leftover), c.driveRemoved) << c.driveRemoved;
        EXPECT_EQ(MainForm, nullptr);
        DriveRemoved = false;
    }
}

TEST_F(ProgramRun, AFailingStartUpEndsTheRunShowingItsMessageButNotTheSilentAbort) {
    struct Case {
        bool silent;
        std::vector<std::string> shown;
    };
    for (const Case& c : {Case{false, {"Cannot read the settings."}}, Case{true, {}}}) {
        TProgramRoutines routines;
        routines.startUp = [&] {
            app::RunStartUpTable();
            if (c.silent)
                RaiseAbort();
            throw Exception("Cannot read the settings.");
        };
        routines.shutDown = &app::RunShutDownTable;
        bool looped = false;
        routines.runLoop = [&] { looped = true; };
        int result = 0;
        const std::vector<std::string> shown = RunProgramCollectingBoxTexts(routines, result);
        EXPECT_NE(result, 0);
        EXPECT_EQ(shown, c.shown) << c.silent;
        EXPECT_FALSE(looped);
        EXPECT_EQ(MainForm, nullptr);
    }
}

TEST(StatusBarProgress, CellsFollowThePositionWithinTheRange) {
    testing_support::GuiHarness gui;
    TStatusBar bar(nullptr);
    struct Case {
        int minimum, maximum, position, cells;
    };
    for (const Case c : {Case{0, 100, 50, 10}, Case{10, 20, 20, 20}, Case{10, 20, 5, 0}, Case{10, 20, 99, 20},
                         Case{7, 7, 7, 0}, Case{0, 3, 2, 13}}) {
        bar.SetProgress(c.minimum, c.maximum);
        bar.SetProgressPosition(c.position);
        EXPECT_EQ(bar.ProgressCells(), c.cells) << c.minimum << ".." << c.maximum << " at " << c.position;
    }
}

TEST(StatusBarRoom, NarrowingDropsTheMiddlePanelsFirstAndKeepsTheRightOnesRight) {
    std::array<int, kStatusPanelCount> widths{};
    widths.fill(40);
    const std::uint32_t enabled = (1u << kStatusPanelCount) - 1;
    // 19 panels of 40, plus 1 for each of 0-14: 775 pixels in all.
    EXPECT_EQ(DroppedStatusPanels(widths, enabled, 775), 0u);
    EXPECT_EQ(DroppedStatusPanels(widths, enabled, 774), 1u << 13);
    EXPECT_EQ(DroppedStatusPanels(widths, enabled, 700), (1u << 13) | (1u << 12));
    // Too narrow for any of 0-13: only 14-18 are left.
    EXPECT_EQ(DroppedStatusPanels(widths, enabled, 100), (1u << 14) - 1);
    const std::uint32_t shown = enabled & ~DroppedStatusPanels(widths, enabled, 500);
    const auto rects = StatusPanelRects(widths, shown, 500, 20);
    EXPECT_EQ(rects[18].right, 500);  // the zoom stays at the right end
    EXPECT_EQ(rects[14].left, rects[18].right - 5 * 40);
    EXPECT_EQ(rects[13].right, 0);  // dropped: empty
}

// Counting for the status bar goes in slices of the clock's budget and ends with the counts of
// the statistics: a fake clock moves 10 ms at each look, so a slice counts one paragraph.
TEST_F(ProgramRun, StatusBarCountsComeInShortSlicesAndEqualTheStatistics) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        // The counting and Insert/Overwrite panes are off by default: the user shows them.
        Options().SBarPanels3 |= 0x38A;
        Settle();
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        model::DocStatistics statistics;
        document->ComputeStatistics(false, statistics);
        ASSERT_GT(statistics.words, 20);
        // What the idle passes counted is on the bar after the next refresh.
        Settle();
        EXPECT_EQ(WideToUtf8(MainForm->StatusBar->Panels[9].text), "Words: " + WideToUtf8(GroupedNumber(statistics.words)));

        std::uint64_t now = 0;
        auto clock = [&now] { return now += 10; };
        TCountingState state;
        int slices = 0;
        while (!CountingSlice(*document, state, clock, kCountingSliceMs)) {
            ++slices;
            ASSERT_LT(slices, 100000);
        }
        EXPECT_GE(slices, document->GetStoryEnd(model::Story::Endnotes));
        EXPECT_EQ(state.totals.words, statistics.words);
        EXPECT_EQ(state.totals.characters, statistics.characters);
        EXPECT_EQ(state.totals.charactersWithoutSpaces, statistics.charactersWithoutSpaces);
        EXPECT_EQ(state.totals, CountDocument(*document));
        // Nothing changed: nothing more to count. An edit starts a new round, whose totals
        // follow it.
        EXPECT_FALSE(CountingSlice(*document, state, clock, kCountingSliceMs));
        editing::TypeTextArguments typed;
        typed.text = "one two ";
        document->PerformOperation(editing::EditAction::TypeText, &typed);
        EXPECT_FALSE(state.valid && CountingStateKey(*document) == state.stateKey);
        while (!CountingSlice(*document, state, clock, kCountingSliceMs)) {
        }
        EXPECT_EQ(state.totals.words, statistics.words + 2);
        // Undo and redo leave the undo list's last operation as it was: the counts follow them all
        // the same.
        for (const auto& [step, words] : {std::pair{"undo", statistics.words}, std::pair{"redo", statistics.words + 2}}) {
            SCOPED_TRACE(step);
            if (std::string(step) == "undo")
                document->Undo(true);
            else
                document->Redo();
            EXPECT_NE(CountingStateKey(*document), state.stateKey);
            while (!CountingSlice(*document, state, clock, kCountingSliceMs)) {
            }
            EXPECT_EQ(state.totals.words, words);
        }
        // A selection is counted alone.
        document->SetSelection(0, 0, 0, 3, 0);
        const TStatusCounts selected = CountDocument(*document);
        EXPECT_EQ(selected.characters, 3);
        // A click on the word count opens the statistics in a plain box.
        {
            testing_support::DialogDriver driver;
            driver.AnswerMessageDialogs({1});
            document->CollapseSelection(0);
            commands::CommandManager().ExecuteCommand(600);
            ASSERT_EQ(driver.MessageDialogs().size(), 1u);
            EXPECT_NE(driver.MessageDialogs()[0].Text.find(WideToUtf8(GroupedNumber(statistics.words + 2))), std::string::npos);
            document->SetSelection(0, 0, 0, 3, 0);
        }
        // The Insert key's command switches the main window's mode, which the bar shows.
        commands::CommandManager().ExecuteCommand(3720);
        Settle();
        EXPECT_TRUE(MainForm->Overwrite);
        EXPECT_EQ(WideToUtf8(MainForm->StatusBar->Panels[3].text), "Ovr");
        EXPECT_TRUE(MainForm->StatusBar->Panels[3].warning);
        commands::CommandManager().ExecuteCommand(3720);
        Settle();
        EXPECT_EQ(WideToUtf8(MainForm->StatusBar->Panels[3].text), "Ins");
        // The panels' tips: the selection's counts, the zoom under the pointer on the track.
        TStatusBar& bar = *MainForm->StatusBar;
        auto centreOf = [&](int panel) {
            const RECT r = bar.PanelRect(panel);
            return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        };
        EXPECT_EQ(bar.HintAt(centreOf(3)), "Insert/Overwrite mode.\r\rClick to toggle.");
        EXPECT_EQ(bar.HintAt(centreOf(9)), "Number of words in selection.\r\rClick to open the dialog with detailed statistics.");
        const ZoomSliderGeometry slider = bar.Slider();
        EXPECT_EQ(bar.HintAt({slider.track.right - 1, centreOf(17).y}), "Zoom 500%");
        EXPECT_EQ(bar.HintAt({(slider.minus.left + slider.minus.right) / 2, centreOf(17).y}), "Zoom out");
        // Two documents selected on the document bar are counted together.
        const std::string second = CopyOfCorpus("rtf/pandoc/heading.rtf");
        ASSERT_TRUE(DocDispatcher().OpenDocument(Utf8ToWide(second), 7, 0));
        model::TDoc* other = ActiveDocument();
        ASSERT_NE(other, document);
        model::DocStatistics otherStatistics;
        other->ComputeStatistics(false, otherStatistics);
        document->CollapseSelection(0);
        DocDispatcher().selectedDocuments = {document, other};
        for (int i = 0; i < 6; ++i) {
            gui.Advance(100);
            Settle();
        }
        EXPECT_EQ(WideToUtf8(bar.Panels[9].text),
                  "Words: " + WideToUtf8(GroupedNumber(statistics.words + 2 + otherStatistics.words)));
        EXPECT_EQ(bar.HintAt(centreOf(9)),
                  "Number of words in selected documents.\r\rClick to open the dialog with detailed statistics.");
        // The bar shows the panes of the setting as soon as the window refreshes.
        Options().SBarPanels3 = 0;
        MainForm->InvalidateUI();
        Settle();
        EXPECT_EQ(bar.ShownPanels(), 0u);
        other->SetModified(false);
        document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(path)}, routines), 0);
}

// An exception that ends a document's edit closes that document after offering to save it
// under another name; the program runs on. A rescue copy that cannot be written is reported.
TEST_F(ProgramRun, AnErrorInADocumentEditClosesThatDocumentAfterTheRescueOffer) {
    for (const bool saveFails : {false, true}) {
        const std::string path = CopyOfCorpus(saveFails ? "rtf/pandoc/heading.rtf" : "rtf/pandoc/formatting.rtf");
        const std::filesystem::path stem = std::filesystem::path(path).stem();
        const std::filesystem::path rescue =
            std::filesystem::path(path).parent_path() / (stem.string() + "_Emergency saving.rtf");
        if (saveFails)
            std::filesystem::create_directories(rescue);  // a folder where the file should go
        TProgramRoutines routines;
        routines.startUp = &app::RunStartUpTable;
        routines.shutDown = &app::RunShutDownTable;
        testing_support::DialogDriver driver;
        routines.runLoop = [&] {
            Settle();
            model::TDoc* document = ActiveDocument();
            ASSERT_NE(document, nullptr);
            editing::TypeTextArguments typed;
            typed.text = "rescued";
            document->PerformOperation(editing::EditAction::TypeText, &typed);
            ASSERT_TRUE(document->Modified());
            // OK to the error, Yes to the rescue, Cancel when the file cannot be made, OK to the
            // report that it was not saved.
            driver.AnswerMessageDialogs(saveFails ? std::vector<int>{1, 6, 2, 1} : std::vector<int>{1, 6});
            try {
                struct EndEdit {
                    ~EndEdit() { model::TDoc::EndEdit(); }
                };
                model::TDoc::BeginEdit(document);
                EndEdit end;
                throw Exception("The paragraph table is damaged");
            } catch (...) {
                App->ReportException(nullptr);
            }
            Settle();
            // The document is gone, the program is still there.
            EXPECT_TRUE(DocDispatcher().Documents().empty());
            EXPECT_FALSE(App->Terminated);
            EXPECT_FALSE(MainForm->HandlingException());
            const auto& shown = driver.MessageDialogs();
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(shown[0].Text, "The paragraph table is damaged. Document \"" + std::filesystem::path(path).filename().string() +
                                         "\" will be closed.");
            EXPECT_NE(shown[1].Text.find("was modified"), std::string::npos);
            if (saveFails) {
                ASSERT_EQ(shown.size(), 4u);
                EXPECT_NE(shown[3].Text.find("could not be saved"), std::string::npos);
            } else {
                EXPECT_EQ(shown.size(), 2u);
                EXPECT_NE(testing_support::ReadFile(rescue.string()).find("rescued"), std::string::npos);
            }
            // An error outside any edit is shown alone and closes nothing.
            commands::CommandManager().ExecuteCommand(100);
            Settle();
            ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
            std::vector<std::string> boxes;
            auto previous = platform::SetMessageBoxInterceptor(
                [&](HWND, std::u16string_view text, std::u16string_view, UINT) -> std::optional<int> {
                    boxes.push_back(WideToUtf8(std::u16string(text)));
                    return IDOK;
                });
            try {
                throw Exception("Out of paper");
            } catch (...) {
                App->ReportException(nullptr);
            }
            platform::SetMessageBoxInterceptor(previous);
            EXPECT_EQ(boxes, std::vector<std::string>{"Out of paper"});
            EXPECT_EQ(DocDispatcher().Documents().size(), 1u);
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        EXPECT_EQ(RunProgram({Utf8ToWide(path)}, routines), 0) << saveFails;
    }
}

// With timed backups on, a modified document gets a dated copy once the backup interval has
// passed, and not again before it changes.
TEST_F(ProgramRun, AModifiedDocumentGetsATimedBackupOnceItsIntervalHasPassed) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::filesystem::path backups = root.Path() / "backups";
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    auto backupFiles = [&] {
        std::vector<std::string> names;
        if (std::filesystem::exists(backups))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(backups))
                if (entry.is_regular_file())
                    names.push_back(entry.path().filename().string());
        return names;
    };
    routines.runLoop = [&] {
        Settle();
        Options().LoadSaveFlags |= 0x10;
        Options().BackupFolder = Utf8ToWide(backups.string());
        Options().BackupMinDiff = 0;  // one minute
        Options().AutoSave = 0;
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        editing::TypeTextArguments typed;
        typed.text = "backed up";
        document->PerformOperation(editing::EditAction::TypeText, &typed);
        // The saved file is from an hour ago: its copy is stamped apart from the new one's.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        gui.Advance(30000);
        EXPECT_TRUE(backupFiles().empty());
        gui.Advance(31000);
        const std::vector<std::string> first = backupFiles();
        ASSERT_FALSE(first.empty());
        bool hasText = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(backups))
            if (entry.is_regular_file() && testing_support::ReadFile(entry.path().string()).find("backed up") != std::string::npos)
                hasText = true;
        EXPECT_TRUE(hasText);
        // Two copies: the saved file (read through the document's own handle, which holds it)
        // and what the document holds now.
        EXPECT_EQ(first.size(), 2u);
        for (const std::string& name : first)
            EXPECT_EQ(name.rfind(std::filesystem::path(path).stem().string(), 0), 0u) << name;
        // Unchanged since: no further backup.
        gui.Advance(120000);
        EXPECT_EQ(backupFiles().size(), first.size());
        // Nothing was left in the temporary folder but the running instance's lock and socket
        // folder (named after the X display when there is one).
        const std::filesystem::path temp(WideToUtf8(GetTempFolder()));
        if (std::filesystem::exists(temp))
            for (const auto& entry : std::filesystem::directory_iterator(temp)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "instances.lock" || name == "instances" || name.rfind("instances-", 0) == 0)
                    << entry.path();
            }
        document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(path)}, routines), 0);
}


TEST_F(ProgramRun, TheDocumentBarShowsTheOpenDocumentsAndFileOpenRunsTheExtendedDialog) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/footnote.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    bool looped = false;
    routines.runLoop = [&] {
        looped = true;
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        TDocBar* bar = MainForm->DocumentBar;
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->Visible);
        ASSERT_EQ(bar->ButtonCount(), 2);
        // At the bottom, just above the status bar, the active document's button pressed.
        EXPECT_EQ(bar->Top() + bar->Height(), MainForm->StatusBar->Top());
        EXPECT_EQ(bar->Button(0)->CaptionText(), u"formatting");
        model::TDoc* active = ActiveDocument();
        model::TDoc* other = DocDispatcher().Documents()[0] == active ? DocDispatcher().Documents()[1]
                                                                         : DocDispatcher().Documents()[0];
        EXPECT_EQ(bar->Button(bar->IndexOfDoc(active))->DownState, 1);

        // Something held over the other document's button for a second activates it.
        TDocBarButton* button = bar->FindButton(other);
        const POINT over{button->Left() + 10, button->Top() + 10};
        const DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        bar->DragEnter(0, both);
        bar->DragOver(0, over, both);
        gui.Advance(990);
        EXPECT_EQ(ActiveDocument(), active);
        gui.Advance(20);
        EXPECT_EQ(ActiveDocument(), other);
        // Its window comes in front of the other's: the active child of the main window.
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(MainForm->ClientHandle, WM_MDIGETACTIVE, 0, 0)),
                  docwindow::DocFormOf(*other)->Handle());
        // Text dropped on a button: the message at the next idle moment.
        {
            testing_support::DialogDriver driver;
            driver.AnswerMessageDialogs({1});
            bar->Drop(false);
            Settle();
            ASSERT_EQ(driver.MessageDialogs().size(), 1u);
            EXPECT_EQ(driver.MessageDialogs()[0].Text.rfind("You cannot drop an item onto a document button.", 0), 0u);
        }

        // File > Open shows the extended dialog with its history and preview.
        {
            testing_support::DialogDriver driver;
            bool shown = false;
            driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
                auto* dialog = dynamic_cast<TExOpenDialog*>(CurrentCommonDialog);
                ASSERT_NE(dialog, nullptr);
                shown = true;
                EXPECT_NE(dialog->Preview, nullptr);
                EXPECT_TRUE(dialog->ReadOnlyBox->Visible);
                EXPECT_EQ(dialog->HistoryCombo->Items.GetWide(dialog->HistoryCombo->Items.GetCount() - 1),
                          kEditHistoryEntry);
                d.PressCancel();
            });
            commands::CommandManager().ExecuteCommand(120);
            Settle();
            EXPECT_TRUE(shown);
        }
        // Document Templates (125, also on the File bar's expanded panel): the Open dialog
        // titled for templates, in the Templates folder with the chooser's own preview mode.
        {
            testing_support::DialogDriver driver;
            bool shown = false;
            driver.OnPlatformDialog("Choose Document Template", [&](testing_support::PlatformDialogDriver& d) {
                auto* dialog = dynamic_cast<TExOpenDialog*>(CurrentCommonDialog);
                ASSERT_NE(dialog, nullptr);
                shown = true;
                EXPECT_TRUE(dialog->InitialDir.ends_with(u"Templates/")) << WideToUtf8(dialog->InitialDir);
                // "All Document Types", so that a template of any format can be chosen.
                EXPECT_EQ(dialog->FilterIndex, 8);
                ASSERT_NE(dialog->Preview, nullptr);
                EXPECT_EQ(dialog->Preview->ModeSetting, &Options().DlgPreviews[1]);
                d.PressCancel();
            });
            commands::CommandManager().ExecuteCommand(125);
            Settle();
            EXPECT_TRUE(shown) << "the template chooser";
        }

        // Embedded in the band: the bar moves into the band's document-bar slot.
        Options().DocBar[1] = kDocBarEmbedded;
        MainForm->MarkDocumentBar(true, true);
        Settle();
        EXPECT_EQ(bar->Parent(), MainForm->Bars[commands::kDocumentBarToolbar]);
        EXPECT_TRUE(MainForm->Bars[commands::kDocumentBarToolbar]->Visible);
        EXPECT_TRUE(bar->Visible);
        EXPECT_EQ(bar->ButtonCount(), 2);
        // While the toolbars are customised the band holds toolbars only.
        commands::CustomizeMode = true;
        MainForm->InvalidateUI();
        Settle();
        EXPECT_FALSE(bar->Visible);
        EXPECT_FALSE(MainForm->Bars[commands::kDocumentBarToolbar]->Visible);
        commands::CustomizeMode = false;
        MainForm->InvalidateUI();
        Settle();
        EXPECT_TRUE(bar->Visible);
        Options().DocBar[1] = kDocBarBottom;
        MainForm->MarkDocumentBar(true, true);
        Settle();
        EXPECT_EQ(bar->Parent(), MainForm);
        EXPECT_EQ(bar->Top() + bar->Height(), MainForm->StatusBar->Top());

        // Closing a document takes its button at once; one document left hides the bar.
        commands::CommandManager().ExecuteCommand(140);
        EXPECT_EQ(bar->ButtonCount(), 1);
        Settle();
        EXPECT_EQ(DocDispatcher().Documents().size(), 1u);
        EXPECT_FALSE(bar->Visible);

        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(first), Utf8ToWide(second)}, routines), 0);
    EXPECT_TRUE(looped);
}

}  // namespace

namespace {

// PNG offered by other programs reads through the framework's decoder once the program has
// installed it; bad data is refused.
TEST(ProgramServices, ClipboardPngDecodesToAPackedDib) {
    testing_support::GuiHarness gui;
    TPNGImage picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(5, 3);
    TMemoryStream stream;
    picture.SaveToStream(stream);
    app::InstallPngDecoder();
    platform::clipboard::PngDecoder decoder = platform::clipboard::SetPngDecoder(nullptr);
    ASSERT_TRUE(decoder);
    std::string dib;
    ASSERT_TRUE(decoder(stream.Bytes(), &dib));
    BITMAPINFOHEADER header{};
    ASSERT_GE(dib.size(), sizeof header);
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 5);
    EXPECT_EQ(std::abs(header.biHeight), 3);
    EXPECT_FALSE(decoder("\x89PNG\r\n\x1a\n broken", &dib));
    EXPECT_FALSE(decoder("", &dib));
}

// The colour dialog's custom colours and the open dialog's size are kept in the options: a
// colour never set reads as white, a set one comes back as it was.
TEST(ProgramServices, DialogSettingsLiveInTheOptions) {
    Options().ColDlgCustCols.fill(0xFF);
    app::InstallDialogSettings();
    std::array<COLORREF, 16> colours = DialogSettings().ColDlgCustCols();
    EXPECT_EQ(colours[0], RGB(255, 255, 255));
    colours[3] = RGB(0x12, 0x34, 0x56);
    DialogSettings().SetColDlgCustCols(colours);
    EXPECT_EQ(Options().ColDlgCustCols[12], 0x12);
    EXPECT_EQ(DialogSettings().ColDlgCustCols()[3], RGB(0x12, 0x34, 0x56));
    DialogSettings().SetOpenDlgSize(0x00630005);  // 99 % by 5 %: kept usable
    EXPECT_EQ(Options().OpenDlgSize, ClampOpenDlgSize(0x00630005));
    app::RemoveDialogSettings();
}

}  // namespace

namespace {

using app_tests::Key;
void Tap(BYTE vk) {
    Key(vk, false);
    Key(vk, true);
}

TEST_F(ProgramRun, CtrlBAfterASpaceMakesTheNextTypedWordBold) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        for (BYTE c : {BYTE('A'), BYTE('B'), BYTE('C'), BYTE(VK_SPACE)})
            Tap(c);
        Key(VK_CONTROL, false);
        Tap('B');
        Key(VK_CONTROL, true);
        for (BYTE c : {BYTE('D'), BYTE('E'), BYTE('F')})
            Tap(c);
        // AutoCorrect capitalised the sentence start.
        ASSERT_EQ(WideToUtf8(document.Paragraph(0)->WideText().substr(0, 7)), "Abc def");
        for (int offset : {5, 7})  // the characters before these positions: d and f
            EXPECT_EQ(editing::CharFormatAt(document, model::DocPosition{0, offset, 0, 0})[model::CharSlot::Bold], 1)
                << offset;
        EXPECT_EQ(editing::CharFormatAt(document, model::DocPosition{0, 1, 0, 0})[model::CharSlot::Bold], 0);
        // A format set at the caret stays there: typed elsewhere, text keeps its own format.
        Key(VK_CONTROL, false);
        Tap('U');
        Key(VK_CONTROL, true);
        Tap(VK_HOME);
        Tap('X');
        ASSERT_EQ(WideToUtf8(document.Paragraph(0)->WideText().substr(0, 8)), "xAbc def");
        EXPECT_EQ(editing::CharFormatAt(document, model::DocPosition{0, 1, 0, 0})[model::CharSlot::Underline], 0);
        EXPECT_EQ(editing::CharFormatAt(document, model::DocPosition{0, 1, 0, 0})[model::CharSlot::Bold], 0);
    });
}

// Enter ends a word as a space does: AutoCorrect as you type corrects it.
TEST_F(ProgramRun, EnterAfterAWordRunsAutoCorrect) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        for (BYTE c : {BYTE('I'), BYTE(VK_SPACE), BYTE('S'), BYTE('A'), BYTE('W'), BYTE(VK_SPACE), BYTE('T'), BYTE('E'),
                       BYTE('H'), BYTE(VK_RETURN)})
            Tap(c);
        ASSERT_GE(document.ParagraphCount(), 2);
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()).substr(0, 9), "I saw the");
    });
}

// The table-of-contents options and the INDEX instruction the commands remember go to the
// settings, and back.
TEST_F(ProgramRun, TheRememberedTocAndIndexOptionsLiveInTheSettings) {
    RunOnEmptyDocument([&](model::TDoc&) {
        model::TGenerateTOC_Options toc = commands::Shell().TocOptions();
        EXPECT_EQ(toc.levels, 3);
        EXPECT_EQ(toc.leader, 1);
        EXPECT_EQ(toc.title, u"Table Of Contents");
        toc.levels = 5;
        toc.leader = 255;  // each paragraph's own
        toc.showTitle = 0;
        toc.title = u"Contents";
        commands::Shell().SetTocOptions(toc);
        EXPECT_EQ(Options().TocFlags, (std::array<std::uint8_t, 4>{1, 1, 5, 0}));
        EXPECT_EQ(Options().TocTabLeader, -1);
        const model::TGenerateTOC_Options back = commands::Shell().TocOptions();
        EXPECT_EQ(back.levels, 5);
        EXPECT_EQ(back.leader, 255);
        EXPECT_EQ(back.showTitle, 0);
        EXPECT_EQ(back.title, u"Contents");
        commands::Shell().SetIndexInstruction(u"INDEX \\c \"2\"");
        EXPECT_EQ(Options().IndexInstr, u"INDEX \\c \"2\"");
    });
}

// The Drop Cap dialog's remembered choice is the settings' "DropCapProps" and "DropCapFont".
TEST_F(ProgramRun, TheDropCapChoiceLivesInTheSettings) {
    RunOnEmptyDocument([&](model::TDoc&) {
        EXPECT_EQ(commands::Shell().DropCapProps(), Options().DropCapProps);
        commands::Shell().SetDropCap({2, 5, 0x2C, 0x01, 0, 0, 0, 0}, u"Georgia");
        EXPECT_EQ(Options().DropCapProps, (std::array<std::uint8_t, 8>{2, 5, 0x2C, 0x01, 0, 0, 0, 0}));
        EXPECT_EQ(Options().DropCapFont, u"Georgia");
        EXPECT_EQ(commands::Shell().DropCapFont(), u"Georgia");
    });
}

// Go To, the symbols and Overused Words are among the main window's tool windows: it hides
// whichever are shown, together.
TEST_F(ProgramRun, TheMainWindowHidesItsToolWindowsTogether) {
    RunOnEmptyDocument([&](model::TDoc&) {
        auto shown = [](TWinControl* window) {
            return window && window->HasWindow() && IsWindowVisible(window->Handle());
        };
        for (commands::CommandId id : {4500, 3580, 890}) {
            commands::CommandManager().ExecuteCommand(id);
            Settle();
        }
        ASSERT_TRUE(shown(dialogs::GoToWindow()));
        ASSERT_TRUE(shown(dialogs::InsertSymbolWindow()));
        ASSERT_TRUE(shown(&proofing::ShowOverusedWords()));
        MainForm->HideToolWindows();
        Settle();
        EXPECT_FALSE(shown(dialogs::GoToWindow()));
        EXPECT_FALSE(shown(dialogs::InsertSymbolWindow()));
        EXPECT_FALSE(shown(&proofing::ShowOverusedWords()));
        MainForm->HideToolWindows();  // nothing left to hide
        commands::CommandManager().ExecuteCommand(4500);
        Settle();
        EXPECT_TRUE(shown(dialogs::GoToWindow())) << "it comes back on its command";
    });
}

// The date commands take the language's formats, default slots, case and field setting from
// the settings: the date goes in as text, or as a DATE field with its picture.
TEST_F(ProgramRun, TheDateCommandsInsertWithTheSettingsFormats) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        const unsigned language = document.GetLanguageAt(0, 0);
        const std::vector<std::u16string> formats = commands::Shell().DateTimeFormats(static_cast<std::uint16_t>(language));
        ASSERT_GE(formats.size(), 22u);
        const int date = commands::Shell().DefaultDateTimeFormat(static_cast<std::uint16_t>(language), false);
        const int time = commands::Shell().DefaultDateTimeFormat(static_cast<std::uint16_t>(language), true);
        EXPECT_LT(date, time);
        EXPECT_EQ(formats[static_cast<std::size_t>(time)], u"HH:mm");
        const bool updating = Options().UpdDtTm;
        const std::int32_t casing = Options().LastUsedDateTimeCaseFormat;
        Options().UpdDtTm = false;
        Options().LastUsedDateTimeCaseFormat = 1;
        commands::CommandManager().ExecuteCommand(3560);
        const std::u16string typed = document.Paragraph(0)->WideText();
        EXPECT_EQ(typed.size(), 6u) << "HH:mm and the paragraph mark";
        EXPECT_EQ(typed[2], u':');
        Options().UpdDtTm = true;
        commands::CommandManager().ExecuteCommand(3560);
        editing::RebuildFieldIndex(document);
        model::DocRange all{};
        document.GetMainStoryRange(all);
        std::vector<model::TField*> fields;
        editing::GetFieldsInRanges(document, {all}, fields, editing::kAnyFieldCode, model::DocObjectKind::Field);
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_NE(fields[0]->instruction.find(u"\\@ \"HH:mm\" \\* Upper"), std::u16string::npos);
        Options().UpdDtTm = updating;
        Options().LastUsedDateTimeCaseFormat = casing;
    });
}

// Saving keeps the undo history while "Undo &after save" is on (the default) and clears it
// when the option is off.
TEST_F(ProgramRun, SavingKeepsTheUndoHistoryOnlyWithUndoAfterSave) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        const std::uint32_t flags = Options().EditFlags;
        int n = 0;
        for (bool keep : {true, false}) {
            SCOPED_TRACE(keep);
            Options().EditFlags = keep ? flags | option_bits::kEditUndoAfterSave : flags & ~option_bits::kEditUndoAfterSave;
            Tap('X');
            ASSERT_GE(editing::HistoryOf(document).lastDone, 0);
            const std::string path = (root.Path() / ("saved" + std::to_string(n++) + ".rtf")).string();
            ASSERT_EQ(files::SaveAs(document, Utf8ToWide(path), false), 0);
            EXPECT_FALSE(document.Modified());
            EXPECT_EQ(editing::HistoryOf(document).lastDone >= 0, keep);
        }
        Options().EditFlags = flags;
    });
}

// Save As under a new name: the document's window and its document bar button show the name.
// Moved from the bottom to each edge by its position commands, the docked bar takes its own
// thickness there: moved to the left it kept the width it
// had at the bottom, less what the window's other bars took, and pushed the Control Board
// into the middle of the window.
TEST_F(ProgramRun, TheDocumentBarDockedAtAnEdgeTakesItsOwnThickness) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/footnote.rtf");
    Run([&](model::TDoc&) {
        Settle();
        TDocBar* bar = MainForm->DocumentBar;
        ASSERT_TRUE(bar && bar->Visible);
        struct Edge {
            int command, position;
        };
        for (const Edge edge : {Edge{6123, kDocBarLeft}, Edge{6121, kDocBarTop}, Edge{6124, kDocBarRight},
                                Edge{6122, kDocBarBottom}, Edge{6123, kDocBarLeft}}) {
            SCOPED_TRACE(edge.command);
            commands::CommandManager().ExecuteCommand(edge.command);
            Settle();
            ASSERT_EQ(Options().DocBar[1], edge.position);
            ASSERT_TRUE(bar->Visible);
            const int thickness = bar->WantedExtent();
            if (edge.position == kDocBarLeft || edge.position == kDocBarRight) {
                EXPECT_EQ(bar->Width(), thickness);
                EXPECT_EQ(bar->Left(), edge.position == kDocBarLeft ? 0 : MainForm->ClientWidth() - thickness);
            } else {
                EXPECT_EQ(bar->Height(), thickness);
                EXPECT_EQ(bar->Width(), MainForm->ClientWidth());
            }
        }
    }, {Utf8ToWide(first), Utf8ToWide(second)});
}

// The second document brings up the document bar, embedded in the band or docked at the
// bottom; the new window is maximised into the document area the bar leaves, not the taller
// area there was before the bar came: it neither runs under the bar nor loses its scroll bars.
TEST_F(ProgramRun, ANewWindowThatBringsUpTheDocumentBarFitsTheAreaTheBarLeaves) {
    for (const int position : {kDocBarEmbedded, kDocBarBottom}) {
        SCOPED_TRACE(position);
        Run([&](model::TDoc&) {
            Options().DocBar[1] = static_cast<std::uint8_t>(position);
            Settle();
            TDocBar* bar = MainForm->DocumentBar;
            ASSERT_FALSE(bar->Visible) << "one document shows no bar";
            app_tests::Chord({VK_CONTROL, 'N'});
            Settle();
            ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
            ASSERT_TRUE(bar->Visible);
            RECT area{}, barRect{}, band{};
            GetWindowRect(MainForm->ClientHandle, &area);
            GetWindowRect(bar->Handle(), &barRect);
            GetWindowRect(MainForm->Band->Handle(), &band);
            if (position == kDocBarEmbedded) {
                EXPECT_TRUE(MainForm->Bars[commands::kDocumentBarToolbar]->Visible);
                EXPECT_GE(band.bottom, barRect.bottom) << "the band holds the bar";
                EXPECT_GE(area.top, band.bottom);
            } else {
                EXPECT_LE(area.bottom, barRect.top);
            }
            HWND window = docwindow::DocFormOf(*ActiveDocument())->Handle();
            ASSERT_TRUE(IsZoomed(window));
            RECT client{}, inner{};
            GetClientRect(MainForm->ClientHandle, &client);
            GetClientRect(window, &inner);
            EXPECT_EQ(inner.bottom - inner.top, client.bottom - client.top);
            EXPECT_EQ(inner.right - inner.left, client.right - client.left);
        });
    }
}

// Beside a restored (not maximised) document the new window takes its normal size, made before
// the document bar docks at the bottom; it is cut back to the area the bar leaves, not left
// running under the bar.
TEST_F(ProgramRun, ANewRestoredWindowThatBringsUpTheDocumentBarEndsAboveIt) {
    Run([&](model::TDoc& first) {
        Options().DocBar[1] = static_cast<std::uint8_t>(kDocBarBottom);
        SendMessageW(MainForm->ClientHandle, WM_MDIRESTORE,
                     reinterpret_cast<WPARAM>(docwindow::DocFormOf(first)->Handle()), 0);
        Settle();
        ASSERT_FALSE(MainForm->DocumentBar->Visible);
        app_tests::Chord({VK_CONTROL, 'N'});
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        ASSERT_TRUE(MainForm->DocumentBar->Visible);
        HWND window = docwindow::DocFormOf(*ActiveDocument())->Handle();
        ASSERT_FALSE(IsZoomed(window));
        RECT area{}, placed{};
        GetClientRect(MainForm->ClientHandle, &area);
        GetWindowRect(window, &placed);
        MapWindowPoints(nullptr, MainForm->ClientHandle, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_LE(placed.bottom, area.bottom);
        EXPECT_LE(placed.right, area.right);
    });
}

// A document opened at start-up is placed before the Control Board first docks; restored from
// maximised, its window still fits the document area the board leaves.
TEST_F(ProgramRun, ADocumentOpenedAtStartUpFitsBesideTheControlBoardWhenRestored) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    Run([&](model::TDoc& document) {
        Settle();
        panels::TControlBoard* board = panels::GetControlBoard();
        ASSERT_TRUE(board && board->Visible);
        HWND window = docwindow::DocFormOf(document)->Handle();
        SendMessageW(MainForm->ClientHandle, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0);
        Settle();
        ASSERT_FALSE(IsZoomed(window));
        RECT area{};
        GetClientRect(MainForm->ClientHandle, &area);
        RECT placed{};
        GetWindowRect(window, &placed);
        MapWindowPoints(nullptr, MainForm->ClientHandle, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_GE(placed.left, 0);
        EXPECT_LE(placed.right, area.right);
        EXPECT_LE(placed.bottom, area.bottom);
        // What the maximised window showed around the restored one is painted over by the area.
        HDC dc = GetDC(MainForm->ClientHandle);
        const COLORREF workspace = GetPixel(dc, 1, 1) & 0xFFFFFF;  // above the restored window's corner
        for (POINT p : {POINT{area.right - 2, area.bottom / 2}, POINT{area.right / 2, area.bottom - 2},
                        POINT{area.right - 2, 1}})
            if (!PtInRect(&placed, p))
                EXPECT_EQ(GetPixel(dc, p.x, p.y) & 0xFFFFFF, workspace) << p.x << "," << p.y;
        ReleaseDC(MainForm->ClientHandle, dc);
    }, {Utf8ToWide(path)});
}

// A right click moves the caret before its menu opens; the menu's own message loop holds off the
// idle update, so the status bar must already name the new column while the menu is open.
TEST_F(ProgramRun, TheStatusBarNamesTheColumnARightClickMovedTo) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        app_tests::Type(document, "Twelve letters here");
        document.SetCursor(0, 0, 0, 0);
        Settle();
        const auto position = [] { return WideToUtf8(MainForm->StatusBar->Panels[1].text); };
        ASSERT_NE(position().find("Col 1"), std::string::npos) << position();
        // The point just right of where the caret stands before the eighth character.
        document.SetCursor(0, 7, 0, 0);
        document.UpdateCaretShape();
        document.ComputeCaretPosition();
        docwindow::TDocForm* form = docwindow::DocFormOf(document);
        const int x = form->TextArea.left + document.caret.position.x - document.scroll.x + 2;
        const int y = form->TextArea.top + document.caret.position.y - document.scroll.y +
                      document.caret.metrics.height / 2;
        document.SetCursor(0, 0, 0, 0);
        Settle();
        std::string whileOpen;
        const platform::ModalIdleHook previous = platform::SetModalIdleHook([&] {
            whileOpen = position();
            EndMenu();
        });
        form->RightButtonDown(x, y, MK_RBUTTON);
        platform::SetModalIdleHook(previous);
        ASSERT_GE(document.cursor.offset, 6) << "the click moved the caret";
        const std::string column = "Col " + std::to_string(document.cursor.offset + 1);
        EXPECT_NE(whileOpen.find(column), std::string::npos) << whileOpen;
    });
}

// From the keyboard the document window's context menu opens with the menu key and with
// Shift+F10, as the keys come from the keyboard, not only when the window is asked directly. The
// menu bar lit by F10 runs a menu loop too, but opens no pop-up: only a pop-up counts. Key-pressing
// tools let Shift go before F10, and may hand all four keys over at once.
TEST_F(ProgramRun, TheMenuKeyAndShiftF10OpenTheContextMenu) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        app_tests::Type(document, "Some words");
        Settle();
        bool opened = false, looped = false;
        const platform::ModalIdleHook previous = platform::SetModalIdleHook([&] {
            looped = true;
            opened = opened || !platform::user::OpenPopupWindows().empty();
            EndMenu();
        });
        struct Press {
            BYTE vk;
            bool up;
        };
        const std::pair<const char*, std::vector<Press>> cases[] = {
            {"menu key", {{VK_APPS, false}, {VK_APPS, true}}},
            {"Shift+F10", {{VK_SHIFT, false}, {VK_F10, false}, {VK_F10, true}, {VK_SHIFT, true}}},
            {"Shift+F10, Shift let go first", {{VK_SHIFT, false}, {VK_F10, false}, {VK_SHIFT, true}, {VK_F10, true}}},
        };
        for (const auto& [name, presses] : cases) {
            opened = looped = false;
            for (const Press& press : presses)
                Key(press.vk, press.up);
            Settle();
            EXPECT_TRUE(opened) << name;
            opened = looped = false;
            for (const Press& press : presses)
                platform::user::InjectKey(press.vk, press.up);
            Settle();
            EXPECT_TRUE(opened) << name << ", all keys at once";
        }
        // F10 alone lights the menu bar: a loop, but no pop-up.
        opened = looped = false;
        Key(VK_F10, false);
        Key(VK_F10, true);
        Settle();
        EXPECT_TRUE(looped);
        EXPECT_FALSE(opened);
        platform::SetModalIdleHook(previous);
    });
}

TEST_F(ProgramRun, SaveAsShowsTheNewNameOnTheWindowAndTheDocumentBar) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        Options().ViewFlags &= ~(1u << 8);  // the bar even for one document
        MainForm->MarkDocumentBar(true, false);
        Settle();
        TDocBar* bar = MainForm->DocumentBar;
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->FindButton(&document), nullptr);
        ASSERT_EQ(files::SaveAs(document, Utf8ToWide((root.Path() / "renamed.docx").string()), false), 0);
        Settle();
        ASSERT_NE(bar->FindButton(&document), nullptr);
        EXPECT_EQ(bar->FindButton(&document)->CaptionText(), u"renamed");
        EXPECT_NE(docwindow::DocFormOf(document)->Caption.find(u"renamed"), std::u16string::npos)
            << WideToUtf8(docwindow::DocFormOf(document)->Caption);
    });
}

// Insert > Picture... and Clipart Gallery... run the Open Picture dialog (in the clip library's
// "Images" folder, made for the gallery) and insert each chosen picture.
TEST_F(ProgramRun, InsertPictureInsertsTheChosenPictures) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        const std::filesystem::path folder = root.Path() / "pictures";
        std::filesystem::create_directories(folder);
        for (const char* name : {"one.png", "two.png"}) {
            TPNGImage picture;
            picture.SetPixelFormat(pf24bit);
            picture.SetSize(4, 4);
            TMemoryStream stream;
            picture.SaveToStream(stream);
            std::ofstream(folder / name, std::ios::binary) << stream.Bytes();
        }
        ASSERT_TRUE(commands::CommandManager().IsCommandEnabled(3600));
        {
            testing_support::DialogDriver driver;
            bool shown = false;
            driver.OnPlatformDialog("Open Picture", [&](testing_support::PlatformDialogDriver& d) {
                shown = true;
                d.GoToFolder(Utf8ToWide(folder.string()));
                d.SelectFiles({u"one.png", u"two.png"});
                d.PressOk();
            });
            commands::CommandManager().ExecuteCommand(3600);
            Settle();
            EXPECT_TRUE(shown);
        }
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()).substr(0, 2), "\x0a\x0a");
        {
            testing_support::DialogDriver driver;
            std::u16string startedIn;
            driver.OnPlatformDialog("Open Picture", [&](testing_support::PlatformDialogDriver& d) {
                startedIn = d.Folder();
                d.PressCancel();
            });
            commands::CommandManager().ExecuteCommand(3605);
            Settle();
            EXPECT_EQ(startedIn, Options().ClipLibraryFolder + u"/Images");
            EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(startedIn)));
        }
        commands::CommandManager().ExecuteCommand(editing::kUndoCommand);
        Settle();
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()).substr(0, 1), "\x0a");
    });
}

// Clips go in at the caret whatever their kind: a document clip as its text, a picture clip as
// a picture (the clip library's Insert and the clip-name popup both come here).
TEST_F(ProgramRun, ClipFilesOfEveryKindGoInAtTheCaret) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        const std::filesystem::path folder = root.Path() / "clips";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Regards.rtf") << "{\\rtf1\\ansi Kind regards\\par}";
        TPNGImage picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(4, 4);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        std::ofstream(folder / "dot.png", std::ios::binary) << stream.Bytes();

        commands::InsertClipFile(document, Utf8ToWide((folder / "Regards.rtf").string()));
        Settle();
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()).substr(0, 12), "Kind regards");
        commands::InsertClipFile(document, Utf8ToWide((folder / "dot.png").string()));
        Settle();
        const std::string text = WideToUtf8(document.Paragraph(document.cursor.paragraph)->WideText());
        EXPECT_NE(text.find('\x0a'), std::string::npos) << "no picture at the caret";
    });
}

// F1 in the document window opens the help contents in the browser.
TEST_F(ProgramRun, F1OpensTheHelpContentsInTheBrowser) {
    FakeOpener opener;
    RunOnEmptyDocument([&](model::TDoc&) {
        Options().HelpBase = u"https://help.example/en/help/";
        Tap(VK_F1);
        for (int i = 0; i < 20 && opener.Calls().empty(); ++i)
            Settle();
        EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[https://help.example/en/help/]"});
        Options().HelpBase = u"";
    });
}

// The hyperlink dialog's bookmark choice goes to the side panel's "Bookmarks" chooser.
TEST_F(ProgramRun, TheHyperlinkBookmarkChoiceUsesTheBookmarksChooser) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        testing_support::DialogDriver driver;
        bool shown = false;
        driver.OnModal("Bookmarks", [&](testing_support::FormDriver& f) {
            shown = true;
            f.PressCancel();
        });
        std::u16string name;
        EXPECT_FALSE(dialogs::ChooseBookmark(document, name));
        EXPECT_TRUE(shown);
    });
}

}  // namespace

namespace {

std::int32_t BoldAt(const model::TDoc& document, int offset) {
    return editing::CharFormatAt(document, model::DocPosition{0, offset, 0, 0})[model::CharSlot::Bold];
}

}  // namespace

// The Format Brush button picks up the selection's format and stays on; a word the brush
// sweeps over takes that format as one undo step; Esc puts the brush away.
TEST_F(ProgramRun, TheFormatBrushCarriesAFormatToTheWordItSweepsInOneUndoStep) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        for (char c : std::string("ALPHA BETA"))
            Tap(static_cast<BYTE>(c));
        ASSERT_EQ(WideToUtf8(document.Paragraph(0)->WideText().substr(0, 10)), "Alpha beta");
        Tap(VK_HOME);
        Key(VK_SHIFT, false);
        for (int i = 0; i < 5; ++i)
            Tap(VK_RIGHT);
        Key(VK_SHIFT, true);
        Key(VK_CONTROL, false);
        Tap('B');
        Key(VK_CONTROL, true);
        ASSERT_EQ(BoldAt(document, 3), 1);
        ASSERT_EQ(BoldAt(document, 8), 0);

        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(702);
        Settle();
        EXPECT_EQ(MainForm->MouseTool(), 2);
        EXPECT_NE(manager.GetCommandCheckState(702), 0);
        EXPECT_EQ(manager.GetCommandCheckState(700), 0);

        const HWND window = docwindow::DocFormOf(document)->Handle();
        const int undoBefore = editing::HistoryOf(document).lastDone;
        gui.MouseDown(window, app_tests::ClientPointOf(document, 0, 6));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 8));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 10));
        gui.MouseUp(window, app_tests::ClientPointOf(document, 0, 10));
        Settle();
        for (int offset : {7, 8, 9, 10})
            EXPECT_EQ(BoldAt(document, offset), 1) << offset;
        EXPECT_EQ(editing::HistoryOf(document).lastDone, undoBefore + 1);
        EXPECT_EQ(MainForm->MouseTool(), 2) << "the brush stays on for the next word";

        Key(VK_CONTROL, false);
        Tap('Z');
        Key(VK_CONTROL, true);
        EXPECT_EQ(BoldAt(document, 8), 0);
        EXPECT_EQ(BoldAt(document, 3), 1);

        SetFocus(window);
        Tap(VK_ESCAPE);
        EXPECT_EQ(MainForm->MouseTool(), 0);
        EXPECT_EQ(manager.GetCommandCheckState(702), 0);
    });
}

// Esc while selected text is dragged ends the drag: nothing moves and the prompt goes. The key
// is the main window's hot key while the mouse is held; it reaches the window holding it.
TEST_F(ProgramRun, EscDuringATextDragEndsItWithNothingMoved) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        app_tests::Type(document, "ALPHA BETA GAMMA");
        Settle();
        document.SetSelection(0, 0, 0, 5, 0);
        docwindow::TDocForm* form = docwindow::DocFormOf(document);
        const HWND window = form->Handle();
        gui.MouseDown(window, app_tests::ClientPointOf(document, 0, 2));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 8));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 13));
        ASSERT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingText));
        ASSERT_NE(MainForm->StatusBar->MessageKind(), 0);
        Tap(VK_ESCAPE);
        EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::DraggingText));
        EXPECT_EQ(MainForm->StatusBar->MessageKind(), 0);
        gui.MouseUp(window, app_tests::ClientPointOf(document, 0, 13));
        Settle();
        EXPECT_EQ(app_tests::CursorParagraphText(document), "ALPHA BETA GAMMA");
    });
}

// The tool commands toggle; Highlight and Font color with a selection colour it at once and
// leave the tool as it was; the Magnifying Glass zooms in by a quarter where it is clicked.
TEST_F(ProgramRun, TheMouseToolCommandsToggleAndTheMagnifierZoomsIn) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        commands::TCommandManager& manager = commands::CommandManager();
        for (int id : {701, 703, 704, 705, 706}) {
            SCOPED_TRACE(id);
            manager.ExecuteCommand(id);
            EXPECT_EQ(MainForm->MouseTool(), id - 700);
            manager.ExecuteCommand(id);
            EXPECT_EQ(MainForm->MouseTool(), 0);
        }
        for (BYTE c : {BYTE('A'), BYTE('B'), BYTE('C')})
            Tap(c);
        Key(VK_SHIFT, false);
        Tap(VK_HOME);
        Key(VK_SHIFT, true);
        const int undoBefore = editing::HistoryOf(document).lastDone;
        manager.ExecuteCommand(704);
        EXPECT_EQ(MainForm->MouseTool(), 0);
        EXPECT_EQ(editing::HistoryOf(document).lastDone, undoBefore + 1);
        Tap(VK_END);
        const HWND window = docwindow::DocFormOf(document)->Handle();
        // Without a selection Highlight stays on, and a sweep highlights what it covers.
        manager.ExecuteCommand(704);
        EXPECT_EQ(MainForm->MouseTool(), 4);
        const int beforeSweep = editing::HistoryOf(document).lastDone;
        gui.MouseDown(window, app_tests::ClientPointOf(document, 0, 0));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 1));
        gui.MoveTo(window, app_tests::ClientPointOf(document, 0, 2));
        gui.MouseUp(window, app_tests::ClientPointOf(document, 0, 2));
        Settle();
        EXPECT_EQ(editing::HistoryOf(document).lastDone, beforeSweep + 1);
        EXPECT_EQ(MainForm->MouseTool(), 4);
        manager.ExecuteCommand(704);
        EXPECT_EQ(MainForm->MouseTool(), 0);

        const int zoom = document.Zoom();
        manager.ExecuteCommand(703);
        Settle();
        gui.Click(window, app_tests::ClientPointOf(document, 0, 1));
        Settle();
        EXPECT_EQ(document.Zoom(), zoom + 25);
        EXPECT_EQ(MainForm->MouseTool(), 3);
        manager.ExecuteCommand(700);
        EXPECT_EQ(MainForm->MouseTool(), 0);

        // The Format Picker adds the clicked place's format to the palette and ends itself.
        const int items = panels::FormatPalette().Count();
        manager.ExecuteCommand(706);
        // The magnifier kept the clicked place under the pointer: a pause, so that this click
        // is not taken as the second of a double click.
        platform::VirtualClock::Advance(GetDoubleClickTime() + 1);
        gui.Click(window, app_tests::ClientPointOf(document, 0, 1));
        Settle();
        EXPECT_EQ(panels::FormatPalette().Count(), items + 1);
        EXPECT_EQ(MainForm->MouseTool(), 0);

        // A palette item loads the brush and switches it on.
        panels::ApplyFormatPaletteItem(1);
        EXPECT_EQ(MainForm->MouseTool(), 2);
        model::CharFormat chars;
        model::ParFormat paragraph;
        ASSERT_TRUE(commands::Shell().FormatBrushFormats(chars, paragraph));
        const model::CharFormat& item = panels::FormatPalette().Item(1).format;
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            EXPECT_EQ(chars[slot], item[slot]) << slot;
        EXPECT_TRUE(manager.IsCommandEnabled(15830)) << manager.GetUnavailableReasonText();
        manager.ExecuteCommand(15830);
        EXPECT_EQ(MainForm->MouseTool(), 0);
    });
}

namespace {

// Typing, a writing target set from its status-bar panel, a save, and the document opened again
// by the next run: the writing time, the typed characters and the target go on from where they
// were, and the panels show them.
TEST_F(ProgramRun, WritingStatisticsAndTheTargetSurviveASaveAndTheNextRun) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::uint32_t panels = Options().SBarPanels3;
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    double savedTime = 0;
    std::int32_t baseline = -1;
    for (int run = 0; run < 2; ++run) {
        routines.runLoop = [&] {
            Settle();
            // Only the writing panels, so that there is room for them.
            Options().SBarPanels3 = 0x3800;
            model::TDoc* document = ActiveDocument();
            ASSERT_NE(document, nullptr);
            TStatusBar& bar = *MainForm->StatusBar;
            auto centreOf = [&](int panel) {
                const RECT r = bar.PanelRect(panel);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            };
            auto countAgain = [&] {
                gui.Advance(600);
                MainForm->InvalidateUI();
                Settle();
            };
            if (run == 0) {
                SetFocus(docwindow::DocFormOf(*document)->Handle());
                Settle();
                for (BYTE c : {BYTE('A'), BYTE('B'), BYTE('C')})
                    Tap(c);
                EXPECT_EQ(document->typedChars, 3);
                EXPECT_EQ(document->editingTime, 1000);  // the first edit counts one second
                // The target panel opens the dialog.
                testing_support::DialogDriver driver;
                driver.OnModal("Writing Target", [](testing_support::FormDriver& f) {
                    f.Click("ChkBx");
                    f.SetText("Edt", u"500");
                    f.Choose("CmbBx", kTargetWords);
                    f.PressOk();
                });
                MainForm->InvalidateUI();
                Settle();
                bar.Press(centreOf(13), GetTickCount64());
                bar.Release(centreOf(13));
                Settle();
                ASSERT_TRUE(document->writingTarget.Set());
                baseline = document->writingTarget.baseline;
                EXPECT_EQ(baseline, CountForWritingTarget(*document, kTargetWords));
                for (BYTE c : {BYTE(VK_SPACE), BYTE('D'), BYTE('E'), BYTE(VK_SPACE), BYTE('F')}) {
                    gui.Advance(2000);
                    Tap(c);
                }
                EXPECT_EQ(document->typedChars, 8);
                EXPECT_EQ(document->editingTime, 11000);
                countAgain();
                const int progress = CountForWritingTarget(*document, kTargetWords) - baseline;
                EXPECT_GT(progress, 0);
                EXPECT_EQ(document->writingTarget.progress, progress);
                EXPECT_EQ(WideToUtf8(bar.Panels[13].text), "   " + std::to_string(progress) + " of 500 words   ");
                EXPECT_EQ(bar.Target().fillPerMille, progress * 1000 / 500);
                EXPECT_EQ(WideToUtf8(bar.Panels[11].text), "00:00:11");
                EXPECT_EQ(WideToUtf8(bar.Panels[12].text), "");  // under 15 seconds
                EXPECT_EQ(bar.HintAt(centreOf(12)),
                          "Writing speed.\r\rType more text to make this information available.\r\rRight-click for options.");
                // Save: the record of the path.
                commands::CommandManager().ExecuteCommand(180);
                Settle();
                EXPECT_FALSE(document->Modified());
                savedTime = document->editingTime;
            } else {
                // Opened again: whole seconds, the typed characters and the target.
                EXPECT_EQ(document->editingTime, savedTime);
                EXPECT_EQ(document->typedChars, 8);
                EXPECT_EQ(document->writingTarget.amount, 500);
                EXPECT_EQ(document->writingTarget.kind, kTargetWords);
                EXPECT_EQ(document->writingTarget.baseline, baseline);
                document->editingTime = 60000;
                countAgain();
                EXPECT_EQ(WideToUtf8(bar.Panels[11].text), "00:01:00");
                EXPECT_EQ(WideToUtf8(bar.Panels[12].text), "8 chars/min");
                EXPECT_GT(document->writingTarget.progress, 0);
                // More removed than added: nothing shown as gained, red frames, and the note.
                document->writingTarget.baseline += 1000;
                countAgain();
                EXPECT_EQ(WideToUtf8(bar.Panels[13].text), "   0 of 500 words   ");
                EXPECT_TRUE(bar.Target().removedMore);
                EXPECT_NE(bar.HintAt(centreOf(13)).find("\r\rNote: after setting the writing target, you removed more text "
                                                        "than added."),
                          std::string::npos);
                // Reached: the whole panel, blinking every 500 ms.
                SetWritingTarget(*document, true, 10, kTargetWords);
                ASSERT_GE(CountForWritingTarget(*document, kTargetWords), 10);
                document->writingTarget.baseline = 0;
                countAgain();
                EXPECT_TRUE(document->writingTarget.Reached());
                EXPECT_EQ(WideToUtf8(bar.Panels[13].text), "   10 of 10 words   ");
                EXPECT_TRUE(bar.Target().reached);
                const int phase = bar.TargetBlinkPhase();
                const ULONGLONG now = GetTickCount64();
                EXPECT_TRUE(bar.StepTargetBlink(now + 1000));
                EXPECT_FALSE(bar.StepTargetBlink(now + 1100));
                EXPECT_TRUE(bar.StepTargetBlink(now + 1500));
                EXPECT_EQ(bar.TargetBlinkPhase(), phase);
                document->SetModified(false);
            }
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        ASSERT_EQ(RunProgram({Utf8ToWide(path)}, routines), 0);
    }
    Options().SBarPanels3 = panels;
}

// Esc while the word frequencies are counted stops the counting, which the window reports;
// Resume counts again.
TEST_F(ProgramRun, EscStopsCountingTheWordFrequencies) {
    RunOnEmptyDocument([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "the cat sat on the mat and the cat ran";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        App->Active = true;
        proofing::TOverusedWordsForm& form = proofing::ShowOverusedWords();
        // The key waits in the queue; the counting takes it between its steps.
        PostMessageW(MainForm->Handle(), WM_HOTKEY, 50, 0);
        form.SelectPage(1);
        form.RefreshFrequencies(false);
        EXPECT_TRUE(form.Aborted);
        EXPECT_FALSE(document.frequencies.exists);
        const std::uint32_t flags = commands::CommandManager().flags;
        EXPECT_FALSE(flags & (commands::CommandFlag::StopRequested | commands::CommandFlag::LongSearch));
        form.ResumeBtn->Click();
        EXPECT_FALSE(form.Aborted);
        EXPECT_TRUE(document.frequencies.exists);
        proofing::FreeOverusedWordsForm();
    });
}

// The instances message in hyper-box markup: the count is a link once the search is done, a
// red animation runs while it searches, one instance has its own words, a header or footer
// being edited says so; the options, help and close links follow.
TEST(StatusBarInstances, TheMessageNamesTheCountAndCarriesItsLinks) {
    const std::u16string bold{hyper::Bold};
    const std::u16string tail = u"        " + hyper::MakeLink(2, u"[" + bold + u"..." + bold + u"]") + u"   " +
                                hyper::MakeLink(3, u"[" + bold + u"?" + bold + u"]") + u"   " +
                                hyper::MakeLink(4, u"[" + bold + u"X" + bold + u"]");
    const std::u16string red = std::u16string{hyper::TextColor} + u"255" + hyper::TextColor;
    const std::u16string close{hyper::TextColor, hyper::TextColor};
    struct Case {
        int count;
        bool done;
        int animation;
        bool headerFooter;
        std::u16string text;
    };
    const Case cases[] = {
        {1234, true, 0, false,
         u"The document contains " + std::u16string{hyper::Link, hyper::IdStart} + u"1" + hyper::IdEnd + bold +
             GroupedNumber(1234) + bold + u" instances" + hyper::Link + u" of the selected text."},
        {3, false, 5, false, u"The document contains " + bold + u"3" + red + u" ...  " + close + bold + u" instances of the selected text."},
        {1, false, 2, true, u"The active header/footer contains " + bold + u"1" + red + u"  ... " + close + bold + u" instance of the selected text."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstancesMessage(c.count, c.done, c.animation, c.headerFooter), c.text + tail) << c.count;
}

// The panel sits in the gap between the left panels and the right group; without room it
// covers left panels from the right, then the right group, at worst the whole bar.
TEST(StatusBarInstances, ThePanelTakesTheGapThenCoversLeftPanelsThenTheBar) {
    std::array<RECT, kStatusPanelCount> panels{};
    panels[0] = RECT{0, 1, 100, 20};
    panels[2] = RECT{101, 1, 200, 20};
    panels[14] = RECT{500, 1, 540, 20};
    panels[18] = RECT{700, 1, 800, 20};
    struct Case {
        int width, left, right;
    };
    for (const Case c : {Case{150, 200, 350}, Case{300, 200, 500}, Case{450, 50, 500}, Case{600, 0, 600}, Case{900, 0, 800}}) {
        const RECT r = InstancesPanelRect(panels, c.width, 800, 20);
        EXPECT_EQ(r.left, c.left) << c.width;
        EXPECT_EQ(r.right, c.right) << c.width;
    }
}

// Selecting a word that occurs again shows the panel once the search is done; its first link
// selects every instance, the close link ends the highlighting and the panel goes.
TEST_F(ProgramRun, TheInstancesPanelShowsTheCountAndItsLinksAct) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        model::TDoc* document = ActiveDocument();
        ASSERT_NE(document, nullptr);
        editing::TypeTextArguments typed;
        typed.text = "apple pear apple\rplum apple";
        document->PerformOperation(editing::EditAction::TypeText, &typed);
        document->SetSelection(0, 0, 0, 5, 0);
        document->FindSelectedWordOccurrences();
        for (int i = 0; i < 50 && document->occurrences.state != model::OccurrenceSearch::Finished; ++i) {
            gui.Advance(100);
            Settle();
        }
        MainForm->UpdateUI();
        TStatusBar& bar = *MainForm->StatusBar;
        ASSERT_TRUE(bar.InstancesPanelShown());
        const std::u16string& text = bar.InstancesPanel()->Text;
        EXPECT_NE(text.find(u"3" + std::u16string{hyper::Bold} + u" instances"), std::u16string::npos);
        const RECT panel = RECT{bar.InstancesPanel()->Left(), 0, bar.InstancesPanel()->Left() + bar.InstancesPanel()->Width(), 1};
        EXPECT_GE(panel.left, 0);
        EXPECT_LE(panel.right, bar.Width());

        bar.InstancesLinkClick(SelectAllInstances);
        EXPECT_EQ(document->selection->Count(), 3);
        document->SetSelection(0, 0, 0, 5, 0);
        document->FindSelectedWordOccurrences();
        for (int i = 0; i < 50 && document->occurrences.state != model::OccurrenceSearch::Finished; ++i) {
            gui.Advance(100);
            Settle();
        }
        MainForm->UpdateUI();
        ASSERT_TRUE(bar.InstancesPanelShown());
        bar.InstancesLinkClick(CloseInstances);
        MainForm->UpdateUI();
        EXPECT_FALSE(bar.InstancesPanelShown());
        document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(RunProgram({}, routines), 0);
}

}  // namespace
