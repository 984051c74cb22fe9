// The chrome colour picker: the one background colour of the program's toolbars, menus,
// Document Bar, Control Board and status bar, chosen from a light or a dark set of presets or
// with red, green and blue sliders. TGUIColorPal is the panel, TGUIColorPalForm the borderless
// drop-down holding it and TGUIColorPalComboBox the combo box of forms that opens it. Every
// change is applied to the whole program once it has settled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "framework/controls/ComCtrls.h"
#include "framework/forms/Forms.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"

namespace dialogs {

inline constexpr std::array<std::uint32_t, 7> kLightChromePresets{0xFFFFFF, 0xFFD0D0, 0xD0FFD0, 0xA0FFFF,
                                                                   0xD0D0FF, 0xFFFFB0, 0xC0C0C0};
inline constexpr std::array<std::uint32_t, 7> kDarkChromePresets{0x505050, 0x483048, 0x304830, 0x202040,
                                                                  0x204020, 0x402020, 0x202020};

// The chrome colour of the toolbar layout in force, and setting it (the layout marked changed).
std::uint32_t CurrentChromeColor();
void SetChromeColor(std::uint32_t color);
// Paints a chrome swatch: filled with the colour as the chrome shows it, with a 4-pixel red frame
// when it is the current chrome colour, a 1-pixel red frame when hovered, else a thin grey one.
void PaintChromeSwatch(TCanvas& canvas, const RECT& rect, std::uint32_t color, bool hovered, bool current);

extern const TClass TColPaintBoxClass;
extern const TClass TGUIColorPalComboBoxClass;

// A swatch: its colour, and whether the mouse is over it.
class TColPaintBox : public TPaintBox {
public:
    using TPaintBox::TPaintBox;
    const TClass* ClassType() const override { return &TColPaintBoxClass; }
    std::uint32_t Color = 0;
    bool Hovered = false;

protected:
    void ControlProc(TMessage& message) override;
};

// The panel's radio buttons and sliders hand a lost focus and Esc to their drop-down.
class TGUIRadioButton : public TRadioButton {
public:
    using TRadioButton::TRadioButton;

protected:
    void ControlProc(TMessage& message) override;
};

class TGUITrackBar : public TTrackBar {
public:
    using TTrackBar::TTrackBar;
    int Component = 0;  // 0 red, 1 green, 2 blue

protected:
    void ControlProc(TMessage& message) override;
};

class TGUIColorPal : public TCustomControl {
public:
    explicit TGUIColorPal(TComponent* owner);
    ~TGUIColorPal() override;

    TGUIRadioButton *LightBtn = nullptr, *DarkBtn = nullptr;
    std::array<TGUITrackBar*, 3> Sliders{};
    std::array<TColPaintBox*, 14> Swatches{};
    TColPaintBox* PreviewSwatch = nullptr;
    std::uint32_t LightColor = 0xFFFFFF, DarkColor = 0;
    bool PendingApply = false;
    unsigned long long LastMove = 0;
    // Called after a change was applied to the program.
    std::function<void()> OnChange;

    void UpdateControls();
    void ControlChange(TObject* sender);
    // Applies a pending change once the sliders rested for 200 ms (the 10 ms timer's work).
    void TimerTick();
    void ApplyPending();

protected:
    void Paint(HDC dc) override;
    void ControlProc(TMessage& message) override;

private:
    void PaintSwatch(TColPaintBox* swatch);
    bool ready_ = false;
    bool timer_ = false;
};

class TGUIColorPalComboBox;

// The borderless drop-down: never activated by a click, hidden when the focus leaves it or on Esc.
class TGUIColorPalForm : public TForm {
public:
    explicit TGUIColorPalForm(TGUIColorPalComboBox* combo);
    TGUIColorPal* Palette = nullptr;
    TGUIColorPalComboBox* Combo = nullptr;
    // Hides and gives the focus back to the combo box.
    void Close();
    // Hides when the focus went to a window outside the drop-down.
    void FocusLeft(HWND to);

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
};

class TGUIColorPalComboBox : public TComboBox {
public:
    explicit TGUIColorPalComboBox(TComponent* owner);
    ~TGUIColorPalComboBox() override;
    const TClass* ClassType() const override { return &TGUIColorPalComboBoxClass; }

    TGUIColorPalForm* DropDownForm = nullptr;
    // Opens the drop-down below the combo box, or above it near the bottom of the work area.
    void OpenPalette();
    void DrawEditArea(HDC dc, const RECT& rect, bool focused);

protected:
    void DropDown() override;
    void Loaded() override;
    void ControlProc(TMessage& message) override;
};

// Registers the combo box for forms.
void RegisterGUIColorControls();

}  // namespace dialogs
