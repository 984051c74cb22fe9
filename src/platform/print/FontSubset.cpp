/*
 * Builds a small TrueType font file in memory from chosen glyphs of a face, in one of two ways.
 * SubsetTrueType copies outlines and rewrites just the component ids inside composites, adding
 * components to the glyph list as it meets them. TrueTypeFromOutlines has FreeType walk each
 * outline through four callbacks that gather points in a Contours, with cubics split into
 * quadratics, and writes fresh simple glyphs. Both clear the checksum field in 'head' and end in
 * AssembleFont, which sorts, pads and checksums the tables.
 */
#include "platform/print/FontSubset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/BigEndian.h"

namespace platform::print {

namespace {

using fonts::Bytes;
using fonts::Tag;
using fonts::U16;
using fonts::U32;

void SetU16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

void SetU32(std::string& out, std::size_t at, std::uint32_t v) {
    SetU16(out, at, static_cast<std::uint16_t>(v >> 16));
    SetU16(out, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A short last word counts as
// padded with zeros: the five bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
std::uint32_t TableChecksum(const std::string& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < table.size() ? static_cast<std::uint8_t>(table[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// Where glyph g's outline lies in 'glyf'; false when loca does not say or points outside.
bool GlyphExtent(Bytes glyf, Bytes loca, bool longOffsets, int numGlyphs, int g, std::size_t& from, std::size_t& to) {
    if (g < 0 || g >= numGlyphs)
        return false;
    const auto at = static_cast<std::size_t>(g);
    if (longOffsets) {
        // Entry g gives the start and entry g + 1 the end, so loca needs g + 2 entries: for glyph
        // 3, 20 bytes of long offsets or 10 of short ones.
        if (loca.size() < (at + 2) * 4)
            return false;
        from = U32(loca, at * 4);
        to = U32(loca, at * 4 + 4);
    } else {
        if (loca.size() < (at + 2) * 2)
            return false;
        from = static_cast<std::size_t>(U16(loca, at * 2)) * 2;
        to = static_cast<std::size_t>(U16(loca, at * 2 + 2)) * 2;
    }
    // Equal offsets pass: the glyph exists but has no outline, as a space does.
    return from <= to && to <= glyf.size();
}

// Visits the components of a composite glyph: the place of each one's glyph id in the outline.
template <typename Visit>
void ForEachComponent(Bytes outline, Visit visit) {
    if (outline.size() < 10 || static_cast<std::int16_t>(U16(outline, 0)) >= 0)
        return;
    std::size_t at = 10;
    // The 4 bytes checked cover the flags and the id, so the place handed to visit lies inside the
    // outline. A record cut short after its id is visited, then ends the loop.
    for (int guard = 0; guard < 1024 && at + 4 <= outline.size(); ++guard) {
        const std::uint16_t flags = U16(outline, at);
        visit(at + 2, U16(outline, at + 2));
        at += 4;
        // The rest of the record is skipped, not read. Flags 0x0029 mean 4 bytes of flags and id,
        // 4 of arguments and 2 of scale, so the next record starts 10 bytes on.
        at += (flags & 0x0001) ? 4 : 2;  // arguments as words or bytes
        if (flags & 0x0008)
            at += 2;  // one scale
        else if (flags & 0x0040)
            at += 4;  // x and y scales
        else if (flags & 0x0080)
            at += 8;  // a 2 by 2 matrix
        if (!(flags & 0x0020))
            break;  // no more components
    }
}

struct FontTable {
    std::uint32_t tag;
    std::string data;
};

// The tables that give glyphs by id, moved into the list.
void AddGlyphTables(std::vector<FontTable>& tables, std::string& glyf, std::string& head, std::string& hhea,
                    std::string& hmtx, std::string& loca, std::string& maxp) {
    // The six strings are left moved-from. Their order here does not matter, as AssembleFont sorts
    // by tag.
    tables.push_back({Tag("glyf"), std::move(glyf)});
    tables.push_back({Tag("head"), std::move(head)});
    tables.push_back({Tag("hhea"), std::move(hhea)});
    tables.push_back({Tag("hmtx"), std::move(hmtx)});
    tables.push_back({Tag("loca"), std::move(loca)});
    tables.push_back({Tag("maxp"), std::move(maxp)});
}

// A font file of the tables: the table directory, then the tables on four-byte boundaries, with
// their checksums and the file's checksum adjustment in 'head'.
std::string AssembleFont(std::vector<FontTable>& tables) {
    std::sort(tables.begin(), tables.end(), [](const FontTable& a, const FontTable& b) { return a.tag < b.tag; });
    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t power = 1, log2 = 0;
    // Finds the largest power of two not above the count, for the directory's search fields: 9
    // tables give power 8 and log2 3, so the fields are 128, 3 and 144 - 128 = 16.
    while (power * 2 <= count) {
        power = static_cast<std::uint16_t>(power * 2);
        ++log2;
    }
    std::string out;
    AppendBE32(out, 0x00010000);
    AppendBE16(out, count);
    AppendBE16(out, static_cast<std::uint16_t>(power * 16));
    AppendBE16(out, log2);
    AppendBE16(out, static_cast<std::uint16_t>(count * 16 - power * 16));
    // The first table follows the 12-byte header and the 16-byte entries, at 156 for 9 tables.
    // Entries record the unpadded size while offset moves on by the padded one, so the second loop
    // must pad the same way.
    std::size_t offset = 12 + 16 * static_cast<std::size_t>(count);
    std::size_t headAt = 0;
    for (const FontTable& t : tables) {
        AppendBE32(out, t.tag);
        AppendBE32(out, TableChecksum(t.data));
        AppendBE32(out, static_cast<std::uint32_t>(offset));
        AppendBE32(out, static_cast<std::uint32_t>(t.data.size()));
        if (t.tag == Tag("head"))
            headAt = offset;
        offset += (t.data.size() + 3) & ~std::size_t{3};
    }
    for (const FontTable& t : tables) {
        out += t.data;
        out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
    }
    // No table can start at 0, so 0 means there is no 'head'. The sum must be taken over the
    // finished file with this field still zero, which is why both callers clear it; afterwards the
    // whole file sums to 0xB1B0AFBA.
    if (headAt != 0)
        SetU32(out, headAt + 8, 0xB1B0AFBAu - TableChecksum(out));
    return out;
}

}  // namespace

// Works through glyphs as a growing queue: an outline just copied may append components, which the
// same loop reaches later. The early empty returns leave glyphs unchanged; after them, ids may be
// replaced and added.
std::string SubsetTrueType(const fonts::SfntFace& face, std::vector<std::uint16_t>& glyphs) {
    const Bytes glyf = face.Table(Tag("glyf")), loca = face.Table(Tag("loca")), head = face.Table(Tag("head")),
                maxp = face.Table(Tag("maxp")), hhea = face.Table(Tag("hhea")), hmtx = face.Table(Tag("hmtx"));
    if (glyf.empty() || loca.empty() || head.size() < 54 || maxp.size() < 6 || hhea.size() < 36 || hmtx.empty() ||
        glyphs.empty())
        return {};
    const int numGlyphs = U16(maxp, 4);
    const bool longOffsets = U16(head, 50) != 0;
    if (numGlyphs == 0)
        return {};

    // The subset's numbering: the glyphs asked for, then the parts of composites as met.
    std::vector<int> newOf(static_cast<std::size_t>(numGlyphs), -1);
    // An id past the face's last glyph becomes 0. A repeated id keeps its own slot, but components
    // refer to the first: for {0, 5, 5}, newOf[5] is 1 and slot 2 gets a second copy of the
    // outline.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i] >= numGlyphs)
            glyphs[i] = 0;
        if (newOf[glyphs[i]] < 0)
            newOf[glyphs[i]] = static_cast<int>(i);
    }
    std::string newGlyf;
    std::vector<std::uint32_t> offsets;
    // The size is read anew on each pass because the lambda below appends to glyphs. A component
    // already numbered is not appended again, so composites that refer to each other cannot keep
    // the loop going.
    for (std::size_t i = 0; i < glyphs.size() && glyphs.size() < 0xFFFF; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(newGlyf.size()));
        std::size_t from = 0, to = 0;
        if (!GlyphExtent(glyf, loca, longOffsets, numGlyphs, glyphs[i], from, to))
            continue;
        const Bytes outline = glyf.subspan(from, to - from);
        const std::size_t at = newGlyf.size();
        newGlyf.append(reinterpret_cast<const char*>(outline.data()), outline.size());
        // Ids are read from the source outline and patched in the copy, hence at + place. If {0,
        // 20} is asked for and 20 is built of 5 and 7, they become 2 and 3, and glyphs ends as {0,
        // 20, 5, 7}.
        ForEachComponent(outline, [&](std::size_t place, std::uint16_t part) {
            if (part >= numGlyphs)
                part = 0;
            if (newOf[part] < 0) {
                newOf[part] = static_cast<int>(glyphs.size());
                glyphs.push_back(part);
            }
            SetU16(newGlyf, at + place, static_cast<std::uint16_t>(newOf[part]));
        });
        // Padding keeps each offset a multiple of four, and short loca entries can hold only even
        // ones.
        newGlyf.resize((newGlyf.size() + 3) & ~std::size_t{3}, '\0');
    }
    offsets.push_back(static_cast<std::uint32_t>(newGlyf.size()));
    const auto count = static_cast<std::uint16_t>(offsets.size() - 1);
    glyphs.resize(count);
    // Short entries hold offset / 2 in 16 bits. 0x1FFFC gives 0xFFFE, which fits; the next
    // multiple of four, 0x20000, gives 0x10000, which does not.
    const bool newLong = newGlyf.size() > 0x1FFFC;
    std::string newLoca;
    for (std::uint32_t offset : offsets) {
        if (newLong)
            AppendBE32(newLoca, offset);
        else
            AppendBE16(newLoca, static_cast<std::uint16_t>(offset / 2));
    }
    std::string newHead(reinterpret_cast<const char*>(head.data()), head.size());
    SetU32(newHead, 8, 0);  // checkSumAdjustment, set when the file is assembled
    SetU16(newHead, 50, newLong ? 1 : 0);

    // Each glyph's advance and left side bearing, all as long metrics.
    const std::size_t longMetrics = std::max<std::size_t>(1, U16(hhea, 34));
    std::string metrics;
    for (std::uint16_t g : glyphs) {
        AppendBE16(metrics, U16(hmtx, std::min<std::size_t>(g, longMetrics - 1) * 4));
        AppendBE16(metrics, g < longMetrics ? U16(hmtx, g * 4 + 2) : U16(hmtx, longMetrics * 4 + (g - longMetrics) * 2));
    }
    std::string newHhea(reinterpret_cast<const char*>(hhea.data()), hhea.size());
    SetU16(newHhea, 34, count);
    std::string newMaxp(reinterpret_cast<const char*>(maxp.data()), maxp.size());
    SetU16(newMaxp, 4, count);

    std::vector<FontTable> tables;
    // Absent tables are left out. The three copied this way serve the hinting instructions that
    // the copied outlines still carry, so they pass through unchanged.
    auto copy = [&](const char (&tag)[5]) {
        const Bytes b = face.Table(Tag(tag));
        if (!b.empty())
            tables.push_back({Tag(tag), std::string(reinterpret_cast<const char*>(b.data()), b.size())});
    };
    copy("cvt ");
    copy("fpgm");
    AddGlyphTables(tables, newGlyf, newHead, newHhea, metrics, newLoca, newMaxp);
    copy("prep");
    return AssembleFont(tables);
}

namespace {

// A glyph's outline as TrueType contours: points on and off the curve, in font units.
struct QuadPoint {
    double x, y;
    bool on;
};

// The state the FreeType callbacks share through their user pointer. The last point is kept
// because a callback is told where a segment ends but not where it starts, which a cubic needs.
struct Contours {
    std::vector<std::vector<QuadPoint>> list;
    double lastX = 0, lastY = 0;

    void On(double x, double y) {
        list.back().push_back({x, y, true});
        lastX = x;
        lastY = y;
    }
};

int ContourMove(const FT_Vector* to, void* user) {
    auto* c = static_cast<Contours*>(user);
    c->list.emplace_back();
    c->On(to->x, to->y);
    return 0;
}

int ContourLine(const FT_Vector* to, void* user) {
    static_cast<Contours*>(user)->On(to->x, to->y);
    return 0;
}

int ContourConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* c = static_cast<Contours*>(user);
    c->list.back().push_back({static_cast<double>(control->x), static_cast<double>(control->y), false});
    c->On(to->x, to->y);
    return 0;
}

// A cubic curve as quadratic pieces: enough pieces that each stays within half a unit of it.
int ContourCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* c = static_cast<Contours*>(user);
    const double x0 = c->lastX, y0 = c->lastY;
    const double x1 = c1->x, y1 = c1->y, x2 = c2->x, y2 = c2->y, x3 = to->x, y3 = to->y;
    // The distance between a cubic and its quadratic shrinks with the cube of the number of
    // pieces. An error of 10 units gives cbrt(20) = 2.71, so 3 pieces; the cap of 16 keeps to half
    // a unit up to an error of 2048.
    const double error = std::hypot(x3 - 3 * x2 + 3 * x1 - x0, y3 - 3 * y2 + 3 * y1 - y0) * std::sqrt(3.0) / 36;
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::cbrt(error / 0.5))), 1, 16);
    auto at = [&](double t, double& x, double& y) {
        const double u = 1 - t;
        x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
    };
    // The derivative, for each piece's own control points.
    auto slope = [&](double t, double& dx, double& dy) {
        const double u = 1 - t;
        dx = 3 * (u * u * (x1 - x0) + 2 * u * t * (x2 - x1) + t * t * (x3 - x2));
        dy = 3 * (u * u * (y1 - y0) + 2 * u * t * (y2 - y1) + t * t * (y3 - y2));
    };
    for (int i = 0; i < pieces; ++i) {
        const double t0 = static_cast<double>(i) / pieces, t1 = static_cast<double>(i + 1) / pieces, h = t1 - t0;
        double px0, py0, px3, py3, d0x, d0y, d1x, d1y;
        at(t0, px0, py0);
        at(t1, px3, py3);
        slope(t0, d0x, d0y);
        slope(t1, d1x, d1y);
        // The piece's cubic control points, then the quadratic that meets it at its middle.
        const double qx1 = px0 + d0x * h / 3, qy1 = py0 + d0y * h / 3;
        const double qx2 = px3 - d1x * h / 3, qy2 = py3 - d1y * h / 3;
        // This control point makes both curves agree at the piece's middle. On one axis with cubic
        // points 0, 4, 8, 6 it is (3 * 12 - 6) / 4 = 7.5, and both middles come to 5.25.
        c->list.back().push_back({(3 * (qx1 + qx2) - px0 - px3) / 4, (3 * (qy1 + qy2) - py0 - py3) / 4, false});
        c->On(px3, py3);
    }
    c->lastX = x3;
    c->lastY = y3;
    return 0;
}

// One simple glyph record; its box goes to box (xMin, yMin, xMax, yMax), its point and contour
// counts are added to the maxima.
std::string GlyphRecord(Contours& contours, std::array<int, 4>& box, int& maxPoints, int& maxContours) {
    std::vector<std::vector<QuadPoint>> kept;
    for (auto& contour : contours.list) {
        // The closing segment ends where the contour began.
        if (contour.size() > 1 && contour.back().on && std::lround(contour.back().x) == std::lround(contour.front().x) &&
            std::lround(contour.back().y) == std::lround(contour.front().y))
            contour.pop_back();
        if (contour.size() >= 2)
            kept.push_back(std::move(contour));
    }
    box = {0, 0, 0, 0};
    if (kept.empty() || kept.size() > 0x7FFF)
        return {};
    std::string flags, xs, ys, ends;
    int points = 0, lastX = 0, lastY = 0;
    bool first = true;
    for (const auto& contour : kept) {
        for (const QuadPoint& p : contour) {
            const int x = static_cast<int>(std::lround(std::clamp(p.x, -32768.0, 32767.0)));
            const int y = static_cast<int>(std::lround(std::clamp(p.y, -32768.0, 32767.0)));
            // Starting from the first point keeps the origin out of the box of a glyph that lies
            // away from it.
            if (first) {
                box = {x, y, x, y};
                first = false;
            }
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            flags += static_cast<char>(p.on ? 1 : 0);  // coordinates as 16-bit differences
            // Differences run on across contours: the format counts from the glyph's previous
            // point, so lastX and lastY are not reset.
            AppendBE16(xs, static_cast<std::uint16_t>(static_cast<std::int16_t>(x - lastX)));
            AppendBE16(ys, static_cast<std::uint16_t>(static_cast<std::int16_t>(y - lastY)));
            lastX = x;
            lastY = y;
            ++points;
        }
        // The index of the contour's last point within the glyph: contours of 4 and 3 points give
        // 3 and 6.
        AppendBE16(ends, static_cast<std::uint16_t>(points - 1));
    }
    if (points > 0xFFFF)
        return {};
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, static_cast<int>(kept.size()));
    std::string out;
    AppendBE16(out, static_cast<std::uint16_t>(kept.size()));
    for (int v : box)
        AppendBE16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    out += ends;
    AppendBE16(out, 0);  // no instructions
    out += flags + xs + ys;
    out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
    return out;
}

}  // namespace

// Keeps one slot for each requested id, in order: a glyph that fails to load or has no contours
// becomes an empty one, so the numbering holds.
std::string TrueTypeFromOutlines(const fonts::SfntFace& face, FT_Face outlines, const std::vector<std::uint16_t>& glyphs) {
    const Bytes head = face.Table(Tag("head")), hhea = face.Table(Tag("hhea")), hmtx = face.Table(Tag("hmtx"));
    if (!outlines || head.size() < 54 || hhea.size() < 36 || glyphs.empty() || glyphs.size() > 0xFFFF)
        return {};
    const std::size_t longMetrics = U16(hhea, 34);
    auto advance = [&](std::uint16_t g) -> std::uint16_t {
        if (longMetrics == 0)
            return 0;
        return U16(hmtx, std::min<std::size_t>(g, longMetrics - 1) * 4);
    };
    FT_Outline_Funcs funcs{ContourMove, ContourLine, ContourConic, ContourCubic, 0, 0};
    std::string glyf, loca, metrics;
    int maxPoints = 0, maxContours = 0;
    std::array<int, 4> fontBox{0, 0, 0, 0};
    bool anyBox = false;
    for (std::uint16_t g : glyphs) {
        AppendBE32(loca, static_cast<std::uint32_t>(glyf.size()));
        Contours contours;
        std::array<int, 4> box{0, 0, 0, 0};
        // Unscaled loading gives font units, which 'glyf' stores. The format is checked after
        // loading because loading is what fills the slot.
        if (FT_Load_Glyph(outlines, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
            outlines->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
            FT_Outline_Decompose(&outlines->glyph->outline, &funcs, &contours) == 0) {
            const std::string record = GlyphRecord(contours, box, maxPoints, maxContours);
            if (!record.empty()) {
                glyf += record;
                fontBox = anyBox ? std::array<int, 4>{std::min(fontBox[0], box[0]), std::min(fontBox[1], box[1]),
                                                      std::max(fontBox[2], box[2]), std::max(fontBox[3], box[3])}
                                 : box;
                anyBox = true;
            }
        }
        AppendBE16(metrics, advance(g));
        // The left side bearing is the new box's xMin, or 0 for an empty glyph, so it agrees with
        // the outline written.
        AppendBE16(metrics, static_cast<std::uint16_t>(static_cast<std::int16_t>(box[0])));
    }
    AppendBE32(loca, static_cast<std::uint32_t>(glyf.size()));
    const auto count = static_cast<std::uint16_t>(glyphs.size());

    std::string newHead(reinterpret_cast<const char*>(head.data()), 54);
    SetU32(newHead, 8, 0);
    for (int i = 0; i < 4; ++i)
        SetU16(newHead, 36 + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(static_cast<std::int16_t>(fontBox[static_cast<std::size_t>(i)])));
    SetU16(newHead, 50, 1);  // long offsets
    SetU16(newHead, 52, 0);
    std::string newHhea(reinterpret_cast<const char*>(hhea.data()), 36);
    SetU16(newHhea, 34, count);
    // Built afresh, since a CFF face's 'maxp' holds just a version and a glyph count, while
    // TrueType outlines need the longer form.
    std::string maxp;
    AppendBE32(maxp, 0x00010000);
    AppendBE16(maxp, count);
    AppendBE16(maxp, static_cast<std::uint16_t>(std::min(maxPoints, 0xFFFF)));
    AppendBE16(maxp, static_cast<std::uint16_t>(maxContours));
    AppendBE16(maxp, 0);  // composite points
    AppendBE16(maxp, 0);  // composite contours
    AppendBE16(maxp, 2);  // zones
    for (int i = 0; i < 8; ++i)
        AppendBE16(maxp, 0);  // no hinting: twilight points, storage, definitions, stack, instructions
    std::string post;
    AppendBE32(post, 0x00030000);  // no glyph names
    post.resize(32, '\0');

    std::vector<FontTable> tables;
    AddGlyphTables(tables, glyf, newHead, newHhea, metrics, loca, maxp);
    tables.push_back({Tag("post"), std::move(post)});
    return AssembleFont(tables);
}

}  // namespace platform::print
