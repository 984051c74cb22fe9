/*
 * Copies the running word processor either to a removable drive as a portable copy or from there
 * to the computer, led by a wizard dialog. The form turns the chosen folder into two parallel
 * lists of sources and targets, which a worker thread then copies in order. Form and worker share
 * one status record: the worker counts its steps and raises questions there, while a timer of the
 * form shows the progress, answers, and finishes when the state says Done. Launchers, install log,
 * file associations and the settings hand-over follow after the copying, on the main thread.
 */
#include "shell/startup/InstallTo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "shell/folders/DriveChooser.h"
#include "shell/folders/FileHelpers.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"
#include "framework/base/Utils.h"
#include "shell/SysData.h"
#include "shell/startup/FileAssociations.h"

namespace {

namespace fs = std::filesystem;

// A path without a slash comes back whole; one that ends in a slash gives an empty name, so
// folders must not be passed here.
std::u16string FileNameOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

fs::path Native(const std::u16string& path) { return fs::path(WideToUtf8(path)); }

// The files and empty folders below the folder (with a final "/"), relative, sub-folders first.
void CollectTree(const std::u16string& folder, const std::u16string& relative, std::vector<std::u16string>& out) {
    // Errors go into this variable instead of being thrown: a folder that cannot be read ends the
    // loop, and what was found up to then is kept. At the caller's level such a folder looks empty
    // and is listed as an empty folder.
    std::error_code error;
    std::vector<std::u16string> folders, files;
    for (fs::directory_iterator it(Native(folder + relative), error), end; !error && it != end; it.increment(error)) {
        const std::u16string name = Utf8ToWide(it->path().filename().string());
        std::error_code statusError;
        // The link itself is examined, not its goal, so a link that points back up the tree cannot
        // cause endless recursion.
        const fs::file_status status = it->symlink_status(statusError);
        if (fs::is_directory(status))
            folders.push_back(name);
        else if (fs::is_regular_file(status) || fs::is_symlink(status))
            files.push_back(name);  // a link is copied as what it leads to, never walked
    }
    // The order in which a directory is read is unspecified; sorting gives the same copy order on
    // each run.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const std::u16string& name : folders) {
        // A sub-folder gets its own entry when the recursion added nothing for it. With "a/b/"
        // empty and nothing else in "a", the list holds just "a/b/", because creating that path
        // makes "a" too. The final "/" marks the entry as a folder for TInstallThread::Run.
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
std::string InstallToExecArgument(const std::string& argument) {
    // An empty argument must be quoted as well, or it would vanish from the command line.
    if (argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos && !argument.empty())
        return argument;
    std::string quoted = "\"";
    // First layer: inside double quotes these four characters need a backslash. The path /opt/a$b
    // becomes "/opt/a\$b" here, and the second pass then makes it "/opt/a\\$b". The order matters:
    // doubling first would leave the backslashes added here single in the entry.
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
    // The text goes to a neighbour file first and is renamed over the target, so a reader finds
    // the old text or the new one but no half-written file. Being in the same folder keeps the
    // rename within one file system.
    const std::u16string temporary = path + u".~new";
    {
        // The inner block closes the stream before the rename. The flush is tested because
        // buffered text may fail to reach the disk only at that point, for instance when it is
        // full.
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

// Appends to both lists together, since entry i of one belongs to entry i of the other. A target
// with a final "/" is a folder and receives the source's file name: "/x/a.txt" to "/y/" gives
// "/y/a.txt". Any other target is taken as the full file name.
void TCopyPairs::AddCopy(const std::u16string& source, const std::u16string& target) {
    sources.push_back(source);
    targets.push_back(!target.empty() && target.back() == u'/' ? target + FileNameOf(source) : target);
}

// Lists the tree now, on the calling thread, so files that appear later are not copied. Empty
// folders keep their final "/" in both lists, and a source folder that does not exist adds
// nothing.
void TCopyPairs::AddTreeCopy(const std::u16string& sourceFolder, const std::u16string& targetFolder) {
    const std::u16string from = WithFinalSlash(sourceFolder), to = WithFinalSlash(targetFolder);
    std::vector<std::u16string> entries;
    CollectTree(from, u"", entries);
    for (const std::u16string& relative : entries) {
        sources.push_back(from + relative);
        targets.push_back(to + relative);
    }
}

namespace {

// An installation on the computer has the layout of "cmake --install" under its folder: the
// program in "bin", its data in "share/quillora", where the program finds it again.
std::u16string InstalledProgram(const std::u16string& installFolder) {
    return WithFinalSlash(installFolder) + u"bin/" + kProgramFileName;
}

std::u16string InstalledData(const std::u16string& installFolder) {
    return WithFinalSlash(installFolder) + u"share/" + kDesktopFolderName + u"/";
}

std::u16string InstalledHyphenation(const std::u16string& installFolder) {
    return InstalledData(installFolder) + kHyphenationFileName;
}

}  // namespace

// Builds the flat layout of a portable copy, with program, data and user files under one folder.
// `folders.install` must end in "/": the tree names are appended to it directly, and AddCopy would
// otherwise take it for a file name. Sources that turn out to be missing are passed over by the
// worker.
TCopyPairs RemovableDrivePairs(const TInstallFolders& folders, const std::u16string& settingsFile) {
    TCopyPairs pairs;
    // An installed copy keeps its data apart from the program; the portable copy has one folder.
    const std::u16string data = folders.data.empty() ? folders.program : WithFinalSlash(folders.data);
    pairs.AddCopy(folders.program + kProgramFileName, folders.install);
    for (const char16_t* name : {kHyphenationFileName, kLicenseFileName})
        pairs.AddCopy(data + name, folders.install);
    for (const char16_t* tree : kProgramDataTrees)
        pairs.AddTreeCopy(data + tree + u"/", folders.install + tree + u"/");
    // User files come after the program's data, so where both have the same relative name the
    // user's file is copied later and wins.
    pairs.AddTreeCopy(folders.userFiles, folders.install);
    pairs.AddCopy(folders.userData + kSysDataFileName, folders.install);
    // Comes last so that the settings just saved replace a settings file of the same name which
    // the user files may have brought along.
    pairs.AddCopy(settingsFile, folders.install + kSettingsFileName);
    return pairs;
}

// The reverse of RemovableDrivePairs: the single portable folder is split into program, program
// data, user files and user data. Whatever in it is not recognised as the program's own counts as
// the user's and goes to `pcUserFiles`.
TCopyPairs ComputerPairs(const TInstallFolders& folders, const std::u16string& pcUserFiles,
                         const std::u16string& pcUserData) {
    TCopyPairs pairs;
    std::error_code error;
    std::vector<std::pair<std::u16string, bool>> entries;
    // If the folder cannot be listed, the loop ends quietly and the three fixed pairs at the end
    // are still added.
    for (fs::directory_iterator it(Native(folders.program), error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        entries.emplace_back(Utf8ToWide(it->path().filename().string()), fs::is_directory(it->symlink_status(statusError)));
    }
    // Sorted by name, for the same copy order on each run whatever order the file system gives.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, folder] : entries) {
        if (folder) {
            // A folder named exactly like one of the program's data trees goes below the install
            // folder's "share"; another folder, even one differing just in case, goes with the
            // user's files.
            bool data = false;
            for (const char16_t* tree : kProgramDataTrees)
                data = data || name == tree;
            pairs.AddTreeCopy(folders.program + name + u"/",
                              (data ? InstalledData(folders.install) : WithFinalSlash(pcUserFiles)) + name + u"/");
            continue;
        }
        // The program's own files must not land among the user's. Program, hyphenation and system
        // data get their proper places below; the settings file is left out because Finish saves
        // the settings anew for the computer.
        bool own = false;
        for (const char16_t* skipped : {kProgramFileName, kSettingsFileName, kSysDataFileName, kHyphenationFileName,
                                        kLicenseFileName})
            own = own || EqualsIgnoringCase(name, skipped);
        // The extension is taken from the last dot and compared without regard to case:
        // "draft.TMP" is left out, "notes.tmp.txt" is copied, and a file named "tmp" without a dot
        // is copied too.
        const std::size_t dot = name.find_last_of(u'.');
        if (own || (dot != std::u16string::npos && EqualsIgnoringCase(name.substr(dot), u".tmp")))
            continue;
        pairs.AddCopy(folders.program + name, WithFinalSlash(pcUserFiles));
    }
    pairs.AddCopy(folders.program + kProgramFileName, InstalledProgram(folders.install));
    pairs.AddCopy(folders.program + kHyphenationFileName, InstalledHyphenation(folders.install));
    pairs.AddCopy(folders.program + kSysDataFileName, WithFinalSlash(pcUserData));
    return pairs;
}

// Kind 3 gives the computer's user data folder, any other value its user files folder. Both are
// worked out from the computer's own special folders, since the running portable copy's settings
// would point to the removable drive. The result ends in "/".
std::u16string PcFolder(int kind) {
    // As GetProgramFolder(kUserDataFolder) names it on this computer.
    std::u16string data = SpecialFolderPath(CSIDL_APPDATA);
    const char16_t* name = kDesktopFolderName;
    // Without an application data folder, the personal folder serves instead, and the sub-folder
    // takes the other name.
    if (data.empty()) {
        data = SpecialFolderPath(CSIDL_PERSONAL);
        name = kProgramFolderName;
    }
    data = WithFinalSlash(data) + name + u"/";
    if (kind == 3)
        return data;
    // The user files folder may have been moved by an earlier installation, which records it in
    // the system data file. The record counts only while that folder exists; otherwise the default
    // place under the personal folder is used.
    TSysData sysData(data + kSysDataFileName);
    sysData.Load();
    const std::u16string recorded = Utf8ToWide(sysData.GetValue(kSysDataUserFilesFolder));
    if (!recorded.empty() && FolderExists(recorded))
        return WithFinalSlash(recorded);
    return WithFinalSlash(SpecialFolderPath(CSIDL_PERSONAL)) + kProgramFolderName + u"/";
}

// Turns what was typed or picked into a full folder path without a final slash, on a drive of the
// wanted kind. The checks build on one another: the path is made absolute first, then moved to the
// right drive, and only then compared with the drive's root and the programs folder.
std::u16string NormalizeInstallTarget(const std::u16string& text, const TTargetRules& rules) {
    std::u16string path = text;
    const auto notSpace = [](char16_t c) { return c != u' ' && c != u'\t'; };
    path.erase(path.begin(), std::find_if(path.begin(), path.end(), notSpace));
    path.erase(std::find_if(path.rbegin(), path.rend(), notSpace).base(), path.end());
    // Relative text is placed under the chosen drive. Empty text thus becomes the drive itself,
    // which the root test below then extends by the program's folder name.
    if (path.empty() || path[0] != u'/')
        path = WithFinalSlash(rules.chosenDrive) + path;
    // A path on the wrong kind of drive keeps its folders but changes drive. With "/media/stick"
    // chosen and "/" as the drive of "/home/u/Q", the result is "/media/stick/home/u/Q". A rule
    // set without `isRemovable` or `driveOf` skips this step.
    if (rules.isRemovable && rules.driveOf && rules.isRemovable(path) != rules.toRemovable) {
        const std::u16string drive = rules.driveOf(path);
        path = WithFinalSlash(rules.chosenDrive) + (path.rfind(drive, 0) == 0 ? path.substr(drive.size()) : std::u16string());
    }
    path = WithoutFinalSlash(path);
    // Installing straight into a drive's root or the shared programs folder would mix the program
    // with other files, so both get a sub-folder. A deeper path is left as it is.
    const std::u16string root = rules.driveOf ? WithoutFinalSlash(rules.driveOf(path)) : std::u16string(u"/");
    if (path == root)
        path = WithFinalSlash(path) + kProgramFolderName;
    else if (!rules.programsFolder.empty() && EqualsIgnoringCase(path, WithoutFinalSlash(rules.programsFolder)))
        path += u"/quillora";
    return path;
}

// Copies beside the target and then renames over it. When the copy fails midway, a file already at
// the target keeps its old content, and the caller can try again: a leftover temporary file is
// overwritten.
bool CopyFileReplacing(const std::u16string& source, const std::u16string& target) {
    const fs::path to = Native(target);
    const fs::path temporary = Native(target + u".~new");
    std::error_code error;
    fs::copy_file(Native(source), temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temporary, to, error);
    // The clean-up has its own error variable; a temporary file that was never created is no
    // further problem, and the result is false either way.
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// --- the worker ------------------------------------------------------------------------------------

TInstallThread::TInstallThread(const TCopyPairs& pairs, TInstallThreadStatus& status) : pairs_(pairs), status_(status) {}

// The worker uses this object through the captured `this`, so it must have ended before the
// members go. Destroying a std::thread that is still joinable would also terminate the program. To
// end early, set the state to Failed first; otherwise this waits for the rest of the copying.
TInstallThread::~TInstallThread() { Wait(); }

// The state is set before the thread exists. Set afterwards, it could overwrite the Done of a
// worker that had already finished, and the form would wait for ever.
void TInstallThread::Start() {
    status_.State = InstallState::Copying;
    thread_ = std::thread([this] { Run(); });
}

// May be called again: after the join the thread is no longer joinable and the call does nothing.
void TInstallThread::Wait() {
    if (thread_.joinable())
        thread_.join();
}

// Called on the worker thread, which waits here until the main thread has answered through
// AnswerInstallQuestion. The main thread must therefore keep handling its timer and must not join
// the worker while a question is open.
int TInstallThread::AskFromInstall(const std::u16string& message, std::uint8_t kind, std::uint16_t buttons) {
    return AskFromWorker(status_, message, kind, buttons);
}

// The worker's whole job: takes the pairs in order and ends with the state Done, or leaves early
// with Failed. Files already copied stay in place after an abort.
void TInstallThread::Run() {
    // The shorter list sets the limit, so that an unpaired entry is not read past the end of the
    // other list.
    const std::size_t count = std::min(pairs_.sources.size(), pairs_.targets.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& source = pairs_.sources[i];
        const std::u16string& target = pairs_.targets[i];
        // A final "/" means an empty folder from AddTreeCopy: there is nothing to copy, only the
        // path to create.
        if (!target.empty() && target.back() == u'/') {
            CreateFolderPath(target);
        } else {
            CreateFolderPath(target.substr(0, target.find_last_of(u'/') + 1));
            std::error_code error;
            // A source that does not exist is skipped without a question, as optional files may be
            // absent. Otherwise the loop repeats until the copy succeeds or the user aborts or
            // ignores; Retry simply falls through to the next round.
            while (fs::exists(Native(source), error) && !CopyFileReplacing(source, target)) {
                const std::u16string text = u"Error writing file \"" + target + u"\".";
                const int answer = AskFromInstall(text, 1, kAbortRetryIgnore);
                if (answer == IDABORT) {
                    status_.State = InstallState::Failed;
                    return;
                }
                if (answer == IDIGNORE)
                    break;
            }
        }
        // Folders, missing sources and ignored failures count too, so the bar keeps pace with the
        // list and not with the bytes written.
        status_.Copied += 1;
        // The one point between files where a pause or a stop takes effect: a file being copied is
        // finished first, and a large one can delay the reaction.
        if (WaitWhilePaused(status_) == InstallState::Failed)
            return;
    }
    status_.State = InstallState::Done;
}

// The main thread's counterpart to AskFromInstall: `ask` shows the question, and its result is
// what the worker receives as the answer.
bool AnswerInstallQuestion(TInstallThreadStatus& status,
                           const std::function<int(const std::u16string& message, int kind, int buttons)>& ask) {
    return AnswerWorkerQuestion(status, ask);
}

// --- finishing -------------------------------------------------------------------------------------

std::string LauncherEntryText(const std::string& programPath) {
    std::string entry = DesktopEntryText(programPath);
    const std::string uninstall = "Uninstall;";
    // The action must be named in the entry's Actions key as well as have its own group, or
    // desktops do not offer it. An existing line is extended at its end: "Actions=New;" becomes
    // "Actions=New;Uninstall;".
    const std::size_t actions = entry.find("\nActions=");
    if (actions == std::string::npos) {
        // A new Actions key has to stand before the next "[" line, since keys after it would
        // belong to that other group. The + 1 steps over the line break, so the key starts a line
        // of its own.
        const std::size_t group = entry.find("\n[", 1);
        entry.insert(group == std::string::npos ? entry.size() : group + 1, "Actions=" + uninstall + "\n");
    } else {
        const std::size_t end = entry.find('\n', actions + 1);
        entry.insert(end == std::string::npos ? entry.size() : end, uninstall);
    }
    // The new group's header must begin on its own line, whatever the entry ended with.
    if (!entry.empty() && entry.back() != '\n')
        entry += '\n';
    entry += "\n[Desktop Action Uninstall]\nName=Uninstall Quillora\nExec=" + InstallToExecArgument(programPath) + " -ui\n";
    return entry;
}

// Writes the same launcher to the menu and the desktop and then records the installation in the
// log. An empty folder name skips that place. False means a launcher could not be written; the
// other one and the log are still attempted.
bool WriteComputerLaunchers(const std::u16string& installFolder, const std::u16string& menuFolder,
                            const std::u16string& desktopFolder, const std::vector<std::u16string>& installedFiles) {
    const std::string entry = LauncherEntryText(WideToUtf8(InstalledProgram(installFolder)));
    bool written = true;
    std::vector<std::u16string> made;
    for (const std::u16string& folder : {menuFolder, desktopFolder}) {
        if (folder.empty())
            continue;
        CreateFolderPath(folder);
        const std::u16string path = WithFinalSlash(folder) + kLauncherFileName;
        if (WriteTextReplacing(path, entry)) {
            std::error_code error;
            // Many desktops start a launcher lying on the desktop only if it is marked executable.
            // A failure here is ignored, as the menu entry works without it.
            fs::permissions(Native(path), fs::perms::owner_exec, fs::perm_options::add, error);
            made.push_back(path);
        } else {
            written = false;
        }
    }
    // Program and hyphenation file are usually in `installedFiles` too; UpdateInstallLog drops the
    // repeated lines.
    made.push_back(InstalledProgram(installFolder));
    made.push_back(InstalledHyphenation(installFolder));
    made.insert(made.end(), installedFiles.begin(), installedFiles.end());
    UpdateInstallLog(installFolder, made);
    return written;
}

// Adds to the log without losing what earlier installations wrote: old lines are read first, new
// ones are appended if not yet present, and the whole file is replaced. Installing twice to the
// same folder therefore does not double the entries.
void UpdateInstallLog(const std::u16string& installFolder, const std::vector<std::u16string>& files) {
    const std::u16string path = WithFinalSlash(installFolder) + kInstallLogName;
    std::vector<std::string> lines;
    {
        std::ifstream in(Native(path));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
    }
    auto add = [&lines](const std::string& line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    };
    const std::u16string root = WithFinalSlash(installFolder);
    // With the root "/opt/q/", the file "/opt/q/share/x/a" gives "Made Dir: /opt/q/share/", "Made
    // Dir: /opt/q/share/x/" and then "File Copy: /opt/q/share/x/a". The search starts behind the
    // root, so the install folder itself gets no line, and launchers outside it get just their
    // "File Copy" line.
    for (const std::u16string& file : files) {
        // The folders the install made on the way to the file, outer ones first.
        if (file.size() > root.size() && file.compare(0, root.size(), root) == 0)
            for (std::size_t slash = file.find(u'/', root.size()); slash != std::u16string::npos;
                 slash = file.find(u'/', slash + 1))
                add("Made Dir: " + WideToUtf8(file.substr(0, slash + 1)));
        add("File Copy: " + WideToUtf8(file));
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    WriteTextReplacing(path, text);  // a log that cannot be written is no reason to fail
}

// The command line with which Finish starts the newly installed copy: the program first, then its
// switches, with the settings file as an element of its own so that spaces in the path do not
// split it.
std::vector<std::string> SettingsTakeOverArguments(const std::u16string& installFolder, const std::u16string& settingsFile) {
    return {WideToUtf8(InstalledProgram(installFolder)), "-lsi", "-sfn", WideToUtf8(settingsFile), "-ssr", "-sd"};
}

// --- the wizard ------------------------------------------------------------------------------------

const TClass TInstallToFormClass{"TInstallToForm", &TStdDlgFormClass, &CreateComponent<TInstallToForm>, {}, {}, {}};

namespace {

constexpr int kInstallHelpTopic = 232000;
// Both timers run on the form's window and are told apart in ControlProc by these numbers, so they
// must differ.
constexpr UINT_PTR kCopyTimer = 1;
constexpr UINT_PTR kDriveTimer = 2;

const char16_t* const kIntroToRemovable =
    u"Installed on a removable drive (memory flash drive, external hard disk, etc), Quillora Word Processor "
    u"becomes portable and will travel with you.\r\r\rOnce created, such a portable copy of Quillora can be run on "
    u"any computer directly from the removable drive. No further install is required. Simply plug the removable "
    u"drive into the host PC, then launch Quillora from the removable drive itself: Quillora will automatically use "
    u"the settings stored on the removable drive. Any change to these settings will automatically be saved back to "
    u"the removable drive. No traces will be left on the host PC.\r\r\rClick \"Next\" to proceed.";
const char16_t* const kIntroToComputer =
    u"This will install a non-portable copy of Quillora Word Processor on the current host computer.\r\rClick "
    u"\"Next\" to proceed.";
const char16_t* const kPromptToRemovable =
    u"Please choose the removable drive and the folder where you want to install Quillora:";
const char16_t* const kPromptToComputer =
    u"Please choose the fixed drive and the folder where you want to install Quillora:";
const char16_t* const kNoteToRemovable =
    u"All the settings and files of your standard copy of Quillora will automatically be transferred to that "
    u"removable drive.\rIn effect, a portable clone of your current Quillora copy will be created on the removable "
    u"drive.\r\rNote that Quillora files already present on the removable drive (if any) will be overwritten with "
    u"the corresponding Quillora files from your PC.";
const char16_t* const kNoteToComputer =
    u"All the settings and files of your portable copy of Quillora will automatically be transferred to your PC. "
    u"In effect, a non-portable clone of your portable Quillora copy will be created on your PC.\r\rNote that "
    u"Quillora files already present on your PC (if any) will be overwritten with the corresponding Quillora files "
    u"from the removable drive.";

// Runs before the form is created, so that the classes of its controls are known when its resource
// is read.
void RegisterInstallClasses() {
    RegisterStdControls();
    RegisterComControls();
    RegisterPanelClasses();
    RegisterDriveChoosers();
    RegisterClass(TInstallToFormClass);
}

}  // namespace

TInstallToForm::TInstallToForm(TComponent* owner) : TStdDlgForm(owner) {}

// Ends a copy still under way before the form's members are destroyed, because the worker uses the
// status record held here.
TInstallToForm::~TInstallToForm() {
    if (HasWindow()) {
        KillTimer(Handle(), kCopyTimer);
        KillTimer(Handle(), kDriveTimer);
    }
    // The worker ends before the lists it reads go.
    if (Status.State == InstallState::Copying || Status.State == InstallState::Asking ||
        Status.State == InstallState::Paused)
        Status.State = InstallState::Failed;
    // Joins the worker. The state was set to Failed just before, so it stops after the current
    // file instead of copying the rest.
    worker_.reset();
    // Deleted only after the worker has ended, since this file is one of its sources. Finish
    // empties the name when another process still has to read the file.
    if (!settingsFile_.empty())
        DeleteFileW(settingsFile_.c_str());
}

// Looks up the controls by name and connects them. A control missing from the resource stays null,
// which is why the other methods test before use.
void TInstallToForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    IntroLbl = FindComponentAs<TLabel>(this, "IntroLbl");
    DestLbl = FindComponentAs<TLabel>(this, "DestLbl");
    DestDirCmbBx = FindComponentAs<TDriveComboBox>(this, "DestDirCmbBx");
    DestDirEdt = FindComponentAs<TEdit>(this, "DestDirEdt");
    DestDirLstBx = FindComponentAs<TDirectoryListBox>(this, "DestDirLstBx");
    PSLbl = FindComponentAs<TLabel>(this, "PSLbl");
    ProgressLbl = FindComponentAs<TLabel>(this, "ProgressLbl");
    ProgressBar = FindComponentAs<TProgressBar>(this, "ProgressBar");
    NextBtn = FindComponentAs<TButton>(this, "NextBtn");
    Img = FindComponentAs<TImage>(this, "Img");
    if (DestDirCmbBx && DestDirLstBx)
        DestDirCmbBx->SetDirList(DestDirLstBx);
    // Picking a folder copies it to the edit field and then corrects it there, so the field shows
    // the path that will really be used.
    if (DestDirLstBx)
        DestDirLstBx->OnChange = [this](TObject*) {
            if (DestDirEdt)
                DestDirEdt->SetTextW(DestDirLstBx->Directory);
            NormalizeTarget();
        };
    if (DestDirCmbBx)
        DestDirCmbBx->OnDriveChange = [this](TObject*) { NormalizeTarget(); };
    if (NextBtn)
        NextBtn->OnClick = [this](TObject*) { NextBtnClick(); };
    // The Next button stands where Install will be; Install waits hidden.
    if (TDlgButton* install = ButtonRow->Button(dbOk)) {
        install->SetTextW(u"Install");
        install->SetVisible(false);
        install->SetDefault(false);
        if (NextBtn)
            NextBtn->SetBounds(install->Left(), install->Top(), install->Width(), install->Height());
    }
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    Status.State = InstallState::Idle;
    Status.Copied = 0;
}

// Needs ToRemovable to be set already, as the title, the introduction and the order of the
// pictures depend on it.
void TInstallToForm::SetDirection() {
    SetHelpTopic(kInstallHelpTopic);
    Caption = ToRemovable ? u"Install to Removable Drive" : u"Install to PC";
    if (IntroLbl)
        IntroLbl->SetTextW(ToRemovable ? kIntroToRemovable : kIntroToComputer);
    PaintPictures();
}

// The source at the top, the arrow in the middle and the target at the bottom, on white.
void TInstallToForm::PaintPictures() {
    if (!Img)
        return;
    const int width = Img->Width(), height = Img->Height();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(width, height);
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(RECT{0, 0, width, height});
    const char* names[3] = {ToRemovable ? "PC" : "FLASHDRIVE", "DOWNARROW", ToRemovable ? "FLASHDRIVE" : "PC"};
    for (int i = 0; i < 3; ++i) {
        TPNGImage picture;
        SIZE design{};
        // A picture that cannot be loaded leaves its third white; the others are still drawn.
        try {
            design = LoadPngResourceForUi(names[i], &picture);
        } catch (...) {
            continue;
        }
        const int w = ScaleForUi(design.cx), h = ScaleForUi(design.cy);
        // Each picture is centred in its third, and the outer two are moved 10 pixels towards the
        // arrow. With a height of 300 and pictures 64 high, the tops are 18 + 10 = 28, 118 and 218
        // - 10 = 208.
        const int third = height / 3;
        int top = third * i + (third - h) / 2;
        if (i == 0)
            top += 10;
        else if (i == 2)
            top -= 10;
        canvas->StretchDraw(RECT{(width - w) / 2, top, (width - w) / 2 + w, top + h}, &picture);
    }
    Img->Picture()->SetGraphic(bitmap.get());
}

// Switches from the introduction to the drive page. The drive filter is set before the list is
// built, and the list is built before UpdateDrivePage looks whether it is empty.
void TInstallToForm::NextBtnClick() {
    if (IntroLbl)
        IntroLbl->SetVisible(false);
    if (DestDirCmbBx)
        DestDirCmbBx->DriveFilter = ToRemovable ? 2 : 1;
    if (PSLbl)
        PSLbl->SetTextW(ToRemovable ? kNoteToRemovable : kNoteToComputer);
    if (DestDirCmbBx)
        DestDirCmbBx->BuildDriveList();
    UpdateDrivePage();
    if (DestLbl)
        DestLbl->SetVisible(true);
    if (NextBtn) {
        NextBtn->SetVisible(false);
        NextBtn->SetDefault(false);
    }
    if (TDlgButton* install = ButtonRow->Button(dbOk)) {
        install->SetVisible(true);
        install->SetDefault(true);
    }
    // Removable drives can come and go while the page is open, so they are looked for once a
    // second; fixed drives are not watched.
    if (ToRemovable && HasWindow())
        SetTimer(Handle(), kDriveTimer, 1000, nullptr);
    Invalidate();  // the introduction's place is painted again
}

// Brings the page in line with the drive list and may be called again after each change. Without a
// removable drive it shows a request to connect one and locks Install; with one it restores the
// prompt, the controls and the button.
void TInstallToForm::UpdateDrivePage() {
    TDlgButton* install = ButtonRow->Button(dbOk);
    const bool none = !DestDirCmbBx || DestDirCmbBx->Drives.empty();
    if (ToRemovable && none) {
        if (DestLbl) {
            DestLbl->SetTextW(u"\r\rPlease connect a removable drive to your computer.");
            DestLbl->Font.SetStyle(fsBold);
        }
        for (TControl* control : std::initializer_list<TControl*>{DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl})
            if (control)
                control->SetVisible(false);
        if (install)
            install->SetEnabled(false);
        return;
    }
    // Acts only while no drive is selected, so a choice the user made is kept. To the computer,
    // the drive that holds the user's programs folder is preferred.
    if (DestDirCmbBx && !none && DestDirCmbBx->GetItemIndex() < 0) {
        if (ToRemovable)
            DestDirCmbBx->SetDrive(DestDirCmbBx->Drives.front().root);
        else
            DestDirCmbBx->SetDrive(DestDirCmbBx->DriveOf(UserProgramsFolder()));
    }
    if (DestLbl) {
        DestLbl->SetTextW(ToRemovable ? kPromptToRemovable : kPromptToComputer);
        DestLbl->Font.SetStyle(0);
    }
    for (TControl* control : std::initializer_list<TControl*>{DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl})
        if (control)
            control->SetVisible(true);
    if (install)
        install->SetEnabled(true);
}

// Gathers the rules from the form and writes the corrected path back into the edit field. It runs
// after each choice of drive or folder and once more in OkAccepted, because typed text triggers no
// correction by itself.
void TInstallToForm::NormalizeTarget() {
    if (!DestDirEdt || !DestDirCmbBx)
        return;
    TTargetRules rules;
    rules.chosenDrive = DestDirCmbBx->Drive.empty() ? std::u16string(u"/") : DestDirCmbBx->Drive;
    rules.toRemovable = ToRemovable;
    rules.programsFolder = UserProgramsFolder();
    TDriveComboBox* combo = DestDirCmbBx;
    rules.driveOf = [combo](const std::u16string& path) { return combo->DriveOf(path); };
    rules.isRemovable = [](const std::u16string& path) { return IsRemovableDrive(path); };
    DestDirEdt->SetTextW(NormalizeInstallTarget(DestDirEdt->GetTextW(), rules));
}

// Compares the current drive mask with that of the list and does nothing while they agree, so the
// list is not rebuilt under the user's hands every second.
void TInstallToForm::DriveWatch() {
    if (!ToRemovable || !DestDirCmbBx || CurrentDriveMask() == DestDirCmbBx->DriveMask)
        return;
    // A copy, not a reference: BuildDriveList refills the same list, and the old drives are needed
    // to find the new one.
    const std::vector<TChooserDrive> before = DestDirCmbBx->Drives;
    const std::u16string remembered = DestDirCmbBx->Drive;
    DestDirCmbBx->BuildDriveList();
    const std::vector<TChooserDrive>& after = DestDirCmbBx->Drives;
    const TChooserDrive* added = nullptr;
    // A drive just plugged in is selected at once. If several appeared together, the one with the
    // smallest root wins: of "/media/b" and "/media/a" it is "/media/a".
    for (const TChooserDrive& drive : after)
        if (std::none_of(before.begin(), before.end(), [&](const TChooserDrive& old) { return old.root == drive.root; }) &&
            (!added || drive.root < added->root))
            added = &drive;
    if (added) {
        DestDirCmbBx->SetDrive(added->root);
    } else if (!DestDirCmbBx->FindDrive(remembered)) {
        // The selected drive is gone. Clearing the selection lets UpdateDrivePage choose the first
        // remaining drive or ask for one.
        DestDirCmbBx->Drive.clear();
        DestDirCmbBx->SetItemIndex(-1);
    }
    UpdateDrivePage();
}

// Starts the copying and returns false even on success, since the dialog must stay open until
// CopyWatch sees the end. The state test keeps a second confirmation from starting another worker.
bool TInstallToForm::OkAccepted() {
    if (Status.State != InstallState::Idle)
        return false;
    // The drive watch must stop first: it could otherwise change the target or show the page's
    // controls again during the copying.
    if (HasWindow())
        KillTimer(Handle(), kDriveTimer);
    NormalizeTarget();
    const std::u16string folder = DestDirEdt ? DestDirEdt->GetTextW() : std::u16string();
    CreateFolderPath(folder);
    // On failure the state is still Idle and the drive watch is started again, so the user can
    // correct the folder and repeat.
    if (folder.empty() || !FolderExists(folder)) {
        ShowErrorMessageFmt("Cannot create folder \"%s\".", folder);
        if (ToRemovable && HasWindow())
            SetTimer(Handle(), kDriveTimer, 1000, nullptr);
        return false;
    }
    for (TControl* control :
         std::initializer_list<TControl*>{DestLbl, DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl})
        if (control)
            control->SetVisible(false);
    if (ProgressLbl)
        ProgressLbl->SetVisible(true);
    if (ProgressBar)
        ProgressBar->SetVisible(true);
    if (TDlgButton* install = ButtonRow->Button(dbOk))
        install->SetEnabled(false);
    // Listing the trees below happens on this thread and can take a while, so the changed page is
    // painted beforehand.
    Repaint();
    InstallFolder = WithFinalSlash(folder);
    TInstallFolders folders{ProgramFolder(), GetProgramFolder(kUserFilesFolder), GetProgramFolder(kUserDataFolder),
                            InstallFolder, ProgramDataFolder()};
    if (ToRemovable) {
        // The current settings are saved to a temporary file that the worker copies as its last
        // pair. The name is kept in the form, whose destructor deletes the file.
        settingsFile_ = MakeTempFileName(u".ini");
        GetOptionsHolder().SaveToIni(Options(), settingsFile_);
        Pairs = RemovableDrivePairs(folders, settingsFile_);
    } else {
        Pairs = ComputerPairs(folders, PcFolder(4), PcFolder(3));
    }
    // The range is the number of pairs plus a tenth, rounded: 7 pairs give 820 / 100 = 8, and 10
    // give 11. The bar thus stays short of its end until CopyWatch sees Done and fills it.
    if (ProgressBar)
        ProgressBar->SetRange(0, static_cast<int>((Pairs.sources.size() * 110 + 50) / 100));
    worker_ = std::make_unique<TInstallThread>(Pairs, Status);
    worker_->Start();
    if (HasWindow())
        SetTimer(Handle(), kCopyTimer, 50, nullptr);
    return false;  // the copy watch closes the dialog
}

// The form's side of the status record, called by the timer about every 50 ms. A paused copy
// changes nothing here; FormCloseQuery is then asking its own question.
void TInstallToForm::CopyWatch() {
    switch (Status.State.load()) {
    case InstallState::Copying:
        if (ProgressBar)
            ProgressBar->SetPosition(static_cast<int>(Status.Copied.load()));
        break;
    case InstallState::Done:
        // The timer stops before Finish shows a message: the message box handles timer messages
        // too, and another tick would find Done again and finish a second time.
        KillTimer(Handle(), kCopyTimer);
        if (ProgressBar)
            ProgressBar->SetPosition(ProgressBar->Max());
        worker_.reset();
        Finish();
        ModalResult = mrOk;
        break;
    case InstallState::Failed:
        KillTimer(Handle(), kCopyTimer);
        worker_.reset();
        ModalResult = mrCancel;
        break;
    case InstallState::Asking:
        // The box is shown on this thread, and the button pressed becomes `answer` in
        // TInstallThread::Run, which continues, repeats or aborts accordingly.
        AnswerInstallQuestion(Status, [](const std::u16string& message, int kind, int buttons) {
            return ShowMessageBox(WideToUtf8(message), static_cast<std::uint8_t>(kind), static_cast<std::uint16_t>(buttons));
        });
        break;
    default:
        break;
    }
}

// Runs once the worker is gone, so Pairs can be read freely. A portable copy needs nothing but the
// message and its folder opened; an installation on the computer also needs associations,
// launchers, the log and its settings.
void TInstallToForm::Finish() {
    if (ToRemovable) {
        const std::u16string drive = DestDirCmbBx ? DestDirCmbBx->DriveOf(InstallFolder) : InstallFolder;
        ShowInfoMessage("A portable copy of your Quillora has been successfully installed to drive \"" +
                        WideToUtf8(RemoveTrailingBackslash(drive)) + "\".\r\rTo launch it, run the following executable file:\r\r" +
                        WideToUtf8(InstallFolder + kProgramFileName));
        ShellExecuteW(nullptr, u"open", InstallFolder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    // Every file copied under the install folder goes into the log, so that the uninstaller
    // removes the data folders too; the MIME package and the icons go where the desktop looks.
    std::vector<std::u16string> installed;
    // Targets outside the install folder are the user's own files and stay out of the log. A
    // target that passes the prefix test is not empty, so back() is defined.
    for (const std::u16string& target : Pairs.targets)
        if (target.compare(0, InstallFolder.size(), InstallFolder) == 0 && target.back() != u'/')
            installed.push_back(target);
    RegisterFileAssociationsIn(DataHome(), WideToUtf8(InstalledProgram(InstallFolder)));
    WriteComputerLaunchers(InstallFolder, SpecialFolderPath(CSIDL_PROGRAMS), SpecialFolderPath(CSIDL_DESKTOPDIRECTORY),
                           installed);
    // The computer's copy gets full paths, never the drive-relative form of a portable copy.
    settingsFile_ = MakeTempFileName(u".ini");
    // The suspension is a program-wide switch around this one save and must be lifted right after
    // it, or the running portable copy would go on storing full paths.
    SuspendPortablePathForm(true);
    GetOptionsHolder().SaveToIni(Options(), settingsFile_);
    SuspendPortablePathForm(false);
    platform::SpawnDetached(SettingsTakeOverArguments(InstallFolder, settingsFile_), WideToUtf8(InstallFolder));
    settingsFile_.clear();  // the new copy reads it; the temporary folder's clean-up takes it later
    ShowInfoMessage("A non-portable copy of Quillora has been successfully installed to your PC.\r\rTo launch it, "
                    "double-click the Quillora shortcut on your Desktop.");
}

// Decides whether the dialog may close. The exchange pauses the worker only if it is copying at
// that moment; if it fails, `expected` holds the actual state. Idle goes to the usual cancel
// check, Done and Failed may close, and while a question is open or a pause is on, closing is
// refused.
void TInstallToForm::FormCloseQuery(TObject* sender, bool& canClose) {
    std::uint8_t expected = InstallState::Copying;
    if (!Status.State.compare_exchange_strong(expected, InstallState::Paused)) {
        if (expected == InstallState::Idle)
            CancelCheck(sender, canClose);
        else
            canClose = expected == InstallState::Done || expected == InstallState::Failed;
        return;
    }
    // Once the user has agreed to abort, MayClose stays set and a further close request does not
    // ask again.
    MayClose = MayClose || ShowMessageBox("Are you sure that you want to abort the installation?", 3, 2 | 16) == 3;
    canClose = MayClose;
    // Releases the paused worker in either case: Failed makes it return, Copying lets it go on
    // with the next pair. It must be written before the reset below, which waits for the worker
    // and would hang while the state was still Paused.
    Status.State = MayClose ? InstallState::Failed : InstallState::Copying;
    if (MayClose)
        worker_.reset();
}

// The two timers end here; other messages, and timers with other numbers, go on to the base class.
void TInstallToForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_TIMER) {
        if (message.WParam == kCopyTimer) {
            CopyWatch();
            return;
        }
        if (message.WParam == kDriveTimer) {
            DriveWatch();
            return;
        }
    }
    TStdDlgForm::ControlProc(message);
}

// Gives true only when the copying reached its end. The direction follows from the running copy: a
// portable one installs to the computer, an installed one to a removable drive. It has to be set
// before SetDirection fills in the texts and pictures.
bool RunInstallWizard() {
    RegisterInstallClasses();
    std::unique_ptr<TInstallToForm> dialog(CreateForm<TInstallToForm>(nullptr));
    dialog->ToRemovable = !IsPortableCopy();
    dialog->SetDirection();
    return dialog->RunModal() == mrOk;
}
