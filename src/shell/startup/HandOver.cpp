// The hand-over between instances: the sender run at start-up, the answers of the running
// instance, and the main window's side of them.
#include "shell/startup/HandOver.h"

#include <memory>

#include "commands/Command.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "platform/Instances.h"
#include "platform/User.h"
#include "shell/BackgroundWork.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/CommandLine.h"
#include "shell/startup/StartUp.h"

namespace {

constexpr int kHandOverPrintCommand = 280;
constexpr int kHandOverCloseCommand = 140;

std::unique_ptr<platform::TInstanceListener> listener;

// A running instance answers from its main thread, which may be busy for a while (a long
// document paginating, a loaded machine): the questions wait up to half a minute before this
// start goes its own way. Opening a file waits as long as the instance works on it, since the
// open may ask the user something first; without an answer this start would open the file
// a second time.
constexpr int kNoTimeout = 0;

bool Ask(const std::string& socket, int code, std::int32_t& answer, const std::string& path = {}) {
    const bool opens = code == kHandOverOpen || code == kHandOverOpenPrintClose;
    return platform::SendInstanceRequest(socket, code, path, answer, opens ? kNoTimeout : HandOverQuestionTimeoutMs);
}

bool IsProjectFile(const std::u16string& path) {
    const std::size_t dot = path.find_last_of(u'.');
    const std::size_t slash = path.find_last_of(u'/');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return false;
    std::u16string extension = path.substr(dot + 1);
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return extension == u"qlpj";
}

// The main window and the document dispatcher as the target of requests.
class TMainWindowTarget : public THandOverTarget {
public:
    bool RefusesAll() override {
        return !MainForm || MainForm->ClosingInProgress || MainForm->HandlingException() || (App && App->Terminated) ||
               StartMode == 2;
    }
    bool MainWindowEnabled() override { return MainForm && IsWindowEnabled(MainForm->Handle()); }
    int OpenDocumentCount() override {
        return DocDispatcherExists() ? static_cast<int>(DocDispatcher().Documents().size()) : 0;
    }
    bool ActiveDocumentInMouseDrag() override { return ::ActiveDocumentInMouseDrag(); }
    bool Minimized() override { return MainForm && IsIconic(MainForm->Handle()); }
    void RestoreToFront() override {
        if (!MainForm)
            return;
        if (IsIconic(MainForm->Handle()))
            ShowWindow(MainForm->Handle(), SW_RESTORE);
        SetForegroundWindow(MainForm->Handle());
    }
    void Minimize() override {
        if (MainForm)
            ShowWindow(MainForm->Handle(), SW_MINIMIZE);
    }
    bool RunsWithoutSettings() override {
        return IsSwitchPresent(kSwitchDontLoadSettings) && IsSwitchPresent(kSwitchDontSaveSettings);
    }
    bool OpenFile(const std::u16string& path) override {
        return DocDispatcherExists() && DocDispatcher().OpenPath(path);
    }
    void PrintAndCloseActive() override {
        commands::CommandManager().ExecuteCommand(kHandOverPrintCommand);
        commands::CommandManager().ExecuteCommand(kHandOverCloseCommand);
    }
};

}  // namespace

std::int32_t AnswerHandOver(THandOverTarget& target, int code, const std::u16string& path) {
    if (target.RefusesAll())
        return 0;
    switch (code) {
    case kHandOverRestore:
        target.RestoreToFront();
        return 0;
    case kHandOverMayOpen:
        return target.MainWindowEnabled() && target.OpenDocumentCount() < kMaxOpenDocuments &&
                       !target.ActiveDocumentInMouseDrag()
                   ? 1
                   : 0;
    case kHandOverOpen:
    case kHandOverOpenPrintClose: {
        if (path.empty())
            return 0;
        const bool opened = target.OpenFile(path);
        target.RestoreToFront();
        if (opened && code == kHandOverOpenPrintClose)
            target.PrintAndCloseActive();
        return opened ? 1 : 0;
    }
    case kHandOverIsMinimized:
        return target.Minimized() ? 1 : 0;
    case kHandOverMinimize:
        target.Minimize();
        return 0;
    case kHandOverFactorySettings:
        return target.RunsWithoutSettings() ? 1 : 0;
    default:
        return 0;
    }
}

std::string FindRunningInstance(int kind) {
    for (const std::string& socket : platform::RunningInstanceSockets()) {
        if (listener && socket == listener->Path())
            continue;  // this instance itself
        std::int32_t answer = 0;
        if (kind == 0) {
            // Any instance that answers at all.
            if (Ask(socket, kHandOverIsMinimized, answer))
                return socket;
        } else if (kind == 1 || kind == 2) {
            if (Ask(socket, kHandOverMayOpen, answer) && (answer & 0xFF) != 0)
                return socket;
        } else if (kind == 3) {
            if (Ask(socket, kHandOverFactorySettings, answer) && (answer & 0xFF) != 0)
                return socket;
        }
    }
    return {};
}

int CountRunningInstances() { return static_cast<int>(platform::RunningInstanceSockets().size()); }

bool HandOverToRunningInstance(const TCommandLineState& line, std::vector<std::u16string>& ownFiles) {
    ownFiles = line.files;
    int kind = 0;
    if (line.startMode == 1)
        kind = 1;
    else if (line.startMode == 2 && !IsSwitchPresent(kSwitchPrintTo) && !IsSwitchPresent(kSwitchNoPrintDialog))
        kind = 2;
    if (kind == 0 || line.files.empty())
        return false;
    for (const std::u16string& file : line.files)
        if (IsProjectFile(file))
            return false;
    const std::string target = FindRunningInstance(kind);
    if (target.empty())
        return false;
    std::int32_t minimized = 0, answer = 0;
    if (!Ask(target, kHandOverIsMinimized, minimized) || !Ask(target, kHandOverRestore, answer))
        return false;
    const int code = kind == 2 ? kHandOverOpenPrintClose : kHandOverOpen;
    for (std::size_t n = 0; n < line.files.size(); ++n)
        if (!Ask(target, code, answer, WideToUtf8(line.files[n]))) {
            // The instance went silent (or ended): this start opens what it has not taken, so
            // no file of the command line is lost between the two.
            ownFiles.erase(ownFiles.begin(), ownFiles.begin() + static_cast<std::ptrdiff_t>(n));
            return false;
        }
    if (kind == 2 && minimized == 1)
        Ask(target, kHandOverMinimize, answer);
    ownFiles.clear();
    return true;
}

void StartHandOverListener(HWND mainWindow) {
    if (listener)
        return;
    listener = std::make_unique<platform::TInstanceListener>();
    if (!listener->Open([mainWindow] { PostMessageW(mainWindow, kHandOverMessage, 0, 0); }))
        listener.reset();
}

void StopHandOverListener() { listener.reset(); }

void ServeHandOverRequests(THandOverTarget& target) {
    if (!listener)
        return;
    listener->ServePending(
        [&target](int code, const std::string& path) { return AnswerHandOver(target, code, Utf8ToWide(path)); });
}

void ServeHandOverRequests() {
    TMainWindowTarget target;
    ServeHandOverRequests(target);
}
