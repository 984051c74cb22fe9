#include "FuzzPicture.h"
#include "framework/Bitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TBitmap>(data, size, [](TBitmap& picture) {  });
}
