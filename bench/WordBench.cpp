// Reading speed of the Word binary and Windows Write readers: the largest Word file of the
// shared corpus and its Write file, each read whole into a hidden document.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "BenchFolder.h"
#include "files/OpenContext.h"
#include "formats/WriReader.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Storage.h"

namespace {

// Times document readers and the Word writer on whole files, in two groups. The first reads corpus
// files found under this folder and skips with an error when they are absent. The second writes a
// generated document to a temporary path, and its read benchmark makes its own input that way, so
// it doesn't depend on the write benchmark having run. Word reads go through a storage object
// placed in the open context, while the Write reader gets the file's bytes from memory.
const std::string kCorpus = CorpusDir().string();

void BM_ReadLargestWordFile(benchmark::State& state) {
    const std::u16string path = Utf8ToWide(kCorpus + "/doc/wv/russian.doc");
    for (auto _ : state) {
        IStorage* storage = nullptr;
        if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK) {
            state.SkipWithError("no corpus");
            return;
        }
        model::TDoc doc(true);
        {
            // The context gets no bytes, since the Word reader's input is the storage set on the
            // next line. After a successful read the inner scope ends the context before the
            // storage is released.
            files::OpenContext open(doc, "", 0);
            open.wordStorage = storage;
            if (!formats::ReadWordDoc(open)) {
                state.SkipWithError("the file did not load");
                storage->Release();
                return;
            }
        }
        state.counters["paragraphs"] = doc.ParagraphCount();
        storage->Release();
    }
}
BENCHMARK(BM_ReadLargestWordFile)->Unit(benchmark::kMillisecond);

void BM_ReadWriteFile(benchmark::State& state) {
    std::ifstream in(kCorpus + "/wri/poi/MSWriteOld.wri", std::ios::binary);
    // The file is loaded once, outside the loop, so disk time is not counted. A missing file
    // yields an empty string, caught below. The extra parentheses around the first argument keep
    // this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        model::TDoc doc(true);
        files::OpenContext open(doc, bytes.data(), bytes.size());
        if (!formats::ReadWri(open)) {
            state.SkipWithError("the file did not load");
            return;
        }
        state.counters["paragraphs"] = doc.ParagraphCount();
    }
}
BENCHMARK(BM_ReadWriteFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Writing speed of the Word binary writer on the 500-page formatted document of the RTF writer's
// benchmark, and the speed of reading that file back.
#include <cstdio>
#include <filesystem>

#include "FormattedRtf.h"
#include "files/DocSave.h"
#include "files/WriterBuffer.h"
#include "formats/winword/WordWrite.h"

namespace {

std::string WordBenchPath() { return (std::filesystem::temp_directory_path() / "quillora-word-bench.doc").string(); }

// Returns the size of the written file, or -1 on failure, so callers can use it both as a check
// and as the byte count for throughput.
std::int64_t WriteFormattedWordFile() {
    files::SaveFrame frame;
    frame.document = &bench::FormattedDocument();
    frame.targetPath = Utf8ToWide(WordBenchPath());
    // The frame needs its document set before this call, and the call comes before the writer is
    // handed the same frame.
    files::CollectUsedFontsAndColors(frame);
    if (formats::WriteWordDoc(frame) != files::SaveResult::Ok)
        return -1;
    return static_cast<std::int64_t>(std::filesystem::file_size(WordBenchPath()));
}

void BM_WriteWord500Pages(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = WriteFormattedWordFile();
        if (bytes < 0) {
            state.SkipWithError("the file was not written");
            return;
        }
    }
    // Removal waits until the loop ends, so each later iteration writes over the file of the one
    // before.
    std::remove(WordBenchPath().c_str());
    // The size is that of the last write, which assumes every iteration produced the same length.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteWord500Pages)->Unit(benchmark::kMillisecond);

void BM_ReadWord500Pages(benchmark::State& state) {
    // Written once before the loop, so the reading speed leaves out the cost of writing.
    const std::int64_t bytes = WriteFormattedWordFile();
    if (bytes < 0) {
        state.SkipWithError("the file was not written");
        return;
    }
    const std::u16string path = Utf8ToWide(WordBenchPath());
    for (auto _ : state) {
        IStorage* storage = nullptr;
        if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK) {
            state.SkipWithError("the file did not open");
            return;
        }
        // A fresh document for every iteration keeps one read from adding to the content of the
        // last.
        model::TDoc doc(true);
        {
            files::OpenContext open(doc, "", 0);
            open.wordStorage = storage;
            if (!formats::ReadWordDoc(open))
                state.SkipWithError("the file did not load");
        }
        storage->Release();
    }
    std::remove(WordBenchPath().c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadWord500Pages)->Unit(benchmark::kMillisecond);

}  // namespace
