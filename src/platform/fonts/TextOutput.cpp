#include "platform/fonts/TextOutput.h"

#include <cairo.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/fonts/Shaping.h"
#include "platform/print/CairoCanvas.h"

namespace platform::fonts {

namespace {

using gdi::DeviceContext;
using gdi::Region;
using print::CanvasGlyph;
using print::GlyphCluster;
using print::PageCanvas;

constexpr double kPi = 3.14159265358979323846;

// Coordinates from callers' advances can be anything; keep them where int arithmetic is safe.
int ClampToInt(double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); }

// The clip of a text call in surface pixels: the DC's, narrowed by ETO_CLIPPED's rectangle.
Region TextClip(const DeviceContext& dc, const RECT* clipRect) {
    if (!clipRect)
        return dc.EffectiveClip();
    const RECT within = dc.ToSurface(dc.ToDeviceRect(*clipRect));
    return dc.EffectiveClip(&within);
}

// A device that draws vectors (a printer page) for this clip, or null.
PageCanvas* BeginVector(DeviceContext& dc, const Region& clip) {
    return dc.meta ? dc.meta->BeginVector(dc, clip) : nullptr;
}

void FillSurfaceRect(DeviceContext& dc, const Region& clip, const RECT& surfaceRect, COLORREF color) {
    if (PageCanvas* page = BeginVector(dc, clip)) {
        page->SetColour(print::RgbOf(color));
        page->Rectangle(surfaceRect.left, surfaceRect.top, surfaceRect.right - surfaceRect.left,
                        surfaceRect.bottom - surfaceRect.top);
        page->Fill(false);
        dc.meta->EndVector(dc);
        return;
    }
    gdi::Canvas canvas(*dc.surface, clip);
    canvas.Rect(surfaceRect, 0xF0, gdi::Pattern::Solid(dc.surface->RawFromPixel(gdi::ToPixel(color))));
}

// Blends a coverage mask (A8, origin at surface (ox, oy)) in one colour through the clip.
// Colour surfaces blend each channel by coverage; palette and monochrome surfaces take the
// colour where coverage reaches one half.
void BlendMask(DeviceContext& dc, const Region& clip, cairo_surface_t* mask, int ox, int oy, COLORREF color) {
    gdi::BitmapObject& target = *dc.surface;
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    std::uint32_t ink = gdi::ToPixel(color);
    std::uint32_t inkRaw = target.RawFromPixel(ink);
    bool blend = target.Bpp() >= 16;
    for (int row = 0; row < h; ++row) {
        int y = oy + row;
        const std::vector<int>* spans = clip.RowSpans(y);
        if (!spans)
            continue;
        const unsigned char* cover = data + static_cast<std::ptrdiff_t>(row) * stride;
        for (std::size_t s = 0; s + 1 < spans->size(); s += 2) {
            int x0 = std::max((*spans)[s], ox), x1 = std::min((*spans)[s + 1], ox + w);
            for (int x = x0; x < x1; ++x) {
                // Most of a run's box is blank between and around the glyphs: blank coverage is
                // passed over eight bytes at a time (the blend of a keystroke's lines spent half
                // its time testing zero bytes one by one).
                while (x + 8 <= x1) {
                    std::uint64_t eight;
                    std::memcpy(&eight, cover + (x - ox), sizeof eight);
                    if (eight != 0)
                        break;
                    x += 8;
                }
                if (x >= x1)
                    break;
                unsigned a = cover[x - ox];
                if (a == 0)
                    continue;
                if (!blend) {
                    if (a >= 128)
                        target.SetRaw(x, y, inkRaw);
                    continue;
                }
                if (a == 255) {
                    target.SetRaw(x, y, inkRaw);
                    continue;
                }
                std::uint32_t d = target.PixelFromRaw(target.GetRaw(x, y));
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    unsigned dc_ = (d >> shift) & 0xFF, ic = (ink >> shift) & 0xFF;
                    out |= ((dc_ * (255 - a) + ic * a + 127) / 255) << shift;
                }
                target.SetRaw(x, y, target.RawFromPixel(out));
            }
        }
    }
}

// Draws a colour image (premultiplied ARGB32, origin at surface (ox, oy)) over the surface
// through the clip: colour glyphs keep their own colours.
void BlendColorImage(DeviceContext& dc, const Region& clip, cairo_surface_t* image, int ox, int oy) {
    gdi::BitmapObject& target = *dc.surface;
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    for (int row = 0; row < h; ++row) {
        const std::vector<int>* spans = clip.RowSpans(oy + row);
        if (!spans)
            continue;
        const auto* line = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (std::size_t s = 0; s + 1 < spans->size(); s += 2) {
            const int x0 = std::max((*spans)[s], ox), x1 = std::min((*spans)[s + 1], ox + w);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t src = line[x - ox];
                const unsigned a = src >> 24;
                if (a == 0)
                    continue;
                // Cairo's ARGB32 holds 0xAARRGGBB; our pixels are 0x00RRGGBB.
                const std::uint32_t d = a == 255 ? 0 : target.PixelFromRaw(target.GetRaw(x, oy + row));
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const unsigned sc = (src >> shift) & 0xFF, dc_ = (d >> shift) & 0xFF;
                    out |= std::min(255u, sc + (dc_ * (255 - a) + 127) / 255) << shift;
                }
                target.SetRaw(x, oy + row, target.RawFromPixel(out));
            }
        }
    }
}

// Per-glyph advances in logical units: the caller's per-unit advances summed over the units of
// each glyph, or the font's own. In a shaped run the glyphs of a cluster keep their own advances
// and the cluster's last glyph takes up the difference to the caller's width of the cluster.
std::vector<int> GlyphAdvances(const GlyphRun& run, const int* dx, bool pdy) {
    if (!dx)
        return run.advances;
    if (run.Shaped()) {
        std::vector<int> advances = run.advances;
        std::vector<long long> slack(run.unitToGlyph.size(), 0);
        for (std::size_t unit = 0; unit < run.unitToGlyph.size(); ++unit) {
            const auto cluster = static_cast<std::size_t>(run.glyphCluster[run.unitToGlyph[unit]]);
            slack[cluster] += static_cast<long long>(dx[pdy ? 2 * unit : unit]) - run.unitAdvances[unit];
        }
        std::vector<int> lastGlyph(run.unitToGlyph.size(), -1);
        for (std::size_t g = 0; g < run.glyphs.size(); ++g)
            if (static_cast<std::size_t>(run.glyphCluster[g]) < lastGlyph.size())
                lastGlyph[static_cast<std::size_t>(run.glyphCluster[g])] = static_cast<int>(g);
        for (std::size_t cluster = 0; cluster < lastGlyph.size(); ++cluster)
            if (lastGlyph[cluster] >= 0)
                advances[static_cast<std::size_t>(lastGlyph[cluster])] =
                    ClampToInt(static_cast<double>(advances[static_cast<std::size_t>(lastGlyph[cluster])] + slack[cluster]));
        return advances;
    }
    std::vector<int> advances(run.glyphs.size(), 0);
    for (std::size_t unit = 0; unit < run.unitToGlyph.size(); ++unit)
        advances[run.unitToGlyph[unit]] += dx[pdy ? 2 * unit : unit];
    return advances;
}

// On a printed page the text is written as glyphs that advance by their own unrounded widths,
// with an adjustment written wherever a glyph stands elsewhere. The caller's places are whole
// device pixels, each up to half a pixel off the layout's own, so nearly every other glyph
// carried an adjustment, and writing them took a large part of each page's time. A glyph
// within a pixel of where the one before it (of the same face) ends is put there instead: no
// glyph moves more than a pixel from the caller's place.
// pixelsPerEm: the em across the page, horizontal scale included.
void FollowOwnAdvances(std::vector<CanvasGlyph>& glyphs, const std::vector<std::uint8_t>& glyphFaces,
                       const RealizedFont& font, const GlyphRun& run, double pixelsPerEm) {
    const FaceData* face = nullptr;
    int faceIndex = -1;  // the index face stands for
    double pixelsPerUnit = 0;
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        const std::uint8_t k = glyphFaces[i];
        if (k != glyphFaces[i - 1] || glyphs[i].y != glyphs[i - 1].y)
            continue;
        if (k != faceIndex) {
            faceIndex = k;
            face = k == 0 ? font.face.get() : k <= run.faces.size() ? run.faces[k - 1].get() : nullptr;
            pixelsPerUnit = face && face->UnitsPerEm() > 0 ? pixelsPerEm / face->UnitsPerEm() : 0;
        }
        if (pixelsPerUnit <= 0)
            continue;
        const double end = glyphs[i - 1].x + face->AdvanceUnits(static_cast<int>(glyphs[i - 1].index)) * pixelsPerUnit;
        if (std::abs(glyphs[i].x - end) <= 1.0)
            glyphs[i].x = end;
    }
}

// The characters of glyphs [from, to) of a run, cluster by cluster. A shaped run's cluster runs
// from its first unit to the next cluster's; in a plain run each glyph has the units that map to
// it. starts: a shaped run's cluster starts by unit (from ClusterStarts).
void RunClusters(const GlyphRun& run, const std::vector<bool>& starts, std::size_t from, std::size_t to,
                 std::vector<GlyphCluster>& out) {
    out.clear();
    const std::u16string_view text(run.text);
    if (!run.Shaped()) {
        const std::vector<int>& map = run.unitToGlyph;
        std::size_t u = 0;
        while (u < map.size() && static_cast<std::size_t>(map[u]) < from)
            ++u;
        for (std::size_t g = from; g < to; ++g) {
            const std::size_t start = u;
            while (u < map.size() && static_cast<std::size_t>(map[u]) == g)
                ++u;
            out.push_back({1, start < text.size() ? text.substr(start, u - start) : std::u16string_view()});
        }
        return;
    }
    const std::size_t units = text.size();
    for (std::size_t g = from; g < to;) {
        const int cluster = run.glyphCluster[g];
        std::size_t end = g + 1;
        while (end < to && run.glyphCluster[end] == cluster)
            ++end;
        std::u16string_view chars;
        if (cluster >= 0 && static_cast<std::size_t>(cluster) < units) {
            std::size_t last = static_cast<std::size_t>(cluster) + 1;
            while (last < units && !starts[last])
                ++last;
            chars = text.substr(static_cast<std::size_t>(cluster), last - static_cast<std::size_t>(cluster));
        }
        out.push_back({static_cast<std::uint32_t>(end - g), chars});
        g = end;
    }
}

// Which units of a shaped run begin a cluster (one past the end included); empty for plain runs.
std::vector<bool> ClusterStarts(const GlyphRun& run) {
    if (!run.Shaped())
        return {};
    const std::size_t units = run.text.size();
    std::vector<bool> starts(units + 1, false);
    for (int c : run.glyphCluster)
        if (c >= 0 && static_cast<std::size_t>(c) < units)
            starts[static_cast<std::size_t>(c)] = true;
    starts[units] = true;
    return starts;
}

}  // namespace

bool ReorderForDisplay(std::u16string_view text, const int* dx, bool pdy, std::u16string& visual,
                       std::vector<int>& visualDx) {
    if (!HasRightToLeft(text) || text.size() > static_cast<std::size_t>(INT32_MAX / 2))
        return false;
    const auto n = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(n, 0, &status);
    ubidi_setPara(bidi, text.data(), n, UBIDI_LTR, nullptr, &status);
    std::vector<int32_t> map(static_cast<std::size_t>(n));
    ubidi_getVisualMap(bidi, map.data(), &status);
    std::vector<bool> rightToLeft(static_cast<std::size_t>(n));
    for (int32_t i = 0; U_SUCCESS(status) && i < n; ++i)
        rightToLeft[static_cast<std::size_t>(i)] = ubidi_getLevelAt(bidi, i) & 1;
    ubidi_close(bidi);
    if (U_FAILURE(status))
        return false;
    const int step = pdy ? 2 : 1;
    visual.resize(text.size());
    visualDx.assign(dx ? text.size() * static_cast<std::size_t>(step) : 0, 0);
    for (std::size_t v = 0; v < text.size(); ++v) {
        const auto l = static_cast<std::size_t>(map[v]);
        char16_t c = text[l];
        // Brackets and the like face the other way inside right-to-left runs.
        if (rightToLeft[l] && !U16_IS_SURROGATE(c))
            c = static_cast<char16_t>(u_charMirror(c));
        visual[v] = c;
        for (int k = 0; dx && k < step; ++k)
            visualDx[v * step + k] = dx[l * step + k];
    }
    // A reversed run turns its surrogate pairs around: put them back in order.
    for (std::size_t v = 0; v + 1 < visual.size(); ++v) {
        if (U16_IS_TRAIL(visual[v]) && U16_IS_LEAD(visual[v + 1])) {
            std::swap(visual[v], visual[v + 1]);
            for (int k = 0; dx && k < step; ++k)
                std::swap(visualDx[v * step + k], visualDx[(v + 1) * step + k]);
            ++v;
        }
    }
    return true;
}

void FillTextRect(HDC hdc, const RECT& rect, COLORREF color, const RECT* clip) {
    auto dc = gdi::GetDc(hdc);
    if (!dc || !dc->surface)
        return;
    FillSurfaceRect(*dc, TextClip(*dc, clip), dc->ToSurface(dc->ToDeviceRect(rect)), color);
}

BOOL DrawGlyphRun(HDC hdc, int x, int y, UINT options, const RECT* rect, const RealizedFont& font,
                  const GlyphRun& run, const int* dx, const RecordedText* recorded) {
    auto dc = gdi::GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const gdi::DcState& state = dc->state;
    std::vector<int> advances = GlyphAdvances(run, dx, (options & ETO_PDY) != 0);
    long long total = 0;
    for (int a : advances)
        total += a;

    // The reference point, and the current position when the DC follows it.
    UINT align = state.textAlign;
    if (align & TA_UPDATECP) {
        x = state.position.x;
        y = state.position.y;
    }
    double u0 = 0, v0 = 0;  // offsets along and across the baseline, in logical units
    switch (align & TA_CENTER) {
    case TA_RIGHT: u0 = -static_cast<double>(total); break;
    case TA_CENTER: u0 = -static_cast<double>(total) / 2; break;
    default: break;
    }
    switch (align & TA_BASELINE) {
    case TA_BASELINE: break;
    case TA_BOTTOM: v0 = -font.tm.tmDescent; break;
    default: v0 = font.tm.tmAscent; break;
    }
    if (align & TA_UPDATECP) {
        int end = (align & TA_CENTER) == TA_RIGHT ? x - static_cast<int>(total)
                  : (align & TA_CENTER) == TA_CENTER ? x
                                                     : x + static_cast<int>(total);
        dc->state.position.x = end;
    }

    // The recording shows what the caller asked for, with the advances actually used: the
    // caller's own when it gave one per unit.
    std::vector<int> unitDx;
    const int* recordedDx = nullptr;
    if (recorded) {
        recordedDx = recorded->dx.empty() ? nullptr : recorded->dx.data();
    } else if (dx && !(options & ETO_PDY)) {
        recordedDx = run.unitToGlyph.empty() ? nullptr : dx;
    } else {
        unitDx.assign(run.unitToGlyph.size(), 0);
        for (std::size_t unit = 0; unit < unitDx.size(); ++unit)
            unitDx[unit] = dx ? dx[2 * unit] : run.unitAdvances[unit];
        recordedDx = unitDx.empty() ? nullptr : unitDx.data();
    }
    gdi::RecordTextOut(hdc, x, y, recorded ? std::u16string_view(recorded->text) : std::u16string_view(run.text),
                       recordedDx, font.key, state.textColor, options, rect);

    if (!dc->surface)
        return TRUE;
    Region clip = TextClip(*dc, (options & ETO_CLIPPED) && rect ? rect : nullptr);
    if ((options & ETO_OPAQUE) && rect)
        FillSurfaceRect(*dc, dc->EffectiveClip(), dc->ToSurface(dc->ToDeviceRect(*rect)), state.bkColor);

    const double angle = font.log.lfEscapement * kPi / 1800.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const bool rotated = font.log.lfEscapement % 3600 != 0;
    // A point at (u along, v across) the baseline from the reference, in logical units.
    auto logicalAt = [&](double u, double v) {
        return std::pair<double, double>{x + u * cs + v * sn, y - u * sn + v * cs};
    };
    // Logical → surface pixels through the DC's mapping.
    POINT o = dc->ToSurface(dc->ToDevice(0, 0));
    POINT px = dc->ToSurface(dc->ToDevice(1000, 0));
    POINT py = dc->ToSurface(dc->ToDevice(0, 1000));
    double sx = (px.x - o.x) / 1000.0, sy = (py.y - o.y) / 1000.0;
    auto toSurface = [&](std::pair<double, double> p) {
        return std::pair<double, double>{o.x + p.first * sx, o.y + p.second * sy};
    };

    if (!(options & ETO_OPAQUE) && state.bkMode == OPAQUE && !rotated && total > 0) {
        auto a = toSurface(logicalAt(u0, v0 - font.tm.tmAscent));
        auto b = toSurface(logicalAt(u0 + static_cast<double>(total), v0 + font.tm.tmDescent));
        RECT cell{ClampToInt(std::round(std::min(a.first, b.first))), ClampToInt(std::round(std::min(a.second, b.second))),
                  ClampToInt(std::round(std::max(a.first, b.first))), ClampToInt(std::round(std::max(a.second, b.second)))};
        FillSurfaceRect(*dc, clip, cell, state.bkColor);
    }
    if (clip.Empty() || run.glyphs.empty())
        return TRUE;

    // Glyph origins on the baseline (moved by the shaper's offsets), in surface pixels, and the
    // face of each glyph.
    std::vector<CanvasGlyph> glyphs(run.glyphs.size());
    std::vector<std::uint8_t> glyphFaces(run.glyphs.size(), 0);
    double pen = u0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const double du = run.xOffsets.empty() ? 0 : run.xOffsets[i];
        const double dv = run.yOffsets.empty() ? 0 : -run.yOffsets[i];
        auto p = toSurface(logicalAt(pen + du, v0 + dv));
        glyphs[i].index = run.glyphs[i];
        glyphs[i].x = p.first;
        glyphs[i].y = p.second;
        if (!run.faceOf.empty())
            glyphFaces[i] = run.faceOf[i];
        pen += advances[i];
    }
    // The face of each glyph: a face filling in for missing characters is made bold or slanted
    // when the font asks for it and the face is not. The matrix scales the em and turns it
    // with the escapement.
    const double emX = font.em * std::abs(sx) * font.scaleNum / font.scaleDen, emY = font.em * std::abs(sy);
    const double turn = -angle;
    auto glyphFaceOf = [&](std::uint8_t k, bool aliased) {
        print::GlyphFace g;
        g.aliased = aliased;
        g.xx = emX * std::cos(turn);
        g.yx = emX * std::sin(turn);
        g.xy = -emY * std::sin(turn);
        g.yy = emY * std::cos(turn);
        if (k == 0 || k > run.faces.size()) {
            g.face = font.face;
            g.syntheticBold = font.match.syntheticBold;
            g.syntheticItalic = font.match.syntheticItalic;
            return g;
        }
        const FaceData& other = *run.faces[k - 1];
        g.face = run.faces[k - 1];
        g.syntheticBold = font.log.lfWeight >= FW_SEMIBOLD && other.Os2().usWeightClass < FW_SEMIBOLD;
        g.syntheticItalic = font.log.lfItalic && !(other.Os2().fsSelection & 1);
        return g;
    };
    // Glyphs, underline and strike-out through one canvas whose (0, 0) is surface pixel
    // (ox, oy): a coverage mask on raster surfaces, the page itself on a printer.
    // withText: the glyphs carry their characters (a printed page), so a shaped run's joined
    // forms and conjuncts copy out of the page as the text they came from.
    // pass: 1 leaves out the glyphs of colour faces, 2 draws only those (into the colour image
    // raster, a Cairo context); a printed page takes all glyphs in one pass (0).
    auto isColor = [&](std::uint8_t k) { return k > 0 && k <= run.faces.size() && run.faces[k - 1]->HasColorGlyphs(); };
    const std::vector<bool> starts = ClusterStarts(run);
    // A run of glyph indices has no characters of its own.
    const bool haveText = !(options & ETO_GLYPH_INDEX);
    std::vector<GlyphCluster> clusters;
    auto paint = [&](PageCanvas& canvas, cairo_t* raster, double ox, double oy, const std::vector<CanvasGlyph>& shown,
                     const std::vector<std::uint8_t>& shownFaces, bool aliased, bool withText, int pass) {
        // Glyphs of one face go together.
        for (std::size_t from = 0; from < shown.size();) {
            std::size_t to = from + 1;
            while (to < shown.size() && shownFaces[to] == shownFaces[from])
                ++to;
            const bool skip = pass != 0 && (pass == 2) != isColor(shownFaces[from]);
            if (pass == 2 && !skip) {
                // Colour glyphs are images: each is scaled from its strike to the em.
                const FaceData& colourFace = *run.faces[shownFaces[from] - 1];
                for (std::size_t g = from; g < to; ++g) {
                    int strike = 0, left = 0, top = 0;
                    cairo_surface_t* image = colourFace.ColorGlyphImage(static_cast<int>(shown[g].index), strike, left, top);
                    if (!image)
                        continue;
                    cairo_save(raster);
                    cairo_translate(raster, shown[g].x, shown[g].y);
                    cairo_scale(raster, emX / strike, emY / strike);
                    cairo_set_source_surface(raster, image, left, -top);
                    cairo_pattern_set_filter(cairo_get_source(raster), CAIRO_FILTER_GOOD);
                    cairo_paint(raster);
                    cairo_restore(raster);
                    cairo_surface_destroy(image);
                }
                from = to;
                continue;
            }
            if (!skip) {
                const std::span<const CanvasGlyph> segment(shown.data() + from, to - from);
                const bool colour = isColor(shownFaces[from]);
                if (withText && haveText)
                    RunClusters(run, starts, from, to, clusters);
                else
                    clusters.clear();
                canvas.Glyphs(glyphFaceOf(shownFaces[from], aliased), segment,
                              colour ? std::span<const GlyphCluster>() : std::span<const GlyphCluster>(clusters),
                              run.Shaped());
                // Colour glyphs reach the page as pictures, which carry no characters. Their
                // clusters' characters go on the page as well, in blank glyphs (the main face's
                // space) at the same places, so the emoji copy out of the page and a text
                // extractor reads them where they show.
                const std::uint16_t blank = withText && run.Shaped() && colour ? font.face->GlyphOf(U' ') : 0;
                if (blank != 0) {
                    std::vector<CanvasGlyph> carriers(segment.begin(), segment.end());
                    for (CanvasGlyph& c : carriers)
                        c.index = blank;
                    canvas.Glyphs(glyphFaceOf(0, aliased), carriers, clusters, true);
                }
            }
            from = to;
        }
        if (pass == 2)
            return;

        // Underline and strike-out run along the baseline under the whole text.
        auto line = [&](double offset, double thickness) {
            auto a = logicalAt(u0, v0 + offset);
            auto a2 = logicalAt(u0 + static_cast<double>(total), v0 + offset);
            canvas.MoveTo(o.x + a.first * sx - ox, o.y + a.second * sy - oy);
            canvas.LineTo(o.x + a2.first * sx - ox, o.y + a2.second * sy - oy);
            canvas.Stroke(std::max(1.0, thickness * std::abs(sy)), {}, print::LineCap::Butt, true);
        };
        if (font.log.lfUnderline) {
            const PostTable& post = font.face->Post();
            double thick = std::max(1, font.ScaleUnits(post.underlineThickness, false));
            line(std::max(1.0, -static_cast<double>(font.ScaleUnits(post.underlinePosition, false))) + thick / 2, thick);
        }
        if (font.log.lfStrikeOut) {
            const Os2Table& os2 = font.face->Os2();
            double thick = std::max(1, font.ScaleUnits(os2.yStrikeoutSize, false));
            int pos = os2.yStrikeoutPosition ? font.ScaleUnits(os2.yStrikeoutPosition, false) : font.tm.tmAscent / 3;
            line(-pos + thick / 2, thick);
        }
    };
    if (PageCanvas* page = BeginVector(*dc, clip)) {
        if (!rotated && sx > 0)
            FollowOwnAdvances(glyphs, glyphFaces, font, run, emX);
        page->SetColour(print::RgbOf(state.textColor));
        paint(*page, nullptr, 0, 0, glyphs, glyphFaces, false, true, 0);
        dc->meta->EndVector(*dc);
        return TRUE;
    }

    // The mask covers the run's cells with room for overhangs and slant, cut to the clip.
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        minX = std::min(minX, glyphs[i].x);
        maxX = std::max(maxX, glyphs[i].x + advances[i] * std::abs(sx));
        minY = std::min(minY, glyphs[i].y);
        maxY = std::max(maxY, glyphs[i].y);
    }
    const double reach = std::max(std::abs(font.em * sx), std::abs(font.em * sy)) * 1.5 + 2;
    RECT bounds = clip.Bounds();
    int ox = std::max<int>(bounds.left, ClampToInt(std::floor(minX - reach)));
    int oy = std::max<int>(bounds.top, ClampToInt(std::floor(minY - reach)));
    int ex = std::min<int>(bounds.right, ClampToInt(std::ceil(maxX + reach)));
    int ey = std::min<int>(bounds.bottom, ClampToInt(std::ceil(maxY + reach)));
    if (ex <= ox || ey <= oy)
        return TRUE;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, ex - ox, ey - oy);
    cairo_t* cr = cairo_create(mask);
    // Only glyphs that can touch the mask go to Cairo, whose fixed-point coordinates would wrap
    // for the far-off positions that extreme advances give.
    std::vector<CanvasGlyph> near;
    std::vector<std::uint8_t> nearFaces;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto& g = glyphs[i];
        if (g.x > ox - reach && g.x < ex + reach && g.y > oy - reach && g.y < ey + reach) {
            near.push_back({g.index, g.x - ox, g.y - oy});
            nearFaces.push_back(glyphFaces[i]);
        }
    }
    // Surfaces without colour take colour glyphs into the mask too, in the text colour.
    const bool colourSurface = dc->surface->Bpp() >= 16;
    print::CairoCanvas maskCanvas(cr);
    paint(maskCanvas, cr, ox, oy, near, nearFaces, font.log.lfQuality == NONANTIALIASED_QUALITY || !colourSurface, false,
          colourSurface ? 1 : 0);
    cairo_destroy(cr);
    BlendMask(*dc, clip, mask, ox, oy, state.textColor);
    cairo_surface_destroy(mask);
    if (colourSurface && std::any_of(nearFaces.begin(), nearFaces.end(), isColor)) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ex - ox, ey - oy);
        cairo_t* colour = cairo_create(image);
        print::CairoCanvas colourCanvas(colour);
        paint(colourCanvas, colour, ox, oy, near, nearFaces, false, false, 2);
        cairo_destroy(colour);
        BlendColorImage(*dc, clip, image, ox, oy);
        cairo_surface_destroy(image);
    }
    return TRUE;
}

}  // namespace platform::fonts

using platform::fonts::DrawGlyphRun;

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int* dx) {
    auto font = platform::fonts::FontForCall(hdc, count > 0 && !text);
    if (!font)
        return FALSE;
    std::u16string_view view(text ? text : u"", count);
    platform::fonts::GlyphRun run;
    if (options & ETO_GLYPH_INDEX) {
        for (std::size_t i = 0; i < view.size(); ++i) {
            run.unitToGlyph.push_back(static_cast<int>(i));
            run.glyphs.push_back(view[i] < font->face->NumGlyphs() ? view[i] : 0);
            run.advances.push_back(font->GlyphAdvance(run.glyphs.back()));
            run.unitAdvances.push_back(run.advances.back());
            run.text += view[i];
        }
        return DrawGlyphRun(hdc, x, y, options, rect, *font, run, dx);
    }
    const bool bidi = !(options & ETO_IGNORELANGUAGE);
    const bool pdy = (options & ETO_PDY) != 0;
    if (platform::fonts::NeedsShaping(*font, view)) {
        // The shaper orders the runs itself, on the stored text; the recording shows the text in
        // display order with the advances following their characters.
        run = platform::fonts::ShapeText(*font, view, bidi);
        platform::fonts::RecordedText recorded;
        std::vector<int> unitDx;
        if (dx)
            for (std::size_t unit = 0; unit < view.size(); ++unit)
                unitDx.push_back(dx[pdy ? 2 * unit : unit]);
        const std::vector<int>& logicalDx = dx ? unitDx : run.unitAdvances;
        if (!bidi || !platform::fonts::ReorderForDisplay(view, logicalDx.data(), false, recorded.text, recorded.dx)) {
            recorded.text = view;
            recorded.dx = logicalDx;
        }
        return DrawGlyphRun(hdc, x, y, options, rect, *font, run, dx, &recorded);
    }
    std::u16string visual;
    std::vector<int> visualDx;
    if (bidi && platform::fonts::ReorderForDisplay(view, dx, pdy, visual, visualDx)) {
        view = visual;
        if (dx)
            dx = visualDx.data();
    }
    return DrawGlyphRun(hdc, x, y, options, rect, *font, font->RunFromText(view), dx);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx) {
    auto font = platform::fonts::FontForCall(hdc, count > 0 && !text);
    if (!font)
        return FALSE;
    return DrawGlyphRun(hdc, x, y, options, rect, *font, font->RunFromBytes({text ? text : "", count}), dx);
}

BOOL TextOutW(HDC hdc, int x, int y, const char16_t* text, int count) {
    if (!platform::fonts::FontForCall(hdc, count < 0 || (count > 0 && !text)))
        return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count) {
    if (!platform::fonts::FontForCall(hdc, count < 0 || (count > 0 && !text)))
        return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
