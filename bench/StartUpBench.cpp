// The program's start: from the first start-up step to the first idle pass of the main window,
// on the headless back end, in a home of its own whose settings a first, untimed start wrote
// (that start does not offer the first-run personalisation, whose box would wait for an answer).
// Targets: under 0.5 s with an empty document; under 1 s with a 500-page document named on the
// command line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CloseProgram.h"
#include "FormattedRtf.h"
#include "app/StartUpTable.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/StartUp.h"

void InstallProgramResources();

namespace {

// A private home for the runs, made once in the benchmarks' folder of the temporary folder
// (TMPDIR), which is removed at exit.
std::filesystem::path BenchHome() {
    static const std::filesystem::path home = [] {
        const std::filesystem::path root = BenchFolder() / "startbench";
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "run");
        std::filesystem::create_directories(root / "prog");
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        return root;
    }();
    return home;
}

// One start of the program on the files to the first idle pass and its close; the seconds to
// that pass, or a negative number when the documents were not open by then.
double StartToIdle(const std::vector<std::u16string>& files) {
    const std::filesystem::path root = BenchHome();
    SetProgramLocation(Utf8ToWide((root / "prog").string() + "/"), false);
    SetUserFilesFolder(u"");
    ResetTempNameCounter();
    OfferFirstRunPersonalisation = false;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = -1;
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        // Idle: the queue handled, then the main window's idle pass.
        App->DrainMessages();
        if (App->IdleHandler)
            App->IdleHandler();
        const bool opened = DocDispatcherExists() && DocDispatcher().Documents().size() == std::max<std::size_t>(1, files.size());
        if (opened)
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (model::TDoc* document : DocDispatcher().Documents())
            document->SetModified(false);
        CloseProgramNow();
    };
    RunProgram(files, routines);
    return elapsed;
}

void Prepare() {
    static const bool done = [] {
        InstallProgramResources();
        // The first start in the fresh home writes the settings that the timed ones find.
        StartToIdle({});
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void TimeStarts(benchmark::State& state, const std::vector<std::u16string>& files) {
    for (auto _ : state) {
        const double elapsed = StartToIdle(files);
        if (elapsed < 0) {
            state.SkipWithError("the documents were not open at the first idle pass");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

void BM_StartToIdleWithAnEmptyDocument(benchmark::State& state) {
    Prepare();
    TimeStarts(state, {});
}
BENCHMARK(BM_StartToIdleWithAnEmptyDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToIdleWith500Pages(benchmark::State& state) {
    Prepare();
    const std::filesystem::path file = BenchHome() / "500-pages.rtf";
    if (!std::filesystem::exists(file))
        std::ofstream(file, std::ios::binary) << bench::MakeFormattedRtf(500);
    TimeStarts(state, {Utf8ToWide(file.string())});
}
BENCHMARK(BM_StartToIdleWith500Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
