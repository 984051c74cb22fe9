// Real DOCX files written by other programs, read from the shared corpus: every file that the
// manifest says loads opens, and its text equals its reference.
#include <gtest/gtest.h>

#include <filesystem>

#include "DocxCorpus.h"
#include "DocxTestSupport.h"

using namespace docx_corpus;

TEST(DocxCorpus, LoadingFilesOpenAndMatchTheirReference) {
    if (!std::filesystem::exists(testing_support::CorpusPath("docx")))
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const ManifestRow& row : DocxRows("docx/")) {
        if (row.outcome != "loads")
            continue;
        docx_testing::DocxReading reading;
        EXPECT_TRUE(reading.ReadFile(testing_support::CorpusPath(row.path))) << row.path;
        compared += ExpectTextMatchesReference(row.path, *reading.doc) ? 1 : 0;
    }
    EXPECT_GE(compared, 55);
}
