#include "shell/folders/FileHelpers.h"
#include "shell/folders/DesktopPlaces.h"

#include <cmath>
#include <map>
#include <mutex>

#include "framework/FileUtils.h"
#include "framework/Format.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"
#include "platform/Shell.h"
#include "shell/folders/FolderTree.h"

namespace {

std::mutex directoryMutex;
std::vector<std::u16string> directoryStack;  // guarded by directoryMutex

// Digits of a non-negative number in groups of three separated by blanks.
std::string Spaced(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), 1, ' ');
    return digits;
}

}  // namespace

namespace {

// Writes the bytes into a file opened for a whole-file replace and commits it.
bool ReplaceWith(HANDLE file, const std::string& bytes) {
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return false;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        CloseHandle(file);  // throws the partial copy away; the old file stays
        return false;
    }
    return CommitFileReplace(file) != FALSE;
}

}  // namespace

bool SaveStringToFile(const std::u16string& path, const std::string& bytes) {
    return ReplaceWith(CreateFileForReplaceW(path.c_str()), bytes);
}

bool SavePersonalFile(const std::u16string& path, const std::string& bytes) {
    return ReplaceWith(platform::CreatePrivateFileForReplaceW(path.c_str()), bytes);
}

std::uint32_t GetFileSizeByName(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

bool SameFileContents(const std::u16string& a, const std::u16string& b) {
    std::string first, second;
    return ReadWholeFileW(a, first) && ReadWholeFileW(b, second) && first == second;
}

namespace {

TDateTime FileTimeOf(const std::u16string& path, bool created) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Now();
    FILETIME creation{}, access{}, write{}, local{};
    WORD dosDate = 0, dosTime = 0;
    bool ok = GetFileTime(file, &creation, &access, &write) && FileTimeToLocalFileTime(created ? &creation : &write, &local) &&
              FileTimeToDosDateTime(&local, &dosDate, &dosTime);
    CloseHandle(file);
    return ok ? FileDateToDateTime(MAKELONG(dosTime, dosDate)) : Now();
}

}  // namespace

TDateTime GetFileModifiedTime(const std::u16string& path) { return FileTimeOf(path, false); }
TDateTime GetFileCreatedTime(const std::u16string& path) { return FileTimeOf(path, true); }

std::int64_t DateTimeToSeconds(TDateTime value) {
    constexpr std::int64_t kDaysBefore1900 = 693594;  // day 1 is 0001-01-01
    auto days = static_cast<std::int64_t>(value);
    auto milliseconds = static_cast<std::int64_t>(std::llround(std::fabs(value - static_cast<double>(days)) * 86400000.0));
    return (days + kDaysBefore1900) * 86400 + milliseconds / 1000;
}

std::u16string WithoutFinalSlash(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

std::u16string NormalizePath(const std::u16string& path) { return path.empty() ? path : ExpandFileNameW(path); }

bool RewindFile(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }

std::u16string GetCurrentFolder() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::u16string folder(size, u'\0');
    DWORD length = GetCurrentDirectoryW(size, folder.data());
    folder.resize(length < size ? length : 0);
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

void PushCurrentDirectory() {
    std::u16string folder = GetCurrentFolder();
    std::lock_guard lock(directoryMutex);
    directoryStack.push_back(std::move(folder));
}

void PopCurrentDirectory() {
    std::u16string folder;
    {
        std::lock_guard lock(directoryMutex);
        if (directoryStack.empty())
            return;
        folder = std::move(directoryStack.back());
        directoryStack.pop_back();
    }
    SetCurrentDirectoryW(folder.c_str());
}

unsigned GetPathDriveType(const std::u16string& path) { return GetDriveTypeW(path.c_str()); }

// The system's mount and device tables are read once per mount point for the life of the run.
bool IsRemovableDrive(const std::u16string& path) {
    static std::mutex cacheMutex;
    static std::map<std::string, bool> cache;  // by mount point, for the life of the process
    const std::string mount = platform::MountPointOf(WideToUtf8(path));
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(mount);
        if (it != cache.end())
            return it->second;
    }
    const bool removable = GetPathDriveType(Utf8ToWide(mount)) == DRIVE_REMOVABLE;
    std::lock_guard lock(cacheMutex);
    cache.emplace(mount, removable);
    return removable;
}

std::u16string RemoveInvalidFileNameChars(const std::u16string& text) {
    static const std::u16string invalid = u"\"*/:<>?\\|";
    std::u16string out;
    for (char16_t c : text)
        if (invalid.find(c) == std::u16string::npos)
            out += c;
    return out;
}

std::u16string ShortenPathForDisplay(const std::u16string& path, const TextWidthFunction& width, int maxWidth,
                                     bool wholePath) {
    const bool folder = !path.empty() && path.back() == u'/';
    std::u16string text = path;
    if (!wholePath && !folder)
        text = path.substr(path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/') + 1);
    if (width(text) <= maxWidth)
        return text;

    // The leading run of "/" stays; the rest is cut into its parts.
    std::size_t leadEnd = text.find_first_not_of(u'/');
    const std::u16string lead = text.substr(0, leadEnd == std::u16string::npos ? text.size() : leadEnd);
    std::u16string rest = text.substr(lead.size());
    const std::u16string tail = !rest.empty() && rest.back() == u'/' ? u"/" : u"";
    if (!tail.empty())
        rest.pop_back();
    std::vector<std::u16string> parts;
    for (std::size_t start = 0;;) {
        std::size_t slash = rest.find(u'/', start);
        parts.push_back(rest.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos)
            break;
        start = slash + 1;
    }
    bool dropped = false, firstDropped = false;
    auto compose = [&] {
        std::u16string out = lead;
        if (!dropped) {
            for (std::size_t i = 0; i < parts.size(); ++i)
                out += (i ? u"/" : u"") + parts[i];
        } else if (firstDropped) {
            out += u".../" + parts.back();
        } else {
            out += parts[0] + u"/...";
            for (std::size_t i = 1; i < parts.size(); ++i)
                out += u"/" + parts[i];
        }
        return out + tail;
    };
    while (parts.size() > 1 && width(compose()) > maxWidth) {
        dropped = true;
        if (parts.size() > 2) {
            parts.erase(parts.begin() + 1);
        } else {
            parts.erase(parts.begin());
            firstDropped = true;
        }
    }
    if (width(compose()) <= maxWidth || parts.back().size() <= 10)
        return compose();
    // Last, the middle of a long name gives way to "...".
    std::u16string name = parts.back();
    auto withEllipsis = [&] {
        parts.back() = name.substr(0, name.size() / 2) + u"..." + name.substr(name.size() / 2);
        return compose();
    };
    while (name.size() > 10 && width(withEllipsis()) > maxWidth)
        name.erase(name.size() / 2, 1);
    return withEllipsis();
}

std::string FileSizeText(std::int64_t signedSize) {
    constexpr std::uint64_t kMegabyte = 1048576;
    const std::uint64_t size = signedSize < 0 ? 0 : static_cast<std::uint64_t>(signedSize);
    if (size < 65535)
        return Spaced(size) + " bytes";
    if (size >= 16777215) {
        // Hundredths of a megabyte, rounded half up, in 128 bits so no size overflows.
        auto hundredths = static_cast<std::uint64_t>((static_cast<unsigned __int128>(size) * 100 + kMegabyte / 2) /
                                                     kMegabyte);
        std::string cents = std::to_string(hundredths % 100);
        return Spaced(hundredths / 100) + DecimalSeparator + (cents.size() < 2 ? "0" : "") + cents + " MB";
    }
    if (size % kMegabyte == 0)
        return Spaced(size / kMegabyte) + " MB";
    return Spaced((size + 512) / 1024) + " KB";
}

std::string FileSizeTextOfFile(const std::u16string& path) { return FileSizeText(GetFileSizeByName(path)); }

std::string FileSizeTextOfFolder(const std::u16string& folder) {
    return FileSizeText(static_cast<std::int64_t>(FolderSizeOnDisk(folder)));
}

int FindSwitchPosition(const std::vector<std::u16string>& parameters, const std::u16string& name) {
    for (std::size_t i = 1; i < parameters.size(); ++i) {
        const std::u16string& p = parameters[i];
        if (p.size() == name.size() + 1 && p[0] == u'-' && SameTextW(std::u16string_view(p).substr(1), name))
            return static_cast<int>(i);
    }
    return 0;
}
