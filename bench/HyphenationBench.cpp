// Hyphenation speed: the break points of English prose words once the English block of the
// built "Hyphenation.dat" is loaded (target under 5 µs a word), and paginating the 500-page plain
// document with automatic hyphenation on (target at most 1.5 × the time without, which
// BM_PaginateFromScratch measures).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlainDocument.h"
#include "ProseWords.h"
#include "framework/Utf8.h"
#include "proofing/hyphenation/Hyphenation.h"
#include "shell/settings/SettingsStorage.h"

namespace {

struct BuiltData {
    TSettingsStorage noSettings;
    std::unique_ptr<proofing::THyphManager> manager;
    BuiltData() {
        if (std::filesystem::exists(QUILLORA_HYPHENATION_BUILD))
            manager = std::make_unique<proofing::THyphManager>(Utf8ToWide(QUILLORA_HYPHENATION_BUILD), &noSettings);
    }
};

void BM_EnglishBreakPoints(benchmark::State& state) {
    BuiltData data;
    if (!data.manager) {
        state.SkipWithError("no hyphenation data built");
        return;
    }
    const std::vector<std::string> words = ProseWords(4096);
    std::vector<int> points;
    data.manager->GetBreakPoints(9, "warm", points);
    std::size_t i = 0;
    for (auto _ : state) {
        data.manager->GetBreakPoints(9, words[i++ & 4095], points);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_EnglishBreakPoints);

void BM_PaginateWithAutomaticHyphenation(benchmark::State& state) {
    BuiltData data;
    if (!data.manager) {
        state.SkipWithError("no hyphenation data built");
        return;
    }
    layout::HyphenationService* before = layout::GetHyphenationService();
    layout::SetHyphenationService(data.manager.get());
    bench::PlainDocument plain(3830);
    plain.document.autoHyphenation = 1;
    for (auto _ : state) {
        plain.document.DiscardLayout();
        plain.document.CompletePagination();
        benchmark::DoNotOptimize(plain.document.pages.Count());
    }
    state.counters["pages"] = plain.document.pages.Count();
    layout::SetHyphenationService(before);
}
BENCHMARK(BM_PaginateWithAutomaticHyphenation)->Unit(benchmark::kMillisecond);

}  // namespace
