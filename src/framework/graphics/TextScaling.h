// The text height the interface is scaled by.
#pragma once

#include "platform/Gdi.h"

// The height of "A" in the font, as the interface scales by it (13 pixels is the design height):
// measured in the font brought to 96 dpi and multiplied up to the screen's resolution, so that
// the rounding of one rasterised size does not skew every measure scaled by it (the message font
// measures 25 pixels at 192 dpi, where twice its 96-dpi 13 is meant). 0 for no font.
int ScalingTextHeight(HFONT font);
