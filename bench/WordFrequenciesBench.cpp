// Word frequencies of the 500-page benchmark document for the Overused Words window: the full
// count (target under 2 s) and a count again without an edit (target under 1 ms); and the
// English overused-words data loaded from its cache file against building it from the
// program's resource (the cache is to load at least 5 times faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "FormattedRtf.h"
#include "framework/Utf8.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/analysis/WordFrequencies.h"

namespace {

namespace fs = std::filesystem;

// A cache folder of the run's own, so that the user's "infl9.tmp" is neither read nor replaced.
struct CacheFolder {
    fs::path dir = fs::temp_directory_path() / ("freq-bench-" + std::to_string(::getpid()));
    CacheFolder() {
        fs::create_directories(dir);
        proofing::SetOverusedWordsCacheFolder(Utf8ToWide(dir.string()));
    }
    ~CacheFolder() {
        proofing::FreeOverusedWordsData();
        proofing::SetOverusedWordsCacheFolder(u"");
        fs::remove_all(dir);
    }
    fs::path Cache() const { return dir / "infl9.tmp"; }
};

void BM_CountWordFrequencies(benchmark::State& state) {
    CacheFolder folder;
    proofing::GetOverusedWordsData(9);  // the language data is not what is measured
    model::TDoc& doc = bench::FormattedDocument();
    for (auto _ : state) {
        doc.frequencies.Free();
        benchmark::DoNotOptimize(proofing::CountWordFrequencies(doc));
    }
    state.counters["entries"] = static_cast<double>(doc.frequencies.entries.size());
}
BENCHMARK(BM_CountWordFrequencies)->Unit(benchmark::kMillisecond);

void BM_CountWordFrequenciesAgain(benchmark::State& state) {
    CacheFolder folder;
    model::TDoc& doc = bench::FormattedDocument();
    doc.frequencies.Free();
    proofing::CountWordFrequencies(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(proofing::CountWordFrequencies(doc));
}
BENCHMARK(BM_CountWordFrequenciesAgain)->Unit(benchmark::kMicrosecond);

// Arg 0: from the resource (no cache, which is then written); 1: from the cache file.
void BM_EnglishOverusedWordsData(benchmark::State& state) {
    CacheFolder folder;
    const bool cached = state.range(0) == 1;
    proofing::GetOverusedWordsData(9);  // writes the cache
    for (auto _ : state) {
        state.PauseTiming();
        proofing::FreeOverusedWordsData();
        if (!cached)
            fs::remove(folder.Cache());
        state.ResumeTiming();
        benchmark::DoNotOptimize(proofing::GetOverusedWordsData(9).InflectedIndex.items.size());
    }
}
BENCHMARK(BM_EnglishOverusedWordsData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both loads timed in one run, their ratio reported as "speedup" (the target is at least 5).
void BM_EnglishOverusedWordsCacheSpeedup(benchmark::State& state) {
    CacheFolder folder;
    using Clock = std::chrono::steady_clock;
    double fromResource = 0, fromCache = 0;
    for (auto _ : state) {
        proofing::FreeOverusedWordsData();
        fs::remove(folder.Cache());
        auto start = Clock::now();
        proofing::GetOverusedWordsData(9);
        fromResource += std::chrono::duration<double>(Clock::now() - start).count();
        proofing::FreeOverusedWordsData();
        start = Clock::now();
        proofing::GetOverusedWordsData(9);
        fromCache += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["speedup"] = fromCache > 0 ? fromResource / fromCache : 0;
}
BENCHMARK(BM_EnglishOverusedWordsCacheSpeedup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
