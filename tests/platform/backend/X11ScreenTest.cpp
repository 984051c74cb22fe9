// The X11 back end against a real X server: Xvfb on a free display, driven by xdotool,
// setxkbmap and xclip. Skipped, with a message, where those programs are not installed.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "../ChildProcess.h"
#include "../WindowSpy.h"
#include "platform/Clipboard.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/backend/x11/X11Screen.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/clipboard/ClipboardState.h"
#include "platform/core/Input.h"
#include "platform/keyboard/KeyboardLayouts.h"
#include "platform/menus/MenuTracking.h"
#include "platform/nls/CodePages.h"
#include "platform/testing/Testing.h"
#include "platform/testing/Xvfb.h"

#include <X11/Xlib.h>  // last: its macros would reach our headers
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/Xfixes.h>

#include "X11Selections.h"

namespace window_tests {
namespace {

using platform::backend::X11Screen;

using testing_support::OnPath;
using x11_selections::AnswerRequest;
using x11_selections::FakeClipboardManager;
using x11_selections::PropertyBytes;

std::string Shell(int display, const std::string& command) {
    return testing_support::ShellOnDisplay(display, command);
}

// Rectangles and points as comparable, printable values.
std::array<long, 4> Box(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}
std::pair<long, long> Pt(const POINT& p) {
    return {p.x, p.y};
}

// Where an X window's top-left corner is on the root window.
POINT RootOrigin(Display* dpy, Window xid) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {x, y};
}

// Samples of the window's client area that the X window shows otherwise than the surface
// holds; the client may sit anywhere inside the X window (menu bars, edges, frames).
int ClientDifferences(Display* dpy, HWND hwnd, Window xid) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    POINT xOrigin = RootOrigin(dpy, xid);
    int dx = origin.x - xOrigin.x, dy = origin.y - xOrigin.y;
    XImage* image = XGetImage(dpy, xid, dx, dy, static_cast<unsigned>(client.right),
                              static_cast<unsigned>(client.bottom), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    HDC dc = GetDC(hwnd);
    int differences = 0;
    for (int y = 0; y < client.bottom; y += 7)
        for (int x = 0; x < client.right; x += 7) {
            unsigned long shown = XGetPixel(image, x, y);
            differences += GetPixel(dc, x, y) != RGB((shown >> 16) & 0xFF, (shown >> 8) & 0xFF, shown & 0xFF);
        }
    ReleaseDC(hwnd, dc);
    XDestroyImage(image);
    return differences;
}

class X11ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "setxkbmap", "xclip"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool x11-xkb-utils xclip): "
                             << "the X11 back end is not checked";
        ASSERT_TRUE(session_.Start()) << "no Xvfb display could be started";
        xvfb_ = true;
        display_ = session_.Display();
        screen_ = session_.Screen();
        Spy::Get().Reset();
        RegisterSpyClass(u"Spy");
        platform::user::ResetInputState();
    }

    void TearDown() override {
        if (!xvfb_)
            return;
        if (top_)
            DestroyWindow(top_);
        Pump(std::chrono::milliseconds(50), [] { return false; });
        session_.Stop();  // closes our connection and ends the server
        platform::keyboard::InstallLayouts({"us"});
        platform::user::ResetInputState();
        Spy::Get().Reset();
    }

    // Handles messages until done() holds or the time is up; the X server answers in real time.
    bool Pump(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        return testing_support::PumpUntil(limit, done);
    }

    // A shown, focused top-level window mapped on the X server.
    void ShowFocusedWindow(const char16_t* title) {
        top_ = CreateWindowExW(0, u"Spy", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_TRUE(top_);
        SetFocus(top_);
        ASSERT_NO_FATAL_FAILURE(PaintAndWaitForXFocus());
        Spy::Get().log.clear();
    }

    // Paints top_ and waits until its X window, mapped by then, has the X input focus.
    void PaintAndWaitForXFocus() {
        UpdateWindow(top_);
        xid_ = screen_->XWindowOf(top_);
        ASSERT_NE(xid_, 0u);
        std::string id = std::to_string(xid_);
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
            return Shell(display_, "xdotool getwindowfocus 2>/dev/null").find(id) != std::string::npos;
        })) << "the window never took the X input focus";
    }

    // A menu bar on top_ with one menu, File, holding Open (11).
    HMENU SetFileMenuBar() {
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuW(file, MF_STRING, 11, u"&Open");
        AppendMenuW(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
        SetMenu(top_, bar);
        return bar;
    }

    // Runs the step each time a menu loop waits, every 10 ms, for 10 seconds at most; then the
    // menu is ended, as the test has failed.
    void EachMenuWait(std::function<void()> step) {
        auto start = std::chrono::steady_clock::now();
        platform::SetModalIdleHook([start, step = std::move(step)] {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                EndMenu();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            step();
        });
    }

    std::u16string Chars() {
        std::u16string typed;
        for (const Seen& s : Spy::Get().Of(top_, WM_CHAR))
            typed += static_cast<char16_t>(s.wParam);
        return typed;
    }

    testing_support::XvfbSession session_;
    bool xvfb_ = false;
    int display_ = 0;
    X11Screen* screen_ = nullptr;
    HWND top_ = nullptr;
    unsigned long xid_ = 0;
};

TEST_F(X11ScreenTest, WindowMapsWithItsTitleAndTypedKeysBecomeCharacters) {
    ShowFocusedWindow(u"Quillora X11 check");
    std::string found = Shell(display_, "xdotool search --onlyvisible --name 'Quillora X11 check'");
    EXPECT_NE(found.find(std::to_string(xid_)), std::string::npos) << found;
    EXPECT_NE(Shell(display_, "xdotool getwindowname " + std::to_string(xid_)).find("Quillora X11 check"),
              std::string::npos);

    SetWindowTextW(top_, u"Umbenannt: Grüße");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return Shell(display_, "xdotool getwindowname " + std::to_string(xid_)) == "Umbenannt: Grüße\n";
    })) << "the new title in UTF-8";

    Shell(display_, "xdotool type --delay 30 abc");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return Chars().size() >= 3; }));
    EXPECT_EQ(Chars(), u"abc");
}

// Caps Lock switched on while none of the program's windows had the keyboard still counts.
TEST_F(X11ScreenTest, ALockSwitchedOnElsewhereCountsForTheNextKey) {
    Shell(display_, "xdotool key Caps_Lock");
    ShowFocusedWindow(u"Locks");
    Shell(display_, "xdotool type --delay 30 a");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return !Chars().empty(); }));
    EXPECT_EQ(Chars(), u"A");
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
}

TEST_F(X11ScreenTest, ChordsGiveTheKeysAndKeyDataOfTheHeadlessPath) {
    ShowFocusedWindow(u"Chords");
    Shell(display_, "xdotool key shift+Tab ctrl+F4 alt+f");
    auto downs = [&] {
        std::vector<std::pair<WPARAM, LPARAM>> keys;
        for (const Seen& s : Spy::Get().log)
            if (s.hwnd == top_ && (s.msg == WM_KEYDOWN || s.msg == WM_SYSKEYDOWN))
                keys.emplace_back(s.wParam, s.lParam & 0x01FF0000);  // scan code and extended bit
        return keys;
    };
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return downs().size() >= 6; }));
    std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {VK_SHIFT, 0x2A << 16}, {VK_TAB, 0x0F << 16}, {VK_CONTROL, 0x1D << 16},
        {VK_F4, 0x3E << 16},    {VK_MENU, 0x38 << 16}, {'F', 0x21 << 16},
    };
    EXPECT_EQ(downs(), expected);
    auto sysChars = Spy::Get().Of(top_, WM_SYSCHAR);
    ASSERT_EQ(sysChars.size(), 1u);
    EXPECT_EQ(sysChars[0].wParam, static_cast<WPARAM>('f'));
}

TEST_F(X11ScreenTest, GermanLayoutMatchesTheHeadlessTable) {
    ShowFocusedWindow(u"Layout");
    Shell(display_, "setxkbmap de");
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [] {
        return GetKeyboardLayout(0) == reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04070407));
    }));
    // The key right of 0, the key where US has Y, and AltGr+Q.
    Shell(display_, "xdotool key ssharp z ISO_Level3_Shift+q");
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return Chars().size() >= 3; }));
    EXPECT_EQ(Chars(), u"ßz@");
    std::vector<WPARAM> keys;
    for (const Seen& s : Spy::Get().Of(top_, WM_KEYDOWN))
        keys.push_back(s.wParam);
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_OEM_MINUS, 'Z', VK_CONTROL, VK_MENU, 'Q'}));

    // The program's layout switch moves the server's group, so later keys keep the layout.
    Shell(display_, "setxkbmap us,ru");
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [] { return GetKeyboardLayoutList(0, nullptr) == 2; }));
    ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    XkbStateRec state{};
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && state.group == 1;
    }));
    XCloseDisplay(dpy);
    Pump(std::chrono::milliseconds(200), [] { return false; });  // the server's state notice
    EXPECT_EQ(GetKeyboardLayout(0), reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04190419)));
}

// Group switches that another client makes in quick succession are followed, not answered:
// locking the server back to each reported group would undo the newer switches still on their
// way, and the program and the server would then swap groups for good (typed keys landing in
// random layouts).
TEST_F(X11ScreenTest, QuickGroupSwitchesElsewhereSettleOnTheLastGroup) {
    ShowFocusedWindow(u"Groups");
    Shell(display_, "setxkbmap us,de,ru");
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [] { return GetKeyboardLayoutList(0, nullptr) == 3; }));
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    for (unsigned group : {1u, 0u, 2u, 1u, 0u, 2u})
        XkbLockGroup(dpy, XkbUseCoreKbd, group);
    XFlush(dpy);
    Pump(std::chrono::milliseconds(500), [] { return false; });
    std::vector<int> seen;
    for (int i = 0; i < 30; ++i) {
        XkbStateRec state{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && (seen.empty() || seen.back() != state.group))
            seen.push_back(state.group);
        Pump(std::chrono::milliseconds(10), [] { return false; });
    }
    XCloseDisplay(dpy);
    EXPECT_EQ(seen, std::vector<int>{2}) << "the server's group kept changing";
    EXPECT_EQ(GetKeyboardLayout(0), reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04190419)));
}

TEST_F(X11ScreenTest, AComposeSequenceCommitsItsCharacterThroughTheInputMethod) {
    ShowFocusedWindow(u"Compose");
    Shell(display_, "setxkbmap us -option compose:ralt");
    Pump(std::chrono::milliseconds(300), [] { return false; });  // the server's keymap notice
    Shell(display_, "xdotool key --delay 30 Multi_key a e");
    auto committed = [&] {
        std::u16string text;
        for (const Seen& s : Spy::Get().Of(top_, WM_IME_CHAR))
            text += static_cast<char16_t>(s.wParam);
        return text;
    };
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return !committed().empty(); }))
        << "no input method committed the sequence";
    EXPECT_EQ(committed(), u"\u00E6");
    // The window's input context answers the committed text whole.
    HIMC context = ImmGetContext(top_);
    ASSERT_NE(context, nullptr);
    char16_t result[8] = {};
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, result, sizeof result), 2);
    EXPECT_EQ(result[0], u'\u00E6');
    ImmReleaseContext(top_, context);
    // Plain keys keep their own path.
    Spy::Get().log.clear();
    Shell(display_, "xdotool type --delay 30 ab");
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return Chars().size() >= 2; }));
    EXPECT_EQ(Chars(), u"ab");
    Shell(display_, "setxkbmap us -option");
}

TEST_F(X11ScreenTest, TextClipboardRoundTripsThroughXclip) {
    ASSERT_TRUE(screen_->PublishClipboardText(u"Grüße from Quillora"));
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o"), "Grüße from Quillora");
    EXPECT_NE(Shell(display_, "xclip -selection clipboard -o -t TARGETS").find("UTF8_STRING"), std::string::npos);

    // xclip takes the selection and serves one request.
    pid_t xclip = fork();
    if (xclip == 0) {
        std::string command = "export DISPLAY=:" + std::to_string(display_) +
                              "; printf 'back ñ' | xclip -selection clipboard -i -quiet -loops 1 >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    std::u16string text;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return screen_->ReadClipboardText(&text, 1000) && text == u"back ñ";
    })) << "last read: " << text.size() << " units";
    kill(xclip, SIGTERM);
    waitpid(xclip, nullptr, 0);

    // A text larger than one X request comes in INCR chunks.
    std::string big(6 << 20, 'q');
    big.back() = 'Z';
    testing_support::TempFolder folder;
    std::string file = folder.File("big.txt");
    testing_support::WriteFile(file, big);
    xclip = fork();
    if (xclip == 0) {
        std::string command = "export DISPLAY=:" + std::to_string(display_) +
                              "; xclip -selection clipboard -i -quiet -loops 1 '" + file + "' >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return screen_->ReadClipboardText(&text, 5000) && text.size() == big.size();
    })) << "last read: " << text.size() << " units";
    EXPECT_EQ(text.back(), u'Z');
    kill(xclip, SIGTERM);
    waitpid(xclip, nullptr, 0);
}

TEST_F(X11ScreenTest, TextTypedIntoAnEditIsCopiedToTheDesktopClipboard) {
    ShowFocusedWindow(u"Edit check");
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24, top_,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    UpdateWindow(top_);
    Shell(display_, "xdotool type --delay 30 'copy me'");
    auto text = [&] {
        char16_t buffer[64] = {};
        GetWindowTextW(edit, buffer, 64);
        return std::u16string(buffer);
    };
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return text() == u"copy me"; }));
    Shell(display_, "xdotool key ctrl+a ctrl+c");
    std::string copied;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        copied = Shell(display_, "xclip -o -selection clipboard 2>/dev/null");
        return copied == "copy me";
    })) << copied;
}

TEST_F(X11ScreenTest, PressOutsideADroppedListClosesItWithCancel) {
    ShowFocusedWindow(u"Combo check");
    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 10,
                                 150, 200, top_, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(combo);
    for (const char16_t* item : {u"one", u"two", u"three"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    UpdateWindow(info.hwndList);
    std::string listId = std::to_string(screen_->XWindowOf(info.hwndList));
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return Shell(display_, "xdotool search --onlyvisible --class quillora").find(listId) != std::string::npos;
    })) << "the dropped list is not mapped";
    Spy::Get().log.clear();
    Shell(display_, "xdotool mousemove 900 700 click 1");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0); }));
    std::vector<WORD> codes;
    for (const Seen& s : Spy::Get().Of(top_, WM_COMMAND))
        if (reinterpret_cast<HWND>(s.lParam) == combo)
            codes.push_back(HIWORD(s.wParam));
    EXPECT_EQ(codes, (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_NE(Shell(display_, "xdotool getwindowfocus").find(std::to_string(xid_)), std::string::npos);
}

TEST_F(X11ScreenTest, ScreenShowsTheSurfacePixelsAndPopupsLeaveTheFocus) {
    RegisterSpyClass(u"SpyRed", 0, CreateSolidBrush(RGB(200, 30, 40)));
    top_ = CreateWindowExW(0, u"SpyRed", u"Pixels", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 240, 160, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_TRUE(top_);
    UpdateWindow(top_);
    xid_ = screen_->XWindowOf(top_);
    std::string id = std::to_string(xid_);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return Shell(display_, "xdotool getwindowfocus 2>/dev/null").find(id) != std::string::npos;
    }));

    // What the X server shows, read over a connection of our own. The window manager draws
    // the frame, so the client areas are compared.
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    HDC dc = GetDC(top_);
    RECT mark{10, 12, 47, 33};
    FillRect(dc, &mark, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(top_, dc);
    // Our connection's drawing and this one's reading reach the server in either order.
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return ClientDifferences(dpy, top_, xid_) == 0; }))
        << "the X window differs from the surface";
    XCloseDisplay(dpy);
    // Xvfb is local: where this process may make shared memory, presenting uses it.
    int probe = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (probe >= 0) {
        shmctl(probe, IPC_RMID, nullptr);
        EXPECT_TRUE(screen_->UsesSharedMemory());
    }
    RECT client;
    GetClientRect(top_, &client);
    HDC clientDc = GetDC(top_);
    EXPECT_EQ(GetPixel(clientDc, client.right / 2, client.bottom / 2), RGB(200, 30, 40));
    ReleaseDC(top_, clientDc);

    // A pop-up (menus, hints) is override-redirect and never takes the X focus.
    HWND popup = CreateWindowExW(WS_EX_NOACTIVATE, u"Spy", u"", WS_POPUP | WS_BORDER, 80, 80, 60, 40, top_, nullptr,
                                 nullptr, nullptr);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    UpdateWindow(popup);
    std::string popupId = std::to_string(screen_->XWindowOf(popup));
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return Shell(display_, "xdotool search --onlyvisible --class quillora").find(popupId) != std::string::npos;
    })) << "the pop-up is not mapped";
    EXPECT_NE(Shell(display_, "xdotool getwindowfocus").find(id), std::string::npos);
    DestroyWindow(popup);
}

TEST_F(X11ScreenTest, AContextSendsItsOwnAreaAndPixelsMovedMeanwhile) {
    RegisterSpyClass(u"SpyWhite", 0, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    top_ = CreateWindowExW(0, u"SpyWhite", u"Scrolled", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 240, 160, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_TRUE(top_);
    HWND corner = CreateWindowExW(0, u"Spy", u"", WS_CHILD | WS_VISIBLE, 180, 90, 12, 12, top_, nullptr, nullptr,
                                  nullptr);
    ASSERT_TRUE(corner);
    ASSERT_NO_FATAL_FAILURE(PaintAndWaitForXFocus());
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    HDC dc = GetDC(top_);
    for (int y = 8; y < 120; y += 24) {
        RECT bar{6, y, 150, y + 9};
        FillRect(dc, &bar, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ReleaseDC(top_, dc);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return ClientDifferences(dpy, top_, xid_) == 0; }));

    // A scroll moves the surface's pixels without a context; the next context, however small
    // and wherever it is, sends them along with its own area.
    ScrollWindowEx(top_, 0, -11, nullptr, nullptr, nullptr, nullptr, 0);
    ValidateRect(top_, nullptr);  // no paint of the uncovered strip sends the window meanwhile
    HDC small = GetDC(corner);
    RECT dot{2, 2, 8, 8};
    FillRect(small, &dot, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(corner, small);
    // One look only: the comparison's own context would send the whole client area again.
    Pump(std::chrono::milliseconds(300), [] { return false; });
    EXPECT_EQ(ClientDifferences(dpy, top_, xid_), 0) << "the scrolled bars did not reach the X window";

    XCloseDisplay(dpy);
}

TEST_F(X11ScreenTest, PointerButtonsWheelAndTheCloseRequest) {
    ShowFocusedWindow(u"Pointer");
    Shell(display_, "xdotool mousemove 250 200 click 1 click 3 click 2 click 5");
    auto seen = [&](UINT msg) { return Spy::Get().Of(top_, msg); };
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return !seen(WM_MOUSEWHEEL).empty(); }));
    POINT expected{250, 200};
    ScreenToClient(top_, &expected);
    struct Row {
        UINT msg;
        const char* name;
    };
    for (Row row : {Row{WM_LBUTTONDOWN, "left"}, Row{WM_RBUTTONDOWN, "right (X button 3)"},
                    Row{WM_MBUTTONDOWN, "middle (X button 2)"}}) {
        SCOPED_TRACE(row.name);
        auto downs = seen(row.msg);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(static_cast<short>(LOWORD(downs[0].lParam)), expected.x);
        EXPECT_EQ(static_cast<short>(HIWORD(downs[0].lParam)), expected.y);
    }
    ASSERT_EQ(seen(WM_MOUSEWHEEL).size(), 1u) << "button 5 presses once; its release is no second notch";
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen(WM_MOUSEWHEEL)[0].wParam), -120);

    // The window manager's close button asks through WM_DELETE_WINDOW.
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid_;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    XSendEvent(dpy, xid_, False, NoEventMask, &close);
    XCloseDisplay(dpy);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return !IsWindow(top_); })) << "SC_CLOSE, WM_CLOSE, destroyed";
    top_ = nullptr;
}

// Focus given by the desktop and moves by a window manager, simulated from a second
// connection, as a window-manager-less Xvfb sends neither.
TEST_F(X11ScreenTest, DesktopFocusAndMovesReachTheWindowsOnTheirThread) {
    Spy::Get().react = [](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_GETMINMAXINFO)
            return std::nullopt;
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {220, 140};
        return 0;
    };
    ShowFocusedWindow(u"First");
    HWND second = CreateWindowExW(0, u"Spy", u"Second", WS_OVERLAPPEDWINDOW, 500, 100, 200, 150, nullptr, nullptr,
                                  nullptr, nullptr);
    ShowWindow(second, SW_SHOWNOACTIVATE);
    Window secondXid = screen_->XWindowOf(second);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    XWindowAttributes attributes{};
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return XGetWindowAttributes(dpy, secondXid, &attributes) && attributes.map_state == IsViewable;
    }));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy, xid_, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(220, 140)) << "WM_GETMINMAXINFO";
    Spy::Get().log.clear();
    auto focusTo = [&](Window xid) {
        XSetInputFocus(dpy, xid, RevertToPointerRoot, CurrentTime);
        XFlush(dpy);
    };
    auto appActivations = [&](HWND hwnd) {
        std::vector<WPARAM> got;
        for (const Seen& s : Spy::Get().Of(hwnd, WM_ACTIVATEAPP))
            got.push_back(s.wParam);
        return got;
    };

    focusTo(secondXid);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetActiveWindow() == second; }));
    EXPECT_EQ(GetFocus(), second);
    EXPECT_TRUE(appActivations(top_).empty()) << "focus stayed within the program";

    // Another client takes the keyboard: the program is told once that it is inactive.
    Window stranger = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(dpy, stranger);
    XSync(dpy, False);
    focusTo(stranger);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetActiveWindow() == nullptr; }));
    Pump(std::chrono::milliseconds(150), [] { return false; });
    EXPECT_EQ(appActivations(top_), (std::vector<WPARAM>{FALSE}));
    EXPECT_EQ(GetFocus(), nullptr);

    focusTo(xid_);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetActiveWindow() == top_; }));
    EXPECT_EQ(appActivations(top_), (std::vector<WPARAM>{FALSE, TRUE}));

    // The program's own activation moves the server's focus, and hears nothing back.
    Spy::Get().log.clear();
    SetActiveWindow(second);
    Window focus = 0;
    int revert = 0;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XGetInputFocus(dpy, &focus, &revert);
        return focus == secondXid;
    }));
    Pump(std::chrono::milliseconds(200), [] { return false; });
    EXPECT_EQ(GetActiveWindow(), second);
    EXPECT_EQ(Spy::Get().Of(second, WM_ACTIVATE).size(), 1u);

    // A modal dialog: the desktop focusing its disabled owner gives the dialog the activation
    // and the server's focus.
    HWND dialog = CreateWindowExW(0, u"Spy", u"Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, 200, 100, top_,
                                  nullptr, nullptr, nullptr);
    EnableWindow(top_, FALSE);
    Window dialogXid = screen_->XWindowOf(dialog);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XGetInputFocus(dpy, &focus, &revert);
        return focus == dialogXid;
    }));
    focusTo(secondXid);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetActiveWindow() == second; }));
    focusTo(xid_);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XGetInputFocus(dpy, &focus, &revert);
        return GetActiveWindow() == dialog && focus == dialogXid;
    }));
    EnableWindow(top_, TRUE);
    DestroyWindow(dialog);

    // A window manager's move and resize arrives as the window system's own.
    Spy::Get().log.clear();
    XMoveResizeWindow(dpy, xid_, 200, 150, 350, 250);
    XFlush(dpy);
    RECT now{};
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        GetWindowRect(top_, &now);
        return now.left == 200 && now.top == 150 && now.right == 550 && now.bottom == 400;
    }));
    RECT client{};
    GetClientRect(top_, &client);
    auto sizes = Spy::Get().Of(top_, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(client.right, client.bottom));
    EXPECT_FALSE(Spy::Get().Of(top_, WM_WINDOWPOSCHANGED).empty());
    EXPECT_FALSE(Spy::Get().Of(top_, WM_MOVE).empty());

    // The program's own quick moves end where it put the window, never bounced back by the
    // server's reports of the earlier ones.
    for (int i = 0; i < 5; ++i)
        MoveWindow(top_, 20 + 10 * i, 30, 300 + 10 * i, 200, TRUE);
    Pump(std::chrono::milliseconds(400), [] { return false; });
    GetWindowRect(top_, &now);
    EXPECT_EQ(now.left, 60);
    EXPECT_EQ(now.right - now.left, 340);
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Window root = 0;
    XGetGeometry(dpy, xid_, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(std::make_pair(x, static_cast<int>(width)), std::make_pair(60, 340));

    XDestroyWindow(dpy, stranger);
    XCloseDisplay(dpy);
    DestroyWindow(second);
}

// A dialog the program hides gives the keyboard to the window it stood over wherever the
// focus was as it went, except on another program's window. A window manager focuses a dialog
// it has just mapped, and one that closed at once (a question answered before its focus came)
// left the focus on no window: the keys typed next were lost.
TEST_F(X11ScreenTest, AHiddenDialogHandsTheFocusToItsOwnerUnlessAnotherProgramHasIt) {
    ShowFocusedWindow(u"Owner");
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, u"Spy", u"Question", WS_POPUP | WS_CAPTION, 150, 150, 200,
                                  100, top_, nullptr, nullptr, nullptr);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    Window stranger = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 0, 50, 50, 0, 0, 0);
    XMapWindow(dpy, stranger);
    XSync(dpy, False);
    auto focus = [&] {
        Window now = 0;
        int revert = 0;
        XGetInputFocus(dpy, &now, &revert);
        return now;
    };
    struct Case {
        const char* where;
        Window before;  // 0: the dialog
        Window after;
    };
    const Case cases[] = {{"on the dialog", 0, xid_},
                          {"on no window", PointerRoot, xid_},
                          {"on another program's window", stranger, stranger}};
    for (const Case& c : cases) {
        // Shown without activation: the program then activates nothing as the dialog goes, and
        // the hand-over is the back end's alone.
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        Window dialogXid = screen_->XWindowOf(dialog);
        XWindowAttributes attributes{};
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
            return XGetWindowAttributes(dpy, dialogXid, &attributes) && attributes.map_state == IsViewable;
        })) << c.where;
        XSetInputFocus(dpy, c.before ? c.before : dialogXid, RevertToPointerRoot, CurrentTime);
        XSync(dpy, False);
        Pump(std::chrono::milliseconds(150), [] { return false; });  // the program hears of it
        ShowWindow(dialog, SW_HIDE);
        EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return focus() == c.after; })) << c.where << ": " << focus();
        if (c.after == xid_)
            EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetActiveWindow() == top_; })) << c.where;
    }
    DestroyWindow(dialog);
    XDestroyWindow(dpy, stranger);
    XCloseDisplay(dpy);
}

TEST_F(X11ScreenTest, TheProgramsOwnCursorAndIconShowTheirPixels) {
    ShowFocusedWindow(u"Cursor");
    std::vector<std::uint8_t> mask(4 * 32, 0);
    std::vector<std::uint32_t> pixels(32 * 32, 0xFFC01020u);
    ICONINFO info;
    info.fIcon = FALSE;
    info.xHotspot = 5;
    info.yHotspot = 7;
    info.hbmMask = CreateBitmap(32, 32, 1, 1, mask.data());
    info.hbmColor = CreateBitmap(32, 32, 1, 32, pixels.data());
    HCURSOR own = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    ASSERT_TRUE(own);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    session_.WarpPointer(200, 180);
    SetCursor(own);
    testing_support::ShownCursor shown;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return session_.Cursor(&shown) && shown.xhot == 5; }));
    ASSERT_EQ(shown.width, 32);
    EXPECT_EQ(shown.yhot, 7);
    EXPECT_EQ(shown.pixels[0], 0xFFC01020u);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));

    // The same pixels as the window's icon reach the window manager as _NET_WM_ICON.
    SendMessageW(top_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        if (data)
            XFree(data);
        data = nullptr;
        return XGetWindowProperty(dpy, xid_, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 4096, False, XA_CARDINAL,
                                  &type, &format, &count, &after, &data) == Success &&
               count == 2 + 32 * 32;
    }));
    auto* items = reinterpret_cast<long*>(data);
    EXPECT_EQ(std::make_pair(items[0], items[1]), std::make_pair(32L, 32L));
    EXPECT_EQ(static_cast<std::uint32_t>(items[2]), 0xFFC01020u);
    XFree(data);
    SendMessageW(top_, WM_SETICON, ICON_BIG, 0);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        data = nullptr;
        int status = XGetWindowProperty(dpy, xid_, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return status == Success && type == None;
    })) << "no icon, no property";
    XCloseDisplay(dpy);
    DestroyCursor(own);
}

// A frameless window over the whole monitor is a full-screen view: unlike a pop-up it is
// managed, asks for _NET_WM_STATE_FULLSCREEN and takes the keyboard.
TEST_F(X11ScreenTest, FramelessWindowOverTheMonitorIsFullScreenAndTakesKeys) {
    top_ = CreateWindowExW(0, u"Spy", u"Full", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    HWND small = CreateWindowExW(0, u"Spy", u"Small", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(top_, SW_SHOW);
    xid_ = screen_->XWindowOf(top_);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    Window focus = 0;
    int revert = 0;
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XGetInputFocus(dpy, &focus, &revert);
        return focus == xid_;
    }));
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, xid_, &attributes);
    EXPECT_FALSE(attributes.override_redirect);
    auto states = [&](Window xid) {
        std::vector<Atom> got;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, xid, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success && data) {
            got.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            XFree(data);
        }
        return got;
    };
    EXPECT_EQ(states(xid_), (std::vector<Atom>{XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False)}));
    Shell(display_, "xdotool type --delay 30 q");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return Chars() == u"q"; }));

    // A pop-up of another size stays override-redirect and asks for nothing.
    ShowWindow(small, SW_SHOWNOACTIVATE);
    Window smallXid = screen_->XWindowOf(small);
    XGetWindowAttributes(dpy, smallXid, &attributes);
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_TRUE(states(smallXid).empty());
    XCloseDisplay(dpy);
    DestroyWindow(small);
}

// Xvfb runs no window manager: the test plays its part from a second connection, hearing the
// frame-extents request and answering with _NET_FRAME_EXTENTS as a reparenting one would.
TEST_F(X11ScreenTest, WindowManagerFrameMapsTheWindowRectangleThroughItsExtents) {
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    RegisterSpyClass(u"SpyGreen", 0, CreateSolidBrush(RGB(30, 160, 60)));
    top_ = CreateWindowExW(0, u"SpyGreen", u"Framed", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_TRUE(top_);
    RECT rect{}, client{};
    GetWindowRect(top_, &rect);
    GetClientRect(top_, &client);
    EXPECT_EQ(Box(client), Box({0, 0, 300, 200})) << "no frame reported yet: the whole window is client";
    ShowWindow(top_, SW_SHOW);
    UpdateWindow(top_);
    xid_ = screen_->XWindowOf(top_);
    Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    bool requested = false;
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XEvent ev;
        while (XCheckTypedEvent(dpy, ClientMessage, &ev))
            requested = requested || (ev.xclient.message_type == request && ev.xclient.window == xid_);
        return requested;
    })) << "the frame widths are asked for before mapping";

    // The first report keeps the window rectangle the program asked for: the X window shrinks
    // into it.
    Atom frameExtents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    auto reportFrame = [&](long left, long right, long top, long bottom) {
        long extents[4] = {left, right, top, bottom};
        XChangeProperty(dpy, xid_, frameExtents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(extents), 4);
        XFlush(dpy);
    };
    auto xGeometry = [&] {
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        Window xroot = 0;
        XGetGeometry(dpy, xid_, &xroot, &x, &y, &width, &height, &border, &depth);
        return Box({x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)});
    };
    reportFrame(4, 6, 24, 5);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return xGeometry() == Box({104, 124, 394, 295}); }))
        << "the X window sits inside the frame";
    GetWindowRect(top_, &rect);
    EXPECT_EQ(Box(rect), Box({100, 100, 400, 300}));
    GetClientRect(top_, &client);
    EXPECT_EQ(Box(client), Box({0, 0, 290, 171}));
    POINT origin{0, 0};
    ClientToScreen(top_, &origin);
    EXPECT_EQ(Pt(origin), Pt(RootOrigin(dpy, xid_)));
    EXPECT_EQ(SendMessageW(top_, WM_NCHITTEST, 0, MAKELPARAM(origin.x, origin.y)), HTCLIENT);
    RECT adjusted{0, 0, 100, 100};
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(Box(adjusted), Box({-4, -24, 106, 105})) << "new windows are sized with the frame last reported";

    // A later change of the frame leaves the X window put: the window rectangle follows.
    reportFrame(4, 6, 30, 5);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        GetWindowRect(top_, &rect);
        return rect.top == 94;
    }));
    EXPECT_EQ(Box(rect), Box({100, 94, 400, 300}));
    EXPECT_EQ(xGeometry(), Box({104, 124, 394, 295}));

    // Our own moves place the frame: the X window lands inside it.
    MoveWindow(top_, 200, 150, 400, 300, TRUE);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return xGeometry() == Box({204, 180, 594, 445}); }));
    GetClientRect(top_, &client);
    EXPECT_EQ(Box(client), Box({0, 0, 390, 265}));

    // The client pixels, not a frame of our own, fill the X window.
    HDC dc = GetDC(top_);
    RECT mark{0, 0, 40, 30};
    FillRect(dc, &mark, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(top_, dc);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return ClientDifferences(dpy, top_, xid_) == 0; }));

    // A window manager that drops the frame leaves the window rectangle on the X window.
    XDeleteProperty(dpy, xid_, frameExtents);
    XFlush(dpy);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        GetWindowRect(top_, &rect);
        return Box(rect) == Box({204, 180, 594, 445});
    }));
    XCloseDisplay(dpy);
}

// With a window manager running, a window is laid out with the frame the window manager answers
// for as soon as its X window is made, before WM_CREATE: shown, the window has its client area
// inside that frame at once, with no guess laid out and painted first. The window manager here is a thread of the
// test's that answers _NET_REQUEST_FRAME_EXTENTS as a window manager does, while the window's
// thread waits in the layout.
TEST_F(X11ScreenTest, AWindowIsLaidOutWithTheFrameTheWindowManagerAnswersBeforeTheMap) {
    Display* wm = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(wm);
    Window root = DefaultRootWindow(wm);
    Window check = XCreateSimpleWindow(wm, root, 0, 0, 1, 1, 0, 0, 0);
    Atom supporting = XInternAtom(wm, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {root, check})
        XChangeProperty(wm, on, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    XSelectInput(wm, root, SubstructureNotifyMask);
    XSync(wm, False);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread windowManager([&] {
        const Atom request = XInternAtom(wm, "_NET_REQUEST_FRAME_EXTENTS", False);
        const Atom frameExtents = XInternAtom(wm, "_NET_FRAME_EXTENTS", False);
        while (!stop) {
            while (XPending(wm)) {
                XEvent ev;
                XNextEvent(wm, &ev);
                if (ev.type != ClientMessage || ev.xclient.message_type != request)
                    continue;
                ++answered;  // before the answer, which may end the wait at once
                long extents[4] = {4, 6, 24, 5};  // left, right, top, bottom
                XChangeProperty(wm, ev.xclient.window, frameExtents, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(extents), 4);
                XFlush(wm);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    top_ = CreateWindowExW(0, u"Spy", u"Framed first", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_TRUE(top_);
    xid_ = screen_->XWindowOf(top_);
    // Made with the frame already: the window's own size holds and its client area is inside.
    RECT made{};
    GetClientRect(top_, &made);
    EXPECT_EQ(Box(made), Box({0, 0, 290, 171}));
    ShowWindow(top_, SW_SHOW);
    // No pumping: the layout that showed the window had the frame already.
    RECT rect{}, client{};
    GetWindowRect(top_, &rect);
    GetClientRect(top_, &client);
    EXPECT_EQ(answered.load(), 1) << "the frame is asked for once";
    EXPECT_EQ(Box(rect), Box({100, 100, 400, 300}));
    EXPECT_EQ(Box(client), Box({0, 0, 290, 171}));
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        Window xroot = 0;
        XGetGeometry(dpy, xid_, &xroot, &x, &y, &width, &height, &border, &depth);
        return Box({x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)}) == Box({104, 124, 394, 295});
    })) << "the X window sits inside the frame";
    XCloseDisplay(dpy);
    stop = true;
    windowManager.join();
    XDeleteProperty(wm, root, supporting);
    XDestroyWindow(wm, check);
    XCloseDisplay(wm);
}

// A window manager's move of a maximised window comes as a synthetic ConfigureNotify in root
// coordinates; it restores the window, as dragging a maximised caption does.
TEST_F(X11ScreenTest, WindowManagerMoveRestoresAMaximisedWindow) {
    ShowFocusedWindow(u"Maximised");
    ShowWindow(top_, SW_MAXIMIZE);
    RECT rect{};
    GetWindowRect(top_, &rect);
    EXPECT_EQ(Box(rect), Box(screen_->WorkArea())) << "the window manager's frame stays inside the work area";
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Window root = 0;
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XGetGeometry(dpy, xid_, &root, &x, &y, &width, &height, &border, &depth);
        return static_cast<LONG>(width) == rect.right - rect.left;
    }));
    // The server's echo of our own resize is queued before anything the test sends from here.
    ASSERT_TRUE(GetWindowLongW(top_, GWL_STYLE) & WS_MAXIMIZE);
    Spy::Get().log.clear();

    XEvent moved{};
    moved.xconfigure.type = ConfigureNotify;
    moved.xconfigure.event = moved.xconfigure.window = xid_;
    moved.xconfigure.x = 120;
    moved.xconfigure.y = 90;
    moved.xconfigure.width = static_cast<int>(width);
    moved.xconfigure.height = static_cast<int>(height);
    XSendEvent(dpy, xid_, False, StructureNotifyMask, &moved);
    XFlush(dpy);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return !(GetWindowLongW(top_, GWL_STYLE) & WS_MAXIMIZE); }));
    auto sizes = Spy::Get().Of(top_, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, static_cast<WPARAM>(SIZE_RESTORED));
    GetWindowRect(top_, &rect);
    EXPECT_EQ(Pt({rect.left, rect.top}), Pt({120, 90}));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(top_, &placement);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    XCloseDisplay(dpy);
}

// A window manager places and sizes a window before it maps it (openbox maximises a window
// mapped maximised), and the program heard no configure until the map: the window stayed laid
// out, painted and hit-tested at the size it asked for inside the larger X window. The last
// configure the server sent before the map, here a resize by another client, is where the
// window is; a window hidden again and moved meanwhile takes its new place the same way.
TEST_F(X11ScreenTest, APlaceGivenBeforeTheMapIsWhereTheWindowIsLaidOut) {
    top_ = CreateWindowExW(0, u"Spy", u"Placed", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_TRUE(top_);
    xid_ = screen_->XWindowOf(top_);
    ASSERT_NE(xid_, 0u);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    struct Round {
        RECT place;
        const char* when;
    };
    for (const Round& round : {Round{{50, 60, 690, 540}, "first map"}, Round{{200, 150, 700, 550}, "map again"}}) {
        XMoveResizeWindow(dpy, xid_, round.place.left, round.place.top,
                          static_cast<unsigned>(round.place.right - round.place.left),
                          static_cast<unsigned>(round.place.bottom - round.place.top));
        XSync(dpy, False);
        // The configure reaches the program while the window is still unmapped.
        Pump(std::chrono::milliseconds(300), [] { return false; });
        ShowWindow(top_, SW_SHOW);
        UpdateWindow(top_);
        RECT rect{};
        EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
            GetWindowRect(top_, &rect);
            return Box(rect) == Box(round.place);
        })) << round.when << ": the window rectangle stayed " << rect.left << "," << rect.top << " "
            << rect.right - rect.left << "x" << rect.bottom - rect.top;
        RECT client{};
        GetClientRect(top_, &client);
        EXPECT_EQ(Box(client), Box({0, 0, round.place.right - round.place.left, round.place.bottom - round.place.top}))
            << round.when;
        ShowWindow(top_, SW_HIDE);
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, xid_, &a);
            return a.map_state == IsUnmapped;
        })) << round.when;
    }
    XCloseDisplay(dpy);
}

// Minimising makes the window the desktop's icon instead of moving it far off screen; the
// window manager's own minimise and restore (WM_STATE) reach the program as system commands.
TEST_F(X11ScreenTest, MinimiseIsTheDesktopsIconBothWays) {
    ShowFocusedWindow(u"Icon");
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    POINT before = RootOrigin(dpy, xid_);
    auto mapState = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, xid_, &attributes);
        return attributes.map_state;
    };
    // No window manager: the window is unmapped where it stands.
    ShowWindow(top_, SW_MINIMIZE);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return mapState() == IsUnmapped; }));
    EXPECT_EQ(Pt(RootOrigin(dpy, xid_)), Pt(before));
    ShowWindow(top_, SW_RESTORE);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return mapState() == IsViewable; }));
    EXPECT_EQ(Pt(RootOrigin(dpy, xid_)), Pt(before));

    // The window manager iconifies and restores: WM_STATE 3, then 1.
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    auto setState = [&](long state) {
        long data[2] = {state, 0};
        XChangeProperty(dpy, xid_, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
        XFlush(dpy);
    };
    auto commands = [&] {
        std::vector<WPARAM> got;
        for (const Seen& seen : Spy::Get().Of(top_, WM_SYSCOMMAND))
            got.push_back(seen.wParam & 0xFFF0);
        return got;
    };
    Spy::Get().log.clear();
    setState(IconicState);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return IsIconic(top_); }));
    setState(NormalState);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return !IsIconic(top_) && mapState() == IsViewable; }));
    EXPECT_EQ(commands(), (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
    EXPECT_EQ(Pt(RootOrigin(dpy, xid_)), Pt(before));

    // With a window manager running, the program asks it to iconify (WM_CHANGE_STATE).
    Window root = DefaultRootWindow(dpy);
    Window check = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    Atom supporting = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {root, check})
        XChangeProperty(dpy, on, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check),
                        1);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    ShowWindow(top_, SW_MINIMIZE);
    Atom changeState = XInternAtom(dpy, "WM_CHANGE_STATE", False);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        XEvent ev;
        bool asked = false;
        while (XCheckTypedEvent(dpy, ClientMessage, &ev))
            asked = asked || (ev.xclient.message_type == changeState && ev.xclient.window == xid_ &&
                              ev.xclient.data.l[0] == IconicState);
        return asked;
    }));
    XDeleteProperty(dpy, root, supporting);
    XDestroyWindow(dpy, check);
    XCloseDisplay(dpy);
}

// What the window manager is told about each kind of window.
TEST_F(X11ScreenTest, WindowKindsReachTheWindowManager) {
    ShowFocusedWindow(u"Owner");
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    auto atomProperty = [&](Window xid, const char* name, Atom type, long index) -> long {
        Atom got = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(dpy, xid, XInternAtom(dpy, name, False), 0, 8, False, type, &got, &format, &count,
                               &after, &data) == Success && data) {
            if (count > static_cast<unsigned long>(index))
                value = reinterpret_cast<long*>(data)[index];
            XFree(data);
        }
        return value;
    };
    struct Row {
        const char* name;
        DWORD style, exStyle;
        bool owned, overrideRedirect, decorated;
        const char* type;
    };
    const Row rows[] = {
        {"main window", WS_OVERLAPPEDWINDOW, 0, false, false, true, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"modal dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, true, false, true,
         "_NET_WM_WINDOW_TYPE_DIALOG"},
        {"tool palette", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, true, false, true, "_NET_WM_WINDOW_TYPE_UTILITY"},
        {"menu or hint", WS_POPUP | WS_BORDER, WS_EX_NOACTIVATE, true, true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND hwnd = CreateWindowExW(row.exStyle, u"Spy", u"Kind", row.style, 50, 50, 200, 120,
                                    row.owned ? top_ : nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        Window xid = screen_->XWindowOf(hwnd);
        // The title is among the last things set: once the server has it, it has the rest.
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] {
            char* name = nullptr;
            bool named = XFetchName(dpy, xid, &name) && name && std::string(name) == "Kind";
            if (name)
                XFree(name);
            return named;
        }));
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, xid, &attributes);
        EXPECT_EQ(attributes.override_redirect != 0, row.overrideRedirect);
        long decorations = atomProperty(xid, "_MOTIF_WM_HINTS", AnyPropertyType, 2);
        EXPECT_EQ(decorations > 0, row.decorated) << decorations;
        Window transientFor = 0;
        XGetTransientForHint(dpy, xid, &transientFor);
        EXPECT_EQ(transientFor, row.owned ? xid_ : 0);
        if (row.type) {
            EXPECT_EQ(atomProperty(xid, "_NET_WM_WINDOW_TYPE", XA_ATOM, 0),
                      static_cast<long>(XInternAtom(dpy, row.type, False)));
        }
        RECT client{};
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right == 200, row.decorated) << "only the window manager's frame costs no client pixels";
        DestroyWindow(hwnd);
    }
    XCloseDisplay(dpy);
}

// A real click on the menu bar opens its pop-up: an override-redirect window holding the
// pointer and keyboard grabs (another client cannot take either); a click outside closes it
// and reaches no window.
TEST_F(X11ScreenTest, MenuPopupHoldsBothGrabsAndAClickOutsideOnlyClosesIt) {
    ShowFocusedWindow(u"Menus");
    HMENU bar = SetFileMenuBar();
    HWND other = CreateWindowExW(WS_EX_NOACTIVATE, u"Spy", u"", WS_POPUP | WS_VISIBLE, 600, 400, 200, 150, nullptr,
                                 nullptr, nullptr, nullptr);
    UpdateWindow(top_);
    UpdateWindow(other);
    Pump(std::chrono::milliseconds(200), [] { return false; });
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(top_, bar, 0, &item));
    Spy::Get().log.clear();

    bool checked = false, overrideRedirect = false;
    int pointerGrab = -1, keyboardGrab = -1;
    EachMenuWait([&] {
        auto popups = platform::user::OpenPopupWindows();
        if (checked || popups.empty())
            return;
        Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
        if (!dpy)
            return;
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, screen_->XWindowOf(popups.front()), &attributes);
        if (attributes.map_state == IsViewable) {
            overrideRedirect = attributes.override_redirect != 0;
            Window root = DefaultRootWindow(dpy);
            pointerGrab = XGrabPointer(dpy, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                       CurrentTime);
            keyboardGrab = XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            checked = true;
        }
        XCloseDisplay(dpy);
        if (checked)
            Shell(display_, "xdotool mousemove 700 470 click 1");
    });
    Shell(display_, "xdotool mousemove " + std::to_string(item.left + 5) + " " + std::to_string(item.top + 5) +
                        " click 1");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return checked && !platform::MenuLoopActive(); }));
    platform::SetModalIdleHook(nullptr);
    EXPECT_TRUE(overrideRedirect);
    EXPECT_EQ(pointerGrab, AlreadyGrabbed);
    EXPECT_EQ(keyboardGrab, AlreadyGrabbed);
    EXPECT_EQ(Spy::Get().Of(top_, WM_INITMENUPOPUP).size(), 1u);
    EXPECT_TRUE(Spy::Get().Of(other, WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(Spy::Get().Of(top_, WM_COMMAND).empty());
    EXPECT_TRUE(platform::user::OpenPopupWindows().empty());
    DestroyWindow(other);
}

// A menu opened by the keyboard and closed by Esc leaves the bar lit and its grabs held; a click
// in the window then ends the menu and, once the grab is gone, reaches the window with its
// release.
TEST_F(X11ScreenTest, AClickAfterEscOnTheLitBarReachesTheWindow) {
    ShowFocusedWindow(u"Menus");
    HMENU bar = SetFileMenuBar();
    UpdateWindow(top_);
    Pump(std::chrono::milliseconds(200), [] { return false; });
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(top_, bar, 0, &item));
    POINT inside{150, 100};
    ClientToScreen(top_, &inside);
    Spy::Get().log.clear();

    enum { Opening, Closing, Clicked } stage = Opening;
    EachMenuWait([&] {
        bool open = !platform::user::OpenPopupWindows().empty();
        if (stage == Opening && open) {
            stage = Closing;
            Shell(display_, "xdotool key Escape");
        } else if (stage == Closing && !open) {
            stage = Clicked;
            Shell(display_, "xdotool mousemove " + std::to_string(inside.x) + " " + std::to_string(inside.y) +
                                " click 1");
        }
    });
    Shell(display_, "xdotool key F10 Down");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return stage == Clicked && !platform::MenuLoopActive() && !Spy::Get().Of(top_, WM_LBUTTONUP).empty();
    }));
    platform::SetModalIdleHook(nullptr);
    EXPECT_EQ(Spy::Get().Messages(top_, {WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Spy::Get().Of(top_, WM_COMMAND).empty());
}

// A click on another program's window while only the bar is lit ends the menu and acts in that
// program, as on a desktop without our menu, even where that window lies over our bar; with a
// menu open the click only closes it. No button stays down here: the release went elsewhere.
TEST_F(X11ScreenTest, AClickOnAnotherProgramWithTheBarLitReachesThatProgram) {
    ShowFocusedWindow(u"Menus");
    HMENU bar = SetFileMenuBar();
    UpdateWindow(top_);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    Window stranger = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 400, 200, 150, 0, 0, 0);
    XSelectInput(dpy, stranger, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(dpy, stranger);
    XSync(dpy, False);
    const POINT there{700, 470};
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return screen_->ForeignWindowAt(there); }));
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(top_, bar, 0, &item));
    const POINT onFile{item.left + 5, item.top + 5};
    auto clickAt = [](POINT p) {
        return "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1";
    };
    struct Case {
        const char* name;
        bool escape;   // Esc closes File before the click
        bool overBar;  // the stranger lies over File in the bar
    };
    for (const Case& c : {Case{"bar lit after Esc", true, false}, Case{"File open", false, false},
                          Case{"bar lit after Esc, stranger over the bar", true, true}}) {
        SCOPED_TRACE(c.name);
        const std::string click = clickAt(c.overBar ? onFile : there);
        XMoveWindow(dpy, stranger, 600, 400);
        XSync(dpy, True);  // drops what the stranger heard so far
        Spy::Get().log.clear();
        enum { Opening, Closing, Clicked } stage = Opening;
        int closedWaits = 0;  // the loop takes up the lit bar on its next round
        bool reopened = false;  // a menu opened after the click with only the bar lit
        EachMenuWait([&] {
            const bool open = !platform::user::OpenPopupWindows().empty();
            reopened |= stage == Clicked && c.escape && open;
            if (stage == Opening && open) {
                stage = c.escape ? Closing : Clicked;
                Shell(display_, c.escape ? "xdotool key Escape" : click);
            } else if (stage == Closing && !open && ++closedWaits > 2) {
                stage = Clicked;
                if (c.overBar) {
                    XMoveWindow(dpy, stranger, item.left - 20, item.top - 20);
                    XRaiseWindow(dpy, stranger);
                    XSync(dpy, False);
                }
                Shell(display_, click);
            }
        });
        // Opened by the keyboard: after Esc the bar stays lit (opened with the mouse, Esc would
        // end the menu).
        Shell(display_, "xdotool key F10 Down");
        EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return stage == Clicked && !platform::MenuLoopActive(); }));
        platform::SetModalIdleHook(nullptr);
        int presses = 0;
        Pump(std::chrono::milliseconds(300), [&] {
            XEvent ev;
            while (XCheckWindowEvent(dpy, stranger, ButtonPressMask, &ev))
                ++presses;
            return c.escape && presses > 0;
        });
        EXPECT_EQ(presses, c.escape ? 1 : 0);
        EXPECT_TRUE(Spy::Get().Of(top_, WM_LBUTTONDOWN).empty());
        EXPECT_TRUE(Spy::Get().Of(top_, WM_COMMAND).empty());
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(reopened);
        EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
        EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
        // The pointer is free again: another client may take it.
        const int grab = XGrabPointer(dpy, stranger, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime);
        EXPECT_EQ(grab, GrabSuccess);
        XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
}

// X positions are 16-bit signed and sizes 16-bit: a window dragged far off or grown huge must
// reach the server clamped, never wrapped around.
TEST(X11Start, RectanglesAreClampedToXCoordinates) {
    struct Row {
        RECT in, out;
    };
    const Row rows[] = {
        {{10, 20, 110, 220}, {10, 20, 110, 220}},
        {{40000, -40000, 40100, -39900}, {32767, -32768, 32867, -32668}},
        {{0, 0, 70000, 5}, {0, 0, 32767, 5}},
        {{5, 5, 5, 0}, {5, 5, 6, 6}},  // empty and inverted: one pixel
    };
    for (const Row& row : rows) {
        RECT got = platform::backend::ClampToX11(row.in);
        EXPECT_TRUE(EqualRect(&got, &row.out)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST(X11Start, DpiComesFromTheXftDpiResourceLine) {
    struct Row {
        const char* resources;
        int dpi;
    };
    const Row rows[] = {
        {"Xft.dpi:\t120\n", 120},
        {"Xcursor.size:\t24\nXft.dpi:\t144.6\nXft.hinting:\t1\n", 145},
        {"MyXft.dpi:\t200\n", 96},  // another resource whose name ends the same
        {"Xft.dpi:\t5000\n", 96},
        {"Xft.dpi:", 96},
        {"", 96},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::backend::DpiFromResources(row.resources), row.dpi) << row.resources;
}

// Without Xft.dpi the screen's size decides, as the nearest usual scale; an unknown or absurd size
// (no millimetres, a projector's "1 mm") leaves 96, and Xft.dpi wins over the size.
TEST(X11Start, WithoutXftDpiTheScreenSizeGivesTheNearestUsualScale) {
    struct Row {
        int pixels, millimetres, dpi;
    };
    const Row rows[] = {
        {1400, 370, 96},   // 96.1 as Xvfb reports it
        {1920, 508, 96},   // exactly 96
        {2560, 610, 96},   // 106.6: nearer 96 than 120
        {1920, 406, 120},  // 120.1
        {2880, 508, 144},
        {2800, 370, 192},  // Xvfb -dpi 192 on a 1400-pixel-wide screen
        {3840, 344, 288},  // a 13-inch 4K panel at 283.5
        {1024, 0, 96},
        {1024, 1, 96},
        {0, 300, 96},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::backend::DpiFromScreenSize(row.pixels, row.millimetres), row.dpi)
            << row.pixels << " px over " << row.millimetres << " mm";
    EXPECT_EQ(platform::backend::DpiFromResources("Xft.dpi:\t120\n", 192), 120);
    EXPECT_EQ(platform::backend::DpiFromResources("Xcursor.size:\t24\n", 192), 192);
    EXPECT_EQ(platform::backend::DpiFromResources("Xft.dpi:\t5000\n", 144), 144);
}

// With no display to open, the x11 choice says why in one line and the program exits.
TEST(X11Start, UnreachableDisplayExitsWithOneLine) {
    testing_support::TempFolder folder;
    std::string log = folder.File("stderr.txt");
    int code = test_child::RunInChild([&] {
        if (!freopen(log.c_str(), "w", stderr))
            return 99;
        setenv("QUILLORA_BACKEND", "x11", 1);
        setenv("DISPLAY", ":7791", 1);
        platform::backend::StartFromEnvironment();
        return 0;  // started: wrong
    });
    EXPECT_EQ(code, 1);
    std::string text = testing_support::ReadFile(log);
    EXPECT_EQ(text, "quillora: cannot open the X display \":7791\"\n");
}

// xclip serving a file as the clipboard under a target, in the background until killed.
pid_t ServeWithXclip(int display, const std::string& target, const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string command = "export DISPLAY=:" + std::to_string(display) + "; xclip -selection clipboard -t '" +
                              target + "' -i -quiet '" + file + "' >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string Utf16Block(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2) + std::string(2, '\0');
}

TEST_F(X11ScreenTest, CopiesOfferEveryFormatAndLargeTextGoesByIncr) {
    using platform::clipboard::NewBlock;
    platform::clipboard::ResetForTests();
    UINT rtf = RegisterClipboardFormatW(u"Rich Text Format"), html = RegisterClipboardFormatW(u"HTML Format");
    std::string page = "<html><body><i>Grüße</i></body></html>";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, NewBlock(Utf16Block(u"Grüße")));
    SetClipboardData(rtf, NewBlock("{\\rtf1 Gr\\'fc\\'dfe}"));
    SetClipboardData(html, NewBlock(platform::clipboard::HtmlWithHeader(page, "")));
    ASSERT_TRUE(CloseClipboard());

    std::string targets = Shell(display_, "xclip -selection clipboard -o -t TARGETS");
    for (const char* target : {"UTF8_STRING", "text/rtf", "text/html", "STRING"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " not in " << targets;
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o"), "Grüße");
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o -t text/html"), page);  // header stripped
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o -t text/rtf"), "{\\rtf1 Gr\\'fc\\'dfe}");
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o -t STRING"), "Gr\xFC\xDF" "e");

    // 300 KB is more than one request holds: xclip reads it in INCR chunks.
    std::u16string big(300 * 1024, u'w');
    big.back() = u'!';
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, NewBlock(Utf16Block(big)));
    ASSERT_TRUE(CloseClipboard());
    std::string out = Shell(display_, "xclip -selection clipboard -o");
    EXPECT_EQ(out.size(), big.size());
    EXPECT_EQ(out.back(), '!');
    // And our own reads of what we own never go through the server.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GlobalSize(GetClipboardData(CF_UNICODETEXT)), (big.size() + 1) * 2);
    CloseClipboard();

    // Pictures go as PNG.
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, 3, 2);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, picture);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_NE(Shell(display_, "xclip -selection clipboard -o -t TARGETS").find("image/png"), std::string::npos);
    EXPECT_EQ(Shell(display_, "xclip -selection clipboard -o -t image/png | head -c 4"), "\x89PNG");
    platform::clipboard::ResetForTests();
}

TEST_F(X11ScreenTest, OtherProgramsClipboardsArePastedAndViewersHearOfThem) {
    platform::clipboard::ResetForTests();
    top_ = CreateWindowExW(0, u"Spy", u"Viewer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
    SetClipboardViewer(top_);
    DWORD sequence = GetClipboardSequenceNumber();
    testing_support::TempFolder folder;
    std::string page = "<html><body><b>from xclip</b></body></html>";
    std::string file = folder.File("page.html");
    testing_support::WriteFile(file, page);
    pid_t xclip = ServeWithXclip(display_, "text/html", file);
    UINT html = RegisterClipboardFormatW(u"HTML Format");
    std::string pasted;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        if (!OpenClipboard(top_))
            return false;
        pasted = platform::clipboard::BlockBytes(GetClipboardData(html));
        CloseClipboard();
        return !pasted.empty();
    }));
    Stop(xclip);
    auto number = [&](const char* name) {
        size_t at = pasted.find(name);
        return at == std::string::npos ? -1L : std::stol(pasted.substr(at + std::strlen(name)));
    };
    long start = number("StartHTML:"), end = number("EndHTML:");
    ASSERT_GT(start, 0);
    EXPECT_EQ(pasted.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)).c_str(), page);
    // The other program taking the clipboard raised the number and told the viewer.
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return GetClipboardSequenceNumber() > sequence && Spy::Get().Of(top_, WM_DRAWCLIPBOARD).size() >= 2;
    }));

    // 300 KB of text from another program.
    std::string big(300 * 1024, 'v');
    big.back() = 'Z';
    file = folder.File("big.txt");
    testing_support::WriteFile(file, big);
    xclip = ServeWithXclip(display_, "UTF8_STRING", file);
    std::u16string text;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        if (!OpenClipboard(top_))
            return false;
        std::string bytes = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
        CloseClipboard();
        text.assign(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        return text.size() == big.size() + 1;
    })) << text.size();
    EXPECT_EQ(text[big.size() - 1], u'Z');
    Stop(xclip);
    ChangeClipboardChain(top_, nullptr);
    platform::clipboard::ResetForTests();
}

// The input method hears where the caret is, as the start of its baseline in the X window, so
// its candidates appear at the caret (over the spot).
TEST_F(X11ScreenTest, TheCaretsPlaceReachesTheInputMethod) {
    ShowFocusedWindow(u"Caret");
    POINT spot{};
    EXPECT_FALSE(screen_->InputSpotOf(top_, &spot));
    ASSERT_TRUE(CreateCaret(top_, nullptr, 2, 16));
    ASSERT_TRUE(SetCaretPos(30, 40));
    POINT client{0, 0};
    ClientToScreen(top_, &client);
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    POINT origin = RootOrigin(dpy, xid_);
    XCloseDisplay(dpy);
    ASSERT_TRUE(screen_->InputSpotOf(top_, &spot));
    EXPECT_EQ(Pt(spot), Pt(POINT{client.x - origin.x + 30, client.y - origin.y + 40 + 16}));
    SetCaretPos(5, 6);
    ASSERT_TRUE(screen_->InputSpotOf(top_, &spot));
    EXPECT_EQ(Pt(spot), Pt(POINT{client.x - origin.x + 5, client.y - origin.y + 6 + 16}));
    DestroyCaret();
}

// The text a clipboard open reads now, empty when there is none.
std::u16string ClipboardText(HWND owner) {
    if (!OpenClipboard(owner))
        return {};
    std::string bytes = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

TEST_F(X11ScreenTest, AnotherProgramsCopyEndsOurOwnershipAtOnce) {
    using platform::clipboard::NewBlock;
    platform::clipboard::ResetForTests();
    top_ = CreateWindowExW(0, u"Spy", u"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
    auto copy = [&](std::u16string_view text) {
        ASSERT_TRUE(OpenClipboard(top_));
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, NewBlock(Utf16Block(text)));
        ASSERT_TRUE(CloseClipboard());
    };
    testing_support::TempFolder folder;
    std::string file = folder.File("theirs.txt");
    testing_support::WriteFile(file, "theirs");

    // Our window owns the copy; xclip takes the clipboard: the owner hears it is gone and a
    // paste reads xclip's text, not our old copy.
    copy(u"ours");
    ASSERT_EQ(GetClipboardOwner(), top_);
    pid_t xclip = ServeWithXclip(display_, "UTF8_STRING", file);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return !Spy::Get().Of(top_, WM_DESTROYCLIPBOARD).empty(); }));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(ClipboardText(top_), u"theirs");
    Stop(xclip);

    // Taken while our clipboard is open: the handles read in that session stay valid until it
    // closes, and the next open reads the other program's text.
    copy(u"ours again");
    DWORD sequence = GetClipboardSequenceNumber();
    ASSERT_TRUE(OpenClipboard(top_));
    xclip = ServeWithXclip(display_, "UTF8_STRING", file);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return GetClipboardSequenceNumber() > sequence; }));
    std::string held = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
    EXPECT_EQ(held, Utf16Block(u"ours again"));
    CloseClipboard();
    EXPECT_EQ(ClipboardText(top_), u"theirs");

    // Our next copy is ours again, and what we paste.
    copy(u"third");
    EXPECT_EQ(ClipboardText(top_), u"third");
    EXPECT_EQ(GetClipboardOwner(), top_);
    Stop(xclip);
    platform::clipboard::ResetForTests();
}

// Another X client's side of client messages, for the clients tests play.
void SendClientMessage(Display* dpy, Window to, const char* type, Window from, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = XInternAtom(dpy, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(from);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy, to, False, NoEventMask, &ev);
    XFlush(dpy);
}


// Another client that owns the clipboard and answers requests badly: never, or with an INCR
// transfer claiming 2 GB.
class BadOwner {
public:
    BadOwner(int display, bool answerWithHugeIncr) {
        dpy_ = XOpenDisplay((":" + std::to_string(display)).c_str());
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        Atom clipboard = XInternAtom(dpy_, "CLIPBOARD", False);
        XSetSelectionOwner(dpy_, clipboard, window_, CurrentTime);
        XSync(dpy_, False);
        thread_ = std::thread([this, answerWithHugeIncr] {
            Atom incr = XInternAtom(dpy_, "INCR", False);
            while (!stop_) {
                while (XPending(dpy_)) {
                    XEvent ev;
                    XNextEvent(dpy_, &ev);
                    if (ev.type != SelectionRequest || !answerWithHugeIncr)
                        continue;
                    const XSelectionRequestEvent& req = ev.xselectionrequest;
                    long claim = 2L << 30;
                    XChangeProperty(dpy_, req.requestor, req.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&claim), 1);
                    AnswerRequest(dpy_, req, true);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~BadOwner() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(dpy_);
    }

private:
    Display* dpy_ = nullptr;
    Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(X11ScreenTest, SilentOwnersTimeOutAndHugeClaimsAreRefused) {
    {
        BadOwner silent(display_, false);
        EXPECT_TRUE(screen_->ClipboardIsForeign());
        auto start = std::chrono::steady_clock::now();
        std::atomic<bool> done{false};
        bool read = true;
        std::thread reader([&] {
            std::string bytes;
            read = screen_->ReadClipboard("UTF8_STRING", &bytes, 3000);
            done = true;
        });
        // The back end keeps serving while the read waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done);
        // Answered at once, not after the read's three seconds.
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(screen_->ClipboardIsForeign());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1500));
        reader.join();
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(read);
        EXPECT_GE(waited, std::chrono::milliseconds(2950));
        EXPECT_LT(waited, std::chrono::seconds(15));
    }
    {
        BadOwner greedy(display_, true);
        auto start = std::chrono::steady_clock::now();
        std::string bytes;
        EXPECT_FALSE(screen_->ReadClipboard("UTF8_STRING", &bytes, 30000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // refused, not waited out
    }
}

// Another client playing an XDND source: it offers a uri-list over one of our windows, drops
// and serves the list, and reports what our side answered.
class XdndSource {
public:
    explicit XdndSource(int display) {
        dpy_ = XOpenDisplay((":" + std::to_string(display)).c_str());
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy_, Intern("XdndSelection"), window_, CurrentTime);
        XSync(dpy_, False);
    }
    ~XdndSource() { XCloseDisplay(dpy_); }

    long AwareVersion(Window target) {
        std::string bytes = PropertyBytes(dpy_, target, Intern("XdndAware"), false);
        long version = 0;
        if (bytes.size() == sizeof version)
            std::memcpy(&version, bytes.data(), sizeof version);
        return version;
    }
    void Send(Window target, const char* type, long l1, long l2, long l3, long l4) {
        SendClientMessage(dpy_, target, type, window_, l1, l2, l3, l4);
    }
    // Serves selection requests until a client message of the type comes; its data.
    std::optional<std::array<long, 5>> Await(const char* type, const std::string& uriList) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == ClientMessage && ev.xclient.message_type == Intern(type))
                    return std::array<long, 5>{ev.xclient.data.l[0], ev.xclient.data.l[1], ev.xclient.data.l[2],
                                               ev.xclient.data.l[3], ev.xclient.data.l[4]};
                if (ev.type == SelectionRequest) {
                    const XSelectionRequestEvent& req = ev.xselectionrequest;
                    bool list = req.target == Intern("text/uri-list");
                    if (list) {
                        XChangeProperty(dpy_, req.requestor, req.property, req.target, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uriList.data()),
                                        static_cast<int>(uriList.size()));
                        ++served;
                    }
                    AnswerRequest(dpy_, req, list);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

    int served = 0;

private:
    Display* dpy_ = nullptr;
    Window window_ = 0;
};

TEST_F(X11ScreenTest, XdndDropsOfFilesReachWindowsThatAcceptThem) {
    top_ = CreateWindowExW(WS_EX_ACCEPTFILES, u"Spy", u"Files", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(top_);
    xid_ = screen_->XWindowOf(top_);
    std::vector<std::u16string> paths;
    Spy::Get().react = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_DROPFILES)
            return std::nullopt;
        auto drop = reinterpret_cast<HDROP>(wParam);
        for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
            char16_t path[260];
            DragQueryFileW(drop, i, path, 260);
            paths.push_back(path);
        }
        DragFinish(drop);
        return 0;
    };
    POINT at{40, 30};
    ClientToScreen(top_, &at);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return WindowFromPoint(at) == top_; }));

    XdndSource source(display_);
    EXPECT_EQ(source.AwareVersion(xid_), 5);
    std::string list = "file:///home/user/a.txt\r\nhttp://example.org/b.txt\r\nfile:///tmp/c%20d.rtf\r\n";
    source.Send(xid_, "XdndEnter", 5L << 24, static_cast<long>(source.Intern("text/uri-list")), 0, 0);
    source.Send(xid_, "XdndPosition", 0, (at.x << 16) | at.y, CurrentTime,
                static_cast<long>(source.Intern("XdndActionCopy")));
    std::optional<std::array<long, 5>> status;
    std::thread pump([&] { status = source.Await("XdndStatus", list); });
    Pump(std::chrono::seconds(10), [&] { return status.has_value(); });
    pump.join();
    ASSERT_TRUE(status);
    EXPECT_EQ(static_cast<unsigned long>((*status)[0]), xid_);
    EXPECT_EQ((*status)[1] & 1, 1);  // accepted
    EXPECT_EQ(static_cast<Atom>((*status)[4]), source.Intern("XdndActionCopy"));

    source.Send(xid_, "XdndDrop", 0, CurrentTime, 0, 0);
    std::optional<std::array<long, 5>> finished;
    pump = std::thread([&] { finished = source.Await("XdndFinished", list); });
    Pump(std::chrono::seconds(10), [&] { return finished.has_value(); });
    pump.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)[1] & 1, 1);
    EXPECT_EQ(source.served, 1);
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return !paths.empty(); }));
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"/home/user/a.txt", u"/tmp/c d.rtf"}));  // the http entry left out

    // A window that takes no files refuses the drag.
    SetWindowLongPtrW(top_, GWL_EXSTYLE, 0);
    source.Send(xid_, "XdndEnter", 5L << 24, static_cast<long>(source.Intern("text/uri-list")), 0, 0);
    source.Send(xid_, "XdndPosition", 0, (at.x << 16) | at.y, CurrentTime,
                static_cast<long>(source.Intern("XdndActionCopy")));
    status.reset();
    pump = std::thread([&] { status = source.Await("XdndStatus", list); });
    Pump(std::chrono::seconds(10), [&] { return status.has_value(); });
    pump.join();
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)[1] & 1, 0);
    source.Send(xid_, "XdndLeave", 0, 0, 0, 0);
    Pump(std::chrono::milliseconds(100), [] { return false; });
}

// A drop target that takes any drag and notes the keys it is told of.
class KeyNotingTarget : public IDropTarget {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject*, DWORD keyState, POINTL, DWORD* effect) override { return Take(keyState, effect); }
    HRESULT DragOver(DWORD keyState, POINTL, DWORD* effect) override { return Take(keyState, effect); }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD keyState, POINTL, DWORD* effect) override {
        dropKeys = keyState;
        dropped = true;
        return Take(keyState, effect);
    }
    HRESULT Take(DWORD keyState, DWORD* effect) {
        overKeys = keyState;
        if (effect)
            *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    ULONG refs = 1;
    DWORD overKeys = 0, dropKeys = 0;
    bool dropped = false;
};

// The source of a drag from another program holds the keyboard: the keys our targets hear
// are read from the server, so Ctrl at a drop reaches the window (files become links).
TEST_F(X11ScreenTest, XdndDragsTellTargetsTheHeldKeys) {
    top_ = CreateWindowExW(0, u"Spy", u"Target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    UpdateWindow(top_);
    xid_ = screen_->XWindowOf(top_);
    KeyNotingTarget target;
    ASSERT_EQ(RegisterDragDrop(top_, &target), S_OK);
    POINT at{40, 30};
    ClientToScreen(top_, &at);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return WindowFromPoint(at) == top_; }));
    XdndSource source(display_);
    const std::string list = "file:///tmp/a.txt\r\n";
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl held" : "no keys");
        if (ctrl)
            Shell(display_, "xdotool keydown ctrl");
        target.dropped = false;
        source.Send(xid_, "XdndEnter", 5L << 24, static_cast<long>(source.Intern("text/uri-list")), 0, 0);
        source.Send(xid_, "XdndPosition", 0, (at.x << 16) | at.y, CurrentTime,
                    static_cast<long>(source.Intern("XdndActionCopy")));
        std::optional<std::array<long, 5>> answer;
        std::thread pump([&] { answer = source.Await("XdndStatus", list); });
        Pump(std::chrono::seconds(10), [&] { return answer.has_value(); });
        pump.join();
        ASSERT_TRUE(answer);
        EXPECT_EQ(target.overKeys, static_cast<DWORD>(MK_LBUTTON | (ctrl ? MK_CONTROL : 0)));
        source.Send(xid_, "XdndDrop", 0, CurrentTime, 0, 0);
        answer.reset();
        pump = std::thread([&] { answer = source.Await("XdndFinished", list); });
        Pump(std::chrono::seconds(10), [&] { return answer.has_value(); });
        pump.join();
        if (ctrl)
            Shell(display_, "xdotool keyup ctrl");
        ASSERT_TRUE(answer);
        EXPECT_TRUE(target.dropped);
        EXPECT_EQ(target.dropKeys, static_cast<DWORD>(ctrl ? MK_CONTROL : 0));
    }
    RevokeDragDrop(top_);
}

// Another client playing an XDND target: a window of its own that takes copies of text.
class XdndTarget {
public:
    XdndTarget(int display, RECT r) {
        dpy_ = XOpenDisplay((":" + std::to_string(display)).c_str());
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), r.left, r.top, static_cast<unsigned>(r.right - r.left),
                                static_cast<unsigned>(r.bottom - r.top), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        long version = 5;
        XChangeProperty(dpy_, window_, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
        XMapRaised(dpy_, window_);
        XSync(dpy_, False);
        thread_ = std::thread([this] { Serve(); });
    }
    ~XdndTarget() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(dpy_);
    }

    std::atomic<int> positions{0};
    std::atomic<bool> offeredText{false};
    std::string dropped;  // read after the drop finished
    std::atomic<bool> finished{false};

private:
    Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }
    void Reply(Window source, const char* type, long l1, long l2, long l3, long l4) {
        SendClientMessage(dpy_, source, type, window_, l1, l2, l3, l4);
    }
    void Serve() {
        Window source = 0;
        long copy = static_cast<long>(Intern("XdndActionCopy"));
        while (!stop_) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == ClientMessage) {
                    Atom type = ev.xclient.message_type;
                    source = static_cast<Window>(ev.xclient.data.l[0]);
                    if (type == Intern("XdndEnter")) {
                        for (int i = 2; i < 5; ++i)
                            offeredText = offeredText || ev.xclient.data.l[i] == static_cast<long>(Intern("UTF8_STRING"));
                    } else if (type == Intern("XdndPosition")) {
                        ++positions;
                        Reply(source, "XdndStatus", 1, 0, 0, copy);
                    } else if (type == Intern("XdndDrop")) {
                        XConvertSelection(dpy_, Intern("XdndSelection"), Intern("UTF8_STRING"), Intern("DROPPED"),
                                          window_, CurrentTime);
                        XFlush(dpy_);
                    }
                } else if (ev.type == SelectionNotify && ev.xselection.property) {
                    // Marked before the answer, which may end the drag (and the test's wait) at once.
                    dropped = PropertyBytes(dpy_, window_, ev.xselection.property, true);
                    finished = true;
                    Reply(source, "XdndFinished", 1, copy, 0, 0);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Display* dpy_ = nullptr;
    Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The usual source: Esc cancels, letting go of the left button drops.
class ButtonSource final : public IDropSource {
public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

TEST_F(X11ScreenTest, OurDragsDropOnOtherProgramsWindowsByXdnd) {
    platform::clipboard::ResetForTests();
    top_ = CreateWindowExW(0, u"Spy", u"Source", WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr, nullptr, nullptr,
                           nullptr);
    UpdateWindow(top_);
    XdndTarget other(display_, {500, 300, 700, 450});
    POINT start{100, 100}, over{600, 380}, further{620, 390};
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return WindowFromPoint(start) == top_; }));
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return screen_->ForeignWindowAt(over); }));
    EXPECT_FALSE(screen_->ForeignWindowAt(start));

    std::u16string text = u"dragged out";
    ASSERT_TRUE(OpenClipboard(top_));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, platform::clipboard::NewBlock(Utf16Block(text)));
    CloseClipboard();
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    platform::user::InjectMouseMove(start);
    platform::user::InjectMouseButton(1, false, start);
    Pump(std::chrono::milliseconds(50), [] { return false; });

    int step = 0;
    platform::SetModalIdleHook([&] {
        switch (step++) {
            case 0: platform::user::InjectMouseMove(over); break;
            case 1:
                Pump(std::chrono::seconds(10), [&] { return other.positions >= 1; });
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                platform::user::InjectMouseMove(further);
                break;
            case 2:
                // The release counts only once the other program's answer to the last position
                // is in: wait for it to see that position, then give its status time to arrive.
                Pump(std::chrono::seconds(10), [&] { return other.positions >= 2; });
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                platform::user::InjectMouseButton(1, true, further);
                break;
            default:
                platform::user::InjectKey(VK_ESCAPE, false);
                break;
        }
    });
    ButtonSource source;
    DWORD effect = 0;
    HRESULT result = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    platform::SetModalIdleHook(nullptr);
    data->Release();
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_COPY);  // the other program asked for a copy
    EXPECT_TRUE(other.offeredText);
    ASSERT_TRUE(other.finished);
    EXPECT_EQ(other.dropped, "dragged out");
    platform::clipboard::ResetForTests();
}

TEST_F(X11ScreenTest, IdleCaptureReadsNeverWaitAndFindTheDataLater) {
    platform::clipboard::ResetForTests();
    testing_support::TempFolder folder;
    std::string file = folder.File("text.txt");
    testing_support::WriteFile(file, "captured later");
    pid_t xclip = ServeWithXclip(display_, "UTF8_STRING", file);
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return screen_->ClipboardIsForeign(); }));
    std::string captured;
    int emptyPasses = 0;
    auto slowest = std::chrono::steady_clock::duration{};
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        platform::clipboard::NonBlockingClipboardReads idle;
        auto start = std::chrono::steady_clock::now();
        if (OpenClipboard(nullptr)) {
            captured = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
            CloseClipboard();
        }
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        emptyPasses += captured.empty();
        return !captured.empty();
    }));
    EXPECT_GE(emptyPasses, 1);  // asked on the first pass, there on a later one
    EXPECT_LT(slowest, std::chrono::milliseconds(1000));  // a waiting read would take the clipboard's 2 s
    EXPECT_EQ(captured, Utf16Block(u"captured later"));
    Stop(xclip);
    platform::clipboard::ResetForTests();
}


TEST_F(X11ScreenTest, KeptClipboardsGoToTheClipboardManager) {
    platform::clipboard::ResetForTests();
    EXPECT_FALSE(platform::clipboard::KeepForOtherPrograms());  // nothing to keep
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, platform::clipboard::NewBlock(Utf16Block(u"kept")));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(platform::clipboard::KeepForOtherPrograms());  // no manager runs
    FakeClipboardManager manager(display_);
    EXPECT_TRUE(platform::clipboard::KeepForOtherPrograms());
    ASSERT_TRUE(manager.answered);
    EXPECT_EQ(manager.saved, "kept");
    platform::clipboard::ResetForTests();
}


TEST_F(X11ScreenTest, TheOpenDialogIsATransientDialogThatTakesATypedName) {
    ShowFocusedWindow(u"Owner");
    testing_support::TempFolder folder;
    folder.Write("chapter.rtf", "{\\rtf1}");
    std::u16string start = platform::nls::BytesToUtf16(CP_UTF8, folder.Path().string());
    Display* dpy = XOpenDisplay((":" + std::to_string(display_)).c_str());
    ASSERT_TRUE(dpy);
    char16_t buffer[1024] = {};
    OPENFILENAMEW ofn;
    ofn.hwndOwner = top_;
    ofn.lpstrFilter = u"RTF\0*.rtf\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 1024;
    ofn.lpstrInitialDir = start.c_str();
    ofn.lpstrDefExt = u"rtf";
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    // The dialog's own loop runs the script whenever it is idle; the X server answers in real
    // time, so each step waits for what it needs and the script gives up after a while.
    Window transientFor = 0, dialogXid = 0;
    std::string type;
    int step = 0;
    auto began = std::chrono::steady_clock::now();
    platform::SetModalIdleHook([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HWND dialog = GetActiveWindow();
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(15)) {
            ADD_FAILURE() << "the dialog script timed out at step " << step;
            EndDialog(dialog, FALSE);
            return;
        }
        if (step == 0 && dialog && dialog != top_) {
            dialogXid = screen_->XWindowOf(dialog);
            std::string focus = Shell(display_, "xdotool getwindowfocus 2>/dev/null");
            if (dialogXid && focus.find(std::to_string(dialogXid)) != std::string::npos) {
                XGetTransientForHint(dpy, dialogXid, &transientFor);
                Atom got = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(dpy, dialogXid, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), 0, 1, False,
                                       XA_ATOM, &got, &format, &count, &after, &data) == Success && data) {
                    if (count)
                        if (char* name = XGetAtomName(dpy, *reinterpret_cast<Atom*>(data))) {
                            type = name;
                            XFree(name);
                        }
                    XFree(data);
                }
                Shell(display_, "xdotool type --delay 30 chapter; xdotool key Return");
                step = 1;
            }
        }
    });
    BOOL chosen = GetOpenFileNameW(&ofn);
    platform::SetModalIdleHook(nullptr);
    XCloseDisplay(dpy);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::u16string(buffer), start + u"/chapter.rtf");
    EXPECT_EQ(transientFor, xid_);
    EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(IsWindowEnabled(top_));
}

}  // namespace
}  // namespace window_tests

namespace window_tests {
namespace {

// A lost X server ends the program at once with code 1 and a line on stderr, instead of the
// library's exit, which ran the program's destructors over windows still in use.
TEST_F(X11ScreenTest, ALostServerConnectionEndsTheProgramAtOnce) {
    EXPECT_EXIT(platform::backend::X11ConnectionLost(nullptr), ::testing::ExitedWithCode(1),
                "connection to the X server was lost");
    // The handler is the one the back end installed.
    auto installed = XSetIOErrorHandler(nullptr);
    EXPECT_EQ(installed, &platform::backend::X11ConnectionLost);
    XSetIOErrorHandler(installed);
}

}  // namespace
}  // namespace window_tests
