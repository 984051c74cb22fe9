/*
 * Computes what painting does to raw pixel values, one row piece at a time. Brushes become
 * patterns already expressed in the target's raw format, so the inner loops only combine integers.
 * A canvas cuts each shape against its clip, then reads the remaining piece, combines it with the
 * pattern through a ROP3 code and writes it back. Separately, a converter chooses one strategy per
 * pair of bitmaps when it is built and applies it to whole rows.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Objects.h"

namespace platform::gdi {

std::uint8_t Rop2ToRop3(int rop2) {
    // Codes outside the R2_* range behave as a plain copy of the pen.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        rop2 = R2_COPYPEN;
    // R2_COPYPEN is 13, so the table is 12 (binary 1100): result 1 wherever P is 1. Spreading that
    // over the eight P, S, D combinations sets bits 4 to 7 and gives 0xF0. S is left out of the
    // lookup, so the result never depends on a source.
    unsigned table = static_cast<unsigned>(rop2 - 1);  // bit (P << 1 | D)
    std::uint8_t rop = 0;
    for (int i = 0; i < 8; ++i) {
        int p = (i >> 2) & 1, d = i & 1;
        if (table & (1u << (p << 1 | d)))
            rop |= static_cast<std::uint8_t>(1u << i);
    }
    return rop;
}

std::uint32_t Rop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    // Each set bit i of the code adds the pixel bits whose P, S and D inputs spell i in binary.
    // All 32 bits are handled in parallel: 0x88 has bits 3 and 7 set, which together reduce to S &
    // D.
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1u << i)))
            continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

void ApplyRop3(std::uint8_t rop, const std::uint32_t* pat, const std::uint32_t* src, std::uint32_t* dst, int n) {
    // The codes painting uses most get their own loops; the rest go through the truth table.
    switch (rop) {
    // memcpy requires that src and dst do not overlap.
    case 0xCC: std::memcpy(dst, src, std::size_t(n) * 4); return;
    case 0xF0: std::memcpy(dst, pat, std::size_t(n) * 4); return;
    // 0xAA means "keep the destination", so neither input is touched.
    case 0xAA: return;
    case 0x88:
        for (int i = 0; i < n; ++i)
            dst[i] &= src[i];
        return;
    case 0xEE:
        for (int i = 0; i < n; ++i)
            dst[i] |= src[i];
        return;
    case 0x66:
        for (int i = 0; i < n; ++i)
            dst[i] ^= src[i];
        return;
    case 0x5A:
        for (int i = 0; i < n; ++i)
            dst[i] ^= pat[i];
        return;
    case 0x55:
        for (int i = 0; i < n; ++i)
            dst[i] = ~dst[i];
        return;
    default: break;
    }
    // An operand the code ignores is replaced by 0, so its pointer may be null; the truth table
    // gives the same result for either value.
    bool usesP = RopNeedsPattern(rop), usesS = RopNeedsSource(rop);
    for (int i = 0; i < n; ++i)
        dst[i] = Rop3(rop, usesP ? pat[i] : 0, usesS ? src[i] : 0, dst[i]);
}

void Pattern::Row(int y, int x, int n, std::uint32_t* out, std::uint8_t* mask) const {
    // A solid pattern has no cells or size, so it must leave before the modulo below divides by
    // height.
    if (solid) {
        std::fill_n(out, n, raw);
        if (mask)
            std::fill_n(mask, n, 1);
        return;
    }
    // C++ % keeps the sign of the dividend, so the second step lifts negatives: with height 8, row
    // -3 gives -3, then 5.
    int py = ((y - origin.y) % height + height) % height;
    const std::uint32_t* row = cells.data() + std::size_t(py) * width;
    const std::uint8_t* opaqueRow = opaque.empty() ? nullptr : opaque.data() + std::size_t(py) * width;
    int px = ((x - origin.x) % width + width) % width;
    for (int i = 0; i < n; ++i) {
        out[i] = row[px];
        if (mask)
            mask[i] = opaqueRow ? opaqueRow[px] : 1;
        // Wrapping by comparison spares a division per pixel.
        if (++px == width)
            px = 0;
    }
}

namespace {

bool HatchBit(int hatch, int x, int y) {
    // Coordinates are within one 8×8 cell. Straight lines sit on the last row or column, so tiling
    // puts them 8 pixels apart; an unknown hatch sets no bits.
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

}  // namespace

// Patterns are converted to the target's raw values once per call, not per pixel.
Pattern MakeBrushPattern(const BrushObject& brush, const BitmapObject& target, COLORREF text, COLORREF bk,
                         int bkMode, POINT origin, COLORREF dcBrushColor) {
    Pattern p;
    p.origin = origin;
    switch (brush.log.lbStyle) {
    case BS_HATCHED: {
        p.solid = false;
        p.width = p.height = 8;
        std::uint32_t ink = target.RawFromPixel(ToPixel(brush.Color()));
        std::uint32_t paper = target.RawFromPixel(ToPixel(bk));
        // Only a transparent background needs the mask: the gaps still get a paper value in cells,
        // but their 0 flag keeps them from being painted.
        bool opaque = bkMode != TRANSPARENT;
        p.cells.resize(64);
        if (!opaque)
            p.opaque.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchBit(static_cast<int>(brush.log.lbHatch), x, y);
                p.cells[std::size_t(y * 8 + x)] = on ? ink : paper;
                if (!opaque)
                    p.opaque[std::size_t(y * 8 + x)] = on ? 1 : 0;
            }
        return p;
    }
    case BS_PATTERN: {
        const BitmapObject& bits = *brush.pattern;
        p.solid = false;
        p.width = bits.Width();
        p.height = bits.Height();
        p.cells.resize(std::size_t(p.width) * p.height);
        // bk is passed twice: as the source background, which decides what turns into 1 on a
        // monochrome target, and as the colour for 1 bits of a monochrome pattern.
        RawConverter convert(bits, target, bk, text, bk);
        for (int y = 0; y < p.height; ++y) {
            std::uint32_t* row = p.cells.data() + std::size_t(y) * p.width;
            bits.ReadRaw(y, 0, p.width, row);
            // Converting in place works because each output depends only on the input at the same
            // index.
            convert.Convert(row, row, p.width);
        }
        return p;
    }
    default:
        p.raw = target.RawFromPixel(ToPixel(brush.isDcBrush ? dcBrushColor : brush.Color()));
        return p;
    }
}

RawConverter::RawConverter(const BitmapObject& src, const BitmapObject& dst, COLORREF srcBk, COLORREF dstText,
                           COLORREF dstBk)
    : src_(src), dst_(dst) {
    // Two monochrome device bitmaps copy their bits unchanged; the colours passed in play no part.
    if (src.IsMonoDdb() && dst.IsMonoDdb()) {
        mode_ = Mode::Identity;
    } else if (src.IsMonoDdb()) {
        mode_ = Mode::Table;
        // Indexed by the source bit: entry 0 is the text colour, entry 1 the background.
        table_ = {dst.RawFromPixel(ToPixel(dstText)), dst.RawFromPixel(ToPixel(dstBk))};
    } else if (dst.IsMonoDdb()) {
        mode_ = Mode::ToMono;
        // The background is masked the same way as each pixel will be, so bits outside the colour
        // fields cannot spoil the comparison.
        colorBits_ = src.ColorBits();
        monoBk_ = src.RawFromPixel(ToPixel(srcBk)) & colorBits_;
    } else {
        ChoosePlain();
    }
}

RawConverter::RawConverter(const BitmapObject& src, const BitmapObject& dst) : src_(src), dst_(dst) {
    ChoosePlain();
}

void RawConverter::ChoosePlain() {
    const BitmapFormat& sf = src_.Format();
    const BitmapFormat& df = dst_.Format();
    // Equal depth alone is not enough for a straight copy: above 8 bits the channel masks must
    // agree, and at 8 bits or less the colour tables must.
    if (sf.bitsPerPixel == df.bitsPerPixel &&
        (sf.bitsPerPixel > 8 ? std::equal(sf.masks, sf.masks + 3, df.masks) : sf.colorTable == df.colorTable)) {
        mode_ = Mode::Identity;
    } else if (sf.bitsPerPixel <= 8) {
        mode_ = Mode::Table;
        // A palette is small enough to translate up front, leaving one lookup per pixel.
        for (std::uint32_t c : sf.colorTable)
            table_.push_back(dst_.RawFromPixel(c));
    } else {
        mode_ = Mode::General;
    }
}

void RawConverter::Convert(const std::uint32_t* in, std::uint32_t* out, int n) {
    switch (mode_) {
    case Mode::Identity:
        if (in != out)
            std::memcpy(out, in, std::size_t(n) * 4);
        return;
    case Mode::Table:
        // An index beyond the source's colour table becomes raw 0.
        for (int i = 0; i < n; ++i)
            out[i] = in[i] < table_.size() ? table_[in[i]] : 0;
        return;
    case Mode::ToMono:
        for (int i = 0; i < n; ++i)
            out[i] = (in[i] & colorBits_) == monoBk_ ? 1 : 0;
        return;
    case Mode::General:
        for (int i = 0; i < n; ++i) {
            std::uint32_t key = in[i];
            // A 64-slot cache in which a new colour simply replaces the old one in its slot. Raw
            // 0xFF0000 lands in slot 62, from the key >> 15 term alone. The used flag is needed
            // because an empty slot's key of 0 would otherwise match raw value 0. Entries last as
            // long as the converter, so neither bitmap's format may change meanwhile.
            std::size_t slot = (key ^ (key >> 7) ^ (key >> 15)) & 63;
            if (!cacheUsed_[slot] || cacheKey_[slot] != key) {
                cacheUsed_[slot] = true;
                cacheKey_[slot] = key;
                cacheValue_[slot] = dst_.RawFromPixel(src_.PixelFromRaw(key));
            }
            out[i] = cacheValue_[slot];
        }
        return;
    }
}

void Canvas::PaintPiece(int y, int x0, int x1, std::uint8_t rop, const Pattern& pattern) {
    // Callers have already clipped the range and made it non-empty. The code must not need a
    // source, since none is supplied below.
    int n = x1 - x0;
    // Solid fills of 32-bit surfaces (FillRect, backgrounds) store straight into the row.
    if (target_.Bpp() == 32 && pattern.solid && rop == 0xF0) {
        auto* row = reinterpret_cast<std::uint32_t*>(target_.Row(y)) + x0;
        std::fill_n(row, n, pattern.raw);
        return;
    }
    // Scratch rows only grow and are reused from piece to piece, so they may be longer than n.
    if (dst_.size() < std::size_t(n)) {
        dst_.resize(std::size_t(n));
        pat_.resize(std::size_t(n));
        mask_.resize(std::size_t(n));
    }
    target_.ReadRaw(y, x0, n, dst_.data());
    bool masked = !pattern.solid && !pattern.opaque.empty();
    pattern.Row(y, x0, n, pat_.data(), masked ? mask_.data() : nullptr);
    if (!masked) {
        ApplyRop3(rop, pat_.data(), nullptr, dst_.data(), n);
    } else {
        for (int i = 0; i < n; ++i)
            if (mask_[std::size_t(i)])
                dst_[std::size_t(i)] = Rop3(rop, pat_[std::size_t(i)], 0, dst_[std::size_t(i)]);
    }
    // The whole piece is written back; pixels the mask skipped carry the value just read.
    target_.WriteRaw(y, x0, n, dst_.data());
}

void Canvas::Span(int y, int x0, int x1, std::uint8_t rop, const Pattern& pattern) {
    if (x0 >= x1)
        return;
    const std::vector<int>* spans = clip_.RowSpans(y);
    if (!spans)
        return;
    // Spans are left/right pairs: painting 0..10 through clip spans 2,5,8,20 touches 2..5 and
    // 8..10.
    for (std::size_t i = 0; i + 1 < spans->size(); i += 2) {
        int a = std::max(x0, (*spans)[i]), b = std::min(x1, (*spans)[i + 1]);
        if (a < b)
            PaintPiece(y, a, b, rop, pattern);
    }
}

void Canvas::Rect(const RECT& rect, std::uint8_t rop, const Pattern& pattern) {
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    // Limiting the rows to the clip's bounds keeps a huge rectangle from looping over rows that
    // cannot show. An empty clip has zero bounds and leaves no rows.
    RECT bounds = clip_.Bounds();
    int top = std::max(rect.top, bounds.top), bottom = std::min(rect.bottom, bounds.bottom);
    for (int y = top; y < bottom; ++y)
        Span(y, rect.left, rect.right, rop, pattern);
}

void Canvas::Fill(const Region& region, std::uint8_t rop, const Pattern& pattern) {
    // Clipping happens once for the whole region, so the pieces bypass Span and its lookup per
    // row.
    Region clipped = region.Intersect(clip_);
    for (const Region::Band& band : clipped.Bands())
        for (int y = band.top; y < band.bottom; ++y)
            for (std::size_t i = 0; i + 1 < band.spans.size(); i += 2)
                PaintPiece(y, band.spans[i], band.spans[i + 1], rop, pattern);
}

void Canvas::Pixel(int x, int y, std::uint8_t rop, std::uint32_t raw) {
    if (!clip_.Contains(x, y))
        return;
    std::uint32_t d = target_.GetRaw(x, y);
    // The colour takes the pattern's place, matching codes from Rop2ToRop3.
    target_.SetRaw(x, y, Rop3(rop, raw, 0, d));
}

}  // namespace platform::gdi
