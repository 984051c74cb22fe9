// Full paths, the current folder, the program's own file and the private temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/FileNames.h"

using platform::Fail;

namespace {

bool CurrentDirectory(std::string& out) {
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd) {
        SetLastError(LastErrorFromErrno(errno));
        return false;
    }
    out = cwd.get();
    return true;
}

bool FullPath(const std::string& name, std::string& out) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string path = name;
    if (name[0] != '/') {
        std::string cwd;
        if (!CurrentDirectory(cwd))
            return false;
        path = cwd + "/" + name;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    out = "/";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    if (path.back() == '/' && !parts.empty())
        out += '/';
    return true;
}

template <typename Char>
Char* FilePartOf(Char* buffer, std::size_t length) {
    std::size_t i = length;
    while (i > 0 && buffer[i - 1] != '/')
        --i;
    return i == length ? nullptr : buffer + i;
}

// Windows truncates the module name to the buffer and reports the buffer size.
template <typename Text, typename Char>
DWORD CopyTruncated(const Text& text, DWORD size, Char* buffer) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() < size) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(text.size());
    }
    std::copy_n(text.begin(), size - 1, buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

bool ModuleFileName(HMODULE module, std::string& out) {
    if (module != nullptr && module != GetModuleHandleW(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        SetLastError(n < 0 ? LastErrorFromErrno(errno) : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    out.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// A folder is ours when it is a real folder (not a link) owned by us; any group or other
// permission is then taken away, so what lies inside stays private.
bool ClaimPrivateFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ours && (st.st_mode & 07777) != 0700)
        ours = fchmod(fd, 0700) == 0;
    close(fd);
    return ours;
}

bool PrivateTempFolder(std::string& out) {
    static std::mutex mutex;
    static std::string chosen, chosenFor;
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    const char* tmp = getenv("TMPDIR");
    std::string environment = std::string(xdg ? xdg : "") + '\n' + (tmp ? tmp : "");
    std::string user = std::to_string(geteuid());

    std::lock_guard lock(mutex);
    if (!chosen.empty() && chosenFor == environment && ClaimPrivateFolder(chosen)) {
        out = chosen;
        return true;
    }
    std::vector<std::pair<std::string, std::string>> candidates;  // base, our folder's name
    if (xdg && xdg[0] == '/')
        candidates.emplace_back(xdg, "quillora");
    if (tmp && tmp[0] == '/')
        candidates.emplace_back(tmp, "quillora-" + user);
    candidates.emplace_back("/tmp", "quillora-" + user);
    for (auto& [base, leaf] : candidates) {
        std::string path = base + "/" + leaf;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            continue;  // no folder can be made here
        if (!ClaimPrivateFolder(path)) {
            // Someone else holds the usual name, or planted a link there: take a fresh folder
            // beside it rather than leave the chosen base.
            path = base + "/quillora-" + user + "-XXXXXX";
            if (mkdtemp(path.data()) == nullptr)
                continue;
        }
        chosen = path;
        chosenFor = environment;
        out = path;
        return true;
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
}

bool RemoveContents(int dirfd) {
    int copy = dup(dirfd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0)
            close(copy);
        return false;
    }
    bool ok = true;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
            int child = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ok = RemoveContents(child) && ok;
                close(child);
                if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0)
                    continue;
            }
        }
        if (unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT)
            ok = false;
    }
    closedir(dir);
    return ok;
}

}  // namespace

namespace platform {

BOOL DeleteTreeNoFollow(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return FailPath(path, errno);
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 ? TRUE : FailPath(path, errno);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FailPath(path, errno);
    bool emptied = RemoveContents(fd);
    close(fd);
    if (rmdir(path.c_str()) != 0)
        return emptied ? FailPath(path, errno) : Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}

}  // namespace platform

DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** filePart) {
    std::string full;
    if (!platform::TakeName(name) || !FullPath(name, full))
        return 0;
    DWORD result = platform::CopyOut(full, size, buffer);
    if (filePart && result == full.size())
        *filePart = FilePartOf(buffer, full.size());
    return result;
}

DWORD GetFullPathNameW(const char16_t* name, DWORD size, char16_t* buffer, char16_t** filePart) {
    std::string utf8, full;
    if (!platform::TakeWideName(name, utf8) || !FullPath(utf8, full))
        return 0;
    std::u16string wide = platform::WideFromName(full);
    DWORD result = platform::CopyOut(wide, size, buffer);
    if (filePart && result == wide.size())
        *filePart = FilePartOf(buffer, wide.size());
    return result;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    std::string cwd;
    return CurrentDirectory(cwd) ? platform::CopyOut(cwd, size, buffer) : 0;
}

DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer) {
    std::string cwd;
    return CurrentDirectory(cwd) ? platform::CopyOut(platform::WideFromName(cwd), size, buffer) : 0;
}

BOOL SetCurrentDirectoryA(const char* name) {
    if (!platform::TakeName(name))
        return FALSE;
    if (chdir(name) != 0) {
        struct stat st;
        if (errno == ENOTDIR && stat(name, &st) == 0 && !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
        return platform::FailPath(name, errno);
    }
    return TRUE;
}

BOOL SetCurrentDirectoryW(const char16_t* name) {
    std::string path;
    return platform::TakeWideName(name, path) ? SetCurrentDirectoryA(path.c_str()) : FALSE;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    std::string path;
    return ModuleFileName(module, path) ? CopyTruncated(path, size, buffer) : 0;
}

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size) {
    std::string path;
    return ModuleFileName(module, path) ? CopyTruncated(platform::WideFromName(path), size, buffer) : 0;
}

DWORD GetTempPathA(DWORD size, char* buffer) {
    std::string folder;
    return PrivateTempFolder(folder) ? platform::CopyOut(folder + "/", size, buffer) : 0;
}

DWORD GetTempPathW(DWORD size, char16_t* buffer) {
    std::string folder;
    return PrivateTempFolder(folder) ? platform::CopyOut(platform::WideFromName(folder + "/"), size, buffer) : 0;
}
