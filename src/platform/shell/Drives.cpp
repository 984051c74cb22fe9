// Drives are mount points: /proc/self/mountinfo says which mount holds a path, and sysfs says
// whether its block device is removable.
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/Shell.h"
#include "platform/kernel/FileNames.h"

namespace platform {
namespace {

std::mutex rootMutex;
std::string systemRoot;  // guarded by rootMutex

std::string SystemPath(const std::string& relative) {
    std::lock_guard lock(rootMutex);
    return systemRoot + relative;
}

struct MountEntry {
    std::string device;  // "major:minor"
    std::string mountPoint;
    std::string fsType;
};

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<MountEntry> ReadMounts() {
    std::ifstream in(SystemPath("/proc/self/mountinfo"));
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        while (fields >> field && field != "-") {
        }
        MountEntry entry{device, Unescape(mountPoint), {}};
        fields >> entry.fsType;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

bool IsUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The mount holding the path; the last of equal mount points is the one on top.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts)
        if (IsUnder(path, entry.mountPoint) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    return best;
}

std::string FirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsRemovableDevice(const std::string& device) {
    const std::string node = SystemPath("/sys/dev/block/" + device);
    // A partition has no flag of its own; its disk is the folder above it.
    std::string flag = FirstLine(node + "/removable");
    if (flag.empty())
        flag = FirstLine(node + "/../removable");
    if (flag == "1")
        return true;
    char target[4096];
    ssize_t n = readlink(node.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    std::string link(target, static_cast<std::size_t>(n));
    return link.find("/usb") != std::string::npos || link.find("/firewire") != std::string::npos ||
           link.find("/ieee1394") != std::string::npos;
}

}  // namespace

void SetSystemInfoRoot(const std::string& root) {
    std::lock_guard lock(rootMutex);
    systemRoot = root;
}

std::string MountPointOf(const std::string& path) {
    std::vector<MountEntry> mounts = ReadMounts();
    const MountEntry* entry = MountOf(mounts, path);
    return entry ? entry->mountPoint : "/";
}

bool MountIgnoresCase(const std::string& path) {
    std::vector<MountEntry> mounts = ReadMounts();
    const MountEntry* entry = MountOf(mounts, path);
    if (!entry)
        return false;
    const std::string& type = entry->fsType;
    return type == "vfat" || type == "msdos" || type == "exfat" || type == "ntfs" || type == "ntfs3" ||
           type == "fuseblk";
}

}  // namespace platform

UINT GetDriveTypeW(const char16_t* path) {
    std::string name;
    if (!platform::TakeWideName(path, name) || name.empty() || name[0] != '/')
        return DRIVE_NO_ROOT_DIR;
    std::vector<platform::MountEntry> mounts = platform::ReadMounts();
    const platform::MountEntry* entry = platform::MountOf(mounts, name);
    if (!entry)
        return DRIVE_UNKNOWN;
    const std::string& fs = entry->fsType;
    for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "afs", "ceph"})
        if (fs == remote)
            return DRIVE_REMOTE;
    if (fs == "tmpfs" || fs == "ramfs")
        return DRIVE_RAMDISK;
    if (fs == "iso9660" || fs == "udf")
        return DRIVE_CDROM;
    return platform::IsRemovableDevice(entry->device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

BOOL GetDiskFreeSpaceW(const char16_t* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters) {
    std::string name;
    if (!platform::TakeWideName(root, name))
        return FALSE;
    struct statvfs fs;
    if (statvfs(name.c_str(), &fs) != 0)
        return platform::FailPath(name, errno);
    // One "sector" of 512 bytes keeps the product equal to the unit for every usual size.
    const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    const bool sectors = unit % 512 == 0;
    auto cap = [](std::uint64_t v) { return static_cast<DWORD>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); };
    if (sectorsPerCluster)
        *sectorsPerCluster = cap(sectors ? unit / 512 : 1);
    if (bytesPerSector)
        *bytesPerSector = cap(sectors ? 512 : unit);
    if (freeClusters)
        *freeClusters = cap(fs.f_bavail);
    if (totalClusters)
        *totalClusters = cap(fs.f_blocks);
    return TRUE;
}
