// The Word binary writer's drawing records: the block of an inline picture in the "Data"
// stream (picture header, shape container and the picture's data), and the date format.
#pragma once

#include <cstdint>

#include "formats/winword/WordWrite.h"

namespace model {
class TShape;
}

namespace formats {

// The bytes of an inline picture's block: the PICF, the shape container and, for a picture,
// its FBSE with the BLIP (PNG or JPEG as stored, any other picture as PNG).
WordBuffer BuildInlinePictureBlock(model::TShape& shape);

// A floating shape anchored at the story CP of the main text (story 0) or the header story (1):
// its id and FSPA; the FIB says the file has pictures.
void AddShapeAnchor(WordWriteContext& context, model::TShape& shape, int story, std::int32_t cp);
// The drawing records of the floating shapes (nothing without them): the pictures' BLIPs in
// "WordDocument", the drawing group in "1Table".
void WriteDrawingGroup(WordWriteContext& context);
// PlcSpaMom and PlcSpaHdr.
void WriteShapeAnchorTables(WordWriteContext& context);

}  // namespace formats
