#include "layout/print/PrintDialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Units.h"
#include "layout/print/PrintPages.h"
#include "layout/print/TwoSidedPrinting.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/PrintDlg.h"
#include "platform/Spool.h"
#include "platform/User.h"
#include "platform/print/PrinterCatalogue.h"

namespace layout {

const char16_t kPageRangeInvalid[] = u"Page range is invalid.";
const char16_t kTwoSidedNotDefinedMessage[] =
    u"The Two-Sided Printing options are printer-dependent. These have not been defined for \"%s\" yet.\rPlease "
    u"click on OK to specify adequate settings for your printer.\rQuillora will memorize them once and for all.";
const char16_t kTrayPaperQuestion[] =
    u"Quillora has detected potential problems regarding the page size specified for this document. In order to "
    u"print documents properly in two-sided mode, Quillora needs to know the size of the paper sheets actually "
    u"loaded in your printer tray.\r\rIf the format of the paper sheets in your printer tray and the document page "
    u"size match, please click \"Ignore\".\r\rIf the format of the paper sheets in your printer tray and the "
    u"document page size do not match, please click \"No\" to specify the size of the paper sheets actually loaded "
    u"in your printer tray.";

namespace {

// Control ids of the program's options on the form.
enum : int {
    kCurrentPage = 1065,
    kReverse = 1049,
    kParity = 1150,
    kTwoSided = 1051,
    kOptions = 1036,
    kBooklets = 1050,
    kBookletSize = 1149,
    kCutLines = 1053,
    kPerSheetLabel = 1103,
    kPerSheet = 1151,
    kPaper = 1148,
    kOk = 1039,
};

constexpr int kHelpTopic = 4100;
constexpr int kBookletSizeItems = 17;  // "4" ... "64", "Max"

// The settings the last dialog returned.
struct PrintDialogKeptSettings {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
};
PrintDialogKeptSettings& Kept() {
    static PrintDialogKeptSettings kept;
    return kept;
}

std::u16string Wide(const std::string& text) {
    std::u16string out;
    // The paper names are ASCII.
    for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string PrintDialogNumber(int value) { return Wide(std::to_string(value)); }

// One run of the dialog.
struct DialogRun {
    const PrintDialogInput* input = nullptr;
    PrintServices* services = nullptr;
    PrintSettings settings;
    PrinterTwoSidedCodes codes;
    bool noPrintDialog = false;
    // The choices made, once OK passed its checks.
    PrintDialogChoice* choice = nullptr;
    bool accepted = false;
    // Remembered while booklets or several pages per sheet override them.
    int perSheetBeforeBooklets = 0;
    bool twoSidedBeforeBooklets = false;
    bool collateBeforeSeveral = false;
    bool several = false;
};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

int Selected(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

std::u16string ItemText(HWND dialog, int id, int index) {
    char16_t buffer[512] = {};
    if (index < 0 || SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(buffer)) < 0)
        return {};
    return buffer;
}

std::u16string PrinterName(HWND dialog) { return ItemText(dialog, kPrintDlgPrinter, Selected(dialog, kPrintDlgPrinter)); }

// The pages-per-sheet choice (index into 1, 2, 4, 6, 8, 16) of the selected item.
int PerSheetChoice(HWND dialog) {
    const int at = Selected(dialog, kPerSheet);
    if (at < 0) return 0;
    return static_cast<int>(SendDlgItemMessageW(dialog, kPerSheet, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// Fills the pages-per-sheet list (booklets allow 2, 4, 8 and 16) and selects choice, or the
// first item when the list lacks it.
void FillPerSheet(HWND dialog, bool booklets, int choice) {
    static const char16_t* const names[] = {u"1 page", u"2 pages", u"4 pages", u"6 pages", u"8 pages", u"16 pages"};
    SendDlgItemMessageW(dialog, kPerSheet, CB_RESETCONTENT, 0, 0);
    int select = 0;
    for (int i = 0, item = 0; i < 6; ++i) {
        if (booklets && (i == 0 || i == 3)) continue;
        SendDlgItemMessageW(dialog, kPerSheet, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
        SendDlgItemMessageW(dialog, kPerSheet, CB_SETITEMDATA, static_cast<WPARAM>(item), i);
        if (i == choice) select = item;
        ++item;
    }
    SendDlgItemMessageW(dialog, kPerSheet, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void RelabelPerSheet(HWND dialog) {
    SetDlgItemTextW(dialog, kPerSheetLabel, Checked(dialog, kTwoSided) ? u"Pages per s&heet side:" : u"Pages per s&heet:");
}

// Several pages per sheet check and lock Collate; one page per sheet gives it back.
void ApplyCollateRule(HWND dialog, DialogRun& run) {
    const bool several = PerSheetChoice(dialog) > 0;
    if (several && !run.several) {
        run.collateBeforeSeveral = Checked(dialog, kPrintDlgCollate);
        Check(dialog, kPrintDlgCollate, true);
    } else if (!several && run.several) {
        Check(dialog, kPrintDlgCollate, run.collateBeforeSeveral);
    }
    run.several = several;
    Enable(dialog, kPrintDlgCollate, !several && run.input->pageCount - run.input->envelopePages > 1);
}

void ApplyBooklets(HWND dialog, DialogRun& run, bool booklets) {
    if (booklets) {
        run.perSheetBeforeBooklets = PerSheetChoice(dialog);
        run.twoSidedBeforeBooklets = Checked(dialog, kTwoSided);
        FillPerSheet(dialog, true, run.perSheetBeforeBooklets);
        Check(dialog, kTwoSided, true);
    } else {
        FillPerSheet(dialog, false, run.perSheetBeforeBooklets);
        Check(dialog, kTwoSided, run.twoSidedBeforeBooklets);
    }
    Enable(dialog, kTwoSided, !booklets);
    Enable(dialog, kBookletSize, booklets);
    Enable(dialog, kCutLines, booklets);
    RelabelPerSheet(dialog);
    ApplyCollateRule(dialog, run);
}

void Initialise(HWND dialog, DialogRun& run) {
    const PrintDialogInput& input = *run.input;
    std::u16string current = u"Curr&ent page (" + PrintDialogNumber(input.cursorPage + 1) + u")";
    SetDlgItemTextW(dialog, kCurrentPage, current.c_str());
    Enable(dialog, kCurrentPage, input.cursorPage < input.pageCount - input.envelopePages);

    Check(dialog, kTwoSided, (run.settings.flags & kPrintFlagTwoSided) != 0);
    Check(dialog, kCutLines, (run.settings.flags & kPrintFlagCutLines) != 0);
    Check(dialog, kBooklets, false);
    const int size = NormalizeBookletSize(run.settings.bookletSize);
    const int bookletItem = size == kBookletSizeMax ? kBookletSizeItems - 1 : size / 4 - 1;
    SendDlgItemMessageW(dialog, kBookletSize, CB_SETCURSEL, static_cast<WPARAM>(bookletItem), 0);
    Enable(dialog, kBookletSize, false);
    Enable(dialog, kCutLines, false);
    FillPerSheet(dialog, false, 0);
    RelabelPerSheet(dialog);
    ApplyCollateRule(dialog, run);

    SendDlgItemMessageW(dialog, kPaper, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageW(dialog, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Same as document page size"));
    for (int row = 0; row < kCustomPaperSize; ++row) {
        std::u16string name = Wide(PaperSizeName(row, false));
        SendDlgItemMessageW(dialog, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendDlgItemMessageW(dialog, kPaper, CB_SETCURSEL, 0, 0);
    if (run.noPrintDialog) PostMessageW(dialog, WM_COMMAND, kOk, 0);
}

// The two-sided code of the printer, asking for it when the printer has none; false when the
// user cancels the wizard.
bool FetchPrinterTwoSidedCode(DialogRun& run, const std::u16string& printer, TwoSidedCode& code) {
    const std::string key = Narrow(printer);
    if (std::optional<TwoSidedCode> known = run.codes.Find(key)) {
        code = *known;
        return true;
    }
    std::u16string text = kTwoSidedNotDefinedMessage;
    text.replace(text.find(u"%s"), 2, printer);
    run.services->ShowMessage(text, 2);
    TwoSidedCode edited = ReadTwoSidedCode("000");
    if (!run.services->EditTwoSidedCode(printer, edited)) return false;
    run.codes.Store(key, edited);
    code = edited;
    return true;
}

void EditPrinterTwoSidedCode(DialogRun& run, const std::u16string& printer) {
    const std::string key = Narrow(printer);
    TwoSidedCode code = run.codes.Find(key).value_or(ReadTwoSidedCode("000"));
    if (run.services->EditTwoSidedCode(printer, code)) run.codes.Store(key, code);
}

std::optional<std::vector<PageSpan>> ChosenRanges(HWND dialog, const PrintDialogInput& input) {
    if (Checked(dialog, kCurrentPage)) return std::vector<PageSpan>{{input.cursorPage, input.cursorPage}};
    if (Checked(dialog, kPrintDlgPages)) {
        std::vector<char16_t> buffer(kPageRangeTextLimit + 1);
        GetDlgItemTextW(dialog, kPrintDlgPageText, buffer.data(), static_cast<int>(buffer.size()));
        return ParsePageRanges(buffer.data(), input.pageCount);
    }
    return AllPagesRange(input.pageCount, input.envelopePages);
}

// The checks of OK; true when the dialog may close with the choices stored.
bool Accept(HWND dialog, DialogRun& run) {
    const PrintDialogInput& input = *run.input;
    PrintRequest& request = run.choice->request;
    const bool twoSided = Checked(dialog, kTwoSided);
    const std::u16string printer = PrinterName(dialog);
    // A printer that writes a file has no trays: its sheets go into the file in order.
    const bool toFile = printer == platform::print::kPdfPrinterName || Checked(dialog, kPrintDlgToFile);
    if (toFile) request.printerCode = run.codes.Find(Narrow(printer)).value_or(TwoSidedCode{});
    if (twoSided && !toFile && !FetchPrinterTwoSidedCode(run, printer, request.printerCode)) return false;
    std::optional<std::vector<PageSpan>> ranges = ChosenRanges(dialog, input);
    if (!ranges) {
        run.services->ShowMessage(kPageRangeInvalid, 0);
        SetFocus(GetDlgItem(dialog, kPrintDlgPageText));
        return false;
    }
    const int paper = Selected(dialog, kPaper);
    if (twoSided && !toFile && paper <= 0 && !input.standardPaper &&
        run.services->ShowOptionalMessage(8, kTrayPaperQuestion, 3) == IDNO) {
        SendDlgItemMessageW(dialog, kPaper, CB_SHOWDROPDOWN, TRUE, 0);
        return false;
    }

    run.choice->selection = Checked(dialog, kPrintDlgSelection);
    request.ranges = run.choice->selection ? std::vector<PageSpan>{} : *ranges;
    request.parity = static_cast<PageParity>(std::clamp(Selected(dialog, kParity), 0, 2));
    request.reverse = Checked(dialog, kReverse);
    request.twoSided = twoSided;
    request.booklets = Checked(dialog, kBooklets);
    const int bookletItem = Selected(dialog, kBookletSize);
    request.bookletSize = bookletItem < 0 || bookletItem >= kBookletSizeItems - 1 ? kBookletSizeMax : 4 * (bookletItem + 1);
    request.cutLines = Checked(dialog, kCutLines);
    BOOL read = FALSE;
    const UINT copies = GetDlgItemInt(dialog, kPrintDlgCopies, &read, FALSE);
    request.copies = read && copies > 0 ? static_cast<int>(std::min<UINT>(copies, 9999)) : 1;
    request.collate = Checked(dialog, kPrintDlgCollate);
    request.pagesPerSideIndex = PerSheetChoice(dialog);
    request.paper.reset();
    if (paper > 0 && paper <= kCustomPaperSize)
        request.paper = SheetSize{PaperSizes[paper - 1].width, PaperSizes[paper - 1].height};
    request.printer = printer;

    PrintSettings& settings = run.settings;
    auto flag = [&](int bit, bool on) { settings.flags = on ? settings.flags | bit : settings.flags & ~bit; };
    flag(kPrintFlagTwoSided, twoSided);
    flag(kPrintFlagCollate, request.collate);
    flag(kPrintFlagCutLines, request.cutLines);
    settings.duplexCodes = run.codes.ToSetting();
    settings.bookletSize = request.bookletSize;
    run.services->SavePrintSettings(settings);
    run.accepted = true;
    return true;
}

UINT_PTR Hook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        const auto* pd = reinterpret_cast<const PRINTDLGW*>(lParam);
        auto* run = reinterpret_cast<DialogRun*>(pd->lCustData);
        SetPropW(dialog, u"QuilloraPrintOptions", run);
        Initialise(dialog, *run);
        return TRUE;
    }
    auto* run = static_cast<DialogRun*>(GetPropW(dialog, u"QuilloraPrintOptions"));
    if (!run) return FALSE;
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            switch (id) {
                case kPrintDlgPageText:
                    if (code == EN_CHANGE) CheckRadioButton(dialog, kPrintDlgAll, kPrintDlgPages, kPrintDlgPages);
                    return FALSE;
                case kPrintDlgPages:
                    if (code == BN_CLICKED) SetFocus(GetDlgItem(dialog, kPrintDlgPageText));
                    return FALSE;
                case kTwoSided:
                    if (code == BN_CLICKED) RelabelPerSheet(dialog);
                    return FALSE;
                case kOptions:
                    if (code == BN_CLICKED) EditPrinterTwoSidedCode(*run, PrinterName(dialog));
                    return TRUE;
                case kBooklets:
                    if (code == BN_CLICKED) ApplyBooklets(dialog, *run, Checked(dialog, kBooklets));
                    return FALSE;
                case kPerSheet:
                    if (code == CBN_SELCHANGE) ApplyCollateRule(dialog, *run);
                    return FALSE;
                case kOk:
                    if (Accept(dialog, *run)) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
                    return TRUE;
            }
            return FALSE;
        }
        case WM_HELP:
            run->services->ShowHelp(kHelpTopic);
            return TRUE;
        case WM_DESTROY:
            RemovePropW(dialog, u"QuilloraPrintOptions");
            return FALSE;
    }
    return FALSE;
}

void KeepSettings(HGLOBAL devMode, HGLOBAL devNames) {
    PrintDialogKeptSettings& kept = Kept();
    if (kept.devMode && kept.devMode != devMode) GlobalFree(kept.devMode);
    if (kept.devNames && kept.devNames != devNames) GlobalFree(kept.devNames);
    kept.devMode = devMode;
    kept.devNames = devNames;
}

// The command line's printer: opened by name, with its own settings; two-sided off.
PrintDialogOutcome OpenNamedPrinter(const PrintDialogInput& input, const CommandLinePrint& line, PrintServices& services,
                                    PrintDialogChoice& choice) {
    choice.printTo = true;
    HANDLE handle = nullptr;
    if (line.printer.empty() || !OpenPrinterW(line.printer.c_str(), &handle, nullptr)) return PrintDialogOutcome::NoPrinter;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    const bool fetched = DocumentPropertiesW(nullptr, handle, line.printer.c_str(), &mode, nullptr, DM_OUT_BUFFER) >= 0;
    ClosePrinter(handle);
    HDC dc = CreateDCW(nullptr, line.printer.c_str(), nullptr, fetched ? &mode : nullptr);
    if (!dc) return PrintDialogOutcome::NoPrinter;
    PrintSettings settings = services.LoadPrintSettings();
    settings.flags &= ~kPrintFlagTwoSided;
    services.SavePrintSettings(settings);
    choice.request.printer = line.printer;
    choice.request.dc = dc;
    choice.request.collate = (settings.flags & kPrintFlagCollate) != 0;
    choice.request.ranges = AllPagesRange(input.pageCount, input.envelopePages);
    return PrintDialogOutcome::Print;
}

}  // namespace

void ForgetPrintDialogSettings() { KeepSettings(nullptr, nullptr); }

PrintDialogOutcome RunPrintDialog(const PrintDialogInput& input, PrintServices& services, PrintDialogChoice& choice) {
    const CommandLinePrint line = services.CommandLine();
    PrintDialogOutcome outcome;
    if (line.printTo) {
        outcome = OpenNamedPrinter(input, line, services, choice);
    } else {
        DialogRun run;
        run.input = &input;
        run.services = &services;
        run.settings = services.LoadPrintSettings();
        run.codes = PrinterTwoSidedCodes::FromSetting(run.settings.duplexCodes);
        run.noPrintDialog = line.active && line.noPrintDialog;
        run.choice = &choice;

        const int printable = std::max(1, input.pageCount - input.envelopePages);
        PRINTDLGW pd;
        pd.hwndOwner = services.MainWindow();
        pd.Flags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_SHOWHELP;
        if (run.settings.flags & kPrintFlagCollate) pd.Flags |= PD_COLLATE;
        if (!input.hasSelection) pd.Flags |= PD_NOSELECTION;
        pd.nFromPage = 1;
        pd.nToPage = static_cast<WORD>(std::min(printable, 0xFFFF));
        pd.nMinPage = 1;
        pd.nMaxPage = pd.nToPage;
        pd.nCopies = 1;
        pd.lpfnPrintHook = Hook;
        pd.lpPrintTemplateName = u"PRINTDLG";
        pd.lCustData = reinterpret_cast<LPARAM>(&run);
        pd.hDevMode = Kept().devMode;
        pd.hDevNames = Kept().devNames;
        services.EnableMainWindow(false);
        BOOL ok = PrintDlgW(&pd);
        if (!ok && CommDlgExtendedError() != 0) {
            // The kept printer is gone: the dialog starts again from the default printer.
            pd.hDevMode = pd.hDevMode == Kept().devMode ? nullptr : pd.hDevMode;
            pd.hDevNames = pd.hDevNames == Kept().devNames ? nullptr : pd.hDevNames;
            ForgetPrintDialogSettings();
            ok = PrintDlgW(&pd);
        }
        services.EnableMainWindow(true);
        // The dialog freed the blocks it replaced.
        Kept().devMode = pd.hDevMode;
        Kept().devNames = pd.hDevNames;
        if (!ok || !run.accepted) {
            if (pd.hDC) DeleteDC(pd.hDC);
            return PrintDialogOutcome::Cancelled;
        }
        if (!pd.hDC) return PrintDialogOutcome::NoPrinter;
        choice.request.dc = pd.hDC;
        outcome = PrintDialogOutcome::Print;
    }
    // A command-line print to the PDF printer writes beside the document unless named.
    if (outcome == PrintDialogOutcome::Print && line.active) {
        choice.request.output = line.output;
        if (choice.request.output.empty() && choice.request.printer == platform::print::kPdfPrinterName &&
            !input.documentName.empty()) {
            std::u16string name = input.documentName;
            const std::size_t slash = name.find_last_of(u"/\\");
            const std::size_t dot = name.find_last_of(u'.');
            if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) name.erase(dot);
            choice.request.output = name + u".pdf";
        }
    }
    return outcome;
}

}  // namespace layout
