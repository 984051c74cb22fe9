// The Word binary reader's events: what the text's position tables tie to a CP (bookmark starts
// and ends, note reference marks and note texts, header and footer stories), met while the
// stories' characters are read.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

struct WordReadContext;

// Gets the events ready before the first story: none has been met yet.
void StartWordEvents(WordReadContext& context);
// Finds the first event of the story about to be read (the run state names it).
void StartWordStoryEvents(WordReadContext& context);
// Handles every event at cp (and those the reader passed over before it), then finds the next
// event position; the reader calls it when cp reaches that position. CPs count over all the
// stories.
void ProcessWordEvents(WordReadContext& context, std::int64_t cp);
// The paragraphs of a text-box story from firstIndex up to the current one leave the document
// as the next text box of their story.
void TakeWordTextBox(WordReadContext& context, int firstIndex);
// Closes what the story being read left open (a note body or a header story) at its last
// paragraph with text.
void EndWordStoryEvents(WordReadContext& context);
// The header table as the header story is read: the six entries of every section in place
// (Word 6 files leave out those their header flags do not name) and the separators' entries
// taken out, their sizes first clearing the document's note-separator flags. sectionFlags are
// the sections' header flags in order (Word 6).
void NormalizeWordHeaderTable(WordReadContext& context, const std::vector<std::int32_t>& sectionFlags);

}  // namespace formats
