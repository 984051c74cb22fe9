// The main window's side of the services the lower subsystems declare: the commands' view of
// the shell, the command bars' and the hot-key manager's, the menus', the settings', the document
// windows' and the document bar's. Each forwards what it is asked to the main window.
#include "shell/mainwindow/MainFormPorts.h"

#include "shell/documents/ProgramFileFlow.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/PrintSnapshot.h"

#include <algorithm>
#include <map>
#include <climits>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/ContextToolbars.h"
#include "commands/FormatCommands.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "commands/Toolbars.h"
#include "commands/ToolbarMenus.h"
#include "commands/ToolbarGalleries.h"
#include "commands/CustomizeToolbars.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/Paste.h"
#include "framework/App.h"
#include "platform/Files.h"
#include "model/Fonts.h"
#include "model/ProofingCache.h"
#include "shell/folders/TempFiles.h"
#include "editing/EditingEntry.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "files/Backup.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "files/FileFlow.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Menus.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "layout/PaintBoxes.h"
#include "layout/PaintLines.h"
#include "layout/Pagination.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/DragDrop.h"
#include "platform/GdiText.h"
#include "platform/Shell.h"
#include "shell/DateFormats.h"
#include "shell/mainwindow/DocBar.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/startup/CheckForUpdate.h"
#include "shell/HelpManager.h"
#include "shell/WebLinks.h"
#include "shell/startup/ExitProgram.h"
#include "shell/ExtDialogs.h"
#include "shell/documents/DocProject.h"
#include "shell/BackgroundWork.h"
#include "shell/backup/BackupDialogs.h"
#include "shell/backup/BackupOptions.h"
#include "shell/clipboard/ClipboardCollector.h"
#include "shell/sound/SoundSettingsForm.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/DrawUtils.h"
#include "layout/Boxes.h"
#include "layout/DocPreview.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/FileList.h"
#include "shell/mainwindow/FloatingWindows.h"
#include "shell/mainwindow/FullScreen.h"
#include "shell/startup/HandOver.h"
#include "shell/startup/CommandLine.h"
#include "shell/Languages.h"
#include "shell/mainwindow/AboutForm.h"
#include "shell/folders/Favorites.h"
#include "shell/startup/InstallTo.h"
#include "shell/folders/FolderTree.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/documents/BatchConversion.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/StoredPaths.h"
#include "framework/Format.h"
#include "platform/Keyboard.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/StartUp.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/writing/WritingStatistics.h"
#include "shell/writing/WritingTarget.h"

namespace {

constexpr int kPossibleMisspellingSound = 2180;

// The picture types the Open Picture dialog offers, then all of them and all files.
const std::string kOpenPictureFilter = std::string(kPictureTypesFilter) +
                                       "|All Picture Types|*.bmp;*.emf;*.wmf;*.jpg;*.jpeg;*.gif;*.png|All Files (*.*)|*";

// The commands' view of the shell while the main window exists.
class MainShellPort : public commands::ShellPort {
public:
    explicit MainShellPort(TMainForm& form) : form_(form) {}
    bool Installed() const override { return true; }
    bool AcceptsInput() const override { return IsWindowEnabled(form_.Handle()) != FALSE; }
    // The writing statistics of the open documents and the records kept by path.
    double WritingTime(model::TDoc& document) const override { return document.editingTime; }
    bool WritingStatisticsStored() const override { return ::WritingStatisticsStored(WritingStatisticsDocuments()); }
    bool ResetWritingData(model::TDoc* document) override {
        ResetWritingStatistics(document, WritingStatisticsDocuments());
        return true;
    }
    // A document file (or picture) at the cursor, through the editing entry's paste of a file.
    // A clip's flags stay on the dispatcher while it goes in, for the editing layer to read.
    bool InsertDocumentFile(model::TDoc& document, const std::u16string& path, int format, int flags) override {
        (void)format;
        const std::int32_t before = document.GetLastOperationSerial();
        constexpr std::uint16_t kClipFlags =
            DispatcherFlag::InsertingClip | DispatcherFlag::ClipKeepsFont | DispatcherFlag::ClipKeepsFormatting;
        struct ClipFlags {
            std::uint16_t set;
            ClipFlags(std::uint16_t bits) : set(DocDispatcherExists() ? bits : 0) {
                if (set)
                    DocDispatcher().flags |= set;
            }
            ~ClipFlags() {
                if (set && DocDispatcherExists())
                    DocDispatcher().flags &= static_cast<std::uint16_t>(~set);
            }
        } clip(flags & DispatcherFlag::InsertingClip ? static_cast<std::uint16_t>(flags & kClipFlags) : 0);
        editing::InsertFileAsPaste(document, path, 0);
        return document.GetLastOperationSerial() != before;
    }
    void SetInsertingClip(bool on) override {
        if (!DocDispatcherExists())
            return;
        if (on)
            DocDispatcher().flags |= DispatcherFlag::InsertingClip;
        else
            DocDispatcher().flags &= static_cast<std::uint16_t>(~DispatcherFlag::InsertingClip);
    }
    // Before every command the typing pop-ups close.
    void PrepareForCommand() override { ::PrepareForCommand(); }
    bool SetPrintPreview(model::TDoc& document, bool on) override {
        return DocDispatcherExists() && DocDispatcher().SetPrintPreview(document, on);
    }
    bool FullScreen() const override { return form_.FullScreen(); }
    bool ToggleFullScreen() override { return form_.ToggleFullScreen(); }
    // The mouse tools and the Format Brush are the main window's.
    int MouseMode() const override { return form_.MouseTool(); }
    bool SetMouseMode(int mode) override {
        form_.SetMouseTool(mode);
        return true;
    }
    bool FormatBrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const override {
        return form_.BrushFormats(chars, paragraph);
    }
    bool SetFormatBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) override {
        form_.SetBrushFormats(chars, paragraph);
        return true;
    }
    bool HidePowerType() override {
        GetTypingPopups().Hide();
        return true;
    }
    // Hot keys: the text of a command's first key, whether the running command came from a key
    // (a key press or a system-wide hot key), and the system-wide keys registered anew.
    std::u16string HotKeyText(int id) const override {
        if (!commands::HotKeyManagerExists())
            return {};
        const std::vector<commands::HotKeyCode> keys = commands::HotKeyManager().GetCommandKeys(id);
        return keys.empty() ? std::u16string() : Utf8ToWide(commands::THotKeyManager::KeyText(keys.front()));
    }
    bool CommandFromHotKey() const override { return form_.RunningHotKeyCommand(); }
    bool RegisterSystemHotKeys(int onlyCommand) override {
        if (!commands::HotKeyManagerExists())
            return false;
        commands::HotKeyManager().RegisterSystemHotKeys(
            onlyCommand ? std::vector<commands::CommandId>{onlyCommand} : commands::kSystemWideCommands);
        return true;
    }
    bool NextMisspellingRequested() const override { return form_.NextMisspellingRequested(); }
    bool RequestNextMisspelling() override {
        form_.RequestNextMisspelling();
        return true;
    }
    std::vector<model::TDoc*> OpenDocuments() const override {
        return DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    }
    model::TDoc* DocumentByNumber(int number) const override {
        const auto documents = OpenDocuments();
        return number >= 1 && number <= static_cast<int>(documents.size()) ? documents[static_cast<std::size_t>(number - 1)]
                                                                            : nullptr;
    }
    bool ProjectOpen() const override { return DocDispatcherExists() && DocDispatcher().Project(); }
    bool AnyWindowNotMinimised() const override {
        for (model::TDoc* document : OpenDocuments())
            if (docwindow::TDocForm* window = docwindow::DocFormOf(*document))
                if (window->WindowState() != wsMinimized)
                    return true;
        return false;
    }
    int DocumentWindowState(model::TDoc& document) const override {
        const docwindow::TDocForm* window = docwindow::DocFormOf(document);
        if (!window)
            return -1;
        return window->WindowState() == wsMinimized ? 1 : window->WindowState() == wsMaximized ? 2 : 0;
    }
    bool ChooseDocumentsToOpen(OpenChoice& choice) override {
        TExOpenDialog dialog(&form_);
        dialog.Options = (choice.several ? OpenOptionBit(ofAllowMultiSelect) : TOpenOptions{}) | OpenOptionBit(ofPathMustExist) |
                         OpenOptionBit(ofFileMustExist);
        dialog.ReadOnlyWanted = true;
        dialog.FolderKind = 1;
        dialog.Filter = WideToUtf8(OpenDocumentFilter());
        dialog.DefaultExt = "rtf";
        dialog.Title = "Open Document";
        dialog.FilterIndex = choice.filterIndex;
        if (!dialog.Execute())
            return false;
        choice.files.clear();
        for (int i = 0; i < dialog.Files().Count(); ++i)
            choice.files.push_back(Utf8ToWide(dialog.Files().Get(i)));
        if (choice.files.empty() && !dialog.FileName.empty())
            choice.files.push_back(dialog.FileName);
        choice.filterIndex = dialog.FilterIndex;
        choice.readOnly = dialog.ReadOnlyWanted;
        return !choice.files.empty();
    }
    bool ChooseTemplate(std::u16string& path) override { return form_.ChooseTemplateFile(path); }
    // The zip and project dialogs, and the archive of the chosen documents.
    bool ChooseZipFile(std::u16string& name) override { return ChooseFileWithExDialog(TExFileDialogKind::Zip, name); }
    bool SaveDocumentsAsZip(const std::vector<model::TDoc*>& documents, const std::u16string& path) override {
        return DocDispatcher().PackDocumentsToZip(documents, path);
    }
    bool ChooseProjectFile(std::u16string& path) override {
        return ChooseFileWithExDialog(TExFileDialogKind::SaveProject, path);
    }
    bool ChooseProjectToOpen(std::u16string& path) override {
        return ChooseFileWithExDialog(TExFileDialogKind::OpenProject, path);
    }
    bool ChoosePicturesToOpen(const std::u16string& folder, std::vector<std::u16string>& files, bool several) override {
        TExOpenDialog dialog(&form_);
        dialog.Options = (several ? OpenOptionBit(ofAllowMultiSelect) : 0) | OpenOptionBit(ofPathMustExist) |
                         OpenOptionBit(ofFileMustExist);
        dialog.PictureDialog = true;
        dialog.FolderKind = 5;
        dialog.InitialDir = folder;
        dialog.Filter = kOpenPictureFilter;
        dialog.FilterIndex = 7;  // all picture types
        dialog.Title = "Open Picture";
        if (!dialog.Execute())
            return false;
        files.clear();
        for (int i = 0; i < dialog.Files().Count(); ++i)
            files.push_back(Utf8ToWide(dialog.Files().Get(i)));
        if (files.empty() && !dialog.FileName.empty())
            files.push_back(dialog.FileName);
        return !files.empty();
    }
    std::u16string ClipLibraryFolder() const override { return Options().ClipLibraryFolder; }
    bool CanOpenMoreDocuments() const override { return DocDispatcher().CanOpenMoreDocuments(); }
    bool OpenDocument(const std::u16string& path, int format, int flags) override {
        return DocDispatcher().OpenDocument(path.empty() ? VodediDaruMarker() : path, format, flags);
    }
    bool SetOpenReadOnly(bool on) override {
        DocDispatcher().SetOpenReadOnly(on);
        return true;
    }
    bool ForgetOpeningPath() override {
        DocDispatcher().ForgetOpeningPath();
        return true;
    }
    bool EndOpenFlow() override {
        DocDispatcher().EndOpenFlow();
        return true;
    }
    // The histories by the commands' numbers: recent documents, document folders, inserted
    // documents, inserted pictures. Remove All leaves a locked history alone.
    bool TrimHistory(int history, bool all) override {
        static constexpr RecentList kLists[] = {kRecentDocs, kDocPaths, kInsertDocs, kInsertPics};
        if (history < 0 || history > 3)
            return false;
        TFileList& list = GetOptionsHolder().Recent(kLists[history]);
        if (!all)
            list.RemoveMissing();
        else if (!list.Locked)
            list.Clear();
        return true;
    }
    bool SetRestartAfterExit(const std::vector<std::u16string>& arguments) override {
        return ::SetRestartAfterExit(arguments);
    }
    bool ClearRestartAfterExit() override {
        ClearProgramToRunAtExit();
        return true;
    }
    // Made absolute as the settings holder reads it, so the restarted program finds the same file.
    std::u16string SettingsFileNameSwitch() const override {
        return GetOptionsHolder().Switches.hasSettingsFileName ? GetOptionsHolder().SettingsFileName() : std::u16string();
    }
    bool NewDocument(int format) override { return DocDispatcher().NewDocument({}, format, 0); }
    bool NewDocumentFromTemplate(const std::u16string& path) override { return DocDispatcher().NewDocument(path, 7, 1); }
    bool QueryCloseDocument(model::TDoc& document) override { return form_.QueryClose(document); }
    bool CloseDocument(model::TDoc& document, int flags) override {
        DocDispatcher().CloseDocument(&document, true);
        return true;
    }
    // At once, so that the caller learns whether the close was accepted (every document's
    // question answered); the loop ends when the queue is empty.
    bool CloseMainWindow() override {
        form_.ClosingConfirmed = false;
        form_.Close();
        return form_.ClosingConfirmed;
    }
    void RequestRefresh() override { form_.InvalidateUI(); }
    // The document bar's settings live in the options: shown, position and the view flags.
    std::int32_t Option(commands::CommandOption option) const override {
        using commands::CommandOption;
        const TOptions& o = Options();
        switch (option) {
            case CommandOption::DocumentBarShown: return o.DocBar[0];
            case CommandOption::DocumentBarPosition: return o.DocBar[1];
            case CommandOption::DocumentBarExtensions: return (o.ViewFlags >> 7) & 1;
            case CommandOption::DocumentBarHiddenWithOne: return (o.ViewFlags >> 8) & 1;
            case CommandOption::DocumentBarSorted: return (o.ViewFlags >> 10) & 1;
            case CommandOption::DocumentBarVertical: return (o.ViewFlags >> 11) & 1;
            case CommandOption::ControlBoardShown: return o.ControlBoard[0];
            case CommandOption::ControlBoardPosition: return o.ControlBoard[1];
            case CommandOption::ControlBoardHover: return (o.ViewFlags >> 9) & 1;
            case CommandOption::ControlBoardSwitchedOff: return static_cast<std::int32_t>(o.DisabledCBPages);
            case CommandOption::ControlBoardSecondBoard: return static_cast<std::int32_t>(o.SecondBoardPages);
            case CommandOption::HeadingsLevel: return o.DocMapLvls;
            case CommandOption::BookmarksByName: return (o.GeneralFlags >> 17) & 1;
            case CommandOption::HorizontalLineWithoutDialog: return (o.GeneralFlags >> 3) & 1;
            case CommandOption::DateCase: return o.LastUsedDateTimeCaseFormat;
            case CommandOption::DatesAsFields: return o.UpdDtTm ? 1 : 0;
            case CommandOption::VivirUded: return (o.EditFlags & option_bits::kEditVivirUded) ? 1 : 0;
            case CommandOption::VivirUdedRestore: return (o.EditFlags & option_bits::kEditVivirUdedRestore) ? 1 : 0;
            case CommandOption::PortableCopy: return IsPortableCopy() ? 1 : 0;
            // The find options live in the "FindReplace" settings; the find window and the side
            // panel's page take them up again before they search.
            case CommandOption::FindExactMatch: return (o.FindTextFlags & 0x1) ? 1 : 0;
            case CommandOption::FindWholeWords: return (o.FindTextFlags & 0x2) ? 1 : 0;
            case CommandOption::FindWildcards: return (o.FindTextFlags & 0x8) ? 1 : 0;
            case CommandOption::UseFindPanel: return (o.EditFlags & option_bits::kEditFindInWindow) ? 0 : 1;
            case CommandOption::InstancesExact: return (o.EditFlags & option_bits::kEditInstancesExactMatch) ? 1 : 0;
            // Highlighting instances of the selected text: two of its bits say "off".
            case CommandOption::InstancesHighlight: return (o.EditFlags & option_bits::kEditNoInstanceHighlight) ? 0 : 1;
            case CommandOption::InstancesEnterSelects: return (o.EditFlags & option_bits::kEditEnterSelectsInstances) ? 1 : 0;
            case CommandOption::InstancesHover: return (o.EditFlags & option_bits::kEditNoInstanceHoverPreview) ? 0 : 1;
            case CommandOption::FullScreenAllowances: return o.FSGUI;
            case CommandOption::HideWhiteSpace: return (o.ViewFlags & option_bits::kViewWhiteSpaceHidden) ? 1 : 0;
            case CommandOption::NewDocumentViewMode: return o.ViewMode;
            case CommandOption::NewPlainTextViewMode: return o.ViewModeTXT;
            case CommandOption::VodediDaruCollects:
                return ClipboardManagerExists() && ClipboardManager().Collecting() ? 1 : 0;
            case CommandOption::VodediDaruPlainText: return (o.EditFlags & option_bits::kEditCollectPlainText) ? 1 : 0;
            // Special symbols: the painter's switch for the kinds the options choose.
            case CommandOption::SpecialSymbols: return layout::DisplayOptions().formattingMarks ? 1 : 0;
            // Page margin borders: the painter's text boundaries.
            case CommandOption::MarginBorders: return layout::PaintOptions().TextBoundaries ? 1 : 0;
            case CommandOption::BrowseObject: return browseObject_;
            case CommandOption::TableGridlines: return layout::PaintOptions().Gridlines ? 1 : 0;
            case CommandOption::VodediDaruAutosave: return o.AutoSave;
            // The remembered choices of the table dialogs.
            case CommandOption::InsertTableColumns: return o.TblData[0];
            case CommandOption::SplitCellsColumns: return o.TblData[1];
            case CommandOption::SplitCellsRows: return o.TblData[2];
            case CommandOption::InsertTableRows: return o.InsTableRows;
            case CommandOption::TableToTextSeparator: return o.TableToTextCellSep;
            default: {
                if (const OptionBit* bit = FindOptionBit(option))
                    return (o.*bit->flags & bit->mask) ? 1 : 0;
                int index = 0;
                if (std::array<std::uint8_t, 5>* record = ViewControlRecord(option, index))
                    return (*record)[static_cast<std::size_t>(index)];
                return commands::ShellPort::Option(option);
            }
        }
    }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        using commands::CommandOption;
        TOptions& o = Options();
        auto flag = [&](int bit) {
            o.ViewFlags = value ? (o.ViewFlags | (1u << bit)) : (o.ViewFlags & ~(1u << bit));
        };
        switch (option) {
            case CommandOption::DocumentBarShown: o.DocBar[0] = value ? 1 : 0; break;
            case CommandOption::DocumentBarPosition: o.DocBar[1] = static_cast<std::uint8_t>(std::clamp(value, 0, 4)); break;
            case CommandOption::DocumentBarExtensions: flag(7); break;
            case CommandOption::DocumentBarHiddenWithOne: flag(8); break;
            case CommandOption::DocumentBarSorted: flag(10); break;
            case CommandOption::DocumentBarVertical: flag(11); break;
            // The Control Board's: the boards follow at the next refresh.
            case CommandOption::ControlBoardShown: o.ControlBoard[0] = value ? 1 : 0; form_.InvalidateUI(); return true;
            case CommandOption::ControlBoardPosition:
                o.ControlBoard[1] = static_cast<std::uint8_t>(std::clamp(value, 0, 2));
                form_.InvalidateUI();
                return true;
            case CommandOption::ControlBoardHover: flag(9); return true;
            case CommandOption::ControlBoardSwitchedOff: o.DisabledCBPages = static_cast<std::uint32_t>(value) & 0x7FF; form_.InvalidateUI(); return true;
            case CommandOption::ControlBoardSecondBoard: o.SecondBoardPages = static_cast<std::uint32_t>(value) & 0x7FF; form_.InvalidateUI(); return true;
            // The document map's depth; the side panel notices the change at its next refresh.
            case CommandOption::HeadingsLevel: o.DocMapLvls = std::clamp(value, 0, 8); form_.InvalidateUI(); return true;
            case CommandOption::BookmarksByName:
                o.GeneralFlags = value ? (o.GeneralFlags | 0x20000u) : (o.GeneralFlags & ~0x20000u);
                form_.InvalidateUI();
                return true;
            case CommandOption::VivirUded:
                o.EditFlags = value ? (o.EditFlags | option_bits::kEditVivirUded) : (o.EditFlags & ~option_bits::kEditVivirUded);
                if (!value)
                    GetTypingPopups().Hide();
                form_.InvalidateUI();
                return true;
            case CommandOption::VivirUdedRestore:
                o.EditFlags = value ? (o.EditFlags | option_bits::kEditVivirUdedRestore) : (o.EditFlags & ~option_bits::kEditVivirUdedRestore);
                return true;
            case CommandOption::FindExactMatch:
            case CommandOption::FindWholeWords:
            case CommandOption::FindWildcards: {
                const std::int32_t bit = option == CommandOption::FindExactMatch ? 0x1 : option == CommandOption::FindWholeWords ? 0x2 : 0x8;
                o.FindTextFlags = value ? (o.FindTextFlags | bit) : (o.FindTextFlags & ~bit);
                form_.InvalidateUI();
                return true;
            }
            case CommandOption::UseFindPanel:
                o.EditFlags = value ? (o.EditFlags & ~option_bits::kEditFindInWindow) : (o.EditFlags | option_bits::kEditFindInWindow);
                return true;
            case CommandOption::InstancesExact:
                o.EditFlags = value ? (o.EditFlags | option_bits::kEditInstancesExactMatch) : (o.EditFlags & ~option_bits::kEditInstancesExactMatch);
                return true;
            case CommandOption::InstancesHighlight:
                o.EditFlags = value ? (o.EditFlags & ~option_bits::kEditNoInstanceHighlight) : (o.EditFlags | option_bits::kEditNoInstanceHighlight);
                form_.InvalidateUI();
                return true;
            case CommandOption::InstancesEnterSelects:
                o.EditFlags = value ? (o.EditFlags | option_bits::kEditEnterSelectsInstances) : (o.EditFlags & ~option_bits::kEditEnterSelectsInstances);
                return true;
            case CommandOption::InstancesHover:
                o.EditFlags = value ? (o.EditFlags & ~option_bits::kEditNoInstanceHoverPreview) : (o.EditFlags | option_bits::kEditNoInstanceHoverPreview);
                return true;
            case CommandOption::FullScreenAllowances: o.FSGUI = value & 0xFF; form_.InvalidateUI(); return true;
            case CommandOption::NewDocumentViewMode: o.ViewMode = std::clamp(value, 0, 2); return true;
            case CommandOption::NewPlainTextViewMode: o.ViewModeTXT = std::clamp(value, 0, 2); return true;
            // Every page but the first moves: each view is laid out again keeping the top of
            // its last visible page where it was on screen.
            case CommandOption::HideWhiteSpace: {
                const std::uint32_t flags = value ? (o.ViewFlags | option_bits::kViewWhiteSpaceHidden) : (o.ViewFlags & ~option_bits::kViewWhiteSpaceHidden);
                if (flags == o.ViewFlags)
                    return true;
                o.ViewFlags = flags;
                if (DocDispatcherExists())
                    DocDispatcher().RefreshAllWindows(true);
                return true;
            }
            case CommandOption::VodediDaruCollects:
                if (!ClipboardManagerExists())
                    return false;
                ClipboardManager().SetCollecting(value != 0);
                form_.InvalidateUI();
                return true;
            case CommandOption::VodediDaruPlainText:
                o.EditFlags = value ? (o.EditFlags | option_bits::kEditCollectPlainText)
                                    : (o.EditFlags & ~option_bits::kEditCollectPlainText);
                return true;
            case CommandOption::SpecialSymbols:
                layout::DisplayOptions().formattingMarks = value != 0;
                form_.InvalidateUI();
                return true;
            case CommandOption::MarginBorders:
                layout::PaintOptions().TextBoundaries = value != 0;
                form_.InvalidateUI();
                return true;
            // The bars' Previous and Next hints and the Select object window's mark follow it.
            case CommandOption::BrowseObject:
                browseObject_ = std::clamp(value, 0, 12);
                form_.InvalidateUI();
                return true;
            case CommandOption::TableGridlines:
                layout::PaintOptions().Gridlines = value != 0;
                form_.InvalidateUI();
                return true;
            case CommandOption::VodediDaruAutosave: o.AutoSave = std::clamp(value, 0, 120); return true;
            case CommandOption::InsertTableColumns: o.TblData[0] = static_cast<std::uint8_t>(std::clamp(value, 1, 63)); return true;
            case CommandOption::SplitCellsColumns: o.TblData[1] = static_cast<std::uint8_t>(std::clamp(value, 1, 63)); return true;
            case CommandOption::SplitCellsRows: o.TblData[2] = static_cast<std::uint8_t>(std::clamp(value, 1, 63)); return true;
            case CommandOption::InsertTableRows: o.InsTableRows = std::clamp(value, 1, 16384); return true;
            case CommandOption::TableToTextSeparator: o.TableToTextCellSep = std::clamp(value, 0, 255); return true;
            default: {
                if (const OptionBit* bit = FindOptionBit(option)) {
                    o.*bit->flags = value ? (o.*bit->flags | bit->mask) : (o.*bit->flags & ~bit->mask);
                    // The spelling switches reach the spellcheck manager and the painter.
                    if (bit->flags == &TOptions::SCFlags)
                        OptionsApplied();
                    form_.InvalidateUI();
                    return true;
                }
                // The rulers, scroll bars and status bar of normal views or of print preview; the
                // record of the active document's mode is the one the options show.
                int index = 0;
                std::array<std::uint8_t, 5>* record = ViewControlRecord(option, index);
                if (!record)
                    return commands::ShellPort::SetOption(option, value);
                (*record)[static_cast<std::size_t>(index)] =
                    static_cast<std::uint8_t>(std::clamp(value, 0, index == 2 ? 3 : 1));
                model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
                if (record == &GetOptionsHolder().ViewControlsFor(active && active->printPreview))
                    o.ViewControls[static_cast<std::size_t>(index)] = (*record)[static_cast<std::size_t>(index)];
                form_.InvalidateUI();
                return true;
            }
        }
        form_.MarkDocumentBar(true, true);
        form_.InvalidateUI();
        return true;
    }
    std::vector<model::TDoc*> DocumentBarSelection() const override {
        return DocDispatcherExists() ? DocDispatcher().selectedDocuments : std::vector<model::TDoc*>{};
    }
    bool SetDocumentBarSelection(const std::vector<model::TDoc*>& documents) override {
        if (!DocDispatcherExists())
            return false;
        DocDispatcher().selectedDocuments = documents.size() == 1 ? std::vector<model::TDoc*>{} : documents;
        form_.MarkDocumentBar(true, false);
        return true;
    }
    int DocumentBarSelectionCount() const override {
        return DocDispatcherExists() ? static_cast<int>(DocDispatcher().selectedDocuments.size()) : 0;
    }
    // The clipboard goes through the clipboard manager.
    bool OpenClipboard() override { return ClipboardManagerExists() && ClipboardManager().Open(10000); }
    void CloseClipboard() override {
        if (ClipboardManagerExists())
            ClipboardManager().Close();
    }
    bool ClipboardHasPastableData() override { return ClipboardManagerExists() && ClipboardManager().CanPaste(); }
    int ClipboardTableKind() override {
        return ClipboardManagerExists() ? ClipboardManager().OfferedTableSelectionKind() : 255;
    }
    void SetCopiedHyperlinks(std::vector<model::TField*> links) override {
        if (ClipboardManagerExists())
            ClipboardManager().SetHyperlinkFields(std::move(links));
    }
    bool WriteSelectionToClipboard(model::TDoc& document) override {
        if (!ClipboardManagerExists())
            return false;
        // A plain-text clip copied from the Clip Library goes as text alone.
        ClipboardManager().SetPlainTextCopy((commands::CommandManager().flags & commands::CommandFlag::CopyingClip) != 0);
        struct Reset {
            ~Reset() { ClipboardManager().SetPlainTextCopy(false); }
        } reset;
        return ClipboardManager().CopyDocument(document);
    }
    bool ClearClipboardHistory() override {
        if (!ClipboardManagerExists())
            return false;
        ClipboardManager().ClearHistory();
        return true;
    }
    model::TDoc* VodediDaru() const override {
        return ClipboardManagerExists() && ClipboardManager().HasClippyBank()
                   ? &ClipboardManager().GetClippyBank().Document()
                   : nullptr;
    }
    bool VodediDaruWindowVisible() const override { return form_.VodediDaruWindowShown(); }
    model::TDoc* LoadVodediDaru() override {
        return ClipboardManagerExists() ? &ClipboardManager().GetClippyBank().Document() : nullptr;
    }
    bool CopySelectionToVodediDaru(model::TDoc& source) override {
        if (!ClipboardManagerExists())
            return false;
        TClippyBank& bank = ClipboardManager().GetClippyBank();
        if (&bank.Document() == &source)
            return false;
        const int before = editing::OperationCount(bank.Document());
        bank.CopySelectionFrom(source);
        return editing::OperationCount(bank.Document()) != before;
    }
    bool HasPendingInternalData() const override {
        return ClipboardManagerExists() && ClipboardManager().HasPendingInternalData();
    }
    bool SetSmartCutAndPaste(bool on) override {
        std::uint32_t& flags = Options().EditFlags;
        flags = on ? (flags | option_bits::kEditSmartCutAndPaste) : (flags & ~option_bits::kEditSmartCutAndPaste);
        return true;
    }
    bool EmptyVodediDaru() override {
        if (!ClipboardManagerExists())
            return false;
        ClipboardManager().GetClippyBank().Clear();
        return true;
    }
    bool ShowSelectObjectToolbar() override { return ::ShowSelectObjectToolbar(); }
    // The remembered table-of-contents options and INDEX instruction live in the settings.
    model::TGenerateTOC_Options TocOptions() const override {
        const TOptions& o = Options();
        model::TGenerateTOC_Options toc;
        toc.pageNumbers = o.TocFlags[0];
        toc.rightAligned = o.TocFlags[1];
        toc.levels = static_cast<std::uint8_t>(std::clamp<int>(o.TocFlags[2], 1, 9));
        toc.showTitle = o.TocFlags[3];
        toc.leader = o.TocTabLeader < 0 ? 255 : static_cast<std::uint8_t>(std::min(o.TocTabLeader, 3));
        toc.title = o.TocTitle;
        toc.templateName = o.TocTemplate;
        return toc;
    }
    void SetTocOptions(const model::TGenerateTOC_Options& toc) override {
        TOptions& o = Options();
        o.TocFlags = {static_cast<std::uint8_t>(toc.pageNumbers != 0), static_cast<std::uint8_t>(toc.rightAligned != 0),
                      static_cast<std::uint8_t>(std::clamp<int>(toc.levels, 1, 9)),
                      static_cast<std::uint8_t>(toc.showTitle != 0)};
        o.TocTabLeader = toc.leader == 255 ? -1 : std::min<int>(toc.leader, 3);
        o.TocTitle = toc.title;
        o.TocTemplate = toc.templateName;
    }
    std::u16string IndexInstruction() const override { return Options().IndexInstr; }
    void SetIndexInstruction(const std::u16string& instruction) override { Options().IndexInstr = instruction; }
    std::array<std::uint8_t, 8> DropCapProps() const override { return Options().DropCapProps; }
    std::u16string DropCapFont() const override { return Options().DropCapFont; }
    void SetDropCap(const std::array<std::uint8_t, 8>& record, const std::u16string& font) override {
        Options().DropCapProps = record;
        Options().DropCapFont = font;
    }
    bool ApplyToolbarView(bool refill) override {
        form_.ApplyToolbarView(refill);
        return true;
    }
    bool SaveToBackups(model::TDoc& document) override {
        // An unchanged document's own file is copied; one with changes, or one never saved
        // (its new-document name names the backup), is backed up as it is now.
        const unsigned always = files::BackupFlag::Always | files::BackupFlag::EvenWhenOff;
        if (!document.IsModifiedOrUntitled() && !document.fileName.empty())
            return files::MakeBackupCopy(&document, u"", always);
        bool made = false;
        BackUpDocumentAsItIsNow(document, always, made);
        return made;
    }
    bool ClearLanguageHistory() override {
        GetLangManager().ClearHistory();
        return true;
    }
    bool DropDownToolbarMenu(int command) override {
        // Hidden toolbars offer nothing unless they hide only until the pointer comes.
        if (!form_.Band || (!form_.Band->Visible && commands::ToolbarSettings().displayState != 2))
            return false;
        return form_.Band->ShowCommandControl(static_cast<commands::CommandId>(command));
    }
    // The date and time formats of a language, one per slot of its set (the user's own versions
    // in place of the built-in ones), and its default date and time slots.
    std::vector<std::u16string> DateTimeFormats(std::uint16_t language) const override {
        std::vector<std::u16string> formats;
        if (!Options().DateTimeInfo)
            return formats;
        const TLangDateTimeFormatInfo& info = Options().DateTimeInfo->GetLangInfo(language);
        for (int i = 0; i < info.Formats().count; ++i)
            formats.push_back(Utf8ToWide(info.FormatAt(i)));
        return formats;
    }
    int DefaultDateTimeFormat(std::uint16_t language, bool time) const override {
        if (!Options().DateTimeInfo)
            return -1;
        const TLangDateTimeFormatInfo& info = Options().DateTimeInfo->GetLangInfo(language);
        return time ? info.DefaultTime() : info.DefaultDate();
    }

    // The document set's answers.
    bool SideBySide() const override {
        return DocDispatcherExists() && (DocDispatcher().flags & DispatcherFlag::SideBySide);
    }
    std::vector<model::TDoc*> SideBySidePair() const override {
        if (!SideBySide())
            return {};
        return {DocDispatcher().SideBySideFirst(), DocDispatcher().SideBySideSecond()};
    }
    bool StartSideBySide(model::TDoc& first, model::TDoc& second) override {
        DocDispatcher().SideBySide(&first, &second);
        return true;
    }
    bool SideBySideSynchronised() const override {
        return DocDispatcherExists() && DocDispatcher().SideBySideSynchronised();
    }
    bool SetSideBySideSynchronised(bool on) override {
        DocDispatcher().SetSideBySideSynchronised(on);
        return true;
    }
    // 0 one above the other (tiled horizontally), 1 beside each other.
    int SideBySideTiling() const override {
        return (Options().GeneralFlags & option_bits::kGeneralSideBySideStacked) ? 0 : 1;
    }
    bool SetSideBySideTiling(int tiling) override {
        SetGeneralFlag(option_bits::kGeneralSideBySideStacked, tiling == 0);
        return true;
    }
    bool EndSideBySide() override {
        if (!SideBySide())
            return false;
        DocDispatcher().SideBySide(nullptr, nullptr);
        return true;
    }
    bool SwapSideBySide() override { return SideBySide() && DocDispatcher().SwapSideBySide(); }
    // Minimize All marks the windows it minimises with the state each had; the undo gives each
    // marked window still open and still minimised its state back. A window the user restored or
    // maximised by hand since has lost its mark: the undo leaves it as the user put it.
    docwindow::TDocForm* MarkedMinimisedWindow(model::TDoc* document) const {
        if (!IsOpenDocument(document))
            return nullptr;
        docwindow::TDocForm* window = docwindow::DocFormOf(*document);
        return window && window->WindowState() == wsMinimized ? window : nullptr;
    }
    bool AnyWindowMinimisedByMinimizeAll() const override {
        for (const auto& [document, state] : minimisedByAll_)
            if (MarkedMinimisedWindow(document))
                return true;
        return false;
    }
    bool MinimizeAllWindows() override {
        bool any = false;
        for (model::TDoc* document : OpenDocuments()) {
            docwindow::TDocForm* window = docwindow::DocFormOf(*document);
            if (!window || window->WindowState() == wsMinimized)
                continue;
            minimisedByAll_[document] = window->WindowState();
            window->SetWindowState(wsMinimized);
            any = true;
        }
        if (any)
            form_.InvalidateUI();
        return any;
    }
    bool UndoMinimizeAll() override {
        bool any = false;
        for (const auto& [document, state] : minimisedByAll_) {
            docwindow::TDocForm* window = MarkedMinimisedWindow(document);
            if (window && state != wsMinimized) {
                window->SetWindowState(state);
                any = true;
            }
        }
        minimisedByAll_.clear();
        if (any)
            form_.InvalidateUI();
        return any;
    }
    // Sending documents: the dispatcher's copies of what is on screen.
    bool MailDocuments(const std::vector<model::TDoc*>& documents) override {
        return !documents.empty() && DocDispatcher().SendDocumentsByMail(documents);
    }
    bool MailFile(const std::u16string& path, const std::u16string& name) override {
        return SendFilesByMail({name}, {path});
    }
    // The open document project: saved with the listed documents, replaced or closed.
    bool SaveProject() override {
        TDocProject* project = DocDispatcherExists() ? DocDispatcher().Project() : nullptr;
        return project && project->Save(project->path, DocDispatcher().ListedDocuments(), ActiveDocument());
    }
    bool SetProject(const std::u16string& path) override {
        std::unique_ptr<TDocProject> project;
        if (!path.empty()) {
            project = std::make_unique<TDocProject>();
            project->path = path;
        }
        DocDispatcher().SetProject(std::move(project));
        form_.InvalidateUI();
        return true;
    }
    std::u16string StoredPathForm(const std::u16string& path) const override { return EncodeStoredPath(path); }
    char16_t DecimalSeparator() const override { return static_cast<char16_t>(static_cast<unsigned char>(::DecimalSeparator)); }
    bool CtrlDown() const override { return GetKeyState(VK_CONTROL) < 0; }
    bool ActivateDocumentWindow(model::TDoc& document) override {
        DocDispatcher().Activate(document, false);
        return true;
    }
    // The document chooser is the dialogs'.
    bool ChooseDocument(const std::u16string& title, int helpContext, const std::vector<model::TDoc*>& documents,
                        model::TDoc*& chosen) override {
        return commands::Dialogs().ChooseDocument(title, helpContext, documents, chosen);
    }
    bool OpenPath(const std::u16string& path) override { return DocDispatcher().OpenPath(path); }
    std::u16string ProjectPath() const override {
        return DocDispatcherExists() && DocDispatcher().Project() ? DocDispatcher().Project()->path : std::u16string();
    }
    bool RelayoutAllWindows() override {
        DocDispatcher().RefreshAllWindows();
        return true;
    }

    bool RepaintVodediDaruButton() override {
        form_.InvalidateUI();
        return true;
    }
    bool RefreshBars() override {
        form_.InvalidateUI();
        return true;
    }
    bool Overwrite() const override { return form_.Overwrite; }
    bool SetOverwrite(bool on) override {
        form_.Overwrite = on;
        // The caret takes the mode's shape.
        if (docwindow::TDocForm* window = docwindow::ActiveDocForm())
            if (window->HasWindow())
                InvalidateRect(window->Handle(), nullptr, FALSE);
        form_.InvalidateUI();
        return true;
    }
    bool KeystrokeSoundsOn() const override { return ::SoundManager && ::SoundManager->KeystrokeSoundsEnabled(); }
    // The document area: 0 cascade, 1 tile horizontally, 2 tile vertically.
    bool ArrangeDocumentWindows(int arrangement) override {
        if (arrangement == 0)
            form_.Cascade();
        else
            form_.Tile(arrangement == 1);
        return true;
    }
    bool SetActiveWindowState(int state) override {
        docwindow::TDocForm* window = docwindow::ActiveDocForm();
        if (!window)
            return false;
        window->SetWindowState(state == 1 ? wsMinimized : state == 2 ? wsMaximized : wsNormal);
        return true;
    }
    // Backups and sounds: the shell's own dialogs.
    std::u16string BackupFolder() const override { return BackupOptionsOf(Options()).folder; }
    bool BackupFilesDialog() override { return ShowBackupFilesDialog(Options()); }
    bool SoundsDialog() override {
        ShowSoundSettings();
        return true;
    }
    // Help, links, shortcuts and the update check.
    bool ShowHelpTopic(int id) override {
        ShowHelpForId(id);
        return true;
    }
    bool OpenLinkTarget(const std::u16string& address) override {
        ::OpenLinkTarget(address);
        return true;
    }
    bool OpenProgramWebPage(int index) override {
        ::OpenProgramWebPage(index);
        return true;
    }
    bool CheckForUpdates() override {
        RunUpdateCheck();
        return true;
    }
    bool CreateShortcut(const std::u16string& link, const std::u16string& target, const std::u16string& arguments,
                        const std::u16string& workingFolder) override {
        return ::CreateShortcut(link, target, arguments, {}, workingFolder);
    }
    bool OrganizeFavouritesDialog() override {
        ShowOrganizeFavorites();
        return true;
    }
    bool ChooseFavouritesSubfolder(std::u16string& subfolder) override {
        subfolder.clear();
        if (CollectFavoriteFolders().size() <= 1)
            return true;
        if (!ChooseFavoritesFolder())
            return false;
        subfolder = Options().FavSubfolder;
        return true;
    }
    bool ClipLibraryOptionsDialog() override {
        ShowClipLibraryOptions();
        return true;
    }
    bool RunInstallDialog() override {
        RunInstallWizard();
        return true;
    }
    bool BatchConversionDialog() override {
        RunBatchConversion();
        return true;
    }
    bool ShowAboutBox() override {
        ::ShowAboutBox();
        return true;
    }

private:
    // On/off settings kept as one bit of a flags value of the settings file.
    struct OptionBit {
        commands::CommandOption option;
        std::uint32_t TOptions::*flags;
        std::uint32_t mask;
    };
    static const OptionBit* FindOptionBit(commands::CommandOption option) {
        using commands::CommandOption;
        static constexpr OptionBit kBits[] = {
            {CommandOption::FormatWithoutSelection, &TOptions::EditFlags, option_bits::kEditFormatWithoutSelection},
            {CommandOption::SpellcheckAsYouType, &TOptions::SCFlags, option_bits::kSpellAsYouTypeOn},
            {CommandOption::UnderlineMisspellings, &TOptions::SCFlags, option_bits::kSpellUnderlineOn},
            {CommandOption::DimInactivePane, &TOptions::ViewFlags, option_bits::kViewDimInactivePane},
            {CommandOption::FollowLinksIntoPane, &TOptions::ViewFlags, option_bits::kViewFollowIntoNextPane},
            {CommandOption::SplitVertical, &TOptions::ViewFlags, option_bits::kViewSplitSideBySide},
            {CommandOption::AlwaysShowTemplates, &TOptions::GeneralFlags, option_bits::kGeneralAlwaysShowTemplates},
            {CommandOption::IndexAlphabetical, &TOptions::GeneralFlags, option_bits::kGeneralIndexAlphabetical},
            {CommandOption::InsertCellsDown, &TOptions::GeneralFlags, option_bits::kGeneralInsertCellsDown},
            {CommandOption::DeleteCellsLeft, &TOptions::GeneralFlags, option_bits::kGeneralDeleteCellsLeft},
        };
        for (const OptionBit& bit : kBits)
            if (bit.option == option)
                return &bit;
        return nullptr;
    }
    // The view-control record and byte an option is kept in: horizontal ruler, vertical ruler,
    // scroll bars, status bar of normal views or of print preview; null for other options.
    static std::array<std::uint8_t, 5>* ViewControlRecord(commands::CommandOption option, int& index) {
        using commands::CommandOption;
        TOptionsHolder& holder = GetOptionsHolder();
        switch (option) {
            case CommandOption::HorizontalRuler: index = 0; return &holder.NormalViewControls;
            case CommandOption::VerticalRuler: index = 1; return &holder.NormalViewControls;
            case CommandOption::Scrollbars: index = 2; return &holder.NormalViewControls;
            case CommandOption::StatusBar: index = 3; return &holder.NormalViewControls;
            case CommandOption::PreviewHorizontalRuler: index = 0; return &holder.PreviewViewControls;
            case CommandOption::PreviewVerticalRuler: index = 1; return &holder.PreviewViewControls;
            case CommandOption::PreviewScrollbars: index = 2; return &holder.PreviewViewControls;
            case CommandOption::PreviewStatusBar: index = 3; return &holder.PreviewViewControls;
            default: return nullptr;
        }
    }
    static bool IsOpenDocument(model::TDoc* document) {
        if (!DocDispatcherExists())
            return false;
        const std::vector<model::TDoc*>& open = DocDispatcher().Documents();
        return std::find(open.begin(), open.end(), document) != open.end();
    }
    static void SetGeneralFlag(std::uint32_t flag, bool on) {
        TOptions& o = Options();
        o.GeneralFlags = on ? (o.GeneralFlags | flag) : (o.GeneralFlags & ~flag);
    }

    TMainForm& form_;
    std::map<model::TDoc*, TWindowState> minimisedByAll_;
    // The kind Previous and Next browse by: program-wide for the run, pages to start with.
    std::int32_t browseObject_ = commands::DefaultOption(commands::CommandOption::BrowseObject);
};

// What the command bars read of the main window.
class MainBarPort : public commands::CommandBarPort {
public:
    explicit MainBarPort(TMainForm& form) : form_(form) {}
    void ChromeChanged() override {
        commands::Panels().RepaintBoardLists();
        if (form_.HasWindow()) {
            form_.InvalidateUI();
            RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        }
    }
    // The Undo and Redo buttons' hints name the change they take back or do again.
    std::string UndoName(bool redo) const override {
        model::TDoc* document = commands::CommandManager().GetCommandTargetDoc();
        if (!document)
            return {};
        const editing::DocHistory& history = editing::HistoryOf(*document);
        const editing::TOperation* op = editing::OperationAt(*document, redo ? history.lastDone + 1 : history.lastDone);
        return op ? editing::OperationKindName(op->kind) : std::string();
    }
    // The banners count what the target document's selection holds.
    Counts SelectionCounts() const override { return commands::SelectionBannerCounts(); }
    // The style box compares its list with the document's after another document became the
    // target, after a style list was put in place (a style made, deleted or edited, or that
    // undone) and after a command marked a new style. The document pointers are only compared.
    bool StyleListChanged() const override {
        model::TDoc* document = commands::CommandManager().GetCommandTargetDoc();
        return CommandBarPort::StyleListChanged() || document != seenDocument_ ||
               (document && (document->styleList != seenList_ || document->Switch(editing::SubOpFlag::StylesStale)));
    }
    void ClearStyleListChanged() override {
        CommandBarPort::ClearStyleListChanged();
        model::TDoc* document = commands::CommandManager().GetCommandTargetDoc();
        seenDocument_ = document;
        seenList_ = document ? document->styleList : nullptr;
        if (document)
            document->SetSwitch(editing::SubOpFlag::StylesStale, false);
    }
    // The bars neither expand nor light up under an open menu of the menu bar.
    bool MainMenuFocused() const override { return menuBarLoop; }
    bool AppActive() const override { return App && App->Active; }
    bool MainWindowEnabled() const override { return IsWindowEnabled(form_.Handle()) != FALSE; }
    HWND BandWindow() const override { return form_.Band && form_.Band->HasWindow() ? form_.Band->Handle() : nullptr; }
    void RevealHiddenBand() override { form_.RevealHiddenBand(); }
    // A box holding the focus (itself or its edit) with its list dropped: the bars stay as they
    // are while the list is open.
    bool FocusedBoxDroppedDown() const override {
        for (HWND w = GetFocus(); w; w = GetParent(w))
            if (auto* box = dynamic_cast<TComboBox*>(ControlOfWindow(w)))
                return box->GetDroppedDown();
        return false;
    }
    // The toolbar buttons whose drop-down is a menu (the galleries are drawn apart).
    TPopupMenu* DropDownMenuFor(commands::CommandId id, bool arrowPart) override {
        if (id == 12160 && arrowPart)
            return commands::ToolbarUnderlineMenu();
        if (id == 12440 && arrowPart)
            return commands::ToolbarLanguageMenu();
        if (id == 15600 && arrowPart)
            return commands::ToolbarColumnsMenu();
        if (id == 15900 && arrowPart)
            return commands::ToolbarQuickTablesMenu();
        if (id >= 9320 && id <= 9322 && arrowPart)
            return commands::ToolbarListGalleryMenu(id);
        if (id == 702 && arrowPart)
            return commands::ToolbarStyleBrushMenu();
        // Date, Time and Insert File fill their drop-downs from live lists, not a resource.
        if (commands::DropDownMenuResource(id).empty() && id != 3540 && id != 3560 && id != 3620)
            return nullptr;
        return commands::ToolbarDropDownMenu();
    }

private:
    TMainForm& form_;
    model::TDoc* seenDocument_ = nullptr;
    const model::TStyleList* seenList_ = nullptr;
};

// The file histories the toolbar drop-down menus list.
class MainToolbarMenuHost : public commands::ToolbarMenuHost {
public:
    bool RenderQuickTablePreview(const std::u16string& path, TBitmap& preview) override;
    std::vector<std::u16string> ClipboardHistory() override {
        std::vector<std::u16string> captions;
        if (ClipboardManagerExists())
            for (const auto& item : ClipboardManager().History())
                captions.push_back(item->caption);
        return captions;
    }
    void PasteHistoryEntry(int index) override {
        if (ClipboardManagerExists() && index >= 0 && index < static_cast<int>(ClipboardManager().History().size()))
            ClipboardManager().PasteHistoryItem(index);
    }
    void DrawUnderlineSample(TCanvas* canvas, const RECT& rect, int code) override {
        ::DrawUnderlineSample(canvas, rect, code, false);
    }
    std::vector<Language> LanguageHistory() override {
        std::vector<Language> languages;
        for (int id : GetLangManager().History())
            languages.push_back({id, GetLangManager().GetLanguageName(static_cast<std::uint32_t>(id))});
        return languages;
    }
    std::vector<std::u16string> InsertedPictures() override { return Paths(kInsertPics); }
    std::vector<std::u16string> InsertedDocuments() override { return Paths(kInsertDocs); }

private:
    static std::vector<std::u16string> Paths(RecentList list) {
        std::vector<std::u16string> paths;
        TFileList& files = GetOptionsHolder().Recent(list);
        for (int i = 0; i < files.Count(); ++i)
            paths.push_back(Utf8ToWide(files.Get(i)));
        return paths;
    }
};
MainToolbarMenuHost toolbarMenuHost;

// The Quick Tables gallery's preview: page 1 at the preview's width, its used part copied
// unscaled from the left edge, 6 pixels down.
bool MainToolbarMenuHost::RenderQuickTablePreview(const std::u16string& path, TBitmap& preview) {
    layout::TDocPreviewer previewer;
    if (!previewer.Load(path))
        return false;
    const COLORREF page = commands::CommandBarEnvironment().AutomaticColor(704);
    TBitmap full;
    full.SetPixelFormat(pf24bit);
    full.SetSize(preview.GetWidth(), std::max(1, GetSystemMetrics(SM_CYSCREEN)));
    full.GetCanvas()->Brush()->SetColor(static_cast<TColor>(page));
    full.GetCanvas()->FillRect({0, 0, full.GetWidth(), full.GetHeight()});
    bool painted = false;
    {
        const layout::PreviewPainting noGuides;
        painted = previewer.PaintFirstPage(full, true);
    }
    if (!painted)
        return false;
    // Only the page counts: the desk and the frame around it take the page colour.
    if (model::TDoc* shown = previewer.Document(); shown && shown->pages.Count() > 0) {
        const RECT sheet = shown->pages.GetAs<layout::TPage>(0)->ScreenBounds;
        TCanvas& canvas = *full.GetCanvas();
        canvas.Brush()->SetColor(static_cast<TColor>(page));
        const int w = full.GetWidth(), h = full.GetHeight();
        for (const RECT& band : {RECT{0, 0, w, sheet.top + 1}, RECT{0, sheet.bottom - 1, w, h},
                                 RECT{0, 0, sheet.left + 1, h}, RECT{sheet.right - 1, 0, w, h}})
            if (band.left < band.right && band.top < band.bottom)
                canvas.FillRect(band);
    }
    RECT used = TrimUniformBorder(&full, page);
    used.left = 0;
    const int height = std::min<int>(used.bottom - used.top, preview.GetHeight() - 6);
    if (height > 0 && used.right > 0)
        preview.GetCanvas()->CopyRect({0, 6, used.right, 6 + height}, full.GetCanvas(),
                                      {0, used.top, used.right, used.top + height});
    return true;
}

// What the Customize Toolbars window changes in the main window: the band's bars are laid out
// again after each change, and the window is maximised while the toolbars are customised.
class MainCustomizeToolbarsHost : public commands::CustomizeToolbarsHost {
public:
    commands::TCommandBarBand* Band() override { return MainForm ? MainForm->Band : nullptr; }
    void ToolbarsRebuilt() override {
        if (!MainForm || !MainForm->Band)
            return;
        // Filled again as the view wants them (down a side at the band's width), the band sized
        // to their new height, laid out and repainted; the pictures are loaded already.
        MainForm->ApplyToolbarView(true, false);
    }
    void BeginCustomizing() override {
        if (!MainForm)
            return;
        MainForm->HideToolWindows();
        savedState_ = MainForm->WindowState();
        SetStateWithoutAnimation(wsMaximized);
    }
    void EndCustomizing() override {
        if (MainForm)
            SetStateWithoutAnimation(savedState_);
    }

private:
    // The window jumps to its new size instead of playing the system's minimise/restore animation.
    static void SetStateWithoutAnimation(TWindowState state) {
        SuspendWindowAnimation();
        MainForm->SetWindowState(state);
        RestoreWindowAnimation();
    }

    TWindowState savedState_ = wsNormal;
};
MainCustomizeToolbarsHost customizeToolbarsHost;

// What the hot-key manager asks of the main window.
class MainHotKeyHost : public commands::HotKeyHost {
public:
    explicit MainHotKeyHost(TMainForm& form) : form_(form) {}
    std::vector<commands::PaletteKey> FormatPaletteKeys() override {
        return PaletteKeyHooks().keys ? PaletteKeyHooks().keys() : std::vector<commands::PaletteKey>{};
    }
    void ApplyFormatPaletteItem(int index, bool toSelection) override {
        if (PaletteKeyHooks().apply)
            PaletteKeyHooks().apply(index, toSelection);
    }
    void ClearFormatPaletteKey(int index) override {
        if (PaletteKeyHooks().clear)
            PaletteKeyHooks().clear(index);
    }
    HWND MainWindow() const override { return form_.HasWindow() ? form_.Handle() : nullptr; }
    bool GoToFastNavSlot(int digit) override { return DocDispatcherExists() && DocDispatcher().GoToFastNavSlot(digit); }
    // The document's window answers for its keys: whether it takes input now, the character
    // typed by its code with Alt held on the keypad, and Alt+X at the cursor.
    bool DocumentTakesInput(model::TDoc& document) override {
        docwindow::TDocForm* window = docwindow::DocFormOf(document);
        return window && window->IsUsable();
    }
    void InsertCharacterCode(model::TDoc& document, const std::u16string& digits) override {
        if (docwindow::TDocForm* window = docwindow::DocFormOf(document))
            window->InsertCharByCode(digits);
    }
    void ConvertCharacterCode(model::TDoc& document) override {
        if (docwindow::TDocForm* window = docwindow::DocFormOf(document))
            window->InsertCharByCode(u"X");
    }
    // The colours the font-colour and highlight buttons apply.
    void SetCurrentColor(bool highlight, std::int32_t color) override {
        (highlight ? commands::CurrentHighlightColor : commands::CurrentFontColor) = static_cast<std::uint32_t>(color);
    }
    bool CopyTextToClipboard(const std::u16string& text) override {
        if (!ClipboardManagerExists())
            return false;
        ClipboardManager().SetText(WideToUtf8(text));
        return true;
    }
    void RefreshToolbarsAndPalette() override { form_.InvalidateUI(); }
    void CancelAllExtHints() override {
        if (form_.Band)
            form_.Band->CancelAllExtHints();
    }
    void PrepareAllMenus() override { form_.PrepareAllMenus(); }
    void ShowOptionalMessage(int index, const std::string& text, int kind) override {
        ::ShowOptionalMessage(text, static_cast<std::uint8_t>(kind), index);
    }
    int ShowMessage(const std::string& text, int kind, int buttons) override {
        return ShowMessageBox(text, static_cast<std::uint8_t>(kind), static_cast<std::uint16_t>(buttons));
    }

private:
    TMainForm& form_;
};

// What the command manager's menus ask of the program.
class MainMenuHost : public commands::MenuHost {
public:
    explicit MainMenuHost(TMainForm& form) : form_(form) {}
    // The favourites menu lists the links of the settings' Favorites folder.
    std::u16string FavouritesFolder() const override { return Options().FavoritesFolder; }
    std::vector<std::u16string> CollectFilesRecursive(const std::u16string& folder, const std::u16string& mask) override {
        std::vector<std::u16string> list;
        if (FolderExists(folder))
            ::CollectFilesRecursive(folder, mask, list, true);
        return list;
    }
    std::u16string ResolveShortcut(const std::u16string& link) override { return ::ResolveShortcut(link); }
    void PlayEvent(int event) override { PlayEventSound(event); }
    bool DispatcherExists() const override { return DocDispatcherExists(); }
    bool ToolbarCustomising() const override { return commands::CustomizeToolbarsOpen(); }
    int CustomisingCommandBar(TComponent* component) const override {
        auto* bar = dynamic_cast<commands::TCommandBar*>(component);
        if (!bar || bar->IsPalette)
            return -1;
        return bar->OwnerBar ? bar->OwnerBar->Tag : bar->Tag;
    }
    std::vector<std::u16string> RecentDocuments() const override {
        std::vector<std::u16string> paths;
        TFileList& recent = GetOptionsHolder().Recent(kRecentDocs);
        for (int i = 0; i < recent.Count(); ++i)
            paths.push_back(Utf8ToWide(recent.Get(i)));
        return paths;
    }
    std::u16string ShortenPathForDisplay(const std::u16string& path) const override {
        // The path width: half the screen, within 300 and 800 pixels, plus 50.
        const int width = std::clamp(GetSystemMetrics(SM_CXSCREEN) / 2, 300, 800) + 50;
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        const std::u16string shortened = ::ShortenPathForDisplay(
            path,
            [dc](const std::u16string& text) {
                SIZE size{};
                GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
                return static_cast<int>(size.cx);
            },
            width, true);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return shortened;
    }
    bool ButtonCommand(TComponent* component, std::int32_t& command) const override {
        if (auto* button = dynamic_cast<commands::TCommandBarButton*>(component)) {
            command = button->Command();
            return true;
        }
        return false;
    }
    void ShowMessage(const std::string& text) override { ShowInfoMessage(text); }
    // The word completion options of Tools > Vivir Uded.
    bool ExcludeProtectedDocuments() const override { return (Options().EditFlags & option_bits::kEditSkipPasswordDocuments) != 0; }
    void SetExcludeProtectedDocuments(bool on) override {
        TOptions& o = Options();
        o.EditFlags = on ? (o.EditFlags | option_bits::kEditSkipPasswordDocuments) : (o.EditFlags & ~option_bits::kEditSkipPasswordDocuments);
    }
    int SuggestionAddedLength() const override { return Options().PowerTypeSuggAddedLength; }
    void SetSuggestionAddedLength(int length) override { Options().PowerTypeSuggAddedLength = std::clamp(length, 1, 20); }
    bool AskOptionalQuestion(int index, const std::string& text) override {
        return ::ShowOptionalMessage(text, 3, index) == 6;
    }
    // A document window's caption: the Vodedi Daru's name, or the file name, marked when the
    // document was opened as a copy, read-only or restored from a safe copy.
    std::u16string DocumentCaption(model::TDoc& document) const override {
        if (document.Switch(model::DocSwitch::VodediDaru))
            return kVodediDaruTitle;
        const std::u16string name = commands::MenuHost::DocumentCaption(document);
        const files::DocFileState& state = files::FileStateOf(document);
        if (state.openedFromCopy)
            return name + u" (copy)";
        if (state.readOnly)
            return name + u" (read-only)";
        if (state.restoredFromSafeCopy)
            return name + u" (restored)";
        return name;
    }
    void RefreshInterface() override { form_.UpdateUI(); }
    void UpdateToolbars() override {
        if (form_.Band)
            form_.Band->UpdateStates();
    }
    // The menus' lists: the inserted pictures, the language history; the format of new
    // documents marks its New item as the default.
    bool InsertedPicturesListed() const override { return GetOptionsHolder().Recent(kInsertPics).Count() > 0; }
    bool LanguageHistoryListed() const override { return !GetLangManager().History().empty(); }
    void AddLanguageToHistory(std::uint16_t language) override { GetLangManager().AddToHistory(language); }
    int DefaultNewDocumentFormat() const override { return Options().DefDocFmt; }
    // The spelling menu's current problem, as the proofing tools recorded it when the menu opened.
    std::u16string MisspeltWord() const override { return commands::Proofing().ProblemWord(); }
    bool MisspellingRange(int& paragraph, int& start, int& length) const override {
        const BackgroundSpelling& hooks = BackgroundSpellingHooks();
        return hooks.problemRange && hooks.problemRange(paragraph, start, length);
    }
    std::u16string SpellcheckLanguageName() const override {
        commands::ProofingPort& proofing = commands::Proofing();
        return proofing.LanguageName(proofing.ProblemLanguage());
    }

private:
    TMainForm& form_;
};

// What the settings read from and apply to the main window and the open documents.
class MainOptionsHost : public TOptionsHost {
public:
    explicit MainOptionsHost(TMainForm& form) : form_(form) {}
    bool GetMainWindowPlacement(int& state, RECT& normal) override {
        if (!form_.HasWindow())
            return false;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!GetWindowPlacement(form_.Handle(), &placement))
            return false;
        state = form_.WindowState() == wsMaximized ? 2 : 0;
        normal = placement.rcNormalPosition;
        return true;
    }
    void SetMainWindowPlacement(int state, const RECT& normal) override {
        if (normal.right > normal.left && normal.bottom > normal.top)
            form_.SetBounds(normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top);
        form_.PendingState = state == 2 ? wsMaximized : wsNormal;
    }
    void RunCommand(int command) override { commands::CommandManager().ExecuteCommand(command); }
    bool VodediDaruShown(bool& shown) override {
        shown = form_.VodediDaruWindowShown();
        return true;
    }
    int MouseMode() override { return form_.MouseTool(); }
    std::vector<std::u16string> OpenDocumentFiles() override {
        std::vector<std::u16string> files;
        if (DocDispatcherExists())
            for (model::TDoc* document : DocDispatcher().ListedDocuments())
                files.push_back(document->fileName);
        return files;
    }
    std::u16string ActiveDocumentFile() override {
        model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
        return active && DocDispatcher().IsListedDocument(*active) ? active->fileName : std::u16string();
    }
    std::u16string ActiveProjectFile() override {
        return DocDispatcherExists() && DocDispatcher().Project() ? DocDispatcher().Project()->path : std::u16string();
    }
    void AcceptDroppedFiles(bool accept) override {
        if (form_.HasWindow())
            DragAcceptFiles(form_.Handle(), accept ? TRUE : FALSE);
    }
    void RefreshDocuments() override {
        if (DocDispatcherExists())
            DocDispatcher().RefreshAllWindows();
    }
    void TrimClipboardHistory(int count) override {
        if (ClipboardManagerExists())
            ClipboardManager().TrimHistory(count);
    }
    // The settings' colour scheme reaches the screen as soon as it is read (none kept: the
    // built-in colours stay).
    void ApplyColorScheme(const std::string& scheme) override {
        if (scheme.empty())
            return;
        model::TColorScheme colors;
        colors.SetFromHex(scheme);
        model::ColorManager().ApplyScheme(colors);
    }
    bool TemplateExists(const std::u16string& name) override {
        return DocDispatcherExists() && FileExistsW(DocDispatcher().GetTemplatesFolder() + name);
    }
    // The active document tells how new documents open and how the split view divides.
    bool NewDocumentMaximized(bool& maximized) override {
        docwindow::TDocForm* window = DocDispatcherExists() ? docwindow::ActiveDocForm() : nullptr;
        if (!window)
            return false;
        maximized = window->WindowState() == wsMaximized;
        return true;
    }
    int ActiveDocumentSplit() override {
        model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
        if (!active || !active->split.on)
            return 0;
        return active->split.vertical ? 1 : 2;
    }
    void RefreshAfterOptionsChange() override {
        OptionsApplied();
        // The appearance may have changed: the document windows' icons follow it.
        docwindow::RefreshDocumentIcons();
        form_.InvalidateUI();
    }

private:
    TMainForm& form_;
};

// What the document windows ask of the main window.
class MainDocWindowServices : public docwindow::DocWindowServices {
public:
    explicit MainDocWindowServices(TMainForm& form) : form_(form) {}
    // Middle-button scrolling steps by the background work's rule: 5 % of the offset beyond
    // 16 pixels.
    POINT MiddleButtonScrollStep(POINT pointer, POINT anchor) override { return ::MiddleButtonScrollStep(pointer, anchor); }
    bool ExecuteCommand(int command) override {
        commands::CommandManager().ExecuteCommand(command);
        return true;
    }
    bool ExecuteCommandWithParam(int command, void* value) override {
        commands::CommandManager().ExecuteCommandWithParam(command, value);
        return true;
    }
    std::u16string GetCommandHint(int command, bool withHotKey) override {
        return Utf8ToWide(commands::CommandManager().GetCommandHint(command, withHotKey ? 1 | 2 : 2));
    }
    void InvalidateUI() override { form_.InvalidateUI(); }
    // While a print lays the document out at printer resolution, its windows show the picture
    // of the main window taken before.
    bool RelayingOutForPrinting() override { return MainWindowSnapshotKept(); }
    HDC SnapshotDC() override { return MainWindowSnapshotDC(); }
    // A portable copy whose drive went away, or a restart whose questions were all answered.
    bool ClosingWithoutQuestions() override {
        return (DriveBeingRemoved && DriveRemoved) || (commands::CommandManager().flags & commands::CommandFlag::Restarting);
    }
    bool FullScreen() override { return form_.FullScreen(); }
    SIZE GetDocumentAreaSize() override { return DocumentAreaSize(form_); }
    // The active document's view is the one the next document of its kind opens in; in print
    // preview that is the view it returns to, and the preview's zoom is the next preview's.
    void DocumentWindowActivated(model::TDoc& document) override {
        TOptionsHolder& holder = GetOptionsHolder();
        const int view = document.printPreview ? document.savedViewMode : document.viewMode;
        (document.documentFormat == model::DocFormat::PlainText ? Options().ViewModeTXT : Options().ViewMode) =
            std::clamp(view, 0, 2);
        if (document.printPreview) {
            holder.PreviewZoomFactor = document.Zoom();
            holder.PreviewZoomKind = document.pageLayoutMode;
        }
        commands::CommandManager().InvalidateStateCache();
        // However it was activated (a click into it too), the window list ticks it.
        form_.MarkWindowList();
        form_.InvalidateUI();
    }
    void PlayEventSound(int event) override { ::PlayEventSound(event); }
    // Keys and clicks in a document feed the random pool the encryption draws its salts from.
    void AddEntropy(std::uint32_t value) override { files::AddEntropyValue(value); }
    void ForgetChordPrefix() override {
        if (commands::HotKeyManagerExists())
            commands::HotKeyManager().currentKey = 0;
    }
    bool EnterSelectsOccurrences() override {
        return (Options().EditFlags & option_bits::kEditEnterSelectsInstances) != 0;
    }
    // The rulers and scroll bars of the document's mode (normal views or print preview), what
    // full-screen mode keeps of them, and the spotlight's setting "Hide the text cursor".
    docwindow::DocViewOptions ViewOptions(const model::TDoc& document) override {
        docwindow::DocViewOptions options;
        const TOptionsHolder& holder = GetOptionsHolder();
        const std::array<std::uint8_t, 5>& controls = holder.ViewControlsFor(document.printPreview);
        options.horizontalRuler = controls[0] != 0;
        options.verticalRuler = controls[1] != 0;
        options.scrollBars = std::min<int>(controls[2], 3);
        options.fullScreenRulers = (Options().FSGUI & full_screen::kRulers) != 0;
        options.fullScreenScrollBars = (Options().FSGUI & full_screen::kScrollBars) != 0;
        options.spotlightHidesCaret = (Options().Spotlight & 0x0100) != 0;
        return options;
    }
    int ShowOptionalMessage(int id, const std::u16string& text, unsigned buttons) override {
        return ::ShowOptionalMessage(WideToUtf8(text), 3, id);
    }
    void ShowMessage(const std::u16string& text) override { ShowInfoMessage(WideToUtf8(text)); }
    void CloseDocument(model::TDoc& document) override {
        if (DocDispatcherExists())
            DocDispatcher().CloseDocument(&document, true);
    }
    TPopupMenu* GetPopupMenu(const std::string& name) override { return form_.GetPopupMenu(name); }
    // Context menus: the command manager's merged pop-up, menu resources, item states, and the
    // spellcheck manager's check of the word at the caret through the proofing port.
    bool CommandEnabled(int command) override { return commands::CommandManager().IsCommandEnabled(command); }
    void ShowMergedPopupMenu(int x, int y, const std::vector<TPopupMenu*>& menus, const RECT* avoid) override {
        const TPMPARAMS params = BeforePopup(avoid);
        commands::CommandManager().ShowMergedPopupMenu(x, y, menus, avoid ? &params : nullptr);
    }
    bool LoadMenuResource(TMenu* menu, const std::string& name) override {
        return commands::LoadMenuFromResource(menu, name);
    }
    void PrepareMenu(TMenu* menu) override { commands::CommandManager().PrepareMenu(menu); }
    void UpdateMenu(TMenu* menu) override { commands::CommandManager().UpdateMenu(menu); }
    void CopyMenuItems(TMenuItem* target, TPopupMenu* source) override {
        if (source->OnPopup)
            source->OnPopup(source);
        for (int i = 0; i < source->Items()->GetCount(); ++i)
            commands::TCommandManager::CopyMenuItem(target, source->Items()->GetItem(i));
    }
    void TrackPopupMenu(TPopupMenu& menu, int x, int y, const RECT* avoid) override {
        const TPMPARAMS params = BeforePopup(avoid);
        commands::MenuServices().TrackPopupMenu(menu.Handle(), TPM_VERTICAL | TPM_RIGHTBUTTON, x, y, PopupListWindow(),
                                                avoid ? &params : nullptr);
    }
    bool CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& word) override {
        return commands::Proofing().CheckWordAtCaret(document, word);
    }
    void AddToUserDictionary(int dictionary, const std::u16string& word) override {
        commands::Proofing().AddToUserDictionary(dictionary, word);
    }
    void EditUserDictionary(int dictionary, const std::u16string& word) override {
        commands::Proofing().EditUserDictionary(dictionary, word);
    }
    std::vector<std::pair<std::uint16_t, std::u16string>> RecentLanguages() override {
        std::vector<std::pair<std::uint16_t, std::u16string>> out;
        const TLangManager& languages = GetLangManager();
        for (int id : languages.History())
            out.emplace_back(static_cast<std::uint16_t>(id), languages.GetLanguageName(static_cast<std::uint32_t>(id)));
        return out;
    }
    void UseLanguage(std::uint16_t language) override { GetLangManager().AddToHistory(language); }
    void AddAutoCorrectEntry(std::uint16_t language, const std::u16string& word, const std::u16string& replacement) override {
        if (BackgroundSpellingHooks().addAutoCorrectEntry)
            BackgroundSpellingHooks().addAutoCorrectEntry(language, word, replacement);
    }
    // The Edit and General options the windows follow.
    bool SelectWholeWords() override { return EditOption(option_bits::kEditSelectWholeWords); }
    bool TabChangesListLevels() override { return EditOption(option_bits::kEditTabChangesListLevels); }
    bool DragAndDropEditing() override { return EditOption(option_bits::kEditDragAndDrop); }
    bool CtrlClickFollowsLinks() override { return EditOption(option_bits::kEditCtrlClickFollowsLinks); }
    bool FastNavigationOff() override { return EditOption(option_bits::kEditNoFastNavigation); }
    void ValidateFastNavigationSlots() override {
        if (DocDispatcherExists())
            DocDispatcher().ValidateFastNavSlots();
    }
    // The taps of Ctrl are kept by the hot-key manager, so that the main window forgets them
    // when the user goes to another program.
    std::uint32_t& CtrlTapTick() override {
        static std::uint32_t none = 0;
        return commands::HotKeyManagerExists() ? commands::HotKeyManager().ctrlReleaseTime : none;
    }
    bool FullPathsInNames() override { return (Options().GeneralFlags & option_bits::kGeneralShowWholePath) != 0; }
    bool CustomizeMode() override { return commands::CustomizeToolbarsOpen(); }
    // A window whose caret may show gets it shown (a new caret starts hidden).
    void CaretWanted(model::TDoc& document) override {
        if (docwindow::TDocForm* window = docwindow::DocFormOf(document))
            window->ShowCaret();
    }
    // While the main window handles a failed document operation the windows take no messages.
    bool HandlingDocumentFailure() override { return form_.HandlingException(); }
    // The typing warnings play only when the sound scheme or the user gives them a sound; a
    // held key's sound does not pile up on itself.
    bool HasEventSound(int event) override { return ::SoundManager && ::SoundManager->HasSound(event); }
    bool EventSoundSwitchedOff(int event) override { return ::SoundManager && ::SoundManager->Settings.IsDisabled(event); }
    void SetExclusiveSound(int event) override {
        if (::SoundManager)
            ::SoundManager->RepeatGuardEvent = event;
    }
    // The mouse and drag and drop: status texts, and dragged data through the clipboard manager.
    void SetStatusText(int, const std::u16string& text) override {
        if (form_.StatusBar)
            form_.StatusBar->SetMessage(text.empty() ? 0 : 2, text);
    }
    docwindow::DropOffer ExamineDrop(IDataObject* data) override {
        docwindow::DropOffer offer;
        TClipboardManager& clipboard = ClipboardManager();
        clipboard.SetDropData(data);
        if (clipboard.Open(0)) {
            offer.pasteable = clipboard.CanPaste() && !clipboard.HasFormat(CF_HDROP);
            offer.clip = clipboard.HasFormat(clipboard.ClipLibraryFormat());
            offer.files = clipboard.HasFormat(CF_HDROP);
            clipboard.Close();
        }
        clipboard.SetDropData(nullptr);
        return offer;
    }
    bool PasteDrop(model::TDoc&, IDataObject* data) override { return RunOnDrop(data, kPasteCommand); }
    void InsertDroppedClip(model::TDoc&, IDataObject* data) override { RunOnDrop(data, kInsertClipCommand); }
    void InsertDroppedFiles(model::TDoc&, IDataObject* data, bool asLinks) override {
        FORMATETC format;
        format.cfFormat = CF_HDROP;
        STGMEDIUM medium;
        if (!data || !DocDispatcherExists() || data->GetData(&format, &medium) != S_OK)
            return;
        DocDispatcher().HandleDroppedFiles(medium.hGlobal, asLinks ? 2 : 1);
        ReleaseStgMedium(&medium);
    }
    std::string RenderDragFormat(model::TDoc& document, std::uint32_t format) override {
        std::string bytes = ClipboardManager().RenderFormat(document, format);
        return bytes.empty() ? docwindow::DocWindowServices::RenderDragFormat(document, format) : bytes;
    }
    void DocumentScrolled(model::TDoc& document) override {
        if (DocDispatcherExists())
            DocDispatcher().FollowSideBySideScroll(document);
    }
    bool RenderDragPicture(model::TDoc& document, const FORMATETC& format, STGMEDIUM& medium) override {
        return ClipboardManager().RenderPicture(document, format.cfFormat, medium);
    }
    void DeleteDraggedSelection(model::TDoc& document) override {
        const commands::CommandTarget target(document);
        target.manager.ExecuteCommand(kDeleteCommand);
    }
    void MuteSounds(bool mute) override {
        if (mute)
            muted_ = std::make_unique<MutedSounds>();
        else
            muted_.reset();
    }
    // A long search pumps messages so that Esc can stop it: keys typed meanwhile do not reach
    // the documents.
    bool KeysSuspended() override { return (commands::CommandManager().flags & commands::CommandFlag::LongSearch) != 0; }
    bool SoundsOverlap() override {
        return ::SoundManager && ::SoundManager->Asynchronous && GetDirectSoundCreate() != nullptr;
    }
    bool Overtype() override { return form_.Overwrite; }
    bool TypingSoundsOn() override { return ::SoundManager && ::SoundManager->KeystrokeSoundsEnabled(); }
    void CharacterTyped(model::TDoc& document, char16_t code, bool endsWord, bool autoCorrected, bool last,
                        bool atMark) override {
        (void)code;
        // A word just ended is checked here; when it is marked misspelled the user hears it.
        if (BackgroundSpellingHooks().characterTyped)
            BackgroundSpellingHooks().characterTyped(document);
        const model::DocPosition& at = document.cursor;
        if (last && endsWord && at.offset >= 2 && at.paragraph >= 0 && at.paragraph < document.ParagraphCount() &&
            model::MisspellingEndsAt(*document.Paragraph(at.paragraph), at.offset - 1))
            ::PlayEventSound(kPossibleMisspellingSound);
        if (atMark)
            return;
        GetTypingPopups().CharacterTyped(document);
        // What AutoCorrect put in is not completed.
        if (autoCorrected && GetTypingPopups().Shown() == 2)
            GetTypingPopups().Hide();
    }
    void HideWordCompletion() override { GetTypingPopups().Hide(); }
    void PrepareForCommand() override { ::PrepareForCommand(); }
    int ShownPopup() override { return GetTypingPopups().Shown(); }
    bool PopupList(int& current, int& count, int& rows) override { return GetTypingPopups().List(current, count, rows); }
    void SetPopupItem(int index) override { GetTypingPopups().SetItem(index); }
    void AcceptPopup() override {
        if (model::TDoc* document = docwindow::ActiveDocument())
            GetTypingPopups().Accept(*document);
    }
    void CancelPopup() override {
        if (model::TDoc* document = docwindow::ActiveDocument())
            GetTypingPopups().Cancel(*document);
    }
    bool AutoCorrectOn() override { return (Options().AutocorrectFlags & 0x0001) != 0; }
    bool SmartCutAndPaste() override { return (Options().EditFlags & option_bits::kEditSmartCutAndPaste) != 0; }
    int MouseTool() override { return form_.MouseTool(); }
    // The Magnifying Glass zooms by 25 percent (10 with Ctrl, 100 with Shift), keeping the
    // clicked point where it is.
    void Magnify(model::TDoc& document, const docwindow::HitInfo&, POINT client, WPARAM keys, bool zoomIn) override {
        commands::RelativeZoomValue value;
        value.larger = zoomIn ? 1 : 0;
        value.anchor[0] = client.x;
        value.anchor[1] = client.y;
        value.anchor[2] = document.scroll.x + client.x;
        value.anchor[3] = document.scroll.y + client.y;
        value.step = (keys & MK_CONTROL) ? 10 : (keys & MK_SHIFT) ? 100 : 25;
        ::PlayEventSound(zoomIn ? kZoomInSound : kZoomOutSound);
        const commands::CommandTarget target(document);
        target.manager.ExecuteCommandWithParam(kRelativeZoomCommand, &value);
    }
    // The Format Picker: the character format at the place becomes a new Format Palette item.
    bool PickFormat(model::TDoc& document, const model::DocPosition& position) override {
        if (!PaletteKeyHooks().pick)
            return false;
        model::CharFormat chars;
        document.GetCharAttrsAt(position, chars);
        return PaletteKeyHooks().pick(chars);
    }
    // A web address written as text opens through the link command's safe opening.
    void OpenWebAddress(const std::u16string& address) override {
        commands::TVarCommand_Param value;
        value.text = address;
        commands::CommandManager().ExecuteCommandWithParam(kOpenWebAddressCommand, &value);
    }
    void ShowSymbol(const std::u16string& font, std::uint32_t code) override { commands::Dialogs().ShowSymbolOf(font, code); }

private:
    // A menu's own message loop holds off the main window's idle update until it closes, so the
    // status bar and the toolbars are brought up to date first: they show the caret the right
    // click has just moved, not where it stood before. Returns the band the menu keeps clear of.
    TPMPARAMS BeforePopup(const RECT* avoid) {
        form_.UpdateUI();
        TPMPARAMS params{};
        params.cbSize = sizeof(params);
        if (avoid)
            params.rcExclude = *avoid;
        return params;
    }
    static constexpr int kOpenWebAddressCommand = 202500;
    static constexpr int kPasteCommand = 3360, kInsertClipCommand = 5200, kDeleteCommand = 3200;
    static constexpr int kRelativeZoomCommand = 206200, kZoomInSound = 10120, kZoomOutSound = 10100;
    // Dropped text stays selected, as text dragged within a document does.
    // A paste that throws still lets go of the dropped data and of the paste mark: the
    // clipboard manager would otherwise go on answering from a drag that has ended.
    bool RunOnDrop(IDataObject* data, int command) {
        TClipboardManager& clipboard = ClipboardManager();
        std::uint32_t& flags = commands::CommandManager().flags;
        struct Restore {
            TClipboardManager& clipboard;
            std::uint32_t& flags;
            const std::uint32_t saved;
            ~Restore() {
                flags = (flags & ~commands::CommandFlag::PasteRunning) | saved;
                clipboard.SetDropData(nullptr);
            }
        } restore{clipboard, flags, flags & commands::CommandFlag::PasteRunning};
        clipboard.SetDropData(data);
        if (command == kPasteCommand)
            flags |= commands::CommandFlag::PasteRunning;
        commands::CommandManager().ExecuteCommand(command);
        return true;
    }
    static bool EditOption(std::uint32_t bit) { return (Options().EditFlags & bit) != 0; }
    TMainForm& form_;
    std::unique_ptr<MutedSounds> muted_;
};

// What the document bar asks of the main window.
class MainDocBarHost : public TDocBarHost {
public:
    explicit MainDocBarHost(TMainForm& form) : form_(form) {}
    void StartDragHoverTimer(model::TDoc* document) override { form_.StartDragHoverTimer(document); }
    void StopDragHoverTimer() override { form_.StartDragHoverTimer(nullptr); }
    void InvalidateUI() override { form_.InvalidateUI(); }
    void MarkRebuild() override { form_.MarkDocumentBar(true, false); }
    void MarkWindowList() override { form_.MarkWindowList(); }

private:
    TMainForm& form_;
};

}  // namespace

bool menuBarLoop = false;

// Organize Favorites adds documents picked in the document open dialog through the
// add-to-favourites command; removals rebuild the favourites menu.
void InstallFavoritesHooks() {
    TFavoritesHooks& hooks = FavoritesHooks();
    hooks.pickDocuments = [](std::vector<std::u16string>& files) {
        TExOpenDialog dialog(MainForm);
        dialog.Options = OpenOptionBit(ofAllowMultiSelect) | OpenOptionBit(ofPathMustExist) |
                         OpenOptionBit(ofFileMustExist);
        dialog.FolderKind = 1;
        dialog.Filter = WideToUtf8(OpenDocumentFilter());
        dialog.Title = "Add Documents To Favorites";
        if (!dialog.Execute())
            return false;
        files.clear();
        for (int i = 0; i < dialog.Files().Count(); ++i)
            files.push_back(Utf8ToWide(dialog.Files().Get(i)));
        if (files.empty() && !dialog.FileName.empty())
            files.push_back(dialog.FileName);
        return !files.empty();
    };
    hooks.addFavorite = [](const std::u16string& path, const std::u16string& subfolder) {
        commands::FavouriteValue value{path, subfolder};
        commands::CommandManager().ExecuteCommandWithParam(200600, &value);
    };
    hooks.favoritesChanged = [] {
        commands::CommandManager().flags |= commands::CommandFlag::RebuildFavourites;
        if (MainForm)
            MainForm->InvalidateUI();
    };
}

// The palette's and the background spelling's hooks outlive the main window: the panels and the
// proofing install them once at start-up.
FormatPaletteKeyHooks& PaletteKeyHooks() {
    static FormatPaletteKeyHooks hooks;
    return hooks;
}

BackgroundSpelling& BackgroundSpellingHooks() {
    static BackgroundSpelling hooks;
    return hooks;
}

std::unique_ptr<commands::ShellPort> MakeMainShellPort(TMainForm& form) { return std::make_unique<MainShellPort>(form); }
std::unique_ptr<commands::CommandBarPort> MakeMainBarPort(TMainForm& form) { return std::make_unique<MainBarPort>(form); }
std::unique_ptr<commands::HotKeyHost> MakeMainHotKeyHost(TMainForm& form) { return std::make_unique<MainHotKeyHost>(form); }
std::unique_ptr<commands::MenuHost> MakeMainMenuHost(TMainForm& form) { return std::make_unique<MainMenuHost>(form); }
std::unique_ptr<TOptionsHost> MakeMainOptionsHost(TMainForm& form) { return std::make_unique<MainOptionsHost>(form); }
std::unique_ptr<docwindow::DocWindowServices> MakeMainDocWindowServices(TMainForm& form) {
    return std::make_unique<MainDocWindowServices>(form);
}
std::unique_ptr<TDocBarHost> MakeMainDocBarHost(TMainForm& form) { return std::make_unique<MainDocBarHost>(form); }
commands::ToolbarMenuHost& MainFormToolbarMenuHost() { return toolbarMenuHost; }
commands::CustomizeToolbarsHost& MainFormCustomizeToolbarsHost() { return customizeToolbarsHost; }
