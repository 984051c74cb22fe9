// Opens arbitrary bytes as an encrypted document with the password of the seed files: the
// whole-file check, the header and, when the check passes, the deciphered RTF. A refused file
// is fine; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzEncrypted.h"
#include "FuzzOffline.h"
#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    KeepLinkedPicturesOffline();
    const std::string path = (FuzzScratchFolder() / "input.cod").string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    OpenAsEncryptedDocument(path);
    return 0;
}
