// Font realisation costs that layout depends on: a new size of a loaded face (metrics and the
// 256 byte widths), and a font asked for again (the cache).
#include <benchmark/benchmark.h>

#include "platform/GdiText.h"
#include "platform/fonts/RealizedFont.h"

namespace {

LOGFONTW SerifLog(LONG height) {
    LOGFONTW log;
    log.lfHeight = height;
    log.lfWeight = FW_NORMAL;
    const char16_t face[] = u"Liberation Serif";
    for (int i = 0; face[i]; ++i)
        log.lfFaceName[i] = face[i];
    return log;
}

// Every iteration realises a size never asked for before; the face itself stays loaded.
void BM_NewFontByteWidths(benchmark::State& state) {
    benchmark::DoNotOptimize(platform::fonts::Realize(SerifLog(-10)));
    LONG n = 0;
    for (auto _ : state) {
        LOGFONTW log = SerifLog(-(1 + n % 20000));
        log.lfOrientation = 1 + n / 20000;  // part of the identity, so the font is always new
        ++n;
        auto font = platform::fonts::Realize(log);
        benchmark::DoNotOptimize(font->byteWidths.data());
    }
}
BENCHMARK(BM_NewFontByteWidths);

void BM_CachedFont(benchmark::State& state) {
    LOGFONTW log = SerifLog(-256);
    benchmark::DoNotOptimize(platform::fonts::Realize(log));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::fonts::Realize(log));
}
BENCHMARK(BM_CachedFont);

// The way measuring code asks: the font selected into a DC, all 256 byte widths.
void BM_CachedFontWidthsThroughDc(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW log = SerifLog(-256);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    int widths[256];
    for (auto _ : state) {
        GetCharWidthA(dc, 0, 255, widths);
        benchmark::DoNotOptimize(widths);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
BENCHMARK(BM_CachedFontWidthsThroughDc);

}  // namespace
