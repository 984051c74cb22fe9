// The Word binary reader's pictures: an inline picture (character 1 of a special run) made
// from the PICF and the picture data at the run's picture location in the data stream.
//
// FIXME: text boxes at their anchors, horizontal rules and DIB pictures are still to be built.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

struct WordReadContext;

// Makes the inline picture of the current character run and puts it into the text; nothing for
// an OLE object's picture or data that is no picture the program can show.
void ReadWordInlinePicture(WordReadContext& context);
// The drawn object anchored at cp of the story being read (Word 97 files): a picture of the
// drawing records, floating at the rectangle of its anchor entry or inline where it cannot float.
void ReadWordDrawnObject(WordReadContext& context, std::int64_t cp);

// The picture data a BLIP record holds (its 8-byte header first): PNG and JPEG as stored, a
// metafile inflated when compressed and turned into an enhanced metafile of the given size in
// twips. Empty for other kinds and for damaged records.
std::string WordBlipData(const std::uint8_t* record, std::size_t size, int width, int height);

}  // namespace formats
