// A small enhanced metafile (a 2 x 1 cm frame holding one rectangle) for the readers' and
// writers' picture tests.
#pragma once

#include <string>

#include "platform/Gdi.h"
#include "platform/Metafile.h"

namespace picture_fixtures {

inline std::string EmfBytes() {
    const RECT frame{0, 0, 2000, 1000};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 0, 0, 50, 25);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::string bytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(emf);
    return bytes;
}

}  // namespace picture_fixtures
