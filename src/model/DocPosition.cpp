/*
 * Builds, compares and combines places in the text by paragraph and offset. ComparePositions
 * supplies the order that the containment tests, IntersectRanges and SymmetricRangeDifference rest
 * on, while emptiness and equality go through PositionsEqual. The range builders end in
 * MakeDocPosition or MovePosition, which write two fields and leave the rest of the target alone.
 * Nothing here looks at a document, so a caller must itself keep offsets within the paragraph's
 * text.
 */
#include "model/DocPosition.h"

namespace model {

void MovePosition(DocPosition& target, const DocPosition& source) {
    target.paragraph = source.paragraph;
    target.offset = source.offset;
}

void MakeDocPosition(std::int32_t paragraph, std::int32_t offset, DocPosition& out) {
    out.paragraph = paragraph;
    out.offset = offset;
}

DocPosition PositionAt(std::int32_t paragraph, std::int32_t offset) {
    return DocPosition{paragraph, offset, 0, 0};
}

void MakeDocRange(std::int32_t startParagraph, std::int32_t startOffset, std::int32_t endParagraph,
                  std::int32_t endOffset, DocRange& out) {
    MakeDocPosition(startParagraph, startOffset, out.start);
    MakeDocPosition(endParagraph, endOffset, out.end);
}

void MakeCollapsedRange(std::int32_t paragraph, std::int32_t offset, DocRange& out) {
    MakeDocRange(paragraph, offset, paragraph, offset, out);
}

void MakeOneCharRange(std::int32_t paragraph, std::int32_t offset, DocRange& out) {
    MakeDocRange(paragraph, offset, paragraph, offset + 1, out);
}

void MakeRangeFromPositions(const DocPosition& start, const DocPosition& end, DocRange& out) {
    MovePosition(out.start, start);
    MovePosition(out.end, end);
}

void SpanToRange(const TextSpan& span, DocRange& out) {
    MakeDocRange(span.position.paragraph, span.position.offset, span.position.paragraph,
                 span.position.offset + span.length, out);
}

// Paragraph decides before offset, so (2, 50) stands before (3, 0).
int ComparePositions(const DocPosition& a, const DocPosition& b) {
    if (a.paragraph != b.paragraph) return a.paragraph < b.paragraph ? -1 : 1;
    if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
    return 0;
}

bool PositionsEqual(const DocPosition& a, const DocPosition& b) {
    return a.paragraph == b.paragraph && a.offset == b.offset;
}

bool IsRangeEmpty(const DocRange& range) {
    return PositionsEqual(range.start, range.end);
}

bool RangesEqual(const DocRange& a, const DocRange& b) {
    return PositionsEqual(a.start, b.start) && PositionsEqual(a.end, b.end);
}

// For offsets 2 to 5 of one paragraph this accepts 2, 3 and 4; an empty range contains nothing,
// not even its own start.
bool RangeContainsPosition(const DocPosition& position, const DocRange& range) {
    return ComparePositions(range.start, position) <= 0 && ComparePositions(position, range.end) < 0;
}

bool RangeTouchesPosition(const DocPosition& position, const DocRange& range) {
    return ComparePositions(range.start, position) <= 0 &&
           ComparePositions(position, range.end) <= 0;
}

// Ranges that do not meet leave the result reversed: offsets 2 to 5 and 7 to 9 give start 7, end 5
// and false, so test the return value before using it.
bool IntersectRanges(DocRange* result, const DocRange& a, const DocRange& b) {
    const DocPosition& start = ComparePositions(a.start, b.start) >= 0 ? a.start : b.start;
    const DocPosition& end = ComparePositions(a.end, b.end) <= 0 ? a.end : b.end;
    const bool nonEmpty = ComparePositions(start, end) < 0;
    if (result) {
        // Copy through temporaries: result may alias a or b.
        const DocPosition s = start;
        const DocPosition e = end;
        result->start = s;
        result->end = e;
    }
    return nonEmpty;
}

// The return value alone tells which outputs count: equal non-empty ranges return 0 although both
// outputs were filled on the way.
int SymmetricRangeDifference(DocRange& first, DocRange& second, const DocRange& a,
                             const DocRange& b) {
    const bool aEmpty = IsRangeEmpty(a);
    const bool bEmpty = IsRangeEmpty(b);
    if (aEmpty && bEmpty) return 0;
    if (aEmpty) {
        first = b;
        return 1;
    }
    if (bEmpty) {
        first = a;
        return 1;
    }
    // p starts first; on equal starts p is b.
    const DocRange p = ComparePositions(a.start, b.start) < 0 ? a : b;
    const DocRange q = ComparePositions(a.start, b.start) < 0 ? b : a;
    first = p;
    second = q;
    if (ComparePositions(p.end, q.start) < 0) return 2;

    const bool sameStart = PositionsEqual(p.start, q.start);
    const bool sameEnd = PositionsEqual(p.end, q.end);
    if (sameStart && sameEnd) return 0;
    // On a shared start the difference is the tail of the longer range: 2 to 5 against 2 to 9
    // leaves 5 to 9 in either argument order.
    if (sameStart) {
        if (ComparePositions(p.end, q.end) < 0) {
            MovePosition(first.start, p.end);
            MovePosition(first.end, q.end);
        } else {
            MovePosition(first.start, q.end);
        }
        return 1;
    }
    // The head of p before q: 2 to 6 and 4 to 9 give 2 to 4 and 6 to 9, and 2 to 9 around 4 to 6
    // gives the same two pieces. With equal ends the head is the whole answer.
    MovePosition(first.end, q.start);
    if (sameEnd) return 1;
    if (ComparePositions(p.end, q.end) > 0) {
        // q lies inside p: the two pieces of p around it.
        MovePosition(second.start, q.end);
        MovePosition(second.end, p.end);
    } else {
        MovePosition(second.start, p.end);
    }
    return 2;
}

}  // namespace model
