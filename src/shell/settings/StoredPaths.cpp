/*
 * Holds the user files folder and converts paths between their absolute form and a stored form
 * that survives a move of that folder or of a portable copy's drive. Encoding prefers the user
 * files marker over the drive marker, and decoding expands either with the locations valid now. At
 * start-up a requested folder change is settled after the recorded folder is put into use, and the
 * outcome is written back to the per-user data.
 */
#include "shell/settings/StoredPaths.h"

#include <atomic>
#include <mutex>

#include "framework/Utf8.h"
#include "framework/FileUtils.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/SysData.h"

namespace {

std::mutex userFilesMutex;
std::u16string userFilesFolder;  // guarded by userFilesMutex
std::atomic<bool> portableFormSuspended{false};

std::u16string ParentOf(const std::u16string& path) {
    std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

const std::u16string& UserFilesFolder() {
    std::lock_guard lock(userFilesMutex);
    return userFilesFolder;
}

void SetUserFilesFolder(const std::u16string& folder) {
    {
        std::lock_guard lock(userFilesMutex);
        userFilesFolder = folder;
    }
    // Called after the lock is released, because the mutex is not recursive and reading
    // UserFilesFolder from inside it would deadlock.
    ResetProgramFolders();
}

std::u16string UserFilesFolderOrDefault(const std::u16string& path) {
    if (!path.empty())
        return path;
    std::u16string documents = SpecialFolderPath(CSIDL_PERSONAL);
    return documents.empty() ? std::u16string(kProgramFolderName) : documents + u"/" + kProgramFolderName;
}

void SuspendPortablePathForm(bool suspend) { portableFormSuspended = suspend; }

std::u16string EncodeStoredPath(const std::u16string& path) {
    // Paths compare exactly: on this system names that differ in case are different files.
    std::u16string folder = GetProgramFolder(kUserFilesFolder);
    if (!folder.empty() && path.starts_with(folder))
        return u"%" + path.substr(folder.size());
    // Relative paths stay as they are, since the drive marker replaces the start of an absolute
    // path.
    if (IsPortableCopy() && !portableFormSuspended && !path.empty() && path[0] == u'/') {
        std::u16string drive = ProgramDrive();
        // Asks for the real mount point instead of comparing prefixes, as another volume may be
        // mounted below the drive. An empty drive stands for "/". With drive "/media/stick",
        // "/media/stick/a.wav" becomes "%%/a.wav".
        if (Utf8ToWide(platform::MountPointOf(WideToUtf8(path))) == (drive.empty() ? u"/" : drive))
            return u"%%" + path.substr(drive.size());
    }
    return path;
}

std::u16string DecodeStoredPath(const std::u16string& text) {
    // The double marker must be tested first, because it also starts with the single one.
    if (text.starts_with(u"%%"))
        return ProgramDrive() + text.substr(2);
    if (text.starts_with(u"%"))
        return GetProgramFolder(kUserFilesFolder) + text.substr(1);
    return text;
}

void FixPortableDrive(std::u16string& path) {
    if (!IsPortableCopy() || path.empty() || FileExistsW(path))
        return;
    const std::u16string drive = ProgramDrive();
    if (drive.empty() || path.starts_with(drive + u"/"))
        return;
    // The old mount point sat beside ours: same parent folder, another name.
    const std::u16string parent = ParentOf(drive) + u"/";
    if (!path.starts_with(parent))
        return;
    // Cuts off the old mount name. With the drive at "/media/stick1", "/media/stick/a/b.txt" is
    // tried as "/media/stick1/a/b.txt". A path naming just the mount point has no rest and is left
    // alone.
    std::size_t end = path.find(u'/', parent.size());
    if (end == std::u16string::npos)
        return;
    std::u16string candidate = drive + path.substr(end);
    if (FileExistsW(candidate))
        path = candidate;
}

void ChangeUserFilesFolderAtStart(TSysData& data, bool uninstalling, bool otherInstanceRunning,
                                  const FolderChangeAsker& ask, const FolderCopier& copy) {
    if (IsPortableCopy())
        return;
    std::u16string current = Utf8ToWide(data.GetValue(kSysDataUserFilesFolder));
    // Set before the uninstall check, so an uninstaller also works with the recorded folder.
    SetUserFilesFolder(current);
    if (uninstalling)
        return;
    std::u16string requested = Utf8ToWide(data.GetValue(kSysDataRequestedUserFiles));
    if (requested == current)
        return;
    bool carryOut = !otherInstanceRunning;
    // The default location in use is tested itself, not the process's current folder.
    if (carryOut && !IsFolderEmpty(UserFilesFolderOrDefault(current))) {
        int action = 2;
        bool overwrite = true;
        // An empty asker counts as a cancelled dialog. Action 0 skips the copier but keeps
        // carryOut true, so the folder changes and the old files stay behind.
        carryOut = ask && ask(action, overwrite);
        if (carryOut && (action == 1 || action == 2))
            carryOut = copy(UserFilesFolderOrDefault(current), UserFilesFolderOrDefault(requested), overwrite,
                            action == 2);
    }
    if (carryOut) {
        SetUserFilesFolder(requested);
        data.SetValue(kSysDataUserFilesFolder, WideToUtf8(requested));
    }
    // After a refusal this replaces the request with the current folder, so the next start finds
    // both equal and does not ask again.
    data.SetValue(kSysDataRequestedUserFiles, WideToUtf8(UserFilesFolder()));
    data.Save();
}
