/*
 * Turns font-relative proportions into pixel shapes for the pieces of a painted line.
 * DrawUnderlineKind derives thicknesses, offsets and pattern lengths from the ascent, then fills
 * rectangles itself or hands over to DrawPatternedLine or DrawWaveLine. Most shapes end in
 * FillColorRect, which skips empty and inverted rectangles, so callers may clamp edges without
 * testing them; rules and the zigzag set single pixels instead. Repeating shapes take their place
 * in the pattern from PatternOffset, which also gives a result from 0 to period - 1 for negative
 * positions. No state is kept between calls.
 */
#include "layout/PaintLinesMarks.h"

#include <algorithm>
#include <cmath>

#include "model/Colors.h"
#include "model/Forward.h"

namespace layout {

namespace {

// A value of 1000 is the whole. The product is formed in 64 bits so that it cannot overflow, and
// the result truncates: an ascent of 12 at 70 gives 840 / 1000 = 0, which is why callers put a
// minimum under it.
int PaintLinesMarksPercent(int value, int tenthsOfPercent) { return static_cast<int>(static_cast<long long>(value) * tenthsOfPercent / 1000); }

// Where x stands within a pattern repeating every period from the phase.
int PatternOffset(int x, int phase, int period) { return ((x + phase) % period + period) % period; }

// Each channel is made linear before weighting. The weights add up to 1, so the result runs from 0
// for black to 1 for white.
double Luminance(COLORREF c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

// The order of the arguments does not matter, as the lighter colour goes on top. The result runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for black on white; the added 0.05 also keeps the
// divisor above zero.
double Contrast(COLORREF a, COLORREF b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

}  // namespace

void FillColorRect(HDC dc, const RECT& rect, COLORREF color) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // GDI reads the high byte of a COLORREF as a palette marker, so it is masked off to leave
    // plain RGB.
    HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
    if (!brush)
        return;
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void FrameColorRect(HDC dc, const RECT& rect, COLORREF color) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
    if (!brush)
        return;
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

COLORREF AdjustToPage(COLORREF color) { return model::ColorManager().AdjustToBackground(color); }

COLORREF ContrastingColor(COLORREF background) {
    const COLORREF black = 0, white = 0xFFFFFF;
    // Black reaches 3 once the background's luminance is 0.1. Pure red (0.2126) gives 5.25 and
    // takes black; pure blue (0.0722) gives 2.44 and goes on to the comparison, where white wins.
    if (Contrast(black, background) >= 3)
        return black;
    return Contrast(white, background) > Contrast(black, background) ? white : black;
}

COLORREF BlendWithBackground(COLORREF a, COLORREF b) {
    // The automatic value is replaced before its bytes are averaged as channels. The first colour
    // gets no such treatment and must be a real one.
    if (b == model::kAutoColor)
        b = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

void DrawUnderlineKind(HDC dc, int kind, int left, int right, int y, int a, bool bold, COLORREF color, int phase) {
    const int dash = std::max(7, PaintLinesMarksPercent(a, 600)), dashGap = std::max(2, PaintLinesMarksPercent(a, 150));
    const int longDash = std::max(18, PaintLinesMarksPercent(a, 1300)), longGap = std::max(5, PaintLinesMarksPercent(a, 350));
    // Heavy kinds share the patterns of their light partners but are thicker and start closer to
    // y. At ascent 20, not bold, a light pattern starts 2 pixels below y and is 1 thick; a heavy
    // one starts 1 below and is 2 thick.
    const bool heavy = kind == 20 || kind == 23 || kind == 25 || kind == 26 || kind == 55;
    const int patOffset = heavy ? std::max(1, PaintLinesMarksPercent(a, 80)) : std::max(1, PaintLinesMarksPercent(a, 120));
    const int patThick = heavy ? std::max(2, PaintLinesMarksPercent(a, bold ? 130 : 110)) : std::max(1, PaintLinesMarksPercent(a, bold ? 90 : 70));
    switch (kind) {
    case 1: {
        const int t = std::max(1, PaintLinesMarksPercent(a, bold ? 110 : 70));
        const int top = y + std::max(1, PaintLinesMarksPercent(a, 120));
        FillColorRect(dc, left, top, right, top + t, color);
        break;
    }
    case 3: {
        const int t = std::max(1, PaintLinesMarksPercent(a, bold ? 53 : 33));
        const int top = y + std::max(1, PaintLinesMarksPercent(a, 68));
        FillColorRect(dc, left, top, right, top + t, color);
        // The second line is measured from the top of the first, not from its bottom. At ascent
        // 20, not bold, the lines are 1 pixel thick and start 3 apart, leaving 2 empty rows; the
        // minimum of 2 keeps a gap at tiny sizes.
        const int second = top + std::max(2, PaintLinesMarksPercent(a, bold ? 163 : 155));
        FillColorRect(dc, left, second, right, second + t, color);
        break;
    }
    case 6: {
        const int top = y + std::max(1, PaintLinesMarksPercent(a, 70));
        FillColorRect(dc, left, top, right, top + std::max(2, PaintLinesMarksPercent(a, 120)), color);
        break;
    }
    case 4:
    case 20: {
        const int w = std::max(2, PaintLinesMarksPercent(a, 40));
        const int pattern[] = {w, w};
        DrawPatternedLine(dc, left, right, y + patOffset, patThick, pattern, 2, color, phase);
        break;
    }
    case 7:
    case 23: {
        const int pattern[] = {dash, dashGap};
        DrawPatternedLine(dc, left, right, y + patOffset, patThick, pattern, 2, color, phase);
        break;
    }
    case 39:
    case 55: {
        const int pattern[] = {longDash, longGap};
        DrawPatternedLine(dc, left, right, y + patOffset, patThick, pattern, 2, color, phase);
        break;
    }
    case 9:
    case 25: {
        const int w = std::max(2, PaintLinesMarksPercent(a, 120));
        // Entries at even positions are drawn, so this reads dash, gap, dot, gap. A pattern needs
        // an even number of entries, or the last drawn piece would touch the first of the next
        // repeat.
        const int pattern[] = {dash, w, w, w};
        DrawPatternedLine(dc, left, right, y + patOffset, patThick, pattern, 4, color, phase);
        break;
    }
    case 10:
    case 26: {
        const int w = std::max(2, PaintLinesMarksPercent(a, 120));
        const int pattern[] = {dash, w, w, w, w, w};
        DrawPatternedLine(dc, left, right, y + patOffset, patThick, pattern, 6, color, phase);
        break;
    }
    case 11:
    case 27:
    case 43: {
        const bool twice = kind == 43;
        int period = std::max(4, PaintLinesMarksPercent(a, twice ? 200 : 180));
        // An odd period is raised by one so that both slopes of the wave have the same length:
        // ascent 30 gives 5, which becomes 6.
        period += period & 1;
        const int amplitude = std::max(1, PaintLinesMarksPercent(a, twice ? 40 : 60));
        int thick = PaintLinesMarksPercent(a, kind == 27 ? 50 : 30) + (bold ? 1 : 0);
        thick = std::max(kind == 27 ? 2 : 1, thick);
        const int waveY = y + PaintLinesMarksPercent(a, twice ? 100 : 120);
        DrawWaveLine(dc, left, right, waveY, thick, amplitude, period, color, phase);
        if (twice)
            DrawWaveLine(dc, left, right, waveY + std::max(2, PaintLinesMarksPercent(a, 100)), thick, amplitude, period, color, phase);
        break;
    }
    default: break;
    }
}

void DrawPatternedLine(HDC dc, int x1, int x2, int y, int thick, const int* pattern, int n, COLORREF color, int phase) {
    int period = 0;
    for (int i = 0; i < n; ++i)
        period += pattern[i];
    // A zero period would divide by zero in PatternOffset and leave the loop below without
    // progress.
    if (period <= 0)
        return;
    // Starts at the beginning of the repeat that contains x1 and cuts off what lies left of it.
    // With pattern {7, 2}, phase 0 and x1 = 100 the offset is 1, so x starts at 99, the first dash
    // covers 100 to 105 and the next one starts at 108.
    for (int x = x1 - PatternOffset(x1, phase, period); x < x2;) {
        for (int i = 0; i < n && x < x2; ++i) {
            if (i % 2 == 0)
                FillColorRect(dc, std::max(x, x1), y, std::min(x + pattern[i], x2), y + thick, color);
            x += pattern[i];
        }
    }
}

void DrawWaveLine(HDC dc, int x1, int x2, int y, int thick, int amplitude, int period, COLORREF color, int phase) {
    // A period below 2 would make half zero, and half is a divisor below.
    if (period < 2 || x2 <= x1)
        return;
    const int half = period / 2;
    for (int x = x1; x < x2; ++x) {
        const int p = PatternOffset(x, phase, period);
        const int rise = p < half ? p : period - p;  // 0 .. half
        // Positive dy is lower on the screen, so a repeat starts at its lowest point. With period
        // 6 and amplitude 2, dy runs 2, 1, 0, -2, 0, 1.
        const int dy = amplitude - 2 * amplitude * rise / half;
        FillColorRect(dc, x, y + dy, x + 1, y + dy + thick, color);
    }
}

void DrawTabArrow(HDC dc, int centre, int mid, COLORREF color) {
    const int left = centre - 6;
    FillColorRect(dc, left, mid, left + 12, mid + 1, color);
    FillColorRect(dc, left + 8, mid - 2, left + 10, mid + 3, color);
    FillColorRect(dc, left + 10, mid - 1, left + 12, mid + 2, color);
}

void DrawLineBreakArrow(HDC dc, int centre, int mid, COLORREF color) {
    const int left = centre - 5;
    FillColorRect(dc, left, mid, left + 9, mid + 1, color);
    FillColorRect(dc, left, mid - 1, left + 2, mid + 2, color);
    FillColorRect(dc, left + 2, mid - 2, left + 4, mid + 3, color);
    FillColorRect(dc, left + 8, mid - 4, left + 9, mid, color);
}

// With its serifs the mark covers x - 3 to x + 3. A height below 1 counts as 1, so the stroke does
// not vanish.
void DrawOptionalHyphenMark(HDC dc, int x, int top, int height, COLORREF color) {
    const int bottom = top + std::max(1, height);
    FillColorRect(dc, x, top, x + 1, bottom, color);
    FillColorRect(dc, x + 1, top, x + 4, top + 1, color);
    FillColorRect(dc, x - 3, bottom - 1, x, bottom, color);
}

void DrawBracket(HDC dc, int x, int top, int bottom, bool opening, int serif, COLORREF color) {
    FillColorRect(dc, x, top, x + 1, bottom, color);
    // A closing bracket's serif ends on the stroke itself: with x = 50 and serif 4 it covers 47 to
    // 50.
    const int left = opening ? x : x - serif + 1;
    FillColorRect(dc, left, top, left + serif, top + 1, color);
    FillColorRect(dc, left, bottom - 1, left + serif, bottom, color);
}

void DrawRule(HDC dc, int x1, int x2, int y, bool dotted, COLORREF color, int phase) {
    for (int x = x1; x < x2; ++x)
        if (!dotted || PatternOffset(x, phase, 2) == 0)
            SetPixelV(dc, x, y, color);
}

void DrawSpellingZigzag(HDC dc, int x1, int x2, int baseline, COLORREF color, int phase) {
    for (int x = x1; x < x2; ++x) {
        // Four columns make one tooth, on the rows baseline + 1, + 2, + 3 and + 2.
        const int p = PatternOffset(x, phase, 4);
        SetPixelV(dc, x, baseline + 2 + (p == 0 ? -1 : p == 2 ? 1 : 0), color);
    }
}

}  // namespace layout
