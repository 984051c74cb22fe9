/*
 * Turns a folder kind into a path that ends with "/", creates the folder and caches the result.
 * SetProgramLocation has to come first, since the program's folder and the portable flag decide
 * most results. GetProgramFolder copies that state under foldersMutex, computes without the lock
 * and then locks again to store; ComputeFolder calls back into it for kinds built on another kind.
 * The path helpers below hold no state and take no lock.
 */
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/DesktopPlaces.h"

#include <array>
#include <mutex>

#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/settings/StoredPaths.h"

namespace {

// Not recursive: a function that holds it must not call another one here that locks it.
std::mutex foldersMutex;
std::u16string programFolder;  // guarded by foldersMutex, as is everything below
bool portableCopy = false;
// The size is the highest kind, 28, plus one.
std::array<std::u16string, 29> cachedFolders;  // by kind; empty until first asked for

// A data folder the system cannot give falls back to the documents folder; the uninstaller
// checks CommonDataFolderIsDeletable before it removes anything there.
std::u16string SpecialDataFolder(int csidl) {
    std::u16string base = SpecialFolderPath(csidl);
    if (!base.empty())
        return base + u"/" + kDesktopFolderName;
    base = SpecialFolderPath(CSIDL_PERSONAL);
    // Empty when the documents folder cannot be had either; GetProgramFolder then gives an empty
    // path.
    return base.empty() ? std::u16string() : base + u"/" + kProgramFolderName;
}

// Runs without foldersMutex, so the location comes in as arguments instead of being read from the
// shared variables. A final "/" is optional in the result, as GetProgramFolder adds it.
std::u16string ComputeFolder(int kind, bool portable, const std::u16string& program) {
    switch (kind) {
    case kCommonDataFolder:
        return portable ? program : SpecialDataFolder(CSIDL_COMMON_APPDATA);
    case kUserDataFolder:
        return portable ? program : SpecialDataFolder(CSIDL_APPDATA);
    case kHiddenCommonDataFolder:
        // The common folder already ends with "/", so this names a sub-folder "Hidden" in it, not
        // a sibling.
        return GetProgramFolder(kCommonDataFolder) + u"Hidden";
    case kPublicCommonDataFolder:
        return GetProgramFolder(kCommonDataFolder) + u"Public";
    case kUserFilesFolder: {
        if (portable)
            return program;
        std::u16string recorded = UserFilesFolder();
        // A recorded folder that no longer exists is passed over for the default, so it is not
        // created again.
        if (!recorded.empty() && FolderExists(recorded))
            return recorded;
        return UserFilesFolderOrDefault(std::u16string());
    }
    case kSpellcheckFolder:
        return GetProgramFolder(kUserFilesFolder) + u"Spellcheck/";
    case kFontsFolder:
        return SpecialFolderPath(CSIDL_FONTS);
    case kLocalDataFolder:
        return portable ? program : SpecialDataFolder(CSIDL_LOCAL_APPDATA);
    default:
        return {};
    }
}

}  // namespace

void SetProgramLocation(const std::u16string& folder, bool portable) {
    std::lock_guard lock(foldersMutex);
    programFolder = folder;
    AppendBackslash(programFolder);
    portableCopy = portable;
    // Cached paths may rest on the old location or portable flag, so they are all dropped.
    cachedFolders = {};
}

bool IsPortableCopy() {
    std::lock_guard lock(foldersMutex);
    return portableCopy;
}

const std::u16string& ProgramFolder() {
    std::lock_guard lock(foldersMutex);
    return programFolder;
}

std::u16string ProgramDataFolder() {
    const std::u16string program = ProgramFolder();
    std::u16string folder = program;
    // "<prefix>/bin/" gives "<prefix>/share/quillora/" when the installed data is there.
    if (folder.size() > 5 && folder.ends_with(u"/bin/")) {
        // Dropping the last 4 characters keeps the "/" before "bin": "/usr/bin/" has 9, leaving
        // "/usr/" to put "share/" behind. The size test above excludes a bare "/bin/", which has
        // exactly 5.
        std::u16string shared = folder.substr(0, folder.size() - 4) + u"share/" + kDesktopFolderName + u"/";
        if (FolderExists(shared))
            return shared;
    }
    return program;
}

std::u16string DefaultSettingsFile() {
    // On a portable copy the user files folder is the program's own, so the settings stay beside
    // the program.
    return GetProgramFolder(IsPortableCopy() ? kUserFilesFolder : kUserDataFolder) + kSettingsFileLeaf;
}

std::u16string LegacySettingsFile() {
    return GetProgramFolder(kUserFilesFolder) + kSettingsFileLeaf;
}

std::u16string ProgramDrive() {
    std::u16string folder = ProgramFolder();
    if (folder.empty())
        return {};
    std::string mount = platform::MountPointOf(WideToUtf8(folder));
    return mount == "/" ? std::u16string() : Utf8ToWide(mount);
}

std::u16string GetProgramFolder(int kind) {
    // Checked before the array is indexed: kinds 0 to 5, 20 and 28 pass, and the unused numbers
    // between them give an empty path.
    if (kind < 0 || kind >= static_cast<int>(cachedFolders.size()) ||
        (kind > kSpellcheckFolder && kind != kFontsFolder && kind != kLocalDataFolder))
        return {};
    bool portable;
    std::u16string program;
    {
        std::lock_guard lock(foldersMutex);
        if (!cachedFolders[kind].empty())
            return cachedFolders[kind];
        portable = portableCopy;
        program = programFolder;
    }
    // Computed outside the lock: kinds 1, 2 and 5 ask for the kind they build on.
    std::u16string folder = ComputeFolder(kind, portable, program);
    // A failure is not cached, so the next call tries again.
    if (folder.empty())
        return {};
    AppendBackslash(folder);
    CreateFolderPath(folder);
    // Two threads may have computed the same kind at once; the later store replaces the earlier
    // one.
    std::lock_guard lock(foldersMutex);
    cachedFolders[kind] = folder;
    return folder;
}

void ResetProgramFolders() {
    // Clears only the cache; the program's folder and the portable flag stay.
    std::lock_guard lock(foldersMutex);
    cachedFolders = {};
}

bool CommonDataFolderIsDeletable() {
    std::u16string common = GetProgramFolder(kCommonDataFolder);
    if (common.empty() || common == u"/")
        return false;
    for (int kind : {kUserDataFolder, kUserFilesFolder}) {
        std::u16string other = GetProgramFolder(kind);
        // An unknown folder counts as a reason to refuse. Both paths end with "/", so "/x/data2/"
        // does not pass for being inside "/x/data/", while equal paths do match, as on a portable
        // copy.
        if (other.empty() || other.starts_with(common))
            return false;
    }
    return true;
}

std::u16string SpecialFolderPath(int csidl) {
    char16_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// Asked of the file's attributes rather than by changing the process's current folder, which
// would race with every other thread.
bool FolderExists(const std::u16string& path) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out before that bit means anything.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateFolderPath(const std::u16string& path) {
    std::u16string folder = RemoveTrailingBackslash(path);
    if (folder.empty() || FolderExists(folder))
        return;
    std::size_t slash = folder.rfind(u'/');
    // CreateDirectoryW makes one level only, so parents come first: for "/a/b" with neither
    // present, the inner call makes "/a", then this one "/a/b". The recursion ends at an existing
    // folder or when no "/" is left past the first character.
    if (slash != std::u16string::npos && slash > 0 && slash < folder.size())
        CreateFolderPath(folder.substr(0, slash));
    CreateDirectoryW(folder.c_str(), nullptr);
}

void AppendBackslash(std::u16string& path) {
    // An empty path stays empty; adding the delimiter would turn "no folder" into the root.
    if (!path.empty() && path.back() != u'/')
        path += u'/';
}

std::u16string WithFinalSlash(std::u16string path) {
    AppendBackslash(path);
    return path;
}

std::u16string RemoveTrailingBackslash(const std::u16string& path) {
    // The size test keeps "/" whole, so the root does not become an empty path.
    if (path.size() > 1 && path.back() == u'/')
        return path.substr(0, path.size() - 1);
    return path;
}

void SplitRelativePath(const std::u16string& relative, std::vector<std::u16string>& parts) {
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find(u'/', start);
        if (slash == std::u16string::npos)
            slash = relative.size();
        // Empty pieces are dropped, so "/a//b" gives a, then b. The parts are appended to what the
        // vector already holds.
        if (slash > start)
            parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
}

bool IsFolderEmpty(const std::u16string& folder) {
    std::u16string pattern = folder;
    AppendBackslash(pattern);
    pattern += u"*";
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    // A search that cannot start means empty here, which also takes in a folder that does not
    // exist; callers that care must check with FolderExists.
    if (search == INVALID_HANDLE_VALUE)
        return true;
    FindClose(search);
    return false;
}
