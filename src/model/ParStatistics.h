// Counting the statistics of one paragraph stretch: paragraphs, lines, tables, words,
// sentences, characters with and without spaces, and pictures. Items reached from two adjacent
// stretches (a word split by two selection ranges, a table met cell by cell) count once,
// because each list takes an item only when it differs from its last one.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Document.h"

namespace model {

// Characters of the plain text that the statistics count: codes 11-14, 17-20 and 32-255 (tabs,
// optional hyphens, note numbers and break codes do not).
inline bool IsCountedChar(std::uint8_t code) { return (code >= 11 && code <= 14) || (code >= 17 && code <= 20) || code >= 32; }
// Counted characters left out of the count without spaces.
inline bool IsSpaceCode(std::uint8_t code) { return code == 11 || code == 18 || code == 19 || code == 20 || code == 32; }

// The index of the laid-out line of a paragraph that holds a character offset; -1 when the
// paragraph has no lines. The layout engine supplies it.
using StatisticsLineLocator = int (*)(const TPar& paragraph, int offset);

// One statistics run's record and lists; owned by the run.
struct StatisticsCounter {
    StatisticsCounter(TDoc& document, DocStatistics& record) : document(document), record(record) {}

    TDoc& document;
    DocStatistics& record;
    bool progress = false;
    StatisticsLineLocator lineAt = nullptr;
    std::vector<std::int32_t> pages, paragraphs, lines, words, sentences, tables;
    // Pairs hold (paragraph, line / word start / sentence start).
    int tableOf = -1, tableFirst = -1;  // the last table paragraph met and its table's first
};

// Appends value unless it equals the list's last entry.
void AppendIfNew(std::vector<std::int32_t>& list, std::int32_t value);

// Counts [start, end) of a paragraph; end 0 stands for the paragraph's end. The document's
// switches 125 and 126 reduce what is collected.
void CountStatisticsStretch(StatisticsCounter& counter, int paragraph, int start, int end);

}  // namespace model
