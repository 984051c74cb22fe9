// Enhanced metafiles (EMF) and Windows metafiles (WMF): a recording DC, a player, the binary
// form, and conversion between the two formats.
//
// Metafiles come from documents and the clipboard, so the player and the converters trust no
// field: every record is checked against its own size and the file's total before use, object
// indexes against the table, bitmap offsets against the record; unknown records are skipped.
#pragma once

#include "platform/Gdi.h"

// ---------------------------------------------------------------------------------------------
// Structures (little-endian, packed to 4 bytes as in the files).

using RECTL = RECT;
using POINTL = POINT;
using SIZEL = SIZE;

struct POINTS {
    SHORT x = 0;
    SHORT y = 0;
};

struct XFORM {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

struct ENHMETARECORD {
    DWORD iType = 0;
    DWORD nSize = 0;
    DWORD dParm[1] = {};
};

struct ENHMETAHEADER {
    DWORD iType = 1;
    DWORD nSize = 0;
    RECTL rclBounds;  // inclusive, in device units of the reference device
    RECTL rclFrame;   // inclusive, in 0.01 mm
    DWORD dSignature = 0x464D4520;  // " EMF"
    DWORD nVersion = 0x10000;
    DWORD nBytes = 0;
    DWORD nRecords = 0;
    WORD nHandles = 0;
    WORD sReserved = 0;
    DWORD nDescription = 0;
    DWORD offDescription = 0;
    DWORD nPalEntries = 0;
    SIZEL szlDevice;       // reference device in pixels
    SIZEL szlMillimeters;  // reference device in millimetres
    DWORD cbPixelFormat = 0;
    DWORD offPixelFormat = 0;
    DWORD bOpenGL = 0;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

struct METAFILEPICT {
    LONG mm = MM_ANISOTROPIC;
    LONG xExt = 0;  // 0.01 mm for MM_ANISOTROPIC and MM_ISOTROPIC
    LONG yExt = 0;
    HMETAFILE hMF = nullptr;
};

inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;
inline constexpr DWORD ENHMETA_STOCK_OBJECT = 0x80000000;

// EMF record types.
inline constexpr DWORD EMR_HEADER = 1;
inline constexpr DWORD EMR_POLYBEZIER = 2;
inline constexpr DWORD EMR_POLYGON = 3;
inline constexpr DWORD EMR_POLYLINE = 4;
inline constexpr DWORD EMR_POLYBEZIERTO = 5;
inline constexpr DWORD EMR_POLYLINETO = 6;
inline constexpr DWORD EMR_POLYPOLYLINE = 7;
inline constexpr DWORD EMR_POLYPOLYGON = 8;
inline constexpr DWORD EMR_SETWINDOWEXTEX = 9;
inline constexpr DWORD EMR_SETWINDOWORGEX = 10;
inline constexpr DWORD EMR_SETVIEWPORTEXTEX = 11;
inline constexpr DWORD EMR_SETVIEWPORTORGEX = 12;
inline constexpr DWORD EMR_SETBRUSHORGEX = 13;
inline constexpr DWORD EMR_EOF = 14;
inline constexpr DWORD EMR_SETPIXELV = 15;
inline constexpr DWORD EMR_SETMAPPERFLAGS = 16;
inline constexpr DWORD EMR_SETMAPMODE = 17;
inline constexpr DWORD EMR_SETBKMODE = 18;
inline constexpr DWORD EMR_SETPOLYFILLMODE = 19;
inline constexpr DWORD EMR_SETROP2 = 20;
inline constexpr DWORD EMR_SETSTRETCHBLTMODE = 21;
inline constexpr DWORD EMR_SETTEXTALIGN = 22;
inline constexpr DWORD EMR_SETTEXTCOLOR = 24;
inline constexpr DWORD EMR_SETBKCOLOR = 25;
inline constexpr DWORD EMR_OFFSETCLIPRGN = 26;
inline constexpr DWORD EMR_MOVETOEX = 27;
inline constexpr DWORD EMR_EXCLUDECLIPRECT = 29;
inline constexpr DWORD EMR_INTERSECTCLIPRECT = 30;
inline constexpr DWORD EMR_SCALEVIEWPORTEXTEX = 31;
inline constexpr DWORD EMR_SCALEWINDOWEXTEX = 32;
inline constexpr DWORD EMR_SAVEDC = 33;
inline constexpr DWORD EMR_RESTOREDC = 34;
inline constexpr DWORD EMR_SETWORLDTRANSFORM = 35;
inline constexpr DWORD EMR_MODIFYWORLDTRANSFORM = 36;
inline constexpr DWORD EMR_SELECTOBJECT = 37;
inline constexpr DWORD EMR_CREATEPEN = 38;
inline constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
inline constexpr DWORD EMR_DELETEOBJECT = 40;
inline constexpr DWORD EMR_ANGLEARC = 41;
inline constexpr DWORD EMR_ELLIPSE = 42;
inline constexpr DWORD EMR_RECTANGLE = 43;
inline constexpr DWORD EMR_ROUNDRECT = 44;
inline constexpr DWORD EMR_ARC = 45;
inline constexpr DWORD EMR_CHORD = 46;
inline constexpr DWORD EMR_PIE = 47;
inline constexpr DWORD EMR_SELECTPALETTE = 48;
inline constexpr DWORD EMR_CREATEPALETTE = 49;
inline constexpr DWORD EMR_REALIZEPALETTE = 52;
inline constexpr DWORD EMR_LINETO = 54;
inline constexpr DWORD EMR_ARCTO = 55;
inline constexpr DWORD EMR_BEGINPATH = 59;
inline constexpr DWORD EMR_ENDPATH = 60;
inline constexpr DWORD EMR_CLOSEFIGURE = 61;
inline constexpr DWORD EMR_FILLPATH = 62;
inline constexpr DWORD EMR_STROKEANDFILLPATH = 63;
inline constexpr DWORD EMR_STROKEPATH = 64;
inline constexpr DWORD EMR_SELECTCLIPPATH = 67;
inline constexpr DWORD EMR_ABORTPATH = 68;
inline constexpr DWORD EMR_GDICOMMENT = 70;
inline constexpr DWORD EMR_FILLRGN = 71;
inline constexpr DWORD EMR_FRAMERGN = 72;
inline constexpr DWORD EMR_INVERTRGN = 73;
inline constexpr DWORD EMR_PAINTRGN = 74;
inline constexpr DWORD EMR_EXTSELECTCLIPRGN = 75;
inline constexpr DWORD EMR_BITBLT = 76;
inline constexpr DWORD EMR_STRETCHBLT = 77;
inline constexpr DWORD EMR_SETDIBITSTODEVICE = 80;
inline constexpr DWORD EMR_STRETCHDIBITS = 81;
inline constexpr DWORD EMR_EXTCREATEFONTINDIRECTW = 82;
inline constexpr DWORD EMR_EXTTEXTOUTA = 83;
inline constexpr DWORD EMR_EXTTEXTOUTW = 84;
inline constexpr DWORD EMR_POLYBEZIER16 = 85;
inline constexpr DWORD EMR_POLYGON16 = 86;
inline constexpr DWORD EMR_POLYLINE16 = 87;
inline constexpr DWORD EMR_POLYBEZIERTO16 = 88;
inline constexpr DWORD EMR_POLYLINETO16 = 89;
inline constexpr DWORD EMR_POLYPOLYLINE16 = 90;
inline constexpr DWORD EMR_POLYPOLYGON16 = 91;
inline constexpr DWORD EMR_CREATEMONOBRUSH = 93;
inline constexpr DWORD EMR_CREATEDIBPATTERNBRUSHPT = 94;
inline constexpr DWORD EMR_EXTCREATEPEN = 95;

inline constexpr DWORD MWT_IDENTITY = 1;
inline constexpr DWORD MWT_LEFTMULTIPLY = 2;
inline constexpr DWORD MWT_RIGHTMULTIPLY = 3;
inline constexpr DWORD MWT_SET = 4;
inline constexpr DWORD GM_COMPATIBLE = 1;

// Largest metafile (EMF or WMF) accepted from outside or recorded; larger ones are refused.
inline constexpr DWORD kMaxMetafileBytes = 64u << 20;

// ---------------------------------------------------------------------------------------------
// Enhanced metafiles.

// fileName must be null (memory metafiles only). frame is in 0.01 mm (inclusive); null takes the
// bounds of what is drawn. reference null means the screen.
HDC CreateEnhMetaFileW(HDC reference, const char16_t* fileName, const RECT* frame, const char16_t* description);
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE hemf);
// fileName must be null: the copy stays in memory.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE hemf, const char16_t* fileName);
// Plays the picture so that its frame fills rect (logical units of hdc).
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rect);
// With no buffer, the size needed; otherwise bytes copied (0 when size is too small).
UINT GetEnhMetaFileBits(HENHMETAFILE hemf, UINT size, BYTE* data);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header);
UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE hemf, UINT count, PALETTEENTRY* entries);

// ---------------------------------------------------------------------------------------------
// Windows metafiles.

// WMF bytes (with or without the placeable header) to EMF. picture gives the mapping mode and
// size (MM_ANISOTROPIC/MM_ISOTROPIC extents in 0.01 mm); null takes the placeable header's box,
// or the window extent.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture);
// EMF to WMF (no placeable header), in MM_ANISOTROPIC with the window set to the picture's frame
// in the reference device's pixels. With no buffer, the size needed.
UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT size, BYTE* data, INT mapMode, HDC reference);

// Windows metafile handles (the clipboard's METAFILEPICT): bytes held as given, without the
// placeable header; playing goes through SetWinMetaFileBits.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, void* data);  // no buffer: the size needed
BOOL DeleteMetaFile(HMETAFILE hmf);

// WMF record functions.
inline constexpr WORD META_EOF = 0x0000;
inline constexpr WORD META_SAVEDC = 0x001E;
inline constexpr WORD META_REALIZEPALETTE = 0x0035;
inline constexpr WORD META_CREATEPALETTE = 0x00F7;
inline constexpr WORD META_SETBKMODE = 0x0102;
inline constexpr WORD META_SETMAPMODE = 0x0103;
inline constexpr WORD META_SETROP2 = 0x0104;
inline constexpr WORD META_SETPOLYFILLMODE = 0x0106;
inline constexpr WORD META_SETSTRETCHBLTMODE = 0x0107;
inline constexpr WORD META_RESTOREDC = 0x0127;
inline constexpr WORD META_SELECTOBJECT = 0x012D;
inline constexpr WORD META_SETTEXTALIGN = 0x012E;
inline constexpr WORD META_DELETEOBJECT = 0x01F0;
inline constexpr WORD META_SETBKCOLOR = 0x0201;
inline constexpr WORD META_SETTEXTCOLOR = 0x0209;
inline constexpr WORD META_SETWINDOWORG = 0x020B;
inline constexpr WORD META_SETWINDOWEXT = 0x020C;
inline constexpr WORD META_SETVIEWPORTORG = 0x020D;
inline constexpr WORD META_SETVIEWPORTEXT = 0x020E;
inline constexpr WORD META_OFFSETWINDOWORG = 0x020F;
inline constexpr WORD META_OFFSETVIEWPORTORG = 0x0211;
inline constexpr WORD META_LINETO = 0x0213;
inline constexpr WORD META_MOVETO = 0x0214;
inline constexpr WORD META_SELECTPALETTE = 0x0234;
inline constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
inline constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
inline constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
inline constexpr WORD META_POLYGON = 0x0324;
inline constexpr WORD META_POLYLINE = 0x0325;
inline constexpr WORD META_EXCLUDECLIPRECT = 0x0415;
inline constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
inline constexpr WORD META_ELLIPSE = 0x0418;
inline constexpr WORD META_RECTANGLE = 0x041B;
inline constexpr WORD META_SETPIXEL = 0x041F;
inline constexpr WORD META_TEXTOUT = 0x0521;
inline constexpr WORD META_POLYPOLYGON = 0x0538;
inline constexpr WORD META_PATBLT = 0x061D;
inline constexpr WORD META_ESCAPE = 0x0626;
inline constexpr WORD META_ARC = 0x0817;
inline constexpr WORD META_PIE = 0x081A;
inline constexpr WORD META_CHORD = 0x0830;
inline constexpr WORD META_EXTTEXTOUT = 0x0A32;
inline constexpr WORD META_STRETCHDIB = 0x0F43;
inline constexpr WORD META_DIBBITBLT = 0x0940;
inline constexpr WORD META_DIBSTRETCHBLT = 0x0B41;
