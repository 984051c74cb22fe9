// Paragraph and cell borders, the program-wide table of interned border sets that ParFormat's
// border attribute indexes, and the comparison that decides which of two touching borders is
// drawn.
#pragma once

#include <cstdint>
#include <optional>

#include "model/Forward.h"
#include "platform/Types.h"

namespace model {

inline constexpr std::int32_t kBorderNone = 255;
inline constexpr std::int32_t kBorderSingle = 1;
inline constexpr std::int32_t kMaxBorderSpacing = 620;

struct Border {
    std::int32_t width;    // twips
    std::int32_t style;    // Word border type, kBorderNone, or kMixed
    COLORREF color;        // kAutoColor automatic
    std::int32_t spacing;  // distance to the text in twips
    std::int32_t extra[3];  // not compared when interning
};
static_assert(sizeof(Border) == 28);

struct BorderSet {
    Border left;
    Border top;
    Border right;
    Border bottom;
    Border between;  // drawn between the paragraphs of one group ("inside")
};
static_assert(sizeof(BorderSet) == 140);

// All zero except that every border is none, automatic colour, spacing 80.
void InitBorderSet(BorderSet& set);

// Index of an equal set in the program-wide table, adding the set (spacing clamped to 0-620,
// between spacing taken from the top border) when there is none. Index 0 is the set without
// borders; indexes stay valid for the life of the program. Once the 16-bit index space is full
// a new set is refused and 0 returned.
std::uint16_t InternBorderSet(const BorderSet& set);
// A copy of the set at index (a reference could dangle once the table grows); an index outside
// the table, such as the mixed marker, gives the set without borders.
BorderSet GetBorderSet(std::int32_t index);
int BorderSetCount();

// 1 when a wins, -1 when b wins, 0 when they are equal. A strict weak order over borders, so
// it may be used to sort: mixed < none < visible; a single border beats any other visible
// style; other styles by a fixed rank; then the wider, then (with both precedence bytes given
// and one of them 0) the side whose byte is 0, then the higher colour (automatic counts -1).
// Pass precedence bytes for both sides or for neither when sorting.
int CompareBorders(const Border& a, const Border& b, std::optional<std::uint8_t> pa = std::nullopt,
                   std::optional<std::uint8_t> pb = std::nullopt);

std::int32_t ClampBorderSpacing(std::int32_t value);

}  // namespace model
