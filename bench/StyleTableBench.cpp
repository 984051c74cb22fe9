// Style tables as hostile files make them: 1,000, 8,000 and 64,000 paragraph styles, either each
// based on the one before (one long chain) or all based on Normal, as RTF, Word .doc, DOCX and
// ODT. Each file is opened through the open flow in a child process of its own, so that its peak
// resident size is its own. Goal: every table opens in under a second, 64,000 styles included.
// The .doc files are written by the program's own Word writer from the RTF ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchFolder.h"
#include "ChildMeasure.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Zip.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

namespace fs = std::filesystem;

// Generates a style table for each mix of format, style count and parent scheme, then measures
// opening it. The benchmark's arguments select a file from a cache that builds it on first
// request: RTF as text, DOCX and ODT as zip packages assembled in memory, and .doc by converting
// the RTF table. A child process then opens the file, and its figures become the manual time and
// the counters. The builders share one numbering: style 0 is Normal, styles 1 to count - 1 follow,
// and the single paragraph uses the last, which in a chained table has every other style as an
// ancestor.
enum Kind { kRtf, kDoc, kDocx, kOdt };
// Indexed by Kind, so the order must match the enumerators.
const char* const kExtensions[] = {".rtf", ".doc", ".docx", ".odt"};

void RegisterFormats() {
    // The initialiser of a local static runs once per process, so repeated calls register the
    // formats only once.
    static const bool registered = [] {
        formats::RegisterDocxReader();
        formats::RegisterOdtReader();
        formats::RegisterWordReader();
        formats::RegisterWordWriter();
        return true;
    }();
    (void)registered;
}

// The number of the parent of style i: for style 5 it is 4 when chained and 0 otherwise. It needs
// i to be at least 1, since style 0 has no parent.
std::string Base(int i, bool chained) { return std::to_string(chained ? i - 1 : 0); }

// The count includes Normal, so 1,000 gives s0 to s999. Sizes cycle through 16 to 35 half-points
// and every seventh style is bold, so neighbours differ: chained style 7 becomes
// \s7\sbasedon6\fs23\b with the name "Style 7". The space before the name ends the last control
// word.
std::string Rtf(int count, bool chained) {
    std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}";
    for (int i = 1; i < count; ++i)
        s += "{\\s" + std::to_string(i) + "\\sbasedon" + Base(i, chained) + "\\fs" + std::to_string(16 + i % 20) +
             (i % 7 == 0 ? "\\b" : "") + " Style " + std::to_string(i) + ";}";
    return s + "}\\pard\\plain\\s" + std::to_string(count - 1) + " The last style.\\par}";
}

// Each style is declared after its parent, and basedOn refers to the styleId, not to the visible
// name. Sizes are in half-points as in the RTF table, so style 3 gets 19, which is 9.5 points.
std::string DocxStyles(int count, bool chained) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                    "<w:style w:type=\"paragraph\" w:styleId=\"S0\"><w:name w:val=\"Normal\"/></w:style>";
    for (int i = 1; i < count; ++i)
        s += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"Style " +
             std::to_string(i) + "\"/><w:basedOn w:val=\"S" + Base(i, chained) + "\"/><w:rPr><w:sz w:val=\"" +
             std::to_string(16 + i % 20) + "\"/></w:rPr></w:style>";
    return s + "</w:styles>";
}

// The part names here, in the relationships below and in WriteDocx must agree, or a reader
// following them would not find the document or its styles.
const char kContentTypes[] =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
    "wordprocessingml.document.main+xml\"/><Override PartName=\"/word/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
const char kPackageRels[] =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
// Targets are relative to the part that owns the relationships: this one resolves to
// word/styles.xml, while the package's own has to name the word folder.
const char kDocumentRels[] =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

void WriteDocx(const fs::path& path, int count, bool chained) {
    TZipFile zip;
    zip.Open(Utf8ToWide(path.string()));
    zip.AddMemory(kContentTypes, u"[Content_Types].xml");
    zip.AddMemory(kPackageRels, u"_rels/.rels");
    zip.AddMemory(kDocumentRels, u"word/_rels/document.xml.rels");
    const std::string document =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:pPr><w:pStyle w:val=\"S" +
        std::to_string(count - 1) + "\"/></w:pPr><w:r><w:t>The last style.</w:t></w:r></w:p></w:body></w:document>";
    zip.AddMemory(document, u"word/document.xml");
    zip.AddMemory(DocxStyles(count, chained), u"word/styles.xml");
    zip.Close();
}

// Shared by the root elements of styles.xml and content.xml. It closes with the version attribute,
// so the caller only adds the closing bracket.
const char kOdtNamespaces[] =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\"";

void WriteOdt(const fs::path& path, int count, bool chained) {
    std::string styles = std::string("<?xml version=\"1.0\"?><office:document-styles ") + kOdtNamespaces +
                         "><office:styles><style:style style:name=\"S0\" style:display-name=\"Normal\" "
                         "style:family=\"paragraph\"/>";
    // Sizes here are whole points from 8 to 17, so style 12 gets 10pt.
    for (int i = 1; i < count; ++i)
        styles += "<style:style style:name=\"S" + std::to_string(i) + "\" style:display-name=\"Style " +
                  std::to_string(i) + "\" style:family=\"paragraph\" style:parent-style-name=\"S" + Base(i, chained) +
                  "\"><style:text-properties fo:font-size=\"" + std::to_string(8 + i % 10) +
                  "pt\"/></style:style>";
    styles += "</office:styles></office:document-styles>";
    const std::string content = std::string("<?xml version=\"1.0\"?><office:document-content ") + kOdtNamespaces +
                                "><office:body><office:text><text:p text:style-name=\"S" + std::to_string(count - 1) +
                                "\">The last style.</text:p></office:text></office:body></office:document-content>";
    TZipFile zip;
    zip.Open(Utf8ToWide(path.string()));
    // The OpenDocument packaging rules want the mimetype entry first and uncompressed, so the flag
    // is set just before that entry and the others follow it.
    zip.StoreNext = true;
    zip.AddMemory("application/vnd.oasis.opendocument.text", u"mimetype");
    zip.AddMemory(styles, u"styles.xml");
    zip.AddMemory(content, u"content.xml");
    zip.Close();
}

// The file of that table, written on first use; empty when it could not be made.
fs::path TableFile(Kind kind, int count, bool chained) {
    // The key is the file name, which holds the scheme, count and format, so different tables
    // never share an entry. A failed conversion is remembered too, as an empty path, and is not
    // tried again.
    static std::map<std::string, fs::path> made;
    const std::string name = std::string(chained ? "chained-" : "independent-") + std::to_string(count) + kExtensions[kind];
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const fs::path path = BenchFolder() / name;
    switch (kind) {
    case kRtf: std::ofstream(path, std::ios::binary) << Rtf(count, chained); break;
    case kDocx: WriteDocx(path, count, chained); break;
    case kOdt: WriteOdt(path, count, chained); break;
    case kDoc: {
        RegisterFormats();
        // The recursive call fetches the RTF table, writing it if no earlier benchmark did, and
        // goes one level deep because the RTF case makes no further call. The conversion runs in
        // this process, outside the child that is measured.
        auto document = files::OpenHiddenDocumentFromFile(Utf8ToWide(TableFile(kRtf, count, chained).string()),
                                                          model::DocFormat::Rtf);
        files::SaveOptions options;
        options.format = model::DocFormat::Doc;
        options.silent = true;
        options.name = Utf8ToWide(path.string());
        // The null test comes first, so a document that did not open is never dereferenced for
        // saving.
        if (!document || files::SaveDocument(*document, options, options.name) != files::SaveResult::Ok)
            return made[name] = fs::path();
        break;
    }
    }
    return made[name] = path;
}

// Opens the file in a child process: seconds, peak MB, styles read.
void OpenInChild(benchmark::State& state, const fs::path& file) {
    for (auto _ : state) {
        if (file.empty()) {
            state.SkipWithError("no file");
            return;
        }
        // The whole open, format registration included, runs inside the measured function. Its
        // result is the style count, or -1 when no document came back, so a failed open shows as
        // -1 in the styles counter.
        const ChildFigures figures = MeasureInChild([&file] {
            RegisterFormats();
            auto document = files::OpenHiddenDocumentFromFile(Utf8ToWide(file.string()), files::DocFormat::Detect);
            return document ? static_cast<double>(document->styleList->Count()) : -1.0;
        });
        // The manual time is held at zero or above, while the seconds counter keeps the raw
        // figure.
        state.SetIterationTime(std::max(figures.seconds, 0.0));
        state.counters["seconds"] = figures.seconds;
        state.counters["peak_MB"] = figures.peakMb;
        state.counters["styles"] = figures.value;
    }
}

// Arguments: kind, style count, chained (1) or all based on Normal (0).
void BM_OpenStyleTable(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool chained = state.range(2) != 0;
    // Adding 1 skips the dot of the extension, giving labels such as "docx chained".
    state.SetLabel(std::string(kExtensions[kind] + 1) + (chained ? " chained" : " independent"));
    OpenInChild(state, TableFile(kind, count, chained));
}

// Registers 4 formats x 3 counts x 2 schemes = 24 cases. RTF comes first, so in a full run the
// .doc cases find their source tables already written.
void StyleTableArguments(benchmark::internal::Benchmark* b) {
    for (int kind : {kRtf, kDoc, kDocx, kOdt})
        for (int count : {1000, 8000, 64000})
            for (int chained : {1, 0})
                b->Args({kind, count, chained});
}

}  // namespace

// Manual time reports only what the child measured, leaving out the building of the file. One
// iteration is fixed because the library would otherwise repeat the quick cases, each in another
// child process.
BENCHMARK(BM_OpenStyleTable)->Apply(StyleTableArguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// Styles parts of about 20 MiB: 145,000 DOCX styles (19.7-20.3 MiB) and 118,000 ODT styles
// (20.0-20.5 MiB).
BENCHMARK(BM_OpenStyleTable)
    ->Args({kDocx, 145000, 1})
    ->Args({kDocx, 145000, 0})
    ->Args({kOdt, 118000, 1})
    ->Args({kOdt, 118000, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
