// Drawing pieces of painted lines that need no line state: solid fills, the underline kinds with
// their patterns and waves, the formatting-mark glyphs (tab and line-break arrows, optional
// hyphens, bookmark brackets), the rules of break labels and the spelling zigzag. Coordinates are
// device pixels; a phase is the document's horizontal scroll, so patterns stay put on scrolling.
#pragma once

#include "platform/Gdi.h"

namespace layout {

// Fills (frames) with a solid brush of the colour made for the call; empty rectangles draw
// nothing. The painters of lines, boxes and the view share these.
void FillColorRect(HDC dc, const RECT& rect, COLORREF color);
void FrameColorRect(HDC dc, const RECT& rect, COLORREF color);
inline void FillColorRect(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
    FillColorRect(dc, RECT{left, top, right, bottom}, color);
}

// The colour made to show on the page background (the colour manager's adjustment).
COLORREF AdjustToPage(COLORREF color);

// Black when it contrasts with the background at least 3 : 1, otherwise the better of black and
// white.
COLORREF ContrastingColor(COLORREF background);
// The average of a colour and a background (automatic: the page background).
COLORREF BlendWithBackground(COLORREF color, COLORREF background);

// An underline of a Word kind from x1 to x2 below the reference line y, for a font of that
// ascent; kinds without a drawing draw nothing.
void DrawUnderlineKind(HDC dc, int kind, int x1, int x2, int y, int ascent, bool bold, COLORREF color, int phase);
// Filled dashes of pattern (lengths alternating drawn and skipped) repeated from the phase.
void DrawPatternedLine(HDC dc, int x1, int x2, int y, int thick, const int* pattern, int n, COLORREF color, int phase);
// A triangle wave between y - amplitude and y + amplitude of an even period.
void DrawWaveLine(HDC dc, int x1, int x2, int y, int thick, int amplitude, int period, COLORREF color, int phase);

// A right-pointing arrow centred on centre at the row mid: a 12-pixel shaft and a head of two
// 2-pixel columns 5 and 3 pixels tall.
void DrawTabArrow(HDC dc, int centre, int mid, COLORREF color);
// A return arrow centred on centre: a 9-pixel stroke, its head of two 2-pixel columns 3 and 5
// tall at the left, a 4-pixel riser at the right.
void DrawLineBreakArrow(HDC dc, int centre, int mid, COLORREF color);
// A one-pixel stroke of height at x with 3-pixel serifs at its top right and bottom left.
void DrawOptionalHyphenMark(HDC dc, int x, int top, int height, COLORREF color);
// A thin bracket from top to bottom; opening brackets turn their serifs right.
void DrawBracket(HDC dc, int x, int top, int bottom, bool opening, int serif, COLORREF color);
// A row of pixels, every other one when dotted.
void DrawRule(HDC dc, int x1, int x2, int y, bool dotted, COLORREF color, int phase);
// The misspelling zigzag of single pixels around baseline + 2.
void DrawSpellingZigzag(HDC dc, int x1, int x2, int baseline, COLORREF color, int phase);

}  // namespace layout
