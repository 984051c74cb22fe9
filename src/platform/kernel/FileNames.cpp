/*
 * Converts file names between UTF-16 and the bytes on disk, and gives the file calls their shared
 * error, buffer, time and path helpers. Bytes that are not valid UTF-8 travel through UTF-16 as
 * lone low surrogates, so a listed name can be passed back and reach the same file. The name
 * checks and Fail helpers set the last error themselves, which lets callers simply return;
 * PathError only computes a code.
 */
#include "platform/kernel/FileNames.h"

#include <cerrno>
#include <cstring>

#include "platform/core/Utf8.h"

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0. Overlong forms, surrogates and values past
// U+10FFFF are not valid, so every escaped byte maps back to exactly the bytes on disk.
std::size_t ValidSequence(const std::string& s, std::size_t i, char32_t& c) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    // Smallest code point that needs a sequence of this length. It exposes overlong forms: C0 AF
    // decodes to 0x2F, which is below 0x80, so it is rejected.
    char32_t min;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid; this also keeps the loop below
    // within bounds.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = U+00E9.
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

bool NameFromWide(const std::u16string_view wide, std::string& name) {
    name.clear();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // Full pairs must be tested before the escape range, because the second half of a pair may
        // itself lie in DC80-DCFF. D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            name.push_back(static_cast<char>(c - 0xDC00));
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a high surrogate without a partner and by lone low ones outside the
            // escape range. `name` may already hold the part converted so far.
            return false;
        }
        AppendUtf8(name, c);
    }
    return true;
}

std::u16string WideFromName(const std::string& name) {
    std::u16string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char32_t c;
        std::size_t n = ValidSequence(name, i, c);
        if (n == 0) {
            // Only bytes from 0x80 up can fail validation, so the result stays within DC80-DCFF,
            // the range NameFromWide turns back into bytes. Moving on by a single byte lets a
            // valid sequence right after it still be recognised.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[i])));
            ++i;
            continue;
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

bool TakeWideName(const char16_t* wide, std::string& name) {
    if (wide == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!NameFromWide(std::u16string_view(wide), name)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

bool TakeName(const char* name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

DWORD PathError(const std::string& path, int err) {
    if (err == ENOENT) {
        // For an empty path FolderPart would give ".", which exists, and the answer would wrongly
        // become ERROR_FILE_NOT_FOUND.
        if (path.empty())
            return ERROR_PATH_NOT_FOUND;
        struct stat st;
        std::string folder = FolderPart(path);
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    if (err == ENOTDIR || err == ELOOP)
        return ERROR_PATH_NOT_FOUND;
    if (err == EFBIG)
        return ERROR_DISK_FULL;
    return LastErrorFromErrno(err);
}

BOOL FailPath(const std::string& path, int err) {
    SetLastError(PathError(path, err));
    return FALSE;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

DWORD CopyOut(const std::string& text, DWORD size, char* buffer) {
    // `size` counts the terminator: "abc" needs 4. With a buffer of 4 the result is 3, with one of
    // 3 it is 4, so a result below `size` tells a caller with a buffer that the text was copied.
    if (buffer == nullptr || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

DWORD CopyOut(const std::u16string& text, DWORD size, char16_t* buffer) {
    if (buffer == nullptr || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return static_cast<DWORD>(text.size());
}

namespace {
constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr std::int64_t kEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
}  // namespace

FILETIME FileTimeFromTimespec(const timespec& time) {
    // Seconds are moved to the 1601 epoch before scaling, so 1970-01-01 becomes
    // 116444736000000000. Times before 1601 are clamped to zero below.
    std::int64_t value = (static_cast<std::int64_t>(time.tv_sec) + kEpochSeconds) * kUnitsPerSecond + time.tv_nsec / 100;
    if (value < 0)
        value = 0;
    return MakeFileTime(static_cast<ULONGLONG>(value));
}

time_t UnixSecondsFromFileTime(const FILETIME& time) {
    // The division drops the fraction of a second. A zero FILETIME gives -11644473600.
    return static_cast<time_t>(static_cast<std::int64_t>(FileTimeValue(time) / kUnitsPerSecond) - kEpochSeconds);
}

std::string LastPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/etc" the substr below would return an empty string instead of the root.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

DWORD AttributesFromStat(const struct stat& st, const std::string& name, bool writable) {
    DWORD attributes = 0;
    // The first match wins, so read-only is reported for regular files alone; a folder the user
    // cannot write is just a directory.
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    else if (!writable)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is used only when no other attribute applies.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace platform
