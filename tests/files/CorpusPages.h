// The page counts of corpus documents: as the manifest gives them for the originals, and as a
// PDF made from our copy has them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/Testing.h"

namespace corpus_pages {

// The page count the manifest gives for a corpus file; 0 when it gives none.
inline int ManifestPages(const std::string& file) {
    std::istringstream in(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string column; std::getline(fields, column, '\t');)
            columns.push_back(column);
        if (columns.size() > 5 && columns[0] == file)
            return std::atoi(columns[5].c_str());
    }
    return 0;
}

// The pages of a PDF as pdfinfo counts them; -1 when pdfinfo cannot read it.
inline int PdfPages(const std::string& pdf) {
    std::string info;
    if (FILE* pipe = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            info += buffer;
        pclose(pipe);
    }
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The PDF has the pages expected: exactly up to two pages, one more or less beyond. A PDF that
// pdfinfo cannot read is a fatal failure.
inline void ExpectPdfPages(const std::string& pdf, int expected) {
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 0) << pdf;
    if (expected <= 2)
        EXPECT_EQ(pages, expected);
    else
        EXPECT_LE(std::abs(pages - expected), 1) << pages << " pages, " << expected << " expected";
}

}  // namespace corpus_pages
