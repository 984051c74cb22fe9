/*
 * Writes documents to disk or memory: plain saves, saves under a new name, copies, templates, safe
 * copies and ranges. The entry points settle questions, names and formats first, then meet in
 * SaveDocument, which finds the writer, runs it and, after a save that is not a copy, updates the
 * document's state. Save either writes the document's own file directly or hands over to
 * SaveAsImpl, while copies and backups go through WriteOtherFile with the Copy flag. The document
 * may hold open handles on its own file and on its safe copy; a handle on the target has to be
 * released before the replace and taken again afterwards. Dialogs, settings and folders come from
 * the shared FileFlow, and per-document file state lives in DocFileState.
 */
#include "files/DocSave.h"

#include <algorithm>
#include <vector>

#include "editing/UndoHistory.h"
#include "files/Backup.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/RtfWriter.h"
#include "files/SaveSelection.h"
#include "framework/DateTime.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Tables.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"

namespace files {

using model::TDoc;

namespace {

// Pushed on the document for the time of a save.
constexpr int kSavingSwitch = 78;
constexpr int kSafeCopySound = 2065;

// Returns the user's answer as a FlowAnswer value. Patterns with a single placeholder leave second
// empty.
int DocSaveAsk(int kind, std::u16string_view pattern, std::u16string_view first, int buttons, bool optional = false,
        std::u16string_view second = {}) {
    return GetFileFlow().Message(kind, FormatFlowText(pattern, first, second), buttons, optional);
}

// A plain comparison of text, so case and separators must match exactly. The folder itself does
// not count, only longer paths. Without a final separator "/a/b" would also match "/a/bc/x", which
// is why IsBelowFolder adds one first.
bool StartsWith(const std::u16string& path, const std::u16string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// Whether the path lies anywhere below the folder (given with or without its final separator).
bool IsBelowFolder(const std::u16string& path, std::u16string folder) {
    // back() is undefined on an empty string, so an empty folder has to leave here.
    if (folder.empty())
        return false;
    if (folder.back() != u'/')
        folder += u'/';
    return StartsWith(path, folder);
}

bool IsInTemporaryFolder(const std::u16string& path) {
    char16_t buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small. Both
    // give an empty folder here, which StartsWith matches with nothing.
    const std::u16string system = length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
    return StartsWith(path, GetFileFlow().TemporaryFolder()) || StartsWith(path, system);
}

// The size is thrown away; the query only shows whether the handle still reaches its file. A null
// handle counts as not working, so a document without a lock is answered the same way as one whose
// lock has gone dead.
bool HandleWorks(HANDLE file) {
    LARGE_INTEGER size{};
    return file && GetFileSizeEx(file, &size);
}

// Reads the size from the directory entry, so the file need not be opened and a lock on it does
// not matter. A file that cannot be found gives 0, the same as an empty one.
std::int64_t FileSizeOf(const std::u16string& path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Whether the target can be replaced now (permissions, other programs' locks); nothing is
// written. Retry and Cancel as the user answers; false on Cancel.
bool CheckTargetCreatable(const std::u16string& path) {
    // Each Retry makes a fresh probe, so the user can close the other program or free the file and
    // go on.
    for (;;) {
        HANDLE probe = CreateFileForReplaceW(path.c_str());
        if (probe != INVALID_HANDLE_VALUE && probe != nullptr) {
            CloseHandle(probe);  // throws the temporary file away
            return true;
        }
        // The error is taken at once, before the dialog makes system calls of its own that could
        // replace it.
        const std::u16string reason = FileErrorReason(path, GetLastError(), true);
        // With no known reason the shorter pattern is used and the empty second text has no
        // placeholder to fill.
        if (DocSaveAsk(FlowMessage::Error, reason.empty() ? u"Cannot create file \"%s\"." : u"Cannot create file \"%s\".\n\n%s",
                       path, FlowButtons::RetryCancel, false, reason) != FlowAnswer::Retry)
            return false;
    }
}

// The whole main story, or it without its last paragraph.
SaveOptions FileSaveOptions(TDoc& document, int format, std::uint32_t flags) {
    // Gathers the settings that come from the document and the program. The range keeps its
    // defaults, and callers add what marks a backup, a safe copy or HTML. The name is copied from
    // the document here, so a new name must be set before the call.
    SaveOptions options;
    options.format = format;
    options.flags = flags;
    options.textEncoding = document.textEncoding;
    options.lineEnds = document.lineBreaks;
    options.name = document.fileName;
    options.silent = GetFileFlow().SilentMode();
    options.saveCaretPosition = (GetFileFlow().LoadSaveFlags() & LoadSaveFlag::RestoreCaret) != 0;
    return options;
}

// Turns an exception from a writer into a plain failure, so SaveDocument still reaches the steps
// after the write: retaking locks, ending the progress and telling the user.
int RunWriter(DocumentWriter writer, SaveFrame& frame) {
    try {
        return writer(frame);
    } catch (...) {
        return SaveResult::Failed;
    }
}

// Closes the document's handle on the path for the time of a replace; the returned flags say
// which lock to take again.
struct HeldLocks {
    // file stands for the document's fileHandle, safeCopy for its safeCopyHandle. Both false means
    // nothing was open on the target and nothing is to be retaken.
    bool file = false, safeCopy = false;
};

// Closes only handles that lie on the target. Saving elsewhere therefore leaves the lock on the
// document's present file untouched.
HeldLocks ReleaseLocks(TDoc& document, const std::u16string& target) {
    HeldLocks held;
    // The path is compared with lockedPath and not with fileName, because SaveAsImpl has already
    // put the new name into fileName when SaveDocument gets here, while the handle still belongs
    // to the old file.
    if (document.fileHandle && FileStateOf(document).lockedPath == target) {
        CloseFileHandle(document);
        held.file = true;
    }
    if (document.safeCopyHandle && document.safeCopyName == target) {
        CloseHandle(document.safeCopyHandle);
        document.safeCopyHandle = nullptr;
        held.safeCopy = true;
    }
    return held;
}

// Runs after failed writes as well as good ones. A handle that was opened in the meantime is left
// alone, since overwriting it would leak it.
void RetakeLocks(TDoc& document, const std::u16string& target, const HeldLocks& held) {
    if (held.file && !document.fileHandle) {
        document.fileHandle = LockDocumentFile(target);
        FileStateOf(document).lockedPath = target;
    }
    if (held.safeCopy && !document.safeCopyHandle)
        document.safeCopyHandle = LockDocumentFile(target);
}

// These marks describe a document without a proper file of its own. While NeverSaved or
// restoredFromSafeCopy stands, Save leads to the dialog, so they may be cleared only after a write
// has succeeded.
void ClearSavedSwitches(TDoc& document) {
    document.SetSwitch(model::DocSwitch::NeverSaved, false);
    document.SetSwitch(model::DocSwitch::SuggestTitle, false);
    document.SetSwitch(model::DocSwitch::OpenedAsCopy, false);
    FileStateOf(document).restoredFromSafeCopy = false;
}

// The handle is closed before the delete, because an open handle can keep the file from being
// deleted. Clearing the name and the switch makes the next SaveSafeCopy claim a new file, and the
// history no longer points at a safe copy.
void DropSafeCopy(TDoc& document) {
    if (document.safeCopyHandle)
        CloseHandle(document.safeCopyHandle);
    document.safeCopyHandle = nullptr;
    if (!document.safeCopyName.empty())
        DeleteFileW(document.safeCopyName.c_str());
    document.safeCopyName.clear();
    document.SetSwitch(model::DocSwitch::HasSafeCopy, false);
    editing::HistoryOf(document).safeCopyMark = editing::kNoMark;
}

// The document's own file after a successful save: its size, and the lock taken again unless
// it lies on a removable drive.
void AfterOwnFileSaved(TDoc& document, const std::u16string& path) {
    // Expects the file to be in place under the path, as its size is read back from disk. The size
    // goes to both the file state and the document's properties.
    DocFileState& state = FileStateOf(document);
    state.fileSize = document.properties.fileSize = FileSizeOf(path);
    CloseFileHandle(document);
    // An open handle would keep a removable drive from being ejected, so no lock is taken there.
    // The next Save then finds no working handle and goes through SaveAs without a dialog.
    if (!document.Switch(model::DocSwitch::VodediDaru) && !GetFileFlow().IsOnRemovableDrive(path)) {
        document.fileHandle = LockDocumentFile(path);
        state.lockedPath = path;
    }
}

// Declared ahead because the two call each other: SaveAsImpl falls back to SaveAsForcedFormat,
// which opens the dialog again through this function.
int SaveAsWithDialog(TDoc& document, const std::u16string& path, int forcedFormat);

void WarnOpenDocument(const std::u16string& path) {
    DocSaveAsk(FlowMessage::Warning,
        u"You cannot overwrite open documents. A document with same name (\"%s\") is already open from the same "
        u"folder. You can either save the present document to a different name, or retain the same name for this "
        u"second document by saving it to a different folder.",
        path, FlowButtons::Ok);
}

// A copy in a format of its own: the copy's password asked (the document's own kept), the
// document's format set to the copy's for the time of the write.
int SaveCopyInFormat(TDoc& document, const std::u16string& path, int format) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    // Kept before the password dialog runs, since that dialog stores the copy's password in the
    // same field.
    const std::string ownPassword = state.scrambledPassword;
    if (format == DocFormat::Encrypted && !flow.AskSavePassword(document))
        return SaveResult::Cancelled;
    const int oldFormat = document.documentFormat;
    // SaveToFile takes its format from the document, so the format is lent to the document for
    // this call and put back whatever the result.
    document.documentFormat = format;
    // This value stands when the user turns down the conversion to plain text.
    int result = SaveResult::Cancelled;
    if (format != DocFormat::PlainText || flow.ConfirmTextConversion(document))
        result = SaveToFile(document, path);
    document.documentFormat = oldFormat;
    state.scrambledPassword = ownPassword;
    return result;
}

bool DocSaveInTable(const model::TPar& paragraph) {
    return model::GetParFormatAttr(paragraph.format, model::ParAttr::InTable) != 0;
}

// Rows whose cells have no right edges yet get edges that divide the first section's text
// width equally among their cells, so that every writer can name them.
void GiveRowsEdges(TDoc& document, const SaveOptions& options) {
    const int first = document.GetStoryStart(model::Story::Main);
    const int last = document.GetStoryEnd(model::Story::Main);
    if (!options.wholeDocument && options.range.start.offset > 0 && options.range.start.paragraph <= last &&
        DocSaveInTable(*document.Paragraph(options.range.start.paragraph)))
        return;  // the range begins inside a cell it does not cover
    const model::PageSetup& setup = document.Section(0)->pageSetup;
    // A page 12000 wide with margins of 1000 on each side leaves 10000 to share. Margins wider
    // than the page would give zero or less, so the width is held at 1 or more.
    const std::int32_t width = std::max(setup.pageWidth - setup.leftMargin - setup.rightMargin, 1);
    for (int p = first; p <= last; ++p) {
        // Only the first paragraph of a table passes: it lies in a table and the one before it
        // does not. Its rows are then handled together.
        if (!DocSaveInTable(*document.Paragraph(p)) || (p > first && DocSaveInTable(*document.Paragraph(p - 1))))
            continue;
        std::vector<model::TTableRow*> rows;
        model::DocRange range{};
        document.GetTableRows(p, rows, range);
        model::ResolveRowEdges(rows, width, true);
        // Jumps to where the table ends, and the loop steps on from there. The maximum keeps p
        // from moving back when the returned range ends before it, which could repeat the loop
        // without end.
        p = std::max(p, range.end.paragraph);
    }
}

// Save As with the dialog, the format forced to the default save format and the name's
// extension changed to it.
int SaveAsForcedFormat(TDoc& document, const std::u16string& path) {
    const int format = GetFileFlow().DefaultSaveFormat();
    return SaveAsWithDialog(document, ChangeFileExtension(path, format), format);
}

// Questions come first, then the locks, the probe and the write. Nothing of the document's name
// changes until the probe has passed, and a failed write puts the old name and the released locks
// back. Without a dialog the given path and the document's present format are used as they are.
int SaveAsImpl(TDoc& document, const std::u16string& given, bool withDialog, int forcedFormat) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    std::u16string path = given;
    int format = document.documentFormat;
    // Every return below goes through here, so the password lent to the flow for the dialog is
    // withdrawn on cancel and failure too.
    const auto finish = [&](int result) {
        flow.LendPassword({}, {});
        flow.UserInterfaceChanged();
        return result;
    };
    if (withDialog) {
        if (!ConfirmDocumentProperties(document, true))
            return finish(SaveResult::Cancelled);
        SaveDialogRequest request;
        request.title = u"Save Document As";
        request.fileName = path;
        if (document.Switch(model::DocSwitch::VodediDaru)) {
            // Its own file is the program's: it proposes its name with the format last chosen.
            const int last = LastSelectionFormat();
            request.fileName = flow.LastDocumentFolder() + kVodediDaruDisplayName + FormatExtension(last);
            request.filterIndex = FormatToSaveFilterIndex(last);
        } else if (forcedFormat >= 0) {
            request.filterIndex = FormatToSaveFilterIndex(forcedFormat);
        } else if (CanSaveFormat(format)) {
            request.filterIndex = FormatToSaveFilterIndex(format);
        } else {
            // The present format cannot be written, so the default one is proposed and the name's
            // extension is changed to fit it.
            request.filterIndex = FormatToSaveFilterIndex(flow.DefaultSaveFormat());
            request.fileName = ChangeFileExtension(path, SaveFilterIndexToFormat(request.filterIndex));
        }
        // A name with neither a known extension nor any dot gets a final dot: "Letter" becomes
        // "Letter.", while "Letter.abc" stays as it is.
        if (FormatOfExtension(request.fileName) < 0 && ExtractFileNameW(request.fileName).find(u'.') == std::u16string::npos)
            request.fileName += u".";
        if (!document.Switch(model::DocSwitch::VodediDaru) && document.Switch(model::DocSwitch::NeverSaved) &&
            (flow.LoadSaveFlags() & LoadSaveFlag::ProposeFileNames))
            request.fileName = document.SuggestFileName(request.fileName, false);
        // Holds only while the dialog is open, so both ways out of the loop reset it.
        state.formatForced = forcedFormat >= 0;
        flow.LendPassword(document.fileName, state.scrambledPassword);
        // A refused choice shows the dialog again with the same request, so the user's last name
        // and format are still filled in.
        for (;;) {
            if (!flow.SaveAsDialog(document, request)) {
                state.formatForced = false;
                return finish(SaveResult::Cancelled);
            }
            path = request.fileName;
            format = SaveFilterIndexToFormat(request.filterIndex);
            // Finding this same document is fine, since it may be saved over its own file. Another
            // open document may not be overwritten.
            TDoc* other = flow.FindOpenDocument(path);
            if (other && other != &document) {
                WarnOpenDocument(path);
                continue;
            }
            // Only the document's own name is refused in these two cases; under any other name it
            // can be saved.
            if (state.openedFromCopy && path == document.fileName) {
                DocSaveAsk(FlowMessage::Warning, u"File \"%s\" is used by another program.", path, FlowButtons::Ok);
                continue;
            }
            if (state.readOnly && path == document.fileName) {
                DocSaveAsk(FlowMessage::Information, u"Document \"%s\" was opened as read-only.", path, FlowButtons::Ok);
                continue;
            }
            break;
        }
        state.formatForced = false;
    }
    if (format == DocFormat::PlainText && !flow.ConfirmTextConversion(document))
        return finish(SaveResult::Cancelled);
    // True means that the format cannot be written or the user wants another. The whole choice
    // then starts again with the default format. The question about losses is not repeated,
    // because CheckSaveFormat has marked it as answered.
    if (withDialog && CheckSaveFormat(document, nullptr, format, path))
        return finish(SaveAsForcedFormat(document, path));
    // There is something to back up only when the target already exists. A false answer from
    // MakeBackupCopy ends the save before anything is written.
    if (!flow.SilentMode() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MakeBackupCopy(&document, path, BackupFlag::TargetNames))
        return finish(SaveResult::Cancelled);
    // A document with NeverSaved set that is already encrypted keeps the password it has; other
    // encrypted saves from the dialog ask for one.
    if (withDialog && format == DocFormat::Encrypted &&
        !(document.Switch(model::DocSwitch::NeverSaved) && state.encrypted) && !flow.AskSavePassword(document))
        return finish(SaveResult::Cancelled);

    // A handle that no longer reaches its file protects nothing. It is dropped first, so that it
    // is neither released nor retaken as a lock.
    if (document.fileHandle && !HandleWorks(document.fileHandle))
        CloseFileHandle(document);
    // The old file stays locked until the new one is in place, unless it is the target.
    const std::u16string oldName = document.fileName;
    const HeldLocks held = ReleaseLocks(document, path);
    // The probe comes after the release, because the document's own handle on the target could
    // make it fail.
    if (!CheckTargetCreatable(path)) {
        RetakeLocks(document, path, held);
        return finish(SaveResult::Failed);
    }
    // The name changes before the options are built, since FileSaveOptions copies it into them.
    document.fileName = path;
    SaveOptions options = FileSaveOptions(document, format,
                                          document.Switch(model::DocSwitch::VodediDaru) ? SaveFlag::Copy : 0u);
    // A name chosen in the dialog starts the count at 1. Saving again to the same file counts on,
    // so 4 becomes 5.
    state.saveCount = withDialog ? 1 : state.saveCount + 1;
    const int result = SaveDocument(document, options, path);
    if (result != SaveResult::Ok) {
        document.fileName = oldName;
        RetakeLocks(document, path, held);
        return finish(result);
    }
    // In silent mode the document keeps no handle on the file and no statistics are recorded;
    // further down only the size is noted.
    if (flow.SilentMode()) {
        CloseFileHandle(document);
    } else {
        flow.RecordWritingStatistics(document);
    }
    state.readOnly = false;
    state.openedFromCopy = false;
    document.properties.created = Now();
    state.lastSaved = Now();
    if (!flow.SilentMode())
        AfterOwnFileSaved(document, path);
    else
        state.fileSize = document.properties.fileSize = FileSizeOf(path);
    // This document keeps its own name whatever file it was written to. Only the format is
    // remembered, for the next proposal in the dialog.
    if (document.Switch(model::DocSwitch::VodediDaru)) {
        SetLastSelectionFormat(format);
        document.fileName = oldName;
    }
    // Told only now, when the name is final, including the old name put back just above.
    flow.DocumentRenamed(document);
    model::GetDocumentServices().DocumentFileChanged(document);
    if (ExtractFilePathW(path) != ExtractFilePathW(oldName))
        flow.SetLastDocumentFolder(ExtractFilePathW(path));
    return finish(SaveResult::Ok);
}

int SaveAsWithDialog(TDoc& document, const std::u16string& path, int forcedFormat) {
    return SaveAsImpl(document, path, true, forcedFormat);
}

// The name of a new safe copy, claimed by creating it owner-only in the private folder.
std::u16string MakeSafeCopyFile() {
    // An empty result means that there is no folder, that it could not be created or that no name
    // could be claimed. SaveSafeCopy then asks whether to try again.
    const std::u16string folder = GetFileFlow().SafeCopyFolder();
    if (folder.empty() || !platform::CreatePrivateFolderW(folder.c_str()))
        return {};
    return ClaimPrivateFile(folder, kSafeCopyExtension);
}

}  // namespace

// A file that could not be written, told with the reason when one is known: the first error a
// write met, else the system's last one, else what the target's disk shows.
void ReportWriteFailure(const SaveFrame& frame, const std::u16string& target) {
    DWORD error = frame.failure ? frame.failure : GetLastError();
    // These four errors already say what is wrong. For others, a target disk with no bytes free is
    // taken as the cause: error 0 with 0 bytes left is reported as a full disk.
    if (error != ERROR_DISK_FULL && error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT &&
        error != ERROR_PATH_NOT_FOUND) {
        ULARGE_INTEGER free{};
        const std::u16string folder = ExtractFilePathW(ExpandFileNameW(target));
        if (!folder.empty() && GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) && free.QuadPart == 0)
            error = ERROR_DISK_FULL;
    }
    GetFileFlow().Message(FlowMessage::Error, WriteFailureText(target.empty() ? SaveTargetName(frame) : target, error),
                          FlowButtons::Ok, false);
}

// The one place where a writer is run. It does not ask about formats, passwords or backups, which
// callers must settle before. The target matters only for saves to a file, and the result is
// either Ok or Failed.
int SaveDocument(TDoc& document, const SaveOptions& in, const std::u16string& target) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    model::FlagPush saving(document, kSavingSwitch);
    const std::u16string userName = flow.UserName();
    if (!userName.empty())
        document.properties.lastSavedBy = userName;
    SaveFrame frame;
    frame.options = in;
    frame.document = &document;
    const bool toFile = !in.toMemory;
    const bool html = (in.flags & SaveFlag::Html) != 0;
    const bool vodediDaru = document.Switch(model::DocSwitch::VodediDaru);
    // For the VodediDaru document the Copy flag counts only for safe copies and backups. Save
    // writes it through SaveToFile, which sets Copy, and the state after the save must still be
    // updated then.
    const bool copy = (in.flags & SaveFlag::Copy) && !(vodediDaru && !in.safeCopy && !in.backup);
    // Set before the writer runs, so the document already carries the time of this save while it
    // is being written.
    if (toFile && !in.safeCopy && !(in.flags & SaveFlag::Copy))
        state.lastSaved = Now();
    if (toFile)
        ShowSaveProgress(frame);

    // HTML is tested apart because WriteOtherFile gives it the PlainText format, which alone would
    // leave it out.
    if (!(in.flags & SaveFlag::ShapesOnly) && (in.format < DocFormat::PlainText || html))
        GiveRowsEdges(document, in);
    // Without a writer the result stays Failed and no message comes from here; CheckSaveFormat is
    // where the user hears of it.
    const DocumentWriter writer = html ? FindHtmlWriter() : FindDocumentWriter(in.format);
    int result = SaveResult::Failed;
    if (writer) {
        // Writers that build their files by other means leave the reason of a failed write
        // as the system's last error.
        SetLastError(ERROR_SUCCESS);
        if (!html && in.format < DocFormat::PlainText)
            CollectUsedFontsAndColors(frame);
        // Output to memory replaces no file, so no locks are involved.
        if (!toFile) {
            result = RunWriter(writer, frame);
        } else if (!html && (in.format == DocFormat::Doc || in.format == DocFormat::Docx)) {
            // These writers build their file themselves and replace the target when complete.
            const HeldLocks held = ReleaseLocks(document, target);
            frame.targetPath = target;
            result = RunWriter(writer, frame);
            RetakeLocks(document, target, held);
        } else {
            const HeldLocks held = ReleaseLocks(document, target);
            frame.targetPath = target;
            // The writer is called from inside SaveToFileReplacing. RunWriter stops its exceptions
            // first, so they do not pass through the replacing code or skip the retaking of the
            // locks.
            result = SaveToFileReplacing(target, frame, [writer](SaveFrame& f) { return RunWriter(writer, f); });
            RetakeLocks(document, target, held);
        }
    }
    // A selection or clip written to a file of its own is a document the user may open next.
    if (result == SaveResult::Ok && toFile && !html && in.selection)
        flow.AddRecentFile(target);
    // Only a full save that is not a copy gets in here. Copies, selections, HTML and output to
    // memory leave the document's format, modified mark and undo history alone.
    if (result == SaveResult::Ok && toFile && !html && !copy && !in.selection) {
        // The Vodedi Daru keeps its own format and state whatever file it was written to; a
        // file of its own elsewhere is one the user may open again, its bank file is not.
        const bool ownBank = vodediDaru && target == model::GetDocumentServices().BankFilePath();
        if (!vodediDaru) {
            ClearSavedSwitches(document);
            // Formats from Count upwards are recorded as plain text.
            document.documentFormat = in.format >= DocFormat::Count ? DocFormat::PlainText : in.format;
            state.encrypted = document.documentFormat == DocFormat::Encrypted;
        }
        // Clips are reached through the library, not the recent files.
        if (!ownBank && !IsBelowFolder(target, flow.ClipLibraryFolder()))
            flow.AddRecentFile(target);
        // Writing the VodediDaru document anywhere but its bank file leaves it modified, since its
        // own file does not hold the changes yet.
        if (!vodediDaru || ownBank) {
            document.SetModified(false);
            if (!flow.KeepUndoAfterSave())
                document.ClearUndo();
            // Comes after ClearUndo, so the saved mark is set on the history as it stands after
            // clearing.
            editing::MarkSaved(document);
        }
    }
    if (toFile)
        EndSaveProgress(frame, result == SaveResult::Ok);
    // A failure that was already told is not told twice, and a failed safe copy stays quiet.
    if (writer && result == SaveResult::Failed && toFile && !frame.failureTold && !in.safeCopy)
        ReportWriteFailure(frame, target);
    // A document written into the clip library is a clip there now: the library is read again.
    if (result == SaveResult::Ok && toFile && !in.safeCopy && !in.backup && IsBelowFolder(target, flow.ClipLibraryFolder()))
        flow.ClipLibraryChanged();
    flow.UserInterfaceChanged();
    // Any other result becomes Failed. A writer that returns Cancelled thus brings up no message
    // here, but its caller still sees that nothing was saved.
    return result == SaveResult::Ok ? SaveResult::Ok : SaveResult::Failed;
}

// Picks the gentlest way to the document's own file. Anything that stands in the way, such as a
// read-only file, no proper name, an unfit format or a lost lock, leads to SaveAs, with or without
// the dialog. Only the last branch writes directly.
int Save(TDoc& document) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    if (document.Switch(model::DocSwitch::VodediDaru)) {
        // Begin and End enclose the write as a pair. The document has no name to ask for, so none
        // of the branches below apply to it.
        BeginInternalRtfSave();
        const int result = SaveToFile(document, model::GetDocumentServices().BankFilePath());
        EndInternalRtfSave();
        if (result == SaveResult::Ok)
            flow.RecordWritingStatistics(document);
        return result;
    }
    // An untitled document is not asked for its properties here, because the Save As path asks for
    // them itself.
    const bool untitled = document.Switch(model::DocSwitch::NeverSaved);
    if (!untitled && !ConfirmDocumentProperties(document, false))
        return SaveResult::Cancelled;
    int result;
    if (state.openedFromCopy) {
        // Opened only to learn whether another program still holds the file. Sharing both read and
        // write lets the test succeed beside programs that allow it.
        HANDLE real = CreateFileW(document.fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (real == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            DocSaveAsk(FlowMessage::Warning,
                error == ERROR_SHARING_VIOLATION ? u"File \"%s\" is used by another program." : u"Cannot open file \"%s\".",
                document.fileName, FlowButtons::Ok);
            result = SaveAs(document, document.fileName, true);
        } else {
            // Closed before the question, because this handle does not share deletion and could
            // block the replace that follows a Yes.
            CloseHandle(real);
            const int answer = DocSaveAsk(FlowMessage::Question,
                                   u"Document \"%s\" has been edited by another application. Saving will discard all "
                                   u"changes made to that document by the other application. Save document?",
                                   document.fileName, FlowButtons::YesNoCancel, true);
            // Yes writes over the file without a dialog, No lets the user pick another name, and
            // anything else leaves both document and safe copy as they are.
            if (answer == FlowAnswer::Yes)
                result = SaveAs(document, document.fileName, false);
            else if (answer == FlowAnswer::No)
                result = SaveAs(document, document.fileName, true);
            else
                return SaveResult::Cancelled;
        }
    } else if (state.readOnly) {
        DocSaveAsk(FlowMessage::Information, u"Document \"%s\" was opened as read-only.", document.fileName, FlowButtons::Ok);
        // readOnly is still set, so the dialog will refuse the document's own name until a
        // different one is chosen.
        result = SaveAs(document, document.fileName, true);
    } else if (untitled || state.restoredFromSafeCopy || IsInTemporaryFolder(document.fileName)) {
        std::u16string proposed = document.fileName;
        // A file in a temporary folder may vanish, so only its name is kept: "/tmp/x/Letter.rtf"
        // with the last folder "/docs/" is proposed as "/docs/Letter.rtf".
        if (IsInTemporaryFolder(proposed))
            proposed = flow.LastDocumentFolder() + ExtractFileNameW(proposed);
        result = SaveAs(document, proposed, true);
        // The document may have a new format now, so the question about losses may be asked again.
        if (result == SaveResult::Ok)
            state.lossQuestionAnswered = false;
    } else if (CheckSaveFormat(document, nullptr, document.documentFormat)) {
        result = SaveAsForcedFormat(document, document.fileName);
        if (result == SaveResult::Ok)
            state.lossQuestionAnswered = false;
    } else if (!HandleWorks(document.fileHandle)) {
        CloseFileHandle(document);
        result = SaveAs(document, document.fileName, false);
    } else {
        // The backup must be made while the old file is still there. If it is refused, nothing has
        // been counted or written yet.
        if (!MakeBackupCopy(&document, document.fileName, 0))
            return SaveResult::Cancelled;
        ++state.saveCount;
        const SaveOptions options = FileSaveOptions(document, document.documentFormat, 0);
        result = SaveDocument(document, options, document.fileName);
        if (result == SaveResult::Ok) {
            flow.RecordWritingStatistics(document);
            AfterOwnFileSaved(document, document.fileName);
        }
    }
    // The document's own file now holds everything the safe copy did. After a cancel or failure
    // the safe copy stays.
    if (result == SaveResult::Ok && document.Switch(model::DocSwitch::HasSafeCopy))
        DropSafeCopy(document);
    return result;
}

int SaveAs(TDoc& document, const std::u16string& path, bool withDialog) {
    // -1 means that no format is forced, since formats from 0 upwards count as forced.
    return SaveAsImpl(document, path, withDialog, -1);
}

namespace {

// Writes the document to another file; a backup write carries the document's backup-write mark
// for its duration, so the progress names a backup and the writers treat it as one.
int WriteOtherFile(TDoc& document, const std::u16string& path, bool html, bool backup) {
    DocFileState& state = FileStateOf(document);
    // These marks have to be cleared on the way out, so exceptions from SaveDocument are caught
    // below and become a plain failure.
    state.writingToOtherFile = true;
    state.writingBackup = backup;
    int result = SaveResult::Failed;
    if (CheckTargetCreatable(path)) {
        SaveOptions options = FileSaveOptions(document, document.documentFormat, SaveFlag::Copy);
        options.backup = backup;
        if (html) {
            // The HTML writer is found by the flag and not by the format, which is only a filler
            // value here.
            options.flags |= SaveFlag::Html;
            options.format = DocFormat::PlainText;
        }
        try {
            result = SaveDocument(document, options, path);
        } catch (...) {
            result = SaveResult::Failed;
        }
    }
    state.writingToOtherFile = false;
    state.writingBackup = false;
    return result;
}

}  // namespace

int SaveToFile(TDoc& document, const std::u16string& path, bool html) {
    return WriteOtherFile(document, path, html, false);
}

int SaveBackupToFile(TDoc& document, const std::u16string& path) { return WriteOtherFile(document, path, false, true); }

int SaveCopyAs(TDoc& document) {
    FileFlow& flow = GetFileFlow();
    SaveDialogRequest request;
    request.title = u"Save Copy As...";
    request.fileName = flow.LastDocumentFolder() + DisplayFileName(document);
    request.filterIndex = FormatToSaveFilterIndex(document.documentFormat);
    // Only a name that is open as another document sends the user back to the dialog.
    for (;;) {
        if (!flow.SaveAsDialog(document, request))
            return SaveResult::Cancelled;
        TDoc* other = flow.FindOpenDocument(request.fileName);
        if (!other || other == &document)
            break;
        WarnOpenDocument(request.fileName);
    }
    const int result = SaveCopyInFormat(document, request.fileName, SaveFilterIndexToFormat(request.filterIndex));
    // SaveDocument does not list ordinary copies among the recent files, so it is done here.
    if (result == SaveResult::Ok)
        flow.AddRecentFile(request.fileName);
    return result;
}

int SaveAsTemplate(TDoc& document) {
    FileFlow& flow = GetFileFlow();
    const std::u16string folder = flow.TemplatesFolder();
    // CreateDirectoryW makes just the last folder of the path, so it fails when the parent does
    // not exist.
    if (folder.empty() || (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
                           !CreateDirectoryW(folder.c_str(), nullptr))) {
        DocSaveAsk(FlowMessage::Error, u"Cannot create folder \"%s\".", folder, FlowButtons::Ok);
        return SaveResult::Failed;
    }
    const int defaultFormat = flow.DefaultSaveFormat();
    SaveDialogRequest request;
    request.title = u"Save Document As Template...";
    request.fileName = ChangeFileExtension(folder + ExtractFileNameW(document.fileName), defaultFormat);
    request.filterIndex = FormatToSaveFilterIndex(defaultFormat);
    for (;;) {
        if (!flow.SaveAsDialog(document, request))
            return SaveResult::Cancelled;
        if (!StartsWith(request.fileName, folder)) {
            DocSaveAsk(FlowMessage::Information,
                u"Document templates should be stored under this folder (or any of its subfolders):\r\r%s", folder,
                FlowButtons::Ok);
            continue;
        }
        // Choosing the document's own name means that the template itself is being edited. It is
        // then saved normally, with its modified state and undo history updated, instead of as a
        // copy.
        if (request.fileName == document.fileName)
            return Save(document);
        TDoc* other = flow.FindOpenDocument(request.fileName);
        if (!other)
            break;
        WarnOpenDocument(request.fileName);
    }
    return SaveCopyInFormat(document, request.fileName, SaveFilterIndexToFormat(request.filterIndex));
}

void SaveSafeCopy(TDoc& document) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    editing::DocHistory& history = editing::HistoryOf(document);
    const bool hasSafeCopy = document.Switch(model::DocSwitch::HasSafeCopy) && !document.safeCopyName.empty();
    // The first test stops a second safe copy from starting while one is being written. An
    // unmodified document is still written if it has a safe copy and its history has changed, so
    // that undoing back to the saved state reaches the copy too.
    if (state.writingSafeCopy || !history.changedSinceSafeCopy || !(document.Modified() || hasSafeCopy) ||
        document.Switch(model::DocSwitch::VodediDaru))
        return;
    std::u16string path = document.safeCopyName;
    if (!hasSafeCopy) {
        for (;;) {
            path = MakeSafeCopyFile();
            if (!path.empty())
                break;
            if (DocSaveAsk(FlowMessage::Error, u"Cannot create file \"%s\".", flow.SafeCopyFolder() + u"~Qil" + kSafeCopyExtension,
                    FlowButtons::RetryCancel) != FlowAnswer::Retry)
                return;
        }
    }
    BeginInternalRtfSave();
    state.writingSafeCopy = true;
    // An encrypted document with a password gets an encrypted safe copy, so its text is not
    // written out readable. Other documents are kept as RTF whatever their own format.
    const int format = state.encrypted && !state.scrambledPassword.empty() ? DocFormat::Encrypted : DocFormat::Rtf;
    SaveOptions options = FileSaveOptions(document, format, SaveFlag::Copy);
    options.safeCopy = true;
    options.silent = true;
    // Closed here, so ReleaseLocks finds no handle to retake. The lock comes back below, after
    // success and failure alike.
    if (hasSafeCopy && document.safeCopyHandle) {
        CloseHandle(document.safeCopyHandle);
        document.safeCopyHandle = nullptr;
    }
    const int result = SaveDocument(document, options, path);
    state.writingSafeCopy = false;
    EndInternalRtfSave();
    if (result == SaveResult::Ok) {
        document.safeCopyName = path;
        document.SetSwitch(model::DocSwitch::HasSafeCopy, true);
        editing::MarkSafeCopy(document);
        flow.PlaySound(kSafeCopySound);
        document.safeCopyHandle = LockDocumentFile(path);
    } else if (!hasSafeCopy) {
        DeleteFileW(path.c_str());
    } else {
        document.safeCopyHandle = LockDocumentFile(path);
    }
    flow.UserInterfaceChanged();
}

// Without a range the whole document is written. A failed write gives an empty string, so callers
// cannot tell it from empty output.
std::string SaveRangeToMemory(TDoc& document, const model::DocRange* range, int format) {
    TMemory memory;
    SaveOptions options;
    options.format = format;
    options.toMemory = true;
    options.memory = &memory;
    options.silent = true;
    options.flags = SaveFlag::Copy;
    if (range) {
        options.wholeDocument = false;
        options.range = *range;
    }
    // Even a write to memory touches the document: SaveDocument sets lastSavedBy and may give
    // table rows their edges.
    if (SaveDocument(document, options) != SaveResult::Ok)
        return {};
    // The bytes are copied out, because memory ends with this function.
    return std::string(memory.View());
}

bool HasFormatLosses(TDoc& document, const model::DocRange* range, int format) {
    // Formats below PlainText are taken to keep the formatting, apart from Odt and Write. The
    // others are checked paragraph by paragraph below.
    if (format < DocFormat::PlainText && format != DocFormat::Odt && format != DocFormat::Write)
        return false;
    int first = document.GetStoryStart(model::Story::Main);
    int last = document.GetStoryEnd(model::Story::Main);
    if (range) {
        // The range is cut to the main story. If nothing is left, the loop does not run and no
        // loss is reported.
        first = std::max(first, range->start.paragraph);
        last = std::min(last, range->end.paragraph);
    }
    model::ParFormat reference{};
    bool haveReference = false;
    // The character formatting of the text: every paragraph starts in the document's default
    // formatting, and the values in force wherever text stands are compared with those of the
    // first text of the range, so a paragraph left in the default formatting counts as well.
    constexpr int kCharSlots = 22;
    std::int32_t textFormat[kCharSlots];
    bool haveTextFormat = false;
    bool losses = false;
    for (int p = first; p <= last && !losses; ++p) {
        model::TPar& paragraph = *document.Paragraph(p);
        model::ParFormat format = paragraph.format;
        // Cleared on a local copy, so a difference in widow control alone does not count as
        // formatting that would be lost.
        model::SetParFormatAttr(format, model::ParAttr::WidowControl, 0);
        if (!haveReference) {
            reference = format;
            haveReference = true;
        } else if (!model::ParFormatsEqual(reference, format)) {
            losses = true;
        }
        std::int32_t current[kCharSlots];
        for (int slot = 0; slot < kCharSlots; ++slot)
            current[slot] = document.defaultCharFormat[slot];
        // Called wherever text is found. The first call only records the formatting in force, and
        // later calls compare with it, so text in one uniform format is no loss even if that
        // format is not the default.
        const auto textHere = [&] {
            if (!haveTextFormat) {
                std::copy(std::begin(current), std::end(current), std::begin(textFormat));
                haveTextFormat = true;
            } else if (!std::equal(std::begin(current), std::end(current), std::begin(textFormat))) {
                losses = true;
            }
        };
        int textUpTo = 0;  // characters before this point are accounted for
        model::ForEachParagraphTag(paragraph, [&](int, int before, int type, std::uint32_t value) {
            // Characters between the last accounted point and this tag are text in the current
            // formatting. With tags at 0 and 5, the second sees 5 > 0 and compares before its own
            // value is applied.
            if (before > textUpTo)
                textHere();
            if (type < kCharSlots) {
                current[type] = static_cast<std::int32_t>(value);
            } else if (type >= model::TagType::Special && type <= model::TagType::ObjectEnd &&
                       !(type == model::TagType::Special && value == model::CharCode::ParagraphEnd)) {
                losses = true;
            }
            // A tag that is itself a character takes up one place: at 5 it moves the point to 6,
            // so a tag at 6 finds no text in between.
            textUpTo = before + (model::TagInSet(model::kCharacterTags, type) ? 1 : 0);
            return !losses;
        });
    }
    return losses;
}

// True tells the caller not to go on in this format, either because it cannot be written or
// because the user wants to choose another.
bool CheckSaveFormat(TDoc& document, const model::DocRange* range, int format, const std::u16string& target) {
    DocFileState& state = FileStateOf(document);
    // ODT and Write, and any format whose writer is not installed.
    if (!CanSaveFormat(format)) {
        DocSaveAsk(FlowMessage::Information,
            u"This version of Quillora doesn't support saving documents in the \"%s\" format. Please choose another "
            u"format.",
            FormatDisplayName(format), FlowButtons::Ok);
        return true;
    }
    if (state.lossQuestionAnswered || !HasFormatLosses(document, range, format))
        return false;
    // Only a check of the whole document is remembered. Saving a selection neither uses up the
    // question nor marks it as answered.
    if (!range)
        state.lossQuestionAnswered = true;
    const int answer = DocSaveAsk(FlowMessage::Warning,
                           u"\"%s\" contains formatting which will be lost as a result of saving as \"%s\".\r\rPress "
                           u"\"Yes\" to save in format \"%1:s\".\r\rPress \"No\" to select another format.",
                           target.empty() ? document.fileName : target, FlowButtons::YesNo, true,
                           FormatDisplayName(format));
    // Only No sends the user to another format; any other answer lets the save go on.
    return answer == FlowAnswer::No;
}

bool ConfirmDocumentProperties(TDoc& document, bool force) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    // True without asking when the setting is off, when neither the caller nor the document wants
    // the question, or when the format is plain text or above.
    if (!(flow.LoadSaveFlags() & LoadSaveFlag::AskProperties) || !(force || state.askProperties) ||
        document.documentFormat >= DocFormat::PlainText)
        return true;
    const bool confirmed = flow.DocumentPropertiesDialog(document);
    // Cleared even after a cancel, so an ordinary Save asks once, while Save As passes force and
    // asks each time.
    state.askProperties = false;
    return confirmed;
}

std::u16string DisplayFileName(const TDoc& document) {
    // The shown name is put together from a fixed title and the current format's extension, and
    // does not have to match a file on disk.
    if (document.Switch(model::DocSwitch::VodediDaru))
        return kVodediDaruDisplayName + FormatExtension(document.documentFormat);
    return ExtractFileNameW(document.fileName);
}

// The warning and the probe live in the unnamed namespace, so these two functions make them
// available to other files.
void WarnOverwritingOpenDocument(const std::u16string& path) { WarnOpenDocument(path); }

bool ConfirmTargetCreatable(const std::u16string& path) { return CheckTargetCreatable(path); }

}  // namespace files
