// The Word binary reader's property modifiers (sprms): their lengths in both generations, the
// walkers over a list of them (a grpprl), the staging records they fill, and what each honoured
// sprm sets. Which sprm does what is data: one table names, for both generations' codes, the
// action and the record field; unlisted sprms are skipped by their length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/Borders.h"
#include "model/FormatRecords.h"
#include "model/Forward.h"
#include "model/TabStops.h"

namespace formats {

struct WordReadContext;

// Unset: the model's mixed value.
inline constexpr std::int32_t kUnset = model::kMixed;
inline constexpr int kMaxCells = 63;
inline constexpr int kMaxEdges = kMaxCells + 1;
inline constexpr int kMaxColumns = 64;

// The 16 Word colours (ico) as COLORREF; 0 and anything above 16 are automatic.
COLORREF WordIcoColor(std::int32_t ico);

struct WordCellStaging {
    std::int32_t mergedAbove, mergeRestart, verticalAlign;
    model::Border borders[4];  // top, left, bottom, right
    std::int32_t hideMark;
    std::int32_t mergedLeft;  // continues the cell before it (Word's horizontal merge)
};

namespace Side {
enum : int { Top = 0, Left, Bottom, Right };
}

// A paragraph's properties with the table-row values that ride on its sprms.
struct PapStaging {
    model::ParFormat par;
    std::int32_t rowEnd, rowAlign, gapHalf, rowHeight, cantSplit, headerRow, tableShading, cellCount;
    std::int32_t rowSide;  // the side a positioned table keeps to (0 left, 1 centre, 2 right)
    std::int32_t edges[kMaxEdges];
    WordCellStaging cells[kMaxCells];
    std::int32_t cellShading[kMaxCells];
    std::int32_t cellPadding[kMaxCells][4];  // left, top, right, bottom
    model::Border tableBorders[6];           // top, left, bottom, right, inside horizontal, inside vertical
    std::int32_t defaultPadding[4];          // left, top, right, bottom
    std::int32_t tableWidth;                 // fiftieths of a percent
    std::int32_t dropCap, dropCapDistance;
    std::int32_t innerRowEnd;  // the mark ends a row of a table inside a cell
};

// The 23 character slots followed by the reader's own run values.
struct ChpStaging {
    model::CharFormat format;
    std::int32_t special, symbol, object, data, ole, pictureLocation, objectLocation, spare, deleted,
        eastAsianFont, fontHint;
};
static_assert(sizeof(ChpStaging) == 34 * 4);

struct WordColumn {
    std::int32_t width, spacing;
};

namespace Sep {
enum : int {
    Orientation = 0, PageWidth, PageHeight, LeftMargin, RightMargin, TopMargin, BottomMargin, HeaderDistance,
    FooterDistance, TitlePage, HeaderFlags, ColumnCount, BreakKind, EvenlySpaced, ColumnSpacing, SeparatorLine,
    PageNumberFormat, PageNumberStart, PageNumberRestart, FootnotePosition, FootnoteFormat, FootnoteStart,
    FootnoteRestart, EndnoteFormat, EndnoteStart, EndnoteRestart, Endnotes, LineNumberRestart, LineNumberStep,
    LineNumberDistance, LineNumberStart, Count
};
}

struct SepStaging {
    std::int32_t values[Sep::Count];
    WordColumn columns[kMaxColumns];
};

struct PicStaging {
    std::int32_t scaleX, scaleY;  // tenths of a percent
};

// Where a paragraph grpprl comes from: a paragraph's PAPX (with its leading istd), a style's
// paragraph properties, or a piece's property modifiers (applied over what is staged).
enum class PapMode { Paragraph, Style, Piece };

// The sprm state of the reading context.
struct WordSprmState {
    PapStaging pap;
    ChpStaging chp;
    SepStaging sep;
    PicStaging pic;
    model::BorderSet borders;   // left, top, right, bottom, between of the paragraph being staged
    bool bordersApplied = false;
    bool numberingOff = false;  // Word 6 sprmPNLvlAnm 12 was met last
    bool inPiece = false;       // character sprms come from a piece's property modifiers
    bool inHugePapx = false;
    // The based-on style index of the style whose paragraph properties are read (-1 none).
    std::int32_t styleBasedOn = -1;
    // The paragraph style index of the run whose piece modifiers are applied.
    std::int32_t paragraphStyle = 0;
    // Picture-bullet flag and index of the list level being read (list table, Word 97).
    std::int32_t pictureBullet = 0, pictureBulletIndex = kUnset;
    // Word field types of the fields open around the run, innermost last.
    std::int32_t openFieldTypes[16] = {};
    int openFieldCount = 0;
};

// The whole length of the sprm at p (code included); available is what the buffer holds from
// p, and a sprm that needs more than that answers a length past it.
std::size_t SprmLength(const std::uint8_t* p, std::size_t available, const WordReadContext& context);

// Calls visit(sprm, length) for each whole sprm of a grpprl. Word 97 stops one byte early, so
// that a trailing single byte is never taken for a code; a sprm crossing the end is dropped.
template <typename Visit>
void WalkSprms(const std::uint8_t* grpprl, std::size_t length, const WordReadContext& context, bool word97,
               Visit&& visit) {
    std::size_t at = 0;
    const std::size_t stop = word97 ? (length > 0 ? length - 1 : 0) : length;
    while (at < stop) {
        const std::size_t n = SprmLength(grpprl + at, length - at, context);
        if (n == 0 || n > length - at)
            return;
        visit(grpprl + at, n);
        at += n;
    }
}

void FillUnset(PapStaging& staging);
void FillUnset(ChpStaging& staging);
void FillUnset(SepStaging& staging);

void ApplyPapSprms(const std::uint8_t* grpprl, std::size_t length, PapStaging& staging, PapMode mode,
                   WordReadContext& context);
void ApplyChpSprms(const std::uint8_t* grpprl, std::size_t length, ChpStaging& staging, WordReadContext& context);
// The same without filling the staging first: a piece's modifiers over a run's staging.
void ApplyChpSprmsOver(const std::uint8_t* grpprl, std::size_t length, ChpStaging& staging, WordReadContext& context);
void ApplySepSprms(const std::uint8_t* grpprl, std::size_t length, SepStaging& staging, WordReadContext& context);
void ApplyPicSprm(const std::uint8_t* sprm, std::size_t length, PicStaging& staging, const WordReadContext& context);

// Every set slot of source goes to target; booleans of 128 take the style's value and of 129
// the opposite of target's.
void ResolveCharToggles(model::CharFormat& target, const ChpStaging& source, const model::CharFormat& style);

// The three border operand forms.
model::Border DecodeBrc80(const std::uint8_t* p);
model::Border DecodeBrc(const std::uint8_t* p);  // 8 bytes
model::Border DecodeBrc6(std::uint16_t value);

}  // namespace formats
