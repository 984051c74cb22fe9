// The HTML writer's page, base style, paragraphs and character formatting, and the colour,
// escaping and CSS texts the page is made of.
#include "formats/html/HtmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <map>

#include "editing/EditingHost.h"
#include "editing/lists/ListNumbering.h"
#include "files/DocFormats.h"
#include "formats/html/HtmlWriteContext.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "layout/BoxLayout.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/Borders.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/FieldInstructions.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/Kernel.h"
#include "shell/ColorUtils.h"

namespace formats {

using model::CharFormat;
using model::ParFormat;
using model::kMixed;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
namespace TagType = model::TagType;
namespace CharCode = model::CharCode;

namespace {

// Writes a document as one HTML page, to a file or to memory. WriteHtmlDocument lays the document
// out, rebuilds list numbers and calls ComputeBaseStyle, which finds the commonest formats and
// numbers the notes before output starts. Those formats become one style rule for paragraphs, so
// later markup states just the differences. StreamWalker turns paragraph streams into escaped text
// in Context::pending; FlushRun wraps it in the markup of Context::cur, so pending text must go
// out before cur changes. The pointer below is borrowed from SetWebExport's caller and handed to
// each page's context; it may be null.
WebExport* currentExport = nullptr;

// "%g" with "." whatever the locale.
std::string General(double value) {
    // The g conversion drops trailing zeros, so 12.0 gives "12" and 10.5 gives "10.5". A locale
    // with a decimal comma would give "10,5", which CSS does not read as a number, hence the
    // replacement.
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    std::string out = text;
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

// A font name as a style attribute and the page's style rule can hold it: quotes as entities,
// and none of the characters that would end the rule or the style element.
std::string FontNameUtf8(std::int32_t index) {
    // The fallback name stands when there is no font manager or the index lies outside the
    // document's font list, so a bad index still yields a usable family.
    std::u16string name = u"Times New Roman";
    if (model::FontManager && index >= 0 && static_cast<std::size_t>(index) < model::FontManager->DocFonts().size())
        name = model::FontManager->GetFontName(index);
    // The characters are dropped before escaping: the escaped form "&quot;" ends in a semicolon of
    // its own, which has to survive.
    std::erase_if(name, [](char16_t ch) { return ch == u'<' || ch == u'>' || ch == u'{' || ch == u'}' || ch == u';'; });
    return HtmlEscapeAttr(name);
}

}  // namespace

// A COLORREF keeps red in its low byte, while the CSS form starts with red, so the bytes are
// turned round: RGB(18, 52, 86) is 0x563412 and comes out as "#123456". A high byte, if set, is
// dropped.
std::string HtmlColorText(COLORREF color) {
    const unsigned red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    char text[16];
    std::snprintf(text, sizeof text, "#%.6x", red * 65536 + green * 256 + blue);
    return text;
}

// Gives the colour's HTML name when the table holds exactly this value and the "#" form otherwise.
// The whole COLORREF is compared, so a value with anything in its high byte matches no name and
// takes the numeric form.
std::string HtmlColorName(COLORREF color) {
    struct Named {
        COLORREF color;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {RGB(0, 0, 0), "black"},       {RGB(128, 0, 0), "maroon"}, {RGB(0, 128, 0), "green"},
        {RGB(0, 0, 128), "navy"},      {RGB(192, 192, 192), "silver"}, {RGB(255, 0, 0), "red"},
        {RGB(0, 255, 0), "lime"},      {RGB(0, 0, 255), "blue"},   {RGB(128, 128, 128), "gray"},
        {RGB(128, 0, 128), "purple"},  {RGB(128, 128, 0), "olive"}, {RGB(0, 128, 128), "teal"},
        {RGB(255, 255, 255), "white"}, {RGB(255, 0, 255), "fuchsia"}, {RGB(255, 255, 0), "yellow"},
        {RGB(0, 255, 255), "aqua"},
    };
    for (const Named& named : kNames)
        if (named.color == color)
            return named.name;
    return HtmlColorText(color);
}

// Prepares text for element content and returns it as UTF-8. Quotes are left alone, so the result
// does not suit an attribute; HtmlEscapeAttr is for those.
std::string HtmlEscapeText(std::u16string_view text) {
    std::u16string spaced(text);
    // Browsers fold a run of spaces into one, so each space followed by another becomes a no-break
    // space. The last of the run stays ordinary and still lets the line wrap: three spaces turn
    // into two no-break ones and a plain one. Only this call's text is seen, not a space that
    // ended the previous piece.
    for (std::size_t i = 0; i + 1 < spaced.size(); ++i)
        if (spaced[i] == u' ' && spaced[i + 1] == u' ')
            spaced[i] = u'\u00A0';
    std::u16string escaped;
    escaped.reserve(spaced.size());
    for (const char16_t ch : spaced) {
        switch (ch) {
        case u'&': escaped += u"&amp;"; break;
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        default: escaped += ch; break;
        }
    }
    // The conversion runs over the whole string at once, so both halves of a surrogate pair have
    // to arrive in the same call.
    return WideToUtf8(escaped);
}

std::string HtmlEscapeAttr(std::u16string_view text) {
    // The ampersand is escaped as well: a browser reads "&copy" or "&lt;" inside an attribute as
    // a character reference, so an author "R&D &copy; 2020" or an address holding "&amp;" would
    // come back changed.
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t ch : text) {
        // The double quote is the one quote escaped, so a caller has to enclose the value in
        // double quotes; an apostrophe passes through unchanged.
        if (ch == u'"')
            escaped += u"&quot;";
        else if (ch == u'&')
            escaped += u"&amp;";
        else
            escaped += ch;
    }
    return WideToUtf8(escaped);
}

// Gives a twips length in points with at most one decimal: 240 twips are 120 tenths and give
// "12pt", while 15 twips are 7.5 tenths, rounded away from zero to 8, and give "0.8pt".
std::string TwipsToCssPoints(std::int32_t twips) {
    // Half the twips, rounded, are tenths of a point.
    const long tenths = std::lround(static_cast<double>(twips) / 2.0);
    const std::string number = General(static_cast<double>(tenths) / 10.0);
    // Zero needs no unit in CSS, so it is written bare; this also covers lengths that round to
    // nothing.
    return number == "0" ? number : number + "pt";
}

// Builds the style of a horizontal rule. The caller passes the function that turns twips into a
// CSS length and so picks the unit. An alignment other than 0 or 2 adds no alignment text.
std::string HtmlRuleStyle(const model::TShapeProps& props, const std::function<std::string(std::int32_t)>& length) {
    std::string alignment;
    const std::int32_t align = props.GetProp(model::spAlignHR);
    if (align == 0)
        alignment = ";text-align:left;margin-left:0";
    else if (align == 2)
        alignment = ";text-align:right;margin-right:0";
    std::int32_t height = props.GetProp(model::spHeightHR);
    // An unset height, or one outside 2 to 31680 twips, is replaced by 30 twips (1.5 points), so a
    // rule neither vanishes nor grows without bound.
    if (height == model::kNoShapeProp || height < 2 || height > 31680)
        height = 30;
    std::int32_t fill = props.GetProp(model::spFillColor);
    if (fill == model::kNoShapeProp)
        fill = static_cast<std::int32_t>(RGB(128, 128, 128));
    return "height:" + length(height) + ";background:" + HtmlColorName(static_cast<COLORREF>(fill)) + ";border:0" +
           alignment;
}

// Makes a relative path usable as a URL: spaces become "%20" and backslashes forward slashes.
// Other characters are copied as they are, and quoting for an attribute is left to the caller.
std::u16string HtmlUrlPath(std::u16string_view path) {
    std::u16string out;
    out.reserve(path.size());
    for (const char16_t ch : path) {
        if (ch == u' ')
            out += u"%20";
        else if (ch == u'\\')
            out += u'/';
        else
            out += ch;
    }
    return out;
}

// Writes a declaration for each supported attribute that is not mixed. Mixed means "say nothing"
// here: callers blank out what the page already says, so the text holds differences alone and may
// be empty.
std::string ParFormatToCss(const ParFormat& format) {
    std::string css;
    const auto set = [&](int attribute) { return !model::IsParFormatAttrMixed(format, attribute); };
    const auto get = [&](int attribute) { return model::GetParFormatAttr(format, attribute); };
    if (set(ParAttr::FirstIndent))
        css += "text-indent:" + TwipsToCssPoints(get(ParAttr::FirstIndent)) + ";";
    if (set(ParAttr::LeftIndent))
        css += "margin-left:" + TwipsToCssPoints(get(ParAttr::LeftIndent)) + ";";
    if (set(ParAttr::LineSpacing)) {
        const std::int32_t spacing = get(ParAttr::LineSpacing);
        const std::int32_t multiple = set(ParAttr::LineSpacingMultiple) ? get(ParAttr::LineSpacingMultiple) : 0;
        // With a multiple the spacing counts 240ths of a line, so 360 gives a line height of 1.5.
        // A negative spacing is an exact distance whose sign is only a marker: -280 gives "14pt".
        // What remains gets a line height of 1.
        if (multiple != 0)
            css += "line-height:" + General(spacing / 240.0) + ";";
        else if (spacing < 0)
            css += "line-height:" + TwipsToCssPoints(-spacing) + ";";
        else
            css += "line-height:1;";
    }
    if (set(ParAttr::RightIndent))
        css += "margin-right:" + TwipsToCssPoints(get(ParAttr::RightIndent)) + ";";
    if (set(ParAttr::Alignment)) {
        static const char* const kAlign[] = {"left", "center", "right", "justify"};
        const std::int32_t alignment = get(ParAttr::Alignment);
        // The range test guards the name table; an alignment outside 0 to 3 writes nothing and the
        // inherited one holds.
        if (alignment >= 0 && alignment <= 3)
            css += std::string("text-align:") + kAlign[alignment] + ";";
    }
    if (set(ParAttr::PageBreakBefore))
        css += get(ParAttr::PageBreakBefore) ? "page-break-before:always;" : "page-break-before:auto;";
    if (set(ParAttr::SpaceBefore))
        css += "margin-top:" + TwipsToCssPoints(get(ParAttr::SpaceBefore)) + ";";
    if (set(ParAttr::SpaceAfter))
        css += "margin-bottom:" + TwipsToCssPoints(get(ParAttr::SpaceAfter)) + ";";
    // Each declaration ends in a semicolon and the last one is taken off, so a caller can put the
    // text in a style attribute or join more to it with a semicolon of its own.
    if (!css.empty())
        css.pop_back();
    return css;
}

// Turns a character format into markup, leaving out mixed slots. With cssOnly everything goes into
// the css text, as the page's style rule needs it. Without it, switched-on effects such as bold
// become elements around the text, and css carries the rest, including the "normal" values that
// cancel a bold or italic base. baseHalfPoints is the size assumed for raised or lowered text
// whose own size is mixed.
HtmlCharMarkup CharFormatToCss(const CharFormat& input, bool cssOnly, std::int32_t baseHalfPoints) {
    CharFormat format = input;
    // Shadowed text is shown as bold. When the shadow is explicitly off and bold says nothing,
    // bold is set to off as well, so that text without a shadow cancels a weight it would
    // otherwise inherit.
    if (format[CharSlot::Shadow] == 1)
        format[CharSlot::Bold] = 1;
    else if (format[CharSlot::Shadow] == 0 && format[CharSlot::Bold] == kMixed)
        format[CharSlot::Bold] = 0;
    // Embossed and engraved text drops its own colour for the automatic one, whatever colour the
    // run had.
    if (format[CharSlot::Emboss] == 1 || format[CharSlot::Engrave] == 1)
        format[CharSlot::TextColor] = static_cast<std::int32_t>(model::kAutoColor);
    const auto has = [&](int slot) { return format[slot] != kMixed; };
    std::string css;
    if (has(CharSlot::Font))
        css += "font-family:" + FontNameUtf8(format[CharSlot::Font]) + ";";
    // Sizes are kept in half-points, so 21 gives "10.5pt".
    if (has(CharSlot::Size))
        css += "font-size:" + General(format[CharSlot::Size] / 2.0) + "pt;";
    // A value of 0 is written in both modes, since no element can switch bold off; a bold run is
    // left to the element below unless only CSS may be used. Italic follows the same rule.
    if (has(CharSlot::Bold) && (format[CharSlot::Bold] == 0 || cssOnly))
        css += format[CharSlot::Bold] == 0 ? "font-weight:normal;" : "font-weight:bold;";
    if (has(CharSlot::Italic) && (format[CharSlot::Italic] == 0 || cssOnly))
        css += format[CharSlot::Italic] == 0 ? "font-style:normal;" : "font-style:italic;";
    if (has(CharSlot::SmallCaps))
        css += format[CharSlot::SmallCaps] ? "font-variant:small-caps;" : "font-variant:normal;";
    if (has(CharSlot::AllCaps))
        css += format[CharSlot::AllCaps] ? "text-transform:uppercase;" : "text-transform:none;";
    if (has(CharSlot::TextColor))
        css += "color:" + HtmlColorName(static_cast<COLORREF>(format[CharSlot::TextColor])) + ";";
    if (has(CharSlot::BackColor))
        css += "background:" + HtmlColorName(static_cast<COLORREF>(format[CharSlot::BackColor])) + ";";
    if (has(CharSlot::VertAlign) && (cssOnly || format[CharSlot::VertAlign] == 0)) {
        const std::int32_t v = format[CharSlot::VertAlign];
        css += v == 0 ? "vertical-align:baseline;" : v == 1 ? "vertical-align:super;" : "vertical-align:sub;";
    }
    if (has(CharSlot::Spacing))
        css += "letter-spacing:" + TwipsToCssPoints(format[CharSlot::Spacing]) + ";";
    // This position counts whole points, and multiplying by 20 makes twips of it: 3 becomes 60
    // twips and then "3pt". Outside cssOnly the exact distance is not written, and the sign alone
    // picks the lowered or raised element further down.
    if (has(CharSlot::VertPos)) {
        if (format[CharSlot::VertPos] == 0)
            css += "vertical-align:baseline;";
        else if (cssOnly)
            css += "vertical-align:" + TwipsToCssPoints(format[CharSlot::VertPos] * 20) + ";";
    }
    if (!css.empty())
        css.pop_back();
    HtmlCharMarkup markup;
    markup.css = css;
    if (cssOnly)
        return markup;
    // The span goes outermost, and the elements added below nest within it, so the reduced size of
    // raised or lowered text overrides the size given here.
    if (!css.empty()) {
        markup.opener = "<span style=\"" + css + "\">";
        markup.closer = "</span>";
    }
    // Openers are added at the end and closers at the front, so elements close in the reverse of
    // the order they opened: b then i is closed as i then b.
    const auto nest = [&](const std::string& open, const std::string& close) {
        markup.opener += open;
        markup.closer = close + markup.closer;
    };
    // Both tests matter: a mixed slot is a non-zero marker and would otherwise count as switched
    // on.
    const auto on = [&](int slot) { return format[slot] != kMixed && format[slot] != 0; };
    if (on(CharSlot::Bold))
        nest("<b>", "</b>");
    if (on(CharSlot::Italic))
        nest("<i>", "</i>");
    if (on(CharSlot::Strike))
        nest("<s>", "</s>");
    if (on(CharSlot::DoubleStrike))
        nest("<s>", "</s>");
    if (on(CharSlot::Underline))
        nest("<u>", "</u>");
    if (on(CharSlot::VertAlign)) {
        if (format[CharSlot::VertAlign] == 1)
            nest("<sup>", "</sup>");
        else if (format[CharSlot::VertAlign] == 2)
            nest("<sub>", "</sub>");
        // Raised and lowered text is shown at 80 percent. The size slot is mixed when the run has
        // the page's base size, so the base steps in then: 24 half-points give 24 * 0.8 / 2 =
        // "9.6pt".
        const std::int32_t size = has(CharSlot::Size) ? format[CharSlot::Size] : baseHalfPoints;
        nest("<span style=\"font-size:" + General(size * 0.8 / 2.0) + "pt;\">", "</span>");
    }
    if (on(CharSlot::VertPos)) {
        if (format[CharSlot::VertPos] < 0)
            nest("<sub>", "</sub>");
        else
            nest("<sup>", "</sup>");
    }
    return markup;
}

// Gives one border declaration under the given property name, ending in a semicolon so that sides
// can be strung together. A side without a border still writes "none" rather than nothing, which
// keeps an inherited border from showing.
std::string BorderSideToCss(const model::Border& border, std::string_view name) {
    std::string css(name);
    if (border.style == model::kBorderNone)
        return css + ":none;";
    const int kind = border.style;
    std::string style;
    bool withColor = true;
    switch (kind) {
    // The document has more line styles than CSS, so several share a keyword. A style that is not
    // listed adds no keyword, and just width and colour are written.
    case 1: case 2: case 5: case 20: style = "solid"; break;
    case 3: case 10: case 21: style = "double"; break;
    case 6: case 9: style = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
        style = "dashed";
        break;
    case 24: style = "ridge"; break;
    case 25: style = "groove"; break;
    // Outset and inset are written without a colour, which leaves the light and dark edges to the
    // browser.
    case 26: style = "outset", withColor = false; break;
    case 27: style = "inset", withColor = false; break;
    default: break;
    }
    css += ":" + TwipsToCssPoints(border.width);
    if (!style.empty())
        css += " " + style;
    if (withColor) {
        // A border of automatic colour is written as black, the value 0.
        const COLORREF color = border.color == model::kAutoColor ? 0 : border.color;
        css += " " + HtmlColorName(color);
    }
    return css + ";";
}

namespace {
// Compares the records byte for byte, so a difference in any field, spacing included, makes two
// borders unequal.
bool SameBorder(const model::Border& a, const model::Border& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

std::string BorderBoxToCss(const model::Border& left, const model::Border& right, const model::Border& top,
                           const model::Border& bottom) {
    // Four equal sides take the short "border" property; one differing side is enough to have all
    // four written separately.
    if (SameBorder(left, right) && SameBorder(left, top) && SameBorder(left, bottom))
        return BorderSideToCss(left, "border");
    return BorderSideToCss(left, "border-left") + BorderSideToCss(right, "border-right") +
           BorderSideToCss(top, "border-top") + BorderSideToCss(bottom, "border-bottom");
}

// One value serves when all sides agree. Otherwise the rest follow in the order CSS expects, top,
// right, bottom, left, which is not the order of the parameters.
std::string InnerSpaceToCss(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom) {
    std::string css = "padding:" + TwipsToCssPoints(top);
    if (!(left == right && right == top && top == bottom))
        css += " " + TwipsToCssPoints(right) + " " + TwipsToCssPoints(bottom) + " " + TwipsToCssPoints(left);
    return css + ";";
}

// Keeps the pointer itself, so the object must outlive each page written while it is set. Passing
// null makes later pages plain ones without title, page colour or background picture.
void SetWebExport(WebExport* web) { currentExport = web; }
WebExport* CurrentWebExport() { return currentExport; }

namespace html_writer {

namespace {

// A range test, so it relies on the break codes lying together between ParagraphEnd and PageBreak.
// The paragraph end counts as a break too, which the line break handling in Special depends on.
bool IsBreakCode(int code) { return code >= CharCode::ParagraphEnd && code <= CharCode::PageBreak; }

// The paragraph format with the spacing it is laid out with: automatic spacing is none at the
// top and foot of a story and between items of one list, and a line's worth elsewhere.
ParFormat EffectiveParFormat(Context& c, int index) {
    model::TDoc& doc = c.doc;
    // Works on a copy, so the document keeps its automatic spacing and only the page gets the
    // resolved figures.
    ParFormat format = doc.Paragraph(index)->format;
    const int story = doc.GetStoryOfParagraph(index);
    if (model::GetParFormatAttr(format, ParAttr::SpaceBefore) == layout::kAutoSpacing) {
        layout::SpaceBeforeContext context;
        context.firstOfStory = index == doc.GetStoryStart(story);
        context.afterTable = !context.firstOfStory && doc.IsInTable(index - 1) && !doc.IsInTable(index);
        context.blockHasLines = true;
        context.pageLayout = false;
        model::SetParFormatAttr(format, ParAttr::SpaceBefore, layout::EffectiveSpaceBefore(doc, index, context));
    }
    // A paragraph at or beyond the end of its story is passed as the last one, the counterpart of
    // firstOfStory above.
    if (model::GetParFormatAttr(format, ParAttr::SpaceAfter) == layout::kAutoSpacing)
        model::SetParFormatAttr(format, ParAttr::SpaceAfter,
                                layout::EffectiveSpaceAfter(doc, index, index >= doc.GetStoryEnd(story)));
    return format;
}

// A list of records counted by weight; the first record to pass the best count leads.
template <typename Record>
class Frequencies {
public:
    void Add(const Record& record, std::int64_t weight) {
        // The record's raw bytes are the map key, so equal formats have to be equal in memory.
        // This suits flat records without pointers or indeterminate padding.
        const std::string key(reinterpret_cast<const char*>(&record), sizeof record);
        auto [at, added] = counts_.try_emplace(key, 0);
        at->second += weight;
        // The comparison is strict, so on a tie the earlier leader stays: with counts of 5 and
        // then 5 the first format still leads. A weight of zero cannot produce a leader.
        if (at->second > best_) {
            best_ = at->second;
            leader_ = record;
            has_ = true;
        }
    }
    bool Has() const { return has_; }
    const Record& Leader() const { return leader_; }

private:
    std::map<std::string, std::int64_t> counts_;
    std::int64_t best_ = 0;
    Record leader_{};
    bool has_ = false;
};

// Finds the page's base formats in one pass over the stories up to the endnotes, each paragraph
// format weighing 1 and each character format its number of characters. The same pass numbers the
// automatic notes. It has to run before WriteHead, which writes baseParCss, and before the
// paragraphs, which are compared with basePar and baseChars.
void ComputeBaseStyle(Context& c) {
    model::TDoc& doc = c.doc;
    const int last = std::min(doc.GetStoryEnd(model::Story::Endnotes), doc.ParagraphCount() - 1);
    Frequencies<ParFormat> paragraphs;
    Frequencies<CharFormat> characters;
    int footnotes = 0, endnotes = 0;
    for (int p = 0; p <= last; ++p) {
        model::TPar& par = *doc.Paragraph(p);
        model::NormalizeParagraphStream(par);
        // The resolved spacing is counted, not the automatic marker, because WriteParagraph
        // compares its paragraphs in that same form.
        paragraphs.Add(EffectiveParFormat(c, p), 1);
        // Every paragraph starts again from the document's default format, as the walk in
        // WriteParagraph does; tags do not carry over from the paragraph before. An automatic text
        // colour is resolved against this paragraph's background.
        CharFormat chars = doc.defaultCharFormat;
        chars[CharSlot::TextColor] = static_cast<std::int32_t>(
            ResolveAutoTextColor(c, static_cast<COLORREF>(chars[CharSlot::TextColor]), p));
        std::int64_t counted = 0;
        const std::uint8_t* data = par.Stream().Data();
        const int size = par.Stream().Size();
        for (int pos = 0; pos < size;) {
            const int length = model::StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                counted += length;
            } else if (length == model::kTagSize) {
                const int type = data[pos + 1];
                const std::uint32_t value = model::TagValueAt(data, pos);
                if (type <= TagType::LastAttribute) {
                    // What was counted so far belongs to the format before this tag, so it is
                    // credited before the slot changes.
                    if (counted > 0)
                        characters.Add(chars, counted);
                    counted = 0;
                    // A font of the same family in another character set is the same font
                    // on the page: the text in it counts for the font it follows.
                    if (type == CharSlot::Font && model::FontManager &&
                        model::FontManager->GetFontKey(static_cast<std::int32_t>(value)) ==
                            model::FontManager->GetFontKey(chars[CharSlot::Font])) {
                        pos += length;
                        continue;
                    }
                    chars[type] = type == CharSlot::TextColor
                                      ? static_cast<std::int32_t>(ResolveAutoTextColor(c, value, p))
                                      : static_cast<std::int32_t>(value);
                } else if (type >= TagType::Special && type <= TagType::Shape) {
                    // Character tags such as special characters and shapes weigh as one character,
                    // whatever their tag's length.
                    ++counted;
                } else if (type == TagType::ObjectStart) {
                    model::TField* field = model::FieldFromHandle(value);
                    // Only references flagged for automatic numbering take a number. Footnotes and
                    // endnotes count separately, so the first of each is 1.
                    if (field && field->kind == model::FieldKind::NoteReference && (field->flags & model::FieldFlag::AutoNumber))
                        c.noteNumbers[field->Handle()] = field->endnote ? ++endnotes : ++footnotes;
                }
            }
            pos += length;
        }
        if (counted > 0)
            characters.Add(chars, counted);
    }
    c.basePar = paragraphs.Has() ? paragraphs.Leader() : model::DefaultParFormat();
    ParFormat cssPar = c.basePar;
    const ParFormat& defaults = model::DefaultParFormat();
    for (int a = 0; a < ParAttr::Count; ++a) {
        // Attributes at their default value can be left out of the rule, but space before and
        // after cannot: browsers give paragraphs margins of their own, which an explicit value,
        // even 0, has to replace.
        if (a == ParAttr::SpaceBefore || a == ParAttr::SpaceAfter)
            continue;
        if (model::GetParFormatAttr(cssPar, a) == model::GetParFormatAttr(defaults, a))
            model::SetParFormatAttr(cssPar, a, kMixed);
    }
    c.baseParCss = ParFormatToCss(cssPar);
    c.baseChars = characters.Has() ? characters.Leader() : doc.defaultCharFormat;
    // Strike and underline have no place in the css text, so a base holding them would lose them:
    // runs equal to the base write nothing. Held at 0 here, they are written by each run that has
    // them.
    c.baseChars[CharSlot::Strike] = 0;
    c.baseChars[CharSlot::DoubleStrike] = 0;
    c.baseChars[CharSlot::Underline] = 0;
    c.baseChars[CharSlot::BackColor] = static_cast<std::int32_t>(model::kAutoColor);
    CharFormat cssChars = c.baseChars;
    // Font and size are written even when they equal the document's defaults, since a browser's
    // own default font need not match.
    for (int s = 0; s < CharSlot::Count; ++s)
        if (s != CharSlot::Font && s != CharSlot::Size && cssChars[s] == doc.defaultCharFormat[s])
            cssChars[s] = kMixed;
    const std::string charCss = CharFormatToCss(cssChars, true, c.baseChars[CharSlot::Size]).css;
    // Neither text ends in a semicolon, so one is put between them, unless there were no paragraph
    // declarations to join to.
    if (!charCss.empty())
        c.baseParCss += (c.baseParCss.empty() ? "" : ";") + charCss;
}

void WriteHead(Context& c) {
    c.Out("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n");
    c.Out("<meta name=Generator content=\"Quillora Word Processor 4.2.2.2, https://quillora.org\">\r\n");
    if (c.web) {
        if (!c.web->title.empty())
            c.Out("<title>" + HtmlEscapeText(c.web->title) + "</title>\r\n");
        if (!c.web->author.empty())
            c.Out("<meta name=\"Author\" content=\"" + HtmlEscapeAttr(c.web->author) + "\">\r\n");
        if (!c.web->keywords.empty())
            c.Out("<meta name=\"keywords\" content=\"" + HtmlEscapeAttr(c.web->keywords) + "\">\r\n");
    }
    // The rule applies to p elements alone; it is the text the later comparison with basePar and
    // baseChars relies on.
    if (!c.baseParCss.empty())
        c.Out("<style>p{" + c.baseParCss + "}</style>\r\n");
    c.Out("</head>\r\n");
}

// For "out/pics" this tries "out" and then "out/pics". Failures are ignored, because a folder that
// exists already counts as one; a folder that really cannot be made shows when a file is copied
// into it. Starting at 1 skips an empty name before a leading slash.
void EnsureFolder(const std::u16string& folder) {
    // Creates each missing folder of the path.
    for (std::size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == u'/')
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
}

void WriteBodyStart(Context& c) {
    c.Out("<body");
    // The value 0x80000000 marks a page without a background colour of its own;
    // ResolveAutoTextColor tests for the same mark.
    if (c.web && c.web->backgroundColor != 0x80000000u)
        c.Out(" bgcolor=" + HtmlColorName(c.web->backgroundColor));
    // The picture is written only when the source file exists, a name has been assigned and there
    // is a folder to copy to, so a page saved to memory has none. The first entry of pictureNames
    // is the background's name.
    if (c.web && !c.web->backgroundPicture.empty() && !c.web->pictureNames.empty() &&
        FileExistsW(c.web->backgroundPicture) && !c.outputFolder.empty()) {
        EnsureFolder(c.outputFolder + c.web->pictureFolder);
        const std::u16string target = c.outputFolder + c.web->pictureNames[0];
        // An existing target is overwritten. A failed copy throws, which WriteHtmlDocument turns
        // into its error result, and the file is added to the written list only once the copy is
        // there.
        if (!CopyFileW(c.web->backgroundPicture.c_str(), target.c_str(), FALSE))
            throw std::runtime_error("background picture");
        c.web->written.push_back(target);
        c.Out(" background=\"" + WideToUtf8(HtmlUrlPath(c.web->pictureNames[0])) + "\"");
    }
    c.Out(">\r\n");
}

// The character format after applying the attribute tags that begin at pos; pos moves past them.
void ApplyAttributes(Context& c, const std::uint8_t* data, int& pos, int size) {
    // The length test comes first, so a tag cut off at the end of the stream is not read. Callers
    // flush pending text beforehand, because cur changes with the first tag.
    while (pos + model::kTagSize <= size && data[pos] == 0 && data[pos + 1] <= TagType::LastAttribute) {
        const int type = data[pos + 1];
        const std::uint32_t value = model::TagValueAt(data, pos);
        c.cur[type] = type == CharSlot::TextColor ? static_cast<std::int32_t>(ResolveAutoTextColor(c, value, c.paragraph))
                                                  : static_cast<std::int32_t>(value);
        pos += model::kTagSize;
    }
}

// Walks one stream: the paragraph's own or the list number put before it.
class StreamWalker {
public:
    StreamWalker(Context& c, model::TPar& par) : c_(c), par_(par) {}

    // Reads the source stream item by item: text bytes, attribute tags, object tags and character
    // tags. Text gathers in pending under the current format; a tag that changes the format or
    // opens or closes an object flushes it first. The source may differ from the walker's own
    // paragraph, as it does for a list number.
    void Walk(const model::TPar& source) {
        const std::uint8_t* data = source.Stream().Data();
        const int size = source.Stream().Size();
        const std::uint8_t* plain = source.PlainText().Data();
        const int plainSize = source.PlainText().Size();
        // Counts characters, not stream bytes: each text byte and each character tag advances it
        // by one, attribute and object tags by none. It is the index into the plain text and the
        // laid-out lines.
        int plainIndex = 0;
        // Starts true because a browser drops spaces at the start of a paragraph just as it does
        // after a line break.
        bool afterBreak = true;
        for (int pos = 0; pos < size;) {
            const int length = model::StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                // Wide characters still held back come before this text, so they go to pending
                // first to keep the order.
                FlushWide();
                // Inside a field result that a note number replaces, text is skipped, yet the
                // index below still advances so that later tabs find their place on the line.
                if (c_.replacedResult == nullptr)
                    TextRun(data + pos, length, afterBreak);
                plainIndex += length;
                afterBreak = false;
                pos += length;
                continue;
            }
            // An item that starts like a tag but is not a full tag long has no value to read, so
            // it is stepped over.
            if (length != model::kTagSize) {
                pos += length;
                continue;
            }
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            if (type <= TagType::LastAttribute) {
                FlushWide();
                FlushRun(c_);
                ApplyAttributes(c_, data, pos, size);
                continue;
            }
            if (type == TagType::ObjectStart || type == TagType::ObjectEnd) {
                FlushWide();
                FlushRun(c_);
                // Neighbouring object tags are collected first and the attributes after them
                // applied, so anything the objects write takes the format that follows them.
                // WriteObjectTag receives pos by reference and may move it, so the loop goes on
                // from there without adding a length.
                std::vector<std::pair<int, std::uint32_t>> objects;
                while (pos + model::kTagSize <= size && data[pos] == 0 &&
                       (data[pos + 1] == TagType::ObjectStart || data[pos + 1] == TagType::ObjectEnd)) {
                    objects.emplace_back(data[pos + 1], model::TagValueAt(data, pos));
                    pos += model::kTagSize;
                }
                ApplyAttributes(c_, data, pos, size);
                for (const auto& [objectType, handle] : objects)
                    WriteObjectTag(c_, objectType == TagType::ObjectStart, handle, data, pos, size);
                continue;
            }
            // Character tags.
            const int nextCode = plainIndex + 1 < plainSize ? plain[plainIndex + 1] : 0;
            if (type == TagType::Wide) {
                if (c_.replacedResult == nullptr) {
                    const char16_t unit = static_cast<char16_t>(value);
                    // A symbol font's characters sit in the private-use area (0xF000 + the byte);
                    // only a surrogate half stays text.
                    const bool surrogate = unit >= 0xD800 && unit < 0xE000;
                    // Charset 2 is the Windows symbol charset, whose characters mean little in
                    // another font, so they are drawn as pictures if there is a folder for them.
                    // Without a folder the character stays as text.
                    if (model::FontCharsetOf(c_.cur[CharSlot::Font]) == 2 && !c_.outputFolder.empty() && !surrogate) {
                        FlushWide();
                        // A code below 0xF000 is moved into the private-use range by its low byte:
                        // 0xB7 becomes 0xF0B7. A code already at 0xF000 or above is kept.
                        const char16_t code = unit >= 0xF000 ? unit : static_cast<char16_t>(0xF000 + (unit & 0xFF));
                        if (!WriteSymbolPicture(c_, code))
                            wide_ += unit;
                    } else {
                        // Wide characters wait in wide_ rather than being converted singly,
                        // because a character beyond 0xFFFF arrives as two tags and its halves
                        // only make valid UTF-8 together.
                        wide_ += unit;
                    }
                }
            } else {
                FlushWide();
                    if (type == TagType::Special && c_.replacedResult == nullptr)
                    Special(static_cast<int>(value & 0xFF), value, IsBreakCode(nextCode), &source == &par_ ? plainIndex : -1);
                else if (type == TagType::Shape)
                    ShapeTag(value);
            }
            afterBreak = type == TagType::Special && IsBreakCode(static_cast<int>(value & 0xFF));
            ++plainIndex;
            pos += length;
        }
        FlushWide();
    }

private:
    void TextRun(const std::uint8_t* bytes, int count, bool afterBreak) {
        int from = 0;
        // Spaces at the start of a line would be dropped by the browser, so each becomes a
        // no-break space. The loop ends at the first other character; HtmlEscapeText takes care of
        // runs further on.
        if (afterBreak)
            while (from < count && bytes[from] == ' ') {
                c_.pending += "&nbsp;";
                ++from;
            }
        if (from == count)
            return;
        const std::string_view raw(reinterpret_cast<const char*>(bytes + from), static_cast<std::size_t>(count - from));
        if (model::FontCharsetOf(c_.cur[CharSlot::Font]) == 2 && !c_.outputFolder.empty()) {
            // Each byte of a symbol font becomes a picture of its own. One that cannot be made
            // falls back to the character the byte has in code page 1252.
            for (const char byte : raw)
                if (!WriteSymbolPicture(c_, static_cast<char16_t>(0xF000 + static_cast<std::uint8_t>(byte))))
                    Text(AnsiToWideCP(std::string_view(&byte, 1), 1252));
            return;
        }
        // The bytes are in the code page of the run's font, so the same byte can give different
        // letters under different fonts.
        const std::u16string text = AnsiToWideCP(raw, model::ParagraphCodePage(c_.cur[CharSlot::Font]));
        Text(text);
    }

    void Text(const std::u16string& text) {
        // Inside a symbol field the font named in the field's instruction wins over the run's, so
        // the text gets a span of its own. With no field or no font name, face stays empty and no
        // span is written.
        std::u16string face;
        if (c_.symbolField)
            model::ParseSymbolField(c_.symbolField->instruction, face);
        if (!face.empty())
            c_.pending += "<span style=\"font-family:" + HtmlEscapeAttr(face) + "\">";
        c_.pending += HtmlEscapeText(text);
        if (!face.empty())
            c_.pending += "</span>";
    }

    void FlushWide() {
        if (wide_.empty())
            return;
        Text(wide_);
        wide_.clear();
    }

    void Special(int code, std::uint32_t value, bool beforeBreak, int plainIndex) {
        switch (code) {
        case CharCode::ColumnBreak:
        case CharCode::LineBreak:
        case CharCode::PageBreak:
            // A break with nothing after it on its line shows no empty line in a browser, so when
            // another break or the paragraph end follows, a no-break space gives that line its
            // height.
            c_.pending += beforeBreak ? "<br>&nbsp;" : "<br>";
            break;
        case CharCode::Tab: Tab(value, plainIndex); break;
        case CharCode::NonBreakingSpace: c_.pending += "&nbsp;"; break;
        case CharCode::NonBreakingHyphen: c_.pending += HtmlEscapeText(u"\u2011"); break;
        case CharCode::EmDash: c_.pending += HtmlEscapeText(u"\u2014"); break;
        case CharCode::EnDash: c_.pending += HtmlEscapeText(u"\u2013"); break;
        case CharCode::OptionalHyphen: c_.pending += "&shy;"; break;
        case CharCode::EnSpace: c_.pending += HtmlEscapeText(u"\u2002"); break;
        case CharCode::EmSpace: c_.pending += HtmlEscapeText(u"\u2003"); break;
        case CharCode::QuarterEmSpace: c_.pending += HtmlEscapeText(u"\u2005"); break;
        case CharCode::NoteNumber: WriteNoteNumberCharacter(c_); break;
        default: break;
        }
    }

    // A tab is its leader (no-break spaces without one) repeated as often as the leader's
    // character, in the run's font, fits into the width the tab has on its laid-out line, so a
    // leader too wide for the tab is left out; without a layout, one no-break space.
    void Tab(std::uint32_t value, int plainIndex) {
        // The order has to match the string of filler characters used for measuring below: entry 1
        // is the dot in both, entry 2 the hyphen, entry 3 the underscore.
        static const char* const kFill[] = {"&nbsp;", ".", "-", "_"};
        const std::int32_t width = TabWidth(plainIndex);
        if (width < 0) {
            c_.pending += kFill[0];
            return;
        }
        // The leader sits in bits 12 to 15 of the tag's value; a leader beyond the table is filled
        // with no-break spaces.
        const unsigned leader = (value >> 12) & 0x0F;
        const int fill = leader < 4 ? static_cast<int>(leader) : 0;
        // The division rounds down, so the fill does not run past the tab: a width of 100 with a
        // filler of 30 gives 3 characters. FillWidth returns at least 1, which keeps the divisor
        // from being zero.
        const int count = static_cast<int>(width / FillWidth(" .-_"[fill]));
        for (int i = 0; i < count; ++i)
            c_.pending += kFill[fill];
    }

    // The width of a leader character in the current run's font, in layout units.
    std::int32_t FillWidth(char filler) const {
        // Measuring needs a complete format, so mixed slots are filled from the document's default
        // on a copy, leaving cur as it is.
        CharFormat state = c_.cur;
        for (int s = 0; s < CharSlot::Count; ++s)
            if (state[s] == kMixed)
                state[s] = c_.doc.defaultCharFormat[s];
        if (model::FontManager) {
            layout::ZoomStateSizes(state);
            if (model::TSharedFont* font = layout::SelectStateFont(state)) {
                const std::int32_t measured = layout::ByteWidthsOf(*font, 1252).widths[static_cast<std::uint8_t>(filler)];
                if (measured > 0)
                    return measured;
            }
        }
        // Without fonts: a quarter of the font's height, as a space roughly is.
        return std::max<std::int32_t>(1, layout::TwipsToLayout(state[CharSlot::Size] * 10 / 4));
    }

    // The tab's width on its line, in layout units; -1 without a layout.
    std::int32_t TabWidth(int plainIndex) const {
        // The lines exist only when the document has been laid out, which WriteHtmlDocument does
        // beforehand if fonts are available.
        if (plainIndex < 0 || !par_.IsLaidOut() || !par_.Lines())
            return -1;
        TList& lines = *par_.Lines();
        for (int i = 0; i < lines.Count(); ++i) {
            const auto* line = lines.GetAs<layout::TLine>(i);
            if (!line || !line->Positions || plainIndex < line->CharOffset ||
                plainIndex >= line->CharOffset + line->CharCount)
                continue;
            const int k = plainIndex - line->CharOffset;
            // The difference of two neighbouring positions is the tab's width. It is held at 0 or
            // above because a negative result would be read as "no layout".
            return std::max(0, line->X(k + 1) - line->X(k));
        }
        return -1;
    }

    // Inside a list number the picture is the bullet of the paragraph's list level, which takes
    // the place of the shape named in the tag. Elsewhere the shape is written as it stands.
    void ShapeTag(std::uint32_t value) {
        if (c_.inListNumber) {
            const model::TAutoList* list = model::ListFromHandle(
                static_cast<std::uint32_t>(model::GetParFormatAttr(par_.format, ParAttr::List)));
            // The level indexes the list's levels, so it is clamped into their range first.
            const int level = std::clamp(model::GetParFormatAttr(par_.format, ParAttr::ListLevel), 0,
                                         model::kListLevelCount - 1);
            if (list && list->Level(level).pictureBullet)
                value = list->Level(level).pictureBullet;
            // The bullet is shown at the size the list level gives it: a share of its
            // number's font height, as on the page.
            if (const auto* bullet = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape)) {
                // The run's size counts when it is set and positive, else the document's default.
                // Half-points times 10 give the font height in twips that the scale is worked out
                // from.
                const std::int32_t halfPoints = c_.cur[CharSlot::Size] == kMixed || c_.cur[CharSlot::Size] <= 0
                                                    ? c_.doc.defaultCharFormat[CharSlot::Size]
                                                    : c_.cur[CharSlot::Size];
                WriteShape(c_, value, layout::NumberPictureScale(bullet->Props().naturalHeight, halfPoints * 10));
                return;
            }
        }
        WriteShape(c_, value);
    }

    Context& c_;
    model::TPar& par_;
    std::u16string wide_;
};

// Tells whether two paragraphs share one border box: the same story, both in or both out of a
// table, and the same border attribute. An index outside the document gives false, so the first
// and last paragraphs need no special case.
bool SameBorderGroup(model::TDoc& doc, int a, int b) {
    if (a < 0 || b < 0 || a >= doc.ParagraphCount() || b >= doc.ParagraphCount())
        return false;
    if (doc.GetStoryOfParagraph(a) != doc.GetStoryOfParagraph(b) || doc.IsInTable(a) != doc.IsInTable(b))
        return false;
    return model::GetParFormatAttr(doc.Paragraph(a)->format, ParAttr::Borders) ==
           model::GetParFormatAttr(doc.Paragraph(b)->format, ParAttr::Borders);
}

// The shading behind a table paragraph: its cell's, or the row's default for its cells.
COLORREF CellBackground(model::TDoc& doc, int paragraph) {
    // The cell's own shading wins if it is set; an automatic or negative value falls back to the
    // row's, and a negative one there means no shading at all.
    const model::TTableRow* row = doc.GetRowProps(paragraph);
    if (!row)
        return model::kAutoColor;
    const int cell = doc.GetCellIndex(paragraph);
    if (cell >= 0 && cell < row->CellCount()) {
        const COLORREF shading = row->record.cells[static_cast<std::size_t>(cell)].shading;
        if (shading != model::kAutoColor && static_cast<std::int32_t>(shading) >= 0)
            return shading;
    }
    const COLORREF shading = row->record.shading;
    return static_cast<std::int32_t>(shading) >= 0 ? shading : model::kAutoColor;
}

}  // namespace

// Replaces the automatic colour by one that can be read on what lies behind the text. The nearest
// background wins: the paragraph's shading, then the table cell's, then the page colour of a web
// export. With none of them the text is black. Any other colour is returned unchanged.
COLORREF ResolveAutoTextColor(Context& c, COLORREF color, int paragraph) {
    if (color != model::kAutoColor)
        return color;
    COLORREF background = model::kAutoColor;
    if (paragraph >= 0 && paragraph < c.doc.ParagraphCount()) {
        const std::int32_t shading = model::GetParFormatAttr(c.doc.Paragraph(paragraph)->format, ParAttr::Shading);
        if (shading >= 0)
            background = static_cast<COLORREF>(shading);
        else if (c.doc.IsInTable(paragraph))
            background = CellBackground(c.doc, paragraph);
    }
    if (background == model::kAutoColor && c.web && c.web->backgroundColor != 0x80000000u)
        background = c.web->backgroundColor;
    if (background == model::kAutoColor)
        return 0;
    return ReadableTextColor(0, background);
}

// Writes the pending text, already escaped, inside the markup for cur and empties it. It must be
// called before cur, the link or the surrounding element changes, since the markup is worked out
// here and not when the text was added.
void FlushRun(Context& c) {
    // Leaving early keeps a series of format tags without text between them from writing empty
    // elements.
    if (c.pending.empty())
        return;
    CharFormat format = c.cur;
    // What equals the base is already stated by the page's paragraph rule, so it is marked mixed
    // and CharFormatToCss leaves it out.
    for (int s = 0; s < CharSlot::Count; ++s)
        if (format[s] == c.baseChars[s])
            format[s] = kMixed;
    // Within a link the browser supplies colour and underline, so these are written only where the
    // run departs from the hyperlink format.
    if (c.link) {
        if (c.cur[CharSlot::TextColor] == c.hyperlink[CharSlot::TextColor])
            format[CharSlot::TextColor] = kMixed;
        if (c.cur[CharSlot::Underline] == c.hyperlink[CharSlot::Underline])
            format[CharSlot::Underline] = kMixed;
    }
    const HtmlCharMarkup markup = CharFormatToCss(format, false, c.baseChars[CharSlot::Size]);
    c.Out(markup.opener);
    c.Out(c.pending);
    c.Out(markup.closer);
    c.pending.clear();
}

void WriteParagraph(Context& c, int index) {
    model::TDoc& doc = c.doc;
    model::TPar& par = *doc.Paragraph(index);
    model::NormalizeParagraphStream(par);
    c.paragraph = index;
    const std::int32_t borders = model::GetParFormatAttr(par.format, ParAttr::Borders);
    const bool bordered = borders > 0 && borders != kMixed;
    const bool lastOfGroup = bordered && !SameBorderGroup(doc, index, index + 1);
    if (bordered) {
        const model::BorderSet set = model::GetBorderSet(borders);
        // The first paragraph of a group opens the box and those after it stay inside, so
        // neighbours with the same borders share one frame. Between them only the "between" line
        // is drawn, as an empty block with a top border.
        if (!SameBorderGroup(doc, index - 1, index)) {
            c.Out("<div style=\"" + BorderBoxToCss(set.left, set.right, set.top, set.bottom) +
                  InnerSpaceToCss(set.left.spacing, set.right.spacing, set.top.spacing, set.bottom.spacing) + "\">\r\n");
        } else if (set.between.style != model::kBorderNone) {
            c.Out("<div style=\"" + BorderSideToCss(set.between, "border-top") + "padding-bottom:" +
                  TwipsToCssPoints(set.between.spacing) + "\"></div>\r\n");
        }
    }
    const std::int32_t shading = model::GetParFormatAttr(par.format, ParAttr::Shading);
    const bool shaded = shading >= 0;
    if (shaded)
        c.Out("<div style=\"background:" + HtmlColorName(static_cast<COLORREF>(shading)) + "\">\r\n");
    // Spacing is resolved as it was for the base, so the comparison is like with like. Attributes
    // equal to the base are blanked, and a paragraph in the base format gets no style attribute.
    ParFormat format = EffectiveParFormat(c, index);
    for (int a = 0; a < ParAttr::Count; ++a)
        if (model::GetParFormatAttr(format, a) == model::GetParFormatAttr(c.basePar, a))
            model::SetParFormatAttr(format, a, kMixed);
    const std::string css = ParFormatToCss(format);
    c.Out(css.empty() ? std::string("<p>") : "<p style=\"" + css + "\">");
    // Shapes anchored to the paragraph are written ahead of its number and text.
    if (par.AnchoredShapes())
        for (int i = 0; i < par.AnchoredShapes()->Count(); ++i)
            WriteShape(c, static_cast<std::uint32_t>(par.AnchoredShapes()->GetInt(i)));
    // These states belong to one paragraph; a link or symbol field left over from the previous one
    // would otherwise mark this text.
    c.link = nullptr;
    c.symbolField = nullptr;
    c.inToc = false;
    StreamWalker walker(c, par);
    const bool numbered = par.HasNumberText() && par.ListNumberParagraph() &&
                          par.ListNumberParagraph()->Length() > 0;
    if (numbered) {
        model::TPar& number = *par.ListNumberParagraph();
        model::NormalizeParagraphStream(number);
        // The number's stream carries its own attribute tags and starts from the document's
        // default format, not from whatever the previous paragraph ended with.
        c.cur = doc.defaultCharFormat;
        c.cur[CharSlot::TextColor] = static_cast<std::int32_t>(
            ResolveAutoTextColor(c, static_cast<COLORREF>(c.cur[CharSlot::TextColor]), index));
        c.inListNumber = true;
        walker.Walk(number);
        c.inListNumber = false;
        // The number has to go out before cur is reset for the text, or it would be written in the
        // text's format.
        FlushRun(c);
    }
    if (par.flags & model::ParFlag::DropCap) {
        const model::TField* dropCap = model::GetDropCapObject(par);
        // A drop cap without its object or settings gets a distance of 0.
        const std::int32_t distance = dropCap && dropCap->dropCap ? dropCap->dropCap->distance : 0;
        c.Out("<span style=\"float:left;margin-right:" + TwipsToCssPoints(distance) + "\">");
    }
    c.cur = doc.defaultCharFormat;
    c.cur[CharSlot::TextColor] = static_cast<std::int32_t>(
        ResolveAutoTextColor(c, static_cast<COLORREF>(c.cur[CharSlot::TextColor]), index));
    walker.Walk(par);
    // The last run is flushed while the link is still set, so its colour and underline are
    // compared with the link's and the text lands inside the link.
    FlushRun(c);
    if (c.link) {
        c.Out("</a>");
        c.link = nullptr;
    }
    // A paragraph of length 1 or less has nothing but its end mark, and browsers collapse an empty
    // paragraph. A no-break space in the end mark's format gives it the right height; underline is
    // left out so that no stray line shows. A list number already gives the line its height.
    if (par.Length() <= 1 && !numbered) {
        CharFormat end = c.cur;
        for (int s = 0; s < CharSlot::Count; ++s)
            if (end[s] == c.baseChars[s])
                end[s] = kMixed;
        end[CharSlot::Underline] = kMixed;
        const HtmlCharMarkup markup = CharFormatToCss(end, false, c.baseChars[CharSlot::Size]);
        c.Out(markup.opener + "&nbsp;" + markup.closer);
    }
    c.Out("</p>\r\n");
    if (shaded)
        c.Out("</div>\r\n");
    if (lastOfGroup)
        c.Out("</div>\r\n");
}

// WriteTable takes all the paragraphs of a table and returns the last one's index, so the loop
// resumes one after it. The index it returns must not lie before i, or the loop would not advance.
void WriteParagraphs(Context& c, int first, int last) {
    for (int i = first; i <= last;) {
        if (c.doc.IsInTable(i)) {
            i = WriteTable(c, i, last) + 1;
            continue;
        }
        WriteParagraph(c, i);
        ++i;
    }
}

}  // namespace html_writer

// Writes the page for a save frame and returns 0 on success or 2 on failure; exceptions thrown
// while writing do not leave it. A document in view mode 0 is put into mode 1 for the writing and
// taken back on both ways out.
int WriteHtmlDocument(files::SaveFrame& frame) {
    if (!frame.document)
        return 2;
    model::TDoc& doc = *frame.document;
    const bool temporaryView = doc.viewMode == 0;
    // A hidden document (a copy made for the clipboard) is not shown: it keeps the layout made
    // for the page instead of being restored and laid out again for nobody.
    const bool restore = !doc.IsHidden();
    try {
        if (temporaryView)
            doc.EnterTemporaryViewMode(1);
        // Tab widths come from the laid-out lines; without fonts nothing can be laid out.
        if (model::FontManager)
            doc.CompletePagination();
        html_writer::Context c(frame);
        c.web = currentExport;
        c.clipboard = frame.options.clipboard;
        // The folder is set only for a save to a file. While it is empty, symbol characters stay
        // text and no background picture is copied.
        if (!frame.options.toMemory && !frame.targetPath.empty())
            c.outputFolder = ExtractFilePathW(ExpandFileNameW(frame.targetPath));
        c.hyperlink = editing::Host().HyperlinkFormat();
        const int count = doc.ParagraphCount();
        // Throwing rather than returning sends the empty document through the handler below, which
        // also ends the temporary view mode.
        if (count == 0)
            throw std::runtime_error("empty document");
        c.firstMain = doc.GetStoryStart(model::Story::Main);
        c.lastMain = std::max(c.firstMain, doc.GetStoryEnd(model::Story::Main));
        // For a partial save the range's end is clamped into the main story, so an end in another
        // story cannot carry the loop beyond it.
        if (!frame.options.wholeDocument)
            c.lastMain = std::clamp(frame.options.range.end.paragraph, c.firstMain, c.lastMain);
        // Numbers are rebuilt before anything is written because WriteParagraph reads each
        // paragraph's finished number text.
        editing::RebuildListNumbers(doc);
        html_writer::ComputeBaseStyle(c);
        if (!c.clipboard)
            c.Out("<!DOCTYPE html>\r\n");
        c.Out("<html>\r\n");
        html_writer::WriteHead(c);
        html_writer::WriteBodyStart(c);
        // The fragment comments are the marks of the Windows HTML clipboard format: a program that
        // pastes takes what lies between them and leaves the surrounding page.
        if (c.clipboard)
            c.Out("<!--StartFragment-->\r\n\r\n");
        c.story = model::Story::Main;
        html_writer::WriteParagraphs(c, c.firstMain, c.lastMain);
        // Notes follow the main text under a short rule, footnotes before endnotes, and a story
        // without paragraphs writes no rule. The current note is cleared so that the second story
        // does not start inside the first one's last note.
        for (const int story : {model::Story::Footnotes, model::Story::Endnotes}) {
            if (doc.StoryCount(story) == 0)
                continue;
            c.story = story;
            c.currentNote = nullptr;
            c.Out("<p>&nbsp;</p>\r\n<hr align=\"left\" size=\"1\" width=\"33%\">\r\n");
            html_writer::WriteParagraphs(c, doc.GetStoryStart(story), doc.GetStoryEnd(story));
        }
        if (c.clipboard)
            c.Out("\r\n<!--EndFragment-->\r\n");
        c.Out("</body>\r\n</html>");
        // A save to memory leaves its text in the frame's buffer for the caller; only a file save
        // has the remainder written out here, and a failure there counts as a failed save.
        if (!frame.options.toMemory)
            files::FlushOutputBuffer(frame);
    } catch (...) {
        if (temporaryView)
            doc.LeaveTemporaryViewMode(restore);
        return 2;
    }
    if (temporaryView)
        doc.LeaveTemporaryViewMode(restore);
    return 0;
}

// Hands the writer to the files layer, which calls it through this pointer; it needs to run before
// the first HTML save.
void RegisterHtmlWriter() { files::RegisterHtmlWriter(&WriteHtmlDocument); }

}  // namespace formats
