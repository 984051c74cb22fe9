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

}  // namespace formats
