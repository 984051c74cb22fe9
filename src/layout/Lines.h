// TLine, one laid-out line of a paragraph: its bytes and characters, the attribute state at its
// start, its measured positions and metrics; the pool lines come from; the placement record kept
// by pagination; the attribute-state table; and the small line queries.
#pragma once

#include <cstdint>

#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"

namespace layout {

class TBox;  // the layout box holding placed lines

namespace LineFlag {
enum : std::uint16_t {
    Hyphenated = 0x0001,
    Painting = 0x0002,
    ScaledPicture = 0x0004,
    HorizontalRule = 0x0008,
    MayHoldShadedFields = 0x0010,
    SectionBreak = 0x0020,
    Background = 0x0040,
    Segment = 0x0080,
    FirstSegment = 0x0100,
    FirstRow = 0x0200,
    LastRow = 0x0400,
    TopFixed = 0x0800,
    FollowedOnRow = 0x1000,
    ContinuesRow = 0x2000,
    PageBreakBeside = 0x4000,
    ScreenWidthsValid = 0x8000,
};
}  // namespace LineFlag
inline constexpr std::uint16_t kDropCapLine = 0x0001;  // Flags2
// Flags2: the line's positions already carry its paragraph's alignment (cleared when measured again).
inline constexpr std::uint16_t kAlignedLine = 0x0002;
// Flags2: the paragraph's plain text was let go when the page holding the line came to be painted
// (MarkBoxLetGoTexts), and is let go again when the page leaves (LetGoBoxTexts).
inline constexpr std::uint16_t kTextLetGoLine = 0x0004;

struct TLine;
// x before character i of a line whose positions are in the byte form (see TLine::Positions).
std::int32_t ByteFormX(const TLine& line, int i);
// The first word of the shared block a line points to while it keeps no positions of its own
// (see DropPositions).
inline constexpr std::int32_t kDroppedPositionsMark = INT32_MIN;
// x before character i of a line that gave its positions back: they are measured again first.
std::int32_t DroppedX(const TLine& line, int i);
// Writes x before character i of a line whose positions are compact (see TLine::Positions),
// taking a wider form when x lies out of their reach.
void SetCompactX(TLine& line, int i, std::int32_t x);

struct TLine {
    model::TPar* Par = nullptr;  // not owned
    std::int32_t Width = 0;      // twips
    // A piece of a row beside floating shapes: where its gap begins (twips, like Width, from
    // the box's content edge); Width is where the gap ends.
    std::int32_t SegmentLeft = 0;
    std::uint16_t StartState = 0;
    std::uint16_t Ascent = 0;
    std::uint16_t TextAscent = 0;
    std::uint16_t Descent = 0;
    std::int32_t StreamOffset = 0;
    std::int32_t StreamLength = 0;
    std::int32_t Height = 0;  // twips
    std::int32_t Top = 0;     // twips
    // Of Height, the space above the text and the space below it as placed (twips): the
    // paragraph's own, or what the placement made of it after the paragraph above.
    std::int32_t SpaceBefore = 0;
    std::int32_t SpaceAfter = 0;
    std::int32_t CharOffset = 0;
    std::int32_t CharCount = 0;
    TBox* Box = nullptr;
    std::int32_t Index = 0;
    std::uint16_t BoxIndex = 0;
    std::uint16_t Flags = LineFlag::MayHoldShadedFields;
    std::uint16_t Flags2 = 0;
    std::int32_t Row = 0;
    std::int32_t LineNumber = 0;
    std::uint32_t FootnoteRef = 0;
    std::uint32_t EndnoteRef = 0;
    std::int32_t ScreenLeft = 0;
    // std::malloc block: [0] its size in bytes, [1] start x, then the x after each character,
    // 32-bit ([2 + i] x after character i) while the line is measured. A measured line keeps
    // them compact where they fit, [0] holding -(2 * size + form):
    // - form 0: 16-bit offsets from the start, x before character i at 16-bit index i after [1];
    // - form 1: each character's width in a byte from [2] on, and every 16th x's offset from the
    //   start (16-bit, unsigned) backwards from the block's end: x before character i is the
    //   offset of x before character i & ~15 plus the widths between.
    // A placed line may give its positions back (DropPositions): it then points to a shared
    // block whose [0] is kDroppedPositionsMark, and reading or writing any x measures them again.
    mutable std::int32_t* Positions = nullptr;

    bool HasDroppedPositions() const { return Positions && Positions[0] == kDroppedPositionsMark; }
    bool HasNarrowPositions() const { return Positions && Positions[0] < 0 && !HasDroppedPositions(); }
    bool HasBytePositions() const { return Positions && Positions[0] < 0 && (Positions[0] & 1); }
    // x before character i (i = 0 is the start), x after the last for i = CharCount.
    std::int32_t X(int i) const {
        const std::int32_t size = Positions[0];
        if (size >= 0)
            return Positions[1 + i];
        if (!(size & 1)) {
            if (size == kDroppedPositionsMark) [[unlikely]]
                return DroppedX(*this, i);
            return Positions[1] + reinterpret_cast<const std::int16_t*>(Positions + 2)[i];
        }
        return ByteFormX(*this, i);
    }
    void SetX(int i, std::int32_t x) {
        if (Positions[0] >= 0)
            Positions[1 + i] = x;
        else
            SetCompactX(*this, i, x);
    }
    // Moves x before characters from..to (inclusive) by shift.
    void ShiftX(int from, int to, std::int32_t shift);
    bool IsDropCap() const { return (Flags2 & kDropCapLine) != 0; }
    // The plain-text code of the line's character i.
    std::uint8_t CharAt(int i) const { return Par->CharAt(CharOffset + i); }
};

// --- units ------------------------------------------------------------------------------------
// Layout measures at a fixed 96 ppi with fonts realised at 16 times their size; widths and
// vertical measures are twips. With document switch 176 the zoom helpers are the identity.
std::int32_t LayoutToTwips(std::int32_t units);
std::int32_t TwipsToLayout(std::int32_t twips);
// The em height (negative) of a font of that many half-points, in layout units.
std::int32_t LayoutFontHeight(std::int32_t halfPoints);

// --- pool -------------------------------------------------------------------------------------
// The next line of par, following its last existing line, starting in the current attribute
// state (interned in the paragraph's document).
TLine* NewLine(model::TPar& par);
void ReleaseLine(TLine* line);
void DestroyLine(TLine* line);
int PooledLineCount();
// The box layout clears its slot for a line that leaves it; without a hook only Box is cleared.
using LineBoxDetacher = void (*)(TLine& line);
void SetLineBoxDetacher(LineBoxDetacher detach);

// Appends x to the positions, growing them (requests above 320 bytes in steps of 32 bytes).
void PushPositionGrowing(TLine& line, std::int32_t x);
inline void PushPosition(TLine& line, std::int32_t x) {
    // Every measured character comes here: the common case, with room left, stays inline.
    if (line.Positions && line.Positions[0] >= 4 * (line.CharCount + 3))
        line.Positions[2 + line.CharCount++] = x;
    else
        PushPositionGrowing(line, x);
}
// Every x of the line, X(0) to X(CharCount), into out (CharCount + 1 of them), in one pass over
// any form: for a walk over the whole line.
void CopyX(const TLine& line, std::int32_t* out);
// Empties the positions, keeping room for at least chars characters (at most 320 bytes).
void ResetPositions(TLine& line, int chars);
// Once a line is measured (or its positions changed after): its positions in the most compact
// form they fit, in a block of their size: a byte a character where every width fits in a byte,
// otherwise 16 bits where every x lies within 16 bits of the start. A long document's lines hold
// a third to a half of the memory they would in 32 bits, and none of the room kept for
// measuring.
void NarrowPositions(TLine& line);
// Lines of pages out of view keep no positions: a placed line of the main text whose positions
// come out the same when it is measured again on its own gives them back, and the first reader
// of an x has them measured again (RestorePositions). Lines placed beside shapes or on another
// line's row, drop caps, rules, pictures scaled to the page and lines cut at a range's end keep
// theirs. False when the line keeps them.
bool DropPositions(TLine& line);
// Measures a line that gave its positions back again; nothing for any other line.
void RestorePositions(const TLine& line);
// Gives back the positions of every line placed in box and the boxes inside it.
void DropBoxPositions(TBox& box);
// Painting or printing a page brings back the plain text of its paragraphs: a page about to be
// painted out of the view's reach marks its lines whose paragraph's text is let go now, and once
// it is done (scrolled away, printed) lets go again the texts of the lines it marked, so reading
// or printing a long document through keeps only the texts of the pages in view. A text held
// before the page came (an edit, the caret's paragraph being typed into) stays held.
void MarkBoxLetGoTexts(TBox& box);
void LetGoBoxTexts(TBox& box);
// Gives line the positions measured into the scratch copy measured (which keeps none); where
// their counts differ (the paragraph changed and waits to be laid out again), x past the
// measured end repeat its last.
void AdoptPositions(const TLine& line, TLine& measured);
// Frees the line's positions block.
void FreeLinePositions(TLine& line);

// --- placement saved by pagination --------------------------------------------------------------
struct TPaginatedLineInfo {
    TBox* Box = nullptr;
    std::uint16_t BoxIndex = 0;
    std::int32_t Top = 0;
    std::uint32_t Flags = 0;  // Flags | Flags2 << 16
    std::int32_t Height = 0;
    std::int32_t SpaceBefore = 0;
    std::int32_t SpaceAfter = 0;
    std::int32_t LineNumber = 0;

    static TPaginatedLineInfo From(const TLine& line);
    // Placement back, and only the segment and row bits 0x0F80 ORed into the flags.
    void RestoreInto(TLine& line) const;
};

// --- floating shapes ---------------------------------------------------------------------------
struct TWrapContext {
    TMemory Exclusions;  // RECTs in twips, box coordinates
    std::int32_t Y = static_cast<std::int32_t>(0x80000000u);
    TMemory Segments;    // RECTs of the current row's segments
    std::int32_t X = 0;
    std::int32_t Right = 0;
    std::int32_t RowHeight = 0;
    std::int32_t NeedWidth = 1;
    // The space above the paragraph's first row as the box layout places it (the page top or the
    // paragraph above may take from the paragraph's own); -1 for the paragraph's own.
    std::int32_t SpaceBefore = -1;
    // The space above the text of the row being built, part of RowHeight: SpaceBefore on the
    // paragraph's first row, 0 below it.
    std::int32_t RowSpaceBefore = 0;
};

// Whether two rectangles overlap (edges that only touch do not).
inline bool RectsMeet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// --- attribute states ----------------------------------------------------------------------------
// The state in force while lines are measured; slots 1 and 21 hold zoomed sizes.
model::CharFormat& CurrentState();
// Index of an equal record in the document's table (searched from its end), appending one.
std::uint16_t InternAttributeState(model::TDoc& document, const model::CharFormat& state);
// Copies a table record into the current state, zoomed sizes turned back into half-points.
void RestoreAttributeState(model::TDoc& document, std::uint16_t index, model::CharFormat& out);

// --- queries ------------------------------------------------------------------------------------
// Only column and page breaks stand before the line in its paragraph.
bool LineStartsParagraphText(const TLine& line);
bool IsLineEndedByBreak(const TLine& line);
bool IsLineEndedByForcedBreak(const TLine& line);
bool IsLoneBreakLine(const TLine& line);
// The line starts its paragraph's text and the paragraph has a list number with text to show.
bool LineCarriesListNumber(const TLine& line);
// The height, in twips, of the band a line fills on its page: its Height, except for a placed
// drop cap, whose Height only carries the letters' distance to the text while the letters fill
// the box made for them.
std::int32_t GetLineShownHeight(const TLine& line);
// The shown height in screen pixels at the document's zoom, one more when rounding would leave a
// gap above the next line of the same box; at least 1.
int GetLinePixelHeight(const TLine& line);
// The paragraph's first line of text: not the drop-cap line, nothing but column and page breaks
// before it, and not a lone break.
bool IsFirstTextLine(const TLine& line);
// A text line standing beside its paragraph's drop cap: one of the first lines after the
// drop-cap line, as many as the drop cap spans (at least one).
bool IsLineBesideDropCap(const TLine& line);
// The line holds a picture scaled to the page, in a main-text paragraph outside tables, and the
// column box above box (when there is one) is not one of several columns.
bool IsScaledPictureLineInMainText(const TLine& line, const TBox* box);
int CharIndexAtX(const TLine& line, std::int32_t x);
// The first and last character (inclusive) of the line between the x positions left and right
// (the window's span, in the units of CharIndexAtX), each end snapped to the nearer character
// edge; never the paragraph's end mark. False with both 0 for an empty span or no character.
bool CharsInXSpan(const TLine& line, std::int32_t left, std::int32_t right, int& first, int& last);
// Indexes of the first and last range of the document's selection that share characters with
// the line; false when none does.
bool LineSelectionRanges(const TLine& line, int& first, int& last);
// Appends the body ranges of the footnotes (or endnotes) whose reference marks stand on the
// line; a body starting in the paragraph after the previous range's end extends that range.
// A null fragment is taken from the pool; the caller releases the result.
model::TCompoundFragment* CollectNoteRefs(const TLine& line, bool endnotes, model::TCompoundFragment* fragment);
TLine* LineAt(const model::TPar& par, int index);
int FirstSegmentOfRow(const model::TPar& par, int index);
int LastSegmentOfRow(const model::TPar& par, int index);

}  // namespace layout
