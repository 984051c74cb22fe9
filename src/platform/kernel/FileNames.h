// Helpers shared by the file calls: name conversion at the W/A edge, error codes for a path,
// Windows-style buffer copies and attributes from stat. Internal to the kernel area.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/Kernel.h"

namespace platform {

// UTF-16 to the byte name used on disk. Well-formed pairs become UTF-8; a lone surrogate
// U+DC80-U+DCFF becomes the byte it stands for. Any other lone surrogate makes the name invalid.
bool NameFromWide(const std::u16string_view wide, std::string& name);
// The byte name as UTF-16; bytes that are not valid UTF-8 become U+DC00 + byte.
std::u16string WideFromName(const std::string& name);

// For the W forms: null gives ERROR_INVALID_PARAMETER, an unconvertible name ERROR_INVALID_NAME.
bool TakeWideName(const char16_t* wide, std::string& name);
// For the A forms: null gives ERROR_INVALID_PARAMETER.
bool TakeName(const char* name);

// The Windows error for a failed call on `path`: a missing name is ERROR_FILE_NOT_FOUND when
// its folder exists and ERROR_PATH_NOT_FOUND when the folder itself is missing.
DWORD PathError(const std::string& path, int err);
// Sets the last error from PathError and returns FALSE.
BOOL FailPath(const std::string& path, int err);
BOOL Fail(DWORD error);

// Copies `text` with its terminator when it fits: returns its length; otherwise the size needed
// (with the terminator) and writes nothing.
DWORD CopyOut(const std::string& text, DWORD size, char* buffer);
DWORD CopyOut(const std::u16string& text, DWORD size, char16_t* buffer);

FILETIME FileTimeFromTimespec(const timespec& time);
// Whole seconds since 1970 of a FILETIME (which counts 100 ns units since 1601).
time_t UnixSecondsFromFileTime(const FILETIME& time);

// The last part of a path ("" when it ends in "/").
std::string LastPart(const std::string& path);
// Everything before the last "/" ("." for a bare name, "/" for a name in the root).
std::string FolderPart(const std::string& path);

// Windows attributes of an entry. `writable` is whether this user may write it.
DWORD AttributesFromStat(const struct stat& st, const std::string& name, bool writable);

}  // namespace platform
