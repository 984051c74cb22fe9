/*
 * Checks the floating toolbar and the hover preview at two levels. The first tests call plain
 * geometry and table functions with fixed rectangles, so they need no window. The later ones run
 * against a shown main form, whose fixture creates the command manager before the form and closes
 * the form before destroying the manager. The preview tests build on that fixture with a fake
 * gallery: HoverPreviewIdle is given a screen point, the gallery answers with an item and a button
 * corner, and the button then opens the preview over that item.
 */
#include "shell/mainwindow/FloatingWindows.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectObjectToolbar, SevenAndSixBrowseObjectsAndItsSize) {
    const auto rows = FloatingToolbarRows(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<int>{4230, 4232, 4236, 4238, 4240, 4242, 4234}));
    EXPECT_EQ(rows[1], (std::vector<int>{4231, 4235, 4237, 4239, 4241, 4233}));
    EXPECT_EQ(FloatingToolbarKind(0).helpContext, 37900);
    EXPECT_EQ(std::u16string(FloatingToolbarKind(0).caption), u"Select object");
    const SIZE size = FloatingToolbarClientSize(0, 22, 2);
    // Each button takes 22 + 2 = 24 pixels, with a 2-pixel edge on both sides. The longer row of
    // seven sets the width, 172, and the two rows give a height of 52.
    EXPECT_EQ(size.cx, 2 + 2 + 7 * 24);
    EXPECT_EQ(size.cy, 2 * 24 + 2 + 2);
}

TEST(SelectObjectToolbar, BesideTheBrowseButtonAndAboveTheWorkAreaBottom) {
    const RECT work{0, 0, 1366, 740};
    const SIZE window{180, 80};
    POINT at = SelectObjectToolbarPosition(RECT{1340, 400, 1357, 417}, window, work, 20);
    // The toolbar's right edge lines up with the button's right edge, so x is 1177 and the window
    // extends to the left, within the work area.
    EXPECT_EQ(at.x, 1357 - 180);
    EXPECT_EQ(at.y, 400);
    at = SelectObjectToolbarPosition(RECT{1340, 700, 1357, 717}, window, work, 20);
    // From 700 the 80-pixel window would reach 780, past the bottom at 740. It is lifted to 635,
    // which leaves room for the 20 passed as the last argument and 5 pixels more.
    EXPECT_EQ(at.y, 740 - 80 - 20 - 5);
}

TEST(FullPreview, GrowsByAPixelAndMovesIntoTheWorkArea) {
    const RECT work{0, 0, 1000, 700};
    struct Row {
        RECT item, bounds;
    };
    // The item first grows by one pixel on each side and is then shifted without being resized. In
    // the second row {899, 649, 1101, 751} moves left by 101 and up by 51. When the result is
    // larger than the work area, the left and top edges win and the rest hangs over on the right
    // and below.
    const Row rows[] = {
        {{100, 100, 300, 200}, {99, 99, 301, 201}},          // inside
        {{900, 650, 1100, 750}, {798, 598, 1000, 700}},      // sticking out right and below
        {{-50, -20, 50, 30}, {0, 0, 102, 52}},               // left and above
        {{100, 100, 1300, 900}, {0, 0, 1202, 802}},          // larger than the work area
    };
    for (const Row& row : rows) {
        const RECT got = FullPreviewBounds(row.item, work);
        EXPECT_EQ(got.left, row.bounds.left);
        EXPECT_EQ(got.top, row.bounds.top);
        EXPECT_EQ(got.right, row.bounds.right);
        EXPECT_EQ(got.bottom, row.bounds.bottom);
    }
}

// An even difference between button and glyph lets the glyph sit with equal margins. 33 − 25 = 8
// is kept, while 32 − 25 and 39 − 30 are odd, so those buttons grow by one pixel.
TEST(FullPreview, TheButtonTakesTheParityOfItsGlyph) {
    // At 96, 120 and 144 dots per inch: 26/20, 33/25, 39/30.
    EXPECT_EQ(FullPreviewButtonSize(26, 20), 26);
    EXPECT_EQ(FullPreviewButtonSize(33, 25), 33);
    EXPECT_EQ(FullPreviewButtonSize(32, 25), 33);
    EXPECT_EQ(FullPreviewButtonSize(39, 30), 40);
}

}  // namespace

// The window itself, over a shown main form.
#include "../../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "framework/Utf8.h"

namespace {

class FloatingToolbarWindow : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        commands::ComputeButtonMetrics(false, 0);
        commands::CreateCommandManager();
        ShowMainForm();
    }
    // Reverses SetUp, so the form does not outlive the command manager it was shown with.
    void TearDown() override {
        CloseMainForm();
        commands::DestroyCommandManager();
    }
};

TEST_F(FloatingToolbarWindow, ShowsItsButtonsWithoutTheFocusAndHidesOnAClickElsewhere) {
    // The test owns the toolbar and deletes it at the end. SelectObjectToolbar must follow that
    // lifetime: it returns this object now and null after the delete.
    auto* toolbar = new TFloatingToolbar(main, 0);
    EXPECT_EQ(SelectObjectToolbar(), toolbar);
    int hidden = 0;
    toolbar->OnHidden = [&] { ++hidden; };
    // Taken before ShowAt, so the comparison below shows that appearing does not move the keyboard
    // focus.
    HWND focus = GetFocus();
    toolbar->ShowAt(POINT{200, 150});
    gui.RunUntilIdle();
    ASSERT_TRUE(IsWindowVisible(toolbar->Handle()));
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(WideToUtf8(toolbar->Caption), "Select object");
    ASSERT_EQ(toolbar->Bars().size(), 2u);
    for (int id : {4230, 4232, 4236, 4238, 4240, 4242, 4234})
        EXPECT_NE(toolbar->Bars()[0]->FindCommandControl(id), nullptr) << id;
    for (int id : {4231, 4235, 4237, 4239, 4241, 4233})
        EXPECT_NE(toolbar->Bars()[1]->FindCommandControl(id), nullptr) << id;
    RECT frame{};
    GetWindowRect(toolbar->Handle(), &frame);
    EXPECT_EQ(frame.left, 200);
    EXPECT_EQ(frame.top, 150);

    // A click on the toolbar keeps it; a click on the main window hides it.
    toolbar->MouseDownOn(toolbar->Bars()[0]->Handle());
    EXPECT_TRUE(IsWindowVisible(toolbar->Handle()));
    // The message is built by hand and passed straight in, without going through the queue. A
    // mouse move over the main window comes first, to show that it takes a button press, not just
    // a message for another window, to hide the toolbar.
    MSG click{};
    click.hwnd = main->Handle();
    click.message = WM_MOUSEMOVE;
    FloatingWindowsMessage(click);
    EXPECT_TRUE(IsWindowVisible(toolbar->Handle()));
    click.message = WM_LBUTTONDOWN;
    FloatingWindowsMessage(click);
    EXPECT_FALSE(IsWindowVisible(toolbar->Handle()));
    // At least one notification is required; the exact number of OnHidden calls is left open.
    EXPECT_GE(hidden, 1);
    delete toolbar;
    EXPECT_EQ(SelectObjectToolbar(), nullptr);
}

}  // namespace

namespace {

// A gallery over the main form's client area whose items are 100 × 60 pixels in a row.
struct FakeGallery : THoverPreviewProvider {
    HWND control = nullptr;
    int painted = 0;
    HWND Control() const override { return control; }
    bool Offer(POINT screen, POINT& button, RECT& item) override {
        POINT client = screen;
        ScreenToClient(control, &client);
        // The bounds are half-open, so x = 300 and y = 60 are already outside and there are three
        // items. Negative x has to be rejected here, because the integer division below rounds
        // toward zero and would put −50 into the first item.
        if (client.y < 0 || client.y >= 60 || client.x < 0 || client.x >= 300)
            return false;
        // Rounds down to the left edge of the item: x = 150 gives 100, which puts the button at
        // client x = 170.
        const int left = client.x / 100 * 100;
        POINT corner{left, 0};
        ClientToScreen(control, &corner);
        item = RECT{corner.x, corner.y, corner.x + 100, corner.y + 60};
        button = POINT{corner.x + 70, corner.y + 2};
        return true;
    }
    void PaintPreview(HDC, const RECT&) override { ++painted; }
};

class HoverPreview : public FloatingToolbarWindow {
protected:
    // The provider list was given a pointer to the gallery member, and the gallery uses the form's
    // handle. So the provider is removed first, then the preview windows go, and the form is
    // closed last.
    void TearDown() override {
        RemoveHoverPreviewProvider(&gallery);
        DestroyHoverPreviewWindows();
        FloatingToolbarWindow::TearDown();
    }
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(main->Handle(), &p);
        return p;
    }
    FakeGallery gallery;
};

TEST_F(HoverPreview, TheButtonFollowsTheItemsAndOpensTheFullPreview) {
    gallery.control = main->Handle();
    AddHoverPreviewProvider(&gallery);
    // x = 150 falls into the second item, which spans 100 to 199.
    HoverPreviewIdle(Screen(150, 30));
    TFullListPreviewButtonForm* button = FullPreviewButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(IsWindowVisible(button->Handle()));
    RECT frame{};
    GetWindowRect(button->Handle(), &frame);
    EXPECT_EQ(frame.left, Screen(170, 2).x);
    EXPECT_EQ(frame.right - frame.left, frame.bottom - frame.top);
    EXPECT_EQ((frame.right - frame.left) % 2, 0);

    // From the item onto the button: it stays. Off the items: it hides.
    HoverPreviewIdle(POINT{frame.left + 3, frame.top + 3});
    EXPECT_TRUE(IsWindowVisible(button->Handle()));
    // y = 200 is below the 60-pixel row, so Offer returns false and there is no item to show a
    // button for.
    HoverPreviewIdle(Screen(150, 200));
    EXPECT_FALSE(IsWindowVisible(button->Handle()));

    // Moves to the third item, 200 to 299, so the preview opened next must lie over that one.
    HoverPreviewIdle(Screen(250, 30));
    button->OpenPreview();
    gui.RunUntilIdle();
    TFullListPreviewForm* preview = FullPreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(IsWindowVisible(button->Handle()));
    GetWindowRect(preview->Handle(), &frame);
    const POINT corner = Screen(200, 0);
    // The 100-pixel item grows by one pixel on each side: the corner moves by −1 and the width
    // becomes 102.
    EXPECT_EQ(frame.left, corner.x - 1);
    EXPECT_EQ(frame.top, corner.y - 1);
    EXPECT_EQ(frame.right - frame.left, 102);
    EXPECT_TRUE(IsWindowVisible(preview->Handle()));
    EXPECT_GT(gallery.painted, 0);
    // No button while the preview is open; losing the activation releases the preview.
    HoverPreviewIdle(Screen(50, 30));
    EXPECT_FALSE(IsWindowVisible(button->Handle()));
    // SendMessageW returns after the window has handled the message, so the released preview can
    // be checked at once.
    SendMessageW(preview->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(FullPreviewWindow(), nullptr);
    gui.RunUntilIdle();
}

}  // namespace
