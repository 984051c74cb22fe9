// The body of the picture fuzz targets: loads arbitrary bytes as a picture of class T and
// decodes what was loaded. A refused file is fine; a crash, a sanitizer report or an allocation
// past the caps is a fault.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/Exceptions.h"
#include "framework/Streams.h"

template <typename T, typename Decode>
int FuzzPicture(const std::uint8_t* data, std::size_t size, Decode decode) {
    if (size > (1u << 24))
        return 0;
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int>(size));
    stream.MoveTo(0);
    T picture;
    try {
        picture.LoadFromStream(stream);
        decode(picture);
    } catch (const Exception&) {
    }
    return 0;
}
