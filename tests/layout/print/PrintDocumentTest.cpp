// Printing a document from File | Print: the dialog's own options, the command line's ways to a
// printer, the steps around the print (view mode, fields, progress, envelopes), the printer's
// papers and minimum margins, and turned landscape pages among upright ones.
#include "layout/print/PrintDocument.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../LayoutFixture.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/print/PrintDialog.h"
#include "layout/print/PrintJob.h"
#include "layout/print/PrintServices.h"
#include "layout/print/PrinterPaper.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/PrintDlg.h"
#include "platform/Spool.h"
#include "platform/User.h"
#include "platform/core/Input.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/PrintScript.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

using namespace layout;

// Returns -1 when pdfinfo prints no page count, so an unreadable file cannot pass for one with 0
// pages. The 6 skips "Pages:", and atoi skips the blanks that follow.
int PdfPages(const std::string& pdf) {
    std::string info = RunTool("pdfinfo '" + pdf + "'");
    std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A recording stand-in for the program around the print.
class FakeServices : public PrintServices {
public:
    CommandLinePrint CommandLine() override { return line; }
    void ToggleWhiteSpace(model::TDoc&) override { ++whiteSpaceToggles; }
    bool WhiteSpaceHidden() override { return whiteSpaceHidden; }
    void UpdateAllFields(model::TDoc&) override { log.push_back("fields"); }
    bool UpdateFieldsBeforePrinting() override { return updateFields; }
    void SetPrintDate(model::TDoc&) override { log.push_back("date"); }
    void TakeWindowSnapshot(model::TDoc&) override { log.push_back("snapshot"); }
    void DropWindowSnapshot(model::TDoc&) override { log.push_back("drop snapshot"); }
    void RelayoutAllWindows(model::TDoc&) override { log.push_back("relayout"); }
    void BeginProgress(int maximum, const std::u16string&) override { progressMaximum = maximum; }
    // The hook runs in the middle of the print, which lets a test look at state that is put back
    // before PrintDocument returns.
    void StepProgress(int position) override {
        progress = position;
        if (onStep) onStep();
    }
    model::TDoc* CopySelection(model::TDoc&) override { return selectionCopy; }
    // Records the pointer and frees nothing; the copy belongs to the test that made it.
    void DropSelectionCopy(model::TDoc* copy) override { dropped.push_back(copy); }
    int CountTrailingEnvelopePages(model::TDoc&) override { return envelopes; }
    void PrintEnvelopes(model::TDoc&, int first) override { envelopesFrom = first; }
    // Answers come from the queue while it has any, then from optionalAnswer, which is No unless a
    // test sets it.
    int ShowOptionalMessage(int index, const std::u16string&, int) override {
        optional.push_back(index);
        if (!optionalAnswers.empty()) {
            int answer = optionalAnswers.front();
            optionalAnswers.erase(optionalAnswers.begin());
            return answer;
        }
        return optionalAnswer;
    }
    void ShowHelp(int topic) override { help.push_back(topic); }
    void ShowMessage(const std::u16string& text, int kind) override {
        messages.push_back(text);
        if (onMessage) onMessage();
    }
    // Without a prepared answer the wizard counts as cancelled, and code is left as it was.
    bool EditTwoSidedCode(const std::u16string& printer, TwoSidedCode& code) override {
        wizardFor.push_back(printer);
        if (!wizardAnswer) return false;
        code = *wizardAnswer;
        return true;
    }
    // Each step is confirmed, so a two-sided print runs to its end; the pairs hold the step and
    // then the number of sheets.
    bool ShowTwoSidedStep(const std::u16string&, int sheets, int step, const TwoSidedCode&) override {
        steps.push_back({step, sheets});
        return true;
    }

    CommandLinePrint line;
    bool whiteSpaceHidden = false;
    bool updateFields = false;
    int whiteSpaceToggles = 0;
    int envelopes = 0;
    // Stays -1 when the envelopes were not printed, since 0 is a valid first page.
    int envelopesFrom = -1;
    int optionalAnswer = IDNO;
    int progressMaximum = 0;
    int progress = 0;
    std::optional<TwoSidedCode> wizardAnswer;
    std::vector<std::string> log;
    std::vector<int> optional;
    std::vector<int> optionalAnswers;  // given first, in order
    std::vector<int> help;
    std::vector<std::u16string> messages;
    std::vector<std::u16string> wizardFor;
    std::vector<std::pair<int, int>> steps;
    std::function<void()> onMessage;
    std::function<void()> onStep;
    model::TDoc* selectionCopy = nullptr;
    std::vector<model::TDoc*> dropped;
};

class PrintDocumentTest : public layout_test::LayoutTest {
protected:
    // The page size is changed after the document was made, so its metrics are computed again
    // before a test lays out pages. The output name in services_.line takes effect when a test
    // also sets line.active; without it the PDF printer asks for a file.
    PrintDocumentTest() {
        InstallPaginationHooks();
        UseFont(serif_);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        doc_->RecomputePageMetrics();
        services_.line.output = platform::WideFromName(out_);
        printers_.printers->defaultPrinter = platform::print::kPdfPrinterName;
    }
    // The dialog keeps its settings beyond one print, and a later test would open on this one's
    // printer. The pages are cleared before the pools are trimmed, so that their boxes are out of
    // use by then.
    ~PrintDocumentTest() override {
        ForgetPrintDialogSettings();
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Makes one paragraph for each page, with a page break before all but the first. The text
    // "Page N text" names the page, so the tests can tell from the extracted text which pages were
    // printed.
    void Pages(int count) {
        while (doc_->StoryCount(model::Story::Main) < count) doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < count; ++i) {
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("Page " + std::to_string(i + 1) + " text").End());
            if (i > 0) model::SetParFormatAttr(doc_->Paragraph(i)->format, model::ParAttr::PageBreakBefore, 1);
        }
        doc_->CompletePagination();
    }
    // The command line's print without the dialog's questions: the dialog confirms itself.
    void FromCommandLine() {
        services_.line.active = true;
        services_.line.noPrintDialog = true;
        printers_.printers->defaultPrinter = platform::print::kPdfPrinterName;
    }
    // Goes through mouse input at the middle of the control, so the button has to be visible and
    // enabled, with nothing covering it, for the click to count.
    static void Click(HWND control) {
        RECT r;
        GetClientRect(control, &r);
        POINT p = testing_support::GuiHarness::OnScreen(control, {r.right / 2, r.bottom / 2});
        platform::user::InjectMouseMove(p);
        platform::user::InjectMouseButton(1, false, p);
        platform::user::InjectMouseButton(1, true, p);
    }
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent as well.
    static void ChooseItem(HWND dialog, int id, int index) {
        SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // Selects by exact name, searching from the start of the list (-1). No change notification is
    // sent. A name that is not listed gives CB_ERR, which is -1 and clears the selection.
    static void ChoosePrinter(HWND dialog, const char16_t* name) {
        HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
        LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    static void ChoosePdfPrinter(HWND dialog) { ChoosePrinter(dialog, platform::print::kPdfPrinterName); }
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

    testing_support::GuiHarness gui_;
    testing_support::ScopedPrinters printers_;
    testing_support::TempFolder folder_;
    std::string out_ = folder_.File("print.pdf");
    FakeServices services_;
};

// Four pages with one trailing envelope print as three. The progress therefore runs to 3, and the
// envelope begins at index 3, counted from zero, once question 18 is answered with Yes.
TEST_F(PrintDocumentTest, TheCommandLinePrintsAllButTheEnvelopesAndRestoresTheView) {
    Pages(4);
    FromCommandLine();
    services_.envelopes = 1;
    services_.whiteSpaceHidden = true;
    services_.updateFields = true;
    services_.optionalAnswer = IDYES;
    doc_->SetViewMode(1);
    PrintDocument(*doc_, services_);

    EXPECT_EQ(doc_->viewMode, 1);
    // White space is hidden in this test: one toggle shows it for the print and the second hides
    // it again.
    EXPECT_EQ(services_.whiteSpaceToggles, 2);
    EXPECT_FALSE(PrintingInProgress());
    // The printer's device context is gone: no font is taken as still selected into it.
    ASSERT_NE(model::FontManager, nullptr);
    // GetObjectType returns 0 for a handle that no longer names a GDI object, which is how a
    // deleted device context shows.
    if (HDC dc = model::FontManager->CurrentFontDc())
        EXPECT_NE(GetObjectType(dc), 0u) << "the current font is taken as selected into a deleted device context";
    // Nor are the fonts realised and measured for the printer kept for the screen.
    EXPECT_EQ(model::FontManager->SharedFontCount(), 0u);
    // The window state is saved before the print date is set and the fields are updated a second
    // time, and the windows are laid out again before the snapshot goes. The first update of the
    // fields comes ahead of the snapshot.
    EXPECT_EQ(services_.log, (std::vector<std::string>{"fields", "snapshot", "date", "fields", "relayout", "drop snapshot"}));
    EXPECT_EQ(services_.progressMaximum, 3);
    EXPECT_EQ(services_.progress, 3);
    EXPECT_EQ(services_.optional, std::vector<int>{18});
    EXPECT_EQ(services_.envelopesFrom, 3);
    EXPECT_TRUE(services_.messages.empty());
    // GTEST_SKIP leaves the test, so without pdfinfo the second print below is not made either.
    if (!HasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    EXPECT_EQ(PdfPages(out_), 3);

    // Without an output name the PDF printer writes beside the document.
    services_.line.output.clear();
    // The envelope page is still held back when the answer is No, so this file has three pages
    // too.
    services_.optionalAnswer = IDNO;
    doc_->fileName = platform::WideFromName(folder_.File("letter.rtf"));
    PrintDocument(*doc_, services_);
    EXPECT_EQ(PdfPages(folder_.File("letter.pdf")), 3);
}

TEST_F(PrintDocumentTest, PrintToUsesTheNamedPrinterOneSidedAndKeepsTheSetting) {
    Pages(2);
    services_.line.active = true;
    services_.line.printTo = true;
    services_.line.printer = platform::print::kPdfPrinterName;
    PrintSettings settings;
    settings.flags = kPrintFlagTwoSided | kPrintFlagCollate;
    // Two-sided is stored on purpose: a print to a named printer ignores it for the job, asks for
    // no stack to be turned, and must leave the stored flags as they were.
    services_.SavePrintSettings(settings);
    PrintDocument(*doc_, services_);
    EXPECT_TRUE(services_.steps.empty());
    EXPECT_EQ(services_.LoadPrintSettings().flags, kPrintFlagTwoSided | kPrintFlagCollate);
    if (HasTool("pdfinfo")) {
        EXPECT_EQ(PdfPages(out_), 2);
    }

    // A printer that does not exist cannot be initialised.
    services_.line.printer = u"Gone";
    PrintDocument(*doc_, services_);
    // One entry also proves that the first print above gave no message.
    EXPECT_EQ(services_.messages, std::vector<std::u16string>{kCannotInitializePrinter});
}

TEST_F(PrintDocumentTest, AnInvalidRangeKeepsTheDialogOpenWithFocusInTheText) {
    Pages(4);
    services_.line.active = true;  // the output file from the command line, the dialog shown
    HWND focused = nullptr;
    std::vector<std::u16string> shown;
    // The steps run in turn while the dialog is open. That the second one still gets a dialog
    // shows that the OK in the first did not close it.
    gui_.ScriptModal({[&] {
                          HWND dialog = GetActiveWindow();
                          ChoosePdfPrinter(dialog);
                          SetDlgItemTextW(dialog, kPrintDlgPageText, u"5-3");
                          CheckRadioButton(dialog, kPrintDlgAll, kPrintDlgPages, kPrintDlgPages);
                          Click(GetDlgItem(dialog, 1039));
                      },
                      [&] {
                          HWND dialog = GetActiveWindow();
                          shown = services_.messages;
                          focused = GetFocus() == GetDlgItem(dialog, kPrintDlgPageText) ? GetFocus() : nullptr;
                          // Page 0, a range with a letter in it, and a page beyond the four there
                          // are. The command is sent rather than clicked, so SendMessageW returns
                          // after the check and the next text can follow at once.
                          for (const char16_t* bad : {u"0", u"2-x", u"9"}) {
                              SetDlgItemTextW(dialog, kPrintDlgPageText, bad);
                              SendMessageW(dialog, WM_COMMAND, 1039, 0);
                          }
                          SetDlgItemTextW(dialog, kPrintDlgPageText, u"1, 3-4");
                          Click(GetDlgItem(dialog, 1039));
                      }});
    PrintDocument(*doc_, services_);
    EXPECT_EQ(shown, std::vector<std::u16string>{kPageRangeInvalid});
    EXPECT_NE(focused, nullptr);
    // One for 5-3 and one for each of the three texts in the loop.
    EXPECT_EQ(services_.messages, std::vector<std::u16string>(4, kPageRangeInvalid));
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    std::string text = RunTool("pdftotext '" + out_ + "' -");
    EXPECT_NE(text.find("Page 1 text"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 2 text"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 4 text"), std::string::npos) << text;
}

TEST_F(PrintDocumentTest, SeveralPagesPerSheetAndBookletsLockCollateAndTwoSided) {
    Pages(4);
    services_.line.active = true;
    PrintSettings settings;
    settings.flags = 0;  // collate off, one-sided
    settings.duplexCodes = "Print to PDF file||100";  // the PDF printer "duplexes"
    // The fake inherits loading and saving from PrintServices, so the dialog reads back what is
    // stored here.
    services_.SavePrintSettings(settings);
    struct Seen {
        bool collate, collateEnabled, twoSided, twoSidedEnabled, cutLinesEnabled;
        int perSheetItems;
        std::u16string label;
    };
    std::vector<Seen> seen;
    auto look = [&](HWND dialog) {
        char16_t label[64] = {};
        GetDlgItemTextW(dialog, 1103, label, 64);
        seen.push_back({Checked(dialog, kPrintDlgCollate), Enabled(dialog, kPrintDlgCollate), Checked(dialog, 1051),
                        Enabled(dialog, 1051), Enabled(dialog, 1053),
                        static_cast<int>(SendDlgItemMessageW(dialog, 1151, CB_GETCOUNT, 0, 0)), label});
    };
    // A look after a click sits in the next step, so that the click has been handled by then.
    // ChooseItem sends its messages directly, so a look can follow it in the same step.
    gui_.ScriptModal({[&] {
                          HWND dialog = GetActiveWindow();
                          ChoosePdfPrinter(dialog);
                          look(dialog);
                          ChooseItem(dialog, 1151, 1);  // 2 pages
                          look(dialog);
                          Click(GetDlgItem(dialog, 1050));
                      },
                      [&] {
                          HWND dialog = GetActiveWindow();
                          look(dialog);
                          Click(GetDlgItem(dialog, 1050));
                      },
                      [&] {
                          HWND dialog = GetActiveWindow();
                          look(dialog);
                          ChooseItem(dialog, 1151, 0);
                          look(dialog);
                          ChooseItem(dialog, 1151, 2);  // 4 pages
                          Click(GetDlgItem(dialog, 1039));
                      }});
    PrintDocument(*doc_, services_);
    ASSERT_EQ(seen.size(), 5u);
    // At the start: settings as stored.
    EXPECT_FALSE(seen[0].collate);
    EXPECT_TRUE(seen[0].collateEnabled);
    EXPECT_FALSE(seen[0].twoSided);
    EXPECT_FALSE(seen[0].cutLinesEnabled);
    EXPECT_EQ(seen[0].perSheetItems, 6);
    EXPECT_EQ(seen[0].label, u"Pages per s&heet:");
    // Two pages per sheet: collate checked and locked.
    EXPECT_TRUE(seen[1].collate);
    EXPECT_FALSE(seen[1].collateEnabled);
    // Booklets: two-sided forced on, four choices, cut lines open.
    EXPECT_TRUE(seen[2].twoSided);
    EXPECT_FALSE(seen[2].twoSidedEnabled);
    EXPECT_TRUE(seen[2].cutLinesEnabled);
    EXPECT_EQ(seen[2].perSheetItems, 4);
    EXPECT_EQ(seen[2].label, u"Pages per s&heet side:");
    // Booklets off: all back.
    EXPECT_FALSE(seen[3].twoSided);
    EXPECT_TRUE(seen[3].twoSidedEnabled);
    EXPECT_EQ(seen[3].perSheetItems, 6);
    // Two pages per sheet are still chosen here, which is why collate remains checked until index
    // 0 is picked.
    EXPECT_TRUE(seen[3].collate);
    // One page per sheet again: collate as it was.
    EXPECT_FALSE(seen[4].collate);
    EXPECT_TRUE(seen[4].collateEnabled);
    // After printing four pages on one sheet the stored collate setting is the user's own.
    EXPECT_EQ(services_.LoadPrintSettings().flags & kPrintFlagCollate, 0);
    if (HasTool("pdfinfo")) {
        EXPECT_EQ(PdfPages(out_), 1);
    }
}

// A printer that writes a file has no trays: two-sided printing and booklets put the sheets'
// fronts and backs in order into one file (a reader prints it duplex), asking nothing, even on a
// paper that is neither Letter nor A4.
TEST_F(PrintDocumentTest, TwoSidedAndBookletsToAFileAreOneFileInSheetOrderWithoutQuestions) {
    model::PageSetup& setup = doc_->Section(0)->pageSetup;
    setup.pageWidth = 8391;  // A5
    setup.pageHeight = 11906;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 720;
    doc_->RecomputePageMetrics();
    Pages(5);
    services_.line.active = true;
    // Traced for the booklet: five pages need two sheets of four, so pages 6 to 8 are blank. The
    // sides then hold 8 and 1, 2 and 7, 6 and 3, 4 and 5, which leaves one text on each of the
    // first three and two on the last. With two copies of five pages, a blank sixth side keeps
    // page 1 of the second copy off the back of page 5.
    struct Case {
        const char* name;
        int control;                         // two-sided or booklets
        bool collate;
        int copies;
        std::vector<std::string> sheetSides;  // the text of each PDF page
    } cases[] = {
        {"two-sided", 1051, true, 1, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
        // Two collated copies: the second starts on a sheet of its own.
        {"two copies", 1051, true, 2, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "", "Page 1", "Page 2", "Page 3",
                                       "Page 4", "Page 5", ""}},
        // Two pages per side, a blank where the booklet of eight has no page.
        {"booklet", 1050, true, 1, {"Page 1", "Page 2", "Page 3", "Page 4 Page 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, which would otherwise satisfy the check that one
        // was written.
        std::filesystem::remove(out_);
        PrintSettings settings;
        settings.flags = c.collate ? kPrintFlagCollate : 0;
        services_.SavePrintSettings(settings);
        services_.optional.clear();
        int asked = 0;
        // Stands for a file dialog that is cancelled, and counts how often one is opened.
        auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW*) -> std::optional<BOOL> {
            ++asked;
            return FALSE;
        });
        gui_.ScriptModal({[&] {
            HWND dialog = GetActiveWindow();
            ChoosePdfPrinter(dialog);
            Click(GetDlgItem(dialog, c.control));
            SetDlgItemInt(dialog, kPrintDlgCopies, static_cast<UINT>(c.copies), FALSE);
            Click(GetDlgItem(dialog, 1039));
        }});
        PrintDocument(*doc_, services_);
        // The interceptor is global and refers to locals of this loop, so the former one goes back
        // before an assertion can leave the test.
        platform::SetFileDialogInterceptor(previous);
        EXPECT_EQ(asked, 0) << "a second file was asked for";
        EXPECT_TRUE(services_.optional.empty());
        EXPECT_TRUE(services_.messages.empty());
        EXPECT_TRUE(services_.wizardFor.empty());
        EXPECT_TRUE(services_.steps.empty());
        ASSERT_TRUE(std::filesystem::exists(out_));
        if (!HasTool("pdftotext")) continue;
        std::vector<std::string> sides;
        // Goes one page past the expected number, so that a surplus page becomes an extra entry
        // and fails the comparison; the check against PdfPages ends the loop when there is none.
        for (int page = 1; page <= static_cast<int>(c.sheetSides.size()) + 1; ++page) {
            std::string text = RunTool("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                       out_ + "' - 2>/dev/null");
            if (page > PdfPages(out_)) break;
            std::string words;
            // Six characters cover "Page " and one digit, which is enough for five pages. A blank
            // side gives an empty string.
            for (std::size_t at = text.find("Page "); at != std::string::npos; at = text.find("Page ", at + 1))
                words += (words.empty() ? "" : " ") + text.substr(at, 6);
            sides.push_back(words);
        }
        EXPECT_EQ(sides, c.sheetSides);
    }
}

TEST_F(PrintDocumentTest, TwoSidedWithoutACodeAsksForItAndACancelledWizardKeepsTheDialog) {
    Pages(3);
    services_.line.active = true;
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350));
    // Keeps -1 if the third step is not reached, so the check below also proves that the dialog
    // stayed open.
    int wizardsBeforeCancel = -1;
    gui_.ScriptModal({[&] {
                          HWND dialog = GetActiveWindow();
                          ChoosePrinter(dialog, u"Office");
                          Click(GetDlgItem(dialog, 1051));
                      },
                      [&] { Click(GetDlgItem(GetActiveWindow(), 1039)); },
                      [&] {
                          // Still open after the cancelled wizard; now the wizard gives a code.
                          wizardsBeforeCancel = static_cast<int>(services_.wizardFor.size());
                          services_.wizardAnswer = TwoSidedCode{0, 0, 1};
                          Click(GetDlgItem(GetActiveWindow(), 1039));
                      }});
    // The turned stack is a second job: it goes to a file of its own, never over the first.
    const std::u16string backs = platform::WideFromName(folder_.File("backs.pdf"));
    // Answers as the user would: the chosen name goes into the caller's buffer with its
    // terminator, and TRUE confirms it. The first job needs no question, since the command line
    // names its file.
    auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        std::copy(backs.begin(), backs.end(), ofn->lpstrFile);
        ofn->lpstrFile[backs.size()] = u'\0';
        return TRUE;
    });
    PrintDocument(*doc_, services_);
    platform::SetFileDialogInterceptor(previous);
    EXPECT_TRUE(std::filesystem::exists(out_));
    EXPECT_TRUE(std::filesystem::exists(folder_.File("backs.pdf")));
    EXPECT_EQ(wizardsBeforeCancel, 1);
    // Asked once for the cancelled attempt and once more for the one that gave the code.
    ASSERT_EQ(services_.wizardFor.size(), 2u);
    EXPECT_EQ(services_.wizardFor[0], u"Office");
    ASSERT_FALSE(services_.messages.empty());
    EXPECT_NE(services_.messages[0].find(u"These have not been defined for \"Office\" yet."), std::u16string::npos);
    // The code is kept, the printer first; M = 1 prints 1, 3 then 2 after the steps.
    EXPECT_EQ(services_.LoadPrintSettings().duplexCodes, "Office||001");
    // Three pages take two sheets, and both steps name that number.
    EXPECT_EQ(services_.steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
}

TEST_F(PrintDocumentTest, TheSelectionPrintsFromAPrivateCopyThatBorrowsStylesAndLists) {
    Pages(3);
    doc_->selection->SetSingleRange(1, 0, 1, 4);
    services_.line.active = true;
    auto copy = std::make_unique<model::TDoc>(true);
    // The copy is a document of its own outside the fixture, so it gets its own default font, size
    // and page setup before its text is laid out.
    copy->defaultCharFormat[model::CharSlot::Font] = serif_;
    copy->defaultCharFormat[model::CharSlot::Size] = 24;
    copy->Section(0)->pageSetup = doc_->Section(0)->pageSetup;
    copy->RecomputePageMetrics();
    model_test::Load(*copy->Paragraph(0), model_test::Stream().Text("Only the selection").End());
    services_.selectionCopy = copy.get();
    // Kept from before the print, to compare afterwards: the copy uses the source's style list
    // while printing and has to get this one back, or both documents would free the same list.
    model::TStyleList* const ownStyles = copy->styleList;
    model::TStyleList* const sourceStyles = doc_->styleList;
    doc_->lists.push_back(nullptr);  // a list definition slot the copy borrows
    int borrowedWhilePrinting = 0;
    // Adds 1 for each progress step at which both loans are in place. The selection fills one
    // page, so the total is 1.
    services_.onStep = [&] { borrowedWhilePrinting += copy->styleList == sourceStyles && copy->lists.size() == 1; };
    gui_.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        ChoosePdfPrinter(dialog);
        Click(GetDlgItem(dialog, kPrintDlgSelection));
    },
                      [&] { Click(GetDlgItem(GetActiveWindow(), 1039)); }});
    PrintDocument(*doc_, services_);
    EXPECT_EQ(borrowedWhilePrinting, 1);
    // Each document has its own again, so each frees only its own.
    EXPECT_EQ(copy->styleList, ownStyles);
    EXPECT_TRUE(copy->lists.empty());
    EXPECT_EQ(doc_->styleList, sourceStyles);
    EXPECT_EQ(doc_->lists.size(), 1u);
    doc_->lists.clear();
    EXPECT_EQ(services_.dropped, std::vector<model::TDoc*>{copy.get()});
    EXPECT_TRUE(services_.optional.empty());
    // The fixture clears the pages of its own document, not of this one, so the copy's are cleared
    // here.
    copy->ClearPages();
    if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    std::string text = RunTool("pdftotext '" + out_ + "' -");
    EXPECT_NE(text.find("Only the selection"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 1 text"), std::string::npos) << text;
}

TEST_F(PrintDocumentTest, ThePdfPrinterProposesTheDocumentsNameBesideTheDocument) {
    Pages(2);
    doc_->fileName = platform::WideFromName(folder_.File("report.rtf"));
    std::u16string proposed;
    int asked = 0;
    // line.active is not set in this test, so the output name is not used and the printer asks.
    // The buffer holds the proposal on entry; returning TRUE without changing it accepts it.
    auto previous = platform::SetFileDialogInterceptor([&](bool, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        ++asked;
        proposed = ofn->lpstrFile;
        return TRUE;  // the user takes the proposal
    });
    gui_.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        ChoosePdfPrinter(dialog);
        Click(GetDlgItem(dialog, 1039));
    }});
    PrintDocument(*doc_, services_);
    platform::SetFileDialogInterceptor(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(proposed, platform::WideFromName(folder_.File("report.pdf")));
    EXPECT_TRUE(services_.messages.empty());
    if (!HasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    EXPECT_EQ(PdfPages(folder_.File("report.pdf")), 2);
}

TEST_F(PrintDocumentTest, TwoSidedOnAnOddPaperAsksForTheTrayPaperAndHelpIsOffered) {
    // A5 pages: neither Letter nor A4.
    model::PageSetup& setup = doc_->Section(0)->pageSetup;
    setup.pageWidth = 8391;
    setup.pageHeight = 11906;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 720;
    doc_->RecomputePageMetrics();
    Pages(2);
    services_.line.active = true;
    PrintSettings settings;
    settings.flags = kPrintFlagTwoSided;
    // A code for this printer is stored already, so the wizard has no reason to open.
    settings.duplexCodes = "Office||100";
    services_.SavePrintSettings(settings);
    // The paper question, index 8, is answered twice: No returns to the dialog, Ignore goes on
    // with the print.
    services_.optionalAnswers = {IDNO, IDIGNORE};
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350, true));
    int openAfterNo = 0;
    gui_.ScriptModal({[&] {
                          HWND dialog = GetActiveWindow();
                          ChoosePrinter(dialog, u"Office");
                          Click(GetDlgItem(dialog, kPrintDlgHelp));  // the Help button beside OK
                          Click(GetDlgItem(dialog, 1039));
                      },
                      [&] {
                          // No drops the paper list down for the tray's paper.
                          HWND dialog = GetActiveWindow();
                          openAfterNo = services_.optional == std::vector<int>{8} &&
                                        SendDlgItemMessageW(dialog, 1148, CB_GETDROPPEDSTATE, 0, 0) != 0;
                          // Closes the list again, so that it does not cover the button or take
                          // the click.
                          SendDlgItemMessageW(dialog, 1148, CB_SHOWDROPDOWN, FALSE, 0);
                          Click(GetDlgItem(dialog, 1039));
                      }});
    PrintDocument(*doc_, services_);
    EXPECT_EQ(openAfterNo, 1);
    EXPECT_EQ(services_.optional, (std::vector<int>{8, 8}));
    EXPECT_EQ(services_.help, std::vector<int>{4100});
    EXPECT_TRUE(services_.wizardFor.empty());
    if (HasTool("pdfinfo")) {
        EXPECT_EQ(PdfPages(out_), 2);
    }
}

TEST_F(PrintDocumentTest, APrinterThatWentAwayIsForgottenAndTheDialogStartsAfresh) {
    Pages(1);
    services_.line.active = true;
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350));
    gui_.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
        SendMessageW(list, CB_SETCURSEL,
                     static_cast<WPARAM>(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(u"Office"))),
                     0);
        Click(GetDlgItem(dialog, 1039));
    }});
    // This print leaves Office as the printer the dialog remembers.
    PrintDocument(*doc_, services_);
    // The output file named on the command line takes the job.
    ASSERT_TRUE(std::filesystem::exists(out_));
    std::filesystem::remove(out_);

    // The queue is gone: the dialog opens on the default printer instead of failing.
    printers_.printers->printers.clear();
    std::u16string shown;
    gui_.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        char16_t text[64] = {};
        HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(list, CB_GETCURSEL, 0, 0)),
                     reinterpret_cast<LPARAM>(text));
        shown = text;
        Click(GetDlgItem(dialog, 1039));
    }});
    PrintDocument(*doc_, services_);
    // Clearing the list took away the scripted queues; the PDF printer is still offered and is the
    // default.
    EXPECT_EQ(shown, platform::print::kPdfPrinterName);
    EXPECT_TRUE(services_.messages.empty());
    if (HasTool("pdfinfo")) {
        EXPECT_EQ(PdfPages(out_), 1);
    }
}

TEST_F(PrintDocumentTest, CancelPrintsNothingAndRestoresTheView) {
    Pages(2);
    doc_->SetViewMode(2);
    gui_.ScriptModal({[&] { Click(GetDlgItem(GetActiveWindow(), IDCANCEL)); }});
    PrintDocument(*doc_, services_);
    EXPECT_EQ(doc_->viewMode, 2);
    // The snapshot is taken before the dialog opens, so a cancelled dialog still has to drop it.
    // The print date and the new layout belong to a confirmed print and are absent.
    EXPECT_EQ(services_.log, (std::vector<std::string>{"snapshot", "drop snapshot"}));
    EXPECT_TRUE(printers_.printers->jobs.empty());
    EXPECT_TRUE(services_.optional.empty());
}

TEST_F(PrintDocumentTest, PrinterPapersAndMinimumMargins) {
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Office", 6350));
    printers_.printers->printers.push_back(testing_support::ScriptedPrinters::Queue(u"Plotter", 12700));
    printers_.printers->defaultPrinter = u"Office";
    // Sizes are in tenths of a millimetre. A4 is matched although the request is 5 units off each
    // way. For 1000 x 1500 both Letter and A4 are large enough, and Letter wins with 2159 x 2794 =
    // 6032246 against 2100 x 2970 = 6237000. When nothing is large enough, the request itself
    // comes back, marked as not exact.
    struct Case {
        LONG width, height;
        LONG paperWidth, paperHeight;
        bool exact;
    } cases[] = {
        {2159, 2794, 2159, 2794, true},   // Letter
        {2105, 2975, 2100, 2970, true},   // A4 within a millimetre
        {1000, 1500, 2159, 2794, false},  // the smallest paper that holds it
        {3000, 4000, 3000, 4000, false},  // none holds it: the request
    };
    for (const Case& c : cases) {
        PrinterPaper paper = FindPrinterPaper(u"Office", c.width, c.height);
        EXPECT_EQ(paper.width, c.paperWidth) << c.width;
        EXPECT_EQ(paper.height, c.paperHeight) << c.width;
        EXPECT_EQ(paper.exact, c.exact) << c.width;
    }

    // Margins are cached, so values from an earlier query are dropped first.
    ForgetPrinterMinMargins();
    RECT margins{};
    ASSERT_TRUE(QueryPrinterMinMargins(nullptr, nullptr, 12240, 15840, false, margins));
    // The queue was made with 6350, which in thousandths of a millimetre is a quarter inch, or 360
    // twips; the Plotter's 12700 gives 720 in the same way.
    EXPECT_EQ(margins.left, 360);
    EXPECT_EQ(margins.bottom, 360);
    // A new default printer empties the cache.
    printers_.printers->defaultPrinter = u"Plotter";
    ASSERT_TRUE(QueryPrinterMinMargins(nullptr, nullptr, 12240, 15840, false, margins));
    EXPECT_EQ(margins.top, 720);
    // An odd size is asked on a temporary form, gone afterwards.
    ASSERT_TRUE(QueryPrinterMinMargins(nullptr, nullptr, 5669, 8504, false, margins));
    // 5669 x 8504 twips is about 100 x 150 mm; the margins come out as they do for Letter.
    EXPECT_EQ(margins.left, 720);
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Plotter", &handle, nullptr));
    DWORD needed = 0, returned = 0;
    // The first call has no buffer and is expected to fail, giving the size in needed; the second
    // fills a buffer of that size.
    EnumFormsW(handle, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumFormsW(handle, 1, buffer.data(), needed, &needed, &returned));
    // A temporary form left behind would show up here by the start of its name.
    for (DWORD i = 0; i < returned; ++i)
        EXPECT_NE(std::u16string(reinterpret_cast<FORM_INFO_1W*>(buffer.data())[i].pName).substr(0, 5), u"_qil_");
    ClosePrinter(handle);
    // Leaves no margins of these scripted printers to a later test.
    ForgetPrinterMinMargins();
}

}  // namespace
