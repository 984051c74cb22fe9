// Counting for the status bar in slices.
#include "shell/mainwindow/StatusCounting.h"

#include <algorithm>

#include "editing/UndoHistory.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/ParStatistics.h"

namespace {

// The ranges counted: the selection's, or the text stories as one range.
std::vector<model::DocRange> CountedRanges(model::TDoc& document) {
    std::vector<model::DocRange> ranges;
    if (document.HasSelection() && document.selection) {
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    } else {
        const int last = document.GetStoryEnd(model::Story::Endnotes);
        if (last >= 0)
            ranges.push_back({{0, 0}, {last, document.ParLength(last)}});
    }
    return ranges;
}

// What one paragraph adds: the parts of it inside the ranges.
void CountParagraph(model::TDoc& document, const std::vector<model::DocRange>& ranges, int paragraph,
                    TStatusCounts& counts) {
    model::DocStatistics record;
    model::StatisticsCounter counter(document, record);
    for (const model::DocRange& range : ranges) {
        if (paragraph < range.start.paragraph || paragraph > range.end.paragraph)
            continue;
        const int from = paragraph == range.start.paragraph ? range.start.offset : 0;
        int to = paragraph == range.end.paragraph ? range.end.offset : document.ParLength(paragraph);
        if (to <= from)
            continue;
        model::CountStatisticsStretch(counter, paragraph, from, to);
    }
    counts.charactersWithoutSpaces += record.charactersWithoutSpaces;
    counts.characters += record.characters;
    counts.words += record.words;
}

// The quick statistics: characters and words only.
class QuickCounting {
public:
    explicit QuickCounting(model::TDoc& document) : document_(document) {
        document_.PushFlag(model::DocSwitch::QuickStatistics);
    }
    ~QuickCounting() { document_.PopFlag(); }

private:
    model::TDoc& document_;
};

int FirstParagraph(const std::vector<model::DocRange>& ranges) {
    int first = INT32_MAX;
    for (const model::DocRange& range : ranges)
        first = std::min(first, range.start.paragraph);
    return ranges.empty() ? 0 : first;
}

int LastParagraph(const std::vector<model::DocRange>& ranges) {
    int last = -1;
    for (const model::DocRange& range : ranges)
        last = std::max(last, range.end.paragraph);
    return last;
}

}  // namespace

TStatusCounts CountDocument(model::TDoc& document) {
    TStatusCounts counts;
    const std::vector<model::DocRange> ranges = CountedRanges(document);
    QuickCounting quick(document);
    for (int paragraph = LastParagraph(ranges); paragraph >= FirstParagraph(ranges); --paragraph)
        CountParagraph(document, ranges, paragraph, counts);
    return counts;
}

std::uint64_t CountingStateKey(model::TDoc& document) {
    std::uint64_t key = editing::EditStateKey(document);
    key = key * 1000003u + static_cast<std::uint64_t>(document.ParagraphCount());
    const std::vector<model::DocRange> ranges =
        document.HasSelection() && document.selection ? CountedRanges(document) : std::vector<model::DocRange>{};
    for (const model::DocRange& range : ranges)
        for (std::int32_t value : {range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset})
            key = key * 1000003u + static_cast<std::uint32_t>(value);
    return key;
}

bool CountingSlice(model::TDoc& document, TCountingState& state, const std::function<std::uint64_t()>& clock,
                   std::uint64_t budget) {
    const std::uint64_t key = CountingStateKey(document);
    if (key != state.stateKey) {
        state.stateKey = key;
        state.cursor = TCountingState::kRestart;
        state.valid = false;
    }
    if (state.cursor < 0)
        return false;
    const std::vector<model::DocRange> ranges = CountedRanges(document);
    if (state.cursor == TCountingState::kRestart) {
        state.running = {};
        state.cursor = LastParagraph(ranges);
    }
    const int first = FirstParagraph(ranges);
    const std::uint64_t start = clock();
    QuickCounting quick(document);
    while (state.cursor >= first) {
        CountParagraph(document, ranges, state.cursor, state.running);
        --state.cursor;
        if (clock() - start >= budget)
            break;
    }
    if (state.cursor >= first)
        return false;
    state.cursor = -1;
    state.totals = state.running;
    state.valid = true;
    return true;
}
