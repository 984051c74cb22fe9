// Colour and geometry arithmetic of the program's own drawing: colours that stay visible on a
// background, the readable-text-colour choice with WCAG 2.0 contrast, and rectangle and segment
// tests. Colours are COLORREF (red in the low byte); coordinates are pixels. Pure helpers: any
// layer may include this header.
#pragma once

#include "platform/Types.h"

// The colour to draw a pixel of a monochrome picture with on a background: black pixels become
// the background's darkest rendition, white pixels the background itself, and on dark
// backgrounds the picture is inverted.
COLORREF AdjustColorToBackground(COLORREF color, COLORREF background);

// The colour itself when its contrast ratio against the background is at least 3, else white
// or black (white on a tie) when one of them contrasts more than the colour does.
COLORREF ReadableTextColor(COLORREF color, COLORREF background);
double RelativeLuminance(COLORREF color);
double ContrastRatio(COLORREF a, COLORREF b);

// Clips rect to clip and tells whether anything is left. Without horizontal overlap it returns
// false at once, leaving top and bottom unclipped.
bool IntersectRectInPlace(RECT& rect, const RECT& clip);
bool PointsEqual(const POINT& a, const POINT& b);
// A rectangle in workspace coordinates (those of window placements) moved to screen
// coordinates by the offset between a window's screen rectangle and its placement rectangle.
RECT WorkspaceToScreenRect(const RECT& rect, const RECT& windowScreenRect, const RECT& windowPlacementRect);
// Whether the point lies within tolerance of the segment a-b (a = b measures to a).
bool IsPointNearSegment(const POINT& point, const POINT& a, const POINT& b, int tolerance);
