#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <unistd.h>

#include "platform/CommDlg.h"
#include "platform/GdiText.h"
#include "platform/Spool.h"
#include "platform/User.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterDc.h"
#include "platform/testing/PrintScript.h"
#include "platform/testing/Testing.h"

using testing_support::ScopedPrinters;
using testing_support::ScriptedPrinters;
using testing_support::TempFolder;

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

using platform::print::kPdfPrinterName;

using platform::WideFromName;

DEVMODEW Paper(SHORT code, SHORT orientation) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = code;
    dm.dmOrientation = orientation;
    return dm;
}

HFONT MakeFont(int height, const std::u16string& face = u"Liberation Sans") {
    LOGFONTW log{};
    log.lfHeight = -height;
    std::copy(face.begin(), face.end(), log.lfFaceName);
    return CreateFontIndirectW(&log);
}

// Pixel (x, y) of page `page` rendered at `dpi`, as 0xRRGGBB; -1 when it cannot be read.
long ProbePixel(const std::string& pdf, int page, int dpi, int x, int y) {
    std::string ppm = RunTool("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile '" + pdf + "'");
    // P6 header: magic, width, height, maximum, each followed by white space.
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || x >= width || y >= height)
        return -1;
    std::size_t at = static_cast<std::size_t>(consumed) + 1 + (static_cast<std::size_t>(y) * width + x) * 3;
    if (at + 3 > ppm.size())
        return -1;
    auto c = [&](int i) { return static_cast<unsigned char>(ppm[at + i]); };
    return (c(0) << 16) | (c(1) << 8) | c(2);
}

// A one-page PDF job to a file: the PDF printer's DC with its job and first page started (null,
// the failure reported, when any of them does not start).
HDC StartPdfPage(const std::string& out, const DEVMODEW* paper, const char16_t* title) {
    HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, paper);
    if (!dc) {
        ADD_FAILURE() << "the PDF printer gave no DC";
        return nullptr;
    }
    const std::u16string path = WideFromName(out);
    DOCINFOW info{sizeof(DOCINFOW), title, path.c_str(), nullptr, 0};
    if (StartDocW(dc, &info) <= 0 || StartPage(dc) <= 0) {
        ADD_FAILURE() << "the job or its page did not start";
        DeleteDC(dc);
        return nullptr;
    }
    return dc;
}

// Ends the page and the job and deletes the DC; true when both ended.
bool EndPdfPage(HDC dc) {
    const bool ended = EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    return ended;
}

// Every test has printers of its own, scripted, and a temporary folder for its output.
class PrinterDcTest : public ::testing::Test {
protected:
    // A one-page PDF job to the file of the name in the folder (out), as StartPdfPage.
    HDC StartPdfPageTo(const char* file, const DEVMODEW* paper, const char16_t* title) {
        out = folder.File(file);
        return StartPdfPage(out, paper, title);
    }
    // Selects a new font into the DC; EndPdfJob puts the old one back and deletes it.
    void UseFont(HDC dc, int height, const std::u16string& face = u"Liberation Sans") {
        font_ = MakeFont(height, face);
        oldFont_ = SelectObject(dc, font_);
    }
    // Ends the page and the job as EndPdfPage does, the font of UseFont put away first.
    bool EndPdfJob(HDC dc) {
        if (font_) {
            SelectObject(dc, oldFont_);
            DeleteObject(font_);
            font_ = nullptr;
        }
        return EndPdfPage(dc);
    }

    ScopedPrinters scope;
    TempFolder folder;
    std::string out;

private:
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

}  // namespace

TEST_F(PrinterDcTest, PdfPrinterWritesPagesOfEachSheetWithTextAndEmbeddedFonts) {
    out = folder.File("two.pdf");
    DEVMODEW a4 = Paper(DMPAPER_A4, DMORIENT_PORTRAIT);
    HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, &a4);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4961);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 7016);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4961);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);

    std::u16string path = WideFromName(out);
    DOCINFOW info{sizeof(DOCINFOW), u"Two pages", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    HFONT font = MakeFont(100);
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutW(dc, 600, 600, u"Portrait page", 13));
    RECT box{600, 1000, 1800, 1400};
    EXPECT_TRUE(FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    ASSERT_GT(EndPage(dc), 0);

    DEVMODEW letter = Paper(DMPAPER_LETTER, DMORIENT_LANDSCAPE);
    ASSERT_EQ(ResetDCW(dc, &letter), dc);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 6600);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 5100);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutW(dc, 600, 600, u"Landscape page", 14));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);

    if (!HasTool("qpdf") || !HasTool("pdfinfo")) {
        GTEST_SKIP() << "qpdf and poppler-utils are not installed; the PDF was written but not checked";
    }
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
    std::string pages = RunTool("pdfinfo -f 1 -l 2 '" + out + "'");
    EXPECT_NE(pages.find("Pages:           2\n"), std::string::npos) << pages;
    EXPECT_NE(pages.find("Page    1 size:  595.276 x 841.89"), std::string::npos) << pages;
    EXPECT_NE(pages.find("Page    2 size:  792 x 612"), std::string::npos) << pages;
    EXPECT_NE(pages.find("Two pages"), std::string::npos) << pages;
    std::string text = RunTool("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("Portrait page"), std::string::npos) << text;
    EXPECT_NE(text.find("Landscape page"), std::string::npos) << text;
    std::string fonts = RunTool("pdffonts '" + out + "'");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;  // every font embedded
    // The filled box is black on paper: 600 dpi device pixels (1000-1400) at 72 dpi.
    EXPECT_EQ(ProbePixel(out, 1, 72, 150, 145), 0x000000);
    EXPECT_EQ(ProbePixel(out, 1, 72, 150, 300), 0xFFFFFF);
}

// Shaped text on a printed page copies out as the characters it came from: conjuncts, joined
// Arabic letters and characters another face fills in for.
TEST_F(PrinterDcTest, ShapedTextCopiesOutOfThePdfAsItsCharacters) {
    if (access("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", R_OK) != 0 || !HasTool("pdftotext"))
        GTEST_SKIP() << "Noto Devanagari or pdftotext is not installed";
    HDC dc = StartPdfPageTo("shaped.pdf", nullptr, u"Shaped");
    ASSERT_NE(dc, nullptr);
    UseFont(dc, 100);
    const std::u16string devanagari = u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F";  // a conjunct and a vowel sign
    const std::u16string chinese = u"\u4F60\u597D";
    EXPECT_TRUE(TextOutW(dc, 600, 600, devanagari.data(), static_cast<int>(devanagari.size())));
    EXPECT_TRUE(TextOutW(dc, 600, 900, chinese.data(), static_cast<int>(chinese.size())));
    ASSERT_TRUE(EndPdfJob(dc));
    const std::string text = RunTool("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\xE4\xBD\xA0\xE5\xA5\xBD"), std::string::npos) << text;
}

TEST_F(PrinterDcTest, QueueMarginsBecomePhysicalOffsetsAndJobsGoToTheQueue) {
    scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350, true));  // 0.25 in
    DEVMODEW dm = Paper(DMPAPER_LETTER, DMORIENT_PORTRAIT);
    dm.dmFields |= DM_COPIES | DM_COLLATE | DM_DUPLEX;
    dm.dmCopies = 2;
    dm.dmCollate = DMCOLLATE_TRUE;
    dm.dmDuplex = DMDUP_VERTICAL;
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 150);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 150);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100 - 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);

    DOCINFOW info{sizeof(DOCINFOW), u"Memo", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 300, 300));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_EQ(scope.printers->jobs.size(), 1u);
    const auto& job = scope.printers->jobs[0];
    EXPECT_EQ(job.bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(job.ticket.copies, 2);
    EXPECT_TRUE(job.ticket.collate);
    EXPECT_EQ(job.ticket.duplex, DMDUP_VERTICAL);
    EXPECT_EQ(job.ticket.media, "na_letter_8.5x11in");
    EXPECT_EQ(job.ticket.title, u"Memo");
    // The spool file is gone once the queue has the job.
    EXPECT_NE(access(job.ticket.file.c_str(), F_OK), 0);

    // A queue that takes no PDF gets PostScript.
    auto old = ScriptedPrinters::Queue(u"Old", 6350);
    old.acceptsPdf = false;
    scope.printers->printers.push_back(old);
    HDC ps = CreateDCW(nullptr, u"Old", nullptr, nullptr);
    ASSERT_GT(StartDocW(ps, &info), 0);
    ASSERT_GT(StartPage(ps), 0);
    ASSERT_GT(EndPage(ps), 0);
    ASSERT_GT(EndDoc(ps), 0);
    DeleteDC(ps);
    ASSERT_EQ(scope.printers->jobs.size(), 2u);
    EXPECT_EQ(scope.printers->jobs[1].bytes.substr(0, 4), "%!PS");
    EXPECT_EQ(scope.printers->jobs[1].ticket.mimeType, "application/postscript");

    // A queue that refuses the job fails EndDoc.
    scope.printers->refuse = true;
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, FailedOrAbortedJobsLeaveTheOutputFileWhole) {
    HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    std::u16string missing = WideFromName(folder.File("no/such/folder/out.pdf"));
    DOCINFOW info{sizeof(DOCINFOW), u"Lost", missing.c_str(), nullptr, 0};
    EXPECT_LE(StartDocW(dc, &info), 0);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    std::string keep = folder.Write("keep.pdf", "old contents");
    std::u16string keepPath = WideFromName(keep);
    info.lpszOutput = keepPath.c_str();
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(testing_support::ReadFile(keep), "old contents");
    EXPECT_EQ(StartPage(dc), SP_ERROR);  // no job any more
    DeleteDC(dc);
}

// A job far larger than one write: every page arrives, in order, and a long job that is
// aborted after much of it was written still leaves the old file as it was.
TEST_F(PrinterDcTest, LongJobsArriveWholeAndAbortedOnesLeaveTheOldFile) {
    const int pages = 200;
    auto print = [&](const std::string& out, bool finish) {
        HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        std::u16string path = WideFromName(out);
        DOCINFOW info{sizeof(DOCINFOW), u"Long", path.c_str(), nullptr, 0};
        EXPECT_GT(StartDocW(dc, &info), 0);
        HFONT font = MakeFont(60);
        HGDIOBJ old = SelectObject(dc, font);
        for (int page = 1; page <= pages; ++page) {
            EXPECT_GT(StartPage(dc), 0);
            std::u16string title = u"Sheet " + WideFromName(std::to_string(page));
            TextOutW(dc, 600, 600, title.c_str(), static_cast<int>(title.size()));
            for (int line = 0; line < 20; ++line) {
                std::u16string text = WideFromName("line " + std::to_string(line) + " of sheet " + std::to_string(page) +
                                           " with words enough to fill it");
                TextOutW(dc, 600, 800 + line * 80, text.c_str(), static_cast<int>(text.size()));
            }
            EXPECT_GT(EndPage(dc), 0);
        }
        if (finish)
            EXPECT_GT(EndDoc(dc), 0);
        else
            EXPECT_GT(AbortDoc(dc), 0);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    };
    std::string keep = folder.Write("keep.pdf", "old contents");
    print(keep, false);
    EXPECT_EQ(testing_support::ReadFile(keep), "old contents");

    out = folder.File("long.pdf");
    print(out, true);
    EXPECT_GT(testing_support::ReadFile(out).size(), 128u * 1024);  // several writes
    if (!HasTool("qpdf") || !HasTool("pdfinfo") || !HasTool("pdftotext"))
        GTEST_SKIP() << "qpdf and poppler-utils are not installed; the PDF was written but not checked";
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
    std::string info = RunTool("pdfinfo '" + out + "'");
    EXPECT_NE(info.find("Pages:           200\n"), std::string::npos) << info;
    std::string text = RunTool("pdftotext '" + out + "' -");
    std::size_t from = 0;
    for (int page = 1; page <= pages; ++page) {
        std::size_t at = text.find("Sheet " + std::to_string(page) + "\n", from);
        ASSERT_NE(at, std::string::npos) << page;
        from = at;
    }
}

TEST_F(PrinterDcTest, PaperRefusesWhatReadsTheDestinationAndPrintsImages) {
    DEVMODEW landscape = Paper(DMPAPER_A4, DMORIENT_LANDSCAPE);
    HDC dc = StartPdfPageTo("image.pdf", &landscape, u"Image");
    ASSERT_NE(dc, nullptr);

    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    SelectObject(mem, bitmap);
    RECT all{0, 0, 4, 4};
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, mem, 0, 0, SRCINVERT));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(InvertRect(dc, &all));
    EXPECT_FALSE(PatBlt(dc, 0, 0, 4, 4, DSTINVERT));
    SetROP2(dc, R2_XORPEN);
    EXPECT_FALSE(LineTo(dc, 100, 100));
    SetROP2(dc, R2_COPYPEN);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, mem, 0, 0, SRCCOPY));
    DeleteDC(mem);
    DeleteObject(bitmap);

    // A 2×1 DIB, red then blue, stretched over two inches by one at one inch in.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = 1;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    const std::uint32_t pixels[2] = {0x00FF0000, 0x000000FF};  // BGRX: red, blue
    EXPECT_EQ(StretchDIBits(dc, 600, 600, 1200, 600, 0, 0, 2, 1, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
    ASSERT_TRUE(EndPdfPage(dc));

    if (!HasTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed; the image was printed but not looked at";
    // At 72 dpi the image spans (72, 72) to (216, 144) on the landscape sheet.
    EXPECT_EQ(ProbePixel(out, 1, 72, 100, 108), 0xFF0000);
    EXPECT_EQ(ProbePixel(out, 1, 72, 190, 108), 0x0000FF);
    EXPECT_EQ(ProbePixel(out, 1, 72, 300, 108), 0xFFFFFF);
    std::string size = RunTool("pdfinfo '" + out + "'");
    EXPECT_NE(size.find("841.89 x 595.276"), std::string::npos) << size;
}

// Text calls in a row share one drawing state on the page while their clip stays the same; a
// call under another clip, or under none, must not inherit the one before it.
TEST_F(PrinterDcTest, EachTextCallIsClippedByItsOwnClip) {
    DEVMODEW letter = Paper(DMPAPER_LETTER, DMORIENT_PORTRAIT);
    HDC dc = StartPdfPageTo("clips.pdf", &letter, u"Clips");
    ASSERT_NE(dc, nullptr);
    UseFont(dc, 100);
    SetBkColor(dc, RGB(0, 0, 0));
    // Opaque text boxes (600 dpi): each step's clip, then the box it fills.
    const struct {
        RECT clip;  // empty: no clip
        RECT box;
    } steps[] = {
        {{600, 600, 1200, 1200}, {600, 600, 2400, 1200}},   // the left half of the box shows
        {{1800, 600, 2400, 1200}, {600, 600, 2400, 1200}},  // then the right half, under its clip
        {{600, 600, 1200, 1200}, {600, 1800, 2400, 2400}},  // the first clip again: nothing shows
        {{}, {600, 3000, 2400, 3600}},                      // no clip: all of it shows
    };
    for (const auto& step : steps) {
        HRGN region = IsRectEmpty(&step.clip) ? nullptr : CreateRectRgnIndirect(&step.clip);
        SelectClipRgn(dc, region);
        if (region)
            DeleteObject(region);
        EXPECT_TRUE(ExtTextOutW(dc, step.box.left, step.box.top, ETO_OPAQUE, &step.box, u" ", 1, nullptr));
    }
    ASSERT_TRUE(EndPdfJob(dc));

    if (!HasTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed; the page was printed but not looked at";
    // At 72 dpi, device pixel d is at d * 72 / 600.
    const struct {
        int x, y;
        long colour;
    } probes[] = {
        {100, 100, 0x000000}, {180, 100, 0xFFFFFF}, {260, 100, 0x000000},  // the first two steps
        {100, 250, 0xFFFFFF}, {260, 250, 0xFFFFFF},                         // the third
        {100, 400, 0x000000}, {260, 400, 0x000000},                         // the fourth
    };
    for (const auto& p : probes)
        EXPECT_EQ(ProbePixel(out, 1, 72, p.x, p.y), p.colour) << p.x << "," << p.y;
}

// Printed glyphs go to the page at their own advances wherever the caller's place is within a
// pixel of that: the page's text then carries no adjustment for them. A wider gap keeps its
// place. The box face's glyphs are squares one em wide and high (here 100 device pixels).
TEST_F(PrinterDcTest, PrintedGlyphsFollowTheirOwnAdvancesWithinAPixel) {
    DEVMODEW letter = Paper(DMPAPER_LETTER, DMORIENT_PORTRAIT);
    HDC dc = StartPdfPageTo("advances.pdf", &letter, u"Advances");
    ASSERT_NE(dc, nullptr);
    UseFont(dc, 100, u"Quillora Box");
    const int nearlyOwn[4] = {100, 101, 99, 100};  // the second glyph a pixel off
    const int widened[4] = {100, 160, 100, 100};   // a gap of 60 pixels before the third
    EXPECT_TRUE(ExtTextOutW(dc, 600, 600, 0, nullptr, u"HHHH", 4, nearlyOwn));
    EXPECT_TRUE(ExtTextOutW(dc, 600, 1200, 0, nullptr, u"HHHH", 4, widened));
    ASSERT_TRUE(EndPdfJob(dc));

    if (!HasTool("qpdf") || !HasTool("pdftoppm"))
        GTEST_SKIP() << "qpdf and poppler-utils are not installed; the page was printed but not looked at";
    // The numbers of the page's text arrays, strings left out: only adjustments remain.
    const std::string content = RunTool("qpdf --qdf --object-streams=disable '" + out + "' -");
    std::vector<int> adjustments;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 2 || line.compare(line.size() - 2, 2, "TJ") != 0)
            continue;
        std::string numbers;
        char closing = 0;
        for (char c : line) {
            if (closing) {
                closing = c == closing ? 0 : closing;
                continue;
            }
            if (c == '<' || c == '(') {
                closing = c == '<' ? '>' : ')';
                numbers += ' ';
            } else {
                numbers += c == '-' || (c >= '0' && c <= '9') ? c : ' ';
            }
        }
        std::istringstream read(numbers);
        for (int n; read >> n;)
            adjustments.push_back(n);
    }
    EXPECT_EQ(adjustments, std::vector<int>{-600});  // 60 pixels of a 100-pixel em
    // At 150 dpi a device pixel is a quarter of one: the gap is blank, the glyphs around it ink.
    EXPECT_EQ(ProbePixel(out, 1, 150, 190, 312), 0x000000);
    EXPECT_EQ(ProbePixel(out, 1, 150, 207, 312), 0xFFFFFF);
    EXPECT_EQ(ProbePixel(out, 1, 150, 225, 312), 0x000000);
}

TEST_F(PrinterDcTest, WithoutAnOutputNameThePdfPrinterAsksOnTheThreadOfTheDc) {
    DWORD askedOn = 0;
    bool save = false;
    std::u16string proposed;
    auto previous = platform::SetFileDialogInterceptor([&](bool isSave, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        askedOn = GetCurrentThreadId();
        save = isSave;
        proposed = ofn->lpstrFile;
        return FALSE;  // Cancel
    });
    HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(platform::print::SetOutputFolder(dc, u"/home/reader/letters"));
    DOCINFOW info{sizeof(DOCINFOW), u"Asked.docx", nullptr, nullptr, 0};
    int result = 1;
    DWORD error = 0;
    std::atomic<bool> done = false;
    std::thread printer([&] {
        result = StartDocW(dc, &info);
        error = GetLastError();
        done = true;
    });
    // This thread pumps, which serves the question sent to it.
    while (!done) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::this_thread::yield();
    }
    printer.join();
    EXPECT_LE(result, 0);
    EXPECT_EQ(error, ERROR_CANCELLED);
    EXPECT_EQ(askedOn, GetCurrentThreadId());
    EXPECT_TRUE(save);
    // The question proposes the document's name as a PDF file in the document's folder.
    EXPECT_EQ(proposed, u"/home/reader/letters/Asked.pdf");
    platform::SetFileDialogInterceptor(previous);
    DeleteDC(dc);
    EXPECT_FALSE(platform::print::SetOutputFolder(nullptr, u"/tmp"));
}

TEST_F(PrinterDcTest, TheProposedOutputFileIsTheJobsNameAsAPdfFile) {
    const struct {
        const char16_t* title;
        const char16_t* proposed;
    } cases[] = {
        {u"report.rtf", u"report.pdf"},
        {u"Minutes 12.05.docx", u"Minutes 12.05.pdf"},
        {u"Quillora - Envelopes", u"Quillora - Envelopes.pdf"},
        {u"Budget 2.5", u"Budget 2.5.pdf"},          // a number, not a file extension
        {u"Notes. Second draft", u"Notes. Second draft.pdf"},
        {u"a/b\tc", u"a_b_c.pdf"},  // no folder and no control character come in through the name
        {u".profile", u".profile.pdf"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        std::string title;
        platform::NameFromWide(c.title, title);
        EXPECT_EQ(platform::print::ProposedOutputFile(c.title), c.proposed) << title;
    }
}

TEST_F(PrinterDcTest, TheFilePortWritesTheJobToTheFileTheUserNames) {
    scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350));
    std::u16string chosen = WideFromName(folder.File("queue.pdf"));
    auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        std::copy(chosen.begin(), chosen.end(), ofn->lpstrFile);
        ofn->lpstrFile[chosen.size()] = u'\0';
        return TRUE;
    });
    HDC dc = CreateDCW(nullptr, u"Office", u"FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"To a file", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    platform::SetFileDialogInterceptor(previous);
    EXPECT_EQ(testing_support::ReadFile(folder.File("queue.pdf")).substr(0, 5), "%PDF-");
    EXPECT_TRUE(scope.printers->jobs.empty());
}

// Through a real CUPS queue: the "PDF" queue of printer-driver-cups-pdf, when it is set up.
TEST_F(PrinterDcTest, AJobGoesThroughARealCupsQueue) {
    platform::print::SetPrinterCatalogue(platform::print::CupsCatalogue());
    bool present = platform::print::FindPrinter(u"PDF").has_value();
    if (!present) {
        platform::print::SetPrinterCatalogue(nullptr);
        GTEST_SKIP() << "no CUPS queue named PDF (printer-driver-cups-pdf) on this machine";
    }
    HDC dc = CreateDCW(nullptr, u"PDF", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Quillora queue check", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    RECT box{100, 100, 600, 600};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    platform::print::SetPrinterCatalogue(nullptr);
}
