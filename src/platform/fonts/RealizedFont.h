// A logical font realised at its size: the matched face, the metrics by the Windows rules, the
// character → glyph mapping of its character set, and the advances. Realised fonts are
// immutable and cached by their LOGFONTW, so asking again for the same font is a hash lookup.
//
// All sizes are in the font's pixels (logical units of an MM_TEXT DC). Advances are
// round(advance × em × scale / unitsPerEm), or the hdmx entry of that em when the font has
// one and is not scaled; hinting never changes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GdiText.h"
#include "platform/fonts/FaceData.h"
#include "platform/fonts/FontSet.h"

namespace platform::fonts {

// round(a / b) with halves away from zero; b > 0.
std::int64_t RoundDiv(std::int64_t a, std::int64_t b);

// A run of glyphs ready to draw, in display order: glyph ids, one advance per glyph, and the
// characters the run came from (for logs).
struct GlyphRun {
    std::vector<std::uint16_t> glyphs;
    std::vector<int> advances;
    std::u16string text;
    // For each UTF-16 unit (or byte) of the caller's text, the (first) glyph it belongs to.
    std::vector<int> unitToGlyph;
    // For each unit, the width of its cluster on the cluster's first unit and 0 on the others:
    // what measuring reports and what an explicit advance of the unit replaces.
    std::vector<int> unitAdvances;

    // Shaped runs only; all empty for runs of one glyph per character in the font's own face.
    std::vector<int> glyphCluster;        // per glyph: the first unit of its cluster
    std::vector<int> xOffsets, yOffsets;  // per glyph: placement off the pen, pixels (y up)
    std::vector<std::uint8_t> faceOf;     // per glyph: 0 the font's face, k faces[k - 1]
    std::vector<bool> rightToLeft;        // per glyph: it belongs to a right-to-left run
    std::vector<std::shared_ptr<FaceData>> faces;  // faces that fill in for missing characters

    bool Shaped() const { return !glyphCluster.empty(); }
};

class RealizedFont {
public:
    std::shared_ptr<FaceData> face;
    FontMatch match;
    LOGFONTW log;
    int em = 0;
    int scaleNum = 1;  // horizontal scale from lfWidth, as a ratio
    int scaleDen = 1;
    BYTE charset = ANSI_CHARSET;
    UINT codePage = 1252;  // 0 for symbol fonts
    TEXTMETRICW tm;
    std::string key;  // "Liberation Serif/-256" with "/b", "/i" for bold and italic, for logs
    std::array<std::uint16_t, 256> byteGlyphs{};
    std::array<char16_t, 256> byteChars{};  // what a byte shows (U+F0xx for symbol fonts' unmapped)
    std::array<int, 256> byteWidths{};
    Bytes hdmxRow;  // the hdmx widths of this em, when the font has them and is not scaled
    // Faces that draw the bytes the font's own face lacks (the Latin letters of an Arabic or
    // Devanagari face), and the face of each byte: 0 its own, k byteFaces[k - 1]. byteGlyphs
    // and byteWidths of such a byte are that face's.
    std::vector<std::shared_ptr<FaceData>> byteFaces;
    std::array<std::uint8_t, 256> byteFace{};

    // Advance of a glyph at this size.
    int GlyphAdvance(int glyph) const;
    // Glyph of a UTF-16 character (or code point); 0 (the default glyph) when missing. In a
    // symbol font, U+0020-U+00FF and U+F020-U+F0FF reach the symbol bytes.
    std::uint16_t GlyphOf(char32_t c) const;
    int CharAdvance(char32_t c) const { return GlyphAdvance(GlyphOf(c)); }
    ABC CharAbc(char32_t c) const;
    GLYPHMETRICS CharGlyphMetrics(char32_t c) const;
    // Scales a length in font units to pixels (horizontal scale included when horizontal).
    int ScaleUnits(int units, bool horizontal) const;
    // The same for a length in units of another face (one filling in for a missing character).
    int ScaleUnitsOf(const FaceData& other, int units, bool horizontal) const;
    // Whether characters this face lacks are drawn from another face: not for symbol fonts,
    // whose bytes are their own, nor for the built-in faces (the box face's fixed advances).
    bool FallsBack() const;
    // The face that draws a character this font's face lacks, by the font's family, pitch,
    // weight and slant; null when no face has it.
    std::shared_ptr<const FaceSource> FallbackSource(char32_t c) const;

    GlyphRun RunFromBytes(std::string_view bytes) const;
    GlyphRun RunFromText(std::u16string_view text) const;

    // The kern table in bytes of the font's code page, sorted, scaled (made on first use).
    const std::vector<KERNINGPAIR>& KerningPairs() const;

private:
    mutable std::once_flag kernOnce_;
    mutable std::vector<KERNINGPAIR> kerning_;
};

// The realised font of a LOGFONTW; null only when no face at all is available.
std::shared_ptr<const RealizedFont> Realize(const LOGFONTW& log);
// The font selected into a DC (the DC's stock font when none was selected); null for a bad DC
// (ERROR_INVALID_HANDLE set).
std::shared_ptr<const RealizedFont> FontOfDc(HDC hdc);
// FontOfDc for a call whose arguments were checked: null with ERROR_INVALID_PARAMETER when
// they are not valid.
std::shared_ptr<const RealizedFont> FontForCall(HDC hdc, bool invalidArguments);

// The interface (message) font at a screen resolution: its "A" is 13 pixels high at 96 dpi.
LOGFONTW InterfaceLogFont(int dpi = 96);

}  // namespace platform::fonts
