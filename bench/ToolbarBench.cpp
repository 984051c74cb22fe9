// Loading the toolbar pictures at large buttons: the stored strip is read, decoded and every
// picture resampled to 28 pixels. It runs at start-up and after every change the Customize
// Toolbars dialog applies; the target is under 25 ms.
#include <benchmark/benchmark.h>

#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "framework/graphics/Bitmaps.h"

void InstallProgramResources();

namespace {

void BM_LoadToolbarImagesLarge(benchmark::State& state) {
    static const bool installed = (InstallProgramResources(), true);
    (void)installed;
    commands::InitCommandBarUnit();
    for (auto _ : state) {
        commands::LoadToolbarImages(true, 2);
        benchmark::DoNotOptimize(commands::ToolbarImageStrip()->GetWidth());
    }
    state.counters["pictures"] = static_cast<double>(commands::ImageCommandIds().size());
    state.counters["icon"] = commands::IconSize;
}
BENCHMARK(BM_LoadToolbarImagesLarge)->Unit(benchmark::kMillisecond);

}  // namespace
