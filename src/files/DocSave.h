// Saving documents: the one dispatcher every write goes through, and the save commands around
// it (Save, Save As, Save Copy As, Save As Template, writing to another file, the safe copy).
// Every file is written beside its target and put in place only when complete, so a failed
// save leaves the old file as it was; a document's own file is locked again afterwards.
#pragma once

#include <string>

#include "files/WriterBuffer.h"
#include "model/DocPosition.h"

namespace model {
class TDoc;
}

namespace files {

namespace SaveResult {
enum : int { Ok = 0, Cancelled = 1, Failed = 2 };
}  // namespace SaveResult

// The extension of safe copies.
inline constexpr const char16_t* kSafeCopyExtension = u".qsf";

// Writes the document as the options say: to memory, or to the target path (replaced only when
// the writer succeeded). 0 on success, 2 when the writer failed. After a save of the
// document's own file (not a copy) the document takes the written format and becomes
// unmodified.
int SaveDocument(model::TDoc& document, const SaveOptions& options, const std::u16string& target = {});

int Save(model::TDoc& document);
int SaveAs(model::TDoc& document, const std::u16string& path, bool withDialog);
int SaveCopyAs(model::TDoc& document);
int SaveAsTemplate(model::TDoc& document);
// Writes the document to another file without changing its name, handle or state; html writes
// a web page.
int SaveToFile(model::TDoc& document, const std::u16string& path, bool html = false);
// The same for a file that is to become a backup copy: the document's backup-write mark is set
// while it is written, so the progress says a backup is being made.
int SaveBackupToFile(model::TDoc& document, const std::u16string& path);
// The document, or a range of it, written into memory in the format (RTF for transfers
// between documents); empty when the writer failed.
std::string SaveRangeToMemory(model::TDoc& document, const model::DocRange* range = nullptr,
                              int format = model::DocFormat::Rtf);
// The housekeeping timer's crash copy of a modified document.
void SaveSafeCopy(model::TDoc& document);

// True when the document is not to be saved in the format (unsaveable, or the user chose
// another format at the loss question). range null: the whole document. The question names the
// file to be written (the document's own file when none is given).
bool CheckSaveFormat(model::TDoc& document, const model::DocRange* range, int format,
                     const std::u16string& target = {});
bool HasFormatLosses(model::TDoc& document, const model::DocRange* range, int format);
bool ConfirmDocumentProperties(model::TDoc& document, bool force);
// The name the Vodedi Daru shows and proposes for a file of its own.
inline constexpr char16_t kVodediDaruDisplayName[] = u"Vodedi Daru";
// The file name a copy of the document is proposed under: its own, or for the Vodedi Daru its
// display name with the extension of its format.
std::u16string DisplayFileName(const model::TDoc& document);
// The warning that the file of another open document cannot be overwritten.
void WarnOverwritingOpenDocument(const std::u16string& path);
// Whether the target can be replaced now; "Cannot create file" with Retry and Cancel, false on
// Cancel. Nothing is written.
bool ConfirmTargetCreatable(const std::u16string& path);

}  // namespace files
