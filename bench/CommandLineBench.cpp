// The program started from the command line, headless, as scripts use it: a generated 500-page
// RTF opened and closed again ("big.rtf -sd"), and 100 pages printed to the PDF printer ("-pt").
// Each run is a fresh process in a private home; the wall time of the whole run is measured
// and the PDF is checked with qpdf and pdfinfo when they are installed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// About 7.7 paragraphs of 499 characters fill a Letter page in 12-point type.
std::string MakeRtf(int pages) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Liberation Serif;}}"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\r\n";
    const char* words[] = {"pages ", "follow ", "the ", "text ", "as ", "it ", "flows ", "down "};
    std::string text;
    for (int i = 0; text.size() < 499; ++i)
        text += words[i % 8];
    text.resize(499);
    const int paragraphs = pages * 77 / 10;
    for (int i = 0; i < paragraphs; ++i)
        rtf += "\\pard\\plain\\f0\\fs24 " + text + "\\par\r\n";
    return rtf + "}";
}

std::string ProgramPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return (fs::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path().parent_path() / "quillora").string();
}

struct World {
    fs::path folder = fs::temp_directory_path() / "quillora-command-line-bench";
    World() {
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
    }
    // The whole run of one command, in seconds; -1 when it failed.
    double Run(const std::string& arguments) const {
        const std::string command = "cd '" + folder.string() + "' && HOME='" + (folder / "home").string() +
                                    "' XDG_RUNTIME_DIR='" + (folder / "run").string() +
                                    "' XDG_CONFIG_HOME= XDG_DATA_HOME= QUILLORA_BACKEND=headless DISPLAY= '" +
                                    ProgramPath() + "' " + arguments + " >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return status == 0 ? seconds : -1;
    }
};

bool Has(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void BM_OpenAndShutDown500Pages(benchmark::State& state) {
    World world;
    std::ofstream(world.folder / "big.rtf", std::ios::binary) << MakeRtf(500);
    world.Run("-sd");  // an untimed first start makes the settings and templates
    double seconds = 0;
    for (auto _ : state)
        seconds = world.Run("big.rtf -sd");
    state.counters["wall_s"] = seconds;
    std::printf("big.rtf -sd: %.3f s (target under 1.5 s)\n", seconds);
}
BENCHMARK(BM_OpenAndShutDown500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintTo100PagesAsPdf(benchmark::State& state) {
    World world;
    std::ofstream(world.folder / "doc.rtf", std::ios::binary) << MakeRtf(100);
    world.Run("-sd");
    double seconds = 0;
    const std::string pdf = (world.folder / "out.pdf").string();
    for (auto _ : state)
        seconds = world.Run("-pt doc.rtf 'Print to PDF file' '' out.pdf");
    state.counters["wall_s"] = seconds;
    std::printf("-pt 100 pages: %.3f s (target under 5 s)\n", seconds);
    if (Has("qpdf"))
        std::printf("qpdf --check %s\n", std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()) == 0
                                             ? "passes"
                                             : "FAILS");
    if (Has("pdfinfo"))
        std::system(("pdfinfo '" + pdf + "' | grep Pages").c_str());
}
BENCHMARK(BM_PrintTo100PagesAsPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
