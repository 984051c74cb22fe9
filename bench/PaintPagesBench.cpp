// Painting every page of a long plain document, one window-full at a time: the cost of a page
// must not grow with the document's length (compare the per-page time of 50 and 500 pages).
#include <benchmark/benchmark.h>

#include <vector>

#include "PlainDocument.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/ViewArrange.h"

namespace {

void BM_PaintEveryPage(benchmark::State& state) {
    bench::PlainDocument plain(static_cast<int>(state.range(0)));  // 7.66 paragraphs a page
    TServiceBitmap bitmap;
    ServiceBitmap = &bitmap;
    bitmap.AllocateBits();
    layout::InstallViewHooks();
    model::TDoc& doc = plain.document;
    doc.arrangement.paintViewSize = SIZE{850, 1100};
    doc.CompletePagination();
    doc.ArrangePages();
    const int pages = doc.pages.Count();
    std::vector<int> tops;  // on the canvas, arranged at the top
    for (int i = 0; i < pages; ++i)
        tops.push_back(doc.pages.GetAs<layout::TPage>(i)->ScreenBounds.top);
    for (auto _ : state) {
        for (int top : tops) {
            doc.scroll.y = top;
            doc.PaintView(nullptr, nullptr);
        }
    }
    state.counters["pages"] = pages;
    state.counters["per page"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ServiceBitmap = nullptr;
}
BENCHMARK(BM_PaintEveryPage)->Arg(383)->Arg(3830)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
