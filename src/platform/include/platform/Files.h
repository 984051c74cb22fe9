// Part of the kernel services; include "platform/Kernel.h".
//
// Files, folders, file search, paths and file mappings. The W forms take UTF-16 names; the A
// forms take UTF-8, which is what Windows' ANSI page becomes here. Names are POSIX paths with
// "/" as the only delimiter; a backslash is an ordinary character.
//
// File names on disk are bytes. A byte sequence that is not valid UTF-8 reaches the W forms as
// the lone surrogate U+DC00 + byte, and such a surrogate going in becomes that byte again, so
// every name found can be opened.
#pragma once

#include <string>

#include "platform/Time.h"  // LARGE_INTEGER, FILETIME helpers
#include "platform/Types.h"

inline constexpr DWORD MAX_PATH = 260;

// Errors met only by file calls (the common ones are in Kernel.h).
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// Access, sharing and creation of CreateFileW.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes. READONLY means the user may not write the file, HIDDEN a name with a leading
// dot; SYSTEM marks anything that is neither a regular file nor a folder (devices, pipes,
// sockets), so callers that skip system entries never read from one.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

struct SECURITY_ATTRIBUTES;  // accepted and ignored
struct OVERLAPPED;           // only synchronous transfers; must be null

// ---------------------------------------------------------------------------------------------
// Opening, reading and writing.
//
// Share modes hold between every open of a file, in this process and in others: an open asking
// for an access that an existing open does not share, or refusing to share an access that an
// existing open has, fails with ERROR_SHARING_VIOLATION. FILE_SHARE_DELETE is accepted; on
// Linux deleting or renaming an open file never disturbs its users, so it is not enforced.
// CREATE_ALWAYS and TRUNCATE_EXISTING truncate only once the open has been granted.

HANDLE CreateFileW(const char16_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD creation, DWORD flags, HANDLE templateFile);

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped);
// Without `distanceHigh` the distance is a signed 32-bit value and a position that does not fit
// in 32 bits fails. With it, both halves make one signed 64-bit distance, and the high half of
// the new position comes back through it.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetEndOfFile(HANDLE file);  // cuts or extends the file at the current position
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

// ---------------------------------------------------------------------------------------------
// Whole-file saves ("create for replace"). The handle writes a hidden temporary file
// (".~q….tmp") in the target's folder and works with ReadFile, WriteFile, SetFilePointer and
// the rest.
// CommitFileReplace flushes it to disk and renames it over the target, keeping the target's
// permissions; CloseHandle without a commit throws the temporary file away. Either way the
// target is the old whole file or the new whole file, never a mix.
//
// The target counts as opened for writing: a target the user may not write gives
// ERROR_ACCESS_DENIED and one that is open without FILE_SHARE_WRITE (also by this process)
// gives ERROR_SHARING_VIOLATION, when the replace starts and again at the commit. A symbolic
// link as target is followed: the file it points at is replaced and the link stays.
HANDLE CreateFileForReplaceW(const char16_t* target);
HANDLE CreateFileForReplaceA(const char* target);
// Always closes the handle. On failure the target is untouched and the temporary file gone.
// A plain file handle gives ERROR_INVALID_PARAMETER and stays open.
BOOL CommitFileReplace(HANDLE replace);

// ---------------------------------------------------------------------------------------------
// Files and folders by name.

// Deleting, replacing or moving a file that is open without FILE_SHARE_WRITE gives
// ERROR_SHARING_VIOLATION (Windows refuses such files for want of FILE_SHARE_DELETE); deleting
// or replacing a read-only file gives ERROR_ACCESS_DENIED. A symbolic link is deleted itself.
BOOL DeleteFileW(const char16_t* name);
BOOL DeleteFileA(const char* name);
// Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS, also
// when it appears during the call. Across file systems a file is copied and the source deleted
// when MOVEFILE_COPY_ALLOWED is given; otherwise, and always for folders, ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
// The copy is written beside the target and renamed over it when complete, with the source's
// permissions; an existing target fails with ERROR_FILE_EXISTS when `failIfExists` is set.
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL CreateDirectoryW(const char16_t* name, SECURITY_ATTRIBUTES* security);
BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(const char16_t* name);
BOOL RemoveDirectoryA(const char* name);
DWORD GetFileAttributesW(const char16_t* name);
DWORD GetFileAttributesA(const char* name);
// For the file system holding `folder` (the current folder when null).
BOOL GetDiskFreeSpaceExW(const char16_t* folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree);

// A FILETIME counts 100 ns units since 1601-01-01 UTC. The local time uses the zone's offset
// at that instant (Windows takes today's offset for every date).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// Fails with ERROR_INVALID_PARAMETER outside 1980-2107; seconds are halved.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime);

// ---------------------------------------------------------------------------------------------
// File search. A pattern is a folder plus a mask in its last part; a last part without "*" or
// "?" looks up that one name. Masks compare without regard to case: "*" matches any run of
// characters and "?" exactly one; "*.*" matches every name, a mask ending in ".*" also matches
// the name without that extension ("a.*" finds "a"), and one ending in "." only names without
// a dot. "*.doc" never matches "b.docx". Each search keeps its own mask, so searches nest.
// The entries "." and ".." are never returned.

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char16_t cFileName[MAX_PATH] = {};
    char16_t cAlternateFileName[14] = {};  // always empty: there are no short names
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};  // UTF-8
    char cAlternateFileName[14] = {};
};

// Nothing found: ERROR_FILE_NOT_FOUND; a folder that does not exist: ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// At the end: FALSE with ERROR_NO_MORE_FILES.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

namespace platform {
// The mask rules above, on UTF-8 names.
bool MatchFileMask(const std::string& mask, const std::string& name);
}  // namespace platform

// ---------------------------------------------------------------------------------------------
// Paths. The buffer calls return the length without the terminator on success; when the buffer
// is too small they return the size needed with the terminator and write nothing. Lengths are
// UTF-16 units for the W forms and bytes for the A forms.

// Makes the name absolute against the current folder and removes "." and ".." parts and
// repeated "/" by text alone, without looking at the disk; ".." at the root stays at the root.
// A trailing "/" is kept. `filePart` receives the last part, or null when the path ends in "/".
DWORD GetFullPathNameW(const char16_t* name, DWORD size, char16_t* buffer, char16_t** filePart);
DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** filePart);
DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryW(const char16_t* name);
BOOL SetCurrentDirectoryA(const char* name);
// The program file, from /proc/self/exe. A short buffer gets the truncated name with its
// terminator, the result is `size` and the error ERROR_INSUFFICIENT_BUFFER, as on Windows.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
// A folder of this user's alone (mode 0700, owner checked, never a symbolic link) in
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp; created when missing. Ends with "/".
DWORD GetTempPathW(DWORD size, char16_t* buffer);
DWORD GetTempPathA(DWORD size, char* buffer);

namespace platform {
// Deletes a file, or a folder with everything in it, without following symbolic links: a link
// is removed, never what it points at. For clearing the temporary folder.
BOOL DeleteTreeNoFollow(const std::string& path);
}  // namespace platform

// ---------------------------------------------------------------------------------------------
// Read-only file mappings. A mapping keeps its file open, and a view keeps its mapping, after
// their handles are closed. Offsets are multiples of 64 KiB as on Windows.

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, const char16_t* name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(const void* base);
