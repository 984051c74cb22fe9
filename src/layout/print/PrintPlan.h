// The print jobs of one print: plain printing, two-sided printing on a printer that turns
// sheets itself, the two passes of manual two-sided printing with the step questions between
// them, and booklets; then the jobs run one after another on the printer DC.
#pragma once

#include <string>
#include <vector>

#include "layout/print/PrintJob.h"
#include "layout/print/PrintSheets.h"
#include "layout/print/TwoSidedPrinting.h"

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
    // The printer writes a file: two-sided printing puts fronts and backs in order into one
    // file (a reader prints it duplex), whatever the printer's code says about its trays.
    bool toFile = false;
};

struct PlannedJob {
    std::vector<int> slots;  // page indexes, kBlankSlot for blank positions
    int copies = 1;
    bool collate = true;
    bool duplex = false;     // the printer turns the sheets
    int stepBefore = -1;     // the manual two-sided step asked before the job (0 or 1), -1 none
    int stepSheets = 0;      // the sheet count that step names
    // Booklet cut lines: none on the first manual pass, on every side of the second, on the
    // front sides with a duplex printer.
    bool cutLines = true;
    bool cutLinesOnFrontsOnly = false;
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
    // The margin question: optional message 24 (text kMarginsOutsideMessage with the section
    // number) or, with an actual paper size or several pages per sheet, message 25; the answer
    // IDYES, IDNO or IDCANCEL.
    virtual int AskMarginScaling(int message, const std::u16string& text) = 0;
    // An error or information message of the print.
    virtual void ShowPrintMessage(const std::u16string& text, bool error) = 0;
    // Tells, before printing, that the printer prints on another paper than the one asked for
    // (PaperSubstitutionNotice); false when the user cancels the print. Without a user to ask,
    // the print goes on.
    virtual bool ConfirmPaperSubstitution(const std::u16string& text) { return true; }
    // A print of several jobs given one output file: every job after the first needs a file of
    // its own, or it would replace what the earlier jobs wrote. Asks for it starting from
    // proposal; false when the user cancels. Without a user to ask, the later jobs are refused.
    virtual bool AskJobOutputFile(const std::u16string& proposal, std::u16string& chosen) { return false; }
};

// Shown when the user names, for a later job of a print, a file an earlier job wrote.
extern const char16_t kOutputFileTakenMessage[];
// The given output file numbered for a later job: "report.pdf" → "report (2).pdf".
std::u16string NumberedOutputFile(const std::u16string& output, int number);

extern const char16_t kMarginsOutsideMessage[];  // %d: the section number
extern const char16_t kMarginsTooSmallMessage[];

// The smallest scale that keeps every printed page's margins (the header and footer distances
// where the page has a header or footer) clear of the printer's unprintable border (twips of
// the sheet), and the 1-based number of the section where it occurs; 1.0 when none is needed.
struct MarginCheck {
    double scale = 1.0;
    int section = 0;
};
MarginCheck FindMarginScaling(model::TDoc& document, const std::vector<int>& slots, const SheetLayout& sheets,
                              int pagesPerSide, const EdgeMargins& unprintable);

// Asks the margin question when scaling is needed and sets the extra scaling from the answer:
// Yes shrinks by the needed scale, No prints full size. False when the user cancels the print.
bool SettleMarginScaling(const MarginCheck& check, bool severalOrPaper, SheetLayout& sheets,
                         PrintStepQuestions& questions);

// Runs the plan's jobs on dc in order, asking each job's step first. Cancelled when a step is
// cancelled (no later job starts); the first job that fails ends the print. With an output file,
// the first job writes it and each later job asks for a file of its own (Cancelled when refused).
PrintOutcome RunPrintPlan(model::TDoc& document, HDC dc, const PrintPlan& plan, const PrintRun& base,
                          const TwoSidedCode& code, const std::u16string& printer, PrintStepQuestions& questions);

}  // namespace layout
