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
#include "platform/Kernel.h"

namespace {

// A private folder for the package file and what the reader extracts, made once.
const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlr-odt-fuzz-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    KeepLinkedPicturesOffline();
    const std::filesystem::path package = WorkFolder() / "package.odt";
    const std::filesystem::path extracted = WorkFolder() / "parts";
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
