// File search with Windows masks. Each search owns its folder stream and its mask, so any
// number of searches may be open and nested at once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/kernel/FileNames.h"
#include "platform/core/HandleTable.h"

namespace platform {

namespace {

// Yields one folded code point per character, so "?" matches a whole character even where UTF-16
// needs two units. The pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired
// surrogate passes through as a single element. u_foldCase maps one code point to one, so folding
// never changes the length.
std::u32string Folded(const std::string& text) {
    std::u16string wide = WideFromName(text);
    std::u32string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

// "*" and "?" against already folded text; one backtracking point keeps it linear in practice.
bool Match(std::u32string_view mask, std::u32string_view name) {
    std::size_t m = 0, n = 0, star = std::u32string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == U'*') {
            star = m++;
            mark = n;
        } else if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (star != std::u32string_view::npos) {
            // On a mismatch the latest star swallows one more character and matching resumes
            // behind it. For "*ab" against "aab", the first try fails at the second "a"; mark
            // moves to 1 and "ab" then fits. Earlier stars need no retry, as the latest one can
            // absorb whatever they could have taken.
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "a*" accepts "a".
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

bool HasWildcard(const std::string& mask) {
    return mask.find_first_of("*?") != std::string::npos;
}

// The facts of one found entry, independent of the narrow or wide record that Fill later writes.
struct Entry {
    std::string name;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    FILETIME creation, access, write;
};

FILETIME FromStatx(const statx_timestamp& t) {
    return FileTimeFromTimespec(timespec{t.tv_sec, static_cast<long>(t.tv_nsec)});
}

// Reads an entry's facts through `dirfd`, following a symbolic link to what it names (a
// dangling link describes itself). False when the entry vanished meanwhile.
bool Describe(int dirfd, const std::string& name, Entry& entry) {
    struct statx sx;
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // If both calls fail, errno comes from the second one, and Start turns it into its error code,
    // so nothing may disturb it before the return.
    if (statx(dirfd, name.c_str(), 0, mask, &sx) != 0 &&
        statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0)
        return false;
    // Only the mode is filled in; the other fields that AttributesFromStat could look at are zero.
    struct stat st = {};
    st.st_mode = sx.stx_mode;
    bool writable = faccessat(dirfd, name.c_str(), W_OK, AT_EACCESS) == 0;
    // Start passes a whole path here while Next passes a bare name; both end up as the last part.
    entry.name = LastPart(name);
    entry.attributes = AttributesFromStat(st, entry.name, writable);
    entry.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    entry.creation = FromStatx((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
    entry.access = FromStatx(sx.stx_atime);
    entry.write = FromStatx(sx.stx_mtime);
    return true;
}

// State of one search. Start must run once before Next: it either marks the search as single or
// opens the folder stream, whose read position then carries the search from call to call. The
// destructor closes the stream.
class FindObject : public HandleObject {
public:
    ~FindObject() override {
        if (dir_)
            closedir(dir_);
    }

    // The first entry, or the Windows error when there is none.
    DWORD Start(const std::string& pattern, Entry& entry) {
        std::string mask = LastPart(pattern);
        if (mask.empty())
            return ERROR_FILE_NOT_FOUND;
        // A plain name is looked up directly without listing its folder. It can give one result
        // only, so `single_` makes every later Next report the end.
        if (!HasWildcard(mask)) {
            single_ = true;
            if (!Describe(AT_FDCWD, pattern, entry))
                return PathError(pattern, errno);
            entry.name = mask;
            return ERROR_SUCCESS;
        }
        std::string folder = pattern.find('/') == std::string::npos ? "." : FolderPart(pattern);
        dir_ = opendir(folder.c_str());
        // A missing folder is reported differently from a folder in which nothing matches, which
        // gives ERROR_FILE_NOT_FOUND below.
        if (dir_ == nullptr)
            return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : LastErrorFromErrno(errno);
        mask_ = mask;
        return Next(entry) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }

    // Entries come in the order readdir delivers them, unsorted. One that matches but vanishes
    // before Describe can read it is passed over, so it does not end the search.
    bool Next(Entry& entry) {
        if (single_ || dir_ == nullptr)
            return false;
        while (dirent* d = readdir(dir_)) {
            std::string name = d->d_name;
            if (name == "." || name == ".." || !MatchFileMask(mask_, name))
                continue;
            if (Describe(dirfd(dir_), name, entry))
                return true;
        }
        return false;
    }

private:
    DIR* dir_ = nullptr;
    std::string mask_;  // this search's own filter
    bool single_ = false;
};

// Clearing the record first also supplies the terminator, since at most MAX_PATH - 1 units of the
// name are copied over it.
template <typename Data>
void Fill(const Entry& entry, Data* data) {
    *data = Data{};
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = entry.creation;
    data->ftLastAccessTime = entry.access;
    data->ftLastWriteTime = entry.write;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size);
    // NAME_MAX is 255 bytes, so a name always fits in either form.
    if constexpr (std::is_same_v<Data, WIN32_FIND_DATAW>) {
        std::u16string wide = WideFromName(entry.name);
        std::copy_n(wide.begin(), std::min<std::size_t>(wide.size(), MAX_PATH - 1), data->cFileName);
    } else {
        std::copy_n(entry.name.begin(), std::min<std::size_t>(entry.name.size(), MAX_PATH - 1), data->cFileName);
    }
}

// The search enters the handle table only after a first entry was found; on failure the local
// pointer is its sole owner and closes the folder on return.
template <typename Data>
HANDLE FindFirst(const std::string& pattern, Data* data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FindObject>();
    Entry entry;
    DWORD error = search->Start(pattern, entry);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    Fill(entry, data);
    SetLastError(ERROR_SUCCESS);
    return MakeHandle<HANDLE>(HandleTable::Instance().Add(HandleKind::FindFile, std::move(search)));
}

// On failure the caller's record stays untouched. Running out of entries does not close the
// search; its handle remains until FindClose.
template <typename Data>
BOOL FindNext(HANDLE handle, Data* data) {
    auto search = HandleTable::Instance().GetAs<FindObject>(HandleValue(handle), HandleKind::FindFile);
    if (!search)
        return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    Entry entry;
    if (!search->Next(entry))
        return Fail(ERROR_NO_MORE_FILES);
    Fill(entry, data);
    return TRUE;
}

}  // namespace

// Both sides are folded first, which makes matching case-insensitive. The ".*" rule only adds
// matches: "a.*" is tried as "a" and, if that fails, again in full, so "a.txt" is found as well.
bool MatchFileMask(const std::string& mask, const std::string& name) {
    std::u32string m = Folded(mask), n = Folded(name);
    std::u32string_view view(m);
    if (view.size() >= 2 && view.ends_with(U".*") && Match(view.substr(0, view.size() - 2), n))
        return true;  // "a.*" also finds "a"; "*.*" finds everything
    // A trailing dot asks for names without any dot: "read*." finds "readme" but not "readme.txt".
    // Masks made only of dots are left to the plain match.
    if (view.size() >= 2 && view.back() == U'.' && view.find_first_not_of(U'.') != std::u32string_view::npos)
        return n.find(U'.') == std::u32string::npos && Match(view.substr(0, view.size() - 1), n);
    return Match(view, n);
}

}  // namespace platform

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!platform::TakeName(pattern))
        return INVALID_HANDLE_VALUE;
    return platform::FindFirst(std::string(pattern), data);
}

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data) {
    std::string name;
    if (!platform::TakeWideName(pattern, name))
        return INVALID_HANDLE_VALUE;
    return platform::FindFirst(name, data);
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
    return platform::FindNext(search, data);
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
    return platform::FindNext(search, data);
}

// Removal asks for the FindFile kind, so a handle of another kind fails here. The folder stream
// closes once the last reference to the search is gone.
BOOL FindClose(HANDLE search) {
    if (!platform::HandleTable::Instance().Remove(platform::HandleValue(search), platform::HandleKind::FindFile))
        return platform::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
