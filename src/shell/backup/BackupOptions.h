// What the backup dialogs do with the backup folder: listing the backups in it and its
// sub-folders, measuring it, deleting the backups of chosen documents or beyond a limit, and
// which folders may hold backups. The folder is the user's choice and may hold other files:
// only files named as backups are ever deleted, then the sub-folders left empty; symbolic links
// are never followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {
class TDoc;
}

// The numbers of "Backup_MaxFiles" by index; the last is "Max".
int BackupLimitOfIndex(int index);

// Every backup of the folder tree, grouped by document, each group oldest first.
std::vector<std::u16string> CollectBackups(const std::u16string& folder);
// Whether the folder holds any entry.
bool BackupFolderHoldsAnything(const std::u16string& folder);
// The disk space of the tree's files, each rounded up to whole allocation units.
std::uint64_t BackupFolderSize(const std::u16string& folder);

// Each document's name (with extension, without stamp) once, names equal but for case counting
// as one; in the order of CollectBackups.
std::vector<std::u16string> BackedUpDocuments(const std::u16string& folder);
// Deletes every backup of the named documents (compared without regard to case), then the
// sub-folders left empty.
void DeleteBackupsOf(const std::u16string& folder, const std::vector<std::u16string>& documents);
// Keeps the newest `keep` backups of each document.
void DeleteExcessBackups(const std::u16string& folder, int keep);
// Deletes every backup of the folder tree and the sub-folders left empty.
void DeleteAllBackups(const std::u16string& folder);
// Removes the empty sub-folders of the tree, deepest first; the folder itself stays.
void RemoveEmptyBackupFolders(const std::u16string& folder);

// Whether backups may go to the folder: not a network path ("//" or "\\" at its start) and not
// on a network file system.
bool IsAllowedBackupFolder(const std::u16string& path);

// A backup of the document as it is now, not as its file holds it: the document is written with
// its backup-write mark to a fresh temporary ".tmp" file, which is then moved into the backups
// under the document's own name (files::MakeBackupCopy with flags plus Move); the temporary file
// never outlives the call. The write's result (files::SaveResult); made tells whether the
// backup was put in place.
int BackUpDocumentAsItIsNow(model::TDoc& document, unsigned flags, bool& made);
