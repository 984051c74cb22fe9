// Opening a 500-page document until the whole process is quiet: the program runs in a child
// process of its own (headless back end, its real message loop and timers, the built
// spellcheckers installed as a first start installs them, a home whose settings an untimed first
// start wrote) with the document named on its command line, while this process reads the
// child's processor time every 20 ms. Figures, from launch: the seconds until the child stays
// under 10 % of a core for 2 s, its processor seconds by then, and, over the whole watch
// (QUILLORA_QUIET_WATCH seconds, default 30), the end of its last busy span and its processor
// seconds in all (the language check that follows the spelling pass shows there). Goal: quiet
// in under 3 s.
//
// QUILLORA_QUIET_FILE=path opens that file instead of the generated one; QUILLORA_QUIET_TRACE=path
// writes the child's share of a core for every half second.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "CloseProgram.h"
#include "FormattedRtf.h"
#include "app/StartUpTable.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/TempFiles.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/StoredPaths.h"
#include "shell/startup/StartUp.h"

void InstallProgramResources();

namespace {

constexpr double kQuietShare = 0.10;    // of a core
constexpr double kQuietSeconds = 2.0;   // that long
constexpr auto kSampleEvery = std::chrono::milliseconds(20);

std::filesystem::path QuietHome() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path folder = BenchFolder() / "quiet";
        for (const char* sub : {"home", "run"})
            std::filesystem::create_directories(folder / sub);
        return folder;
    }();
    return root;
}

// The program's run in this (child) process: the build folder is its program folder, as for the
// program built there, so that the first start copies the built spellcheckers.
void RunProgramHere(const std::vector<std::u16string>& files, bool closeAtOnce) {
    const std::filesystem::path root = QuietHome();
    setenv("HOME", (root / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    InstallProgramResources();
    const std::filesystem::path build = std::filesystem::path(QUILLORA_SPELLCHECK_BUILD).parent_path();
    SetProgramLocation(Utf8ToWide(build.string() + "/"), false);
    SetUserFilesFolder(u"");
    ResetTempNameCounter();
    OfferFirstRunPersonalisation = false;
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    if (closeAtOnce) {
        routines.runLoop = [] {
            App->DrainMessages();
            CloseProgramNow();
        };
    }
    RunProgram(files, routines);
}

pid_t StartChild(const std::vector<std::u16string>& files, bool closeAtOnce) {
    const pid_t child = fork();
    if (child == 0) {
        RunProgramHere(files, closeAtOnce);
        _exit(0);
    }
    return child;
}

double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= stat.size(); ++i) {
        if (i == stat.size() || stat[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += stat[i];
        }
    }
    if (fields.size() < 13)
        return -1;
    return static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double at;   // seconds since launch
    double cpu;  // the child's processor seconds
};

struct QuietFigures {
    double quietAt = -1;   // start of the first quiet span of kQuietSeconds
    double cpuAtQuiet = 0;
    double lastBusy = 0;   // start of the last quiet span that lasts to the end of the watch
    double cpuInAll = 0;
};

// A span [samples[i].at, samples[j].at] of kQuietSeconds or more is quiet when the child's
// processor time grew by less than kQuietShare of it.
QuietFigures Read(const std::vector<Sample>& samples) {
    QuietFigures figures;
    if (samples.empty())
        return figures;
    figures.cpuInAll = samples.back().cpu;
    std::size_t j = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        while (j < samples.size() && samples[j].at - samples[i].at < kQuietSeconds)
            ++j;
        if (j == samples.size())
            break;
        const double span = samples[j].at - samples[i].at;
        if (samples[j].cpu - samples[i].cpu < kQuietShare * span) {
            figures.quietAt = samples[i].at;
            figures.cpuAtQuiet = samples[i].cpu;
            break;
        }
    }
    // The last busy moment: the end of the last half second that used kQuietShare of a core or
    // more (a caret blink alone does not).
    std::size_t from = 0;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        const double span = samples[k].at - samples[from].at;
        if (span < 0.5)
            continue;
        if (samples[k].cpu - samples[from].cpu >= kQuietShare * span)
            figures.lastBusy = samples[k].at;
        from = k;
    }
    return figures;
}

std::filesystem::path QuietFile() {
    if (const char* named = std::getenv("QUILLORA_QUIET_FILE"); named && *named)
        return named;
    const std::filesystem::path file = QuietHome() / "500-pages.rtf";
    if (!std::filesystem::exists(file))
        std::ofstream(file, std::ios::binary) << bench::MakeFormattedRtf(500);
    return file;
}

void BM_OpenToQuiet(benchmark::State& state) {
    // The first start writes the settings and installs the spellcheckers; it is not timed.
    static const bool prepared = [] {
        const pid_t first = StartChild({}, true);
        int status = 0;
        waitpid(first, &status, 0);
        return WIFEXITED(status);
    }();
    if (!prepared) {
        state.SkipWithError("the first start did not end");
        return;
    }
    double watch = 30;
    if (const char* text = std::getenv("QUILLORA_QUIET_WATCH"); text && *text)
        watch = std::max(kQuietSeconds + 1, std::atof(text));
    const std::filesystem::path file = QuietFile();
    for (auto _ : state) {
        const auto launch = std::chrono::steady_clock::now();
        const pid_t child = StartChild({Utf8ToWide(file.string())}, false);
        std::vector<Sample> samples;
        for (;;) {
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - launch).count();
            const double cpu = ProcessorSeconds(child);
            if (cpu < 0 || at > watch)
                break;
            samples.push_back({at, cpu});
            std::this_thread::sleep_for(kSampleEvery);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const QuietFigures figures = Read(samples);
        // QUILLORA_QUIET_TRACE=path writes the child's processor use of every half second.
        if (const char* trace = std::getenv("QUILLORA_QUIET_TRACE"); trace && *trace) {
            std::ofstream out(trace);
            for (std::size_t from = 0, k = 1; k < samples.size(); ++k) {
                if (samples[k].at - samples[from].at < 0.5 && k + 1 < samples.size())
                    continue;
                out << samples[from].at << '\t' << (samples[k].cpu - samples[from].cpu) / (samples[k].at - samples[from].at)
                    << '\n';
                from = k;
            }
        }
        if (figures.quietAt < 0) {
            state.SkipWithError("never quiet in the watch");
            break;
        }
        state.SetIterationTime(figures.quietAt);
        state.counters["quiet_s"] = figures.quietAt;
        state.counters["cpu_at_quiet_s"] = figures.cpuAtQuiet;
        state.counters["last_busy_s"] = figures.lastBusy;
        state.counters["cpu_in_all_s"] = figures.cpuInAll;
    }
}
BENCHMARK(BM_OpenToQuiet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
