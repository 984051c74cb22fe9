// Takes arbitrary bytes as the plain content of an encrypted document: they are enciphered
// under the seeds' password as the program's writer does it (header with fresh content keys,
// the content through both cipher passes, the checksum trailer) and the file is opened. Every
// input passes the whole-file check, so the mutations reach the reader behind it, which a
// mutated ".cod" almost never does. A refused file is fine; a crash, a hang or a sanitizer
// report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzEncrypted.h"
#include "FuzzOffline.h"
#include "FuzzScratch.h"
#include "files/Encrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    KeepLinkedPicturesOffline();
    files::TEncryptionManager& manager = files::EncryptionManager();
    const auto header = manager.BuildHeader(kFuzzPassword, false);
    std::vector<std::uint8_t> content(data, data + size);
    manager.Encrypt(content.data(), content.size());
    // The trailer goes out through the cipher as the content does.
    files::Digest trailer = manager.TrailerDigest();
    manager.Encrypt(trailer.data(), trailer.size());
    const std::string path = (FuzzScratchFolder() / "input.cod").string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(header.data(), 1, header.size(), out);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fwrite(trailer.data(), 1, trailer.size(), out);
    std::fclose(out);
    OpenAsEncryptedDocument(path);
    return 0;
}
