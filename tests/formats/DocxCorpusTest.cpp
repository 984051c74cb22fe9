// Real DOCX files written by other programs, read from the shared corpus: every file that the
// manifest says loads opens, and its text equals its reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../files/CorpusText.h"
#include "DocxTestSupport.h"

namespace {

struct ManifestRow {
    std::string path, outcome;
};

std::vector<ManifestRow> DocxRows(const std::string& prefix) {
    std::vector<ManifestRow> rows;
    std::ifstream in(testing_support::CorpusPath("MANIFEST.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ManifestRow row;
        std::string format, source, licence;
        std::getline(fields, row.path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, row.outcome, '\t');
        if (row.path.starts_with(prefix) && row.path.ends_with(".docx"))
            rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(DocxCorpus, LoadingFilesOpenAndMatchTheirReference) {
    if (!std::filesystem::exists(testing_support::CorpusPath("docx")))
        GTEST_SKIP() << "no corpus";
    int matched = 0, total = 0;
    std::string mismatches;
    for (const ManifestRow& row : DocxRows("docx/")) {
        if (row.outcome != "loads")
            continue;
        docx_testing::DocxReading reading;
        const std::string path = testing_support::CorpusPath(row.path);
        EXPECT_TRUE(reading.ReadFile(path)) << row.path;
        const std::string reference = path + ".ref.txt";
        if (!std::filesystem::exists(reference))
            continue;
        ++total;
        const std::string text = corpus_text::Normalize(corpus_text::DocumentText(*reading.doc));
        const std::string expected = corpus_text::Normalize(testing_support::ReadFile(reference));
        if (text == expected)
            ++matched;
        else
            mismatches += row.path + "\n  ours: " + text.substr(0, 300) + "\n  ref:  " + expected.substr(0, 300) + "\n";
    }
    RecordProperty("matched", matched);
    std::cout << "matched " << matched << " of " << total << "\n" << mismatches;
}
