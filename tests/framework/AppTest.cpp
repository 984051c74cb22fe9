// The application object: the order of the loop's filters, the idle pass, the application
// window's messages, top-most windows, exception reports and the cursor table.

#include "AppFixture.h"

#include <stdexcept>

#include "framework/Themes.h"
#include "framework/Threads.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/backend/CursorImage.h"
#include "platform/testing/DialogAnswers.h"

namespace app_tests {
namespace {

// Queues the message instead of sending it, so it passes through the filters run by the
// application's loop; SendMessageW would go straight to the window procedure and skip them.
void Post(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    PostMessageW(hwnd, msg, wParam, lParam);
}

// Setting done consumes the key, so the control must see neither the notification nor the key
// itself. The hint filter leaves its trace by clearing HintSource, which shows that it runs even
// for a consumed message.
TEST_F(AppTest, MessageHandlerRunsFirstAndHintFilterStillSeesWhatItConsumes) {
    auto* control = AddControl(10, 10, 50, 20, "tip");
    std::vector<UINT> handled;
    app->MessageHandler = [&](MSG& msg, bool& done) {
        handled.push_back(msg.message);
        done = msg.message == WM_KEYDOWN;
    };
    app->HintSource = control;
    Post(control->Handle(), WM_KEYDOWN, 'A', 0);
    app->DrainMessages();
    ASSERT_FALSE(handled.empty());
    EXPECT_EQ(handled.front(), WM_KEYDOWN);
    EXPECT_EQ(app->HintSource, nullptr) << "the hint filter ran";
    EXPECT_FALSE(control->Got(CN_BASE + WM_KEYDOWN)) << "the key filter did not";
    EXPECT_FALSE(control->Got(WM_KEYDOWN));
}

TEST_F(AppTest, KeyMessagesBecomeNotificationsUnlessAWindowHoldsTheCapture) {
    auto* control = AddControl(10, 10, 50, 20);
    // An answer of 0 lets the key go on to be dispatched and 1 stops it after the notification. In
    // the third case the answer is again 1, yet the key arrives, because under a capture the
    // control is not asked at all.
    struct Case {
        LRESULT answer;
        bool capture;
        bool notified, dispatched;
    } cases[] = {{0, false, true, true}, {1, false, true, false}, {1, true, false, true}};
    for (const Case& c : cases) {
        // Each case must judge only its own messages, as the log keeps growing across the loop.
        control->Log.clear();
        control->KeyAnswer = c.answer;
        if (c.capture)
            SetCapture(main->Handle());
        Post(control->Handle(), WM_KEYDOWN, 'A', 0);
        app->DrainMessages();
        // Runs in every case so that no capture reaches the next one; without a capture it changes
        // nothing.
        ReleaseCapture();
        EXPECT_EQ(control->Got(0xBD00), c.notified) << c.answer << c.capture;
        EXPECT_EQ(control->Got(WM_KEYDOWN), c.dispatched) << c.answer << c.capture;
    }
}

// An ordinary child control plays the MDI client here: main->ClientHandle names its window, and
// that is enough for the loop to send the key notification to the form instead.
TEST_F(AppTest, KeysOfTheMdiClientGoToTheMainForm) {
    auto* client = AddControl(0, 0, 100, 100);
    main->ClientHandle = client->Handle();
    Post(client->Handle(), WM_KEYUP, 'A', 0);
    app->DrainMessages();
    EXPECT_TRUE(main->Got(CN_BASE + WM_KEYUP));
    EXPECT_FALSE(client->Got(CN_BASE + WM_KEYUP));
}

// With nothing focused the system hands keys to the active window as system keys; a menu bar
// would take the letters for its own. Only Alt (bit 29) makes a key a system key: the others
// go to the form's focus target as plain keys.
TEST_F(AppTest, KeysWithNothingFocusedGoToTheFormsFocusTargetAsPlainKeys) {
    auto* control = AddControl(10, 10, 50, 20);
    // Names the control as the form's focus target without relying on the system focus, which each
    // case removes again.
    main->SetActiveControl(control);
    // The release carries 0xC0000001, with bits 31, 30 and 0 set and bit 29 clear, so it counts as
    // a key without Alt, while 1 << 29 is exactly the Alt bit. F10 and Alt alone also have bit 29
    // clear, yet they must stay system keys because they work the menu bar.
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        LPARAM data;
        UINT arrives;  // at the control; 0: the key stays where it was sent
    } cases[] = {
        {"a letter", WM_SYSKEYDOWN, 'O', 0, WM_KEYDOWN},
        {"its release", WM_SYSKEYUP, 'O', static_cast<LPARAM>(0xC0000001u), WM_KEYUP},
        {"Alt+letter", WM_SYSKEYDOWN, 'O', 1 << 29, 0},
        {"F10", WM_SYSKEYDOWN, VK_F10, 0, 0},
        {"Alt alone", WM_SYSKEYDOWN, VK_MENU, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each pass, since a key that was passed on also moves the focus to the control.
        SetFocus(nullptr);
        control->Log.clear();
        main->Log.clear();
        Post(main->Handle(), c.message, c.key, c.data);
        app->DrainMessages();
        // A redirected key does three things at once: it focuses the target, reaches it as the
        // plain message and never shows up at the form. Otherwise the focus stays empty and the
        // form gets the original message.
        if (c.arrives) {
            EXPECT_EQ(GetFocus(), control->Handle());
            EXPECT_TRUE(control->Got(c.arrives));
            EXPECT_FALSE(main->Got(c.message));
        } else {
            EXPECT_EQ(GetFocus(), nullptr);
            EXPECT_TRUE(main->Got(c.message));
        }
    }
}

// Set before each case and read by the lambda installed in ToolbarsBeingCustomized, which captures
// nothing.
bool g_customizing = false;

// Whether Ctrl+Tab was taken is read from the control the key was posted to: if the key
// notification never arrives there, the MDI step consumed the key first. Shift held down, or
// toolbars being customized, must each be enough to let the key through.
TEST_F(AppTest, CtrlTabGoesToTheMdiClientButCtrlShiftTabAndCustomizingDoNot) {
    main->FormStyle = fsMDIForm;
    CLIENTCREATESTRUCT ccs;
    ccs.idFirstChild = 0xFF00;
    main->ClientHandle = CreateWindowExW(0, u"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                                         main->Handle(), nullptr, nullptr, &ccs);
    WNDCLASSW wc;
    wc.lpfnWndProc = DefMDIChildProcW;
    wc.lpszClassName = u"AppTestDoc";
    RegisterClassW(&wc);
    MDICREATESTRUCTW mcs;
    mcs.szClass = u"AppTestDoc";
    mcs.szTitle = u"Doc";
    mcs.style = WS_OVERLAPPEDWINDOW;
    // Gives the client a real document window, created by the client itself as MDI requires, so
    // that Ctrl+Tab has a child to work on.
    SendMessageW(main->ClientHandle, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
    TForm child(nullptr);
    child.FormStyle = fsMDIChild;
    // The focused form has to be an MDI child for this path; the form object only supplies that
    // style and is separate from the document window created above.
    app->FocusedForm = &child;
    auto* control = AddControl(310, 10, 50, 20);
    // The hook is global and outlives the test, so the former value is kept and put back at the
    // end.
    auto previous = ToolbarsBeingCustomized;
    ToolbarsBeingCustomized = [] { return g_customizing; };

    struct Case {
        bool shift, customizing, consumed;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        g_customizing = c.customizing;
        // The posted Tab says nothing about modifiers, so Ctrl and Shift are held in the keyboard
        // state while the loop runs and released before the next case.
        gui.KeyDown(VK_CONTROL);
        if (c.shift)
            gui.KeyDown(VK_SHIFT);
        control->Log.clear();
        Post(control->Handle(), WM_KEYDOWN, VK_TAB, 0);
        app->DrainMessages();
        EXPECT_EQ(!control->Got(0xBD00), c.consumed) << c.shift << c.customizing;
        if (c.shift)
            gui.KeyUp(VK_SHIFT);
        gui.KeyUp(VK_CONTROL);
    }
    ToolbarsBeingCustomized = previous;
    // child is a local variable, so the application must not keep pointing at it after the test.
    app->FocusedForm = nullptr;
}

// The quit message is taken before MessageHandler gets a look at it: the handler records nothing,
// and the only effect is Terminated.
TEST_F(AppTest, QuitSetsTerminatedAndIsNotDispatched) {
    std::vector<UINT> seen;
    app->MessageHandler = [&](MSG& msg, bool&) { seen.push_back(msg.message); };
    PostQuitMessage(0);
    app->HandleOneMessage();
    EXPECT_TRUE(app->Terminated);
    EXPECT_TRUE(seen.empty());
}

TEST_F(AppTest, TheIdleWaitServesAWorkerThreadsRequestToRunOnTheMainThread) {
    // Empties the queue of what SetUp left there; otherwise HandleOneMessage would take a message
    // and not reach the idle wait.
    gui.RunUntilIdle();
    class Worker : public TThread {
    public:
        // The worker is a local object, so it must not free itself when its thread ends.
        Worker() : TThread(true) { FreeOnTerminate = false; }
        // Ends the thread while the Worker part still exists. Execute and ranOn belong to this
        // class and are gone once a base class destructor runs.
        ~Worker() override { TerminateAndWait(); }
        DWORD ranOn = 0;

    protected:
        void Execute() override {
            Synchronize([this] { ranOn = GetCurrentThreadId(); });
        }
    } worker;
    worker.Start();
    // Nothing is queued: the pass waits until the worker's request arrives and runs it.
    app->HandleOneMessage();
    // ranOn was written by this very thread during the idle wait, so it can be read without
    // waiting for the worker to finish.
    EXPECT_EQ(worker.ranOn, GetCurrentThreadId());
}

TEST_F(AppTest, IdlePassLeaveGoesToTheCaptorAndNoEnterToTheNewControl) {
    auto* a = AddControl(10, 10, 50, 20);
    auto* b = AddControl(100, 10, 50, 20);
    // The idle handler posts a message so that the pass's wait returns at once.
    app->IdleHandler = [&] { PostMessageW(app->Handle, WM_NULL, 0, 0); };
    POINT inA = testing_support::GuiHarness::OnScreen(a->Handle(), {5, 5});
    SetCursorPos(inA.x, inA.y);
    // The queue has to be empty before HandleOneMessage, or it would handle a message in place of
    // making the idle pass. The WM_NULL posted by the previous pass is drained for the same
    // reason.
    app->DrainMessages();
    app->HandleOneMessage();
    EXPECT_EQ(app->ControlUnderMouse, a);
    EXPECT_TRUE(a->Got(CM_MOUSEENTER));
    app->DrainMessages();

    // With the capture on a and the cursor over b, the pass still records b as the control under
    // the mouse and tells a that the mouse left, but b is not told of an entry.
    SetCapture(a->Handle());
    POINT inB = testing_support::GuiHarness::OnScreen(b->Handle(), {5, 5});
    SetCursorPos(inB.x, inB.y);
    app->DrainMessages();
    app->HandleOneMessage();
    ReleaseCapture();
    EXPECT_TRUE(a->Got(CM_MOUSELEAVE));
    EXPECT_EQ(app->ControlUnderMouse, b);
    EXPECT_FALSE(b->Got(CM_MOUSEENTER));
    // The capture is gone now, but b is already recorded in ControlUnderMouse, so this pass brings
    // no late entry message either.
    app->DrainMessages();
    app->HandleOneMessage();
    EXPECT_FALSE(b->Got(CM_MOUSEENTER)) << "not later either";
}

// The first idle call throws an ordinary error, which must be reported; the second raises an
// abort, which must stay silent. A count of 2 with a single report proves that the loop survived
// the first and swallowed the second.
TEST_F(AppTest, IdleHandlerExceptionsAreReportedAndTheLoopGoesOn) {
    std::vector<std::string> reported;
    app->ExceptionHandler = [&](TObject*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            reported.push_back(e.Message);
        }
    };
    int calls = 0;
    app->IdleHandler = [&] {
        PostMessageW(app->Handle, WM_NULL, 0, 0);
        if (++calls == 1)
            throw EConvertError("bad number");
        RaiseAbort();
    };
    app->DrainMessages();
    app->HandleOneMessage();
    app->DrainMessages();
    app->HandleOneMessage();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reported, std::vector<std::string>{"bad number"});
}

TEST_F(AppTest, SecondDisableDisablesNothingMoreAndEnableRestores) {
    auto* other = new SpyForm(nullptr);
    other->SetBounds(10, 10, 100, 100);
    other->Show();
    SendMessageW(app->Handle, WM_ENABLE, FALSE, 0);
    EXPECT_FALSE(IsWindowEnabled(main->Handle()));
    EXPECT_FALSE(IsWindowEnabled(other->Handle()));
    // The head of the list of disabled windows serves as its fingerprint: if the second disable
    // recorded anything more, this pointer would change.
    TDisabledWindow* first = app->DisabledWindows;
    EnableWindow(other->Handle(), TRUE);  // someone enables it meanwhile
    SendMessageW(app->Handle, WM_ENABLE, FALSE, 0);
    EXPECT_EQ(app->DisabledWindows, first);
    // The window enabled in between stays enabled, and the level stays 1, so the second disable
    // neither walked the windows again nor counted another lowering. That is why one enable is
    // enough to undo both.
    EXPECT_TRUE(IsWindowEnabled(other->Handle()));
    EXPECT_EQ(app->TopMostLevel, 1);
    SendMessageW(app->Handle, WM_ENABLE, TRUE, 0);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(app->DisabledWindows, nullptr);
    EXPECT_EQ(app->TopMostLevel, 0);
    delete other;
}

// Lowering and raising are counted. The level runs 0, 1, 2, 1, 0, and the window becomes top-most
// again only on the step back to 0.
TEST_F(AppTest, TopMostWindowsNestAndOnlyTheOutermostRaiseRestores) {
    auto* tool = new SpyForm(nullptr);
    tool->FormStyle = fsStayOnTop;
    tool->SetBounds(10, 10, 100, 100);
    tool->Show();
    // Asks the window itself for its extended style, since FormStyle only says what the form wants
    // to be.
    auto topMost = [&] { return (GetWindowLongPtrW(tool->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    ASSERT_TRUE(topMost());
    app->LowerTopMostWindows(false);
    EXPECT_FALSE(topMost());
    app->LowerTopMostWindows(false);
    app->RaiseTopMostWindows();
    EXPECT_FALSE(topMost()) << "an inner raise restores nothing";
    app->RaiseTopMostWindows();
    EXPECT_TRUE(topMost());
    // A raise without a matching lower must leave the level at 0; a negative count would throw off
    // the next pair.
    app->RaiseTopMostWindows();
    EXPECT_EQ(app->TopMostLevel, 0);
    delete tool;
}

// Ordinary framework exceptions go to ExceptionHandler, EAbort is dropped without a word, and
// anything not derived from Exception ends in a message box that names its type, even an int. The
// capture is cancelled in all of these cases.
TEST_F(AppTest, ReportExceptionCancelsTheCaptureAndNamesForeignExceptions) {
    auto* control = AddControl(10, 10, 50, 20);
    int handled = 0;
    app->ExceptionHandler = [&](TObject*, std::exception_ptr) { ++handled; };
    struct Case {
        std::exception_ptr error;
        int handled;
        const char16_t* box;
    } cases[] = {
        {std::make_exception_ptr(Exception("plain")), 1, nullptr},
        {std::make_exception_ptr(EAbort("")), 0, nullptr},
        {std::make_exception_ptr(std::runtime_error("x")), 0, u"std::runtime_error"},
        {std::make_exception_ptr(42), 0, u"int"},
    };
    for (const Case& c : cases) {
        // Supplies an OK answer only where a box is expected; the recorded calls then show whether
        // one appeared and with what text.
        testing_support::MessageBoxAnswers boxes(c.box ? std::vector<int>{IDOK} : std::vector<int>{});
        handled = 0;
        control->Log.clear();
        // WM_CANCELMODE goes to the window holding the capture, so each case needs the capture set
        // afresh.
        SetCapture(control->Handle());
        app->ReportException(nullptr, c.error);
        EXPECT_TRUE(control->Got(WM_CANCELMODE));
        EXPECT_EQ(handled, c.handled);
        if (c.box) {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, c.box);
        } else {
            EXPECT_TRUE(boxes.Calls().empty());
        }
        ReleaseCapture();
    }
    // Without a handler the exception's own message is shown in a box, unlike the foreign types
    // above, for which only the type name is shown.
    app->ExceptionHandler = nullptr;
    testing_support::MessageBoxAnswers boxes({IDOK, IDOK});
    app->ReportException(nullptr, std::make_exception_ptr(EConvertError("shown")));
    ShowFatalMessage("fatal");
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, u"shown");
    EXPECT_EQ(boxes.Calls()[0].type, static_cast<UINT>(MB_TASKMODAL | MB_ICONERROR));
    EXPECT_EQ(boxes.Calls()[1].text, u"fatal");
}

// The exception starts inside the application's window procedure. SendMessageW must return
// normally, with the error handed to ExceptionHandler and not thrown through the system's call.
TEST_F(AppTest, WindowProcedureExceptionsReachReportException) {
    int handled = 0;
    app->ExceptionHandler = [&](TObject*, std::exception_ptr) { ++handled; };
    app->AddWindowHook([](void*, TMessage& m) -> bool {
        if (m.Msg == WM_USER + 7)
            throw Exception("from a hook");
        // False means the hook has not dealt with the message, so normal processing goes on.
        return false;
    }, nullptr);
    SendMessageW(app->Handle, WM_USER + 7, 0, 0);
    EXPECT_EQ(handled, 1);
}

TEST_F(AppTest, WindowHooksComeFirstAndAreManagedByMessage) {
    // Static so that the captureless hook can reach it, and reset on the next line because it
    // keeps its value when the test is repeated in one process.
    static int calls;
    calls = 0;
    TWindowHook hook{[](void*, TMessage& m) -> bool {
                         ++calls;
                         if (m.Msg != WM_CLOSE)
                             return false;
                         m.Result = 5;
                         return true;
                     },
                     nullptr};
    // A wParam of 0 adds the hook and 1 removes it; lParam points to the hook record in both
    // cases.
    SendMessageW(app->Handle, CM_WINDOWHOOK, 0, reinterpret_cast<LPARAM>(&hook));
    // The hook returns true for WM_CLOSE, so its 5 becomes the result of the send and the
    // application does not close.
    EXPECT_EQ(SendMessageW(app->Handle, WM_CLOSE, 0, 0), 5);
    EXPECT_FALSE(app->Terminated);
    SendMessageW(app->Handle, CM_WINDOWHOOK, 1, reinterpret_cast<LPARAM>(&hook));
    // The hook has counted other messages too, so the check compares with the count at removal and
    // not with a fixed number.
    int before = calls;
    SendMessageW(app->Handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(calls, before);
    app->DrainMessages();
    EXPECT_TRUE(app->Terminated) << "closing the main window ends the program";
}

// Deactivation lowers the top-most windows by one level and activation takes that level back, so
// the pair must end at 0.
TEST_F(AppTest, ActivationMovesTopMostWindowsAndPostsTheActivationMessages) {
    SendMessageW(app->Handle, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(app->Active);
    EXPECT_EQ(app->TopMostLevel, 1);
    SendMessageW(app->Handle, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(app->Active);
    EXPECT_EQ(app->TopMostLevel, 0);
    // From here on the deactivation must be ignored, so Active keeps the true it got from the
    // activation before.
    app->Terminated = true;
    SendMessageW(app->Handle, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(app->Active) << "ignored once terminated";
}

// The application window passes the command on as WM_SYSCOMMAND with both parameters unchanged and
// answers 1. Afterwards the focus must be back on the control and FocusMovesFollowed must be true
// again.
TEST_F(AppTest, ForwardedSystemCommandsReachTheMainFormAndTheFocusComesBack) {
    auto* control = AddControl(10, 10, 50, 20);
    SetFocus(control->Handle());
    main->Log.clear();
    LRESULT result = SendMessageW(app->Handle, CM_APPSYSCOMMAND, SC_KEYMENU, 'F');
    // This loop checks the parameters of each command found and would pass on an empty log; the
    // check with Got below makes sure there was one.
    for (const TMessage& m : main->Log)
        if (m.Msg == WM_SYSCOMMAND) {
            EXPECT_EQ(m.WParam, SC_KEYMENU);
            EXPECT_EQ(m.LParam, 'F');
        }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(main->Got(WM_SYSCOMMAND));
    EXPECT_TRUE(FocusMovesFollowed);
    EXPECT_EQ(GetFocus(), control->Handle());
    main->Hide();
    EXPECT_EQ(SendMessageW(app->Handle, CM_APPSYSCOMMAND, SC_KEYMENU, 'F'), 0) << "not to a hidden main form";
}

TEST_F(AppTest, MinimiseAndRestoreTheApplication) {
    auto* control = AddControl(10, 10, 50, 20);
    // Set by hand so that the restore has a control to give the focus back to.
    app->FocusedControl = control;
    SendMessageW(app->Handle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(app->Handle));
    // Only a lower bound is fixed for the level after minimising. What matters is that a second
    // minimise leaves it alone and that a single restore brings it to 0.
    int level = app->TopMostLevel;
    EXPECT_GE(level, 1);
    app->MinimizeApp();
    EXPECT_EQ(app->TopMostLevel, level) << "once minimised, nothing more";
    SendMessageW(app->Handle, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(app->Handle));
    EXPECT_EQ(app->TopMostLevel, 0);
    EXPECT_EQ(GetFocus(), control->Handle());
}

// The argument is a window to leave out. Without one the ordinary main form wins over the
// stay-on-top tool; with the main form left out the tool is the fallback, and once that is hidden
// nothing remains and the answer is null.
TEST_F(AppTest, FocusableWindowsPreferThoseNotTopMost) {
    auto* tool = new SpyForm(nullptr);
    tool->FormStyle = fsStayOnTop;
    tool->SetBounds(10, 10, 100, 100);
    tool->Show();
    EXPECT_EQ(FindFocusableWindow(nullptr), main->Handle());
    EXPECT_EQ(FindFocusableWindow(main->Handle()), tool->Handle());
    tool->Hide();
    EXPECT_EQ(FindFocusableWindow(main->Handle()), nullptr);
    delete tool;
}

// The main form is the only form here, so hiding it leaves none visible and the application window
// must vanish with it.
TEST_F(AppTest, AppWindowIsVisibleWhileAFormIs) {
    EXPECT_TRUE(IsWindowVisible(app->Handle));
    main->Hide();
    EXPECT_FALSE(IsWindowVisible(app->Handle));
    main->Show();
    EXPECT_TRUE(IsWindowVisible(app->Handle));
}

// Entries count from 1 to kCursorCount inclusive. Asking twice must give the same handle, which
// shows that a cursor is kept after its first loading.
TEST_F(AppTest, CursorTableLoadsOnceAndSystemEntriesAreTheSystemCursors) {
    EXPECT_EQ(app->CursorHandle(1), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(app->CursorHandle(9), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(app->CursorHandle(20), LoadCursorW(nullptr, IDC_HAND));
    for (int i = 1; i <= kCursorCount; ++i) {
        HCURSOR cursor = app->CursorHandle(i);
        EXPECT_NE(cursor, nullptr) << i;
        EXPECT_EQ(app->CursorHandle(i), cursor);
    }
    EXPECT_STREQ(CursorResourceName(8), "DragText");
    EXPECT_STREQ(CursorResourceName(63), "MoveWrapPoint");
    EXPECT_EQ(CursorResourceName(7), nullptr);
}

TEST_F(AppTest, ProgramCursorsCarryTheirPicturesAndHotSpots) {
    struct Case {
        int index;
        DWORD x, y;
    } cases[] = {{8, 0, 0}, {17, 16, 16}, {11, 20, 2}};
    for (const Case& c : cases) {
        platform::backend::CursorPixels pixels;
        ASSERT_TRUE(platform::backend::CursorImage(app->CursorHandle(c.index), &pixels)) << c.index;
        EXPECT_EQ(pixels.width, 32);
        EXPECT_EQ(pixels.height, 32);
        EXPECT_EQ(pixels.hotSpot.x, static_cast<LONG>(c.x)) << c.index;
        EXPECT_EQ(pixels.hotSpot.y, static_cast<LONG>(c.y)) << c.index;
        // Counts pixels whose alpha is not 0. A drawn cursor must have more than 40 of them but
        // fewer than 512, half of its 1024 pixels, which catches both an empty picture and a lost
        // mask.
        auto opaque = std::count_if(pixels.argb.begin(), pixels.argb.end(), [](std::uint32_t p) { return p >> 24; });
        EXPECT_GT(opaque, 40) << c.index;
        EXPECT_LT(opaque, 32 * 32 / 2) << c.index << " mostly transparent";
    }
    // The arrow's tip is black, the pixel beside the hot spot of the drag cursor white.
    platform::backend::CursorPixels drag;
    platform::backend::CursorImage(app->CursorHandle(8), &drag);
    EXPECT_EQ(drag.argb[0], 0xFF000000u);
    // Pixels lie row by row, 32 to a row, so index 2 * 32 + 1 = 65 is row 2, column 1.
    EXPECT_EQ(drag.argb[2 * 32 + 1], 0xFFFFFFFFu);
}

// Deleting the control is all the test does; its destruction must clear the pointers, or the loop
// would later use a control that no longer exists.
TEST_F(AppTest, ForgetControlClearsEveryReference) {
    auto* control = AddControl(10, 10, 50, 20);
    app->ControlUnderMouse = control;
    app->FocusedControl = control;
    app->HintSource = control;
    delete control;
    EXPECT_EQ(app->ControlUnderMouse, nullptr);
    EXPECT_EQ(app->FocusedControl, nullptr);
    EXPECT_EQ(app->HintSource, nullptr);
}

// The two sources differ: Alt is taken from bit 29 of the key data (0x20000000), whereas Ctrl
// comes from the keyboard state, so key data of 0 still gives ssCtrl while the key is held.
TEST_F(AppTest, ShiftStatesFromMouseKeysAndKeyData) {
    EXPECT_EQ(MouseKeysToShift(MK_SHIFT | MK_LBUTTON), ssShift | ssLeft);
    EXPECT_EQ(MouseKeysToShift(MK_CONTROL | MK_RBUTTON | MK_MBUTTON), ssCtrl | ssRight | ssMiddle);
    EXPECT_EQ(KeyDataToShift(0x20000000), ssAlt);
    gui.KeyDown(VK_CONTROL);
    EXPECT_EQ(KeyDataToShift(0), ssCtrl);
    gui.KeyUp(VK_CONTROL);
}

TEST_F(AppTest, UtilityWindowsCallTheirProcedure) {
    UINT seen = 0;
    // The procedure already gets messages while the window is being created, so only those from
    // WM_USER up are recorded. It refers to seen, which therefore has to outlive the window.
    HWND util = CreateUtilityWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m >= WM_USER)
            seen = m;
        return DefWindowProcW(h, m, w, l);
    });
    ASSERT_NE(util, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(util, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    SendMessageW(util, WM_USER + 3, 0, 0);
    EXPECT_EQ(seen, WM_USER + 3);
    DestroyUtilityWindow(util);
    EXPECT_FALSE(IsWindow(util));
}

// Themes count as off throughout, with every handle null, yet a theme change sent to the
// application window still reaches OnThemeChange through the global ThemeServices.
TEST(ThemeServices, ThemesStayOffAndAChangeFiresTheEvent) {
    testing_support::GuiHarness gui;
    TApp app;
    TThemeServices themes;
    ThemeServices = &themes;
    EXPECT_FALSE(themes.ThemesEnabled());
    for (HTHEME theme : themes.Themes)
        EXPECT_EQ(theme, nullptr);
    int changes = 0;
    themes.OnThemeChange = [&](TObject*) { ++changes; };
    SendMessageW(app.Handle, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(themes.ThemesEnabled());
    // themes is a local variable, so the global pointer must be cleared before it goes.
    ThemeServices = nullptr;
}

// States are numbered through across the parts: 1 to 5 belong to part 1, 6 to 13 to part 2, 14 to
// 21 to part 3, and 22 starts part 4. State 13 is thus part 2, state 13 - 5 = 8. Numbers outside
// the ranges give part 0 and the number plus one, so 24 becomes 25.
TEST(ThemeServices, ButtonAndToolbarStatesMapToParts) {
    struct Case {
        int state, part, partState;
    } buttons[] = {{1, 1, 1}, {5, 1, 5}, {6, 2, 1}, {13, 2, 8}, {14, 3, 1}, {21, 3, 8},
                   {22, 4, 1}, {23, 4, 2}, {0, 0, 1}, {24, 0, 25}};
    for (const Case& c : buttons) {
        TThemedElementDetails d = TThemeServices::ButtonDetails(c.state);
        EXPECT_EQ(d.Element, teButton);
        EXPECT_EQ(d.Part, c.part) << c.state;
        EXPECT_EQ(d.State, c.partState) << c.state;
    }
    TThemedElementDetails t = TThemeServices::ToolbarDetails(4);
    EXPECT_EQ(t.Element, teToolbar);
    EXPECT_EQ(t.Part, 1);
    EXPECT_EQ(t.State, 4);
    // Toolbar state 5 lies outside part 1 and follows the same rule as the buttons: part 0 and 5 +
    // 1 = 6.
    t = TThemeServices::ToolbarDetails(5);
    EXPECT_EQ(t.Part, 0);
    EXPECT_EQ(t.State, 6);
}

}  // namespace
}  // namespace app_tests
