/*
 * Holds the current user's key tree in memory and its text file on disk. The file is located and
 * loaded on first use, and each save writes the whole tree again. Two flags found while loading
 * steer the saving: writable_ forbids it, and damaged_ has the unreadable file copied aside first.
 * SetFile drops the tree so that the next use loads from the new place. The methods take no lock
 * themselves; callers hold Mutex() around them.
 */
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/PrivateFiles.h"
#include "platform/Registry.h"
#include "platform/registry/RegistryFormat.h"

namespace platform::registry {

namespace {

// 64 MiB. A larger file is not read but treated as damaged.
constexpr off_t kMaxStoreBytes = 64 << 20;

// Takes $HOME if it is absolute, else the folder in the user database. With neither it returns an
// empty string, which leaves the store without a path and so not writable.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The XDG config home; a relative $XDG_CONFIG_HOME is ignored, as the XDG rules require.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

FILETIME FromTimespec(const timespec& t) {
    constexpr ULONGLONG kEpochDifference = 11644473600ULL;  // seconds from 1601 to 1970
    // FILETIME counts steps of 100 ns from 1601. For 0 s and 500 ns the result is 11644473600 *
    // 10,000,000 + 5.
    ULONGLONG seconds = static_cast<ULONGLONG>(t.tv_sec) + kEpochDifference;
    return MakeFileTime(seconds * 10'000'000ULL + static_cast<ULONGLONG>(t.tv_nsec) / 100);
}

bool ReadWhole(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt a read before any data arrives; that is no error, so the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxStoreBytes))
            break;  // grew while being read; the size check below rejects it
    }
    close(fd);
    return ok;
}

// Creates the folders above the file (0700, as the XDG config home wants).
DWORD MakeFolders(const std::string& path) {
    // The search starts at 1 to skip the leading slash, and the part after the last slash is never
    // created: /a/b/c.txt makes /a and /a/b.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return LastErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

DWORD WriteReplace(const std::string& path, const std::string& text) {
    // The registry holds the settings and whatever else the program keeps of the user.
    HANDLE file = platform::CreatePrivateFileForReplaceA(path.c_str());
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    std::size_t done = 0;
    while (done < text.size()) {
        // At most 1 MiB per call, which fits a DWORD. The loop goes on from the count really
        // written, so a short write loses nothing.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) {
            // Read before CloseHandle, which may change it. A write of zero bytes can leave no
            // error behind, and ERROR_DISK_FULL keeps that from looking like success.
            DWORD error = GetLastError();
            CloseHandle(file);
            return error != ERROR_SUCCESS ? error : ERROR_DISK_FULL;
        }
        done += written;
    }
    return CommitFileReplace(file) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

RegistryStore& RegistryStore::Instance() {
    static RegistryStore* store = new RegistryStore();  // never freed: handles may outlive statics
    return *store;
}

// Works out the path once; later changes to the environment count only after SetFile clears
// pathResolved_. A path given to SetFile is kept as it is.
void RegistryStore::ResolvePath() {
    if (pathResolved_)
        return;
    pathResolved_ = true;
    if (!explicitPath_) {
        std::string config = ConfigHome();
        path_ = config.empty() ? std::string() : config + "/quillora/registry.txt";
    }
}

void RegistryStore::Load() {
    ResolvePath();
    // An empty tree is in place before the first early return, so root_ is set however the load
    // ends.
    root_ = std::make_shared<RegNode>();
    root_->lastWrite = RegistryTimeNow();
    writable_ = !path_.empty();
    damaged_ = false;
    if (path_.empty())
        return;

    struct stat st;
    if (stat(path_.c_str(), &st) != 0) {
        // A missing file is an empty store; anything else we cannot look at must not be
        // replaced by one.
        writable_ = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    std::string text;
    // What is not a regular file or cannot be read must not be replaced, so saving is turned off.
    // An oversized file skips the read and ends up as damaged below.
    if (!S_ISREG(st.st_mode) || (st.st_size <= kMaxStoreBytes && !ReadWhole(path_, text))) {
        writable_ = false;
        return;
    }
    if (access(path_.c_str(), W_OK) != 0)
        writable_ = false;
    // Read into a separate tree, so a text that fails halfway leaves the empty root_ untouched.
    auto loaded = std::make_shared<RegNode>();
    loaded->lastWrite = FromTimespec(st.st_mtim);
    if (st.st_size <= kMaxStoreBytes && text.size() <= static_cast<std::size_t>(kMaxStoreBytes) &&
        ReadRegistryText(text, *loaded, loaded->lastWrite))
        root_ = std::move(loaded);
    else
        damaged_ = true;
}

std::shared_ptr<RegNode> RegistryStore::UserRoot() {
    if (!root_)
        Load();
    return root_;
}

bool RegistryStore::UserWritable() {
    if (!root_)
        Load();
    return writable_;
}

DWORD RegistryStore::Save() {
    // Also loads the tree if needed, so root_ can be dereferenced below.
    if (!UserWritable())
        return ERROR_ACCESS_DENIED;
    DWORD savedError = GetLastError();
    DWORD error = MakeFolders(path_);
    // The damaged file is copied to ".bad" before the first save overwrites it. If the copy fails
    // while the file is still there, the save fails too, so its content is not lost. Clearing the
    // flag keeps later saves from copying over the ".bad" file.
    if (error == ERROR_SUCCESS && damaged_) {
        std::string bad = path_ + ".bad";
        if (CopyFileA(path_.c_str(), bad.c_str(), FALSE) || GetLastError() == ERROR_FILE_NOT_FOUND)
            damaged_ = false;
        else
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS)
        error = WriteReplace(path_, WriteRegistryText(*root_));
    SetLastError(savedError);
    return error;
}

// Changes only where the store lives; loading waits for the next use. An empty path goes back to
// the default location, which ResolvePath works out anew.
void RegistryStore::SetFile(const std::string& path) {
    if (root_)
        MarkDeleted(*root_);
    root_.reset();
    path_ = path;
    explicitPath_ = !path.empty();
    pathResolved_ = false;
}

// Gives the path without loading the file; empty when no config folder can be found.
std::string RegistryStore::File() {
    ResolvePath();
    return path_;
}

}  // namespace platform::registry

namespace platform {

void SetRegistryFile(const std::string& path) {
    auto& store = registry::RegistryStore::Instance();
    std::lock_guard lock(store.Mutex());
    store.SetFile(path);
}

std::string RegistryFile() {
    auto& store = registry::RegistryStore::Instance();
    std::lock_guard lock(store.Mutex());
    return store.File();
}

}  // namespace platform
