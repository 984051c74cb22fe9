// The program's chrome colours: program-wide values that the owner-drawn controls paint with.
// They start with the light palette; the toolbar settings set them from the chosen palette.
#pragma once

#include "framework/graphics/Graphics.h"

struct TChromeColors {
    TColor Text = RGB(0, 0, 0);
    TColor Grey = RGB(128, 128, 128);
    TColor HighlightText = RGB(255, 255, 255);
    TColor Highlight = RGB(42, 144, 255);
    TColor Link = RGB(0, 0, 255);
    TColor Hover = RGB(255, 0, 0);
    TColor Path = RGB(224, 0, 0);
    TColor ScrollTrack = RGB(219, 219, 219);  // the face × 9 / 10
    TColor Face = RGB(244, 244, 244);
    TColor Frame = RGB(160, 160, 160);
    bool Dark = false;  // the dark set is on
};

extern TChromeColors ChromeColors;

// The colour manager's "Page background" of its active palette; the model installs the query at
// start-up, until then a page is white.
using TPageBackgroundQuery = COLORREF (*)();
COLORREF PageBackgroundColor();
void SetPageBackgroundQuery(TPageBackgroundQuery query);  // nil restores white
