// Reading speed of the ODT reader: a generated 500-page document of paragraphs with spans and
// automatic styles (measured in bytes of content.xml), and the largest ODT of the corpus, read
// from its package.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "files/OpenContext.h"
#include "files/UnpackedZip.h"
#include "formats/odt/OdtReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"

namespace {

// About 500 pages: 4,000 paragraphs of some 90 words, each with spans of three text styles.
std::string MakeContent() {
    // Six paragraph styles, P1 to P6, that differ only in their left margin, 1 mm to 6 mm, and
    // share the parent Standard.
    std::string automatic;
    for (int i = 1; i <= 6; ++i)
        automatic += "<style:style style:name=\"P" + std::to_string(i) +
                     "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\"><style:paragraph-properties "
                     "fo:margin-left=\"" + std::to_string(i) + "mm\" fo:text-align=\"justify\"/></style:style>";
    // T3 gives its size as a percentage, so its result depends on the size it inherits, unlike the
    // plain attributes of T1 and T2.
    automatic +=
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
        "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/></style:style>"
        "<style:style style:name=\"T3\" style:family=\"text\"><style:text-properties fo:color=\"#ff0000\" "
        "fo:font-size=\"120%\"/></style:style>";
    std::string body;
    for (int i = 0; i < 4000; ++i) {
        // The styles go round in turn: paragraph 0 gets P1, paragraph 5 gets P6 and paragraph 6
        // gets P1 again, so neighbours never share a style.
        body += "<text:p text:style-name=\"P" + std::to_string(i % 6 + 1) + "\">Paragraph " + std::to_string(i) +
                " holds ordinary running text with <text:span text:style-name=\"T1\">bold</text:span>, "
                "<text:span text:style-name=\"T2\">italic</text:span> and <text:span text:style-name=\"T3\">larger "
                "coloured</text:span> words, caf\xC3\xA9 cr\xC3\xA8me, an em dash \xE2\x80\x94 and a tab<text:tab/>before "
                "the end of a longer line of text that goes on for a while as real documents do, with a few more "
                "words<text:s text:c=\"2\"/>so that each paragraph fills several lines of an ordinary page of text "
                "set in a book face at twelve points.</text:p>\n";
    }
    // The automatic styles stand ahead of the body, so a reader going from front to back knows
    // each name before a paragraph uses it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:automatic-styles>" + automatic +
           "</office:automatic-styles><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

// The parts are handed over in memory, without a package, so the time holds no unzipping and no
// file access. Making and destroying the document happens inside the loop and does count.
void BM_ReadOdt500Pages(benchmark::State& state) {
    formats::OdtParts parts;
    parts.content = MakeContent();
    // The styles part holds just Standard, so that the parent named by P1 to P6 can be found.
    parts.styles = "<office:document-styles><office:styles><style:style style:name=\"Standard\" "
                   "style:family=\"paragraph\"/></office:styles></office:document-styles>";
    for (auto _ : state) {
        model::TDoc document(true);
        files::OpenContext open(document, "", 0);
        benchmark::DoNotOptimize(formats::ReadOdtParts(open, parts));
    }
    // Only content.xml is counted; the short styles part is read as well but left out of the rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(parts.content.size()));
}
BENCHMARK(BM_ReadOdt500Pages)->Unit(benchmark::kMillisecond);

// The package is mapped and its parts unpacked on every run, as an open does.
void BM_ReadCorpusImageOdt(benchmark::State& state) {
    // Without the corpus file the benchmark reports itself as skipped and returns before the loop,
    // so nothing is timed.
    const std::string path = (CorpusDir() / "odt/pandoc/image.odt").string();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("no corpus");
        return;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qlr-odt-bench";
    for (auto _ : state) {
        // The folder is emptied before every run, so that no parts unpacked by the run before are
        // there to be found. This clearing is part of the measured time.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        {
            model::TDoc document(true);
            files::OpenContext open(document, "", 0);
            // The package works on the handle opened above and unpacks into the folder, whose path
            // is passed with a closing slash.
            open.zip = std::make_unique<TUnpackedZip>(file, Utf8ToWide(folder.string() + "/"));
            benchmark::DoNotOptimize(formats::ReadOdt(open));
            // The package is let go before the file handle is closed below, and while the document
            // and the context still exist.
            open.zip.reset();
        }
        CloseHandle(file);
    }
    // Clears away what the last run unpacked, since the loop clears only at the start of a run.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadCorpusImageOdt)->Unit(benchmark::kMillisecond);

}  // namespace
