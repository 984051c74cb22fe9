// Batch conversion against opening and saving the same files one by one: 100 copies of a
// 20-page RTF file to plain text. The batch's own work (collecting, the status text, the target
// paths) should cost little beside the conversions themselves.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FormattedRtf.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/documents/BatchConversion.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 100;

// The source folder with the copies, made once.
const fs::path& SourceFolder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / "quillora-batch-bench";
        fs::remove_all(path);
        fs::create_directories(path / "in");
        const std::string rtf = bench::MakeFormattedRtf(20);
        for (int i = 0; i < kCopies; ++i)
            std::ofstream(path / "in" / ("doc" + std::to_string(i) + ".rtf"), std::ios::binary) << rtf;
        return path;
    }();
    return folder;
}

void BM_BatchConvert100RtfToTxt(benchmark::State& state) {
    const fs::path& root = SourceFolder();
    TBatchJob job;
    job.sourceFolder = Utf8ToWide((root / "in").string() + "/");
    job.targetFolder = Utf8ToWide((root / "batch").string() + "/");
    job.target = 4;  // TXT
    for (auto _ : state) {
        job.files = CollectBatchSources(job.sourceFolder, {1}, false);
        const TBatchResult result = ConvertDocuments(job);
        if (result.converted != kCopies)
            state.SkipWithError("not every file converted");
    }
}
BENCHMARK(BM_BatchConvert100RtfToTxt)->Unit(benchmark::kMillisecond);

void BM_OpenAndSave100RtfAsTxt(benchmark::State& state) {
    const fs::path& root = SourceFolder();
    fs::create_directories(root / "direct");
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) {
            const std::string name = "doc" + std::to_string(i);
            auto document = files::OpenHiddenDocumentFromFile(Utf8ToWide((root / "in" / (name + ".rtf")).string()),
                                                              files::DocFormat::Detect);
            if (!document) {
                state.SkipWithError("a file did not open");
                break;
            }
            document->documentFormat = model::DocFormat::PlainText;
            files::SaveAs(*document, Utf8ToWide((root / "direct" / (name + ".txt")).string()), false);
        }
    }
}
BENCHMARK(BM_OpenAndSave100RtfAsTxt)->Unit(benchmark::kMillisecond);

}  // namespace
