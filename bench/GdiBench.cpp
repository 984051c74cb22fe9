// Full-HD blit and fill throughput: items are pixels, so items_per_second reads as pixels per
// second (3.6G/s = 3,600 megapixels per second).
#include <benchmark/benchmark.h>

#include "platform/Gdi.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;

    Surface() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        // A negative height makes the section top-down, so row 0 is the top line of the picture.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        // The bits pointer is not asked for, because only GDI calls touch the pixels.
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        // The DC gets its first bitmap back before it goes, so that the section is selected
        // nowhere when DeleteObject frees it.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

void Report(benchmark::State& state) {
    // One run is 1920 x 1080 = 2,073,600 pixels, so about 1,036 runs already pass the range of a
    // 32-bit int; the product is therefore taken in double.
    double pixels = double(kWidth) * kHeight * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(pixels));  // items per second = pixels per second
    state.SetLabel("1920x1080 px");
}

void BM_BitBltSrcCopyFullHd(benchmark::State& state) {
    Surface src, dst;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY));
    Report(state);
}
BENCHMARK(BM_BitBltSrcCopyFullHd)->Unit(benchmark::kMicrosecond);

void BM_FillRectFullHd(benchmark::State& state) {
    Surface dst;
    // The three channels differ, so the fill cannot be done by repeating a single byte.
    HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
    RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state)
        benchmark::DoNotOptimize(FillRect(dst.dc, &all, brush));
    DeleteObject(brush);
    Report(state);
}
BENCHMARK(BM_FillRectFullHd)->Unit(benchmark::kMicrosecond);

// The XOR has to read each destination pixel before writing it, where SRCCOPY only overwrites, so
// this case adds the cost of the second read.
void BM_BitBltSrcInvertFullHd(benchmark::State& state) {
    Surface src, dst;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCINVERT));
    Report(state);
}
BENCHMARK(BM_BitBltSrcInvertFullHd)->Unit(benchmark::kMicrosecond);

}  // namespace
