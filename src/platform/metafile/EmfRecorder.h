// The metafile DC: a memory DC whose drawing calls also become EMF records.
#pragma once

#include <vector>

#include "platform/Metafile.h"
#include "platform/gdi/Bitmap.h"

namespace platform::metafile {

// A bottom-up 32-bit DIB (BITMAPINFOHEADER, then pixels) of part of a bitmap. A monochrome
// device bitmap takes the given colours for its 0 and 1 bits, as blits onto colour surfaces do.
struct DibBytes {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
};
DibBytes DibFromBitmap(const gdi::BitmapObject& bitmap, RECT area, COLORREF zero, COLORREF one);

}  // namespace platform::metafile
