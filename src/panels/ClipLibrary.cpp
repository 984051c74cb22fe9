/*
 * Mirrors the clip folders on disk as a tree of TClipLibFolder objects and answers searches over
 * it. RescanClipLibrary reads a second tree, compares it with the kept one, then drops it, moves
 * its file lists over or adopts it whole, so folder pointers survive while the folder structure
 * stays the same. The library, the shown folder's path and the marks are program-wide statics. The
 * clip-name popup reaches the tree through ClipNameAccess, whose PrepareForSearch refreshes what
 * SearchClipLibrary then reads. Folder paths end with a separator, so they compare as plain
 * strings and can be told from clip paths.
 */
#include "panels/ClipLibrary.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "panels/ClipLibPage.h"
#include "panels/ClipPreviews.h"
#include "proofing/autocorrect/ClipNamePopup.h"
#include "shell/settings/Options.h"

namespace panels {

namespace {

namespace fs = std::filesystem;

constexpr char16_t kSeparator = u'/';

fs::path PathOf(const std::u16string& text) { return fs::path(WideToUtf8(text)); }

std::u16string WithSeparator(std::u16string path) {
    if (path.empty() || path.back() != kSeparator)
        path += kSeparator;
    return path;
}

std::u16string LastPart(const std::u16string& path) {
    std::u16string trimmed = path;
    // Final separators go first, or "/clips/Images/" would give an empty name instead of "Images".
    while (trimmed.size() > 1 && trimmed.back() == kSeparator)
        trimmed.pop_back();
    const std::size_t at = trimmed.rfind(kSeparator);
    return at == std::u16string::npos ? trimmed : trimmed.substr(at + 1);
}

// Names in the order the string lists sort them: ignoring case, then exactly.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
    // The exact comparison breaks ties between names such as "Logo" and "logo", so the same set of
    // names sorts the same way on each scan.
    const int c = CompareTextW(a, b);
    return c != 0 ? c < 0 : a < b;
}

std::u16string WithoutExtension(const std::u16string& name) {
    // The last dot counts, so "a.b.rtf" gives "a.b"; a name whose sole dot comes first is kept
    // whole.
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::unique_ptr<TClipLibrary>& ClipLibraryInstance() {
    static std::unique_ptr<TClipLibrary> library;
    return library;
}

std::u16string& ShownFolder() {
    static std::u16string path;
    return path;
}

void CollectInto(TClipLibFolder* folder, std::u16string_view prefix, int mode, const std::u16string& only,
                 std::vector<ClipEntry>& list) {
    // The folder passed in is tested too, so a search for folders can list the root itself. In the
    // current-folder mode the walk still visits the whole tree, but the exact path test lets just
    // the matching folder add its files.
    if (mode == kClipFolders) {
        if (StartsTextW(folder->Name, prefix))
            list.push_back({folder->Path, folder});
    } else if (mode == kAllClips || folder->Path == only) {
        for (auto file = folder->Files.rbegin(); file != folder->Files.rend(); ++file)
            if (StartsTextW(WithoutExtension(file->name), prefix))
                list.push_back({folder->Path + file->name, folder});
    }
    for (const auto& sub : folder->Folders)
        CollectInto(sub.get(), prefix, mode, only, list);
}

}  // namespace

void TClipLibFolder::Scan(const std::u16string& path) {
    // This destroys the old subfolder objects, so pointers to them must not be used after a scan.
    Folders.clear();
    if (!Parent) {
        // A failure here is ignored: if the folder still cannot be listed, it simply ends up empty
        // below.
        std::error_code ignored;
        fs::create_directories(PathOf(WithSeparator(path)) / "Images", ignored);
    }
    Name = LastPart(path);
    Files.clear();
    Path = WithSeparator(path);
    std::error_code error;
    fs::directory_iterator it(PathOf(Path), error);
    if (error)
        return;  // a folder that cannot be listed is empty
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // A listing that breaks off midway keeps the entries read so far.
        if (error)
            break;
        const fs::directory_entry& entry = *it;
        const std::u16string name = Utf8ToWide(entry.path().filename().string());
        if (name.empty() || name.front() == u'.')
            continue;
        std::error_code kindError;
        // A linked folder may lead back to one of its ancestors: it is not followed.
        if (entry.is_symlink(kindError) && entry.is_directory(kindError))
            continue;
        if (entry.is_directory(kindError)) {
            // Passing this folder as the parent also keeps the nested scan from making an "Images"
            // folder, which happens just for the root.
            auto sub = std::make_unique<TClipLibFolder>(this);
            sub->Scan(Path + name);
            Folders.push_back(std::move(sub));
        } else if (entry.is_regular_file(kindError)) {
            ClipFile file{name, {}};
            std::error_code statError;
            // The error-code overloads do not throw: a file that vanishes or cannot be read
            // meanwhile gets fixed substitute values and stays in the list.
            file.stamp.written = entry.last_write_time(statError).time_since_epoch().count();
            file.stamp.size = entry.file_size(statError);
            Files.push_back(std::move(file));
        }
    }
    // Directory iteration has no defined order, while CompareClipFolders and MergeClipFolders pair
    // entries by index, so both lists must be sorted.
    std::sort(Folders.begin(), Folders.end(), [](const auto& a, const auto& b) { return NameBefore(a->Name, b->Name); });
    std::sort(Files.begin(), Files.end(), [](const ClipFile& a, const ClipFile& b) { return NameBefore(a.name, b.name); });
}

int CompareClipFolders(const TClipLibFolder& fresh, const TClipLibFolder& kept) {
    if (!SameTextW(fresh.Name, kept.Name) || fresh.Count() != kept.Count())
        return 2;
    int result = 0;
    // Subfolders are compared before this folder's files because a 2 from any depth must win over
    // a 1. A changed stamp two levels down returns 1 there, and the maximum carries it up to the
    // root.
    for (int i = fresh.Count() - 1; i >= 0; --i) {
        const int sub = CompareClipFolders(*fresh.Folder(i), *kept.Folder(i));
        if (sub == 2)
            return 2;
        result = std::max(result, sub);
    }
    if (fresh.Files.size() != kept.Files.size())
        return 1;
    for (std::size_t i = fresh.Files.size(); i-- > 0;)
        if (fresh.Files[i].name != kept.Files[i].name || !(fresh.Files[i].stamp == kept.Files[i].stamp))
            return 1;
    return result;
}

void MergeClipFolders(TClipLibFolder& fresh, TClipLibFolder& kept) {
    // Just the lists move; the kept folder objects stay at their addresses, so tree nodes that
    // point to them remain valid. Pairing by index is right because a comparison result of 1 means
    // both trees have the same folders in the same order.
    kept.Files = std::move(fresh.Files);
    fresh.Files.clear();
    for (int i = 0; i < fresh.Count() && i < kept.Count(); ++i)
        MergeClipFolders(*fresh.Folder(i), *kept.Folder(i));
}

int TClipLibrary::RescanClipLibrary() {
    auto fresh = std::make_unique<TClipLibFolder>();
    fresh->Scan(ClipLibraryRoot());
    // Starting from 2 makes the first scan, with no tree to compare, adopt the fresh one.
    int result = 2;
    if (root_) {
        result = CompareClipFolders(*fresh, *root_);
        if (result == 1)
            MergeClipFolders(*fresh, *root_);
    }
    // The old tree is freed here, and with it each folder pointer taken from it.
    if (result == 2)
        root_ = std::move(fresh);
    // This must follow the merge or replacement, so that the cache is handed the tree with the new
    // stamps.
    if (result != 0 && root_)
        InlinePreviewCache().InvalidateChanged(*root_);
    return result;
}

TClipLibrary& ClipLibrary() {
    // A new library has no tree: Root stays null until the first rescan.
    if (!ClipLibraryInstance())
        ClipLibraryInstance() = std::make_unique<TClipLibrary>();
    return *ClipLibraryInstance();
}

bool ClipLibraryExists() { return ClipLibraryInstance() != nullptr; }

void FreeClipLibrary() { ClipLibraryInstance().reset(); }

std::u16string ClipLibraryRoot() { return WithSeparator(Options().ClipLibraryFolder); }

ClipLibraryMarks& ClipMarks() {
    static ClipLibraryMarks marks;
    return marks;
}

bool IsInTopFolder(const TClipLibFolder* folder, std::u16string_view name) {
    if (!folder || !folder->Parent)
        return false;
    // Climbs until the parent is the root. For Images/Icons/Arrows it goes from Arrows to Icons to
    // Images and compares that name; Images itself counts as lying in "Images".
    while (folder->Parent->Parent)
        folder = folder->Parent;
    return SameTextW(folder->Name, name);
}

bool IsImagesFolder(const TClipLibFolder* folder) { return IsInTopFolder(folder, u"Images"); }
bool IsSymbolsFolder(const TClipLibFolder* folder) { return IsInTopFolder(folder, u"Symbols"); }
bool IsTablesFolder(const TClipLibFolder* folder) { return IsInTopFolder(folder, u"Tables"); }

TClipLibFolder* FindClipFolder(TClipLibFolder* folder, std::u16string_view path) {
    if (!folder)
        return nullptr;
    if (folder->Path == path)
        return folder;
    for (const auto& sub : folder->Folders)
        if (TClipLibFolder* found = FindClipFolder(sub.get(), path))
            return found;
    return nullptr;
}

TClipLibFolder* ClipSubfolder(TClipLibFolder* folder, std::u16string_view name) {
    if (!folder)
        return nullptr;
    for (const auto& child : folder->Folders)
        if (SameTextW(child->Name, std::u16string(name)))
            return child.get();
    return nullptr;
}

void CollectClips(TClipLibFolder* folder, std::u16string_view prefix, int mode, std::vector<ClipEntry>& list) {
    if (!folder)
        return;
    std::u16string only;
    if (mode == kCurrentFolderClips) {
        only = ShownFolder();
        if (only.empty()) {
            const std::u16string& recent = Options().RecentClip;
            const std::size_t at = recent.rfind(kSeparator);
            if (at == std::u16string::npos)
                return;
            // The separator is kept because folder paths end with one: "/clips/Images/a.png" gives
            // "/clips/Images/". A recent clip without a separator, or none, lists nothing.
            only = recent.substr(0, at + 1);
        }
    }
    CollectInto(folder, prefix, mode, only, list);
}

void SetShownClipFolder(const std::u16string& path) { ShownFolder() = path; }
const std::u16string& ShownClipFolder() { return ShownFolder(); }

TClipLibFolder* ClipLibraryForReading() {
    // While the page is on view the tree is returned as it stands. Otherwise the rescan may free
    // folders that the page's nodes still point to, so both marks are set whatever the result.
    if (!ClipLibraryExists() || !ClipPageOnView()) {
        ClipLibrary().RescanClipLibrary();
        ClipMarks().changed = true;
        ClipMarks().treeStale = true;
    }
    return ClipLibrary().Root();
}

namespace {

// The library as the clip-name popup reads it.
class ClipNameAccess : public proofing::ClipLibraryAccess {
public:
    void PrepareForSearch() override { ClipLibraryForReading(); }
    void SearchClipLibrary(const std::u16string& prefix, int mode, std::vector<proofing::ClipListing>& list) override {
        std::vector<ClipEntry> found;
        // Reads the tree in memory without a rescan, and without a library finds nothing rather
        // than creating one.
        CollectClips(ClipLibraryExists() ? ClipLibrary().Root() : nullptr, prefix, mode, found);
        Append(found, list);
    }
    void FolderClips(const std::u16string& folder, std::vector<proofing::ClipListing>& list) override {
        // The rescan comes before the lookup, since it could free a folder found earlier.
        TClipLibFolder* root = ClipLibraryForReading();
        TClipLibFolder* at = FindClipFolder(root, folder);
        if (!at)
            return;
        for (const ClipFile& file : at->Files)
            list.push_back({at->Path + file.name, at->Path, false});
    }
    bool IsImagesOrSymbolsFolder(const std::u16string& folder) override {
        const TClipLibFolder* at = ClipLibraryExists() ? FindClipFolder(ClipLibrary().Root(), folder) : nullptr;
        return at && (IsImagesFolder(at) || IsSymbolsFolder(at));
    }
    TBitmap* ClipPreview(const proofing::ClipListing& item) override {
        const TClipLibFolder* at = ClipLibraryExists() ? FindClipFolder(ClipLibrary().Root(), item.folder) : nullptr;
        return InlinePreviewCache().GetClipPreview(item.path, at);
    }
    int ClipPreviewHeight() override { return kClipPreviewSize; }

private:
    static void Append(const std::vector<ClipEntry>& found, std::vector<proofing::ClipListing>& list) {
        for (const ClipEntry& entry : found) {
            // The final separator marks a folder; a clip's path ends in its file name and so has
            // none.
            const bool isFolder = !entry.path.empty() && entry.path.back() == kSeparator;
            list.push_back({entry.path, entry.folder ? entry.folder->Path : std::u16string(), isFolder});
        }
    }
};

}  // namespace

void InstallClipNameAccess(bool install) {
    // The popup is given a pointer to this object, so it is static and outlives the call.
    static ClipNameAccess access;
    proofing::SetClipLibraryAccess(install ? &access : nullptr);
}

}  // namespace panels
