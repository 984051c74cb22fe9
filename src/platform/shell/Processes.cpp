// Starting programs, the user's name and the elevation query. Programs start from an argument
// vector, never through a shell, and nothing here raises rights.
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Shell.h"
#include "platform/kernel/FileNames.h"

// Launches programs with posix_spawn and answers a few Windows shell calls on top of that.
// ShellExecuteW narrows its strings and calls RunDesktopOpener, which finds xdg-open on PATH and
// lets RunAndWaitForExit turn the child's end into a number; that number picks the returned handle
// value. OpenWithDesktop uses the same opener through SpawnDetached, which reports only whether
// the start worked. Both launchers pass on this process's environ and leave a detached thread to
// reap a child they don't wait out.
extern char** environ;

BOOL IsUserAnAdmin() { return geteuid() == 0 ? TRUE : FALSE; }

BOOL GetUserNameW(char16_t* buffer, DWORD* size) {
    if (!size)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. pw_name points into
    // scratch, which must outlive its use below.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &result) != 0 || !result || !result->pw_name)
        return platform::Fail(ERROR_FILE_NOT_FOUND);
    std::u16string name = platform::WideFromName(result->pw_name);
    // Sizes count the terminator: for the name "anna" a buffer of 4 fails, since 4 <= 4, and 5 is
    // stored as the size needed. A null buffer takes the same path, so it serves to ask for the
    // size.
    if (!buffer || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        return platform::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

namespace platform {

BOOL SpawnDetached(const std::vector<std::string>& argv, const std::string& folder) {
    // posix_spawn, unlike posix_spawnp, doesn't search PATH, so the program must come as a full
    // path.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The error number is the return value here, not errno.
    if (error != 0)
        return FailPath(argv[0], error);
    // Reaped in the background so the child never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return TRUE;
}

bool IsExecutableProgram(const std::string& path) {
    struct stat info{};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string FindProgramOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // For the last entry find gives npos, which min turns into the end of the text. In "/a:/b"
        // the entries end at 2 and 5; start then becomes 6, past the size of 5, and the loop
        // stops.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        // Only absolute folders: an empty or relative entry would take the current directory.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

BOOL OpenWithDesktop(const std::string& target) {
    const std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty())
        return Fail(ERROR_FILE_NOT_FOUND);
    return SpawnDetached({opener, target}, {});
}

// Returns -1 when nothing was started, the exit status after a normal end, 4 when a signal ended
// the child or waitpid failed, and 0 when it still ran after waitMs.
int RunAndWaitForExit(const std::vector<std::string>& argv, const std::string& folder, int waitMs) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (true) {
        // WNOHANG gives 0 while the child runs, so this polls about every 10 ms. The child is
        // checked before the clock, so even a waitMs of 0 gets one look.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
        if (done < 0 && errno != EINTR)
            return 4;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        usleep(10000);
    }
    // Some openers stay until the program they started ends: taken as done, reaped later.
    std::thread([pid] {
        int rest = 0;
        while (waitpid(pid, &rest, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

int RunDesktopOpener(const std::string& target, const std::string& folder, int waitMs) {
    const std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty())
        return -1;
    return RunAndWaitForExit({opener, target}, folder, waitMs);
}

}  // namespace platform

namespace {

std::string NarrowOf(const char16_t* text) {
    std::string out;
    if (text && !platform::NameFromWide(text, out))
        out.clear();
    return out;
}

HINSTANCE ShellResult(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

}  // namespace

HINSTANCE ShellExecuteW(HWND, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* folder, int) {
    const std::string action = NarrowOf(verb);
    if (!action.empty() && action != "open")
        return ShellResult(SE_ERR_ACCESSDENIED);
    const std::string target = NarrowOf(file);
    // The opener would read a leading dash as an option, and its call has no place for parameters,
    // so both are refused.
    if (target.empty() || target[0] == '-' || (parameters && *parameters))
        return ShellResult(SE_ERR_NOASSOC);
    constexpr int kOpenerWaitMs = 5000;
    // By the ShellExecute convention values above 32 mean success, hence 42. Status 2 is
    // xdg-open's code for a missing file; other results, including -1 for no opener, become "no
    // association".
    switch (platform::RunDesktopOpener(target, NarrowOf(folder), kOpenerWaitMs)) {
        case 0: return ShellResult(42);
        case 2: return ShellResult(SE_ERR_FNF);
        default: return ShellResult(SE_ERR_NOASSOC);
    }
}
