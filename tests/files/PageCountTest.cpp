// Page counts of real RTF files, read in place from the shared corpus and paginated in Print
// Layout, against the counts an independent layout gave them (the manifest's pages column).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "LayoutFonts.h"
#include "files/RtfReader.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace {

// path → pages, from the tab-separated manifest.
std::map<std::string, int> ManifestPages(const std::string& manifest) {
    std::map<std::string, int> pages;
    std::istringstream lines(testing_support::ReadFile(manifest));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        // Splitting this way yields no field after a final tab, so a row can come out shorter than
        // the header; the size test below covers that.
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        // Field 0 is the path and field 5 the page count. Rows with an empty count or "-" are left
        // out of the map, so looking them up fails instead of giving 0. Other text that does not
        // start with a number makes stoi throw.
        if (fields.size() > 5 && !fields[5].empty() && fields[5] != "-")
            pages[fields[0]] = std::stoi(fields[5]);
    }
    return pages;
}

TEST(PageCount, RtfFilesPaginateLikeTheIndependentLayout) {
    const std::string manifest = testing_support::CorpusPath("MANIFEST.tsv");
    if (!std::filesystem::exists(manifest))
        GTEST_SKIP() << "no corpus at " << manifest;
    const std::map<std::string, int> pages = ManifestPages(manifest);
    // Every RTF file of the corpus: all of them load, and all paginate like the reference.
    const char* files[] = {
        "rtf/libreoffice/bin-skipping.rtf",
        "rtf/libreoffice/copypaste-footnote.rtf",
        "rtf/libreoffice/invalid-hex.rtf",
        "rtf/pandoc/bookmark.rtf",
        "rtf/pandoc/footnote.rtf",
        "rtf/pandoc/formatting.rtf",
        "rtf/pandoc/heading.rtf",
        "rtf/pandoc/link.rtf",
        "rtf/pandoc/list_complex.rtf",
        "rtf/pandoc/list_simple.rtf",
        "rtf/pandoc/table_error_codes.rtf",
        "rtf/pandoc/table_nested.rtf",
        "rtf/pandoc/table_nested_malformed_itap.rtf",
        "rtf/pandoc/table_simple.rtf",
        "rtf/pandoc/unicode.rtf",
        "rtf/rtfparserkit/test10001Encoding.rtf",
        "rtf/rtfparserkit/test10007Encoding.rtf",
        "rtf/rtfparserkit/test874Encoding.rtf",
        "rtf/rtfparserkit/testDefaultEncodingParse.rtf",
        "rtf/rtfparserkit/testEncodingParse.rtf",
        "rtf/rtfparserkit/testGitHubIssue6.rtf",
        "rtf/rtfparserkit/testHex.rtf",
        "rtf/rtfparserkit/testJapaneseJisEncoding.rtf",
        "rtf/rtfparserkit/testJapaneseJisEncodingTwoFonts.rtf",
        "rtf/rtfparserkit/testJapaneseUtf8Encoding.rtf",
        "rtf/rtfparserkit/testKoreanEncoding.rtf",
        "rtf/rtfparserkit/testNecCharacters.rtf",
        "rtf/rtfparserkit/testNegativeUnicode.rtf",
        "rtf/rtfparserkit/testSpecialChars.rtf",
        "rtf/rtfparserkit/testStyles.rtf",
        "rtf/rtfparserkit/testTurkishEncoding.rtf",
        "rtf/rtfparserkit/testUnicode.rtf",
        "rtf/rtfparserkit/testUpr.rtf",
    };
    // One font manager serves all the files. It is declared outside the loop, so each document is
    // destroyed before the fonts it was laid out with.
    testing_support::LayoutFonts fonts;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto expected = pages.find(name);
        // Stops the test when a listed file has no count in the manifest; going on would
        // dereference the end iterator below.
        ASSERT_NE(expected, pages.end());
        // The context is given a pointer and a size, so the bytes are kept in a variable that
        // lives as long as it does.
        const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(name));
        model::TDoc doc(true);
        files::OpenContext open(doc, bytes.data(), bytes.size());
        ASSERT_TRUE(files::ReadRtf(open));
        doc.CompletePagination();
        // The page count means something only once pagination has reached the end of the document,
        // so that is checked first.
        EXPECT_TRUE(doc.PaginatedToEnd());
        EXPECT_EQ(doc.pages.Count(), expected->second);
        doc.DiscardLayout();
    }
}

// Page sizes and margins a file gives as zero, negative or beyond 32 bits open as usable pages
// within the page-setup limits, whatever the layout computes from them.
TEST(PageCount, ExtremePageValuesOpenClampedAndUsable) {
    // Expected values are in twips. Where the margins do not fit, the right one drops to 0 and the
    // left one leaves 180 of width: 1440 - 1260 and 12240 - 12060. In the last case 6000 + 6000
    // leaves 240, so both margins stay as given. Oversized paper stops at 31680, and a negative
    // left margin becomes 0.
    const struct { const char* words; int width, height, left, right; } cases[] = {
        {"\\paperw0\\paperh0", 1440, 1440, 1260, 0},
        {"\\paperw-1\\paperh-5", 1440, 1440, 1260, 0},
        {"\\margl99999999999\\margr99999999999", 12240, 15840, 12060, 0},
        {"\\paperw99999999999\\paperh2147483647\\margl-7\\cols32767", 31680, 31680, 0, 1440},
        {"\\paperw12240\\margl6000\\margr6000\\cols3\\colsx99999", 12240, 15840, 6000, 6000},
    };
    testing_support::LayoutFonts fonts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // The space after the case's words ends the last control word, so the text does not run
        // into its number.
        std::string rtf = std::string("{\\rtf1\\ansi") + c.words + " one two three\\par four\\par}";
        model::TDoc doc(true);
        files::OpenContext open(doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
        // The page setup is checked before pagination, which shows that reading alone has already
        // brought the values within the limits.
        const model::PageSetup& page = doc.Section(0)->pageSetup;
        EXPECT_EQ(page.pageWidth, c.width);
        EXPECT_EQ(page.pageHeight, c.height);
        EXPECT_EQ(page.leftMargin, c.left);
        EXPECT_EQ(page.rightMargin, c.right);
        doc.CompletePagination();
        EXPECT_TRUE(doc.PaginatedToEnd());
        // Only a range is checked, because the page sizes and column counts of the cases differ
        // too much for one exact number; the upper bound catches a layout that keeps adding pages.
        EXPECT_GE(doc.pages.Count(), 1);
        EXPECT_LE(doc.pages.Count(), 32);  // a square inch holds a line a page
        doc.DiscardLayout();
    }
}

}  // namespace
