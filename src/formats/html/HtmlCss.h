// CSS as clipboard HTML uses it: the property names the reader acts on, declaration lists,
// value splitting, lengths and colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace formats {

namespace CssProp {
enum : std::int32_t {
    Background, BackgroundColor, Border, BorderBottom, BorderBottomColor, BorderBottomStyle,
    BorderBottomWidth, BorderColor, BorderLeft, BorderLeftColor, BorderLeftStyle, BorderLeftWidth,
    BorderRight, BorderRightColor, BorderRightStyle, BorderRightWidth, BorderStyle, BorderTop,
    BorderTopColor, BorderTopStyle, BorderTopWidth, BorderWidth, Color, Float, Font, FontFamily,
    FontSize, FontStyle, FontVariant, FontWeight, Height, LineHeight, ListStyle, ListStyleType,
    Margin, MarginBottom, MarginLeft, MarginRight, MarginTop, Padding, PaddingBottom, PaddingLeft,
    PaddingRight, PaddingTop, Quotes, TextAlign, TextDecoration, TextDecorationColor,
    TextDecorationLine, TextDecorationStyle, TextIndent, TextTransform, VerticalAlign, Width,
    Count
};
}  // namespace CssProp

// The id of a property name, -1 for names the reader does not act on.
std::int32_t CssPropertyId(std::string_view name);

struct CssDeclaration {
    std::int32_t property;
    std::u16string value;
};

// Appends the declarations of a style attribute or rule body ("name: value; …"); names not in
// the property table are dropped.
void ParseCssDeclarations(std::u16string_view text, std::vector<CssDeclaration>& out);

// The value's parts: split at spaces outside double quotes and brackets; a part in double
// quotes loses them.
std::vector<std::u16string> SplitCssValue(std::u16string_view value);

namespace CssUnit {
enum : int { Percent, Cm, Em, In, Mm, Pc, Pt, Px, None, Rem, Unknown };
}

inline constexpr std::int32_t kCssUnset = static_cast<std::int32_t>(0x80000000u);

struct CssLength {
    bool valid = false;
    double number = 0;
    int unit = CssUnit::Unknown;
    std::int32_t twips = kCssUnset;  // unset for percentages and unknown units
};
// emHalfPoints: the current size; remHalfPoints: the base size.
CssLength ParseCssLength(std::u16string_view text, double emHalfPoints, double remHalfPoints);

// Sets color (COLORREF) when the text is "#rrggbb", rgb(…) or a colour keyword; false otherwise.
bool ParseCssColor(std::u16string_view text, COLORREF& color);

// ASCII lower case.
std::u16string CssLower(std::u16string_view text);
// Without the white space and control characters at either end.
std::u16string_view CssTrim(std::u16string_view text);

}  // namespace formats
