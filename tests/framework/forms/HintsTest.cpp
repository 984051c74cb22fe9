// Hints on the virtual clock: delays, time-outs, re-asking, placement on the screen, the long
// word measured broken, and the messages that drop a tip.

#include "../AppFixture.h"

#include "framework/forms/Hints.h"
#include "framework/Utf8.h"

namespace app_tests {
namespace {

// A tip window that counts how often it is shown.
class CountingHintWindow : public THintWindow {
public:
    using THintWindow::THintWindow;
    // Static because the tip window is created by the application through Create, so the test has
    // no instance to ask. A test must reset it first.
    static inline int Shows = 0;
    // Has the form that THintInfo::WindowClass expects, so a hint handler can choose this class.
    static THintWindow* Create(TComponent* owner) { return new CountingHintWindow(owner); }
    void ShowTip(RECT rect, const std::string& text) override {
        ++Shows;
        THintWindow::ShowTip(rect, text);
    }
};

// Two neighbouring controls with hints on an active main form. Tests place the mouse with Hover
// and move the virtual clock with Advance, so the delays are exact to the millisecond and nothing
// really waits.
class HintsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        a = AddControl(10, 10, 60, 20, "Alpha");
        b = AddControl(80, 10, 60, 20, "Beta");
        // Tips appear only while the application is active, so without this every test that
        // expects one would fail.
        SetActiveWindow(main->Handle());
        gui.RunUntilIdle();
    }
    // The window comes into being with the first tip and may vanish again, so its existence is
    // checked before its handle is used.
    bool TipShown() const {
        return app->HintWindow && app->HintWindow->HasWindow() && IsWindowVisible(app->HintWindow->Handle());
    }
    std::string TipText() const { return app->HintWindow->Hint; }
    RECT TipRect() const {
        RECT r{};
        GetWindowRect(app->HintWindow->Handle(), &r);
        return r;
    }
    SpyControl* a = nullptr;
    SpyControl* b = nullptr;
};

TEST_F(HintsTest, FirstTipAfterHalfASecondAndItsWindowLetsTheMouseThrough) {
    Hover(a, {5, 5});
    // One millisecond short of the delay of 500; the next single step must bring the tip.
    gui.Advance(499);
    EXPECT_FALSE(TipShown());
    gui.Advance(1);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(TipText(), "Alpha");
    HWND tip = app->HintWindow->Handle();
    // Masks the three styles that matter: the tip must be a bordered popup and not a child window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(tip, GWL_STYLE)) & (WS_POPUP | WS_BORDER | WS_CHILD),
              WS_POPUP | WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(tip, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(SendMessageW(tip, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(GetActiveWindow(), main->Handle()) << "showing a tip activates nothing";

    delete main;
    // Tells the teardown that the main form is already gone.
    main = nullptr;
    EXPECT_FALSE(app->HintWindow->HasWindow()) << "the last form takes the tip's window along";
    EXPECT_EQ(app->HintSource, nullptr);
}

TEST_F(HintsTest, AfterTheTimeOutANeighboursTipComesAfterFiftyMilliseconds) {
    Hover(a, {5, 5});
    gui.Advance(500);
    ASSERT_TRUE(TipShown());
    // The time-out, counted from the moment the tip appeared.
    gui.Advance(15000);
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(app->HintSource, a) << "the source stays after the time-out";
    Hover(b, {5, 5});
    // The short delay applies even though the first tip has already timed out: 49 gives nothing,
    // 50 shows the neighbour's.
    gui.Advance(49);
    EXPECT_FALSE(TipShown());
    gui.Advance(1);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(TipText(), "Beta");
}

TEST_F(HintsTest, MovingOntoAControlWithoutHintDropsTheTipAtOnce) {
    auto* plain = AddControl(150, 10, 60, 20, "");
    Hover(a, {5, 5});
    gui.Advance(500);
    ASSERT_TRUE(TipShown());
    Hover(plain, {5, 5});
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(app->HintSource, nullptr);
    // Twice the first delay, to show that no tip was merely postponed.
    gui.Advance(1000);
    EXPECT_FALSE(TipShown());
}

TEST_F(HintsTest, TipAtTheScreensEdgesLandsTwoPixelsInside) {
    RECT screen = HintScreenRect();
    // A rectangle of 60 by 20 that sticks out to the right and below. The window becomes 62 by 22,
    // one pixel of border on each side, and is moved back to two pixels from those edges.
    app->HintWindow->ShowTip({screen.right - 20, screen.bottom - 5, screen.right + 40, screen.bottom + 15}, "Edge");
    RECT r = TipRect();
    EXPECT_EQ(r.right, screen.right - 2);
    EXPECT_EQ(r.bottom, screen.bottom - 2);
    EXPECT_EQ(r.right - r.left, 62);
    EXPECT_EQ(r.bottom - r.top, 22);
    app->HintWindow->ShowTip({-30, -10, 10, 10}, "Origin");
    r = TipRect();
    // At the left and top the tip lies directly on the edge; only the right and bottom keep the
    // two pixels.
    EXPECT_EQ(r.left, screen.left);
    EXPECT_EQ(r.top, screen.top);
}

TEST_F(HintsTest, AskingAgainEvery300MsUpdatesTheTipAndNeverHidesIt) {
    int asked = 0;
    a->OnHintShow = [&](TMessage& m) {
        auto* info = reinterpret_cast<THintInfo*>(m.LParam);
        info->AskAgainAfter = 300;
        info->Text = "Item " + std::to_string(++asked);
    };
    Hover(a, {5, 5});
    gui.Advance(500);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(TipText(), "Item 1");
    gui.Advance(300);
    EXPECT_EQ(TipText(), "Item 2");
    // Well past the time-out of 15000, so each new question must also keep the tip alive. 30000 /
    // 300 makes 100 more questions after the first two.
    gui.Advance(30000);
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(asked, 2 + 100);
}

TEST_F(HintsTest, TheSameDataIsNotShownAgain) {
    // Only its address is used, as the unchanging data of the hint.
    static int item;
    a->OnHintShow = [&](TMessage& m) {
        auto* info = reinterpret_cast<THintInfo*>(m.LParam);
        info->AskAgainAfter = 300;
        info->Data = &item;
        info->WindowClass = CountingHintWindow::Create;
    };
    CountingHintWindow::Shows = 0;
    Hover(a, {5, 5});
    // The first showing and then five more questions. All of them return the same data, so the tip
    // is shown just once.
    gui.Advance(500 + 5 * 300);
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(CountingHintWindow::Shows, 1);
}

TEST_F(HintsTest, AVeryLongWordIsMeasuredBroken) {
    std::string word(300, 'W');
    a->Hint = word;
    Hover(a, {5, 5});
    gui.Advance(500);
    ASSERT_TRUE(TipShown());
    RECT screen = HintScreenRect();
    // The widest line is four tenths of the screen; the window may exceed that only by its margins
    // and two pixels of border.
    int wrap = (screen.right - screen.left) * 4 / 10;
    RECT r = TipRect();
    EXPECT_LE(r.right - r.left, wrap + 2 * kHintMargin + 2);
    EXPECT_GT(r.bottom - r.top, 3 * 10) << "the word takes several lines";
}

TEST_F(HintsTest, AKeyAButtonOrACommandDropsTheTip) {
    for (UINT msg : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_COMMAND)}) {
        Hover(a, {5, 5});
        gui.Advance(500);
        ASSERT_TRUE(TipShown()) << msg;
        // Posted to the main form and not to the hovered control: such a message drops the tip
        // wherever in the application it goes.
        PostMessageW(main->Handle(), msg, 0, 0);
        app->DrainMessages();
        EXPECT_FALSE(TipShown()) << msg;
        EXPECT_EQ(app->HintSource, nullptr) << msg;
        ReleaseCapture();  // the press without a release left the form holding the mouse
    }
}

TEST_F(HintsTest, NoTipDuringACaptureOrWhileInactive) {
    // The capture belongs to the other control, so it is the capture itself that prevents the tip
    // and not anything about the hovered one.
    SetCapture(b->Handle());
    Hover(a, {5, 5});
    gui.Advance(500);
    EXPECT_FALSE(TipShown());
    ReleaseCapture();

    SetActiveWindow(nullptr);
    // Makes sure the second half really tests an inactive application.
    ASSERT_FALSE(IsAppActive());
    Hover(b, {5, 5});
    gui.Advance(500);
    EXPECT_FALSE(TipShown());
}

TEST_F(HintsTest, AHandlerCanRefuseOrPlaceTheTipBesideTheControl) {
    // A result other than zero refuses the tip.
    a->OnHintShow = [](TMessage& m) { m.Result = 1; };
    Hover(a, {5, 5});
    gui.Advance(500);
    EXPECT_FALSE(TipShown());

    b->OnHintShow = [](TMessage& m) { reinterpret_cast<THintInfo*>(m.LParam)->BesideControl = true; };
    Hover(b, {5, 5});
    gui.Advance(500);
    ASSERT_TRUE(TipShown());
    POINT origin = b->ClientOrigin();
    // Five pixels to the right of the control and level with its top, independent of where in the
    // control the mouse is.
    EXPECT_EQ(TipRect().left, origin.x + b->Width() + 5);
    EXPECT_EQ(TipRect().top, origin.y);
}

}  // namespace
}  // namespace app_tests
