// Whole folder trees: listing files through a tree, measuring it on disk, and copying, moving
// and deleting trees. Folders are UTF-16 paths; a final "/" is optional on input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr char kCannotCreateFileMessage[] = "Cannot create file \"%s\".";

// Bytes per allocation unit of the file system holding the folder; 4096 when it cannot be told.
std::uint32_t ClusterSize(const std::u16string& folder);
// The files of the tree, each rounded up to whole clusters.
std::uint64_t FolderSizeOnDisk(const std::u16string& folder);
// Appends the full paths of the tree's files that match the mask, each folder's sub-folders
// first. With `addEmptyFolders`, a sub-folder (never the top one) in which nothing was found is
// appended with a final "/", telling a copier to create it.
void CollectFilesRecursive(const std::u16string& folder, const std::u16string& mask,
                           std::vector<std::u16string>& list, bool addEmptyFolders);
// Removes each empty direct sub-folder (one level only).
void RemoveEmptySubfolders(const std::u16string& folder);
// Moves the file or folder to the desktop's trash; false when it cannot be moved.
bool DeleteToRecycleBin(const std::u16string& path);
// Deletes the folder with everything in it; symbolic links are removed, never followed.
void DeleteFolderTree(const std::u16string& folder);

// Asked with the target path while a file cannot be copied: true retries, false cancels.
using CopyErrorAsker = std::function<bool(const std::u16string& target)>;

// Copies every file and folder of the source tree as it stood when the copy started, so a
// target inside the source is never copied into itself. Existing target files are kept unless
// `overwrite` is set. With `move`, the copied entries are then removed from the source; a folder
// is removed only once empty, so nothing beneath it that was not moved (the target, say) goes.
// A file that cannot be copied is asked about (AskRetryCopy unless another asker is given);
// false when the user cancelled.
bool CopyFolderTree(const std::u16string& source, const std::u16string& target, bool overwrite, bool move,
                    const CopyErrorAsker& askRetry = nullptr);
// The error "Cannot create file" naming the target, with Retry and Cancel: true retries.
bool AskRetryCopy(const std::u16string& target);
