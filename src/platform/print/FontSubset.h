// Fonts for embedding in a PDF, holding just the glyphs a document drew, numbered afresh: a
// TrueType face is subset (with the parts of composite glyphs) into the tables a PDF reader
// needs to draw by glyph id; a face of other outlines (CFF) is remade as TrueType.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts/SfntReader.h"

typedef struct FT_FaceRec_* FT_Face;

namespace platform::print {

// A TrueType subset of face whose glyph i is the face's glyph glyphs[i] (glyphs[0] should be 0,
// the missing glyph); the parts of composite glyphs are added to the end of glyphs and numbered
// there. Empty when the face has no TrueType outlines ('glyf' and 'loca') or its tables are
// damaged.
std::string SubsetTrueType(const fonts::SfntFace& face, std::vector<std::uint16_t>& glyphs);

// A TrueType font whose glyph i is glyph glyphs[i] of outlines (opened unscaled from face; cubic
// curves become quadratic ones within half a font unit); advances come from face's metrics.
// glyphs[0] should be 0, the missing glyph. Empty when face's tables are damaged.
std::string TrueTypeFromOutlines(const fonts::SfntFace& face, FT_Face outlines, const std::vector<std::uint16_t>& glyphs);

}  // namespace platform::print
