#include "layout/print/PrintDocument.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "layout/Pagination.h"
#include "layout/print/PrintDialog.h"
#include "layout/print/PrintServices.h"
#include "layout/print/PrinterPaper.h"
#include "model/Colors.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "framework/base/Units.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/Spool.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/print/PrinterDc.h"

namespace layout {

const char16_t kCannotInitializePrinter[] = u"Cannot initialize printer.";

namespace {

// Each sheet size of the print that the printer has no paper of and takes no custom size of is
// named to the user before anything prints; false when the user cancels.
bool ConfirmSheetPapers(model::TDoc& document, HDC dc, const std::vector<int>& slots, const SheetLayout& sheets,
                        bool sheetsOfOneSize, const std::u16string& printer, PrintStepQuestions& questions) {
    std::vector<SheetSize> asked;
    auto confirm = [&](SheetSize sheet) {
        const SheetSize upright{std::min(sheet.width, sheet.height), std::max(sheet.width, sheet.height)};
        if (upright.width <= 0 ||
            std::any_of(asked.begin(), asked.end(), [&](SheetSize s) { return s.width == upright.width && s.height == upright.height; }))
            return true;
        asked.push_back(upright);
        const std::u16string notice = PaperSubstitutionNotice(dc, printer, upright.width, upright.height);
        return notice.empty() || questions.ConfirmPaperSubstitution(notice);
    };
    if (sheetsOfOneSize) return confirm(sheets.sheet);
    for (int slot : slots)
        if (const TPage* page = slot >= 0 ? GetPage(document, slot) : nullptr)
            if (!confirm({page->Bounds.right - page->Bounds.left, page->Bounds.bottom - page->Bounds.top})) return false;
    return true;
}

}  // namespace

PrintResult PrintRequested(model::TDoc& document, const PrintRequest& request, PrintStepQuestions& questions) {
    PrintResult result;
    const int pageCount = PrintablePageCount(document);
    std::vector<PageSpan> ranges = request.ranges.empty() ? AllPagesRange(pageCount, request.envelopePages) : request.ranges;

    PrintChoices choices;
    choices.slots = BuildPageSlots(ranges, request.parity, request.reverse);
    choices.pagesPerSide = PagesPerSheetSide(request.pagesPerSideIndex);
    choices.copies = std::max(request.copies, 1);
    choices.collate = request.collate;
    choices.booklets = request.booklets;
    choices.twoSided = request.twoSided || request.booklets;
    choices.bookletSize = NormalizeBookletSize(request.bookletSize);
    choices.printerCode = request.printerCode;
    if (choices.slots.empty()) {
        result.outcome = PrintOutcome::Printed;
        return result;
    }

    std::vector<SheetSize> pages;
    for (int slot : choices.slots)
        if (TPage* page = GetPage(document, slot))
            pages.push_back({page->Bounds.right - page->Bounds.left, page->Bounds.bottom - page->Bounds.top});
    SheetLayout sheets = ChooseSheetLayout(choices.pagesPerSide, pages, request.paper);

    const std::u16string printer = request.printer.empty() ? platform::print::DefaultPrinterName() : request.printer;
    const bool ownDc = !request.dc;
    HDC dc = request.dc ? request.dc : printer.empty() ? nullptr : CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    if (!dc) {
        questions.ShowPrintMessage(kCannotInitializePrinter, true);
        result.outcome = PrintOutcome::Failed;
        return result;
    }

    if (!request.outputFolder.empty()) platform::print::SetOutputFolder(dc, request.outputFolder);

    if (!ConfirmSheetPapers(document, dc, choices.slots, sheets, choices.pagesPerSide > 1 || request.paper.has_value(),
                            printer, questions)) {
        if (ownDc) DeleteDC(dc);
        result.outcome = PrintOutcome::Cancelled;
        return result;
    }

    choices.toFile = platform::print::WritesFile(dc);
    PrintPlan plan = PlanPrint(choices, sheets);
    if (plan.bookletsRefused) {
        questions.ShowPrintMessage(kBookletsRefusedMessage, false);
        if (ownDc) DeleteDC(dc);
        result.outcome = PrintOutcome::Cancelled;
        return result;
    }
    const MarginCheck check = FindMarginScaling(document, choices.slots, sheets, choices.pagesPerSide,
                                                PrinterUnprintableBorder(dc));
    if (!SettleMarginScaling(check, request.paper.has_value() || choices.pagesPerSide > 1, sheets, questions)) {
        if (ownDc) DeleteDC(dc);
        result.outcome = PrintOutcome::Cancelled;
        return result;
    }

    PrintRun base;
    base.pagesPerSide = choices.pagesPerSide;
    base.sheets = sheets;
    base.title = request.title;
    base.output = request.output;
    base.cutLines = request.cutLines && request.booklets;
    base.paperChosen = request.paper.has_value();
    base.printer = printer;
    base.slotPrinted = request.slotPrinted;
    result.outcome = RunPrintPlan(document, dc, plan, base, choices.printerCode, printer, questions);
    if (result.outcome == PrintOutcome::Failed)
        questions.ShowPrintMessage(kCannotInitializePrinter, true);
    if (ownDc) DeleteDC(dc);
    result.offerEnvelopes = result.outcome == PrintOutcome::Printed && request.envelopePages > 0;
    return result;
}

const char16_t kPrintEnvelopesQuestion[] =
    u"The active document has envelope(s) attached. Would you like to print the attached envelope(s) too?";
const char16_t kPrintingProgress[] = u"Printing...";

namespace {

bool g_printing = false;

// The selection's private document prints with the source's styles and list definitions. They
// are lent for the time of printing and given back before the copy goes, so that each document
// frees only its own.
class BorrowedStyles {
public:
    BorrowedStyles(model::TDoc& copy, model::TDoc& source) : copy_(copy), source_(source) {
        ownStyles_ = copy_.styleList;
        copy_.styleList = source_.styleList;
        ownLists_ = std::move(copy_.lists);
        copy_.lists = std::move(source_.lists);
    }
    ~BorrowedStyles() {
        source_.lists = std::move(copy_.lists);
        copy_.lists = std::move(ownLists_);
        copy_.styleList = ownStyles_;
    }
    BorrowedStyles(const BorrowedStyles&) = delete;
    BorrowedStyles& operator=(const BorrowedStyles&) = delete;

private:
    model::TDoc& copy_;
    model::TDoc& source_;
    model::TStyleList* ownStyles_;
    std::vector<std::unique_ptr<model::TAutoList>> ownLists_;
};

std::u16string DocumentTitle(const model::TDoc& document) {
    const std::u16string& file = document.fileName;
    if (!file.empty()) {
        const std::size_t slash = file.find_last_of(u"/\\");
        return slash == std::u16string::npos ? file : file.substr(slash + 1);
    }
    return document.properties.title.empty() ? std::u16string(u"Untitled") : document.properties.title;
}

PrintDialogInput DialogInput(model::TDoc& document, PrintServices& services) {
    PrintDialogInput input;
    input.pageCount = document.pages.Count();
    input.envelopePages = std::clamp(services.CountTrailingEnvelopePages(document), 0, std::max(input.pageCount - 1, 0));
    model::DocPosition cursor = document.cursor;
    input.cursorPage = document.EnsurePositionLaidOut(cursor, false) && cursor.page >= 0 ? cursor.page : 0;
    input.hasSelection = document.HasSelection();
    if (const model::TSection* first = document.SectionCount() > 0 ? document.Section(0) : nullptr) {
        const int code = PaperSizeCode(std::min(first->pageSetup.pageWidth, first->pageSetup.pageHeight),
                                       std::max(first->pageSetup.pageWidth, first->pageSetup.pageHeight));
        input.standardPaper = code == DMPAPER_LETTER || code == DMPAPER_A4;
    }
    input.documentName = document.fileName;
    return input;
}

// Prints what the dialog chose; true when the envelopes are to be offered.
bool PrintChosen(model::TDoc& document, PrintServices& services, const PrintDialogInput& input,
                 const PrintDialogChoice& choice) {
    model::TDoc* copy = nullptr;
    if (choice.selection) {
        copy = services.CopySelection(document);
        if (!copy) return false;
    } else {
        services.SetPrintDate(document);
        if (services.UpdateFieldsBeforePrinting()) services.UpdateAllFields(document);
        document.CompletePagination();
        services.RefreshPageDependentFields(document);
    }
    model::TDoc& target = copy ? *copy : document;
    std::optional<BorrowedStyles> borrowed;
    if (copy) {
        borrowed.emplace(*copy, document);
        copy->ClearPages();
        copy->CompletePagination();
    }

    std::optional<PrintingScope> printing(std::in_place, target);
    services.EnableMainWindow(false);

    PrintRequest request = choice.request;
    request.title = DocumentTitle(document);
    // The PDF printer proposes the document's name beside the document.
    if (const std::size_t slash = document.fileName.find_last_of(u'/'); slash != std::u16string::npos)
        request.outputFolder = document.fileName.substr(0, std::max<std::size_t>(slash, 1));
    request.envelopePages = copy ? 0 : input.envelopePages;
    if (copy) request.ranges.clear();
    const int pageCount = PrintablePageCount(target);
    const std::vector<PageSpan> ranges =
        request.ranges.empty() ? AllPagesRange(pageCount, request.envelopePages) : request.ranges;
    const int slots = static_cast<int>(BuildPageSlots(ranges, request.parity, request.reverse).size());
    int printed = 0;
    request.slotPrinted = [&] { services.StepProgress(++printed); };
    services.BeginProgress(std::max(request.copies, 1) * slots, kPrintingProgress);
    const PrintResult result = PrintRequested(target, request, services);
    services.EndProgress();

    printing.reset();
    borrowed.reset();
    if (copy) services.DropSelectionCopy(copy);
    services.EnableMainWindow(true);
    services.RelayoutAllWindows(document);
    return result.offerEnvelopes && !copy;
}

}  // namespace

bool PrintingInProgress() { return g_printing; }

PrintingScope::PrintingScope(model::TDoc& printed) : printed_(printed) {
    g_printing = true;
    printed_.PushFlag(model::DocSwitch::NoWindowUpdates);
    printed_.PushFlag(model::DocSwitch::PrinterDrawing);
    model::ColorManager().UseDefaultPalette();
}

PrintingScope::~PrintingScope() {
    g_printing = false;
    // The printer's device context goes away, and the fonts realised and measured for it with it:
    // the screen makes its own again.
    if (model::FontManager)
        model::FontManager->ForgetSharedFonts();
    model::ColorManager().UseUserPalette();
    printed_.PopFlags(2);
}

void PrintDocument(model::TDoc& document) { PrintDocument(document, GetPrintServices()); }

void PrintDocument(model::TDoc& document, PrintServices& services) {
    if (g_printing) return;
    const PrintSettings before = services.LoadPrintSettings();
    if (services.UpdateFieldsBeforePrinting()) services.UpdateAllFields(document);
    const int viewMode = document.viewMode;
    const bool whiteSpaceHidden = services.WhiteSpaceHidden();
    if (viewMode != 0) document.SetViewMode(0);
    if (whiteSpaceHidden) services.ToggleWhiteSpace(document);
    document.CompletePagination();
    services.RefreshPageDependentFields(document);
    services.TakeWindowSnapshot(document);

    const PrintDialogInput input = DialogInput(document, services);
    PrintDialogChoice choice;
    const PrintDialogOutcome outcome = RunPrintDialog(input, services, choice);
    bool offerEnvelopes = false;
    if (outcome == PrintDialogOutcome::NoPrinter) {
        services.ShowMessage(kCannotInitializePrinter, 1);
    } else if (outcome == PrintDialogOutcome::Print) {
        offerEnvelopes = PrintChosen(document, services, input, choice);
        if (choice.request.dc) DeleteDC(choice.request.dc);
        // The dialog forces two-sided printing on for booklets and collation on for several
        // pages per sheet; the command line's printer prints one-sided. The settings keep the
        // user's own choice.
        PrintSettings after = services.LoadPrintSettings();
        auto restore = [&](int bit) { after.flags = (after.flags & ~bit) | (before.flags & bit); };
        if (choice.request.booklets || choice.printTo) restore(kPrintFlagTwoSided);
        if (choice.request.pagesPerSideIndex > 0) restore(kPrintFlagCollate);
        services.SavePrintSettings(after);
    }

    services.DropWindowSnapshot(document);
    if (whiteSpaceHidden) services.ToggleWhiteSpace(document);
    if (viewMode != 0) document.SetViewMode(viewMode);

    if (offerEnvelopes && services.ShowOptionalMessage(18, kPrintEnvelopesQuestion, 3) == IDYES)
        services.PrintEnvelopes(document, input.pageCount - input.envelopePages);
}

}  // namespace layout
