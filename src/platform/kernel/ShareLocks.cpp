// How share modes become locks.
//
// Every open that reads or writes announces itself by locking one byte in up to four "marker"
// regions far beyond any real data (from 2^62 on): ReadAccess and WriteAccess for what it does,
// DenyRead and DenyWrite for what it does not share. Open file description locks belong to the
// open (not to the process, as classic POSIX locks do), so two opens in one process see each
// other just as two processes do, and closing the descriptor drops them all.
//
// A new open then asks F_OFD_GETLK whether anyone else holds a lock in the regions it conflicts
// with: DenyRead when it reads, DenyWrite when it writes, ReadAccess when it does not share
// reading, WriteAccess when it does not share writing. Announcing before checking makes the
// pair race-free without a global lock: of two conflicting opens racing, the later announcement
// happens after the earlier one, so at least the later check sees the other. Both may be
// refused, never both granted.
//
// A descriptor may only take read locks when open for reading and write locks when open for
// writing. Read locks all sit on the first byte of a region and share it. A write-only
// descriptor takes a write lock on a random byte of the region instead, so two of them do not
// collide; the checks cover the whole region and see both kinds.
#include "platform/kernel/ShareLocks.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>

namespace platform {

namespace {

enum Region { ReadAccess, WriteAccess, DenyRead, DenyWrite, RegionCount };

constexpr off_t kMarkerBase = off_t{1} << 62;
constexpr off_t kRegionSize = off_t{1} << 40;

off_t RegionStart(Region r) {
    return kMarkerBase + static_cast<off_t>(r) * kRegionSize;
}

enum class LockStatus { Ok, Busy, Unsupported };

LockStatus Lock(int fd, short type, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return LockStatus::Ok;
    return errno == EAGAIN || errno == EACCES ? LockStatus::Busy : LockStatus::Unsupported;
}

LockStatus Announce(int fd, bool readable, Region r) {
    if (readable)
        return Lock(fd, F_RDLCK, RegionStart(r), 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random)
            random = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&random)) ^ attempt;
        off_t offset = 1 + static_cast<off_t>(random % static_cast<std::uint64_t>(kRegionSize - 1));
        LockStatus status = Lock(fd, F_WRLCK, RegionStart(r) + offset, 1);
        if (status != LockStatus::Busy)
            return status;
    }
    return LockStatus::Busy;
}

// True when an open other than `fd`'s holds a lock anywhere in the region.
bool HeldByOthers(int fd, Region r) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = RegionStart(r);
    fl.l_len = kRegionSize;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

void WithdrawAll(int fd) {
    Lock(fd, F_UNLCK, kMarkerBase, RegionCount * kRegionSize);
}

}  // namespace

ShareResult AcquireShareMode(int fd, DWORD access, DWORD share) {
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & GENERIC_WRITE) != 0;
    if (!reads && !writes)
        return ShareResult::Granted;  // opens without data access take no part, as on Windows

    int mode = fcntl(fd, F_GETFL);
    bool readable = mode >= 0 && (mode & O_ACCMODE) != O_WRONLY;

    bool mine[RegionCount] = {reads, writes, (share & FILE_SHARE_READ) == 0, (share & FILE_SHARE_WRITE) == 0};
    for (int r = 0; r < RegionCount; ++r) {
        if (!mine[r])
            continue;
        LockStatus status = Announce(fd, readable, static_cast<Region>(r));
        if (status == LockStatus::Unsupported) {
            WithdrawAll(fd);
            return ShareResult::Granted;
        }
        if (status == LockStatus::Busy) {
            WithdrawAll(fd);
            return ShareResult::Refused;
        }
    }

    bool conflicts[RegionCount] = {(share & FILE_SHARE_READ) == 0, (share & FILE_SHARE_WRITE) == 0, reads, writes};
    for (int r = 0; r < RegionCount; ++r) {
        if (conflicts[r] && HeldByOthers(fd, static_cast<Region>(r))) {
            WithdrawAll(fd);
            return ShareResult::Refused;
        }
    }
    return ShareResult::Granted;
}

}  // namespace platform
