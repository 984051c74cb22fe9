// Counting the statistics of a 500-page plain document once it is paginated: the full count
// (words, sentences, lines and pages collected), the same over text with a sentence end every
// eight words, and the quick count of the status bar.
#include <benchmark/benchmark.h>

#include <string>

#include "PlainDocument.h"
#include "layout/CollapsedHeadings.h"

namespace {

using bench::PlainDocument;

void BM_DocumentStatistics(benchmark::State& state) {
    PlainDocument plain(3830);
    layout::InstallCollapsedHeadingHooks();
    if (state.range(0) == 2) {
        std::string text = plain.text;
        for (std::size_t at = text.find("down "); at != std::string::npos && at + 5 < text.size(); at = text.find("down ", at))
            text.replace(at, 5, "down. "), at += 6;
        text.resize(plain.text.size());
        const std::string stream = text + bench::kEnd;
        for (int i = 0; i < plain.document.ParagraphCount(); ++i)
            plain.document.Paragraph(i)->SetStream(stream.data(), static_cast<int>(stream.size()));
    }
    plain.document.CompletePagination();
    const bool quick = state.range(0) == 1;
    plain.document.SetSwitch(model::DocSwitch::QuickStatistics, quick);
    model::DocStatistics counts;
    for (auto _ : state) {
        plain.document.ComputeStatistics(false, counts);
        benchmark::DoNotOptimize(counts.words);
    }
    state.counters["pages"] = counts.pages;
    state.counters["words"] = counts.words;
    state.counters["sentences"] = counts.sentences;
}
BENCHMARK(BM_DocumentStatistics)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
