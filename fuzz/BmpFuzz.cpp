/*
 * Loads fuzzed bytes as a TBitmap, with an empty decode step.
 */
#include "FuzzPicture.h"
#include "framework/graphics/Bitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TBitmap>(data, size, [](TBitmap& picture) {  });
}
