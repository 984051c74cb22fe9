/*
 * Copies, stretches and masks pixel rectangles between DCs with raster operations. The public
 * calls log themselves and hand over to DoBlit, which maps logical rectangles to surface ones and
 * looks up the source DC if the operation reads it. Blit then normalises mirrored rectangles,
 * narrows the clip to where pixels exist, and runs one row routine over each span of the clip.
 * That routine brings source pixels into the target's raw format, adds pattern and destination,
 * applies the operation and writes the row back. Narrowing the clip must come before the rows,
 * because the pixel readers check no bounds.
 */
#include "platform/gdi/Blit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/RecordingDc.h"

namespace platform::gdi {

namespace {

// Maps destination offsets (0 .. destSize-1) to source offsets (start and end of the box that
// the destination pixel covers), for one axis.
struct AxisMap {
    std::vector<int> first, last;  // inclusive source range; first > last for none

    // With 8 source pixels on 4 destination ones, offset 1 covers source 2 to 3. With 4 source
    // pixels on 8, offset 3 takes the single pixel 7 * 4 / 16 = 1. The products are 64-bit because
    // sizes can reach 2^29.
    AxisMap(int destSize, int srcStart, int srcSize, bool flip, int limit) {
        first.resize(static_cast<std::size_t>(destSize));
        last.resize(static_cast<std::size_t>(destSize));
        for (int i = 0; i < destSize; ++i) {
            int d = flip ? destSize - 1 - i : i;
            std::int64_t a = std::int64_t{d} * srcSize / destSize;
            std::int64_t b = (std::int64_t{d} + 1) * srcSize / destSize - 1;
            if (b < a)
                b = a;
            // Nearest pixel for the single-sample modes: the one under the destination centre.
            std::int64_t centre = (std::int64_t{d} * 2 + 1) * srcSize / (std::int64_t{destSize} * 2);
            first[std::size_t(i)] = static_cast<int>(srcStart + a);
            last[std::size_t(i)] = static_cast<int>(srcStart + b);
            if (srcSize <= destSize)
                first[std::size_t(i)] = last[std::size_t(i)] = static_cast<int>(srcStart + centre);
            // Clamping only the inner side of each end leaves first > last for a box wholly
            // outside the source: a box at -5 becomes 0 to -5. That is the mark for "no source
            // pixel".
            if (first[std::size_t(i)] < 0)
                first[std::size_t(i)] = 0;
            if (last[std::size_t(i)] >= limit)
                last[std::size_t(i)] = limit - 1;
        }
    }
};

// Scratch buffers for one span, kept between spans so that rows do not allocate anew. They only
// grow, and always together, so the size of src stands for all of them.
struct Row {
    std::vector<std::uint32_t> src, pat, dst, alt;
    std::vector<std::uint8_t> keep, maskBits, patMask;
    void Resize(int n) {
        std::size_t s = std::size_t(n);
        if (src.size() < s) {
            src.resize(s);
            pat.resize(s);
            dst.resize(s);
            alt.resize(s);
            keep.resize(s);
            maskBits.resize(s);
            patMask.resize(s);
        }
    }
};

}  // namespace

// Any coordinate of a blit, source or destination, lies within ±2^28.
constexpr std::int64_t kMaxBlitCoordinate = std::int64_t{1} << 28;

// Takes surface coordinates; negative sizes mean mirroring. True also covers the cases where
// nothing is left to draw. False, with the last error set, means a needed source is absent or a
// coordinate is out of range.
bool Blit(DeviceContext& dc, int x, int y, int width, int height, const BlitSource* src, DWORD rop4,
          const BlitMask* mask) {
    std::uint8_t fore = RopIndex(rop4);
    // With a mask, the top byte of rop4 is the operation for mask pixels that are 0. Without one,
    // both operations are the same.
    std::uint8_t back = mask ? static_cast<std::uint8_t>((rop4 >> 24) & 0xFF) : fore;
    bool needsSource = RopNeedsSource(fore) || RopNeedsSource(back);
    if (needsSource && (!src || !src->bitmap)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Coordinates from pictures are untrusted: far beyond any surface they would only overflow
    // the arithmetic below.
    auto sane = [](std::int64_t v) { return v >= -kMaxBlitCoordinate && v <= kMaxBlitCoordinate; };
    // The sums are made in 64 bits, so x + width cannot overflow before it is tested.
    if (!sane(x) || !sane(y) || !sane(std::int64_t{x} + width) || !sane(std::int64_t{y} + height) ||
        (src && (!sane(src->x) || !sane(src->y) || !sane(std::int64_t{src->x} + src->width) ||
                 !sane(std::int64_t{src->y} + src->height)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool flipX = false, flipY = false;
    // x = 10 with width -4 becomes x = 6 with width 4, and the mirroring is remembered in flipX.
    if (width < 0) {
        x += width;
        width = -width;
        flipX = true;
    }
    if (height < 0) {
        y += height;
        height = -height;
        flipY = true;
    }
    if (width == 0 || height == 0)
        return true;

    BitmapObject& target = *dc.surface;
    Pattern pattern = RopNeedsPattern(fore) || RopNeedsPattern(back) ? dc.BrushPattern(*dc.state.brushObject)
                                                                     : Pattern::Solid(0);
    // BLACKNESS and WHITENESS mean the colours black and white, whatever the format; under a
    // mask they keep their bitwise meaning.
    if (!mask && (fore == 0x00 || fore == 0xFF)) {
        pattern = Pattern::Solid(target.RawFromPixel(fore ? 0xFFFFFF : 0));
        // 0xF0 copies the pattern, which now is a solid black or white in the target's own raw
        // values. On a palette bitmap, all-zero or all-one bits could be some other colour.
        fore = back = 0xF0;
    }

    int sx = 0, sy = 0, sw = width, sh = height;
    // A source that the operation does not read is ignored from here on, even if the caller passed
    // one.
    const BitmapObject* source = needsSource ? src->bitmap : nullptr;
    if (source) {
        sx = src->x;
        sy = src->y;
        sw = src->width;
        sh = src->height;
        if (sw < 0) {
            sx += sw;
            sw = -sw;
            // Toggled rather than set: if both rectangles are mirrored along an axis, the two
            // cancel and the plain copy path remains possible.
            flipX = !flipX;
        }
        if (sh < 0) {
            sy += sh;
            sh = -sh;
            flipY = !flipY;
        }
        if (sw == 0 || sh == 0)
            return true;
    }
    // Mirroring at equal size also takes the mapped path, since the direct one reads source pixels
    // in ascending order.
    bool stretch = source && (sw != width || sh != height || flipX || flipY);

    Region clip = dc.EffectiveClip().Intersect(Region(RECT{x, y, x + width, y + height}));
    if (source && !stretch) {
        // The source's extent moved into destination coordinates. With x = 100 and sx = -5, source
        // column 0 lands at 105, so columns 100 to 104 are clipped and stay as they were.
        // Stretched copies get the same effect through the axis maps and row.keep.
        RECT available{x - sx, y - sy, x - sx + source->Width(), y - sy + source->Height()};
        clip = clip.Intersect(Region(available));
    }
    if (mask && mask->bitmap) {
        // The same for the mask: destination pixels without a mask pixel are left alone.
        RECT covered{x - mask->x, y - mask->y, x - mask->x + mask->bitmap->Width(),
                     y - mask->y + mask->bitmap->Height()};
        clip = clip.Intersect(Region(covered));
    }
    if (clip.Empty())
        return true;

    // Stays null without a source, so each use has to be behind a test of source.
    std::unique_ptr<RawConverter> convert;
    if (source)
        convert = std::make_unique<RawConverter>(*source, target, src->bkColor, dc.state.textColor, dc.state.bkColor);
    int mode = dc.state.stretchMode;
    std::unique_ptr<AxisMap> mapX, mapY;
    if (stretch) {
        mapX = std::make_unique<AxisMap>(width, sx, sw, flipX, source->Width());
        mapY = std::make_unique<AxisMap>(height, sy, sh, flipY, source->Height());
    }

    // 0xCC is the plain source copy. With identical 32-bit formats and no mask, rows can be moved
    // as bytes.
    const bool fastCopy = source && !stretch && !mask && fore == 0xCC && convert->Identity() && target.Bpp() == 32;
    const bool patternMasked = !pattern.solid && !pattern.opaque.empty();
    Row row;
    std::vector<std::uint32_t> srcLine, sums;

    // Handles surface row yy from x0 up to but not including x1.
    auto processRow = [&](int yy, int x0, int x1) {
        int n = x1 - x0;
        if (fastCopy) {
            const std::uint8_t* from = source->Row(sy + (yy - y)) + std::int64_t(sx + (x0 - x)) * 4;
            // Source and target may be the same row of one surface, for instance when scrolling
            // sideways, so the ranges may overlap and memcpy would not do.
            std::memmove(target.Row(yy) + std::int64_t{x0} * 4, from, std::size_t(n) * 4);
            return;
        }
        row.Resize(n);
        // keep is 1 where the result may be written; it is cleared below for pixels that have no
        // source.
        std::fill_n(row.keep.begin(), n, 1);
        if (source && !stretch) {
            source->ReadRaw(sy + (yy - y), sx + (x0 - x), n, row.src.data());
            convert->Convert(row.src.data(), row.src.data(), n);
        } else if (source) {
            int dy = yy - y;
            int r0 = mapY->first[std::size_t(dy)], r1 = mapY->last[std::size_t(dy)];
            // Finds the source columns the whole span needs, so each source row is read once.
            // Under mirroring the right end of the span has the lowest column, so the ends swap: a
            // mirrored width of 4 over 4 columns takes first from offset 3 and last from offset 0.
            int c0 = mapX->first[std::size_t(flipX ? x1 - 1 - x : x0 - x)];
            int c1 = mapX->last[std::size_t(flipX ? x0 - x : x1 - 1 - x)];
            if (r0 > r1 || c0 > c1 || r1 < 0 || r0 >= source->Height()) {
                std::fill_n(row.keep.begin(), n, 0);
            } else {
                int cols = c1 - c0 + 1;
                srcLine.resize(std::size_t(cols));
                bool average = mode == HALFTONE;
                // Combining matters only where several source pixels fall on one destination
                // pixel.
                bool combine = (mode == BLACKONWHITE || mode == WHITEONBLACK) && (r1 > r0 || sw > width);
                if (average)
                    sums.assign(std::size_t(cols) * 4, 0);
                std::vector<std::uint32_t> acc;
                if (combine)
                    acc.assign(std::size_t(cols), mode == BLACKONWHITE ? 0xFFFFFFFFu : 0u);
                int rows = 0;
                // Modes that neither average nor combine read just the top row of the box and drop
                // the others.
                int firstRow = (average || combine) ? r0 : std::clamp(r0, 0, source->Height() - 1);
                int lastRow = (average || combine) ? r1 : firstRow;
                for (int r = firstRow; r <= lastRow; ++r) {
                    source->ReadRaw(r, c0, cols, srcLine.data());
                    ++rows;
                    if (average) {
                        // Raw values may be palette indices, which cannot be averaged, so each row
                        // goes to the target format and from there to red, green and blue sums per
                        // column.
                        convert->Convert(srcLine.data(), srcLine.data(), cols);
                        for (int c = 0; c < cols; ++c) {
                            std::uint32_t p = target.PixelFromRaw(srcLine[std::size_t(c)]);
                            sums[std::size_t(c) * 4] += (p >> 16) & 0xFF;
                            sums[std::size_t(c) * 4 + 1] += (p >> 8) & 0xFF;
                            sums[std::size_t(c) * 4 + 2] += p & 0xFF;
                        }
                    } else if (combine) {
                        for (int c = 0; c < cols; ++c)
                            acc[std::size_t(c)] = mode == BLACKONWHITE ? acc[std::size_t(c)] & srcLine[std::size_t(c)]
                                                                       : acc[std::size_t(c)] | srcLine[std::size_t(c)];
                    }
                }
                if (combine)
                    srcLine = acc;
                // Combined rows are merged as source raw values and converted once afterwards;
                // averaged rows were already converted in the loop.
                if (!average)
                    convert->Convert(srcLine.data(), srcLine.data(), cols);
                for (int i = 0; i < n; ++i) {
                    int dx = x0 + i - x;
                    int a = mapX->first[std::size_t(dx)], b = mapX->last[std::size_t(dx)];
                    if (a > b) {
                        row.keep[std::size_t(i)] = 0;
                        continue;
                    }
                    if (average) {
                        std::uint64_t rs = 0, gs = 0, bs = 0, count = 0;
                        for (int c = a; c <= b; ++c) {
                            rs += sums[std::size_t(c - c0) * 4];
                            gs += sums[std::size_t(c - c0) * 4 + 1];
                            bs += sums[std::size_t(c - c0) * 4 + 2];
                            // Ends as rows times columns, the number of source pixels in the box.
                            count += std::uint64_t(rows);
                        }
                        // Adding half the count rounds to nearest: reds of 255, 255, 0 and 0 sum
                        // to 510, and (510 + 2) / 4 is 128.
                        std::uint32_t p = std::uint32_t((rs + count / 2) / count) << 16 |
                                          std::uint32_t((gs + count / 2) / count) << 8 |
                                          std::uint32_t((bs + count / 2) / count);
                        row.src[std::size_t(i)] = target.RawFromPixel(p);
                    } else if (combine && b > a) {
                        // Rows have been merged above; this merges the columns of the box, now on
                        // converted values.
                        std::uint32_t v = srcLine[std::size_t(a - c0)];
                        for (int c = a + 1; c <= b; ++c)
                            v = mode == BLACKONWHITE ? v & srcLine[std::size_t(c - c0)] : v | srcLine[std::size_t(c - c0)];
                        row.src[std::size_t(i)] = v;
                    } else {
                        // One column only: the box is a single column wide, or the mode simply
                        // takes its leftmost.
                        row.src[std::size_t(i)] = srcLine[std::size_t(a - c0)];
                    }
                }
            }
        }
        pattern.Row(yy, x0, n, row.pat.data(), patternMasked ? row.patMask.data() : nullptr);
        // The destination is read even when the operation ignores it, because the whole span is
        // written back and skipped pixels must return unchanged.
        target.ReadRaw(yy, x0, n, row.dst.data());
        if (mask && mask->bitmap) {
            std::vector<std::uint32_t> bits(std::size_t(n), 1);
            mask->bitmap->ReadRaw(mask->y + (yy - y), mask->x + (x0 - x), n, bits.data());
            for (int i = 0; i < n; ++i) {
                if (!row.keep[std::size_t(i)])
                    continue;
                // A mask pixel of 1 selects the foreground operation, 0 the background one.
                std::uint8_t rop = bits[std::size_t(i)] ? fore : back;
                row.dst[std::size_t(i)] = Rop3(rop, row.pat[std::size_t(i)], row.src[std::size_t(i)], row.dst[std::size_t(i)]);
            }
        } else {
            // The operation works in place on row.dst, so the old pixels are saved first and put
            // back where there is no source or the pattern is transparent.
            std::copy_n(row.dst.begin(), n, row.alt.begin());
            ApplyRop3(fore, row.pat.data(), source ? row.src.data() : nullptr, row.dst.data(), n);
            for (int i = 0; i < n; ++i)
                if (!row.keep[std::size_t(i)] || (patternMasked && !row.patMask[std::size_t(i)]))
                    row.dst[std::size_t(i)] = row.alt[std::size_t(i)];
        }
        target.WriteRaw(yy, x0, n, row.dst.data());
    };

    // Overlapping copies within one surface go bottom-up when the destination lies lower.
    bool bottomUp = source == &target && !stretch && y > sy;
    const auto& bands = clip.Bands();
    if (!bottomUp) {
        // Spans are pairs of start and end columns, hence the step of two.
        for (const Region::Band& band : bands)
            for (int yy = band.top; yy < band.bottom; ++yy)
                for (std::size_t i = 0; i + 1 < band.spans.size(); i += 2)
                    processRow(yy, band.spans[i], band.spans[i + 1]);
    } else {
        for (auto band = bands.rbegin(); band != bands.rend(); ++band)
            for (int yy = band->bottom - 1; yy >= band->top; --yy)
                for (std::size_t i = 0; i + 1 < band->spans.size(); i += 2)
                    processRow(yy, band->spans[i], band->spans[i + 1]);
    }
    return true;
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// Gives, for example, "BitBlt 0,0,16,16 from 8,8"; the callers append the rest.
static std::string BlitText(const char* name, int x, int y, int w, int h, int xs, int ys) {
    return std::string(name) + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h) + " from " + std::to_string(xs) + "," + std::to_string(ys);
}

// Logical rectangles of both DCs to surface rectangles (keeping mirroring signs) and blits.
static BOOL DoBlit(HDC dest, int x, int y, int width, int height, HDC srcDc, int xSrc, int ySrc, int srcWidth,
                   int srcHeight, DWORD rop4, const BlitMask* mask) {
    auto dc = GetDc(dest);
    if (!dc)
        return FALSE;
    // Both corners are mapped, not a corner and a size, so rectangles that share a logical edge
    // also share it on the surface. A mirrored mapping makes d1 - d0 negative, which Blit reads as
    // a flip.
    POINT d0 = dc->ToSurface(dc->ToDevice(x, y));
    POINT d1 = dc->ToSurface(dc->ToDevice(x + width, y + height));
    BlitSource source;
    // Declared out here because source.bitmap is a bare pointer into this DC's surface, and the DC
    // has to stay alive until Blit returns.
    std::shared_ptr<DeviceContext> sdc;
    // The same test as in Blit, made earlier so that a pattern fill works without a valid source
    // DC.
    bool needsSource = RopNeedsSource(RopIndex(rop4)) || (mask && RopNeedsSource((rop4 >> 24) & 0xFF));
    if (needsSource) {
        sdc = GetDc(srcDc);
        if (!sdc)
            return FALSE;
        POINT s0 = sdc->ToSurface(sdc->ToDevice(xSrc, ySrc));
        POINT s1 = sdc->ToSurface(sdc->ToDevice(xSrc + srcWidth, ySrc + srcHeight));
        source.bitmap = sdc->surface.get();
        source.bkColor = sdc->state.bkColor;
        source.x = s0.x;
        source.y = s0.y;
        source.width = s1.x - s0.x;
        source.height = s1.y - s0.y;
    }
    return Blit(*dc, d0.x, d0.y, d1.x - d0.x, d1.y - d0.y, needsSource ? &source : nullptr, rop4, mask) ? TRUE
                                                                                                          : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    auto dc = GetDc(dest);
    if (!dc)
        return FALSE;
    Record(*dc, [&] { return BlitText("BitBlt", x, y, width, height, xSrc, ySrc) + " " + RopText(rop); });
    // A false result from Meta ends the call before a pixel is touched.
    if (!Meta(*dc, {.op = MetaOp::BitBlt, .rect = {x, y, x + width, y + height}, .rop = rop, .source = src,
                       .sourceRect = {xSrc, ySrc, width, height}}))
        return FALSE;
    // Only the low 24 bits go on: the top byte can carry flags such as CAPTUREBLT, which are not
    // part of the operation. Source and destination get the same logical size, yet the copy may
    // still stretch if the two DCs map it differently.
    return DoBlit(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop & 0x00FFFFFF, nullptr);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
    auto dc = GetDc(dest);
    if (!dc)
        return FALSE;
    Record(*dc, [&] {
        return BlitText("StretchBlt", x, y, width, height, xSrc, ySrc) + "," + std::to_string(srcWidth) + "," +
               std::to_string(srcHeight) + " " + RopText(rop);
    });
    if (!Meta(*dc, {.op = MetaOp::StretchBlt, .rect = {x, y, x + width, y + height}, .rop = rop, .source = src,
                       .sourceRect = {xSrc, ySrc, srcWidth, srcHeight}}))
        return FALSE;
    // The source has its own size here; a sign that differs from the destination's mirrors the
    // picture.
    return DoBlit(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop & 0x00FFFFFF, nullptr);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, HBITMAP mask, int xMask,
             int yMask, DWORD rop4) {
    auto dc = GetDc(dest);
    if (!dc)
        return FALSE;
    Record(*dc, [&] {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", rop4);
        return BlitText("MaskBlt", x, y, width, height, xSrc, ySrc) + " mask " + std::to_string(xMask) + "," +
               std::to_string(yMask) + " rop4=" + code;
    });
    // Without a mask only the foreground operation applies; the background one in the top byte is
    // cut off, and the call behaves as a plain copy.
    if (!mask)
        return DoBlit(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop4 & 0x00FFFFFF, nullptr);
    // This reference keeps the mask alive through the blit, since BlitMask holds only a bare
    // pointer.
    auto maskObject = GetBitmap(mask);
    if (!maskObject || maskObject->Bpp() != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The sums are 64-bit, so a huge offset cannot wrap around and pass the test.
    if (xMask < 0 || yMask < 0 || std::int64_t{xMask} + width > maskObject->Width() ||
        std::int64_t{yMask} + height > maskObject->Height()) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the mask must cover the whole rectangle
        return FALSE;
    }
    BlitMask blitMask{maskObject.get(), xMask, yMask};  // mask pixel of the rectangle's top left
    // Passes all of rop4, because Blit takes the background operation from its top byte.
    return DoBlit(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop4, &blitMask);
}
