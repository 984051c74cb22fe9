/*
 * Turns DrawingML and VML shape elements into outlines with resolved colours, then paints a group
 * of them into one enhanced metafile that joins the document as a picture. ReadDrawingTheme has to
 * fill the theme first, because ReadDrawingMLShape looks up scheme colours and style line widths
 * in it; ReadVmlShape works without a theme. Both readers measure in EMU from the shape's top left
 * corner with y growing downwards, and both return whether anything would be painted. Colours hold
 * red in the lowest byte, and model::kAutoColor stands for no colour, so a fill or line left at it
 * is not painted. DrawArrangement takes the finished shapes and related images in list order, so
 * later members cover earlier ones.
 */
#include "formats/docx/DocxDrawnShapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "files/LinkedPictures.h"
#include "formats/docx/DocxPackage.h"
#include "formats/docx/DocxReadContext.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Shapes.h"
#include "platform/Metafile.h"
#include "platform/core/Ascii.h"
#include "platform/core/Hsl.h"

namespace formats {

namespace {

using Points = std::vector<std::pair<double, double>>;

constexpr double kPi = std::numbers::pi;

// --- colours ---------------------------------------------------------------------------------

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0 to 1
};

// Red sits in the lowest byte: 0x00A5FF, the table's orange, gives r = 1, g = 165/255, or about
// 0.65, and b = 0.
Rgb RgbOf(std::uint32_t color) {
    return {(color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0};
}

// Clamping before the scaling keeps a channel outside 0 to 1 from spilling into its neighbour's
// byte. A channel of 0.5 becomes 127.5 and rounds to 128.
std::uint32_t ColorOf(const Rgb& c) {
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

// The colours CSS and the drawing vocabularies name most.
constexpr std::pair<const char*, std::uint32_t> kNamedColors[] = {
    {"black", 0x000000},  {"silver", 0xC0C0C0}, {"gray", 0x808080},    {"grey", 0x808080},  {"white", 0xFFFFFF},
    {"maroon", 0x000080}, {"red", 0x0000FF},    {"purple", 0x800080},  {"fuchsia", 0xFF00FF}, {"magenta", 0xFF00FF},
    {"green", 0x008000},  {"lime", 0x00FF00},   {"olive", 0x008080},   {"yellow", 0x00FFFF}, {"navy", 0x800000},
    {"blue", 0xFF0000},   {"teal", 0x808000},   {"aqua", 0xFFFF00},    {"cyan", 0xFFFF00},   {"orange", 0x00A5FF},
    {"darkgray", 0xA9A9A9}, {"lightgray", 0xD3D3D3}, {"window", 0xFFFFFF}, {"windowtext", 0x000000}};

// The comparison ignores ASCII case. The table is in the same byte order as RgbOf, so "red" is
// 0x0000FF. A name outside the table gives kAutoColor, which callers treat as no colour.
std::uint32_t NamedColor(const std::string& name) {
    const std::string lower = platform::LowerAscii(name);
    for (const auto& [n, value] : kNamedColors)
        if (lower == n)
            return value;
    return model::kAutoColor;
}

// Percentages are stored in thousandths of a percent: "75000" gives 0.75.
double Fraction(const TXML* element) {
    std::int32_t value = 0;
    ParseDocxInt(DocxAttrW(element, "val"), value);
    return value / 100000.0;
}

// A colour's changes, applied in the order the file gives them; luminance and saturation
// changes in a row work on one hue, saturation and luminance, rounded once.
std::uint32_t ApplyColorChanges(std::uint32_t color, const TXML* element) {
    // The colour lives in one of two forms: rgb, or hsl while a run of luminance and saturation
    // changes is open. With a luminance of 0.4, lumMod 75000 followed by lumOff 25000 gives 0.3
    // and then 0.55.
    Rgb rgb = RgbOf(color);
    std::optional<platform::HslColor> hsl;
    // Closes an open HSL run by carrying its result back to rgb. It has to run before a step that
    // reads rgb and once after the loop, or the pending luminance changes would be lost.
    const auto settle = [&] {
        if (hsl)
            rgb = RgbOf(platform::ColorOfHsl(*hsl));
        hsl.reset();
    };
    for (int i = 0; i < element->Count(); ++i) {
        const TXML* change = element->Child(i);
        const std::string& name = change->Name;
        const double v = Fraction(change);
        if (name == "a:lumMod" || name == "a:lumOff" || name == "a:satMod") {
            // The run starts from the colour as it stands, so HSL changes after a shade or tint
            // build on that result.
            if (!hsl)
                hsl = platform::HslOfColor(ColorOf(rgb));
            if (name == "a:lumMod")
                hsl->l = std::clamp(hsl->l * v, 0.0, 1.0);
            else if (name == "a:lumOff")
                hsl->l = std::clamp(hsl->l + v, 0.0, 1.0);
            else
                hsl->s = std::clamp(hsl->s * v, 0.0, 1.0);
            // Skipping settle keeps the run open for the next change.
            continue;
        }
        // An element not handled below, such as a:alpha, leaves the colour as it is but still ends
        // the run.
        settle();
        if (name == "a:shade") {
            // Shade scales towards black: 0.5 halves the three channels.
            rgb = {rgb.r * v, rgb.g * v, rgb.b * v};
        } else if (name == "a:tint") {
            // Tint scales the distance to white: a channel of 0.2 with a tint of 0.5 becomes 1 -
            // 0.8 * 0.5 = 0.6.
            rgb = {1 - (1 - rgb.r) * v, 1 - (1 - rgb.g) * v, 1 - (1 - rgb.b) * v};
        } else if (name == "a:inv") {
            rgb = {1 - rgb.r, 1 - rgb.g, 1 - rgb.b};
        } else if (name == "a:gray") {
            // The weights add up to 1, so white stays white and black stays black.
            const double grey = 0.3 * rgb.r + 0.59 * rgb.g + 0.11 * rgb.b;
            rgb = {grey, grey, grey};
        }
    }
    settle();
    return ColorOf(rgb);
}

std::uint32_t SchemeColor(const DrawingTheme& theme, std::string name, std::uint32_t placeholder) {
    // phClr stands for the colour of the style reference that applies; the caller passes it in as
    // placeholder.
    if (name == "phClr")
        return placeholder;
    // Background and text names are aliases of the light and dark theme entries, and
    // ReadDrawingTheme stores just the latter. No target is itself a source in the table, so a
    // name is mapped at most once.
    static const std::pair<const char*, const char*> kMapped[] = {{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
    for (const auto& [from, to] : kMapped)
        if (name == from)
            name = to;
    const auto it = theme.colors.find(name);
    if (it != theme.colors.end())
        return it->second;
    // Without a theme part, the colours every new document starts with.
    return name == "lt1" || name == "lt2" ? 0xFFFFFF : name.starts_with("dk") ? 0x000000 : model::kAutoColor;
}

// The colour element itself: one of the five colour models.
std::uint32_t ColorModelValue(const DrawingTheme& theme, const TXML* color, std::uint32_t placeholder) {
    // An element that is none of the five models gives kAutoColor. DrawingColor relies on this to
    // step over children that are not colours.
    const std::string& name = color->Name;
    if (name == "a:srgbClr")
        return DocxColor(DocxAttrW(color, "val"));
    if (name == "a:schemeClr")
        return SchemeColor(theme, DocxAttr(color, "val"), placeholder);
    if (name == "a:sysClr") {
        // The colour recorded in the file wins over the system colour's name, so the result does
        // not depend on the settings of this computer. The name is tried when lastClr gives no
        // colour.
        const std::uint32_t last = DocxColor(DocxAttrW(color, "lastClr"));
        return last != model::kAutoColor ? last : NamedColor(DocxAttr(color, "val"));
    }
    if (name == "a:prstClr")
        return NamedColor(DocxAttr(color, "val"));
    if (name == "a:scrgbClr") {
        // Linear light in thousandths of a percent.
        const auto channel = [&](const char* attribute) {
            // The power of 1/2.2 turns linear light into a screen value: 50000 is 0.5, which
            // becomes about 0.73 and so the byte 186.
            std::int32_t v = 0;
            ParseDocxInt(DocxAttrW(color, attribute), v);
            return std::pow(std::clamp(v / 100000.0, 0.0, 1.0), 1 / 2.2);
        };
        return ColorOf({channel("r"), channel("g"), channel("b")});
    }
    return model::kAutoColor;
}

// --- outlines --------------------------------------------------------------------------------

void AppendArc(Points& points, double cx, double cy, double rx, double ry, double startDegrees, double sweepDegrees) {
    // One step covers at most 5 degrees, with at least two steps: a sweep of 90 takes 18 steps and
    // adds 19 points, both ends included. As y grows downwards, a positive sweep runs clockwise on
    // the page, and 90 degrees is the bottom of the ellipse.
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweepDegrees) / 5)));
    for (int i = 0; i <= steps; ++i) {
        const double a = (startDegrees + sweepDegrees * i / steps) * kPi / 180;
        points.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
}

// Appends a cubic curve as 16 straight pieces. The start p0 is left out, since the outline is
// expected to end there already; the last step has t = 1 and lands on p3.
void AppendBezier(Points& points, std::pair<double, double> p0, std::pair<double, double> p1, std::pair<double, double> p2,
                  std::pair<double, double> p3) {
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        points.emplace_back(a * p0.first + b * p1.first + c * p2.first + d * p3.first,
                            a * p0.second + b * p1.second + c * p2.second + d * p3.second);
    }
}

Points Ellipse(double w, double h) {
    Points points;
    AppendArc(points, w / 2, h / 2, w / 2, h / 2, 0, 360);
    // A full sweep ends where it began. The closed path joins the ends itself, so the repeated
    // point goes.
    points.pop_back();
    return points;
}

Points RoundRectangle(double w, double h, double r) {
    // Half the shorter side is the largest radius at which neighbouring corners do not overlap;
    // there the two arcs at each short end meet in a half circle.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    Points points;
    // The arcs go clockwise from the top edge at the right-hand corner. The straight sides need no
    // points of their own: they arise between the end of one arc and the start of the next.
    AppendArc(points, w - r, r, r, r, -90, 90);
    AppendArc(points, w - r, h - r, r, r, 0, 90);
    AppendArc(points, r, h - r, r, r, 90, 90);
    AppendArc(points, r, r, r, r, 180, 90);
    return points;
}

// A regular polygon (or a star, with inner the ratio of its inner radius) stretched to fill
// the box.
Points Regular(double w, double h, int corners, double startDegrees, double inner = 0) {
    // The figure is first built on a circle of radius 1. A star has twice as many points, the odd
    // ones drawn in to the inner radius: five corners give ten points.
    Points unit;
    const int n = inner > 0 ? corners * 2 : corners;
    for (int i = 0; i < n; ++i) {
        const double a = (startDegrees + 360.0 * i / n) * kPi / 180;
        const double r = inner > 0 && i % 2 ? inner : 1;
        unit.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    // Measures what the figure really covers, because a polygon seldom fills its circle's square.
    // A pentagon with its tip up reaches from -1 to about 0.81 in height and 0.95 to either side,
    // and would leave gaps in the box without the stretch.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const auto& [x, y] : unit)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    Points points;
    for (const auto& [x, y] : unit)
        points.emplace_back((x - left) / (right - left) * w, (y - top) / (bottom - top) * h);
    return points;
}

// An arrow pointing along its length, across it its thickness; shaft the fraction of the
// thickness its shaft takes, head the length of its head.
Points Arrow(double length, double thickness, double shaft, double head, bool bothEnds) {
    // The shaft is centred across the thickness: 100 with a shaft of 0.5 puts its edges at 25 and
    // 75.
    const double y1 = thickness * (1 - shaft) / 2, y2 = thickness - y1, mid = thickness / 2;
    // Keeps the head inside the arrow, and with two heads stops them from crossing in the middle.
    head = std::min(head, bothEnds ? length / 2 : length);
    const double x1 = length - head;
    Points points;
    if (bothEnds)
        points = {{0, mid}, {head, 0}, {head, y1}};
    else
        points = {{0, y1}};
    // The outline runs along the upper edge to the tip at the far end and back along the lower
    // edge. The points added before and after this line are the near end, a flat tail or a second
    // head.
    points.insert(points.end(), {{x1, y1}, {x1, 0}, {length, mid}, {x1, thickness}, {x1, y2}});
    if (bothEnds)
        points.insert(points.end(), {{head, y2}, {head, thickness}});
    else
        points.emplace_back(0, y2);
    return points;
}

// The value of a preset's adjustment ("adj", "adj1" ...) as a fraction, or its default.
double Adjustment(const TXML* geometry, const char* name, double fallback) {
    // Looks for a guide with the wanted name and a formula of the form "val N": "val 25000" gives
    // 0.25. Guides with other formulas are passed over, and without a match the caller's default
    // holds.
    const TXML* list = XmlFindChild(geometry, "a:avLst");
    for (int i = 0; i < list->Count(); ++i) {
        const TXML* guide = list->Child(i);
        const std::string formula = DocxAttr(guide, "fmla");
        if (guide->Name != "a:gd" || DocxAttr(guide, "name") != name || !formula.starts_with("val "))
            continue;
        // Needs no starting value, as it is read just after a successful parse.
        std::int32_t value;
        if (ParseDocxInt(Utf8ToWide(formula.substr(4)), value))
            return value / 100000.0;
    }
    return fallback;
}

// The outline of a preset shape of width × height; an outline of no other known preset is
// its box.
std::vector<DrawnPath> PresetPaths(const std::string& preset, const TXML* geometry, double w, double h) {
    // Most adjustments are fractions of the shorter side rather than of the width, so corners and
    // slants keep their proportions when a shape is stretched.
    const double ss = std::min(w, h);
    const auto adj = [&](const char* name, double fallback) { return Adjustment(geometry, name, fallback); };
    const auto closed = [](Points points) { return std::vector<DrawnPath>{DrawnPath{std::move(points), true, true, true}}; };
    // Lines and connectors are neither closed nor filled. Staying open is also what lets
    // DrawShapeOnto put arrowheads on them.
    const auto open = [](Points points) { return std::vector<DrawnPath>{DrawnPath{std::move(points), false, false, true}}; };
    if (preset == "line" || preset == "straightConnector1")
        return open({{0, 0}, {w, h}});
    // Has to come before the prefix test below, which would match it too and give it a second
    // bend.
    if (preset == "bentConnector2")
        return open({{0, 0}, {w, 0}, {w, h}});
    if (preset.starts_with("bentConnector")) {
        // The other bent connectors share one route of three segments, with the middle one upright
        // at adj1 of the width, halfway by default.
        const double x = w * adj("adj1", 0.5);
        return open({{0, 0}, {x, 0}, {x, h}, {w, h}});
    }
    if (preset.starts_with("curvedConnector")) {
        // AppendBezier does not add its starting point, so the outline has to begin with it. Both
        // control points lie at x, which gives an S that leaves and arrives horizontally.
        Points points{{0, 0}};
        const double x = w * adj("adj1", 0.5);
        AppendBezier(points, {0, 0}, {x, 0}, {x, h}, {w, h});
        return open(std::move(points));
    }
    // Presets that are round in the main share the plain ellipse; holes, faces and callout
    // pointers are not drawn.
    if (preset == "ellipse" || preset == "flowChartConnector" || preset == "donut" || preset == "cloud" ||
        preset == "smileyFace" || preset == "noSmoking" || preset == "cloudCallout" || preset == "wedgeEllipseCallout")
        return closed(Ellipse(w, h));
    // At 100 by 60 the default adjustment gives a corner radius of 10.
    if (preset == "roundRect" || preset == "wedgeRoundRectCallout")
        return closed(RoundRectangle(w, h, ss * adj("adj", 0.16667)));
    if (preset == "flowChartAlternateProcess")
        return closed(RoundRectangle(w, h, ss / 6));
    if (preset == "flowChartTerminator")
        return closed(RoundRectangle(w, h, ss / 2));
    // The tip's place is a fraction of the width, not of the shorter side: 0 puts it over the left
    // corner and 1 over the right.
    if (preset == "triangle" || preset == "flowChartExtract")
        return closed({{w * adj("adj", 0.5), 0}, {w, h}, {0, h}});
    if (preset == "flowChartMerge")
        return closed({{0, 0}, {w, 0}, {w / 2, h}});
    if (preset == "rtTriangle")
        return closed({{0, 0}, {w, h}, {0, h}});
    if (preset == "diamond" || preset == "flowChartDecision")
        return closed({{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}});
    if (preset == "parallelogram" || preset == "flowChartInputOutput") {
        // At 200 by 100 the default slant is 25: the top edge runs from 25 to 200 and the bottom
        // edge from 0 to 175. The limit of w keeps the corners from crossing.
        const double x = preset == "parallelogram" ? std::min(w, ss * adj("adj", 0.25)) : w / 5;
        return closed({{x, 0}, {w, 0}, {w - x, h}, {0, h}});
    }
    if (preset == "trapezoid" || preset == "flowChartManualOperation") {
        // At w / 2 the slanted sides meet in a point, so a larger inset would turn the short edge
        // inside out. The flowchart form is the same figure upside down with a fixed inset.
        const double x = std::min(w / 2, preset == "trapezoid" ? ss * adj("adj", 0.25) : w / 5);
        return preset == "trapezoid" ? closed({{x, 0}, {w - x, 0}, {w, h}, {0, h}})
                                     : closed({{0, 0}, {w, 0}, {w - x, h}, {x, h}});
    }
    if (preset == "hexagon" || preset == "flowChartPreparation") {
        const double x = std::min(w / 2, ss * adj("adj", 0.25));
        return closed({{x, 0}, {w - x, 0}, {w, h / 2}, {w - x, h}, {x, h}, {0, h / 2}});
    }
    if (preset == "octagon") {
        // The default is 1 - 1/√2, which makes the octagon regular on a square: with a side of 100
        // the cut is 29.29, and straight and slanted sides both come to about 41.42.
        const double x = std::min(ss / 2, ss * adj("adj", 0.29289));
        return closed({{x, 0}, {w - x, 0}, {w, x}, {w, h - x}, {w - x, h}, {x, h}, {0, h - x}, {0, x}});
    }
    static const std::pair<const char*, int> kRegular[] = {{"heptagon", 7}, {"decagon", 10}, {"dodecagon", 12}};
    for (const auto& [name, corners] : kRegular)
        if (preset == name)
            return closed(Regular(w, h, corners, -90));
    if (preset == "star4")
        return closed(Regular(w, h, 4, -90, 0.25));
    if (preset == "star5")
        return closed(Regular(w, h, 5, -90, 0.382));
    // star4 and star5 are answered above, with sharper points of their own, and must stay ahead of
    // this prefix test. The number after "star" is the count of points: "star12" gives 12, and
    // text that is no number gives 0, raised to 4.
    if (preset.starts_with("star")) {
        const int corners = std::clamp(std::atoi(preset.c_str() + 4), 4, 32);
        return closed(Regular(w, h, corners, -90, 0.75));
    }
    if (preset == "rightArrow" || preset == "leftArrow" || preset == "leftRightArrow" || preset == "upArrow" ||
        preset == "downArrow" || preset == "upDownArrow") {
        const bool vertical = preset == "upArrow" || preset == "downArrow" || preset == "upDownArrow";
        const bool both = preset == "leftRightArrow" || preset == "upDownArrow";
        const double length = vertical ? h : w, thickness = vertical ? w : h;
        // The six arrows are built as one pointing right, with length along the direction of the
        // arrow, and then turned point by point.
        Points points = Arrow(length, thickness, adj("adj1", 0.5), ss * adj("adj2", 0.5), both);
        for (auto& [x, y] : points) {
            if (preset == "leftArrow")
                x = length - x;
            if (vertical)
                std::swap(x, y);
            // After the swap y holds the distance along the arrow, so this mirrors lengthwise. An
            // up arrow 40 wide and 100 high has its tip at (100, 20), then (20, 100) and finally
            // (20, 0), the middle of the top edge.
            if (preset == "upArrow")
                y = length - y;
        }
        return closed(std::move(points));
    }
    if (preset == "pentagon")
        return closed(Regular(w, h, 5, -90));
    if (preset == "chevron" || preset == "homePlate") {
        const double x = std::min(w, ss * adj("adj", 0.5));
        if (preset == "chevron")
            return closed({{0, 0}, {w - x, 0}, {w, h / 2}, {w - x, h}, {0, h}, {x, h / 2}});
        return closed({{0, 0}, {w - x, 0}, {w, h / 2}, {w - x, h}, {0, h}});
    }
    if (preset == "plus" || preset == "flowChartSummingJunction" || preset == "mathPlus") {
        // x is the side of the square cut from each corner: on a square of 100, 0.25 leaves arms
        // 50 wide and 0.35 leaves arms 30 wide.
        const double x = ss * (preset == "plus" ? adj("adj", 0.25) : 0.35);
        return closed({{x, 0}, {w - x, 0}, {w - x, x}, {w, x}, {w, h - x}, {w - x, h - x}, {w - x, h}, {x, h},
                       {x, h - x}, {0, h - x}, {0, x}, {x, x}});
    }
    // IsPlainFilledRectangle recognises this order of corners, from the origin along the top edge
    // and round, so changing it here would make that test fail.
    return closed({{0, 0}, {w, 0}, {w, h}, {0, h}});
}

// A freeform's paths (a:custGeom/a:pathLst), each in its own coordinates scaled to the box.
std::vector<DrawnPath> CustomPaths(const TXML* geometry, double w, double h) {
    std::vector<DrawnPath> paths;
    const TXML* list = XmlFindChild(geometry, "a:pathLst");
    for (int i = 0; i < list->Count() && paths.size() < 256; ++i) {
        const TXML* path = list->Child(i);
        if (path->Name != "a:path")
            continue;
        std::int32_t pw = 0, ph = 0;
        ParseDocxInt(DocxAttrW(path, "w"), pw);
        ParseDocxInt(DocxAttrW(path, "h"), ph);
        // A path 200 units wide in a box of 914400 EMU scales by 4572. Without a positive size of
        // its own, the path's coordinates are used as they are.
        const double sx = pw > 0 ? w / pw : 1, sy = ph > 0 ? h / ph : 1;
        const std::string fill = DocxAttr(path, "fill"), stroke = DocxAttr(path, "stroke");
        DrawnPath current;
        // The fill and stroke switches hold for the whole a:path, while flush resets points and
        // closed for each outline in it.
        current.closed = false;
        current.filled = fill != "none";
        current.stroked = stroke != "0" && stroke != "false";
        // Ends the current outline. Fewer than two points draw nothing and are dropped, so a
        // moveTo with no step after it leaves no path.
        const auto flush = [&] {
            if (current.points.size() >= 2)
                paths.push_back(current);
            current.points.clear();
            current.closed = false;
        };
        const auto point = [&](const TXML* pt) {
            std::int32_t x = 0, y = 0;
            ParseDocxInt(DocxAttrW(pt, "x"), x);
            ParseDocxInt(DocxAttrW(pt, "y"), y);
            return std::pair<double, double>{x * sx, y * sy};
        };
        for (int k = 0; k < path->Count() && current.points.size() < 65536; ++k) {
            const TXML* step = path->Child(k);
            // Curves and arcs carry no starting point in the file; they go on from the last point
            // of the outline, or from the origin when it is empty.
            const std::pair<double, double> last = current.points.empty() ? std::pair<double, double>{0, 0} : current.points.back();
            if (step->Name == "a:moveTo") {
                // The outline so far is kept without being closed; a:close alone closes one.
                flush();
                current.points.push_back(point(XmlFindChild(step, "a:pt")));
            } else if (step->Name == "a:lnTo") {
                current.points.push_back(point(XmlFindChild(step, "a:pt")));
            } else if (step->Name == "a:cubicBezTo" && step->Count() >= 3) {
                AppendBezier(current.points, last, point(step->Child(0)), point(step->Child(1)), point(step->Child(2)));
            } else if (step->Name == "a:quadBezTo" && step->Count() >= 2) {
                // A quadratic curve is exactly a cubic one whose control points lie two thirds of
                // the way from each end to the single control point. With ends 0 and 60 and
                // control 30, they are 20 and 40.
                const auto c = point(step->Child(0)), end = point(step->Child(1));
                AppendBezier(current.points, last, {last.first + (c.first - last.first) * 2 / 3, last.second + (c.second - last.second) * 2 / 3},
                             {end.first + (c.first - end.first) * 2 / 3, end.second + (c.second - end.second) * 2 / 3}, end);
            } else if (step->Name == "a:arcTo") {
                std::int32_t wr = 0, hr = 0, start = 0, sweep = 0;
                ParseDocxInt(DocxAttrW(step, "wR"), wr);
                ParseDocxInt(DocxAttrW(step, "hR"), hr);
                ParseDocxInt(DocxAttrW(step, "stAng"), start);
                ParseDocxInt(DocxAttrW(step, "swAng"), sweep);
                // The file gives radii and angles but no centre, with angles in 60,000ths of a
                // degree (5400000 is 90). The centre follows from the current point lying on the
                // arc at the start angle: from (100, 50) with rx 50 and start 0 it is (50, 50).
                const double rx = wr * sx, ry = hr * sy, a = start / 60000.0 * kPi / 180;
                AppendArc(current.points, last.first - rx * std::cos(a), last.second - ry * std::sin(a), rx, ry, start / 60000.0,
                          sweep / 60000.0);
            } else if (step->Name == "a:close") {
                // The flag has to be set before flush, which copies the outline and then clears
                // the flag.
                current.closed = true;
                flush();
            }
        }
        // Keeps the last outline when the path ends without a:close.
        flush();
    }
    return paths;
}

// The spellings VML uses for "off", tested for fills as well as lines. An absent attribute is an
// empty string and does not count as off.
bool IsNoLine(const std::string& value) { return value == "f" || value == "false" || value == "0"; }

// An arrowhead's type other than none.
bool HasArrowHead(const TXML* end) {
    const std::string type = DocxAttr(end, "type");
    return !IsEmptyXmlNode(end) && !type.empty() && type != "none";
}

// The fill of a:solidFill, a:gradFill (its first stop) or a:pattFill (its foreground) among
// properties' children; false when there is none of them.
bool ReadFillElement(const DrawingTheme& theme, const TXML* properties, std::uint32_t placeholder, std::uint32_t& color) {
    // An explicit "no fill" answers true with kAutoColor. The caller then does not fall back to
    // the style's colour, as it does on false.
    if (!IsEmptyXmlNode(XmlFindChild(properties, "a:noFill"))) {
        color = model::kAutoColor;
        return true;
    }
    // The answer stays true when the element's colour cannot be resolved; the part then goes
    // unpainted rather than taking the style's colour.
    if (const TXML* solid = XmlFindChild(properties, "a:solidFill"); !IsEmptyXmlNode(solid)) {
        color = DrawingColor(theme, solid, placeholder);
        return true;
    }
    if (const TXML* gradient = XmlFindChild(properties, "a:gradFill"); !IsEmptyXmlNode(gradient)) {
        color = DrawingColor(theme, XmlFindChild(XmlFindChild(gradient, "a:gsLst"), "a:gs"), placeholder);
        return true;
    }
    if (const TXML* pattern = XmlFindChild(properties, "a:pattFill"); !IsEmptyXmlNode(pattern)) {
        color = DrawingColor(theme, XmlFindChild(pattern, "a:fgClr"), placeholder);
        return true;
    }
    return false;
}

// A style reference's index and colour (a:fillRef, a:lnRef); kAutoColor for index 0.
std::uint32_t StyleReference(const DrawingTheme& theme, const TXML* reference, int& index) {
    // A reference that is absent, has no readable number or has one below 1 counts as index 0.
    // Otherwise the index starts from 1, which is how the caller picks from the theme's line
    // widths.
    std::int32_t value = 0;
    if (IsEmptyXmlNode(reference) || !ParseDocxInt(DocxAttrW(reference, "idx"), value) || value <= 0) {
        index = 0;
        return model::kAutoColor;
    }
    index = value;
    return DrawingColor(theme, reference, model::kAutoColor);
}

// --- VML -------------------------------------------------------------------------------------

// The preset outline of a VML shape type by its number (o:spt, or "#_x0000_tNN").
std::string VmlPreset(int type) {
    // Several types share an outline, such as 20 and 32. A number not listed gives an empty name,
    // on which ReadVmlShape refuses the shape.
    static const std::pair<int, const char*> kTypes[] = {
        {1, "rect"},       {2, "roundRect"},     {3, "ellipse"},   {4, "diamond"},     {5, "triangle"},
        {6, "rtTriangle"}, {7, "parallelogram"}, {8, "trapezoid"}, {9, "hexagon"},     {10, "octagon"},
        {11, "plus"},      {12, "star5"},        {13, "rightArrow"}, {15, "homePlate"}, {20, "line"},
        {32, "line"},      {55, "chevron"},      {56, "pentagon"}, {66, "leftArrow"},  {67, "downArrow"},
        {68, "upArrow"},   {69, "leftRightArrow"}, {70, "upDownArrow"}, {109, "rect"}, {110, "diamond"},
        {116, "flowChartTerminator"}, {120, "ellipse"}};
    for (const auto& [number, name] : kTypes)
        if (number == type)
            return name;
    return {};
}

}  // namespace

void ReadDrawingTheme(const TXML* themeElements, DrawingTheme& theme) {
    const TXML* scheme = XmlFindChild(themeElements, "a:clrScheme");
    for (int i = 0; i < scheme->Count(); ++i) {
        const TXML* entry = scheme->Child(i);
        if (!entry->Name.starts_with("a:") || entry->Count() == 0)
            continue;
        // An entry's colour is its first child. One that cannot be resolved is not stored, which
        // leaves SchemeColor to its own fallback.
        const std::uint32_t color = ColorModelValue(theme, entry->Child(0), model::kAutoColor);
        // The prefix goes, so "a:accent1" is stored as "accent1", the form in which a:schemeClr
        // names it.
        if (color != model::kAutoColor)
            theme.colors[entry->Name.substr(2)] = color;
    }
    const TXML* lines = XmlFindChild(XmlFindChild(themeElements, "a:fmtScheme"), "a:lnStyleLst");
    for (int i = 0; i < lines->Count(); ++i) {
        std::int32_t width = 0;
        ParseDocxInt(DocxAttrW(lines->Child(i), "w"), width);
        // A width is added for each line style in turn, even a zero one, because a:lnRef finds its
        // width by position. The upper limit is 20 points of 12700 EMU.
        theme.lineWidths.push_back(std::clamp(width, 0, 20 * 12700));
    }
}

// The first child that resolves to a colour decides, and its own children are the changes applied
// to it. A holder with no such child, or with no children, gives kAutoColor.
std::uint32_t DrawingColor(const DrawingTheme& theme, const TXML* holder, std::uint32_t placeholder) {
    for (int i = 0; i < holder->Count(); ++i) {
        const TXML* color = holder->Child(i);
        const std::uint32_t value = ColorModelValue(theme, color, placeholder);
        if (value != model::kAutoColor)
            return ApplyColorChanges(value, color);
    }
    return model::kAutoColor;
}

// Starting both at kAutoColor means a part the readers leave alone is not painted.
DrawnShape::DrawnShape() : fill(model::kAutoColor), line(model::kAutoColor) {}

// A colour counts just when some path uses it: a connector that has a fill but no line draws
// nothing, since its path is not filled.
bool DrawnShape::Draws() const {
    if (fill == model::kAutoColor && line == model::kAutoColor)
        return false;
    return std::any_of(paths.begin(), paths.end(), [&](const DrawnPath& path) {
        return (path.filled && fill != model::kAutoColor) || (path.stroked && line != model::kAutoColor);
    });
}

bool DrawnShape::IsPlainFilledRectangle() const {
    // Half turns leave a rectangle where it is, while a quarter turn would swap its sides. Flips
    // are not tested, since mirroring does not change a rectangle.
    if (fill == model::kAutoColor || line != model::kAutoColor || std::fmod(rotation, 180) != 0 || paths.size() != 1 ||
        paths[0].points.size() != 4 || !paths[0].closed || !paths[0].filled)
        return false;
    // The corners must run from the origin along the top edge, down the right side and back along
    // the bottom, as PresetPaths lays out its box. The comparisons are exact, so a slightly skewed
    // freeform is refused.
    const Points& p = paths[0].points;
    return p[0].first == 0 && p[0].second == 0 && p[1].second == 0 && p[3].first == 0 && p[2].first == p[1].first &&
           p[2].second == p[3].second;
}

// Geometry comes first, then colours, then line width and arrowheads. A shape that would paint
// nothing makes the result false, though out is filled in by then.
bool ReadDrawingMLShape(const DrawingTheme& theme, const TXML* shape, double width, double height, DrawnShape& out) {
    const TXML* properties = XmlFindChild(shape, "wps:spPr");
    const TXML* style = XmlFindChild(shape, "wps:style");
    const TXML* xfrm = XmlFindChild(properties, "a:xfrm");
    std::int32_t rotation = 0;
    // Rotation is in 60,000ths of a degree: 5400000 becomes 90.
    if (ParseDocxInt(DocxAttrW(xfrm, "rot"), rotation))
        out.rotation = rotation / 60000.0;
    out.flipH = DocxAttrSwitchOn(xfrm, "flipH");
    out.flipV = DocxAttrSwitchOn(xfrm, "flipV");
    // A freeform takes precedence over a preset. With neither, the preset's name is empty and
    // PresetPaths answers with the box.
    if (const TXML* custom = XmlFindChild(properties, "a:custGeom"); !IsEmptyXmlNode(custom)) {
        out.paths = CustomPaths(custom, width, height);
    } else {
        const TXML* preset = XmlFindChild(properties, "a:prstGeom");
        out.paths = PresetPaths(DocxAttr(preset, "prst"), preset, width, height);
    }
    int fillIndex = 0, lineIndex = 0;
    // The style's colours are needed before the shape's own properties are read: they replace
    // phClr there and serve as the fallback when the properties name no fill.
    const std::uint32_t styleFill = StyleReference(theme, XmlFindChild(style, "a:fillRef"), fillIndex);
    const std::uint32_t styleLine = StyleReference(theme, XmlFindChild(style, "a:lnRef"), lineIndex);
    if (!ReadFillElement(theme, properties, styleFill, out.fill))
        out.fill = styleFill;
    const TXML* line = XmlFindChild(properties, "a:ln");
    if (!ReadFillElement(theme, line, styleLine, out.line))
        out.line = styleLine;
    std::int32_t lineWidth = 0;
    // The shape's own width wins, then that of the theme line style the reference names, where
    // index 1 is the first entry. Otherwise out.lineWidth keeps the value it had.
    if (ParseDocxInt(DocxAttrW(line, "w"), lineWidth) && lineWidth >= 0)
        out.lineWidth = std::min(lineWidth, 20 * 12700);
    else if (lineIndex > 0 && static_cast<std::size_t>(lineIndex) <= theme.lineWidths.size())
        out.lineWidth = theme.lineWidths[static_cast<std::size_t>(lineIndex - 1)];
    // The head end belongs to the first point of an open outline and the tail end to the last,
    // which is how DrawShapeOnto places them.
    out.headArrow = HasArrowHead(XmlFindChild(line, "a:headEnd"));
    out.tailArrow = HasArrowHead(XmlFindChild(line, "a:tailEnd"));
    return out.Draws();
}

// With a unit the result is in EMU: "1.5pt" gives 19050, and a bare "2" counts as points and gives
// 25400. An unknown unit fails and leaves out as it was. Without a unit, text after the number
// fails too, but out has been written by then, so the result has to be checked.
bool ParseVmlNumber(const std::string& value, bool withUnit, double& out) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // No digits at all leave end at the start of the text. Infinities, NaN and values beyond 1e9
    // are refused, which bounds what later arithmetic has to handle.
    if (end == value.c_str() || !std::isfinite(v) || std::fabs(v) > 1e9)
        return false;
    const std::string unit(end);
    if (!withUnit) {
        out = v;
        return unit.empty();
    }
    static const std::pair<const char*, double> kUnits[] = {
        {"pt", 12700.0}, {"in", 914400.0}, {"cm", 360000.0}, {"mm", 36000.0}, {"px", 9525.0}, {"", 12700.0}};
    for (const auto& [name, factor] : kUnits)
        if (unit == name) {
            out = v * factor;
            return true;
        }
    return false;
}

std::uint32_t VmlColor(const std::string& text) {
    // Cuts off what follows the first space, so "#4f81bd [3204]" is read as "#4f81bd".
    std::string color = text.substr(0, text.find(' '));
    if (color.starts_with("#")) {
        std::string hex = color.substr(1);
        // The short form doubles its digits: "#f00" becomes "ff0000".
        if (hex.size() == 3)
            hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        return hex.size() == 6 ? DocxColor(Utf8ToWide(hex)) : model::kAutoColor;
    }
    return NamedColor(color);
}

bool ReadVmlShape(const TXML* element, double width, double height, DrawnShape& out, const Points& polyline) {
    std::string preset;
    const std::string& name = element->Name;
    if (name == "v:rect")
        preset = "rect";
    else if (name == "v:oval")
        preset = "ellipse";
    else if (name == "v:line")
        preset = "line";
    else if (name == "v:roundrect")
        preset = "roundRect";
    if (name == "v:shape") {
        std::string type = DocxAttr(element, "o:spt");
        if (type.empty()) {
            type = DocxAttr(element, "type");
            // The number is what follows the last "_t": "#_x0000_t13" gives "13", a right arrow.
            // Without that mark the text is empty, atoi gives 0, and no preset matches.
            const std::size_t at = type.rfind("_t");
            type = at == std::string::npos ? std::string() : type.substr(at + 2);
        }
        preset = VmlPreset(std::atoi(type.c_str()));
    }
    // The points come from the caller, already parsed; with fewer than two the element is refused
    // below.
    if (name == "v:polyline" && polyline.size() >= 2) {
        out.paths = {DrawnPath{polyline, false, true, true}};
    } else if (preset == "roundRect") {
        // The corner's radius as a fraction of the shorter side's half ("0.2", "20%" or 16.16
        // fixed point "13107f").
        std::string arc = DocxAttr(element, "arcsize");
        // This default differs from the DrawingML one, which is why rounded rectangles do not go
        // through PresetPaths here. At 100 by 60 the radius is 30 * 0.2 = 6.
        double fraction = 0.2;
        if (!arc.empty()) {
            const double v = std::strtod(arc.c_str(), nullptr);
            fraction = arc.ends_with("f") ? v / 65536 : arc.ends_with("%") ? v / 100 : v;
        }
        out.paths = {DrawnPath{RoundRectangle(width, height, std::min(width, height) / 2 * std::clamp(fraction, 0.0, 1.0)), true, true, true}};
    } else if (!preset.empty()) {
        // The empty node holds no adjustments, so VML shapes get the defaults of their preset.
        out.paths = PresetPaths(preset, EmptyXmlNode(), width, height);
    } else {
        return false;
    }
    const TXML* fill = XmlFindChild(element, "v:fill");
    const TXML* stroke = XmlFindChild(element, "v:stroke");
    // The child element's colour takes precedence over the attribute on the shape itself; the same
    // holds for the stroke's colour and weight below.
    const std::string fillColor = !DocxAttr(fill, "color").empty() ? DocxAttr(fill, "color") : DocxAttr(element, "fillcolor");
    const std::string strokeColor = !DocxAttr(stroke, "color").empty() ? DocxAttr(stroke, "color") : DocxAttr(element, "strokecolor");
    // VML shapes are filled unless switched off, in white when no colour is named. A colour that
    // is named but not understood gives kAutoColor, so nothing is filled.
    if (!IsNoLine(DocxAttr(element, "filled")) && !IsNoLine(DocxAttr(fill, "on")) && preset != "line" && name != "v:polyline")
        out.fill = fillColor.empty() ? 0xFFFFFF : VmlColor(fillColor);
    // The outline is likewise on unless switched off, and black when no colour is named.
    if (!IsNoLine(DocxAttr(element, "stroked")) && !IsNoLine(DocxAttr(stroke, "on")))
        out.line = strokeColor.empty() ? 0x000000 : VmlColor(strokeColor);
    const std::string weight = !DocxAttr(stroke, "weight").empty() ? DocxAttr(stroke, "weight") : DocxAttr(element, "strokeweight");
    double emu = 9525;
    // A weight that is absent or unreadable leaves out.lineWidth as it was.
    if (!weight.empty() && ParseVmlNumber(weight, true, emu))
        out.lineWidth = std::clamp(emu, 0.0, 20.0 * 12700);
    const auto arrow = [&](const char* attribute) {
        const std::string type = DocxAttr(stroke, attribute);
        return !type.empty() && type != "none";
    };
    out.headArrow = arrow("startarrow");
    out.tailArrow = arrow("endarrow");
    return out.Draws();
}

namespace {

// Draws one shape onto the metafile DC, k pixels to the EMU.
// Arrowheads are at least smallestHead pixels.
void DrawShapeOnto(HDC dc, const DrawnShape& shape, const EmuRect& place, double k, double smallestHead) {
    const double w = place.width, h = place.height;
    const double angle = shape.rotation * kPi / 180, cosA = std::cos(angle), sinA = std::sin(angle);
    // Maps a point of the shape to a pixel of the metafile. The order matters: mirror inside the
    // box, turn about its centre, move to the shape's place, then scale. A turn of 90 degrees is
    // clockwise: in a box of 100 by 40 the middle of the right side, (100, 20), goes to (50, 70).
    const auto device = [&](std::pair<double, double> p) {
        double x = shape.flipH ? w - p.first : p.first, y = shape.flipV ? h - p.second : p.second;
        const double dx = x - w / 2, dy = y - h / 2;
        x = w / 2 + dx * cosA - dy * sinA;
        y = h / 2 + dx * sinA + dy * cosA;
        // The limit keeps extreme coordinates within what a LONG holds.
        const auto clamp = [](double v) { return static_cast<LONG>(std::llround(std::clamp(v, -1e8, 1e8))); };
        return POINT{clamp((place.x + x) * k), clamp((place.y + y) * k)};
    };
    const int penWidth = std::max(1, static_cast<int>(std::lround(shape.lineWidth * k)));
    HPEN pen = shape.line != model::kAutoColor ? CreatePen(PS_SOLID, penWidth, shape.line) : nullptr;
    HBRUSH brush = shape.fill != model::kAutoColor ? CreateSolidBrush(shape.fill) : nullptr;
    HBRUSH lineBrush = shape.line != model::kAutoColor ? CreateSolidBrush(shape.line) : nullptr;
    // The DC's original pen and brush are kept so that they can be put back before the ones made
    // here are deleted.
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (const DrawnPath& path : shape.paths) {
        std::vector<POINT> points;
        points.reserve(path.points.size());
        for (const auto& p : path.points)
            points.push_back(device(p));
        if (points.size() < 2)
            continue;
        const int count = static_cast<int>(points.size());
        // The fill goes first and without a pen, so the outline drawn afterwards lies on top of
        // it. Polygon joins the ends of an open path for the filling; its stroke still stays open.
        if (path.filled && brush && count >= 3) {
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, brush);
            Polygon(dc, points.data(), count);
        }
        if (path.stroked && pen) {
            SelectObject(dc, pen);
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            // The null brush selected above keeps this call from painting over the fill. A closed
            // path of two points is drawn as a single line.
            if (path.closed && count >= 3)
                Polygon(dc, points.data(), count);
            else
                Polyline(dc, points.data(), count);
        }
        // Arrowheads sit on the ends of an open outline, pointing away from it.
        if (!path.closed && lineBrush) {
            // Draws a filled triangle with its tip on the end point, directed by the last segment
            // alone. Two equal points give no direction, so no head is drawn.
            const auto head = [&](POINT tip, POINT from) {
                const double dx = tip.x - from.x, dy = tip.y - from.y, length = std::hypot(dx, dy);
                if (length <= 0)
                    return;
                // With a pen of 4 pixels and a smaller minimum, size is 12: the base lies 18
                // pixels behind the tip and is 24 wide. DrawArrangement computes its margin from
                // the same factors, so change both together.
                const double size = std::max(3.0 * penWidth, smallestHead), ux = dx / length, uy = dy / length;
                POINT triangle[3] = {tip,
                                     {static_cast<LONG>(std::lround(tip.x - ux * size * 1.5 - uy * size)),
                                      static_cast<LONG>(std::lround(tip.y - uy * size * 1.5 + ux * size))},
                                     {static_cast<LONG>(std::lround(tip.x - ux * size * 1.5 + uy * size)),
                                      static_cast<LONG>(std::lround(tip.y - uy * size * 1.5 - ux * size))}};
                SelectObject(dc, GetStockObject(NULL_PEN));
                SelectObject(dc, lineBrush);
                Polygon(dc, triangle, 3);
            };
            if (shape.headArrow)
                head(points.front(), points[1]);
            if (shape.tailArrow)
                head(points.back(), points[points.size() - 2]);
        }
    }
    // GDI does not delete a pen or brush that is selected into a DC, so the old ones go back
    // first.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(lineBrush)})
        if (object)
            DeleteObject(object);
}

}  // namespace

// Returns the new picture, which the document owns, or null when nothing could be drawn or a
// metafile step fails. Member places are measured from the arrangement's own corner. margin
// reports how far the picture reaches beyond it on each side, so the caller can shift the picture
// back by that much.
model::TShape* DrawArrangement(DocxReadContext& rc, const std::vector<ArrangementMember>& members, double width,
                               double height, double& margin) {
    // A picture a page can hold: up to about 22 inches a side.
    constexpr double kLargest = 22 * 914400.0;
    // Drawn in pixels of the screen, the metafile's reference device, at a few times the size
    // the picture shows at: thin lines are then drawn with pens that scale with the picture
    // (a pen of one pixel stays one pixel at any size), and points fall finer.
    HDC screen = CreateCompatibleDC(nullptr);
    // At 96 pixels per inch one pixel is 9525 EMU. The minimum of 1 keeps the divisions below
    // valid when no screen DC is to be had.
    const double pixelsPerEmu = std::max(1, GetDeviceCaps(screen, LOGPIXELSX)) / 914400.0;
    if (screen)
        DeleteDC(screen);
    margin = 0;
    for (const ArrangementMember& member : members) {
        if (member.image || member.shape.line == model::kAutoColor)
            continue;
        // DrawShapeOnto uses a pen of at least one pixel, so a thinner line still takes up room.
        const double pen = std::max(member.shape.lineWidth, 1 / pixelsPerEmu);
        const bool arrows = member.shape.headArrow || member.shape.tailArrow;
        // Half the pen lies outside the outline, and an arrowhead can reach 1.5 times its size
        // further. At 96 pixels per inch a line of 12700 EMU needs 6350, or with an arrowhead 6350
        // + 38100 * 1.5 = 63500.
        margin = std::max(margin, pen / 2 + (arrows ? std::max(3 * pen, 4 / pixelsPerEmu) * 1.5 : 0));
    }
    // A whole number of twips, so that the picture's place and size in twips are exact.
    margin = std::min(std::ceil(margin / model::kEmuPerTwip) * model::kEmuPerTwip, 914400.0);
    width = std::min(width + 2 * margin, kLargest), height = std::min(height + 2 * margin, kLargest);
    // Written as a negation so that a size that is not a number is refused too.
    if (!(width > 0 && height > 0) || members.empty())
        return nullptr;
    // Up to four times, within what the metafile's drawing surface takes.
    const double larger = std::clamp(std::floor(16000 / (std::max(width, height) * pixelsPerEmu)), 1.0, 4.0);
    // At 192 pixels per inch a side of 22 inches is 4224 pixels, so the factor is 16000 / 4224
    // rounded down, which is 3; smaller pictures reach 4. The frame grows by the same factor, so
    // the drawing fills it.
    const double k = pixelsPerEmu * larger;
    // The frame in hundredths of a millimetre: 360 EMU each.
    const RECT frame{0, 0, static_cast<LONG>(std::max(1.0, std::round(width * larger / 360))),
                     static_cast<LONG>(std::max(1.0, std::round(height * larger / 360)))};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!dc)
        return nullptr;
    // Images drawn smaller than they are then average their pixels instead of dropping some.
    SetStretchBltMode(dc, HALFTONE);
    bool drawn = false;
    // Each member is copied, so adding the margin to its place does not change the caller's list.
    for (ArrangementMember member : members) {
        member.place.x += margin;
        member.place.y += margin;
        if (!member.image) {
            // Four screen pixels enlarged like everything else, the same minimum arrowhead that
            // the margin allows for.
            DrawShapeOnto(dc, member.shape, member.place, k, 4 * larger);
            drawn = true;
            continue;
        }
        std::unique_ptr<model::TShape> picture = LoadRelatedPictureShape(rc, member.image);
        // An image that cannot be loaded is left out and the rest is still drawn. If nothing at
        // all was drawn, the result is null.
        if (!picture)
            continue;
        model::TGraphicPaint paint;
        paint.dc = dc;
        const auto at = [&](double emu) { return static_cast<LONG>(std::llround(std::clamp(emu * k, -1e8, 1e8))); };
        paint.target = RECT{at(member.place.x), at(member.place.y), at(member.place.x + member.place.width),
                            at(member.place.y + member.place.height)};
        paint.original = true;
        picture->Picture().Paint(paint);
        drawn = true;
    }
    // Closing ends the DC and hands over the metafile, so dc must not be used after this.
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (!metafile)
        return nullptr;
    std::string bytes;
    // The first call, without a buffer, asks for the size. When nothing was drawn the size is
    // taken as 0, bytes stays empty, and the function gives up after freeing the handle.
    if (const UINT size = drawn ? GetEnhMetaFileBits(metafile, 0, nullptr) : 0; size > 0) {
        bytes.resize(size);
        if (GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bytes.data())) != size)
            bytes.clear();
    }
    // The bytes are a copy, so the handle can go before the ways out below.
    DeleteEnhMetaFile(metafile);
    if (bytes.empty())
        return nullptr;
    std::unique_ptr<model::TShape> shape = files::LoadPictureShape(rc.doc, std::string(), bytes.data(), bytes.size());
    if (!shape)
        return nullptr;
    model::TShapeProps& props = shape->Props();
    // The size comes from the width before enlargement, margins included, so the picture shows at
    // its true size: 914400 EMU are 1440 twips.
    props.naturalWidth = static_cast<std::int32_t>(std::lround(width / model::kEmuPerTwip));
    props.naturalHeight = static_cast<std::int32_t>(std::lround(height / model::kEmuPerTwip));
    props.scaleX = props.scaleY = 100;
    return rc.doc.AddShape(std::move(shape));
}

}  // namespace formats
