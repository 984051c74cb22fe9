// Backup copies of document files: the names of backups in the backup folder tree, dated from
// the modification time of the file backed up.
#pragma once

#include <string>

#include "platform/Types.h"

namespace files {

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

}  // namespace files
