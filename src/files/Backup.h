// Backup copies of document files: the names of backups in the backup folder tree, dated from
// the modification time of the file backed up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace model {
class TDoc;
}

namespace files {

// Bits of MakeBackupCopy's flags.
namespace BackupFlag {
enum : unsigned {
    Always = 0x01,        // even when the last backup is recent
    Move = 0x02,          // the source is a temporary file and is moved into the backup
    EvenWhenOff = 0x04,   // even when backups are switched off
    PruneOnly = 0x08,     // only delete old backups; no document needed
    TargetNames = 0x10,   // the path names the file to be overwritten, which names the backup
};
}  // namespace BackupFlag

// Bits of the "LoadSave" flags read here.
namespace BackupOption {
enum : std::uint32_t { MakeBackups = 0x0010, FolderPerDocument = 0x0020, DeleteOld = 0x4000 };
}  // namespace BackupOption

// Backups kept per document by "Backup_MaxFiles" (0 = unlimited) and the minutes between two
// backups by "Backup_MinDiff".
int BackupsKept(int index);
int MinutesBetweenBackups(int index);

// Length of the stamp " yy-mm-dd hhmm" between a backup's document name and its extension.
inline constexpr std::size_t kBackupStampLength = 14;

// The stamp of a local time.
std::u16string BackupStamp(const SYSTEMTIME& time);
// True when the text is a stamp: spaces at 0 and 9, "-" at 3 and 6, digits elsewhere.
bool IsBackupStamp(std::u16string_view text);
// The document name (without folder) of a backup's file name, empty when the name carries no
// valid stamp before its extension.
std::u16string BackupBaseName(const std::u16string& backupName);
// The path of the backup of the document file at the time: the folder (ending in "/"), with
// perDocument a sub-folder named after the document's file name, then the name without its
// extension, the stamp and the extension. A name that would make the path 256 characters or
// longer, or a component longer than 255 bytes, is shortened and marked with "...".
std::u16string BackupFilePath(const std::u16string& folder, const std::u16string& documentPath, const SYSTEMTIME& time,
                              bool perDocument);

// The stamp and the file name without it of a backup path: the 14 characters before the
// extension when they are a stamp that does not start the name; otherwise the stamp is empty.
struct SplitBackup {
    std::u16string stamp;
    std::u16string name;  // file name, stamp removed, extension kept
};
SplitBackup SplitBackupName(const std::u16string& path);
// The backup path for a document: the base path without its extension, the stamp of the
// document file's last-write time (local time), the base path's extension. Empty when the
// document file cannot be read.
std::u16string MakeBackupFileName(const std::u16string& basePath, const std::u16string& documentPath);
// The backups among the paths, grouped by document (names compared without regard to case),
// each group oldest first; paths without a stamp are left out.
std::vector<std::u16string> ListBackups(const std::vector<std::u16string>& paths);

// Keeps a dated copy of the file about to be overwritten (the path, else the document's file)
// in the backup folder tree, pruning old backups first. True when made or not needed; false
// when the copy failed and the user cancelled at the error box.
bool MakeBackupCopy(model::TDoc* document, const std::u16string& path, unsigned flags);

}  // namespace files
