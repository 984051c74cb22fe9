#include "FuzzPicture.h"
#include "framework/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture<TPNGImage>(data, size, [](TPNGImage& picture) {  });
}
