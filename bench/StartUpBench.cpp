// The program's start: from the first start-up step to the first idle pass of the main window
// with an empty document, on the headless back end, in a fresh home. Target: under 0.5 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// A private home for the runs, made once.
std::filesystem::path BenchHome() {
    static const std::filesystem::path home = [] {
        char pattern[] = "/tmp/quillora-startbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::filesystem::path root = made ? made : "/tmp/quillora-startbench";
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

void BM_StartToIdleWithAnEmptyDocument(benchmark::State& state) {
    static const bool installed = (InstallProgramResources(), true);
    benchmark::DoNotOptimize(installed);
    const std::filesystem::path root = BenchHome();
    for (auto _ : state) {
        SetProgramLocation(Utf8ToWide((root / "prog").string() + "/"), false);
        SetUserFilesFolder(u"");
        ResetTempNameCounter();
        const auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        bool opened = false;
        TProgramRoutines routines;
        routines.startUp = &app::RunStartUpTable;
        routines.shutDown = &app::RunShutDownTable;
        routines.runLoop = [&] {
            // Idle: the queue handled, then the main window's idle pass.
            App->DrainMessages();
            if (App->IdleHandler)
                App->IdleHandler();
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            opened = DocDispatcherExists() && DocDispatcher().Documents().size() == 1;
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i) {
                App->DrainMessages();
                if (App->IdleHandler)
                    App->IdleHandler();
            }
        };
        RunProgram({}, routines);
        if (!opened)
            state.SkipWithError("no empty document at the first idle pass");
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_StartToIdleWithAnEmptyDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
