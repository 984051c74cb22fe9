// The toolbar pictures and the chrome colours. Every toolbar button shows a picture cut from one
// strip ("TOOLBARIMAGES"); "TOOLBARIMAGECOMMANDS" names the command of each picture. The chrome
// colours follow the toolbar background and also serve menus, popup lists, the status bar and
// the side panel, which turn dark when the toolbar colour is dark.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/Command.h"
#include "platform/Types.h"

class TBitmap;

namespace commands {

// The ids of the pictures, ascending; entry 0 is 0 (no command).
const std::vector<CommandId>& ImageCommandIds();
// The strip as loaded and rescaled: picture i at x = i × IconSize. Null before the unit starts.
TBitmap* ToolbarImageStrip();

// Once at start: the picture ids, the empty strip, and (off 96 dpi) the size tables, the
// interface measures and the ruler metrics scaled to the screen.
void InitCommandBarUnit();
// At start after the settings are read, and whenever the Customize Toolbars dialog applies a
// change: the button metrics, the strip at IconSize, the bar background and the chrome colours.
void LoadToolbarImages(bool compactSpacing, int buttonSize);
// The picture index of a command (after its alias), or -1; never 0.
int GetCommandImageIndex(CommandId id);
// Sizes bitmap to IconSize square and copies the command's picture into it.
void GetCommandGlyph(CommandId id, TBitmap* bitmap);
// The alias a command borrows its picture from, or the id itself.
CommandId ImageAliasOf(CommandId id);
struct ImageAlias {
    CommandId id, picture;
};
const std::vector<ImageAlias>& ImageAliases();

// ---- Colours (0x00BBGGRR, red in the low byte)

struct ToolbarTint {
    int red = 255, green = 255, blue = 255;
    double darkness = 0;  // 1 − (r + g + b) ÷ 765
};

extern ToolbarTint BarTint;
extern COLORREF BarBackground;
extern HBRUSH BarBackgroundBrush;
extern bool DarkChrome;
extern COLORREF ChromeTextColor, ChromeGrayTextColor, ChromeWindowColor, ChromeAccentColor, ChromeBlueColor,
    ChromeRedColor, ChromeShadowColor, ChromeWarningColor, ChromeErrorTextColor, HotFrameColor;
extern HBRUSH ChromeBorderBrush;  // a stock brush
extern COLORREF PressedColor, PressedTextColor, PressedGrayTextColor;
extern HBRUSH PressedBrush;

bool IsDarkColor(COLORREF color);
// From the layout in force.
void UpdateBarBackground();
void ApplyToolbarColor();
// The bar background a dark colour would give; any other colour as it is.
COLORREF GetEffectiveToolbarColor(COLORREF color);
// Text of colour text made readable on background.
COLORREF ContrastTextColor(COLORREF text, COLORREF background);

}  // namespace commands
