// The print jobs of one print: plain printing, two-sided printing on a printer that turns
// sheets itself, the two passes of manual two-sided printing with the step questions between
// them, and booklets; then the jobs run one after another on the printer DC.
#pragma once

#include <string>
#include <vector>

#include "layout/PrintJob.h"
#include "layout/PrintSheets.h"
#include "layout/TwoSidedPrinting.h"

namespace layout {

struct PrintChoices {
    std::vector<int> slots;  // page indexes in print order (BuildPageSlots)
    int pagesPerSide = 1;
    int copies = 1;
    bool collate = true;
    bool twoSided = false;
    bool booklets = false;  // two-sided is implied
    int bookletSize = kBookletSizeMax;
    TwoSidedCode printerCode;
};

struct PlannedJob {
    std::vector<int> slots;  // page indexes, kBlankSlot for blank positions
    int copies = 1;
    bool collate = true;
    bool duplex = false;     // the printer turns the sheets
    int stepBefore = -1;     // the manual two-sided step asked before the job (0 or 1), -1 none
    int stepSheets = 0;      // the sheet count that step names
};

struct PrintPlan {
    bool bookletsRefused = false;  // the grid has no room for two-page spreads
    std::vector<PlannedJob> jobs;
};

PrintPlan PlanPrint(const PrintChoices& choices, const SheetLayout& sheets);

// The message shown when booklets are refused.
extern const char16_t kBookletsRefusedMessage[];

// What a print asks of the user between its jobs; the print dialog's owner installs the real
// one, tests a fake.
class PrintStepQuestions {
public:
    virtual ~PrintStepQuestions() = default;
    // The manual two-sided step: step 0 asks for blank sheets, step 1 to turn the printed
    // stack; false when the user cancels.
    virtual bool ShowTwoSidedStep(const std::u16string& printer, int sheets, int step, const TwoSidedCode& code) = 0;
};

// Runs the plan's jobs on dc in order, asking each job's step first. Cancelled when a step is
// cancelled (no later job starts); the first job that fails ends the print.
PrintOutcome RunPrintPlan(model::TDoc& document, HDC dc, const PrintPlan& plan, const PrintRun& base,
                          const TwoSidedCode& code, const std::u16string& printer, PrintStepQuestions& questions);

}  // namespace layout
