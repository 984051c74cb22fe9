// Path functions, the file search with its exact-extension filter, the existence test and the
// program's own resources. Paths are POSIX: "/" is the only delimiter and there are no drives.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Kernel.h"

// Positions are 1-based as elsewhere in the program's text functions.
std::u16string ExtractFilePathW(const std::u16string& path);  // up to and including the last "/"
std::u16string ExtractFileNameW(const std::u16string& path);
// From the last dot of the file name on, dot included; empty when the name has none.
std::u16string ExtractFileExtW(const std::u16string& path);
std::u16string ExtractFileDriveW(const std::u16string& path);  // always empty
std::u16string ExtractFileDirNoDriveW(const std::u16string& path);
std::u16string ChangeFileExtW(const std::u16string& path, const std::u16string& extension);
std::u16string RemoveFileExtW(const std::u16string& path);
// The extension compared without regard to case, dot included.
bool HasFileExtW(const std::u16string& path, const std::string& extension);
// The absolute, lexically cleaned path; any length.
std::u16string ExpandFileNameW(const std::u16string& path);
// The destination relative to the folder of the base file ("../pictures/a.png"); unchanged
// when one path is absolute and the other relative. Folder names compare exactly, as the
// file system does.
std::u16string ExtractRelativePathW(const std::u16string& baseFile, const std::u16string& destination);

bool FileExistsW(const std::u16string& name);
// The whole file's bytes (the path in UTF-8, or wide); false, with bytes undefined, when the file
// cannot be opened or a read fails.
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool ReadWholeFileW(const std::u16string& path, std::string& bytes);

inline constexpr DWORD faHidden = 0x02;
inline constexpr DWORD faSysFile = 0x04;
inline constexpr DWORD faVolumeID = 0x08;
inline constexpr DWORD faDirectory = 0x10;

// One running search. Each record keeps its own extension filter, so searches may nest.
struct TSearchRecW {
    DWORD Size = 0;  // low 32 bits of the file size
    DWORD Attr = 0;
    std::u16string Name;
    DWORD ExcludeAttr = 0;
    HANDLE FindHandle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW FindData;
    std::u16string Filter;  // exact extension the names must have; empty accepts all
};

// 0 and the first accepted entry, or an error code (ERROR_FILE_NOT_FOUND when nothing matches).
// Hidden, system, volume and folder entries are skipped unless attributes asks for them.
DWORD FindFirstW(const std::u16string& pattern, DWORD attributes, TSearchRecW& search);
// 0 and the next entry, or ERROR_NO_MORE_FILES at the end.
DWORD FindNextW(TSearchRecW& search);
void FindCloseW(TSearchRecW& search);

// The program's own resource: data and size, or nullptr and 0 when it is missing.
const void* LoadResourceData(const char* name, const char* type, std::size_t& size);
