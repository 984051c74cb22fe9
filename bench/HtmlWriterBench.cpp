// Writing speed of the HTML writer on the document of about 500 pages of formatted text with
// tables that the RTF writer's benchmark writes, through the output buffer to a page file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FormattedRtf.h"
#include "files/WriterBuffer.h"
#include "formats/html/HtmlWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

void BM_WriteHtml500PagesToFile(benchmark::State& state) {
    model::TDoc& doc = bench::FormattedDocument();
    const std::string path = (std::filesystem::temp_directory_path() / "quillora-html-bench.htm").string();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        files::SaveFrame frame;
        frame.document = &doc;
        frame.options.flags = files::SaveFlag::Html | files::SaveFlag::Copy;
        frame.targetPath = Utf8ToWide(path);
        const int result = files::SaveToFileReplacing(Utf8ToWide(path), frame, [](files::SaveFrame& f) {
            return formats::WriteHtmlDocument(f);
        });
        if (result != 0)
            state.SkipWithError("the page was not written");
        bytes = frame.written;
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteHtml500PagesToFile)->Unit(benchmark::kMillisecond);

}  // namespace
