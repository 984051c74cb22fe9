/*
 * Resizes 24-bit pictures in two passes, first along each row into a work buffer and then down
 * each column into the destination, with weights that BuildContributors prepares once per
 * direction. The pixel core sees only row pointers; the bitmap functions at the end settle the
 * format first and then hand it those pointers. Sharpening, when asked for, runs last and reads
 * from a copy of the finished picture. The screen-resolution scaling and the GDI stretch stand
 * beside this path and do not use the filter.
 */
#include "framework/graphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/graphics/Bitmaps.h"

int ScaleToScreenDpi(int value) {
    // The product is formed in 64 bits so that a large measure does not overflow before the
    // division. At 144 dpi a value of 13 gives 1872 / 96 = 19.5, returned as 19.
    return static_cast<int>(static_cast<std::int64_t>(value) * ScreenPixelsPerInch / 96);
}

void ScaleToScreenDpiInPlace(int& value) { value = ScaleToScreenDpi(value); }

void SetHalftoneStretchMode(HDC dc) {
    POINT origin;
    // HALFTONE needs the brush origin set again after the mode is chosen, so the origin is read
    // first and put back last.
    GetBrushOrgEx(dc, &origin);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
}

// The two pieces meet: at 1 both give 1/18, and at 2 the outer one reaches 0. At whole distances
// the weights are 8/9 and twice 1/18, which sum to 1, so flat colour keeps its value. Further out
// the curve dips below 0, so a weighted sum of pixels can leave 0-255.
float MitchellFilter(float x) {
    float ax = std::fabs(x);
    float x2 = ax * ax;
    float x3 = x2 * ax;
    if (ax < 1.0f)
        return (7.0f * x3 - 12.0f * x2 + 16.0f / 3.0f) / 6.0f;
    if (ax < 2.0f)
        return (-(7.0f / 3.0f) * x3 + 12.0f * x2 - 20.0f * ax + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

namespace {

// One source pixel's share in a destination pixel. The index is already folded into the line, so
// the passes need no bounds check. An index may occur twice in a list; its shares then add up.
struct Contributor {
    int index;
    float weight;
};
using ContributorList = std::vector<Contributor>;

float ScaleOf(int destination, int source) {
    // Ends fall on ends: 3 pixels to 5 gives 4 / 2 = 2, and position 4 reads source position 4 / 2
    // = 2, the last one. A single source pixel would divide by zero here, so the destination size
    // is taken instead.
    if (source == 1)
        return static_cast<float>(destination);
    return static_cast<float>(destination - 1) / static_cast<float>(source - 1);
}

// One list per destination position. Indexes left of the line mirror (−1 reads 1), indexes
// right of it take the last pixel.
std::vector<ContributorList> BuildContributors(int destinationSize, int sourceSize) {
    std::vector<ContributorList> lists(static_cast<std::size_t>(destinationSize));
    if (destinationSize == 1 && sourceSize > 1) {
        // The scale would be 0 and the reduce branch would divide by it: average the whole line.
        for (int j = 0; j < sourceSize; ++j)
            lists[0].push_back({j, 1.0f / static_cast<float>(sourceSize)});
        return lists;
    }
    float scale = ScaleOf(destinationSize, sourceSize);
    auto add = [&](ContributorList& list, int j, float w) {
        if (w != 0.0f)
            list.push_back({std::min(std::abs(j), sourceSize - 1), w});
    };
    for (int i = 0; i < destinationSize; ++i) {
        ContributorList& list = lists[static_cast<std::size_t>(i)];
        float centre = static_cast<float>(i) / scale;
        if (scale >= 1.0f) {
            list.reserve(5);
            for (int j = static_cast<int>(std::floor(centre - 2.0f)); j <= static_cast<int>(std::ceil(centre + 2.0f)); ++j)
                add(list, j, MitchellFilter(centre - static_cast<float>(j)));
        } else {
            // When reducing, the filter is widened by 1 / scale to take in the source pixels that
            // merge into one. From 5 pixels to 3 the scale is 0.5, so f is 2 and half is 4;
            // dividing each weight by f as well keeps their sum near 1.
            float half = 2.0f / scale;
            float f = 1.0f / scale;
            list.reserve(static_cast<std::size_t>(2.0f * half + 1.0f));
            for (int j = static_cast<int>(std::floor(centre - half)); j <= static_cast<int>(std::ceil(centre + half)); ++j)
                add(list, j, MitchellFilter((centre - static_cast<float>(j)) / f) / f);
        }
    }
    return lists;
}

std::uint8_t ClampChannel(float value) {
    // The limits come before the conversion because a float outside the byte's range has no
    // defined result when cast.
    if (value > 255.0f)
        return 255;
    if (value < 0.0f)
        return 0;
    return static_cast<std::uint8_t>(std::nearbyint(value));  // halves to even
}

}  // namespace

void ResamplePixels(const PixelRows& source, const PixelRows& destination, bool sharpen) {
    const int sw = source.Width, sh = source.Height, dw = destination.Width, dh = destination.Height;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    // New width by old height, packed without padding between rows.
    std::vector<std::uint8_t> work(static_cast<std::size_t>(dw) * 3 * static_cast<std::size_t>(sh));
    auto workRow = [&](int y) { return work.data() + static_cast<std::size_t>(y) * dw * 3; };

    {
        auto columns = BuildContributors(dw, sw);
        for (int y = 0; y < sh; ++y) {
            const std::uint8_t* in = source.Rows[static_cast<std::size_t>(y)];
            std::uint8_t* out = workRow(y);
            for (int i = 0; i < dw; ++i) {
                float b = 0, g = 0, r = 0;
                for (const Contributor& c : columns[static_cast<std::size_t>(i)]) {
                    const std::uint8_t* p = in + c.index * 3;
                    b += c.weight * p[0];
                    g += c.weight * p[1];
                    r += c.weight * p[2];
                }
                out[i * 3] = ClampChannel(b);
                out[i * 3 + 1] = ClampChannel(g);
                out[i * 3 + 2] = ClampChannel(r);
            }
        }
    }
    {
        // Can start only when the whole work buffer is filled, as one destination row draws on
        // several of its rows.
        auto rows = BuildContributors(dh, sh);
        for (int x = 0; x < dw; ++x) {
            for (int i = 0; i < dh; ++i) {
                float b = 0, g = 0, r = 0;
                for (const Contributor& c : rows[static_cast<std::size_t>(i)]) {
                    const std::uint8_t* p = workRow(c.index) + x * 3;
                    b += c.weight * p[0];
                    g += c.weight * p[1];
                    r += c.weight * p[2];
                }
                std::uint8_t* out = destination.Rows[static_cast<std::size_t>(i)] + x * 3;
                out[0] = ClampChannel(b);
                out[1] = ClampChannel(g);
                out[2] = ClampChannel(r);
            }
        }
    }
    if (!sharpen)
        return;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(dw) * dh * 3);
    for (int y = 0; y < dh; ++y) {
        std::uint8_t* row = destination.Rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < dw; ++x) {
            std::uint8_t* p = row + x * 3;
            // Near-white is snapped before the copy is taken, so that the sharpening does not
            // amplify faint specks in a white background.
            if (p[0] > 250 && p[1] > 250 && p[2] > 250)
                p[0] = p[1] = p[2] = 255;
        }
        std::copy(row, row + dw * 3, copy.begin() + static_cast<std::ptrdiff_t>(y) * dw * 3);
    }
    SharpenPixels(copy, destination);
}

void SharpenPixels(const std::vector<std::uint8_t>& copy, const PixelRows& destination) {
    // The weights sum to 16, so a flat area comes out unchanged after the division. A pixel of 100
    // among neighbours of 90 gives (2800 - 1080) / 16 = 107.
    static const int kKernel[3][3] = {{-1, -2, -1}, {-2, 28, -2}, {-1, -2, -1}};
    const int w = destination.Width, h = destination.Height;
    auto at = [&](int r, int x, int ch) { return copy[(static_cast<std::size_t>(r) * w + x) * 3 + ch]; };
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int rr = r + dy, xx = x + dx;
                        bool inside = rr >= 0 && rr < h && xx >= 0 && xx < w;
                        // A neighbour beyond the edge is replaced by the centre pixel, which keeps
                        // the weights' sum at 16 along the borders.
                        sum += kKernel[dy + 1][dx + 1] * (inside ? at(rr, xx, ch) : at(r, x, ch));
                    }
                }
                int value = std::clamp(sum / 16, 0, 255);
                destination.Rows[static_cast<std::size_t>(r)][x * 3 + ch] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bitmap wrappers

namespace {
PixelRows RowsOf(TBitmap* bitmap) {
    PixelRows rows;
    rows.Width = bitmap->GetWidth();
    rows.Height = bitmap->GetHeight();
    // The pointers lead into the bitmap's own pixels, so they are good only while the bitmap lives
    // and keeps its size and format.
    bitmap->GetScanLines(rows.Rows);
    return rows;
}
}  // namespace

void TBitmap::ResampleInto(TBitmap* source, TBitmap* destination, bool sharpen) {
    // The resampler walks three bytes a pixel: other formats are converted rather than overrun.
    std::unique_ptr<TBitmap> converted;
    // The conversion is made on a temporary bitmap, which leaves the caller's source as it was and
    // must live until ResamplePixels returns. The destination is converted in place.
    if (source->PixelFormat() != pf24bit) {
        converted = std::make_unique<TBitmap>();
        converted->Assign(source);
        converted->SetPixelFormat(pf24bit);
        source = converted.get();
    }
    if (destination->PixelFormat() != pf24bit)
        destination->SetPixelFormat(pf24bit);
    destination->Changing();
    PixelRows from = RowsOf(source);
    PixelRows to = RowsOf(destination);
    ResamplePixels(from, to, sharpen);
    destination->Changed(destination);
}

TBitmap* TBitmap::CreateResized(TBitmap* source, int width, int height, bool sharpen) {
    auto result = new TBitmap;
    // At equal size the filter is skipped, and with it the sharpening, whatever the flag says. The
    // caller owns the result in both cases.
    if (width == source->GetWidth() && height == source->GetHeight()) {
        result->Assign(source);
        return result;
    }
    result->SetPixelFormat(pf24bit);
    result->SetSize(width, height);
    ResampleInto(source, result, sharpen);
    return result;
}

void TBitmap::StretchInto(TBitmap* source, TBitmap* destination) {
    TCanvas* canvas = destination->GetCanvas();
    HDC dc = canvas->GetHandle();
    SetHalftoneStretchMode(dc);
    // The source's handle has to be made valid before CurrentHandle is read for the blit.
    source->GetCanvas()->RequiredState(csHandleValid);
    StretchBlt(dc, 0, 0, destination->GetWidth(), destination->GetHeight(), source->GetCanvas()->CurrentHandle(), 0,
               0, source->GetWidth(), source->GetHeight(), SRCCOPY);
    canvas->Changed();
}
