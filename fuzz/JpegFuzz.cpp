/*
 * Loads fuzzed bytes as a JPEG, then asks for its bitmap.
 */
#include "FuzzPicture.h"
#include "framework/graphics/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TJPEGImage>(data, size, [](TJPEGImage& picture) { picture.GetBitmap(); });
}
