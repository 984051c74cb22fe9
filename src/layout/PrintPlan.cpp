#include "layout/PrintPlan.h"

#include <algorithm>

namespace layout {

const char16_t kBookletsRefusedMessage[] =
    u"Sorry but Landscape mode documents cannot be printed as booklets.\r\rTo print this document as a booklet, "
    u"please change its orientation to Portrait.\rIf this document already has Portrait page orientation, please "
    u"try to print again with a different number of pages per sheet side.";

namespace {

// The slots of the given sheet sides, side after side; a blank side is a blank sheet side.
std::vector<int> SlotsOfSides(const std::vector<int>& sides, const std::vector<int>& slots, int perSide) {
    std::vector<int> out;
    for (int side : sides) {
        for (int cell = 0; cell < perSide; ++cell) {
            std::size_t at = static_cast<std::size_t>(side) * perSide + cell;
            out.push_back(side >= 0 && at < slots.size() ? slots[at] : kBlankSlot);
        }
    }
    return out;
}

void AddManualPasses(PrintPlan& plan, const std::vector<int>& slots, int perSide, const PrintChoices& choices,
                     bool repeatEachSide) {
    const int sides = static_cast<int>((slots.size() + perSide - 1) / perSide);
    ManualPasses passes = PlanManualPasses(sides, choices.printerCode.manual, choices.copies, repeatEachSide);
    PlannedJob first;
    first.slots = SlotsOfSides(passes.first, slots, perSide);
    first.stepBefore = 0;
    first.stepSheets = passes.sheets;
    plan.jobs.push_back(std::move(first));
    PlannedJob second;
    second.slots = SlotsOfSides(passes.second, slots, perSide);
    second.stepBefore = 1;
    second.stepSheets = passes.sheets;
    plan.jobs.push_back(std::move(second));
}

}  // namespace

PrintPlan PlanPrint(const PrintChoices& choices, const SheetLayout& sheets) {
    PrintPlan plan;
    const int perSide = std::max(choices.pagesPerSide, 1);
    const int copies = std::max(choices.copies, 1);
    const int count = static_cast<int>(choices.slots.size());
    const bool duplexPrinter = choices.printerCode.duplex != 0;
    PlannedJob single{choices.slots, copies, choices.collate};
    if (count == 0) return plan;

    if (choices.booklets) {
        if (!BookletsFitGrid(sheets)) {
            plan.bookletsRefused = true;
            return plan;
        }
        if (count == 1) {
            plan.jobs.push_back(single);
            return plan;
        }
        std::vector<int> order = ImposeBooklets(count, choices.bookletSize, perSide, sheets.columns);
        std::vector<int> pages;
        for (int slot : order) pages.push_back(slot == kBlankSlot ? kBlankSlot : choices.slots[slot]);
        if (duplexPrinter) {
            plan.jobs.push_back(PlannedJob{pages, copies, true, true});
        } else {
            AddManualPasses(plan, pages, perSide, choices, false);
        }
        return plan;
    }
    if (!choices.twoSided) {
        plan.jobs.push_back(single);
        return plan;
    }
    if (duplexPrinter) {
        single.duplex = true;
        if (choices.collate && copies > 1) {
            // Each collated copy is a job of its own, so no copy starts on the back of another.
            single.copies = 1;
            plan.jobs.assign(copies, single);
        } else {
            plan.jobs.push_back(single);
        }
        return plan;
    }
    if (count == 1 || (perSide > 1 && count <= perSide)) {
        plan.jobs.push_back(single);
        return plan;
    }
    AddManualPasses(plan, choices.slots, perSide, choices, perSide == 1 && !choices.collate);
    return plan;
}

PrintOutcome RunPrintPlan(model::TDoc& document, HDC dc, const PrintPlan& plan, const PrintRun& base,
                          const TwoSidedCode& code, const std::u16string& printer, PrintStepQuestions& questions) {
    for (const PlannedJob& job : plan.jobs) {
        if (job.stepBefore >= 0 && !questions.ShowTwoSidedStep(printer, job.stepSheets, job.stepBefore, code))
            return PrintOutcome::Cancelled;
        PrintRun run = base;
        run.slots = job.slots;
        run.copies = job.copies;
        run.collate = job.collate;
        run.duplexPrinter.reset();
        if (job.duplex) run.duplexPrinter = code;
        PrintOutcome outcome = PrintRunToDc(document, dc, run);
        if (outcome != PrintOutcome::Printed) return outcome;
    }
    return PrintOutcome::Printed;
}

}  // namespace layout
