// Writing speed of the RTF writer on a document of about 500 pages of formatted text with
// tables, to memory and through the output buffer to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/RtfReader.h"
#include "files/RtfWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

// About 3,000 characters make a page of 12-point text.
std::string MakeRtf(int pages) {
    std::string rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n";
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < 10; ++i) {
            rtf += "\\pard\\li360\\fi-360\\sb120\\sa120\\tqr\\tx8640 Paragraph " + std::to_string(page * 10 + i);
            rtf += " holds ordinary running text with {\\b bold}, {\\i italic} and {\\ul\\cf1 coloured} words, "
                   "caf\\'e9 cr\\'e8me, an em dash \\u8212? and a tab\\tab before the end of a longer line of "
                   "text that goes on for a while as real documents do, and then a little more of it.\\par\r\n";
        }
        rtf += "\\trowd\\cellx3000\\cellx6000\\intbl first cell\\cell second {\\b cell}\\cell\\row\\pard\r\n";
    }
    return rtf + "}";
}

model::TDoc& Document() {
    static model::TDoc* document = [] {
        auto* doc = new model::TDoc(true);
        const std::string rtf = MakeRtf(500);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        return doc;
    }();
    return *document;
}

void BM_WriteRtf500PagesToMemory(benchmark::State& state) {
    model::TDoc& doc = Document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string rtf = files::WriteRtfToString(doc);
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteRtf500PagesToMemory)->Unit(benchmark::kMillisecond);

void BM_WriteRtf500PagesToFile(benchmark::State& state) {
    model::TDoc& doc = Document();
    const std::string path = (std::filesystem::temp_directory_path() / "quillora-writer-bench.rtf").string();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        files::SaveFrame frame;
        frame.document = &doc;
        files::CollectUsedFontsAndColors(frame);
        files::SaveToFileReplacing(Utf8ToWide(path), frame, [](files::SaveFrame& f) { return files::WriteRtf(f); });
        bytes = frame.written;
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteRtf500PagesToFile)->Unit(benchmark::kMillisecond);

}  // namespace
