/*
 * Takes paths apart and rebuilds them, reads whole files, searches folders and fetches embedded
 * resources. The path functions work on the text alone, with "/" as the only delimiter, and build
 * on one another; ExpandFileNameW and the file functions ask the system. A search runs through
 * FindFirstW, then FindNextW until it returns nonzero, then FindCloseW, with its handle and
 * filters kept in the TSearchRecW.
 */
#include "framework/FileUtils.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "framework/Utf8.h"
#include "framework/SystemInterface.h"

namespace {

std::size_t LastDelimiter(const std::u16string& path) { return path.rfind(u'/'); }

// Empty parts are dropped, so "/a//b/" gives "a" and "b". The leading slash is lost too, so
// callers must tell absolute from relative paths themselves.
std::vector<std::u16string> SplitFolders(const std::u16string& folder) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    // The index runs one past the end so that a last part without a closing slash is also stored.
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == u'/') {
            if (i > start)
                parts.push_back(folder.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Skips entries the search does not want; 0 when one is accepted, else the error code.
DWORD AcceptEntry(TSearchRecW& search, bool haveEntry) {
    while (haveEntry) {
        const WIN32_FIND_DATAW& data = search.FindData;
        std::u16string name(data.cFileName);
        bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        bool skip = (data.dwFileAttributes & search.ExcludeAttr) || name == u"." || name == u"..";
        // The extension must match in full: a search for "*.doc" passes over "a.docx". Folders are
        // exempt from this test.
        if (!skip && !isFolder && !search.Filter.empty())
            skip = CompareOrdinal(ExtractFileExtW(name).c_str(), -1, search.Filter.c_str(), true, -1) != 0;
        if (!skip) {
            search.Size = data.nFileSizeLow;
            search.Attr = data.dwFileAttributes;
            search.Name = name;
            return 0;
        }
        haveEntry = FindNextFileW(search.FindHandle, &search.FindData);
    }
    // Reached right after a failed find, while the last error still says why, normally that no
    // files are left.
    return GetLastError();
}

}  // namespace

// Keeps the closing slash, so this result followed by ExtractFileNameW gives back the original
// path.
std::u16string ExtractFilePathW(const std::u16string& path) {
    std::size_t slash = LastDelimiter(path);
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string ExtractFileNameW(const std::u16string& path) {
    std::size_t slash = LastDelimiter(path);
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string ExtractFileExtW(const std::u16string& path) {
    std::size_t dot = path.rfind(u'.');
    std::size_t slash = LastDelimiter(path);
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension. Otherwise the
    // result includes the dot.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::u16string ExtractFileDriveW(const std::u16string&) { return {}; }

std::u16string ExtractFileDirNoDriveW(const std::u16string& path) { return ExtractFilePathW(path); }

// Cuts off the old extension by its length: "/d/a.txt" has 8 characters, less 4 leaves "/d/a". The
// new extension must bring its own dot, and an empty one just removes the old.
std::u16string ChangeFileExtW(const std::u16string& path, const std::u16string& extension) {
    return path.substr(0, path.size() - ExtractFileExtW(path).size()) + extension;
}

std::u16string RemoveFileExtW(const std::u16string& path) { return ChangeFileExtW(path, {}); }

// The wanted extension includes its dot; an empty one asks whether the path has none.
bool HasFileExtW(const std::u16string& path, const std::string& extension) {
    std::u16string wanted = Utf8ToWide(extension);
    return CompareOrdinal(ExtractFileExtW(path).c_str(), -1, wanted.c_str(), true, -1) == 0;
}

std::u16string ExpandFileNameW(const std::u16string& path) {
    std::u16string buffer(MAX_PATH, u'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // When the buffer is too small, the call returns the size needed including the terminator;
    // when it fits, the length without it. A path of 300 characters first gives 301, and the
    // second call then gives 300.
    if (n >= buffer.size()) {
        buffer.assign(n, u'\0');
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    // If the call fails or the result still does not fit, the caller gets the path back unchanged.
    if (n == 0 || n >= buffer.size())
        return path;
    buffer.resize(n);
    return buffer;
}

// Relative to the folder of baseFile, whose file name does not count. From "/a/b/x.txt" to
// "/a/c/d/y.txt" one folder is shared, so one "../" leaves b and the result is "../c/d/y.txt".
// Folder names are compared exactly, and "." or ".." in them are not resolved.
std::u16string ExtractRelativePathW(const std::u16string& baseFile, const std::u16string& destination) {
    bool baseAbsolute = !baseFile.empty() && baseFile[0] == u'/';
    bool destinationAbsolute = !destination.empty() && destination[0] == u'/';
    // An absolute and a relative path have no known common folder, so the destination is returned
    // as it is.
    if (baseAbsolute != destinationAbsolute)
        return destination;
    std::vector<std::u16string> base = SplitFolders(ExtractFileDirNoDriveW(baseFile));
    std::vector<std::u16string> target = SplitFolders(ExtractFileDirNoDriveW(destination));
    std::size_t same = 0;
    while (same < base.size() && same < target.size() && base[same] == target[same])
        ++same;
    std::u16string result;
    for (std::size_t i = same; i < base.size(); ++i)
        result += u"../";
    for (std::size_t i = same; i < target.size(); ++i)
        result += target[i] + u"/";
    return result + ExtractFileNameW(destination);
}

bool FileExistsW(const std::u16string& name) {
    // By attributes rather than a search, so that a name holding "*" or "?" is taken literally.
    DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty file succeeds with empty bytes. If the file cannot be opened, bytes keeps its old
// content.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ReadWholeFileW(const std::u16string& path, std::string& bytes) { return ReadWholeFile(WideToUtf8(path), bytes); }

DWORD FindFirstW(const std::u16string& pattern, DWORD attributes, TSearchRecW& search) {
    // The attributes name the special kinds the caller wants as well; the rest of these four are
    // excluded. Passing faDirectory lets folders through but still skips hidden and system
    // entries.
    search.ExcludeAttr = (faHidden | faSysFile | faVolumeID | faDirectory) & ~attributes;
    // A pattern ending in "*" sets no extension filter, nor does one without an extension; "*.txt"
    // sets ".txt".
    search.Filter = !pattern.empty() && pattern.back() != u'*' ? ExtractFileExtW(pattern) : std::u16string();
    search.FindHandle = FindFirstFileW(pattern.c_str(), &search.FindData);
    if (search.FindHandle == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD result = AcceptEntry(search, true);
    // With no acceptable entry the handle is closed here, so only a search that returned 0 needs
    // FindCloseW. The error code was taken before, as closing could change it.
    if (result != 0)
        FindCloseW(search);
    return result;
}

DWORD FindNextW(TSearchRecW& search) {
    if (search.FindHandle == INVALID_HANDLE_VALUE)
        return ERROR_NO_MORE_FILES;
    // The next entry is fetched before AcceptEntry runs, and the handle stays open even when the
    // search ends here.
    return AcceptEntry(search, FindNextFileW(search.FindHandle, &search.FindData));
}

void FindCloseW(TSearchRecW& search) {
    if (search.FindHandle != INVALID_HANDLE_VALUE) {
        FindClose(search.FindHandle);
        // Resetting the handle makes a second close harmless and lets FindNextW answer that no
        // files are left.
        search.FindHandle = INVALID_HANDLE_VALUE;
    }
}

// Looks in the program's own module. The bytes belong to the loaded module and must not be freed;
// size stays 0 whenever the result is null.
const void* LoadResourceData(const char* name, const char* type, std::size_t& size) {
    size = 0;
    HRSRC resource = FindResourceA(nullptr, name, type);
    if (!resource)
        return nullptr;
    HGLOBAL data = LoadResource(nullptr, resource);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (bytes)
        size = SizeofResource(nullptr, resource);
    return bytes;
}
