// Where the program's own files go on a Linux desktop: the folder name in the desktop's places
// (the XDG config, data and cache homes), the read-only data beside an installed program, and
// files of personal data, which only their owner may read.
#pragma once

#include <string>

// The folder name in the desktop's own places, in lower case as the programs there name theirs
// (the user files folder among the documents keeps kProgramFolderName).
inline constexpr char16_t kDesktopFolderName[] = u"quillora";

// Where the read-only data that ships with the program is (hyphenation data, word lists):
// "share/quillora" under the prefix the program is installed in ("<prefix>/bin/quillora"),
// else the program's own folder (a build folder or a portable copy). Ends with "/".
std::u16string ProgramDataFolder();

// The settings file when no other is named: "Quillora.ini" among the settings of the config home
// for an installed copy, beside a portable copy. Earlier versions kept it in the user files
// folder, where LegacySettingsFile finds it to read once.
inline constexpr char16_t kSettingsFileLeaf[] = u"Quillora.ini";
std::u16string DefaultSettingsFile();
std::u16string LegacySettingsFile();

// SaveStringToFile for a file of personal data (settings): the new file is readable and
// writable by its owner only, whatever mode the old one had.
bool SavePersonalFile(const std::u16string& path, const std::string& bytes);
