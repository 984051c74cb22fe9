// Writing speed of the HTML writer on the document of about 500 pages of formatted text with
// tables that the RTF writer's benchmark writes, through the output buffer to a page file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FormattedRtf.h"
#include "PlainDocument.h"
#include "files/WriterBuffer.h"
#include "formats/html/HtmlWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

// The formatted document of its own, read with the fonts its pagination needs.
model::TDoc& LaidOutDocument() {
    static HDC dc = CreateCompatibleDC(nullptr);
    static model::TFontManager manager(bench::PlainDocument::Setup(dc));
    static model::TDoc* document = [] {
        model::FontManager = &manager;
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
        auto* doc = new model::TDoc(true);
        const std::string rtf = bench::MakeFormattedRtf(500);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        return doc;
    }();
    model::FontManager = &manager;
    return *document;
}

void BM_WriteHtml500PagesToFile(benchmark::State& state) {
    model::TDoc& doc = LaidOutDocument();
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
    model::FontManager = nullptr;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteHtml500PagesToFile)->Unit(benchmark::kMillisecond);

}  // namespace
