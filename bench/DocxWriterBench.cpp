// Writing speed of the DOCX writer on a document of about 500 pages of formatted text with
// tables, measured against the size of the document part it writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FormattedRtf.h"
#include "files/RtfReader.h"
#include "files/UnpackedZip.h"
#include "files/WriterBuffer.h"
#include "formats/docx/DocxWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"

namespace {

// The uncompressed size of the package's document part.
std::int64_t DocumentPartSize(const std::string& path) {
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    std::int64_t size = 0;
    {
        TUnpackedZip zip(file, u"");
        const int index = zip.IndexOf(u"word/document.xml");
        if (index >= 0)
            size = zip.Entry(index).Size;
    }
    CloseHandle(file);
    return size;
}

void BM_WriteDocx500Pages(benchmark::State& state) {
    model::TDoc* document = &bench::FormattedDocument();
    const std::string path = (std::filesystem::temp_directory_path() / "quillora-writer-bench.docx").string();
    for (auto _ : state) {
        files::SaveFrame frame;
        frame.document = document;
        frame.targetPath = Utf8ToWide(path);
        benchmark::DoNotOptimize(formats::WriteDocxPackage(frame));
    }
    // Bytes processed: the document part, as the speed target counts it.
    state.SetBytesProcessed(state.iterations() * DocumentPartSize(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteDocx500Pages)->Unit(benchmark::kMillisecond);

}  // namespace
