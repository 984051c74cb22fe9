// How load, pagination and teardown grow with the document: the generated book of 50, 500 and
// 5,000 pages as RTF, as Word .doc written from it by this program's own writer and as DOCX
// converted from it by soffice.
// Each file is opened hidden, paginated to the end and its layout discarded by a fresh process
// of this program (its one-file mode), so that every figure's peak resident size is that file's
// alone; beside it, the peak of `soffice --convert-to txt` on the same file (left out without
// soffice or with QUILLORA_SCALE_OFFICE=0). Goals: growth from 500 to 5,000 pages at most 11x in
// every format, at most 400 MB for the 5,000-page DOCX, and at most half the other program's
// peak at every size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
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
#include <vector>

#include "GeneratedBook.h"
#include "PlainDocument.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "formats/docx/DocxReader.h"
#include "formats/docx/DocxWriter.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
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

// The benchmark program itself run again in its one-file mode on file, or (office set) the
// other office program converting file to text, as a fresh process: its figures and its peak,
// the largest resident size among the process and the children it waited for.
struct Run {
    bool ok = false;
    std::string output;
    long peakKb = 0;
    double seconds = 0;
};

Run RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
    Run run;
    int channel[2];
    if (pipe(channel) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        for (const std::string& assignment : extraEnvironment)
            putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.seconds = Since(start);
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool Measure(const fs::path& file, Figures& out) {
    const Run run = RunProcess({"/proc/self/exe", "--benchmark_filter=BM_GrowthFrom500To5000Pages/"},
                               {"QUILLORA_SCALE_FILE=" + file.string()});
    const std::size_t at = run.output.find(": ", run.output.find(file.string()));
    if (!run.ok || at == std::string::npos ||
        std::sscanf(run.output.c_str() + at, ": %d pages, %d paragraphs; load %lf s, paginate %lf s, discard %lf s",
                    &out.pages, &out.paragraphs, &out.load, &out.paginate, &out.discard) != 5 ||
        out.pages == 0)
        return false;
    out.peakKb = run.peakKb;
    return true;
}

// The book as Word .doc written by this program's own writer from the RTF in a child process,
// or as DOCX converted by soffice (this program's own DOCX of the book packs its text at about
// 200:1, which the reader's archive limits refuse as a bomb); kept between runs while newer than
// the RTF.
fs::path Written(const fs::path& rtf, const std::string& format) {
    fs::path target = rtf;
    target.replace_extension(format);
    if (fs::exists(target) && fs::last_write_time(target) >= fs::last_write_time(rtf))
        return target;
    if (format == "docx") {
        const std::string command = "soffice -env:UserInstallation=file://" + (rtf.parent_path() / "office-profile").string() +
                                    " --headless --convert-to docx --outdir '" + rtf.parent_path().string() + "' '" +
                                    rtf.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 && fs::exists(target) ? target : fs::path();
    }
    const pid_t child = fork();
    if (child == 0) {
        auto document = files::OpenHiddenDocumentFromFile(Utf8ToWide(rtf.string()), files::DocFormat::Rtf);
        files::SaveOptions options;
        options.format = format == "doc" ? model::DocFormat::Doc : model::DocFormat::Docx;
        options.silent = true;
        options.name = Utf8ToWide(target.string());
        _exit(document && files::SaveDocument(*document, options, options.name) == files::SaveResult::Ok ? 0 : 1);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(target) ? target : fs::path();
}

// The other office program's peak converting file to text in a profile of its own (made by an
// untimed first conversion); 0 when it is not installed or fails.
long OfficePeakKb(const fs::path& file, const fs::path& folder) {
    const std::string profile = "-env:UserInstallation=file://" + (folder / "office-profile").string();
    const fs::path out = folder / "office-out";
    fs::create_directories(out);
    const Run run = RunProcess({"soffice", profile, "--headless", "--convert-to", "txt:Text", "--outdir", out.string(),
                                file.string()},
                               {});
    fs::path text = out / file.filename();
    text.replace_extension("txt");
    std::error_code ignored;
    const bool made = fs::exists(text) && fs::file_size(text, ignored) > 0;
    fs::remove(text, ignored);
    return run.ok && made ? run.peakKb : 0;
}

void BM_GrowthFrom500To5000Pages(benchmark::State& state) {
    bench::PlainDocument setup(1);  // the font manager and layout hooks
    formats::RegisterDocxReader();
    formats::RegisterWordReader();
    formats::RegisterDocxWriter();
    formats::RegisterWordWriter();
    // QUILLORA_SCALE_FILE measures one file in this process, for a heap profiler to follow.
    if (const char* one = std::getenv("QUILLORA_SCALE_FILE")) {
        Figures f;
        for (auto _ : state)
            if (!MeasureHere(one, f))
                state.SkipWithError("the file did not open");
        std::printf("%s: %d pages, %d paragraphs; load %.2f s, paginate %.2f s, discard %.3f s; peak %ld MB\n", one,
                    f.pages, f.paragraphs, f.load, f.paginate, f.discard, f.peakKb / 1024);
        return;
    }
    const fs::path folder = fs::temp_directory_path() / "quillora-scale-bench";
    fs::create_directories(folder);
    // QUILLORA_SCALE_OFFICE=0 leaves the other office program out.
    const char* officeSetting = std::getenv("QUILLORA_SCALE_OFFICE");
    const bool office = !(officeSetting && std::string(officeSetting) == "0") &&
                        std::system("command -v soffice >/dev/null 2>&1") == 0;
    bool officeReady = false;
    std::map<std::string, Figures> results;
    for (auto _ : state) {
        for (int pages : {50, 500, 5000}) {
            const fs::path rtf = folder / ("book" + std::to_string(pages) + ".rtf");
            {
                const std::string text = bench::MakeBookRtf(pages * 3830 / 500).rtf;
                std::error_code ignored;
                if (!fs::exists(rtf) || fs::file_size(rtf, ignored) != text.size())
                    std::ofstream(rtf, std::ios::binary) << text;
            }
            for (const std::string format : {"rtf", "docx", "doc"}) {
                const fs::path file = format == "rtf" ? rtf : Written(rtf, format);
                Figures f;
                if (file.empty() || !Measure(file, f)) {
                    std::printf("%-4s %5d pages: not measured\n", format.c_str(), pages);
                    continue;
                }
                results[format + std::to_string(pages)] = f;
                std::printf("%-4s %5d pages: read %d paragraphs, %d pages; load %.2f s, paginate %.2f s, "
                            "discard %.3f s; peak %ld MB",
                            format.c_str(), pages, f.paragraphs, f.pages, f.load, f.paginate, f.discard,
                            f.peakKb / 1024);
                if (office && !officeReady) {
                    OfficePeakKb(file, folder);  // makes the profile
                    officeReady = true;
                }
                if (const long theirs = office ? OfficePeakKb(file, folder) : 0) {
                    std::printf("; soffice --convert-to txt %ld MB, ratio %.2f", theirs / 1024,
                                static_cast<double>(f.peakKb) / static_cast<double>(theirs));
                    state.counters[format + "_ratio_" + std::to_string(pages)] =
                        static_cast<double>(f.peakKb) / static_cast<double>(theirs);
                }
                std::printf("\n");
                std::fflush(stdout);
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
