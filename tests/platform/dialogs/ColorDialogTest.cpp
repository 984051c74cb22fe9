// The colour dialog: a clicked basic colour comes back, "Add to Custom Colors" writes the
// caller's slots, the edits follow the colour both ways, the field and the luminance bar pick,
// and Cancel leaves everything as it was.
#include <vector>

#include "DialogTesting.h"
#include "platform/CommDlg.h"
#include "platform/SysColors.h"
#include "platform/testing/DialogAnswers.h"

namespace dialog_tests {
namespace {

using testing_support::GuiHarness;

// Checks ChooseColorA by driving its real dialog with injected input. A test queues its steps
// through gui.ScriptModal and then makes the call, which blocks while the dialog's loop works
// through the steps; the assertions run once it has returned. The helpers look controls up in the
// active window, so they work only inside a step. Input injected in one step shows in the edits by
// the next. The fixture refills the record and the custom slots for each test, and the last test
// needs no window because its answers are supplied in advance.
LPARAM g_hookData = 0;
UINT_PTR HookProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
    // At WM_INITDIALOG lParam is the caller's record, so its custom data can be read back here.
    // The 0 returned below leaves messages to the dialog.
    if (msg == WM_INITDIALOG)
        g_hookData = reinterpret_cast<CHOOSECOLORA*>(lParam)->lCustData;
    return 0;
}

class ColorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // White marks a slot as untouched, which is how the tests see which slots were written.
        std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
        cc.rgbResult = RGB(0, 0, 255);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    }
    static HWND Item(int id) { return GetDlgItem(GetActiveWindow(), id); }
    // A click on a swatch of the basic (6 rows) or custom (2 rows) grid.
    static void ClickSwatch(int id, int row, int column) {
        HWND grid = Item(id);
        RECT r;
        GetClientRect(grid, &r);
        int rows = id == kColorDlgBasic ? 6 : 2;
        // Swatches lie eight to a row, so a centre is an odd number of sixteenths across. Row 4,
        // column 0 of the basic grid gives x = 1/16 of the width and y = 9/12 of the height.
        dialog_tests::ClickAt(grid, {(2 * column + 1) * r.right / 16, (2 * row + 1) * r.bottom / (2 * rows)});
    }
    static void ClickAt(int id, POINT client) { dialog_tests::ClickAt(Item(id), client); }
    static std::vector<int> Edits() {
        std::vector<int> out;
        // The tests index the result in this order: 0 to 2 are hue, saturation and luminance, 3 to
        // 5 red, green and blue.
        for (int id : {kColorDlgHue, kColorDlgSat, kColorDlgLum, kColorDlgRed, kColorDlgGreen, kColorDlgBlue})
            out.push_back(static_cast<int>(GetDlgItemInt(GetActiveWindow(), id, nullptr, FALSE)));
        return out;
    }

    GuiHarness gui;
    COLORREF custom[16];
    CHOOSECOLORA cc;
};

TEST_F(ColorDialogTest, AClickedColourComesBackAndAddWritesTheCustomSlots) {
    std::vector<int> initial, dark;
    gui.ScriptModal({
        [&] {
            initial = Edits();
            ClickSwatch(kColorDlgBasic, 4, 0);  // the dark red
        },
        [&] {
            dark = Edits();
            ClickControl(Item(kColorDlgAdd));
        },
        [&] { ClickSwatch(kColorDlgBasic, 1, 3), ClickControl(Item(kColorDlgAdd)); },  // green, into slot 1
        [&] { ClickSwatch(kColorDlgBasic, 4, 0), Tap(VK_RETURN); },
    });
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(128, 0, 0));
    EXPECT_EQ(custom[0], RGB(128, 0, 0));
    EXPECT_EQ(custom[1], RGB(0, 255, 0));
    EXPECT_EQ(custom[2], RGB(255, 255, 255));
    // All three scales run to 240 here: blue lies two thirds round the hue circle, at 160, and a
    // pure colour has the middle luminance, 120.
    EXPECT_EQ(initial, (std::vector<int>{160, 240, 120, 0, 0, 255}));
    // Red 128 is half of 255, so the luminance halves too, from 120 to 60.
    EXPECT_EQ(dark, (std::vector<int>{0, 240, 60, 128, 0, 0}));
}

TEST_F(ColorDialogTest, EditsFieldAndLuminanceBarSetTheColour) {
    std::vector<int> afterRed, afterLum;
    COLORREF fromField = 0;
    gui.ScriptModal({
        [&] {
            // With TRUE as lParam, wParam is the window to focus. Going through the dialog selects
            // the edit's text, so the typed digits replace the old value.
            SendMessageW(GetActiveWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kColorDlgGreen)), TRUE);
            TypeKeys(u"128");  // the whole text was selected: blue 255 with green 128
        },
        [&] {
            afterRed = Edits();
            ClickAt(kColorDlgLuminance, {2, 0});  // the top of the bar: white
        },
        [&] {
            afterLum = Edits();
            ClickAt(kColorDlgField, {0, 0});  // hue 0, full saturation, at luminance 240 still white
            RECT r;
            GetClientRect(Item(kColorDlgLuminance), &r);
            // Half way down the bar is about luminance 120, where hue 0 at full saturation is pure
            // red.
            ClickAt(kColorDlgLuminance, {2, r.bottom / 2});
        },
        [&] { Tap(VK_RETURN); },
    });
    ASSERT_TRUE(ChooseColorA(&cc));
    fromField = cc.rgbResult;
    EXPECT_EQ(afterRed[3], 0);
    EXPECT_EQ(afterRed[4], 128);
    EXPECT_EQ(afterRed[5], 255);
    EXPECT_EQ(afterLum[2], 240);
    EXPECT_EQ((std::vector<int>{afterLum[3], afterLum[4], afterLum[5]}), (std::vector<int>{255, 255, 255}));
    // The tolerance of 5 allows for rounding between pixels and colour values.
    EXPECT_GE(GetRValue(fromField), 250);  // a full red at the middle luminance
    EXPECT_LE(GetGValue(fromField), 5);
    EXPECT_LE(GetBValue(fromField), 5);
}

TEST_F(ColorDialogTest, CancelKeepsTheRecordAndTheHookSeesTheDialog) {
    // CC_FULLOPEN is left out, so the custom half should start out of sight.
    cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    cc.lpfnHook = HookProc;
    cc.lCustData = 99;
    bool fieldHidden = false;
    gui.ScriptModal({
        [&] {
            RECT client;
            GetClientRect(GetActiveWindow(), &client);
            RECT field;
            GetWindowRect(Item(kColorDlgField), &field);
            // A RECT is mapped as its two corner points, from screen to client coordinates.
            MapWindowPoints(nullptr, GetActiveWindow(), reinterpret_cast<POINT*>(&field), 2);
            fieldHidden = field.left >= client.right;  // not opened in full
            ClickSwatch(kColorDlgBasic, 0, 0);
        },
        [&] { Tap(VK_ESCAPE); },
    });
    EXPECT_FALSE(ChooseColorA(&cc));
    // Zero tells a cancel from a failure, since both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(0, 0, 255));
    EXPECT_EQ(custom[0], RGB(255, 255, 255));
    EXPECT_TRUE(fieldHidden);
    EXPECT_EQ(g_hookData, 99);
}

TEST_F(ColorDialogTest, ScriptedAnswersComeWithoutAWindow) {
    testing_support::ColorDialogAnswers answers({RGB(1, 2, 3), std::nullopt});
    EXPECT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_FALSE(ChooseColorA(&cc));
    // The empty second answer acts as a cancel and leaves the first colour in the record.
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_EQ(answers.CallCount(), 2);
}

}  // namespace
}  // namespace dialog_tests
