// Reads arbitrary bytes as an ODT package (a ZIP holding content.xml and styles.xml) into a
// hidden document and runs the fix-ups after loading. A false result is fine; a crash, a hang
// or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/UnpackedZip.h"
#include "formats/odt/OdtReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "FuzzOffline.h"
#include "FuzzScratch.h"
#include "platform/Kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    KeepLinkedPicturesOffline();
    const std::filesystem::path package = FuzzScratchFolder() / "package.odt";
    const std::filesystem::path extracted = FuzzScratchFolder() / "parts";
    std::error_code ignored;
    std::filesystem::remove_all(extracted, ignored);
    std::filesystem::create_directories(extracted, ignored);
    if (FILE* out = std::fopen(package.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    HANDLE file = CreateFileA(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    {
        model::TDoc document(true);
        files::OpenContext open(document, data, size);
        open.format = model::DocFormat::Odt;
        open.zip = std::make_unique<TUnpackedZip>(file, Utf8ToWide(extracted.string() + "/"));
        if (formats::ReadOdt(open))
            files::RunPostLoadFixUps(open);
        open.zip.reset();
    }
    CloseHandle(file);
    return 0;
}
