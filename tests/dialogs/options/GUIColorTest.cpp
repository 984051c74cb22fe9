// The chrome colour picker: Light and Dark with their remembered colours and slider ranges, a
// slider change applied only once it has rested, the drop-down applying a pending change when
// it closes and opening above a combo near the bottom of the screen, and the swatch frames.
#include "dialogs/options/GUIColor.h"

#include <gtest/gtest.h>

#include <vector>

#include "../DialogWorld.h"
#include "commands/CommandBar.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace {

using dialogs::TGUIColorPal;
using dialogs::TGUIColorPalComboBox;

class GUIColorTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        saved = dialogs::CurrentChromeColor();
        combo = new TGUIColorPalComboBox(main);
        combo->SetParent(main);
        combo->SetBounds(10, 10, 120, 22);
        gui.RunUntilIdle();
    }
    void TearDown() override {
        delete combo;
        dialogs::SetChromeColor(saved);
        commands::ApplyChromeChange();
        DialogWorld::TearDown();
    }
    TGUIColorPal& Palette() { return *combo->DropDownForm->Palette; }
    // Opens the drop-down and counts the changes it applies.
    TGUIColorPal& Open() {
        combo->OpenPalette();
        gui.RunUntilIdle();
        Palette().OnChange = [this]() { ++applied; };
        return Palette();
    }
    // A click on a radio button of the panel as the user makes it.
    static void Choose(TGUIColorPal& pal, TRadioButton* button) {
        button->SetChecked(true);
        pal.ControlChange(button);
    }

    std::uint32_t saved = 0;
    TGUIColorPalComboBox* combo = nullptr;
    int applied = 0;
};

TEST_F(GUIColorTest, LightAndDarkGiveTheirRememberedColoursAndSliderRanges) {
    dialogs::SetChromeColor(0xD0FFD0);
    TGUIColorPal& pal = Open();
    EXPECT_TRUE(pal.LightBtn->Checked());
    EXPECT_EQ(pal.Sliders[0]->Min(), -255);
    EXPECT_EQ(pal.Sliders[0]->Max(), -160);
    EXPECT_EQ(pal.Sliders[1]->Position(), -0xFF);
    Choose(pal, pal.DarkBtn);
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0u) << "black the first time";
    EXPECT_TRUE(pal.DarkBtn->Checked());
    EXPECT_EQ(pal.Sliders[2]->Min(), -80);
    EXPECT_EQ(pal.Sliders[2]->Max(), -32);
    pal.ControlChange(pal.Swatches[9]);
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0x304830u);
    Choose(pal, pal.LightBtn);
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0xD0FFD0u) << "the light colour it had";
    Choose(pal, pal.DarkBtn);
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0x304830u) << "the dark colour chosen last";
    gui.Advance(20);
    EXPECT_EQ(applied, 1) << "clicks apply at the next tick, once";
}

TEST_F(GUIColorTest, ASliderAppliesOnceAtRestAndClosingTheDropDownAppliesAtOnce) {
    dialogs::SetChromeColor(0xFFFFFF);
    TGUIColorPal& pal = Open();
    pal.Sliders[0]->SetPosition(-200);
    pal.ControlChange(pal.Sliders[0]);
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0xFFFFC8u) << "red is the low byte";
    gui.Advance(150);
    EXPECT_EQ(applied, 0);
    pal.Sliders[0]->SetPosition(-190);
    pal.ControlChange(pal.Sliders[0]);
    gui.Advance(150);
    EXPECT_EQ(applied, 0) << "still moving";
    gui.Advance(100);
    EXPECT_EQ(applied, 1);

    pal.Sliders[1]->SetPosition(-170);
    pal.ControlChange(pal.Sliders[1]);
    ASSERT_TRUE(combo->DropDownForm->Visible);
    combo->DropDownForm->Palette->LastMove = GetTickCount64();
    PostMessageW(combo->DropDownForm->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    gui.RunUntilIdle();
    EXPECT_FALSE(combo->DropDownForm->Visible);
    EXPECT_EQ(applied, 2) << "closed in the middle of a drag";
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0xFFAABEu) << "Esc undoes nothing";
}

TEST_F(GUIColorTest, TheDropDownOpensAboveAComboNearTheBottomOfTheScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(combo->ClientToScreenPoint(POINT{0, 0}), MONITOR_DEFAULTTONEAREST), &monitor));
    Open();
    const POINT top = combo->ClientToScreenPoint(POINT{0, 0});
    EXPECT_EQ(combo->DropDownForm->Top(), top.y + combo->Height()) << "below when there is room";
    combo->DropDownForm->Hide();
    const POINT low = combo->Parent()->ScreenToClientPoint(POINT{0, monitor.rcWork.bottom - 30});
    combo->SetBounds(10, low.y, 120, 22);
    gui.RunUntilIdle();
    Open();
    const POINT now = combo->ClientToScreenPoint(POINT{0, 0});
    EXPECT_EQ(combo->DropDownForm->Top() + combo->DropDownForm->Height(), now.y) << "above near the bottom";
}

TEST_F(GUIColorTest, TheCurrentSwatchHasTheThickRedFrameAndAHoveredOneAThinOne) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(24, 24);
    TCanvas& canvas = *bitmap.GetCanvas();
    const COLORREF darkShown = commands::GetEffectiveToolbarColor(0x202040);
    ASSERT_NE(darkShown, 0x202040u) << "a dark colour shows lighter";
    struct Case {
        std::uint32_t color;
        bool hovered, current;
        COLORREF edge, ring3, inside;  // pixels (0,0), (3,3) and (5,5)
    } const cases[] = {
        {0xD0FFD0, false, true, 0x0000FF, 0x0000FF, 0xD0FFD0},
        {0xD0FFD0, true, false, 0x0000FF, 0xD0FFD0, 0xD0FFD0},
        {0xD0FFD0, false, false, 0xA0A0A0, 0xD0FFD0, 0xD0FFD0},
        {0x202040, false, false, 0xF0F0F0, darkShown, darkShown},
    };
    for (const Case& c : cases) {
        dialogs::PaintChromeSwatch(canvas, RECT{0, 0, 24, 24}, c.color, c.hovered, c.current);
        EXPECT_EQ(canvas.GetPixel(0, 0), c.edge) << std::hex << c.color << c.hovered << c.current;
        EXPECT_EQ(canvas.GetPixel(3, 3), c.ring3) << std::hex << c.color << c.hovered << c.current;
        EXPECT_EQ(canvas.GetPixel(5, 5), c.inside) << std::hex << c.color << c.hovered << c.current;
    }
}

}  // namespace

namespace {

// The dialog under the drop-down keeps its active caption while the drop-down is open; once it
// closes, by Esc or by the focus going elsewhere, frames are drawn as they are again.
TEST_F(GUIColorTest, TheDialogUnderTheDropDownKeepsItsActiveCaption) {
    auto* dialog = new dialogs_test::CaptionForm(nullptr);
    auto* box = dialog->AddDropDownBox<TGUIColorPalComboBox>(gui);
    for (const bool byEscape : {true, false}) {
        box->OpenPalette();
        gui.RunUntilIdle();
        ASSERT_EQ(GetActiveWindow(), box->DropDownForm->Handle());
        ASSERT_FALSE(dialog->frames.empty());
        for (WPARAM active : dialog->frames)
            EXPECT_EQ(active, 1u);
        EXPECT_TRUE(KeepCaptionActive) << "while open";
        if (byEscape)
            SendMessageW(box->DropDownForm->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        else
            box->DropDownForm->FocusLeft(dialog->Handle());
        gui.RunUntilIdle();
        EXPECT_FALSE(box->DropDownForm->Visible);
        EXPECT_FALSE(KeepCaptionActive) << (byEscape ? "closed by Esc" : "closed by the focus leaving");
        dialog->frames.clear();
    }
    delete dialog;
}

}  // namespace
