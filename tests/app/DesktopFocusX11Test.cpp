// The real program on a real X server (Xvfb) under a window manager (openbox), driven by keys
// as a user would with xdotool: where the keys go after the window manager switched windows,
// and how a close signal ends the run.
// Skipped, with a message, where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/Xvfb.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class DesktopFocusX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (!testing_support::OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb openbox xdotool): not checked on X11";
        ASSERT_TRUE(xvfb.Start()) << "no Xvfb display could be started";
        home = fs::temp_directory_path() / ("quillora-focus-" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "docs");
        fs::create_directories(home / "run");
        fs::create_directories(home / "bin");
        fs::permissions(home / "run", fs::perms::owner_all);
        windowManager = Spawn({"openbox"});
        ASSERT_GT(windowManager, 0);
        ASSERT_TRUE(WaitFor(10s, [&] { return !Shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -o 0x").empty(); }))
            << "openbox never came up";
    }
    void TearDown() override {
        EndProgram();
        if (windowManager > 0) {
            kill(windowManager, SIGTERM);
            waitpid(windowManager, nullptr, 0);
        }
        xvfb.Stop();
        if (!home.empty())
            fs::remove_all(home);
    }

    std::string Shell(const std::string& command) const { return xvfb.Shell(command + " 2>/dev/null"); }

    // A child on the test's display with the test's own home folder.
    pid_t Spawn(const std::vector<std::string>& arguments) {
        // Everything the child needs is made before the fork: the test has threads.
        const std::string display = ":" + std::to_string(xvfb.Display()), run = (home / "run").string();
        const char* outerPath = std::getenv("PATH");
        const std::string path = (home / "bin").string() + ":" + (outerPath ? outerPath : "/usr/bin:/bin");
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QUILLORA_BACKEND", "x11", 1);  // the test program's own choice is headless
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_DATA_HOME");
            setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
            setenv("PATH", path.c_str(), 1);  // the test's stand-ins first
            freopen("/dev/null", "w", stderr);
            freopen("/dev/null", "w", stdout);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    void StartProgram(const std::vector<std::string>& files = {}) {
        std::vector<std::string> arguments{QUILLORA_PROGRAM};
        arguments.insert(arguments.end(), files.begin(), files.end());
        program = Spawn(arguments);
        ASSERT_GT(program, 0);
    }
    // Starts the program on the files: its main window's id once the window has shown and
    // settled, empty when it did not show.
    std::string StartAtMainWindow(const std::vector<std::string>& files = {}) {
        StartProgram(files);
        const std::string main = WaitForWindow(kMainWindowTitle);
        if (!main.empty())
            std::this_thread::sleep_for(1500ms);
        return main;
    }
    // The exit status of the program once it ended within the limit; -1 when it did not end
    // (it is then killed) or died of a signal.
    int WaitForExit(std::chrono::milliseconds limit) {
        int status = 0;
        const bool ended = WaitFor(limit, [&] { return waitpid(program, &status, WNOHANG) == program; });
        if (!ended) {
            EndProgram();
            return -1;
        }
        program = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void EndProgram() {
        if (program <= 0)
            return;
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        program = 0;
    }

    // The main window's title (a pattern): the maximised document's name may follow it.
    static constexpr const char* kMainWindowTitle = "Quillora Word Processor( - \\[.*\\])?";
    // The first window whose title is exactly the text; empty when none shows within the limit.
    std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 20s) {
        std::string id;
        WaitFor(limit, [&] {
            id = Shell("xdotool search --onlyvisible --name '^" + title + "$' | head -1");
            while (!id.empty() && id.back() == '\n')
                id.pop_back();
            return !id.empty();
        });
        return id;
    }
    std::string FocusedWindow() {
        std::string id = Shell("xdotool getwindowfocus");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }
    void Keys(const std::string& keys) { Shell("xdotool key --delay 80 " + keys); }
    void Type(const std::string& text) { Shell("xdotool type --delay 60 '" + text + "'"); }

    // Everything of earlier starts goes: settings, caches, safe copies.
    void FreshHome() {
        for (const auto& entry : fs::directory_iterator(home))
            if (entry.path().filename() != "run" && entry.path().filename() != "docs")
                fs::remove_all(entry.path());
    }
    // Starts the program and declines the first start's offer of personalisation; the
    // information box that follows, empty when none came.
    std::string DeclinePersonalisation() {
        StartProgram();
        const std::string confirm = WaitForWindow("Confirm");
        if (confirm.empty()) {
            ADD_FAILURE() << "the first start asked nothing";
            return {};
        }
        Shell("xdotool windowactivate --sync " + confirm);
        Keys("Escape");
        return WaitForWindow("Information", 10s);
    }
    // A first start whose welcome questions are answered, so that later starts ask nothing.
    void FirstRunDone() {
        const std::string information = DeclinePersonalisation();
        if (!information.empty()) {
            Shell("xdotool windowactivate --sync " + information);
            Keys("Return");
        }
        ASSERT_FALSE(WaitForWindow(kMainWindowTitle).empty());
        kill(program, SIGTERM);
        ASSERT_EQ(WaitForExit(10s), 0);
    }

    // Ends the run by a close signal, as a session end does, and checks that it ended well.
    void CloseBySignal() {
        kill(program, SIGTERM);
        EXPECT_EQ(WaitForExit(5s), 0) << "the program did not end within 5 s with status 0";
    }
    // Ends the run by a close signal; the safe copies it left.
    std::vector<std::string> CloseAndReadSafeCopies() {
        CloseBySignal();
        return SafeCopies();
    }
    std::vector<std::string> SafeCopies() const {
        std::vector<std::string> texts;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, error);
             it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".qsf")
                texts.push_back(ReadWhole(it->path()));
        return texts;
    }

    // The pop-up menus shown: the program's windows straight on the root, which the window
    // manager does not frame.
    std::string OpenMenus() { return Shell("xdotool search --maxdepth 1 --onlyvisible --classname '^quillora$'"); }
    // F12, the path typed into Save As, Enter: true once the file holds what the document holds.
    bool SaveAs(const fs::path& target) {
        Keys("F12");
        if (WaitForWindow("Save Document As", 10s).empty())
            return false;
        Keys("End shift+Home BackSpace");
        Type(target.string());
        Keys("Return");
        return WaitFor(10s, [&] { return fs::exists(target) && fs::file_size(target) > 0; });
    }

    testing_support::XvfbSession xvfb;
    fs::path home;
    pid_t windowManager = 0;
    pid_t program = 0;
};

// The program past its first start, whose questions are answered, so that a start goes
// straight to the main window.
class DesktopFocusAfterFirstRunTest : public DesktopFocusX11Test {
protected:
    void SetUp() override {
        DesktopFocusX11Test::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            FirstRunDone();
    }
    // Starts the program on the files and activates its main window: the window's id, empty
    // when it did not show.
    std::string StartAtActiveMainWindow(const std::vector<std::string>& files = {}) {
        const std::string main = StartAtMainWindow(files);
        if (!main.empty())
            Shell("xdotool windowactivate --sync " + main);
        return main;
    }
};

// The words typed at once after the first start's questions are answered reach the document,
// answered by keys or by mouse, and after a click in the page: none is lost while the window
// manager hands the keyboard back, none is taken for a menu key.
TEST_F(DesktopFocusX11Test, WordsTypedRightAfterTheFirstRunQuestionsReachTheDocument) {
    enum class Close { Key, Click, ClickThenPage };
    for (Close how : {Close::Key, Close::Click, Close::ClickThenPage}) {
        SCOPED_TRACE(how == Close::Key     ? "answered by keys"
                     : how == Close::Click ? "answered by mouse"
                                           : "answered by mouse, then a click in the page");
        FreshHome();
        const std::string information = DeclinePersonalisation();
        ASSERT_FALSE(information.empty()) << "declining the personalisation showed no information";
        const std::string main = WaitForWindow(kMainWindowTitle);
        Shell("xdotool windowactivate --sync " + information);
        // The closing key or click (on OK, in the middle of the box's bottom row) and the first
        // letters follow each other as fast as a user's.
        std::string close = "eval $(xdotool getwindowgeometry --shell " + information +
                            "); xdotool mousemove --window " + information + " $((WIDTH / 2)) $((HEIGHT - 25)) click 1";
        if (how == Close::Key)
            close = "xdotool key Return";
        else if (how == Close::ClickThenPage)
            close += " mousemove --window " + main + " 500 300 click 1";
        Shell(close + " type --delay 40 'First words'");
        std::this_thread::sleep_for(1000ms);
        const std::vector<std::string> copies = CloseAndReadSafeCopies();
        ASSERT_EQ(copies.size(), 1u) << "the typed words changed no document";
        EXPECT_NE(copies[0].find("First words"), std::string::npos) << copies[0].substr(copies[0].size() / 2);
    }
}

// Declining the offer by keys (Tab to "No", Return) brings the information box up in front,
// holding the keyboard, so that letters typed at once go to a box the user sees rather than
// vanishing; once it is closed the document takes them.
TEST_F(DesktopFocusX11Test, DecliningByKeysHandsTheKeyboardToTheInformationBox) {
    FreshHome();
    StartProgram();
    const std::string confirm = WaitForWindow("Confirm");
    ASSERT_FALSE(confirm.empty()) << "the first start asked nothing";
    Shell("xdotool windowactivate --sync " + confirm);
    Keys("Tab Return");
    const std::string information = WaitForWindow("Information", 10s);
    ASSERT_FALSE(information.empty()) << "declining the personalisation showed no information";
    EXPECT_TRUE(WaitFor(10s, [&] { return FocusedWindow() == information; }))
        << "the information box is shown without the keyboard (focus on " << FocusedWindow() << ")";
    Type("Hello");
    Keys("Return");
    Type("First words");
    std::this_thread::sleep_for(1000ms);
    const std::vector<std::string> copies = CloseAndReadSafeCopies();
    ASSERT_EQ(copies.size(), 1u) << "the words typed after the box closed changed no document";
    EXPECT_NE(copies[0].find("First words"), std::string::npos) << copies[0].substr(copies[0].size() / 2);
}

// A close signal ends the run whatever is open, without a question, as a session end does.
TEST_F(DesktopFocusX11Test, CloseSignalEndsTheRunOverTheFirstRunQuestion) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        FreshHome();
        StartProgram();
        ASSERT_FALSE(WaitForWindow("Confirm").empty()) << "the first start asked nothing";
        kill(program, signal);
        EXPECT_EQ(WaitForExit(5s), 0) << "the program did not end within 5 s with status 0";
    }
}

// Save As open over two modified documents: the signal keeps both edits as safe copies (the
// file itself stays as saved) and the next start offers them back.
TEST_F(DesktopFocusAfterFirstRunTest, CloseSignalKeepsModifiedDocumentsForTheNextStart) {
    const fs::path file = home / "docs" / "first.rtf";
    const std::string saved = "{\\rtf1 First\\par}";
    std::ofstream(file) << saved;
    ASSERT_FALSE(StartAtActiveMainWindow({file.string()}).empty());
    Type("Alpha");
    Keys("ctrl+n");
    std::this_thread::sleep_for(1000ms);
    Type("Beta");
    Keys("F12");
    ASSERT_FALSE(WaitForWindow("Save Document As").empty()) << "F12 showed no Save As";
    CloseBySignal();

    EXPECT_EQ(ReadWhole(file), saved);
    const std::vector<std::string> copies = SafeCopies();
    ASSERT_EQ(copies.size(), 2u);
    const std::string both = copies[0] + copies[1];
    EXPECT_NE(both.find("Alpha"), std::string::npos);
    EXPECT_NE(both.find("Beta"), std::string::npos);

    StartProgram();
    EXPECT_FALSE(WaitForWindow("Confirm").empty()) << "the next start offered no safe copies";
}

// A word added to a new user dictionary from the spelling menu (the menu key on the marked
// word, Add to Dictionary, Yes to creating the dictionary) is in the dictionary after a close
// signal, and the next start knows the dictionary.
TEST_F(DesktopFocusAfterFirstRunTest, CloseSignalKeepsAWordAddedToTheDictionary) {
    const fs::path file = home / "docs" / "spelling.rtf";
    std::ofstream(file) << "{\\rtf1 A zqwrod here\\par}";
    ASSERT_FALSE(StartAtActiveMainWindow({file.string()}).empty());
    std::this_thread::sleep_for(1000ms);
    Keys("ctrl+Home Right Right Right shift+F10");
    std::this_thread::sleep_for(800ms);
    Keys("a");
    ASSERT_FALSE(WaitForWindow("Confirm", 10s).empty()) << "no question about creating a user dictionary";
    Keys("Return");
    std::this_thread::sleep_for(800ms);
    CloseBySignal();

    std::string words, descriptions;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.path().extension() == ".tlx")
            words += ReadWhole(entry.path());
        else if (entry.path().extension() == ".qsk")
            descriptions += ReadWhole(entry.path());
    EXPECT_NE(words.find("zqwrod"), std::string::npos) << "the added word was lost";
    EXPECT_NE(descriptions.find(".tlx"), std::string::npos) << "no spellchecker lists the new dictionary";
}

// A file handed over by a second start, then the window manager's switcher (which keeps the
// Alt release), then Ctrl+O and a typed path: the path goes into the Open dialog, the file
// opens and takes the keys, and no document was changed by letters taken for menu keys (a
// close signal keeps a safe copy of modified documents only).
TEST_F(DesktopFocusAfterFirstRunTest, KeysAfterAHandOverGoToTheOpenDialogAndThenTheOpenedDocument) {
    const fs::path first = home / "docs" / "first.rtf", second = home / "docs" / "second.rtf",
                   third = home / "docs" / "third.rtf";
    std::ofstream(first) << "{\\rtf1 First\\par}";
    std::ofstream(second) << "{\\rtf1 Second\\par}";
    std::ofstream(third) << "{\\rtf1 Third\\par}";
    const std::string main = StartAtMainWindow({first.string()});
    ASSERT_FALSE(main.empty());
    const pid_t handOver = Spawn({QUILLORA_PROGRAM, second.string()});
    int status = -1;
    ASSERT_TRUE(WaitFor(60s, [&] { return waitpid(handOver, &status, WNOHANG) == handOver; }))
        << "the second start never ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::this_thread::sleep_for(1000ms);
    Shell("xdotool windowactivate --sync " + main);
    Keys("alt+Tab");
    std::this_thread::sleep_for(500ms);
    Keys("ctrl+o");
    ASSERT_FALSE(WaitForWindow("Open Document").empty()) << "Ctrl+O showed no Open dialog";
    std::this_thread::sleep_for(500ms);
    Type(third.string());
    Keys("Return");
    ASSERT_TRUE(WaitFor(10s, [&] { return WaitForWindow("Open Document", 100ms).empty(); }))
        << "the typed path did not open the file";
    std::this_thread::sleep_for(1000ms);
    Type("Zed");
    std::this_thread::sleep_for(500ms);
    const std::vector<std::string> copies = CloseAndReadSafeCopies();
    ASSERT_EQ(copies.size(), 1u) << "documents other than the one typed into were changed";
    EXPECT_NE(copies[0].find("Zed"), std::string::npos);
    EXPECT_NE(copies[0].find("Third"), std::string::npos);
}

// The window manager's Alt+Tab keeps the Alt release for itself: the keys typed after
// switching back to a dialog reach its focused edit as plain keys, not as Alt+letters.
TEST_F(DesktopFocusAfterFirstRunTest, KeysReachTheDialogAfterAltTab) {
    ASSERT_FALSE(StartAtActiveMainWindow().empty());
    Type("Gamma");
    Keys("F12");
    const std::string saveAs = WaitForWindow("Save Document As");
    ASSERT_FALSE(saveAs.empty()) << "F12 showed no Save As";
    std::this_thread::sleep_for(500ms);
    Keys("alt+Tab");
    std::this_thread::sleep_for(500ms);
    Keys("alt+Tab");
    ASSERT_TRUE(WaitFor(10s, [&] { return FocusedWindow() == saveAs; })) << "Alt+Tab never came back to Save As";
    const fs::path target = home / "docs" / "gamma.rtf";
    Keys("End shift+Home BackSpace");
    Type(target.string());
    Keys("Return");
    EXPECT_TRUE(WaitFor(10s, [&] { return ReadWhole(target).find("Gamma") != std::string::npos; }))
        << "the typed path never reached the Save As dialog";
}

// Every pop-up menu takes its keys as the main menus do: a toolbar button's drop-down, the
// page's right-click menu and a status bar pane's menu each answer an underlined letter (or
// the first letter where the items have none), arrows with Enter, and Esc, which leaves the
// keys that follow to the document.
TEST_F(DesktopFocusAfterFirstRunTest, PopUpMenusTakeLettersArrowsEnterAndEsc) {
    const std::string main = StartAtActiveMainWindow();
    ASSERT_FALSE(main.empty());
    // Places in the main window on the test's screen: the Open button's arrow on the first
    // toolbar row, the page, and the status bar's language pane.
    const std::string openArrow = "xdotool mousemove --window " + main + " 70 34 click 1";
    const std::string page = "xdotool mousemove --window " + main + " 600 380 click 3";
    const std::string language = "eval $(xdotool getwindowgeometry --shell " + main + "); xdotool mousemove --window " +
                                 main + " 270 $((HEIGHT - 11)) click 3";
    struct Case {
        const char* what;
        const std::string& open;
        const char* keys;
        const char* dialog;
    };
    const Case cases[] = {
        {"a toolbar drop-down's underlined letter", openArrow, "o", "Backup Files"},
        {"a toolbar drop-down's arrows and Enter", openArrow, "Up Return", "Backup Files"},
        {"the right-click menu's underlined letter", page, "f", "Font Format"},
        {"the right-click menu's arrows and Enter", page, "Up Up Up Return", "Font Format"},
        {"a status bar menu's first letter", language, "d", "Default Language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shell(c.open);
        std::this_thread::sleep_for(800ms);
        Keys(c.keys);
        const std::string dialog = WaitForWindow(c.dialog, 5s);
        EXPECT_FALSE(dialog.empty()) << "the menu did not run its item";
        if (!dialog.empty()) {
            Keys("Escape");
            EXPECT_TRUE(WaitFor(10s, [&] { return WaitForWindow(c.dialog, 100ms).empty(); }));
        }
        std::this_thread::sleep_for(300ms);
    }
    for (const std::string* open : {&openArrow, &page, &language}) {
        Shell(*open);
        std::this_thread::sleep_for(800ms);
        Keys("Escape");
        std::this_thread::sleep_for(300ms);
    }
    Type("kept");
    std::this_thread::sleep_for(500ms);
    const std::vector<std::string> copies = CloseAndReadSafeCopies();
    ASSERT_EQ(copies.size(), 1u) << "the keys after Esc changed no document";
    EXPECT_NE(copies[0].find("kept"), std::string::npos);
}

// The menus of the bar opened with the mouse close at Esc as on the Linux desktops: the letters
// typed next go into the document and are not taken for the bar's access keys (where "f", "x",
// "n" of "fixing" would open File, run Exit and answer No to saving, losing the text).
TEST_F(DesktopFocusX11Test, EscFromAMenuOpenedWithTheMouseLeavesTheLettersToTheDocument) {
    ASSERT_NO_FATAL_FAILURE(FirstRunDone());
    const std::string main = StartAtMainWindow();
    ASSERT_FALSE(main.empty());
    Shell("xdotool windowactivate --sync " + main);
    Type("Before ");
    // Edit on the menu bar, after the document's icon and File.
    Shell("xdotool mousemove --window " + main + " 64 9 click 1");
    ASSERT_TRUE(WaitFor(10s, [&] { return !OpenMenus().empty(); })) << "the click opened no menu";
    Keys("Escape");
    ASSERT_TRUE(WaitFor(10s, [&] { return OpenMenus().empty(); })) << "Esc left the menu open";
    Type("fixing");
    ASSERT_TRUE(SaveAs(home / "docs" / "fixing.rtf")) << "the program is gone or took the letters";
    EXPECT_NE(ReadWhole(home / "docs" / "fixing.rtf").find("Before fixing"), std::string::npos);
}

// The side panel's Find box passes the program's keys on: Ctrl+S saves the document and F12
// asks where to save it, while the box keeps its own typing and Enter finds.
TEST_F(DesktopFocusX11Test, TheProgramsKeysWorkFromTheFindBox) {
    ASSERT_NO_FATAL_FAILURE(FirstRunDone());
    const fs::path file = home / "docs" / "find.rtf";
    std::ofstream(file) << "{\\rtf1 First words\\par}";
    const std::string main = StartAtMainWindow({file.string()});
    ASSERT_FALSE(main.empty());
    Shell("xdotool windowactivate --sync " + main);
    Type("Zed ");
    // The side panel's Find page (the magnifier among its page buttons), then its Find box.
    Shell("xdotool mousemove --window " + main + " 98 179 click 1 mousemove --window " + main + " 75 233 click 1");
    Type("words");
    Keys("Return ctrl+s");
    EXPECT_TRUE(WaitFor(10s, [&] { return ReadWhole(file).find("Zed") != std::string::npos; }))
        << "Ctrl+S in the Find box did not save";
    Keys("F12");
    EXPECT_FALSE(WaitForWindow("Save Document As", 10s).empty()) << "F12 in the Find box showed no Save As";
}

// F1 in the Font dialog opens the dialog's help page in the browser: a stand-in "xdg-open"
// records the address, the file:// address of "_font_format.htm" in the help folder set.
TEST_F(DesktopFocusX11Test, F1InTheFontDialogOpensItsHelpPage) {
    ASSERT_NO_FATAL_FAILURE(FirstRunDone());
    const fs::path pages = home / "help", opened = home / "opened.txt";
    fs::create_directories(pages);
    std::ofstream(pages / "_font_format.htm") << "<!DOCTYPE html>\n<title>Font dialog</title>\n";
    std::ofstream(home / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(home / "bin" / "xdg-open", fs::perms::owner_all);
    // The help folder as the settings name it.
    const fs::path settings = home / ".config" / "quillora" / "Quillora.ini";
    std::string text = ReadWhole(settings);
    const std::size_t general = text.find("[General]");
    ASSERT_NE(general, std::string::npos) << "no [General] section in " << settings;
    text.insert(text.find('\n', general) + 1, "HelpBase=file://" + pages.string() + "/\n");
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;

    const std::string main = StartAtMainWindow();
    ASSERT_FALSE(main.empty());
    Shell("xdotool windowactivate --sync " + main);
    Keys("ctrl+d");
    const std::string font = WaitForWindow("Font Format", 10s);
    ASSERT_FALSE(font.empty()) << "Ctrl+D showed no Font dialog";
    Shell("xdotool windowactivate --sync " + font);
    Keys("F1");
    EXPECT_TRUE(WaitFor(10s, [&] { return !ReadWhole(opened).empty(); })) << "F1 opened nothing";
    EXPECT_EQ(ReadWhole(opened), "file://" + (pages / "_font_format.htm").string() + "\n");
    EXPECT_FALSE(WaitForWindow("Font Format", 10s).empty()) << "the dialog closed";
}

}  // namespace
}  // namespace app_test
