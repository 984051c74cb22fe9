// Program-wide helpers on pictures and built-in resources: PNG and JPEG artwork from resources,
// glyphs of the shared glyph strip in any colour at the screen's resolution, metafiles rendered
// to bitmaps and back, lightened colours, quarter turns, and the compact text tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Bitmaps.h"

class TPNGImage;
class TJPEGImage;
class TStrings;

// Raise the silent abort when the resource is missing or not a picture.
void LoadPngResource(const char* name, TPNGImage* picture);
void LoadJpegResource(const char* name, TJPEGImage* picture);
// Writes the resource's bytes to a new file; false on any failure.
bool SaveResourceToFile(const char* name, const char* type, const std::u16string& path);

// The shared glyph strip: 16 pixels high, glyphs 0..21 16 wide (x = 16n), glyphs from 22 on
// 21 wide (x = 21n − 110), background the key colour olive.
inline constexpr TColor kGlyphKeyColor = 0x008080;  // red 128, green 128, blue 0
// The program-wide strip, loaded from the "SHAREDGLYPHS" resource on first use.
TPNGImage* SharedGlyphs();
// Replaces the strip (tests, or a caller that loads it at start-up); the strip is owned here.
void SetSharedGlyphs(TPNGImage* strip);
// The glyph's cell of the strip as x, width.
void SharedGlyphCell(int glyph, int& x, int& width);
// The bitmap becomes the glyph at the screen's resolution, 24-bit, with the key colour painted
// in colour.
void PaintSharedGlyph(int glyph, TBitmap* bitmap, TColor color);

// The bitmap gets the size (or, for width 0, the metafile frame's size in its reference
// device's pixels, at least 1 × 1), white, with the metafile played over it; then a palette
// when it has at most 256 colours.
void RenderMetafileToBitmap(HENHMETAFILE metafile, TBitmap* bitmap, int width, int height);
// A bitmap handle owned by the caller, or null when anything fails.
HBITMAP MetafileToBitmapHandle(HENHMETAFILE metafile, int width, int height);
void MetafileToJpeg(HENHMETAFILE metafile, TJPEGImage* picture, int width, int height);
// An enhanced metafile owned by the caller that draws the bitmap at its pixel size; a
// transparent bitmap's transparent colour is drawn white.
HENHMETAFILE BitmapToMetafile(TBitmap* bitmap);

// In tenths, 7 by default.
extern int LightenFactor;
int LightenChannel(int value);
TColor LightenColor(TColor color);
// The bitmap becomes 24-bit and every channel is lightened by factor (in tenths).
void LightenBitmap(TBitmap* bitmap, int factor);

// Replaces the bitmap by a new one turned a quarter anticlockwise (8- and 24-bit pixels are
// moved; other formats are only resized).
void RotateBitmap90(TBitmap*& bitmap);

// Compact text tables (32-bit little-endian): count n, n ascending ids, n entries of
// (offset << 10) | length, then the texts. A damaged table reads as empty, never past its end.
std::string LookupResourceText(std::string_view table, std::uint32_t id);
// Clears the list and adds every text with its id as the item's object, in table order.
void LoadResourceTextList(std::string_view table, TStrings* list);
// The bytes of a table stored as an RT_RCDATA resource (empty when missing).
std::string_view ResourceTextTable(const char* name);
