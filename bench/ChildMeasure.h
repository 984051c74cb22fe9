// Runs a piece of work in a child process of its own, so that its peak resident size is its
// alone: the seconds it took, the child's peak in MB and the number the work gives back.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

struct ChildFigures {
    double seconds = -1;  // -1: no child could be made
    double peakMb = 0;
    double value = 0;
};

inline ChildFigures MeasureInChild(const std::function<double()>& work) {
    ChildFigures figures;
    int fds[2];
    if (pipe(fds) != 0)
        return figures;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return figures;
    }
    if (child == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        const double value = work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double result[3] = {seconds, usage.ru_maxrss / 1024.0, value};
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    double result[3] = {-1, 0, 0};
    (void)!read(fds[0], result, sizeof result);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    figures.seconds = result[0];
    figures.peakMb = result[1];
    figures.value = result[2];
    return figures;
}
