#include "model/Borders.h"

#include <algorithm>
#include <initializer_list>

#include "framework/Memory.h"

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

// The largest index a 16-bit ParFormat attribute holds without reading as negative or mixed.
constexpr int kMaxSetIndex = 0x7FFF;
constexpr int kSetBytes = static_cast<int>(sizeof(BorderSet));

// Sets are only ever appended, never changed, so an index names one set for the whole run.
TMemory& SetTable() {
    static TMemory* table = [] {
        auto* t = new TMemory();
        BorderSet none;
        InitBorderSet(none);
        t->Append(&none, kSetBytes);
        return t;
    }();
    return *table;
}

const BorderSet* SetAt(int index) {
    return reinterpret_cast<const BorderSet*>(SetTable().Data()) + index;
}

// A none border matches whatever else it holds; the spacing asked for is clamped as it would
// be when stored.
bool BorderMatches(const Border& stored, const Border& wanted, std::int32_t wantedSpacing) {
    if (stored.style != wanted.style) return false;
    if (stored.style == kBorderNone) return true;
    return stored.width == wanted.width && stored.color == wanted.color &&
           stored.spacing == ClampBorderSpacing(wantedSpacing);
}

bool SetMatches(const BorderSet& t, const BorderSet& s) {
    return BorderMatches(t.left, s.left, s.left.spacing) &&
           BorderMatches(t.top, s.top, s.top.spacing) &&
           BorderMatches(t.right, s.right, s.right.spacing) &&
           BorderMatches(t.bottom, s.bottom, s.bottom.spacing) &&
           BorderMatches(t.between, s.between, s.top.spacing);
}

}  // namespace

std::uint16_t InternBorderSet(const BorderSet& set) {
    const int count = BorderSetCount();
    for (int i = 0; i < count; ++i)
        if (SetMatches(*SetAt(i), set)) return static_cast<std::uint16_t>(i);
    if (count > kMaxSetIndex) return 0;
    BorderSet stored = set;
    for (Border* b : {&stored.left, &stored.top, &stored.right, &stored.bottom})
        b->spacing = ClampBorderSpacing(b->spacing);
    stored.between.spacing = stored.top.spacing;
    SetTable().Append(&stored, kSetBytes);
    return static_cast<std::uint16_t>(count);
}

BorderSet GetBorderSet(std::int32_t index) {
    if (index < 0 || index >= BorderSetCount()) index = 0;
    return *SetAt(index);
}

int BorderSetCount() {
    return SetTable().Size() / kSetBytes;
}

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
