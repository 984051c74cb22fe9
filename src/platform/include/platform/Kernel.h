// Kernel services: errors, files, time, threads, waits, processes, resources and memory.
// Each area keeps its own section; the Windows names and constant values are kept so the
// callers read as specified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Errors: a thread-local last error, as Windows keeps it.

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

DWORD GetLastError();
void SetLastError(DWORD error);

// The last error for a failed POSIX call, from errno (ENOENT → 2, EACCES → 5 …).
DWORD LastErrorFromErrno(int err);

// ---------------------------------------------------------------------------------------------
// Resources: compiled from resources/ by tools/resc and embedded in the program. Integer types
// and names (MAKEINTRESOURCE) are kept as "#n"; names and types compare without regard to case.

struct ResourceEntry {
    const char* type;  // "TXT", "PNG" or "#10" for RT_RCDATA
    const char* name;  // upper case
    const char* data;
    std::size_t size;
};

// Adds a table built by resc; tables registered later are searched first. Not owned: the
// table lives as long as the program.
void RegisterResourceTable(const ResourceEntry* entries, std::size_t count);

inline bool IS_INTRESOURCE(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}
#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// hModule 0 (or the value of GetModuleHandleW(nullptr)) is the program itself.
HMODULE GetModuleHandleW(const char16_t* name);
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HRSRC FindResourceW(HMODULE module, const char16_t* name, const char16_t* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
BOOL FreeResource(HGLOBAL data);

// ---------------------------------------------------------------------------------------------
// Global memory: byte blocks for the clipboard, drag and drop and printer settings. A fixed
// block's handle is its address; a movable block's handle is a token that GlobalLock turns into
// the address, which holds until GlobalReAlloc or GlobalFree. A freed or unknown handle fails.

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Blocks are always zero-filled here; a size of 0 still gives a usable (empty) block.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);  // FALSE once the lock count is back to 0 (error 0)
SIZE_T GlobalSize(HGLOBAL memory);   // 0 for an unknown handle
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success, the handle when it is unknown
HGLOBAL GlobalHandle(const void* address);  // the handle of a block from its locked address

// ---------------------------------------------------------------------------------------------
// Closing kernel handles (files, mappings, threads, events): the object is released once its
// last user lets go, so a thread still waiting on a closed event is not left dangling.
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------------------------
// Arithmetic: number × numerator / denominator with a 64-bit product, rounded to the nearest
// integer with halves away from zero; −1 when the denominator is 0 or the result does not fit.
int MulDiv(int number, int numerator, int denominator);

#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Time.h"
