// What the open and save flows need of the subsystems above them: the user's answers, the Save
// As and properties dialogs, the document set (open documents, paths, flags, lists), the
// settings, the program's folders, the status progress and the window's caption. The shell
// installs its implementation at start-up; the defaults answer as a hidden, silent run does:
// questions are answered No, Retry/Cancel boxes Cancel, nothing is recorded.
#pragma once

#include <cstdint>
#include <string>

namespace model {
class TDoc;
}

namespace files {

struct TextConversionRecord;

namespace FlowMessage {
enum Kind : int { Information = 0, Warning = 1, Error = 2, Question = 3 };
}  // namespace FlowMessage

// Buttons of a message box and the answers, as the dialogs number them.
namespace FlowButtons {
enum : int { Ok = 0, YesNo = 1, YesNoCancel = 2, RetryCancel = 3 };
}  // namespace FlowButtons
namespace FlowAnswer {
enum : int { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };
}  // namespace FlowAnswer

// Bits of the document set's opening flags.
namespace OpeningFlag {
enum : std::uint32_t {
    ReadOnly = 0x08,            // open read-only
    DropTrailingEnd = 0x80,     // with 0x20 clear: the last paragraph end of a fragment goes
    KeepTrailingEnd = 0x20,
    NoCopyQuestion = 0x40,      // a file held by another program is copied without asking
};
}  // namespace OpeningFlag

// Bits of the "Flags" value of the "LoadSave" settings section read here.
namespace LoadSaveFlag {
enum : std::uint32_t {
    ProposeFileNames = 0x0002,
    AskProperties = 0x0004,
    RestoreCaret = 0x0008,
};
}  // namespace LoadSaveFlag

// The backup settings of the "LoadSave" section.
struct BackupSettings {
    std::u16string folder;        // "BackupFolder", absolute, with or without a final "/"; empty: none
    int maxFiles = 5;             // "Backup_MaxFiles", an index 0 to 9
    int minDiff = 2;              // "Backup_MinDiff", an index 0 to 16
    int removeAfterDays = 120;    // "Backup_AutoRemoveAfter"
};

// The Save As dialog: what it proposes and what the user chose.
struct SaveDialogRequest {
    std::u16string title;
    std::u16string fileName;  // in: proposed; out: chosen
    int filterIndex = 1;      // 1-based, over the saveable formats
};

// The "Save Picture As" dialog: what it proposes and what the user chose.
struct PictureDialogRequest {
    std::u16string title;
    std::u16string fileName;  // in: proposed; out: chosen
    int type = 5;             // picture type 0-5 (BMP, EMF, WMF, JPEG, GIF, PNG): its filter index less one
};

class FileFlow {
public:
    virtual ~FileFlow() = default;

    // --- messages ---------------------------------------------------------------------------
    // The text is complete. An optional question is one the user may have switched off; its
    // remembered answer comes back without a box.
    virtual int Message(int kind, const std::u16string& text, int buttons, bool optional);
    // True when the dialog was confirmed.
    virtual bool SaveAsDialog(model::TDoc& document, SaveDialogRequest& request);
    virtual bool DocumentPropertiesDialog(model::TDoc& document);
    // True when the dialog was confirmed.
    virtual bool SavePictureDialog(model::TDoc& document, PictureDialogRequest& request);

    // --- the document set -------------------------------------------------------------------
    // An open document with that path, or null.
    virtual model::TDoc* FindOpenDocument(const std::u16string& path);
    virtual std::uint32_t OpeningFlags();
    // Batch runs and the "ShutDown" switch: no questions, no progress.
    virtual bool SilentMode();
    virtual bool ShutDownSwitch();
    // The path and scrambled password of a document being saved, for the dialog's preview;
    // an empty path withdraws them.
    virtual void LendPassword(const std::u16string& path, const std::string& scrambled);
    virtual void AddRecentFile(const std::u16string& path);
    // A file opened read-only for lack of rights (listed once).
    virtual void AddReadOnlyFile(const std::u16string& path);
    virtual void RecordWritingStatistics(model::TDoc& document);
    // The document's caption, icon and the main window frame after a rename.
    virtual void DocumentRenamed(model::TDoc& document);
    // Restores and raises the document's window (sound, maximised state) and focuses it.
    virtual void ActivateDocumentWindow(model::TDoc& document);
    // The menus, toolbars and indicators are marked for refresh.
    virtual void UserInterfaceChanged();
    // The status text and progress bar of a load ("Loading document ..."); an empty text
    // clears the status message.
    virtual void ShowProgress(const std::u16string& text, std::int64_t maximum);
    virtual void SetProgress(std::int64_t position);
    virtual void EndProgress();
    // After a load: a document with a window gets its layout, zoom and caret (scrolled into
    // view); a hidden one its layout prepared.
    virtual void DocumentLoaded(model::TDoc& document);
    // Plays a program sound.
    virtual void PlaySound(int sound);

    // --- settings ----------------------------------------------------------------------------
    virtual std::uint32_t LoadSaveFlags();
    // The zoom a document opens with in its window when it brings none of its own: 0 none,
    // 10 to 500 a percentage, -1 page width, -2 text width, -3 whole pages, -4 two pages.
    virtual int DefaultZoom();
    virtual int DefaultSaveFormat();
    virtual bool KeepUndoAfterSave();
    virtual std::u16string UserName();
    // With a final "/"; empty when none is known.
    virtual std::u16string LastDocumentFolder();
    virtual void SetLastDocumentFolder(const std::u16string& folder);

    // --- folders and files ------------------------------------------------------------------
    // The program's private temporary folder, with a final "/".
    virtual std::u16string TemporaryFolder();
    // A new empty file of this user's alone in the temporary folder with the extension; empty
    // when none can be made.
    virtual std::u16string MakeTemporaryFile(const std::u16string& extension);
    // A new private folder in the temporary folder, with a final "/"; empty on failure.
    virtual std::u16string CreateTemporaryFolder();
    // The private folder safe copies are written to (it outlives the run), with a final "/".
    virtual std::u16string SafeCopyFolder();
    // With a final "/".
    virtual std::u16string TemplatesFolder();
    // The template of a format (Write and plain text files take its styles); empty for none.
    virtual std::u16string FormatTemplatePath(int format);
    virtual bool IsOnRemovableDrive(const std::u16string& path);
    // The user's "Default Table.rtf".
    virtual std::u16string DefaultTablePath();
    // The clip library folder, with a final "/"; empty when there is none. After a clip was
    // added the library's view is refreshed.
    virtual std::u16string ClipLibraryFolder();
    virtual void ClipLibraryChanged();
    // A hidden scratch document holding a copy of the document's selection (all its ranges,
    // with the shapes they anchor), made by the clipboard's selection copy; null when it
    // cannot be made. The caller frees it.
    virtual model::TDoc* CopySelectionToScratch(model::TDoc& document);

    // --- steps owned by other parts of the file subsystem -----------------------------------
    virtual BackupSettings Backups();
    // The password of an encrypted copy, kept scrambled by the document; false when cancelled.
    // The default asks with AskNewPassword.
    virtual bool AskSavePassword(model::TDoc& document);
    // The question before a plain-text save (by default ChooseTextEncoding); false when
    // cancelled.
    virtual bool ConfirmTextConversion(model::TDoc& document);
    // The File Conversion dialog: the record comes with the proposed encoding (and line ends)
    // and holds the user's choice on OK. A run without a user keeps the proposal.
    virtual bool TextConversionDialog(model::TDoc& document, TextConversionRecord& record);

    // "TxtEncoding" (-1: ask at every save as text, else the code new documents start with)
    // and "TxtLineEnd" (the line ends of new documents; LF here by default).
    virtual int TxtEncoding();
    virtual int TxtLineEnd();

    // --- encrypted documents ------------------------------------------------------------------
    // "ReuseEncPass" of the "LoadSave" section (bit 0: try the remembered password on every
    // encrypted document; bit 1: suggest it for new ones). The default keeps it for the run.
    virtual int ReuseEncPass();
    virtual void SetReuseEncPass(int value);
    // The password of an encrypted document being opened (UTF-8; the caller wipes it); false
    // when cancelled. The default shows the password dialog, except in a silent run.
    virtual bool AskOpenPassword(std::string& password);
    // A new password: in, the suggestion (may be empty); out, the password chosen. False when
    // cancelled. The default shows the saving password dialog, except in a silent run.
    virtual bool AskNewPassword(std::string& password);
};

// Not owned; null restores the defaults.
void SetFileFlow(FileFlow* flow);
FileFlow& GetFileFlow();

// A new empty file "~Qil<n><extension>" of this user's alone in the folder (ending in "/"),
// claimed by creating it; empty when none can be made.
std::u16string ClaimPrivateFile(const std::u16string& folder, const std::u16string& extension);

// Why a file could not be opened or written, from the system's error code and what stands at the
// path, as one sentence for the second paragraph of the message (a folder where a file was
// wanted, a full disk, no permission, a missing folder or file); empty when nothing precise is
// known. writing: the file was to be made or written rather than read.
std::u16string FileErrorReason(const std::u16string& path, std::uint32_t error, bool writing);

// "%s" replaced by the arguments in turn.
std::u16string FormatFlowText(std::u16string_view pattern, std::u16string_view first, std::u16string_view second = {});

}  // namespace files
