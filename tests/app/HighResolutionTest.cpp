// The running program on a screen of twice the usual resolution: the main window's chrome, a
// dialog's controls and the text in them are twice their 96-dpi sizes. The resolution and every
// measure taken from it are set once per run, so each resolution is measured in a fresh run of
// this test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "framework/forms/BaseForms.h"
#include "framework/forms/DlgButtons.h"
#include "framework/Menus.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/graphics/Graphics.h"
#include "framework/testing/DialogDriver.h"
#include "platform/gdi/DeviceContext.h"
#include "shell/ExtDialogs.h"
#include "shell/folders/DriveChooser.h"
#include "shell/folders/FileList.h"
#include "shell/folders/FilePreview.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/writing/WritingTarget.h"

#include "commands/AssignedHotKeys.h"
#include "commands/ChooseHotKey.h"
#include "commands/CustomizeToolbars.h"
#include "commands/HotKey.h"
#include "commands/HotKeysFrm.h"
#include "dialogs/ApplyDocTemplateFrm.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/DocList.h"
#include "dialogs/EditSavedSearch.h"
#include "dialogs/GoToFrm.h"
#include "dialogs/PasteSpecial.h"
#include "dialogs/SpellcheckEdit.h"
#include "dialogs/Spotlight.h"
#include "dialogs/format/Borders.h"
#include "dialogs/format/DropCap.h"
#include "dialogs/format/FontSizes.h"
#include "dialogs/format/LineNum.h"
#include "dialogs/format/ScaleFont.h"
#include "dialogs/format/ShpFormat.h"
#include "dialogs/format/StyleNameFrm.h"
#include "dialogs/options/CaretOptions.h"
#include "dialogs/options/CustomizeStatBar.h"
#include "dialogs/options/EditColPal.h"
#include "dialogs/options/OptEdFrm.h"
#include "dialogs/options/OptionalMsg.h"
#include "dialogs/options/TxtSettings.h"
#include "dialogs/references/DtTmForm.h"
#include "dialogs/references/Footnotes.h"
#include "dialogs/references/XE.h"
#include "dialogs/tables/DelCells.h"
#include "dialogs/tables/InsCells.h"
#include "dialogs/tables/SplitCells.h"
#include "dialogs/tables/TableProps.h"
#include "dialogs/tables/TableToText.h"
#include "files/EncPswdForOpening.h"
#include "files/EncPswdForSaving.h"
#include "files/TextConv.h"
#include "formats/epub/EbookForm.h"
#include "formats/html/SaveAsWebForm.h"
#include "layout/envelopes/EditAddr.h"
#include "layout/envelopes/EditAddrBook.h"
#include "layout/envelopes/ImportCSV.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "panels/BookmarkFrm.h"
#include "panels/BulPicSize.h"
#include "proofing/EditLangSpecificFlags.h"
#include "proofing/analysis/OverusedWords.h"
#include "proofing/autocorrect/AutocorrectBox.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/hyphenation/HyphenationDialogs.h"
#include "proofing/spelling/SpellcheckForm.h"
#include "shell/backup/BackupDialogs.h"
#include "shell/folders/EdtFldrHistoryLst.h"
#include "shell/folders/Favorites.h"
#include "shell/mainwindow/AboutForm.h"
#include "shell/sound/SoundSettingsForm.h"
#include "shell/startup/CheckForUpdate.h"
#include "shell/startup/InstallTo.h"

#include "ProgramWorld.h"

namespace {

// The dialogs that the walk through the menus cannot open in an empty document (they need a
// table, a shape, a file, a found word or a dialog of their own before them): each is read and
// shown on its own.
const TClass* const kDialogsShownOnTheirOwn[] = {
    &TAboutFormClass, &TAddToFavFrmClass, &proofing::TAdjustWordCaseFrmClass, &dialogs::TApplyTemplateFormClass, &commands::TAssignedHotKeysFormClass, &proofing::TAutocorrectFormClass, &panels::TBookmarkFormClass, &dialogs::TBorderSpaceFormClass, &panels::TBulPicSizeFrmClass, &dialogs::TCaretOptFormClass, &TChangeSysFolderFrmClass, &TCheckUpdateFormClass, &commands::TChooseHotKeyFrmClass, &dialogs::TChooseKeyLayoutFormClass, &dialogs::TConvertNotesFormClass, &dialogs::TCustomizeStatusBarClass, &commands::TCustomizeToolbarsFormClass, &TDelBackupFilesFormClass, &dialogs::TDelCellsFormClass, &dialogs::TDocListFormClass, &dialogs::TDropCapFormClass, &formats::TEbookEmbedFormClass, &formats::TEbookFormClass, &formats::TEbookPgMargFormClass, &layout::TEditAddrBookFrmClass, &layout::TEditAddrFormClass, &dialogs::TEditColPalFrmClass, &dialogs::TEditDateFmtFormClass, &dialogs::TEditSavedSearchFormClass, &TEdtFldrHistoryLstFrmClass, &files::TEncPswdForOpeningFormClass, &files::TEncPswdForSavingFormClass, &proofing::TFindReplaceFormClass, &dialogs::TFontSizesFormClass, &dialogs::TGoToFormClass, &commands::THotKeyFormClass, &commands::THotKeysFrmClass, &layout::TImportCSVFormClass, &dialogs::TInsCellsFormClass, &TInstallToFormClass, &proofing::TLangSpecificFlagsFormClass, &dialogs::TLineNumFormClass, &layout::TManageAddrBookFrmClass, &proofing::TManualHyphFormClass, &dialogs::TOptionalMsgFormClass, &dialogs::TOptionsEditorFormClass, &TOrganizeClipLibFormClass, &proofing::TOverusedWordsFormClass, &dialogs::TPasteSpecialFormClass, &formats::TSaveAsWebFormClass, &dialogs::TScaleFontFormClass, &dialogs::TShpFormatFormClass, &TSoundSettingsFormClass, &dialogs::TSpellcheckEditFormClass, &proofing::TSpellcheckFormClass, &dialogs::TSplitCellsFormClass, &dialogs::TSpotlightFormClass, &dialogs::TStyleNameFormClass, &dialogs::TTablePropsFormClass, &dialogs::TTableToTextFormClass, &files::TTextConvFormClass, &dialogs::TTxtSettingsFormClass, &dialogs::TXEFormClass
};

using testing_support::DialogDriver;
using testing_support::FormDriver;

// What the program measures at one resolution, in pixels.
struct Chrome {
    int buttonWidth = 0, buttonHeight = 0;  // a toolbar button
    int chromeTop = 0;                      // frame, caption and menu bar above the client area
    int statusHeight = 0, statusText = 0;   // the status bar and its panels' font's line
    int sliderPanel = 0, viewPanel = 0;     // the zoom slider's and a view button's panel widths
    int pageWidth = 0, pageHeight = 0;      // the Font dialog's page control
    int okWidth = 0, okHeight = 0;          // its OK button
    int editHeight = 0;                     // its font name box
    int dialogText = 0;                     // its font's line
    int modeHeight = 0, previewTop = 0;     // the Open dialog's preview mode list and where the preview starts
    int previewText = 0;                    // the preview's "(None)" font's line
    int historyOverflow = 0;                // how far the longest shortened folder runs past its list
};

SIZE TextSizeIn(HFONT font, const std::u16string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

int LineHeightOf(HFONT font) { return TextSizeIn(font, u"A").cy; }

TControl* FirstToolbarButton() {
    for (commands::TCommandBar* bar : MainForm->Bars)
        if (bar && bar->Visible)
            for (TControl* control : bar->Children())
                if (auto* button = dynamic_cast<commands::TCommandBarButton*>(control); button && button->Visible)
                    return button;
    return nullptr;
}

class HighResolution : public app_tests::ProgramWorld {
protected:
    // The folder the measuring runs report into: the first process's world, handed to the runs
    // it starts, which would otherwise make worlds of their own.
    std::string ReportFolder() {
        if (const char* folder = std::getenv("QUILLORA_RESOLUTION_REPORTS"))
            return folder;
        reports_.emplace("QUILLORA_RESOLUTION_REPORTS", root.Path().string());
        return root.Path().string();
    }
    std::optional<testing_support::ScopedEnv> reports_;

    // Runs the program at the resolution and writes its measures to the file; the caller runs
    // this in a process of its own.
    void MeasureAt(int dpi, const std::string& file) {
        // A screen as large as the usual one at the usual resolution, so that the dialog fits it.
        platform::gdi::SetScreenSize(1024 * dpi / 96, 768 * dpi / 96);
        platform::gdi::SetScreenDpi(dpi);
        ReadScreenResolution();
        Chrome c;
        Run([&](model::TDoc&) {
            if (TControl* button = FirstToolbarButton()) {
                c.buttonWidth = button->Width();
                c.buttonHeight = button->Height();
            }
            RECT window{};
            GetWindowRect(MainForm->Handle(), &window);
            POINT origin{0, 0};
            ClientToScreen(MainForm->Handle(), &origin);
            c.chromeTop = origin.y - window.top;
            c.statusHeight = MainForm->StatusBar->Height();
            c.statusText = LineHeightOf(MainForm->StatusBar->PanelFont());
            c.sliderPanel = MainForm->StatusBar->Panels[17].width;
            c.viewPanel = MainForm->StatusBar->Panels[14].width;
            DialogDriver driver;
            driver.OnModal("Font Format", [&](FormDriver& f) {
                c.pageWidth = f.Find("PageControl")->Width();
                c.pageHeight = f.Find("PageControl")->Height();
                c.editHeight = f.Find("FontEdt")->Height();
                if (auto* form = dynamic_cast<TStdDlgForm*>(f.Form()); form && form->ButtonRow) {
                    c.okWidth = form->ButtonRow->Button(dbOk)->Width();
                    c.okHeight = form->ButtonRow->Button(dbOk)->Height();
                }
                c.dialogText = LineHeightOf(f.Form()->Font.GetHandle());
                f.PressCancel();
            });
            commands::CommandManager().ExecuteCommand(12000);
            Settle();
            // The Open dialog's own parts, with a folder far too long for its history list.
            TFileList history{TFileList::kFolders};
            history.AddToFront(u"/home/reader/" + std::u16string(12, u'x') + u"/" + std::u16string(40, u'y') +
                                   u"/" + std::u16string(40, u'z') + u"/",
                               10);
            TExOpenDialog open(MainForm);
            open.Title = "Open Document";
            open.History = &history;
            driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
                FormDriver preview(open.Preview);
                c.modeHeight = preview.Find("ModeCombo")->Height();
                c.previewTop = preview.Find("PreviewArea")->Top();
                c.previewText = LineHeightOf(open.Preview->TextFont);
                TComboBox* combo = open.HistoryCombo;
                const int shown = TextSizeIn(reinterpret_cast<HFONT>(SendMessageW(combo->Handle(), WM_GETFONT, 0, 0)),
                                            combo->Items.GetWide(0)).cx;
                c.historyOverflow = std::max(0, shown - (combo->Width() - GetSystemMetrics(SM_CXVSCROLL)));
                d.PressCancel();
            });
            open.Execute();
        });
        std::ofstream out(file);
        out << c.buttonWidth << ' ' << c.buttonHeight << ' ' << c.chromeTop << ' ' << c.statusHeight << ' '
            << c.statusText << ' ' << c.sliderPanel << ' ' << c.viewPanel << ' ' << c.pageWidth << ' '
            << c.pageHeight << ' ' << c.okWidth << ' ' << c.okHeight << ' ' << c.editHeight << ' ' << c.dialogText
            << ' ' << c.modeHeight << ' ' << c.previewTop << ' ' << c.previewText << ' ' << c.historyOverflow << '\n';
        // What failed in this run, for the first process to show.
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
            out << "failed: " << result->GetTestPartResult(i).summary() << '\n';
        out.close();
        std::_Exit(HasFailure() ? 1 : 0);
    }
    // Runs the program at the resolution, opens the dialogs and writes what spoils their layout
    // to the file, one line each.
    void CheckDialogsAt(int dpi, const std::string& file) {
        platform::gdi::SetScreenSize(1024 * dpi / 96, 768 * dpi / 96);
        platform::gdi::SetScreenDpi(dpi);
        ReadScreenResolution();
        std::vector<std::string> faults;
        Run([&](model::TDoc&) {
            const std::pair<const char*, int> dialogs[] = {{"Font Format", 12000}, {"Paragraph Format", 9000}, {"Options", 640}};
            for (const auto& [caption, command] : dialogs) {
                DialogDriver driver;
                bool shown = false;
                driver.OnModal(caption, [&, caption = caption](FormDriver& f) {
                    shown = true;
                    for (const std::string& fault : f.LayoutFaults())
                        faults.push_back(std::string(caption) + ": " + fault);
                    f.PressCancel();
                });
                commands::CommandManager().ExecuteCommand(command);
                Settle();
                if (!shown)
                    faults.push_back(std::string(caption) + " did not open");
            }
        });
        std::ofstream out(file);
        for (const std::string& fault : faults)
            out << fault << '\n';
        out.close();
        std::_Exit(HasFailure() ? 1 : 0);
    }
    // Runs the program at the resolution, opens every dialog its commands open (a command whose
    // name ends in "..." in the menu bar, a context menu or a toolbar button's drop-down, or one
    // a status-bar pane runs) and every dialog those open from a button ending in "...", and writes
    // what spoils their layout to the file, one line each, each dialog once. Whatever a command
    // asks meanwhile is cancelled.
    void CheckEveryDialogAt(int dpi, const std::string& file) {
        platform::gdi::SetScreenSize(1024 * dpi / 96, 768 * dpi / 96);
        platform::gdi::SetScreenDpi(dpi);
        ReadScreenResolution();
        std::vector<std::string> faults;
        std::set<std::string> checked;
        Run([&](model::TDoc&) {
            // The commands of the menu bar whose items end in "...", the mark of an item that
            // opens a dialog.
            std::vector<commands::CommandId> opening;
            const std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
                for (int i = 0; i < parent->GetCount(); ++i) {
                    TMenuItem* item = parent->GetItem(i);
                    const std::string caption = item->Caption().substr(0, item->Caption().find('\t'));
                    if (caption.ends_with("...") && item->Tag > 0)
                        opening.push_back(item->Tag);
                    walk(item);
                }
            };
            walk(MainForm->MainMenu->Items());
            opening.push_back(640);  // Options, whose item has no dots
            // The context menus and the toolbar buttons' drop-down menus: every menu resource
            // besides the menu bar, loaded as the program loads it when it pops one up.
            for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILLORA_SOURCE_DIR) + "/resources/menus")) {
                const std::string name = entry.path().stem().string();
                if (name == "MAIN")
                    continue;
                if (TPopupMenu* menu = MainForm->GetPopupMenu(name))
                    walk(menu->Items());
            }
            // What a click on a status-bar pane runs (the position panes' Go To is in the Edit
            // menu and needs the pane's part).
            for (int panel = 2; panel < kStatusPanelCount; ++panel)
                for (const bool several : {false, true})
                    if (const int command = TStatusBar::PanelCommand(panel, several))
                        opening.push_back(command);
            std::set<commands::CommandId> seen;
            std::erase_if(opening, [&](commands::CommandId id) { return !seen.insert(id).second; });
            std::function<void(TWinControl*)> openFrom;
            auto previousModal = std::exchange(ModalIdleHook, [&](TForm* form) {
                const std::string label = testing_support::FormLabel(form);
                if (!checked.insert(form->ClassType()->Name + std::string(" ") + label).second)
                    return true;
                for (const std::string& fault : FormDriver(form).LayoutFaults())
                    faults.push_back(label + ": " + fault);
                openFrom(form);
                return true;
            });
            auto previousMessages = std::exchange(MessageDlgHook, [](const TMessageDlgInfo&) -> std::optional<int> {
                return mrCancel;
            });
            auto previousPlatform = platform::SetModalIdleHook([&] {
                // The platform's own dialogs (print, open, save, colour) are checked as the
                // program's forms are.
                HWND dialog = GetActiveWindow();
                char16_t className[32] = {};
                GetClassNameW(dialog, className, 32);
                if (dialog && std::u16string_view(className) == WC_DIALOG) {
                    testing_support::PlatformDialogDriver driver(dialog);
                    const std::string label = WideToUtf8(driver.Caption());
                    if (checked.insert("platform " + label).second)
                        for (const std::string& fault : driver.LayoutFaults())
                            faults.push_back(label + ": " + fault);
                }
                EndMenu();
                ReleaseCapture();
                platform::EndModalDialogs(IDCANCEL);
            });
            openFrom = [&](TWinControl* parent) {
                for (TControl* child : std::vector<TControl*>(parent->Children())) {
                    auto* button = dynamic_cast<TButton*>(child);
                    if (button && button->HasWindow() && IsWindowVisible(button->Handle()) &&
                        IsWindowEnabled(button->Handle())) {
                        char16_t text[128] = {};
                        const int length = GetWindowTextW(button->Handle(), text, 128);
                        if (std::u16string_view(text, static_cast<std::size_t>(std::max(length, 0))).ends_with(u"..."))
                            button->Click();
                    }
                    if (auto* windowed = dynamic_cast<TWinControl*>(child))
                        openFrom(windowed);
                }
            };
            for (commands::CommandId id : opening)
                if (commands::CommandManager().IsCommandEnabled(id)) {
                    commands::CommandManager().ExecuteCommand(id);
                    Settle();
                }
            // The writing-target pane opens its dialog without a command.
            ShowWritingTargetDialog();
            Settle();
            RegisterClass(TDriveComboBoxClass);
            RegisterClass(TDirectoryListBoxClass);
            for (const TClass* dialog : kDialogsShownOnTheirOwn) {
                RegisterClass(*dialog);
                const std::string name = std::string(dialog->Name) + " ";
                if (std::any_of(checked.begin(), checked.end(), [&](const std::string& c) { return c.starts_with(name); }))
                    continue;
                std::unique_ptr<TForm> form;
                try {
                    form.reset(CreateForm(*dialog, MainForm));
                    // The hyphenation dialog lays itself out around its word before it shows.
                    if (auto* hyphenation = dynamic_cast<proofing::TManualHyphForm*>(form.get()))
                        hyphenation->Arrange();
                    form->Show();
                    Settle();
                } catch (const std::exception& e) {
                    faults.push_back(name + "could not be shown: " + e.what());
                    continue;
                }
                const std::string label = testing_support::FormLabel(form.get());
                checked.insert(name + label);
                for (const std::string& fault : FormDriver(form.get()).LayoutFaults())
                    faults.push_back(label + ": " + fault);
                form->Hide();
                Settle();
            }
            platform::SetModalIdleHook(previousPlatform);
            MessageDlgHook = previousMessages;
            ModalIdleHook = previousModal;
        });
        std::ofstream out(file);
        out << "checked " << checked.size() << '\n';
        for (const std::string& form : checked)
            out << "# " << form << '\n';
        for (const std::string& fault : faults)
            out << fault << '\n';
        out.close();
        std::_Exit(HasFailure() ? 1 : 0);
    }
    static Chrome Read(const std::string& file) {
        Chrome c;
        std::ifstream in(file);
        in >> c.buttonWidth >> c.buttonHeight >> c.chromeTop >> c.statusHeight >> c.statusText >> c.sliderPanel >>
            c.viewPanel >> c.pageWidth >> c.pageHeight >> c.okWidth >> c.okHeight >> c.editHeight >> c.dialogText >>
            c.modeHeight >> c.previewTop >> c.previewText >> c.historyOverflow;
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                ADD_FAILURE() << file << ": " << line;
        return c;
    }
};

TEST_F(HighResolution, At192DpiTheWindowADialogAndTheirTextAreTwiceTheirSize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string at96 = ReportFolder() + "/96.txt", at192 = ReportFolder() + "/192.txt";
    EXPECT_EXIT(MeasureAt(96, at96), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(MeasureAt(192, at192), ::testing::ExitedWithCode(0), "");
    const Chrome one = Read(at96), two = Read(at192);
    ASSERT_GT(one.buttonHeight, 0) << "no toolbar button measured";
    ASSERT_GT(one.okHeight, 0) << "the Font dialog was not measured";
    struct Measure {
        const char* what;
        int at96, at192;
    };
    const Measure measures[] = {
        {"toolbar button width", one.buttonWidth, two.buttonWidth},
        {"toolbar button height", one.buttonHeight, two.buttonHeight},
        {"frame, caption and menu bar", one.chromeTop, two.chromeTop},
        {"status bar height", one.statusHeight, two.statusHeight},
        {"status bar text", one.statusText, two.statusText},
        {"zoom slider panel", one.sliderPanel, two.sliderPanel},
        {"view button panel", one.viewPanel, two.viewPanel},
        {"dialog page width", one.pageWidth, two.pageWidth},
        {"dialog page height", one.pageHeight, two.pageHeight},
        {"OK button width", one.okWidth, two.okWidth},
        {"OK button height", one.okHeight, two.okHeight},
        {"font name box height", one.editHeight, two.editHeight},
        {"dialog text", one.dialogText, two.dialogText},
        {"preview mode list height", one.modeHeight, two.modeHeight},
        {"preview area top", one.previewTop, two.previewTop},
        {"preview text", one.previewText, two.previewText},
    };
    for (const Measure& m : measures) {
        EXPECT_GT(m.at96, 0) << m.what;
        EXPECT_NEAR(m.at192, 2 * m.at96, 1) << m.what << ": " << m.at96 << " at 96 dpi, " << m.at192 << " at 192";
    }
    // A folder too long for the history list is shortened to the list's width in the list's font.
    EXPECT_EQ(one.historyOverflow, 0);
    EXPECT_EQ(two.historyOverflow, 0);
}

}  // namespace

namespace {

// At the usual resolution and at 1.5 times it nothing in the Font, Paragraph and Options dialogs
// overlaps and every caption fits its control.
TEST_F(HighResolution, At144DpiTheFormatAndOptionsDialogsKeepTheirLayout) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int dpi : {96, 144}) {
        const std::string file = ReportFolder() + "/faults" + std::to_string(dpi) + ".txt";
        EXPECT_EXIT(CheckDialogsAt(dpi, file), ::testing::ExitedWithCode(0), "");
        std::ifstream in(file);
        ASSERT_TRUE(in) << "the run at " << dpi << " dpi wrote no report";
        for (std::string line; std::getline(in, line);)
            ADD_FAILURE() << dpi << " dpi: " << line;
    }
}

}  // namespace

namespace {

// At the usual resolution and at 1.5 times nothing overlaps, nothing runs past its dialog and
// every caption fits in any dialog the program's menus, context menus and status-bar panes open,
// the buttons of those dialogs, the platform's dialogs among them (print, open, save), and every
// other dialog of the program shown on its own.
TEST_F(HighResolution, At96And144DpiEveryDialogKeepsItsLayout) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int dpi : {96, 144}) {
        const std::string file = ReportFolder() + "/every" + std::to_string(dpi) + ".txt";
        EXPECT_EXIT(CheckEveryDialogAt(dpi, file), ::testing::ExitedWithCode(0), "");
        std::ifstream in(file);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << "the run at " << dpi << " dpi wrote no report";
        // Far more than the three dialogs checked on their own above: every form and the
        // platform's dialogs.
        EXPECT_GT(std::stoi(line.substr(line.find(' ') + 1)), 120) << line;
        std::cout << dpi << " dpi: " << line << " dialogs\n";
        while (std::getline(in, line))
            if (!line.starts_with("# "))
                ADD_FAILURE() << dpi << " dpi: " << line;
    }
}

}  // namespace
