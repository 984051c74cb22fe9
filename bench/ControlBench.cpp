// The list box under load. Targets: 50,000 LB_ADDSTRING in under 50 ms; repainting a page of
// that list in under 2 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/Controls.h"

namespace {

const std::vector<std::u16string>& ItemTexts() {
    static const auto* texts = [] {
        auto* out = new std::vector<std::u16string>;
        for (int i = 0; i < 50000; ++i) {
            std::string s = "Item number " + std::to_string(i);
            out->emplace_back(s.begin(), s.end());
        }
        return out;
    }();
    return *texts;
}

HWND BenchList() {
    static HWND list = [] {
        HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 500, nullptr, nullptr,
                                   nullptr, nullptr);
        return CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 300,
                               480, top, nullptr, nullptr, nullptr);
    }();
    return list;
}

void BM_ListBoxAddFiftyThousand(benchmark::State& state) {
    HWND list = BenchList();
    const auto& texts = ItemTexts();
    for (auto _ : state) {
        state.PauseTiming();
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        state.ResumeTiming();
        for (const auto& text : texts)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    state.counters["items"] = static_cast<double>(SendMessageW(list, LB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_ListBoxAddFiftyThousand)->Unit(benchmark::kMillisecond);

void BM_ListBoxRepaintPage(benchmark::State& state) {
    HWND list = BenchList();
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) != 50000) {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const auto& text : ItemTexts())
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(list, LB_SETTOPINDEX, 25000, 0);
    SendMessageW(list, LB_SETCURSEL, 25005, 0);
    for (auto _ : state) {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
}
BENCHMARK(BM_ListBoxRepaintPage)->Unit(benchmark::kMicrosecond);

}  // namespace
