// Dragging controls within the program: the immediate start, the threshold, targets that accept
// or refuse, cancelling and the end notification.

#include "AppFixture.h"

#include "framework/Dragging.h"

namespace app_tests {
namespace {

// Notes whether Esc is registered as a hot key.
class FakeEscape : public THotKeyManager {
public:
    bool Registered = false;
    void RegisterEscapeHotKey(HWND) override { Registered = true; }
    void UnregisterEscapeHotKey() override { Registered = false; }
};

class DraggingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        source = Add(10, 10, 50, 30);
        target = Add(200, 10, 80, 80);
        source->OnEndDrag = [this](TObject*, TObject* to, int x, int y) {
            ++ends;
            endTarget = to;
            endPoint = {x, y};
        };
    }
    void TearDown() override {
        AbortDragging();
        AppTest::TearDown();
    }
    TWinControl* Add(int left, int top, int width, int height) {
        auto* control = new TWinControl(main);
        control->SetBounds(left, top, width, height);
        control->SetParent(main);
        control->EnsureWindow();
        return control;
    }
    // Accepts every drag and records the drops.
    void Accepting(TControl* control) {
        control->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
        control->OnDragDrop = [this](TObject*, TObject* from, int x, int y) {
            dropSource = from;
            dropPoint = {x, y};
        };
    }

    TWinControl* source = nullptr;
    TWinControl* target = nullptr;
    int ends = 0;
    TObject* endTarget = reinterpret_cast<TObject*>(1);
    POINT endPoint{-1, -1};
    TObject* dropSource = nullptr;
    POINT dropPoint{-1, -1};
};

TEST_F(DraggingTest, AnAutomaticDragDropsAtTheStartPointOnTheControlUnderIt) {
    source->DragStartMode = 1;
    Accepting(source);
    gui.Click(source->Handle(), {7, 8});
    EXPECT_EQ(DraggedControl, nullptr);
    EXPECT_EQ(dropSource, source);
    EXPECT_EQ(dropPoint.x, 7);
    EXPECT_EQ(dropPoint.y, 8);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, source);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DraggingTest, TheDragStartsAfterFivePixelsAndDropsOnAnAcceptingTarget) {
    Accepting(target);
    gui.MoveTo(source->Handle(), {10, 10});
    source->StartDragging(false);
    ASSERT_TRUE(source->IsDragged());
    gui.MoveTo(source->Handle(), {14, 14});
    gui.MoveTo(target->Handle(), {20, 20});
    // Four pixels did not start it, so nothing was over the target before the real move.
    gui.MoveTo(source->Handle(), {14, 10});
    EXPECT_EQ(dropSource, nullptr);

    source->StopDragging(false);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr) << "a cancel ends with no target";

    gui.MoveTo(source->Handle(), {10, 10});
    source->StartDragging(false);
    gui.MoveTo(source->Handle(), {15, 10});
    gui.MoveTo(target->Handle(), {20, 25});
    gui.Click(target->Handle(), {20, 25});
    EXPECT_EQ(dropSource, source);
    EXPECT_EQ(dropPoint.x, 20);
    EXPECT_EQ(dropPoint.y, 25);
    EXPECT_EQ(endTarget, target);
    EXPECT_EQ(endPoint.x, 20);
}

TEST_F(DraggingTest, ATargetWithoutDragOverRefusesWithTheNoDropCursor) {
    gui.MoveTo(source->Handle(), {10, 10});
    source->StartDragging(true);
    gui.MoveTo(target->Handle(), {30, 30});
    EXPECT_EQ(GetCursor(), app->CursorHandle(kNoDropCursor));
    gui.Click(target->Handle(), {30, 30});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr);
    EXPECT_EQ(endPoint.x, 0);
}

TEST_F(DraggingTest, KeysWaitAndAWindowOfNoControlCancels) {
    std::vector<WORD> keys;
    source->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    gui.MoveTo(source->Handle(), {10, 10});
    source->StartDragging(true);
    source->Deliver(WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(keys.empty());

    Accepting(target);
    HWND foreign = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 300, 150, 50, 50, main->Handle(),
                                   nullptr, nullptr, nullptr);
    gui.MoveTo(target->Handle(), {5, 5});
    gui.MoveTo(foreign, {5, 5});
    gui.Click(foreign, {5, 5});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr);
    EXPECT_EQ(dropSource, nullptr);
    source->Deliver(WM_KEYDOWN, 'B', 0);
    EXPECT_EQ(keys, (std::vector<WORD>{'B'}));
    DestroyWindow(foreign);
}

TEST_F(DraggingTest, EscCancelsADragOrTheModeOfWhatHoldsTheMouse) {
    Accepting(target);
    gui.MoveTo(source->Handle(), {10, 10});
    source->StartDragging(false);
    gui.MoveTo(target->Handle(), {5, 5});
    CancelMouseModeByEscape();
    EXPECT_EQ(DraggedControl, nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr) << "cancelled, not dropped";
    EXPECT_EQ(dropSource, nullptr);

    FakeEscape hotKeys;
    SetHotKeyManager(&hotKeys);
    int ups = 0, clicks = 0;
    source->OnClick = [&](TObject*) { ++clicks; };
    source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int) { ups += x == -1; };
    source->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_EQ(GetCapture(), source->Handle());
    CancelMouseModeByEscape();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(ups, 1) << "the press ends";
    EXPECT_EQ(clicks, 0) << "without a click";
    EXPECT_FALSE(hotKeys.Registered) << "the Esc hot key goes with the capture";
    SetHotKeyManager(nullptr);
}

}  // namespace
}  // namespace app_tests
