// SHGetFolderPathW over the XDG base and user directories.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Shell.h"
#include "platform/kernel/FileNames.h"

namespace platform {
namespace {

// Maps a CSIDL number to a folder path, makes the folder if asked and copies the path out as
// UTF-16. SHGetFolderPathW first needs a home folder, then takes the path from an XDG variable
// (BaseFolder), from user-dirs.dirs (UserDir, which hands the text to ParseUserDirsValue) or from
// the program's own location. The cases then share one tail: trailing slashes go, the folder is
// checked or created, and the length is tested before the copy.
std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string BaseFolder(const char* variable, const std::string& home, const char* fallback) {
    const char* value = getenv(variable);
    if (value && value[0] == '/')
        return value;
    return home.empty() ? std::string() : home + fallback;
}

std::string UserDir(const std::string& home, const char* name, const std::string& fallback) {
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", home, "/.config") + "/user-dirs.dirs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string value = ParseUserDirsValue(text.str(), name, home);
    // A missing file reads as empty text, so it leads to the fallback just like a name that isn't
    // listed.
    return value.empty() ? fallback : value;
}

std::string ProgramShareFolder() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminator, so the length comes from n. "/opt/x/bin/prog" gives
    // "/opt/x/share"; the separate root case avoids a double slash.
    std::string exe(buffer, static_cast<std::size_t>(n));
    std::string bin = FolderPart(exe);
    return FolderPart(bin) == "/" ? "/share" : FolderPart(bin) + "/share";
}

// False with errno set when a part cannot be made.
bool CreateFolderWithParents(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        // Set beforehand for the false result, as stat itself succeeds on a plain file and reports
        // no error.
        errno = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    std::string parent = FolderPart(path);
    // Parents come first: with only "/a" present, "/a/b/c" makes "/a/b" before itself. The tests
    // for "/", "." and an unchanged parent end the recursion.
    if (parent != path && parent != "/" && parent != "." && !CreateFolderWithParents(parent))
        return false;
    // New folders are private: they hold the user's settings and documents.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string ParseUserDirsValue(const std::string& text, const std::string& name, const std::string& home) {
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The name must be followed at once by an equals sign and a double quote; a line with
        // spaces between them or an unquoted value is passed over.
        if (line.compare(start, name.size() + 2, name + "=\"") != 0)
            continue;
        std::string value;
        std::size_t i = start + name.size() + 2;
        bool closed = false;
        for (; i < line.size(); ++i) {
            // A backslash takes the next character literally, so an escaped quote doesn't end the
            // value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed)
            continue;
        // Expanded only when "$HOME" stands alone or before a slash: with home "/home/u",
        // "$HOME/Docs" gives "/home/u/Docs". "$HOMEX" and relative values are skipped and leave an
        // earlier match in place.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            found = home.empty() ? std::string() : home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
        // The last valid line wins, as the shell would read the file.
    }
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}

}  // namespace platform

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD flags, char16_t* path) {
    if (!path || flags != SHGFP_TYPE_CURRENT)
        return E_INVALIDARG;
    // From here on a failure leaves the caller with an empty string.
    path[0] = 0;
    const bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
    const std::string home = platform::HomeFolder();
    if (home.empty())
        return E_FAIL;
    std::string folder;
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        folder = platform::UserDir(home, "XDG_DESKTOP_DIR", home + "/Desktop");
        break;
    case CSIDL_PERSONAL:
        folder = platform::UserDir(home, "XDG_DOCUMENTS_DIR", home);
        break;
    case CSIDL_MYPICTURES:
        folder = platform::UserDir(home, "XDG_PICTURES_DIR", home);
        break;
    case CSIDL_APPDATA:
        folder = platform::BaseFolder("XDG_CONFIG_HOME", home, "/.config");
        break;
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        folder = platform::BaseFolder("XDG_DATA_HOME", home, "/.local/share");
        break;
    case CSIDL_FONTS:
        folder = platform::BaseFolder("XDG_DATA_HOME", home, "/.local/share") + "/fonts";
        break;
    case CSIDL_PROGRAMS:
        folder = platform::BaseFolder("XDG_DATA_HOME", home, "/.local/share") + "/applications";
        break;
    case CSIDL_PROGRAM_FILES:
        folder = platform::ProgramShareFolder();
        break;
    default:
        return E_INVALIDARG;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The program's share folder is never created, even with the create flag. An empty result
        // from ProgramShareFolder ends here too, as stat fails on it.
        if (!create || (csidl & ~CSIDL_FLAG_MASK) == CSIDL_PROGRAM_FILES)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (!platform::CreateFolderWithParents(folder))
            return HRESULT_FROM_WIN32(LastErrorFromErrno(errno));
    }
    std::u16string wide = platform::WideFromName(folder);
    // The caller's buffer must hold MAX_PATH characters, terminator included, so a path of exactly
    // MAX_PATH is refused.
    if (wide.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    wide.copy(path, wide.size());
    path[wide.size()] = 0;
    return S_OK;
}
