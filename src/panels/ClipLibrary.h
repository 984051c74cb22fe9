// The clip library: the folder tree under the clip library folder whose files are clips. The
// program keeps an image of the tree in memory, rescans it from disk when it may have changed,
// and tells whether only file lists changed (the folder objects stay valid) or the folders
// themselves did (everything holding a folder object must rebuild).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace panels {

// When a clip file was last written, and its size: a file rewritten at any time, on any day,
// changes its stamp.
struct ClipStamp {
    std::int64_t written = 0;  // nanoseconds of the file clock
    std::uint64_t size = 0;
    bool operator==(const ClipStamp&) const = default;
};

struct ClipFile {
    std::u16string name;  // without folder
    ClipStamp stamp;
};

class TClipLibFolder {
public:
    TClipLibFolder() = default;
    explicit TClipLibFolder(TClipLibFolder* parent) : Parent(parent) {}
    TClipLibFolder(const TClipLibFolder&) = delete;
    TClipLibFolder& operator=(const TClipLibFolder&) = delete;

    // (Re)reads the folder at the path and everything below it. Hidden entries (a leading dot)
    // are no clips and no folders; a linked folder is not followed. The root (no parent) first
    // makes the library folder and its "Images" folder when they are missing.
    void Scan(const std::u16string& path);

    int Count() const { return static_cast<int>(Folders.size()); }
    TClipLibFolder* Folder(int index) const { return Folders[static_cast<std::size_t>(index)].get(); }

    std::u16string Name;  // the last part of the path
    std::u16string Path;  // the full path with a final separator
    TClipLibFolder* Parent = nullptr;
    std::vector<ClipFile> Files;                           // in name order
    std::vector<std::unique_ptr<TClipLibFolder>> Folders;  // in name order
};

// 0 same, 1 only file lists differ, 2 the folders differ.
int CompareClipFolders(const TClipLibFolder& fresh, const TClipLibFolder& kept);
// After a result of 1: the fresh file lists move into the kept tree.
void MergeClipFolders(TClipLibFolder& fresh, TClipLibFolder& kept);

class TClipLibrary {
public:
    // Scans the library folder afresh: 0 nothing changed, 1 only file lists changed (moved into
    // the kept tree), 2 the folders changed or there was no tree (the new tree replaces it).
    // After 1 or 2 the previews of changed files are dropped.
    int RescanClipLibrary();
    TClipLibFolder* Root() const { return root_.get(); }

private:
    std::unique_ptr<TClipLibFolder> root_;
};

// The program-wide library, made on first use; FreeClipLibrary at exit.
TClipLibrary& ClipLibrary();
bool ClipLibraryExists();
void FreeClipLibrary();

// The library folder of the settings, with a final separator.
std::u16string ClipLibraryRoot();

// The main window's marks that coordinate rescans: the library may have changed on disk; it was
// rescanned away from the Clip Library page, whose tree may hold freed folders; the page's
// preview must be drawn again.
struct ClipLibraryMarks {
    bool changed = false;
    bool treeStale = false;
    bool previewPending = false;
};
ClipLibraryMarks& ClipMarks();

// Whether the folder lies in the top folder of that name (a direct child of the root, names
// compared ignoring case). The root lies in none.
bool IsInTopFolder(const TClipLibFolder* folder, std::u16string_view name);
bool IsImagesFolder(const TClipLibFolder* folder);
bool IsSymbolsFolder(const TClipLibFolder* folder);
bool IsTablesFolder(const TClipLibFolder* folder);

// The folder below and including the folder whose Path is the path (compared exactly, the final
// separator included); null when absent.
TClipLibFolder* FindClipFolder(TClipLibFolder* folder, std::u16string_view path);
// The folder's own subfolder of the name, compared without case; null when there is none.
TClipLibFolder* ClipSubfolder(TClipLibFolder* folder, std::u16string_view name);

// What the clip-name popup lists: a full path (a folder's with its final separator) and its
// folder.
struct ClipEntry {
    std::u16string path;
    TClipLibFolder* folder = nullptr;
};
enum CollectMode : int { kAllClips = 1, kClipFolders = 2, kCurrentFolderClips = 3 };
// Appends the clips (modes 1 and 3: names without extension starting with the prefix, ignoring
// case; within a folder from the last file to the first, a folder before its sub-folders) or
// the folders (mode 2: names starting with the prefix). Mode 3 keeps to the folder the Clip
// Library page shows, or without the page the folder of the recent clip.
void CollectClips(TClipLibFolder* folder, std::u16string_view prefix, int mode, std::vector<ClipEntry>& list);

// The folder the Clip Library page shows, set by the page ("" when there is no page).
void SetShownClipFolder(const std::u16string& path);
const std::u16string& ShownClipFolder();

// For readers other than the Clip Library page: rescans the library unless the page is on
// view and keeps it current (then the marks ask the page to rebuild its tree); the root folder.
TClipLibFolder* ClipLibraryForReading();

// Lets the clip-name popup of typing search this library (start-up; null to stop).
void InstallClipNameAccess(bool install);

}  // namespace panels
