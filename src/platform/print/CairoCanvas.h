// The page canvas over a Cairo context: PostScript pages, and the coverage masks that screen
// text is drawn into.
#pragma once

#include <cairo.h>

#include "platform/print/PageCanvas.h"

namespace platform::print {

// Holds no drawing state of its own: whatever is set through Context() directly also affects later
// canvas calls, and the other way round.
class CairoCanvas : public PageCanvas {
public:
    // Takes no reference, so the caller must keep the context alive for as long as the canvas is
    // used.
    explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
    cairo_t* Context() const { return cr_; }

    void Save() override { cairo_save(cr_); }
    // Needs a matching Save; an unmatched one puts the context into an error state, after which
    // Cairo ignores drawing. The current path is not brought back, because Cairo does not save it.
    void Restore() override { cairo_restore(cr_); }
    void ClipToRects(std::span<const RECT> rects) override;
    void SetColour(std::uint32_t rgb) override;
    void SetTiles(const std::uint32_t* cells, int width, int height, double originX, double originY) override;
    void MoveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
    void LineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
    void Rectangle(double x, double y, double width, double height) override { cairo_rectangle(cr_, x, y, width, height); }
    void Ellipse(double x, double y, double width, double height) override;
    void ClosePath() override { cairo_close_path(cr_); }
    void NewPath() override { cairo_new_path(cr_); }
    void Fill(bool evenOdd, bool keepPath) override;
    void Stroke(double width, std::span<const double> dashes, LineCap cap, bool crisp) override;
    void Image(const std::uint32_t* pixels, int width, int height, int strideWords, bool alpha, double x, double y,
               double w, double h, bool smooth) override;
    void Glyphs(const GlyphFace& face, std::span<const CanvasGlyph> glyphs, std::span<const GlyphCluster> clusters,
                bool exactText) override;

private:
    // Borrowed: never destroyed here.
    cairo_t* cr_;
};

}  // namespace platform::print
