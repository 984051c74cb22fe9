// Small pictures made at run time for the reader tests.
#pragma once

#include <string>

#include "framework/Png.h"
#include "framework/Streams.h"

namespace picture_fixtures {

// The bytes of a black 24-bit PNG of the size.
inline std::string PngBytes(int width, int height) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

}  // namespace picture_fixtures
