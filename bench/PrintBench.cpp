// Printing a 500-page document to the PDF printer, against an office suite's own conversion of
// the same file: a generated plain RTF file (about 2 MB of prose in Liberation Serif 12 pt on
// Letter, a Heading 1 every 20 pages and a Heading 2 every 5) is loaded, paginated and printed
// without the dialog, once; then `soffice --headless --convert-to pdf` converts it (after an
// untimed first run that makes its profile). Both times and their ratio are printed, and both
// PDFs are checked: qpdf, our page count, and every heading in order.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GeneratedBook.h"
#include "PlainDocument.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "layout/print/PrintDocument.h"
#include "layout/print/PrintServices.h"
#include "platform/print/PrinterCatalogue.h"

namespace {

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool Has(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// qpdf's verdict, the page count and whether every heading appears in order.
void CheckPdf(const char* who, const std::string& pdf, const std::vector<std::string>& headings) {
    if (Has("qpdf"))
        std::printf("%s: qpdf --check %s\n", who,
                    std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()) == 0 ? "passes" : "FAILS");
    if (!Has("pdfinfo") || !Has("pdftotext")) return;
    std::string info = Run("pdfinfo '" + pdf + "'");
    std::size_t at = info.find("Pages:");
    std::printf("%s: %d pages\n", who, at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6));
    std::string text = Run("pdftotext '" + pdf + "' -");
    std::size_t from = 0;
    int inOrder = 0;
    for (const std::string& heading : headings) {
        std::size_t found = text.find(heading + "\n", from);
        if (found == std::string::npos) break;
        from = found + heading.size();
        ++inOrder;
    }
    std::printf("%s: %d of %zu headings in order\n", who, inOrder, headings.size());
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor seconds (user and system) of this process or of its waited-for children: on a
// machine shared with other work the clock also counts time spent waiting for a core.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PrintToPdfAgainstOfficeSuite(benchmark::State& state) {
    bench::PlainDocument setup(1);  // the font manager and layout hooks
    const bench::GeneratedBook generated = bench::MakeBookRtf(3830);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillora-print-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path rtfFile = folder / "bench.rtf";
    std::ofstream(rtfFile, std::ios::binary) << generated.rtf;
    const std::string ours = (folder / "ours.pdf").string();

    double ourSeconds = 0, loadSeconds = 0, paginateSeconds = 0, ourCpu = 0;
    int pages = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        model::TDoc document(true);
        {
            files::OpenContext open(document, generated.rtf.data(), generated.rtf.size());
            files::ReadRtf(open);
            files::RunPostLoadFixUps(open);
        }
        auto loaded = std::chrono::steady_clock::now();
        loadSeconds = Seconds(loaded - start);
        document.CompletePagination();
        paginateSeconds = Seconds(std::chrono::steady_clock::now() - loaded);
        pages = document.pages.Count();
        struct Headless : layout::PrintServices {
            layout::CommandLinePrint line;
            layout::CommandLinePrint CommandLine() override { return line; }
        } commandLine;
        commandLine.line.active = true;
        commandLine.line.printTo = true;
        commandLine.line.printer = platform::print::kPdfPrinterName;
        commandLine.line.output = std::u16string(ours.begin(), ours.end());
        layout::PrintDocument(document, commandLine);
        ourSeconds = Seconds(std::chrono::steady_clock::now() - start);
        ourCpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
        document.DiscardLayout();
    }
    std::printf("Quillora: %.2f s for %d pages (load %.2f s, pagination %.2f s, print %.2f s; processor %.2f s)\n",
                ourSeconds, pages, loadSeconds, paginateSeconds, ourSeconds - loadSeconds - paginateSeconds, ourCpu);
    CheckPdf("Quillora", ours, generated.headings);
    state.counters["pages"] = pages;

    if (!Has("soffice")) {
        std::printf("soffice is not installed: only our time is given\n");
        return;
    }
    const std::string convert = "soffice --headless --convert-to pdf --outdir '" + folder.string() + "' '" +
                                rtfFile.string() + "' >/dev/null 2>&1";
    std::system(convert.c_str());  // makes the profile, untimed
    auto start = std::chrono::steady_clock::now();
    const double childCpuStart = CpuSeconds(RUSAGE_CHILDREN);
    std::system(convert.c_str());
    const double theirs = Seconds(std::chrono::steady_clock::now() - start);
    const double theirCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuStart;
    std::printf("soffice: %.2f s; ratio %.1fx (processor %.2f s; ratio %.1fx)\n", theirs,
                ourSeconds > 0 ? theirs / ourSeconds : 0.0, theirCpu, ourCpu > 0 ? theirCpu / ourCpu : 0.0);
    CheckPdf("soffice", (folder / "bench.pdf").string(), generated.headings);
}
BENCHMARK(BM_PrintToPdfAgainstOfficeSuite)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
