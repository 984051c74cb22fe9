#include "shell/startup/ExitProgram.h"

#include <mutex>

#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/folders/ProgramFolders.h"

namespace {

std::mutex pendingMutex;
std::u16string pendingProgram;  // guarded by pendingMutex, as are its parameters
std::vector<std::u16string> pendingParameters;

}  // namespace

std::u16string ProgramFilePath() {
    char16_t buffer[4096];
    DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    return length > 0 && length < 4096 ? std::u16string(buffer, length) : std::u16string();
}

std::u16string GetWindowsUserName() {
    char16_t buffer[257];
    DWORD size = 257;
    return GetUserNameW(buffer, &size) ? std::u16string(buffer) : std::u16string();
}

bool IsProcessElevated() { return IsUserAnAdmin() != FALSE; }

// Installs are per user, so nothing ever needs an administrator.
bool RunElevated() { return false; }

// A downloaded installer run after exit would escape every check the program could make, so
// the only program accepted is the one already running: a restart.
bool SetProgramToRunAtExit(const std::u16string& path, const std::vector<std::u16string>& parameters) {
    std::lock_guard lock(pendingMutex);
    pendingProgram.clear();
    pendingParameters.clear();
    const std::u16string own = ProgramFilePath();
    if (path.empty() || path != own)
        return false;
    pendingProgram = path;
    pendingParameters = parameters;
    return true;
}

const std::u16string& ProgramToRunAtExit() {
    std::lock_guard lock(pendingMutex);
    return pendingProgram;
}

const std::vector<std::u16string>& ProgramToRunAtExitParameters() {
    std::lock_guard lock(pendingMutex);
    return pendingParameters;
}

bool SetRestartAfterExit(const std::vector<std::u16string>& parameters) {
    return SetProgramToRunAtExit(ProgramFilePath(), parameters);
}

void ClearProgramToRunAtExit() {
    std::lock_guard lock(pendingMutex);
    pendingProgram.clear();
    pendingParameters.clear();
}

bool RunProgramAtExit() {
    std::vector<std::string> argv;
    {
        std::lock_guard lock(pendingMutex);
        if (pendingProgram.empty())
            return false;
        argv.push_back(WideToUtf8(pendingProgram));
        for (const std::u16string& parameter : pendingParameters)
            argv.push_back(WideToUtf8(parameter));
    }
    return platform::SpawnDetached(argv, WideToUtf8(RemoveTrailingBackslash(ProgramFolder()))) != FALSE;
}
