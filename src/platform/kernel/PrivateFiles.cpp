#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "FileNames.h"

namespace platform {

namespace {

bool ClaimFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return FailPath(path, errno);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail(ERROR_ACCESS_DENIED);
    struct stat st;
    bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ours && (st.st_mode & 07777) != 0700)
        ours = fchmod(fd, 0700) == 0;
    close(fd);
    return ours ? true : Fail(ERROR_ACCESS_DENIED);
}

}  // namespace

BOOL CreatePrivateFolderW(const char16_t* path) {
    std::string name;
    if (!TakeWideName(path, name))
        return FALSE;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return ClaimFolder(name) ? TRUE : FALSE;
}

std::u16string PrivateCacheFolderW(const std::u16string& leaf) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return {};
    // The cache home itself may be shared with other programs; it only has to exist.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    std::string leafName;
    if (!NameFromWide(leaf, leafName) || leafName.find('/') != std::string::npos)
        return {};
    std::string folder = base + "/quillora";
    if (!ClaimFolder(folder))
        return {};
    if (!leafName.empty()) {
        folder += "/" + leafName;
        if (!ClaimFolder(folder))
            return {};
    }
    return WideFromName(folder + "/");
}

BOOL CreatePrivateFileW(const char16_t* path) {
    std::string name;
    if (!TakeWideName(path, name))
        return FALSE;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Fail(ERROR_FILE_EXISTS) : FailPath(name, errno);
    // The umask may have taken bits away, never added them; make the mode exact.
    fchmod(fd, 0600);
    close(fd);
    return TRUE;
}

}  // namespace platform
