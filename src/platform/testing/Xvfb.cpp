/*
 * Runs a private Xvfb server for a test and makes the X11 back end on it the program's current
 * one. Start forks the server, learns its display number through a pipe, opens the screen and
 * keeps the back end that was installed before; Stop undoes this, restoring the back end before it
 * ends the server. Pointer moves and cursor reads go over a second connection, opened on first use
 * and closed by Stop.
 */
#include "platform/testing/Xvfb.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/User.h"

#include <X11/Xlib.h>  // last: its macros would reach our headers
#include <X11/extensions/Xfixes.h>

namespace testing_support {

using platform::backend::X11Screen;

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool XvfbSession::Start() {
    // Xvfb picks a free display itself and writes its number to a pipe: choosing one here
    // races with other test programs starting their own servers.
    for (int attempt = 0; attempt < 3 && !pid_; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            freopen("/dev/null", "w", stderr);
            // A descriptor from pipe() stays open across exec, so the server only needs to be told
            // its number.
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   nullptr);
            _exit(127);
        }
        // The parent must drop its own write end: only then does read report end of file when the
        // server exits without writing, instead of poll waiting out its 10 seconds.
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        std::string why;
        auto screen = number.empty() ? nullptr : X11Screen::Open((":" + number).c_str(), &why);
        // No number, or a display that cannot be opened, ends this try. The child is reaped before
        // the next one, so no zombie is left.
        if (!screen) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;
        }
        pid_ = pid;
        display_ = std::stoi(number);
        screen_ = screen.get();
        previous_ = platform::backend::Install(std::move(screen));
    }
    return pid_ != 0;
}

void XvfbSession::Stop() {
    if (!pid_)
        return;
    if (probe_)
        XCloseDisplay(static_cast<::Display*>(probe_));
    probe_ = nullptr;
    // The X11 back end goes while its server still runs, because Xlib by default ends the whole
    // process when a connection breaks.
    platform::backend::Install(std::move(previous_));
    screen_ = nullptr;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

namespace {

::Display* Probe(void*& probe, int display) {
    if (!probe)
        probe = XOpenDisplay((":" + std::to_string(display)).c_str());
    return static_cast<::Display*>(probe);
}

}  // namespace

bool PumpUntil(std::chrono::milliseconds limit, const std::function<bool()>& done,
               const std::function<void()>& handle) {
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (handle) {
            handle();
        } else {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    // The condition may have come true during the last sleep, so it is asked once more after the
    // time is up.
    return done();
}

void XvfbSession::WarpPointer(int x, int y) {
    if (::Display* dpy = Probe(probe_, display_)) {
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
        XSync(dpy, False);
    }
}

bool XvfbSession::Cursor(ShownCursor* out) {
    ::Display* dpy = Probe(probe_, display_);
    XFixesCursorImage* image = dpy ? XFixesGetCursorImage(dpy) : nullptr;
    if (!image)
        return false;
    out->width = image->width;
    out->height = image->height;
    out->xhot = image->xhot;
    out->yhot = image->yhot;
    // XFixes stores each pixel in an unsigned long, 8 bytes wide on 64-bit Linux, so the values
    // are narrowed one by one; a plain memory copy would take in the padding.
    out->pixels.assign(image->pixels, image->pixels + image->width * image->height);
    XFree(image);
    return true;
}

std::string ShellOnDisplay(int display, const std::string& command) {
    std::string full = "export DISPLAY=:" + std::to_string(display) + "; " + command;
    std::string out;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace testing_support
