/*
 * Turns CSS text into values a caller can act on. ParseCssDeclarations breaks a declaration list
 * into property ids with raw value texts, looking each name up through CssPropertyId. The values
 * stay text until they are handed to SplitCssValue, ParseCssLength or ParseCssColor, which give
 * parts, twips and a COLORREF. The two lookup tables are constant and searched by bisection, so
 * their sort order is part of the code's correctness. Malformed input is answered with -1, false,
 * an unset valid flag or a skipped declaration.
 */
#include "formats/html/HtmlCss.h"

#include "framework/SysUtils.h"
#include "platform/core/Ascii.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace formats {

namespace {

// The position of a name is its CssProp id, so this list and the enum must change together and in
// the same order. It must also stay sorted by character code, because CssPropertyId bisects it. A
// name too many fails to compile, but a missing one would leave an empty entry at the end and
// spoil the order.
constexpr std::array<std::string_view, CssProp::Count> kPropertyNames = {
    "background", "background-color", "border", "border-bottom", "border-bottom-color",
    "border-bottom-style", "border-bottom-width", "border-color", "border-left",
    "border-left-color", "border-left-style", "border-left-width", "border-right",
    "border-right-color", "border-right-style", "border-right-width", "border-style", "border-top",
    "border-top-color", "border-top-style", "border-top-width", "border-width", "color", "float",
    "font", "font-family", "font-size", "font-style", "font-variant", "font-weight", "height",
    "line-height", "list-style", "list-style-type", "margin", "margin-bottom", "margin-left",
    "margin-right", "margin-top", "padding", "padding-bottom", "padding-left", "padding-right",
    "padding-top", "quotes", "text-align", "text-decoration", "text-decoration-color",
    "text-decoration-line", "text-decoration-style", "text-indent", "text-transform",
    "vertical-align", "width",
};

struct HtmlCssNamedColor {
    // Lower case, since ParseCssColor lowers the text before it compares.
    std::u16string_view name;
    // Red in the high part, as in "#rrggbb"; FromRgb converts it to the order of a COLORREF.
    std::uint32_t rgb;
};

// The extended colour keywords, with "gray" spellings only and without darkgoldenrod.
constexpr HtmlCssNamedColor kCssColorNames[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF}, {u"aquamarine", 0x7FFFD4},
    {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC}, {u"bisque", 0xFFE4C4}, {u"black", 0x000000},
    {u"blanchedalmond", 0xFFEBCD}, {u"blue", 0x0000FF}, {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A},
    {u"burlywood", 0xDEB887}, {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00}, {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED}, {u"cornsilk", 0xFFF8DC}, {u"crimson", 0xDC143C},
    {u"cyan", 0x00FFFF}, {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B}, {u"darkgray", 0xA9A9A9},
    {u"darkgreen", 0x006400}, {u"darkkhaki", 0xBDB76B}, {u"darkmagenta", 0x8B008B},
    {u"darkolivegreen", 0x556B2F}, {u"darkorange", 0xFF8C00}, {u"darkorchid", 0x9932CC},
    {u"darkred", 0x8B0000}, {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F},
    {u"darkslateblue", 0x483D8B}, {u"darkslategray", 0x2F4F4F}, {u"darkturquoise", 0x00CED1},
    {u"darkviolet", 0x9400D3}, {u"deeppink", 0xFF1493}, {u"deepskyblue", 0x00BFFF}, {u"dimgray", 0x696969},
    {u"dodgerblue", 0x1E90FF}, {u"firebrick", 0xB22222}, {u"floralwhite", 0xFFFAF0},
    {u"forestgreen", 0x228B22}, {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC}, {u"ghostwhite", 0xF8F8FF},
    {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080}, {u"green", 0x008000},
    {u"greenyellow", 0xADFF2F}, {u"honeydew", 0xF0FFF0}, {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C},
    {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0}, {u"khaki", 0xF0E68C}, {u"lavender", 0xE6E6FA},
    {u"lavenderblush", 0xFFF0F5}, {u"lawngreen", 0x7CFC00}, {u"lemonchiffon", 0xFFFACD},
    {u"lightblue", 0xADD8E6}, {u"lightcoral", 0xF08080}, {u"lightcyan", 0xE0FFFF},
    {u"lightgoldenrodyellow", 0xFAFAD2}, {u"lightgray", 0xD3D3D3}, {u"lightgreen", 0x90EE90},
    {u"lightpink", 0xFFB6C1}, {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA}, {u"lightslategray", 0x778899}, {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00}, {u"limegreen", 0x32CD32}, {u"linen", 0xFAF0E6},
    {u"magenta", 0xFF00FF}, {u"maroon", 0x800000}, {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3}, {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE}, {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC}, {u"mediumvioletred", 0xC71585}, {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA}, {u"mistyrose", 0xFFE4E1}, {u"moccasin", 0xFFE4B5}, {u"navajowhite", 0xFFDEAD},
    {u"navy", 0x000080}, {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000}, {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500}, {u"orangered", 0xFF4500}, {u"orchid", 0xDA70D6}, {u"palegoldenrod", 0xEEE8AA},
    {u"palegreen", 0x98FB98}, {u"paleturquoise", 0xAFEEEE}, {u"palevioletred", 0xDB7093},
    {u"papayawhip", 0xFFEFD5}, {u"peachpuff", 0xFFDAB9}, {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB},
    {u"plum", 0xDDA0DD}, {u"powderblue", 0xB0E0E6}, {u"purple", 0x800080}, {u"red", 0xFF0000},
    {u"rosybrown", 0xBC8F8F}, {u"royalblue", 0x4169E1}, {u"saddlebrown", 0x8B4513}, {u"salmon", 0xFA8072},
    {u"sandybrown", 0xF4A460}, {u"seagreen", 0x2E8B57}, {u"seashell", 0xFFF5EE}, {u"sienna", 0xA0522D},
    {u"silver", 0xC0C0C0}, {u"skyblue", 0x87CEEB}, {u"slateblue", 0x6A5ACD}, {u"slategray", 0x708090},
    {u"snow", 0xFFFAFA}, {u"springgreen", 0x00FF7F}, {u"steelblue", 0x4682B4}, {u"tan", 0xD2B48C},
    {u"teal", 0x008080}, {u"thistle", 0xD8BFD8}, {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0},
    {u"violet", 0xEE82EE}, {u"wheat", 0xF5DEB3}, {u"white", 0xFFFFFF}, {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00}, {u"yellowgreen", 0x9ACD32},
};
// Catches an entry lost or added by accident. It does not check the order, which the search in
// ParseCssColor relies on.
static_assert(std::size(kCssColorNames) == 139);

// A COLORREF keeps red in its lowest byte, so the bytes change places: 0xFF8C00 becomes
// 0x00008CFF.
COLORREF FromRgb(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// One rgb() part: 0-255, or a percentage 0-100 scaled to 255; -1 when it is neither.
int RgbPart(std::u16string_view part) {
    part = CssTrim(part);
    const bool percent = !part.empty() && part.back() == u'%';
    if (percent)
        part.remove_suffix(1);
    // A lone "%" is empty by now and is refused here. The length limit applies after the percent
    // sign is gone.
    if (part.empty() || part.size() > 10)
        return -1;
    double value = 0;
    bool dot = false;
    double scale = 1;
    for (const char16_t c : part) {
        // Only the first point is accepted; a second one falls through to the refusal below, as do
        // signs and letters. The value therefore can't be negative, and only its upper bound needs
        // a check.
        if (c == u'.' && !dot) {
            dot = true;
        } else if (c >= u'0' && c <= u'9') {
            if (dot) {
                // Each digit after the point weighs a tenth of the one before: "12.5" has 12 when
                // the point comes, then adds 5 * 0.1.
                scale /= 10;
                value += (c - u'0') * scale;
            } else {
                value = value * 10 + (c - u'0');
            }
        } else {
            return -1;
        }
    }
    // "50%" gives 127.5, which rounds to 128. The range is checked before rounding, so 255.4 is
    // refused and not rounded down to 255.
    if (percent)
        return value <= 100 ? static_cast<int>(std::lround(value * 255 / 100)) : -1;
    return value <= 255 ? static_cast<int>(std::lround(value)) : -1;
}

}  // namespace

// Bisects the sorted names and compares the hit, as lower_bound also returns a neighbour for an
// unknown name. The comparison is case-sensitive, so the name must come in lower case, as
// ParseCssDeclarations builds it.
std::int32_t CssPropertyId(std::string_view name) {
    const auto it = std::lower_bound(kPropertyNames.begin(), kPropertyNames.end(), name);
    return it != kPropertyNames.end() && *it == name ? static_cast<std::int32_t>(it - kPropertyNames.begin()) : -1;
}

// The result is a view into the given text and must not outlive it. A no-break space is above u' '
// and stays.
std::u16string_view CssTrim(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

std::u16string CssLower(std::u16string_view text) { return platform::LowerAscii(std::u16string(text)); }

// Declarations are appended in source order and repeated properties are kept, so deciding which
// one counts is left to the caller. "COLOR : Red; foo: 1" yields one entry, Color with "Red": the
// name is lowered, the value keeps its case, and foo has no id.
void ParseCssDeclarations(std::u16string_view text, std::vector<CssDeclaration>& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] <= u' ' || text[i] == u';'))
            ++i;
        std::string name;
        // Characters from 256 up end the name, because they would not survive the narrowing to
        // char and could turn into a different letter. With no colon following, such a declaration
        // is then skipped as a whole.
        for (; i < text.size() && text[i] > u' ' && text[i] != u':' && text[i] != u';' && text[i] < 256; ++i)
            name += static_cast<char>(text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i]);
        while (i < text.size() && text[i] <= u' ')
            ++i;
        if (i >= text.size() || text[i] != u':') {
            // No value: the declaration runs to the next ";".
            while (i < text.size() && text[i] != u';')
                ++i;
            continue;
        }
        // Without a closing ";" find returns npos, and min turns that into the end of the text, so
        // the last declaration needs no semicolon.
        const std::size_t end = std::min(text.find(u';', i), text.size());
        const std::u16string_view value = CssTrim(text.substr(i + 1, end - i - 1));
        // Stops on the ";" itself; the loop at the top of the next round steps over it.
        i = end;
        const std::int32_t id = CssPropertyId(name);
        if (id >= 0)
            out.push_back({id, std::u16string(value)});
    }
}

// Quotes and bracket depth are tracked while the characters are collected, so white space inside
// them doesn't split: 1px "A B" rgb(1, 2, 3) gives the three parts 1px, A B and rgb(1, 2, 3).
// Commas don't split either and stay in their part.
std::vector<std::u16string> SplitCssValue(std::u16string_view value) {
    std::vector<std::u16string> parts;
    std::u16string part;
    bool quoted = false;
    int brackets = 0;
    auto flush = [&] {
        // Quotes are dropped only when they enclose the whole part. A bare pair of quotes becomes
        // empty and adds no part.
        if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"')
            part = part.substr(1, part.size() - 2);
        if (!part.empty())
            parts.push_back(std::move(part));
        // A string that was moved from has unspecified content, so it is cleared before the next
        // part is collected.
        part.clear();
    };
    for (const char16_t c : value) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'(' && !quoted)
            ++brackets;
        else if (c == u')' && !quoted && brackets > 0)
            --brackets;
        if (c <= u' ' && !quoted && brackets == 0) {
            flush();
            continue;
        }
        part += c;
    }
    // The last part has no white space after it to trigger the flush.
    flush();
    return parts;
}

// Finds the extent of the number first, then parses it strictly, and takes the rest as the unit.
// An unreadable number returns with valid false. A percentage or an unknown unit is still valid,
// with number and unit set but twips left at kCssUnset, so callers must look at twips or unit as
// well.
CssLength ParseCssLength(std::u16string_view text, double emHalfPoints, double remHalfPoints) {
    CssLength length;
    text = CssTrim(text);
    std::size_t n = 0;
    while (n < text.size() && n < 32 && (text[n] == u'-' || text[n] == u'.' || (text[n] >= u'0' && text[n] <= u'9')))
        ++n;
    if (n == 0)
        return length;
    // An optional minus, digits, and a fraction after one point ("." and "-." read as 0.).
    std::size_t i = text[0] == u'-' ? 1 : 0;
    const bool negative = i == 1;
    double value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    if (i < n && text[i] == u'.') {
        double scale = 1;
        for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value += (text[i] - u'0') * (scale /= 10);
    }
    // The scan above accepts minus signs and points anywhere, so a number that wasn't used up is
    // malformed: "1-2" stops at 1 of 3 characters, "1.2.3" at 3 of 5. A lone "-" is refused too.
    if (i != n || (n == 1 && negative))
        return length;
    if (negative)
        value = -value;
    const std::u16string unit = CssLower(text.substr(n));
    // The index is the CssUnit value, so the order must match that enum; the empty string stands
    // at None. White space between number and unit is not removed, so "12 px" ends as Unknown.
    static constexpr std::u16string_view kUnits[] = {u"%", u"cm", u"em", u"in", u"mm", u"pc", u"pt", u"px", u"", u"rem"};
    length.unit = CssUnit::Unknown;
    for (int u = 0; u < static_cast<int>(std::size(kUnits)); ++u)
        if (unit == kUnits[u])
            length.unit = u;
    length.valid = true;
    length.number = value;
    double factor = 0;
    switch (length.unit) {
    case CssUnit::Cm: factor = 1440 / 2.54; break;
    // Font sizes come in half-points, and one half-point is 10 twips: at 24 half-points (12 pt)
    // "1.5em" is 1.5 * 240 = 360 twips.
    case CssUnit::Em: factor = emHalfPoints * 10; break;
    case CssUnit::In: factor = 1440; break;
    case CssUnit::Mm: factor = 144 / 2.54; break;
    case CssUnit::Pc: factor = 240; break;
    case CssUnit::Pt: factor = 20; break;
    // A plain number counts as pixels, at 96 to the inch or 15 twips each.
    case CssUnit::Px: case CssUnit::None: factor = 1440.0 / 96; break;
    case CssUnit::Rem: factor = remHalfPoints * 10; break;
    default: return length;
    }
    // Lengths beyond what a page can hold are bounded, so no later sum overflows.
    const double twips = std::clamp(value * factor, -1e7, 1e7);
    // Halves round away from zero: "1.5px" is 22.5 and becomes 23. The bound above also keeps a
    // real length from ever equalling kCssUnset.
    length.twips = static_cast<std::int32_t>(std::lround(twips));
    return length;
}

// Tries the hexadecimal form, then rgb(), then the keywords. color is written only just before
// true is returned, so a failed call leaves the caller's value as it was.
bool ParseCssColor(std::u16string_view text, COLORREF& color) {
    text = CssTrim(text);
    if (text.empty() || text.size() > 64)
        return false;
    // Needs the "#" and six digits; characters after the sixth are not looked at. The short form
    // "#abc" doesn't enter here and fails later as an unknown name.
    if (text.size() > 6 && text[0] == u'#') {
        std::uint32_t rgb = 0;
        for (std::size_t i = 1; i <= 6; ++i) {
            const int d = DigitOf(text[i], true);
            if (d < 0)
                return false;
            rgb = rgb * 16 + static_cast<std::uint32_t>(d);
        }
        color = FromRgb(rgb);
        return true;
    }
    const std::u16string lower = CssLower(text);
    if (lower.rfind(u"rgb(", 0) == 0 && lower.back() == u')') {
        // The prefix and the closing bracket are both present, so the size is at least 5 and the
        // subtraction can't wrap.
        const std::u16string_view inside = std::u16string_view(lower).substr(4, lower.size() - 5);
        int parts[3];
        std::size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            // The third part runs to the end of the text, so a fourth value lands inside it and
            // RgbPart refuses the comma: "rgb(1,2,3,4)" fails on "3,4".
            const std::size_t comma = k < 2 ? inside.find(u',', start) : inside.size();
            if (comma == std::u16string_view::npos)
                return false;
            parts[k] = RgbPart(inside.substr(start, comma - start));
            if (parts[k] < 0)
                return false;
            start = comma + 1;
        }
        color = RGB(parts[0], parts[1], parts[2]);
        return true;
    }
    // The names are sorted and unique.
    const auto found = std::lower_bound(std::begin(kCssColorNames), std::end(kCssColorNames), lower,
                                        [](const HtmlCssNamedColor& entry, const std::u16string& name) { return entry.name < name; });
    // The search gives the first name not below the text, which may be another colour: "grey"
    // lands on "honeydew" and is refused here.
    if (found == std::end(kCssColorNames) || found->name != lower)
        return false;
    color = FromRgb(found->rgb);
    return true;
}

}  // namespace formats
