/*
 * Prints small generated documents and checks the result from outside: the PDF is read back with
 * command-line tools, while jobs sent to scripted queues are read from their recorded tickets. The
 * fixture lays out the pages and holds the output path, and its print helper opens a Letter device
 * context and hands the run to the print code. Higher-level tests go through plans or whole
 * requests, with an object of canned answers standing in for the dialogs. Page setup changes take
 * effect in a fixed order: edit, recompute metrics, clear any old pages, paginate. Checks that
 * need a missing tool are skipped.
 */
#include "layout/print/PrintJob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../LayoutFixture.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "layout/ViewArrange.h"
#include "layout/Pagination.h"
#include "layout/print/PrintDocument.h"
#include "layout/print/PrintPages.h"
#include "layout/print/PrintPlan.h"
#include "model/Section.h"
#include "platform/CommDlg.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Spool.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/testing/PrintScript.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

using namespace layout;

// A Letter document in Liberation Serif whose pages each start with a paragraph "Page N" and
// are filled by page breaks, printed to the PDF printer into a temporary file.
class PrintJobTest : public layout_test::LayoutTest {
protected:
    // The page size is in twips, 1440 to the inch: 12240 x 15840 is 8.5 x 11 inches. The metrics
    // are derived from the page setup, so they are recomputed after the last assignment;
    // pagination itself waits until a test has loaded its text.
    PrintJobTest() {
        InstallPaginationHooks();
        UseFont(serif_);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        doc_->RecomputePageMetrics();
    }
    // The pages go first so that their boxes are given up before the pools are trimmed.
    ~PrintJobTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Paragraphs are only ever added, so a second call with a larger count extends the document
    // and reloads the earlier texts; a smaller count would leave the surplus paragraphs in place.
    // Indexes count from 0 but the texts from 1: paragraph 2 reads "Page 3 text".
    void Pages(int count) {
        while (doc_->StoryCount(model::Story::Main) < count) doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < count; ++i) {
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("Page " + std::to_string(i + 1) + " text").End());
            // The first paragraph starts the document anyway, so it gets no break; each later one
            // is pushed to the top of a new page, which gives exactly one page per paragraph.
            if (i > 0) model::SetParFormatAttr(doc_->Paragraph(i)->format, model::ParAttr::PageBreakBefore, 1);
        }
        doc_->CompletePagination();
    }
    // Works on a copy of the run and replaces its output with out_, so a test that wants another
    // file must change out_ before calling. Each call writes to the same path, so results of an
    // earlier print have to be read before the next one.
    PrintOutcome Print(const PrintRun& run) {
        DEVMODEW letter{};
        letter.dmSize = sizeof letter;
        // dmFields names the members that count; a paper size or orientation set without its flag
        // would be ignored.
        letter.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        letter.dmPaperSize = DMPAPER_LETTER;
        letter.dmOrientation = DMORIENT_PORTRAIT;
        HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, &letter);
        // A function returning a value cannot use the ASSERT macros, which return nothing, so a
        // null context is recorded as a failure and the call goes on.
        EXPECT_NE(dc, nullptr);
        PrintRun withOutput = run;
        withOutput.output = platform::WideFromName(out_);
        PrintOutcome outcome = PrintRunToDc(*doc_, dc, withOutput);
        DeleteDC(dc);
        return outcome;
    }

    // The first page's MediaBox in the output, to a point.
    void ExpectFirstMediaBox(double width, double height) {
        // Returns quietly when the tool is missing, so callers can go on with the checks that need
        // no PDF reader.
        if (!HasTool("pdfinfo")) return;
        // Giving a page range makes pdfinfo put the page number in front of each box, which the
        // pattern below relies on to pick page 1.
        const std::string boxes = RunTool("pdfinfo -box -f 1 -l 99 '" + out_ + "'");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(boxes, m,
                                      std::regex("Page +1 MediaBox: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)")))
            << boxes;
        // The four numbers are left, bottom, right and top, so sizes come from differences and a
        // box that does not start at the origin still measures correctly. Letter gives 612 - 0 by
        // 792 - 0 points.
        EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), width, 1.0) << boxes;
        EXPECT_NEAR(std::stod(m[4]) - std::stod(m[2]), height, 1.0) << boxes;
    }

    testing_support::ScopedPrinters printers_;
    testing_support::TempFolder folder_;
    // Built from folder_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::string out_ = folder_.File("job.pdf");
};

TEST_F(PrintJobTest, LetterPagesPrintInSlotOrderAsPdfPages) {
    Pages(3);
    ASSERT_EQ(PrintablePageCount(*doc_), 3);
    // Printing lays the pages out at the printer's resolution, so the zoom is noted here and
    // compared afterwards, together with the printer drawing switch, to show that the view's state
    // came back.
    const int zoom = doc_->Zoom();
    PrintRun run;
    // Slots are page indexes from 0 and both ends of a range count, so {0, 2} means three pages.
    run.slots = BuildPageSlots({{0, 2}}, PageParity::All, false);
    run.title = u"Three pages";
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_EQ(doc_->Zoom(), zoom);
    EXPECT_FALSE(doc_->Switch(model::DocSwitch::PrinterDrawing));

    // Skipping ends the test here, but the outcome and view state above have already been checked
    // on machines without the tools.
    if (!HasTool("pdfinfo") || !HasTool("pdftotext") || !HasTool("qpdf"))
        GTEST_SKIP() << "poppler-utils or qpdf missing; the PDF was written but not checked";
    EXPECT_EQ(std::system(("qpdf --check '" + out_ + "' >/dev/null 2>&1").c_str()), 0);
    std::string info = RunTool("pdfinfo -f 1 -l 3 '" + out_ + "'");
    // The line end is part of the pattern so that the number must be exactly 3. The page sizes
    // below are in points, a twentieth of the twips: 12240 / 20 = 612 and 15840 / 20 = 792.
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(info.find("Page    " + std::to_string(page) + " size:  612 x 792"), std::string::npos) << info;
    std::string text = RunTool("pdftotext '" + out_ + "' -");
    // The second position needs no assertion of its own: if it were missing, npos would be the
    // largest value and the check that it lies before the third would fail.
    std::size_t one = text.find("Page 1 text"), two = text.find("Page 2 text"), three = text.find("Page 3 text");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    std::string fonts = RunTool("pdffonts '" + out_ + "'");
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    // pdffonts prints yes or no under the embedded, subset and Unicode columns, so this text would
    // turn up if any font lacked one of them.
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;
}

// Right-to-left phrases on paper copy out of the PDF in reading order: the text tool sees the
// words where they are drawn, so a phrase shown with its words swapped would read backwards.
// Shaped Devanagari, Thai and Chinese lines copy out as their characters.
TEST_F(PrintJobTest, EveryScriptReadsInOrderFromThePdf) {
    if (!HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    const std::u16string arabic = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";
    // Feeds a phrase into the stream one UTF-16 unit at a time: spaces as plain text, everything
    // else as a wide-character tag. One unit per character is enough because the phrases hold no
    // surrogate pairs. Returning the stream lets the call be chained.
    auto addWide = [](model_test::Stream& stream, const std::u16string& text) -> model_test::Stream& {
        for (char16_t c : text) {
            if (c == u' ')
                stream.Text(" ");
            else
                stream.Tag(model::TagType::Wide, c);
        }
        return stream;
    };
    const std::u16string devanagari = u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F";
    const std::u16string thai = u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01";
    const std::u16string chinese = u"\u4F60\u597D\u4E16\u754C";
    const std::u16string lines[] = {hebrew, arabic, devanagari, thai, chinese};
    const char* labels[] = {"Hebrew: ", "Arabic: ", "Devanagari: ", "Thai: ", "Chinese: "};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            doc_->AppendParagraph(model::Story::Main);
        model_test::Stream stream;
        // The label is written before the phrase because the inner call is evaluated first and
        // hands its stream on.
        addWide(stream.Text(labels[i]), lines[i]);
        // The Hebrew phrase gets Latin text on both sides, so it is a right-to-left run enclosed
        // in a left-to-right line and not merely the tail of one.
        if (i == 0)
            stream.Text(" end");
        model_test::Load(*doc_->Paragraph(i), stream.End());
    }
    doc_->CompletePagination();
    PrintRun run;
    run.slots = BuildPageSlots({{0, 0}}, PageParity::All, false);
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    const std::string text = RunTool("pdftotext '" + out_ + "' -");
    for (const std::u16string& phrase : lines) {
        std::string utf8;
        // The tool writes UTF-8, so each phrase is converted before it is searched for.
        ASSERT_TRUE(platform::NameFromWide(phrase, utf8));
        EXPECT_NE(text.find(utf8), std::string::npos) << text;
    }
    EXPECT_NE(text.find("Hebrew:"), std::string::npos) << text;
}

TEST_F(PrintJobTest, CopiesBlanksAndSheetsOfTwoPages) {
    Pages(3);
    if (!HasTool("pdfinfo") || !HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    // Even pages reversed, two uncollated copies, and a blank position: four sheets.
    PrintRun copies;
    // Of pages 1 to 3 only page 2 is even, so there is one slot, and the blank makes two. Twice
    // two slots is four sheets.
    copies.slots = BuildPageSlots({{0, 2}}, PageParity::EvenOnly, true);
    copies.slots.push_back(kBlankSlot);
    copies.copies = 2;
    copies.collate = false;
    ASSERT_EQ(Print(copies), PrintOutcome::Printed);
    EXPECT_NE(RunTool("pdfinfo '" + out_ + "'").find("Pages:           4\n"), std::string::npos);
    // Uncollated copies repeat each slot before moving on: page 2, page 2, blank, blank. Collated
    // ones would run page 2, blank, page 2, blank, and this second sheet would have no text.
    std::string second = RunTool("pdftotext -f 2 -l 2 '" + out_ + "' -");
    EXPECT_NE(second.find("Page 2 text"), std::string::npos) << second;

    // Three Letter pages two to a side: two landscape Letter sheets, pages 1 and 2 side by side.
    PrintRun sheets;
    // Three pages at two to a side fill one sheet and half of another, hence two sheets. The
    // layout turns the sheet, so its size reads 792 x 612 instead of 612 x 792.
    sheets.slots = BuildPageSlots({{0, 2}}, PageParity::All, false);
    sheets.pagesPerSide = 2;
    sheets.sheets = ChooseSheetLayout(2, {{12240, 15840}}, std::nullopt);
    ASSERT_EQ(Print(sheets), PrintOutcome::Printed);
    std::string info = RunTool("pdfinfo -f 1 -l 2 '" + out_ + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  792 x 612"), std::string::npos) << info;
    std::string first = RunTool("pdftotext -f 1 -l 1 '" + out_ + "' -");
    EXPECT_NE(first.find("Page 1 text"), std::string::npos) << first;
    EXPECT_NE(first.find("Page 2 text"), std::string::npos) << first;
}

// After printing, the view paints what it showed before: each page keeps its place in the view,
// not the printed page's origin at the top, where every page would count as visible.
TEST_F(PrintJobTest, PagesKeepTheirPlaceInTheViewAfterPrinting) {
    // The view is made shorter than a page before the pages are arranged, so that only the first
    // page is visible; the assertion on the range confirms this starting point.
    doc_->arrangement.paintViewSize = SIZE{1000, 400};
    Pages(6);
    doc_->ArrangePages();
    int first = -1, last = -1;
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    ASSERT_EQ(last, 0);
    std::vector<RECT> before;
    for (int i = 0; i < 6; ++i) before.push_back(doc_->pages.GetAs<TPage>(i)->ScreenBounds);
    // Guards the comparison below: the sixth page has to lie clearly beneath the first, otherwise
    // pages all placed at one origin could pass unnoticed.
    ASSERT_GT(before[5].top, before[0].bottom);

    PrintRun run;
    run.slots = BuildPageSlots({{0, 5}}, PageParity::All, false);
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    for (int i = 0; i < 6; ++i) {
        const RECT after = doc_->pages.GetAs<TPage>(i)->ScreenBounds;
        EXPECT_TRUE(EqualRect(&after, &before[static_cast<std::size_t>(i)])) << "page " << i;
    }
    ASSERT_TRUE(VisiblePageRange(*doc_, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

// Printing pages out of view brings back their paragraphs' texts to draw them and lets go again
// only those it brought back: a text held before stays held, and the pages print whole.
TEST_F(PrintJobTest, PrintedPagesLetGoOnlyTheTextsTheyBroughtBack) {
    Pages(4);
    // Every text starts out released, so that any text held after the print is there either
    // because paragraph 2 was read below or because printing failed to let it go.
    doc_->ReleasePlainTexts();
    ASSERT_TRUE(doc_->Paragraph(0)->PlainTextReleased());
    doc_->Paragraph(2)->PlainText();  // held by someone before the print
    PrintRun run;
    run.slots = BuildPageSlots({{0, 3}}, PageParity::All, false);
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doc_->Paragraph(i)->PlainTextReleased(), i != 2) << "paragraph " << i;
    if (!HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing; the PDF was written but not read";
    const std::string text = RunTool("pdftotext '" + out_ + "' -");
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(text.find("Page " + std::to_string(i) + " text"), std::string::npos) << text;
}

TEST_F(PrintJobTest, AJobThatCannotStartPrintsNothing) {
    Pages(1);
    PrintRun run;
    run.slots = {0};
    // A folder that does not exist cannot take the output file.
    out_ = folder_.File("missing/job.pdf");
    EXPECT_EQ(Print(run), PrintOutcome::Failed);
    // The switch has to be off after a failed start too, not just after a completed print;
    // otherwise later painting would go on as if for the printer.
    EXPECT_FALSE(doc_->Switch(model::DocSwitch::PrinterDrawing));
}

// The colour (0xRRGGBB) of device pixel (x, y) of a page rendered at 600 dpi; -1 when
// it cannot be read.
long DevicePixel(const std::string& pdf, int x, int y, int page = 1) {
    const std::string p = std::to_string(page);
    std::string ppm = RunTool("pdftoppm -r 600 -f " + p + " -l " + p + " -x " + std::to_string(x) + " -y " + std::to_string(y) +
                              " -W 1 -H 1 -singlefile '" + pdf + "'");
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    // %n stores how many characters were read but does not count as a conversion, so a complete
    // header yields 3, not 4.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3)
        return -1;
    // Exactly one whitespace byte separates the header from the pixel data. It must be skipped by
    // count, since a pixel byte may itself have the value of a space or a line end.
    std::size_t at = static_cast<std::size_t>(consumed) + 1;
    if (at + 3 > ppm.size()) return -1;
    // Plain char may be signed; without the cast a byte of 0xFF would become -1 and spoil the
    // other channels when shifted and combined.
    auto c = [&](int i) { return static_cast<unsigned char>(ppm[at + i]); };
    return (c(0) << 16) | (c(1) << 8) | c(2);
}

TEST_F(PrintJobTest, CutLinesAreBlackDotsBetweenRows) {
    Pages(4);
    if (!HasTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils missing";
    PrintRun run;
    run.slots = BuildPageSlots({{0, 3}}, PageParity::All, false);
    // Four pages to a side make two rows, so the cut runs halfway down: 6600 / 2 = 3300, with the
    // dots on pixel row 3299. A dark pixel at x 30 beside a white one at 31 shows dots and not a
    // solid line; the pixel nine rows higher shows that the line is thin.
    run.pagesPerSide = 4;
    run.sheets = ChooseSheetLayout(4, {{12240, 15840}}, std::nullopt);
    run.cutLines = true;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    // A Letter sheet of 5100 x 6600 device pixels: the line between the rows is at y 3299.
    EXPECT_EQ(DevicePixel(out_, 30, 3299), 0x000000);
    EXPECT_EQ(DevicePixel(out_, 31, 3299), 0xFFFFFF);
    EXPECT_EQ(DevicePixel(out_, 30, 3290), 0xFFFFFF);

    // Booklets on a duplex printer: only the front sides get them.
    Pages(8);
    // The run keeps its four pages to a side, so eight pages give two sides: output page 1 is a
    // front and page 2 its back.
    run.slots = BuildPageSlots({{0, 7}}, PageParity::All, false);
    run.cutLinesOnFrontsOnly = true;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_EQ(DevicePixel(out_, 30, 3299, 1), 0x000000);
    EXPECT_EQ(DevicePixel(out_, 30, 3299, 2), 0xFFFFFF);
}

// Stands in for the dialogs of a print. Each question is recorded before it is answered from the
// public fields, so a test sets the answers, runs a plan or request, and then looks at what was
// asked and in which order.
class StepAnswers : public PrintStepQuestions {
public:
    // Steps count from 0, so the default cancelAt of -1 never cancels. The name check ties this
    // class to plans run under the name "Office", which is why tests pass that name even when the
    // device context is the PDF printer's.
    bool ShowTwoSidedStep(const std::u16string& printer, int sheets, int step, const TwoSidedCode&) override {
        asked.push_back({step, sheets});
        EXPECT_EQ(printer, u"Office");
        return step != cancelAt;
    }
    int AskMarginScaling(int message, const std::u16string& text) override {
        messages.push_back(message);
        lastText = text;
        return marginAnswer;
    }
    void ShowPrintMessage(const std::u16string& text, bool error) override {
        shown.push_back(text);
        errors += error;
    }
    bool ConfirmPaperSubstitution(const std::u16string& text) override {
        substitutions.push_back(text);
        return acceptSubstitution;
    }
    // Hands out the listed files one by one. An empty list means that the user gives no answer,
    // which the caller sees as false, with the proposal recorded all the same.
    bool AskJobOutputFile(const std::u16string& proposal, std::u16string& chosen) override {
        proposals.push_back(proposal);
        if (files.empty()) return false;
        chosen = files.front();
        files.erase(files.begin());
        return true;
    }
    std::vector<std::u16string> files, proposals;  // the later jobs' answers, in order
    int cancelAt = -1;
    int marginAnswer = IDYES;
    std::vector<std::u16string> shown;
    int errors = 0;
    std::vector<int> messages;
    std::u16string lastText;
    // Pairs of step and sheet count, in that order, although the question receives the sheets
    // first.
    std::vector<std::pair<int, int>> asked;
    std::vector<std::u16string> substitutions;
    bool acceptSubstitution = true;
};

TEST_F(PrintJobTest, PlansRunOnAQueueWithDuplexAndManualSteps) {
    Pages(3);
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350, true));
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    PrintRun base;
    base.title = u"Plan";
    StepAnswers answers;

    PrintChoices duplex;
    duplex.slots = BuildPageSlots({{0, 2}}, PageParity::All, false);
    duplex.twoSided = true;
    duplex.copies = 2;
    // With this printer code the plan leaves turning the paper to the printer: the two copies
    // arrive as two jobs, both with a duplex ticket, and no two-sided step is shown.
    duplex.printerCode = {1, 0, 0};
    EXPECT_EQ(RunPrintPlan(*doc_, dc, PlanPrint(duplex, {}), base, duplex.printerCode, u"Office", answers),
              PrintOutcome::Printed);
    ASSERT_EQ(printers_.printers->jobs.size(), 2u);
    for (const auto& job : printers_.printers->jobs) {
        EXPECT_EQ(job.ticket.duplex, DMDUP_VERTICAL);
        EXPECT_EQ(job.ticket.title, u"Plan");
    }
    EXPECT_TRUE(answers.asked.empty());

    // Cancelling the turn of the stack leaves the first pass as the only job.
    printers_.printers->jobs.clear();
    PrintChoices manual = duplex;
    manual.copies = 1;
    // With the code all zero the same pages are printed in two passes by hand. Three pages need
    // two sheets, so both steps report 2; step 0 is accepted and its pass is sent, then step 1 is
    // cancelled before the second.
    manual.printerCode = {0, 0, 0};
    answers.cancelAt = 1;
    EXPECT_EQ(RunPrintPlan(*doc_, dc, PlanPrint(manual, {}), base, manual.printerCode, u"Office", answers),
              PrintOutcome::Cancelled);
    EXPECT_EQ(printers_.printers->jobs.size(), 1u);
    EXPECT_EQ(answers.asked, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    // The size check above does not stop the test when it fails, so the first job is read only if
    // there is one.
    if (!printers_.printers->jobs.empty()) EXPECT_EQ(printers_.printers->jobs[0].ticket.duplex, DMDUP_SIMPLEX);
    DeleteDC(dc);
}

// A print of two jobs (the fronts, then the turned stack) given one output file: the second job
// must not replace what the first wrote; it asks for a file of its own, refuses the first one's
// name again, and without an answer stops, leaving the first job's file whole.
TEST_F(PrintJobTest, LaterJobsOfAPrintNeverReuseTheFirstJobsFile) {
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    Pages(4);
    HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    PrintChoices manual;
    // Four pages by hand split into a job of fronts, pages 1 and 3, and a job of backs, pages 2
    // and 4. The searches further down tell the two files apart by pages 1 and 2.
    manual.slots = BuildPageSlots({{0, 3}}, PageParity::All, false);
    manual.twoSided = true;
    manual.printerCode = {0, 0, 0};
    const PrintPlan plan = PlanPrint(manual, {});
    ASSERT_EQ(plan.jobs.size(), 2u);
    PrintRun base;
    base.title = u"Plan";
    base.output = platform::WideFromName(out_);
    const std::string second = folder_.File("backs.pdf");
    // Line ends and page feeds are squeezed into single spaces, so a search for words does not
    // depend on where the tool breaks lines.
    auto words = [](const std::string& pdf) { return RunTool("pdftotext '" + pdf + "' - | tr -s '\\n\\f' ' '"); };

    StepAnswers answers;
    // Three answers for the second job: the first job's path as it is, the same file reached
    // through "." in the path, and finally a new file. The first two are refused, so there are
    // three proposals and two notices.
    answers.files = {base.output, platform::WideFromName(folder_.File(".") + "/job.pdf"), platform::WideFromName(second)};
    EXPECT_EQ(RunPrintPlan(*doc_, dc, plan, base, manual.printerCode, u"Office", answers), PrintOutcome::Printed);
    EXPECT_EQ(answers.proposals.size(), 3u);
    EXPECT_EQ(answers.proposals[0], platform::WideFromName(folder_.File("job (2).pdf")));
    EXPECT_EQ(answers.shown, (std::vector<std::u16string>{kOutputFileTakenMessage, kOutputFileTakenMessage}))
        << "the first job's file is refused however it is spelt";
    const std::string fronts = words(out_), backs = words(second);
    EXPECT_NE(fronts.find("Page 1"), std::string::npos) << fronts;
    EXPECT_EQ(fronts.find("Page 2"), std::string::npos) << fronts;
    EXPECT_NE(backs.find("Page 2"), std::string::npos) << backs;
    EXPECT_EQ(backs.find("Page 1"), std::string::npos) << backs;

    // Nobody to answer: the later job is refused and the first job's file stays as written.
    std::filesystem::remove(second);
    StepAnswers silent;
    EXPECT_EQ(RunPrintPlan(*doc_, dc, plan, base, manual.printerCode, u"Office", silent), PrintOutcome::Cancelled);
    EXPECT_EQ(words(out_), fronts);
    EXPECT_FALSE(std::filesystem::exists(second));
    DeleteDC(dc);
}

// The number goes in front of the extension, or at the end when there is none. A dot in a folder
// name such as v1.0 does not start an extension, nor does the dot that begins a file name, so
// ".hidden" becomes ".hidden (2)".
TEST(PrintPlan, LaterJobsAreOfferedTheOutputFileNumbered) {
    const struct {
        const char16_t* output;
        int number;
        const char16_t* expected;
    } cases[] = {
        {u"/tmp/report.pdf", 2, u"/tmp/report (2).pdf"},
        {u"/tmp/report", 3, u"/tmp/report (3)"},
        {u"/tmp/v1.0/report", 2, u"/tmp/v1.0/report (2)"},
        {u"/tmp/.hidden", 2, u"/tmp/.hidden (2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedOutputFile(c.output, c.number), c.expected);
}

TEST_F(PrintJobTest, MarginsInsideTheUnprintableBorderAskForScaling) {
    Pages(2);
    // The queue's border of 6350 thousandths of a millimetre is 6.35 mm, a quarter inch, which is
    // 360 of the twips that page margins are measured in.
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350, false));
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const EdgeMargins border = PrinterUnprintableBorder(dc);  // a quarter inch all round
    EXPECT_EQ(border.left, 360);
    EXPECT_EQ(border.bottom, 360);
    DeleteDC(dc);

    const std::vector<int> slots{0, 1};
    EXPECT_DOUBLE_EQ(FindMarginScaling(*doc_, slots, {}, 1, border).scale, 1.0);
    doc_->Section(0)->pageSetup.topMargin = 200;
    // The existing pages were laid out with the old margin, so they are dropped and built again
    // before the check.
    doc_->ClearPages();
    doc_->CompletePagination();
    MarginCheck check = FindMarginScaling(*doc_, slots, {}, 1, border);
    // The top margin of 200 twips is 160 short of the border's 360. Twice that, 320, comes off the
    // page height: 15520 / 15840, or about 0.98. The section is reported counting from 1, as the
    // message shows it.
    EXPECT_NEAR(check.scale, (15840.0 + 400 - 720) / 15840, 1e-6);
    EXPECT_EQ(check.section, 1);

    StepAnswers answers;
    SheetLayout sheets;
    // Yes stores the proposed scale, No goes on at full size and overwrites the scale stored
    // before, and Cancel returns false so that nothing should be printed. The second argument
    // selects the message: 24 for false, 25 for true.
    EXPECT_TRUE(SettleMarginScaling(check, false, sheets, answers));
    EXPECT_DOUBLE_EQ(sheets.extraScale, check.scale);
    EXPECT_NE(answers.lastText.find(u"The margins of section 1 are set"), std::u16string::npos);
    answers.marginAnswer = IDNO;
    EXPECT_TRUE(SettleMarginScaling(check, true, sheets, answers));
    EXPECT_DOUBLE_EQ(sheets.extraScale, 1.0);
    answers.marginAnswer = IDCANCEL;
    EXPECT_FALSE(SettleMarginScaling(check, false, sheets, answers));
    EXPECT_EQ(answers.messages, (std::vector<int>{24, 25, 24}));

    // Printed with the extra scaling, the shrunk page stays centred: its left margin grows.
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    PrintRun run;
    run.slots = {0};
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    std::string full = RunTool("pdftotext -bbox '" + out_ + "' -");
    run.sheets.extraScale = 0.9;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    std::string shrunk = RunTool("pdftotext -bbox '" + out_ + "' -");
    // The search text is six characters long, so the number starts six further on and conversion
    // stops at the closing quote. The result is -1 when the page has no words, which fails both
    // comparisons.
    auto firstLeft = [](const std::string& bbox) {
        std::size_t at = bbox.find("xMin=\"");
        return at == std::string::npos ? -1.0 : std::stod(bbox.substr(at + 6));
    };
    EXPECT_NEAR(firstLeft(full), 72.0, 1.0);
    // At 0.9 the page leaves a tenth of its width free, half of it on each side: 612 x 0.05 = 30.6
    // points. The one-inch margin shrinks to 72 x 0.9 = 64.8, so the text starts at 95.4.
    EXPECT_NEAR(firstLeft(shrunk), 612 * 0.05 + 72 * 0.9, 1.0);
}

// The names of the printer's forms.
std::vector<std::u16string> FormNames(const std::u16string& printer) {
    HANDLE handle = nullptr;
    std::vector<std::u16string> names;
    if (!OpenPrinterW(printer.c_str(), &handle, nullptr)) return names;
    DWORD needed = 0, returned = 0;
    // The first call passes no buffer and is expected to fail; it is made for the byte count it
    // leaves in needed. A count of zero skips the second call.
    EnumFormsW(handle, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (needed && EnumFormsW(handle, 1, buffer.data(), needed, &needed, &returned))
        for (DWORD i = 0; i < returned; ++i) names.emplace_back(reinterpret_cast<FORM_INFO_1W*>(buffer.data())[i].pName);
    ClosePrinter(handle);
    return names;
}

TEST_F(PrintJobTest, AnUnknownPaperSizePrintsOnATemporaryForm) {
    // 100 x 150 mm.
    model::PageSetup& setup = doc_->Section(0)->pageSetup;
    setup.pageWidth = 5669;
    setup.pageHeight = 8504;
    // Half-inch margins leave 5669 - 1440 = 4229 twips of text width on this small page.
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 720;
    doc_->RecomputePageMetrics();
    Pages(1);
    const std::u16string pdf = platform::print::kPdfPrinterName;
    const std::size_t formsBefore = FormNames(pdf).size();
    {
        // The inner block sets the lifetime: leaving it destroys the object, which takes its
        // temporary form off the printer again, as the count after the block shows.
        TemporaryPaperForms forms(pdf);
        const std::u16string name = forms.FindOrCreate(100000, 150000);
        EXPECT_EQ(name, u"_qil_100000 x 150000");
        // Sizes are in thousandths of a millimetre, so both sides are 0.4 mm off. The form made
        // before is found again and the printer has one more form, not two.
        EXPECT_EQ(forms.FindOrCreate(100400, 149600), name);  // within a millimetre
        EXPECT_EQ(FormNames(pdf).size(), formsBefore + 1);
    }
    EXPECT_EQ(FormNames(pdf).size(), formsBefore);

    PrintRun run;
    run.slots = {0};
    run.printer = pdf;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    // The print needs a form for this size as well, and must not leave it behind on the printer.
    EXPECT_EQ(FormNames(pdf).size(), formsBefore);
    if (!HasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    std::string info = RunTool("pdfinfo '" + out_ + "'");
    // 100 mm is 283.46 points, whereas the rounded twips would give 5669 / 20 = 283.45, so the
    // match shows that the size came from the form. Only the leading digits are compared.
    EXPECT_NE(info.find("283.46"), std::string::npos) << info;
    EXPECT_NE(info.find("x 425.19"), std::string::npos) << info;
}

TEST_F(PrintJobTest, RequestsLeaveOutEnvelopesAndReportPrintersThatCannotPrint) {
    Pages(4);
    StepAnswers answers;
    PrintRequest request;
    request.printer = platform::print::kPdfPrinterName;
    request.output = platform::WideFromName(out_);
    // One of the four pages counts as an envelope and is left out, so three are printed and the
    // result offers to print the envelopes afterwards.
    request.envelopePages = 1;
    PrintResult printed = PrintRequested(*doc_, request, answers);
    EXPECT_EQ(printed.outcome, PrintOutcome::Printed);
    EXPECT_TRUE(printed.offerEnvelopes);
    EXPECT_TRUE(answers.shown.empty());
    if (HasTool("pdfinfo")) {
        std::string info = RunTool("pdfinfo '" + out_ + "'");
        EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    }

    // A job that cannot start reports the printer and offers nothing.
    request.output = platform::WideFromName(folder_.File("missing/out.pdf"));
    PrintResult failed = PrintRequested(*doc_, request, answers);
    EXPECT_EQ(failed.outcome, PrintOutcome::Failed);
    EXPECT_FALSE(failed.offerEnvelopes);
    request.printer = u"Gone";
    EXPECT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Failed);
    // The missing folder and the unknown printer each add the same notice, and the successful
    // print before them added none.
    EXPECT_EQ(answers.shown, (std::vector<std::u16string>(2, kCannotInitializePrinter)));

    // Landscape pages two to a side have no room for booklet spreads.
    std::swap(doc_->Section(0)->pageSetup.pageWidth, doc_->Section(0)->pageSetup.pageHeight);
    doc_->RecomputePageMetrics();
    doc_->ClearPages();
    doc_->CompletePagination();
    // The working printer is set again so that the refusal can only come from the booklet check.
    // It counts as cancelled, not failed, and the notices are emptied first so that it stands
    // alone.
    request.printer = platform::print::kPdfPrinterName;
    request.booklets = true;
    request.pagesPerSideIndex = 1;
    answers.shown.clear();
    EXPECT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Cancelled);
    EXPECT_EQ(answers.shown, (std::vector<std::u16string>{kBookletsRefusedMessage}));
}

// Pages of sizes no paper table holds print on sheets of their own size: the PDF printer takes
// any, a queue that takes custom sizes is asked for the size by a custom media name, and a queue
// that takes none is named with the paper it prints on before printing (Cancel prints nothing).
TEST_F(PrintJobTest, CustomPapersPrintAtTheirOwnSize) {
    Pages(1);
    StepAnswers answers;
    PrintRequest request;
    request.output = platform::WideFromName(out_);
    // Media names give the shorter side first, whichever way the page lies: 8504 x 5669 twips is a
    // landscape page of 150 x 100 mm but is asked for as 100x150. The ticket's landscape flag
    // carries the direction separately.
    const struct {
        int width, height;  // twips
        const char* media;  // as the custom queue is asked for it
    } papers[] = {
        {7200, 10080, "custom_127x177.8mm_127x177.8mm"},    // 5 x 7 in
        {8504, 5669, "custom_100x150mm_100x150mm"},         // 150 x 100 mm, landscape
        {20000, 14000, "custom_246.9x352.8mm_246.9x352.8mm"},  // landscape, larger than A4
    };
    platform::print::PrinterInfo queue = testing_support::ScriptedPrinters::Queue(u"Custom", 0);
    queue.custom = platform::print::PaperExtent{50000, 50000, 500000, 500000};
    // Assigning replaces the whole list, so these two are the only scripted queues; the PDF
    // printer is still reached by its own name.
    printers_.printers->printers = {queue, testing_support::ScriptedPrinters::Queue(u"Office", 0)};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.width);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = paper.width;
        setup.pageHeight = paper.height;
        setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 720;
        doc_->RecomputePageMetrics();
        // The same document takes on each size in turn, so pages laid out for the previous paper
        // must go before it is paginated again.
        doc_->ClearPages();
        doc_->CompletePagination();
        request.printer = platform::print::kPdfPrinterName;
        ASSERT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Printed);
        ExpectFirstMediaBox(paper.width / 20.0, paper.height / 20.0);
        request.printer = u"Custom";
        printers_.printers->jobs.clear();
        // Without an output file the job goes to the queue, where its ticket can be read. The path
        // is put back afterwards for the PDF print of the next paper.
        request.output.clear();
        ASSERT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Printed);
        request.output = platform::WideFromName(out_);
        ASSERT_EQ(printers_.printers->jobs.size(), 1u);
        EXPECT_EQ(printers_.printers->jobs[0].ticket.media, paper.media);
        EXPECT_EQ(printers_.printers->jobs[0].ticket.landscape, paper.width > paper.height);
    }
    EXPECT_TRUE(answers.substitutions.empty());

    // An actual paper size chosen: the page is printed on it, the sheet turned as the page stands.
    request.printer = platform::print::kPdfPrinterName;
    // A4 given upright, in twips. The page left by the loop is landscape, 20000 x 14000, so the
    // sheet is turned to 842 x 595 points.
    request.paper = SheetSize{11906, 16838};
    ASSERT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Printed);
    ExpectFirstMediaBox(842.0, 595.0);
    // With a paper still chosen, the next request would not have to find one for the page's own
    // size, and the notice about a substitute would not be tested.
    request.paper.reset();

    // 246.9 x 352.8 mm on a queue of Letter and A4 only: the notice names the largest paper;
    // Cancel prints nothing.
    request.printer = u"Office";
    request.output.clear();
    printers_.printers->jobs.clear();
    answers.acceptSubstitution = false;
    EXPECT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Cancelled);
    EXPECT_TRUE(printers_.printers->jobs.empty());
    ASSERT_EQ(answers.substitutions.size(), 1u);
    EXPECT_NE(answers.substitutions[0].find(u"\"Office\" has no paper of "), std::u16string::npos);
    EXPECT_NE(answers.substitutions[0].find(u"It will print on A4 sheet, 210 x 297 mm instead."), std::u16string::npos);
    // Accepted, the page prints on that paper.
    answers.acceptSubstitution = true;
    ASSERT_EQ(PrintRequested(*doc_, request, answers).outcome, PrintOutcome::Printed);
    ASSERT_EQ(printers_.printers->jobs.size(), 1u);
    EXPECT_EQ(printers_.printers->jobs[0].ticket.media, "iso_a4_210x297mm");
}

TEST_F(PrintJobTest, WithoutAnOutputNameTheUserChoosesTheFileOrCancels) {
    Pages(2);
    std::u16string chosen = platform::WideFromName(folder_.File("chosen.pdf"));
    bool cancel = false;
    int asked = 0;
    // The lambda holds the locals by reference, so changing cancel later changes its answer. For
    // the same reason the previous interceptor is restored before the test ends: a later call
    // would reach variables that no longer exist.
    auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        ++asked;
        if (cancel) return FALSE;
        std::copy(chosen.begin(), chosen.end(), ofn->lpstrFile);
        // std::copy writes only the characters of the path, so the terminating null has to be
        // added by hand.
        ofn->lpstrFile[chosen.size()] = u'\0';
        return TRUE;
    });
    HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    PrintRun run;
    run.slots = {0, 1};
    // Called directly because the fixture's helper would fill in an output name, and then no
    // dialog would appear. Each of the two prints asks once, which makes two in all.
    EXPECT_EQ(PrintRunToDc(*doc_, dc, run), PrintOutcome::Printed);
    EXPECT_EQ(testing_support::ReadFile(folder_.File("chosen.pdf")).substr(0, 5), "%PDF-");
    cancel = true;
    EXPECT_EQ(PrintRunToDc(*doc_, dc, run), PrintOutcome::Cancelled);
    EXPECT_EQ(asked, 2);
    DeleteDC(dc);
    platform::SetFileDialogInterceptor(previous);
}

TEST_F(PrintJobTest, ALandscapePageAmongUprightOnesStaysInItsCell) {
    // Paragraph 0 closes an upright section; paragraph 1 is on a landscape page.
    auto* landscape = new model::TSection(doc_.get());
    landscape->Init();
    // The setup is copied whole before width and height are swapped, so the two sections differ
    // only in the direction of the page.
    landscape->pageSetup = doc_->Section(0)->pageSetup;
    std::swap(landscape->pageSetup.pageWidth, landscape->pageSetup.pageHeight);
    doc_->InsertSection(1, landscape);
    doc_->AppendParagraph(model::Story::Main);
    model_test::Load(*doc_->Paragraph(0),
                     model_test::Stream().Text("Page 1 text").Tag(model::TagType::SectionBreak, doc_->Section(0)->Handle()));
    model_test::Load(*doc_->Paragraph(1), model_test::Stream().Text("Wide page").End());
    doc_->RecomputePageMetrics();
    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 2);
    if (!HasTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
    PrintRun run;
    run.slots = {0, 1};
    run.pagesPerSide = 4;
    // Both page sizes go into the choice of layout. Two columns on a Letter sheet make each cell
    // 612 / 2 = 306 by 792 / 2 = 396 points, and at 72 dpi one pixel is one point.
    run.sheets = ChooseSheetLayout(4, {{12240, 15840}, {15840, 12240}}, std::nullopt);
    ASSERT_EQ(run.sheets.columns, 2);
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    // The top right cell (306 x 396 points) at 72 dpi: the wide page stands turned a quarter to
    // the left, its first line running up its left edge near the bottom.
    std::string pgm = RunTool("pdftoppm -r 72 -gray -x 306 -y 0 -W 306 -H 396 -singlefile '" + out_ + "'");
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &consumed), 3);
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    // The loop below indexes the pixels directly, one byte each, so the image must be known to be
    // complete first.
    ASSERT_GE(pgm.size(), start + static_cast<std::size_t>(width) * height);
    // The bounds start inside out, so the first dark pixel sets all four. If right is still -1
    // afterwards, no dark pixel was found.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y) * width + x]) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing printed in the cell";
    // An upright line of text would be wider than tall; a turned one is the reverse. Its place is
    // tested as well: within the left 80 of 306 pixels and entirely below the middle, 396 / 2 =
    // 198.
    EXPECT_GT(bottom - top, 2 * (right - left));
    EXPECT_LT(right, 80);
    EXPECT_GT(top, 198);
}

// The text-outs of a page painted with the document at a zoom: (x, y, text) of each.
struct TextOut {
    int x, y;
    std::string text;
};
// Zoom and switch are set before the screen rectangles are updated, and the recording context
// takes its size from those rectangles, so this order matters. Both settings stay changed on
// return; the caller has to put them back.
std::vector<TextOut> PaintedTextOuts(model::TDoc& document, TPage& page, int zoom, bool printing) {
    document.SetZoomPercent(zoom);
    document.SetSwitch(model::DocSwitch::PrinterDrawing, printing);
    UpdateBoxScreenRects(page);
    HDC dc = platform::gdi::CreateRecordingDC(page.ScreenBounds.right - page.ScreenBounds.left,
                                              page.ScreenBounds.bottom - page.ScreenBounds.top);
    PaintBox(page, dc, 0, 0);
    std::vector<TextOut> outs;
    for (const std::string& line : platform::gdi::RecordedLines(dc)) {
        TextOut out{};
        // rfind with position 0 tests only for a prefix. Lines for other calls, or without two
        // coordinates, are passed over.
        if (line.rfind("ExtTextOut ", 0) != 0 || std::sscanf(line.c_str(), "ExtTextOut %d,%d", &out.x, &out.y) != 2)
            continue;
        std::size_t open = line.find('\''), close = line.find('\'', open + 1);
        out.text = line.substr(open + 1, close - open - 1);
        outs.push_back(out);
    }
    DeleteDC(dc);
    return outs;
}

TEST_F(PrintJobTest, APrintedPageShowsTheTextOutsOfItsPreviewScaled) {
    Pages(2);
    TPage* page = GetPage(*doc_, 1);
    ASSERT_NE(page, nullptr);
    doc_->printPreview = 1;
    const std::vector<TextOut> preview = PaintedTextOuts(*doc_, *page, 100, false);
    doc_->printPreview = 0;
    // A 192-dpi printer: the page laid out at twice the screen's pixels.
    const std::vector<TextOut> printed = PaintedTextOuts(*doc_, *page, 200, true);
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, false);
    doc_->SetZoomPercent(100);
    UpdateBoxScreenRects(*page);
    ASSERT_FALSE(preview.empty());
    // Text-outs are compared pair by pair, so the counts must match before the printed ones are
    // indexed.
    ASSERT_EQ(printed.size(), preview.size());
    for (std::size_t i = 0; i < preview.size(); ++i) {
        EXPECT_EQ(printed[i].text, preview[i].text) << i;
        // Positions are rounded to whole pixels at each zoom separately, so doubling the preview's
        // value may miss the printed one slightly; two pixels are allowed.
        EXPECT_NEAR(printed[i].x, 2 * preview[i].x, 2) << printed[i].text;
        EXPECT_NEAR(printed[i].y, 2 * preview[i].y, 2) << printed[i].text;
    }
}

}  // namespace
