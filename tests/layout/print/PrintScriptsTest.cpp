// The scripts fixture printed to PDF with the real fonts reads back, through pdftotext, as the
// same words in the same order as an independent office suite's PDF of the same document (its
// text stored beside the fixture): right-to-left words are placed where a reader expects them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../files/LayoutFonts.h"
#include "files/RtfReader.h"
#include "layout/print/PrintJob.h"
#include "layout/print/PrintPlan.h"
#include "model/Document.h"
#include "platform/Gdi.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/testing/PrintScript.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::HasTool;
using testing_support::ReadFile;
using testing_support::RunTool;

// The text's lines without the comment lines, the empty ones and the direction marks pdftotext
// puts around right-to-left runs (U+202A to U+202E), which say nothing of the order.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#"))
            continue;
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool mark = line.compare(i, 2, "\xE2\x80") == 0 && i + 2 < line.size() &&
                              static_cast<unsigned char>(line[i + 2]) >= 0xAA && static_cast<unsigned char>(line[i + 2]) <= 0xAE;
            if (mark)
                i += 2;
            else if (line[i] != '\f')
                plain += line[i];
        }
        while (!plain.empty() && plain.back() == ' ')
            plain.pop_back();
        if (!plain.empty())
            lines.push_back(plain);
    }
    return lines;
}

TEST(PrintScripts, EveryLineReadsBackAsTheIndependentSuitesPdfDoes) {
    if (!HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    if (access("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf", R_OK) != 0 &&
        access("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "Noto Arabic is not installed";
    testing_support::LayoutFonts fonts;
    testing_support::ScopedPrinters printers;
    testing_support::TempFolder folder;
    model::TDoc doc(true);
    const std::string rtf = ReadFile("tests/layout/data/scripts.rtf");
    {
        files::OpenContext open(doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
    }
    doc.CompletePagination();
    const std::string out = folder.File("scripts.pdf");
    HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    layout::PrintRun run;
    run.slots = {0};
    run.title = u"Scripts";
    run.output = platform::WideFromName(out);
    EXPECT_EQ(layout::PrintRunToDc(doc, dc, run), layout::PrintOutcome::Printed);
    DeleteDC(dc);
    const std::vector<std::string> expected = TextLines(ReadFile("tests/layout/data/scripts.pdftotext.txt"));
    ASSERT_EQ(expected.size(), 6u);
    // The emoji line too: colour glyphs print as pictures, and their characters go with them.
    ASSERT_TRUE(expected.back().starts_with("Emoji: \xF0\x9F"));
    const std::vector<std::string> printed = TextLines(RunTool("pdftotext '" + out + "' -"));
    EXPECT_EQ(printed, expected);
}

}  // namespace
