// Plays EMF records onto a DC. Pictures come from outside, so every record is checked against
// its size, counts and offsets before use; bad or unknown records are skipped.
#pragma once

#include <cstddef>

#include "platform/Metafile.h"

namespace platform::metafile {

// Plays checked EMF bytes (header first) so that the frame fills rect (logical units of hdc).
// False when the record chain is broken; the records before the break are played.
bool PlayEmfBytes(HDC hdc, const BYTE* data, std::size_t length, const RECT& rect);

}  // namespace platform::metafile
