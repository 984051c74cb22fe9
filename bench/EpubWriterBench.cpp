// Writing an EPUB book of about 500 pages of formatted text with tables, with the size control
// on, so that every pass of it runs (the book is written several times over).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FormattedRtf.h"
#include "PlainDocument.h"
#include "formats/epub/EpubWriter.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

model::TDoc& BookDocument() {
    static HDC dc = CreateCompatibleDC(nullptr);
    static model::TFontManager manager(bench::PlainDocument::Setup(dc));
    static model::TDoc* document = [] {
        model::FontManager = &manager;
        auto* doc = new model::TDoc(true);
        const std::string rtf = bench::MakeFormattedRtf(500);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        return doc;
    }();
    model::FontManager = &manager;
    return *document;
}

void BM_ExportEbook500PagesSizeControlled(benchmark::State& state) {
    model::TDoc& doc = BookDocument();
    const std::string path = (std::filesystem::temp_directory_path() / "quillora-epub-bench.epub").string();
    formats::EbookSettings settings;
    settings.sizeControl = true;
    for (auto _ : state) {
        formats::TSaveDocAsEbook_Options meta;
        meta.title = u"Benchmark";
        try {
            formats::ExportEbook(doc, Utf8ToWide(path), meta, settings);
        } catch (...) {
            state.SkipWithError("the book was not written");
        }
    }
    std::remove(path.c_str());
    model::FontManager = nullptr;
}
BENCHMARK(BM_ExportEbook500PagesSizeControlled)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
