// Runs the compiled find pattern against a document: a backtracking matcher over the paragraphs'
// UTF-16 text (lazy tokens take the fewest repetitions first, greedy ones the most), loose or
// exact character comparison, format conditions and the search scope, and the walk over the
// positions of a search forward or backward.
#pragma once

#include <cstdint>
#include <functional>

#include "model/DocPosition.h"

namespace model {
class TDoc;
}

namespace proofing {

class TToken;

struct SearchResult {
    bool Found = false;
    model::DocPosition SelStart{};
    model::DocPosition SelEnd{};
    model::DocPosition StopAt{};
};

// What a search asks of the program around it; installed by the find window. Without them no
// progress shows, no messages are processed and nothing cancels.
struct TSearchHooks {
    // Moves the status-bar progress the caller began.
    std::function<void(int)> Progress;
    // Processes queued messages (at most once a second, while not matching quietly).
    std::function<void()> ProcessMessages;
    // Esc was pressed during a long operation (the command manager's cancel flag).
    std::function<bool()> Cancelled;
};
void SetSearchHooks(TSearchHooks hooks);

// True while word occurrences or the side panel's results are collected: no messages are
// processed, and the deadline is also watched inside a paragraph.
bool& QuietMatching();
// The tick of the last message processing; operations set it when they start.
std::uint64_t& LastPumpTick();

bool IsPositionInScope(model::TDoc& document, const model::DocPosition& position);

// Searches FindRoot() from start. deadline is a 64-bit tick (0: none); a backward search (the
// option byte's backward bit) lets no token but a word end start at or after origin.
void SearchFrom(model::TDoc& document, const model::DocPosition& start, SearchResult& result, std::uint64_t deadline,
                int progressBase, bool showProgress, const model::DocPosition& origin);

// Whether the pattern matches at the position, the tokens keeping where each matched; for tests
// and the replacement builder.
bool MatchAt(model::TDoc& document, TToken& root, const model::DocPosition& position);

}  // namespace proofing
