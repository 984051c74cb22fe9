// File associations, the uninstaller and version numbers.
#include "shell/startup/FileAssociations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/startup/CommandLine.h"
#include "shell/startup/HandOver.h"

namespace {

// A text resource of the program; empty when it is missing.
std::string ResourceText(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, RT_RCDATA, size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// Parses a decimal integer; false for an empty text, other characters or a value beyond 32
// bits.
bool ParseDecimal(std::u16string_view text, std::int64_t& value) {
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        result = result * 10 + (text[i] - u'0');
        if (result > static_cast<std::int64_t>(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -result : result;
    return value >= INT32_MIN && value <= INT32_MAX;
}

// An argument of a desktop entry's Exec key: quoted, with the characters the quoting reserves
// escaped, then escaped again as a value of the file (backslashes doubled); "%" doubled.
std::string FileAssociationsExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

// The program's icon and the icons of its own two types, as scalable icons of the hicolor
// theme in the data home.
struct IconFile {
    const char* resource;
    const char* path;
};
constexpr IconFile kIcons[] = {
    {"QLDOCUMENTICON", "icons/hicolor/scalable/apps/quillora.svg"},
    {"QLENCRYPTEDICON", "icons/hicolor/scalable/mimetypes/application-x-quillora-encrypted.svg"},
    {"QLPROJECTICON", "icons/hicolor/scalable/mimetypes/application-x-quillora-project.svg"},
};

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        if (!out.flush())
            return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeFolders(const std::string& folder) {
    std::string partial;
    std::stringstream parts(folder);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

void RunQuietly(const std::vector<std::string>& argv) {
    if (platform::FindProgramOnPath(argv[0]).empty())
        return;
    std::string command;
    for (const std::string& argument : argv) {
        std::string quoted = "'";
        for (char c : argument)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += quoted + "' ";
    }
    (void)!std::system((command + ">/dev/null 2>&1").c_str());
}

void RefreshDesktopDatabases(const std::string& dataHome) {
    RunQuietly({"update-mime-database", dataHome + "/mime"});
    RunQuietly({"update-desktop-database", dataHome + "/applications"});
}

// The canonical form of a path's folder with its last name, so that no link inside the path
// leads elsewhere; empty when the folder does not exist.
std::string CanonicalParent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size())
        return {};
    const std::string leaf = path.substr(slash + 1);
    if (leaf == "." || leaf == "..")
        return {};
    char* folder = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (!folder)
        return {};
    std::string canonical = folder;
    free(folder);
    if (canonical != "/")
        canonical += "/";
    return canonical + leaf;
}

std::string CanonicalFolder(const std::string& folder) {
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string canonical = resolved;
    free(resolved);
    return canonical == "/" ? canonical : canonical + "/";
}

bool Inside(const std::string& path, const std::string& canonicalFolder) {
    return !canonicalFolder.empty() && canonicalFolder != "/" && path.size() > canonicalFolder.size() &&
           path.compare(0, canonicalFolder.size(), canonicalFolder) == 0;
}

std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

}  // namespace

std::int32_t VersionTextToNumber(const std::u16string& text) {
    std::int64_t sum = 0;
    std::int64_t multiplier = 10000000;
    std::u16string_view rest = text;
    while (!rest.empty()) {
        const std::size_t dot = rest.find(u'.');
        const std::u16string_view part = rest.substr(0, dot);
        std::int64_t value = 0;
        if (!ParseDecimal(part, value))
            value = 0;
        rest = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot + 1);
        sum += multiplier * value;
        if (sum > INT32_MAX)
            sum = INT32_MAX;
        else if (sum < INT32_MIN)
            sum = INT32_MIN;
        multiplier = multiplier >= 1001 ? multiplier / 100 : 1;
    }
    return static_cast<std::int32_t>(sum);
}

std::string DataHome() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.local/share";
}

// The entry and the package are the ones "cmake --install" puts under the prefix, with the
// program's path in place of "@EXEC@".
std::string DesktopEntryText(const std::string& programPath) {
    const std::string program = FileAssociationsExecArgument(programPath);
    std::string entry = ResourceText("QLDESKTOPENTRY");
    for (std::size_t at = entry.find("@EXEC@"); at != std::string::npos; at = entry.find("@EXEC@", at + program.size()))
        entry.replace(at, 6, program);
    return entry;
}

std::string MimePackageText() { return ResourceText("QLMIMEPACKAGE"); }

bool RegisterFileAssociationsIn(const std::string& dataHome, const std::string& programPath) {
    if (dataHome.empty() || dataHome[0] != '/')
        return false;
    if (!MakeFolders(dataHome + "/applications") || !MakeFolders(dataHome + "/mime/packages"))
        return false;
    bool written = WriteFileReplacing(dataHome + "/" + kDesktopEntryName, DesktopEntryText(programPath)) &&
                   WriteFileReplacing(dataHome + "/" + kMimePackageName, MimePackageText());
    for (const IconFile& icon : kIcons) {
        std::size_t size = 0;
        const void* data = LoadResourceData(icon.resource, RT_RCDATA, size);
        const std::string path = dataHome + "/" + icon.path;
        if (data && MakeFolders(path.substr(0, path.find_last_of('/'))))
            written = WriteFileReplacing(path, std::string(static_cast<const char*>(data), size)) && written;
    }
    RefreshDesktopDatabases(dataHome);
    return written;
}

void RegisterFileAssociations() {
    char buffer[4096];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer)
        return;
    RegisterFileAssociationsIn(DataHome(), std::string(buffer, length));
}

void RemoveFileAssociationsIn(const std::string& dataHome) {
    if (dataHome.empty() || dataHome[0] != '/')
        return;
    std::vector<std::string> names = {kDesktopEntryName, kMimePackageName};
    for (const IconFile& icon : kIcons)
        names.push_back(icon.path);
    for (const std::string& name : names) {
        const std::string path = CanonicalParent(dataHome + "/" + name);
        if (!path.empty())
            unlink(path.c_str());  // a link is removed itself
    }
    RefreshDesktopDatabases(dataHome);
}

// ---- the uninstaller

bool TUninstallHost::OtherInstanceRunning() { return !FindRunningInstance(0).empty(); }

bool TUninstallHost::Confirm(const std::string& text) {
    return ShowMessageBox(text, 3, 1 | 2) == 6;  // Yes, No; Yes
}

void TUninstallHost::Message(const std::string& text, int kind) {
    ShowMessageBox(text, static_cast<std::uint8_t>(kind), 4);  // OK
}

TUninstallPlaces InstalledPlaces() {
    TUninstallPlaces places;
    char buffer[4096];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length > 0 && length < sizeof buffer)
        places.programPath.assign(buffer, length);
    places.programFolder = WideToUtf8(ProgramFolder());
    // A program in "<prefix>/bin/" was installed under the prefix; otherwise its own folder is.
    std::string folder = CanonicalFolder(places.programFolder);
    if (folder.size() > 5 && folder.ends_with("/bin/"))
        folder.erase(folder.size() - 4);
    places.prefix = folder;
    // An install to the computer keeps its log at the top of its folder, beside "bin".
    if (folder != places.programFolder && access((folder + "Install.log").c_str(), F_OK) == 0)
        places.programFolder = folder;
    places.dataHome = DataHome();
    for (const int kind : {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY}) {
        const std::u16string launcherFolder = SpecialFolderPath(kind);
        if (!launcherFolder.empty())
            places.launchers.push_back(CanonicalParent(WideToUtf8(launcherFolder) + "/quillora.desktop"));
    }
    if (CommonDataFolderIsDeletable())
        places.commonDataFolder = WideToUtf8(GetProgramFolder(kCommonDataFolder));
    places.userFilesFolder = WideToUtf8(GetProgramFolder(kUserFilesFolder));
    return places;
}

void RunUninstaller(TUninstallHost& host, const TUninstallPlaces& places) {
    if (host.OtherInstanceRunning()) {
        host.Message("There are running instances of Quillora Word Processor on your computer.\rPlease close them first.",
                     2);
        return;
    }
    if (!host.Confirm("Are you sure that you want to completely remove Quillora Word Processor from your computer?"))
        return;
    const std::string logPath = places.programFolder + "Install.log";
    std::ifstream log(logPath, std::ios::binary);
    if (!log) {
        host.Message("Cannot open install log file (\"" + logPath + "\").\rUnable to uninstall.", 1);
        return;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(WithoutLineEnd(line));
    log.close();

    // Only paths inside the installation's prefix are touched, resolved to their real place
    // first; the last name is never followed (a link is removed itself).
    const std::string prefix = CanonicalFolder(places.prefix);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const bool file = line->starts_with("File Copy: ");
        const bool folder = line->starts_with("Made Dir: ");
        if (!file && !folder)
            continue;
        std::string path = line->substr(file ? 11 : 10);
        while (folder && path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::string canonical = CanonicalParent(path);
        const bool launcher = file && std::find(places.launchers.begin(), places.launchers.end(), canonical) !=
                                          places.launchers.end();
        if (!Inside(canonical, prefix) && !launcher)
            continue;
        struct stat st;
        if (lstat(canonical.c_str(), &st) != 0)
            continue;
        if (file && !S_ISDIR(st.st_mode))
            unlink(canonical.c_str());  // the running program's own file too: it runs on
        else if (folder && S_ISDIR(st.st_mode))
            rmdir(canonical.c_str());  // only when empty
    }
    unlink(logPath.c_str());
    // The log names only what the install made below its folder, so the folder itself (and the
    // prefix above a "bin" folder) goes last, and only when nothing else is left in it.
    for (std::string folder : {places.programFolder, places.prefix}) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string canonical = CanonicalParent(folder);
        const bool isPrefix = !prefix.empty() && prefix != "/" && canonical + "/" == prefix;
        if (isPrefix || Inside(canonical, prefix))
            rmdir(canonical.c_str());  // only when empty; a link is not a folder here
    }
    if (!places.commonDataFolder.empty())
        platform::DeleteTreeNoFollow(places.commonDataFolder);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quillora Word Processor");
    RemoveFileAssociationsIn(places.dataHome);
    host.Message("Uninstallation complete.\rYou might need to remove the following folder manually:\r\r" +
                     places.userFilesFolder,
                 2);
}

void RunUninstaller() {
    TUninstallHost host;
    RunUninstaller(host, InstalledPlaces());
}

bool RunUninstallerSwitch() {
    if (!IsSwitchPresent(kSwitchUninstall))
        return false;
    RunUninstaller();
    return true;
}
