// Reads arbitrary bytes as a DOCX document into a hidden document and runs the fix-ups after
// loading. The first byte chooses the input's use: odd, the bytes after it are the package
// itself; even, they are the main document part of a package made around them (so that the
// mutations reach the reader rather than the archive's checks). A false result is fine; a
// crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzOffline.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/UnpackedZip.h"
#include "files/Zip.h"
#include "formats/docx/DocxReader.h"
#include "FuzzScratch.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"

namespace {

const char kContentTypes[] =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 22))
        return 0;
    KeepLinkedPicturesOffline();
    const std::filesystem::path package = FuzzScratchFolder() / "input.docx";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::ofstream(package, std::ios::binary | std::ios::trunc).write(body.data(), static_cast<std::streamsize>(body.size()));
    } else {
        TZipFile zip;
        zip.StoreNext = true;
        if (!zip.Open(Utf8ToWide(package.string())) || !zip.AddMemory(kContentTypes, u"[Content_Types].xml"))
            return 0;
        zip.StoreNext = true;
        if (!zip.AddMemory(body, u"word/document.xml") || !zip.Close())
            return 0;
    }
    const std::filesystem::path extraction = FuzzScratchFolder() / "x";
    std::filesystem::remove_all(extraction);
    std::filesystem::create_directories(extraction);
    HANDLE file = CreateFileW(Utf8ToWide(package.string()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    {
        model::TDoc document(true);
        files::OpenContext open(document, "", 0);
        open.temporaryFolder = Utf8ToWide(extraction.string() + "/");
        open.zip = std::make_unique<TUnpackedZip>(file, open.temporaryFolder);
        formats::ReadDocx(open);
        open.closeUnterminatedRows = true;
        files::RunPostLoadFixUps(open);
        open.zip.reset();
    }
    CloseHandle(file);
    return 0;
}
