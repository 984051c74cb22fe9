// Opening files with Windows access, creation and share modes; reading, writing and seeking.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/kernel/FileNames.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/ShareLocks.h"

namespace platform {

FileObject::~FileObject() {
    // A replacement that was never committed leaves its temporary file behind, so the last owner
    // removes it here. Once committed is set, or when no temporary name was recorded, nothing is
    // unlinked.
    if (replace_ && !replace_->committed && !replace_->temp.empty())
        unlink(replace_->temp.c_str());
    if (fd_ >= 0)
        close(fd_);
}

// The returned shared pointer keeps the object, and with it the descriptor, alive while the caller
// works, even if the handle leaves the table meanwhile. On a null result the last error is already
// set, so callers just return their failure value.
std::shared_ptr<FileObject> FileFromHandle(HANDLE file) {
    auto object = HandleTable::Instance().GetAs<FileObject>(HandleValue(file), HandleKind::File);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

HANDLE HandleForFile(std::shared_ptr<FileObject> file) {
    return MakeHandle<HANDLE>(HandleTable::Instance().Add(HandleKind::File, std::move(file)));
}

// Returns null with the last error set on failure. The steps run in a fixed order: check
// arguments, open, check the file type, take the share mode, then truncate. `existed` is written
// only once the open has been tried, and it means something only when an object comes back,
// because a failed open also reports true.
std::shared_ptr<FileObject> OpenFileObject(const std::string& name, DWORD access, DWORD share, DWORD creation,
                                           DWORD flags, bool* existed) {
    // The first test relies on the creation values being consecutive from CREATE_NEW to
    // TRUNCATE_EXISTING. TRUNCATE_EXISTING also demands write access from the caller, whereas
    // CREATE_ALWAYS does not.
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
    bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;

    // O_NONBLOCK keeps a FIFO from stalling the open; only regular files and character devices
    // are let through below. Truncation waits until the share mode has been granted.
    int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The descriptor may allow more than the caller asked for: CREATE_ALWAYS with GENERIC_READ
    // alone opens O_RDWR, since ftruncate needs a writable descriptor. The requested access is
    // therefore kept in the FileObject and checked again on each transfer. O_PATH is left to
    // OPEN_EXISTING because it ignores O_CREAT.
    if (writes)
        oflags |= reads ? O_RDWR : O_WRONLY;
    else if (truncates)
        oflags |= O_RDWR;
    else if (reads || creation != OPEN_EXISTING)
        oflags |= O_RDONLY;
    else
        oflags |= O_PATH;  // no data access: attributes and times only
    mode_t mode = 0666;
    // The mode matters only when the open creates the file. The creating descriptor can still
    // write to a file made with 0444; later opens meet the read-only permission.
    if (flags & FILE_ATTRIBUTE_READONLY)
        mode = 0444;

    int fd = -1;
    bool created = false;
    switch (creation) {
    case CREATE_NEW:
        fd = open(name.c_str(), oflags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Tell "created" from "opened" exactly: try the exclusive create first.
        for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
            fd = open(name.c_str(), oflags | O_CREAT | O_EXCL, mode);
            if (fd >= 0) {
                created = true;
            } else if (errno == EEXIST) {
                fd = open(name.c_str(), oflags);
                // ENOENT here means the name stopped resolving after the exclusive create had
                // found it, so the loop starts over, at most four times in all. Other errors end
                // it at once, with errno left for the report below.
                if (fd < 0 && errno != ENOENT)
                    break;
            } else {
                break;
            }
        }
        break;
    default:
        fd = open(name.c_str(), oflags);
        break;
    }
    if (existed)
        *existed = !created;
    if (fd < 0) {
        // Nothing between the failed open and this line may change errno. Only CREATE_NEW turns
        // EEXIST into ERROR_FILE_EXISTS; the other failures go through PathError, which also gets
        // the name.
        SetLastError(creation == CREATE_NEW && errno == EEXIST ? ERROR_FILE_EXISTS : PathError(name, errno));
        return nullptr;
    }
    // From here the object owns the descriptor, so the early returns below close it through the
    // destructor.
    auto object = std::make_shared<FileObject>(fd, access);

    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetLastError(LastErrorFromErrno(errno));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // folders, pipes, sockets, block devices
        return nullptr;
    }
    // Later reads and writes expect to block, so the flag used for the open is taken off again. An
    // O_PATH descriptor does not accept F_SETFL and is skipped.
    if (!(oflags & O_PATH))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Share modes apply to regular files only, and of the possible results only Refused stops the
    // open.
    if (S_ISREG(st.st_mode) && AcquireShareMode(fd, access, share) == ShareResult::Refused) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    // A file created just now is already empty, and a character device has no length to cut, so
    // only an existing regular file is truncated.
    if (truncates && !created && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        SetLastError(LastErrorFromErrno(errno));
        return nullptr;
    }
    if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) && !(oflags & O_PATH))
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return object;
}

// Tells whether the file at `path` may be replaced, by opening it for writing while sharing
// everything; a conflict with another opener's share mode then shows up as a failed open. On FALSE
// the last error is the one OpenFileObject set. `probe` is filled only when a file was really
// opened, and holding it keeps that file open.
BOOL ProbeReplaceable(const std::string& path, std::shared_ptr<FileObject>* probe, bool needWrite) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return TRUE;  // nothing to protect, or not a regular file
    auto object = OpenFileObject(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, 0);
    if (!object) {
        DWORD error = GetLastError();
        // A file that vanished after the lstat no longer stands in the way. Denied write access is
        // accepted too, unless the caller needs to write to the file itself.
        return error == ERROR_FILE_NOT_FOUND || (error == ERROR_ACCESS_DENIED && !needWrite) ? TRUE : FALSE;
    }
    if (probe)
        *probe = std::move(object);
    return TRUE;
}

}  // namespace platform

using platform::FileFromHandle;
using platform::FileObject;

namespace {

// The file of a synchronous ReadFile or WriteFile, checked for the access it needs.
std::shared_ptr<FileObject> TransferTarget(HANDLE file, const void* buffer, DWORD count, OVERLAPPED* overlapped,
                                           DWORD access) {
    auto object = FileFromHandle(file);
    if (!object)
        return nullptr;
    // Only synchronous transfers are supported, so an OVERLAPPED is refused. A null buffer is
    // accepted for a count of zero, where the transfer loops never touch it.
    if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The check uses the access requested at open, not the descriptor's flags, which can be wider.
    if (!(object->Access() & access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD creation, DWORD flags,
                   HANDLE) {
    if (!platform::TakeName(name))
        return INVALID_HANDLE_VALUE;
    bool existed = false;
    auto object = platform::OpenFileObject(name, access, share, creation, flags, &existed);
    if (!object)
        return INVALID_HANDLE_VALUE;
    HANDLE handle = platform::HandleForFile(std::move(object));
    bool reports = creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    // Set last, so that nothing done while making the handle can overwrite it. A successful call
    // can therefore leave ERROR_ALREADY_EXISTS: CREATE_ALWAYS on an existing file returns a valid
    // handle together with that code.
    SetLastError(reports && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE CreateFileW(const char16_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD creation,
                   DWORD flags, HANDLE templateFile) {
    std::string utf8;
    if (!platform::TakeWideName(name, utf8))
        return INVALID_HANDLE_VALUE;
    return CreateFileA(utf8.c_str(), access, share, security, creation, flags, templateFile);
}

// Repeats short reads until `count` bytes have arrived or the file ends. With 10 bytes left and a
// count of 64, the first read gives 10, the next gives 0, and the call returns TRUE with *read at
// 10. End of file is thus success with a small count, not an error.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped) {
    if (read)
        *read = 0;
    auto object = TransferTarget(file, buffer, count, overlapped, GENERIC_READ);
    if (!object)
        return FALSE;
    DWORD done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(object->Fd(), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes that arrived before the error are still reported, although the call fails.
            if (read)
                *read = done;
            return platform::Fail(LastErrorFromErrno(errno));
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

// Carries on after partial writes until all of `count` is written. On failure `written` holds what
// had already gone out, so the caller can tell a partial write from none.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
    if (written)
        *written = 0;
    auto object = TransferTarget(file, buffer, count, overlapped, GENERIC_WRITE);
    if (!object)
        return FALSE;
    DWORD done = 0;
    auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(object->Fd(), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            // A file over the size limit is as full as a full disk to the caller.
            return platform::Fail(errno == EFBIG ? ERROR_DISK_FULL : LastErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    // The move is worked out as an absolute target, so overflow and positions before the start get
    // their own error. With the position at 100, FILE_CURRENT and a distance of -150, the target
    // is -50 and the call fails with ERROR_NEGATIVE_SEEK. FILE_BEGIN keeps a base of 0.
    off_t base = 0;
    if (whence != SEEK_SET) {
        base = lseek(object->Fd(), 0, whence);
        if (base < 0)
            return platform::Fail(LastErrorFromErrno(errno));
    }
    LONGLONG target;
    if (__builtin_add_overflow(static_cast<LONGLONG>(base), distance.QuadPart, &target) || target < 0)
        return platform::Fail(ERROR_NEGATIVE_SEEK);
    off_t position = lseek(object->Fd(), static_cast<off_t>(target), SEEK_SET);
    if (position < 0)
        return platform::Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : LastErrorFromErrno(errno));
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    LARGE_INTEGER move;
    // With a high half given, the two halves form one signed 64-bit distance: high -1 and low -16
    // join to 0xFFFFFFFFFFFFFFF0, which is -16. The DWORD cast of the low half matters, as sign
    // extension would otherwise overwrite the high half. Without a high half, the distance is
    // sign-extended by itself.
    if (distanceHigh)
        move.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                              static_cast<DWORD>(distance));
    else
        move.QuadPart = distance;
    if (!distanceHigh) {
        // The new position must fit in 32 bits; check before moving so a failure moves nothing.
        auto object = FileFromHandle(file);
        if (!object)
            return INVALID_SET_FILE_POINTER;
        off_t base = method == FILE_BEGIN ? 0 : lseek(object->Fd(), 0, method == FILE_END ? SEEK_END : SEEK_CUR);
        // An unknown method or a failed lseek skips this check on purpose of order:
        // SetFilePointerEx below meets the same condition and sets the error for it.
        if (method <= FILE_END && base >= 0 && base + move.QuadPart > std::numeric_limits<LONG>::max()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    }
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, move, &position, method))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
    // A position whose low half is 0xFFFFFFFF is told from failure by the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position.QuadPart);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (size == nullptr)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (fstat(object->Fd(), &st) != 0)
        return platform::Fail(LastErrorFromErrno(errno));
    size->QuadPart = st.st_size;
    return TRUE;
}

// Splits the 64-bit size: 0x100000005 gives a high half of 1 and returns 5. The last error is
// cleared on success because a low half equal to INVALID_FILE_SIZE is a legal result. With a null
// `sizeHigh` the upper half is dropped.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart);
}

// Cuts or extends the file to the current position, so callers seek first. Access is checked
// against what was requested at open, since the descriptor may be writable without it.
BOOL SetEndOfFile(HANDLE file) {
    auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (!(object->Access() & GENERIC_WRITE))
        return platform::Fail(ERROR_ACCESS_DENIED);
    off_t position = lseek(object->Fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(object->Fd(), position) != 0)
        return platform::Fail(errno == EFBIG ? ERROR_DISK_FULL : LastErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (fsync(object->Fd()) != 0 && errno != EINVAL)  // EINVAL: a device that cannot sync
        return platform::Fail(LastErrorFromErrno(errno));
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    struct statx sx;
    // The empty path with AT_EMPTY_PATH queries the descriptor itself, which also works for
    // handles opened with O_PATH.
    if (statx(object->Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return platform::Fail(LastErrorFromErrno(errno));
    auto toTimespec = [](const statx_timestamp& t) { return timespec{t.tv_sec, static_cast<long>(t.tv_nsec)}; };
    // Not every file system records a birth time; when the mask says it is absent, the last write
    // time stands in for it.
    if (creation)
        *creation = platform::FileTimeFromTimespec(toTimespec((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime));
    if (lastAccess)
        *lastAccess = platform::FileTimeFromTimespec(toTimespec(sx.stx_atime));
    if (lastWrite)
        *lastWrite = platform::FileTimeFromTimespec(toTimespec(sx.stx_mtime));
    return TRUE;
}
