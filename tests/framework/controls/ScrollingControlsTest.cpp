// Scrolling controls: ranges measured from the children, positions limited to the maximum,
// explicit ranges and the mouse wheel.

#include "../AppFixture.h"

#include "framework/controls/ScrollingControls.h"
#include "framework/Streams.h"
#include "framework/forms/FormWriter.h"
#include "platform/Keyboard.h"

namespace app_tests {
namespace {

// Puts children of known sizes into a scroll box 150 by 100 and checks how range, position and
// content follow. AddChild places and then aligns a child, ClientHeight gives the page the limits
// are computed from, and Wheel hands the box a wheel message directly. The box has no border, so
// its client area is the full 100 high until a horizontal bar appears. The later tests leave the
// box for wheel routing through the form, window class styles and saved form data.
class ScrollBoxTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        box = new TScrollBox(main);
        box->BorderStyle = 0;
        box->SetBounds(10, 10, 150, 100);
        box->SetParent(main);
        box->EnsureWindow();
    }
    TControl* AddChild(int left, int top, int width, int height, TAlign align = alNone) {
        auto* child = new TWinControl(main);
        child->SetBounds(left, top, width, height);
        child->SetParent(box);
        child->SetAlign(align);
        return child;
    }
    // The vertical page: the client height (less the horizontal bar when it shows).
    int ClientHeight() const {
        RECT r;
        GetClientRect(box->Handle(), &r);
        return r.bottom;
    }
    void Wheel(int notches) {
        POINT p = box->ClientToScreenPoint({100, 5});  // beside the child
        SetCursorPos(p.x, p.y);
        // The cast keeps the negative delta of a downward turn within the 16 bits the message has
        // for it; positive notches scroll down.
        box->Deliver(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * notches)), MAKELPARAM(p.x, p.y));
    }
    TScrollBox* box = nullptr;
};

// A child 300 high in a client 100 high leaves 200 as the last position, so a thumb dragged to 250
// stops there. One line is 8 pixels, which is how a line up gives 192.
TEST_F(ScrollBoxTest, ARangeFollowsTheChildrenAndLimitsThePosition) {
    auto* child = AddChild(0, 0, 50, 300);
    EXPECT_EQ(box->VertScrollBar.Range(), 300);
    EXPECT_EQ(box->VertScrollBar.MaxPosition(), 300 - ClientHeight());
    EXPECT_EQ(ClientHeight(), 100) << "no horizontal bar is needed";

    box->Deliver(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 250), 0);
    EXPECT_EQ(box->VertScrollBar.Position(), 200);
    EXPECT_EQ(child->Top(), -200) << "the content moved with the position";
    box->Deliver(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(box->VertScrollBar.Position(), 192);
    box->Deliver(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(child->Top(), 0);

    // Wider than the box, so the horizontal bar appears and shortens the page. If it took 17
    // pixels, the vertical maximum would grow from 200 to 300 - 83 = 217.
    AddChild(0, 0, 400, 10);
    EXPECT_EQ(box->HorzScrollBar.Range(), 400);
    EXPECT_EQ(box->VertScrollBar.MaxPosition(), 300 - ClientHeight());
    EXPECT_LT(ClientHeight(), 100) << "the horizontal bar takes its thickness";
}

// A right-aligned child needs room beside the others, so its 50 is added to the 100 of the first
// child although both were placed at the left edge.
TEST_F(ScrollBoxTest, ARightAlignedChildAddsItsWidthAndAnExplicitRangeStopsMeasuring) {
    AddChild(0, 0, 100, 20);
    AddChild(0, 0, 50, 20, alRight);
    EXPECT_EQ(box->HorzScrollBar.Range(), 150);

    // An explicit range turns the measuring off. The child 900 high added afterwards would
    // otherwise raise the range.
    box->VertScrollBar.SetRange(500);
    EXPECT_FALSE(box->RangeFromContent());
    AddChild(0, 0, 20, 900);
    EXPECT_EQ(box->VertScrollBar.Range(), 500);
}

// A plain notch moves the system's line count times 8 pixels and Shift moves one client height.
// Ctrl leaves the position alone, so the last notch, turned upwards, starts from the value stored
// before it.
TEST_F(ScrollBoxTest, TheWheelScrollsLinesOrPagesButNotWithCtrl) {
    AddChild(0, 0, 50, 1000);
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    Wheel(1);
    EXPECT_EQ(box->VertScrollBar.Position(), static_cast<int>(lines) * 8);
    gui.KeyDown(VK_SHIFT);
    Wheel(1);
    gui.KeyUp(VK_SHIFT);
    EXPECT_EQ(box->VertScrollBar.Position(), static_cast<int>(lines) * 8 + ClientHeight());
    int before = box->VertScrollBar.Position();
    gui.KeyDown(VK_CONTROL);
    Wheel(1);
    gui.KeyUp(VK_CONTROL);
    EXPECT_EQ(box->VertScrollBar.Position(), before);
    Wheel(-1);
    EXPECT_EQ(box->VertScrollBar.Position(), before - static_cast<int>(lines) * 8);
}

TEST_F(ScrollBoxTest, AWheelTargetUnderTheCursorGetsTheMessage) {
    auto* other = new TScrollBox(main);
    other->SetBounds(200, 10, 100, 100);
    other->SetParent(main);
    other->EnsureWindow();
    auto* tall = new TWinControl(main);
    tall->SetBounds(0, 0, 20, 600);
    tall->SetParent(other);
    // The message below is delivered to the form, and this setting makes the form pass it on. It
    // is reset at the end so that the form keeps no pointer to the box.
    main->WheelTarget = other;
    POINT p = other->ClientToScreenPoint({50, 5});
    SetCursorPos(p.x, p.y);
    main->Deliver(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(p.x, p.y));
    EXPECT_GT(other->VertScrollBar.Position(), 0);
    main->WheelTarget = nullptr;
}

TEST_F(ScrollBoxTest, AScrollingControlKeepsItsOwnClassStyleBesidePlainControls) {
    // The plain control gets its window first, so its class is already registered when the
    // scrolling control asks for one. The style belongs to the class, and a shared class would
    // give both controls the same bits.
    auto* plain = new TWinControl(main);
    plain->SetParent(main);
    plain->EnsureWindow();
    auto* scrolling = new TScrollingWinControl(main);
    scrolling->SetParent(main);
    scrolling->EnsureWindow();
    EXPECT_NE(GetClassLongPtrW(plain->Handle(), GCL_STYLE) & CS_HREDRAW, 0);
    EXPECT_EQ(GetClassLongPtrW(scrolling->Handle(), GCL_STYLE) & CS_HREDRAW, 0);
    EXPECT_NE(GetClassLongPtrW(box->Handle(), GCL_STYLE) & CS_HREDRAW, 0) << "the scroll box keeps them";
}

TEST_F(ScrollBoxTest, AHiddenScrollBarOfAFormSurvivesItsResource) {
    TForm form(nullptr);
    form.VertScrollBar.SetVisible(false);
    TMemoryStream stream;
    WriteFormData(stream, &form);
    const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    // Only a value that differs from the default is written, so the hidden vertical bar is named
    // in the data and the shown horizontal one is not.
    EXPECT_NE(bytes.find("VertScrollBar.Visible"), std::string::npos);
    EXPECT_EQ(bytes.find("HorzScrollBar"), std::string::npos) << "a shown bar is the default, not written";

    // Writing left the position at the end, and reading has to begin at the start.
    stream.MoveTo(0);
    TForm copy(nullptr);
    copy.HorzScrollBar.SetVisible(false);  // the resource says nothing of it: left as it is
    stream.ReadFormData(&copy);
    EXPECT_FALSE(copy.VertScrollBar.Visible());
    EXPECT_FALSE(copy.HorzScrollBar.Visible());
}

}  // namespace
}  // namespace app_tests
