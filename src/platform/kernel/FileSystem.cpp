// Files and folders by name: delete, move, copy, folders, attributes, free space and the file
// time conversions.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/kernel/FileNames.h"
#include "platform/kernel/FileObject.h"

using platform::Fail;
using platform::FailPath;

namespace {

// Deleting and renaming honour share modes like writing does: an open that does not share
// writes keeps its file in place, and a read-only file may be moved but not deleted or replaced.
bool MayRemove(const std::string& path, bool needWrite = true) {
    // On refusal the probe has already set the last error, so callers return FALSE without setting
    // one.
    return platform::ProbeReplaceable(path, nullptr, needWrite) != FALSE;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // examined counts as not being one.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

BOOL DeleteFileA(const char* name) {
    if (!platform::TakeName(name))
        return FALSE;
    std::string path = name;
    struct stat st;
    // lstat looks at the name itself, so a symbolic link to a folder is not turned away as a
    // folder by the next test.
    if (lstat(path.c_str(), &st) != 0)
        return FailPath(path, errno);
    if (S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (!MayRemove(path))
        return FALSE;
    if (unlink(path.c_str()) != 0)
        return FailPath(path, errno);
    return TRUE;
}

BOOL DeleteFileW(const char16_t* name) {
    std::string path;
    return platform::TakeWideName(name, path) ? DeleteFileA(path.c_str()) : FALSE;
}

// Tries a rename first and falls back to copy and delete only when the two names are on different
// file systems. Without MOVEFILE_REPLACE_EXISTING, each route has to refuse a target that already
// exists.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if (!platform::TakeName(from) || !platform::TakeName(to))
        return FALSE;
    std::string source = from, target = to;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return FailPath(source, errno);
    bool folder = S_ISDIR(st.st_mode);
    // The probe deals with regular files, so folders skip it. Passing false allows a read-only
    // source to be moved.
    if (!folder && !MayRemove(source, false))
        return FALSE;
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    int result;
    if (replace) {
        // rename() can replace an empty folder with another folder, so an existing target folder
        // has to be refused beforehand.
        if (IsFolder(target))
            return Fail(ERROR_ACCESS_DENIED);
        if (!MayRemove(target))
            return FALSE;
        result = rename(source.c_str(), target.c_str());
    } else {
        // RENAME_NOREPLACE makes the existence check and the rename a single step, so a target
        // created in between is not overwritten.
        result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        // EINVAL can mean that the file system does not support the flag, and ENOSYS that the
        // kernel lacks the call. Other errors, EEXIST among them, are real answers and go on to
        // the handling below.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            if (folder) {
                // FIXME: without RENAME_NOREPLACE a folder can only be checked, then renamed.
                if (lstat(target.c_str(), &st) == 0)
                    return Fail(ERROR_ALREADY_EXISTS);
                result = rename(source.c_str(), target.c_str());
            } else {
                result = platform::RenameNoReplace(source.c_str(), target.c_str());
            }
        }
    }
    if (result == 0) {
        // sync() takes no file argument and covers all file systems, so this flag can be slow. A
        // move done by copying returns further down and relies on the flush in CommitReplaceObject
        // instead.
        if (flags & MOVEFILE_WRITE_THROUGH)
            sync();
        return TRUE;
    }
    if (errno == EEXIST || (errno == ENOTEMPTY && !replace))
        return Fail(ERROR_ALREADY_EXISTS);
    if (errno != EXDEV)
        return FailPath(errno == ENOENT && access(source.c_str(), F_OK) == 0 ? target : source, errno);
    // Only EXDEV gets this far. CopyFileA copies a single file, so a folder cannot be moved this
    // way even when copying is allowed.
    if (folder || !(flags & MOVEFILE_COPY_ALLOWED))
        return Fail(ERROR_NOT_SAME_DEVICE);
    // The flag is inverted because CopyFileA asks whether to fail on an existing target, while
    // `replace` says whether to overwrite it.
    if (!CopyFileA(from, to, replace ? FALSE : TRUE))
        return FALSE;
    // The copy is complete; a source that cannot be removed leaves two whole files.
    if (unlink(source.c_str()) != 0)
        return FailPath(source, errno);
    return TRUE;
}

BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags) {
    std::string source, target;
    if (!platform::TakeWideName(from, source) || !platform::TakeWideName(to, target))
        return FALSE;
    return MoveFileExA(source.c_str(), target.c_str(), flags);
}

// Writes the data to a temporary file beside the target and renames it into place at the end, so
// the target shows either its old content or the complete copy. On each early return after the
// temporary file is made, `copy` is destroyed uncommitted, which removes that file.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
    if (!platform::TakeName(from) || !platform::TakeName(to))
        return FALSE;
    auto source = platform::OpenFileObject(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN);
    if (!source)
        return FALSE;
    struct stat st;
    if (fstat(source->Fd(), &st) != 0)
        return Fail(LastErrorFromErrno(errno));
    // This early test saves copying the data for nothing. It does not settle the matter, since the
    // target may appear during the copy; CommitReplaceObject gets the same condition and applies
    // it at the rename.
    if (failIfExists && access(to, F_OK) == 0)
        return Fail(ERROR_FILE_EXISTS);
    auto copy = platform::CreateReplaceObject(to);
    if (!copy)
        return FALSE;
    // The mask removes the file type bits and keeps the permission, set-id and sticky bits. Left
    // at -1, the mode would come from the target instead of the source.
    copy->Replacing()->mode = static_cast<int>(st.st_mode & 07777);

    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(source->Fd(), buffer.data(), buffer.size());
        // A signal may interrupt the read before any data arrives; that is not a failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(LastErrorFromErrno(errno));
        if (n == 0)
            break;
        // write() may take less than it was given. If 40000 of 65536 bytes are accepted, the next
        // round writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(copy->Fd(), buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return Fail(errno == EFBIG ? ERROR_DISK_FULL : LastErrorFromErrno(errno));
            done += w;
        }
    }
    return platform::CommitReplaceObject(*copy, failIfExists != FALSE);
}

BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists) {
    std::string source, target;
    if (!platform::TakeWideName(from, source) || !platform::TakeWideName(to, target))
        return FALSE;
    return CopyFileA(source.c_str(), target.c_str(), failIfExists);
}

BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES*) {
    if (!platform::TakeName(name))
        return FALSE;
    // The process umask narrows 0777. Only the last folder is created: for "a/b" with "a" missing,
    // FailPath reports ERROR_PATH_NOT_FOUND.
    if (mkdir(name, 0777) != 0)
        return errno == EEXIST ? Fail(ERROR_ALREADY_EXISTS) : FailPath(name, errno);
    return TRUE;
}

BOOL CreateDirectoryW(const char16_t* name, SECURITY_ATTRIBUTES* security) {
    std::string path;
    return platform::TakeWideName(name, path) ? CreateDirectoryA(path.c_str(), security) : FALSE;
}

BOOL RemoveDirectoryA(const char* name) {
    if (!platform::TakeName(name))
        return FALSE;
    if (rmdir(name) != 0) {
        // Must be handled before FailPath, which would turn ENOTDIR into ERROR_PATH_NOT_FOUND.
        if (errno == ENOTDIR)
            return Fail(ERROR_DIRECTORY);
        // POSIX lets rmdir report a folder with entries by either code.
        if (errno == EEXIST || errno == ENOTEMPTY)
            return Fail(ERROR_DIR_NOT_EMPTY);
        return FailPath(name, errno);
    }
    return TRUE;
}

BOOL RemoveDirectoryW(const char16_t* name) {
    std::string path;
    return platform::TakeWideName(name, path) ? RemoveDirectoryA(path.c_str()) : FALSE;
}

DWORD GetFileAttributesA(const char* name) {
    if (!platform::TakeName(name))
        return INVALID_FILE_ATTRIBUTES;
    std::string path = name;
    struct stat st;
    // stat describes what a symbolic link points to. For a dangling link it fails and lstat
    // describes the link itself, which then gets FILE_ATTRIBUTE_SYSTEM, being neither folder nor
    // regular file.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
        SetLastError(platform::PathError(path, errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string last = platform::LastPart(path);
    // AT_EACCESS checks with the effective user and group, the ones that count when a file is
    // opened; plain access() uses the real ones.
    bool writable = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return platform::AttributesFromStat(st, last, writable);
}

DWORD GetFileAttributesW(const char16_t* name) {
    std::string path;
    return platform::TakeWideName(name, path) ? GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
}

BOOL GetDiskFreeSpaceExW(const char16_t* folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
    // A null folder means the file system of the current directory.
    std::string path = ".";
    if (folder != nullptr && !platform::TakeWideName(folder, path))
        return FALSE;
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0)
        return FailPath(path, errno);
    // f_bavail leaves out blocks reserved for privileged users, so this figure can be lower than
    // `totalFree`. Counts are in units of f_frsize and are widened before multiplying so that
    // large disks do not overflow. Each output is optional.
    if (freeToCaller)
        freeToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
    if (total)
        total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
    if (totalFree)
        totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (utc == nullptr || local == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    ULONGLONG value = platform::FileTimeValue(*utc);
    time_t seconds = platform::UnixSecondsFromFileTime(*utc);
    struct tm parts;
    if (localtime_r(&seconds, &parts) == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // Shifting the original value, not the whole seconds, keeps the fraction of a second. One hour
    // east of UTC adds 3600 * 10000000 = 36000000000 units. The offset is the one in force at that
    // time, daylight saving included.
    LONGLONG shifted = static_cast<LONGLONG>(value) + static_cast<LONGLONG>(parts.tm_gmtoff) * 10000000LL;
    // A time within hours of 1601 can fall below zero in a zone west of UTC, which a FILETIME
    // cannot hold.
    if (shifted < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    *local = platform::MakeFileTime(static_cast<ULONGLONG>(shifted));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime) {
    if (time == nullptr || dosDate == nullptr || dosTime == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    time_t seconds = platform::UnixSecondsFromFileTime(*time);
    struct tm parts;
    // No time zone is applied here; for local DOS times, pass the result of
    // FileTimeToLocalFileTime.
    if (gmtime_r(&seconds, &parts) == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    int year = parts.tm_year + 1900;
    // The year has seven bits counted from 1980, so 2107 is the last that fits. 2024-03-15 packs
    // to (44 << 9) | (3 << 5) | 15 = 0x586F. Seconds are stored halved, so 13:45:30 and 13:45:31
    // both give 0x6DAF.
    if (year < 1980 || year > 2107)
        return Fail(ERROR_INVALID_PARAMETER);
    *dosDate = static_cast<WORD>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    *dosTime = static_cast<WORD>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    return TRUE;
}
