// Message throughput of the window system: posted-and-dispatched messages and same-thread
// sends. Targets: 1,000,000 posts in under a second; a send under 100 ns.

#include <benchmark/benchmark.h>

#include "platform/User.h"

namespace {

// Times two ways of delivering a message to one small window, created on first use and shared by
// both benchmarks: through the queue and by a direct send. The window procedure answers WM_USER
// with wParam + 1 and passes the rest on, so the measured time is nearly all delivery.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER)
        return static_cast<LRESULT>(wParam) + 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND BenchWindow() {
    static HWND hwnd = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = u"BenchWindow";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"BenchWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }();
    return hwnd;
}

void BM_PostAndDispatchMillion(benchmark::State& state) {
    HWND hwnd = BenchWindow();
    for (auto _ : state) {
        MSG msg;
        for (int batch = 0; batch < 1000; ++batch) {
            // Each batch of 1,000 is drained before the next is posted, which keeps the queue
            // short; 1,000 batches make the million messages of one iteration.
            for (int i = 0; i < 1000; ++i)
                PostMessageW(hwnd, WM_USER, static_cast<WPARAM>(i), 0);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                benchmark::DoNotOptimize(DispatchMessageW(&msg));
        }
    }
}
BENCHMARK(BM_PostAndDispatchMillion)->Unit(benchmark::kMillisecond);

void BM_SendSameThread(benchmark::State& state) {
    HWND hwnd = BenchWindow();
    WPARAM i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageW(hwnd, WM_USER, i++, 0));
}
BENCHMARK(BM_SendSameThread);

}  // namespace
