// The Drop Cap dialog driven by script: None disables the other controls, mixed values stay
// mixed through OK, an invalid distance blocks OK, and the settings record's bytes.
#include "dialogs/format/DropCap.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/Pixels.h"

namespace {

using dialogs::DropCapRecord;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class DropCapTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        // Points make the typed distances easy to follow: one point is 20 twips, so "12 pt" must
        // come back as 240.
        SetMeasurementUnit(UNIT_POINT);
    }
    void TearDown() override {
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    int unit = 0;
};

TEST(DropCapRecordBytes, TheRecordReadsAndWritesItsEightBytes) {
    // The distance is stored low byte first: 0x2C, 0x01 is 0x012C, or 300. The last four bytes are
    // given distinct values so that a lost or swapped one would show.
    const std::array<std::uint8_t, 8> bytes{2, 4, 0x2C, 0x01, 9, 8, 7, 6};
    const DropCapRecord record = DropCapRecord::FromBytes(bytes);
    EXPECT_EQ(record.position, 2);
    EXPECT_EQ(record.lines, 4);
    EXPECT_EQ(record.distance, 300);
    EXPECT_EQ(record.ToBytes(), bytes) << "the last four bytes pass through";
    // The bytes 0x00, 0x80 read as 0x8000, the mark for a mixed distance. The four bytes left out
    // of the initializer are zero.
    EXPECT_EQ(DropCapRecord::FromBytes({0x80, 0x80, 0x00, 0x80}).distance, DropCapRecord::kMixedDistance);
}

TEST_F(DropCapTest, NoneDisablesTheOtherControlsAndMixedValuesStayMixed) {
    DialogDriver driver;
    driver.OnModal("TDropCapForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TDropCapForm*>(f.Form());
        EXPECT_EQ(f.ReadText("LineEdt"), u"") << "3 and 4 lines: mixed";
        EXPECT_TRUE(f.IsEnabled("LineEdt"));
        // The change handler is called directly with the position box as its sender, which stands
        // for a click on it. Box 0 is None.
        form.ControlChange(form.PosBoxes[0]);
        EXPECT_FALSE(f.IsEnabled("LineEdt"));
        EXPECT_FALSE(f.IsEnabled("DistEdt"));
        EXPECT_FALSE(f.IsEnabled("FntBx"));
        // Picking a real position must enable the controls again, and its index is what the record
        // receives as the position.
        form.ControlChange(form.PosBoxes[2]);
        EXPECT_TRUE(f.IsEnabled("FntBx"));
        f.PressOk();
    });
    DropCapRecord record;
    // The record starts at position 1, so the 2 read back after OK can only come from the box
    // picked in the script.
    record.position = 1;
    record.lines = DropCapRecord::kMixedByte;
    record.distance = 0;
    std::u16string font;
    ASSERT_TRUE(dialogs::ShowDropCapDialog(record, font));
    EXPECT_EQ(record.position, 2);
    EXPECT_EQ(record.lines, DropCapRecord::kMixedByte) << "OK without touching the field keeps each paragraph's";
    EXPECT_EQ(record.distance, 0);
    EXPECT_TRUE(font.empty()) << "(current font)";
}

TEST_F(DropCapTest, AnInvalidDistanceBlocksOkAndAValidOneIsTaken) {
    DialogDriver driver;
    // The answer is queued before the dialog opens, because the refused OK shows its message while
    // the script is still running.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TDropCapForm", [&](FormDriver& f) {
        // 5000 points would be 100000 twips, more than the record's two distance bytes can hold.
        f.SetText("DistEdt", u"5000 pt");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        // The refused OK left the form open, so the same script goes on to correct the field and
        // press OK again.
        f.SetText("DistEdt", u"12 pt");
        f.SetText("LineEdt", u"5");
        f.PressOk();
    });
    DropCapRecord record;
    std::u16string font = u"No Such Font Anywhere";
    ASSERT_TRUE(dialogs::ShowDropCapDialog(record, font));
    EXPECT_EQ(record.distance, 240);
    EXPECT_EQ(record.lines, 5);
    // The count covers both OK presses. A single message means that the second one, made with a
    // font name that is not installed, asked nothing.
    EXPECT_EQ(driver.MessageDialogs().size(), 1u);
    // Cancel changes nothing.
    driver.OnModal("TDropCapForm", [&](FormDriver& f) {
        f.SetText("LineEdt", u"9");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowDropCapDialog(record, font));
    // The first run left 5 in the record, so a 9 here would mean that Cancel had written the field
    // back.
    EXPECT_EQ(record.lines, 5);
}

// The font list's preview beside the dropped list shows the paragraph's first letters in the
// highlighted font six times the usual 16 points, and nothing for "(current font)".
TEST_F(DropCapTest, TheFontPreviewShowsTheSampleSixTimesEnlarged) {
    DialogDriver driver;
    driver.OnModal("TDropCapForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TDropCapForm*>(f.Form());
        ASSERT_NE(form.FontHint, nullptr);
        ASSERT_GE(form.FntBx->Items.Count(), 2);
        // The order matters: the list is dropped and an item highlighted first, and the idle pass
        // then brings up the hint window for that item.
        form.FntBx->SetDroppedDown(true);
        form.FntBx->SetItemIndex(1);
        form.FontHint->IdlePass();
        ASSERT_TRUE(form.FontHint->HasWindow());
        EXPECT_TRUE(IsWindowVisible(form.FontHint->Handle()));
        RECT client{};
        GetClientRect(form.FontHint->Handle(), &client);
        // 16 points six times over are 96 points, which at 96 dots per inch makes 128 pixels.
        EXPECT_GE(client.bottom, 96 * 96 / 72) << "a 96-point line fits";
        // Paints the hint for one list item onto a bitmap of the window's size and counts the
        // pixels that are not pure white. Painting off screen keeps other windows out of the
        // count.
        auto ink = [&](int index) {
            testing_support::MemoryDc paper(client.right, client.bottom);
            form.PaintFontHint(form.FontHint.get(), paper.dc(), index);
            const testing_support::Image image = paper.Snapshot();
            return image.Width() * image.Height() - testing_support::CountPixels(image, RGB(255, 255, 255));
        };
        // Item 1 is the first real font in the list, while item 0 is "(current font)".
        EXPECT_GT(ink(1), 1000) << "a large letter";
        EXPECT_EQ(ink(0), 0) << "the paragraph's own font: nothing to show";
        form.FntBx->SetDroppedDown(false);
        f.PressCancel();
    });
    DropCapRecord record;
    std::u16string font;
    EXPECT_FALSE(dialogs::ShowDropCapDialog(record, font, u"H"));
}

}  // namespace
