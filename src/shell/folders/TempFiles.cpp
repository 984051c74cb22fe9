/*
 * Hands out names for temporary files and folders by creating the entry at once, and removes such
 * entries again. The file makers all go through ClaimName, which joins the folder from
 * GetTempFolder, a prefix, the shared counter and a suffix, and tries further numbers until one is
 * free. CreateTempFolder counts on its own from 0. CleanUpTempFiles later finds entries by the
 * prefix "~Qil", so names that start with plain "Qil" are outside its reach.
 */
#include "shell/folders/TempFiles.h"

#include <atomic>
#include <vector>

#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/folders/ProgramFolders.h"

namespace {

// One counter serves both prefixes; being atomic, it gives two threads different numbers.
std::atomic<int> tempNameCounter{0};

const std::u16string kSuffixes[] = {u".tmp", u".qsf", u".rtf", u".bmp"};

// Creates the file only when no entry of that name exists.
DWORD CreateNewFile(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

// CreateFileW with CREATE_NEW reports the first code, CreateDirectoryW the second.
bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

std::u16string ClaimName(const std::u16string& prefix, const std::u16string& suffix) {
    const std::u16string folder = GetTempFolder();
    for (;;) {
        std::u16string path = folder + prefix + Utf8ToWide(std::to_string(tempNameCounter++)) + suffix;
        DWORD error = CreateNewFile(path);
        if (error == ERROR_SUCCESS)
            return path;
        // Another error, such as denied access, would come back for each number, so the loop must
        // end here instead of running on.
        if (!NameTaken(error))
            return {};
    }
}

}  // namespace

// A portable copy uses the same private folder: a folder on the removable medium could be
// neither owner-only nor checked.
std::u16string GetTempFolder() {
    char16_t buffer[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means there is no path to read.
    std::u16string folder = length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
    if (folder.empty() || !FolderExists(folder))
        folder = SpecialFolderPath(CSIDL_PERSONAL);
    AppendBackslash(folder);
    return folder;
}

std::u16string MakeTempFileName(const std::u16string& suffix) { return ClaimName(u"~Qil", suffix); }

std::u16string MakeTempFileNameOfKind(int kind) {
    // A kind outside 0 to 3 falls back to ".tmp"; both -1 and 4 give it.
    return MakeTempFileName(kind >= 0 && kind < 4 ? kSuffixes[kind] : kSuffixes[0]);
}

std::u16string MakeUninstallTempFileName(const std::u16string& suffix) { return ClaimName(u"Qil", suffix); }

std::u16string CreateTempFolder() {
    const std::u16string folder = GetTempFolder();
    for (int i = 0;; ++i) {
        std::u16string path = folder + u"~Qil" + Utf8ToWide(std::to_string(i));
        if (CreateDirectoryW(path.c_str(), nullptr))
            return path + u"/";
        if (!NameTaken(GetLastError()))
            return {};
    }
}

bool CanCreateTempFile(const std::u16string& name) {
    std::u16string path = GetTempFolder() + name;
    // An entry that is already there is left untouched; the deletion below is reached only after
    // this call made the file itself.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    if (CreateNewFile(path) != ERROR_SUCCESS)
        return false;
    DeleteFileW(path.c_str());
    return true;
}

void ResetTempNameCounter() { tempNameCounter = 0; }

void CleanUpTempFiles() {
    if (platform::OtherInstanceRunning())
        return;
    const std::u16string folder = GetTempFolder();
    // Names are gathered first and deleted after the search is closed, so the deletions do not
    // change the folder while it is being read.
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + u"~Qil*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::u16string name = data.cFileName;
        if (name.compare(0, 4, u"~Qil") == 0)  // the mask ignores case; ours are exact
            names.push_back(std::move(name));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const std::u16string& name : names)
        platform::DeleteTreeNoFollow(WideToUtf8(folder + name));  // failures are skipped
}

int RemoveAbandonedPictureCopies(const std::u16string& folder) {
    std::u16string base = folder;
    AppendBackslash(base);
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((base + u"qpic*.tmp").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        std::u16string name = data.cFileName;
        if (name.compare(0, 4, u"qpic") == 0 && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(std::move(name));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    int removed = 0;
    for (const std::u16string& name : names) {
        const std::u16string path = base + name;
        // An instance holds each of its copies open for the life of the picture; a copy that
        // opens without sharing has no holder.
        HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            continue;
        // The probe shares nothing, so it must be closed first or DeleteFileW would fail on this
        // very handle.
        CloseHandle(probe);
        if (DeleteFileW(path.c_str()))
            ++removed;
    }
    return removed;
}
