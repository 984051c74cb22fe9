// Page counts of the corpus's DOCX files, paginated in Print Layout with the headless fonts,
// against the counts of the independent layout that made the references.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../../files/LayoutFonts.h"
#include "DocxCorpus.h"
#include "DocxTestSupport.h"

namespace {

struct Expected {
    std::string path;
    int pages;
};

std::vector<Expected> LoadingFilesWithPages() {
    std::vector<Expected> rows;
    std::istringstream lines(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        if (fields.size() > 5 && fields[0].starts_with("docx/") && fields[4] == "loads" && fields[5] != "-")
            rows.push_back({fields[0], std::stoi(fields[5])});
    }
    return rows;
}

}  // namespace

TEST(DocxPageCount, FilesPaginateLikeTheIndependentLayout) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    testing_support::LayoutFonts fonts;
    for (const Expected& file : LoadingFilesWithPages()) {
        SCOPED_TRACE(file.path);
        docx_testing::DocxReading reading(false);
        ASSERT_TRUE(reading.ReadFile(testing_support::CorpusPath(file.path)));
        model::TDoc& doc = *reading.doc;
        docx_corpus::ExpectPagesOfReference(file.path, file.pages, doc);
    }
}
