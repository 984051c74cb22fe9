// The Word binary reader's events: what the text's position tables tie to a CP (bookmark starts
// and ends so far), met while the story's characters are read.
#pragma once

#include <cstdint>

namespace formats {

struct WordReadContext;

// Gets the main story's events ready: none has been met and the first is found.
void StartWordEvents(WordReadContext& context);
// Handles every event at cp (and those the reader passed over before it), then finds the next
// event position; the reader calls it when cp reaches that position.
void ProcessWordEvents(WordReadContext& context, std::int64_t cp);

}  // namespace formats
