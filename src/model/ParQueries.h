// Paragraph and position queries that read the model directly (TPar members in ParQueries.cpp).
#pragma once

#include "model/Paragraph.h"

namespace model {

// What the line search needs of one line: its first character, its character count and
// whether it ends with a line, column or page break.
struct LineSpan {
    int first = 0;
    int count = 0;
    bool endedByBreak = false;
};

// The index of the line holding offset among count lines (span(i) gives line i). A position at
// a soft line end belongs to the upper line: when the offset is the first character of a line
// above minLine, the previous line is chosen when preferPrevious is set or that line does not
// end with a break. An offset past every line gives the last index the search examined.
template <class Spans>
int FindLineAt(const Spans& span, int count, int offset, int minLine, bool preferPrevious) {
    int low = 0, high = count - 1, probe = 0;
    while (low <= high) {
        probe = low + (high - low) / 2;
        const LineSpan line = span(probe);
        if (offset < line.first) {
            high = probe - 1;
        } else if (offset >= line.first + line.count) {
            low = probe + 1;
        } else {
            if (probe > minLine && probe > 0 && offset == line.first &&
                (preferPrevious || !span(probe - 1).endedByBreak))
                return probe - 1;
            return probe;
        }
    }
    return probe;
}

// The index of a record byte-equal to state in the document's attribute-state table, appending
// state when none is. The search runs from the last record back: layout asks for recent states.
// The table holds at most kMaxAttrStates records, so an index fits 16 bits.
inline constexpr int kMaxAttrStates = 0xFFFF;
int InternAttrState(TDoc& document, const CharFormat& state);
// Record index of the table; false (out left alone) for an index outside it.
bool GetAttrState(const TDoc& document, int index, CharFormat& out);

}  // namespace model
