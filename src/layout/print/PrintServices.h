// What printing a document needs of the subsystems above the layout: the "Print" settings, the
// command line's print switches, field updates, the view's white space and the main window
// (snapshot, progress, enabling, re-layout), the selection's private copy, the optional
// messages, help and the envelopes command. Start-up installs the program's own; the defaults
// serve hidden documents and tests.
#pragma once

#include <string>

#include "layout/print/PrintPlan.h"
#include "layout/print/PrintSheets.h"

namespace model {
class TDoc;
}

namespace layout {

// The settings of section "Print".
struct PrintSettings {
    int flags = 5;                      // bit 0 collate, bit 1 two-sided printing, bit 2 cut lines
    std::string duplexCodes;            // "PrnDuplexInfoEx" in its one-line form
    int bookletSize = kBookletSizeMax;  // pages per booklet
};
inline constexpr int kPrintFlagCollate = 1;
inline constexpr int kPrintFlagTwoSided = 2;
inline constexpr int kPrintFlagCutLines = 4;

// The print switches of the command line.
struct CommandLinePrint {
    bool printTo = false;       // print on the named printer without the dialog
    std::u16string printer;     // the printer of printTo
    bool noPrintDialog = false; // the dialog confirms itself as soon as it opens
    std::u16string output;      // the output file named on the command line; may be empty
    bool active = false;        // the print comes from the command line
};

class PrintServices : public PrintStepQuestions {
public:
    // --- settings and command line ---------------------------------------------------------
    virtual PrintSettings LoadPrintSettings() { return settings_; }
    virtual void SavePrintSettings(const PrintSettings& settings) { settings_ = settings; }
    virtual CommandLinePrint CommandLine() { return {}; }

    // --- fields ------------------------------------------------------------------------------
    // The option to update fields before printing.
    virtual bool UpdateFieldsBeforePrinting() { return false; }
    // Updates the automatically updated fields of the main story.
    virtual void UpdateAllFields(model::TDoc&) {}
    // After a full pagination: the page-dependent fields show the final counts.
    virtual void RefreshPageDependentFields(model::TDoc&) {}
    // The document's print date (for print-date fields) becomes now.
    virtual void SetPrintDate(model::TDoc&) {}

    // --- view and main window ----------------------------------------------------------------
    // The display option that hides white space between pages, and its command (8110).
    virtual bool WhiteSpaceHidden() { return false; }
    virtual void ToggleWhiteSpace(model::TDoc&) {}
    // The document window shows a snapshot of the main window while the document is laid out
    // at printer resolution; dropped when printing ends.
    virtual void TakeWindowSnapshot(model::TDoc&) {}
    virtual void DropWindowSnapshot(model::TDoc&) {}
    virtual void EnableMainWindow(bool) {}
    // Every open document window is laid out again and repainted (temporary flag 23 pushed),
    // then the printed document's window is refreshed.
    virtual void RelayoutAllWindows(model::TDoc&) {}
    virtual HWND MainWindow() { return nullptr; }
    // The status-bar progress ("Printing...").
    virtual void BeginProgress(int maximum, const std::u16string& text) {}
    virtual void StepProgress(int position) {}
    virtual void EndProgress() {}

    // --- selection and envelopes -------------------------------------------------------------
    // A private document holding a copy of the selection (the clipboard holder's document),
    // without a window; null when none can be made. Dropped with DropSelectionCopy.
    virtual model::TDoc* CopySelection(model::TDoc&) { return nullptr; }
    virtual void DropSelectionCopy(model::TDoc*) {}
    // The pages at the end of the document that belong to envelopes.
    virtual int CountTrailingEnvelopePages(model::TDoc&) { return 0; }
    // Selects the envelope pages and runs the "Envelopes" command (1200); then the cursor goes
    // to the end of the main story.
    virtual void PrintEnvelopes(model::TDoc&, int firstEnvelopePage) {}

    // --- messages, help and the two-sided wizard ----------------------------------------------
    // An optional message (by its index) with the table's buttons; the modal result.
    virtual int ShowOptionalMessage(int index, const std::u16string& text, int kind) { return 7; }  // IDNO
    // A message of kind 0 warning, 1 error, 2 information.
    virtual void ShowMessage(const std::u16string& text, int kind) { ShowPrintMessage(text, kind == 1); }
    virtual void ShowHelp(int topic) {}
    // The two-sided options wizard for the printer, starting from code; true on OK with the
    // new code. The default runs the program's wizard.
    virtual bool EditTwoSidedCode(const std::u16string& printer, TwoSidedCode& code);

    // PrintStepQuestions. The step dialog is the program's own.
    bool ShowTwoSidedStep(const std::u16string& printer, int sheets, int step, const TwoSidedCode& code) override;
    // The margin question goes as its optional message.
    int AskMarginScaling(int message, const std::u16string& text) override { return ShowOptionalMessage(message, text, 3); }
    void ShowPrintMessage(const std::u16string&, bool) override {}
    // The later jobs' files are asked for in the Save dialog.
    bool AskJobOutputFile(const std::u16string& proposal, std::u16string& chosen) override;

private:
    PrintSettings settings_;
};

// Not owned; null restores the defaults.
void SetPrintServices(PrintServices* services);
PrintServices& GetPrintServices();

}  // namespace layout
