// Raster operations on raw pixel values: the ROP3 truth-table evaluator, brush patterns,
// format conversion between bitmaps (with GDI's monochrome rules) and a clipped span painter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Region.h"

namespace platform::gdi {

class BrushObject;

// Bits 16-23 of a ROP3 code: bit (P << 2 | S << 1 | D) gives the result for those inputs.
constexpr std::uint8_t RopIndex(DWORD rop) { return static_cast<std::uint8_t>((rop >> 16) & 0xFF); }
constexpr bool RopNeedsSource(std::uint8_t rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }
constexpr bool RopNeedsPattern(std::uint8_t rop) { return (((rop >> 4) ^ rop) & 0x0F) != 0; }
constexpr bool RopNeedsDest(std::uint8_t rop) { return (((rop >> 1) ^ rop) & 0x55) != 0; }
// The ROP3 equivalent of a binary raster operation (R2_*), with the pen as the pattern.
std::uint8_t Rop2ToRop3(int rop2);

std::uint32_t Rop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d);
// dst[i] = rop(pat[i], src[i], dst[i]); pat and src may be null when the code does not use them.
void ApplyRop3(std::uint8_t rop, const std::uint32_t* pat, const std::uint32_t* src, std::uint32_t* dst, int n);

// What a fill paints with, in the target's raw values.
struct Pattern {
    bool solid = true;
    std::uint32_t raw = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> cells;  // width × height raw values
    std::vector<std::uint8_t> opaque;  // empty: every cell paints; else 0 leaves the target as is
    POINT origin;                      // brush origin in surface pixels

    static Pattern Solid(std::uint32_t raw) {
        Pattern p;
        p.raw = raw;
        return p;
    }
    // Fills out[0..n) for row y starting at x; mask (may be null) receives the opaque flags.
    void Row(int y, int x, int n, std::uint32_t* out, std::uint8_t* mask) const;
};

// Brush → pattern for a target. text, bk and bkMode are the DC's: a hatch paints its gaps in
// the background colour when opaque; a monochrome pattern bitmap maps 0 to the text colour and
// 1 to the background colour.
Pattern MakeBrushPattern(const BrushObject& brush, const BitmapObject& target, COLORREF text, COLORREF bk,
                         int bkMode, POINT origin, COLORREF dcBrushColor);

// Converts raw values of one bitmap into raw values of another, with GDI's rules between
// monochrome device bitmaps and colour: colour → mono gives 1 exactly where the source equals
// the source DC's background colour; mono → colour gives the text colour for 0 and the
// background colour for 1 (the destination DC's).
class RawConverter {
public:
    RawConverter(const BitmapObject& src, const BitmapObject& dst, COLORREF srcBk, COLORREF dstText,
                 COLORREF dstBk);
    // Plain colour mapping through each side's colour table (GetDIBits, SetDIBits).
    RawConverter(const BitmapObject& src, const BitmapObject& dst);
    bool Identity() const { return mode_ == Mode::Identity; }
    void Convert(const std::uint32_t* in, std::uint32_t* out, int n);
    std::uint32_t ToPixelColor(std::uint32_t raw) const { return src_.PixelFromRaw(raw); }

private:
    enum class Mode { Identity, Table, ToMono, General };
    void ChoosePlain();

    const BitmapObject& src_;
    const BitmapObject& dst_;
    Mode mode_ = Mode::General;
    std::vector<std::uint32_t> table_;
    std::uint32_t monoBk_ = 0;
    std::uint32_t colorBits_ = 0xFFFFFFFF;
    std::uint32_t cacheKey_[64] = {};
    std::uint32_t cacheValue_[64] = {};
    bool cacheUsed_[64] = {};
};

// A target bitmap seen through a clip region in surface coordinates.
class Canvas {
public:
    Canvas(BitmapObject& target, Region clip) : target_(target), clip_(std::move(clip)) {}
    BitmapObject& Target() { return target_; }
    const Region& Clip() const { return clip_; }

    void Span(int y, int x0, int x1, std::uint8_t rop, const Pattern& pattern);
    void Rect(const RECT& rect, std::uint8_t rop, const Pattern& pattern);
    void Fill(const Region& region, std::uint8_t rop, const Pattern& pattern);
    void Pixel(int x, int y, std::uint8_t rop, std::uint32_t raw);

private:
    void PaintPiece(int y, int x0, int x1, std::uint8_t rop, const Pattern& pattern);

    BitmapObject& target_;
    Region clip_;
    std::vector<std::uint32_t> dst_, pat_;
    std::vector<std::uint8_t> mask_;
};

}  // namespace platform::gdi
