/*
 * Turns a path into a starting handle and a relative path through BaseKey, then hands both to the
 * registry calls. The value methods and GetKeyInfo work on currentKey_ alone, so OpenKey has to
 * succeed before they are of use. OpenKey and CloseKey change the handle and its path together,
 * while DeleteKey borrows currentKey_ for its recursion and puts it back. Reading a value takes
 * two queries, one for the size and one for the data.
 */
#include "framework/Registry.h"

#include <algorithm>
#include <vector>

TRegistry::~TRegistry() {
    CloseKey();
}

HKEY TRegistry::BaseKey(const std::string& path, std::string& relative) const {
    bool absolute = !path.empty() && path[0] == '\\';
    relative = absolute ? path.substr(1) : path;
    return absolute || !currentKey_ ? rootKey_ : currentKey_;
}

// Setting the same root again returns early and leaves the current key open. CloseRootKey is
// cleared after use because it speaks for the old handle, not for the new one.
void TRegistry::SetRootKey(HKEY key) {
    if (key == rootKey_)
        return;
    if (CloseRootKey) {
        RegCloseKey(rootKey_);
        CloseRootKey = false;
    }
    rootKey_ = key;
    CloseKey();
}

// The new key is opened before the old one is closed, because base may be the current key itself.
bool TRegistry::OpenKey(const std::string& path) {
    std::string relative;
    HKEY base = BaseKey(path, relative);
    bool nested = base == currentKey_ && currentKey_;
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        CloseKey();
        return false;
    }
    // Built before CloseKey clears currentPath_. With "Software" open, "App" gives "Software\App",
    // while "\App" starts at the root and gives "App".
    std::string newPath = nested ? currentPath_ + "\\" + relative : relative;
    CloseKey();
    currentKey_ = key;
    currentPath_ = std::move(newPath);
    return true;
}

bool TRegistry::KeyExists(const std::string& path) const {
    std::string relative;
    HKEY base = BaseKey(path, relative);
    HKEY key = nullptr;
    if (RegOpenKeyExA(base, relative.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void TRegistry::CloseKey() {
    if (currentKey_)
        RegCloseKey(currentKey_);
    currentKey_ = nullptr;
    currentPath_.clear();
}

// RegDeleteKeyA refuses a key that still has subkeys, so they are deleted first by recursion. A
// subkey that could not be removed shows up as a failure of the final delete, which is why the
// nested results are not checked.
bool TRegistry::DeleteKey(const std::string& path) {
    std::string relative;
    HKEY base = BaseKey(path, relative);
    HKEY key = nullptr;
    if (RegOpenKeyExA(base, relative.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // The key being deleted is the current key while its subkeys go, so their names are
        // relative to it; the previous current key comes back afterwards.
        HKEY previous = currentKey_;
        currentKey_ = key;
        TRegKeyInfo info;
        if (GetKeyInfo(info) && info.NumSubKeys > 0) {
            std::vector<char> name(info.MaxSubKeyLen + 1);
            // From the last index down, so the remaining indexes stay valid.
            for (DWORD i = info.NumSubKeys; i-- > 0;) {
                DWORD length = static_cast<DWORD>(name.size());
                if (RegEnumKeyExA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                    DeleteKey(std::string(name.data(), length));
            }
        }
        currentKey_ = previous;
        // The handle is closed before the delete below, which names the key by base and relative
        // path again.
        RegCloseKey(key);
    }
    return RegDeleteKeyA(base, relative.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) const {
    info = TRegKeyInfo{};
    return RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen, nullptr,
                            &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr,
                            &info.FileTime) == ERROR_SUCCESS;
}

int TRegistry::GetDataSize(const std::string& name) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(size);
}

// The buffer holds at least four zeroed bytes, so shorter data is zero-extended: the two bytes 34
// 12 (hex) read as 0x1234. The bytes are joined lowest first, matching WriteInteger.
std::int32_t TRegistry::ReadInteger(const std::string& name) const {
    int size = GetDataSize(name);
    if (size <= 0)
        return 0;
    std::vector<BYTE> data(static_cast<std::size_t>(std::max(size, 4)), 0);
    DWORD length = static_cast<DWORD>(size);
    if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, nullptr, data.data(), &length) != ERROR_SUCCESS)
        return 0;
    std::uint32_t value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    return static_cast<std::int32_t>(value);
}

std::string TRegistry::ReadString(const std::string& name) const {
    int size = GetDataSize(name);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    DWORD length = static_cast<DWORD>(size);
    if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                         &length) != ERROR_SUCCESS)
        return {};
    // The second query may report fewer bytes than the first, so the text is cut to what was
    // really delivered before the NUL is looked for.
    text.resize(std::min<std::size_t>(length, text.size()));
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

LONG TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                    static_cast<BYTE>(value >> 24)};
    return RegSetValueExA(currentKey_, name.c_str(), 0, REG_DWORD, data, 4);
}

// The size given to the registry includes the terminating NUL, as REG_SZ data requires;
// WriteStringW counts it as a whole char16_t.
LONG TRegistry::WriteString(const std::string& name, const std::string& text) {
    return RegSetValueExA(currentKey_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG TRegistry::WriteStringW(const std::u16string& name, const std::u16string& text) {
    return RegSetValueExW(currentKey_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}
