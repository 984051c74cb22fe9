// Reads arbitrary bytes as a Windows Write document, whole, through the reader and the open
// flow's fix-ups. A false result is fine; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "formats/WriReader.h"
#include "model/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    model::TDoc doc(true);
    files::OpenContext open(doc, data, size);
    open.format = model::DocFormat::Write;
    if (formats::ReadWri(open))
        files::RunPostLoadFixUps(open);
    return 0;
}
