// Runs a piece of a test in a forked child: a second process for share modes, or an
// unprivileged user for permission checks (the tests may run as root, which no permission
// stops). The child's result is its exit code; it never returns into GoogleTest.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_child {

inline constexpr uid_t kNobody = 65534;

// Exit code of `body` run in a child, or -1 when the child died otherwise.
inline int RunInChild(const std::function<int()>& body, bool unprivileged = false) {
    pid_t pid = fork();
    if (pid == 0) {
        int code = 100;
        if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(101);
        code = body();
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace test_child
