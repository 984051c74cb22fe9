// The user files folder and the stored forms of paths that keep them valid when that folder
// moves or a portable copy runs from another mount point:
//   "%"  + the rest of a path inside the user files folder;
//   "%%" + the rest of a path on the program's own drive (a portable copy only).
#pragma once

#include <functional>
#include <string>

class TSysData;

// The recorded user files folder of an installed copy; empty means the default location.
const std::u16string& UserFilesFolder();
void SetUserFilesFolder(const std::u16string& folder);
// The path itself when not empty; otherwise "Quillora" in the user's documents folder.
std::u16string UserFilesFolderOrDefault(const std::u16string& path);

std::u16string EncodeStoredPath(const std::u16string& path);
std::u16string DecodeStoredPath(const std::u16string& text);
// While a portable copy writes the settings of a copy it installs on the computer, no "%%" form
// may be produced: that copy does not run from this drive.
void SuspendPortablePathForm(bool suspend);

// A remembered file of a portable copy that no longer exists is looked for at the same place
// on the program's current mount point, which replaces a mount point beside it (the stick
// mounted under another name). Folders are never fixed.
void FixPortableDrive(std::u16string& path);

// What the folder-change dialog answers: action 0 ignores the old files, 1 copies them, 2 moves
// them. False when cancelled. The arguments come in with the defaults (move, overwrite).
using FolderChangeAsker = std::function<bool(int& action, bool& overwrite)>;
// Copies or moves the old folder's files; false when the copy was cancelled.
using FolderCopier = std::function<bool(const std::u16string& from, const std::u16string& to, bool overwrite,
                                        bool move)>;

// Settles a move of the user files folder requested for this start (records 6 and 7 of the
// per-user data): dropped while another instance runs or when the dialog is cancelled, else the
// old files are copied or moved as chosen and the new folder recorded. Either way record 7 ends
// equal to the folder in use and the data is saved.
void ChangeUserFilesFolderAtStart(TSysData& data, bool uninstalling, bool otherInstanceRunning,
                                  const FolderChangeAsker& ask, const FolderCopier& copy);
