// Places and stretches of document text: positions, half-open ranges and spans, with the
// comparisons and range arithmetic every text-addressing operation goes through.
#pragma once

#include <cstdint>

#include "model/Forward.h"

namespace model {

// Only paragraph and offset identify a place; page and line are layout hints that travel with a
// whole copy of the position and are ignored by every comparison.
struct DocPosition {
    std::int32_t paragraph = 0;
    std::int32_t offset = 0;
    std::int32_t page = 0;
    std::int32_t line = 0;
};

// Half open: covers start up to, not including, end. The operations never reorder a range
// whose end lies before its start.
struct DocRange {
    DocPosition start;
    DocPosition end;
};

// A position and a length in characters, always within the position's paragraph.
struct TextSpan {
    DocPosition position;
    std::int32_t length = 0;
};

static_assert(sizeof(DocPosition) == 16);
static_assert(sizeof(DocRange) == 32);
static_assert(sizeof(TextSpan) == 20);

// Builders write paragraph and offset only; page and line of the target are left as they were.
void MakeDocPosition(std::int32_t paragraph, std::int32_t offset, DocPosition& out);
// A fresh position at the paragraph and offset, with no layout hints.
DocPosition PositionAt(std::int32_t paragraph, std::int32_t offset);
void MakeDocRange(std::int32_t startParagraph, std::int32_t startOffset, std::int32_t endParagraph,
                  std::int32_t endOffset, DocRange& out);
void MakeCollapsedRange(std::int32_t paragraph, std::int32_t offset, DocRange& out);
void MakeOneCharRange(std::int32_t paragraph, std::int32_t offset, DocRange& out);
void MakeRangeFromPositions(const DocPosition& start, const DocPosition& end, DocRange& out);
void SpanToRange(const TextSpan& span, DocRange& out);
// Moves the target to the source's paragraph and offset, keeping the target's layout hints.
void MovePosition(DocPosition& target, const DocPosition& source);

// -1, 0 or 1 by paragraph, then offset.
int ComparePositions(const DocPosition& a, const DocPosition& b);
bool PositionsEqual(const DocPosition& a, const DocPosition& b);
// a stands before b.
inline bool PositionBefore(const DocPosition& a, const DocPosition& b) { return ComparePositions(a, b) < 0; }
bool IsRangeEmpty(const DocRange& range);
bool RangesEqual(const DocRange& a, const DocRange& b);
// start <= position < end.
bool RangeContainsPosition(const DocPosition& position, const DocRange& range);
// start <= position <= end.
bool RangeTouchesPosition(const DocPosition& position, const DocRange& range);

// Later start to earlier end, whole positions copied. Writes the result (when given) even when
// the intersection is empty; returns whether it is non-empty.
bool IntersectRanges(DocRange* result, const DocRange& a, const DocRange& b);

// The parts covered by exactly one of a and b; returns how many of first and second it wrote
// (0, 1 or 2).
int SymmetricRangeDifference(DocRange& first, DocRange& second, const DocRange& a,
                             const DocRange& b);

}  // namespace model
