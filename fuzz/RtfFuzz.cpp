// Reads arbitrary bytes as an RTF document into a hidden document and runs the fix-ups after
// loading. A false result is fine; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzOffline.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "model/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    KeepLinkedPicturesOffline();
    model::TDoc document(true);
    files::OpenContext open(document, data, size);
    files::ReadRtf(open);
    open.closeUnterminatedRows = true;
    files::RunPostLoadFixUps(open);
    return 0;
}
