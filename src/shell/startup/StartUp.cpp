// The run of the program: start-up in its fixed order, the loop, the shut-down and the exit
// steps, and the shared objects.
#include "shell/startup/StartUp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "commands/Toolbars.h"
#include "files/Backup.h"
#include "files/DocSave.h"
#include "files/OpenContext.h"
#include "framework/App.h"
#include "framework/Exceptions.h"
#include "framework/graphics/ServiceBitmap.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "framework/base/Units.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Styles.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Shell.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/HotKeySettingsOwner.h"
#include "shell/Languages.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/TempFiles.h"
#include "platform/Clipboard.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/OptionBits.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/CheckForUpdate.h"
#include "shell/startup/CommandLine.h"
#include "shell/startup/ExitProgram.h"
#include "shell/startup/FileAssociations.h"
#include "shell/startup/HandOver.h"
#include "platform/ServicePorts.h"

bool StartingUp = false;
std::uint8_t StartMode = 0;
bool DriveBeingRemoved = false;
bool DriveRemoved = false;
bool RestartElevatedPending = false;
std::u16string BaseTitle;

namespace {
std::function<void()> optionsAppliedHook;
std::function<void()> sessionEndSaver;
}  // namespace

void SetSessionEndSaver(std::function<void()> saver) { sessionEndSaver = std::move(saver); }
QUILLORA_SERVICE_PORT(SetSessionEndSaver, sessionEndSaver != nullptr);

void SetOptionsAppliedHook(std::function<void()> hook) { optionsAppliedHook = std::move(hook); }
QUILLORA_SERVICE_PORT(SetOptionsAppliedHook, optionsAppliedHook != nullptr);

void OptionsApplied() {
    // Rulers, the status bar and the dialogs show lengths in the unit the options name.
    SetMeasurementUnit(Options().Measurements);
    if (optionsAppliedHook)
        optionsAppliedHook();
}

TProgramSwitches& ProgramSwitches() {
    static TProgramSwitches switches;
    return switches;
}

// ---- shared objects

namespace {

HDC sharedScreenDc = nullptr;
std::unique_ptr<model::TFontManager> sharedFonts;
std::unique_ptr<model::TStyleManager> sharedStyles;
std::unique_ptr<TServiceBitmap> sharedBitmap;
std::unique_ptr<TLayoutManager> sharedLayouts;
model::IFontManagerHost* fontManagerHost = nullptr;

}  // namespace

void SetFontManagerHost(model::IFontManagerHost* host) {
    fontManagerHost = host;
    if (sharedFonts)
        sharedFonts->SetHost(host);
}
QUILLORA_SERVICE_PORT(SetFontManagerHost, fontManagerHost != nullptr);

void CreateSharedObjects() {
    sharedBitmap = std::make_unique<TServiceBitmap>();
    sharedBitmap->AllocateBits();
    ServiceBitmap = sharedBitmap.get();
    sharedScreenDc = CreateCompatibleDC(nullptr);
    model::FontManagerSetup setup;
    setup.screenDc = sharedScreenDc;
    setup.measureDc = sharedScreenDc;
    setup.host = fontManagerHost;
    sharedFonts = std::make_unique<model::TFontManager>(setup);
    model::FontManager = sharedFonts.get();
    model::ColorManager();
    sharedStyles = std::make_unique<model::TStyleManager>(
        sharedFonts->FindOrAddDocFont(u"Arial", model::kUnspecifiedCharset, false));
    model::StyleManager = sharedStyles.get();
    sharedLayouts = std::make_unique<TLayoutManager>(PlatformKeymaps(), &GetLangManager());
    sharedLayouts->Reload();
    LayoutManager = sharedLayouts.get();
}

void FreeSharedObjects() {
    if (ServiceBitmap == sharedBitmap.get())
        ServiceBitmap = nullptr;
    sharedBitmap.reset();
    if (model::StyleManager == sharedStyles.get())
        model::StyleManager = nullptr;
    sharedStyles.reset();
    if (LayoutManager == sharedLayouts.get())
        LayoutManager = nullptr;
    sharedLayouts.reset();
    if (model::FontManager == sharedFonts.get())
        model::FontManager = nullptr;
    sharedFonts.reset();
    if (sharedScreenDc)
        DeleteDC(sharedScreenDc);
    sharedScreenDc = nullptr;
}

// ---- the run

namespace {

// SIGTERM, SIGHUP and SIGINT end the program as the end of the desktop session does (see
// EndRunOnSignal); nothing is done inside a signal handler: a thread waits for them and posts
// the main window a message, which every modal loop dispatches too. A signal before the main
// window exists waits for it. A main thread that does not come to the message within moments
// (a long open) has its reads stopped, and one that is still busy after four seconds in all
// ends with the process, so a signal is always heard within five.
class CloseSignals {
public:
    CloseSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGHUP);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR2);  // wakes the waiter at the end
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        waiter_ = std::thread([this] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set_, &signal) != 0 || signal == SIGUSR2 || stop_)
                    return;
                {
                    std::lock_guard lock(mutex_);
                    pending_ = true;
                    if (window_)
                        PostMessageW(window_, kSessionEndMessage, 0, 0);
                }
                if (WaitForEnd(std::chrono::milliseconds(1500)))
                    return;
                // The main thread is busy (a long open): reads stop at their next step, and the
                // message loop they return to ends the run as above.
                files::RequestReadStop();
                if (WaitForEnd(std::chrono::milliseconds(2500)))
                    return;
                // Still busy: nothing more can be kept without the main thread.
                if (!DriveRemoved)
                    CleanUpTempFiles();
                std::fflush(nullptr);
                _exit(0);
            }
        });
    }
    ~CloseSignals() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ended_.notify_all();
        pthread_kill(waiter_.native_handle(), SIGUSR2);
        waiter_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    void SetWindow(HWND window) {
        std::lock_guard lock(mutex_);
        window_ = window;
        if (window_ && pending_)
            PostMessageW(window_, kSessionEndMessage, 0, 0);
    }

private:
    // True when the run ended (this object went) within the time.
    bool WaitForEnd(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, time, [this] { return stop_.load(); });
    }

    sigset_t set_{}, previous_{};
    std::mutex mutex_;  // guards window_ and pending_
    std::condition_variable ended_;
    HWND window_ = nullptr;
    bool pending_ = false;
    std::atomic<bool> stop_{false};
    std::thread waiter_;
};

void SetProgramLocationFromExecutable() {
    char16_t buffer[4096];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    if (length == 0 || length >= 4096)
        return;
    std::u16string path(buffer, length);
    const std::size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos)
        return;
    const std::u16string folder = path.substr(0, slash + 1);
    if (ProgramFolder().empty())
        SetProgramLocation(folder, IsRemovableDrive(folder));
}

void ShowRunError(const std::u16string& text) {
    if (!DriveRemoved)
        ShowErrorBox(text);
}

void DefaultLoop() {
    while (App && !App->Terminated && App->MainWindowForm)
        App->HandleOneMessage();
}

}  // namespace

void EndRunOnSignal(TMainForm& form) {
    static bool ending = false;
    if (std::exchange(ending, true))
        return;
    // Every modified document is kept as a safe copy, offered back at the next start; its own
    // file stays as the user last saved it. A copy that cannot be written is given up: no
    // question may hold the end.
    if (DocDispatcherExists())
        for (model::TDoc* document : DocDispatcher().Documents())
            if (document->Modified()) {
                try {
                    files::SaveSafeCopy(*document);
                } catch (...) {
                }
            }
    try {
        if (!DriveRemoved && !form.RestartAfterLoadingSettings && !ProgramSwitches().noSettings)
            GetOptionsHolder().SaveAtExit(Options());
    } catch (...) {
    }
    try {
        if (sessionEndSaver && !DriveRemoved)
            sessionEndSaver();
    } catch (...) {
    }
    StopHandOverListener();
    if (!DriveRemoved)
        CleanUpTempFiles();
    // Modal loops, open dialogs and the documents' windows are left as they are: unwinding them
    // would run their questions. The process ends here, as it would at the end of a session.
    std::fflush(nullptr);
    _exit(0);
}

int RunProgram(const std::vector<std::u16string>& arguments, const TProgramRoutines& routines) {
    StartingUp = true;
    SetProgramLocationFromExecutable();
    const TCommandLineState& line = ReadCommandLine(arguments);
    StartMode = line.startMode;
    // A second start hands its documents to the running instance and ends at once; what the
    // instance did not take is opened here.
    std::vector<std::u16string> ownFiles;
    if (HandOverToRunningInstance(line, ownFiles))
        return 0;
    // The byte classes of word separators follow the user's language (a Spanish user's inverted
    // marks separate words); the copy that only hands its files over reads no text.
    BuildCharacterTables();

    std::unique_ptr<TApp> ownApp;
    if (!App)
        ownApp = std::make_unique<TApp>();
    CloseSignals signals;
    // A start-up routine that fails ends the run here: an error shows its message, the silent
    // abort shows nothing; the shut-down steps then undo what the start-up had done.
    bool started = false;
    try {
        if (routines.startUp)
            routines.startUp();
        started = true;
    } catch (const EAbort&) {
    } catch (const Exception& error) {
        ShowFatalMessage(error.Message);
    } catch (const std::exception& error) {
        ShowFatalMessage(error.what());
    }
    if (!started) {
        if (routines.shutDown)
            routines.shutDown();
        return 1;
    }
    if (RunUninstallerSwitch()) {
        if (routines.shutDown)
            routines.shutDown();
        return 0;
    }

    Options().LastRunVer = GetOptionsHolder().ReadSettingsVersion();
    CreateSoundManager();
    CreateClipboardManager();
    // An installation newer than the user's files brings its listed files over once.
    if (!IsPortableCopy())
        RefreshInstalledUserFiles();

    int exitCode = 0;
    TMainForm* form = nullptr;
    bool sharedObjects = false;
    try {
        platform::RegisterRunningInstance();
        // Picture copies of a process that was killed would stay for ever.
        RemoveAbandonedPictureCopies(GetTempFolder());
        LoadAndRegisterHotKeySettings();
        App->Title = kProgramTitle;
        SetWindowTextW(App->Handle, App->Title.c_str());
        PlayEventSound(200);
        CreateSharedObjects();
        sharedObjects = true;
        form = new TMainForm();
        App->MainWindowForm = form;
        form->BuildMenus();
        StartHandOverListener(form->Handle());
        InstallClipboardManager(form->Handle());
        form->InstallClipboardCollector();
        CreateDocDispatcher();
        DocDispatcher().SetHost(form);
        form->SetCommandLine(StartMode, ownFiles);

        GetOptionsHolder().LoadAll(Options());
        OptionsApplied();
        // From here a close signal may save the settings: they are the user's own.
        signals.SetWindow(form->Handle());
        const commands::TToolbarSettings& bars = commands::GetToolbarManager().ActiveSettings();
        commands::LoadToolbarImages(bars.CompactSpacing, bars.ButtonSize);
        form->BuildCommandBars();
        BaseTitle = form->Caption;
        form->BaseTitle = BaseTitle;

        if (IsSwitchPresent(kSwitchPrintTo))
            form->SetWindowState(wsMinimized);  // printing to a named printer stays out of the way
        // A saved maximised window is shown maximised at once, not grown after it appeared. Each
        // layout of the hidden window reports it restored, which resets the state it is to show
        // in, so the state is set just before it shows.
        auto showMainWindow = [form] {
            form->UpdateUI();
            if (form->PendingState == wsMaximized && !IsWindowVisible(form->Handle()))
                form->SetShowState(wsMaximized);
            form->Show();
        };
        // Documents to restore, to reopen from the last session or named on the command line
        // are opened into the shown window, so that the user sees the start while they load.
        DocDispatcher().FindSafeCopies();
        if (!DocDispatcher().SafeCopies().empty() || !Options().DocsToReload.empty() || StartMode != 0)
            showMainWindow();
        // Asked for on the command line, full screen comes before the documents, quietly: the
        // start plays its own sound.
        if (IsSwitchPresent(kSwitchFullScreen)) {
            MutedSounds quiet;
            commands::CommandManager().ExecuteCommand(7000);
        }
        DocDispatcher().StartUp();
        PostMessageW(form->Handle(), kStartUpDoneMessage, 0, 0);
        if (form->WindowState() != wsMinimized) {
            showMainWindow();
            if (form->PendingState == wsMaximized)
                form->SetWindowState(wsMaximized);
        }
        form->InvalidateUI();
        if (commands::HotKeyManagerExists())
            commands::HotKeyManager().RegisterSystemHotKeys(commands::kSystemWideCommands);

        (routines.runLoop ? routines.runLoop : DefaultLoop)();
        signals.SetWindow(nullptr);

        if (commands::HotKeyManagerExists())
            commands::HotKeyManager().UnregisterSystemHotKeys();

        if (!DriveRemoved && !form->RestartAfterLoadingSettings && !ProgramSwitches().noSettings)
            GetOptionsHolder().SaveAtExit(Options());
    } catch (const Exception& e) {
        ShowRunError(Utf8ToWide(e.Message));
        exitCode = 1;
    } catch (const std::exception& e) {
        ShowRunError(Utf8ToWide(e.what()));
        exitCode = 1;
    }
    signals.SetWindow(nullptr);
    StopHandOverListener();
    // Freed in their order whatever ended the run.
    if (DocDispatcherExists())
        DestroyDocDispatcher();
    if (form)
        form->ReleaseClipboardCollector();
    // What we still own on the clipboard stays there for other programs after we are gone.
    platform::clipboard::KeepForOtherPrograms();
    FreeClipboardManager();
    if (form) {
        App->MainWindowForm = nullptr;
        delete form;
    }
    if (sharedObjects)
        FreeSharedObjects();
    FreeSoundManager();
    // The settings are read afresh by the next run.
    GetOptionsHolder().CloseStorage();

    // Exit steps.
    if (!DriveBeingRemoved)
        RunProgramAtExit();
    if (!DriveRemoved) {
        CleanUpTempFiles();
        // Old backups go at the end of every run when the user asked for it, not only when a
        // new backup is made: a folder no document is saved to any more is cleared too.
        if (Options().LoadSaveFlags & option_bits::kLoadSaveRemoveOldBackups)
            files::MakeBackupCopy(nullptr, std::u16string(), files::BackupFlag::PruneOnly);
    }
    if (routines.shutDown)
        routines.shutDown();
    ownApp.reset();
    return exitCode;
}
