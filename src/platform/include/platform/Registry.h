// The registry (advapi32): keys with named values under predefined roots.
//
// HKEY_CURRENT_USER lives in a text file of our own, "registry.txt" in the "quillora" folder of
// the XDG config home ($XDG_CONFIG_HOME, else ~/.config). It is read on first use and written
// through a whole-file replace after every change, so a change is on disk when its call
// returns; a change that cannot be written is undone and its error returned. A store file that
// cannot be understood reads as an empty registry and is copied to "registry.txt.bad" before
// the first write replaces it. The other roots are empty and read-only: desktop files carry the
// file associations. A key or value name compares without regard to case and keeps the case it
// was created with; a backslash separates the levels of a key path. Names and REG_SZ data of the
// A calls are UTF-8.
//
// The Reg* calls return their error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND ...) and leave
// the last error alone. All of them are thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Kernel.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined roots, with their Windows values (the 32-bit form sign-extended is accepted too).
#define Q_PREDEFINED_HKEY(value) (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(value)))
#define HKEY_CLASSES_ROOT Q_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER Q_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE Q_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS Q_PREDEFINED_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG Q_PREDEFINED_HKEY(0x80000005u)

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights. A handle grants what it was opened with; a root that cannot be written grants
// no write access at all.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM WRITE_DAC = 0x00040000;
inline constexpr REGSAM WRITE_OWNER = 0x00080000;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// RegCreateKeyExA options and dispositions. Only non-volatile keys are kept.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Key names are at most 255 bytes, value names at most 16383 bytes, value data at most 16 MiB;
// longer ones give ERROR_INVALID_PARAMETER. A path starting with a backslash or holding an
// empty level gives ERROR_BAD_PATHNAME; backslashes at its end are ignored.

// Opens the key, creating it and any missing levels; `options` must be REG_OPTION_NON_VOLATILE.
// Creating needs KEY_CREATE_SUB_KEY on `key`; on a read-only root it gives ERROR_ACCESS_DENIED.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
// A missing key gives ERROR_FILE_NOT_FOUND; write access on a read-only root ERROR_ACCESS_DENIED.
// An empty or null `subKey` opens a new handle to `key` itself.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Closing a predefined root succeeds and does nothing.
LONG RegCloseKey(HKEY key);
// Every change is already written; this only checks the handle.
LONG RegFlushKey(HKEY key);
// Deletes the key with all the keys below it. Handles still open on any of them then fail with
// ERROR_KEY_DELETED. An empty `subKey` gives ERROR_INVALID_PARAMETER: a key is never deleted
// through its own handle.
LONG RegDeleteKeyA(HKEY key, const char* subKey);
LONG RegDeleteValueA(HKEY key, const char* valueName);

// Lengths of names are in bytes (UTF-8) without the terminator; the class is always empty and
// the last write time is that of the key's own names and values.
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime);

// Subkeys enumerate in case-insensitive order of their names, values in the order they were
// first set; both orders are stable while the key is unchanged. Past the end: ERROR_NO_MORE_ITEMS.
// `nameLength` holds the buffer size with the terminator and receives the name's length without
// it; a buffer too small gives ERROR_MORE_DATA with the size needed, terminator included.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataLength);

// Value data as stored (a null or empty name is the key's default value). A null `data` asks
// for the size through `dataLength`; a buffer smaller than the data gives ERROR_MORE_DATA with
// the size needed in `dataLength` and the type filled in, and leaves the buffer alone.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength);
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data of the W calls are UTF-16 and stored as UTF-8, so
// the A calls read what the W calls wrote and the other way round; other types are bytes.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataLength);
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataLength);

namespace platform {
// Moves HKEY_CURRENT_USER to another store file (an empty path: back to the default place) and
// forgets what was read, so the next call reads the file afresh; handles still open fail with
// ERROR_KEY_DELETED. Tests use it to point the store at a temporary folder and to restart it.
void SetRegistryFile(const std::string& path);
// The file HKEY_CURRENT_USER is kept in (empty when no home folder can be found).
std::string RegistryFile();
}  // namespace platform
