/*
 * Loads fuzzed bytes as a PNG, with an empty decode step.
 */
#include "FuzzPicture.h"
#include "framework/graphics/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TPNGImage>(data, size, [](TPNGImage& picture) {  });
}
