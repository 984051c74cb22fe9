// The page-setup dialog's hidden runs: the default printer's settings, or a run whose hook
// ends it as soon as it starts, both answered from the sheet the settings give. There is no
// visible page-setup form.
#include <cmath>

#include "platform/Nls.h"
#include "platform/PrintDlg.h"
#include "platform/dialogs/DialogRunner.h"
#include "platform/print/PrintSettings.h"

namespace platform::print {

namespace {

struct HiddenRun {
    PAGESETUPDLGW* psd = nullptr;
    int answer = 0;  // IDOK or IDCANCEL once the hook ends the run
};

INT_PTR HiddenProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* run = msg == WM_INITDIALOG ? reinterpret_cast<HiddenRun*>(lParam)
                                     : static_cast<HiddenRun*>(GetPropW(dialog, u"QuilloraPageSetup"));
    if (!run)
        return FALSE;
    PAGESETUPDLGW* psd = run->psd;
    if (msg == WM_INITDIALOG) {
        SetPropW(dialog, u"QuilloraPageSetup", run);
        return static_cast<INT_PTR>(psd->lpfnPageSetupHook(dialog, msg, wParam, reinterpret_cast<LPARAM>(psd)));
    }
    if (psd->lpfnPageSetupHook(dialog, msg, wParam, lParam))
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        run->answer = LOWORD(wParam);
        return TRUE;
    }
    if (msg == WM_DESTROY)
        RemovePropW(dialog, u"QuilloraPageSetup");
    return FALSE;
}

// Paper size and minimum margins of the settings' sheet, in the units the flags ask for (the
// user's measurement system when they name none).
void Measure(PAGESETUPDLGW* psd, const PrinterChoice& choice) {
    if (!(psd->Flags & (PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS))) {
        char16_t value[4] = {};
        bool us = GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_IMEASURE, value, 4) > 0 && value[0] == u'1';
        psd->Flags |= us ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS;
    }
    const bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
    auto unit = [&](LONG micrometres) {
        return static_cast<LONG>(std::lround(inches ? micrometres / 25.4 : micrometres / 10.0));
    };
    Sheet sheet = SheetFor(choice.printer, &choice.devMode);
    const Paper& p = sheet.paper;
    LONG w = p.width, h = p.height;
    RECTL m = p.margins;
    if (sheet.landscape) {
        std::swap(w, h);
        m = {p.margins.bottom, p.margins.left, p.margins.top, p.margins.right};
    }
    psd->ptPaperSize = {unit(w), unit(h)};
    psd->rtMinMargin = {unit(m.left), unit(m.top), unit(m.right), unit(m.bottom)};
    if (!(psd->Flags & PSD_MARGINS)) {
        LONG inch = unit(25400);
        psd->rtMargin = {inch, inch, inch, inch};
    }
}

}  // namespace

}  // namespace platform::print

using namespace platform;
using namespace platform::print;

BOOL PageSetupDlgW(PAGESETUPDLGW* psd) {
    dialogs::SetCommDlgError(0);
    if (!psd)
        return DialogFailure(CDERR_INITIALIZATION);
    if (psd->lStructSize != sizeof(PAGESETUPDLGW))
        return DialogFailure(CDERR_STRUCTSIZE);
    const bool hooked = (psd->Flags & PSD_ENABLEPAGESETUPHOOK) != 0;
    if (hooked && !psd->lpfnPageSetupHook)
        return DialogFailure(CDERR_NOHOOK);
    if ((psd->Flags & PSD_RETURNDEFAULT) && (psd->hDevMode || psd->hDevNames))
        return DialogFailure(PDERR_RETDEFFAILURE);
    PrinterChoice choice;
    if (!ReadChoice(psd->hDevMode, psd->hDevNames, choice))
        return DialogFailure(PDERR_PRINTERNOTFOUND);
    Measure(psd, choice);
    if (psd->Flags & PSD_RETURNDEFAULT)
        return WriteChoice(psd->hDevMode, psd->hDevNames, choice, nullptr) ? TRUE : DialogFailure(CDERR_INITIALIZATION);
    if (!hooked)
        return DialogFailure(CDERR_DIALOGFAILURE);

    // A dialog that is never shown: the hook ends it from WM_INITDIALOG, by a send or a post.
    HiddenRun run;
    run.psd = psd;
    DialogTemplate layout;
    layout.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    layout.caption = u"Page Setup";
    HWND dialog = CreateDialogIndirectParamW(nullptr, &layout, psd->hwndOwner, HiddenProc, reinterpret_cast<LPARAM>(&run));
    if (!dialog)
        return DialogFailure(CDERR_DIALOGFAILURE);
    MSG msg;
    while (!run.answer && PeekMessageW(&msg, dialog, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    DestroyWindow(dialog);
    if (run.answer == IDCANCEL)
        return FALSE;
    if (run.answer != IDOK)
        return DialogFailure(CDERR_DIALOGFAILURE);
    return WriteChoice(psd->hDevMode, psd->hDevNames, choice, nullptr) ? TRUE : DialogFailure(CDERR_INITIALIZATION);
}
