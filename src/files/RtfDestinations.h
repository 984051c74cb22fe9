// RTF destinations: the groups whose first control word names what they hold. This unit
// dispatches them, reads texts, dates, document properties and header and footer stories, and
// builds the document tables: fonts, colours, styles, lists with their overrides, and old-style
// paragraph numbering. The other document objects (fields, notes, pictures, shapes ...) are read
// by RtfObjects.
#pragma once

#include <cstdint>
#include <string>

#include "model/Lists.h"

namespace model {
class TDoc;
}

namespace files {

class OpenContext;
class RtfReadContext;

// Nested destination readers (a list inside a list table inside ...) deeper than this skip
// their group: files are untrusted.
inline constexpr int kMaxRtfDestinationDepth = 64;
inline constexpr int kMaxRtfNameLength = 255;
// A list level's picture bullet given by number before any list picture was read: the post-load
// fix-ups put the picture of that number in.
inline constexpr std::uint32_t kPendingPictureBullet = 0x80000000u;
// Style number meaning "based on nothing".
inline constexpr std::int32_t kRtfNoStyle = 222;

// What the table destinations build while they are read; part of RtfReadContext.
struct RtfTableState {
    // The list whose levels a "listlevel" fills, its level counter, and the level being read.
    model::TAutoList* list = nullptr;
    int listLevel = 0;
    model::TListLevel* level = nullptr;
    // The list override being read: its levels hold sentinels for values it does not set.
    model::TListLevel overrideLevels[model::kListLevelCount];
    std::int32_t overrideNumber = 0;
    std::int32_t overrideListId = 0;
    int overrideLevel = 0;
    // The level "pn" builds, and the texts its "pntxtb" and "pntxta" give.
    model::TListLevel* pnLevel = nullptr;
    std::u16string pnTextBefore, pnTextAfter;
    int depth = 0;
};

// p is just past a "{": when a control word follows, or "\*" and one, the word's keyword index
// when it opens a destination, else -1. Reads nothing at or past end.
int IsRtfDestination(const std::uint8_t* p, const std::uint8_t* end);
// open.pos is just past the "{" of a destination group (index -1: an ignorable group without a
// handler). Consumes the whole group and returns true, or returns false with the position past
// the word when the group's content is to be read as an ordinary group.
bool ReadRtfDestination(RtfReadContext& rc, int index);

// Reads the rest of the group as text, up to its "}" (left in place), or when stop is not 0,
// up to and including a character stop at the group's own level. Wide text is converted from
// the context's code page; narrow text keeps the bytes.
void ReadRtfText(RtfReadContext& rc, std::u16string& text, char stop = 0);
void ReadRtfText(RtfReadContext& rc, std::string& text, char stop = 0);
// ReadRtfText, then the closing brace is consumed.
void ReadRtfDestText(RtfReadContext& rc, std::u16string& text);

// The handle of the last document list whose override numbers hold number; 0 when none does.
std::uint32_t FindListByOverride(model::TDoc& doc, std::int32_t number);

// The hot key of {\*\keycode ...}: modifiers 1 shift, 2 alt, 4 ctrl above the virtual key.
std::int32_t MakeRtfHotKey(int modifiers, int virtualKey);

}  // namespace files
