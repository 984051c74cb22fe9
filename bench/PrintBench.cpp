// Printing a 500-page document to the PDF printer, against an office suite's own conversion of
// the same file: a generated plain RTF file (about 2 MB of prose in Liberation Serif 12 pt on
// Letter, a Heading 1 every 20 pages and a Heading 2 every 5) is loaded, paginated and printed
// without the dialog, once; then `soffice --headless --convert-to pdf` converts it (after an
// untimed first run that makes its profile). Both times and their ratio are printed, and both
// PDFs are checked: qpdf, our page count, and every heading in order. The DOCX twin, made from
// the RTF by soffice, is printed and converted the same way. QUILLORA_PRINT_OURS_ONLY=1 skips
// soffice's conversion of the file (the DOCX twin is still made by it). QUILLORA_PRINT_PARAGRAPHS=38300
// prints a book ten times as long.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedBook.h"
#include "PlainDocument.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "formats/docx/DocxReader.h"
#include "framework/Utf8.h"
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

// Prints the generated book from file (format "rtf", or "docx" made from the RTF by soffice)
// to PDF, then has soffice convert the same file; both times, their ratio and both PDFs' checks
// are printed.
void PrintAgainstOfficeSuite(benchmark::State& state, const std::string& format) {
    bench::PlainDocument setup(1);  // the font manager and layout hooks
    formats::RegisterDocxReader();
    // QUILLORA_PRINT_PARAGRAPHS sets the book's length (3,830 paragraphs: about 500 pages).
    const char* length = std::getenv("QUILLORA_PRINT_PARAGRAPHS");
    const bench::GeneratedBook generated = bench::MakeBookRtf(length && std::atoi(length) > 0 ? std::atoi(length) : 3830);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillora-print-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path rtfFile = folder / "bench.rtf";
    std::ofstream(rtfFile, std::ios::binary) << generated.rtf;
    const bool office = Has("soffice");
    std::filesystem::path file = rtfFile;
    if (format != "rtf") {
        if (!office) {
            state.SkipWithError(("soffice is not installed: no " + format + " twin to print").c_str());
            return;
        }
        file.replace_extension(format);
        std::filesystem::remove(file);
        std::system(("soffice --headless --convert-to " + format + " --outdir '" + folder.string() + "' '" +
                     rtfFile.string() + "' >/dev/null 2>&1")
                        .c_str());
        if (!std::filesystem::exists(file)) {
            state.SkipWithError(("soffice made no " + format + " twin").c_str());
            return;
        }
    }
    const std::string ours = (folder / ("ours-" + format + ".pdf")).string();

    double ourSeconds = 0, loadSeconds = 0, paginateSeconds = 0, ourCpu = 0;
    int pages = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        std::unique_ptr<model::TDoc> document;
        if (format == "rtf") {
            document = std::make_unique<model::TDoc>(true);
            files::OpenContext open(*document, generated.rtf.data(), generated.rtf.size());
            files::ReadRtf(open);
            files::RunPostLoadFixUps(open);
        } else {
            document = files::OpenHiddenDocumentFromFile(Utf8ToWide(file.string()), files::DocFormat::Detect);
        }
        if (!document) {
            state.SkipWithError("the file did not open");
            return;
        }
        auto loaded = std::chrono::steady_clock::now();
        loadSeconds = Seconds(loaded - start);
        document->CompletePagination();
        paginateSeconds = Seconds(std::chrono::steady_clock::now() - loaded);
        pages = document->pages.Count();
        struct Headless : layout::PrintServices {
            layout::CommandLinePrint line;
            layout::CommandLinePrint CommandLine() override { return line; }
        } commandLine;
        commandLine.line.active = true;
        commandLine.line.printTo = true;
        commandLine.line.printer = platform::print::kPdfPrinterName;
        commandLine.line.output = std::u16string(ours.begin(), ours.end());
        layout::PrintDocument(*document, commandLine);
        ourSeconds = Seconds(std::chrono::steady_clock::now() - start);
        ourCpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
        document->DiscardLayout();
    }
    std::printf("Quillora (%s): %.2f s for %d pages (load %.2f s, pagination %.2f s, print %.2f s; processor %.2f s)\n",
                format.c_str(), ourSeconds, pages, loadSeconds, paginateSeconds,
                ourSeconds - loadSeconds - paginateSeconds, ourCpu);
    CheckPdf("Quillora", ours, generated.headings);
    state.counters["pages"] = pages;

    if (!office) {
        std::printf("soffice is not installed: only our time is given\n");
        return;
    }
    if (std::getenv("QUILLORA_PRINT_OURS_ONLY")) {
        std::printf("QUILLORA_PRINT_OURS_ONLY is set: only our time is given\n");
        return;
    }
    const std::string convert = "soffice --headless --convert-to pdf --outdir '" + folder.string() + "' '" +
                                file.string() + "' >/dev/null 2>&1";
    std::system(convert.c_str());  // makes the profile, untimed
    auto start = std::chrono::steady_clock::now();
    const double childCpuStart = CpuSeconds(RUSAGE_CHILDREN);
    std::system(convert.c_str());
    const double theirs = Seconds(std::chrono::steady_clock::now() - start);
    const double theirCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuStart;
    std::printf("soffice (%s): %.2f s; ratio %.1fx (processor %.2f s; ratio %.1fx)\n", format.c_str(), theirs,
                ourSeconds > 0 ? theirs / ourSeconds : 0.0, theirCpu, ourCpu > 0 ? theirCpu / ourCpu : 0.0);
    CheckPdf("soffice", (folder / "bench.pdf").string(), generated.headings);
}

void BM_PrintToPdfAgainstOfficeSuite(benchmark::State& state) { PrintAgainstOfficeSuite(state, "rtf"); }
BENCHMARK(BM_PrintToPdfAgainstOfficeSuite)->Iterations(1)->Unit(benchmark::kSecond);

// The DOCX twin: goal at least 5x soffice's time.
void BM_PrintDocxToPdfAgainstOfficeSuite(benchmark::State& state) { PrintAgainstOfficeSuite(state, "docx"); }
BENCHMARK(BM_PrintDocxToPdfAgainstOfficeSuite)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
