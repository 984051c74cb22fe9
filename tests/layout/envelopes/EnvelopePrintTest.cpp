// Printing envelopes to the PDF printer: one page per envelope in a job of its own name, the page
// placed by the feed method on paper set up for it, copies collated or not, and the envelope
// print dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../LayoutFixture.h"
#include "framework/App.h"
#include "framework/base/Units.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "framework/testing/DialogDriver.h"
#include "layout/PaintLines.h"
#include "layout/Pagination.h"
#include "layout/envelopes/Envelopes.h"
#include "layout/print/PrintJob.h"
#include "model/Section.h"
#include "platform/PrintDlg.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/PrintScript.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::HasTool;
using testing_support::RunTool;
using namespace layout;

// Three envelopes of 9360 x 5220 twips, "Ann", "Bob" and "Cy", each on a page of its own.
class EnvelopePrintTest : public layout_test::LayoutTest {
protected:
    EnvelopePrintTest() {
        InstallPaginationHooks();
        UseFont(serif_);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = 9360;
        setup.pageHeight = 5220;
        setup.leftMargin = setup.rightMargin = 720;
        setup.topMargin = setup.bottomMargin = 720;
        doc_->RecomputePageMetrics();
        const char* names[] = {"Ann", "Bob", "Cy"};
        while (doc_->StoryCount(model::Story::Main) < 3) doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < 3; ++i) {
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text(names[i]).End());
            if (i > 0) model::SetParFormatAttr(doc_->Paragraph(i)->format, model::ParAttr::PageBreakBefore, 1);
        }
        doc_->CompletePagination();
    }
    ~EnvelopePrintTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
    PrintOutcome Print(EnvelopePrintRun run, const std::u16string& printer = platform::print::kPdfPrinterName) {
        HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        run.printer = printer;
        run.output = platform::WideFromName(out_);
        const PrintOutcome outcome = PrintEnvelopePages(*doc_, dc, run);
        DeleteDC(dc);
        return outcome;
    }
    // The words of each page, and the left edge and page width (points) of the first word.
    std::vector<std::string> PageWords() {
        std::vector<std::string> words;
        const std::string bbox = RunTool("pdftotext -bbox '" + out_ + "' -");
        static const std::regex word("<word [^>]*>([^<]*)</word>");
        for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
            words.push_back((*it)[1]);
        return words;
    }
    double FirstLeft() {
        const std::string bbox = RunTool("pdftotext -bbox '" + out_ + "' -");
        const std::size_t at = bbox.find("xMin=\"");
        return at == std::string::npos ? -1.0 : std::stod(bbox.substr(at + 6));
    }
    std::string Info() { return RunTool("pdfinfo '" + out_ + "'"); }
    static double PageWidth(const std::string& info) {
        std::smatch m;
        return std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+)")) ? std::stod(m[1]) : -1.0;
    }
    static double PageHeight(const std::string& info) {
        std::smatch m;
        return std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+)")) ? std::stod(m[2]) : -1.0;
    }

    testing_support::ScopedPrinters printers_;
    testing_support::TempFolder folder_;
    std::string out_ = folder_.File("envelopes.pdf");
};

// On a queue with only Letter and A4 the envelope is placed on the paper by the feed method.
TEST_F(EnvelopePrintTest, EachEnvelopeIsAPagePlacedByTheFeedMethod) {
    if (!HasTool("pdfinfo") || !HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    printers_.printers->printers = {testing_support::ScriptedPrinters::Queue(u"Office", 0)};
    auto Print = [&](const EnvelopePrintRun& run) { return EnvelopePrintTest::Print(run, u"Office"); };
    EnvelopePrintRun run;
    run.pages = {0, 1, 2};
    run.feed = 0;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    std::string info = Info();
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Quillora - Envelopes\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\n"))) << info;
    EXPECT_EQ(PageWords(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    const double left = FirstLeft();
    EXPECT_NEAR(left, 36.0, 1.0) << "the page's own margin at the paper's corner";
    const double paper = PageWidth(info);
    EXPECT_GE(paper, 468.0) << "upright paper holds the envelope as it stands";

    // Fed centred: the envelope sits in the middle of the paper's width.
    run.feed = 1;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_NEAR(FirstLeft(), left + (PageWidth(Info()) - 468.0) / 2, 1.0);
    // At the right edge.
    run.feed = 2;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_NEAR(FirstLeft(), left + PageWidth(Info()) - 468.0, 1.0);

    // The sideways feeds turn the paper.
    for (int feed : {3, 4, 5}) {
        SCOPED_TRACE(feed);
        run.feed = feed;
        ASSERT_EQ(Print(run), PrintOutcome::Printed);
        info = Info();
        EXPECT_GT(PageWidth(info), PageHeight(info)) << info;
    }
}

// A printer that writes a file takes every envelope size of the Envelopes dialog as it is: the
// page's MediaBox is the envelope as it stands, whatever the feed method.
TEST_F(EnvelopePrintTest, EveryEnvelopeSizePrintsOnPaperOfItsOwnSize) {
    if (!HasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    for (int row = kFirstEnvelopeSize; row < kCustomPaperSize; ++row) {
        SCOPED_TRACE(PaperSizeName(row, true));
        // As the dialog sets it: the long side is the width.
        const PaperSize& size = PaperSizes[static_cast<std::size_t>(row)];
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = std::max(size.width, size.height);
        setup.pageHeight = std::min(size.width, size.height);
        doc_->RecomputePageMetrics();
        doc_->ClearPages();
        doc_->CompletePagination();
        EnvelopePrintRun run;
        run.pages = {0};
        run.feed = row % 6;
        run.faceUp = row % 2 == 0;
        ASSERT_EQ(Print(run), PrintOutcome::Printed);
        const std::string boxes = RunTool("pdfinfo -box -f 1 -l 99 '" + out_ + "'");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(boxes, m, std::regex("Page +1 MediaBox: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)")))
            << boxes;
        EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), setup.pageWidth / 20.0, 1.0) << boxes;
        EXPECT_NEAR(std::stod(m[4]) - std::stod(m[2]), setup.pageHeight / 20.0, 1.0) << boxes;
        EXPECT_EQ(boxes.find("Page    2"), std::string::npos) << boxes;
    }
    doc_->Section(0)->pageSetup.pageWidth = 9360;
    doc_->Section(0)->pageSetup.pageHeight = 5220;
    doc_->RecomputePageMetrics();
    doc_->ClearPages();
    doc_->CompletePagination();
    // The envelope sits at the sheet's corner: its own margin is the text's distance from the edge.
    EnvelopePrintRun run;
    run.pages = {0};
    run.feed = 1;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    if (HasTool("pdftotext")) {
        EXPECT_NEAR(FirstLeft(), 36.0, 1.0);
    }
}

TEST_F(EnvelopePrintTest, CollatedCopiesRepeatTheRunOthersRepeatEachPage) {
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    EnvelopePrintRun run;
    run.pages = {0, 1, 2};
    run.copies = 2;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_EQ(PageWords(), (std::vector<std::string>{"Ann", "Bob", "Cy", "Ann", "Bob", "Cy"}));
    run.collate = false;
    ASSERT_EQ(Print(run), PrintOutcome::Printed);
    EXPECT_EQ(PageWords(), (std::vector<std::string>{"Ann", "Ann", "Bob", "Bob", "Cy", "Cy"}));
}

TEST_F(EnvelopePrintTest, TheEnvelopeDialogHasItsOwnFormAndACancelPrintsNothing) {
    testing_support::GuiHarness gui;
    TApp app;
    std::vector<PRINTDLGW> seen;
    auto previous = platform::SetPrintDialogScript([&](const PRINTDLGW& pd) -> std::optional<platform::PrintDialogAnswer> {
        seen.push_back(pd);
        platform::PrintDialogAnswer answer;
        answer.ok = false;
        return answer;
    });
    EnvelopeRequest request{EnvelopeMode::PrintSelected, u"", {}, u"", true};
    testing_support::DialogDriver driver;
    EXPECT_EQ(PrintEnvelopes(request, doc_.get(), {0}), EnvelopePrintResult::Cancelled);
    platform::SetPrintDialogScript(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::u16string(seen[0].lpPrintTemplateName), u"PRINTENVDLG");
    EXPECT_EQ(seen[0].nCopies, 1);
    EXPECT_EQ(seen[0].Flags & (PD_RETURNDC | PD_COLLATE | PD_NOSELECTION), PD_RETURNDC | PD_COLLATE | PD_NOSELECTION);
    EXPECT_TRUE(driver.MessageDialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(out_));
    ForgetEnvelopePrintSettings();
}

// A queue that refuses the job: the user hears "Cannot initialize printer." and nothing counts
// as printed.
TEST_F(EnvelopePrintTest, ARefusedJobSaysThePrinterCannotBeInitialized) {
    testing_support::GuiHarness gui;
    TApp app;
    printers_.printers->printers = {testing_support::ScriptedPrinters::Queue(u"Office", 4230)};
    printers_.printers->printers[0].custom = platform::print::PaperExtent{76200, 127000, 330200, 482600};
    printers_.printers->defaultPrinter = u"Office";
    printers_.printers->refuse = true;
    auto previous = platform::SetPrintDialogScript([&](const PRINTDLGW&) -> std::optional<platform::PrintDialogAnswer> {
        platform::PrintDialogAnswer answer;
        answer.ok = true;
        answer.printer = u"Office";
        answer.copies = 1;
        return answer;
    });
    EnvelopeRequest request{EnvelopeMode::PrintSelected, u"", {}, u"", true};
    testing_support::DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    EXPECT_EQ(PrintEnvelopes(request, doc_.get(), {0}), EnvelopePrintResult::Failed);
    platform::SetPrintDialogScript(previous);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Cannot initialize printer.");
    EXPECT_TRUE(printers_.printers->jobs.empty());
    ForgetEnvelopePrintSettings();
}

// A queue gets the envelope's size as a custom paper where it takes one; a queue that has no
// such paper and takes no custom size is named with the paper it will use before printing,
// and Cancel there prints nothing.
TEST_F(EnvelopePrintTest, AQueuePrintsTheEnvelopeAsACustomSizeOrSaysWhichPaperItUses) {
    testing_support::GuiHarness gui;
    TApp app;
    platform::print::PrinterInfo custom = testing_support::ScriptedPrinters::Queue(u"Envelopes", 0);
    custom.custom = platform::print::PaperExtent{76200, 127000, 330200, 482600};
    printers_.printers->printers = {testing_support::ScriptedPrinters::Queue(u"Office", 4230), custom};
    std::u16string printer;
    auto previous = platform::SetPrintDialogScript([&](const PRINTDLGW&) -> std::optional<platform::PrintDialogAnswer> {
        platform::PrintDialogAnswer answer;
        answer.printer = printer;
        answer.copies = 1;
        return answer;
    });
    const EnvelopeRequest request{EnvelopeMode::PrintSelected, u"", {}, u"", true};

    printer = u"Envelopes";
    {
        testing_support::DialogDriver driver;
        EXPECT_EQ(PrintEnvelopes(request, doc_.get(), {0}), EnvelopePrintResult::Printed);
        EXPECT_TRUE(driver.MessageDialogs().empty());
    }
    ASSERT_EQ(printers_.printers->jobs.size(), 1u);
    // 6 1/2 x 3 5/8 in fed sideways: the upright paper turned.
    EXPECT_EQ(printers_.printers->jobs[0].ticket.media, "custom_92.1x165.1mm_92.1x165.1mm");
    EXPECT_TRUE(printers_.printers->jobs[0].ticket.landscape);

    printer = u"Office";
    {
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({mrCancel});
        EXPECT_EQ(PrintEnvelopes(request, doc_.get(), {0}), EnvelopePrintResult::Cancelled);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        const std::string& text = driver.MessageDialogs()[0].Text;
        EXPECT_NE(text.find("\"Office\" has no paper of 6 3/4 Envelope, 3 5/8 x 6 1/2 in"), std::string::npos) << text;
        EXPECT_NE(text.find("It will print on US Letter"), std::string::npos) << text;
    }
    EXPECT_EQ(printers_.printers->jobs.size(), 1u) << "nothing printed after Cancel";
    platform::SetPrintDialogScript(previous);
    ForgetEnvelopePrintSettings();
}

// A job that does not start prints nothing: a cancelled output file is Cancelled.
TEST_F(EnvelopePrintTest, AJobThatDoesNotStartPrintsNothing) {
    auto previous = platform::SetFileDialogInterceptor([](bool, OPENFILENAMEW*) -> std::optional<BOOL> { return FALSE; });
    HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EnvelopePrintRun run;
    run.pages = {0};
    run.printer = platform::print::kPdfPrinterName;
    EXPECT_EQ(PrintEnvelopePages(*doc_, dc, run), PrintOutcome::Cancelled);
    DeleteDC(dc);
    platform::SetFileDialogInterceptor(previous);
}

// The preview paints the first envelope of a private document at screen resolution and shows it
// in the image window.
class PreviewEnvelopes : public EnvelopeServices {
public:
    std::unique_ptr<model::TDoc> NewPrivateDocument() override { return std::move(spare); }
    void MoveToMainStoryEnd(model::TDoc&) override {}
    bool InsertEnvelope(model::TDoc&, const std::u16string& delivery, const std::optional<std::u16string>&, bool forPrinting,
                        bool) override {
        inserted.push_back(delivery);
        return forPrinting;
    }
    std::unique_ptr<model::TDoc> spare;
    std::vector<std::u16string> inserted;
};

TEST_F(EnvelopePrintTest, ThePreviewIsTheFirstEnvelopeAtScreenSize) {
    PreviewEnvelopes services;
    services.spare = std::move(doc_);
    SetEnvelopeServices(&services);
    EnvelopeRequest request{EnvelopeMode::Multiple, u"", {{u"a", u"Ann"}, {u"b", u"Bob"}}, u"Me", false};
    TBitmap picture;
    const bool painted = PaintEnvelopePreview(request, picture);
    SetEnvelopeServices(nullptr);
    doc_ = std::make_unique<model::TDoc>(true);
    ASSERT_TRUE(painted);
    EXPECT_EQ(services.inserted, std::vector<std::u16string>{u"Ann"}) << "only the first addressee";
    // 9360 x 5220 twips at 96 pixels per inch.
    EXPECT_NEAR(picture.GetWidth(), 624, 2);
    EXPECT_NEAR(picture.GetHeight(), 348, 2);
}

// The preview shows the envelope as it prints: formatting marks shown in the windows do not
// reach it.
TEST_F(EnvelopePrintTest, ThePreviewLeavesOutScreenMarks) {
    auto paint = [&](bool marks) {
        PreviewEnvelopes services;
        services.spare = std::make_unique<model::TDoc>(true);
        services.spare->InitNewDocument();
        SetEnvelopeServices(&services);
        DisplayOptions().formattingMarks = marks;
        DisplayOptions().paragraphMarks = marks;
        TBitmap picture;
        EXPECT_TRUE(PaintEnvelopePreview(EnvelopeRequest{EnvelopeMode::Single, u"Ann", {}, u"Me", false}, picture));
        SetEnvelopeServices(nullptr);
        DisplayOptions() = TDisplayOptions{};
        std::vector<std::string> rows;
        for (int y = 0; y < picture.GetHeight(); ++y)
            rows.emplace_back(static_cast<const char*>(picture.GetScanLine(y)), static_cast<std::size_t>(picture.GetWidth()) * 3);
        return rows;
    };
    const auto plain = paint(false);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == paint(true)) << "a mark of the screen drawn into the preview";
}

// Envelopes printed at once go through a private document: one envelope per addressee, the
// first taking the new document's empty paragraph, every page printed, and the private document
// gone afterwards; the active document is left alone.
TEST_F(EnvelopePrintTest, EnvelopesPrintedAtOnceGoThroughAPrivateDocument) {
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    testing_support::GuiHarness gui;
    TApp app;
    struct Recording : PreviewEnvelopes {
        bool InsertEnvelope(model::TDoc& document, const std::u16string& delivery,
                            const std::optional<std::u16string>& returnAddress, bool forPrinting, bool continues) override {
            calls.push_back({&document, forPrinting, continues, returnAddress});
            return PreviewEnvelopes::InsertEnvelope(document, delivery, returnAddress, forPrinting, continues);
        }
        struct Call {
            model::TDoc* document;
            bool forPrinting, continues;
            std::optional<std::u16string> returnAddress;
        };
        std::vector<Call> calls;
    } services;
    model::TDoc* privateDocument = doc_.get();
    services.spare = std::move(doc_);
    SetEnvelopeServices(&services);
    auto previousDialog = platform::SetPrintDialogScript([](const PRINTDLGW&) -> std::optional<platform::PrintDialogAnswer> {
        platform::PrintDialogAnswer answer;
        answer.printer = platform::print::kPdfPrinterName;
        return answer;
    });
    const std::u16string chosen = platform::WideFromName(out_);
    auto previousFile = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        std::copy(chosen.begin(), chosen.end(), ofn->lpstrFile);
        ofn->lpstrFile[chosen.size()] = u'\0';
        return TRUE;
    });
    EnvelopeRequest request{EnvelopeMode::Multiple, u"", {{u"a", u"Ann"}, {u"b", u"Bob"}}, u"Me", false};
    testing_support::DialogDriver driver;
    const EnvelopePrintResult result = PrintEnvelopes(request, nullptr, {});
    platform::SetFileDialogInterceptor(previousFile);
    platform::SetPrintDialogScript(previousDialog);
    SetEnvelopeServices(nullptr);
    ForgetEnvelopePrintSettings();
    doc_ = std::make_unique<model::TDoc>(true);
    EXPECT_EQ(result, EnvelopePrintResult::Printed);
    EXPECT_EQ(services.inserted, (std::vector<std::u16string>{u"Ann", u"Bob"}));
    ASSERT_EQ(services.calls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(services.calls[i].document, privateDocument);
        EXPECT_EQ(services.calls[i].forPrinting, i == 0);
        EXPECT_EQ(services.calls[i].returnAddress, std::optional<std::u16string>(u"Me"));
    }
    EXPECT_EQ(services.spare, nullptr) << "the private document was taken";
    EXPECT_TRUE(driver.MessageDialogs().empty()) << "several addressees are not offered to a book";
    EXPECT_EQ(PageWords(), (std::vector<std::string>{"Ann", "Bob", "Cy"})) << "every page of the private document";
}

}  // namespace
