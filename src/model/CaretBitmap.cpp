#include "model/CaretBitmap.h"

#include <memory>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Resample.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

int defaultThickness = 2;
GoToLastEditQuery goToLastEdit = nullptr;

struct CaretObjects {
    std::unique_ptr<TBitmap> caret;
    std::unique_ptr<TBitmap> indicator;
    COLORREF indicatorColor = 0;
    std::uint32_t indicatorKey = 0;  // size in the top byte above the 24-bit fill value
    int builds = 0;
};

// Lives for the whole run and is never destroyed: the bitmaps' device contexts belong to the
// framework, whose statics may be gone by the time ours would be.
CaretObjects& Objects() {
    static CaretObjects* objects = new CaretObjects;
    return *objects;
}

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

COLORREF Complement(COLORREF color) { return ~color & 0xFFFFFFu; }

void CaretBitmapFillSolid(TBitmap& bitmap, const RECT& rect, COLORREF color) {
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->Brush()->SetColor(static_cast<TColor>(color));
    canvas->FillRect(rect);
}

TBitmap& Indicator(COLORREF caret, std::uint32_t key, int d) {
    CaretObjects& objects = Objects();
    if (objects.indicator && objects.indicatorColor == caret && objects.indicatorKey == key)
        return *objects.indicator;
    objects.indicator.reset();
    TBitmap large;
    large.SetPixelFormat(pf24bit);
    large.SetSize(64, 64);
    CaretBitmapFillSolid(large, RECT{0, 0, 64, 64}, 0);
    HDC dc = large.GetCanvas()->GetHandle();
    HPEN pen = CreatePen(PS_SOLID, 3, caret);
    HBRUSH brush = CreateSolidBrush(key & 0xFFFFFFu);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, 2, 2, 62, 62);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    auto disc = std::make_unique<TBitmap>();
    disc->SetPixelFormat(pf24bit);
    disc->SetSize(d, d);
    TBitmap::ResampleInto(&large, disc.get(), false);
    objects.indicator = std::move(disc);
    objects.indicatorColor = caret;
    objects.indicatorKey = key;
    ++objects.builds;
    return *objects.indicator;
}

}  // namespace

TextCursorOptions& TextCursorSettings() {
    static TextCursorOptions options;
    return options;
}

int DefaultCaretThickness() { return defaultThickness; }

void ReadDefaultCaretThickness() {
    DWORD width = 0;
    defaultThickness = SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0) && width >= 1 ? static_cast<int>(width) : 2;
}

TBitmap* CaretBitmap() {
    CaretObjects& objects = Objects();
    if (!objects.caret) {
        objects.caret = std::make_unique<TBitmap>();
        objects.caret->SetPixelFormat(pf24bit);
    }
    return objects.caret.get();
}

int CaretIndicatorBuilds() { return Objects().builds; }

void SetGoToLastEditQuery(GoToLastEditQuery query) { goToLastEdit = query; }
QUILLORA_SERVICE_PORT(SetGoToLastEditQuery, goToLastEdit != nullptr);

void BuildCaretBitmap(const TextCursorOptions& options, const CharFormat& format, CaretMetrics& metrics, int flags) {
    CaretFontMetrics font;
    if (FontManager) {
        if (const TSharedFont* shared = FontManager->CurrentSharedFont()) {
            font.lineExtent = shared->lineExtent;
            font.belowBaseline = shared->belowBaseline;
            font.italic = shared->metrics.tmItalic != 0;
        }
    }
    BuildCaretBitmapFor(options, format, font, metrics, flags);
}

void BuildCaretBitmapFor(const TextCursorOptions& options, const CharFormat& format, const CaretFontMetrics& font,
                         CaretMetrics& metrics, int flags) {
    const bool overwrite = (flags & CaretFlag::Overwrite) != 0;
    const int modeThickness = overwrite ? options.overwriteThickness : options.insertThickness;
    const COLORREF modeColor = overwrite ? options.overwriteColor : options.insertColor;
    const int t = modeThickness > 0 ? modeThickness : defaultThickness;
    COLORREF k = 0xFFFFFF;
    if ((modeColor & 0xFFFFFFu) != 0xFFFFFF)
        k = Complement(modeColor);
    const COLORREF fill = Complement(options.indicatorColor);

    int d = 0;
    const bool lastEdit = goToLastEdit && goToLastEdit();
    if ((options.options & 1) || lastEdit) {
        d = ScaleToScreenDpi(2 * (lastEdit ? 9 : options.indicatorSize) + 5);
        if ((d & 1) != (t & 1))
            ++d;
    }

    int h = font.lineExtent;
    if (format[CharSlot::SmallCaps])
        h = MulDiv(h, 100, 80);
    if (h < 1)
        h = 1;

    int n = 0;
    metrics.width = t;
    metrics.xOffset = 0;
    if (font.italic) {
        n = CeilDiv(h, 4);
        metrics.width = t + n - 1;
        metrics.xOffset = CeilDiv(font.belowBaseline, 4) + 1;
    }
    metrics.height = h;
    metrics.yOffset = 0;
    int m = 0;
    if (d > 0) {
        if (n > 0) {
            metrics.width += d + 2;
            m = CeilDiv(d, 2);
        } else if (d > metrics.width) {
            metrics.width = d;
            m = (d - t) / 2;
        }
        metrics.xOffset += m;
        metrics.yOffset = d - 1;
        metrics.height += 2 * d - 2;
    }
    if (!(flags & CaretFlag::Draw))
        return;

    TBitmap& caret = *CaretBitmap();
    caret.SetSize(metrics.width, metrics.height);
    CaretBitmapFillSolid(caret, RECT{0, 0, metrics.width, metrics.height}, 0);
    if (d > 0) {
        TBitmap& disc = Indicator(k, (static_cast<std::uint32_t>(d & 0xFF) << 24) | (fill & 0xFFFFFFu), d);
        const int f = (metrics.width - d - n) / 2;
        const int c = n > 0 && (d & 1) ? 1 : 0;
        TCanvas* canvas = caret.GetCanvas();
        canvas->Draw(f + n, 0, &disc);
        canvas->Draw(f - c, metrics.height - d, &disc);
    }
    if (n > 0) {
        for (int i = n - 1; i >= 0; --i) {
            int top = metrics.height - 4 * i - metrics.yOffset - 4;
            if (top < metrics.yOffset)
                top = metrics.yOffset;
            const int left = i + m;
            CaretBitmapFillSolid(caret, RECT{left, top, left + t, metrics.height - 4 * i - metrics.yOffset}, k);
        }
    } else {
        CaretBitmapFillSolid(caret, RECT{m, metrics.yOffset, m + t, metrics.yOffset + h}, k);
    }
}

}  // namespace model
