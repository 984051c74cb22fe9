/*
 * Records one rectangle into an in-memory metafile through GDI and returns the metafile's bytes as
 * a string.
 */
#include "EmfFixture.h"

#include "platform/Gdi.h"
#include "platform/Metafile.h"

namespace model_testing {

std::string MakeTestEmf() {
    const RECT frame{0, 0, 5080, 2540};  // 0.01 mm
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 10, 10, 50, 30);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // Without a buffer the call just returns the size, which the string needs before the second
    // call fills it.
    std::string bytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(emf);
    return bytes;
}

}  // namespace model_testing
