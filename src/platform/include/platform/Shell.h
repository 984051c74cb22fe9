// Shell services (shell32): special folders, drives and the marks of running instances.
//
// Special folders follow the XDG base and user directories: "user-dirs.dirs" in the config home
// is parsed by our own code, and relative or missing values take the XDG defaults. Paths are
// POSIX; a "drive" is the mount point that holds a path, from /proc/self/mountinfo.
#pragma once

#include <string>
#include <vector>

#include "platform/Kernel.h"

// Special folders of SHGetFolderPathW and where they live here.
inline constexpr int CSIDL_DESKTOP = 0x0000;           // XDG_DESKTOP_DIR, default ~/Desktop
inline constexpr int CSIDL_PROGRAMS = 0x0002;          // data home + "/applications"
inline constexpr int CSIDL_PERSONAL = 0x0005;          // XDG_DOCUMENTS_DIR, default the home folder
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;  // as CSIDL_DESKTOP
inline constexpr int CSIDL_FONTS = 0x0014;             // data home + "/fonts"
inline constexpr int CSIDL_APPDATA = 0x001A;           // XDG config home
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;     // XDG data home
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;    // XDG data home (programs install per user)
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;     // "share" under the install prefix, read-only
inline constexpr int CSIDL_MYPICTURES = 0x0027;        // XDG_PICTURES_DIR, default the home folder
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder (no trailing "/", at most MAX_PATH units with the terminator) into `path`.
// With CSIDL_FLAG_CREATE a missing folder and its parents are created. An unknown CSIDL gives
// E_INVALIDARG; a folder that is missing or cannot be made gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or the error of the creation.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, char16_t* path);

// Drive types of GetDriveTypeW.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// The type of the mount that holds `path` (any path below a mount point will do): removable when
// the block device (or the disk of a partition) has the sysfs removable flag or sits on a USB or
// IEEE 1394 bus; remote for network file systems; a RAM disk for tmpfs and ramfs.
UINT GetDriveTypeW(const char16_t* path);

// The allocation unit of the file system holding `root` (any folder on it) as sectors of
// bytes, and its free and total units (capped at 32 bits). The size form is in Files.h.
BOOL GetDiskFreeSpaceW(const char16_t* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);

// Elevation: "elevated" is running as root. Nothing here ever raises rights.
BOOL IsUserAnAdmin();
// The login name (UTF-16 units, with the terminator counted in `size` as on Windows).
BOOL GetUserNameW(char16_t* buffer, DWORD* size);

namespace platform {

// The values of "user-dirs.dirs" text: lines NAME="$HOME/rest" or NAME="/absolute", with "\"
// escapes; comments, other forms and relative paths are ignored. Returns the value for `name`
// (for example "XDG_DOCUMENTS_DIR") with $HOME expanded, or empty.
std::string ParseUserDirsValue(const std::string& text, const std::string& name, const std::string& home);

// The mount point holding `path` (the longest mount point that is a folder prefix of it), "/"
// when none is known. `path` must be absolute.
std::string MountPointOf(const std::string& path);
// Whether the file system holding `path` compares names without regard to case (vfat, exfat,
// ntfs and their kin); false when the mount is not known.
bool MountIgnoresCase(const std::string& path);

// A mounted volume a user can install to or browse as a drive: the root file system and every
// mount of a block device or a network share (CD and DVD file systems, pseudo file systems and
// the system's own mounts under /boot, /proc, /sys, /dev and /run, except /run/media, are left
// out; a device mounted twice is listed once).
struct DriveInfo {
    std::string mountPoint;
    // The volume label (from /dev/disk/by-label), or a network mount's source; may be empty.
    std::string label;
    UINT type = 0;  // DRIVE_FIXED, DRIVE_REMOVABLE or DRIVE_REMOTE
    bool ignoresCase = false;
};
// Sorted by mount point.
std::vector<DriveInfo> ListDrives();

// Where system facts are read: the root under which "proc/self/mountinfo" and "sys/" are found.
// Empty means the real system; tests point it at a fixture tree.
void SetSystemInfoRoot(const std::string& root);

// Starts a program with an argument vector (never through a shell) in `folder` and does not
// wait for it. The child's own exit is reaped by the system, so no zombie stays behind.
BOOL SpawnDetached(const std::vector<std::string>& argv, const std::string& folder);
// The absolute path of an executable program in an absolute folder of PATH; empty when none.
std::string FindProgramOnPath(const std::string& name);
// Whether the absolute path names a regular file this user may execute.
bool IsExecutableProgram(const std::string& path);
// Opens a file or folder with the desktop's opener ("xdg-open" with an argument vector).
BOOL OpenWithDesktop(const std::string& target);
// Runs the desktop's opener ("xdg-open" with an argument vector) on the target and waits up
// to `waitMs` for its exit code: 0 opened, 2 the target does not exist, 3 no tool for it,
// 4 the action failed; -1 when no opener was found or it could not start. An opener still
// running when the wait ends is taken as having opened the target (it is reaped later).
int RunDesktopOpener(const std::string& target, const std::string& folder, int waitMs);
// Runs a program (an absolute path first in argv) in the folder and waits up to `waitMs` for its
// exit code; -1 when it could not start, 4 when it died by a signal, and 0 when it is still
// running when the wait ends (it is reaped later).
int RunAndWaitForExit(const std::vector<std::string>& argv, const std::string& folder, int waitMs);

// Moves a file or folder to the freedesktop Trash: the data home's "Trash" when the path is on
// the same file system, else ".Trash-<uid>" at the top of the path's mount. The ".trashinfo"
// record is claimed first, so two deletions never take the same name.
BOOL MoveToTrash(const std::string& path);

// Marks this process as a running instance of the program for as long as it lives: a shared
// lock on "instances.lock" in the private temporary folder. Repeated calls do nothing.
BOOL RegisterRunningInstance();
// Whether another process (or another open of the lock file) holds an instance mark; also
// true when the lock file cannot be opened, so callers err on the side of leaving files alone.
bool OtherInstanceRunning();

// File-type icons from the desktop's shared-mime-info database and icon themes. The data
// folders are the XDG data home, then XDG_DATA_DIRS (default "/usr/local/share:/usr/share").
// The MIME type of a file name by the "mime/globs2" patterns (the highest weight wins, then the
// longest pattern; case-insensitive unless the pattern says otherwise); empty when none matches.
std::string MimeTypeOfFileName(const std::string& fileName);
// The icon names a theme may hold for a MIME type, best first: the type with "/" turned into
// "-", its generic icon from "mime/generic-icons", then "<media>-x-generic".
std::vector<std::string> IconNamesOfMimeType(const std::string& mimeType);
// The PNG file of a themed icon at exactly `size` pixels: the "Adwaita" theme, then "hicolor",
// in each data folder; empty when none exists.
std::string FindThemeIconFile(const std::string& iconName, int size);
// A `size`-pixel icon for the type of `fileName` (the file need not exist), made from the first
// themed PNG found; the pixels under half opacity are masked out. Null when the type, the icon
// or the picture is missing. The caller destroys the icon.
HICON LoadFileTypeIcon(const std::string& fileName, int size);

}  // namespace platform

// ---- opening a document or address with the desktop (shell32) ----
// ShellExecuteW's results: above 32 for success, else one of these.
inline constexpr int SE_ERR_FNF = 2;        // the file was not found
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;   // nothing opens it, or opening it failed
// Only the "open" verb (or none) is served: the file (a path or an address) goes to the
// desktop's opener as one argument, never through a shell; parameters are refused, since
// nothing here starts programs. A target starting with "-" is refused (it would read as an
// option). Exit 2 of the opener gives SE_ERR_FNF, any other failure SE_ERR_NOASSOC; another
// verb gives SE_ERR_ACCESSDENIED.
HINSTANCE ShellExecuteW(HWND hwnd, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* folder, int show);

// ---- the desktop's recently used files (shell32) ----
inline constexpr UINT SHARD_PATHW = 0x00000003;
// Records the file (flags SHARD_PATHW, path a UTF-16 path) in the desktop's list of recently
// used files, "recently-used.xbel" in the XDG data home, in place of an older entry of the same
// file. The list is replaced whole; failures are silent.
void SHAddToRecentDocs(UINT flags, const void* path);
