/*
 * Finds, measures and deletes the backups in a folder tree, and makes a backup from a document's
 * present state. Deleting runs in steps: CollectBackups walks the tree and lets files::ListBackups
 * pick out the backups, the chosen paths are deleted, and RemoveEmptyBackupFolders then clears the
 * sub-folders. Documents are matched by their lower-cased names without the stamp, whatever
 * sub-folder a backup lies in. No state is kept between calls, so each listing reads the disk
 * afresh.
 */
#include "shell/backup/BackupOptions.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "files/Backup.h"
#include "files/DocSave.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/FolderTree.h"
#include "shell/folders/TempFiles.h"

namespace {

namespace fs = std::filesystem;

// The regular files of the tree; links are neither listed nor followed.
std::vector<std::u16string> FilesOfTree(const std::u16string& folder) {
    std::vector<std::u16string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(WideToUtf8(folder)), fs::directory_options::skip_permission_denied,
                                        error);
    // An error ends the walk, and the files gathered up to then are still returned. A missing
    // folder therefore gives an empty list.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (!error && fs::is_regular_file(status))
            files.push_back(Utf8ToWide(it->path().string()));
    }
    return files;
}

// Takes a finished list, so nothing is deleted while a directory iterator is still walking the
// tree. A file that cannot be deleted does not stop the others.
void DeletePaths(const std::vector<std::u16string>& paths) {
    for (const std::u16string& path : paths)
        DeleteFileW(path.c_str());
}

}  // namespace

int BackupLimitOfIndex(int index) {
    static constexpr int kLimits[] = {1, 2, 3, 4, 6, 10, 20, 30, 50, INT_MAX};
    // An index out of range is pulled to the nearest end: -3 gives 1, and 12 gives INT_MAX.
    return kLimits[std::clamp(index, 0, 9)];
}

std::vector<std::u16string> CollectBackups(const std::u16string& folder) {
    return files::ListBackups(FilesOfTree(folder));
}

bool BackupFolderHoldsAnything(const std::u16string& folder) {
    std::error_code error;
    fs::directory_iterator it(fs::path(WideToUtf8(folder)), error);
    // A folder that cannot be read counts as holding nothing.
    return !error && it != fs::directory_iterator();
}

std::uint64_t BackupFolderSize(const std::u16string& folder) { return FolderSizeOnDisk(folder); }

std::vector<std::u16string> BackedUpDocuments(const std::u16string& folder) {
    // The two lists run in parallel: keys holds the lower-cased names for comparing, names the
    // spelling met first, which is the one returned.
    std::vector<std::u16string> names, keys;
    for (const std::u16string& path : CollectBackups(folder)) {
        const std::u16string name = files::SplitBackupName(path).name;
        const std::u16string key = LowerCaseW(name);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
            names.push_back(name);
        }
    }
    return names;
}

void DeleteBackupsOf(const std::u16string& folder, const std::vector<std::u16string>& documents) {
    std::vector<std::u16string> keys;
    for (const std::u16string& name : documents)
        keys.push_back(LowerCaseW(name));
    std::vector<std::u16string> doomed;
    for (const std::u16string& path : CollectBackups(folder))
        if (std::find(keys.begin(), keys.end(), LowerCaseW(files::SplitBackupName(path).name)) != keys.end())
            doomed.push_back(path);
    DeletePaths(doomed);
    RemoveEmptyBackupFolders(folder);
}

// Relies on CollectBackups returning each document's backups side by side and oldest first; a
// document split into two groups would keep too many.
void DeleteExcessBackups(const std::u16string& folder, int keep) {
    const std::vector<std::u16string> backups = CollectBackups(folder);
    const std::size_t kept = static_cast<std::size_t>(std::max(keep, 0));
    std::vector<std::u16string> doomed;
    for (std::size_t first = 0; first < backups.size();) {
        const std::u16string key = LowerCaseW(files::SplitBackupName(backups[first]).name);
        std::size_t end = first + 1;
        while (end < backups.size() && LowerCaseW(files::SplitBackupName(backups[end]).name) == key)
            ++end;
        // Written as a sum because end - kept would wrap round for a group smaller than the limit.
        // With first 0, end 5 and kept 3, the backups 0 and 1 go.
        for (std::size_t i = first; i + kept < end; ++i)
            doomed.push_back(backups[i]);
        first = end;
    }
    DeletePaths(doomed);
    RemoveEmptyBackupFolders(folder);
}

void DeleteAllBackups(const std::u16string& folder) {
    DeletePaths(CollectBackups(folder));
    RemoveEmptyBackupFolders(folder);
}

void RemoveEmptyBackupFolders(const std::u16string& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(WideToUtf8(folder)), fs::directory_options::skip_permission_denied,
                                        error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (!error && fs::is_directory(status))
            folders.push_back(it->path());
    }
    // Deepest first, so a folder emptied by its children's removal goes too.
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
    // The sort by length works because a folder's path is longer than its parent's. A folder that
    // cannot be examined counts as not empty and stays.
    for (const fs::path& path : folders) {
        std::error_code ignored;
        if (fs::is_empty(path, ignored))
            fs::remove(path, ignored);
    }
}

bool IsAllowedBackupFolder(const std::u16string& path) {
    // A search from the end that may only start at 0 is a test for a prefix.
    if (path.empty() || path.rfind(u"//", 0) == 0 || path.rfind(u"\\\\", 0) == 0)
        return false;
    return GetPathDriveType(path) != DRIVE_REMOTE;
}

int BackUpDocumentAsItIsNow(model::TDoc& document, unsigned flags, bool& made) {
    made = false;
    const std::u16string temporary = MakeTempFileNameOfKind(0);
    if (temporary.empty())
        return files::SaveResult::Failed;
    const int result = files::SaveBackupToFile(document, temporary);
    if (result == files::SaveResult::Ok)
        made = files::MakeBackupCopy(&document, temporary, flags | files::BackupFlag::Move);
    // Runs after a failed write and after a backup that was not put in place too, so the temporary
    // file goes in those cases as well.
    DeleteFileW(temporary.c_str());
    return result;
}
