/*
 * Paints sample pages at a fixed large size, shrinks them to the screen's scale and keeps the
 * results in two arrays that the accessors read. BuildLayoutPreviews drives it: for each empty
 * slot it draws a page with DrawWrapStyle or DrawPosition, resamples it and stores it. Filled
 * slots are skipped, so a new colour source or screen scale shows only after FreeLayoutPreviews
 * and another build. The silhouette and the colours are handed in or fetched for each drawing,
 * which lets the two drawing functions run without the arrays.
 */
#include "framework/forms/LayoutPreviews.h"

#include <algorithm>
#include <array>
#include <memory>

#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "platform/ServicePorts.h"

namespace {

TLayoutPreviewColorSource colorSource = nullptr;
// Indexed by style, and below by position. The arrays own the bitmaps, so a pointer from
// WrapStylePreview or PositionPreview dies with FreeLayoutPreviews.
std::array<std::unique_ptr<TBitmap>, 7> wrapPreviews;
std::array<std::unique_ptr<TBitmap>, 9> positionPreviews;

TLayoutPreviewColors Colors() { return colorSource ? colorSource() : TLayoutPreviewColors{}; }

// Fills [left, right) × [top, bottom) of a 24-bit bitmap, clipped to it.
void LayoutPreviewsFill(TBitmap* bitmap, int left, int top, int right, int bottom, TColor color) {
    const COLORREF rgb = ResolveColor(color);
    // Clipping here lets callers pass rectangles that stick out of the page, as DrawPosition may;
    // an empty or inverted rectangle fills nothing.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bitmap->GetWidth());
    bottom = std::min(bottom, bitmap->GetHeight());
    for (int y = top; y < bottom; ++y) {
        auto row = static_cast<std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = left; x < right; ++x) {
            // A COLORREF holds red in its low byte, while a 24-bit scan line stores blue first, so
            // the bytes go in reversed.
            row[x * 3] = static_cast<std::uint8_t>(rgb >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(rgb);
        }
    }
}

void NewPage(TBitmap* bitmap, int width, int height, TColor background) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(width, height);
    LayoutPreviewsFill(bitmap, 0, 0, width, height, background);
}

// Set pixels of the 1-bit silhouette take the colour; the others keep what is there.
void PaintSilhouette(TBitmap* target, TBitmap* silhouette, int left, int top, TColor color) {
    const COLORREF rgb = ResolveColor(color);
    // The conversion to one bit happens on a copy, which leaves the caller's silhouette in its own
    // pixel format for the next drawing.
    TBitmap mono;
    mono.Assign(silhouette);
    if (mono.PixelFormat() != pf1bit)
        mono.SetPixelFormat(pf1bit);
    // Zeroed so that a failed palette read gives two equal entries; equal brightness picks bit 0
    // as the shape.
    PALETTEENTRY entries[2]{};
    GetPaletteEntries(mono.GetPalette(), 0, 2, entries);
    // The shape is the darker entry's pixels, whichever index holds it.
    const int shapeBit = entries[1].peRed + entries[1].peGreen + entries[1].peBlue <
                                 entries[0].peRed + entries[0].peGreen + entries[0].peBlue
                             ? 1
                             : 0;
    for (int y = 0; y < mono.GetHeight(); ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= target->GetHeight())
            continue;
        auto source = static_cast<const std::uint8_t*>(mono.GetScanLine(y));
        auto row = static_cast<std::uint8_t*>(target->GetScanLine(ty));
        for (int x = 0; x < mono.GetWidth(); ++x) {
            const int tx = left + x;
            // The leftmost pixel is the highest bit of its byte: x = 10 reads source[1] shifted
            // right by 5.
            if (tx < 0 || tx >= target->GetWidth() || ((source[x / 8] >> (7 - x % 8)) & 1) != shapeBit)
                continue;
            row[tx * 3] = static_cast<std::uint8_t>(rgb >> 16);
            row[tx * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[tx * 3 + 2] = static_cast<std::uint8_t>(rgb);
        }
    }
}

std::unique_ptr<TBitmap> Resampled(TBitmap* large, int width, int height) {
    auto result = std::make_unique<TBitmap>();
    result->SetPixelFormat(pf24bit);
    result->SetSize(width, height);
    TBitmap::ResampleInto(large, result.get(), true);
    return result;
}

// Loads the picture on first use and keeps it in the caller's holder, so one build decodes it at
// most once, and not at all when no preview is missing. The holder is filled only after loading,
// so an exception leaves it empty.
TBitmap* LoadSilhouette(std::unique_ptr<TPNGImage>& holder) {
    if (!holder) {
        auto cat = std::make_unique<TPNGImage>();
        LoadPngResource("CAT", cat.get());
        holder = std::move(cat);
    }
    return holder.get();
}

}  // namespace

void SetLayoutPreviewColorSource(TLayoutPreviewColorSource source) { colorSource = source; }
QUILLORA_SERVICE_PORT(SetLayoutPreviewColorSource, colorSource != nullptr);

void DrawWrapStyle(int style, TBitmap* silhouette, TBitmap* target) {
    const TLayoutPreviewColors colors = Colors();
    NewPage(target, 400, 400, colors.PageBackground);
    // Style 0 puts the picture near the left edge; the other styles centre it.
    const int left = style == 0 ? 25 : (400 - silhouette->GetWidth()) / 2;
    const int top = (400 - silhouette->GetHeight()) / 2;
    // Style 5 paints the picture before the bars, so the text runs over it; the other styles paint
    // it last, on top of the text.
    if (style == 5)
        PaintSilhouette(target, silhouette, left, top, colors.Picture);
    // Where the left bar ends and the right bar starts in each row for styles 2 and 3, following
    // the outline. Row 4 gets bars 20-90 and 310-380. Rows 0 and 1 are placeholders, since they
    // take a full bar.
    static const int kLeftEnd[8] = {0, 0, 80, 80, 90, 93, 130, 140};
    static const int kRightStart[8] = {0, 0, 310, 315, 310, 302, 297, 285};
    for (int i = 0; i < 10; ++i) {
        const int y0 = 25 + 37 * i, y1 = 40 + 37 * i;
        auto bar = [&](int x0, int x1) { LayoutPreviewsFill(target, x0, y0, x1, y1, colors.TextLines); };
        // Rows 2 to 7 are the ones beside the picture. Style 4 matches no branch there, so those
        // rows stay blank and the text stands only above and below.
        if (i < 2 || i > 7 || style == 5 || style == 6) {
            bar(20, 380);
        } else if (style == 0) {
            if (i == 7)
                bar(224, 380);
        } else if (style == 1) {
            bar(20, 76);
            bar(324, 380);
        } else if (style == 2 || style == 3) {
            bar(20, kLeftEnd[i]);
            bar(kRightStart[i], 380);
            // Style 3 also puts short bars inside the outline; the picture, painted afterwards,
            // covers whatever part of them lies under its shape.
            if (style == 3) {
                if (i == 2) bar(175, 260);
                if (i == 3) bar(170, 270);
                if (i == 6) bar(193, 225);
                if (i == 7) bar(190, 235);
            }
        }
    }
    if (style != 5)
        PaintSilhouette(target, silhouette, left, top, colors.Picture);
}

void DrawPosition(int position, TBitmap* silhouette, TBitmap* target) {
    const TLayoutPreviewColors colors = Colors();
    NewPage(target, 600, 800, colors.PageBackground);
    for (int i = 0; i < 12; ++i)
        LayoutPreviewsFill(target, 80, 75 + 57 * i, 520, 95 + 57 * i, colors.TextLines);
    const int width = silhouette->GetWidth(), height = silhouette->GetHeight();
    // Positions run down each column first: 5 is column 1, row 2, the bottom centre.
    const int column = position / 3, row = position % 3;
    // The text spans 80 to 520, so a centred picture 200 wide starts at 80 + 240 / 2 = 200.
    const int left = column == 0 ? 80 : column == 1 ? 80 + (440 - width) / 2 : 520 - width;
    const int top = row == 0 ? 75 : row == 1 ? (800 - height) / 2 : 725 - height;
    // Clears the text around the picture by a quarter of its size on each side; a width of 200 at
    // left 200 clears 150 to 450. It must come before the silhouette, which it would otherwise
    // erase.
    LayoutPreviewsFill(target, left - width / 4, top - height / 4, left + width + width / 4, top + height + height / 4,
         colors.PageBackground);
    PaintSilhouette(target, silhouette, left, top, colors.Picture);
}

void BuildLayoutPreviews() {
    std::unique_ptr<TPNGImage> cat;
    const int wrapSize = ScaleToScreenDpi(kWrapPreviewSize);
    for (int style = 6; style >= 0; --style) {
        if (wrapPreviews[static_cast<std::size_t>(style)])
            continue;
        TBitmap large;
        DrawWrapStyle(style, LoadSilhouette(cat), &large);
        wrapPreviews[static_cast<std::size_t>(style)] = Resampled(&large, wrapSize, wrapSize);
    }
    const int width = ScaleToScreenDpi(kPositionPreviewWidth), height = ScaleToScreenDpi(kPositionPreviewHeight);
    const TColor border = Colors().PageBorder;
    for (int position = 8; position >= 0; --position) {
        if (positionPreviews[static_cast<std::size_t>(position)])
            continue;
        TBitmap large;
        DrawPosition(position, LoadSilhouette(cat), &large);
        auto preview = Resampled(&large, width, height);
        // The border is drawn after resampling so that it stays exactly one pixel wide and is not
        // blurred.
        LayoutPreviewsFill(preview.get(), 0, 0, width, 1, border);
        LayoutPreviewsFill(preview.get(), 0, height - 1, width, height, border);
        LayoutPreviewsFill(preview.get(), 0, 0, 1, height, border);
        LayoutPreviewsFill(preview.get(), width - 1, 0, width, height, border);
        positionPreviews[static_cast<std::size_t>(position)] = std::move(preview);
    }
}

void FreeLayoutPreviews() {
    for (auto& preview : wrapPreviews)
        preview.reset();
    for (auto& preview : positionPreviews)
        preview.reset();
}

TBitmap* WrapStylePreview(int style) {
    return style >= 0 && style < 7 ? wrapPreviews[static_cast<std::size_t>(style)].get() : nullptr;
}

TBitmap* PositionPreview(int position) {
    return position >= 0 && position < 9 ? positionPreviews[static_cast<std::size_t>(position)].get() : nullptr;
}
