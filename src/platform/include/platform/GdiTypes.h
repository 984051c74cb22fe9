// The graphics device interface's structures and constants: pens, brushes, fonts, bitmaps and
// their headers, raster operations, stock objects and the limits on pictures from outside.
#pragma once

#include "platform/SysColors.h"
#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Structures.

struct LOGPEN {
    UINT lopnStyle = 0;
    POINT lopnWidth;  // only x is used
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    // Decides how the other two members are read: BS_SOLID takes lbColor alone, BS_HATCHED takes
    // lbColor and a hatch style, and BS_PATTERN takes the bitmap in lbHatch.
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
    // Pointer-sized because it may carry a handle, which a UINT would cut short on a 64-bit build.
    ULONG_PTR lbHatch = 0;  // hatch style, or the pattern bitmap for BS_PATTERN
};

// Counts UTF-16 units including the terminating zero, so a face name has at most 31.
inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    // By GDI's convention a positive height is that of the cell, a negative one that of the em,
    // and 0 asks for a default size.
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    // Step from one row to the next, padding included: a 24-bit row of 5 pixels holds 15 bytes but
    // occupies 16. Stepping by width times pixel size would drift.
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// Blue comes first in memory, whereas a COLORREF keeps red in its lowest byte, so copying one over
// the other swaps red and blue.
struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFOHEADER {
    // Starts at 0, so whoever fills a header must set it; the colour table is located from this
    // value.
    DWORD biSize = 0;
    LONG biWidth = 0;
    // Positive for rows stored bottom-up, negative for top-down; the row count is the magnitude.
    LONG biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    // 0 stands for the full table of a palettised format, which is 256 entries at 8 bits per
    // pixel.
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
// Headers are exchanged as raw bytes, so the layout must hold: nine 4-byte members and two 2-byte
// ones. A LONG of 8 bytes would break it.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The colour table (or the three bit-field masks) follows the header at biSize bytes; callers
// allocate room for as many entries as the format needs.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only one entry is counted in sizeof, so a 256-colour table needs 40 + 256 × 4 = 1064 bytes.
    // With a header longer than 40 bytes the table starts beyond this member.
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    // Red, green and blue masks, in that order, for BI_BITFIELDS pixels.
    DWORD dsBitfields[3] = {};
    HANDLE dshSection = nullptr;
    DWORD dsOffset = 0;
};

// Red comes first here, the reverse of RGBQUAD, so entries must be converted member by member.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

// palPalEntry holds palNumEntries entries; callers allocate the room.
struct LOGPALETTE {
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[1];
};

struct RGNDATAHEADER {
    DWORD dwSize = sizeof(RGNDATAHEADER);
    DWORD iType = 1;  // RDH_RECTANGLES
    DWORD nCount = 0;
    // Size in bytes of the rectangles alone, without this header: three RECTs give 48.
    DWORD nRgnSize = 0;
    RECT rcBound;
};

// Buffer holds nCount RECTs.
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};

// ---------------------------------------------------------------------------------------------
// Constants.

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Compared with a DWORD result it converts to 0xFFFFFFFF and matches; once the result is widened
// to a 64-bit integer the comparison fails.
inline constexpr int GDI_ERROR = -1;
// A reinterpret_cast is not allowed in a constant expression, hence const instead of constexpr.
// Widening to intptr_t first sets every bit of the handle.
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

// Object types (GetObjectType, GetCurrentObject).
inline constexpr UINT OBJ_PEN = 1;
inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_DC = 3;
inline constexpr UINT OBJ_METADC = 4;
inline constexpr UINT OBJ_PAL = 5;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;
inline constexpr UINT OBJ_REGION = 8;
inline constexpr UINT OBJ_METAFILE = 9;
inline constexpr UINT OBJ_MEMDC = 10;
inline constexpr UINT OBJ_EXTPEN = 11;
inline constexpr UINT OBJ_ENHMETADC = 12;
inline constexpr UINT OBJ_ENHMETAFILE = 13;

// Pens.
inline constexpr UINT PS_SOLID = 0;
inline constexpr UINT PS_DASH = 1;
inline constexpr UINT PS_DOT = 2;
inline constexpr UINT PS_DASHDOT = 3;
inline constexpr UINT PS_DASHDOTDOT = 4;
inline constexpr UINT PS_NULL = 5;
inline constexpr UINT PS_INSIDEFRAME = 6;
inline constexpr UINT PS_USERSTYLE = 7;
inline constexpr UINT PS_ALTERNATE = 8;
// Isolates the line style from the type and end cap bits: 0x00010201 & 0xF gives 1, PS_DASH.
inline constexpr UINT PS_STYLE_MASK = 0x0000000F;
inline constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
inline constexpr UINT PS_GEOMETRIC = 0x00010000;
// Being zero, it can't be tested with a bitwise and; a pen is cosmetic when PS_GEOMETRIC is
// absent.
inline constexpr UINT PS_COSMETIC = 0x00000000;

// Brushes.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
inline constexpr UINT BS_DIBPATTERNPT = 6;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Background modes, fill modes, stretch modes, map modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Binary raster operations (SetROP2).
inline constexpr int R2_BLACK = 1;
// Each code less one is a truth table indexed by pen × 2 + destination. R2_XORPEN is 7, giving 6
// or binary 0110: set where exactly one of the two is set.
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Ternary raster operations: bits 16-23 are the truth table over pattern, source, destination.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// With pattern 0xF0, source 0xCC and destination 0xAA, the table byte is the operation applied to
// those values: 0xCC | 0xAA = 0xEE.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// Packs two ternary codes for a masked blit, moving the table byte of back to bits 24-31.
// MAKEROP4(SRCCOPY, PATCOPY) gives 0xF0CC0020. The top byte of fore must be zero, or it mixes into
// that of back.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000) | fore; }

// Regions.
inline constexpr int ERROR = 0;
// An empty region is a success and differs from ERROR, so a nonzero result doesn't mean there is
// any area.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
// The one combination that depends on operand order: the first region less the second.
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr DWORD RDH_RECTANGLES = 1;

// Device capabilities.
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
// Values reported for TECHNOLOGY, not capability indexes. The prefix is shared with the DrawText
// flags, where DT_CENTER is also 1.
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
// The RC_ values are bits of the RASTERCAPS result, to be tested with a bitwise and.
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// DIBs.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit palette indexes in place of RGBQUADs, so 256 entries take 512
// bytes, not 1024.
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD CBM_INIT = 4;

// Largest width or height of a bitmap, and the most pixel memory one may take (DIB sections,
// compatible bitmaps and decoded DIBs alike). Pictures come from documents and the clipboard,
// so their headers are not trusted.
inline constexpr LONG kMaxBitmapDimension = 32767;
// Needed beside the dimension limit: 32767 × 32767 pixels at 4 bytes come to nearly 4 GiB, against
// 256 MiB here. Operands must be widened to 64 bits before multiplying, since such a product
// overflows a LONG.
inline constexpr ULONGLONG kMaxBitmapBytes = 0x10000000;
