// Running instances hold a shared flock on one file in the private temporary folder. flock
// belongs to the open file description, so a second open conflicts even inside one process,
// and the kernel drops the lock when a process dies.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "platform/Shell.h"

namespace platform {
namespace {

std::mutex instanceMutex;
int instanceFd = -1;  // this process's mark, guarded by instanceMutex

int OpenLockFile() {
    char folder[MAX_PATH * 4];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder)
        return -1;
    std::string path = std::string(folder) + "instances.lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

BOOL RegisterRunningInstance() {
    std::lock_guard lock(instanceMutex);
    if (instanceFd >= 0)
        return TRUE;
    int fd = OpenLockFile();
    if (fd < 0 || flock(fd, LOCK_SH) != 0) {
        SetLastError(LastErrorFromErrno(errno));
        if (fd >= 0)
            close(fd);
        return FALSE;
    }
    instanceFd = fd;
    return TRUE;
}

bool OtherInstanceRunning() {
    std::lock_guard lock(instanceMutex);
    // Our own mark is turned exclusive for a moment: that only succeeds with no other holder.
    bool own = instanceFd >= 0;
    int fd = own ? instanceFd : OpenLockFile();
    if (fd < 0)
        return true;  // cannot be told: callers then leave shared files alone
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (own)
        flock(fd, LOCK_SH);
    else
        close(fd);
    return !alone;
}

}  // namespace platform
