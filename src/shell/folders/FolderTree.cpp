/*
 * Lists, measures, copies and deletes folder trees. The recursive walks all read folders through
 * ListFolder and stop descending at kMaxDepth; nothing is kept between calls. A copy first takes a
 * sorted snapshot of relative paths, then creates and copies from that list, and a move goes
 * through the same list backwards to empty the source.
 */
#include "shell/folders/FolderTree.h"

#include <algorithm>

#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/MessageBoxes.h"

namespace {

// Symbolic links to folders read as folders; a link back up the tree stops here.
constexpr int kMaxDepth = 64;

struct Entry {
    std::u16string name;
    bool folder;
    std::uint64_t size;
};

// Reads the whole folder and closes the search before returning, so callers can recurse or remove
// entries without a search left open. A folder that cannot be searched and a mask without matches
// both give an empty list.
std::vector<Entry> ListFolder(const std::u16string& folder, const std::u16string& mask = u"*") {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((WithFinalSlash(folder) + mask).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The cast
        // before the shift keeps the high half from being lost.
        entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return entries;
}

int CollectFiles(const std::u16string& folder, const std::u16string& mask, std::vector<std::u16string>& list,
                 bool addEmptyFolders, int depth) {
    const std::u16string base = WithFinalSlash(folder);
    int counted = 0;
    if (depth < kMaxDepth) {
        // Sub-folders are found in a listing without the mask, since a mask such as "*.txt" would
        // hide folders whose names do not match it.
        for (const Entry& entry : ListFolder(folder)) {
            if (entry.folder) {
                CollectFiles(base + entry.name, mask, list, addEmptyFolders, depth + 1);
                ++counted;
            }
        }
    }
    for (const Entry& entry : ListFolder(folder, mask)) {
        if (!entry.folder) {
            list.push_back(base + entry.name);
            ++counted;
        }
    }
    // The count covers direct sub-folders and matching files. If "a" holds only an empty "b", then
    // "b" counts 0 and is appended, while "a" counts 1 and is not; creating "a/b/" with its
    // parents brings "a" along.
    if (addEmptyFolders && depth > 0 && counted == 0)
        list.push_back(base);
    return counted;
}

std::uint64_t SizeOnDisk(const std::u16string& folder, std::uint64_t cluster, int depth) {
    std::uint64_t total = 0;
    for (const Entry& entry : ListFolder(folder)) {
        // Rounds up to whole clusters: with 4096, a file of 4097 bytes counts 8192 and an empty
        // file 0. Folders add nothing for themselves.
        if (!entry.folder)
            total += (entry.size + cluster - 1) / cluster * cluster;
        else if (depth < kMaxDepth)
            total += SizeOnDisk(WithFinalSlash(folder) + entry.name, cluster, depth + 1);
    }
    return total;
}

// Relative paths of the tree, folders with a final "/", leaving out `skip` and what is below it.
void Snapshot(const std::u16string& root, const std::u16string& relative, const std::u16string& skip,
              std::vector<std::u16string>& out, int depth) {
    // `root` ends with "/" and `relative` is empty or ends with "/", so the parts join without a
    // delimiter between them.
    for (const Entry& entry : ListFolder(root + relative)) {
        std::u16string path = relative + entry.name + (entry.folder ? u"/" : u"");
        // `skip` ends with "/" and so can match only a folder; leaving before the recursion drops
        // everything below it too. An empty `skip` matches nothing.
        if (path == skip)
            continue;
        out.push_back(path);
        if (entry.folder && depth < kMaxDepth)
            Snapshot(root, path, skip, out, depth + 1);
    }
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::uint32_t ClusterSize(const std::u16string& folder) {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    // Zero values are refused as well as a failed call, because SizeOnDisk divides by the result.
    if (!GetDiskFreeSpaceW(folder.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) ||
        sectorsPerCluster == 0 || bytesPerSector == 0)
        return 4096;
    return sectorsPerCluster * bytesPerSector;
}

std::uint64_t FolderSizeOnDisk(const std::u16string& folder) { return SizeOnDisk(folder, ClusterSize(folder), 0); }

void CollectFilesRecursive(const std::u16string& folder, const std::u16string& mask,
                           std::vector<std::u16string>& list, bool addEmptyFolders) {
    CollectFiles(folder, mask, list, addEmptyFolders, 0);
}

void RemoveEmptySubfolders(const std::u16string& folder) {
    for (const Entry& entry : ListFolder(folder)) {
        std::u16string path = WithFinalSlash(folder) + entry.name;
        // Each sub-folder is tested once, so one that holds just an empty folder stays.
        // IsFolderEmpty is also true when the search fails, but RemoveDirectoryW refuses a folder
        // that has entries.
        if (entry.folder && IsFolderEmpty(path))
            RemoveDirectoryW(path.c_str());
    }
}

bool DeleteToRecycleBin(const std::u16string& path) {
    return !path.empty() && platform::MoveToTrash(WideToUtf8(path)) != FALSE;
}

void DeleteFolderTree(const std::u16string& folder) {
    std::u16string path = RemoveTrailingBackslash(folder);
    // RemoveTrailingBackslash leaves "/" as it is, so this comparison catches the root; an empty
    // path is refused too.
    if (!path.empty() && path != u"/")
        platform::DeleteTreeNoFollow(WideToUtf8(path));
}

bool AskRetryCopy(const std::u16string& target) {
    std::string text = kCannotCreateFileMessage;
    // Relies on the message containing "%s": without it find gives npos and replace throws.
    text.replace(text.find("%s"), 2, WideToUtf8(target));
    constexpr int kRetry = 4;  // the box's answer for Retry
    return ShowMessageBox(text, mkError, ButtonBit(mbRetry) | ButtonBit(mbCancel)) == kRetry;
}

bool CopyFolderTree(const std::u16string& source, const std::u16string& target, bool overwrite, bool move,
                    const CopyErrorAsker& askRetry) {
    const std::u16string from = WithFinalSlash(source);
    const std::u16string to = WithFinalSlash(target);
    // A target inside the source is left out of the snapshot, so it is never copied into itself.
    std::u16string skip;
    // Copying "/a/" to "/a/b/" skips "b/". Both sides end with "/", so "/ab/" is not taken for a
    // folder inside "/a/".
    if (to.size() > from.size() && to.compare(0, from.size(), from) == 0)
        skip = to.substr(from.size());
    std::vector<std::u16string> entries;
    Snapshot(from, u"", skip, entries, 0);
    std::sort(entries.begin(), entries.end());  // a folder comes before its contents

    CreateFolderPath(to);
    for (const std::u16string& entry : entries) {
        const std::u16string sourcePath = from + entry;
        const std::u16string targetPath = to + entry;
        if (!Exists(sourcePath))
            continue;  // removed while copying
        if (entry.back() == u'/') {
            CreateFolderPath(targetPath);
            continue;
        }
        if (!overwrite && Exists(targetPath))
            continue;
        // FALSE lets the copy replace an existing file; unwanted replacements were passed over
        // above. The same file is tried until it succeeds or the asker declines. Declining returns
        // before the move step, so the source keeps all its entries, and files already copied stay
        // in the target.
        while (!CopyFileW(sourcePath.c_str(), targetPath.c_str(), FALSE)) {
            if (!(askRetry ? askRetry(targetPath) : AskRetryCopy(targetPath)))
                return false;
        }
    }
    if (move) {
        // Deepest first; RemoveDirectoryW only takes folders that are empty by now.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const std::u16string path = from + *it;
            if (it->back() == u'/')
                RemoveDirectoryW(RemoveTrailingBackslash(path).c_str());
            else
                DeleteFileW(path.c_str());
        }
    }
    return true;
}
