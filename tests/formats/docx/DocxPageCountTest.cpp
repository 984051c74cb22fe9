// Page counts of the corpus's DOCX files, paginated in Print Layout with the headless fonts,
// against the counts of the independent layout that made the references.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../files/LayoutFonts.h"
#include "DocxCorpus.h"
#include "DocxTestSupport.h"

TEST(DocxPageCount, FilesPaginateLikeTheIndependentLayout) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    testing_support::LayoutFonts fonts;
    for (const docx_corpus::ManifestRow& file : docx_corpus::DocxRows("docx/")) {
        if (file.outcome != "loads" || file.pages == 0)
            continue;
        SCOPED_TRACE(file.path);
        docx_testing::DocxReading reading(false);
        ASSERT_TRUE(reading.ReadFile(testing_support::CorpusPath(file.path)));
        model::TDoc& doc = *reading.doc;
        docx_corpus::ExpectPagesOfReference(file.path, file.pages, doc);
    }
}
