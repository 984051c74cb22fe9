#include "model/Borders.h"

#include <algorithm>
#include <initializer_list>

namespace model {

namespace {

// Colours compare as unsigned COLORREF values, with automatic below every real colour.
std::int64_t ColorRank(COLORREF color) {
    return color == kAutoColor ? -1 : static_cast<std::int64_t>(color);
}

int Sign(std::int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Among differing visible styles: single first, then lower codes before higher ones.
std::int64_t StyleRank(std::int32_t style) {
    if (style == kBorderSingle) return 0x100000000LL;
    return -static_cast<std::int64_t>(style);
}

}  // namespace

void InitBorderSet(BorderSet& set) {
    for (Border* b : {&set.left, &set.top, &set.right, &set.bottom, &set.between}) {
        *b = Border{};
        b->style = kBorderNone;
        b->color = kAutoColor;
        b->spacing = 80;
    }
}

std::int32_t ClampBorderSpacing(std::int32_t value) {
    return std::max(0, std::min(kMaxBorderSpacing, value));
}

int CompareBorders(const Border& a, const Border& b, std::optional<std::uint8_t> pa,
                   std::optional<std::uint8_t> pb) {
    const bool aMixed = a.style == kMixed;
    const bool bMixed = b.style == kMixed;
    if (aMixed || bMixed) return aMixed == bMixed ? 0 : (aMixed ? -1 : 1);
    if (a.style != b.style) {
        // A visible border always beats none, whichever side it is on.
        if (a.style == kBorderNone) return -1;
        if (b.style == kBorderNone) return 1;
        return Sign(StyleRank(a.style) - StyleRank(b.style));
    }
    if (a.style == kBorderNone) return 0;
    if (a.width != b.width) return a.width > b.width ? 1 : -1;
    if (pa && pb && *pa != *pb && (*pa == 0 || *pb == 0)) return *pa == 0 ? 1 : -1;
    return Sign(ColorRank(a.color) - ColorRank(b.color));
}

}  // namespace model
