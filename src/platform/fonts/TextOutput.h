// Drawing glyph runs into a DC's surface: Cairo renders the glyphs at our positions into a
// coverage mask, which is then blended in the text colour through the DC's clip. Positions
// come from the caller's advances (lpDx) or the font's own; text is never measured again here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/GdiText.h"
#include "platform/fonts/RealizedFont.h"

namespace platform::fonts {

// What a recording DC logs of an output call when the run's own text is not it: the text in
// display order, one advance per unit (empty: none).
struct RecordedText {
    std::u16string text;
    std::vector<int> dx;
};

// Draws run at logical (x, y) under the DC's text alignment, colours and background mode.
// dx (may be null) holds one advance per unit of the caller's text (run.unitToGlyph).
BOOL DrawGlyphRun(HDC hdc, int x, int y, UINT options, const RECT* rect, const RealizedFont& font,
                  const GlyphRun& run, const int* dx, const RecordedText* recorded = nullptr);

// The text of one output call in display order: right-to-left runs reversed by the
// bidirectional algorithm over the call (left-to-right base, mirrored brackets), with the
// advances (one per unit, two with ETO_PDY; dx may be null) following their units. False, and
// nothing to change, for text without right-to-left characters.
bool ReorderForDisplay(std::u16string_view text, const int* dx, bool pdy, std::u16string& visual,
                       std::vector<int>& visualDx);

// Fills a logical rectangle with a colour through the DC's clip and an optional logical clip
// rectangle (underlines of DrawText's prefix characters).
void FillTextRect(HDC hdc, const RECT& rect, COLORREF color, const RECT* clip);

// DrawText on UTF-16 text (DrawTextA converts through the font's code page first).
int DrawTextCore(HDC hdc, std::u16string_view text, RECT* rect, UINT format, DRAWTEXTPARAMS* params);

}  // namespace platform::fonts
