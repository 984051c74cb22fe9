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
    PrintOutcome Print(EnvelopePrintRun run) {
        HDC dc = CreateDCW(nullptr, platform::print::kPdfPrinterName, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        run.printer = platform::print::kPdfPrinterName;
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

TEST_F(EnvelopePrintTest, EachEnvelopeIsAPagePlacedByTheFeedMethod) {
    if (!HasTool("pdfinfo") || !HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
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
