// The colour chooser: the palette's geometry with and without the custom slot, adding the
// custom colour to the grid, the combo box's mixed value, and Customize Colors.
#include "dialogs/options/EditColPal.h"

#include <gtest/gtest.h>

#include <memory>

#include "../DialogWorld.h"
#include "commands/HotKeys.h"
#include "framework/controls/Panels.h"
#include "framework/base/Utils.h"
#include "framework/testing/DialogDriver.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class EditColPalTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        palette = Options().ColPal;
        Options().ColPal.assign(1, 0xFF000000u);
        Options().ColPal.insert(Options().ColPal.end(), BuiltInPalette().begin(), BuiltInPalette().end());
    }
    void TearDown() override {
        Options().ColPal = palette;
        DialogWorld::TearDown();
    }
    static int Pressed(const dialogs::TColorPal& pal) {
        int n = 0;
        for (TSpeedButton* b : pal.ColorButtons)
            n += b->Down() ? 1 : 0;
        return n;
    }
    std::vector<std::uint32_t> palette;
};

TEST_F(EditColPalTest, TheDefaultPaletteRunsEightToARowByHue) {
    // Index, COLORREF (0x00BBGGRR): the first of each row, and the last.
    const std::pair<int, std::uint32_t> cases[] = {{0, 0x000000}, {8, 0x006400}, {16, 0x800000}, {24, 0x82004B},
                                                   {32, 0x8515C7}, {40, 0x00008B}, {48, 0x000080}, {56, 0x6BB7BD},
                                                   {64, 0xE1E4FF}, {71, 0xFFFFFF}};
    ASSERT_EQ(BuiltInPalette().size(), 72u);
    for (const auto& [index, color] : cases)
        EXPECT_EQ(BuiltInPalette()[static_cast<std::size_t>(index)], color) << index;
}

TEST_F(EditColPalTest, GeometryCustomSlotAndAdding) {
    ASSERT_EQ(ScaleForUi(21), 21) << "the sizes below are for the standard interface font";
    dialogs::TColorPal pal(nullptr);
    pal.Value = 0x123456;  // in no palette
    pal.Rebuild();
    EXPECT_EQ(pal.Width(), 182);
    EXPECT_EQ(pal.Height(), 288);
    ASSERT_EQ(pal.ColorButtons.size(), 73u) << "72 colours and the custom slot";
    EXPECT_TRUE(pal.CustomLbl->Visible);
    EXPECT_TRUE(pal.AddBtn->Visible);
    EXPECT_TRUE(pal.ColorButtons.back()->Down());
    pal.AddCustomColorClick();
    EXPECT_EQ(Options().ColPal.back(), 0x123456u);
    EXPECT_FALSE(pal.CustomSlotShown());
    EXPECT_EQ(pal.Height(), 25 + 10 * 21 + 25 + 14) << "the full last row gave way to a tenth";
    EXPECT_FALSE(pal.CustomLbl->Visible);
    // The mixed value: no slot, nothing pressed.
    pal.Value = dialogs::kMixedColorValue;
    pal.Rebuild();
    EXPECT_FALSE(pal.CustomSlotShown());
    EXPECT_EQ(Pressed(pal), 0);
    EXPECT_FALSE(pal.SpecialButton[0]->Down());
    // A pick through a button fires OnChange with its colour.
    std::uint32_t picked = 0;
    pal.OnChange = [&](dialogs::TColorPal* p) { picked = p->Value; };
    pal.ColorButtonClick(pal.ColorButtons[3]);
    EXPECT_EQ(picked, BuiltInPalette()[3]);
    EXPECT_EQ(Pressed(pal), 1);
}

TEST_F(EditColPalTest, CustomizeColorsDeletesRestoresAndCancels) {
    DialogDriver driver;
    driver.OnModal("Customize Colors", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TEditColPalFrm*>(f.Form());
        EXPECT_EQ(form.Colors.size(), 72u);
        EXPECT_FALSE(f.IsEnabled("UpBtn")) << "the first is selected";
        f.Choose("LstBx", 71);
        EXPECT_FALSE(f.IsEnabled("DownBtn"));
        f.Click("UpBtn");
        EXPECT_EQ(form.Colors[70], BuiltInPalette()[71]);
        EXPECT_EQ(f.Selection("LstBx"), 70);
        for (int i = 0; i < 72; ++i)
            f.Click("DelBtn");
        EXPECT_FALSE(f.IsEnabled("DelBtn"));
        EXPECT_FALSE(f.IsEnabled("EditBtn"));
        f.PressOk();
    });
    dialogs::EditCustomColors();
    EXPECT_EQ(Options().ColPal, std::vector<std::uint32_t>{0xFF000000u}) << "only the automatic entry stays";
    driver.OnModal("Customize Colors", [&](FormDriver& f) {
        f.Click("RestoreBtn");
        EXPECT_EQ(f.Selection("LstBx"), 0);
        f.PressCancel();
    });
    dialogs::EditCustomColors();
    EXPECT_EQ(Options().ColPal.size(), 1u) << "Cancel changes nothing";
}

}  // namespace

namespace {

TEST_F(EditColPalTest, AKeyBoundToAColourShowsInItsHint) {
    commands::CreateHotKeyManager();
    const std::uint32_t red = 0x0000FF;
    commands::TVarCommand_Param value;
    value.number = static_cast<std::int32_t>(red);
    const commands::HotKeyCode key = commands::MakeHotKey(commands::kCtrlBit | commands::kAltBit, 'R');
    commands::HotKeyManager().AddValueKey(commands::kFontColors, value, key);
    const std::string keyText = commands::THotKeyManager::KeyText(key);
    dialogs::TColorPal pal(nullptr);
    pal.Value = red;
    auto hintOfRed = [&] {
        for (TSpeedButton* button : pal.ColorButtons)
            if (pal.ButtonValue(button) == red)
                return button->Hint;
        return std::string();
    };
    pal.Rebuild();
    EXPECT_EQ(hintOfRed(), "Red") << "no command: the name alone";
    pal.CommandId = 705;
    pal.Rebuild();
    EXPECT_EQ(hintOfRed(), "Red (" + keyText + ")");
    pal.CommandId = 704;
    pal.Rebuild();
    EXPECT_EQ(hintOfRed(), "Red") << "the highlight list binds nothing";
    commands::DestroyHotKeyManager();
}


// Opening the drop-down leaves the dialog's caption drawn active; closing it after a colour
// dialog gives the focus back to the dialog, or without one to the main window.
TEST_F(EditColPalTest, TheDropDownKeepsTheDialogActiveAndGivesTheFocusBack) {
    auto* dialog = new dialogs_test::CaptionForm(nullptr);
    auto* box = dialog->AddDropDownBox<dialogs::TColorPalComboBox>(gui);
    box->OpenPalette();
    gui.RunUntilIdle();
    EXPECT_TRUE(box->DropDownForm->Visible);
    ASSERT_FALSE(dialog->frames.empty()) << "showing the drop-down takes the activation";
    for (WPARAM active : dialog->frames)
        EXPECT_EQ(active, 1u);
    EXPECT_FALSE(KeepCaptionActive);
    auto focusIn = [](HWND window) { return GetFocus() == window || IsChild(window, GetFocus()); };
    box->DropDownForm->Palette->OnRestoreFocus(box->DropDownForm->Palette);
    EXPECT_TRUE(focusIn(dialog->Handle()));
    box->DropDownForm->Hide();

    // A gallery of no dialog: no document window here, so the main window.
    dialogs::TColorPalForm gallery(nullptr);
    gallery.Palette->OnRestoreFocus(gallery.Palette);
    EXPECT_TRUE(focusIn(main->Handle()));
    delete dialog;
}

}  // namespace
