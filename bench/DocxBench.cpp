// Reading speed of the DOCX reader: a generated document of about 500 pages, and the largest
// DOCX of the shared corpus.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchFolder.h"
#include "files/OpenContext.h"
#include "files/UnpackedZip.h"
#include "files/Zip.h"
#include "formats/docx/DocxReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"

namespace {

// About 30 paragraphs a page with ordinary running text, formatted runs and a tab each.
std::string MakeDocumentXml(int pages) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (int i = 0; i < pages * 30; ++i) {
        xml += "<w:p><w:pPr><w:spacing w:before=\"120\" w:after=\"120\"/><w:ind w:left=\"360\" w:hanging=\"360\"/>"
               "</w:pPr><w:r><w:t xml:space=\"preserve\">Paragraph ";
        xml += std::to_string(i);
        xml += " holds ordinary running text with </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>"
               "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r><w:r><w:rPr><w:i/><w:color w:val=\"FF0000\"/></w:rPr>"
               "<w:t>coloured italic</w:t></w:r><w:r><w:t xml:space=\"preserve\"> words, caf\xC3\xA9 cr\xC3\xA8me, a dash "
               "\xE2\x80\x94 and a tab</w:t></w:r><w:r><w:tab/><w:t>before the end of a longer line.</w:t></w:r></w:p>";
    }
    return xml + "</w:body></w:document>";
}

std::string WritePackage(const std::string& documentXml) {
    const std::string path = (BenchFolder() / "generated.docx").string();
    TZipFile zip;
    zip.Open(Utf8ToWide(path));
    zip.AddMemory("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                  "wordprocessingml.document.main+xml\"/></Types>",
                  u"[Content_Types].xml");
    zip.AddMemory(documentXml, u"word/document.xml");
    zip.Close();
    return path;
}

void ReadPackage(const std::string& path) {
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    {
        model::TDoc document(true);
        files::OpenContext open(document, "", 0);
        std::filesystem::create_directories(BenchFolder() / "docx-x");
        open.temporaryFolder = Utf8ToWide((BenchFolder() / "docx-x").string() + "/");
        open.zip = std::make_unique<TUnpackedZip>(file, open.temporaryFolder);
        benchmark::DoNotOptimize(formats::ReadDocx(open));
        open.zip.reset();
    }
    CloseHandle(file);
}

void BM_ReadDocx500Pages(benchmark::State& state) {
    const std::string xml = MakeDocumentXml(500);
    const std::string path = WritePackage(xml);
    for (auto _ : state)
        ReadPackage(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_ReadDocx500Pages)->Unit(benchmark::kMillisecond);

void BM_ReadLargestCorpusDocx(benchmark::State& state) {
    // The corpus's place is fixed when the benchmarks are configured, so any working folder will do.
    const std::filesystem::path corpus = CorpusDir() / "docx";
    std::filesystem::path largest;
    std::uintmax_t size = 0;
    if (std::filesystem::exists(corpus))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus))
            if (entry.path().extension() == ".docx" && entry.file_size() > size) {
                size = entry.file_size();
                largest = entry.path();
            }
    if (largest.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state)
        ReadPackage(largest.string());
}
BENCHMARK(BM_ReadLargestCorpusDocx)->Unit(benchmark::kMillisecond);

}  // namespace
