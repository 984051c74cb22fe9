#include "layout/PrintDocument.h"

#include <algorithm>

#include "layout/Pagination.h"
#include "platform/Gdi.h"
#include "platform/Spool.h"
#include "platform/print/PrinterCatalogue.h"

namespace layout {

const char16_t kCannotInitializePrinter[] = u"Cannot initialize printer.";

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
    HDC dc = printer.empty() ? nullptr : CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    if (!dc) {
        questions.ShowPrintMessage(kCannotInitializePrinter, true);
        result.outcome = PrintOutcome::Failed;
        return result;
    }

    PrintPlan plan = PlanPrint(choices, sheets);
    if (plan.bookletsRefused) {
        questions.ShowPrintMessage(kBookletsRefusedMessage, false);
        DeleteDC(dc);
        result.outcome = PrintOutcome::Cancelled;
        return result;
    }
    const MarginCheck check = FindMarginScaling(document, choices.slots, sheets, choices.pagesPerSide,
                                                PrinterUnprintableBorder(dc));
    if (!SettleMarginScaling(check, request.paper.has_value() || choices.pagesPerSide > 1, sheets, questions)) {
        DeleteDC(dc);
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
    result.outcome = RunPrintPlan(document, dc, plan, base, choices.printerCode, printer, questions);
    if (result.outcome == PrintOutcome::Failed)
        questions.ShowPrintMessage(kCannotInitializePrinter, true);
    DeleteDC(dc);
    result.offerEnvelopes = result.outcome == PrintOutcome::Printed && request.envelopePages > 0;
    return result;
}

}  // namespace layout
