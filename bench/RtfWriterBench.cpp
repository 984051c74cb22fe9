// Writing speed of the RTF writer on a document of about 500 pages of formatted text with
// tables, to memory and through the output buffer to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FormattedRtf.h"
#include "files/RtfReader.h"
#include "files/RtfWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

// Times two ways of writing one document, fetched before each timed loop so that making it is not
// counted: the first returns the whole RTF as a string, the second saves it to a temporary file.
model::TDoc& Document() { return bench::FormattedDocument(); }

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
        // The frame is new on each iteration, so the fonts and colours are collected again before
        // each write, within the timing.
        files::CollectUsedFontsAndColors(frame);
        files::SaveToFileReplacing(Utf8ToWide(path), frame, [](files::SaveFrame& f) { return files::WriteRtf(f); });
        bytes = frame.written;
    }
    // Removed after the loop, so every iteration saves to the same path and the removal is not
    // timed.
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteRtf500PagesToFile)->Unit(benchmark::kMillisecond);

}  // namespace
