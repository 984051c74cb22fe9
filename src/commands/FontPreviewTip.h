// The preview tip of a font box: the font under the pointer in the dropped list drawn on the
// tip beside it (a typed name no installed font has gets a note instead). The toolbar's font
// box, the symbols window's and the favourite-fonts editor's share it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class TComboBoxHint;

namespace commands {

struct FontPreview {
    std::u16string face;   // the font shown
    std::u16string text;   // what is drawn in it; the face's name when empty
    int points = 16;
    bool installed = true; // false: "The \"%s\" font is unavailable on this system"
    bool bold = false, italic = false, underline = false;
    // The text colour (a COLORREF); negative or with the automatic bit: the chrome's text colour.
    // Either is adjusted against the background so that it stays readable.
    std::int64_t color = -1;
    // A style's sample: drawn 10 pixels from the left on the bar's colour, as a line of the
    // document would be, instead of centred on the page colour.
    bool styleSample = false;
};

// The text a tip of the given width draws: cut to 256 characters, then shortened with "..."
// while wider than the room (measured with the measure function).
std::u16string FitPreviewText(const std::u16string& text, int room, int (*measure)(HDC, const std::u16string&),
                              HDC dc);

// Grows the tip's client area to width × height when it is smaller (never shrinks it), keeping
// the tip on its monitor; client is updated to the new size. True when it grew.
bool GrowPreviewTip(TComboBoxHint* hint, RECT& client, int width, int height);

// Draws the preview on the tip: the tip grows to the text plus 20 pixels (at most a third of
// the monitor high, never past the monitor's right edge) and the text is drawn centred (a style
// sample: from 10 pixels in, vertically centred).
void PaintFontPreview(TComboBoxHint* hint, HDC dc, const FontPreview& preview);

}  // namespace commands
