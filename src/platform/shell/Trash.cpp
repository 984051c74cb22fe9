// The freedesktop Trash, standing in for the Recycle Bin.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Shell.h"
#include "platform/kernel/FileNames.h"

namespace platform {
namespace {

std::string DataHome() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const char* home = getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

// Trash folders hold the user's deleted files: private, and never someone else's folder.
bool MakePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string PercentEncoded(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Timestamp() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

dev_t DeviceOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

}  // namespace

BOOL MoveToTrash(const std::string& given) {
    char full[4096];
    DWORD length = GetFullPathNameA(given.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return FALSE;
    std::string path(full, length);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return FailPath(path, errno);

    // A rename cannot cross file systems, so a path elsewhere goes to its own mount's trash.
    std::string trash;
    std::string recorded = path;  // the home trash records absolute paths
    const std::string data = DataHome();
    if (!data.empty() && MakePrivateFolder(data) && DeviceOf(data) == st.st_dev) {
        trash = data + "/Trash";
    } else {
        std::string mount = MountPointOf(path);
        trash = (mount == "/" ? "" : mount) + "/.Trash-" + std::to_string(geteuid());
        recorded = path.substr(mount == "/" ? 1 : mount.size() + 1);  // relative to the mount
    }
    if (!MakePrivateFolder(trash) || !MakePrivateFolder(trash + "/files") || !MakePrivateFolder(trash + "/info"))
        return Fail(ERROR_ACCESS_DENIED);

    const std::string base = LastPart(path);
    const std::string info = "[Trash Info]\nPath=" + PercentEncoded(recorded) + "\nDeletionDate=" + Timestamp() + "\n";
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The record is created exclusively first: its name is the claim on the entry's name.
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FailPath(infoPath, errno);
        }
        bool written = write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        close(fd);
        std::string target = trash + "/files/" + name;
        struct stat existing;
        if (!written || lstat(target.c_str(), &existing) == 0) {
            unlink(infoPath.c_str());
            if (!written)
                return FailPath(path, EIO);
            continue;  // a file left without its record: take the next name
        }
        if (rename(path.c_str(), target.c_str()) == 0)
            return TRUE;
        int err = errno;
        unlink(infoPath.c_str());
        return FailPath(path, err);
    }
    return Fail(ERROR_ALREADY_EXISTS);
}

}  // namespace platform
