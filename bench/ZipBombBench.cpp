// Packages that expand within the archive limits to far more XML than any real document: a
// DOCX whose document.xml unpacks to 250 MiB, and its ODT twin, each opened through the open
// flow as a user's open does. Goal: each is refused within 2 s and 300 MB peak memory. Beside
// them, a DOCX and an ODT with 40 MiB of real paragraphs each, which must open within the same
// memory. Each open runs in a child process, so that its peak memory is its own; the counters
// give seconds, peak MB, whether it opened and the package's ratio of unpacked to packed size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "BenchFolder.h"
#include "ChildMeasure.h"
#include "files/DocOpen.h"
#include "files/Zip.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

// Writes head, then body pieces until about `bytes` are written, then tail, to a file on disk:
// the XML never sits in memory whole.
std::string WriteXml(const std::string& name, const std::string& head, const std::function<std::string(int)>& piece,
                     std::uint64_t bytes, const std::string& tail) {
    const std::string path = (BenchFolder() / name).string();
    std::ofstream out(path, std::ios::binary);
    out << head;
    std::uint64_t written = head.size();
    std::string block;
    for (int i = 0; written < bytes; ++i) {
        block += piece(i);
        if (block.size() > (1u << 20)) {
            out << block;
            written += block.size();
            block.clear();
        }
    }
    out << block << tail;
    return path;
}

const char kContentTypes[] =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
    "wordprocessingml.document.main+xml\"/></Types>";

struct Package {
    std::string path;
    double ratio = 0;
};

Package Pack(const std::string& name, const std::string& xml, bool odt) {
    Package package;
    package.path = (BenchFolder() / name).string();
    TZipFile zip;
    zip.Open(Utf8ToWide(package.path));
    if (odt) {
        zip.StoreNext = true;
        zip.AddMemory("application/vnd.oasis.opendocument.text", u"mimetype");
        zip.AddFile(Utf8ToWide(xml), u"content.xml");
    } else {
        zip.AddMemory(kContentTypes, u"[Content_Types].xml");
        zip.AddFile(Utf8ToWide(xml), u"word/document.xml");
    }
    zip.Close();
    package.ratio = static_cast<double>(std::filesystem::file_size(xml)) /
                    static_cast<double>(std::filesystem::file_size(package.path));
    std::filesystem::remove(xml);
    return package;
}

// Text that packs at about the ratio of the hostile packages seen (under the archive's 200:1).
std::string BombPiece(int i) {
    return "<w:p><w:r><w:t>" + std::string(1200, 'x') + std::to_string(i * 2654435761u) + "</w:t></w:r></w:p>";
}
std::string OdtBombPiece(int i) {
    return "<text:p>" + std::string(1200, 'x') + std::to_string(i * 2654435761u) + "</text:p>";
}
std::string RealParagraph(int i) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">Paragraph " + std::to_string(i) +
           " holds ordinary running text with </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t "
           "xml:space=\"preserve\"> words and the rest of a longer line of text, as real documents have.</w:t></w:r></w:p>";
}

std::string RealOdtParagraph(int i) {
    return "<text:p>Paragraph " + std::to_string(i) +
           " holds ordinary running text with <text:span text:style-name=\"T1\">bold</text:span> words and the rest of "
           "a longer line of text, as real documents have.</text:p>";
}

const std::string kDocxHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const std::string kDocxTail = "</w:body></w:document>";
const std::string kOdtHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
const std::string kOdtTail = "</office:text></office:body></office:document-content>";

// Opens the package in a child process; its seconds, peak MB and whether it opened.
void OpenInChild(benchmark::State& state, const Package& package) {
    for (auto _ : state) {
        const ChildFigures figures = MeasureInChild([&package] {
            formats::RegisterDocxReader();
            formats::RegisterOdtReader();
            model::TDoc document(true);
            files::DocOpeningOptions options;
            options.fileName = Utf8ToWide(package.path);
            return files::OpenDocument(document, options) ? 1.0 : 0.0;
        });
        state.counters["seconds"] = figures.seconds;
        state.counters["peak_MB"] = figures.peakMb;
        state.counters["opened"] = figures.value;
        state.counters["ratio"] = package.ratio;
    }
}

void BM_OpenDocxBomb250MiB(benchmark::State& state) {
    static const Package package =
        Pack("bomb.docx", WriteXml("bomb.xml", kDocxHead, BombPiece, 250ull << 20, kDocxTail), false);
    OpenInChild(state, package);
}

void BM_OpenOdtBomb250MiB(benchmark::State& state) {
    static const Package package =
        Pack("bomb.odt", WriteXml("bomb-content.xml", kOdtHead, OdtBombPiece, 250ull << 20, kOdtTail), true);
    OpenInChild(state, package);
}

// The largest main part the limits admit: 63 MiB of text that packs at about 185:1, under the
// archive's 200:1 and its 64 MiB read into memory. Goal: opens within 300 MB.
std::string AdmittedPiece(int i) {
    return "<w:p><w:r><w:t>" + std::string(1700, 'x') + std::to_string(i * 2654435761u) + "</w:t></w:r></w:p>";
}
std::string AdmittedOdtPiece(int i) {
    return "<text:p>" + std::string(1700, 'x') + std::to_string(i * 2654435761u) + "</text:p>";
}

void BM_OpenDocxLargestAdmitted(benchmark::State& state) {
    static const Package package =
        Pack("admitted.docx", WriteXml("admitted.xml", kDocxHead, AdmittedPiece, 63ull << 20, kDocxTail), false);
    OpenInChild(state, package);
}

void BM_OpenOdtLargestAdmitted(benchmark::State& state) {
    static const Package package = Pack(
        "admitted.odt", WriteXml("admitted-content.xml", kOdtHead, AdmittedOdtPiece, 63ull << 20, kOdtTail), true);
    OpenInChild(state, package);
}

void BM_OpenDocx40MiBOfParagraphs(benchmark::State& state) {
    static const Package package =
        Pack("real.docx", WriteXml("real.xml", kDocxHead, RealParagraph, 40ull << 20, kDocxTail), false);
    OpenInChild(state, package);
}

void BM_OpenOdt40MiBOfParagraphs(benchmark::State& state) {
    static const Package package =
        Pack("real.odt", WriteXml("real-content.xml", kOdtHead, RealOdtParagraph, 40ull << 20, kOdtTail), true);
    OpenInChild(state, package);
}

}  // namespace

BENCHMARK(BM_OpenDocxBomb250MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOdtBomb250MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocxLargestAdmitted)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOdtLargestAdmitted)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocx40MiBOfParagraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOdt40MiBOfParagraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
