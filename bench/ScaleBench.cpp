// How load, pagination and teardown grow with the document: the generated book of 500 and of
// 5,000 pages as RTF, and as DOCX and Word .doc converted from it by `soffice --headless
// --convert-to` (skipped without soffice). Each file is opened hidden, paginated to the end and
// its layout discarded in a child process of its own, so that every figure's peak resident size
// is that file's alone. Goals: growth from 500 to 5,000 pages at most 11x in every format, and
// at most 400 MB for the 5,000-page DOCX.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "GeneratedBook.h"
#include "PlainDocument.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "formats/docx/DocxReader.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"

namespace {

namespace fs = std::filesystem;

struct Figures {
    double load = 0, paginate = 0, discard = 0;
    long peakKb = 0;
    int pages = 0, paragraphs = 0;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens, paginates and discards file in this process.
bool MeasureHere(const fs::path& file, Figures& f) {
    auto start = std::chrono::steady_clock::now();
    auto document = files::OpenHiddenDocumentFromFile(Utf8ToWide(file.string()), files::DocFormat::Detect);
    if (!document)
        return false;
    f.load = Since(start);
    start = std::chrono::steady_clock::now();
    document->CompletePagination();
    f.paginate = Since(start);
    f.pages = document->pages.Count();
    f.paragraphs = document->ParagraphCount();
    start = std::chrono::steady_clock::now();
    document->DiscardLayout();
    f.discard = Since(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peakKb = usage.ru_maxrss;
    return true;
}

// The same in a child, so that the peak is this file's alone; its figures come back through a
// pipe.
bool Measure(const fs::path& file, Figures& out) {
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Figures f;
        const bool measured = MeasureHere(file, f);
        const ssize_t written = write(channel[1], &f, sizeof f);
        _exit(measured && written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(channel[1]);
    const bool read = child > 0 && ::read(channel[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The converted files are kept between runs: converting 5,000 pages takes the office suite a while.
fs::path Converted(const fs::path& rtf, const std::string& format) {
    fs::path target = rtf;
    target.replace_extension(format);
    if (!fs::exists(target) || fs::last_write_time(target) < fs::last_write_time(rtf)) {
        const fs::path profile = rtf.parent_path() / "office-profile";
        const std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                                    " --headless --convert-to " + format + " --outdir '" +
                                    rtf.parent_path().string() + "' '" + rtf.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(target))
            return {};
    }
    return target;
}

void BM_GrowthFrom500To5000Pages(benchmark::State& state) {
    bench::PlainDocument setup(1);  // the font manager and layout hooks
    formats::RegisterDocxReader();
    formats::RegisterWordReader();
    // QUILLORA_SCALE_FILE measures one file in this process, for a heap profiler to follow.
    if (const char* one = std::getenv("QUILLORA_SCALE_FILE")) {
        Figures f;
        for (auto _ : state)
            if (!MeasureHere(one, f))
                state.SkipWithError("the file did not open");
        std::printf("%s: %d pages; load %.2f s, paginate %.2f s, discard %.3f s; peak %ld MB\n", one, f.pages, f.load,
                    f.paginate, f.discard, f.peakKb / 1024);
        return;
    }
    const fs::path folder = fs::temp_directory_path() / "quillora-scale-bench";
    fs::create_directories(folder);
    const bool office = std::system("command -v soffice >/dev/null 2>&1") == 0;
    std::map<std::string, Figures> results;
    for (auto _ : state) {
        for (int pages : {500, 5000}) {
            const fs::path rtf = folder / ("book" + std::to_string(pages) + ".rtf");
            const std::string text = bench::MakeBookRtf(pages * 3830 / 500).rtf;
            std::error_code ignored;
            if (!fs::exists(rtf) || fs::file_size(rtf, ignored) != text.size())
                std::ofstream(rtf, std::ios::binary) << text;
            for (const std::string format : {"rtf", "docx", "doc"}) {
                const fs::path file = format == "rtf" ? rtf : office ? Converted(rtf, format) : fs::path();
                Figures f;
                if (file.empty() || !Measure(file, f)) {
                    std::printf("%-4s %5d pages: not measured\n", format.c_str(), pages);
                    continue;
                }
                results[format + std::to_string(pages)] = f;
                std::printf("%-4s %5d pages: read %d paragraphs, %d pages; load %.2f s, paginate %.2f s, "
                            "discard %.3f s; peak %ld MB\n",
                            format.c_str(), pages, f.paragraphs, f.pages, f.load, f.paginate, f.discard,
                            f.peakKb / 1024);
            }
        }
    }
    for (const std::string format : {"rtf", "docx", "doc"}) {
        const auto small = results.find(format + "500"), large = results.find(format + "5000");
        if (small == results.end() || large == results.end())
            continue;
        std::printf("%-4s growth 500 -> 5,000 pages: peak %.1fx, load + paginate %.1fx\n", format.c_str(),
                    static_cast<double>(large->second.peakKb) / static_cast<double>(small->second.peakKb),
                    (large->second.load + large->second.paginate) / (small->second.load + small->second.paginate));
        state.counters[format + "_peak_mb_5000"] = static_cast<double>(large->second.peakKb) / 1024.0;
    }
}
BENCHMARK(BM_GrowthFrom500To5000Pages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
