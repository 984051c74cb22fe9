// Enhanced metafiles of pictures made from their file bytes. Kept apart from the picture units
// because the platform's metafile header and the framework's picture header cannot meet in one
// source file.
#pragma once

#include <string>

#include "platform/Types.h"

namespace model {

// A metafile owned by the caller, or null for bytes the player refuses.
HENHMETAFILE MetafileFromBytes(const std::string& bytes);

}  // namespace model
