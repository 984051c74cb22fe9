// Installing a copy of the program elsewhere: from an installed copy onto a removable drive as a
// portable copy (with the user's settings and files), or from a portable copy onto this
// computer for this user. The lists of (source, target) pairs, the target's normal form, the
// copying worker that relays its questions to the main thread, and the finishing steps; the
// wizard dialog drives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "shell/startup/WorkerStatus.h"

// The program's files by name.
inline constexpr char16_t kProgramFileName[] = u"quillora";
inline constexpr char16_t kHyphenationFileName[] = u"Hyphenation.dat";
inline constexpr char16_t kLicenseFileName[] = u"License.txt";
inline constexpr char16_t kSettingsFileName[] = u"Quillora.ini";
inline constexpr char16_t kInstallLogName[] = u"Install.log";
inline constexpr char16_t kLauncherFileName[] = u"quillora.desktop";

// The copies to make, in order. A target ending with "/" asks for that folder.
struct TCopyPairs {
    std::vector<std::u16string> sources, targets;
    // A target ending with "/" receives the source's file name.
    void AddCopy(const std::u16string& source, const std::u16string& target);
    // Every file of the tree (hidden ones too) and every empty folder, under the same relative
    // paths; links to folders are never followed.
    void AddTreeCopy(const std::u16string& sourceFolder, const std::u16string& targetFolder);
};

// The folders the pair lists are made from; each ends with "/".
struct TInstallFolders {
    std::u16string program;    // the running copy's folder
    std::u16string userFiles;  // its user files folder (a portable copy: the program folder)
    std::u16string userData;   // its per-user data folder (holds "qlr.dat")
    std::u16string install;    // the target folder
    // The running copy's data (the hyphenation data and folder, the spellcheck folder, the
    // licence): "<prefix>/share/quillora/" for an installed copy; empty means the program folder.
    std::u16string data;
};
// The data folders a copy carries beside "Hyphenation.dat", in every layout (the help pages
// included, which the copy opens from there).
inline constexpr const char16_t* kProgramDataTrees[] = {u"hyphenation", u"spellcheck", u"help"};
// To a removable drive: the program, the hyphenation data and the licence, the data folders,
// the user files tree, the per-user data file, then the settings (written to settingsFile) as
// "Quillora.ini". A portable copy holds everything in its one folder.
TCopyPairs RemovableDrivePairs(const TInstallFolders& folders, const std::u16string& settingsFile);
// To the computer: every entry of the program folder except the program's own files, the
// settings, the data file and ".tmp" files into the computer's user files folder (folders as
// trees), then the program into "bin" and the hyphenation data and the data folders into
// "share/quillora" of the install folder (the layout of "cmake --install"), and the data file
// into the computer's per-user data folder.
TCopyPairs ComputerPairs(const TInstallFolders& folders, const std::u16string& pcUserFiles,
                         const std::u16string& pcUserData);

// The computer's folders for a portable copy installing itself there: 3 the per-user data
// folder, 4 the user files folder ("qlr.dat" of that data folder names it when it exists, else
// the documents folder + "Quillora"); each ends with "/".
std::u16string PcFolder(int kind);

// The typed target in its normal form: trimmed; a relative path goes onto the chosen drive; a
// path on a drive of the wrong kind moves to the chosen drive; a drive root gets "Quillora"
// and the per-user programs folder "quillora" appended. No final "/".
struct TTargetRules {
    std::u16string chosenDrive;  // the drive combo's root, with a final "/"
    bool toRemovable = true;
    std::u16string programsFolder;  // "~/.local/opt", without a final "/"
    std::function<std::u16string(const std::u16string& path)> driveOf;  // a root with a final "/"
    std::function<bool(const std::u16string& path)> isRemovable;
};
std::u16string NormalizeInstallTarget(const std::u16string& text, const TTargetRules& rules);

// The status the worker and the main thread share (the states of TWorkerStatus, 1 meaning
// copying), with the number of pairs copied so far.
struct TInstallThreadStatus : TWorkerStatus {
    std::atomic<std::uint32_t> Copied{0};
};
// The buttons of the copy error: Abort, Retry and Ignore (answers 3, 4 and 5).
inline constexpr std::uint16_t kAbortRetryIgnore = 16 | 32 | 64;
namespace InstallState {
enum : std::uint8_t {
    Idle = WorkerState::Idle,
    Copying = WorkerState::Running,
    Paused = WorkerState::Paused,
    Done = WorkerState::Done,
    Failed = WorkerState::Failed,
    Asking = WorkerState::Asking,
    Answered = WorkerState::Answered
};
}  // namespace InstallState

// The copying worker: the pairs in order; a failed copy asks "Error writing file "%s"." with
// Abort, Retry and Ignore through the status record and waits for the answer.
class TInstallThread {
public:
    TInstallThread(const TCopyPairs& pairs, TInstallThreadStatus& status);
    ~TInstallThread();  // waits for the worker
    void Start();
    void Wait();
    // The worker's question: waits until the main thread has answered (State 6).
    int AskFromInstall(const std::u16string& message, std::uint8_t kind, std::uint16_t buttons);

private:
    void Run();
    const TCopyPairs& pairs_;
    TInstallThreadStatus& status_;
    std::thread thread_;
};

// The main thread's side: when the worker asks (State 5), shows the question through `ask` and
// hands back the answer; true when it did.
bool AnswerInstallQuestion(TInstallThreadStatus& status,
                           const std::function<int(const std::u16string& message, int kind, int buttons)>& ask);

// Copies one file over its target through a new file beside it put in place when complete.
bool CopyFileReplacing(const std::u16string& source, const std::u16string& target);

// The finishing steps of an install to the computer: the launcher (the desktop entry "cmake
// --install" writes, with an "Uninstall" action added) in the applications menu and on the
// desktop, and "Install.log" listing the files the uninstaller removes (the launchers, the
// program, the hyphenation data and `installedFiles`), each line once. False when a launcher
// could not be written.
bool WriteComputerLaunchers(const std::u16string& installFolder, const std::u16string& menuFolder,
                            const std::u16string& desktopFolder, const std::vector<std::u16string>& installedFiles = {});
// Adds "File Copy: " lines for the files and "Made Dir: " lines for every folder between the
// install folder and them (outer ones first, so that the uninstaller, going backwards, removes
// inner ones first).
void UpdateInstallLog(const std::u16string& installFolder, const std::vector<std::u16string>& files);
// The launcher's text for the program at `programPath`.
std::string LauncherEntryText(const std::string& programPath);
// The new copy's one start that takes over the settings.
std::vector<std::string> SettingsTakeOverArguments(const std::u16string& installFolder, const std::u16string& settingsFile);

class TButton;
class TEdit;
class TImage;
class TLabel;
class TProgressBar;
class TDriveComboBox;
class TDirectoryListBox;

extern const TClass TInstallToFormClass;

// The wizard: introduction, destination (drive, folder, note; the drive watch runs while the
// target is removable), copying with progress (closing asks first), then finished or failed.
class TInstallToForm : public TStdDlgForm {
public:
    explicit TInstallToForm(TComponent* owner);
    ~TInstallToForm() override;
    const TClass* ClassType() const override { return &TInstallToFormClass; }

    bool ToRemovable = true;  // the direction: from an installed copy onto a removable drive
    TLabel* IntroLbl = nullptr;
    TLabel* DestLbl = nullptr;
    TDriveComboBox* DestDirCmbBx = nullptr;
    TEdit* DestDirEdt = nullptr;
    TDirectoryListBox* DestDirLstBx = nullptr;
    TLabel* PSLbl = nullptr;
    TLabel* ProgressLbl = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TButton* NextBtn = nullptr;
    TImage* Img = nullptr;

    std::u16string InstallFolder;  // with a final "/"
    bool MayClose = false;
    TInstallThreadStatus Status;
    TCopyPairs Pairs;

    // Caption, introduction and pictures by direction.
    void SetDirection();
    void NextBtnClick();
    void UpdateDrivePage();
    void NormalizeTarget();
    // The drive watch (every second) and the copy watch (every 50 ms).
    void DriveWatch();
    void CopyWatch();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
    void ControlProc(TMessage& message) override;

private:
    void PaintPictures();
    void Finish();
    void FormCloseQuery(TObject* sender, bool& canClose);
    std::u16string settingsFile_;
    std::unique_ptr<TInstallThread> worker_;
};

// Tools > "Install to Removable Drive" or "Install to PC": the wizard, by direction (a portable
// copy installs to the computer). True when the install finished.
bool RunInstallWizard();
