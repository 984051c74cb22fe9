// Screen colour schemes of the document window, the palettes of ready brushes built from them,
// and the interface's colour names. Colours are COLORREF (red in the low byte); 0xFF000000 is
// automatic. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/ColorSchemes.h"
#include "platform/Types.h"

namespace model {

inline constexpr int kSchemeColorCount = kColorElementCount;

// Element indexes with a meaning of their own.
enum ColorElement : int {
    ceAutoText = 0,
    ceSelection = 1,
    cePageBackground = 3,
    ceInterpageSpace = 5,
    cePageBorder = 6,
    ceRulerBackground = 7,
    ceRulerNewTab = 13,
    cePageMargin = 14,
};

class TColorScheme {
public:
    TColorScheme() { colors.fill(-1); }

    // The element's colour: a set colour as stored, an unset one its default; an unset page
    // margin reads as the page background.
    COLORREF GetColor(int index) const;
    void Assign(const TColorScheme& other);
    // Text form: 8 upper-case hex digits per colour, trailing unset colours left out.
    void SetFromHex(std::string_view text);

    std::u16string name;
    std::array<std::int32_t, kSchemeColorCount> colors;  // -1 unset
};

std::string ColorSchemeToHex(const TColorScheme& scheme);

class TPaletteColor {
public:
    TPaletteColor() = default;
    ~TPaletteColor();
    TPaletteColor(const TPaletteColor&) = delete;
    TPaletteColor& operator=(const TPaletteColor&) = delete;

    COLORREF Color() const { return color_; }
    // Deletes the brush of the previous colour; the next GetBrush makes a new one.
    void SetColor(COLORREF color);
    // Owned by the palette colour: callers select it but never delete it.
    HBRUSH GetBrush();

private:
    HBRUSH brush_ = nullptr;
    COLORREF color_ = 0;
};

class TColorPalette {
public:
    void SetFromScheme(const TColorScheme& scheme);
    TPaletteColor& operator[](int index) { return colors_[static_cast<std::size_t>(index)]; }
    COLORREF Color(int index) const { return colors_[static_cast<std::size_t>(index)].Color(); }

private:
    std::array<TPaletteColor, kSchemeColorCount> colors_;
};

// The visibility adjustment of a colour against a background lives with the interface's colour
// helpers; start-up wires it in. Unwired, colours pass unchanged.
using ColorAdjuster = COLORREF (*)(COLORREF color, COLORREF background);
// Redraws every open document window after a scheme change; wired by start-up.
using RefreshWindowsHook = void (*)();

class TColorManager {
public:
    TColorManager();
    ~TColorManager();
    TColorManager(const TColorManager&) = delete;
    TColorManager& operator=(const TColorManager&) = delete;

    static bool SchemesEqual(const TColorScheme& a, const TColorScheme& b);

    TColorPalette& GetDefaultPalette();
    TColorPalette& UserPalette() { return *userPalette_; }
    TColorPalette& ActivePalette() { return *activePalette_; }
    // Rebuilds the palettes from the current scheme and refreshes the windows.
    void ApplyScheme(const TColorScheme& current);
    void UseUserPalette() { activePalette_ = userPalette_.get(); }
    // Printing and previews paint with the fixed default palette.
    void UseDefaultPalette() { activePalette_ = &GetDefaultPalette(); }

    COLORREF AdjustToBackground(COLORREF color);
    // An automatic background stands for the active palette's page background.
    COLORREF AdjustToBackground(COLORREF color, COLORREF background);

    // The colour of grid lines on the screen (table gridlines, the lines between gallery items):
    // a middle grey adjusted to the active palette's page background.
    COLORREF GridColor() { return AdjustToBackground(kGridlineGrey); }
    static constexpr COLORREF kGridlineGrey = 0x808080;

    static std::string GetColorName(COLORREF color);

    void SetColorAdjuster(ColorAdjuster adjuster) { adjuster_ = adjuster; }
    void SetRefreshHook(RefreshWindowsHook hook) { refresh_ = hook; }

private:
    std::unique_ptr<TColorPalette> defaultPalette_;
    std::unique_ptr<TColorPalette> userPalette_;
    TColorPalette* activePalette_;
    ColorAdjuster adjuster_ = nullptr;
    RefreshWindowsHook refresh_ = nullptr;
};

// The program's colour manager, made on first use.
TColorManager& ColorManager();

}  // namespace model
