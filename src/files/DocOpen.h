// Opening documents: the one routine every load goes through (files, templates, restored safe
// copies, inserted documents, clipboard contents and scratch documents in memory), with the
// fall-backs for files held by another program or readable only, the format check, the
// reader's dispatch and what every document gets after its reader. Also the file state the
// open and save flows keep per document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Document.h"

namespace files {

class OpenContext;

// What the file layer keeps about a document's file (TDoc::fileState).
struct DocFileState : model::TDocFileState {
    bool readOnly = false;
    bool openedFromCopy = false;     // read from a private copy of a file held by another program
    bool restoredFromSafeCopy = false;
    bool lossQuestionAnswered = false;
    bool formatForced = false;       // the loss question forced another format for a dialog
    bool askProperties = false;      // newly marked: the properties dialog comes at the next save
    bool writingToOtherFile = false;
    bool writingSafeCopy = false;
    bool writingBackup = false;      // the backup-write mark: a file for the backups is written
    bool encrypted = false;          // has a password (kept scrambled by the encryption manager)
    std::string scrambledPassword;
    int saveCount = 0;
    double lastSaved = 0;
    std::int64_t fileSize = 0;       // remembered at the last open or save
    std::u16string lockedPath;       // the file the document's handle holds
};
DocFileState& FileStateOf(model::TDoc& document);

// Closes the document's file handle when it has one and forgets it.
void CloseFileHandle(model::TDoc& document);
// Opens the path for reading and writing with read sharing: other programs may read it, none
// may write it while the document has it. Null when it cannot be opened.
HANDLE LockDocumentFile(const std::u16string& path);

namespace OpenSource {
enum : std::uint8_t { File = 0, Memory = 1 };
}  // namespace OpenSource

struct DocOpeningOptions {
    std::uint8_t source = OpenSource::File;
    // In: the expected format (7 and more: detect). Out: the format read, -1 when none.
    std::int32_t format = 7;
    std::u16string fileName;
    const void* buffer = nullptr;
    std::size_t bufferSize = 0;
    // Out: paragraphs read (less an empty closing one).
    std::int32_t paragraphCount = 0;
    // A preview or other hidden use: no questions, a failed check gives -1 at once.
    bool withoutQuestions = false;
    // The document must end with a paragraph end (every document with a window, templates,
    // and the pastes that ask for it); otherwise it is a fragment and keeps an open end.
    bool complete = false;
    // A fragment that may end inside a table (table paste).
    bool mayEndInTable = false;
    // Bookmark names of a receiving document; clashing names of this one are renamed.
    std::vector<std::u16string> namesInUse;
    // Format -1 set by the open flow: the user declined at a question (no message followed).
};

// The open context of a file source: reads go through the handle; a read error shows "Error
// reading file" and marks the load as ended without a further message.
std::unique_ptr<OpenContext> MakeFileOpenContext(model::TDoc& document, HANDLE file, const std::u16string& name,
                                                 bool showProgress);
// True when the reader succeeded. The document is the caller's, created empty.
bool OpenDocument(model::TDoc& document, DocOpeningOptions& options);
// Brings the document's window to the front after an open (unless suppressed).
void ActivateDocument(model::TDoc& document);
// While set, ActivateDocument does nothing (batch opens).
void SuppressDocumentActivation(bool suppress);

// Hidden documents for the layers that cannot open files themselves: from memory (format 7
// and more: detected), or a range of a document saved to memory as RTF. Null on failure.
std::unique_ptr<model::TDoc> OpenHiddenDocumentFromMemory(const void* data, std::size_t size, int format);
std::unique_ptr<model::TDoc> OpenHiddenDocumentFromFile(const std::u16string& path, int format);
// Installs the model's loader of the user's "Default Table.rtf" (its first table).
void InstallDefaultTableLoader();
// Reads a file for the document previewer: nothing is asked, the file is not kept open and the
// encryption manager's state is the same afterwards as before, whatever happened.
bool LoadDocumentForPreview(model::TDoc& document, const std::u16string& path, int format);
// Installs it as the layout's preview loader.
void InstallPreviewLoader();

}  // namespace files
