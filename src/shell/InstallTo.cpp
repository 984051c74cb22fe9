#include "shell/InstallTo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "shell/ProgramFolders.h"
#include "shell/SysData.h"

namespace {

namespace fs = std::filesystem;

std::u16string AsFolder(std::u16string path) {
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    return path;
}

std::u16string WithoutFinalSlash(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

std::u16string FileNameOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

fs::path Native(const std::u16string& path) { return fs::path(WideToUtf8(path)); }

// The files and empty folders below the folder (with a final "/"), relative, sub-folders first.
void CollectTree(const std::u16string& folder, const std::u16string& relative, std::vector<std::u16string>& out) {
    std::error_code error;
    std::vector<std::u16string> folders, files;
    for (fs::directory_iterator it(Native(folder + relative), error), end; !error && it != end; it.increment(error)) {
        const std::u16string name = Utf8ToWide(it->path().filename().string());
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (fs::is_directory(status))
            folders.push_back(name);
        else if (fs::is_regular_file(status) || fs::is_symlink(status))
            files.push_back(name);  // a link is copied as what it leads to, never walked
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const std::u16string& name : folders) {
        const std::size_t before = out.size();
        CollectTree(folder, relative + name + u"/", out);
        if (out.size() == before)
            out.push_back(relative + name + u"/");
    }
    for (const std::u16string& name : files)
        out.push_back(relative + name);
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) { return LowerCaseW(a) == LowerCaseW(b); }

// A desktop entry's Exec argument: quoted when it holds anything but plain characters.
std::string ExecArgument(const std::string& argument) {
    if (argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos && !argument.empty())
        return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The entry's value escapes each backslash once more.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool WriteTextReplacing(const std::u16string& path, const std::string& text) {
    const std::u16string temporary = path + u".~new";
    {
        std::ofstream out(Native(temporary), std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(Native(temporary), Native(path), error);
    if (error)
        fs::remove(Native(temporary), error);
    return !error;
}

}  // namespace

void TCopyPairs::AddCopy(const std::u16string& source, const std::u16string& target) {
    sources.push_back(source);
    targets.push_back(!target.empty() && target.back() == u'/' ? target + FileNameOf(source) : target);
}

void TCopyPairs::AddTreeCopy(const std::u16string& sourceFolder, const std::u16string& targetFolder) {
    const std::u16string from = AsFolder(sourceFolder), to = AsFolder(targetFolder);
    std::vector<std::u16string> entries;
    CollectTree(from, u"", entries);
    for (const std::u16string& relative : entries) {
        sources.push_back(from + relative);
        targets.push_back(to + relative);
    }
}

TCopyPairs RemovableDrivePairs(const TInstallFolders& folders, const std::u16string& settingsFile) {
    TCopyPairs pairs;
    for (const char16_t* name : {kProgramFileName, kHyphenationFileName, kLicenseFileName})
        pairs.AddCopy(folders.program + name, folders.install);
    pairs.AddTreeCopy(folders.userFiles, folders.install);
    pairs.AddCopy(folders.userData + kSysDataFileName, folders.install);
    pairs.AddCopy(settingsFile, folders.install + kSettingsFileName);
    return pairs;
}

TCopyPairs ComputerPairs(const TInstallFolders& folders, const std::u16string& pcUserFiles,
                         const std::u16string& pcUserData) {
    TCopyPairs pairs;
    std::error_code error;
    std::vector<std::pair<std::u16string, bool>> entries;
    for (fs::directory_iterator it(Native(folders.program), error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        entries.emplace_back(Utf8ToWide(it->path().filename().string()), fs::is_directory(it->symlink_status(statusError)));
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, folder] : entries) {
        if (folder) {
            pairs.AddTreeCopy(folders.program + name + u"/", AsFolder(pcUserFiles) + name + u"/");
            continue;
        }
        bool own = false;
        for (const char16_t* skipped : {kProgramFileName, kSettingsFileName, kSysDataFileName, kHyphenationFileName,
                                        kLicenseFileName})
            own = own || EqualsIgnoringCase(name, skipped);
        const std::size_t dot = name.find_last_of(u'.');
        if (own || (dot != std::u16string::npos && EqualsIgnoringCase(name.substr(dot), u".tmp")))
            continue;
        pairs.AddCopy(folders.program + name, AsFolder(pcUserFiles));
    }
    pairs.AddCopy(folders.program + kProgramFileName, folders.install);
    pairs.AddCopy(folders.program + kHyphenationFileName, folders.install);
    pairs.AddCopy(folders.program + kSysDataFileName, AsFolder(pcUserData));
    return pairs;
}

std::u16string PcFolder(int kind) {
    std::u16string data = SpecialFolderPath(CSIDL_APPDATA);
    if (data.empty())
        data = SpecialFolderPath(CSIDL_PERSONAL);
    data = AsFolder(data) + kProgramFolderName + u"/";
    if (kind == 3)
        return data;
    TSysData sysData(data + kSysDataFileName);
    sysData.Load();
    const std::u16string recorded = Utf8ToWide(sysData.GetValue(kSysDataUserFilesFolder));
    if (!recorded.empty() && FolderExists(recorded))
        return AsFolder(recorded);
    return AsFolder(SpecialFolderPath(CSIDL_PERSONAL)) + kProgramFolderName + u"/";
}

std::u16string NormalizeInstallTarget(const std::u16string& text, const TTargetRules& rules) {
    std::u16string path = text;
    const auto notSpace = [](char16_t c) { return c != u' ' && c != u'\t'; };
    path.erase(path.begin(), std::find_if(path.begin(), path.end(), notSpace));
    path.erase(std::find_if(path.rbegin(), path.rend(), notSpace).base(), path.end());
    if (path.empty() || path[0] != u'/')
        path = AsFolder(rules.chosenDrive) + path;
    if (rules.isRemovable && rules.driveOf && rules.isRemovable(path) != rules.toRemovable) {
        const std::u16string drive = rules.driveOf(path);
        path = AsFolder(rules.chosenDrive) + (path.rfind(drive, 0) == 0 ? path.substr(drive.size()) : std::u16string());
    }
    path = WithoutFinalSlash(path);
    const std::u16string root = rules.driveOf ? WithoutFinalSlash(rules.driveOf(path)) : std::u16string(u"/");
    if (path == root)
        path = AsFolder(path) + kProgramFolderName;
    else if (!rules.programsFolder.empty() && EqualsIgnoringCase(path, WithoutFinalSlash(rules.programsFolder)))
        path += u"/quillora";
    return path;
}

bool CopyFileReplacing(const std::u16string& source, const std::u16string& target) {
    const fs::path to = Native(target);
    const fs::path temporary = Native(target + u".~new");
    std::error_code error;
    fs::copy_file(Native(source), temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temporary, to, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// --- the worker ------------------------------------------------------------------------------------

TInstallThread::TInstallThread(const TCopyPairs& pairs, TInstallThreadStatus& status) : pairs_(pairs), status_(status) {}

TInstallThread::~TInstallThread() { Wait(); }

void TInstallThread::Start() {
    status_.State = InstallState::Copying;
    thread_ = std::thread([this] { Run(); });
}

void TInstallThread::Wait() {
    if (thread_.joinable())
        thread_.join();
}

namespace {

// Waits while the state is one the main thread owns; gives the state that ended the wait.
std::uint8_t WaitWhile(std::atomic<std::uint8_t>& state, std::uint8_t waiting) {
    std::uint8_t now;
    while ((now = state.load()) == waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return now;
}

}  // namespace

int TInstallThread::AskFromInstall(const std::u16string& message, std::uint8_t kind, std::uint16_t buttons) {
    for (;;) {
        // The main thread may be asking the user itself (a close); the worker waits its turn.
        if (WaitWhile(status_.State, InstallState::Paused) == InstallState::Failed)
            return IDABORT;
        status_.Message = message;
        status_.Kind = kind;
        status_.Buttons = buttons;
        std::uint8_t expected = InstallState::Copying;
        if (status_.State.compare_exchange_strong(expected, InstallState::Asking))
            break;
    }
    for (std::uint8_t now; (now = status_.State.load()) != InstallState::Answered;) {
        if (now == InstallState::Failed)
            return IDABORT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int answer = status_.Answer.load();
    status_.State = InstallState::Copying;
    return answer;
}

void TInstallThread::Run() {
    const std::size_t count = std::min(pairs_.sources.size(), pairs_.targets.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& source = pairs_.sources[i];
        const std::u16string& target = pairs_.targets[i];
        if (!target.empty() && target.back() == u'/') {
            CreateFolderPath(target);
        } else {
            CreateFolderPath(target.substr(0, target.find_last_of(u'/') + 1));
            std::error_code error;
            while (fs::exists(Native(source), error) && !CopyFileReplacing(source, target)) {
                const std::u16string text = u"Error writing file \"" + target + u"\".";
                const int answer = AskFromInstall(text, 1, MB_ABORTRETRYIGNORE);
                if (answer == IDABORT) {
                    status_.State = InstallState::Failed;
                    return;
                }
                if (answer == IDIGNORE)
                    break;
            }
        }
        status_.Copied += 1;
        if (WaitWhile(status_.State, InstallState::Paused) == InstallState::Failed)
            return;
    }
    status_.State = InstallState::Done;
}

bool AnswerInstallQuestion(TInstallThreadStatus& status,
                           const std::function<int(const std::u16string& message, int kind, int buttons)>& ask) {
    std::uint8_t expected = InstallState::Asking;
    if (!status.State.compare_exchange_strong(expected, InstallState::Paused))
        return false;
    status.Answer = ask(status.Message, status.Kind, status.Buttons);
    status.State = InstallState::Answered;
    return true;
}

// --- finishing -------------------------------------------------------------------------------------

bool WriteComputerLaunchers(const std::u16string& installFolder, const std::u16string& menuFolder,
                            const std::u16string& desktopFolder) {
    const std::string program = WideToUtf8(AsFolder(installFolder) + kProgramFileName);
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quillora Word Processor\n";
    entry += "Comment=Compact, fast-loading, but still powerful and efficient word processor\n";
    entry += "Exec=" + ExecArgument(program) + " %F\n";
    entry += "Path=" + WideToUtf8(WithoutFinalSlash(installFolder)) + "\n";
    entry += "Terminal=false\nCategories=Office;WordProcessor;\nMimeType=application/rtf;text/rtf;text/plain;\n";
    entry += "Actions=Uninstall;\n\n[Desktop Action Uninstall]\nName=Uninstall Quillora\n";
    entry += "Exec=" + ExecArgument(program) + " -ui\n";
    bool written = true;
    std::vector<std::u16string> made;
    for (const std::u16string& folder : {menuFolder, desktopFolder}) {
        if (folder.empty())
            continue;
        CreateFolderPath(folder);
        const std::u16string path = AsFolder(folder) + kLauncherFileName;
        if (WriteTextReplacing(path, entry)) {
            std::error_code error;
            fs::permissions(Native(path), fs::perms::owner_exec, fs::perm_options::add, error);
            made.push_back(path);
        } else {
            written = false;
        }
    }
    made.push_back(AsFolder(installFolder) + kProgramFileName);
    made.push_back(AsFolder(installFolder) + kHyphenationFileName);
    UpdateInstallLog(installFolder, made);
    return written;
}

void UpdateInstallLog(const std::u16string& installFolder, const std::vector<std::u16string>& files) {
    const std::u16string path = AsFolder(installFolder) + kInstallLogName;
    std::vector<std::string> lines;
    {
        std::ifstream in(Native(path));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
    }
    for (const std::u16string& file : files) {
        const std::string line = "File Copy: " + WideToUtf8(file);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    WriteTextReplacing(path, text);  // a log that cannot be written is no reason to fail
}

std::vector<std::string> SettingsTakeOverArguments(const std::u16string& installFolder, const std::u16string& settingsFile) {
    return {WideToUtf8(AsFolder(installFolder) + kProgramFileName), "-lsi", "-sfn", WideToUtf8(settingsFile), "-ssr", "-sd"};
}
