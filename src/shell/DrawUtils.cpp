/*
 * Paints small control parts with plain GDI calls or through a canvas, and holds no state between
 * calls apart from a constant table of dash patterns. Long wavy and dotted lines are first cut to
 * the DC's clip box, in steps that keep their spacing, so the cost follows the visible stretch and
 * not the whole line. An underline sample goes from DrawUnderlineComboItem to DrawUnderlineSample,
 * which picks text, filled bars, the shared wavy line or a row of the dash table. Brushes, pens
 * and regions made here are deleted in the function that made them, while a canvas passed in keeps
 * the pen or brush colour set last.
 */
#include "shell/DrawUtils.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/base/Utils.h"
#include "platform/SysColors.h"

namespace {

// A system colour index carrying the flag that marks it as one, not a fixed RGB value.
constexpr TColor kBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr int kDotSpacing = 5;

// The region is both source and target, so it must already exist. If the temporary region cannot
// be made, it stays as it was.
void CombineRect(const RECT& rect, HRGN region, int mode) {
    HRGN piece = CreateRectRgnIndirect(&rect);
    if (!piece) return;
    CombineRgn(region, region, piece, mode);
    DeleteObject(piece);
}

// The remainder of % takes the sign of the value, which would shift a pattern left of zero. Here
// -1 with divisor 6 gives 5, not -1.
int FloorMod(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The first of first, first + step, ... that is not before from (first itself when from is not
// after it), so that lines clipped to the visible part keep the spacing of the whole line.
long long FirstStepFrom(long long first, long long from, int step) {
    // Rounds the distance up to whole steps: first 3, from 20, step 5 gives 3 + (17 + 4) / 5 * 5 =
    // 23, which is one of 3, 8, 13, 18, 23.
    if (from <= first) return first;
    return first + (from - first + step - 1) / step * step;
}

// Visible part of the DC, so that a line running far outside it costs nothing.
RECT VisibleBox(HDC dc) {
    RECT box{};
    // Without a clip box nothing is cut. The limits are halved so that callers can add or subtract
    // a period without overflowing an int.
    if (GetClipBox(dc, &box) == 0) return RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    return box;
}

}  // namespace

void AddRectToRegion(const RECT& rect, HRGN region) {
    CombineRect(rect, region, RGN_OR);
}

void ExcludeRectFromRegion(const RECT& rect, HRGN region) {
    CombineRect(rect, region, RGN_DIFF);
}

void FillRectColor(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush) return;
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void Draw3DFrame(TCanvas* canvas, const RECT& rect, TColor topLeft, TColor bottomRight) {
    // The right and bottom of a RECT lie just outside it, so the last column and row drawn are
    // right - 1 and bottom - 1.
    const POINT upper[3] = {{rect.left, rect.bottom - 1}, {rect.left, rect.top}, {rect.right - 1, rect.top}};
    const POINT lower[3] = {{rect.right - 1, rect.top}, {rect.right - 1, rect.bottom - 1}, {rect.left, rect.bottom - 1}};
    canvas->Pen()->SetColor(topLeft);
    canvas->Polyline(upper, 2);
    canvas->Pen()->SetColor(bottomRight);
    canvas->Polyline(lower, 2);
}

void DrawEtchedLine(TCanvas* canvas, int x1, int x2, int y) {
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(x1, y);
    canvas->LineTo(x2, y);
    canvas->Pen()->SetColor(kBtnHighlight);
    canvas->MoveTo(x1, y + 1);
    canvas->LineTo(x2, y + 1);
}

void DrawWavyLine(HDC dc, int x1, int x2, COLORREF color, int width, int amplitude, int period, int phase, int y) {
    // Half a period of 0 would never advance.
    if (period < 2 || x2 < x1) return;
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the DC has a clip region of its own. With 0 there is nothing
    // to put back, and the end of the function removes clipping instead.
    const bool hadClip = saved && GetClipRgn(dc, saved) == 1;
    // The points below run past both ends to whole periods, and this clip cuts them off at x1 and
    // x2. Above and below it leaves room for the amplitude and the pen's width.
    IntersectClipRect(dc, x1, y - 2 * amplitude - width - 1, x2, y + 2 * amplitude + width + 2);

    // Whole periods from the phase; only the visible stretch gets points.
    const RECT box = VisibleBox(dc);
    // One period is kept beyond each visible side, so the slopes entering and leaving the box are
    // still drawn.
    x1 = std::max(x1, box.left - period);
    x2 = std::min(x2, box.right + period);
    if (x1 <= x2) {
        // Both ends move outward to a multiple of the period, counted with the phase. With x1 10,
        // x2 30, period 6 and phase 0 they become 6 and 36, and points every 3 pixels make 11 in
        // all.
        x2 = period + x2 - FloorMod(phase + x2, period);
        x1 = x1 - FloorMod(x1 + phase, period);
        const bool flatPeaks = width >= 3 && period >= 3 && amplitude >= 3;
        const int half = width / 2;
        std::vector<POINT> points;
        points.reserve(static_cast<std::size_t>((x2 - x1) / (period / 2) + 1) * (flatPeaks ? 2 : 1));
        for (int x = x1; x <= x2; x += period / 2) {
            // A point on a whole period is a low turn, the one half a period later a high turn.
            // The test uses x + phase, so it does not depend on where the visible part starts.
            const bool low = std::abs(x + phase) % period == 0;
            const int py = low ? y + amplitude : y - amplitude;
            if (flatPeaks) {
                // A thick pen spreads to both sides of its path, so the flat peak is moved half
                // the width towards the middle line. With width 3 it runs from x to x + 2.
                const int flat = low ? py - half : py + half;
                points.push_back({x + 1 - half, flat});
                points.push_back({x + width - 1, flat});
            } else {
                points.push_back({x, py});
            }
        }
        HPEN pen = CreatePen(PS_SOLID, width, color);
        if (pen) {
            HGDIOBJ old = SelectObject(dc, pen);
            Polyline(dc, points.data(), static_cast<int>(points.size()));
            // The pen must be out of the DC before it is deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }

    SelectClipRgn(dc, hadClip ? saved : nullptr);
    if (saved) DeleteObject(saved);
}

namespace {

// Dots along x (horizontal) or y from first to last, each a run of the dot size across the line
// from `across`.
void DrawDots(HDC dc, int first, int last, int across, bool horizontal, COLORREF color) {
    const int size = GetUiMetrics().dotSize;
    const RECT box = VisibleBox(dc);
    // Counting in long long lets the loop step past an end near the largest int without wrapping
    // round. Only positions inside the clip box reach SetPixel, apart from at most one on its
    // edge.
    const long long end = std::min<long long>(last, horizontal ? box.right : box.bottom);
    for (long long at = FirstStepFrom(first, horizontal ? box.left : box.top, kDotSpacing); at <= end;
         at += kDotSpacing) {
        for (int i = 0; i < size; ++i) {
            if (horizontal) SetPixel(dc, static_cast<int>(at), across + i, color);
            else SetPixel(dc, across + i, static_cast<int>(at), color);
        }
    }
}

}  // namespace

void DrawDottedHLine(HDC dc, int x1, int x2, COLORREF color, int y) {
    DrawDots(dc, x1, x2, y, true, color);
}

void DrawDottedVLine(HDC dc, int x, int y1, COLORREF color, int y2) {
    DrawDots(dc, y1, y2, x, false, color);
}

namespace {

// One filled stretch of a pattern, in pixels from the start of its period.
struct Dash {
    int offset;
    int length;
};

// A dashed underline: the dashes repeat every period pixels, and the rest of the period stays
// empty.
struct DashPattern {
    int code;
    int period;
    int height;
    std::vector<Dash> dashes;
};

const std::vector<DashPattern>& DashPatterns() {
    // Each pattern comes as a thin row and a 2-pixel row whose code is 16 higher. Code 9 fills
    // pixels 0 to 7 and 10 to 11 of every 14.
    static const std::vector<DashPattern> patterns = {
        {4, 4, 1, {{0, 2}}},           {20, 4, 2, {{0, 2}}},
        {7, 12, 1, {{0, 8}}},          {23, 12, 2, {{0, 8}}},
        {9, 14, 1, {{0, 8}, {10, 2}}}, {25, 14, 2, {{0, 8}, {10, 2}}},
        {10, 18, 1, {{0, 8}, {10, 2}, {14, 2}}},
        {26, 18, 2, {{0, 8}, {10, 2}, {14, 2}}},
        {39, 20, 1, {{0, 12}}},        {55, 20, 2, {{0, 12}}},
    };
    return patterns;
}

// Rows of 1 or 2 pixels sit on the middle of the rectangle.
int LineTop(const RECT& rect, int height) {
    // For a rectangle from 0 to 20, a row of height 2 starts at (20 - 2) / 2 = 9.
    return (rect.top + rect.bottom - height) / 2;
}

// Only the right side is cut, since callers start their pieces at or after rect.left. A piece
// lying wholly past the right edge is dropped.
void FillClipped(TCanvas* canvas, RECT piece, const RECT& rect) {
    piece.right = std::min(piece.right, rect.right);
    if (piece.left < piece.right) canvas->FillRect(piece);
}

void DrawSampleText(TCanvas* canvas, const RECT& rect, const std::string& text, bool centred) {
    HDC dc = canvas->GetHandle();
    // Transparent mode keeps the text from painting a box over the background already there.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const SIZE size = canvas->TextExtent(text);
    const int x = centred ? rect.left + (rect.right - rect.left - size.cx) / 2 : rect.left;
    canvas->TextOut(x, (rect.top + rect.bottom - size.cy) / 2, text);
    SetBkMode(dc, oldMode);
}

void DrawSampleWave(TCanvas* canvas, const RECT& rect, int width, int y) {
    // The wave is drawn on the DC directly, bypassing the canvas's own methods, so the canvas is
    // told before and after.
    canvas->Changing();
    DrawWavyLine(canvas->GetHandle(), rect.left, rect.right, ResolveColor(canvas->Brush()->Color()), width, 1, 6,
                 rect.left, y);
    canvas->Changed();
}

}  // namespace

void DrawUnderlineComboItem(TCanvas& canvas, const RECT& rect, int wordCode) {
    canvas.FillRect(rect);
    if (wordCode < 0)
        return;
    // Samples are drawn in the brush colour, so the brush changes only after the background is
    // filled. It is left in the font's colour.
    canvas.Brush()->SetColor(canvas.Font()->Color());
    const int inset = ScaleForUi(4);
    DrawUnderlineSample(&canvas, {rect.left + inset, rect.top, rect.right - inset, rect.bottom}, wordCode, false);
}

void DrawUnderlineSample(TCanvas* canvas, const RECT& rect, int wordCode, bool centred) {
    const int mid = LineTop(rect, 1);
    switch (wordCode) {
        case 0: DrawSampleText(canvas, rect, "(None)", centred); return;
        case 2: DrawSampleText(canvas, rect, "Words only", centred); return;
        case 1: FillClipped(canvas, {rect.left, mid, rect.right, mid + 1}, rect); return;
        case 3: {
            // Two 1-pixel lines with an empty row between them, centred as one block of 3.
            const int top = LineTop(rect, 3);
            FillClipped(canvas, {rect.left, top, rect.right, top + 1}, rect);
            FillClipped(canvas, {rect.left, top + 2, rect.right, top + 3}, rect);
            return;
        }
        case 6: {
            const int top = LineTop(rect, 2);
            FillClipped(canvas, {rect.left, top, rect.right, top + 2}, rect);
            return;
        }
        case 11: DrawSampleWave(canvas, rect, 1, mid); return;
        case 27: DrawSampleWave(canvas, rect, 2, mid); return;
        case 43:
            // Each wave reaches 1 pixel either side of its middle, so at mid - 2 and mid + 2 the
            // row at mid stays free between them.
            DrawSampleWave(canvas, rect, 1, mid - 2);
            DrawSampleWave(canvas, rect, 1, mid + 2);
            return;
        default: break;
    }
    for (const DashPattern& pattern : DashPatterns()) {
        if (pattern.code != wordCode) continue;
        const int top = LineTop(rect, pattern.height);
        // The extra repeat covers the remainder. A width of 30 with period 14 gives 3 repeats
        // starting at 0, 14 and 28, and FillClipped cuts the last dash at 30.
        const int repeats = (rect.right - rect.left) / pattern.period + 1;
        for (int i = 0; i < repeats; ++i) {
            const int start = rect.left + i * pattern.period;
            for (const Dash& dash : pattern.dashes) {
                FillClipped(canvas, {start + dash.offset, top, start + dash.offset + dash.length, top + pattern.height},
                            rect);
            }
        }
        return;
    }
}

RECT TrimUniformBorder(TBitmap* bitmap, COLORREF background) {
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    const TPixelFormat format = bitmap->PixelFormat();
    if (format == pf24bit || format == pf32bit) {
        const int bytes = format == pf24bit ? 3 : 4;
        std::vector<std::uint8_t*> rows;
        bitmap->GetScanLines(rows);
        // Scan lines are used only when there is a pointer for every row. Otherwise the slower
        // GetPixel path below does the work.
        if (static_cast<int>(rows.size()) >= height &&
            std::none_of(rows.begin(), rows.end(), [](const std::uint8_t* row) { return row == nullptr; })) {
            return TrimUniformBorder(width, height, background, [&](int x, int y) {
                const std::uint8_t* p = rows[static_cast<std::size_t>(y)] + static_cast<std::size_t>(x) * bytes;
                // Pixels lie in memory as blue, green, red, so the bytes are taken in reverse to
                // build the COLORREF.
                return RGB(p[2], p[1], p[0]);
            });
        }
    }
    TCanvas* canvas = bitmap->GetCanvas();
    return TrimUniformBorder(width, height, background, [&](int x, int y) { return canvas->GetPixel(x, y); });
}
