// Opening a Chinese document set in a Latin face: every character comes from a face the
// fallback finds for it. Each run reads and paginates the document in a child process of its
// own, so that the fallback starts with nothing known, as in a fresh start of the program.
// Goal: the fallback costs one sort of the installed faces per face asked for, not one per
// distinct character, so the first pages come about as fast as those of a Latin document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "ChildMeasure.h"
#include "PlainDocument.h"
#include "files/RtfReader.h"

namespace {

// Paragraphs of 50 CJK ideographs each, in Liberation Serif, using the given number of distinct
// characters (from U+4E00) about three times each.
std::string CjkRtf(int distinct) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\froman\\fcharset0 Liberation Serif;}}\\fs24 ";
    const int total = 3 * distinct;
    for (int i = 0; i < total;) {
        rtf += "\\pard ";
        for (int k = 0; k < 50 && i < total; ++k, ++i)
            rtf += "\\u" + std::to_string(0x4E00 + (i * 7919) % distinct) + "?";
        rtf += "\\par\n";
    }
    return rtf + "}";
}

double OpenAndPaginate(const std::string& rtf) {
    bench::PlainDocument setup(1);  // the font manager and the layout hooks
    model::TDoc document(true);
    files::OpenContext open(document, rtf.data(), rtf.size());
    if (!files::ReadRtf(open))
        return -1;
    document.CompletePagination();
    const double pages = document.pages.Count();
    document.DiscardLayout();
    return pages;
}

// Argument: the number of distinct characters.
void BM_OpenCjkDocumentWithFallbackFaces(benchmark::State& state) {
    const std::string rtf = CjkRtf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ChildFigures figures = MeasureInChild([&rtf] { return OpenAndPaginate(rtf); });
        state.SetIterationTime(std::max(figures.seconds, 0.0));
        state.counters["seconds"] = figures.seconds;
        state.counters["peak_MB"] = figures.peakMb;
        state.counters["pages"] = figures.value;
    }
}
BENCHMARK(BM_OpenCjkDocumentWithFallbackFaces)->Arg(500)->Arg(3000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
