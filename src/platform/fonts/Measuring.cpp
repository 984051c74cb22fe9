// The measuring calls of GdiText.h: metrics, face name, widths, extents, kerning and font data
// of the font selected into a DC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/GdiShaping.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/fonts/RealizedFont.h"
#include "platform/fonts/Shaping.h"

using platform::fonts::FontForCall;
using platform::fonts::FontOfDc;

// Answers GDI's questions about the font selected into a DC, and builds fonts from loose
// parameters by packing them into a LOGFONTW for CreateFontIndirectW. Each measuring call first
// gets the DC's realised font and returns its failure value when there is none. Widths of single
// characters go through PerCharacter; text becomes a GlyphRun whose advances ExtentOfRun adds up,
// and GetCharacterPlacementW uses that same sum, so its extents agree with the text extent calls.
// Nothing is stored here between calls. Several calls with output of variable size take a null
// buffer as a request for the size needed.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char16_t* faceName) {
    LOGFONTW log;
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = static_cast<BYTE>(italic);
    log.lfUnderline = static_cast<BYTE>(underline);
    log.lfStrikeOut = static_cast<BYTE>(strikeOut);
    log.lfCharSet = static_cast<BYTE>(charSet);
    log.lfOutPrecision = static_cast<BYTE>(outPrecision);
    log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A face name longer than the field is cut; the field keeps its terminating zero.
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&log);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics) {
    // The second argument is the bad-argument condition, so one null check covers both a missing
    // font and a null metrics pointer before the copy below.
    auto font = FontForCall(hdc, !metrics);
    if (!font)
        return FALSE;
    *metrics = font->tm;
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, char16_t* faceName) {
    auto font = FontOfDc(hdc);
    if (!font)
        return 0;
    // This is the name the match chose to report, which FontMatch keeps apart from the family name
    // of the face that draws.
    const std::u16string& face = font->match.reportedFace;
    // The size query comes before the count check, so a null buffer works with any count. The
    // result includes the terminating zero: 6 for "Arial".
    if (!faceName)
        return static_cast<int>(face.size()) + 1;
    if (count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One unit is held back for the zero. With count 5 and "Arial", n is 4, the buffer gets "Aria"
    // and a zero, and 5 is returned.
    int n = std::min<int>(count - 1, static_cast<int>(face.size()));
    std::copy_n(face.data(), n, faceName);
    faceName[n] = 0;
    return n + 1;
}

namespace {

// Fills out[0 .. last-first] with measure(font, code) for the codes first..last (at most limit).
template <typename T, typename Measure>
BOOL PerCharacter(HDC hdc, UINT first, UINT last, UINT limit, T* out, Measure measure) {
    // A reversed range is refused, not treated as empty. The limit keeps measure within the codes
    // it can take, and keeps c below the top of UINT, where c <= last could never become false.
    // The caller's array needs last - first + 1 elements.
    auto font = FontForCall(hdc, !out || first > last || last > limit);
    if (!font)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
        *out++ = measure(*font, c);
    return TRUE;
}

}  // namespace

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, int* widths) {
    // The limit 0xFF is the last index asked of byteWidths, which holds one width per byte code.
    return PerCharacter(hdc, first, last, 0xFF, widths,
                        [](const platform::fonts::RealizedFont& f, UINT c) { return f.byteWidths[c]; });
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, int* widths) {
    return PerCharacter(hdc, first, last, 0x10FFFF, widths,
                        [](const platform::fonts::RealizedFont& f, UINT c) { return f.CharAdvance(c); });
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths) { return GetCharWidthW(hdc, first, last, widths); }

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths) {
    return PerCharacter(hdc, first, last, 0x10FFFF, widths,
                        [](const platform::fonts::RealizedFont& f, UINT c) { return f.CharAbc(c); });
}

namespace {

// Adds up the advances in text order. dx receives running totals, not single widths: advances 7,
// 7, 0, 5 give 7, 14, 14, 19. With maxExtent 14, fit becomes 3, since the unit of no width still
// fits. The size covers the whole run, whatever the limit.
BOOL ExtentOfRun(const platform::fonts::RealizedFont& font, const platform::fonts::GlyphRun& run, int maxExtent,
                 int* fit, int* dx, SIZE* size) {
    int total = 0, fitted = 0;
    bool fitting = true;
    for (std::size_t unit = 0; unit < run.unitAdvances.size(); ++unit) {
        // The later units of a cluster (a surrogate pair's second half, a mark) add nothing:
        // the cluster's width was counted with its first unit.
        total += run.unitAdvances[unit];
        if (dx)
            dx[unit] = total;
        // Once a unit passes the limit, fitting stays false, so fit is always the length of an
        // unbroken prefix even if a later advance brings the total back down.
        if (fitting && total <= maxExtent)
            fitted = static_cast<int>(unit) + 1;
        else
            fitting = false;
    }
    if (fit)
        *fit = fitted;
    size->cx = total;
    size->cy = font.tm.tmHeight;
    return TRUE;
}

}  // namespace

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
    auto font = FontForCall(hdc, count < 0 || (count > 0 && !text) || !size);
    if (!font)
        return FALSE;
    // The limit of 0 has no effect here, because fit is null and the limit touches nothing else.
    return ExtentOfRun(*font, font->RunFromBytes({text, static_cast<std::size_t>(count)}), 0, nullptr,
                       nullptr, size);
}

BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size) {
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentExPointW(HDC hdc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size) {
    auto font = FontForCall(hdc, count < 0 || (count > 0 && !text) || !size);
    if (!font)
        return FALSE;
    return ExtentOfRun(*font, platform::fonts::RunForText(*font, {text, static_cast<std::size_t>(count)}, true),
                       maxExtent, fit, dx, size);
}

DWORD GetCharacterPlacementW(HDC hdc, const char16_t* text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags) {
    auto font = FontForCall(hdc, count < 0 || (count > 0 && !text));
    if (!font)
        return 0;
    const std::u16string_view view(text ? text : u"", static_cast<std::size_t>(count));
    const platform::fonts::GlyphRun run = platform::fonts::RunForText(*font, view, true);
    SIZE size{};
    int fit = 0;
    // Without GCP_MAXEXTENT the limit is INT32_MAX, so that the width does not cut nMaxFit.
    ExtentOfRun(*font, run, (flags & GCP_MAXEXTENT) ? maxExtent : INT32_MAX, &fit, nullptr, &size);
    // The width goes in the low word and the height in the high word. A width above 0xFFFF is
    // capped, as the cast alone would wrap it to a small number.
    if (!results)
        return MAKELONG(static_cast<WORD>(std::min<LONG>(size.cx, 0xFFFF)), static_cast<WORD>(size.cy));
    const std::size_t n = view.size();
    if (results->lpDx)
        std::copy_n(run.unitAdvances.begin(), n, results->lpDx);
    results->nMaxFit = fit;
    // Each cluster's left edge and width in display order, from the glyphs' pen positions.
    std::vector<int> clusterLeft(n, 0), clusterOrder(n, 0);
    std::vector<bool> clusterRtl(n, false);
    int pen = 0, order = -1, previous = -1;
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        // In a shaped run a cluster is named by the index of its first text unit, which is why it
        // can index clusterLeft and unitAdvances. An unshaped run gets -1, so the three cluster
        // arrays stay unused.
        const int cluster = run.Shaped() ? run.glyphCluster[g] : -1;
        // Only the first glyph of a cluster records its left edge; further glyphs of it just move
        // the pen on.
        if (!run.Shaped() || cluster != previous) {
            ++order;
            if (cluster >= 0 && static_cast<std::size_t>(cluster) < n) {
                clusterLeft[static_cast<std::size_t>(cluster)] = pen;
                clusterOrder[static_cast<std::size_t>(cluster)] = order;
                clusterRtl[static_cast<std::size_t>(cluster)] = run.rightToLeft[g];
            }
        }
        previous = cluster;
        pen += run.advances[g];
    }
    int unitPen = 0;
    for (std::size_t unit = 0; unit < n; ++unit) {
        int caret = unitPen, place = static_cast<int>(unit);
        if (run.Shaped()) {
            const auto cluster = static_cast<std::size_t>(run.glyphCluster[run.unitToGlyph[unit]]);
            // A right-to-left cluster has its caret at its right edge. Take two such units of
            // widths 6 and 8: the second is displayed first, at 0, and the first at 8, so the
            // carets are 8 + 6 = 14 and 0 + 8 = 8, and the places 1 and 0. Units of one cluster
            // share both values.
            caret = clusterLeft[cluster] + (clusterRtl[cluster] ? run.unitAdvances[cluster] : 0);
            place = clusterOrder[cluster];
        } else {
            place = run.unitToGlyph[unit];
        }
        if (results->lpCaretPos)
            results->lpCaretPos[unit] = caret;
        if (results->lpOrder)
            results->lpOrder[unit] = static_cast<UINT>(place);
        unitPen += run.unitAdvances[unit];
    }
    if (results->lpOutString)
        std::copy(view.begin(), view.end(), results->lpOutString);
    // nGlyphs is the room in lpGlyphs on entry and the number copied on return. Without lpGlyphs
    // it returns the full glyph count, which lets a caller size the array.
    if (results->lpGlyphs) {
        const UINT room = std::min<UINT>(results->nGlyphs, static_cast<UINT>(run.glyphs.size()));
        std::copy_n(run.glyphs.begin(), room, results->lpGlyphs);
        results->nGlyphs = room;
    } else {
        results->nGlyphs = static_cast<UINT>(run.glyphs.size());
    }
    return MAKELONG(static_cast<WORD>(std::min<LONG>(size.cx, 0xFFFF)), static_cast<WORD>(size.cy));
}

BOOL IsTextShapedAsRun(HDC hdc, const char16_t* text, int count) {
    auto font = FontForCall(hdc, count < 0 || (count > 0 && !text));
    if (!font)
        return FALSE;
    return platform::fonts::NeedsShaping(*font, std::u16string_view(text ? text : u"", static_cast<std::size_t>(count)))
               ? TRUE
               : FALSE;
}

DWORD GetKerningPairsW(HDC hdc, DWORD count, KERNINGPAIR* pairs) {
    auto font = FontOfDc(hdc);
    if (!font)
        return 0;
    const auto& all = font->KerningPairs();
    if (!pairs)
        return static_cast<DWORD>(all.size());
    // A count smaller than the list yields just the first pairs, and the return value is the
    // number written.
    DWORD n = std::min<DWORD>(count, static_cast<DWORD>(all.size()));
    std::copy_n(all.begin(), n, pairs);
    return n;
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD size) {
    auto font = FontOfDc(hdc);
    if (!font)
        return GDI_ERROR;
    platform::fonts::Bytes data;
    if (table == 0) {
        data = font->face->Sfnt().File();
    } else {
        // Windows passes the tag in memory order ("cmap" as 'c' | 'm' << 8 ...).
        std::uint32_t tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
        // The swap turns 0x70616D63, "cmap" in memory order, into 0x636D6170, with the first
        // letter in the top byte.
        data = font->face->Sfnt().Table(tag);
    }
    // This check must precede the subtraction below, which would wrap for an offset past the end.
    // An offset equal to the size passes and gives 0 bytes; an absent table is an error.
    if (data.empty() || offset > data.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    DWORD available = static_cast<DWORD>(data.size() - offset);
    if (!buffer)
        return available;
    DWORD n = std::min(size, available);
    std::memcpy(buffer, data.data() + offset, n);
    return n;
}

DWORD GetFontUnicodeRanges(HDC hdc, GLYPHSET* glyphSet) {
    auto font = FontOfDc(hdc);
    if (!font)
        return 0;
    std::vector<WCRANGE> ranges;
    DWORD supported = 0;
    auto add = [&](std::uint32_t c) {
        if (c > 0xFFFF)
            return;
        ++supported;
        // Extends the last range when c directly follows it: 0x20, 0x21, 0x22, 0x41 become {0x20,
        // 3} and {0x41, 1}. Codes must arrive in ascending order to merge well. The 0xFFFF test
        // stops the 16-bit count from wrapping to 0.
        if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c && ranges.back().cGlyphs < 0xFFFF)
            ++ranges.back().cGlyphs;
        else
            ranges.push_back({static_cast<WCHAR>(c), 1});
    };
    if (font->charset == SYMBOL_CHARSET) {
        // Symbol fonts report their byte codes in the private use area, so byte 0x41 is listed as
        // 0xF041; bytes without a glyph leave gaps.
        for (int b = 0x20; b < 256; ++b)
            if (font->byteGlyphs[b])
                add(0xF000 + b);
    } else {
        font->face->CharMap().ForEachUnicode([&](std::uint32_t c, std::uint16_t) { add(c); });
    }
    // offsetof counts the header alone, leaving out any range the struct itself declares. The call
    // takes no buffer size, so the caller must provide this many bytes, found by a first call with
    // null.
    DWORD bytes = static_cast<DWORD>(offsetof(GLYPHSET, ranges) + ranges.size() * sizeof(WCRANGE));
    if (!glyphSet)
        return bytes;
    glyphSet->cbThis = bytes;
    glyphSet->flAccel = 0;
    glyphSet->cGlyphsSupported = supported;
    glyphSet->cRanges = static_cast<DWORD>(ranges.size());
    std::copy(ranges.begin(), ranges.end(), glyphSet->ranges);
    return bytes;
}

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix) {
    // Only GGO_METRICS with a place for the result is accepted. Success returns 0, as no outline
    // or bitmap bytes are produced, so callers must test for GDI_ERROR and not for zero.
    auto font = FontForCall(hdc, format != GGO_METRICS || !metrics);
    if (!font)
        return GDI_ERROR;
    *metrics = font->CharGlyphMetrics(ch);
    return 0;
}
