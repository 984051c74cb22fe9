#include "platform/fonts/Shaping.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>

namespace platform::fonts {

namespace {

// Units whose glyphs depend on their neighbours or direction: combining marks, the scripts
// from Hebrew to Myanmar, Hangul jamo, Khmer and Mongolian, the marks and joiners of general
// punctuation, the presentation forms, variation selectors, and surrogates (emoji sequences).
bool ShapesWithNeighbours(char16_t c) {
    if (c < 0x0300)
        return false;
    return (c <= 0x036F) || (c >= 0x0590 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0x1780 && c <= 0x18AF) || (c >= 0x1A00 && c <= 0x1CFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xA800 && c <= 0xABFF) || (c >= 0xD800 && c <= 0xDFFF) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

// Characters that stay with the face of the character before them: marks, joiners, variation
// selectors and other format characters, so a base and its marks are shaped together.
bool FollowsItsBase(char32_t c) {
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
           category == U_FORMAT_CHAR || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

struct DirectionRun {
    int start = 0, end = 0;
    bool rightToLeft = false;
};

// The direction runs of text in display order.
std::vector<DirectionRun> DirectionRuns(std::u16string_view text, bool bidi) {
    const auto n = static_cast<int32_t>(text.size());
    if (!bidi || !HasRightToLeft(text))
        return {{0, n, false}};
    std::vector<DirectionRun> runs;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* para = ubidi_openSized(n, 0, &status);
    ubidi_setPara(para, text.data(), n, UBIDI_LTR, nullptr, &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(para, &status) : 0;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        int32_t start = 0, length = 0;
        UBiDiDirection dir = ubidi_getVisualRun(para, i, &start, &length);
        runs.push_back({start, start + length, dir == UBIDI_RTL});
    }
    ubidi_close(para);
    if (U_FAILURE(status) || runs.empty())
        return {{0, n, false}};
    return runs;
}

// A stretch of one direction run in one script and one face.
struct Piece {
    int start = 0, end = 0;
    int face = 0;  // 0 the font's face, k faces[k - 1]
    UScriptCode script = USCRIPT_COMMON;
};

class Shaper {
public:
    Shaper(const RealizedFont& font, std::u16string_view text) : font_(font), text_(text) {}

    GlyphRun Shape(bool bidi) {
        run_.text = std::u16string(text_);
        for (const DirectionRun& direction : DirectionRuns(text_, bidi)) {
            std::vector<Piece> pieces = Pieces(direction);
            if (direction.rightToLeft)
                std::reverse(pieces.begin(), pieces.end());
            for (const Piece& piece : pieces)
                ShapePiece(piece, direction.rightToLeft);
        }
        FinishClusters();
        return std::move(run_);
    }

private:
    // The face of a character the font lacks: one of the run's fill-in faces, added on first use.
    int FaceFor(char32_t c) {
        if (!font_.FallsBack() || font_.face->Covers(c))
            return 0;
        auto source = font_.FallbackSource(c);
        if (!source)
            return 0;
        for (std::size_t k = 0; k < run_.faces.size(); ++k)
            if (run_.faces[k]->Source() == *source)
                return static_cast<int>(k) + 1;
        auto face = FaceData::Get(*source);
        if (!face || !face->Covers(c) || run_.faces.size() >= 250)
            return 0;
        run_.faces.push_back(face);
        return static_cast<int>(run_.faces.size());
    }

    const FaceData& FaceOf(int k) const { return k ? *run_.faces[static_cast<std::size_t>(k) - 1] : *font_.face; }

    std::vector<Piece> Pieces(const DirectionRun& direction) {
        std::vector<Piece> pieces;
        for (int i = direction.start; i < direction.end;) {
            char32_t c = 0;
            const int at = i;
            U16_NEXT(text_.data(), i, direction.end, c);
            UScriptCode script = USCRIPT_COMMON;
            UErrorCode status = U_ZERO_ERROR;
            script = uscript_getScript(static_cast<UChar32>(c), &status);
            if (U_FAILURE(status) || script == USCRIPT_INHERITED)
                script = USCRIPT_COMMON;
            Piece* last = pieces.empty() ? nullptr : &pieces.back();
            // A mark the base's face lacks (a skin tone after a plain symbol) takes a face of its
            // own; format characters always stay, the shaper hides them.
            const bool follows = last && FollowsItsBase(c) &&
                                 (u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR || FaceOf(last->face).Covers(c));
            const int face = follows ? last->face : FaceFor(c);
            if (last && last->face == face && (script == USCRIPT_COMMON || last->script == USCRIPT_COMMON || last->script == script)) {
                last->end = i;
                if (last->script == USCRIPT_COMMON)
                    last->script = script;
                continue;
            }
            pieces.push_back({at, i, face, script});
        }
        return pieces;
    }

    void ShapePiece(const Piece& piece, bool rightToLeft) {
        const FaceData& face = FaceOf(piece.face);
        hb_font_t* hbFont = face.ShapingFont();
        hb_buffer_t* buffer = hb_buffer_create();
        // The whole text goes in as context, so letters join across the pieces' edges; the
        // clusters are then indices into the caller's text.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text_.data()), static_cast<int>(text_.size()),
                            static_cast<unsigned>(piece.start), piece.end - piece.start);
        hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (piece.script != USCRIPT_COMMON)
            hb_buffer_set_script(buffer, hb_script_from_string(uscript_getShortName(piece.script), -1));
        hb_buffer_guess_segment_properties(buffer);
        if (hbFont)
            hb_shape(hbFont, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (unsigned g = 0; g < count; ++g) {
            const auto glyph = static_cast<std::uint16_t>(hbFont && infos[g].codepoint < 0x10000 ? infos[g].codepoint : 0);
            // HarfBuzz leaves unshaped buffers holding characters; those become default glyphs.
            int advance = 0;
            if (!hbFont) {
                advance = font_.GlyphAdvance(0);
            } else if (piece.face == 0 && positions[g].x_advance == face.AdvanceUnits(glyph)) {
                advance = font_.GlyphAdvance(glyph);  // the measuring rules' width, hdmx included
            } else {
                advance = font_.ScaleUnitsOf(face, positions[g].x_advance, true);
            }
            run_.glyphs.push_back(hbFont ? glyph : 0);
            run_.advances.push_back(advance);
            run_.glyphCluster.push_back(static_cast<int>(infos[g].cluster));
            run_.xOffsets.push_back(hbFont ? font_.ScaleUnitsOf(face, positions[g].x_offset, true) : 0);
            run_.yOffsets.push_back(hbFont ? font_.ScaleUnitsOf(face, positions[g].y_offset, false) : 0);
            run_.faceOf.push_back(static_cast<std::uint8_t>(piece.face));
            run_.rightToLeft.push_back(rightToLeft);
        }
        hb_buffer_destroy(buffer);
    }

    // Maps every unit to its cluster: the nearest cluster start at or before it.
    void FinishClusters() {
        const std::size_t n = text_.size();
        std::vector<int> firstGlyph(n, -1);
        for (std::size_t g = 0; g < run_.glyphs.size(); ++g) {
            auto cluster = static_cast<std::size_t>(run_.glyphCluster[g]);
            if (cluster < n && firstGlyph[cluster] < 0)
                firstGlyph[cluster] = static_cast<int>(g);
        }
        run_.unitToGlyph.assign(n, 0);
        run_.unitAdvances.assign(n, 0);
        int current = -1;
        for (std::size_t u = 0; u < n; ++u) {
            if (firstGlyph[u] >= 0)
                current = static_cast<int>(u);
            // Units before the first cluster (none in practice) join it.
            if (current < 0)
                current = run_.glyphCluster.empty() ? 0 : run_.glyphCluster[0];
            run_.unitToGlyph[u] = std::max(0, firstGlyph[static_cast<std::size_t>(current)]);
        }
        for (std::size_t g = 0; g < run_.glyphs.size(); ++g) {
            auto cluster = static_cast<std::size_t>(run_.glyphCluster[g]);
            if (cluster < n)
                run_.unitAdvances[cluster] += run_.advances[g];
        }
    }

    const RealizedFont& font_;
    std::u16string_view text_;
    GlyphRun run_;
};

}  // namespace

bool HasRightToLeft(std::u16string_view text) {
    for (char16_t c : text)
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B || c == 0x200F || c == 0x202B ||
            c == 0x202E || c == 0x2067)
            return true;
    return false;
}

bool NeedsShaping(const RealizedFont& font, std::u16string_view text) {
    const bool fallsBack = font.FallsBack();
    for (char16_t c : text) {
        if (ShapesWithNeighbours(c))
            return true;
        if (fallsBack && c >= 0x20 && !font.face->Covers(c) && !(c >= 0x7F && c < 0xA0))
            return true;
    }
    return false;
}

GlyphRun ShapeText(const RealizedFont& font, std::u16string_view text, bool bidi) {
    if (text.size() > static_cast<std::size_t>(INT_MAX / 2))
        return font.RunFromText(text);
    return Shaper(font, text).Shape(bidi);
}

GlyphRun RunForText(const RealizedFont& font, std::u16string_view text, bool bidi) {
    return NeedsShaping(font, text) ? ShapeText(font, text, bidi) : font.RunFromText(text);
}

}  // namespace platform::fonts
