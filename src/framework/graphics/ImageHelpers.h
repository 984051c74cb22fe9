// Program-wide helpers on pictures and built-in resources: artwork from resources, shared glyphs,
// metafiles to bitmaps and back, lightening, quarter turns and the compact text tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/graphics/Bitmaps.h"

class TPNGImage;
class TJPEGImage;
class TStrings;

// Raise the silent abort when the resource is missing or not a picture.
void LoadPngResource(const char* name, TPNGImage* picture);
// The picture resource drawn for the interface's scale: the build renders the dialogs' SVG
// pictures at 1×, 1.5× and 2× ("NAME", "NAME_150", "NAME_200"), and the smallest copy at least as
// fine as the interface is taken, so it is only ever reduced, never blown up. Returns the size the
// picture has at 96 dpi, which callers scale with the interface as before. Throws as
// LoadPngResource when not even the 1× picture exists.
SIZE LoadPngResourceForUi(const char* name, TPNGImage* picture);
void LoadJpegResource(const char* name, TJPEGImage* picture);
// Writes the resource's bytes to a new file; false on any failure.
bool SaveResourceToFile(const char* name, const char* type, const std::u16string& path);

// The glyph strip's background, painted in the caller's colour.
inline constexpr TColor kGlyphKeyColor = 0x008080;  // red 128, green 128, blue 0
// Loaded from the "SHAREDGLYPHS" resource on first use; SetSharedGlyphs takes ownership.
TPNGImage* SharedGlyphs();
void SetSharedGlyphs(TPNGImage* strip);
// Glyphs 0..21 are 16 wide at x = 16n, later ones 21 wide at x = 21n − 110.
void SharedGlyphCell(int glyph, int& x, int& width);
void PaintSharedGlyph(int glyph, TBitmap* bitmap, TColor color);

// Width 0 takes the frame's size in the reference device's pixels (at least 1 × 1); the result
// gets a palette when it has at most 256 colours.
void RenderMetafileToBitmap(HENHMETAFILE metafile, TBitmap* bitmap, int width, int height);
// A bitmap handle owned by the caller, or null when anything fails.
HBITMAP MetafileToBitmapHandle(HENHMETAFILE metafile, int width, int height);
void MetafileToJpeg(HENHMETAFILE metafile, TJPEGImage* picture, int width, int height);
// A transparent bitmap's transparent colour is drawn white.
HENHMETAFILE BitmapToMetafile(TBitmap* bitmap);

// In tenths, 7 by default.
extern int LightenFactor;
int LightenChannel(int value);
TColor LightenColor(TColor color);
void LightenBitmap(TBitmap* bitmap, int factor);

// A new bitmap turned a quarter anticlockwise (other formats than 8 and 24 bits only resized).
void RotateBitmap90(TBitmap*& bitmap);

// Compact text tables (32-bit little-endian): count n, n ascending ids, n entries of
// (offset << 10) | length, then the texts. A damaged table reads as empty, never past its end.
std::string LookupResourceText(std::string_view table, std::uint32_t id);
void LoadResourceTextList(std::string_view table, TStrings* list);
// The bytes of a table stored as an RT_RCDATA resource (empty when missing).
std::string_view ResourceTextTable(const char* name);

// The size of a metafile's frame in pixels of its reference device; false when its header
// gives no device size.
bool MetafileDevicePixelSize(HENHMETAFILE metafile, int& width, int& height);
