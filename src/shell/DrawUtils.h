// The program's own drawing of control parts: solid fills, 3D frames and etched lines, wavy
// lines for wavy underlines and spelling marks, dotted guide lines, the underline samples of
// the font dialogs and lists, and rectangles combined into regions. Coordinates are pixels,
// colours COLORREF values.
#pragma once

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "platform/Gdi.h"

// Unions the rectangle into the region, or takes it out of the region.
void AddRectToRegion(const RECT& rect, HRGN region);
void ExcludeRectFromRegion(const RECT& rect, HRGN region);

// Fills with a solid brush of the colour made for the call.
void FillRectColor(HDC dc, const RECT& rect, COLORREF color);

// The left and top edges in topLeft, the right and bottom edges (inside the rectangle) in
// bottomRight. Leaves the canvas's pen in bottomRight.
void Draw3DFrame(TCanvas* canvas, const RECT& rect, TColor topLeft, TColor bottomRight);
// x1 up to x2 (excluded) at y in the button-shadow colour, at y + 1 in the highlight colour.
void DrawEtchedLine(TCanvas* canvas, int x1, int x2, int y);

// A zig-zag between y − amplitude and y + amplitude, turning every period / 2 pixels, kept to
// x1 .. x2 and aligned to whole periods counted from phase so that neighbouring pieces join.
// Lines of width, period and amplitude 3 or more get flat peaks. The DC's clipping is the same
// afterwards. A period below 2 draws nothing.
void DrawWavyLine(HDC dc, int x1, int x2, COLORREF color, int width, int amplitude, int period, int phase,
                  int y);

// A dot every 5 pixels from the first coordinate to the second, both included; each dot is a
// run of the program's dot size across the line (down from y, right from x).
void DrawDottedHLine(HDC dc, int x1, int x2, COLORREF color, int y);
void DrawDottedVLine(HDC dc, int x, int y1, COLORREF color, int y2);

// The sample of a Word underline code across the rectangle, in the canvas's brush colour; the
// codes without a line show "(None)" or "Words only", at the left or centred. Codes the program
// does not handle draw nothing.
void DrawUnderlineSample(TCanvas* canvas, const RECT& rect, int wordCode, bool centred);
// An item of the font dialog's underline-style box: the rectangle filled with the canvas's
// brush, then the sample of the code (none for a negative code, the box's empty edit part) in
// the font's colour, kept a scaled 4 pixels off either side.
void DrawUnderlineComboItem(TCanvas& canvas, const RECT& rect, int wordCode);

// The content rectangle of a preview that its caller drew on the background colour (the page
// colour in use): the rule of TrimUniformBorder in Utils.h over the bitmap's pixels. 24- and
// 32-bit bitmaps are read by scan line, others pixel by pixel.
RECT TrimUniformBorder(TBitmap* bitmap, COLORREF background);
