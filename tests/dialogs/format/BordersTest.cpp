// The borders dialog driven by script: clicks on the preview's sides, long presses, the preset
// buttons, the border clipboard, Border Spacing, and the width texts of the hints.
#include "dialogs/format/Borders.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "dialogs/options/EditColPal.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class BordersTest : public dialogs_test::DialogWorld {
protected:
    // The centre of a hit strip, the point least affected by how far the strip reaches around the
    // border.
    static POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

TEST_F(BordersTest, FormatBorderWidth) {
    // Widths are in twips, 20 to the point. Quarters of a point are written as fractions, so 25
    // gives 1 1/4, and other widths as decimals: 7 / 20 = 0.35.
    const std::pair<int, const char*> cases[] = {{5, "1/4"}, {10, "1/2"}, {15, "3/4"}, {20, "1"}, {25, "1 1/4"}, {7, "0.35"}, {60, "3"}};
    for (const auto& [twips, text] : cases)
        EXPECT_EQ(dialogs::FormatBorderWidth(twips), text) << twips;
}

TEST_F(BordersTest, ClickingSidesAndPresets) {
    std::uint16_t set = 0;
    std::uint32_t shading = 0xFF000000u;
    DialogDriver driver;
    driver.OnModal("Paragraph Borders & Shading", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TBorderForm*>(f.Form());
        // Row 1 of the width list is half a point, the 10 twips that the clicked side gets below.
        EXPECT_EQ(f.Selection("BorderWidthCmbBx"), 1) << "half a point";
        EXPECT_EQ(form.BorderColorCmbBx->Value(), 0xFF000000u);
        // Ties a point in the preview to a side number: 0 is left, 1 top, 2 right, 3 bottom and 4
        // between.
        ASSERT_EQ(form.SideAt(Middle(form.HitRects[1])), 1);
        form.ClickSide(1, false);
        EXPECT_EQ(form.Working.top.style, model::kBorderSingle);
        EXPECT_EQ(form.Working.top.width, 10);
        form.ClickSide(1, false);
        EXPECT_EQ(form.Working.top.style, model::kBorderNone) << "a second click removes it";
        // Sets the outer sides first, so that the next preset has something to clear: it must
        // remove them as well as set the border between.
        form.SetSides(0, 15, false);  // "Set outside borders"
        form.PresetBtns[1]->Click();  // "Set inside borders"
        EXPECT_EQ(form.Working.left.style, model::kBorderNone);
        EXPECT_EQ(form.Working.bottom.style, model::kBorderNone);
        EXPECT_EQ(form.Working.between.style, model::kBorderSingle);
        // Left was just cleared and between is set, and both are expected in the result, so this
        // preset must add the outer sides without losing the inner one.
        form.PresetBtns[3]->Click();
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowBordersDialog(set, shading, false));
    // The dialog returns a 16-bit number for the set; GetBorderSet gives the sides behind it.
    const model::BorderSet result = model::GetBorderSet(set);
    EXPECT_EQ(result.left.style, model::kBorderSingle);
    EXPECT_EQ(result.between.style, model::kBorderSingle);
}

TEST_F(BordersTest, MixedBordersLongPressClipboardAndSpacing) {
    // Starts from mixed borders, where one click on a single side has to settle all five.
    std::uint16_t set = 0x8000;
    std::uint32_t shading = 0x80000000u;
    DialogDriver driver;
    driver.OnModal("Paragraph Borders & Shading", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TBorderForm*>(f.Form());
        form.ClickSide(0, false);
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(form.Side(s).style, model::kBorderSingle) << "a click on mixed borders sets all five";
        // Written straight into the side, so it differs from the width and colour chosen in the
        // lists and a long press has something new to pick up.
        form.Side(2).width = 60;
        form.Side(2).color = 0x0000FF;
        // The second argument marks a long press: it copies the side's width and colour into the
        // lists, where a short click would change the side.
        form.ClickSide(2, true);
        EXPECT_EQ(f.Selection("BorderWidthCmbBx"), 6) << "3 pt picked by the long press";
        // A COLORREF keeps red in its lowest byte, so 0x0000FF is the red named in the tip below.
        EXPECT_EQ(form.BorderColorCmbBx->Value(), 0x0000FFu);
        EXPECT_EQ(form.Side(2).width, 60) << "nothing else changes";
        // The hot side's tip: asked again every 50 ms, its identity the side.
        const auto tip = [&](int side) {
            form.HotSide = side;
            THintInfo info;
            // The address of info travels in the LPARAM, and the form fills it in before Deliver
            // returns.
            form.PaintBox->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
            EXPECT_EQ(info.AskAgainAfter, 50);
            return std::make_pair(info.Text, info.Data);
        };
        // 255 stands for no side under the mouse, for which the tip text has to be empty.
        const auto right = tip(2), top = tip(1), outside = tip(255);
        EXPECT_EQ(right.first, "Width: 3 pt\rColor: Red");
        EXPECT_EQ(top.first, "Width: 1/2 pt\rColor: Auto");
        // The identity must change with the side, so the tip is replaced when the mouse moves to
        // another border and left standing while it stays on one.
        EXPECT_NE(right.second, top.second);
        EXPECT_EQ(tip(2).second, right.second) << "the same side keeps the tip as it is";
        EXPECT_EQ(outside.first, "");
        form.CopyAllItem->Click();
        // Puts a side under the mouse, so that Paste is disabled because of what was copied and
        // not for want of a target.
        form.HotSide = 1;
        form.MenuPopup();
        EXPECT_FALSE(form.PasteItem->Enabled()) << "after Copy All Borders only Paste All Borders";
        EXPECT_TRUE(form.PasteAllItem->Enabled());
        // Scripted from inside the running script, just before the click that opens the nested
        // dialog.
        driver.OnModal("Border Spacing", [](FormDriver& s) {
            s.SetText("TEdt", u"6");
            s.PressOk();
        });
        f.Click("SpaceBtn");
        // 6 points are 6 * 20 = 120 twips.
        EXPECT_EQ(form.Working.top.spacing, 120);
        EXPECT_EQ(form.Working.between.spacing, 120) << "between follows the top distance";
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowBordersDialog(set, shading, true));
    // The result is a definite set now and no longer the mixed one passed in.
    EXPECT_NE(set, 0x8000);
}

// The preview is a two-row table laid out in a document of its own: the rows exactly half the
// height between the 25-pixel margins, the sides drawn as the cells' borders (a mixed side as
// none), the shading in the cells, and the hit strips on the laid-out cells' edges. The borders'
// widths do not push the second row off the page.
TEST_F(BordersTest, ThePreviewLaysOutATwoRowTableWithTheChosenSides) {
    // Zeroes the whole border first, so fields not named here, such as the spacing, are 0.
    auto border = [](std::int32_t width, std::int32_t style, COLORREF color) {
        model::Border b{};
        b.width = width;
        b.style = style;
        b.color = color;
        return b;
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 128, 0), yellow = RGB(255, 255, 0);
    model::BorderSet sides{};
    sides.top = border(60, model::kBorderSingle, red);
    sides.between = border(30, model::kBorderSingle, blue);
    // The top bit of the style marks a side as mixed. The cast is needed because 0x80000000 does
    // not fit a signed 32-bit literal.
    sides.left = border(10, static_cast<std::int32_t>(0x80000000u), 0);  // mixed
    // Width, colour and style differ from side to side, so a border drawn in the wrong place shows
    // up in the pixel counts.
    sides.right = border(0, model::kBorderNone, 0);
    sides.bottom = border(30, model::kBorderSingle, green);
    std::unique_ptr<model::TDoc> sample = dialogs::BuildBorderPreviewDocument(sides, yellow, 200, 150);
    ASSERT_NE(sample, nullptr);
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(200, 150);
    RECT hits[5]{};
    ASSERT_TRUE(dialogs::PaintBorderPreviewPicture(*sample, picture, hits));
    // The strip begins 5 pixels above the border, to make it easier to hit, so the table's edge is
    // at top + 5.
    EXPECT_EQ(hits[1].top + 5, 25) << "the table starts at the top margin";
    // 150 pixels less two margins of 25 leave 100, or 50 for each row, so the table ends at 125.
    EXPECT_EQ(hits[3].bottom - 5, 125) << "two rows of exactly 50 pixels";
    // One is taken off because the bottom of a RECT is exclusive. The middle is 25 + 50 = 75,
    // where the rows meet.
    EXPECT_EQ((hits[4].top + hits[4].bottom - 1) / 2, 75);
    TCanvas& canvas = *picture.GetCanvas();
    // Clips the strip to the picture first, since strips reach beyond the borders, and masks off
    // the top byte so that just the colour is compared.
    const auto count = [&](const RECT& r, COLORREF colour) {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, 150); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, 200); ++x)
                n += (canvas.GetPixel(x, y) & 0xFFFFFF) == colour;
        return n;
    };
    const RECT topStrip = hits[1], betweenStrip = hits[4], bottomStrip = hits[3], leftStrip = hits[0];
    const int width = topStrip.right - topStrip.left;
    // At least three full rows of red are asked for; the thinner borders below need just half a
    // row, enough to show that they are there.
    EXPECT_GE(count(topStrip, red), 3 * width) << "a 3 pt red top side";
    EXPECT_GE(count(betweenStrip, blue), width / 2) << "a blue border between the rows";
    EXPECT_GE(count(bottomStrip, green), width / 2) << "the bottom side below the second row";
    // Counts cannot be negative, so a sum of 0 means that each of the three is 0 and no border has
    // strayed into another's strip.
    EXPECT_EQ(count(betweenStrip, red) + count(bottomStrip, red) + count(bottomStrip, blue), 0);
    // The mixed side has colour 0, which is black, so any black pixel in its strip would mean it
    // was drawn.
    EXPECT_EQ(count(leftStrip, RGB(0, 0, 0)), 0) << "no border for the mixed left side";
    // Right of the centre and halfway down the second row, which runs from 75 to 125, so the point
    // lies clear of the borders.
    const POINT inside{(topStrip.left + topStrip.right) * 3 / 4, 100};
    EXPECT_EQ(canvas.GetPixel(inside.x, inside.y) & 0xFFFFFF, yellow) << "the cells are shaded";
    EXPECT_NE(canvas.GetPixel(5, 5) & 0xFFFFFF, yellow) << "the margins are not";

    // Too small a picture holds no table.
    EXPECT_EQ(dialogs::BuildBorderPreviewDocument(sides, yellow, 40, 40), nullptr);
}

}  // namespace
