// Painting one full Letter page of plain text (Liberation Serif 12 pt) at 100 % into the shared
// off-screen bitmap, overlays included, as a scroll or an edit asks for.
#include <benchmark/benchmark.h>

#include "PlainDocument.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/ViewArrange.h"

namespace {

void BM_PaintFullPage(benchmark::State& state) {
    bench::PlainDocument page(7);  // seven paragraphs of seven lines fill the first page
    TServiceBitmap bitmap;
    ServiceBitmap = &bitmap;
    bitmap.AllocateBits();
    layout::InstallViewHooks();
    page.document.arrangement.paintViewSize = SIZE{850, 1100};
    page.document.CompletePagination();
    page.document.SetSelection(0, 0, 0, 200, 2);
    for (auto _ : state)
        page.document.PaintView(nullptr, nullptr);
    state.counters["pages"] = page.document.pages.Count();
    ServiceBitmap = nullptr;
}
BENCHMARK(BM_PaintFullPage)->Unit(benchmark::kMillisecond);

}  // namespace
