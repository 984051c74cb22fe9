/*
 * Loads fuzzed bytes as a GIF, then asks every frame for its bitmap.
 */
#include "FuzzPicture.h"
#include "framework/graphics/Gif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TGIFImage>(data, size, [](TGIFImage& picture) { for (int i = 0; i < picture.Count(); ++i) picture.Frame(i)->GetBitmap(); });
}
