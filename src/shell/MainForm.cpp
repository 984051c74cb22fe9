// The main window: construction, menus and bars, the program-wide messages and timers, the
// idle work, the interface refresh and the close query.
#include "shell/MainForm.h"
#include "shell/ProgramFileFlow.h"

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
#include "shell/TempFiles.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "files/Backup.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "files/FileFlow.h"
#include "framework/MessageDialogs.h"
#include "framework/CommonDialogs.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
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
#include "shell/DocBar.h"
#include "shell/DocFileKinds.h"
#include "shell/CheckForUpdate.h"
#include "shell/HelpManager.h"
#include "shell/WebLinks.h"
#include "shell/ExitProgram.h"
#include "shell/ExtDialogs.h"
#include "shell/DocProject.h"
#include "shell/BackgroundWork.h"
#include "shell/BackupDialogs.h"
#include "shell/ClipboardCollector.h"
#include "shell/SoundSettingsForm.h"
#include "shell/ClipboardManager.h"
#include "shell/DrawUtils.h"
#include "layout/DocPreview.h"
#include "shell/ClippyBank.h"
#include "shell/FileHelpers.h"
#include "shell/FileList.h"
#include "shell/FloatingWindows.h"
#include "shell/FullScreen.h"
#include "shell/HandOver.h"
#include "shell/CommandLine.h"
#include "shell/Languages.h"
#include "shell/AboutForm.h"
#include "shell/Favorites.h"
#include "shell/InstallTo.h"
#include "shell/FolderTree.h"
#include "shell/ProgramFolders.h"
#include "shell/BatchConversion.h"
#include "shell/MessageBoxes.h"
#include "shell/OptionBits.h"
#include "shell/StoredPaths.h"
#include "framework/Format.h"
#include "platform/Keyboard.h"
#include "shell/Options.h"
#include "shell/OptionsHolder.h"
#include "shell/SoundManager.h"
#include "shell/StartUp.h"
#include "shell/StatusBar.h"
#include "shell/WritingStatistics.h"
#include "shell/WritingTarget.h"

const TClass TMainFormClass{"TMainForm", &TCommandFormClass, nullptr};

// Points at the main window from the first statement of its constructor until its destructor. The
// toolbar customising host below outlives the window and tests this pointer before it uses it.
TMainForm* MainForm = nullptr;
// Read in StartUpDone: while it is true, a first run (RunCount 0) or a set
// kGeneralOfferPersonalisation flag leads to the offer. False suppresses the offer and leaves the
// flag in the settings untouched.
bool OfferFirstRunPersonalisation = true;

namespace {
// "General" flags: offer the quick personalisation at the next start.
constexpr std::uint32_t kGeneralOfferPersonalisation = 0x4;
// A document's background spelling state while its pass is still running.
constexpr std::uint8_t kBackgroundCheckRunning = 5;
}  // namespace

namespace {

// The picture types the Open Picture dialog offers.
constexpr const char* kOpenPictureFilter =
    "Windows Bitmaps (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|"
    "JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServe GIF (*.gif)|*.gif|"
    "Portable Network Graphics (*.png)|*.png|"
    "All Picture Types|*.bmp;*.emf;*.wmf;*.jpg;*.jpeg;*.gif;*.png|All Files (*.*)|*";

// The commands' view of the shell while the main window exists.
class MainShellPort : public commands::ShellPort {
public:
    // The port keeps a reference to the window and does not own it. The window owns the port
    // through shellPort_, installs it in its constructor and takes it out of the command layer in
    // its destructor, so the reference is valid for as long as the port is installed.
    explicit MainShellPort(TMainForm& form) : form_(form) {}
    bool Installed() const override { return true; }
    bool AcceptsInput() const override { return IsWindowEnabled(form_.Handle()) != FALSE; }
    // The writing statistics of the open documents and the records kept by path.
    double WritingTime(model::TDoc& document) const override { return document.editingTime; }
    bool WritingStatisticsStored() const override {
        // The leading :: picks the shell's function; without it, name lookup would stop at the
        // member of the same name. Other forwarding calls in these hosts need it for the same
        // reason. With no dispatcher an empty list is passed, so the question is still put,
        // without open documents.
        return ::WritingStatisticsStored(DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{});
    }
    bool ResetWritingData(model::TDoc* document) override {
        ResetWritingStatistics(document, DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{});
        return true;
    }
    // A document file (or picture) at the cursor, through the editing entry's paste of a file.
    // A clip's flags stay on the dispatcher while it goes in, for the editing layer to read.
    bool InsertDocumentFile(model::TDoc& document, const std::u16string& path, int format, int flags) override {
        (void)format;
        // The paste returns nothing that is used here, so success is read from the document's
        // operation serial: if it is the same afterwards, nothing was inserted and the caller gets
        // false.
        const std::int32_t before = document.GetLastOperationSerial();
        constexpr std::uint16_t kClipFlags =
            DispatcherFlag::InsertingClip | DispatcherFlag::ClipKeepsFont | DispatcherFlag::ClipKeepsFormatting;
        // A scope guard for the clip flags: the constructor sets them on the dispatcher and the
        // destructor clears them, also when the paste throws. `set` is 0 when this is no clip or
        // no dispatcher exists, and then neither end does anything. The mask with kClipFlags keeps
        // other bits of `flags` from reaching the dispatcher.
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
    // Before every command the typing pop-ups close.
    void PrepareForCommand() override { GetTypingPopups().Hide(); }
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
        // Numbers start at 1: with three documents open, 1 to 3 give the entries 0 to 2, while 0
        // and 4 give null.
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
    // `choice` goes in and out: its filter index preselects the dialog's filter, and the files,
    // the filter and the read-only mark come back. A cancelled dialog returns before any of it is
    // written, so the caller keeps its former choice.
    bool ChooseDocumentsToOpen(OpenChoice& choice) override {
        TExOpenDialog dialog(&form_);
        dialog.Options = OpenOptionBit(ofAllowMultiSelect) | OpenOptionBit(ofPathMustExist) |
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
        // The dialog's list is preferred because it can hold several files; the single FileName is
        // the fallback when the list stayed empty. The final test turns an accepted dialog without
        // a file into false.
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
        // The same flow as for documents, with the dialog in its picture form and multiple
        // selection allowed when `several` is true. `files` is emptied after the dialog has been
        // accepted, so cancelling leaves the caller's list as it was.
        TExOpenDialog dialog(&form_);
        dialog.Options = (several ? OpenOptionBit(ofAllowMultiSelect) : 0) | OpenOptionBit(ofPathMustExist) |
                         OpenOptionBit(ofFileMustExist);
        dialog.PictureDialog = true;
        dialog.FolderKind = 5;
        dialog.InitialDir = folder;
        dialog.Filter = kOpenPictureFilter;
        // Filter numbers start at 1, and the seventh pair of kOpenPictureFilter is "All Picture
        // Types". Adding or moving a pair in front of it means changing this number.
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
        // An empty path is swapped for the Vodedi Daru marker, so the dispatcher is never handed
        // an empty path from here.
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
        // The command's history number is the index into this table, so the order of the entries
        // is fixed by the commands: 1 picks the document folders and 3 the inserted pictures.
        // Numbers outside 0 to 3 are refused before the lookup.
        static constexpr RecentList kLists[] = {kRecentDocs, kDocPaths, kInsertDocs, kInsertPics};
        if (history < 0 || history > 3)
            return false;
        TFileList& list = GetOptionsHolder().Recent(kLists[history]);
        // Without `all` just the entries whose files are missing go, and the lock is not looked at
        // here; it is tested for the clearing alone.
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
        // Cleared first, so that a true value after Close comes from this very attempt:
        // FormCloseQuery sets it once the questions have been answered in favour of closing.
        // Without the reset an earlier value would be reported as success.
        form_.ClosingConfirmed = false;
        form_.Close();
        return form_.ClosingConfirmed;
    }
    void RequestRefresh() override { form_.InvalidateUI(); }
    // The document bar's settings live in the options: shown, position and the view flags.
    std::int32_t Option(commands::CommandOption option) const override {
        using commands::CommandOption;
        // Settings are handed out as plain integers; a flag bit is brought down to 0 or 1. With
        // ViewFlags 0x480, bits 7 and 10 are set, so the extensions and the sorting read as 1 and
        // the hiding with one document (bit 8) as 0. Where SetOption knows the option too, it has
        // to use the same bit.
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
            // The stored bit means the opposite of the option: a set kEditFindInWindow says that
            // the find window is used, so the panel option reads 0. SetOption swaps its two
            // branches to match. InstancesHighlight and InstancesHover are inverted in the same
            // way.
            case CommandOption::UseFindPanel: return (o.EditFlags & option_bits::kEditFindInWindow) ? 0 : 1;
            case CommandOption::InstancesExact: return (o.EditFlags & option_bits::kEditInstancesExactMatch) ? 1 : 0;
            // Highlighting instances of the selected text: two of its bits say "off".
            case CommandOption::InstancesHighlight: return (o.EditFlags & option_bits::kEditNoInstanceHighlight) ? 0 : 1;
            case CommandOption::InstancesEnterSelects: return (o.EditFlags & option_bits::kEditEnterSelectsInstances) ? 1 : 0;
            case CommandOption::InstancesHover: return (o.EditFlags & option_bits::kEditNoInstanceHoverPreview) ? 0 : 1;
            case CommandOption::FullScreenAllowances: return o.FSGUI;
            case CommandOption::HideWhiteSpace: return (o.ViewFlags & option_bits::kViewWhiteSpaceHidden) ? 1 : 0;
            case CommandOption::VodediDaruCollects:
                return ClipboardManagerExists() && ClipboardManager().Collecting() ? 1 : 0;
            case CommandOption::VodediDaruPlainText: return (o.EditFlags & option_bits::kEditCollectPlainText) ? 1 : 0;
            // Special symbols: the painter's switch for the kinds the options choose.
            case CommandOption::SpecialSymbols: return layout::DisplayOptions().formattingMarks ? 1 : 0;
            // Page margin borders: the painter's text boundaries.
            case CommandOption::MarginBorders: return layout::PaintOptions().TextBoundaries ? 1 : 0;
            default: {
                int index = 0;
                // The rulers, scroll bars and status bar sit in two five-byte records, and
                // ViewControlRecord gives the record and the byte within it. Null means that the
                // option is none of these eight, and the base class answers for it.
                if (std::array<std::uint8_t, 5>* record = ViewControlRecord(option, index))
                    return (*record)[static_cast<std::size_t>(index)];
                return commands::ShellPort::Option(option);
            }
        }
    }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        using commands::CommandOption;
        TOptions& o = Options();
        // Changes one bit of ViewFlags and leaves the others alone: flag(7) with a nonzero value
        // ors in 0x80, with 0 it masks 0x80 out.
        auto flag = [&](int bit) {
            o.ViewFlags = value ? (o.ViewFlags | (1u << bit)) : (o.ViewFlags & ~(1u << bit));
        };
        switch (option) {
            case CommandOption::DocumentBarShown: o.DocBar[0] = value ? 1 : 0; break;
            // A position outside the five known ones is pulled to the nearest: -1 becomes 0 and 9
            // becomes 4. UpdateDocumentBar later uses the position as a table index.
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
                // A pop-up still on the screen would outlive the option that allows it, so
                // switching the option off closes it at once.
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
                // One case serves three options that differ in their bit: 0x1, 0x2 and 0x8, the
                // same bits Option reads. With FindTextFlags 0x3, switching whole words off leaves
                // 0x1.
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
            // Every page but the first moves: each view is laid out again keeping the top of
            // its last visible page where it was on screen.
            case CommandOption::HideWhiteSpace: {
                const std::uint32_t flags = value ? (o.ViewFlags | option_bits::kViewWhiteSpaceHidden) : (o.ViewFlags & ~option_bits::kViewWhiteSpaceHidden);
                // An unchanged value returns before the refresh of the document windows, which
                // lays them out again and is too costly to run for nothing.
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
            default: {
                // The rulers, scroll bars and status bar of normal views or of print preview; the
                // record of the active document's mode is the one the options show.
                int index = 0;
                // The scroll bars (index 2) accept 0 to 3, the other bytes 0 or 1. The holder's
                // record is written in any case, so a print preview setting can be changed while a
                // normal view is active.
                std::array<std::uint8_t, 5>* record = ViewControlRecord(option, index);
                if (!record)
                    return commands::ShellPort::SetOption(option, value);
                (*record)[static_cast<std::size_t>(index)] =
                    static_cast<std::uint8_t>(std::clamp(value, 0, index == 2 ? 3 : 1));
                // The options carry one set of view controls, that of the mode now in force. The
                // byte is copied there when the changed record is the active document's: switching
                // the preview status bar during a normal view changes the holder's record and
                // leaves Options().ViewControls as it is. Without an active document the normal
                // views count.
                model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
                if (record == &GetOptionsHolder().ViewControlsFor(active && active->printPreview))
                    o.ViewControls[static_cast<std::size_t>(index)] = (*record)[static_cast<std::size_t>(index)];
                form_.InvalidateUI();
                return true;
            }
        }
        // The document bar's six options end here; the other cases have returned. A change of
        // names, order or direction needs the buttons built again, and the active one is to be
        // brought into view, so both marks are set.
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
        // One selected document is stored as no selection, since the code that reads the list
        // takes a selection to mean two or more: CountedSelection ignores shorter lists and
        // UpdateDocumentBar clears a list of one.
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
    bool WriteSelectionToClipboard(model::TDoc& document) override {
        return ClipboardManagerExists() && ClipboardManager().CopyDocument(document);
    }
    bool ClearClipboardHistory() override {
        if (!ClipboardManagerExists())
            return false;
        ClipboardManager().ClearHistory();
        return true;
    }
    model::TDoc* VodediDaru() const override {
        // HasClippyBank is asked before GetClippyBank, so null comes back while there is no bank;
        // LoadVodediDaru below goes straight to GetClippyBank.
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
        // The bank's own document is refused as a source, as it would be read and changed at the
        // same time. For other sources the result comes from comparing the bank's operation count:
        // a copy that recorded no operation gives false.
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
        // The settings keep a negative number where the table-of-contents options use 255; 0 to 3
        // are the same in both. A stored -1 becomes 255 and SetTocOptions turns it back into -1; a
        // stored 7 is cut to 3.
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
    // Puts the present state of one document into the backups on request. A document without a
    // file is refused, since a backup needs its name. An unmodified one needs no temporary file; a
    // modified one is saved to a temporary file first, which is then moved into the backups, so
    // the document's own file is not written.
    bool SaveToBackups(model::TDoc& document) override {
        if (document.fileName.empty() || document.Switch(model::DocSwitch::NeverSaved))
            return false;
        const unsigned always = files::BackupFlag::Always | files::BackupFlag::EvenWhenOff;
        if (!document.Modified())
            return files::MakeBackupCopy(&document, u"", always);
        std::u16string extension;
        // The dot counts when it stands after the last slash: "/a.b/notes" has no extension,
        // "/a/notes.rtf" has ".rtf". The temporary file is given the same extension as the
        // document.
        const std::size_t dot = document.fileName.rfind(u'.');
        const std::size_t slash = document.fileName.rfind(u'/');
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
            extension = document.fileName.substr(dot);
        const std::u16string temporary = MakeTempFileName(extension);
        int result = files::SaveResult::Failed;
        // An exception from saving is taken as a failed save: `result` still holds Failed, no
        // backup is made, and the temporary file is removed below.
        try {
            result = files::SaveToFile(document, temporary);
        } catch (...) {
        }
        bool made = false;
        if (result == files::SaveResult::Ok)
            made = files::MakeBackupCopy(&document, temporary, always | files::BackupFlag::Move);
        // Runs after success and failure alike: a failed save may have left part of a file, and
        // after a move there may be nothing to delete, in which case the failing call is simply
        // ignored.
        DeleteFileW(temporary.c_str());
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
        // Tiling 0, one above the other, is the set bit; SideBySideTiling reads it back the same
        // way, so settings without the bit mean beside each other.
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
    // marked window still open its state back.
    bool AnyWindowMinimisedByMinimizeAll() const override {
        // The map may still hold documents closed since then. IsOpenDocument compares the pointer
        // with the open ones and does not follow it, so a stale entry is passed over.
        for (const auto& [document, state] : minimisedByAll_)
            if (IsOpenDocument(document))
                return true;
        return false;
    }
    bool MinimizeAllWindows() override {
        bool any = false;
        for (model::TDoc* document : OpenDocuments()) {
            docwindow::TDocForm* window = docwindow::DocFormOf(*document);
            // A window already minimised is left out, so a second Minimize All does not overwrite
            // the state remembered by the first with wsMinimized, and the undo leaves alone a
            // window that was minimised beforehand.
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
            if (!IsOpenDocument(document))
                continue;
            docwindow::TDocForm* window = docwindow::DocFormOf(*document);
            // A window that is back in that very state needs no change and does not count as
            // undone. The marks are dropped afterwards in any case, so a second undo finds nothing
            // to do.
            if (window && window->WindowState() != state) {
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
        // An empty path leaves the pointer null, and the dispatcher then holds no project.
        // Ownership of a new project passes to the dispatcher with the move.
        DocDispatcher().SetProject(std::move(project));
        form_.InvalidateUI();
        return true;
    }
    std::u16string StoredPathForm(const std::u16string& path) const override { return EncodeStoredPath(path); }
    // The char goes through unsigned char first: where char is signed, a separator above 127 would
    // otherwise widen to a negative number and give the wrong UTF-16 unit.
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
        // With one folder or none there is nothing to choose, and the empty subfolder goes back
        // with true. A false result therefore means that the user cancelled. The chosen folder is
        // read from the options, where the chooser leaves it.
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
    // The view-control record and byte an option is kept in: horizontal ruler, vertical ruler,
    // scroll bars, status bar of normal views or of print preview; null for other options.
    static std::array<std::uint8_t, 5>* ViewControlRecord(commands::CommandOption option, int& index) {
        using commands::CommandOption;
        TOptionsHolder& holder = GetOptionsHolder();
        // The order of the bytes is shared: ViewOptions reads 0 to 2, UpdateUI reads 3 for the
        // status bar, and SetMouseTool keeps the mouse tool in byte 4. `index` is left as it was
        // for other options, so a caller has to test the pointer first.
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
    // The state each window had before Minimize All, keyed by its document. Entries are not
    // removed when a document closes, so a key is compared with the open documents before it is
    // followed.
    std::map<model::TDoc*, TWindowState> minimisedByAll_;
};

// The main window's menu bar runs its menu loop (a menu of the bar is open).
bool menuBarLoop = false;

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
        // lastDone is the position of the newest change still in force: Undo takes back that one
        // and Redo does the next one again. With lastDone 4 the hints name the operations 4 and 5.
        // Where there is no such operation the pointer is null and the name stays empty.
        const editing::TOperation* op = editing::OperationAt(*document, redo ? history.lastDone + 1 : history.lastDone);
        return op ? editing::OperationKindName(op->kind) : std::string();
    }
    // The banners count what the target document's selection holds.
    Counts SelectionCounts() const override { return commands::SelectionBannerCounts(); }
    // The bars neither expand nor light up under an open menu of the menu bar.
    bool MainMenuFocused() const override { return menuBarLoop; }
    bool AppActive() const override { return App && App->Active; }
    bool MainWindowEnabled() const override { return IsWindowEnabled(form_.Handle()) != FALSE; }
    HWND BandWindow() const override { return form_.Band && form_.Band->HasWindow() ? form_.Band->Handle() : nullptr; }
    void RevealHiddenBand() override { form_.RevealHiddenBand(); }
    // A box holding the focus (itself or its edit) with its list dropped: the bars stay as they
    // are while the list is open.
    bool FocusedBoxDroppedDown() const override {
        // Walks from the focus window up through its parents, so the edit inside a box leads to
        // the box. The nearest combo box decides, whether its list is open or closed; windows of
        // another kind are passed over.
        for (HWND w = GetFocus(); w; w = GetParent(w))
            if (auto* box = dynamic_cast<TComboBox*>(ControlOfWindow(w)))
                return box->GetDroppedDown();
        return false;
    }
    // The toolbar buttons whose drop-down is a menu (the galleries are drawn apart).
    TPopupMenu* DropDownMenuFor(commands::CommandId id, bool arrowPart) override {
        // Four buttons have a menu of their own behind the arrow part. The others share one
        // drop-down menu, offered when a menu resource exists for the command or the command is
        // 3620; null tells the bar that there is no menu. The main part of the four buttons falls
        // through to that same test.
        if (id == 12160 && arrowPart)
            return commands::ToolbarUnderlineMenu();
        if (id == 12440 && arrowPart)
            return commands::ToolbarLanguageMenu();
        if (id == 15600 && arrowPart)
            return commands::ToolbarColumnsMenu();
        if (id == 15900 && arrowPart)
            return commands::ToolbarQuickTablesMenu();
        if (commands::DropDownMenuResource(id).empty() && id != 3620)
            return nullptr;
        return commands::ToolbarDropDownMenu();
    }

private:
    TMainForm& form_;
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
        // The history can have changed since the menu listed its captions, so the index is tested
        // against the present size; one that no longer fits is ignored.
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
    // Paints into a bitmap of its own and copies the used part from there. False comes back when
    // the file does not load or the page does not paint, and the preview is then untouched.
    layout::TDocPreviewer previewer;
    if (!previewer.Load(path))
        return false;
    const COLORREF page = commands::CommandBarEnvironment().AutomaticColor(704);
    TBitmap full;
    full.SetPixelFormat(pf24bit);
    // As high as the screen, so that there is room for rows which are trimmed later; the lower
    // limit of 1 keeps the bitmap from having no height. The page colour goes on first because
    // TrimUniformBorder is given that colour to tell the border from the used part.
    full.SetSize(preview.GetWidth(), std::max(1, GetSystemMetrics(SM_CYSCREEN)));
    full.GetCanvas()->Brush()->SetColor(static_cast<TColor>(page));
    full.GetCanvas()->FillRect({0, 0, full.GetWidth(), full.GetHeight()});
    if (!previewer.PaintFirstPage(full, true))
        return false;
    RECT used = TrimUniformBorder(&full, page);
    used.left = 0;
    // At most as many rows as fit below the 6-pixel gap: a preview 100 pixels high takes up to 94.
    // When there is nothing to copy, the preview stays as it is and the result is still true.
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
        MainForm->Band->VisibleSet = MainForm->WantedToolbars();
        MainForm->Band->Arrange(false);
        // The bars were filled again: every one repaints, also when nothing else asks for it.
        for (commands::TCommandBar* bar : MainForm->Band->Bars)
            if (bar->HasWindow())
                InvalidateRect(bar->Handle(), nullptr, TRUE);
        if (MainForm->Band->HasWindow())
            InvalidateRect(MainForm->Band->Handle(), nullptr, TRUE);
        MainForm->InvalidateUI();
    }
    void BeginCustomizing() override {
        if (!MainForm)
            return;
        // The tool windows go first; then the state is remembered before it is overwritten, and
        // EndCustomizing gives it back. The calls have to come in pairs: a second Begin would
        // remember wsMaximized.
        MainForm->HideToolWindows();
        savedState_ = MainForm->WindowState();
        MainForm->SetWindowState(wsMaximized);
    }
    void EndCustomizing() override {
        if (MainForm)
            MainForm->SetWindowState(savedState_);
    }

private:
    TWindowState savedState_ = wsNormal;
};
MainCustomizeToolbarsHost customizeToolbarsHost;

// What the hot-key manager asks of the main window.
FormatPaletteKeyHooks& PaletteKeyHooks() {
    // A function-local static is made on first use, so the hooks can be set before or after the
    // main window exists. Until SetFormatPaletteKeyHooks has run the function objects are empty,
    // and each caller here tests the one it needs before the call.
    static FormatPaletteKeyHooks hooks;
    return hooks;
}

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
    // Alt+X uses the same entry as typed codes: the text "X" in place of digits asks for the
    // conversion at the cursor. A document without a window ignores both.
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

// Organize Favorites adds documents picked in the document open dialog through the
// add-to-favourites command; removals rebuild the favourites menu.
void InstallFavoritesHooks() {
    TFavoritesHooks& hooks = FavoritesHooks();
    // The hooks hold no reference to the window; they read the MainForm pointer when they run. The
    // window's destructor empties the whole record.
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
        // The command receives the address of this local, so the value is valid for the length of
        // the call and must not be kept.
        commands::FavouriteValue value{path, subfolder};
        commands::CommandManager().ExecuteCommandWithParam(200600, &value);
    };
    hooks.favoritesChanged = [] {
        // Raises a mark and does not rebuild at once: UpdateFavouritesMenu is called when a menu
        // of the bar is opened, and the list is brought up to date then.
        commands::CommandManager().flags |= commands::CommandFlag::RebuildFavourites;
        if (MainForm)
            MainForm->InvalidateUI();
    };
}

BackgroundSpelling& BackgroundSpellingHooks();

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
    // The number of the toolbar a component belongs to, or -1 when it is no command bar or is a
    // palette. A bar with an OwnerBar answers with the owner's number; BuildCommandBars stores the
    // toolbar's index in the Tag of the bars it makes.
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
        // The text is measured in the default interface font on the screen's device context. The
        // earlier font is selected back before the context is released, since a shared context
        // must not go back with a foreign object selected into it.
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
        // 6 is IDYES; another answer, closing the box included, counts as no.
        return ::ShowOptionalMessage(text, 3, index) == 6;
    }
    // A document window's caption: its file name, marked when it was opened as a copy,
    // read-only or restored from a safe copy.
    std::u16string DocumentCaption(model::TDoc& document) const override {
        const std::u16string name = commands::MenuHost::DocumentCaption(document);
        // The first state that applies gives the mark: a copy that is also read-only shows "
        // (copy)" alone.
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
        // rcNormalPosition is the restored rectangle also while the window is maximised, so state
        // and rectangle can be saved apart. The state is 2 for maximised and 0 for the rest, which
        // means that a minimised window is remembered as a normal one.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!GetWindowPlacement(form_.Handle(), &placement))
            return false;
        state = form_.WindowState() == wsMaximized ? 2 : 0;
        normal = placement.rcNormalPosition;
        return true;
    }
    void SetMainWindowPlacement(int state, const RECT& normal) override {
        // An empty or reversed rectangle is ignored and the present bounds stay. The state is not
        // applied here but left in PendingState, where 2 means maximised and other values mean
        // normal.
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

BackgroundSpelling& BackgroundSpellingHooks() {
    static BackgroundSpelling hooks;
    return hooks;
}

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
    // Housekeeping sets both flags when the drive of a portable copy has gone; the document
    // windows then close without offering to save.
    bool ClosingWithoutQuestions() override { return DriveBeingRemoved && DriveRemoved; }
    bool FullScreen() override { return form_.FullScreen(); }
    void DocumentWindowActivated(model::TDoc& document) override { form_.InvalidateUI(); }
    void PlayEventSound(int event) override { ::PlayEventSound(event); }
    bool EnterSelectsOccurrences() override {
        return (Options().EditFlags & option_bits::kEditEnterSelectsInstances) != 0;
    }
    // The rulers and scroll bars of the document's mode (normal views or print preview), what
    // full-screen mode keeps of them, and the spotlight's setting "Hide the text cursor".
    docwindow::DocViewOptions ViewOptions(const model::TDoc& document) override {
        docwindow::DocViewOptions options;
        const TOptionsHolder& holder = GetOptionsHolder();
        // The record is chosen by this document's own mode and not by the active document's, since
        // windows in print preview and in a normal view can be open at the same time.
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
        // cbSize has to be filled in before Windows accepts the structure. It is passed along when
        // there is a rectangle to keep clear; otherwise the menu gets null and is free to open
        // anywhere near the point.
        TPMPARAMS params{};
        params.cbSize = sizeof(params);
        if (avoid)
            params.rcExclude = *avoid;
        commands::CommandManager().ShowMergedPopupMenu(x, y, menus, avoid ? &params : nullptr);
    }
    bool LoadMenuResource(TMenu* menu, const std::string& name) override {
        return commands::LoadMenuFromResource(menu, name);
    }
    void PrepareMenu(TMenu* menu) override { commands::CommandManager().PrepareMenu(menu); }
    void UpdateMenu(TMenu* menu) override { commands::CommandManager().UpdateMenu(menu); }
    void CopyMenuItems(TMenuItem* target, TPopupMenu* source) override {
        // The source's own OnPopup runs first, because it brings the items up to date; for menus
        // from GetPopupMenu it calls UpdateMenu. Copying without it would take over the states
        // from the last time the menu was opened.
        if (source->OnPopup)
            source->OnPopup(source);
        for (int i = 0; i < source->Items()->GetCount(); ++i)
            commands::TCommandManager::CopyMenuItem(target, source->Items()->GetItem(i));
    }
    void TrackPopupMenu(TPopupMenu& menu, int x, int y, const RECT* avoid) override {
        TPMPARAMS params{};
        params.cbSize = sizeof(params);
        if (avoid)
            params.rcExclude = *avoid;
        commands::MenuServices().TrackPopupMenu(menu.Handle(), TPM_VERTICAL | TPM_RIGHTBUTTON, x, y, PopupListWindow(),
                                                avoid ? &params : nullptr);
    }
    bool CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& word) override {
        return commands::Proofing().CheckWordAtCaret(document, word);
    }
    void AddToUserDictionary(int dictionary, const std::u16string& word) override {
        commands::Proofing().AddToUserDictionary(dictionary, word);
    }
    void EditUserDictionary(int dictionary, const std::u16string&) override {
        commands::Proofing().EditUserDictionary(dictionary);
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
        // The manager is lent the dragged object for the length of the questions, so that its
        // format tests answer for the drag. The object is taken away at the end also when Open
        // fails, as later clipboard work would otherwise meet a drag that is over.
        TClipboardManager& clipboard = ClipboardManager();
        clipboard.SetDropData(data);
        if (clipboard.Open(0)) {
            // Files are reported on their own: an object that carries CF_HDROP is not called
            // pasteable, even when CanPaste agrees.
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
        // Asks the object for its file list directly. GetData hands over the medium, so it is
        // released here, after the dispatcher has read the handle; on the early return nothing was
        // obtained and nothing is released.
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
    void MuteSounds(bool mute) override {
        if (mute)
            muted_ = std::make_unique<MutedSounds>();
        else
            muted_.reset();
    }
    bool Overtype() override { return form_.Overwrite; }
    bool TypingSoundsOn() override { return ::SoundManager && ::SoundManager->KeystrokeSoundsEnabled(); }
    void CharacterTyped(model::TDoc& document, char16_t code, bool autoCorrected) override {
        (void)code, (void)autoCorrected;
        if (BackgroundSpellingHooks().characterTyped)
            BackgroundSpellingHooks().characterTyped(document);
        GetTypingPopups().CharacterTyped(document);
    }
    void HideWordCompletion() override { GetTypingPopups().Hide(); }
    void PrepareForCommand() override { GetTypingPopups().Hide(); }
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
        // Sends a zoom command with the clicked point in two forms: as client coordinates and as a
        // place in the document, which adds the scroll offset. With scroll.y 500, a click at y 120
        // gives 120 and 620, so the command can bring that place back under the pointer after the
        // zoom.
        commands::RelativeZoomValue value;
        value.larger = zoomIn ? 1 : 0;
        value.anchor[0] = client.x;
        value.anchor[1] = client.y;
        value.anchor[2] = document.scroll.x + client.x;
        value.anchor[3] = document.scroll.y + client.y;
        // Ctrl is tested first, so with Ctrl and Shift both held the step is 10.
        value.step = (keys & MK_CONTROL) ? 10 : (keys & MK_SHIFT) ? 100 : 25;
        ::PlayEventSound(zoomIn ? kZoomInSound : kZoomOutSound);
        commands::TCommandManager& manager = commands::CommandManager();
        // The clicked document is made the command's target even when another one is active. The
        // local Pop takes it off again on leaving, also by an exception; a target left behind
        // would misdirect the commands that follow.
        manager.PushCommandTargetDoc(&document);
        struct Pop {
            commands::TCommandManager& manager;
            ~Pop() { manager.PopCommandTargetDoc(); }
        } pop{manager};
        manager.ExecuteCommandWithParam(kRelativeZoomCommand, &value);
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
    static constexpr int kOpenWebAddressCommand = 202500;
    static constexpr int kPasteCommand = 3360, kInsertClipCommand = 5200;
    static constexpr int kRelativeZoomCommand = 206200, kZoomInSound = 10120, kZoomOutSound = 10100;
    // Dropped text stays selected, as text dragged within a document does.
    bool RunOnDrop(IDataObject* data, int command) {
        TClipboardManager& clipboard = ClipboardManager();
        clipboard.SetDropData(data);
        std::uint32_t& flags = commands::CommandManager().flags;
        // `flags` is a reference to the manager's own flags. Just the PasteRunning bit is
        // remembered and put back, so the other bits keep what the command did to them, and an
        // outer paste that had set the bit finds it still set.
        const std::uint32_t saved = flags & commands::CommandFlag::PasteRunning;
        if (command == kPasteCommand)
            flags |= commands::CommandFlag::PasteRunning;
        commands::CommandManager().ExecuteCommand(command);
        flags = (flags & ~commands::CommandFlag::PasteRunning) | saved;
        clipboard.SetDropData(nullptr);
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

// Null until SetControlBoardsUpdater installs it. UpdateUI calls it after the toolbar band and the
// document bar have been brought up to date.
void (*controlBoardsUpdater)(TWinControl& mainWindow) = nullptr;

// Compares pointers and never follows `document`, so it can be asked about a document that may
// have been closed and freed. Callers use it on pointers kept across steps that can close
// documents.
bool Listed(const std::vector<model::TDoc*>& documents, model::TDoc* document) {
    return std::find(documents.begin(), documents.end(), document) != documents.end();
}

}  // namespace

// Builds the window in a fixed order: child controls, then the hosts and ports, their
// installation, the application hooks, and after these the window itself with its timers. Creating
// the window already sends messages to ControlProc, and by then the hosts stand. The global
// pointer comes first because code called from here on may ask for it.
TMainForm::TMainForm() : TCommandForm(nullptr) {
    MainForm = this;
    Caption = App && !App->Title.empty() ? App->Title : kProgramTitle;
    SetFormStyle(fsMDIForm);
    SetBorderStyle(bsSizeable);
    SetBounds(40, 40, 1000, 720);
    // The band and the bars are created with this form as their owner, which frees them with its
    // other components; they are not deleted by hand.
    Band = new commands::TCommandBarBand(this);
    Band->SetParent(this);
    Band->SetAlign(alTop);
    StatusBar = new TStatusBar(this);
    StatusBar->SetParent(this);
    docBarHost_ = std::make_unique<MainDocBarHost>(*this);
    DocumentBar = new TDocBar(this);
    DocumentBar->SetHost(docBarHost_.get());
    // The bar has been given a new size: the rows and the list width go into the options. -1
    // matches no position, so UpdateDocumentBar places the bar again instead of taking it for
    // already placed.
    DocumentBar->OnResized = [this](int rows, int listWidth) {
        Options().DocBar[2] = static_cast<std::uint8_t>(rows);
        Options().DocBarWidth = listWidth;
        docBarPlacedPosition_ = -1;
        UpdateDocumentBar();
    };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    shellPort_ = std::make_unique<MainShellPort>(*this);
    barPort_ = std::make_unique<MainBarPort>(*this);
    hotKeyHost_ = std::make_unique<MainHotKeyHost>(*this);
    menuHost_ = std::make_unique<MainMenuHost>(*this);
    optionsHost_ = std::make_unique<MainOptionsHost>(*this);
    docWindowServices_ = std::make_unique<MainDocWindowServices>(*this);
    docwindow::SetDocWindowServices(docWindowServices_.get());
    GetOptionsHolder().SetHost(optionsHost_.get());
    commands::InstallMenuHost(menuHost_.get());
    commands::InstallShellPort(shellPort_.get());
    commands::InstallHotKeyHost(hotKeyHost_.get());
    commands::SetCommandBarEnvironment(barPort_.get());
    commands::InstallToolbarMenuHost(&toolbarMenuHost);
    InstallFavoritesHooks();
    commands::InstallCustomizeToolbarsHost(&customizeToolbarsHost);
    if (App) {
        App->IdleHandler = [this] { IdleWork(); };
        App->ExceptionHandler = [this](TObject*, std::exception_ptr error) { HandleException(error); };
    }
    EnsureWindow();
    // The AutoSave interval is counted from now, so the first pass comes a full interval after the
    // start and not at the first housekeeping tick.
    lastSafeCopyPass_ = GetTickCount64();
    // Pairs of timer number and interval in milliseconds; the numbers are the cases of TimerTick.
    // Timer 1 lays out documents in the background every 100 ms, timer 2 sorts fonts every 15 s.
    // Timer 13 is not in the list because StartDragHoverTimer starts it on demand.
    for (auto [id, interval] : {std::pair<UINT_PTR, UINT>{1, 100}, {2, 15000}, {9, 10}, {10, 300}, {11, 1}, {12, 150}, {100, 100}})
        StartTimer(id, interval);
    // Clipboard changes reach the window as change notices.
    joiningChain_ = true;
    // SetClipboardViewer sends WM_DRAWCLIPBOARD to the new viewer at once. joiningChain_ marks
    // that notice, so ControlProc does not take it for a change of the clipboard.
    nextViewer_ = SetClipboardViewer(Handle());
    // Should the call name this very window as the next one, the link is dropped: forwarding
    // notices to ourselves would never end.
    if (nextViewer_ == Handle())
        nextViewer_ = nullptr;
    joiningChain_ = false;
    if (App)
        App->MessageHandler = [this](MSG& msg, bool&) {
            // Keys and mouse messages set the time QuietTime counts from, which idle and
            // background work wait on. The handler's bool is left alone, so no message is marked
            // as handled here.
            if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
                lastInput_ = GetTickCount64();
            FloatingWindowsMessage(msg);
        };
    // Dropped files open as documents when the editing options allow it.
    if (Options().EditFlags & 0x1)
        DragAcceptFiles(Handle(), TRUE);
}

// What the Format Brush carries.
struct TMainForm::BrushStore {
    // Both formats start as all-mixed and `loaded` as false; BrushFormats gives nothing out and
    // leaves its arguments alone until SetBrushFormats has stored a pair.
    model::CharFormat chars = model::AllMixedCharFormat();
    model::ParFormat paragraph = model::AllMixedParFormat();
    bool loaded = false;
};

bool TMainForm::BrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const {
    if (!brush_ || !brush_->loaded)
        return false;
    chars = brush_->chars;
    paragraph = brush_->paragraph;
    return true;
}

void TMainForm::SetBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) {
    if (!brush_)
        brush_ = std::make_unique<BrushStore>();
    brush_->chars = chars;
    brush_->paragraph = paragraph;
    brush_->loaded = true;
    commands::Panels().RepaintFormatPalette();
    InvalidateUI();
}

void TMainForm::SetMouseTool(int tool) {
    if (tool < 0 || tool > 6)
        tool = 0;
    // The palette frames the brush's item only while the brush is on.
    if ((mouseTool_ == 2) != (tool == 2))
        commands::Panels().RepaintFormatPalette();
    mouseTool_ = tool;
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    TOptionsHolder& holder = GetOptionsHolder();
    // The tool is kept in byte 4 of the record for the active document's mode, so normal views and
    // print preview each remember their own tool.
    holder.ViewControlsFor(active && active->printPreview)[4] = static_cast<std::uint8_t>(tool);
    // The pointer over the active document, unless the mouse is captured, takes the new shape.
    docwindow::TDocForm* window = active ? docwindow::DocFormOf(*active) : nullptr;
    // The window takes a new pointer shape when the mouse moves, so a move to the present place is
    // sent to it. This is done when the pointer is over that window and this program holds no
    // capture, since a drag would take it for a real move. WindowFromPoint wants screen
    // coordinates and WM_MOUSEMOVE client ones, hence the conversion in between.
    POINT cursor{};
    if (window && window->HasWindow() && !GetCapture() && GetCursorPos(&cursor) &&
        WindowFromPoint(cursor) == window->Handle()) {
        ScreenToClient(window->Handle(), &cursor);
        SendMessageW(window->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y));
    }
    InvalidateUI();
}

// Takes back what the constructor handed out: the application hooks, the place in the clipboard
// chain, and the hosts and ports. These lead into this object's members, which are destroyed after
// this body, so a pointer left installed would dangle.
TMainForm::~TMainForm() {
    if (HasWindow())
        for (UINT_PTR id : {1, 2, 9, 10, 12, 13, 100})
            StopTimer(id);
    // The idle and message hooks are this window's: they go with it.
    if (App) {
        App->IdleHandler = nullptr;
        App->MessageHandler = nullptr;
        App->ExceptionHandler = nullptr;
    }
    // Links the viewer before us to the one after us. A window that disappeared without this would
    // break the chain, and the viewers behind it would hear of no more changes.
    if (HasWindow())
        ChangeClipboardChain(Handle(), nextViewer_);
    // The bar goes with the form's components, after this window's members.
    if (DocumentBar)
        DocumentBar->SetHost(nullptr);
    commands::SetCommandBarEnvironment(nullptr);
    commands::InstallToolbarMenuHost(nullptr);
    commands::FreeToolbarDropDownMenu();
    commands::FreeToolbarGalleries();
    commands::FreeCustomizeToolbars();
    commands::InstallCustomizeToolbarsHost(nullptr);
    commands::InstallHotKeyHost(nullptr);
    commands::InstallMenuHost(nullptr);
    GetOptionsHolder().SetHost(nullptr);
    docwindow::SetDocWindowServices(nullptr);
    commands::InstallShellPort(nullptr);
    FavoritesHooks() = {};
    // Cleared when this window is the dispatcher's host; a host set by someone else stays.
    if (DocDispatcherExists() && &DocDispatcher().Host() == this)
        DocDispatcher().SetHost(nullptr);
    // The bars belong to the band; the band and the status bar to the form.
    Bars.clear();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::InstallClipboardCollector() {
    // The collector belongs to this window and its hooks capture it, so it ends with the window at
    // the latest; ReleaseClipboardCollector ends it earlier. IdleWork drives its checks and
    // ControlProc reports the clipboard notices to it.
    collector_ = std::make_unique<TClipboardCollector>(ClipboardManager());
    collector_->hooks.mainWindowEnabled = [this] { return IsWindowEnabled(Handle()) != FALSE; };
    collector_->hooks.invalidateUI = [this] { InvalidateUI(); };
    collector_->hooks.rejoinViewerChain = [this] {
        // Leaves the chain before joining again, as a window should stand in it once. The steps
        // after that are those of the constructor, with the same mark for the notice that comes on
        // joining.
        ChangeClipboardChain(Handle(), nextViewer_);
        joiningChain_ = true;
        nextViewer_ = SetClipboardViewer(Handle());
        if (nextViewer_ == Handle())
            nextViewer_ = nullptr;
        joiningChain_ = false;
    };
}

void TMainForm::ReleaseClipboardCollector() { collector_.reset(); }

// Milliseconds since the last key or mouse message or clipboard change. Steps that would disturb
// typing compare it with a limit: 10 ms for the next misspelling, 50 ms for the clipboard check,
// 10 s for copies of large documents.
ULONGLONG TMainForm::QuietTime() const { return GetTickCount64() - lastInput_; }

bool TMainForm::RunningHotKeyCommand() const {
    // Two routes lead to a yes: a system-wide hot key whose command ControlProc is running now, or
    // the hot-key manager's own flag.
    return systemHotKeyCommand_ || (commands::HotKeyManagerExists() && (commands::HotKeyManager().flags & 0x2));
}

// Loads a pop-up menu by its resource name once and keeps it. A name without items is kept as
// null, so later requests return at once instead of loading again, and callers have to expect
// null. The form owns the menus; the map just points at them.
TPopupMenu* TMainForm::GetPopupMenu(const std::string& name) {
    auto found = popupMenus_.find(name);
    if (found != popupMenus_.end())
        return found->second;
    auto* menu = new TPopupMenu(this);
    commands::LoadMenuFromResource(menu, name);
    if (menu->Items()->GetCount() == 0) {
        delete menu;
        menu = nullptr;
    } else {
        commands::CommandManager().PrepareMenu(menu);
        menu->OnPopup = [menu](TObject*) { commands::CommandManager().UpdateMenu(menu); };
    }
    popupMenus_[name] = menu;
    return menu;
}

void TMainForm::BuildMenus() {
    MainMenu = new TMainMenu(this);
    commands::LoadMenuFromResource(MainMenu, "MAIN");
    commands::CommandManager().PrepareMenu(MainMenu);
    // Each menu of the bar brings its items' states up to date just before it opens, and the
    // favourites, recent documents and window lists when they went stale.
    for (int i = 0; i < MainMenu->Items()->GetCount(); ++i) {
        TMenuItem* item = MainMenu->Items()->GetItem(i);
        // Whichever menu is opened, the whole bar is updated: the states first, then the three
        // lists.
        item->OnClick = [this](TObject*) {
            commands::TCommandManager& manager = commands::CommandManager();
            manager.UpdateMenu(MainMenu);
            manager.UpdateFavouritesMenu(MainMenu);
            manager.UpdateRecentMenu(MainMenu);
            manager.UpdateWindowMenu(MainMenu);
        };
    }
    SetMenu(MainMenu);
}

void TMainForm::PrepareAllMenus() {
    if (MainMenu)
        commands::CommandManager().PrepareMenu(MainMenu);
    uiStale_ = true;
}

void TMainForm::BuildCommandBars() {
    using namespace commands;
    // The toolbar view of the settings: display state, style, position.
    ToolbarView& view = ToolbarSettings();
    // The bytes come from the settings and could be too large; min brings them down to the highest
    // known value, so a stored 200 becomes display state 2.
    view.displayState = std::min<int>(Options().Toolbars[0], 2);
    view.style = std::min<int>(Options().Toolbars[1], 1);
    view.position = std::min<int>(Options().Toolbars[2], 2);
    int height = 0;
    // The toolbar's number is at once its Tag, its place in Bars and its bit in VisibleSet.
    // UpdateDocumentBar finds the document bar's slot by that place, so the bars have to be pushed
    // in this order and without gaps. They start hidden until the band is laid out.
    for (int j = 0; j < kToolbarCount; ++j) {
        auto* bar = new TCommandBar(Band);
        bar->Tag = j;
        bar->HasOverflow = j != kHelpToolbar;
        // Toolbars from 10 up to the help toolbar come and go with the document; WantedToolbars
        // decides on the first ten and the help toolbar by the layout alone.
        bar->IsContextToolbar = j >= 10 && j < kHelpToolbar;
        bar->Customizable = j != kDocumentBarToolbar;
        bar->SetParent(Band);
        bar->SetVisible(false);
        Band->Bars.push_back(bar);
        Bars.push_back(bar);
        bar->Populate(GetToolbarCommands(j), 0, 0, j, GetToolbarRows(j), GetToolbarWidth(j));
        // The band is as high as its tallest bar plus 2: with a tallest bar of 52 pixels it gets
        // 54.
        height = std::max(height, bar->Height());
    }
    Band->SetBounds(0, 0, ClientWidth(), height + 2);
    ApplyToolbarView(false);
}

// Brings the band into line with the toolbar view. `refill` loads the images and fills the bars
// again; without it the bars are filled again when the band turns between horizontal and vertical.
// The options are written first, so the view is kept even while no bars exist yet.
void TMainForm::ApplyToolbarView(bool refill) {
    using namespace commands;
    const ToolbarView& view = ToolbarSettings();
    Options().Toolbars = {static_cast<std::uint8_t>(view.displayState), static_cast<std::uint8_t>(view.style),
                          static_cast<std::uint8_t>(view.position)};
    if (!Band || Bars.empty())
        return;
    const bool vertical = view.position != 0;
    if (refill) {
        const TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
        LoadToolbarImages(layout.CompactSpacing, layout.ButtonSize);
    }
    // Across the top each bar has its own width and rows; down a side every bar takes the
    // band's width and as many rows as its buttons need.
    const bool turned = vertical != bandVertical_;
    bandVertical_ = vertical;
    if (refill || turned) {
        const int sideWidth = GetVerticalBandWidth();
        int height = 0;
        for (TCommandBar* bar : Bars) {
            const int t = bar->ToolbarIndex();
            bar->Populate(GetToolbarCommands(t), 0, 0, t, vertical ? INT_MAX : GetToolbarRows(t),
                          vertical ? sideWidth : GetToolbarWidth(t));
            height = std::max(height, bar->Height());
        }
        // Alignment is switched off before the bounds are set, since an aligned control takes its
        // place from its parent. Below it is set anew for the new position, or left off for a band
        // that hides itself.
        Band->SetAlign(alNone);
        if (vertical)
            Band->SetBounds(0, 0, sideWidth, ClientHeight());
        else
            Band->SetBounds(0, 0, ClientWidth(), height + 2);
    }
    if (IsToolbarAutoHide()) {
        // Hidden automatically, the band takes no room: it floats along its edge when shown.
        Band->SetAlign(alNone);
        ShowAutoHiddenBand(false);
    } else {
        Band->SetAlign(!vertical ? alTop : view.position == 1 ? alLeft : alRight);
        Band->SetVisible(view.displayState == 1);
    }
    // No band has the length -1, so LayOutBand arranges the bars even when neither the set nor the
    // size has changed.
    bandLength_ = -1;
    LayOutBand();
    for (TCommandBar* bar : Bars)
        if (bar->HasWindow())
            InvalidateRect(bar->Handle(), nullptr, TRUE);
    if (Band->HasWindow())
        InvalidateRect(Band->Handle(), nullptr, TRUE);
    InvalidateUI();
}

std::uint32_t TMainForm::WantedToolbars() const {
    using namespace commands;
    const TToolbarSettings& settings = GetToolbarManager().ActiveSettings();
    // One bit for each toolbar number: toolbars 0, 1 and 3 give 1 + 2 + 8 = 11. LayOutBand
    // compares the result with the set the band shows now.
    std::uint32_t wanted = 0;
    for (int j = 0; j < 10; ++j)
        if (settings.IsToolbarEnabled(j))
            wanted |= 1u << j;
    if (settings.IsToolbarEnabled(kHelpToolbar))
        wanted |= 1u << kHelpToolbar;
    // The context toolbars follow the active document; while the toolbars are customised they
    // are all shown when the layout asks for that, to be edited, and else none.
    const bool customizing = CustomizeToolbarsOpen();
    const std::uint32_t context =
        customizing ? (settings.ShowContextToolbarsWhileCustomizing ? kContextToolbarMask : 0u) : contextToolbars_;
    for (int j = kFirstContextToolbar; j <= kLastContextToolbar; ++j)
        if ((context & (1u << j)) && settings.IsToolbarEnabled(j))
            wanted |= 1u << j;
    // The document bar embedded in the band has its own slot there.
    if (Options().DocBar[1] == kDocBarEmbedded && DocumentBarWanted())
        wanted |= 1u << kDocumentBarToolbar;
    return wanted;
}

bool TMainForm::IsToolbarAutoHide() const {
    // Shown toolbars hide automatically in full-screen mode unless the settings keep them.
    const int shown = commands::ToolbarSettings().displayState;
    return !commands::CustomizeMode && (shown == 2 || (shown == 1 && !ElementShown(full_screen::kToolbars)));
}

// Answers true when the self-hiding band should be away. A shown band stays while it is busy or
// the pointer is within 10 pixels of it; a hidden one comes when the pointer reaches its edge of
// the window. The order counts: the busy test stands before the tests of the program's state, so a
// band in use is not pulled away when the window loses activity.
bool TMainForm::ShouldHideToolbarBand() const {
    if (!Band || commands::CustomizeMode)
        return false;
    if (Band->Visible && !Band->IsIdle())
        return false;
    if (StartingUp || !App || !App->Active || !HasWindow() || !IsWindowEnabled(Handle()))
        return true;
    // While the user selects or drags something in the active document the band stays away, as it
    // would otherwise come up under the pointer at the window's edge.
    if (model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr)
        if (docwindow::TDocForm* window = docwindow::DocFormOf(*active))
            if (window->HasFlag(docwindow::DocFlag::MouseSelecting | docwindow::DocFlag::DraggingText |
                                docwindow::DocFlag::DraggingTable | docwindow::DocFlag::ResizingPicture))
                return true;
    POINT pointer{};
    if (!GetCursorPos(&pointer))
        return true;
    ScreenToClient(Handle(), &pointer);
    if (Band->Visible) {
        // A shown band stays while the pointer is near it.
        const RECT near{Band->Left() - 10, Band->Top() - 10, Band->Left() + Band->Width() + 10,
                        Band->Top() + Band->Height() + 10};
        if (PtInRect(&near, pointer))
            return false;
    }
    const int position = commands::ToolbarSettings().position;
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int width = ClientWidth(), height = ClientHeight();
    // The edge where the toolbars stand, a few pixels into the window: from beyond the screen's
    // edge, as the pointer stops there.
    if (position == 0)
        return !(pointer.y <= 3 && pointer.x >= -10 && pointer.x <= width + 10);
    // Down a side the pointer has to be within the window's height. Places beyond the edge count
    // too, as there is no lower limit for the left side and no upper one for the right. With a
    // width of 1000 and a frame of 4, the right band comes from x 993 on.
    const bool alongSide = pointer.y >= 0 && pointer.y <= height;
    if (position == 1)
        return !(alongSide && pointer.x <= frame + 3);
    return !(alongSide && pointer.x >= width - frame - 3);
}

void TMainForm::ShowAutoHiddenBand(bool show) {
    if (!Band || Band->Visible == show)
        return;
    if (show) {
        const int position = commands::ToolbarSettings().position;
        const int sideWidth = commands::GetVerticalBandWidth();
        if (position == 0)
            Band->SetBounds(0, 0, ClientWidth(), Band->Height());
        else
            Band->SetBounds(position == 2 ? ClientWidth() - sideWidth : 0, 0, sideWidth, ClientHeight());
        // Layout and button states are brought up to date while the band is still hidden, so it
        // appears finished. HWND_TOP then puts it over the documents, which do not make room for
        // it, and SWP_NOACTIVATE leaves the activation where it is.
        LayOutBand();
        Band->UpdateStates();
        Band->SetVisible(true);
        if (Band->HasWindow())
            SetWindowPos(Band->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        Band->SetVisible(false);
    }
}

void TMainForm::RevealHiddenBand() {
    if (IsToolbarAutoHide())
        ShowAutoHiddenBand(true);
}

void TMainForm::LayOutBand() {
    if (!Band || Bars.empty())
        return;
    // Runs at each refresh and after the window has moved or changed its size, so the arranging
    // below is done when the wanted set or the band's size differs from the last time and skipped
    // otherwise.
    const std::uint32_t wanted = WantedToolbars();
    // Down a side the band's length is the height its alignment gives it.
    const int length = bandVertical_ ? Band->Height() : ClientWidth();
    if (wanted != Band->VisibleSet || length != bandLength_ || (!bandVertical_ && Band->Width() != ClientWidth())) {
        // The last context toolbar that comes up is scrolled into view to be noticed.
        const std::uint32_t arriving = wanted & ~Band->VisibleSet & commands::kContextToolbarMask;
        // `arriving` holds the context toolbars that are wanted now and were not shown before; 31
        // minus the leading zeros is the highest of them. If bits 10 and 12 arrive, the value is
        // 0x1400 with 19 leading zeros, and toolbar 12 is brought into view. Zero is tested first,
        // since it has no highest bit.
        if (arriving && !commands::CustomizeToolbarsOpen())
            Band->BringIntoView = 31 - std::countl_zero(arriving);
        Band->VisibleSet = wanted;
        bandLength_ = length;
        if (!bandVertical_)
            Band->SetBounds(0, 0, ClientWidth(), Band->Height());
        Band->Arrange(false);
    }
}

// Counts characters and words in the background, at most one slice per call, so that long
// documents do not hold up the idle work. The results gather in counting_, from which UpdateUI
// adds up what the status bar shows. Without an active document they are thrown away.
void TMainForm::CountForStatusBar(model::TDoc* active, ULONGLONG now) {
    if (!active) {
        counting_.clear();
        return;
    }
    // Rounds of documents no longer open are dropped.
    const std::vector<model::TDoc*> open = DocDispatcher().Documents();
    // Entries are keyed by the document's serial number and not by its address, because a new
    // document may be given the address of a closed one and would then inherit its counts.
    std::erase_if(counting_, [&](const auto& entry) {
        return std::none_of(open.begin(), open.end(),
                            [&](model::TDoc* document) { return document->serialNumber == entry.first; });
    });
    // The three panes that show counts, bits 7 to 9 (mask 0x380). With none of them chosen, or the
    // status bar hidden, no time is spent on counting.
    constexpr std::uint32_t kCountPanels = (1u << 7) | (1u << 8) | (1u << 9);
    if (!StatusBar || !StatusBar->Visible || !(StatusBar->EnabledPanels & kCountPanels))
        return;
    if (now - lastCountingSlice_ < kCountingGapMs)
        return;
    // The active document first, then the others selected on the document bar; the first
    // whose round is not done gets the slice.
    std::vector<model::TDoc*> counted{active};
    for (model::TDoc* document : CountedSelection())
        if (document != active)
            counted.push_back(document);
    for (model::TDoc* document : counted) {
        // The index operator makes an empty entry for a document seen for the first time. A
        // negative cursor means that no round is under way, and a key equal to the document's
        // present one that the result still fits; then the next document gets its turn. Otherwise
        // this one gets the slice, and the call ends.
        TCountingState& state = counting_[document->serialNumber];
        if (state.cursor < 0 && state.stateKey == CountingStateKey(*document))
            continue;
        lastCountingSlice_ = now;
        if (CountingSlice(*document, state, [] { return static_cast<std::uint64_t>(GetTickCount64()); },
                          kCountingSliceMs))
            uiStale_ = true;
        return;
    }
}

// The documents selected on the document bar that are still open, when there are two or more of
// them. The number is tested twice: of three selected documents two may have been closed, and the
// one left over is no selection.
std::vector<model::TDoc*> TMainForm::CountedSelection() const {
    if (!DocDispatcherExists() || DocDispatcher().selectedDocuments.size() < 2)
        return {};
    const std::vector<model::TDoc*> open = DocDispatcher().Documents();
    std::vector<model::TDoc*> selected;
    for (model::TDoc* document : DocDispatcher().selectedDocuments)
        if (Listed(open, document))
            selected.push_back(document);
    return selected.size() >= 2 ? selected : std::vector<model::TDoc*>{};
}
void SetControlBoardsUpdater(void (*update)(TWinControl& mainWindow)) { controlBoardsUpdater = update; }
void SetFormatPaletteKeyHooks(const FormatPaletteKeyHooks& hooks) { PaletteKeyHooks() = hooks; }

namespace {
void (*toolWindowsUpdater)() = nullptr;
// A function-local static, so hiders can be added from start-up code, whatever the order in which
// the files are initialised.
std::vector<void (*)()>& ToolWindowHiders() {
    static std::vector<void (*)()> hiders;
    return hiders;
}
}  // namespace

void SetToolWindowsUpdater(void (*update)()) { toolWindowsUpdater = update; }

namespace {
ShellDialogRoutines& DialogRoutines() {
    static ShellDialogRoutines routines;
    return routines;
}
}  // namespace

void SetShellDialogRoutines(const ShellDialogRoutines& routines) { DialogRoutines() = routines; }
const ShellDialogRoutines& GetShellDialogRoutines() { return DialogRoutines(); }

void AddToolWindowHider(void (*hide)()) {
    // A null or already known function is not added, so hiding calls each hider once, however
    // often it was registered.
    if (hide && std::find(ToolWindowHiders().begin(), ToolWindowHiders().end(), hide) == ToolWindowHiders().end())
        ToolWindowHiders().push_back(hide);
}

void RemoveToolWindowHider(void (*hide)()) { std::erase(ToolWindowHiders(), hide); }

void TMainForm::HideToolWindows() {
    // A copy: a hider may add or remove hiders.
    const std::vector<void (*)()> hiders = ToolWindowHiders();
    for (void (*hide)() : hiders)
        hide();
}

// Refreshes title, toolbars, document bar, boards, tool windows and status bar in one go.
// updating_ stops a call that comes from within a refresh, and nothing is refreshed while
// HandleException works. The stale mark is cleared before the work, so a mark set on the way
// survives and the next idle pass refreshes once more.
void TMainForm::UpdateUI() {
    if (updating_ || handlingException_)
        return;
    updating_ = true;
    uiStale_ = false;
    ++updateCount_;
    try {
        RefreshTitle();
        // The cached command states go before the bars read them; the buttons would otherwise show
        // the states of the last refresh.
        commands::CommandManager().InvalidateStateCache();
        model::TDoc* target = DocDispatcherExists() ? ActiveDocument() : nullptr;
        contextToolbars_ = 0;
        if (target && Listed(DocDispatcher().Documents(), target)) {
            // The context toolbars are worked out with the active document as the command target.
            // The inner try makes sure that the target is popped again: an exception leaves
            // contextToolbars_ at 0 and goes no further.
            commands::CommandManager().PushCommandTargetDoc(target);
            try {
                contextToolbars_ = commands::ContextToolbarsOf(*target);
            } catch (...) {
            }
            commands::CommandManager().PopCommandTargetDoc();
        }
        // Comes after contextToolbars_ has been set, since WantedToolbars reads it. The button
        // states follow the layout, so bars that have just come up are covered too.
        LayOutBand();
        if (Band)
            Band->UpdateStates();
        UpdateDocumentBar();
        if (controlBoardsUpdater)
            controlBoardsUpdater(*this);
        if (toolWindowsUpdater)
            toolWindowsUpdater();
        if (StatusBar) {
            model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
            // The active document's counts, or the sums over the documents selected on the
            // document bar while the active one has no selection.
            std::vector<model::TDoc*> counted;
            if (active)
                counted.push_back(active);
            StatusBar->SelectedDocuments.clear();
            if (active && !active->HasSelection()) {
                const std::vector<model::TDoc*> selected = CountedSelection();
                if (!selected.empty()) {
                    counted = selected;
                    StatusBar->SelectedDocuments = selected;
                }
            }
            // The sums hold when each counted document has a valid round. Documents with 1200 and
            // 300 words give 1500; while the second is still being counted, CountsValid is false
            // and the earlier Counts are left in place.
            TStatusCounts sums;
            bool valid = !counted.empty();
            for (model::TDoc* document : counted) {
                const auto round = counting_.find(document->serialNumber);
                valid = valid && round != counting_.end() && round->second.valid;
                if (valid) {
                    sums.charactersWithoutSpaces += round->second.totals.charactersWithoutSpaces;
                    sums.characters += round->second.totals.characters;
                    sums.words += round->second.totals.words;
                }
            }
            StatusBar->CountsValid = valid;
            if (valid)
                StatusBar->Counts = sums;
            // Shown as the active view's setting says, and in full-screen mode only when kept.
            const TOptionsHolder& holder = GetOptionsHolder();
            const bool statusBarWanted =
                holder.ViewControlsFor(active && active->printPreview)[3] != 0 &&
                ElementShown(full_screen::kStatusBar);
            if (StatusBar->Visible != statusBarWanted)
                StatusBar->SetVisible(statusBarWanted);
            // The panes the user chose in the Status Bar dialog.
            const auto panes = static_cast<std::uint32_t>(Options().SBarPanels3);
            // Compared before writing, as the refresh runs often and this repaint is needed just
            // after a change of the chosen panes.
            if (StatusBar->EnabledPanels != panes) {
                StatusBar->EnabledPanels = panes;
                StatusBar->Invalidate();
            }
            StatusBar->Refresh(active);
        }
    } catch (...) {
        // One faulty part of the interface must not stop the refresh.
    }
    // Reached also after an exception, because the handler above swallows it; a flag left set
    // would end the refreshing for good.
    updating_ = false;
}

// The work done when the program is idle, in small steps so that typing is not held up. It rests
// during start-up, closing and the handling of a failed document, and when this is not the
// application's main window. Documents can close on the way, through a command or a message box,
// so the list is fetched again towards the end.
void TMainForm::IdleWork() {
    if (StartingUp || Terminating() || handlingException_ || !App || App->MainWindowForm != this)
        return;
    commands::CustomizeToolbarsIdle();
    const std::vector<model::TDoc*> documents =
        DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    const ULONGLONG now = GetTickCount64();
    for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
        model::TDoc* document = *it;
        // Compared with a stamp that is moved after the loop; moved inside it, the first document
        // alone would get its step.
        if (now - lastHighlightStep_ >= 500)
            document->StepTemporaryHighlight();
        if (document->split.renderPending && document->split.on)
            document->RenderInactivePane();
    }
    if (now - lastHighlightStep_ >= 500)
        lastHighlightStep_ = now;
    // The clipboard check once the user has been quiet for 50 ms, and the viewer-chain watchdog.
    if (collector_ && ClipboardManagerExists()) {
        if (collector_->CheckRequested() && QuietTime() >= 50)
            collector_->RunCheck();
        collector_->Watch(now);
    }
    // The Vodedi Daru window the last session showed, then the document it had active.
    if (vodediDaruWindowRequested_) {
        // Cleared before the command runs, so a command that throws is not repeated in the next
        // idle pass.
        vodediDaruWindowRequested_ = false;
        commands::CommandManager().ExecuteCommand(6400);
        if (DocDispatcherExists() && !DocDispatcher().documentToActivate.empty()) {
            if (model::TDoc* document = DocDispatcher().FindDocument(DocDispatcher().documentToActivate, true))
                DocDispatcher().Activate(*document, true);
        }
        active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    }
    if (active && WritingTargetIdle(*active, now))
        uiStale_ = true;
    // The full-preview button of lists and galleries, unless the mouse is held by a drag.
    POINT cursor{};
    if (!GetCapture() && GetCursorPos(&cursor))
        HoverPreviewIdle(cursor);
    // "Show next misspelling" once the user has been quiet for 10 ms: the caret goes to the
    // next problem and its spelling menu opens. While the background check still runs without
    // a find the request stays and is tried again 10 ms later.
    if (nextMisspelling_ && active && App->Active && QuietTime() >= 10 && now - nextMisspellingTry_ >= 10) {
        nextMisspellingTry_ = now;
        if (JumpToNextSpellingProblem(*active) || active->backgroundSpellState != kBackgroundCheckRunning)
            nextMisspelling_ = false;
        uiStale_ = true;
    }
    if (uiStale_)
        UpdateUI();
    if (IsToolbarAutoHide()) {
        // The band changes when `hide` and Visible agree: shown but to be hidden, or hidden but to
        // be shown. In the two other cases it already is as wanted.
        const bool hide = ShouldHideToolbarBand();
        if (hide == Band->Visible)
            ShowAutoHiddenBand(!hide);
    }
    if (DocumentBar && DocumentBar->Visible)
        DocumentBar->CheckHover();
    TDeferredMessage message;
    if (!messageShown_ && TakeDeferredMessage(message)) {
        // A message box runs a message loop of its own, in which the idle work can come round
        // again. messageShown_ keeps a second box from opening over the first; a further message
        // is not taken until this one is done.
        messageShown_ = true;
        ShowDeferredMessage(message);
        messageShown_ = false;
    }
    PreloadOverusedWordsStep(QuietTime());
    // Timed repaints: of the active document, or of any while the active window is not
    // maximised; at most one per pass.
    docwindow::TDocForm* activeWindow = active ? docwindow::DocFormOf(*active) : nullptr;
    const bool maximised = activeWindow && activeWindow->WindowState() == wsMaximized;
    // Fetched anew and walked from the end; the first document that had a repaint due ends the
    // loop. With a maximised active window the others are covered, so they are not asked.
    const std::vector<model::TDoc*> open = DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it == active || !maximised) && (*it)->RunScheduledRepaint())
            break;
    if (active && Listed(DocDispatcher().Documents(), active))
        active->SearchWordOccurrences();
    // The status bar's counts, a slice at a time.
    CountForStatusBar(active && Listed(DocDispatcher().Documents(), active) ? active : nullptr, now);
}

void TMainForm::TimerTick(UINT_PTR id) {
    if (StartingUp || Terminating() || handlingException_)
        return;
    // A long search can let messages through while it runs; the timers leave the documents alone
    // until it is over.
    if (commands::CommandManager().flags & commands::CommandFlag::LongSearch)
        return;
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    switch (id) {
        case 1:
            if (!active)
                break;
            // The step is told how long the user has been quiet and whether the mouse is dragging
            // in the document, so it can hold back. A true answer marks the interface stale for
            // the next refresh.
            if (BackgroundLayoutStep(*active, QuietTime(), ActiveDocumentInMouseDrag()))
                uiStale_ = true;
            // Side by side, the other document of the pair is laid out as well.
            if (DocDispatcher().flags & DispatcherFlag::SideBySide)
                for (model::TDoc* side : {DocDispatcher().SideBySideFirst(), DocDispatcher().SideBySideSecond()})
                    if (side && side != active && BackgroundLayoutStep(*side, QuietTime(), false))
                        uiStale_ = true;
            // Print preview paints with the fixed default colours, the rest with the user's.
            TDocDispatcher::SelectPalette(active);
            break;
        case 9:
            // The background spelling pauses while a settings dialog is open; the blinking of the
            // writing target goes on.
            if (active && BackgroundSpellingHooks().timerTick && !ShowingSettingsDialog)
                BackgroundSpellingHooks().timerTick(*active);
            // A reached writing target blinks.
            if (active && StatusBar)
                StatusBar->StepTargetBlink(GetTickCount64());
            break;
        case 2:
            // The shared screen fonts most used come first; the rest are found last.
            if (model::FontManager)
                model::FontManager->SortSharedFonts();
            break;
        case 10:
            // The spellcheck icon's animation steps while automatic spellchecking is on.
            if (active && StatusBar && StatusBar->StepSpellAnimation())
                uiStale_ = true;
            break;
        case 11:
            // Middle-button scrolling of the active document (the platform's shortest interval).
            if (active)
                if (docwindow::TDocForm* form = docwindow::DocFormOf(*active))
                    form->WheelScrollStep();
            break;
        case 12:
            if (PeriodicCallback)
                PeriodicCallback();
            break;
        case 100:
            Housekeeping();
            break;
        case 13: {
            // Something has been held over a document's button for a second: its document.
            model::TDoc* document = dragHoverDocument_;
            // The pointer has been copied above because this call clears it; the call also stops
            // the timer, so it fires once per hover. The document may have been closed in that
            // second, so it is looked up before it is activated.
            StartDragHoverTimer(nullptr);
            if (document && DocDispatcherExists() && Listed(DocDispatcher().Documents(), document))
                DocDispatcher().Activate(*document, false);
            break;
        }
        default:
            break;
    }
}

void SetBackgroundSpelling(BackgroundSpelling hooks) { BackgroundSpellingHooks() = std::move(hooks); }
bool JumpToNextSpellingProblem(model::TDoc& active) {
    return BackgroundSpellingHooks().jumpToNextProblem && BackgroundSpellingHooks().jumpToNextProblem(active);
}
namespace {
TypingPopups*& InstalledTypingPopups() {
    static TypingPopups* popups = nullptr;
    return popups;
}
}  // namespace
void SetTypingPopups(TypingPopups* popups) { InstalledTypingPopups() = popups; }
TypingPopups& GetTypingPopups() {
    // An object of the base class serves while nothing is installed, so callers can use the result
    // without a null test. An installed object is not owned and has to be taken out with
    // SetTypingPopups(nullptr) before it goes.
    static TypingPopups none;
    return InstalledTypingPopups() ? *InstalledTypingPopups() : none;
}
// Called from Housekeeping at each tick. A document gets its backup when it was changed since the
// last one and its own interval has passed; backupTimes_ keeps the time for each document by its
// serial number.
void TMainForm::TimedBackups(ULONGLONG now) {
    if (!(Options().LoadSaveFlags & files::BackupOption::MakeBackups) || !DocDispatcherExists())
        return;
    // The interval in milliseconds: 10 minutes give 600000. The cast to 64 bits comes before the
    // multiplication, so a large number of minutes does not overflow an int.
    const ULONGLONG interval = static_cast<ULONGLONG>(files::MinutesBetweenBackups(Options().BackupMinDiff)) * 60000;
    const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
    // Documents no longer open are forgotten.
    std::erase_if(backupTimes_, [&](const auto& entry) {
        return std::none_of(documents.begin(), documents.end(),
                            [&](model::TDoc* document) { return document->serialNumber == entry.first; });
    });
    for (model::TDoc* document : documents) {
        // try_emplace adds the present time for a document seen for the first time and leaves a
        // known one alone. The interval thus starts when the document is first met, and a document
        // just opened is not backed up at once.
        const auto [slot, added] = backupTimes_.try_emplace(document->serialNumber, now);
        // Backups are named after the document's file: a document never saved has none.
        if (!document->Modified() || document->Switch(model::DocSwitch::VodediDaru) ||
            document->Switch(model::DocSwitch::NeverSaved) || document->fileName.empty())
            continue;
        editing::DocHistory& history = editing::HistoryOf(*document);
        // As long as the backup mark equals lastDone, nothing has been done since it was set and
        // there is nothing new to keep.
        if (history.backupMark == history.lastDone)
            continue;
        // Documents of 16384 paragraphs or more take time to write, so they wait until the user
        // has been quiet for 10 s. Their time is not moved, so they are tried again at the next
        // tick.
        if (document->ParagraphCount() >= 16384 && QuietTime() < 10000)
            continue;
        if (now - slot->second < interval)
            continue;
        try {
            // Two copies are asked for: first of the file on disk, if there is one, then of the
            // text as it stands now. The second is written to a temporary file with the document's
            // extension and moved into the backups, so the user's own file is not written.
            if (GetFileAttributesW(document->fileName.c_str()) != INVALID_FILE_ATTRIBUTES)
                files::MakeBackupCopy(document, u"", 0);
            std::u16string extension;
            const std::size_t dot = document->fileName.rfind(u'.');
            const std::size_t slash = document->fileName.rfind(u'/');
            if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
                extension = document->fileName.substr(dot);
            const std::u16string temporary = MakeTempFileName(extension);
            int result = files::SaveResult::Failed;
            try {
                result = files::SaveToFile(*document, temporary);
            } catch (...) {
            }
            // Moved forward before the result is looked at, so a failing save is not tried again
            // at the next tick but after a whole interval. After a failure the loop ends, and the
            // remaining documents get their turn at the next tick.
            slot->second = now;
            if (result != files::SaveResult::Ok) {
                DeleteFileW(temporary.c_str());
                break;  // tried again at the next interval
            }
            files::MakeBackupCopy(document, temporary, files::BackupFlag::Move | files::BackupFlag::Always);
            DeleteFileW(temporary.c_str());
            editing::MarkBackup(*document);
        } catch (...) {
            slot->second = now;
            break;
        }
    }
}

void TMainForm::Housekeeping() {
    // A portable copy whose drive went away (its folder is gone or no longer on the mount it
    // started from) closes at once, without questions: nothing can be saved there any more.
    if (IsPortableCopy() && !DriveBeingRemoved && !ProgramFolder().empty() && ++driveChecks_ % 10 == 1) {
        // The counter lets the check through on the 1st, 11th, 21st tick and so on, which at 100
        // ms a tick is about once a second. The first check notes the mount the folder is on;
        // later ones compare with it.
        const std::string folder = WideToUtf8(ProgramFolder());
        if (programMount_.empty())
            programMount_ = platform::MountPointOf(folder);
        if (GetFileAttributesW(ProgramFolder().c_str()) == INVALID_FILE_ATTRIBUTES ||
            platform::MountPointOf(folder) != programMount_) {
            // ClosingWithoutQuestions reads these flags, so the document windows do not ask. The
            // close is posted and not sent, which lets this timer tick end before the window goes.
            DriveBeingRemoved = DriveRemoved = true;
            PostMessageW(Handle(), WM_CLOSE, 0, 0);
            return;
        }
    }
    TimedBackups(GetTickCount64());
    // Safe copies every AutoSave minutes: of small documents at once, of large ones once the
    // user has been quiet for 10 s.
    const ULONGLONG now = GetTickCount64();
    const int minutes = Options().AutoSave;
    if (minutes > 0 && DocDispatcherExists() && now - lastSafeCopyPass_ >= static_cast<ULONGLONG>(minutes) * 60000) {
        // Noted before the copying, so the next pass counts from the start of this one: an
        // AutoSave of 5 means 300000 ms. A large document passed over because the user is busy
        // waits for that next pass.
        lastSafeCopyPass_ = now;
        const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
        for (model::TDoc* document : documents)
            if (document->ParagraphCount() < 16384 || QuietTime() >= 10000) {
                try {
                    files::SaveSafeCopy(*document);
                } catch (...) {
                    // A failed safe copy is tried again at the next pass.
                }
            }
    }
}

void TMainForm::StartDragHoverTimer(model::TDoc* document) {
    // Null ends the waiting. The timer is stopped before it is started, so moving on to another
    // button begins a new second.
    dragHoverDocument_ = document;
    if (!HasWindow())
        return;
    StopTimer(13);
    if (document)
        StartTimer(13, 1000);
}

void TMainForm::MarkDocumentBar(bool rebuild, bool showActive) {
    // A document opened, closed or activated: the window list of the menu bar follows.
    commands::CommandManager().flags |= commands::CommandFlag::RebuildWindowList;
    // The marks add up until UpdateDocumentBar takes them: a later call with false does not cancel
    // an earlier request.
    docBarRebuild_ = docBarRebuild_ || rebuild;
    docBarShowActive_ = docBarShowActive_ || showActive;
    uiStale_ = true;
}

void TMainForm::RemoveDocumentButton(model::TDoc& document) {
    if (dragHoverDocument_ == &document)
        StartDragHoverTimer(nullptr);
    if (DocumentBar)
        DocumentBar->RemoveDocument(&document);
}

bool TMainForm::DocumentBarWanted() const {
    const TOptions& o = Options();
    // A bar without documents is not shown. With one document it depends on bit 8 of ViewFlags:
    // when it is set, the bar waits for a second document, except while the toolbars are
    // customised.
    const int count = DocDispatcherExists() ? static_cast<int>(DocDispatcher().Documents().size()) : 0;
    const bool evenForOne = !(o.ViewFlags & (1u << 8));
    // Docked on its own it goes in full-screen mode unless the settings keep it; in the band it
    // comes and goes with the toolbars.
    const bool embedded = o.DocBar[1] == kDocBarEmbedded;
    return o.DocBar[0] && (evenForOne || count > 1 || commands::CustomizeMode) && count > 0 &&
           (embedded || ElementShown(full_screen::kDocumentBar));
}

// Brings the document bar into line with the options: whether it shows, where it stands and how
// its buttons look. The settings are compared with what the bar has now, so the call at each
// refresh costs little. docBarPlacedPosition_ remembers the last placing. The two marks from
// MarkDocumentBar are used up at the end; while the bar is not wanted they are kept for later.
void TMainForm::UpdateDocumentBar() {
    if (!DocumentBar)
        return;
    if (!DocumentBarWanted()) {
        if (DocumentBar->Visible)
            DocumentBar->SetVisible(false);
        return;
    }
    const TOptions& o = Options();
    TDocBar& bar = *DocumentBar;
    const int position = std::clamp<int>(o.DocBar[1], kDocBarEmbedded, kDocBarRight);
    const bool extensions = (o.ViewFlags >> 7) & 1, sorted = (o.ViewFlags >> 10) & 1, vertical = (o.ViewFlags >> 11) & 1;
    if (position != bar.Position || extensions != bar.ShowExtensions || sorted != bar.SortButtons ||
        vertical != bar.VerticalButtons || o.DocBar[2] != bar.Rows || o.DocBarWidth != bar.ListWidth) {
        // A changed setting can alter both the buttons and the place, so both are done again; -1
        // is no valid position.
        docBarRebuild_ = true;
        docBarPlacedPosition_ = -1;
    }
    bar.Position = position;
    bar.ShowExtensions = extensions;
    bar.SortButtons = sorted;
    bar.VerticalButtons = vertical;
    bar.Rows = std::clamp<int>(o.DocBar[2], 1, 5);
    bar.ListWidth = o.DocBarWidth;
    if (!bar.GetContextMenu())
        bar.SetContextMenu(GetPopupMenu("DOCBAR"));
    // The band's bar that makes room for the embedded document bar. Before BuildCommandBars has
    // run there is none, and an embedded bar is then docked at the top by the other branch.
    commands::TCommandBar* slot =
        Bars.size() > static_cast<std::size_t>(commands::kDocumentBarToolbar) ? Bars[commands::kDocumentBarToolbar] : nullptr;
    if (position == kDocBarEmbedded && slot) {
        // In the band's slot, 3 pixels inside it.
        if (docBarPlacedPosition_ != position) {
            docBarPlacedPosition_ = position;
            const bool wasDocked = bar.Parent() == this;
            bar.SetAlign(alNone);
            bar.SetParent(slot);
            // The documents' area takes back the room the docked bar had.
            if (wasDocked) {
                Rearrange();
                if (HasWindow())
                    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
        }
        // Done on each call, since the slot's size can change with the layout of the band. A slot
        // of 200 by 30 gives 194 by 24; the lower limit of 1 covers a slot too small for the
        // margins.
        bar.SetBounds(3, 3, std::max(1, slot->Width() - 6), std::max(1, slot->Height() - 6));
        if (!bar.Visible)
            bar.SetVisible(true);
    } else if (docBarPlacedPosition_ != position || !bar.Visible) {
        docBarPlacedPosition_ = position;
        // Indexed by position. Entry 0 is the embedded position, which comes here when the band
        // has no slot for it and docks at the top like entry 1.
        static constexpr TAlign kAligns[] = {alTop, alTop, alBottom, alLeft, alRight};
        if (bar.Parent() != this) {
            bar.SetAlign(alNone);
            bar.SetParent(this);
        }
        // The bar is asked for its extent after it has its parent. The alignment follows the
        // bounds: an aligned bar keeps this thickness and takes its length from the window.
        const int extent = bar.WantedExtent();
        if (bar.Horizontal())
            bar.SetBounds(0, bar.Top(), ClientWidth(), extent);
        else
            bar.SetBounds(bar.Left(), 0, extent, ClientHeight());
        bar.SetAlign(kAligns[position]);
        bar.SetVisible(true);
        // A bar placed last goes to the very edge: the band stays above a bar at the top and
        // the status bar below a bar at the bottom.
        auto first = [](TControl* control, TAlign align) {
            if (control && control->Visible) {
                control->SetAlign(alNone);
                control->SetAlign(align);
            }
        };
        if (position == kDocBarTop && !bandVertical_)
            first(Band, alTop);
        if (position == kDocBarBottom)
            first(StatusBar, alBottom);
    }
    // A rebuild covers a request to show the active button, so both marks go. Otherwise the active
    // document is passed on, with true or false for bringing its button into view.
    if (docBarRebuild_) {
        docBarRebuild_ = false;
        docBarShowActive_ = false;
        if (DocDispatcherExists()) {
            // The selection keeps only documents still open.
            std::vector<model::TDoc*>& selection = DocDispatcher().selectedDocuments;
            std::erase_if(selection, [](model::TDoc* d) { return !Listed(DocDispatcher().Documents(), d); });
            if (selection.size() == 1)
                selection.clear();
        }
        bar.Rebuild();
    } else if (docBarShowActive_) {
        docBarShowActive_ = false;
        bar.SetActiveDocument(DocDispatcherExists() ? ActiveDocument() : nullptr, true);
    } else {
        bar.SetActiveDocument(DocDispatcherExists() ? ActiveDocument() : nullptr, false);
    }
}

void TMainForm::RefreshCaptions() {
    if (!DocDispatcherExists())
        return;
    // Opening, saving and renaming refresh the captions; the recent documents and the window
    // list of the menu bar follow.
    commands::CommandManager().flags |=
        commands::CommandFlag::RebuildRecentDocuments | commands::CommandFlag::RebuildWindowList;
    for (model::TDoc* document : DocDispatcher().Documents())
        if (docwindow::TDocForm* window = docwindow::DocFormOf(*document)) {
            // Written when it differs, as this runs over the whole set of windows after an
            // opening, saving or renaming and usually few captions have changed.
            const std::u16string caption = commands::MenuServices().DocumentCaption(*document);
            if (window->Caption != caption) {
                window->Caption = caption;
                if (window->HasWindow())
                    SetWindowTextW(window->Handle(), caption.c_str());
            }
        }
}

void TMainForm::RefreshTitle() {
    std::u16string title = BaseTitle.empty() ? std::u16string(kProgramTitle) : BaseTitle;
    if (DocDispatcherExists())
        if (TDocProject* project = DocDispatcher().Project()) {
            // The name is the path without its folder and its last extension: "/work/Book.v2.prj"
            // gives Book.v2, so the title ends in - [Project "Book.v2"]. A name that begins with
            // its only dot is kept whole.
            std::u16string name = project->path;
            if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
                name.erase(0, slash + 1);
            if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0)
                name.erase(dot);
            title += u" - [Project \"" + name + u"\"]";
        }
    if (title != Caption) {
        Caption = title;
        if (HasWindow())
            SetWindowTextW(Handle(), title.c_str());
    }
}

void TMainForm::ClearStatusMessage() {
    if (StatusBar)
        StatusBar->SetMessage(0, {});
}

bool TMainForm::Terminating() { return ClosingConfirmed || (App && App->Terminated); }

model::TDoc* TMainForm::VodediDaruDocument() {
    return ClipboardManagerExists() ? &ClipboardManager().GetClippyBank().Document() : nullptr;
}

bool TMainForm::VodediDaruWindowShown() const {
    // Each test makes the next one possible: a manager, then its bank, then the bank's document
    // among the open ones, and last a window that exists and is visible.
    if (!ClipboardManagerExists() || !ClipboardManager().HasClippyBank() || !DocDispatcherExists())
        return false;
    model::TDoc* bank = &ClipboardManager().GetClippyBank().Document();
    if (!Listed(DocDispatcher().Documents(), bank))
        return false;
    docwindow::TDocForm* window = docwindow::DocFormOf(*bank);
    return window && window->HasWindow() && IsWindowVisible(window->Handle());
}

// The command line's "n" starts without the blank document, "dss" leaves the template folder
// and the settings untouched.
bool TMainForm::DontCreateNewDocSwitch() { return IsSwitchPresent(kSwitchDontCreateNewDoc); }
bool TMainForm::DontSaveSettingsSwitch() { return IsSwitchPresent(kSwitchDontSaveSettings); }

bool TMainForm::ChooseTemplateFile(std::u16string& path) {
    // The Open dialog titled for templates, with the template chooser's own preview mode; it
    // starts at the path (a folder, or a file in it) and remembers no folder.
    TExOpenDialog dialog(this);
    dialog.Options = OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofFileMustExist);
    dialog.FolderKind = -1;
    dialog.PreviewModeSlot = 1;
    dialog.Filter = WideToUtf8(OpenDocumentFilter());
    dialog.DefaultExt = "rtf";
    dialog.Title = "Choose Document Template";
    if (FileExistsW(path)) {
        dialog.InitialDir = ExtractFilePathW(path);
        dialog.FileName = path;
    } else {
        dialog.InitialDir = path;
    }
    if (!dialog.Execute())
        return false;
    // `path` is overwritten at the very end, so a cancelled dialog or an empty choice leaves the
    // caller's path as it was.
    std::u16string chosen = dialog.FileName;
    if (dialog.Files().Count() > 0)
        chosen = Utf8ToWide(dialog.Files().Get(0));
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}

// The close is posted, so it runs through the usual close query once the present message has been
// dealt with.
void TMainForm::PostQuit() {
    if (HasWindow())
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TMainForm::LastDocumentClosed() {
    // The tool windows work on the active document: none is left.
    HideToolWindows();
    uiStale_ = true;
    if (StatusBar)
        StatusBar->Refresh(nullptr);
}

void TMainForm::FormCloseQuery(TObject* sender, bool& canClose) {
    // The document windows were asked first (each offers to save its document); documents
    // without a window are asked here.
    canClose = false;
    // The questions run message loops, in which a second close request can arrive; it is refused
    // while the first is still being answered.
    if (ClosingInProgress)
        return;
    ClosingInProgress = true;
    bool all = true;
    try {
        if (DocDispatcherExists()) {
            // A copy, walked from the end. Answering one question can close further documents, so
            // each is looked up among the open ones before its pointer is used. The loop stops at
            // the first refusal.
            const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
            for (auto it = documents.rbegin(); it != documents.rend() && all; ++it)
                if (Listed(DocDispatcher().Documents(), *it) && !docwindow::DocFormOf(**it))
                    all = DocDispatcher().Host().QueryClose(**it);
        }
        // The documents stay open until the dispatcher goes, so that the settings saved at
        // exit list them for the next session.
        // The settings keep the window's placement outside full-screen mode.
        if (all && fullScreen_)
            ToggleFullScreen();
        // From here on Terminating answers true, which rests the timers and the idle work;
        // CloseMainWindow reads the flag as its result.
        if (all)
            ClosingConfirmed = true;
    } catch (...) {
        // Without this reset an exception would leave the flag set, and later attempts to close
        // would be refused.
        ClosingInProgress = false;
        throw;
    }
    ClosingInProgress = false;
    canClose = all;
}

namespace {

std::u16string ExceptionText(std::exception_ptr error) {
    // Throwing the stored exception again is the way to learn its type. The framework's Exception
    // is tried first, as its text is in Message, then the standard ones; whatever is left gets a
    // fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return Utf8ToWide(e.Message);
    } catch (const std::exception& e) {
        return Utf8ToWide(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

// "<folder>/<name>_Emergency saving<extension>" beside the document's file (in the last
// document folder for a document never saved).
std::u16string EmergencyPath(const model::TDoc& document) {
    // "/docs/Letter.rtf" becomes "/docs/Letter_Emergency saving.rtf". A document without a file
    // name, with "/docs" as the last folder, gives "/docs/Document_Emergency saving.rtf". The
    // added words keep the copy apart from the document's own file, which stays as it was.
    std::u16string folder, name = document.fileName;
    if (const std::size_t slash = name.find_last_of(u'/'); slash != std::u16string::npos) {
        folder = name.substr(0, slash + 1);
        name.erase(0, slash + 1);
    }
    if (folder.empty())
        folder = files::GetFileFlow().LastDocumentFolder();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    std::u16string extension;
    if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    if (name.empty())
        name = u"Document";
    if (extension.empty())
        extension = u".rtf";
    return folder + name + u"_Emergency saving" + extension;
}

std::string FileNameText(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'/');
    return WideToUtf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

std::string Substitute(std::string text, const std::string& first, const std::string& second = {}) {
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, first);
        // The search goes on behind the inserted text, so a "%s" inside the first value, such as a
        // message or a file name, is not taken for the second place.
        if (const std::size_t next = text.find("%s", at + first.size()); next != std::string::npos)
            text.replace(next, 2, second);
    }
    return text;
}

}  // namespace

// Shows an error and, when it came from editing an open document, closes that document, as its
// state cannot be relied on. The steps are: name the error, offer an emergency copy of modified
// work, close the document, restore the window. Errors without such a document, or during this
// handling, get a message box and nothing else.
void TMainForm::HandleException(std::exception_ptr error) {
    const std::u16string message = ExceptionText(error);
    model::TDoc* failed = model::TDoc::TakeFailedEditDocument();
    // Only a document still open is closed (the pointer is compared, never followed before).
    if (failed && !(DocDispatcherExists() && Listed(DocDispatcher().Documents(), failed)))
        failed = nullptr;
    if (handlingException_ || !failed) {
        ShowErrorBox(message);
        return;
    }
    // While this is set, UpdateUI, IdleWork and TimerTick return at once and the document windows
    // are told through HandlingDocumentFailure, so they leave the failed document alone while the
    // boxes below run their message loops.
    handlingException_ = true;
    const TWindowState state = WindowState();
    const bool minimise = HasWindow() && IsWindowVisible(Handle());
    if (minimise)
        SetWindowState(wsMinimized);
    const std::string name = FileNameText(failed->fileName);
    try {
        ShowErrorMessage(Substitute("%s. Document \"%s\" will be closed.", WideToUtf8(message), name));
        // The Vodedi Daru is closed without the offer of a copy, and so is a document without
        // changes.
        const bool vodediDaru = failed->Switch(model::DocSwitch::VodediDaru);
        if (failed->Modified() && !vodediDaru &&
            ShowMessageBox(Substitute("Document \"%s\" was modified. Quillora could try to save it under a different "
                                      "name. Would you like to save this document under a different name?",
                                      name),
                           mkWarning, ButtonBit(mbYes) | ButtonBit(mbNo)) == 6) {
            const std::u16string path = EmergencyPath(*failed);
            int result = files::SaveResult::Failed;
            try {
                result = files::SaveToFile(*failed, path);
            } catch (...) {
                result = files::SaveResult::Failed;
            }
            // The user is told when the rescue copy could not be written.
            if (result != files::SaveResult::Ok)
                ShowErrorMessage(Substitute("Document \"%s\" could not be saved as \"%s\".", name, WideToUtf8(path)));
        }
    } catch (...) {
    }
    // Separate from the block above, so the document is closed even when a box or the emergency
    // copy failed. It is marked unmodified first, so the close finds no changes to ask about.
    try {
        failed->SetModified(false);
        DocDispatcher().CloseDocument(failed, true);
    } catch (...) {
    }
    if (StatusBar)
        StatusBar->SetMessage(0, {});
    if (minimise)
        SetWindowState(state);
    handlingException_ = false;
    uiStale_ = true;
}

void TMainForm::EscapeHotKey() {
    // Esc registered for a long operation or a drag: it cancels in our own windows only; no key
    // is sent on to other programs.
    commands::TCommandManager& manager = commands::CommandManager();
    // A long search is stopped by raising a flag and not by a message. While another program is
    // active the press is ignored and the key stays registered; once the stop has been requested,
    // the key is given back to the system.
    if (manager.flags & commands::CommandFlag::LongSearch) {
        if (App && App->Active) {
            manager.flags |= commands::CommandFlag::StopRequested;
            HotKeyManager().UnregisterEscapeHotKey();
        }
        return;
    }
    // WM_CANCELMODE tells the window that holds the mouse to give up its drag. The hot key is
    // released afterwards, whether or not anything was held.
    if (HWND captor = GetCapture())
        SendMessageW(captor, WM_CANCELMODE, 0, 0);
    HotKeyManager().UnregisterEscapeHotKey();
}

void TMainForm::StartUpDone() {
    // Lets the timers and the idle work begin, which return at once as long as StartingUp is set.
    StartingUp = false;
    commands::StartupPainting = false;
    // With this switch the program closes as soon as it stands; neither the offer nor the update
    // check is reached.
    if (ProgramSwitches().shutDown) {
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (Band && Band->HasWindow())
        InvalidateRect(Band->Handle(), nullptr, TRUE);
    uiStale_ = true;
    TOptions& o = Options();
    if (OfferFirstRunPersonalisation && (o.RunCount == 0 || (o.GeneralFlags & kGeneralOfferPersonalisation))) {
        // Cleared before the box opens, so the flag leads to one offer, whatever the answer.
        o.GeneralFlags &= ~kGeneralOfferPersonalisation;
        OfferPersonalisation();
    }
    // The monthly update check, once the window stands.
    if (IsUpdateCheckDue())
        RunUpdateCheck();
}

void TMainForm::OfferPersonalisation() {
    // The captions are shared with other message boxes, so they are changed for this one box and
    // put back on both ways out, the normal one and the exception. `yes` and `no` are references
    // into the shared table; the plain copies keep the old texts.
    std::string& yes = MsgDlgButtonCaptions[mbYes];
    std::string& no = MsgDlgButtonCaptions[mbNo];
    const std::string plainYes = yes, plainNo = no;
    yes = "Yes, let's do it right now";
    no = "No, I will do it later";
    // The long captions need the wide buttons.
    const bool wide = WideMsgDlgButtons;
    WideMsgDlgButtons = true;
    int answer = IDNO;
    try {
        answer = ShowMessageBox("Thanks for installing Quillora Word Processor.\r\rYou might want to set up Quillora right "
                                "away to suit your own tastes. This will take only a couple of minutes.\r",
                                mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo));
    } catch (...) {
        yes = plainYes;
        no = plainNo;
        WideMsgDlgButtons = wide;
        throw;
    }
    yes = plainYes;
    no = plainNo;
    WideMsgDlgButtons = wide;
    if (answer == IDYES) {
        if (GetShellDialogRoutines().firstRunPersonalisation)
            GetShellDialogRoutines().firstRunPersonalisation();
    } else
        ShowInfoMessage("You can always personalize Quillora to your liking through the \"View\" and \"Tools\" commands "
                        "of the main menu at the top of the Quillora window. You can also right-click various GUI "
                        "elements for additional settings.");
}

// The window's message handler. A case that returns has dealt with the message itself and, where
// needed, has called the base class first; a case that breaks goes on to the base class at the
// end.
void TMainForm::ControlProc(TMessage& message) {
    switch (message.Msg) {
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            // wParam is FALSE when the menu bar's loop starts and TRUE for a pop-up menu, so a
            // pop-up does not count as an open menu bar. Leaving a menu loop of either kind clears
            // the flag.
            menuBarLoop = message.Msg == WM_ENTERMENULOOP && message.WParam == FALSE;
            break;
        case kStartUpDoneMessage:
            StartUpDone();
            return;
        case kHandOverMessage:
            ServeHandOverRequests();
            return;
        case WM_TIMER:
            TimerTick(static_cast<UINT_PTR>(message.WParam));
            return;
        case WM_WINDOWPOSCHANGING: {
            // The base class comes first and may change the size; the lower limit is applied to
            // its result. With SWP_NOSIZE the two fields mean nothing and are left alone.
            TCommandForm::ControlProc(message);
            auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
            if (pos && !(pos->flags & SWP_NOSIZE)) {
                pos->cx = std::max(pos->cx, kMinMainWindowSize);
                pos->cy = std::max(pos->cy, kMinMainWindowSize);
            }
            return;
        }
        case WM_GETMINMAXINFO:
            TCommandForm::ControlProc(message);
            if (message.LParam)
                FullScreenMinMax(*reinterpret_cast<MINMAXINFO*>(message.LParam));
            return;
        case WM_WINDOWPOSCHANGED:
            TCommandForm::ControlProc(message);
            // Laid out at once and not at the next refresh, so the band follows the window's edge
            // while the user drags it.
            LayOutBand();
            uiStale_ = true;
            return;
        case WM_ACTIVATEAPP:
            TCommandForm::ControlProc(message);
            uiStale_ = true;
            // Files may have changed in the clip library meanwhile.
            if (message.WParam)
                ProgramFileFlow().ClipLibraryChanged();
            // The system-wide hot keys belong to the active program only.
            if (commands::HotKeyManagerExists()) {
                if (message.WParam)
                    commands::HotKeyManager().RegisterSystemHotKeys(commands::kSystemWideCommands);
                else if (!Terminating())
                    commands::HotKeyManager().UnregisterSystemHotKeys();
            }
            return;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            // Keys no control took: the hot keys.
            if (message.Msg == WM_KEYDOWN)
                HotKeyManager().HandleKeyDown(message);
            else if (message.Msg == WM_SYSKEYDOWN)
                HotKeyManager().HandleSysKeyDown(message);
            else
                HotKeyManager().HandleSysChar(message);
            // A hot key that took the press sets the result, and the message ends here; an unused
            // press goes on to the base class.
            if (message.Result)
                return;
            break;
        case WM_HOTKEY:
            // Hot key 50 is the Esc key; other numbers are command numbers and are run as they
            // are.
            if (message.WParam == 50)
                EscapeHotKey();
            else {
                // Puts the flag back to its outer value and not to false, so a hot key pressed
                // while another hot key's command runs a message loop does not clear the mark of
                // the outer one. An exception from the command is covered too.
                struct Restore {
                    bool& flag;
                    bool outer;
                    ~Restore() { flag = outer; }
                } restore{systemHotKeyCommand_, systemHotKeyCommand_};
                systemHotKeyCommand_ = true;
                commands::CommandManager().ExecuteCommand(static_cast<commands::CommandId>(message.WParam));
            }
            return;
        case WM_FONTCHANGE:
            // The installed fonts changed: the font manager lists them afresh and tells the
            // program (documents laid out again, the symbols window's font list); the font
            // boxes follow at the next refresh.
            TCommandForm::ControlProc(message);
            if (model::FontManager && !Terminating())
                model::FontManager->Refresh();
            uiStale_ = true;
            return;
        case WM_DRAWCLIPBOARD:
            if (!Terminating()) {
                if (!joiningChain_) {
                    commands::CommandManager().flags |= commands::CommandFlag::ClipboardChanged;
                    commands::CommandManager().InvalidateStateCache();
                    if (collector_)
                        collector_->RequestCheck();
                    // A change of the clipboard counts as input, so after several notices in a row
                    // IdleWork waits until 50 ms have passed since the last one before it runs the
                    // check.
                    lastInput_ = GetTickCount64();
                    uiStale_ = true;
                }
                // Told about the notice that comes on joining as well: it too shows that notices
                // reach this window.
                if (collector_)
                    collector_->ChangeMessageReceived();
            }
            // Each viewer has to pass the notice on, even while closing, or the windows behind it
            // in the chain miss the change.
            if (nextViewer_)
                SendMessageW(nextViewer_, WM_DRAWCLIPBOARD, message.WParam, message.LParam);
            return;
        case WM_CHANGECBCHAIN: {
            const HWND removed = reinterpret_cast<HWND>(message.WParam);
            const HWND next = reinterpret_cast<HWND>(message.LParam);
            // When our neighbour leaves, its successor becomes our next one and the message ends
            // here. Otherwise it travels on until it reaches the window in front of the leaving
            // one. A successor that is this window is stored as none, as when joining.
            if (removed == nextViewer_)
                nextViewer_ = next == Handle() ? nullptr : next;
            else if (nextViewer_)
                SendMessageW(nextViewer_, WM_CHANGECBCHAIN, message.WParam, message.LParam);
            return;
        }
        case WM_DROPFILES:
            if (DocDispatcherExists())
                DocDispatcher().HandleDroppedFiles(reinterpret_cast<void*>(message.WParam), 0);
            // The drop handle is ours to free, also when no dispatcher exists to take the files.
            DragFinish(reinterpret_cast<HDROP>(message.WParam));
            return;
        case WM_QUERYENDSESSION:
            // 1 lets Windows end the session, 0 refuses. After a yes the documents are closed
            // right here, as the process may be ended soon after the answer.
            message.Result = MayClose() ? 1 : 0;
            if (message.Result && DocDispatcherExists())
                DocDispatcher().CloseAll();
            return;
        default:
            break;
    }
    TCommandForm::ControlProc(message);
}
