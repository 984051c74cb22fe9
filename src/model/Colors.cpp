#include "model/Colors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Gdi.h"
#include "platform/SysColors.h"
#include "platform/core/Ascii.h"

namespace model {

namespace {

// High byte non-zero: a fixed colour in the low 24 bits; high byte 0: a system colour index.
constexpr DWORD kFixed = 0x01000000u;
constexpr std::array<DWORD, kSchemeColorCount> kElementDefaults = {
    COLOR_WINDOWTEXT,     kFixed | 0xF7DFC8u,   COLOR_WINDOWTEXT,     COLOR_WINDOW,
    kFixed | 0xB0B0B0u,   kFixed | 0xF8F8F8u,   kFixed | 0xA0A0A0u,   kFixed | 0xF0F0F0u,
    kFixed | 0xC0C0C0u,   COLOR_WINDOW,         COLOR_WINDOWTEXT,     COLOR_WINDOWTEXT,
    kFixed | 0xA0A0A0u,   kFixed | 0x0000FFu,   COLOR_WINDOW,
};

constexpr std::int32_t kUnset = -1;
constexpr std::array<std::int32_t, kSchemeColorCount> kDefaultPaletteColors = {
    0,      static_cast<std::int32_t>(0xFFF1CDA8u), 0,      0xFFFFFF, 0xB0B0B0,
    0x808080, 0,      kUnset, kUnset, kUnset,
    kUnset, kUnset, kUnset, kUnset, 0,
};

COLORREF ElementDefault(int index) {
    const DWORD entry = kElementDefaults[static_cast<std::size_t>(index)];
    if ((entry & 0xFF000000u) != 0) return entry & 0x00FFFFFFu;
    return GetSysColor(static_cast<int>(entry));
}

}  // namespace

COLORREF TColorScheme::GetColor(int index) const {
    if (index < 0 || index >= kSchemeColorCount) return 0;
    if (index == cePageMargin && colors[cePageMargin] == kUnset) index = cePageBackground;
    const std::int32_t stored = colors[static_cast<std::size_t>(index)];
    if (stored != kUnset) return static_cast<COLORREF>(stored);
    return ElementDefault(index);
}

void TColorScheme::Assign(const TColorScheme& other) {
    name = other.name;
    colors = other.colors;
}

void TColorScheme::SetFromHex(std::string_view text) {
    colors.fill(kUnset);
    const int last = std::min(static_cast<int>(text.size() / 8) - 1, kSchemeColorCount - 1);
    for (int i = last; i >= 0; --i) {
        std::uint32_t value = 0;
        bool valid = true;
        for (int k = 0; k < 8; ++k) {
            const int digit = platform::HexDigitValue(text[static_cast<std::size_t>(i * 8 + k)]);
            if (digit < 0) valid = false;
            value = (value << 4) | static_cast<std::uint32_t>(std::max(digit, 0));
        }
        // A damaged group keeps its element's default rather than an arbitrary colour.
        colors[static_cast<std::size_t>(i)] = valid ? static_cast<std::int32_t>(value) : kUnset;
    }
}

std::string ColorSchemeToHex(const TColorScheme& scheme) {
    int count = kSchemeColorCount;
    while (count > 0 && scheme.colors[static_cast<std::size_t>(count - 1)] == kUnset) --count;
    std::string text;
    char group[9];
    for (int i = 0; i < count; ++i) {
        std::snprintf(group, sizeof group, "%08X", static_cast<unsigned>(scheme.colors[static_cast<std::size_t>(i)]));
        text.append(group, 8);
    }
    return text;
}

TPaletteColor::~TPaletteColor() {
    if (brush_) DeleteObject(brush_);
}

void TPaletteColor::SetColor(COLORREF color) {
    if (brush_) {
        DeleteObject(brush_);
        brush_ = nullptr;
    }
    color_ = color;
}

HBRUSH TPaletteColor::GetBrush() {
    if (!brush_) brush_ = CreateSolidBrush(color_);
    return brush_;
}

void TColorPalette::SetFromScheme(const TColorScheme& scheme) {
    for (int i = 0; i < kSchemeColorCount; ++i) colors_[static_cast<std::size_t>(i)].SetColor(scheme.GetColor(i));
}

static void FillDefaultPalette(TColorPalette& palette) {
    TColorScheme fixed;
    fixed.colors = kDefaultPaletteColors;
    palette.SetFromScheme(fixed);
}

TColorManager::TColorManager() : userPalette_(std::make_unique<TColorPalette>()) {
    userPalette_->SetFromScheme(TColorScheme());
    activePalette_ = userPalette_.get();
}

TColorManager::~TColorManager() = default;

bool TColorManager::SchemesEqual(const TColorScheme& a, const TColorScheme& b) {
    return std::memcmp(a.colors.data(), b.colors.data(), sizeof(std::int32_t) * kSchemeColorCount) == 0;
}

TColorPalette& TColorManager::GetDefaultPalette() {
    if (!defaultPalette_) {
        defaultPalette_ = std::make_unique<TColorPalette>();
        FillDefaultPalette(*defaultPalette_);
    }
    return *defaultPalette_;
}

void TColorManager::ApplyScheme(const TColorScheme& current) {
    userPalette_->SetFromScheme(current);
    // System colours may have changed with the scheme.
    if (defaultPalette_) FillDefaultPalette(*defaultPalette_);
    if (refresh_) refresh_();
}

COLORREF TColorManager::AdjustToBackground(COLORREF color) {
    return AdjustToBackground(color, 0xFF000000u);
}

COLORREF TColorManager::AdjustToBackground(COLORREF color, COLORREF background) {
    if (background == 0xFF000000u) background = activePalette_->Color(cePageBackground);
    return adjuster_ ? adjuster_(color, background) : color;
}

std::string TColorManager::GetColorName(COLORREF color) {
    if (color == 0xFF000000u) return "Auto";
    const TNamedColor* end = NamedColors + kNamedColorCount;
    const TNamedColor* found = std::lower_bound(NamedColors, end, color,
                                                [](const TNamedColor& row, COLORREF value) { return row.Color < value; });
    if (found != end && found->Color == color) return found->Name;
    char text[32];
    std::snprintf(text, sizeof text, "RGB(%u,%u,%u)", color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu);
    return text;
}

TColorManager& ColorManager() {
    static TColorManager manager;
    return manager;
}

}  // namespace model
