/*
 * Turns canvas calls into operations on one Cairo context, which holds nearly all the state
 * between calls. SetColour or SetTiles picks the source, path calls gather an outline, and Fill or
 * Stroke paints that outline with the source and uses it up, unless Fill is told to keep it.
 * Glyphs paints with the same source, while Image brings its own and puts the earlier one back.
 * Pixels handed in are copied into temporary surfaces, so the caller's buffers are free again once
 * a call returns.
 */
#include "platform/print/CairoCanvas.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts/FaceData.h"

namespace platform::print {

namespace {

// AsCairo casts whole arrays, so the element size must match as well as the place of each
// coordinate; otherwise the second glyph onwards would be read from the wrong address.
static_assert(sizeof(CanvasGlyph) == sizeof(cairo_glyph_t) && offsetof(CanvasGlyph, x) == offsetof(cairo_glyph_t, x) &&
                  offsetof(CanvasGlyph, y) == offsetof(cairo_glyph_t, y),
              "canvas glyphs go to Cairo as they are");

const cairo_glyph_t* AsCairo(const CanvasGlyph* glyphs) { return reinterpret_cast<const cairo_glyph_t*>(glyphs); }

// Text is never hinted; only the antialiasing differs. The options are made once and only read
// afterwards (Cairo copies them into the context).
const cairo_font_options_t* GlyphOptions(bool aliased) {
    // Metrics hinting is off too, so that glyph advances are not rounded to whole device pixels.
    auto make = [](cairo_antialias_t antialias) {
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, antialias);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        return fo;
    };
    // Function statics are initialised once even when threads race here. The objects are shared
    // and live until the process ends, so a caller must not change or destroy them.
    static const cairo_font_options_t* const plain = make(CAIRO_ANTIALIAS_GRAY);
    static const cairo_font_options_t* const aliasedOptions = make(CAIRO_ANTIALIAS_NONE);
    return aliased ? aliasedOptions : plain;
}

// Appends to `utf8` without clearing it. A surrogate pair becomes one four-byte sequence: D83D
// DE00 gives F0 9F 98 80. A lone surrogate makes U8_APPEND report an error and is dropped, because
// Cairo puts the context into an error state when given invalid UTF-8.
void AppendClusterUtf8(std::u16string_view chars, std::string& utf8) {
    for (std::size_t i = 0; i < chars.size();) {
        UChar32 c = 0;
        // Moves `i` on by one unit, or by two for a surrogate pair, which is why the loop header
        // has no increment.
        U16_NEXT(chars.data(), i, chars.size(), c);
        char bytes[4];
        int n = 0;
        UBool error = false;
        U8_APPEND(bytes, n, 4, c, error);
        if (!error)
            utf8.append(bytes, static_cast<std::size_t>(n));
    }
}

}  // namespace

void CairoCanvas::ClipToRects(std::span<const RECT> rects) {
    for (const RECT& r : rects)
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Intersects with the clip already in force, so a clip can only shrink until Restore brings
    // back the wider one. With no rectangles the path is empty and nothing drawn afterwards shows.
    cairo_clip(cr_);
}

void CairoCanvas::SetColour(std::uint32_t rgb) {
    // Red is in bits 16 to 23, and the top byte is ignored: 0xFF8000 gives 1.0, about 0.502 and 0.
    cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void CairoCanvas::SetTiles(const std::uint32_t* cells, int width, int height, double originX, double originY) {
    cairo_surface_t* tiles = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tiles));
    // Cairo gives the stride in bytes; the cells are written as 32-bit words.
    const int stride = cairo_image_surface_get_stride(tiles) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t cell = cells[static_cast<std::size_t>(y) * width + x];
            // ARGB32 holds premultiplied colour, where a pixel with zero alpha must have zero
            // colour as well. 0x00FF0000 is therefore stored as 0, while 0xFFFF0000 goes in
            // unchanged.
            data[y * stride + x] = (cell >> 24) ? cell : 0;
        }
    cairo_surface_mark_dirty(tiles);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(tiles);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps user space to pattern space, hence the minus signs: with an origin of
    // (5, 3), the point (5, 3) lands on cell (0, 0).
    cairo_matrix_init_translate(&m, -originX, -originY);
    cairo_pattern_set_matrix(source, &m);
    cairo_set_source(cr_, source);
    // The context holds its own reference to the pattern, and the pattern one to the surface, so
    // both stay alive as the current source after these releases.
    cairo_pattern_destroy(source);
    cairo_surface_destroy(tiles);
}

void CairoCanvas::Ellipse(double x, double y, double width, double height) {
    cairo_save(cr_);
    // A unit circle is stretched into place: x 10, y 20, width 40, height 20 give the centre (30,
    // 30) and radii 20 and 10.
    cairo_translate(cr_, x + width / 2, y + height / 2);
    cairo_scale(cr_, width / 2, height / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    // The path is not part of the saved state, so the ellipse survives. Restoring before any
    // Stroke keeps the pen from being stretched along with the circle.
    cairo_restore(cr_);
}

void CairoCanvas::Fill(bool evenOdd, bool keepPath) {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // A kept path lets a following Stroke outline the same shape; otherwise the next shape starts
    // from an empty path.
    keepPath ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void CairoCanvas::Stroke(double width, std::span<const double> dashes, LineCap cap, bool crisp) {
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    if (!dashes.empty())
        cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    // Remembered so that a crisp stroke leaves the context's own setting as it was for later
    // shapes.
    const cairo_antialias_t antialias = cairo_get_antialias(cr_);
    if (crisp)
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_stroke(cr_);
    if (crisp)
        cairo_set_antialias(cr_, antialias);
    // The dash pattern would otherwise stay in the context; a count of zero makes the next stroke
    // solid again.
    if (!dashes.empty())
        cairo_set_dash(cr_, nullptr, 0, 0);
}

void CairoCanvas::Image(const std::uint32_t* pixels, int width, int height, int strideWords, bool alpha, double x,
                        double y, double w, double h, bool smooth) {
    if (width <= 0 || height <= 0)
        return;
    // RGB24 ignores the top byte, so pixels without meaningful alpha still come out opaque. With
    // `alpha` they are taken as premultiplied.
    cairo_surface_t* image = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Copied row by row because the strides differ: the source's counts 32-bit words, Cairo's
    // counts bytes.
    for (int row = 0; row < height; ++row)
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride, pixels + static_cast<std::ptrdiff_t>(row) * strideWords,
                    static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(image);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // From here one unit is one image pixel: 100 pixels drawn 200 wide get a scale of 2, and the
    // rectangle below can use pixel sizes.
    cairo_scale(cr_, w / width, h / height);
    cairo_set_source_surface(cr_, image, 0, 0);
    // Repeats the border pixels outwards, so that smoothing at the edges does not blend with
    // transparent surroundings.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, 0, 0, width, height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
}

void CairoCanvas::Glyphs(const GlyphFace& face, std::span<const CanvasGlyph> glyphs,
                         std::span<const GlyphCluster> clusters, bool exactText) {
    if (glyphs.empty() || !face.face)
        return;
    cairo_font_face_t* cairoFace = face.face->CairoFace(face.syntheticBold, face.syntheticItalic);
    if (!cairoFace)
        return;
    cairo_matrix_t matrix;
    // No translation, as each glyph carries its own position.
    cairo_matrix_init(&matrix, face.xx, face.yx, face.xy, face.yy, 0, 0);
    cairo_set_font_face(cr_, cairoFace);
    cairo_set_font_matrix(cr_, &matrix);
    cairo_set_font_options(cr_, GlyphOptions(face.aliased));
    if (!exactText || clusters.empty()) {
        cairo_show_glyphs(cr_, AsCairo(glyphs.data()), static_cast<int>(glyphs.size()));
        return;
    }
    // One cluster a call, each with the characters it came from.
    std::size_t at = 0;
    std::string utf8;
    for (const GlyphCluster& cluster : clusters) {
        // `at` is the first glyph not yet shown, so clusters must come in glyph order. The cap
        // keeps a cluster within the span: five glyphs with clusters of 3 and 4 give calls of 3
        // and 2.
        const std::size_t count = std::min<std::size_t>(cluster.glyphs, glyphs.size() - at);
        if (count == 0)
            continue;
        utf8.clear();
        AppendClusterUtf8(cluster.text, utf8);
        const cairo_text_cluster_t one{static_cast<int>(utf8.size()), static_cast<int>(count)};
        cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), AsCairo(glyphs.data() + at),
                               static_cast<int>(count), &one, 1, cairo_text_cluster_flags_t(0));
        at += count;
    }
}

}  // namespace platform::print
