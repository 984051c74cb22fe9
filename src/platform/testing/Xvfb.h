// An X server of a test's own: Xvfb on a display it picks itself, with the X11 back end
// installed on it for the test's duration. Linked only into tests.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/x11/X11Screen.h"

namespace testing_support {

bool OnPath(const char* program);
// Runs a shell command against an X display; its standard output.
std::string ShellOnDisplay(int display, const std::string& command);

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

private:
    pid_t pid_ = 0;
    int display_ = 0;
    platform::backend::X11Screen* screen_ = nullptr;
    std::unique_ptr<platform::backend::Backend> previous_;
};

}  // namespace testing_support
