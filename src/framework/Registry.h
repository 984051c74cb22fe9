// TRegistry: one root key, one open current key with its path, reading and writing integer,
// boolean and string values, and recursive deletion of keys. Key and value names are UTF-8.
//
// Key paths: a path starting with a backslash is taken from RootKey (the backslash removed);
// any other path is relative to the current key when one is open, else to RootKey. Nothing here
// raises: operations return booleans or the registry's result codes.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Classes.h"
#include "platform/Registry.h"

struct TRegKeyInfo {
    DWORD NumSubKeys = 0;
    DWORD MaxSubKeyLen = 0;
    DWORD NumValues = 0;
    DWORD MaxValueLen = 0;
    DWORD MaxDataLen = 0;
    FILETIME FileTime{};
};

class TRegistry : public TObject {
public:
    TRegistry() = default;
    ~TRegistry() override;

    HKEY CurrentKey() const { return currentKey_; }
    HKEY RootKey() const { return rootKey_; }
    const std::string& CurrentPath() const { return currentPath_; }
    // When set, changing the root key closes the old root handle first (and clears the flag).
    bool CloseRootKey = false;

    // Closes the current key when the root changes.
    void SetRootKey(HKEY key);
    // Opens the key for all access, creating it and any missing levels; it becomes the current
    // key. There is no open without create. A failure leaves no current key.
    bool OpenKey(const std::string& path);
    // True when the key exists and can be opened for all access.
    bool KeyExists(const std::string& path) const;
    void CloseKey();
    // Deletes the key with every key below it.
    bool DeleteKey(const std::string& path);
    // Information on the current key; the record is zeroed first.
    bool GetKeyInfo(TRegKeyInfo& info) const;

    // The size of the value's data in bytes, −1 when it cannot be read.
    int GetDataSize(const std::string& name) const;
    bool ValueExists(const std::string& name) const { return GetDataSize(name) != -1; }
    // The first four bytes of the data; 0 for a missing value (callers test ValueExists).
    std::int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    // The data up to its first NUL; empty when the value is missing or empty.
    std::string ReadString(const std::string& name) const;

    LONG WriteInteger(const std::string& name, std::int32_t value);
    LONG WriteBool(const std::string& name, bool value) { return WriteInteger(name, value ? 1 : 0); }
    LONG WriteString(const std::string& name, const std::string& text);
    LONG WriteStringW(const std::u16string& name, const std::u16string& text);

private:
    // The key a path starts from and the path without its leading backslash.
    HKEY BaseKey(const std::string& path, std::string& relative) const;

    HKEY currentKey_ = nullptr;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    std::string currentPath_;
};
