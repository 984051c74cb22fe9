// Reads arbitrary bytes as clipboard HTML into a hidden document and runs the fix-ups after
// loading: once as they come (the framing is theirs) and once behind a header that points at
// them. A false result is fine; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/PostLoad.h"
#include "formats/html/HtmlClipboard.h"
#include "model/Document.h"
#include "FuzzOffline.h"

namespace {

void Read(const std::string& bytes) {
    model::TDoc document(true);
    files::OpenContext open(document, bytes.data(), bytes.size());
    formats::ReadHtmlClipboard(open);
    open.closeUnterminatedRows = true;
    files::RunPostLoadFixUps(open);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    // Web pictures are off by default; linked ones are kept from the network as well.
    KeepLinkedPicturesOffline();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Read(bytes);
    Read("StartHTML:14\r\n" + bytes);
    return 0;
}
