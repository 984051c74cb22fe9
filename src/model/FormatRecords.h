// The two formatting records of the document model: CharFormat (23 signed 32-bit slots) and
// the packed 40-byte ParFormat (24 attributes of 1, 2 or 4 bytes), with their mixed values,
// the slot-by-slot comparisons and merges, and the program-wide default records.
#pragma once

#include <array>
#include <cstdint>

#include "model/Forward.h"
#include "platform/Types.h"

namespace model {

// The font sizes offered until the user changes the list, in half-points: 8-12, 14, 16, 18, 20,
// 22, 24, 26, 28, 36, 48 and 72 points.
inline constexpr std::array<std::int32_t, 16> kFactoryFontSizes{16, 18, 20, 22, 24, 28, 32, 36,
                                                                40, 44, 48, 52, 56, 72, 96, 144};

namespace CharSlot {
enum : int {
    Font = 0,        // index into the document-font table
    Size,            // half-points
    Bold,
    Italic,
    Strike,
    DoubleStrike,
    Underline,       // Word underline code
    UnderlineColor,
    CharStyle,       // style list index, -1 none
    SmallCaps,
    AllCaps,
    Shadow,
    Outline,
    Emboss,
    Engrave,
    TextColor,
    BackColor,       // a highlight colour or shading
    VertAlign,       // 0 baseline, 1 superscript, 2 subscript
    HorzScale,       // percent
    Spacing,         // twips
    VertPos,         // points
    Kerning,         // threshold in half-points, 0 none
    Language,        // Windows language id, 1024 not proofed
    Count
};
}  // namespace CharSlot

struct CharFormat {
    std::int32_t slots[CharSlot::Count];

    std::int32_t& operator[](int slot) { return slots[slot]; }
    std::int32_t operator[](int slot) const { return slots[slot]; }
};
static_assert(sizeof(CharFormat) == 92);

namespace ParAttr {
enum : int {
    FirstIndent = 0,
    LeftIndent,
    LineSpacing,
    LineSpacingMultiple,  // 1: value in 240ths of a line; 0: twips, negative meaning exactly
    RightIndent,
    Alignment,            // 0 left, 1 centred, 2 right, 3 justified
    KeepWithNext,
    KeepTogether,
    PageBreakBefore,
    WidowControl,
    NoHyphenation,
    SpaceBefore,          // twips, -20 automatic
    SpaceAfter,
    ContextualSpacing,
    SuppressLineNumbers,
    Style,
    OutlineLevel,         // 0-8 headings, 9 body text
    Tabs,                 // tab manager index, 0 none
    List,                 // 32-bit handle of the document's list definition, 0 none
    ListLevel,
    InTable,
    Collapsed,
    Borders,              // border-set index, 0 none
    Shading,              // colour, kAutoColor none
    Count
};
}  // namespace ParAttr

// Offset and width of each ParFormat attribute; every access goes through these.
inline constexpr std::uint8_t kParAttrOffset[ParAttr::Count] = {
    0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15, 16, 18, 20, 21, 22, 24, 25, 27, 31, 32, 33, 34, 36};
inline constexpr std::uint8_t kParAttrWidth[ParAttr::Count] = {
    2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 1, 2, 4, 1, 1, 1, 2, 4};

// Packed with no padding: attributes 17 and 18 sit unaligned, and whole records are compared,
// copied and stored in formatted-text blocks as these 40 bytes.
struct ParFormat {
    std::uint8_t bytes[40];
};
static_assert(sizeof(ParFormat) == 40);
static_assert(kParAttrOffset[ParAttr::Shading] + kParAttrWidth[ParAttr::Shading] == 40);

// The font manager installs this so that entries of one font in different character sets
// compare equal; without it only equal indexes do.
using FontKeyLookup = std::int32_t (*)(std::int32_t fontIndex);
void SetFontKeyLookup(FontKeyLookup lookup);

void ClearCharAttrs(CharFormat& set);
bool IsCharAttrsEmpty(const CharFormat& set);
bool HasMixedCharAttr(const CharFormat& set);
bool CharAttrsEqual(const CharFormat& a, const CharFormat& b);
void FillMixedCharAttrs(CharFormat& dest, const CharFormat& source);
void MergeCharAttrs(CharFormat& dest, const CharFormat& source);
void IntersectCharAttrs(CharFormat& dest, const CharFormat& other);
void RemoveUnchangedCharAttrs(CharFormat& dest, const CharFormat& reference);

// Reads sign-extend; a field holding its width's mixed marker (0x80, 0x8000, 0x80000000)
// reads as kMixed, and writing kMixed stores that marker.
std::int32_t GetParFormatAttr(const ParFormat& record, int n);
bool IsParFormatAttrMixed(const ParFormat& record, int n);
void SetParFormatAttr(ParFormat& record, int n, std::int32_t value);
void CopyParFormatAttr(ParFormat& dest, int n, const ParFormat& source);
void ClearParFormatAttr(ParFormat& record, int n);
bool IsParFormatEmpty(const ParFormat& record);
bool ParFormatsEqual(const ParFormat& a, const ParFormat& b);
void FillMixedParFormat(ParFormat& dest, const ParFormat& source);
void MergeParFormat(ParFormat& dest, const ParFormat& source);
void IntersectParFormat(ParFormat& dest, const ParFormat& other);
void RemoveUnchangedParFormat(ParFormat& dest, const ParFormat& reference);

// Program-wide records. The document unit's start-up sets the user's default language (the
// low word of the user's default locale); until then it is 1033.
void SetDefaultLanguage(LANGID language);
// The font of the default records (slot 0): the font manager sets the Times New Roman entry of
// the document-font table once it is built; until then it is entry 0.
void SetDefaultFontIndex(std::int32_t font);
const CharFormat& DefaultCharFormat();
const CharFormat& AllMixedCharFormat();
const CharFormat& WriterReferenceCharFormat();
const CharFormat& BoldDefaultCharFormat();
const ParFormat& DefaultParFormat();
const ParFormat& AllMixedParFormat();
// The Word binary writer's reference has widow control on, the RTF writer's off.
const ParFormat& WriterReferenceParFormat(bool widowControl);
const ParFormat& TableParFormat();

}  // namespace model
