// The editing time of a document: the time between its edits, with long pauses counted short.
#pragma once

#include <cstdint>

namespace model {

class TDoc;

// Pauses of this length or more count as one second of editing.
inline constexpr std::uint64_t kEditingPauseLimit = 30001;

// TDoc::AccumulateEditingTime at a given tick: the time since the last accumulation is added,
// or 1,000 ms for the first one and after a pause of 30,001 ms or more.
void AccumulateEditingTimeAt(TDoc& document, std::uint64_t now);

}  // namespace model
