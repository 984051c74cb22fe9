#include "layout/print/PrintPlan.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "layout/Pagination.h"
#include "model/Section.h"
#include "platform/Dialogs.h"

namespace layout {

const char16_t kBookletsRefusedMessage[] =
    u"Sorry but Landscape mode documents cannot be printed as booklets.\r\rTo print this document as a booklet, "
    u"please change its orientation to Portrait.\rIf this document already has Portrait page orientation, please "
    u"try to print again with a different number of pages per sheet side.";

const char16_t kMarginsOutsideMessage[] =
    u"The margins of section %d are set outside the printable area of your printer. Fragments of your document "
    u"might not print correctly if you print it as is.\r\rClick \"Yes\" if you want Quillora to print your document "
    u"with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with "
    u"a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind "
    u"that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort "
    u"printing, and adjust your document margins manually.";
const char16_t kMarginsTooSmallMessage[] =
    u"One or more of your document page margins are too small for the current printing options. Fragments of your "
    u"document might not print if you print it as is with the current printing options.\r\rClick \"Yes\" if you want "
    u"Quillora to print your document with additional scaling so that none of it gets cut off. Note that the page "
    u"text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your "
    u"document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick "
    u"\"Cancel\" if you want to abort printing, and adjust your document margins manually.";

MarginCheck FindMarginScaling(model::TDoc& document, const std::vector<int>& slots, const SheetLayout& sheets,
                              int pagesPerSide, const EdgeMargins& unprintable) {
    MarginCheck check;
    const bool several = pagesPerSide > 1;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        TPage* page = *it >= 0 ? GetPage(document, *it) : nullptr;
        if (!page || !page->Section) continue;
        const model::PageSetup& setup = page->Section->pageSetup;
        const SheetSize size{page->Bounds.right - page->Bounds.left, page->Bounds.bottom - page->Bounds.top};
        SheetLayout single;
        single.sheet = size;
        const SheetLayout& layout = several ? sheets : single;
        const double scale = PageScaleOnSheet(layout, size);
        if (scale <= 0) continue;
        // The border in page twips, less half the free space around the page in its cell.
        const bool turned = several && size.Landscape() && !sheets.allLandscape;
        const double cellWidth = double(layout.sheet.width) / std::max(layout.columns, 1);
        const double cellHeight = double(layout.sheet.height) / std::max(layout.rows, 1);
        const double freeX = (cellWidth - (turned ? size.height : size.width) * scale) / 2;
        const double freeY = (cellHeight - (turned ? size.width : size.height) * scale) / 2;
        auto border = [&](int twips, double free) {
            return static_cast<int>(std::max(0.0, (twips - free) / scale));
        };
        EdgeMargins pageBorder{border(unprintable.left, freeX), border(unprintable.top, freeY),
                               border(unprintable.right, freeX), border(unprintable.bottom, freeY)};
        EdgeMargins margins{setup.leftMargin, page->HeaderBox ? setup.headerDistance : setup.topMargin,
                            setup.rightMargin, page->FooterBox ? setup.footerDistance : setup.bottomMargin};
        const double needed = NeededMarginScale(size, margins, pageBorder);
        if (needed < check.scale) {
            check.scale = needed;
            for (int i = 0; i < document.SectionCount(); ++i)
                if (document.Section(i) == page->Section) check.section = i + 1;
        }
    }
    return check;
}

bool SettleMarginScaling(const MarginCheck& check, bool severalOrPaper, SheetLayout& sheets,
                         PrintStepQuestions& questions) {
    sheets.extraScale = 1.0;
    if (check.scale >= 1.0) return true;
    int answer;
    if (severalOrPaper) {
        answer = questions.AskMarginScaling(25, kMarginsTooSmallMessage);
    } else {
        std::u16string text = kMarginsOutsideMessage;
        std::u16string number;
        for (char c : std::to_string(check.section)) number += static_cast<char16_t>(c);
        text.replace(text.find(u"%d"), 2, number);
        answer = questions.AskMarginScaling(24, text);
    }
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) sheets.extraScale = check.scale;
    return true;
}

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
    first.cutLines = false;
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
    const bool duplexPrinter = choices.printerCode.duplex != 0 || choices.toFile;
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
            PlannedJob job{pages, copies, true, true};
            job.cutLinesOnFrontsOnly = true;
            plan.jobs.push_back(std::move(job));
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
        if (choices.toFile && choices.collate && copies > 1) {
            // One file for all copies: each copy fills whole sheets, so that no copy starts on
            // the back of another.
            while (single.slots.size() % (2 * perSide) != 0) single.slots.push_back(kBlankSlot);
            plan.jobs.push_back(single);
        } else if (choices.collate && copies > 1) {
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

const char16_t kOutputFileTakenMessage[] =
    u"An earlier part of this print has been written to this file. Please choose another file for this part.";

std::u16string NumberedOutputFile(const std::u16string& output, int number) {
    const std::size_t slash = output.find_last_of(u"/\\");
    const std::size_t dot = output.find_last_of(u'.');
    const bool hasExtension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1);
    const std::size_t at = hasExtension ? dot : output.size();
    std::u16string numbered = output.substr(0, at) + u" (";
    for (char c : std::to_string(number)) numbered += static_cast<char16_t>(c);
    return numbered + u")" + output.substr(at);
}

namespace {

bool SameFile(const std::u16string& a, const std::u16string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path left = fs::weakly_canonical(fs::path(a), error);
    const fs::path right = error ? fs::path() : fs::weakly_canonical(fs::path(b), error);
    return error ? a == b : left == right;
}

// A file of its own for a later job of a print given one output file; false when the user
// cancels (or there is no user to ask).
bool ChooseLaterJobOutput(const std::vector<std::u16string>& written, const std::u16string& output,
                          PrintStepQuestions& questions, std::u16string& chosen) {
    std::u16string proposal = NumberedOutputFile(output, static_cast<int>(written.size()) + 1);
    for (;;) {
        chosen.clear();
        if (!questions.AskJobOutputFile(proposal, chosen) || chosen.empty())
            return false;
        const bool taken = std::any_of(written.begin(), written.end(),
                                       [&](const std::u16string& file) { return SameFile(file, chosen); });
        if (!taken)
            return true;
        questions.ShowPrintMessage(kOutputFileTakenMessage, false);
    }
}

}  // namespace

PrintOutcome RunPrintPlan(model::TDoc& document, HDC dc, const PrintPlan& plan, const PrintRun& base,
                          const TwoSidedCode& code, const std::u16string& printer, PrintStepQuestions& questions) {
    std::vector<std::u16string> written;
    for (const PlannedJob& job : plan.jobs) {
        if (job.stepBefore >= 0 && !questions.ShowTwoSidedStep(printer, job.stepSheets, job.stepBefore, code))
            return PrintOutcome::Cancelled;
        PrintRun run = base;
        if (!base.output.empty()) {
            if (!written.empty() && !ChooseLaterJobOutput(written, base.output, questions, run.output))
                return PrintOutcome::Cancelled;
            written.push_back(run.output);
        }
        run.slots = job.slots;
        run.copies = job.copies;
        run.collate = job.collate;
        run.cutLines = base.cutLines && job.cutLines;
        run.cutLinesOnFrontsOnly = job.cutLinesOnFrontsOnly;
        run.duplexPrinter.reset();
        if (job.duplex) run.duplexPrinter = code;
        PrintOutcome outcome = PrintRunToDc(document, dc, run);
        if (outcome != PrintOutcome::Printed) return outcome;
    }
    return PrintOutcome::Printed;
}

}  // namespace layout
