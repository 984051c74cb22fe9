// The File commands and the one executor of the ids 100-2999: new, close, the saves, zip and
// mail, print preview, the file histories and exit; the Tools and document-bar ids are handed
// on to their own units.
#include <algorithm>
#include <filesystem>

#include "layout/envelopes/Envelopes.h"
#include "layout/print/PrintDocument.h"
#include "commands/CommandPorts.h"
#include "commands/FileToolsCommands.h"
#include "commands/FileToolsInternal.h"
#include "files/DocSave.h"
#include "editing/DocumentOperations.h"
#include "editing/EditingEntry.h"
#include "files/FileFlow.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/SectionEditing.h"
#include "platform/Files.h"
#include "platform/Shell.h"

namespace commands {

namespace {

using model::TDoc;

// EditTemplate passes this in the argument where OpenDocuments passes the dialog's filter index
// less one, so it has to stay in step with that numbering.
constexpr int kAnyDocumentType = 7;
constexpr int kOpenTemplateForEditing = 4;


}  // namespace

// An empty list returns before front() is called, which would be undefined on an empty vector. The
// variable that proposes the path to the chooser is also the path saved to.
void SaveAsZip(const std::vector<TDoc*>& documents) {
    if (documents.empty())
        return;
    // The archive goes beside the first document, or for one never saved into the folder the
    // documents were last saved in.
    const TDoc& first = *documents.front();
    // A never-saved document's file name is not trusted for a folder. The empty string left here,
    // or by a file name without a folder part, leads to the last document folder below.
    std::u16string folder = first.Switch(model::DocSwitch::NeverSaved) ? std::u16string() : ExtractFilePathW(first.fileName);
    if (folder.empty())
        folder = files::GetFileFlow().LastDocumentFolder();
    std::u16string name = folder + ZipArchiveName(documents, false);
    if (Shell().ChooseZipFile(name))
        Shell().SaveDocumentsAsZip(documents, name);
}

// The archive is made in the temporary folder under its own name, or under a free private name
// when that one is taken, mailed under its own name and deleted.
void MailZipped(const std::vector<TDoc*>& documents) {
    if (documents.empty())
        return;
    files::FileFlow& flow = files::GetFileFlow();
    const std::u16string name = ZipArchiveName(documents, true);
    const std::u16string folder = flow.TemporaryFolder();
    std::u16string path = folder + name;
    // The private name is claimed only when the ordinary one is taken, and the assignment inside
    // the condition replaces the path. An empty result means no name could be claimed, so nothing
    // is zipped or mailed.
    if (FileExistsW(path) && (path = files::ClaimPrivateFile(folder, u".zip")).empty())
        return;
    if (!Shell().SaveDocumentsAsZip(documents, path))
        return;  // the dispatcher has removed the failed archive
    Shell().MailFile(path, name);
    // The archive goes as soon as MailFile returns, so MailFile must be finished with the file by
    // then.
    DeleteFileW(path.c_str());
}

namespace {

void TogglePrintPreview(TCommandManager& manager, TDoc& document) {
    // Command 7200 runs only when the preview is about to be turned on while a header or footer is
    // being edited, and it has to run before the switch. Turning the preview off skips it.
    if (!document.printPreview && document.IsEditingHeaderFooter())
        manager.ExecuteCommand(7200);
    if (Shell().SetPrintPreview(document, !document.printPreview))
        PlayEvent(2100);
}

// Every field of the page setup stays as it is but the orientation, which turns over.
void ChangeOrientation(TDoc& document) {
    // A bit mask of the scopes on offer: the scope with value n is bit n. With a single section
    // the choice makes no difference, so the whole document is taken without asking.
    const unsigned allowed = (1u << model::ApplyTo::SelectedSections) | (1u << model::ApplyTo::ThisSection) |
                             (1u << model::ApplyTo::WholeDocument);
    const int applyTo = document.SectionCount() > 1 ? document.GetApplyToChoices(nullptr, allowed)
                                                    : model::ApplyTo::WholeDocument;
    model::PageSetup current;
    document.GetCursorPageSetup(current);
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::PageSetup;
    model::ClearPageSetup(record.setup);
    // An orientation of 1 becomes 0 and any other value becomes 1. The setup at the cursor
    // decides, so sections that differed before the change all get the same orientation if the
    // scope covers them.
    record.setup.orientation = current.orientation == 1 ? 0 : 1;
    document.ApplySectionFormatting(applyTo, nullptr, record);
}

// The record starts as the page setup of the selection start's section, with every field that
// differs in another selected section mixed.
void PageSettings(TDoc& document) {
    model::PageSetup setup = document.GetSectionOfParagraph(document.GetSelectionStartParagraph())->pageSetup;
    if (document.HasSelection())
        for (const model::TSection* section : document.GetSectionsOfFragment(*document.selection))
            model::MixDifferingPageSetup(setup, section->pageSetup);
    int applyTo = model::ApplyTo::WholeDocument;
    if (!Dialogs().PageSettings(document, setup, applyTo))
        return;
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::PageSetup;
    record.setup = setup;
    document.ApplySectionFormatting(applyTo, nullptr, record);
}

// Document Properties: the texts the dialog confirms are one undoable change, even unchanged.
void DocumentProperties(TDoc& document) {
    // The dialog works on the arguments' own properties, so cancelling leaves the document as it
    // was and no operation is performed.
    editing::ChangeDocumentPropertiesArguments arguments;
    arguments.properties = document.properties;
    if (!Dialogs().DocumentProperties(document, arguments.properties))
        return;
    document.PerformOperation(editing::EditAction::ChangeDocumentProperties, &arguments);
}

// The folder is made with its missing parents and handed to the desktop's opener; when no file
// manager takes it the user is told where the backups are.
void ViewBackups() {
    const std::u16string folder = Shell().BackupFolder();
    if (folder.empty())
        return;
    // The error_code overload keeps a failed creation from throwing out of the command; the flow
    // goes on to the opener, whose failure is what the user hears about.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(WideToUtf8(folder)), error);
    constexpr int kOpenerWaitMs = 5000;
    if (platform::RunDesktopOpener(WideToUtf8(folder), {}, kOpenerWaitMs) != 0)
        files::GetFileFlow().Message(
            files::FlowMessage::Information,
            files::FormatFlowText(u"No file manager is set up on this desktop to show the backup folder.\r\r"
                                  u"The backups are kept in \"%s\": open that folder in a file manager, or "
                                  u"open a backup with File > Open.",
                                  folder),
            files::FlowButtons::Ok, false);
}

// The template chosen last, relative to the templates folder.
std::u16string& RememberedTemplate() {
    // The static lives as long as the program runs and is shared by New from Template and the
    // template editing command, so a choice made in one is proposed in the other. It starts empty.
    static std::u16string path;
    return path;
}

// A template inside the templates folder (or a subfolder of it); empty when none was chosen.
std::u16string ChooseTemplate() {
    const std::u16string folder = files::GetFileFlow().TemplatesFolder();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(WideToUtf8(folder)), error);
    // The test is on the folder itself, not on the error code, so it also catches a plain file
    // standing under the folder's name.
    if (!std::filesystem::is_directory(std::filesystem::path(WideToUtf8(folder)))) {
        files::GetFileFlow().Message(files::FlowMessage::Error, files::FormatFlowText(u"Cannot create folder \"%s\".", folder),
                                     files::FlowButtons::Ok, false);
        return {};
    }
    std::u16string root = ExpandFileNameW(folder);
    // The closing slash keeps the prefix test below from accepting a sibling folder: without it
    // "/t/Templates" would match "/t/TemplatesOld/a". It also makes the remembered remainder start
    // without a slash.
    if (!root.ends_with(u'/'))
        root += u'/';
    // Runs until a template under the root is chosen or the dialog is cancelled; a choice outside
    // the root brings the message and then the dialog again.
    for (;;) {
        std::u16string path = folder;
        // A remembered template that has since been deleted or moved is passed over, and the
        // dialog starts from the folder instead. The join relies on the folder ending in a slash.
        if (!RememberedTemplate().empty() && FileExistsW(folder + RememberedTemplate()))
            path = folder + RememberedTemplate();
        if (!Shell().ChooseTemplate(path))
            return {};
        const std::u16string chosen = ExpandFileNameW(path);
        if (chosen.starts_with(root)) {
            RememberedTemplate() = chosen.substr(root.size());
            return chosen;
        }
        files::GetFileFlow().Message(
            files::FlowMessage::Information,
            files::FormatFlowText(u"Document templates should be stored under this folder (or any of its "
                                  u"subfolders):\r\r%s",
                                  folder),
            files::FlowButtons::Ok, false);
    }
}

void NewFromTemplate() {
    const std::u16string path = ChooseTemplate();
    if (!path.empty() && Shell().NewDocumentFromTemplate(path))
        PlayEvent(2000);
    Shell().ForgetOpeningPath();
}

// The template file itself opens for editing.
void EditTemplate() {
    const std::u16string path = ChooseTemplate();
    if (!path.empty() && Shell().OpenDocument(path, kAnyDocumentType, kOpenTemplateForEditing))
        PlayEvent(2020);
    Shell().ForgetOpeningPath();
}

// The room for documents is checked before the dialog and again before each file, since every
// opened document may use up the last place; the files left over are then dropped. EndOpenFlow
// runs after a cancelled dialog too, but not after the first check fails.
void OpenDocuments() {
    ShellPort& shell = Shell();
    if (!shell.CanOpenMoreDocuments())
        return;
    // A plain-text file chosen now is asked about its encoding afresh, whatever an earlier
    // opening answered.
    shell.ForgetOpeningPath();
    ShellPort::OpenChoice choice;
    if (shell.ChooseDocumentsToOpen(choice)) {
        if (choice.readOnly)
            shell.SetOpenReadOnly(true);
        for (const std::u16string& path : choice.files) {
            if (!shell.CanOpenMoreDocuments())
                break;
            // The dialog counts its filters from 1 and the type argument from 0, so filter 1 is
            // passed as 0.
            if (shell.OpenDocument(path, choice.filterIndex - 1, 0))
                PlayEvent(2020);
        }
    }
    shell.EndOpenFlow();
}

// The file histories by command: Remove Obsolete, Remove All.
struct HistoryCommand {
    CommandId id;
    int history;
    bool all;
};
// The history number goes to TrimHistory as it stands: command 346 trims history 2 entirely, 345
// only its obsolete entries.
constexpr HistoryCommand kHistoryCommands[] = {{340, 0, false}, {343, 0, true},  {345, 2, false}, {346, 2, true},
                                               {349, 3, false}, {350, 3, true},  {351, 1, false}, {352, 1, true}};

// Works in stages, each returning once it has handled the id: the range of new documents, the
// history table, the commands that can run without a target document, and last those that need
// one.
void RunFileCommand(const ExecutionFrame& frame) {
    TCommandManager& manager = *frame.manager;
    TDoc* document = manager.GetCommandTargetDoc();
    const CommandId id = frame.id;
    // The offset in the range is the argument: 1003 asks for 3. Command 100 below passes -1
    // instead, outside the range's values.
    if (id >= 1000 && id <= 1099) {
        if (Shell().NewDocument(id - 1000))
            PlayEvent(2000);
        return;
    }
    for (const HistoryCommand& command : kHistoryCommands)
        if (command.id == id) {
            Shell().TrimHistory(command.history, command.all);
            if (command.history == 0)
                manager.flags |= CommandFlag::RebuildRecentDocuments;
            return;
        }
    switch (id) {
    case 100:
        if (Shell().Option(CommandOption::AlwaysShowTemplates))
            manager.ExecuteCommand(105);
        else if (Shell().NewDocument(-1))
            PlayEvent(2000);
        return;
    case 105: NewFromTemplate(); return;
    case 120: OpenDocuments(); return;
    case 125: EditTemplate(); return;
    case 140:
        // The order matters: the document is closed only after the query agrees, and the project
        // question comes only after a successful close.
        if (document && Shell().QueryCloseDocument(*document) && Shell().CloseDocument(*document, 0)) {
            PlayEvent(2040);
            AskToCloseProject(manager);
        }
        return;
    case 160: {
        // Ctrl held while the command is chosen keeps the target document open. A hot key is
        // excluded because Ctrl may be part of the key combination itself.
        TDoc* keep = !Shell().CommandFromHotKey() && Shell().CtrlDown() ? document : nullptr;
        if (CloseDocuments(Shell().OpenDocuments(), keep))
            AskToCloseProject(manager);
        return;
    }
    case 220: SaveAllDocuments(); return;
    case 202: if (document) SaveAsZip({document}); return;
    case 225: SaveAsZip(Shell().OpenDocuments()); return;
    case 305:
        PlayEvent(2120);
        if (document)
            MailZipped({document});
        return;
    case 325:
        PlayEvent(2120);
        MailZipped(Shell().OpenDocuments());
        return;
    case 300:
    case 320:
        PlayEvent(2120);
        if (id == 320)
            Shell().MailDocuments(Shell().OpenDocuments());
        else if (document)
            Shell().MailDocuments({document});
        return;
    case 355: Shell().ClearClipboardHistory(); return;
    case 122: ViewBackups(); return;
    case 123: Shell().BackupFilesDialog(); return;
    case 233: Shell().BatchConversionDialog(); return;
    case 360: Shell().CloseMainWindow(); return;
    }
    if (!document)
        return;
    // Only the saving cases break out of the switch with a result; the others return, so the sound
    // after the switch belongs to successful saves.
    int result = -1;
    switch (id) {
    case 180: result = files::Save(*document); break;
    case 200: result = files::SaveAs(*document, document->fileName, true); break;
    case 203: result = files::SaveCopyAs(*document); break;
    case 205: result = files::SaveAsTemplate(*document); break;
    case 230: Formats().ExportWebPage(*document); return;
    case 231: Formats().ExportEbook(*document); return;
    case 235: Shell().SaveToBackups(*document); return;
    case 240: DocumentProperties(*document); return;
    case 260: PageSettings(*document); return;
    case 265: ChangeOrientation(*document); return;
    case 280:
        PlayEvent(2080);
        // One print at a time: the print dialog, the page list and the jobs.
        if (!layout::PrintingInProgress())
            layout::PrintDocument(*document);
        return;
    case 290: case 291: TogglePrintPreview(manager, *document); return;
    case 600: document->ShowStatistics(); return;
    case 1200: layout::ShowEnvelopeDialog(document); return;
    }
    if (result == files::SaveResult::Ok)
        PlayEvent(2060);
}

}  // namespace

// One document "report.rtf" gives "report.zip"; three give "3_docs.zip" for mail and
// "3_Documents.zip" otherwise. The callers in this unit return on an empty list before asking for
// a name.
std::u16string ZipArchiveName(const std::vector<TDoc*>& documents, bool forMail) {
    if (documents.size() == 1)
        return ChangeFileExtW(ExtractFileNameW(documents[0]->fileName), u".zip");
    return DecimalText(static_cast<std::int64_t>(documents.size())) + (forMail ? u"_docs.zip" : u"_Documents.zip");
}

// Stops at the first document that is not saved, leaving those before it saved and the project
// untouched. With nothing to save it still returns true, but without the sound.
bool SaveAllDocuments() {
    bool needed = false;
    auto save = [&needed](TDoc& document) {
        if (!document.IsModifiedOrUntitled())
            return true;
        needed = true;
        return files::Save(document) == files::SaveResult::Ok;
    };
    for (TDoc* document : Shell().OpenDocuments())
        if (!save(*document))
            return false;
    // The Vodedi Daru is saved by a step of its own after the open documents, under the same rule,
    // and may be absent.
    if (TDoc* daru = Shell().VodediDaru(); daru && !save(*daru))
        return false;
    if (Shell().ProjectOpen())
        Shell().SaveProject();
    if (needed)
        PlayEvent(2060);
    return true;
}

// Works in two passes so that one refusal closes nothing: every document but the kept one is asked
// about first, and only then does the closing begin, from the last to the first.
bool CloseDocuments(const std::vector<TDoc*>& documents, TDoc* keep) {
    // The copy keeps both passes on a fixed list even if the caller's vector changes as documents
    // close.
    const std::vector<TDoc*> list = documents;
    for (TDoc* document : list)
        if (document != keep && !Shell().QueryCloseDocument(*document))
            return false;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it != keep)
            Shell().CloseDocument(**it, 1);
    PlayEvent(2040);
    Shell().RequestRefresh();
    return true;
}

namespace {
// A count and not a flag, so that nested mutes work: with two MuteSounds objects alive, destroying
// one leaves 1 and the sounds stay off until the other goes too.
int soundsMuted = 0;
}  // namespace

MuteSounds::MuteSounds() { ++soundsMuted; }
MuteSounds::~MuteSounds() { --soundsMuted; }

void PlayEvent(int event) {
    if (soundsMuted == 0)
        files::GetFileFlow().PlaySound(event);
}

std::u16string DecimalText(std::int64_t value) {
    const std::string text = std::to_string(value);
    // Widening character by character is enough, as a decimal number holds only ASCII digits and
    // perhaps a minus sign.
    return std::u16string(text.begin(), text.end());
}

std::u16string ProjectDisplayName() { return RemoveFileExtW(ExtractFileNameW(Shell().ProjectPath())); }

// Asks only when a project is open and no document remains open, so callers can run it after any
// close. After closing all but a kept document it returns silently.
void AskToCloseProject(TCommandManager& manager) {
    if (!Shell().ProjectOpen() || !Shell().OpenDocuments().empty())
        return;
    const std::u16string text =
        files::FormatFlowText(u"Would you like to close the active document project \"%s\"?", ProjectDisplayName());
    if (files::GetFileFlow().Message(files::FlowMessage::Question, text, files::FlowButtons::YesNo, false) ==
        files::FlowAnswer::Yes)
        manager.ExecuteCommand(1315);
}

// The units are tried in order and the first that reports the id as its own ends the call. The
// refresh here follows only ids that reach RunFileCommand, even when that finds nothing to do.
void ExecuteFileToolsCommand(const ExecutionFrame& frame) {
    if (RunToolsCommand(frame) || RunDocumentBarCommand(frame))
        return;
    RunFileCommand(frame);
    Shell().RequestRefresh();
}

}  // namespace commands
