// Where the program keeps its files, by folder kind, and the small folder helpers around it.
// Paths are UTF-16 POSIX paths; every folder of a kind ends with "/". The "backslash" of the
// helper names is the path delimiter, which is "/" here.
#pragma once

#include <string>
#include <vector>

// Folder kinds of GetProgramFolder.
enum ProgramFolderKind : int {
    kCommonDataFolder = 0,
    kHiddenCommonDataFolder = 1,
    kPublicCommonDataFolder = 2,
    kUserDataFolder = 3,
    kUserFilesFolder = 4,
    kSpellcheckFolder = 5,
    kFontsFolder = 20,      // the user's own fonts
    kLocalDataFolder = 28,  // data kept on this computer only
};

inline constexpr char16_t kProgramFolderName[] = u"Quillora";

// Set once by the start-up before any folder is asked for: the program's own folder (ending
// with "/") and whether this copy is portable, keeping everything beside itself.
void SetProgramLocation(const std::u16string& programFolder, bool portable);
bool IsPortableCopy();
const std::u16string& ProgramFolder();
// The mount point that holds the program's folder, without a final "/" (empty for the root).
std::u16string ProgramDrive();

// The folder of the kind, created with its missing parents on first use and then cached.
std::u16string GetProgramFolder(int kind);
// Forgets the cached folders, for a moved user files folder.
void ResetProgramFolders();
// Whether the uninstaller may delete the common data folder with everything in it: never when
// it is, or holds, the per-user data or the user files folder (as on a portable copy or when the
// system folder could not be had and the documents folder stood in).
bool CommonDataFolderIsDeletable();

// The special folder without a final "/", created when missing; empty on any failure.
std::u16string SpecialFolderPath(int csidl);
bool FolderExists(const std::u16string& path);
// Creates the folder and its missing parents; failures are silent.
void CreateFolderPath(const std::u16string& path);
void AppendBackslash(std::u16string& path);
// The path with a final "/" added when it has none; empty stays empty.
std::u16string WithFinalSlash(std::u16string path);
std::u16string RemoveTrailingBackslash(const std::u16string& path);
// "a/b/" gives a, then b.
void SplitRelativePath(const std::u16string& relative, std::vector<std::u16string>& parts);
// True when the folder holds no entry at all (hidden ones included).
bool IsFolderEmpty(const std::u16string& folder);
