/*
 * Turns a character format and a paragraph format into English phrases for the attributes they
 * set. DescribeFormattingPhrases collects them in one Phrases list, running DescribeChar before
 * DescribePar, and DescribeFormatting joins that list with a separator. Both describers pass over
 * mixed attributes, while the flags decide on defaults, negatives, colour values and no-break
 * spaces. Colours are named through the lookup that SetColorNameLookup installs and fonts through
 * FontManager; tab stops, lists and borders are looked up by the index or handle in the paragraph
 * record. FillModelStyleServices offers the same phrases to the style code as UTF-16.
 */
#include "model/FormatDescription.h"

#include <cstdio>
#include <cstdlib>

#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "model/Borders.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// A special highlight value, not a real colour: DescribeChar must test for it before naming the
// colour.
constexpr COLORREF kAnyColor = 0xFE000000u;
constexpr const char* kPoints = " pt";

// Null until SetColorNameLookup is called; ColorName then falls back to hexadecimal text.
ColorNameLookup colorNames = nullptr;

// An installed lookup is asked about the automatic colour too; "auto" belongs to the fallback
// only. A COLORREF keeps red in its low byte, so 0x0000FF gives "#ff0000".
std::string ColorName(COLORREF color) {
    if (colorNames) return LowerCase(colorNames(color));
    if (color == kAutoColor) return "auto";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
    return buffer;
}

// %g drops trailing zeros, so 12.0 gives "12" and 10.5 gives "10.5".
std::string General(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Points with one decimal at most.
std::string PointsText(int twips) {
    // MulDiv rounds to tenths of a point and the factor 10 turns them into hundredths: 25 twips
    // give 12.5, rounded to 13, then 130, shown as "1.3".
    const int hundredths = MulDiv(twips, 100, 200) * 10;
    return General(hundredths / 100.0);
}

// With ColorValues, red (255) comes out as byte 0x13, "255", byte 0x13, a space and the name. The
// automatic colour gets its name alone, since its number is no real colour.
std::string ColorText(COLORREF color, unsigned flags) {
    std::string name = ColorName(color);
    if ((flags & DescribeFlag::ColorValues) && color != kAutoColor) {
        return "\x13" + std::to_string(color) + "\x13 " + name;
    }
    return name;
}

// Gives an empty string without a font manager or for a negative index, so the describer can run
// before start-up has set FontManager.
std::string FontName(std::int32_t index) {
    if (!FontManager || index < 0) return {};
    return WideToUtf8(FontManager->GetFontName(index));
}

// Null for a code without a name; DescribeChar then adds no phrase at all. A new underline style
// therefore stays silent until it has a case here.
const char* UnderlineName(int code) {
    switch (code) {
        case 0: return "not underline";
        case 1: return "single underline";
        case 2: return "word underline";
        case 3: return "double underline";
        case 4: return "dotted underline";
        case 6: return "thick underline";
        case 7: return "dash underline";
        case 9: return "dash-dot underline";
        case 10: return "dash-dot-dot underline";
        case 11: return "wave underline";
        case 20: return "thick dotted underline";
        case 23: return "thick dash underline";
        case 25: return "thick dash-dot underline";
        case 26: return "thick dash-dot-dot underline";
        case 27: return "heavy wave underline";
        case 39: return "long dash underline";
        case 43: return "double wave underline";
        case 55: return "thick long dash underline";
        default: return nullptr;
    }
}

// Whole points and quarter points ("1 1/2"), or a decimal for other widths.
std::string BorderWidthText(int twips) {
    // A quarter point is 5 twips. 30 twips give whole 1 and quarters 2, so "1 1/2"; 15 give "3/4"
    // with no leading zero; 12 are not a multiple of 5 and give "0.6".
    if (twips % 5 != 0) return General(twips / 20.0);
    const int whole = twips / 20;
    const int quarters = (twips % 20) / 5;
    if (quarters == 0) return std::to_string(whole);
    const std::string fraction = quarters == 2 ? "1/2" : std::to_string(quarters) + "/4";
    return whole ? std::to_string(whole) + " " + fraction : fraction;
}

// The style decides whether there is a border: with kBorderNone the width and colour are ignored.
std::string BorderText(const Border& border) {
    if (border.style == kBorderNone) return "no border";
    return BorderWidthText(border.width) + kPoints + " " + ColorName(border.color);
}

// Collects the phrases in the order they are added and applies NoBreakSpaces in one place, so the
// describers can write ordinary spaces.
class Phrases {
public:
    explicit Phrases(unsigned flags) : flags_(flags) {}
    void Add(std::string phrase) {
        if (flags_ & DescribeFlag::NoBreakSpaces) {
            std::string out;
            // Going byte by byte is enough in UTF-8, because no byte of a multi-byte character
            // equals a space. Each space becomes the two bytes of U+00A0.
            for (char c : phrase) out += c == ' ' ? std::string("\xC2\xA0") : std::string(1, c);
            phrase = std::move(out);
        }
        list.push_back(std::move(phrase));
    }
    // Mixed adds nothing, 0 adds the off phrase and any other value the on phrase.
    void OnOff(std::int32_t value, const char* on, const char* off) {
        if (IsSet(value)) Add(value ? on : off);
    }
    std::vector<std::string> list;

private:
    unsigned flags_;
};

void DescribeChar(const CharFormat& given, unsigned flags, Phrases& out) {
    // Work on a copy, so that the defaults filled in below never reach the caller's format.
    CharFormat cf = given;
    if (flags & DescribeFlag::DefaultFontAndSize) {
        for (int slot : {int(CharSlot::Font), int(CharSlot::Size)})
            if (!IsSet(cf[slot])) cf[slot] = DefaultCharFormat()[slot];
    }
    if (IsSet(cf[CharSlot::Font])) out.Add("font: " + FontName(cf[CharSlot::Font]));
    // The size is held in half points: 21 gives "10.5 pt".
    if (IsSet(cf[CharSlot::Size])) out.Add("font size: " + General(cf[CharSlot::Size] / 2.0) + kPoints);
    out.OnOff(cf[CharSlot::Bold], "bold", "not bold");
    out.OnOff(cf[CharSlot::Italic], "italic", "not italic");
    const std::int32_t strike = cf[CharSlot::Strike];
    const std::int32_t doubleStrike = cf[CharSlot::DoubleStrike];
    if (IsSet(strike)) {
        // Without Negatives, "not strike" appears only when double strike is known to be 0 as
        // well. If double strike is 1 or mixed, a plain "not strike" would suggest that no line is
        // drawn at all, so nothing is said.
        if (strike == 1) out.Add("strike");
        else if (doubleStrike == 0 || (flags & DescribeFlag::Negatives)) out.Add("not strike");
    }
    if (IsSet(doubleStrike)) {
        if (doubleStrike == 1) out.Add("double strike");
        else if (flags & DescribeFlag::Negatives) out.Add("not double strike");
    }
    if (IsSet(cf[CharSlot::Underline])) {
        if (const char* name = UnderlineName(cf[CharSlot::Underline])) out.Add(name);
    }
    if (IsSet(cf[CharSlot::UnderlineColor]))
        out.Add("underline color: " + ColorText(static_cast<COLORREF>(cf[CharSlot::UnderlineColor]), flags));
    out.OnOff(cf[CharSlot::SmallCaps], "small caps", "no small caps");
    out.OnOff(cf[CharSlot::AllCaps], "all caps", "no all caps");
    out.OnOff(cf[CharSlot::Shadow], "shadow", "no shadow");
    out.OnOff(cf[CharSlot::Outline], "outline", "no outline");
    out.OnOff(cf[CharSlot::Emboss], "emboss", "no emboss");
    out.OnOff(cf[CharSlot::Engrave], "engrave", "no engrave");
    if (IsSet(cf[CharSlot::TextColor]))
        out.Add("font color: " + ColorText(static_cast<COLORREF>(cf[CharSlot::TextColor]), flags));
    if (IsSet(cf[CharSlot::BackColor])) {
        const COLORREF back = static_cast<COLORREF>(cf[CharSlot::BackColor]);
        // The two special values are tested first, as ColorText would print them like ordinary
        // colours. For a highlight the automatic colour means that there is none.
        out.Add("highlight color: " + (back == kAnyColor ? std::string("(Any)")
                                       : back == kAutoColor ? std::string("(None)")
                                                            : ColorText(back, flags)));
    }
    // A mixed value is mapped to -1, which lands in the default case and adds no phrase.
    switch (IsSet(cf[CharSlot::VertAlign]) ? cf[CharSlot::VertAlign] : -1) {
        case 0: out.Add("no scripts"); break;
        case 1: out.Add("superscript"); break;
        case 2: out.Add("subscript"); break;
        default: break;
    }
    if (const std::int32_t scale = cf[CharSlot::HorzScale]; IsSet(scale))
        out.Add(scale == 100 ? "no character scaling" : "character scale: " + std::to_string(scale) + "%");
    // Spacing is in twips, hence PointsText, whereas the vertical offset below is already in whole
    // points and is printed as it stands.
    if (const std::int32_t spacing = cf[CharSlot::Spacing]; IsSet(spacing))
        out.Add(spacing == 0 ? "normal character spacing" : "character spacing: " + PointsText(spacing) + kPoints);
    if (const std::int32_t position = cf[CharSlot::VertPos]; IsSet(position)) {
        // The sign is expressed by the words up and down, so the number shown is positive: -3
        // gives "vertical offset down: 3 pt".
        if (position == 0) out.Add("no vertical offset");
        else if (position < 0) out.Add("vertical offset down: " + std::to_string(-static_cast<long long>(position)) + kPoints);
        else out.Add("vertical offset up: " + std::to_string(position) + kPoints);
    }
    if (const std::int32_t kerning = cf[CharSlot::Kerning]; IsSet(kerning))
        out.Add(kerning == 0 ? "no kerning" : "kerning: " + std::to_string(kerning / 2) + kPoints + " and greater");
}

// Lists the stops in table order, separated by commas. Left alignment is the usual case and gets
// no word, like any alignment not listed in the switch.
std::string TabStopsText(const TTabTable& table) {
    std::string text;
    for (int i = 0; i < table.Count(); ++i) {
        const UnpackedTabStop stop = UnpackTabStop(table.Stop(i));
        if (!text.empty()) text += ", ";
        text += FormatTwipsInUnit(stop.position);
        switch (stop.alignment) {
            case taCenter: text += " centered"; break;
            case taRight: text += " right"; break;
            case taDecimal: text += " decimal"; break;
            case taBar: text += " bar"; break;
            default: break;
        }
    }
    return text;
}

void DescribePar(const ParFormat& pf, unsigned flags, Phrases& out) {
    // attr gives kMixed for a mixed attribute, so a value may be used only after set has confirmed
    // it.
    auto attr = [&pf](int n) { return GetParFormatAttr(pf, n); };
    auto set = [&pf](int n) { return !IsParFormatAttrMixed(pf, n); };
    const std::int32_t first = attr(ParAttr::FirstIndent);
    if (set(ParAttr::FirstIndent)) {
        if (first == 0) out.Add("no first line indent/outdent");
        else if (first < 0) out.Add("first line outdent: " + FormatTwipsInUnit(-first));
        else out.Add("first line indent: " + FormatTwipsInUnit(first));
    }
    // With a left indent of 720 and a first line of -360 the phrase gives 360 twips. The set test
    // keeps the mixed marker from being added as if it were an outdent.
    if (set(ParAttr::LeftIndent)) {
        // The visible left edge: a hanging first line starts further left.
        const std::int32_t left = attr(ParAttr::LeftIndent) + (set(ParAttr::FirstIndent) && first < 0 ? first : 0);
        out.Add("left indent: " + FormatTwipsInUnit(left));
    }
    // Both halves must be set, because the number cannot be read without the flag that gives its
    // unit.
    if (set(ParAttr::LineSpacing) && set(ParAttr::LineSpacingMultiple)) {
        const std::int32_t spacing = attr(ParAttr::LineSpacing);
        if (attr(ParAttr::LineSpacingMultiple)) {
            // As a multiple, 240 stands for one line: 360 is 1.5 lines and 300 gives "single line
            // spacing multiple: 1.25".
            if (spacing == 240) out.Add("single line spacing");
            else if (spacing == 360) out.Add("1.5 lines spacing");
            else if (spacing == 480) out.Add("double line spacing");
            else out.Add("single line spacing multiple: " + General(spacing / 240.0));
        } else if (spacing < 1) {
            // Without the multiple flag the value is in twips and its sign picks the rule: -240
            // means exactly 12 pt, while 240 means at least 12 pt. Zero falls on the exact side.
            out.Add("line spacing exactly: " + PointsText(-spacing) + kPoints);
        } else {
            out.Add("line spacing at least: " + PointsText(spacing) + kPoints);
        }
    }
    if (set(ParAttr::RightIndent)) out.Add("right indent: " + FormatTwipsInUnit(attr(ParAttr::RightIndent)));
    if (set(ParAttr::Alignment)) {
        static const char* const kAlign[] = {"left alignment", "centered alignment", "right alignment"};
        const std::int32_t a = attr(ParAttr::Alignment);
        // Any value outside 0 to 2 is described as justified, which also keeps the array index in
        // range.
        out.Add(a >= 0 && a <= 2 ? kAlign[a] : "justified alignment");
    }
    auto onOff = [&](int n, const char* on, const char* off) {
        if (set(n)) out.Add(attr(n) ? on : off);
    };
    onOff(ParAttr::KeepWithNext, "keep with next paragraph", "do not keep with next paragraph");
    onOff(ParAttr::KeepTogether, "keep paragraph lines together", "do not keep paragraph lines together");
    onOff(ParAttr::PageBreakBefore, "page break before", "no page break before");
    onOff(ParAttr::WidowControl, "widow/orphan control", "no widow/orphan control");
    onOff(ParAttr::NoHyphenation, "do not hyphenate", "\"do not hyphenate\" turned off");
    auto spaceText = [&](int n) {
        const std::int32_t v = attr(n);
        // -20 is a marker for automatic spacing; treated as a length it would read "-1 pt".
        return v == -20 ? std::string("Auto") : PointsText(v) + kPoints;
    };
    if (set(ParAttr::SpaceBefore)) out.Add("spacing before: " + spaceText(ParAttr::SpaceBefore));
    if (set(ParAttr::SpaceAfter)) out.Add("spacing after: " + spaceText(ParAttr::SpaceAfter));
    onOff(ParAttr::ContextualSpacing, "don't add space between paragraphs of the same style",
          "\"don't add space between paragraphs of the same style\" turned off");
    onOff(ParAttr::SuppressLineNumbers, "suppress line numbers", "don't suppress line numbers");
    if (set(ParAttr::OutlineLevel)) {
        const std::int32_t level = attr(ParAttr::OutlineLevel);
        // Levels are stored from 0 but shown from 1, so 0 gives "outline level: 1"; 9 marks body
        // text.
        out.Add("outline level: " + (level == 9 ? std::string("body text") : std::to_string(level + 1)));
    }
    if (set(ParAttr::Tabs)) {
        const std::int32_t index = attr(ParAttr::Tabs);
        // Index 0 means no tab stops and is never looked up. A non-zero index without a table adds
        // no phrase, so it is not mistaken for "no tab stops".
        const TTabTable* table = index ? TabManager().GetTabTable(index) : nullptr;
        if (table) out.Add("tab stops: " + TabStopsText(*table));
        else if (index == 0 && (flags & DescribeFlag::Negatives)) out.Add("no tab stops");
    }
    if (set(ParAttr::List)) {
        // A handle that leads to no list, as for a paragraph outside any list, adds no phrase.
        if (const TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(attr(ParAttr::List)))) {
            switch (list->GetListKind()) {
                case 0: out.Add("simple bulleted list"); break;
                case 1: out.Add("simple numbered list"); break;
                default: {
                    // A mixed level is taken as the first one, shown as "level 1".
                    const std::int32_t level = set(ParAttr::ListLevel) ? attr(ParAttr::ListLevel) : 0;
                    out.Add("outline list (level " + std::to_string(level + 1) + ")");
                }
            }
        }
    }
    if (set(ParAttr::Borders)) {
        const std::int32_t index = attr(ParAttr::Borders);
        if (index == 0) {
            out.Add("no paragraph borders");
        } else {
            // A non-zero index refers to a shared border set. All five sides are named, including
            // those without a border.
            const BorderSet borders = GetBorderSet(index);
            out.Add("paragraph borders: left - " + BorderText(borders.left) + ", top - " + BorderText(borders.top) +
                    ", right - " + BorderText(borders.right) + ", bottom - " + BorderText(borders.bottom) +
                    ", inside - " + BorderText(borders.between));
        }
    }
    if (set(ParAttr::Shading)) {
        const COLORREF shading = static_cast<COLORREF>(attr(ParAttr::Shading));
        // The sign test checks the top bit: a value with it set is a marker for no shading, not a
        // colour to name.
        if (static_cast<std::int32_t>(shading) < 0) out.Add("no paragraph shading");
        else out.Add("paragraph shading: " + ColorName(shading));
    }
}

}  // namespace

// Passing null brings back the hexadecimal names.
void SetColorNameLookup(ColorNameLookup lookup) {
    colorNames = lookup;
}
QUILLORA_SERVICE_PORT(SetColorNameLookup, colorNames != nullptr);

std::vector<std::string> DescribeFormattingPhrases(const CharFormat& cf, const ParFormat& pf, unsigned flags) {
    Phrases out(flags);
    DescribeChar(cf, flags, out);
    DescribePar(pf, flags, out);
    // The move is needed because a member of a local object is not moved out by a plain return;
    // the list would be copied.
    return std::move(out.list);
}

// The separator must not be the same string as text, which is cleared before the first phrase is
// added.
void DescribeFormatting(const CharFormat& cf, const ParFormat& pf, const std::string& separator,
                        std::string& text, unsigned flags) {
    text.clear();
    for (const std::string& phrase : DescribeFormattingPhrases(cf, pf, flags)) {
        if (!text.empty()) text += separator;
        text += phrase;
    }
}

// Sets two hooks and leaves the rest of services as it was, so others can fill theirs before or
// after.
void FillModelStyleServices(StyleServices& services) {
    services.describeFormatting = [](const CharFormat& cf, const ParFormat& pf) {
        std::vector<std::u16string> items;
        // Flags 0 leave out the extra negatives, so style descriptions never say "no tab stops".
        for (const std::string& phrase : DescribeFormattingPhrases(cf, pf, 0)) items.push_back(Utf8ToWide(phrase));
        return items;
    };
    // Gives both indents or neither: with an unknown list, or when either indent is mixed, it
    // returns false and leaves first and left untouched.
    services.listLevelIndents = [](std::int32_t handle, std::int32_t level, std::int32_t& first, std::int32_t& left) {
        const TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(handle));
        if (!list) return false;
        const ParFormat& pf = list->Level(level).parFormat;
        if (IsParFormatAttrMixed(pf, ParAttr::FirstIndent) || IsParFormatAttrMixed(pf, ParAttr::LeftIndent)) return false;
        first = GetParFormatAttr(pf, ParAttr::FirstIndent);
        left = GetParFormatAttr(pf, ParAttr::LeftIndent);
        return true;
    };
}

}  // namespace model
