// Text Cursor Options driven by script: white and black both giving the inverting cursor, the
// indicator box greying its size and colour without losing them, the preview's blinking, and
// Cancel leaving the caller's record alone; the record's round trip through the settings.
#include "dialogs/options/CaretOptions.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "dialogs/options/EditColPal.h"
#include "framework/controls/ComCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "platform/User.h"
#include "shell/settings/Options.h"

namespace {

using dialogs::TCaretOptForm;
using dialogs::TextCursorRecord;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class CaretOptionsTest : public dialogs_test::DialogWorld {
protected:
    static TCaretOptForm& Form(FormDriver& f) { return *dynamic_cast<TCaretOptForm*>(f.Form()); }
    static void PickColor(FormDriver& f, dialogs::TColorPalComboBox* box, std::uint32_t color) {
        box->SetValue(color);
        Form(f).ControlChange(box);
    }
};

TEST_F(CaretOptionsTest, WhiteAndBlackBothGiveTheInvertingCursorAndOtherColoursAreKept) {
    TextCursorRecord record;
    DialogDriver driver;
    driver.OnModal("TCaretOptForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("InsCXCmbBx"), u"Auto");
        EXPECT_EQ(f.ReadText("OvrCXCmbBx"), u"5");
        f.Choose("InsCXCmbBx", 3);
        f.Choose("OvrCXCmbBx", 0);
        PickColor(f, Form(f).InsColCmbBx, 0xFFFFFF);
        PickColor(f, Form(f).OvrColCmbBx, 0);
        PickColor(f, Form(f).IndColCmbBx, 0xFFFFFF);  // the indicator keeps what was chosen
        EXPECT_EQ(Form(f).InsColCmbBx->Value(), 0u) << "the combo shows what is stored";
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowCaretOptionsDialog(record));
    EXPECT_EQ(record.insertThickness, 3);
    EXPECT_EQ(record.overwriteThickness, 0);
    EXPECT_EQ(record.insertColor, 0u);
    EXPECT_EQ(record.overwriteColor, 0u);
    EXPECT_EQ(record.indicatorColor, 0xFFFFFFu);

    driver.OnModal("TCaretOptForm", [&](FormDriver& f) {
        PickColor(f, Form(f).InsColCmbBx, 0x00A000);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowCaretOptionsDialog(record));
    EXPECT_EQ(record.insertColor, 0x00A000u);
    // The bitmap of the cursor takes 0 as its own inverting colour, white.
    const model::TextCursorOptions shape = dialogs::TextCursorOptionsOf(record);
    EXPECT_EQ(shape.insertColor, 0x00A000u);
    EXPECT_EQ(shape.overwriteColor, 0xFFFFFFu);
}

TEST_F(CaretOptionsTest, TheIndicatorBoxGreysItsSizeAndColourAndKeepsThem) {
    TextCursorRecord record;
    record.flags = 1;
    record.indicatorSize = 4;
    record.indicatorColor = 0x0000FF;
    DialogDriver driver;
    driver.OnModal("TCaretOptForm", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsEnabled("IndTrackBar"));
        f.Spin("IndTrackBar", -2);  // the down key moves a track bar to higher positions
        EXPECT_EQ(Form(f).Record.indicatorSize, 6);
        f.SetChecked("IndChkBx", false);
        EXPECT_FALSE(f.IsEnabled("IndTrackBar"));
        EXPECT_FALSE(f.IsEnabled("IndColCmbBx"));
        EXPECT_EQ(Form(f).IndTrackBar->Position(), 6);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowCaretOptionsDialog(record));
    EXPECT_EQ(record.flags & 1, 0);
    EXPECT_EQ(record.indicatorSize, 6);
    EXPECT_EQ(record.indicatorColor, 0x0000FFu);
}

TEST_F(CaretOptionsTest, ThePreviewBlinksEveryHalfSecondWithoutASystemRateAndCancelKeepsTheRecord) {
    const UINT savedBlink = GetCaretBlinkTime();
    SetCaretBlinkTime(0);
    TOptions copy;
    copy.CaretFlags = {1, 2, 7, 3};
    copy.CaretCol = 0x112233;
    const TextCursorRecord before = dialogs::ReadTextCursorRecord(copy);
    DialogDriver driver;
    driver.OnModal("TCaretOptForm", [&](FormDriver& f) {
        const bool phase = Form(f).BlinkOn;
        gui.Advance(499);
        EXPECT_EQ(Form(f).BlinkOn, phase);
        gui.Advance(1);
        EXPECT_NE(Form(f).BlinkOn, phase);
        gui.Advance(500);
        EXPECT_EQ(Form(f).BlinkOn, phase);
        f.Choose("InsCXCmbBx", 12);
        f.SetChecked("IndChkBx", false);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowCaretOptionsDialog(copy));
    SetCaretBlinkTime(savedBlink);
    const TextCursorRecord record = dialogs::ReadTextCursorRecord(copy);
    EXPECT_EQ(record, before);
    EXPECT_EQ(record.insertThickness, 2);
    EXPECT_EQ(record.overwriteThickness, 7);
    EXPECT_EQ(record.indicatorSize, 3);
    EXPECT_EQ(record.insertColor, 0x112233u);
}

}  // namespace
