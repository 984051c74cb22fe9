// The text cursor's bitmap: its size and hot spot for the character format at the cursor, and
// the one program-wide bitmap the active document window XORs onto the screen. Colours are
// drawn as their complements, so that XOR onto white paper shows the chosen colour. Main
// thread only.
#pragma once

#include <cstdint>

#include "model/FormatRecords.h"
#include "platform/Types.h"

class TBitmap;

namespace model {

struct TextCursorOptions {
    std::uint8_t options = 0;              // bit 0: indicator discs at both ends
    std::int32_t insertThickness = 0;      // pixels; 0 or less: the default thickness
    COLORREF insertColor = 0xFFFFFF;       // 0xFFFFFF: the default, inverting caret
    std::int32_t overwriteThickness = 0;
    COLORREF overwriteColor = 0xFFFFFF;
    std::int32_t indicatorSize = 4;        // the size step of the options dialog
    COLORREF indicatorColor = 0x0000FF;
};

struct CaretMetrics {
    std::int32_t width = 0, height = 0;
    // How far the bitmap reaches left of and above the caret position.
    std::int32_t xOffset = 0, yOffset = 0;
};

namespace CaretFlag {
enum : int { Draw = 1, Overwrite = 2 };
}

// The font's measures the caret follows: the current shared font's by default.
struct CaretFontMetrics {
    int lineExtent = 0;
    int belowBaseline = 0;
    bool italic = false;
};

// Computes the metrics; with CaretFlag::Draw also redraws the shared caret bitmap. The font in
// force is the font manager's current shared font.
void BuildCaretBitmap(const TextCursorOptions& options, const CharFormat& format, CaretMetrics& metrics, int flags);
void BuildCaretBitmapFor(const TextCursorOptions& options, const CharFormat& format, const CaretFontMetrics& font,
                         CaretMetrics& metrics, int flags);

// The options in force; the settings copy theirs in.
TextCursorOptions& TextCursorSettings();

// The system caret width read at start-up (2 when the system gives less than 1).
int DefaultCaretThickness();
void ReadDefaultCaretThickness();

// The shared caret bitmap and the indicator disc cache; made on first use, freed at exit.
TBitmap* CaretBitmap();
// How many times the indicator disc was rebuilt (the cache's key missed).
int CaretIndicatorBuilds();

// The command manager tells whether "go to last edit" is moving the cursor right now (the
// indicator then shows at size 9); unwired, it never is.
using GoToLastEditQuery = bool (*)();
void SetGoToLastEditQuery(GoToLastEditQuery query);

}  // namespace model
