// The real program on a desktop: Xvfb with a window manager (openbox), a fresh home, keys typed
// by xdotool, the window manager's view of our windows read from the server, and another
// program's clipboard from xclip. Skipped, with a message, where those programs are missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/testing/Testing.h"
#include "platform/testing/Xvfb.h"

#include <X11/Xlib.h>  // last: its macros would reach our headers
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "../platform/backend/X11Selections.h"

namespace {

using namespace std::chrono_literals;

// Starts a program in the background with the environment given, its error output kept in a
// file when one is named and otherwise thrown away like its standard output.
pid_t Launch(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
             const std::string& folder = {}, const std::string& errors = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen(errors.empty() ? "/dev/null" : errors.c_str(), "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Asks a program to end, then makes it.
void End(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The processor time a process has used so far, user and system, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is the third, utime the 14th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

class DesktopX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip"})
            if (!testing_support::OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb openbox xdotool xclip): "
                             << "the program is not checked on a desktop";
        ASSERT_TRUE(xvfb_.Start()) << "no Xvfb display could be started";
        display_ = ":" + std::to_string(xvfb_.Display());
        dpy_ = XOpenDisplay(display_.c_str());
        ASSERT_TRUE(dpy_);
        wm_ = Launch({"openbox"}, {{"DISPLAY", display_}, {"HOME", home_.Path().string()}});
        ASSERT_TRUE(WaitFor(10s, [&] { return !Longs(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK").empty(); }))
            << "openbox did not start";
    }

    void TearDown() override {
        End(program_);
        End(wm_);
        if (dpy_)
            XCloseDisplay(dpy_);
        xvfb_.Stop();
    }

    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() {
        const std::string home = home_.Path().string();
        return {{"DISPLAY", display_},
                {"HOME", home},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"XDG_DATA_HOME", home + "/data"},
                {"XDG_CACHE_HOME", home + "/cache"},
                {"QUILLORA_BACKEND", "x11"},
                {"DESKTOP_STARTUP_ID", "launcher-42_TIME0"}};
    }

    // The program with a fresh home and XDG folders (and the files named); waits for its main
    // window and answers the first start's questions with Escape unless told to leave them.
    void StartProgram(const std::vector<std::string>& files = {}, bool answerQuestions = true) {
        const std::string home = home_.Path().string();
        // The launcher's start-up notification comes back as messages to the root window.
        XSelectInput(dpy_, DefaultRootWindow(dpy_), PropertyChangeMask);
        std::vector<std::string> argv{QUILLORA_BINARY};
        argv.insert(argv.end(), files.begin(), files.end());
        program_ = Launch(argv, ProgramEnvironment(), home, home + "/errors.txt");
        ASSERT_TRUE(WaitFor(60s, [&] {
            for (Window w : Clients())
                if (Name(w).find("Quillora") != std::string::npos && !IsDialog(w)) {
                    main_ = w;
                    return true;
                }
            return false;
        })) << "the main window never came";
        if (!answerQuestions)
            return;
        // Questions come and go for a while after the start; each is answered with Escape.
        auto quietSince = std::chrono::steady_clock::now();
        WaitFor(30s, [&] {
            auto clients = Clients();
            if (std::any_of(clients.begin(), clients.end(), [&](Window w) { return IsDialog(w); })) {
                Keys("Escape");
                std::this_thread::sleep_for(300ms);
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > 1500ms;
        });
        Shell("xdotool windowactivate --sync " + std::to_string(main_) + " 2>/dev/null");
        std::this_thread::sleep_for(300ms);
    }

    // The start-up notification messages sent to the root window so far, joined.
    std::string StartupMessages() {
        Atom begin = XInternAtom(dpy_, "_NET_STARTUP_INFO_BEGIN", False);
        Atom more = XInternAtom(dpy_, "_NET_STARTUP_INFO", False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ClientMessage && (ev.xclient.message_type == begin || ev.xclient.message_type == more))
                startup_.append(ev.xclient.data.b, 20);
        }
        return startup_.c_str();
    }

    std::string Shell(const std::string& command) { return xvfb_.Shell(command); }
    void Keys(const std::string& keys) { Shell("xdotool key --delay 60 " + keys); }

    std::vector<long> Longs(Window w, const char* property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> items;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
            items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
        return items;
    }
    std::vector<Window> Clients(const char* list = "_NET_CLIENT_LIST") {
        std::vector<Window> windows;
        for (long w : Longs(DefaultRootWindow(dpy_), list))
            windows.push_back(static_cast<Window>(w));
        return windows;
    }
    std::vector<std::string> AtomNames(Window w, const char* property) {
        std::vector<std::string> names;
        for (long atom : Longs(w, property))
            if (char* name = XGetAtomName(dpy_, static_cast<Atom>(atom))) {
                names.push_back(name);
                XFree(name);
            }
        return names;
    }
    bool Has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    bool IsDialog(Window w) { return Has(AtomNames(w, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"); }
    std::string Name(Window w) {
        char* name = nullptr;
        std::string text;
        if (XFetchName(dpy_, w, &name) && name) {
            text = name;
            XFree(name);
        }
        return text;
    }
    // A dialog among the window manager's clients, once one comes; 0 when none does.
    Window WaitForDialog(std::chrono::seconds timeout = 20s) {
        Window dialog = 0;
        WaitFor(timeout, [&] {
            for (Window w : Clients())
                if (IsDialog(w))
                    dialog = w;
            return dialog != 0;
        });
        return dialog;
    }
    bool Maximised(Window w) {
        std::vector<std::string> states = AtomNames(w, "_NET_WM_STATE");
        return Has(states, "_NET_WM_STATE_MAXIMIZED_VERT") && Has(states, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    // Maximises or restores a window as a pager or the window manager's own controls would.
    void AskWindowManagerToMaximise(Window w, bool on) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(dpy_, "_NET_WM_STATE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = on ? 1 : 0;
        ev.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        ev.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        ev.xclient.data.l[3] = 2;
        XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(dpy_);
    }
    // A window's place on the root and its size, once it has kept them for a while.
    std::tuple<int, int, int, int> SettledGeometry(Window w) {
        std::tuple<int, int, int, int> last{-1, -1, -1, -1};
        auto since = std::chrono::steady_clock::now();
        WaitFor(10s, [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(dpy_, w, &a);
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
            std::tuple<int, int, int, int> now{x, y, a.width, a.height};
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > 1s;
        });
        return last;
    }
    // Waits until the window stands settled at the geometry, which may take the window manager
    // several steps on a loaded machine; the geometry it settled at last.
    std::tuple<int, int, int, int> SettledAt(Window w, const std::tuple<int, int, int, int>& expected) {
        std::tuple<int, int, int, int> now;
        WaitFor(15s, [&] {
            now = SettledGeometry(w);
            return now == expected;
        });
        return now;
    }
    // The middle of a window on the root.
    std::pair<int, int> Centre(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy_, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return {x + a.width / 2, y + a.height / 2};
    }

    testing_support::XvfbSession xvfb_;
    testing_support::TempFolder home_;
    std::string display_;
    Display* dpy_ = nullptr;
    pid_t wm_ = 0, program_ = 0;
    Window main_ = 0;
    std::string startup_;
};

// Save As (F12) is a modal dialog above the main window; the window
// manager lists the main window and the dialog only, never the hidden owner of the forms.
TEST_F(DesktopX11Test, SaveAsOpensModalAboveTheMainWindow) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    EXPECT_EQ(Clients(), std::vector<Window>{main_}) << "only the main window is a client after the start";
    EXPECT_EQ(StartupMessages(), "remove: ID=\"launcher-42_TIME0\"");
    Window dialog = 0;
    Keys("F12");
    ASSERT_TRUE(WaitFor(15s, [&] {
        for (Window w : Clients())
            if (w != main_)
                dialog = w;
        return dialog != 0;
    })) << "Save As did not open";
    WaitFor(10s, [&] { return Has(AtomNames(dialog, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"); });

    std::vector<Window> clients = Clients();
    std::sort(clients.begin(), clients.end());
    std::vector<Window> expected{main_, dialog};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(clients, expected);
    Window owner = 0;
    XGetTransientForHint(dpy_, dialog, &owner);
    EXPECT_EQ(owner, main_);
    EXPECT_TRUE(IsDialog(dialog));
    EXPECT_TRUE(Has(AtomNames(dialog, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    std::vector<Window> stacking = Clients("_NET_CLIENT_LIST_STACKING");
    auto at = [&](Window w) { return std::find(stacking.begin(), stacking.end(), w) - stacking.begin(); };
    EXPECT_GT(at(dialog), at(main_)) << "the dialog is below the main window";
    Keys("Escape");
}

// Save As stands centred over the main window. While openbox takes a window on it reports it
// inside a frame still at the top left; taken for the window's place, that report moved the
// dialog to the corner now and then, most often on a first start.
TEST_F(DesktopX11Test, SaveAsIsCentredOverTheMainWindow) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    Window dialog = 0;
    Keys("F12");
    ASSERT_TRUE(WaitFor(15s, [&] {
        for (Window w : Clients())
            if (w != main_)
                dialog = w;
        return dialog != 0;
    })) << "Save As did not open";
    // The window manager lists a window before its frame stands where it goes: the centres are
    // compared once they have settled.
    auto [mx, my] = Centre(main_);
    auto [dx, dy] = Centre(dialog);
    WaitFor(10s, [&] {
        std::tie(mx, my) = Centre(main_);
        std::tie(dx, dy) = Centre(dialog);
        return std::abs(dx - mx) <= 40 && std::abs(dy - my) <= 40;
    });
    EXPECT_NEAR(dx, mx, 40);
    EXPECT_NEAR(dy, my, 40);
    Keys("Escape");
}

// The first start opens the main window maximised by the window manager; restored by the
// window manager (its caption button), the program keeps the window restored and saves it so.
TEST_F(DesktopX11Test, FirstStartIsMaximisedAndTheWindowManagersRestoreIsKept) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    auto maximised = [&] { return Maximised(main_); };
    EXPECT_TRUE(WaitFor(10s, maximised)) << "the first start's main window is not maximised";

    AskWindowManagerToMaximise(main_, false);
    ASSERT_TRUE(WaitFor(10s, [&] { return !maximised(); }));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(maximised()) << "the program maximised the window again";
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, main_, &a);
    EXPECT_LT(a.width, DisplayWidth(dpy_, DefaultScreen(dpy_)) - 100);

    End(program_);  // a close signal saves the settings
    program_ = 0;
    std::ifstream in(home_.Path() / "config" / "quillora" / "Quillora.ini");
    std::string line, section;
    std::string state;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (section == "[MainWnd]" && line.rfind("State=", 0) == 0)
            state = line.substr(6);
    }
    EXPECT_EQ(state, "0") << "the window was saved as maximised";
}

// A run that prints to a named printer leaves the window state it found: the next start is
// maximised as the first would be. The print run's minimised window was saved as restored.
TEST_F(DesktopX11Test, APrintToRunLeavesTheNextStartMaximised) {
    const std::string home = home_.Path().string();
    const std::string document = home + "/printed.rtf", pdf = home + "/printed.pdf";
    std::ofstream(document) << "{\\rtf1\\ansi Printed.\\par}";
    pid_t printing = Launch({QUILLORA_BINARY, "-pt", document, "Print to PDF file", "", pdf}, ProgramEnvironment(),
                            home, home + "/print-errors.txt");
    int status = 0;
    const bool ended = WaitFor(60s, [&] { return waitpid(printing, &status, WNOHANG) == printing; });
    if (!ended)
        End(printing);
    ASSERT_TRUE(ended) << "the print run did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(pdf)) << "no PDF written";

    StartProgram();
    ASSERT_NE(main_, 0u);
    EXPECT_TRUE(WaitFor(10s, [&] { return Maximised(main_); })) << "after the print run the main window is not maximised";
}

// Maximised and restored again and again by the window manager, the window comes back to the
// same place at the same size each time. The frame is thinner while maximised, and the program
// placed its restored rectangle inside the maximised frame: the window crept up and left and
// grew by the difference at every restore, and now and then the window manager was asked to
// maximise the window again before the program had heard of the restore.
TEST_F(DesktopX11Test, RestoringAfterMaximisingPutsTheWindowBackInItsPlace) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    ASSERT_TRUE(WaitFor(10s, [&] { return Maximised(main_); })) << "the first start's main window is not maximised";
    std::vector<std::tuple<int, int, int, int>> restored;
    for (int round = 0; round < 3; ++round) {
        AskWindowManagerToMaximise(main_, false);
        ASSERT_TRUE(WaitFor(10s, [&] { return !Maximised(main_); })) << "round " << round;
        // The first restore may still move the window once, into the place the program keeps;
        // on a loaded machine a later one may rest a while where the maximised frame left it
        // before it comes home.
        restored.push_back(round < 2 ? SettledGeometry(main_) : SettledAt(main_, restored[1]));
        EXPECT_FALSE(Maximised(main_)) << "the window was maximised again in round " << round;
        AskWindowManagerToMaximise(main_, true);
        ASSERT_TRUE(WaitFor(10s, [&] { return Maximised(main_); })) << "round " << round;
        SettledGeometry(main_);
    }
    EXPECT_EQ(restored[1], restored[2]);
    EXPECT_LT(std::get<2>(restored[2]), DisplayWidth(dpy_, DefaultScreen(dpy_)) - 100);
}

// Full Screen (F9) and back, three times, from a restored window: the window comes back to its
// place at its size each time, not maximised. The program asked the window manager to maximise
// its full screen as well, and openbox then brought the window back maximised and left it
// there. A maximised window comes back maximised. In full screen the program still quits on a
// close signal.
TEST_F(DesktopX11Test, FullScreenOnAndOffLeavesTheWindowWhereItWas) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    ASSERT_TRUE(WaitFor(10s, [&] { return Maximised(main_); })) << "the first start's main window is not maximised";
    auto fullScreen = [&] { return Has(AtomNames(main_, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); };
    auto toggle = [&](bool on) {
        Keys("F9");
        return WaitFor(15s, [&] { return fullScreen() == on; });
    };
    const auto maximisedPlace = SettledGeometry(main_);
    ASSERT_TRUE(toggle(true));
    ASSERT_TRUE(toggle(false));
    EXPECT_TRUE(WaitFor(10s, [&] { return Maximised(main_); })) << "the maximised window came back restored";
    EXPECT_EQ(SettledAt(main_, maximisedPlace), maximisedPlace);

    AskWindowManagerToMaximise(main_, false);
    ASSERT_TRUE(WaitFor(10s, [&] { return !Maximised(main_); }));
    const auto restored = SettledGeometry(main_);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(toggle(true)) << "round " << round << ": full screen did not come";
        const auto screen = std::make_tuple(0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_)));
        EXPECT_EQ(SettledAt(main_, screen), screen) << "round " << round;
        ASSERT_TRUE(toggle(false)) << "round " << round << ": full screen did not end";
        // On a loaded machine the window manager may take more than a second to give the frame
        // back after the state changes, so the window may rest a while where the full-screen
        // frame left it before it comes home.
        EXPECT_EQ(SettledAt(main_, restored), restored) << "round " << round;
        EXPECT_FALSE(Maximised(main_)) << "round " << round;
    }

    ASSERT_TRUE(toggle(true));
    // Settled in full screen the program idles: it had spun at most of a core, answering the
    // window manager's placements with placements of its own.
    SettledGeometry(main_);
    const long before = CpuTicks(program_);
    std::this_thread::sleep_for(2s);
    EXPECT_LT(CpuTicks(program_) - before, sysconf(_SC_CLK_TCK) / 2) << "busy in full screen";
    kill(program_, SIGTERM);
    ASSERT_TRUE(WaitFor(20s, [&] { return waitpid(program_, nullptr, WNOHANG) == program_; }))
        << "the program did not quit on a close signal in full screen";
    program_ = 0;
}

// The Font dialog (Ctrl+D), opened twice, has its designed client size (424 by 470 in
// forms/FntFormat.qfm) scaled to the screen's text height both times, with a line for its Help
// button below, in the middle of the main window: shown at the size it had before the form set
// its own, it stood shrunk in the top left corner with OK and Cancel cut off.
TEST_F(DesktopX11Test, TheFontDialogHasItsDesignedSizeEachTimeItOpens) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    auto designed = [](int width, int height) {
        // A text height of 13 pixels is the design's; the form scales by the screen's.
        for (int text = 13; text <= 40; ++text) {
            const int designedHeight = (470 * text + 6) / 13, helpLine = (25 + 6 + 8) * text / 13;
            if (width == (424 * text + 6) / 13 && height > designedHeight && height <= designedHeight + helpLine)
                return true;
        }
        return false;
    };
    for (int time = 0; time < 2; ++time) {
        Keys("ctrl+d");
        Window dialog = WaitForDialog();
        ASSERT_NE(dialog, 0u) << "the Font dialog did not open, time " << time;
        WaitFor(10s, [&] { return Name(dialog) == "Font Format"; });
        EXPECT_EQ(Name(dialog), "Font Format");
        const auto [x, y, width, height] = SettledGeometry(dialog);
        EXPECT_TRUE(designed(width, height)) << "time " << time << ": " << width << " by " << height;
        const auto [mx, my] = Centre(main_);
        EXPECT_NEAR(x + width / 2, mx, 40) << "time " << time;
        EXPECT_NEAR(y + height / 2, my, 40) << "time " << time;
        Keys("Escape");
        ASSERT_TRUE(WaitFor(10s, [&] {
            auto clients = Clients();
            return std::none_of(clients.begin(), clients.end(), [&](Window w) { return IsDialog(w); });
        })) << "the Font dialog did not close, time " << time;
    }
}

// The Spellcheck dialog, shown again for each misspelt word of a run, keeps its size: the
// window manager takes the frame away from a window it lets go of as the dialog hides, and that
// news, taken as the frame of the hidden window, made the dialog a frame larger each time.
TEST_F(DesktopX11Test, TheSpellcheckDialogKeepsItsSizeFromWordToWord) {
    const std::string document = home_.Path().string() + "/misspelt.rtf";
    std::ofstream(document) << "{\\rtf1\\ansi\\deflang1033\\lang1033 The qick brwon fxo jumps.\\par}";
    StartProgram({document});
    ASSERT_NE(main_, 0u);
    Keys("F7");
    const Window dialog = WaitForDialog();
    ASSERT_NE(dialog, 0u) << "the Spellcheck dialog did not open";
    XSelectInput(dpy_, dialog, StructureNotifyMask);
    XSync(dpy_, False);
    const auto [x, y, width, height] = SettledGeometry(dialog);
    for (int word = 1; word < 3; ++word) {
        Keys("Return");
        // The dialog hides as the word is changed and shows again for the next one.
        bool hidden = false, shownAgain = false;
        ASSERT_TRUE(WaitFor(20s, [&] {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == UnmapNotify && ev.xunmap.window == dialog)
                    hidden = true;
                if (ev.type == MapNotify && ev.xmap.window == dialog && hidden)
                    shownAgain = true;
            }
            return shownAgain;
        })) << "the dialog did not come back for word " << word;
        const auto [nx, ny, nwidth, nheight] = SettledGeometry(dialog);
        EXPECT_EQ(nwidth, width) << "word " << word;
        EXPECT_EQ(nheight, height) << "word " << word;
    }
    Keys("Escape");
}

// A message box has a fixed size: the window manager is told so by equal least and largest
// sizes and by Motif hints without resizing, minimising or maximising, and it then offers no
// maximising or resizing for it. The main window stays resizable and maximisable.
TEST_F(DesktopX11Test, AMessageBoxTellsTheWindowManagerItsSizeIsFixed) {
    StartProgram({}, false);
    ASSERT_NE(main_, 0u);
    Window box = WaitForDialog();
    ASSERT_NE(box, 0u) << "the first start asked nothing";
    auto allowed = [&](Window w) { return AtomNames(w, "_NET_WM_ALLOWED_ACTIONS"); };
    WaitFor(10s, [&] { return Has(allowed(box), "_NET_WM_ACTION_CLOSE"); });

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy_, box, &hints, &supplied));
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, box, &a);
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(a.width, a.height));
    EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(a.width, a.height));

    // flags, functions, decorations: functions are told (1) and decorations (2); resize 2,
    // minimise 8, maximise 16 and close 32 are functions; resize handles 4, minimise 32 and
    // maximise 64 decorations.
    std::vector<long> motif = Longs(box, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[0] & 3, 3);
    EXPECT_EQ(motif[1] & (2 | 8 | 16), 0) << "functions " << motif[1];
    EXPECT_NE(motif[1] & 32, 0) << "the box cannot be closed";
    EXPECT_EQ(motif[2] & (4 | 32 | 64), 0) << "decorations " << motif[2];
    EXPECT_FALSE(Has(allowed(box), "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(allowed(box), "_NET_WM_ACTION_RESIZE"));

    std::vector<long> mainMotif = Longs(main_, "_MOTIF_WM_HINTS");
    ASSERT_GE(mainMotif.size(), 3u);
    EXPECT_EQ(mainMotif[1] & (2 | 8 | 16), 2 | 8 | 16) << "functions " << mainMotif[1];
    EXPECT_TRUE(Has(allowed(main_), "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_TRUE(Has(allowed(main_), "_NET_WM_ACTION_RESIZE"));
    Keys("Escape");
}

// A second start with files while the running copy stands in its first start's message box:
// the running copy cannot take files then, so the second one opens them in a window of its
// own at once rather than waiting for the box to close.
TEST_F(DesktopX11Test, ASecondStartDuringTheFirstStartsQuestionsOpensItsOwnWindow) {
    StartProgram({}, false);
    ASSERT_NE(main_, 0u);
    ASSERT_NE(WaitForDialog(), 0u) << "the first start asked nothing";
    const std::string file = (home_.Path() / "letter.txt").string();
    std::ofstream(file) << "Dear reader\n";
    const auto started = std::chrono::steady_clock::now();
    const pid_t second = Launch({QUILLORA_BINARY, file}, ProgramEnvironment(), home_.Path().string());
    auto mainWindows = [&] {
        int count = 0;
        for (Window w : Clients())
            count += Name(w).find("Quillora") != std::string::npos && !IsDialog(w);
        return count;
    };
    const bool opened = WaitFor(30s, [&] { return mainWindows() >= 2; });
    const auto waited = std::chrono::steady_clock::now() - started;
    End(second);
    ASSERT_TRUE(opened) << "the second start showed no window";
    EXPECT_LT(waited, 15s) << "the second start waited for the running copy's box";
}

// A copy inside the program, then another program's copy: Ctrl+V pastes the other program's
// text, not the program's own old copy.
TEST_F(DesktopX11Test, PasteTakesAnotherProgramsNewerCopy) {
    StartProgram();
    ASSERT_NE(main_, 0u);
    Shell("xdotool type --delay 60 inside");
    Keys("ctrl+a ctrl+c");
    ASSERT_TRUE(WaitFor(10s, [&] { return Shell("xclip -selection clipboard -o 2>/dev/null").find("inside") == 0; }));
    // xclip keeps the selection in the background until another program takes it.
    Shell("printf outside | xclip -selection clipboard -i >/dev/null 2>&1");
    std::this_thread::sleep_for(500ms);
    Keys("ctrl+End ctrl+v");
    std::this_thread::sleep_for(500ms);
    Keys("ctrl+a ctrl+c");
    std::string copied;
    WaitFor(10s, [&] {
        copied = Shell("xclip -selection clipboard -o 2>/dev/null");
        return copied.find("inside") != std::string::npos;
    });
    EXPECT_NE(copied.find("outside"), std::string::npos) << copied;
}

// What the program copied stays for other programs after it quits: at exit it hands the
// clipboard over to the desktop's clipboard manager.
TEST_F(DesktopX11Test, TheCopiedTextGoesToTheClipboardManagerAtExit) {
    StartProgram({home_.Write("letter.rtf", "{\\rtf1\\ansi handed over\\par}")});
    ASSERT_NE(main_, 0u);
    Keys("ctrl+a ctrl+c");
    ASSERT_TRUE(WaitFor(10s, [&] { return Shell("xclip -selection clipboard -o 2>/dev/null").find("handed") == 0; }));
    x11_selections::FakeClipboardManager manager(xvfb_.Display());
    Keys("alt+F4");
    ASSERT_TRUE(WaitFor(20s, [&] { return waitpid(program_, nullptr, WNOHANG) == program_; }))
        << "the program did not quit";
    program_ = 0;
    EXPECT_TRUE(manager.answered) << "the clipboard manager was never asked to save";
    EXPECT_EQ(manager.saved.find("handed over"), 0u) << manager.saved;
}

// A fatal signal writes the fault's report and leaves the unsaved document's safe copy behind;
// the next start offers it, and Yes brings the typed text back.
TEST_F(DesktopX11Test, AfterAFatalSignalTheNextStartRestoresTheUnsavedDocument) {
    // Safe copies every minute, the shortest time the options allow; a first run and a quit
    // keep the settings, so that the next start asks nothing of a first one.
    home_.Write("config/quillora/Quillora.ini", "[LoadSave]\nAutoSave=1\n");
    StartProgram();
    ASSERT_NE(main_, 0u);
    Keys("alt+F4");
    ASSERT_TRUE(WaitFor(20s, [&] { return waitpid(program_, nullptr, WNOHANG) == program_; }));
    StartProgram();
    ASSERT_NE(main_, 0u);
    Shell("xdotool type --delay 60 unsaved");
    const std::filesystem::path copies = home_.Path() / "cache/quillora/safe-copies";
    auto safeCopies = [&] {
        int count = 0;
        std::error_code error;
        // A safe copy's name is taken by an empty file before the copy is written into it; only
        // a written one counts (the next start drops empty ones).
        for (const auto& entry : std::filesystem::directory_iterator(copies, error))
            count += entry.path().extension() == ".qsf" && entry.file_size(error) > 0;
        return count;
    };
    ASSERT_TRUE(WaitFor(90s, [&] { return safeCopies() > 0; })) << "no safe copy was written";

    kill(program_, SIGSEGV);
    int status = 0;
    waitpid(program_, &status, 0);
    program_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
    std::ifstream errors(home_.Path() / "errors.txt");
    const std::string report((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Access violation at "), std::string::npos) << report;
    ASSERT_EQ(safeCopies(), 1) << "the crash left the safe copy";

    StartProgram({}, false);
    ASSERT_NE(main_, 0u);
    // A start right after a crash is slow on a loaded machine (the fault's report, a cold cache).
    Window question = WaitForDialog(60s);
    ASSERT_NE(question, 0u) << "the safe copy was not offered";
    Shell("xdotool windowactivate --sync " + std::to_string(question) + " 2>/dev/null");
    Keys("Return");  // Yes, restore
    // The restored document takes the keys once it is open.
    EXPECT_TRUE(WaitFor(20s, [&] {
        Keys("ctrl+a ctrl+c");
        return Shell("xclip -selection clipboard -o 2>/dev/null").find("unsaved") == 0;
    })) << "the typed text did not come back";
}

}  // namespace
