// A loaded font face: its file mapped read-only, the tables measuring needs parsed once, and
// the FreeType and Cairo faces that drawing needs, made on first use.
//
// Faces are shared by every realised font of the same file and face number and live as long as
// one of them does (plus a small cache of recently used faces).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fonts/FontSet.h"
#include "platform/fonts/SfntReader.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct hb_font_t hb_font_t;

namespace platform::fonts {

// Bytes of a font file, mapped read-only (or a built-in image that is never unmapped).
class FontBytes {
public:
    static std::shared_ptr<FontBytes> Map(const std::string& path);
    static std::shared_ptr<FontBytes> Borrow(Bytes memory);
    ~FontBytes();
    Bytes Data() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

std::shared_ptr<FontBytes> LoadSource(const FaceSource& source);

class FaceData {
public:
    // Null when the source cannot be read or is not a usable font.
    static std::shared_ptr<FaceData> Get(const FaceSource& source);
    ~FaceData();

    const FaceSource& Source() const { return source_; }
    const SfntFace& Sfnt() const { return sfnt_; }
    int UnitsPerEm() const { return head_.unitsPerEm; }
    int NumGlyphs() const { return numGlyphs_; }
    const HeadTable& Head() const { return head_; }
    const HheaTable& Hhea() const { return hhea_; }
    const Os2Table& Os2() const { return os2_; }
    const PostTable& Post() const { return post_; }
    const Cmap& CharMap() const { return cmap_; }
    int AdvanceUnits(int glyph) const {
        return glyph >= 0 && glyph < static_cast<int>(advances_.size()) ? advances_[glyph] : 0;
    }
    std::uint16_t MaxAdvanceUnits() const { return hhea_.advanceWidthMax; }
    Bytes Hdmx() const { return hdmx_; }
    // Glyph of a Unicode character: the Unicode subtable, else for symbol-encoded faces the
    // (3,0) subtable (the character itself, then 0xF000 + the low byte).
    std::uint16_t GlyphOf(char32_t c) const;
    // The black box of a glyph in font units; false for an empty glyph.
    bool GlyphBox(int glyph, platform::fonts::GlyphBox& box) const;
    // Kerning pairs of the 'kern' table (read on first use).
    const std::vector<KernPair>& Kerning() const;

    // Drawing. The Cairo face owns its own FreeType face; both are made on first use and kept.
    cairo_font_face_t* CairoFace(bool syntheticBold, bool syntheticItalic) const;
    // A glyph of a bitmap colour face as a premultiplied ARGB32 image at its strike's size
    // (strikePixels per em), with its left bearing and its top above the baseline in those
    // pixels; null when the glyph has no colour bitmap. The caller destroys it.
    cairo_surface_t* ColorGlyphImage(int glyph, int& strikePixels, int& left, int& top) const;
    // Shaping: a HarfBuzz font over the mapped bytes at one unit per font unit, made on first
    // use; null when HarfBuzz cannot read the face.
    hb_font_t* ShapingFont() const;
    // Whether glyphs come in colour (bitmap or layered colour tables), drawn as they are rather
    // than in the text colour.
    bool HasColorGlyphs() const { return sfnt_.Has(Tag("CBDT")) || sfnt_.Has(Tag("COLR")) || sfnt_.Has(Tag("sbix")); }
    // Whether the face's cmap maps a character (the symbol subtable included).
    bool Covers(char32_t c) const { return GlyphOf(c) != 0; }

private:
    FaceData() = default;
    bool Parse();

    FaceSource source_;
    std::shared_ptr<FontBytes> bytes_;
    SfntFace sfnt_;
    HeadTable head_;
    HheaTable hhea_;
    Os2Table os2_;
    PostTable post_;
    Cmap cmap_;
    std::vector<std::uint16_t> advances_;
    Bytes hdmx_, glyf_, loca_;
    int indexToLocFormat_ = 0;
    int numGlyphs_ = 0;
    // The glyphs of the first code points, each looked up in the character map once (text is
    // mostly made of them, and the map's search was a tenth of printing text drawn as wide
    // characters): the glyph plus one, 0 while not looked up.
    static constexpr char32_t kRememberedCodes = 0x300;
    mutable std::array<std::atomic<std::uint16_t>, kRememberedCodes> lowGlyphs_{};

    mutable std::once_flag kernOnce_;
    mutable std::vector<KernPair> kern_;
    mutable std::mutex drawMutex_;
    mutable FT_Face ftFace_ = nullptr;  // outlines of non-TrueType faces (CFF)
    mutable cairo_font_face_t* cairoFaces_[4] = {};
    mutable std::once_flag shapingOnce_;
    mutable hb_font_t* shapingFont_ = nullptr;
};

}  // namespace platform::fonts
