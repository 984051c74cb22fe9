// Fonts and text: realising logical fonts, metrics and widths, kerning, font data, text output,
// DrawText and enumeration.
//
// Measuring is exact and independent of hinting: an advance is round(advance × em / unitsPerEm)
// (or the font's hdmx entry for that size), ascent and descent come from OS/2 usWinAscent and
// usWinDescent, so line breaks computed here are the same on every machine with the same fonts.
// Text drawn with explicit advances (lpDx) is never measured again.
//
// Fonts are matched through fontconfig: without a display (and in every test) against a fixed
// private set (Liberation, DejaVu and the program's own "Quillora Box"), on X11 against the
// system's fonts. Byte text ("…A" calls) is in the code page of the font's character set.
#pragma once

#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Nls.h"

// ---------------------------------------------------------------------------------------------
// Structures.

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    WCHAR tmFirstChar = 0;
    WCHAR tmLastChar = 0;
    WCHAR tmDefaultChar = 0;
    WCHAR tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

struct NEWTEXTMETRICW : TEXTMETRICW {
    DWORD ntmFlags = 0;
    UINT ntmSizeEM = 0;
    UINT ntmCellHeight = 0;
    UINT ntmAvgWidth = 0;
};

struct NEWTEXTMETRICEXW {
    NEWTEXTMETRICW ntmTm;
    FONTSIGNATURE ntmFontSig;
};

inline constexpr int LF_FULLFACESIZE = 64;

struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE] = {};
    WCHAR elfStyle[LF_FACESIZE] = {};
    WCHAR elfScript[LF_FACESIZE] = {};
};

struct ABC {
    int abcA = 0;
    UINT abcB = 0;
    int abcC = 0;
};

struct KERNINGPAIR {
    WORD wFirst = 0;
    WORD wSecond = 0;
    int iKernAmount = 0;
};

struct FIXED {
    WORD fract = 0;
    short value = 0;
};

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX = 0;
    UINT gmBlackBoxY = 0;
    POINT gmptGlyphOrigin;  // left edge and top of the black box, y up from the baseline
    short gmCellIncX = 0;
    short gmCellIncY = 0;
};

struct WCRANGE {
    WCHAR wcLow = 0;
    USHORT cGlyphs = 0;
};

// cRanges entries follow in ranges; callers allocate the size GetFontUnicodeRanges reports.
struct GLYPHSET {
    DWORD cbThis = 0;
    DWORD flAccel = 0;
    DWORD cGlyphsSupported = 0;
    DWORD cRanges = 0;
    WCRANGE ranges[1];
};

struct DRAWTEXTPARAMS {
    UINT cbSize = sizeof(DRAWTEXTPARAMS);
    int iTabLength = 0;
    int iLeftMargin = 0;
    int iRightMargin = 0;
    UINT uiLengthDrawn = 0;
};

// lpelfe is an ENUMLOGFONTEXW and lpntme a NEWTEXTMETRICEXW for TrueType fonts (always, here).
// Returning 0 stops the enumeration.
using FONTENUMPROCW = int (*)(const LOGFONTW* lpelfe, const TEXTMETRICW* lpntme, DWORD fontType, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Constants.

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_EXTRALIGHT = 200;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_EXTRABOLD = 800;
inline constexpr LONG FW_HEAVY = 900;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_DEVICE_PRECIS = 5;
inline constexpr BYTE OUT_RASTER_PRECIS = 6;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE OUT_OUTLINE_PRECIS = 8;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;

inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font, as in Windows.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

inline constexpr DWORD NTM_ITALIC = 0x00000001;
inline constexpr DWORD NTM_BOLD = 0x00000020;
inline constexpr DWORD NTM_REGULAR = 0x00000040;
inline constexpr DWORD NTM_PS_OPENTYPE = 0x00020000;
inline constexpr DWORD NTM_TT_OPENTYPE = 0x00040000;

inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
inline constexpr UINT ETO_GLYPH_INDEX = 0x0010;
inline constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
inline constexpr UINT ETO_PDY = 0x2000;

inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_INTERNAL = 0x00001000;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
inline constexpr UINT DT_PREFIXONLY = 0x00200000;

inline constexpr UINT GGO_METRICS = 0;

// A table tag for GetFontData, in Windows' byte order: FontTableTag("cmap").
constexpr DWORD FontTableTag(const char (&tag)[5]) {
    return DWORD(BYTE(tag[0])) | (DWORD(BYTE(tag[1])) << 8) | (DWORD(BYTE(tag[2])) << 16) |
           (DWORD(BYTE(tag[3])) << 24);
}

// ---------------------------------------------------------------------------------------------
// Fonts and metrics.

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char16_t* faceName);

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
// The face actually used (the legacy family name of the matched file). With no buffer, the
// length including the terminating zero; else the characters copied including the zero.
int GetTextFaceW(HDC hdc, int count, char16_t* faceName);

// Advances of a range of characters: bytes in the font's code page for A, UTF-16 for W.
BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, int* widths);
BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, int* widths);
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths);
BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths);
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);
BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size);
// How many characters fit in maxExtent (when fit is given) and the extent after each one.
BOOL GetTextExtentExPointW(HDC hdc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size);

// Kerning pairs of the 'kern' table in 8-bit codes of the font's code page, sorted by first,
// then second code, amounts in logical units. With no buffer: the number of pairs.
DWORD GetKerningPairsW(HDC hdc, DWORD count, KERNINGPAIR* pairs);
// A table of the font file (table 0: the whole file) from offset; with no buffer, the size.
// GDI_ERROR for a missing table or an offset beyond it.
DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD size);
// The Unicode ranges the font maps; with no buffer, the size of the GLYPHSET to allocate.
DWORD GetFontUnicodeRanges(HDC hdc, GLYPHSET* glyphSet);
// GGO_METRICS only: the black box and advance of one character. GDI_ERROR otherwise.
DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);

// ---------------------------------------------------------------------------------------------
// Text output (logical coordinates; the DC's text colour, background mode and colour, and
// text alignment).

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count);
BOOL TextOutW(HDC hdc, int x, int y, const char16_t* text, int count);
// dx (may be null) gives each character's advance; rect (may be null) is filled with the
// background colour under ETO_OPAQUE and clips the text under ETO_CLIPPED. Right-to-left
// characters of a call are shown in display order (the bidirectional algorithm over the call,
// left-to-right base), the advances following their characters, unless ETO_IGNORELANGUAGE or
// ETO_GLYPH_INDEX is given; measuring keeps the stored order.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int* dx);
// Returns the height of the text drawn (DT_CALCRECT: measured, and rect is adjusted); 0 on
// failure. count -1: up to the terminating zero.
int DrawTextW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT format);
int DrawTextA(HDC hdc, const char* text, int count, RECT* rect, UINT format);
int DrawTextExW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);

// ---------------------------------------------------------------------------------------------
// Enumeration and the process's own font files.

// With an empty lfFaceName: one entry per scalable family with its first character set; with
// a face name: one entry per style of that family. The last callback's result, or 1.
int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* logFont, FONTENUMPROCW proc, LPARAM lParam, DWORD flags);
int EnumFontsW(HDC hdc, const char16_t* faceName, FONTENUMPROCW proc, LPARAM lParam);
// Adds the fonts of a file to this process's set; the number of faces added, 0 on failure.
// Callers broadcast WM_FONTCHANGE themselves.
int AddFontResourceW(const char16_t* fileName);
BOOL RemoveFontResourceW(const char16_t* fileName);

// Not a Windows call: the font files of the set as fontconfig lists them, one entry per face
// (collections give several), with the legacy family name and the style. Built-in faces,
// which have no file, are not listed.
struct FontFileEntry {
    std::string file;  // UTF-8 path
    std::u16string family;
    LONG weight = FW_NORMAL;
    bool italic = false;
};
std::vector<FontFileEntry> ListFontFiles();
