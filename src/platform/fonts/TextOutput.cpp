#include "platform/fonts/TextOutput.h"

#include <cairo.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/RecordingDc.h"

namespace platform::fonts {

namespace {

using gdi::DeviceContext;
using gdi::Region;

constexpr double kPi = 3.14159265358979323846;

// Coordinates from callers' advances can be anything; keep them where int arithmetic is safe.
int ClampToInt(double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); }

// The clip of a text call in surface pixels: the DC's, narrowed by ETO_CLIPPED's rectangle.
Region TextClip(const DeviceContext& dc, const RECT* clipRect) {
    Region clip = dc.EffectiveClip();
    if (clipRect)
        clip = clip.Intersect(Region(dc.ToSurface(dc.ToDeviceRect(*clipRect))));
    return clip;
}

// A device that draws vectors (a printer page) for this clip, or null.
cairo_t* BeginVector(DeviceContext& dc, const Region& clip) {
    return dc.meta ? dc.meta->BeginVector(dc, clip) : nullptr;
}

void SetCairoColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

void FillSurfaceRect(DeviceContext& dc, const Region& clip, const RECT& surfaceRect, COLORREF color) {
    if (cairo_t* cr = BeginVector(dc, clip)) {
        SetCairoColor(cr, color);
        cairo_rectangle(cr, surfaceRect.left, surfaceRect.top, surfaceRect.right - surfaceRect.left,
                        surfaceRect.bottom - surfaceRect.top);
        cairo_fill(cr);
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

// Text is never hinted; only the antialiasing differs. The options are made once and only read
// afterwards (Cairo copies them into the context).
const cairo_font_options_t* TextFontOptions(bool aliased) {
    auto make = [](cairo_antialias_t antialias) {
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, antialias);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        return fo;
    };
    static const cairo_font_options_t* const plain = make(CAIRO_ANTIALIAS_GRAY);
    static const cairo_font_options_t* const aliasedOptions = make(CAIRO_ANTIALIAS_NONE);
    return aliased ? aliasedOptions : plain;
}

// Per-glyph advances in logical units: the caller's per-unit advances summed over the units of
// each glyph, or the font's own.
std::vector<int> GlyphAdvances(const GlyphRun& run, const int* dx, bool pdy) {
    if (!dx)
        return run.advances;
    std::vector<int> advances(run.glyphs.size(), 0);
    for (std::size_t unit = 0; unit < run.unitToGlyph.size(); ++unit)
        advances[run.unitToGlyph[unit]] += dx[pdy ? 2 * unit : unit];
    return advances;
}

// Units of right-to-left scripts (Hebrew to the Arabic extensions, their presentation forms,
// the right-to-left marks and embeddings, and the high surrogates of the right-to-left planes'
// blocks): text without any is shown as stored, at no further cost.
bool HasRightToLeft(std::u16string_view text) {
    for (char16_t c : text)
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B || c == 0x200F || c == 0x202B ||
            c == 0x202E || c == 0x2067)
            return true;
    return false;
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
                  const GlyphRun& run, const int* dx) {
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
    if (dx && !(options & ETO_PDY)) {
        recordedDx = run.unitToGlyph.empty() ? nullptr : dx;
    } else {
        unitDx.assign(run.unitToGlyph.size(), 0);
        for (std::size_t unit = 0; unit < unitDx.size(); ++unit) {
            int glyph = run.unitToGlyph[unit];
            bool first = unit == 0 || run.unitToGlyph[unit - 1] != glyph;
            unitDx[unit] = dx ? dx[2 * unit] : (first ? run.advances[glyph] : 0);
        }
        recordedDx = unitDx.empty() ? nullptr : unitDx.data();
    }
    gdi::RecordTextOut(hdc, x, y, run.text, recordedDx, font.key, state.textColor, options, rect);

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

    // Glyph origins on the baseline, in surface pixels.
    std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
    double pen = u0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        auto p = toSurface(logicalAt(pen, v0));
        glyphs[i].index = run.glyphs[i];
        glyphs[i].x = p.first;
        glyphs[i].y = p.second;
        pen += advances[i];
    }
    cairo_font_face_t* face = font.face->CairoFace(font.match.syntheticBold, font.match.syntheticItalic);
    if (!face)
        return TRUE;
    // Glyphs, underline and strike-out through one Cairo context whose (0, 0) is surface pixel
    // (ox, oy): a coverage mask on raster surfaces, the page itself on a printer.
    auto paint = [&](cairo_t* cr, double ox, double oy, const std::vector<cairo_glyph_t>& shown, bool aliased) {
        cairo_set_font_face(cr, face);
        cairo_matrix_t scale, rotation, matrix;
        cairo_matrix_init_scale(&scale, font.em * std::abs(sx) * font.scaleNum / font.scaleDen, font.em * std::abs(sy));
        cairo_matrix_init_rotate(&rotation, -angle);
        cairo_matrix_multiply(&matrix, &scale, &rotation);
        cairo_set_font_matrix(cr, &matrix);
        cairo_set_font_options(cr, TextFontOptions(aliased));
        cairo_show_glyphs(cr, shown.data(), static_cast<int>(shown.size()));

        // Underline and strike-out run along the baseline under the whole text.
        auto line = [&](double offset, double thickness) {
            auto a = logicalAt(u0, v0 + offset);
            auto a2 = logicalAt(u0 + static_cast<double>(total), v0 + offset);
            cairo_move_to(cr, o.x + a.first * sx - ox, o.y + a.second * sy - oy);
            cairo_line_to(cr, o.x + a2.first * sx - ox, o.y + a2.second * sy - oy);
            cairo_set_line_width(cr, std::max(1.0, thickness * std::abs(sy)));
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_stroke(cr);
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
    if (cairo_t* cr = BeginVector(*dc, clip)) {
        SetCairoColor(cr, state.textColor);
        paint(cr, 0, 0, glyphs, false);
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
    const double emX = std::abs(font.em * sx), emY = std::abs(font.em * sy);
    double reach = std::max(emX, emY) * 1.5 + 2;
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
    std::vector<cairo_glyph_t> near;
    for (const auto& g : glyphs)
        if (g.x > ox - reach && g.x < ex + reach && g.y > oy - reach && g.y < ey + reach)
            near.push_back({g.index, g.x - ox, g.y - oy});
    paint(cr, ox, oy, near, font.log.lfQuality == NONANTIALIASED_QUALITY || dc->surface->Bpp() < 16);
    cairo_destroy(cr);
    BlendMask(*dc, clip, mask, ox, oy, state.textColor);
    cairo_surface_destroy(mask);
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
    std::u16string visual;
    std::vector<int> visualDx;
    if (!(options & (ETO_GLYPH_INDEX | ETO_IGNORELANGUAGE)) &&
        platform::fonts::ReorderForDisplay(view, dx, (options & ETO_PDY) != 0, visual, visualDx)) {
        view = visual;
        if (dx)
            dx = visualDx.data();
    }
    platform::fonts::GlyphRun run;
    if (options & ETO_GLYPH_INDEX) {
        for (std::size_t i = 0; i < view.size(); ++i) {
            run.unitToGlyph.push_back(static_cast<int>(i));
            run.glyphs.push_back(view[i] < font->face->NumGlyphs() ? view[i] : 0);
            run.advances.push_back(font->GlyphAdvance(run.glyphs.back()));
            run.text += view[i];
        }
    } else {
        run = font->RunFromText(view);
    }
    return DrawGlyphRun(hdc, x, y, options, rect, *font, run, dx);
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
