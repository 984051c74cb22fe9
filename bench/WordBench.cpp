// Reading speed of the Word binary and Windows Write readers: the largest Word file of the
// shared corpus and its Write file, each read whole into a hidden document.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "files/OpenContext.h"
#include "formats/WriReader.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Storage.h"

namespace {

const std::string kCorpus = QUILLORA_CORPUS_DIR;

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
