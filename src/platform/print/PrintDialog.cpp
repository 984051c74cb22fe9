// The print dialog: our forms "PRINTDLG" and "PRINTENVDLG" on the dialog runner. The dialog
// fills and reads the controls every print dialog has (printer, range, copies, collate, print
// to file); the program's own options on the "PRINTDLG" form are the hook's.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Controls.h"
#include "platform/PrintDlg.h"
#include "platform/dialogs/DialogRunner.h"
#include "platform/print/PrintSettings.h"
#include "platform/print/PrinterCatalogue.h"
#include "platform/print/PrinterDc.h"

namespace platform::print {

namespace {

using platform::DialogItem;
using platform::DialogTemplate;

constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// No tab stop here: only the first radio button of the group adds WS_TABSTOP, so Tab enters the
// group once and the arrow keys move inside it.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// Labels and group boxes get id -1 because no code looks them up; a control that Initialise,
// Collect or the hook must reach needs its own id.
DialogItem Item(const char16_t* cls, std::u16string text, int id, DWORD style, int x, int y, int cx, int cy) {
    DialogItem item;
    item.className = cls;
    item.text = std::move(text);
    item.id = id;
    item.style = style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// The hidden OK button (id 1) that the program's own OK (1039) clicks after its checks.
constexpr int kVisibleOk = 1039;

// The order of the items is also the order in which Tab visits them, and WS_GROUP marks where one
// group of radio buttons ends and the next begins, so a control inserted in the middle can change
// keyboard behaviour.
DialogTemplate DocumentForm() {
    DialogTemplate t;
    t.caption = u"Print";
    t.cx = 322;
    t.cy = 238;
    auto& i = t.items;
    i.push_back(Item(u"Button", u"Printer", -1, BS_GROUPBOX, 6, 4, 310, 30));
    i.push_back(Item(u"Static", u"&Name:", -1, 0, 12, 17, 30, 9));
    i.push_back(Item(u"ComboBox", u"", kPrintDlgPrinter, kCombo | WS_GROUP, 44, 15, 190, 120));
    i.push_back(Item(u"Button", u"Print to fi&le", kPrintDlgToFile, kCheck, 242, 16, 70, 10));

    i.push_back(Item(u"Button", u"Page range", -1, BS_GROUPBOX, 6, 38, 152, 112));
    // The %d is only a placeholder: Initialise replaces the whole text once it knows nMaxPage.
    i.push_back(Item(u"Button", u"&All pages (%d)", kPrintDlgAll, kRadio | WS_GROUP | WS_TABSTOP, 12, 50, 140, 10));
    i.push_back(Item(u"Button", u"Curr&ent page", 1065, kRadio, 12, 63, 140, 10));
    i.push_back(Item(u"Button", u"&Selection", kPrintDlgSelection, kRadio, 12, 76, 140, 10));
    i.push_back(Item(u"Button", u"Pa&ges:", kPrintDlgPages, kRadio, 12, 89, 40, 10));
    // WS_GROUP here closes the radio group opened by "All pages"; without it the arrow keys would
    // carry on past the last radio button.
    i.push_back(Item(u"Edit", u"", kPrintDlgPageText, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 54, 88, 98, 12));
    // Collect does not read this box or the other controls given by plain number, so their state
    // reaches the program only through the hook, while the dialog is still open.
    i.push_back(Item(u"Button", u"Re&verse page order (... 3, 2, 1)", 1049, kCheck, 12, 106, 140, 10));
    i.push_back(Item(u"Static", u"Pr&int:", -1, 0, 12, 124, 26, 9));
    i.push_back(Item(u"ComboBox", u"", 1150, kCombo, 40, 122, 112, 60));

    i.push_back(Item(u"Button", u"Two-sided printing", -1, BS_GROUPBOX, 164, 38, 152, 64));
    i.push_back(Item(u"Button", u"T&wo-sided printing", 1051, kCheck, 170, 50, 90, 10));
    i.push_back(Item(u"Button", u"Op&tions...", 1036, kButton, 262, 48, 48, 14));
    i.push_back(Item(u"Button", u"Print &booklets:", 1050, kCheck, 170, 68, 68, 10));
    i.push_back(Item(u"ComboBox", u"", 1149, kCombo, 240, 66, 30, 80));
    i.push_back(Item(u"Static", u"pages per boo&klet", -1, 0, 240, 80, 72, 9));
    i.push_back(Item(u"Button", u"Print c&ut lines", 1053, kCheck, 170, 90, 100, 10));

    i.push_back(Item(u"Button", u"Copies", -1, BS_GROUPBOX, 164, 106, 152, 44));
    i.push_back(Item(u"Static", u"Number of &copies:", -1, 0, 170, 120, 70, 9));
    i.push_back(Item(u"Edit", u"1", kPrintDlgCopies, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 242, 118, 30, 12));
    i.push_back(Item(u"Button", u"C&ollate", kPrintDlgCollate, kCheck, 170, 134, 100, 10));

    i.push_back(Item(u"Button", u"Zoom", -1, BS_GROUPBOX, 6, 154, 310, 52));
    i.push_back(Item(u"Static", u"Pages per s&heet:", 1103, 0, 12, 168, 90, 9));
    i.push_back(Item(u"ComboBox", u"", 1151, kCombo | WS_GROUP, 104, 166, 100, 100));
    i.push_back(Item(u"Static", u"Actual paper si&ze:", -1, 0, 12, 186, 90, 9));
    i.push_back(Item(u"ComboBox", u"", 1148, kCombo, 104, 184, 206, 140));

    i.push_back(Item(u"Button", u"&Help", kPrintDlgHelp, kButton, 6, 216, 52, 14));
    // The default button, so Enter presses this one and the hook hears 1039 before anything is
    // collected.
    i.push_back(Item(u"Button", u"OK", kVisibleOk, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 206, 216, 52, 14));
    i.push_back(Item(u"Button", u"Cancel", IDCANCEL, kButton, 264, 216, 52, 14));
    i.push_back(Item(u"Button", u"OK", IDOK, BS_PUSHBUTTON, 0, 0, 0, 0));
    return t;
}

DialogTemplate EnvelopeForm() {
    DialogTemplate t;
    t.caption = u"Print";
    t.cx = 262;
    t.cy = 104;
    auto& i = t.items;
    i.push_back(Item(u"Button", u"Printer", -1, BS_GROUPBOX, 6, 4, 250, 44));
    i.push_back(Item(u"Static", u"&Name:", -1, 0, 12, 17, 30, 9));
    i.push_back(Item(u"ComboBox", u"", kPrintDlgPrinter, kCombo | WS_GROUP, 44, 15, 206, 120));
    i.push_back(Item(u"Button", u"Print to fi&le", kPrintDlgToFile, kCheck, 44, 32, 100, 10));
    i.push_back(Item(u"Button", u"Copies", -1, BS_GROUPBOX, 6, 52, 250, 28));
    i.push_back(Item(u"Static", u"Number of &copies:", -1, 0, 12, 64, 70, 9));
    i.push_back(Item(u"Edit", u"1", kPrintDlgCopies, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 84, 62, 30, 12));
    i.push_back(Item(u"Button", u"C&ollate", kPrintDlgCollate, kCheck, 130, 64, 100, 10));
    // This form has no second OK: its visible button carries IDOK itself and goes straight to
    // Collect.
    i.push_back(Item(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 146, 86, 52, 14));
    i.push_back(Item(u"Button", u"Cancel", IDCANCEL, kButton, 204, 86, 52, 14));
    i.push_back(Item(u"Button", u"&Help", kPrintDlgHelp, kButton, 6, 86, 52, 14));
    return t;
}

// The state of one modal run. It lives on the stack of PrintDlgW, and the dialog reaches it
// through lParam at WM_INITDIALOG and through a window property afterwards, so no pointer to it
// may outlast the dialog.
struct PrintDialog {
    PRINTDLGW* pd = nullptr;
    // Kept in the order of the combo box entries, because Collect turns the selected index back
    // into a name through this list. That holds only while kCombo has no CBS_SORT.
    std::vector<PrinterInfo> printers;
    std::u16string initialPrinter;
    std::u16string chosenPrinter;  // after OK
    bool document = false;         // the "PRINTDLG" form
};

// The bits a scripted answer may change; all other flags stay as the caller passed them.
constexpr DWORD kUserFlags = PD_COLLATE | PD_PRINTTOFILE | PD_SELECTION | PD_PAGENUMS;

// The script is allocated once and not deleted, so it stays usable while other static objects are
// being destroyed at exit.
platform::PrintDialogScript& Script() {
    static auto* script = new platform::PrintDialogScript;
    return *script;
}

// A hook pointer without its flag is ignored; the flag without a pointer has already been refused
// by PrintDlgW.
bool Hooked(const PRINTDLGW* pd) { return (pd->Flags & PD_ENABLEPRINTHOOK) && pd->lpfnPrintHook; }

// Selects the first entry after filling, so the list is not left blank; the hook runs later and
// can select another.
void AddItems(HWND dialog, int id, std::initializer_list<const char16_t*> items) {
    for (const char16_t* text : items)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

// Runs before the hook's own WM_INITDIALOG, so the hook finds the controls filled and can override
// what is set here.
void Initialise(HWND dialog, PrintDialog& d) {
    PRINTDLGW* pd = d.pd;
    HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
    for (const auto& printer : d.printers)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printer.name.c_str()));
    // A start index of -1 searches from the top of the list. If the name is no longer there the
    // result is negative and the first printer is selected instead.
    LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(d.initialPrinter.c_str()));
    SendMessageW(list, CB_SETCURSEL, at >= 0 ? static_cast<WPARAM>(at) : 0, 0);
    // A caller that passes 0 copies sees 1.
    SetDlgItemInt(dialog, kPrintDlgCopies, std::max<UINT>(1, pd->nCopies), FALSE);
    CheckDlgButton(dialog, kPrintDlgCollate, (pd->Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kPrintDlgToFile, (pd->Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (!(pd->Flags & PD_SHOWHELP))
        ShowWindow(GetDlgItem(dialog, kPrintDlgHelp), SW_HIDE);
    if (HWND toFile = GetDlgItem(dialog, kPrintDlgToFile)) {
        // Disabling or hiding the box leaves its check mark alone, so Collect still reads back the
        // state the caller asked for.
        EnableWindow(toFile, !(pd->Flags & PD_DISABLEPRINTTOFILE));
        if (pd->Flags & PD_HIDEPRINTTOFILE)
            ShowWindow(toFile, SW_HIDE);
    }
    // The envelope form has no range, booklet or zoom controls, so nothing below applies to it.
    if (!d.document)
        return;
    // The page count in the "all pages" text; the current page's text is the hook's.
    std::string count = std::to_string(pd->nMaxPage);
    // The digits are plain ASCII, so each char widens directly to a char16_t: a nMaxPage of 12
    // gives "&All pages (12)".
    std::u16string all = u"&All pages (" + std::u16string(count.begin(), count.end()) + u")";
    SetDlgItemTextW(dialog, kPrintDlgAll, all.c_str());
    // Selection wins over page numbers when the caller sets both flags, and neither flag means all
    // pages. Only one button ends up checked, so Collect later returns at most one of the two
    // flags.
    int range = (pd->Flags & PD_SELECTION) ? kPrintDlgSelection : (pd->Flags & PD_PAGENUMS) ? kPrintDlgPages : kPrintDlgAll;
    CheckRadioButton(dialog, kPrintDlgAll, kPrintDlgPages, range);
    if (pd->Flags & PD_NOSELECTION)
        EnableWindow(GetDlgItem(dialog, kPrintDlgSelection), FALSE);
    if (pd->Flags & PD_NOPAGENUMS) {
        EnableWindow(GetDlgItem(dialog, kPrintDlgPages), FALSE);
        EnableWindow(GetDlgItem(dialog, kPrintDlgPageText), FALSE);
    }
    AddItems(dialog, 1150, {u"All pages in range", u"Odd pages only", u"Even pages only"});
    AddItems(dialog, 1149, {u"4", u"8", u"12", u"16", u"20", u"24", u"28", u"32", u"36", u"40", u"44", u"48", u"52",
                            u"56", u"60", u"64", u"Max"});
    AddItems(dialog, 1151, {u"1 page", u"2 pages", u"4 pages", u"6 pages", u"8 pages", u"16 pages"});
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
}

// Reads the dialog's answer into the record.
void Collect(HWND dialog, PrintDialog& d) {
    PRINTDLGW* pd = d.pd;
    HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
    auto at = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // With no selection the index is -1, and an index beyond the list matches no known printer;
    // both cases keep the printer the dialog opened with.
    d.chosenPrinter = at >= 0 && static_cast<std::size_t>(at) < d.printers.size() ? d.printers[static_cast<std::size_t>(at)].name
                                                                           : d.initialPrinter;
    BOOL ok = FALSE;
    UINT copies = GetDlgItemInt(dialog, kPrintDlgCopies, &ok, FALSE);
    // An empty or unreadable number clears ok and counts as 1. A typed 0 becomes 1 and 12000
    // becomes 9999, which also keeps the value within a WORD.
    pd->nCopies = static_cast<WORD>(ok ? std::clamp<UINT>(copies, 1, 9999) : 1);
    // Clears the bit as well as setting it, so unticking a box removes a flag the caller passed
    // in.
    auto flag = [&](DWORD bit, bool on) { pd->Flags = on ? pd->Flags | bit : pd->Flags & ~bit; };
    flag(PD_COLLATE, IsDlgButtonChecked(dialog, kPrintDlgCollate) == BST_CHECKED);
    flag(PD_PRINTTOFILE, IsDlgButtonChecked(dialog, kPrintDlgToFile) == BST_CHECKED);
    // On the envelope form these buttons do not exist, and reading them would wipe the caller's
    // range flags.
    if (d.document) {
        flag(PD_SELECTION, IsDlgButtonChecked(dialog, kPrintDlgSelection) == BST_CHECKED);
        flag(PD_PAGENUMS, IsDlgButtonChecked(dialog, kPrintDlgPages) == BST_CHECKED);
    }
}

// WM_INITDIALOG brings the state in lParam, later messages find it in the window property.
// Messages that come before the property is set or after it is removed get FALSE, which leaves
// them to default handling.
INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* d = msg == WM_INITDIALOG ? reinterpret_cast<PrintDialog*>(lParam)
                                   : static_cast<PrintDialog*>(GetPropW(dialog, u"QuilloraPrintDialog"));
    if (!d)
        return FALSE;
    PRINTDLGW* pd = d->pd;
    // The hook sees each later message first, and a nonzero result ends the handling here. That is
    // how it can keep the dialog open on OK: Collect and EndDialog are then not reached.
    // WM_INITDIALOG is left out because the hook must run after the controls are filled, further
    // down.
    if (msg != WM_INITDIALOG && Hooked(pd) && pd->lpfnPrintHook(dialog, msg, wParam, lParam))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        // Set before Initialise, since changing a control can send a notification back to this
        // procedure, which needs the state to handle it.
        SetPropW(dialog, u"QuilloraPrintDialog", d);
        Initialise(dialog, *d);
        platform::dialogs::CentreDialog(dialog, GetWindow(dialog, GW_OWNER));
        // The hook receives the caller's PRINTDLGW in lParam, not our own state. Its result is
        // passed on, because FALSE tells the dialog manager that the hook has placed the focus
        // itself.
        if (Hooked(pd))
            return static_cast<INT_PTR>(pd->lpfnPrintHook(dialog, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(pd)));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        // Without a hook, or when the hook lets 1039 through, the visible OK finishes the dialog
        // just as the hidden one does.
        case kVisibleOk: {
            // The controls must be read before the dialog closes; afterwards only the record and
            // chosenPrinter remain.
            Collect(dialog, *d);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Collect is skipped, so cancelling writes none of the dialog's values into the record.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kPrintDlgHelp: {
            // As F1 does: the hook hears WM_HELP and opens the dialog's help.
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = kPrintDlgHelp;
            info.hItemHandle = GetDlgItem(dialog, kPrintDlgHelp);
            GetCursorPos(&info.MousePos);
            // Sent to the dialog itself so that it passes through the hook call above; with no
            // hook nothing happens.
            SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return TRUE;
        }
        }
        return FALSE;
    case WM_DESTROY:
        RemovePropW(dialog, u"QuilloraPrintDialog");
        return FALSE;
    }
    return FALSE;
}

}  // namespace

}  // namespace platform::print

using namespace platform;
using namespace platform::print;

// The answer of an OK: the chosen printer's settings (the caller's when it is the same printer)
// written back, with the DC when asked for.
static BOOL Finish(PRINTDLGW* pd, PrinterChoice choice, const std::u16string& chosenPrinter) {
    // Another printer starts from its own defaults; the same one keeps the caller's settings.
    if (chosenPrinter != choice.printer.name) {
        // Looked up afresh, because a script can name any printer and a queue can disappear while
        // the dialog is open.
        auto chosen = FindPrinter(chosenPrinter);
        if (!chosen)
            return DialogFailure(PDERR_PRINTERNOTFOUND);
        choice.printer = *chosen;
        // Printer and settings change together, so the device name in the DEVMODEW stays that of
        // the chosen printer.
        choice.devMode = DefaultDevMode(*chosen);
    }
    // Copies and collation are the caller's to carry out unless it asks the printer to.
    bool byPrinter = (pd->Flags & PD_USEDEVMODECOPIES) != 0;
    // Exactly one side may repeat the pages. For 3 collated copies with PD_USEDEVMODECOPIES,
    // dmCopies becomes 3 and nCopies drops to 1; without the flag dmCopies is 1 and nCopies stays
    // 3. If both held 3, nine copies would come out. nCopies must be read here before it is reset
    // below.
    choice.devMode.dmCopies = static_cast<SHORT>(byPrinter ? pd->nCopies : 1);
    choice.devMode.dmCollate = byPrinter && (pd->Flags & PD_COLLATE) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    // Readers such as MergeDevMode look only at members whose bit is set, so the two values need
    // their bits.
    choice.devMode.dmFields |= DM_COPIES | DM_COLLATE;
    if (byPrinter)
        pd->nCopies = 1;
    choice.toFile = (pd->Flags & PD_PRINTTOFILE) != 0;
    // WriteChoice touches the handles only when it succeeds, so after a failure here the caller
    // still owns its old blocks.
    return WriteChoice(pd->hDevMode, pd->hDevNames, choice, (pd->Flags & PD_RETURNDC) ? &pd->hDC : nullptr)
               ? TRUE
               : DialogFailure(PDERR_CREATEICFAILURE);
}

BOOL PrintDlgW(PRINTDLGW* pd) {
    // Cleared first, because cancelling also returns FALSE: an error of 0 afterwards tells the
    // caller that the user cancelled and nothing failed.
    dialogs::SetCommDlgError(0);
    if (!pd)
        return DialogFailure(CDERR_INITIALIZATION);
    if (pd->lStructSize != sizeof(PRINTDLGW))
        return DialogFailure(CDERR_STRUCTSIZE);
    if ((pd->Flags & PD_ENABLEPRINTHOOK) && !pd->lpfnPrintHook)
        return DialogFailure(CDERR_NOHOOK);

    // The printer and settings the caller kept, which must still exist.
    PrinterChoice choice;
    // Done before any window opens, so a missing printer is reported without showing the dialog.
    if (!ReadChoice(pd->hDevMode, pd->hDevNames, choice))
        return DialogFailure(PDERR_PRINTERNOTFOUND);
    if (pd->Flags & PD_RETURNDEFAULT) {
        // The default may be asked for only with both handles null. ReadChoice has then already
        // picked the default printer with its own settings, and these are written out without a
        // dialog.
        if (pd->hDevMode || pd->hDevNames)
            return DialogFailure(PDERR_RETDEFFAILURE);
        return WriteChoice(pd->hDevMode, pd->hDevNames, choice, (pd->Flags & PD_RETURNDC) ? &pd->hDC : nullptr)
                   ? TRUE
                   : DialogFailure(PDERR_CREATEICFAILURE);
    }

    PrintDialog run;
    run.pd = pd;
    run.printers = AllPrinters();
    run.initialPrinter = choice.printer.name;
    if (PrintDialogScript& script = Script(); script) {
        // An installed script answers in place of the user; when it returns no answer, the real
        // dialog opens as usual.
        if (std::optional<PrintDialogAnswer> answer = script(*pd)) {
            if (!answer->ok)
                return FALSE;
            run.chosenPrinter = answer->printer.empty() ? run.initialPrinter : answer->printer;
            pd->nCopies = std::max<WORD>(1, answer->copies);
            // A caller with PD_RETURNDC and PD_COLLATE, answered with PD_PRINTTOFILE alone, ends
            // with PD_RETURNDC and PD_PRINTTOFILE: collation was the user's to drop, the DC
            // request was not.
            pd->Flags = (pd->Flags & ~kUserFlags) | (answer->flags & kUserFlags);
            return Finish(pd, choice, run.chosenPrinter);
        }
    }
    DialogTemplate layout;
    // A template name counts only when one of the two template flags is set; otherwise the
    // document form is used.
    std::u16string name = (pd->Flags & (PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE)) && pd->lpPrintTemplateName
                              ? pd->lpPrintTemplateName
                              : u"PRINTDLG";
    if (name == u"PRINTDLG") {
        layout = DocumentForm();
        // Tells Initialise and Collect that the range controls exist.
        run.document = true;
    } else if (name == u"PRINTENVDLG") {
        layout = EnvelopeForm();
    } else {
        return DialogFailure(CDERR_FINDRESFAILURE);
    }
    // Blocks until EndDialog, which is why the layout and the state can stay on this stack.
    INT_PTR result = DialogBoxIndirectParamW(nullptr, &layout, pd->hwndOwner, DialogProc, reinterpret_cast<LPARAM>(&run));
    if (result == -1)
        return DialogFailure(CDERR_DIALOGFAILURE);
    // Any result but IDOK counts as a cancel, including a value of its own that a hook passes to
    // EndDialog.
    if (result != IDOK)
        return FALSE;
    return Finish(pd, choice, run.chosenPrinter);
}

namespace platform {

// Gives back the previous script so that the caller can restore it later; an empty one turns
// scripting off.
PrintDialogScript SetPrintDialogScript(PrintDialogScript script) {
    return std::exchange(Script(), std::move(script));
}

}  // namespace platform
