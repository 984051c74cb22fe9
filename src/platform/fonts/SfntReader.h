// Reading the tables of TrueType and OpenType files (single fonts and collections).
//
// Every read is bounds-checked: font files come from the user's font folders and from
// documents' portable font folders, so a table that points outside the file reads as missing
// and a truncated table yields what fits. All values in the file are big-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::fonts {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t Tag(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Big-endian reads; out of range reads give 0.
std::uint16_t U16(Bytes b, std::size_t at);
std::int16_t S16(Bytes b, std::size_t at);
std::uint32_t U32(Bytes b, std::size_t at);
// The part [at, at + size) of b, cut to what b holds.
Bytes Slice(Bytes b, std::size_t at, std::size_t size);

// One face of a font file: its table directory. The bytes are not owned.
class SfntFace {
public:
    // The face number index of a collection ("ttcf"), or the font itself (index 0).
    static std::optional<SfntFace> Open(Bytes file, int index = 0);
    // Number of faces in the file: the collection's count, 1 for a single font, 0 if neither.
    static int FaceCount(Bytes file);

    Bytes File() const { return file_; }
    Bytes Table(std::uint32_t tag) const;  // empty when missing or outside the file
    bool Has(std::uint32_t tag) const { return !Table(tag).empty(); }

private:
    struct Record {
        std::uint32_t tag;
        std::uint32_t offset;
        std::uint32_t length;
    };
    Bytes file_;
    std::vector<Record> tables_;
};

struct HeadTable {
    std::uint16_t unitsPerEm = 0;
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::uint16_t macStyle = 0;
};
struct HheaTable {
    std::int16_t ascender = 0;
    std::int16_t descender = 0;
    std::int16_t lineGap = 0;
    std::uint16_t advanceWidthMax = 0;
    std::uint16_t numberOfHMetrics = 0;
};
struct Os2Table {
    bool present = false;
    std::uint16_t version = 0;
    std::int16_t xAvgCharWidth = 0;
    std::uint16_t usWeightClass = 400;
    std::uint16_t fsType = 0;
    std::int16_t yStrikeoutSize = 0;
    std::int16_t yStrikeoutPosition = 0;
    std::uint8_t panose[10] = {};
    std::uint32_t ulUnicodeRange[4] = {};
    std::uint16_t fsSelection = 0;
    std::uint16_t usFirstCharIndex = 0;
    std::uint16_t usLastCharIndex = 0;
    std::int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
    std::uint16_t usWinAscent = 0;
    std::uint16_t usWinDescent = 0;
    std::uint32_t ulCodePageRange[2] = {};
    std::uint16_t usDefaultChar = 0;
    std::uint16_t usBreakChar = 0x20;
};
struct PostTable {
    std::int32_t italicAngle = 0;  // 16.16
    std::int16_t underlinePosition = 0;
    std::int16_t underlineThickness = 0;
    bool isFixedPitch = false;
};

HeadTable ReadHead(Bytes head);
HheaTable ReadHhea(Bytes hhea);
Os2Table ReadOs2(Bytes os2);
PostTable ReadPost(Bytes post);
std::uint16_t ReadNumGlyphs(Bytes maxp);

// Advance widths in font units for glyphs 0 .. numGlyphs-1: glyphs past numberOfHMetrics take
// the last listed advance.
std::vector<std::uint16_t> ReadAdvances(Bytes hmtx, int numberOfHMetrics, int numGlyphs);

// A name string: name ID nameId in US English from the Windows platform (Unicode or symbol
// encoding), else any Windows language, else the Macintosh Roman record. Empty when absent.
std::u16string ReadName(Bytes name, int nameId);

// A character map: the best Unicode subtable, and the symbol subtable (3,0) when present.
class Cmap {
public:
    static Cmap Read(Bytes cmap);
    // Glyph of a Unicode character (0 = missing) through the Unicode subtable.
    std::uint16_t Glyph(std::uint32_t code) const { return Lookup(unicode_, code); }
    // Glyph through the (3,0) subtable (codes 0xF000 + byte, or the byte itself).
    std::uint16_t SymbolGlyph(std::uint32_t code) const { return Lookup(symbol_, code); }
    bool HasUnicode() const { return !unicode_.data.empty(); }
    bool HasSymbol() const { return !symbol_.data.empty(); }
    // Every (code, glyph) of the Unicode subtable, codes ascending (BMP only for format 4).
    void ForEachUnicode(const std::function<void(std::uint32_t, std::uint16_t)>& visit) const;

private:
    struct Subtable {
        Bytes data;
        int format = -1;
    };
    static std::uint16_t Lookup(const Subtable& table, std::uint32_t code);
    Subtable unicode_;
    Subtable symbol_;
};

// Per-size widths of the 'hdmx' table; the row for a size, or empty when there is none.
Bytes HdmxRow(Bytes hdmx, int ppem, int numGlyphs);

struct KernPair {
    std::uint16_t left;
    std::uint16_t right;
    std::int16_t value;
};
// The horizontal format-0 pairs of the 'kern' table (Microsoft and Apple headers), sorted by
// left then right glyph; a pair listed twice keeps its first value.
std::vector<KernPair> ReadKern(Bytes kern);

// Outline bounds of one glyph from 'glyf' and 'loca' (TrueType outlines); false when the glyph
// has no outline or the tables are absent.
struct GlyphBox {
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
bool ReadGlyphBox(Bytes glyf, Bytes loca, int indexToLocFormat, int glyph, GlyphBox& box);
int ReadIndexToLocFormat(Bytes head);

}  // namespace platform::fonts
