// What the running program answers through the ports the lower layers ask: the menus' lists
// and default items, the spelling menu's current problem, the Edit options the document
// windows follow, the bars' Undo name and banner counts, and the print of a selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "commands/ToolbarMenus.h"
#include "docwindow/DocContextMenu.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "layout/print/PrintServices.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/PrintDlg.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/testing/PrintScript.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "editing/fields/FieldIndex.h"
#include "layout/PaintBoxes.h"
#include "layout/ViewServices.h"
#include "panels/ControlBrd.h"
#include "panels/Sections.h"
#include "panels/SelPanel.h"
#include "shell/startup/CommandLine.h"
#include "shell/sound/SoundManager.h"
#include "shell/Languages.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"

namespace {

class PortAnswers : public app_tests::ProgramWorld {
protected:
    static void Type(model::TDoc& document, const std::string& text) {
        editing::TypeTextArguments typed;
        typed.text = text;
        document.PerformOperation(editing::EditAction::TypeText, &typed);
    }
    static TMenuItem* FindTag(TMenuItem* item, int tag) {
        for (int i = 0; i < item->GetCount(); ++i) {
            TMenuItem* child = item->GetItem(i);
            if (child->Tag == tag)
                return child;
            if (TMenuItem* found = FindTag(child, tag))
                return found;
        }
        return nullptr;
    }
    // A menu resource as a pop-up shows it, its items' states brought up to date.
    static void LoadUpdated(TPopupMenu& menu, const std::string& name) {
        commands::LoadMenuFromResource(&menu, name);
        commands::CommandManager().PrepareMenu(&menu);
        commands::CommandManager().UpdateMenu(&menu);
    }
    static std::string Text(model::TDoc& document) { return WideToUtf8(document.Paragraph(0)->WideText()); }
};

// The menus show the lists they stand for once those lists hold something: the inserted
// pictures' commands, Clear Language History; the New menu marks the format of new documents;
// a language chosen from the toolbar's language menu moves to the front of the history.
TEST_F(PortAnswers, MenusFollowTheProgramsListsAndDefaultFormat) {
    Run([&](model::TDoc&) {
        TFileList& pictures = GetOptionsHolder().Recent(kInsertPics);
        pictures.Clear();
        GetLangManager().ClearHistory();
        {
            TPopupMenu menu(nullptr);
            LoadUpdated(menu, "INSPIC");
            EXPECT_FALSE(FindTag(menu.Items(), 349)->Visible());
        }
        pictures.AddToFront(Utf8ToWide((root.Path() / "photo.png").string()), 10);
        GetLangManager().AddToHistory(1036);
        GetLangManager().AddToHistory(1033);
        {
            TPopupMenu menu(nullptr);
            LoadUpdated(menu, "INSPIC");
            EXPECT_TRUE(FindTag(menu.Items(), 349)->Visible());
            EXPECT_TRUE(FindTag(menu.Items(), 350)->Visible());
        }

        TPopupMenu* languages = commands::ToolbarLanguageMenu();
        commands::BuildLanguageMenu(languages);
        ASSERT_NE(FindTag(languages->Items(), 12600), nullptr);
        EXPECT_TRUE(FindTag(languages->Items(), 12600)->Visible());
        // French, second in the history, is chosen: it comes first.
        TMenuItem* french = FindTag(languages->Items(), -1036);
        ASSERT_NE(french, nullptr);
        french->Click();
        ASSERT_FALSE(GetLangManager().History().empty());
        EXPECT_EQ(GetLangManager().History().front(), 1036);

        for (const int format : {kFmtRTF, kFmtDOCX, kFmtTXT}) {
            Options().DefDocFmt = format;
            TPopupMenu menu(nullptr);
            LoadUpdated(menu, "NEW");
            for (const int tag : {1000, 1001, 1002, 1004, 1006})
                EXPECT_EQ(FindTag(menu.Items(), tag)->Default(), tag == 1000 + format) << format << " " << tag;
        }
        Options().DefDocFmt = kFmtRTF;
    });
}

// The spelling menu acts on the word it was opened on: Delete Doubled Word takes the doubled
// word out, Add to AutoCorrect keeps the pair in the language's list and corrects the word, and
// after Ignore All the menu offers Clear Ignored Words.
TEST_F(PortAnswers, TheSpellingMenuActsOnTheWordItWasOpenedOn) {
    Run([&](model::TDoc& document) {
        ASSERT_TRUE(Options().SCFlags & option_bits::kSpellAsYouTypeOn);
        Type(document, "Thiss is the the tesst.");
        proofing::RestartBackgroundSpellcheck(document);
        for (int i = 0; i < 1000 && document.backgroundSpellState == proofing::kSpellRunning; ++i)
            proofing::BackgroundSpellcheckTick(document);
        Settle();
        docwindow::DocWindowServices& services = docwindow::GetDocWindowServices();
        auto openOn = [&](int offset) {
            document.SetCursor(0, offset, 0, 0);
            docwindow::SpellWord word;
            EXPECT_TRUE(services.CheckWordAtCaret(document, word)) << "no English spellchecker";
            return word;
        };

        const docwindow::SpellWord doubled = openOn(14);
        ASSERT_TRUE(doubled.doubled);
        commands::CommandManager().ExecuteCommand(840);
        EXPECT_EQ(Text(document).substr(0, 19), "Thiss is the tesst.");

        const docwindow::SpellWord misspelt = openOn(15);
        ASSERT_TRUE(misspelt.misspelt);
        ASSERT_FALSE(misspelt.suggestions.empty());
        const std::u16string suggestion = misspelt.suggestions.front();
        TPopupMenu menu(nullptr);
        docwindow::BuildSpellMenu(menu, document, misspelt, services);
        TMenuItem* placeholder = FindTag(menu.Items(), 818);
        ASSERT_NE(placeholder, nullptr);
        ASSERT_GT(placeholder->Parent()->GetCount(), 1);
        placeholder->Parent()->GetItem(0)->Click();
        proofing::TAutocorrectLangOptions& autocorrect = proofing::AutocorrectManager().GetLangOptions(misspelt.language);
        const int entry = autocorrect.FindReplaceKey(u"tesst");
        ASSERT_GE(entry, 0) << "the pair is in the AutoCorrect list";
        EXPECT_EQ(autocorrect.GetReplacePair(entry).With, suggestion);
        EXPECT_NE(Text(document).find(WideToUtf8(suggestion) + "."), std::string::npos) << Text(document);

        openOn(2);
        {
            TPopupMenu before(nullptr);
            LoadUpdated(before, "MSPLTWRD");
            EXPECT_FALSE(FindTag(before.Items(), 814)->Visible());
        }
        commands::CommandManager().ExecuteCommand(813);
        EXPECT_TRUE(commands::Proofing().HasIgnoredWords());
        TPopupMenu after(nullptr);
        LoadUpdated(after, "MSPLTWRD");
        EXPECT_TRUE(FindTag(after.Items(), 814)->Visible());
    });
}

// The document windows follow the Edit and General options as the Options dialog stores them.
TEST_F(PortAnswers, TheDocumentWindowsFollowTheEditOptions) {
    Run([&](model::TDoc&) {
        docwindow::DocWindowServices& services = docwindow::GetDocWindowServices();
        struct Case {
            const char* name;
            std::uint32_t TOptions::*field;
            std::uint32_t bit;
            std::function<bool()> answer;
        };
        const Case cases[] = {
            {"select whole words", &TOptions::EditFlags, option_bits::kEditSelectWholeWords, [&] { return services.SelectWholeWords(); }},
            {"Tab changes list levels", &TOptions::EditFlags, option_bits::kEditTabChangesListLevels,
             [&] { return services.TabChangesListLevels(); }},
            {"drag and drop", &TOptions::EditFlags, option_bits::kEditDragAndDrop, [&] { return services.DragAndDropEditing(); }},
            {"Ctrl+click follows links", &TOptions::EditFlags, option_bits::kEditCtrlClickFollowsLinks,
             [&] { return services.CtrlClickFollowsLinks(); }},
            {"fast navigation off", &TOptions::EditFlags, option_bits::kEditNoFastNavigation, [&] { return services.FastNavigationOff(); }},
            {"full paths", &TOptions::GeneralFlags, option_bits::kGeneralShowWholePath, [&] { return services.FullPathsInNames(); }},
        };
        const TOptions saved = Options();
        for (const Case& c : cases) {
            for (const bool on : {true, false, true}) {
                std::uint32_t& flags = Options().*c.field;
                flags = on ? (flags | c.bit) : (flags & ~c.bit);
                EXPECT_EQ(c.answer(), on) << c.name;
            }
        }
        Options() = saved;
        // The typing warnings sound when the user gave them a sound.
        ASSERT_NE(::SoundManager, nullptr);
        EXPECT_FALSE(services.HasEventSound(12470));
        ::SoundManager->Settings.Overrides.emplace_back(Utf8ToWide((root.Path() / "caps.wav").string()), 12470);
        EXPECT_TRUE(services.HasEventSound(12470));
        ::SoundManager->Settings.Overrides.clear();
        // Keys are held back from the documents while a long search runs.
        EXPECT_FALSE(services.KeysSuspended());
        commands::CommandManager().flags |= commands::CommandFlag::LongSearch;
        EXPECT_TRUE(services.KeysSuspended());
        commands::CommandManager().flags &= ~commands::CommandFlag::LongSearch;
        EXPECT_FALSE(services.KeysSuspended());
        // A new installation selects whole words and changes list levels with Tab.
        EXPECT_NE(TOptions{}.EditFlags & option_bits::kEditSelectWholeWords, 0u);
        EXPECT_NE(TOptions{}.EditFlags & option_bits::kEditTabChangesListLevels, 0u);
    });
}

// The Undo button's hint names the change as the Edit menu does; the Footnote & Endnote banner
// counts the notes of the open document.
TEST_F(PortAnswers, TheBarsNameTheUndoAndCountTheSelection) {
    Run([&](model::TDoc& document) {
        commands::CommandBarPort& bars = commands::CommandBarEnvironment();
        Type(document, "Some words");
        const std::string name = bars.UndoName(false);
        EXPECT_FALSE(name.empty());
        TPopupMenu menu(nullptr);
        TMenuItem* undo = new TMenuItem(&menu);
        undo->Tag = 3840;
        menu.Items()->Add(undo);
        commands::CommandManager().UpdateMenu(&menu);
        EXPECT_NE(undo->Caption().find("&Undo " + name), std::string::npos) << undo->Caption();
        EXPECT_EQ(bars.UndoName(true), "");

        const commands::CommandBarPort::Counts counts = bars.SelectionCounts();
        EXPECT_TRUE(counts.documentOpen);
        EXPECT_EQ(commands::GetBannerText(24, false, counts), "Footnotes (0) &\rEndnotes (0)");
    });
}

// Print with "Selection" chosen prints the selected text alone.
TEST_F(PortAnswers, PrintingTheSelectionPrintsItsTextAlone) {
    if (!testing_support::HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    testing_support::ScopedPrinters printers;
    printers.printers->defaultPrinter = platform::print::kPdfPrinterName;
    const std::filesystem::path path = root.Path() / "letter.rtf";
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Kept apart\\par Chosen words\\par}";
    Run(
        [&](model::TDoc& document) {
            document.SetSelection(1, 0, 0, 12, 1);
            ASSERT_TRUE(document.HasSelection());
            gui.ScriptModal({[&] {
                HWND dialog = GetActiveWindow();
                HWND printers = GetDlgItem(dialog, kPrintDlgPrinter);
                SendMessageW(printers, CB_SETCURSEL,
                             static_cast<WPARAM>(SendMessageW(printers, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                              reinterpret_cast<LPARAM>(platform::print::kPdfPrinterName))),
                             0);
                CheckRadioButton(dialog, kPrintDlgAll, kPrintDlgPages, kPrintDlgSelection);
                SendMessageW(dialog, WM_COMMAND, 1039, 0);  // Print: the choice is taken
            }, [&] {
                // The PDF printer asks where to write: beside the document.
                HWND save = GetActiveWindow();
                bool next = false;
                for (HWND c = GetWindow(save, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    char16_t text[64] = {};
                    GetWindowTextW(c, text, 64);
                    if (next) {
                        SetWindowTextW(c, Utf8ToWide((root.Path() / "letter.pdf").string()).c_str());
                        break;
                    }
                    next = std::u16string(text) == u"File &name:";
                }
                SendMessageW(save, WM_COMMAND, IDOK, 0);
            }});
            commands::CommandManager().ExecuteCommand(280);
            Settle();
        },
        {Utf8ToWide(path.string())});
    const std::filesystem::path pdf = root.Path() / "letter.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf)) << "nothing was printed";
    const std::string text = testing_support::RunTool("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Chosen words"), std::string::npos) << text;
    EXPECT_EQ(text.find("Kept apart"), std::string::npos) << text;
}

// Printing gives the keyboard back to the document: after the print dialog is cancelled, and
// after a print to a PDF file, typing goes on in the document window.
TEST_F(PortAnswers, AfterPrintingTheDocumentWindowHasTheKeyboardAgain) {
    testing_support::ScopedPrinters printers;
    printers.printers->defaultPrinter = platform::print::kPdfPrinterName;
    Run([&](model::TDoc& document) {
        docwindow::TDocForm* window = docwindow::DocFormOf(document);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GetFocus(), window->Handle());
        gui.ScriptModal({[&] { SendMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); }});
        commands::CommandManager().ExecuteCommand(280);
        Settle();
        EXPECT_EQ(GetFocus(), window->Handle()) << "after Cancel";

        const std::u16string pdf = Utf8ToWide((root.Path() / "typed.pdf").string());
        gui.ScriptModal({[&] { SendMessageW(GetActiveWindow(), WM_COMMAND, 1039, 0); },
                         [&] {
                             HWND save = GetActiveWindow();
                             bool next = false;
                             for (HWND c = GetWindow(save, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                                 char16_t text[64] = {};
                                 GetWindowTextW(c, text, 64);
                                 if (next) {
                                     SetWindowTextW(c, pdf.c_str());
                                     break;
                                 }
                                 next = std::u16string(text) == u"File &name:";
                             }
                             SendMessageW(save, WM_COMMAND, IDOK, 0);
                         }});
        commands::CommandManager().ExecuteCommand(280);
        Settle();
        EXPECT_TRUE(std::filesystem::exists(root.Path() / "typed.pdf")) << "nothing was printed";
        EXPECT_EQ(GetFocus(), window->Handle()) << "after printing";
    });
}

// Special symbols are the View command's: the temporary highlight's question and toggle reach
// it; the split view is side by side as the settings keep it.
TEST_F(PortAnswers, TheViewFollowsTheSpecialSymbolsCommandAndTheSplitSetting) {
    Run([&](model::TDoc&) {
        layout::ViewServices& view = layout::GetViewServices();
        commands::TCommandManager& manager = commands::CommandManager();
        const bool before = view.SpecialSymbolsShown();
        manager.ExecuteCommand(6000);
        EXPECT_NE(view.SpecialSymbolsShown(), before);
        EXPECT_EQ(manager.GetCommandCheckState(6000) == 1, view.SpecialSymbolsShown());
        view.ToggleSpecialSymbols();
        EXPECT_EQ(view.SpecialSymbolsShown(), before);
        EXPECT_EQ(manager.GetCommandCheckState(6000) == 1, before);

        for (const bool sideBySide : {true, false}) {
            std::uint32_t& flags = Options().ViewFlags;
            flags = sideBySide ? (flags | option_bits::kViewSplitSideBySide) : (flags & ~option_bits::kViewSplitSideBySide);
            EXPECT_EQ(view.GetSplitSettings().vertical, sideBySide);
        }
        EXPECT_EQ(view.GetSplitSettings().dimInactive,
                  commands::Shell().Option(commands::CommandOption::DimInactivePane) != 0);
    });
}

// The on/off choices of the View, Tools, Index and Table menus live in the settings record, so
// the menu's mark follows each use and the choice is saved with the settings: the split view's
// dimming and following, its orientation, spelling as you type and its underlines, the index
// order; the table gridlines are the painter's.
TEST_F(PortAnswers, MenuTogglesKeepTheirSettings) {
    struct Case {
        int command;
        std::uint32_t TOptions::*flags;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {8131, &TOptions::ViewFlags, option_bits::kViewDimInactivePane},
        {8132, &TOptions::ViewFlags, option_bits::kViewFollowIntoNextPane},
        {825, &TOptions::SCFlags, option_bits::kSpellAsYouTypeOn},
        {828, &TOptions::SCFlags, option_bits::kSpellUnderlineOn},
    };
    Run([&](model::TDoc& document) {
        document.ToggleSplitView();
        ASSERT_TRUE(document.split.on);
        commands::TCommandManager& manager = commands::CommandManager();
        layout::ViewServices& view = layout::GetViewServices();
        // Without Vivir Uded, switching spelling as you type asks nothing.
        Options().EditFlags &= ~(option_bits::kEditVivirUded | option_bits::kEditVivirUdedRestore);
        for (const Case& c : cases)
            for (int use = 0; use < 2; ++use) {
                const bool before = (Options().*c.flags & c.mask) != 0;
                EXPECT_EQ(manager.GetCommandCheckState(c.command) == 1, before) << c.command;
                document.split.renderPending = false;
                manager.ExecuteCommand(c.command);
                const bool after = (Options().*c.flags & c.mask) != 0;
                EXPECT_NE(after, before) << c.command;
                EXPECT_EQ(manager.GetCommandCheckState(c.command) == 1, after) << c.command;
                // The other pane's picture is rendered again, dimmed or not.
                if (c.command == 8131) {
                    EXPECT_EQ(view.GetSplitSettings().dimInactive, after);
                    EXPECT_TRUE(document.split.renderPending);
                }
                if (c.command == 8132)
                    EXPECT_EQ(view.GetSplitSettings().followJumps, after);
            }

        for (const int command : {8130, 8129}) {
            manager.ExecuteCommand(command);
            EXPECT_EQ((Options().ViewFlags & option_bits::kViewSplitSideBySide) != 0, command == 8130);
            EXPECT_EQ(view.GetSplitSettings().vertical, command == 8130);
        }
        // Options the Options dialog sets, and the index order (its commands need index entries):
        // what the commands read is the settings' bit.
        const struct {
            commands::CommandOption option;
            std::uint32_t TOptions::*flags;
            std::uint32_t mask;
        } read[] = {
            {commands::CommandOption::IndexAlphabetical, &TOptions::GeneralFlags, option_bits::kGeneralIndexAlphabetical},
            {commands::CommandOption::AlwaysShowTemplates, &TOptions::GeneralFlags, option_bits::kGeneralAlwaysShowTemplates},
            {commands::CommandOption::FormatWithoutSelection, &TOptions::EditFlags, option_bits::kEditFormatWithoutSelection},
        };
        for (const auto& r : read)
            for (const bool on : {false, true}) {
                Options().*r.flags = on ? (Options().*r.flags | r.mask) : (Options().*r.flags & ~r.mask);
                EXPECT_EQ(commands::Shell().Option(r.option), on ? 1 : 0) << static_cast<int>(r.option);
            }
        Options().GeneralFlags &= ~option_bits::kGeneralAlwaysShowTemplates;
        const bool gridlines = layout::PaintOptions().Gridlines;
        manager.ExecuteCommand(16100);
        EXPECT_NE(layout::PaintOptions().Gridlines, gridlines);
        EXPECT_EQ(manager.GetCommandCheckState(16100) == 1, !gridlines);
        manager.ExecuteCommand(16100);
    });
}

// The side panel's pages answer for what is highlighted in them: a double click on the
// Sections page's row goes to that section; Exclude From Locked Selection takes the locked
// range highlighted on the Selection page out of the lock.
TEST_F(PortAnswers, TheSidePanelPagesNameTheirHighlightedRows) {
    const std::filesystem::path path = root.Path() / "two.rtf";
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard First part\\par\\sect\\pard Second part\\par}";
    Run(
        [&](model::TDoc& document) {
            ASSERT_EQ(document.SectionCount(), 2);
            panels::ShowControlBoardPage(panels::kSectionsPage);
            Settle();
            auto* sections = dynamic_cast<panels::TSectionPanel*>(panels::BoardPageControl(panels::kSectionsPage));
            ASSERT_NE(sections, nullptr);
            ASSERT_EQ(sections->List->Items.Count(), 2);
            sections->List->SetItemIndex(1);
            document.SetCursor(0, 0, 0, 0);
            commands::CommandManager().ExecuteCommand(15675);
            EXPECT_EQ(document.cursor.paragraph, document.Section(1)->firstParagraph);

            document.SetSelection(0, 0, 0, 5, 0);
            commands::CommandManager().ExecuteCommand(5350);
            editing::RebuildFieldIndex(document);
            ASSERT_EQ(editing::FieldIndexOf(document).lockedRanges.size(), 1u);
            panels::ShowControlBoardPage(panels::kSelectionPage);
            Settle();
            auto* selection = dynamic_cast<panels::TSelPanel*>(panels::BoardPageControl(panels::kSelectionPage));
            ASSERT_NE(selection, nullptr);
            ASSERT_TRUE(selection->Locked);
            selection->List->SetItemIndex(0);
            commands::CommandManager().ExecuteCommand(5352);
            editing::RebuildFieldIndex(document);
            EXPECT_TRUE(editing::FieldIndexOf(document).lockedRanges.empty());
        },
        {Utf8ToWide(path.string())});
}

// "n" on the command line starts without the blank document.
TEST_F(PortAnswers, TheNoNewDocumentSwitchStartsWithoutADocument) {
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    bool empty = false;
    routines.runLoop = [&] {
        Settle();
        empty = DocDispatcherExists() && DocDispatcher().Documents().empty();
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({u"-n"}, routines), 0);
    EXPECT_TRUE(empty);
}

// The focused document window shows its caret once it may: a new caret starts hidden.
TEST_F(PortAnswers, TheFocusedWindowShowsItsCaret) {
    Run([&](model::TDoc& document) {
        Type(document, "Visible");
        Settle();
        docwindow::TDocForm* window = docwindow::DocFormOf(document);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GetFocus(), window->Handle());
        window->UpdateCaret();
        EXPECT_TRUE(window->HasFlag(docwindow::DocFlag::CaretShown));
        EXPECT_FALSE(window->HasFlag(docwindow::DocFlag::CaretWanted));
    });
}

// The view of the document whose window was activated last is the one File > New opens in; a
// document in print preview gives the view it returns to.
TEST_F(PortAnswers, NewDocumentsOpenInTheViewOfTheDocumentActivatedLast) {
    Run([&](model::TDoc& first) {
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(8100);  // Draft
        manager.ExecuteCommand(100);   // New
        Settle();
        model::TDoc* second = ActiveDocument();
        ASSERT_NE(second, &first);
        EXPECT_EQ(second->viewMode, 1);
        manager.ExecuteCommand(8101);  // Print Layout
        EXPECT_EQ(Options().ViewMode, 0);
        docwindow::ActivateDocumentWindow(first);
        Settle();
        ASSERT_EQ(ActiveDocument(), &first);
        EXPECT_EQ(Options().ViewMode, 1);
        manager.ExecuteCommand(100);
        Settle();
        EXPECT_EQ(ActiveDocument()->viewMode, 1);

        docwindow::ActivateDocumentWindow(*second);
        Settle();
        manager.ExecuteCommand(8100);
        manager.ExecuteCommand(290);  // Print Preview
        Settle();
        ASSERT_TRUE(second->printPreview);
        docwindow::ActivateDocumentWindow(first);
        Settle();
        manager.ExecuteCommand(8101);
        EXPECT_EQ(Options().ViewMode, 0);
        docwindow::ActivateDocumentWindow(*second);
        Settle();
        EXPECT_EQ(Options().ViewMode, 1) << "the view the preview returns to";
        manager.ExecuteCommand(290);
        Settle();
    });
}

}  // namespace
