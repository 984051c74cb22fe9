// The Word binary reader's text: the stories, the piece table and the formatting runs.
//
// FIXME: so far only the main story's text is read, piece by piece, into paragraphs without
// formatting, fields keeping their results; the other stories, the formatting runs, field
// objects, notes, headers, sections, tables and pictures are still to be built.
#pragma once

#include <cstdint>

namespace formats {

struct WordReadContext;

// The last step of ReadWordDoc: builds the document's paragraphs from the file's text.
void ReadWordStories(WordReadContext& context);
// The character attributes already written into the current paragraph give way to those of
// the paragraph style (language excepted); called when a paragraph's style changes.
void RestyleWrittenCharacters(std::int32_t style, WordReadContext& context);

}  // namespace formats
