// The program's answers to the file layer.
#include "shell/documents/ProgramFileFlow.h"

#include "shell/documents/BatchConversion.h"
#include "shell/settings/Options.h"
#include "shell/backup/BackupDialogs.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "editing/DocumentOperations.h"
#include "editing/EditingEntry.h"
#include "files/EncPswdForOpening.h"
#include "framework/App.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/documents/DocDisp.h"
#include "shell/DateFormats.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/ExtDialogs.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/ExitProgram.h"
#include "shell/startup/StartUp.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/writing/WritingStatistics.h"
#include "platform/ServicePorts.h"

namespace {

// Whether a message text was made from an optional message's text: its literal pieces between
// the placeholders ("%s", "%d", "%1:s") stand in the text in their order.
bool MadeFromPattern(const std::string& text, const std::string& pattern) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            std::size_t end = i + 1;
            while (end < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[end])) || pattern[end] == ':'))
                ++end;
            if (end < pattern.size() && (pattern[end] == 's' || pattern[end] == 'd')) {
                pieces.emplace_back();
                i = end;
                continue;
            }
        }
        pieces.back() += pattern[i];
    }
    if (text.compare(0, pieces.front().size(), pieces.front()) != 0 || text.size() < pieces.back().size() ||
        text.compare(text.size() - pieces.back().size(), pieces.back().size(), pieces.back()) != 0)
        return false;
    std::size_t at = pieces.front().size();
    for (std::size_t piece = 1; piece + 1 < pieces.size(); ++piece) {
        at = text.find(pieces[piece], at);
        if (at == std::string::npos)
            return false;
        at += pieces[piece].size();
    }
    return pieces.size() == 1 ? text == pattern : at <= text.size() - pieces.back().size();
}

int OptionalMessageIndexOf(const std::string& text) {
    for (int index = 0; index < kOptionalMessageCount; ++index) {
        const TOptionalMessage& entry = OptionalMessage(index);
        if (entry.buttons != 0 && MadeFromPattern(text, entry.text))
            return index;
    }
    return -1;
}

}  // namespace

// An optional question is asked as the optional message it is (the user may have switched it
// off, and then its remembered answer comes back without a box); one the table does not know is
// asked as a plain question.
int TProgramFileFlow::Message(int kind, const std::u16string& text, int buttons, bool optional) {
    // The flow's kinds and button sets in the message boxes' numbering.
    static constexpr int kKinds[] = {2, 0, 1, 3};
    static constexpr int kButtons[] = {4, 1 | 2, 1 | 2 | 8, 32 | 8};
    const int boxKind = kind >= 0 && kind < 4 ? kKinds[kind] : 2;
    const int boxButtons = buttons >= 0 && buttons < 4 ? kButtons[buttons] : 4;
    const int index = optional ? OptionalMessageIndexOf(WideToUtf8(text)) : -1;
    return DispatcherMessage(text, boxKind, boxButtons, index);
}

bool TProgramFileFlow::SaveAsDialog(model::TDoc& document, files::SaveDialogRequest& request) {
    TExSaveDialog dialog(MainForm);
    dialog.Options = kSaveFileOptions;
    dialog.Filter = WideToUtf8(SaveDocumentFilter());
    dialog.DefaultExt = "rtf";
    for (int format = 0; format < kDocFormatRows; ++format)
        if (IsWritableFormat(format))
            dialog.TypeExtensions.emplace_back(DocFormatExtension(format));
    dialog.Title = request.title.empty() ? std::string("Save As") : WideToUtf8(request.title);
    dialog.FileName = request.fileName;
    dialog.FilterIndex = request.filterIndex;
    if (!dialog.Execute())
        return false;
    request.fileName = dialog.FileName;
    request.filterIndex = dialog.FilterIndex;
    return true;
}

bool TProgramFileFlow::SavePictureDialog(model::TDoc& document, files::PictureDialogRequest& request) {
    TExSaveDialog dialog(MainForm);
    dialog.PictureDialog = true;
    dialog.Options = kSaveFileOptions;
    // In the order of the picture types (BMP, EMF, WMF, JPEG, GIF, PNG).
    dialog.Filter = kPictureTypesFilter;
    static constexpr const char* kExtensions[] = {"bmp", "emf", "wmf", "jpg", "gif", "png"};
    dialog.FilterIndex = std::clamp(request.type, 0, 5) + 1;
    dialog.DefaultExt = kExtensions[dialog.FilterIndex - 1];
    for (const char* extension : kExtensions)
        dialog.TypeExtensions.push_back(u"." + Utf8ToWide(extension));
    dialog.Title = request.title.empty() ? std::string("Save Picture As") : WideToUtf8(request.title);
    dialog.FileName = request.fileName;
    if (!dialog.Execute())
        return false;
    request.fileName = dialog.FileName;
    request.type = std::clamp(dialog.FilterIndex, 1, 6) - 1;
    return true;
}

model::TDoc* TProgramFileFlow::FindOpenDocument(const std::u16string& path) {
    return DocDispatcherExists() ? DocDispatcher().FindDocument(path, true) : nullptr;
}

std::uint32_t TProgramFileFlow::OpeningFlags() { return DocDispatcherExists() ? DocDispatcher().flags : 0; }

std::uint32_t TProgramFileFlow::LoadSaveFlags() { return Options().LoadSaveFlags; }
int TProgramFileFlow::DefaultZoom() { return Options().DefZoom; }

bool TProgramFileFlow::KeepUndoAfterSave() {
    return (Options().EditFlags & option_bits::kEditUndoAfterSave) != 0;
}

int TProgramFileFlow::DefaultSaveFormat() {
    return IsWritableFormat(Options().DefDocFmt) ? Options().DefDocFmt : model::DocFormat::Rtf;
}

std::u16string TProgramFileFlow::UserName() {
    return Options().UsrName.empty() ? GetWindowsUserName() : Options().UsrName;
}

// The Open Document dialog's remembered folder (the second of the six).
constexpr int kDocumentFolderKind = 1;

std::u16string TProgramFileFlow::LastDocumentFolder() {
    std::u16string folder = DialogSettings().LastDialogFolder(kDocumentFolderKind);
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

void TProgramFileFlow::SetLastDocumentFolder(const std::u16string& folder) {
    DialogSettings().SetLastDialogFolder(kDocumentFolderKind, folder);
}

int TProgramFileFlow::TxtEncoding() { return Options().TxtEncoding; }
int TProgramFileFlow::TxtLineEnd() { return Options().TxtLineEnd; }
int TProgramFileFlow::ReuseEncPass() { return Options().ReuseEncPass; }
void TProgramFileFlow::SetReuseEncPass(int value) { Options().ReuseEncPass = value & 3; }

files::BackupSettings TProgramFileFlow::Backups() {
    const TBackupOptions options = BackupOptionsOf(Options());
    files::BackupSettings settings;
    settings.folder = options.folder;
    settings.maxFiles = options.maxFiles;
    settings.minDiff = options.minDiff;
    settings.removeAfterDays = options.removeAfter;
    return settings;
}

// A batch conversion works like a silent run (no backup copies, no progress, no questions per
// file), except that its messages are shown and an encrypted source asks for its password.
bool TProgramFileFlow::SilentMode() { return ::SilentMode() || BatchConversionRunning(); }

bool TProgramFileFlow::AskOpenPassword(std::string& password) {
    if (BatchConversionRunning())
        return !::SilentMode() && App && files::RunOpenPasswordDialog(password);
    return files::FileFlow::AskOpenPassword(password);
}

bool TProgramFileFlow::ShutDownSwitch() { return ProgramSwitches().shutDown; }

void TProgramFileFlow::PlaySound(int sound) { PlayEventSound(sound); }

void TProgramFileFlow::AddReadOnlyFile(const std::u16string& path) {
    if (DocDispatcherExists())
        DocDispatcher().AddDeniedFile(path);
}

void TProgramFileFlow::AddRecentFile(const std::u16string& path) {
    TFileList& recent = GetOptionsHolder().Recent(kRecentDocs);
    if (!recent.Locked)
        recent.AddToFront(path, Options().Histories);
    commands::CommandManager().flags |= commands::CommandFlag::RebuildRecentDocuments;
}

void TProgramFileFlow::ActivateDocumentWindow(model::TDoc& document) {
    if (DocDispatcherExists())
        DocDispatcher().Activate(document, false);
}

// A document saved under another name shows it on its window and its document bar button.
void TProgramFileFlow::DocumentRenamed(model::TDoc&) {
    if (!MainForm)
        return;
    MainForm->RefreshCaptions();
    MainForm->MarkDocumentBar(true, false);
}

void TProgramFileFlow::UserInterfaceChanged() {
    if (MainForm)
        MainForm->InvalidateUI();
}

void TProgramFileFlow::ShowProgress(const std::u16string& text, std::int64_t maximum) {
    if (!MainForm || !MainForm->StatusBar)
        return;
    MainForm->StatusBar->SetProgress(0, static_cast<int>(std::clamp<std::int64_t>(maximum, 0, 0x7FFFFFFF)));
    MainForm->StatusBar->SetMessage(1, text);
}

void TProgramFileFlow::SetProgress(std::int64_t position) {
    if (MainForm && MainForm->StatusBar)
        MainForm->StatusBar->SetProgressPosition(static_cast<int>(std::clamp<std::int64_t>(position, 0, 0x7FFFFFFF)));
}

void TProgramFileFlow::EndProgress() {
    if (MainForm && MainForm->StatusBar)
        MainForm->StatusBar->SetMessage(0, {});
}

std::u16string TProgramFileFlow::TemplatesFolder() {
    return DocDispatcherExists() ? DocDispatcher().GetTemplatesFolder() : files::FileFlow::TemplatesFolder();
}

// The settings name a template by its file name in the templates folder or by a full path; a
// template that is not there is none.
std::u16string TProgramFileFlow::FormatTemplatePath(int format) {
    if (!DocDispatcherExists())
        return files::FileFlow::FormatTemplatePath(format);
    std::u16string path = DocDispatcher().GetFormatTemplatePath(format);
    if (!path.empty() && path[0] != u'/')
        path = DocDispatcher().GetTemplatesFolder() + path;
    return !path.empty() && FileExistsW(path) ? path : std::u16string();
}

model::TDoc* TProgramFileFlow::CopySelectionToScratch(model::TDoc& document) {
    return ScratchCopyOfSelection(document).release();
}

namespace {
void (*clipLibraryChangedHook)() = nullptr;
}  // namespace

// The setting names the folder without a final "/"; the file flow's users add names to it.
std::u16string TProgramFileFlow::ClipLibraryFolder() {
    std::u16string folder = Options().ClipLibraryFolder;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

void TProgramFileFlow::ClipLibraryChanged() {
    if (clipLibraryChangedHook)
        clipLibraryChangedHook();
}

void SetClipLibraryChangedHook(void (*hook)()) { clipLibraryChangedHook = hook; }
QUILLORA_SERVICE_PORT(SetClipLibraryChangedHook, clipLibraryChangedHook != nullptr);

// Before a document's first save: its properties, the title proposed from its text when it has
// none. Without the dialog the save goes on; Cancel in it stops the save.
bool TProgramFileFlow::DocumentPropertiesDialog(model::TDoc& document) {
    constexpr int kDocumentPropertiesCommand = 240;
    commands::DialogsPort& dialogs = commands::Dialogs();
    if (!dialogs.Runs(kDocumentPropertiesCommand))
        return true;
    editing::ChangeDocumentPropertiesArguments arguments;
    arguments.properties = document.properties;
    if (arguments.properties.title.empty())
        arguments.properties.title = document.SuggestFileName(u"", true);
    if (!dialogs.DocumentProperties(document, arguments.properties))
        return false;
    document.PerformOperation(editing::EditAction::ChangeDocumentProperties, &arguments);
    return true;
}

TProgramFileFlow& ProgramFileFlow() {
    static TProgramFileFlow flow;
    return flow;
}

std::u16string TProgramFileFlow::DefaultTablePath() { return GetDefaultTablePath(); }

void TProgramFileFlow::RecordWritingStatistics(model::TDoc& document) { ::RecordWritingStatistics(document); }
