// One interface refresh of command states: the enabled and checked state of every command of
// every category, on a 500-page plain document with ten paragraphs selected.
#include <benchmark/benchmark.h>

#include "PlainDocument.h"
#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"

namespace {

using bench::PlainDocument;

// Stands in for the executors so that every command's rules are evaluated; it never runs.
void NoExecutor(const commands::ExecutionFrame&) {}
const commands::CommandId kRangeStarts[] = {100,    3000,   6000,   9000,   12000,  15000,  90000,
                                            100000, 200000, 203000, 206000, 209000, 212000, 215000};

void BM_CommandStateRefresh(benchmark::State& state) {
    PlainDocument plain(3830);
    plain.document.CompletePagination();
    model::TDoc& doc = plain.document;
    doc.cursor.paragraph = 1010;
    doc.cursor.offset = 20;
    doc.SetSelection(1000, 10, 0, 20, 1010);
    docwindow::SetActiveDocument(&doc);
    for (commands::CommandId first : kRangeStarts)
        commands::SetRangeExecutor(first, &NoExecutor);
    commands::CreateCommandManager();
    commands::TCommandManager& manager = commands::CommandManager();
    int enabled = 0;
    for (auto _ : state) {
        manager.InvalidateStateCache();
        enabled = 0;
        for (int c = 0; c < commands::kCategoryCount; ++c)
            for (commands::CommandId id : commands::Category(c).ids) {
                enabled += manager.IsCommandEnabled(id);
                benchmark::DoNotOptimize(manager.GetCommandCheckState(id));
            }
    }
    state.counters["pages"] = doc.pages.Count();
    state.counters["enabled"] = enabled;
    commands::DestroyCommandManager();
    for (commands::CommandId first : kRangeStarts)
        commands::SetRangeExecutor(first, nullptr);
    docwindow::SetActiveDocument(nullptr);
}
BENCHMARK(BM_CommandStateRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
