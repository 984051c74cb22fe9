// What a printed page is drawn with: a narrow vector canvas in device pixels (y down). Two
// kinds stand behind it: Cairo (PostScript jobs, and the coverage masks of screen text) and our
// own PDF writer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/Gdi.h"

namespace platform::fonts {
class FaceData;
}

namespace platform::print {

// A glyph of a face at its origin on the baseline, in device pixels.
struct CanvasGlyph {
    unsigned long index = 0;
    double x = 0;
    double y = 0;
};

// The characters a number of consecutive glyphs were drawn for (a cluster).
struct GlyphCluster {
    std::uint32_t glyphs = 0;
    std::u16string_view text;
};

// A face at a size: the matrix takes a glyph's em square (y down) to device pixels, as
// x' = xx*u + xy*v, y' = yx*u + yy*v.
struct GlyphFace {
    std::shared_ptr<const fonts::FaceData> face;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    bool aliased = false;  // coverage masks only: no antialiasing
    double xx = 1, yx = 0, xy = 0, yy = 1;
};

enum class LineCap { Butt, Square };

// A COLORREF as the 0xRRGGBB a canvas takes.
inline std::uint32_t RgbOf(COLORREF color) {
    return (static_cast<std::uint32_t>(GetRValue(color)) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Narrows the clip to the union of the rectangles.
    virtual void ClipToRects(std::span<const RECT> rects) = 0;

    // Sources: a colour (0xRRGGBB), or cells of 0xAARRGGBB (alpha 0 or 255) repeated from
    // (originX, originY).
    virtual void SetColour(std::uint32_t rgb) = 0;
    virtual void SetTiles(const std::uint32_t* cells, int width, int height, double originX, double originY) = 0;

    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void Rectangle(double x, double y, double width, double height) = 0;
    // The ellipse inscribed in the box.
    virtual void Ellipse(double x, double y, double width, double height) = 0;
    virtual void ClosePath() = 0;
    virtual void NewPath() = 0;
    // Both end the path unless keepPath.
    virtual void Fill(bool evenOdd, bool keepPath = false) = 0;
    // crisp: no antialiasing on raster targets.
    virtual void Stroke(double width, std::span<const double> dashes, LineCap cap, bool crisp = false) = 0;

    // Pixels (0xAARRGGBB premultiplied when alpha, else 0x..RRGGBB) drawn into a rectangle;
    // smooth: scaled with interpolation rather than as whole pixels.
    virtual void Image(const std::uint32_t* pixels, int width, int height, int strideWords, bool alpha, double x,
                       double y, double w, double h, bool smooth) = 0;

    // Glyphs in the current colour. clusters give the characters the glyphs stand for;
    // exactText asks a device that could find them itself (from the face's map) to carry these.
    virtual void Glyphs(const GlyphFace& face, std::span<const CanvasGlyph> glyphs,
                        std::span<const GlyphCluster> clusters, bool exactText) = 0;
};

}  // namespace platform::print
