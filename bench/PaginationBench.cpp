// Paginating a 500-page plain document (Liberation Serif 12 pt, Letter) from scratch, and
// repaginating after one character was typed on page 250 up to the page after it, as the
// editing post-actions ask.
#include <benchmark/benchmark.h>

#include <climits>
#include <string>

#include "PlainDocument.h"

namespace {

using bench::kEnd;
using bench::PlainDocument;

void BM_PaginateFromScratch(benchmark::State& state) {
    PlainDocument plain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plain.document.DiscardLayout();
        plain.document.CompletePagination();
        benchmark::DoNotOptimize(plain.document.pages.Count());
    }
    state.counters["pages"] = plain.document.pages.Count();
}
BENCHMARK(BM_PaginateFromScratch)->Arg(3830)->Unit(benchmark::kMillisecond);

void BM_RepaginateAfterTypingOnPage250(benchmark::State& state) {
    PlainDocument plain(3830);
    plain.document.CompletePagination();
    int paragraph = 0;
    while (paragraph < 3829 && plain.PageOfParagraph(paragraph) < 250)
        ++paragraph;
    int rebuilt = 0;
    for (auto _ : state) {
        model::TPar& par = *plain.document.Paragraph(paragraph);
        const std::string stream = plain.text + "x" + kEnd;
        par.SetStream(stream.data(), static_cast<int>(stream.size()));
        par.Reformat(false, 0);
        const int first = plain.PageOfParagraph(paragraph - 1);
        plain.document.Paginate(first, first + 2);
        rebuilt = plain.document.pages.Count() - first;
    }
    state.counters["pages rebuilt"] = rebuilt;
}
BENCHMARK(BM_RepaginateAfterTypingOnPage250)->Unit(benchmark::kMillisecond);

}  // namespace
