// The editing time of a document.
#include "model/EditingStatistics.h"

#include "model/Document.h"
#include "platform/Time.h"

namespace model {

void AccumulateEditingTimeAt(TDoc& document, std::uint64_t now) {
    // A lastTypingTick of 0 means no edit has been counted yet. Testing now >= lastTypingTick
    // first keeps the unsigned difference from wrapping, so a backward tick adds 1,000 ms.
    if (document.lastTypingTick != 0 && now >= document.lastTypingTick && now - document.lastTypingTick < kEditingPauseLimit)
        document.editingTime += static_cast<double>(now - document.lastTypingTick);
    else
        document.editingTime += 1000;
    document.lastTypingTick = now;
}

void TDoc::AccumulateEditingTime() { AccumulateEditingTimeAt(*this, GetTickCount64()); }

}  // namespace model
