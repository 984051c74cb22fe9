// The RTF destinations that make document objects: fields, bookmarks, index entries, notes and
// their separators, pictures, floating shapes with their properties and text, and Unicode text
// pairs. Pictures come from outside: their data is bounded by the input, refused when damaged,
// and decoded only through the picture codecs and the metafile player.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/RtfReader.h"

namespace files {

struct RtfShapePropertyName {
    std::string_view name;
    int id;
};
inline constexpr int kRtfShapePropertyCount = 24;
extern const RtfShapePropertyName RtfShapePropertyNames[kRtfShapePropertyCount];
// The property id of a name (without regard to case), -1 when the reader does not take it.
int FindRtfShapeProperty(std::string_view name);

// Object destinations read inside one another deeper than this are passed over whole.
inline constexpr int kMaxRtfObjectNesting = 32;
// Objects still waiting for their end beyond this: further bookmarks are not started.
inline constexpr std::size_t kMaxRtfOpenObjects = 4096;
// Notes of one paragraph beyond this are passed over: placing each mark walks the paragraph.
inline constexpr int kMaxRtfNotesPerParagraph = 2000;
// Picture data of one picture beyond this is refused.
inline constexpr std::size_t kMaxRtfPictureBytes = 256u << 20;

// At open.pos just past a "{": a group that opens one of these destinations (also after "\*")
// is read whole, its "}" included, and the result is true; otherwise nothing is consumed.
bool ReadRtfObjectDestination(RtfReadContext& rc);

// Pairs of hexadecimal digits, blanks between them allowed. False for an odd number of digits,
// any other character, or more than max bytes; out then holds what came before.
bool DecodeRtfPictureHex(std::string_view text, std::vector<std::uint8_t>& out, std::size_t max);

}  // namespace files
