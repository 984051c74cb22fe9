// The fuzzing entry point for the metafile readers: the bytes are tried as an EMF and as a WMF,
// and whatever loads is played and converted to the other format. The mutation tests call it;
// built with clang's -fsanitize=fuzzer,address together with a clang build of q_platform, the
// same function serves libFuzzer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MetafileFixtures.h"
#include "platform/Metafile.h"

namespace metafile_test {

void FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    static Canvas canvas(48, 48);
    RECT place{0, 0, 47, 47};
    if (size > kMaxMetafileBytes)
        return;
    UINT n = static_cast<UINT>(size);
    if (HENHMETAFILE emf = SetEnhMetaFileBits(n, data)) {
        PlayEnhMetaFile(canvas.dc, emf, &place);
        std::vector<BYTE> wmf(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
        GetWinMetaFileBits(emf, static_cast<UINT>(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr);
        DeleteEnhMetaFile(emf);
    }
    const METAFILEPICT picture{MM_ANISOTROPIC, 2646, 2646, nullptr};
    if (HENHMETAFILE emf = SetWinMetaFileBits(n, data, nullptr, &picture)) {
        PlayEnhMetaFile(canvas.dc, emf, &place);
        DeleteEnhMetaFile(emf);
    }
}

}  // namespace metafile_test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    metafile_test::FuzzOneInput(data, size);
    return 0;
}
