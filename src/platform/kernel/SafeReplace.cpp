// Whole-file saves that never leave a half-written file: the new contents go to a temporary
// file beside the target, which is flushed and then renamed over the target in one step.
//
// The temporary file has no name while it is written (O_TMPFILE) where the file system allows
// it, and gets one only for the rename, so a save killed midway leaves nothing behind. Elsewhere
// it is named ".~q<16 hex digits>.tmp" and its writer holds an exclusive flock on it for as long
// as it lives; each save removes the temporaries of its folder that nobody holds any longer.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/FileNames.h"
#include "platform/PrivateFiles.h"
#include "platform/kernel/FileObject.h"

namespace platform {

namespace {

std::string ResolveTarget(const std::string& target) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) == nullptr)
        return target;  // a dangling link is replaced itself
    return resolved;
}

std::string RandomSuffix() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
        auto fallback = reinterpret_cast<std::uintptr_t>(bytes) ^ static_cast<std::uintptr_t>(getpid());
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(fallback);
            fallback = fallback * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

void SyncFolder(const std::string& path) {
    int fd = open(FolderPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string TemporaryName(const std::string& folder) { return folder + "/.~q" + RandomSuffix() + ".tmp"; }

bool IsTemporaryName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length != 3 + 16 + 4 || std::strncmp(name, ".~q", 3) != 0 || std::strcmp(name + 19, ".tmp") != 0)
        return false;
    for (int i = 3; i < 19; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Our temporaries in the folder that no live process holds: left by saves that were killed.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int dfd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const int fd = openat(dfd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dfd, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Gives the unnamed temporary file a name beside the target, for the rename.
bool NameTemporary(FileObject& file, FileObject::Replace& replace) {
    const std::string folder = FolderPart(replace.target);
    const std::string self = "/proc/self/fd/" + std::to_string(file.Fd());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = TemporaryName(folder);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(file.Fd(), "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) {
            replace.temp = std::move(temp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

// Where the file system lacks RENAME_NOREPLACE, link + unlink gives the same guarantee for files.
int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}


std::shared_ptr<FileObject> CreateReplaceObject(const std::string& target, bool privateFile) {
    if (target.empty() || target.back() == '/') {
        SetLastError(target.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string resolved = ResolveTarget(target);
    struct stat st;
    bool exists = stat(resolved.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!ProbeReplaceable(resolved))
        return nullptr;
    // Start with the target's permissions so a private file is never readable by others, not
    // even while it is being written.
    mode_t mode = privateFile ? S_IRUSR | S_IWUSR : exists ? (st.st_mode & 0777) | S_IRUSR | S_IWUSR : 0666;
    std::string folder = FolderPart(resolved);
    RemoveStaleTemporaries(folder);
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) {
        flock(unnamed, LOCK_EX | LOCK_NB);  // guards the name it takes for the rename
        auto object = std::make_shared<FileObject>(unnamed, GENERIC_READ | GENERIC_WRITE);
        auto replace = std::make_unique<FileObject::Replace>();
        replace->target = resolved;
        object->SetReplace(std::move(replace));
        return object;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = TemporaryName(folder);
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetLastError(PathError(resolved, errno));
            return nullptr;
        }
        flock(fd, LOCK_EX | LOCK_NB);  // ours while we live
        auto object = std::make_shared<FileObject>(fd, GENERIC_READ | GENERIC_WRITE);
        auto replace = std::make_unique<FileObject::Replace>();
        replace->temp = temp;
        replace->target = resolved;
        object->SetReplace(std::move(replace));
        return object;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return nullptr;
}

BOOL CommitReplaceObject(FileObject& file, bool noReplace) {
    FileObject::Replace* replace = file.Replacing();
    if (replace == nullptr || replace->committed)
        return Fail(ERROR_INVALID_HANDLE);
    if (fsync(file.Fd()) != 0)
        return Fail(LastErrorFromErrno(errno));

    struct stat st;
    bool exists = stat(replace->target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (exists && noReplace)
        return Fail(ERROR_FILE_EXISTS);
    if (replace->mode >= 0) {
        fchmod(file.Fd(), static_cast<mode_t>(replace->mode));
    } else if (exists) {
        if (fchown(file.Fd(), st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; the owner's own group change may still work.
            [[maybe_unused]] int ignored = fchown(file.Fd(), static_cast<uid_t>(-1), st.st_gid);
        }
        fchmod(file.Fd(), st.st_mode & 07777);
    }

    // The probe stays open through the rename, so no exclusive open of the old file can start
    // between the check and the replacement.
    std::shared_ptr<FileObject> probe;
    if (exists && !ProbeReplaceable(replace->target, &probe))
        return FALSE;
    if (replace->temp.empty() && !NameTemporary(file, *replace))
        return FailPath(replace->target, errno);
    int result = noReplace ? RenameNoReplace(replace->temp.c_str(), replace->target.c_str())
                           : rename(replace->temp.c_str(), replace->target.c_str());
    if (result != 0) {
        if (errno == EEXIST)
            return Fail(ERROR_FILE_EXISTS);
        return FailPath(replace->target, errno);
    }
    replace->committed = true;
    SyncFolder(replace->target);
    return TRUE;
}

}  // namespace platform

namespace {

HANDLE StartReplace(const char* target, bool privateFile) {
    if (!platform::TakeName(target))
        return INVALID_HANDLE_VALUE;
    auto object = platform::CreateReplaceObject(target, privateFile);
    if (!object)
        return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return platform::HandleForFile(std::move(object));
}

}  // namespace

HANDLE CreateFileForReplaceA(const char* target) {
    return StartReplace(target, false);
}


HANDLE CreateFileForReplaceW(const char16_t* target) {
    std::string name;
    if (!platform::TakeWideName(target, name))
        return INVALID_HANDLE_VALUE;
    return CreateFileForReplaceA(name.c_str());
}

namespace platform {

HANDLE CreatePrivateFileForReplaceA(const char* target) {
    return StartReplace(target, true);
}

HANDLE CreatePrivateFileForReplaceW(const char16_t* target) {
    std::string name;
    if (!TakeWideName(target, name))
        return INVALID_HANDLE_VALUE;
    return CreatePrivateFileForReplaceA(name.c_str());
}

}  // namespace platform

BOOL CommitFileReplace(HANDLE replace) {
    auto object = platform::FileFromHandle(replace);
    if (!object)
        return FALSE;
    if (object->Replacing() == nullptr)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    platform::HandleTable::Instance().Remove(platform::HandleValue(replace), platform::HandleKind::File);
    // Our reference ends the temporary file (when not committed) as it goes.
    return platform::CommitReplaceObject(*object, false);
}
