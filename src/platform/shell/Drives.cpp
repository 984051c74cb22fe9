// Drives are mount points: /proc/self/mountinfo says which mount holds a path, and sysfs says
// whether its block device is removable.
#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
// Put before each path built by SystemPath, so the mount table, sysfs and the label links can be
// read from another folder.
std::string systemRoot;  // guarded by rootMutex

// Builds the path under the lock, so a concurrent SetSystemInfoRoot cannot change the prefix
// halfway.
std::string SystemPath(const std::string& relative) {
    std::lock_guard lock(rootMutex);
    return systemRoot + relative;
}

// One line of mountinfo with its paths unescaped. `device` serves both as the identity of a volume
// in ListDrives and as the folder name below /sys/dev/block.
struct MountEntry {
    std::string device;  // "major:minor"
    std::string mountPoint;
    std::string fsType;
    std::string source;  // "/dev/sdb1", "server:/export", ...
};

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // i + 3 must still be an index of the field, so that three characters follow the
        // backslash. In "My\040Disk" the digits "040" are octal for 32, a blank; i skips them and
        // the result is "My Disk".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                // Three octal digits are at most 511, so stoi cannot throw here.
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Keeps the order of the file, which MountOf and ListDrives rely on to tell a later mount from an
// earlier one. An unreadable file gives an empty list.
std::vector<MountEntry> ReadMounts() {
    std::ifstream in(SystemPath("/proc/self/mountinfo"));
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        // A varying number of optional fields, possibly none, ends with a lone "-"; the file
        // system type and the source come after it. Without the "-" both stay empty.
        while (fields >> field && field != "-") {
        }
        MountEntry entry{device, Unescape(mountPoint), {}, {}};
        fields >> entry.fsType >> entry.source;
        entry.source = Unescape(entry.source);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// Compares whole path components: "/media/a" is under "/media" because a slash follows the prefix,
// "/media2" is not. The root needs its own case, as in "/home" the character after "/" is no
// slash.
bool IsUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The mount holding the path; the last of equal mount points is the one on top.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    // The longest matching mount point wins: for "/home/u" with "/" and "/home" mounted, length 5
    // beats length 1. The result points into `mounts`, which must outlive it; null when nothing
    // matches, as for a relative path.
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts)
        if (IsUnder(path, entry.mountPoint) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    return best;
}

// Empty when the file is missing or unreadable, which IsRemovableDevice takes as "no flag here".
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
    // The kernel follows the link `node` before it applies "..", so this reaches the parent of the
    // device's real folder and not /sys/dev/block.
    if (flag.empty())
        flag = FirstLine(node + "/../removable");
    if (flag == "1")
        return true;
    // USB and FireWire disks often report a flag of "0". The link's target is the device's path
    // through its buses, so a bus name in it also makes the device removable.
    char target[4096];
    ssize_t n = readlink(node.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    // readlink adds no terminating null, so the length comes from its result.
    std::string link(target, static_cast<std::size_t>(n));
    return link.find("/usb") != std::string::npos || link.find("/firewire") != std::string::npos ||
           link.find("/ieee1394") != std::string::npos;
}

// Matches whole type names: "fuse.sshfs" is remote, while another FUSE type is not.
bool IsRemoteFileSystem(const std::string& fs) {
    for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "afs", "ceph"})
        if (fs == remote)
            return true;
    return false;
}

// fuseblk is FUSE on a block device, the type under which ntfs-3g volumes appear.
bool IgnoresCase(const std::string& type) {
    return type == "vfat" || type == "msdos" || type == "exfat" || type == "ntfs" || type == "ntfs3" ||
           type == "fuseblk";
}

// The volume labels by device name ("sdb1"), from the links of /dev/disk/by-label; the link
// names escape blanks and slashes as "\x20" and the like.
std::vector<std::pair<std::string, std::string>> ReadLabels() {
    std::vector<std::pair<std::string, std::string>> labels;
    const std::string folder = SystemPath("/dev/disk/by-label");
    DIR* dir = opendir(folder.c_str());
    // Without the folder there are simply no labels, and the drives are listed unnamed.
    if (!dir)
        return labels;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        char target[4096];
        const ssize_t n = readlink((folder + "/" + name).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string device(target, static_cast<std::size_t>(n));
        // A target such as "../../sdb1" is cut to "sdb1", the form ListDrives compares with the
        // end of a mount's source.
        device = device.substr(device.find_last_of('/') + 1);
        std::string label;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // In "My\x20Disk" the digits "20" are hexadecimal for 32, a blank, and i skips the
            // three characters after the backslash. An incomplete escape is copied as it stands.
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
                std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
                label += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                label += name[i];
            }
        }
        labels.emplace_back(device, label);
    }
    closedir(dir);
    return labels;
}

bool IsSystemMountPoint(const std::string& point) {
    // Must come before the loop: desktops mount removable media below /run/media, which "/run" in
    // the list would otherwise reject.
    if (IsUnder(point, "/run/media"))
        return false;
    for (const char* system : {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var/lib", "/efi"})
        if (IsUnder(point, system))
            return true;
    return false;
}

}  // namespace

// Filters the mount table down to what a user would see as drives, one per volume. Nothing is
// cached, so each call reads the mounts and labels anew.
std::vector<DriveInfo> ListDrives() {
    const std::vector<MountEntry> mounts = ReadMounts();
    const auto labels = ReadLabels();
    std::vector<DriveInfo> drives;
    std::vector<std::string> devices;
    for (const MountEntry& entry : mounts) {
        const std::string& fs = entry.fsType;
        if (fs == "iso9660" || fs == "udf")
            continue;
        const bool remote = IsRemoteFileSystem(fs);
        const bool block = entry.source.rfind("/dev/", 0) == 0;
        // The root passes whatever its source is. Another mount needs a remote type or a source
        // below /dev/, which drops proc, tmpfs and the like, and must lie outside the system
        // folders.
        if (entry.mountPoint != "/" && ((!remote && !block) || IsSystemMountPoint(entry.mountPoint)))
            continue;
        if (std::find(devices.begin(), devices.end(), entry.device) != devices.end())
            continue;  // a bind mount or a second mount of the same volume
        // A mount point hidden under a later mount of the same point is replaced by it.
        std::erase_if(drives, [&](const DriveInfo& drive) { return drive.mountPoint == entry.mountPoint; });
        devices.push_back(entry.device);
        DriveInfo drive;
        drive.mountPoint = entry.mountPoint;
        drive.ignoresCase = IgnoresCase(fs);
        if (remote) {
            drive.type = DRIVE_REMOTE;
            drive.label = entry.source;
        } else {
            drive.type = IsRemovableDevice(entry.device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
            // "/dev/sdb1" becomes "sdb1" to match the device names of ReadLabels.
            const std::string name = entry.source.substr(entry.source.find_last_of('/') + 1);
            for (const auto& [device, label] : labels)
                if (device == name)
                    drive.label = label;
        }
        drives.push_back(std::move(drive));
    }
    // Sorting by mount point puts "/" first, since it is the beginning of each other one.
    std::sort(drives.begin(), drives.end(),
              [](const DriveInfo& a, const DriveInfo& b) { return a.mountPoint < b.mountPoint; });
    return drives;
}

// Takes effect with the next read, as no result is kept between calls.
void SetSystemInfoRoot(const std::string& root) {
    std::lock_guard lock(rootMutex);
    systemRoot = root;
}

// The path is compared as text: it should be absolute, and symbolic links in it are not followed.
// When no mount matches, the answer is "/".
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
    return IgnoresCase(type);
}

}  // namespace platform

// Classifies the mount that holds the path, which need not be a mount point itself. An empty or
// relative path has no root, hence DRIVE_NO_ROOT_DIR.
UINT GetDriveTypeW(const char16_t* path) {
    std::string name;
    if (!platform::TakeWideName(path, name) || name.empty() || name[0] != '/')
        return DRIVE_NO_ROOT_DIR;
    std::vector<platform::MountEntry> mounts = platform::ReadMounts();
    const platform::MountEntry* entry = platform::MountOf(mounts, name);
    if (!entry)
        return DRIVE_UNKNOWN;
    const std::string& fs = entry->fsType;
    // The same list as in IsRemoteFileSystem; change both together, or ListDrives and
    // GetDriveTypeW will disagree.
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
    // A unit of 4096 is reported as 8 sectors of 512 bytes. A unit that is no multiple of 512
    // becomes one sector of that size, so the product still holds.
    const bool sectors = unit % 512 == 0;
    // Counts too large for a DWORD stop at 0xFFFFFFFF instead of wrapping to a small number; with
    // units of 4096 bytes that happens at about 16 TiB.
    auto cap = [](std::uint64_t v) { return static_cast<DWORD>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); };
    if (sectorsPerCluster)
        *sectorsPerCluster = cap(sectors ? unit / 512 : 1);
    if (bytesPerSector)
        *bytesPerSector = cap(sectors ? 512 : unit);
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
    // fill.
    if (freeClusters)
        *freeClusters = cap(fs.f_bavail);
    if (totalClusters)
        *totalClusters = cap(fs.f_blocks);
    return TRUE;
}
