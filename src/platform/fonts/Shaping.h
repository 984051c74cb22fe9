// Shaping text whose glyphs depend on their neighbours, their direction or on faces other than
// the font's own: Arabic joining, Indic conjuncts and vowel signs, marks, emoji sequences, and
// characters the face lacks, which come from a face that has them.
//
// Text of the simple scripts that the font covers never comes here: it keeps one glyph per
// character at the advances of the measuring rules, so Latin line breaks stay as they were.
#pragma once

#include <string_view>

#include "platform/fonts/RealizedFont.h"

namespace platform::fonts {

// Units of right-to-left scripts (Hebrew to the Arabic extensions, their presentation forms,
// the right-to-left marks and embeddings, and the high surrogates of the right-to-left planes'
// blocks): text without any is shown as stored, at no further cost.
bool HasRightToLeft(std::u16string_view text);

// Whether text needs the shaper: a character of a script that shapes, a direction mark or
// joiner, a supplementary character, or a character the font lacks when it may fall back.
bool NeedsShaping(const RealizedFont& font, std::u16string_view text);

// Shapes text with HarfBuzz: split into direction runs by the bidirectional algorithm over the
// text (left-to-right base; with bidi false, all left to right in stored order), then into pieces
// of one script and one face, each shaped with the text around it as context. The glyphs come
// in display order with their clusters; a unit's advance is its cluster's width.
GlyphRun ShapeText(const RealizedFont& font, std::u16string_view text, bool bidi);

// The run of an output or measuring call: shaped when the text needs it, else one glyph per
// character (RealizedFont::RunFromText).
GlyphRun RunForText(const RealizedFont& font, std::u16string_view text, bool bidi);

}  // namespace platform::fonts
