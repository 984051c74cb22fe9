// Opens arbitrary bytes as an encrypted document with the password of the seed files: the
// whole-file check, the header and, when the check passes, the deciphered RTF. A refused file
// is fine; a crash, a hang or a sanitizer report is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzOffline.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

// Gives the seeds' password once per open and answers every question No.
class FuzzFlow : public files::FileFlow {
public:
    bool AskOpenPassword(std::string& password) override {
        if (asked++)
            return false;
        password = "fixture password";
        return true;
    }
    int asked = 0;
};

std::string ScratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/quillora-codfuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    KeepLinkedPicturesOffline();
    const std::string path = ScratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    FuzzFlow flow;
    files::SetFileFlow(&flow);
    {
        model::TDoc document(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(path);
        options.format = model::DocFormat::Encrypted;
        files::OpenDocument(document, options);
        files::CloseFileHandle(document);
    }
    files::SetFileFlow(nullptr);
    return 0;
}
