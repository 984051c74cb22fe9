// The one chrome painter: 3-D edges, push buttons, check boxes, radio buttons, scroll arrows,
// menu glyphs and caption buttons in the classic scheme, from the current system colours.
// DrawEdge and DrawFrameControl are its public face; controls and non-client painting call it
// too, so every frame of the program looks the same.
#pragma once

#include "platform/Gdi.h"

namespace platform::gdi {

class StylePainter {
public:
    // Draws the edge and returns the rectangle inside it.
    static RECT Edge(HDC hdc, RECT rect, UINT edge, UINT flags);
    static void PushButton(HDC hdc, RECT& rect, UINT state);
    static void CheckBox(HDC hdc, const RECT& rect, UINT state);
    static void RadioButton(HDC hdc, const RECT& rect, UINT state);
    static void ScrollArrow(HDC hdc, RECT& rect, UINT state);
    static void MenuGlyph(HDC hdc, const RECT& rect, UINT state);
    static void CaptionButton(HDC hdc, RECT& rect, UINT state);
    // The classic 7×7 check mark with its top-left corner at (x, y), enlarged as pixel art to
    // side × side on finer screens.
    static void CheckMark(HDC hdc, int x, int y, COLORREF color, int side = 7);
    // The check mark's side in a box of boxSide pixels: 7 in the 13-pixel box of 96 dpi, and in
    // proportion in the larger boxes of finer screens.
    static int CheckMarkSide(int boxSide);
};

}  // namespace platform::gdi
