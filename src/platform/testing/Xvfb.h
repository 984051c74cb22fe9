// An X server of a test's own: Xvfb on a display it picks itself, with the X11 back end
// installed on it for the test's duration. Linked only into tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/x11/X11Screen.h"

namespace testing_support {

bool OnPath(const char* program);
// Runs a shell command against an X display; its standard output.
std::string ShellOnDisplay(int display, const std::string& command);

// The X server answers in real time: handles the queue (with handle, or by dispatching when
// null) every 10 ms until done() holds or the time is up; done()'s last answer.
bool PumpUntil(std::chrono::milliseconds limit, const std::function<bool()>& done,
               const std::function<void()>& handle = nullptr);

// The cursor the X server shows: premultiplied ARGB, rows top down.
struct ShownCursor {
    int width = 0, height = 0;
    int xhot = 0, yhot = 0;
    std::vector<std::uint32_t> pixels;
};

class XvfbSession {
public:
    XvfbSession() = default;
    ~XvfbSession() { Stop(); }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Starts the server (three tries) and installs the back end; false when none started.
    bool Start();
    // Puts the previous back end back (closing our connection) and ends the server.
    void Stop();

    bool Running() const { return pid_ != 0; }
    int Display() const { return display_; }
    platform::backend::X11Screen* Screen() const { return screen_; }
    std::string Shell(const std::string& command) const { return ShellOnDisplay(display_, command); }
    // Moves the pointer to a root-window point, over a connection of the session's own.
    void WarpPointer(int x, int y);
    // The cursor shown now; false when the server gives none.
    bool Cursor(ShownCursor* out);

private:
    pid_t pid_ = 0;
    int display_ = 0;
    platform::backend::X11Screen* screen_ = nullptr;
    std::unique_ptr<platform::backend::Backend> previous_;
    void* probe_ = nullptr;  // the session's own connection (a Display*)
};

}  // namespace testing_support
