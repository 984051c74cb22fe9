// The print dialog on its two forms and the page-setup dialog's hidden runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/PrintDlg.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/PrintScript.h"

using testing_support::GuiHarness;
using testing_support::ScopedPrinters;
using testing_support::ScriptedPrinters;

namespace {

// Every control id of the document print form.
const std::vector<int> kDocumentIds = {1139, 1056, 1065, 1057, 1066, 1161, 1049, 1150, 1051, 1036, 1050,
                                       1149, 1053, 1154, 1041, 1103, 1151, 1148, 1039, 1040, 1038, 1, 2};

// The hook is a plain function pointer and can capture nothing, so RecordingHook leaves its
// findings in these globals for the test to read once PrintDlgW has returned.
std::set<int> g_found;
bool g_sawInit = false;
LPARAM g_data = 0;

// At WM_INITDIALOG lParam points to the caller's PRINTDLGW, which is how lCustData gets here.
// Returning 0 leaves each message to the dialog's own handling.
UINT_PTR RecordingHook(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        g_sawInit = true;
        g_data = reinterpret_cast<PRINTDLGW*>(lParam)->lCustData;
        // The ids are looked up now because the controls no longer exist when PrintDlgW returns.
        g_found.clear();
        for (int id : kDocumentIds)
            if (GetDlgItem(dialog, id))
                g_found.insert(id);
    }
    return 0;
}

// Reads the items by index, in list order. CB_GETLBTEXT is given no buffer length, so an item must
// fit in 255 characters and its terminator.
std::vector<std::u16string> ComboItems(HWND combo) {
    std::vector<std::u16string> items;
    auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char16_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

// DEVNAMES offsets count characters, not bytes, from the start of the block, hence the cast before
// the addition. The string is copied out before the lock is released; the block must not be null.
std::u16string DevNamesDevice(HGLOBAL block) {
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    std::u16string device(reinterpret_cast<const char16_t*>(names) + names->wDeviceOffset);
    GlobalUnlock(block);
    return device;
}

// A client rectangle starts at (0, 0), so half of right and bottom is the control's centre. The
// click goes in as mouse input at that screen point, not as a message to the control.
void Click(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    POINT p = GuiHarness::OnScreen(control, {r.right / 2, r.bottom / 2});
    platform::user::InjectMouseMove(p);
    platform::user::InjectMouseButton(1, false, p);
    platform::user::InjectMouseButton(1, true, p);
}

// Each test starts with one scripted queue, Office, as the default printer, and a PRINTDLGW whose
// handles TearDown releases. A test that frees one of them itself must also set it to null, or it
// is freed twice.
class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A margin of 6350 is a quarter of an inch, which the tests meet again as 150 pixels at
        // 600 dpi and as 250 thousandths of an inch.
        scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350, true));
        scope.printers->defaultPrinter = u"Office";
    }
    void TearDown() override {
        for (HGLOBAL block : {pd.hDevMode, pd.hDevNames})
            if (block)
                GlobalFree(block);
        if (pd.hDC)
            DeleteDC(pd.hDC);
    }
    GuiHarness gui;
    ScopedPrinters scope;
    PRINTDLGW pd;
};

}  // namespace

TEST_F(PrintDialogTest, TheDocumentFormListsThePrintersAndReturnsTheChosenOnesDc) {
    std::vector<std::u16string> printers;
    std::u16string allText;
    // Both start as true, so the EXPECT_FALSE checks below pass only if the script really ran.
    bool selectionEnabled = true, helpShown = true;
    // The script runs while PrintDlgW is still inside its modal loop, so it must be set before the
    // call. What it reads is kept in locals and checked afterwards.
    gui.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        helpShown = IsWindowVisible(GetDlgItem(dialog, kPrintDlgHelp));  // no PD_SHOWHELP
        printers = ComboItems(GetDlgItem(dialog, kPrintDlgPrinter));
        char16_t text[64] = {};
        GetDlgItemTextW(dialog, kPrintDlgAll, text, 64);
        allText = text;
        selectionEnabled = IsWindowEnabled(GetDlgItem(dialog, kPrintDlgSelection));
        SendDlgItemMessageW(dialog, kPrintDlgPrinter, CB_SETCURSEL, 1, 0);  // the PDF printer
        SetDlgItemTextW(dialog, kPrintDlgCopies, u"3");
        Click(GetDlgItem(dialog, 1039));
    }});
    pd.Flags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_COLLATE | PD_NOSELECTION;
    pd.lpfnPrintHook = RecordingHook;
    pd.lpPrintTemplateName = u"PRINTDLG";
    pd.lCustData = 42;
    pd.nMinPage = 1;
    // The page range 1 to 7 is the source of the 7 in the caption of the "All pages" button.
    pd.nMaxPage = pd.nToPage = 7;
    pd.nFromPage = 1;
    ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
    EXPECT_TRUE(g_sawInit);
    EXPECT_EQ(g_data, 42);
    EXPECT_EQ(g_found, std::set<int>(kDocumentIds.begin(), kDocumentIds.end()));
    EXPECT_EQ(printers, (std::vector<std::u16string>{u"Office", platform::print::kPdfPrinterName}));
    EXPECT_EQ(allText, u"&All pages (7)");
    EXPECT_FALSE(selectionEnabled);
    EXPECT_FALSE(helpShown);
    // The count comes back in nCopies alone: were the DEVMODE to say 3 as well, a caller printing
    // 3 times would get 9 copies.
    EXPECT_EQ(pd.nCopies, 3);
    EXPECT_TRUE(pd.Flags & PD_COLLATE);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX), 0);  // the PDF printer's sheet has no border
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), platform::print::kPdfPrinterName);
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(pd.hDevMode));
    EXPECT_EQ(std::u16string(dm->dmDeviceName), platform::print::kPdfPrinterName);
    EXPECT_EQ(dm->dmCopies, 1);  // copies are the caller's to print
    GlobalUnlock(pd.hDevMode);
}

TEST_F(PrintDialogTest, TheEnvelopeFormKeepsTheKeptPrinterAndCancelIsNoError) {
    // First a run that only returns the defaults: the default queue.
    pd.Flags = PD_RETURNDEFAULT;
    // PD_RETURNDEFAULT needs both handles null on entry, as they are here. The blocks it fills in
    // stay in pd and are the input of the second call.
    ASSERT_TRUE(PrintDlgW(&pd));
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), u"Office");

    std::u16string shown;
    bool hasPagesPerSheet = true;
    gui.ScriptModal({[&] {
        HWND dialog = GetActiveWindow();
        HWND list = GetDlgItem(dialog, kPrintDlgPrinter);
        char16_t text[64] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(list, CB_GETCURSEL, 0, 0)),
                     reinterpret_cast<LPARAM>(text));
        shown = text;
        // The document form has control 1151, so its absence shows that the other template was
        // loaded.
        hasPagesPerSheet = GetDlgItem(dialog, 1151) != nullptr;
        for (int id : {kPrintDlgToFile, kPrintDlgCopies, kPrintDlgCollate})
            EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
        Click(GetDlgItem(dialog, IDCANCEL));
    }});
    pd.Flags = PD_RETURNDC | PD_ENABLEPRINTTEMPLATE;
    pd.lpPrintTemplateName = u"PRINTENVDLG";
    // Cancel returns FALSE just as a failure does; only the extended error of 0 tells them apart.
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(shown, u"Office");
    EXPECT_FALSE(hasPagesPerSheet);
    EXPECT_EQ(pd.hDC, nullptr);
}

TEST_F(PrintDialogTest, AScriptedAnswerIsAppliedAsTheUsersChoice) {
    // The script answers in place of a user, so no modal steps are given to the harness.
    auto previous = platform::SetPrintDialogScript([](const PRINTDLGW&) -> std::optional<platform::PrintDialogAnswer> {
        return platform::PrintDialogAnswer{true, u"Office", 2, PD_PRINTTOFILE};
    });
    pd.Flags = PD_RETURNDC | PD_COLLATE;
    ASSERT_TRUE(PrintDlgW(&pd));
    platform::SetPrintDialogScript(previous);
    EXPECT_EQ(pd.nCopies, 2);
    // PD_COLLATE was set on entry, but the answer carries only PD_PRINTTOFILE, so the user's
    // choice clears it.
    EXPECT_FALSE(pd.Flags & PD_COLLATE);
    EXPECT_TRUE(pd.Flags & PD_PRINTTOFILE);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX), 150);  // 0.25 in at 600 dpi
    auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    // Printing to a file reaches the caller as the port name FILE: in the DEVNAMES block, besides
    // the flag.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names) + names->wOutputOffset), u"FILE:");
    GlobalUnlock(pd.hDevNames);
}

TEST_F(PrintDialogTest, APrinterThatIsGoneFailsBeforeAnyWindow) {
    // The block names a printer that is not among the scripted ones.
    pd.hDevNames = MakeDevNames(u"winspool", u"Gone", u"", false);
    pd.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
    pd.lpPrintTemplateName = u"NOSUCHFORM";
    pd.Flags = PD_ENABLEPRINTTEMPLATE;
    // With the names block gone, the missing printer no longer stops the call and the unknown
    // template is the error that remains. The null also keeps TearDown from freeing the block
    // again.
    GlobalFree(pd.hDevNames);
    pd.hDevNames = nullptr;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

namespace {

// Sends OK while the dialog is still initialising, so the run ends without a user. IDOK alone as
// wParam has a high word of 0, which reads as a button click.
UINT_PTR EndAtOnce(HWND dialog, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG)
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return 0;
}

}  // namespace

// The handles live in a local structure that TearDown does not know, so the test frees them itself
// at the end. The second run takes its paper from the block the first one returned.
TEST_F(PrintDialogTest, HiddenPageSetupRunsGiveTheImageableAreaAsMinimumMargins) {
    PAGESETUPDLGW psd;
    psd.Flags = PSD_RETURNDEFAULT | PSD_NOWARNING | PSD_INTHOUSANDTHSOFINCHES;
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.rtMinMargin.left, 250);
    EXPECT_EQ(psd.rtMinMargin.bottom, 250);
    EXPECT_EQ(psd.ptPaperSize.x, 8500);
    EXPECT_EQ(psd.ptPaperSize.y, 11000);
    EXPECT_EQ(DevNamesDevice(psd.hDevNames), u"Office");

    // The hook run on A4 landscape, from the DEVMODE given.
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(psd.hDevMode));
    // dmFields says which members count; without these two bits the paper and orientation set
    // below could be ignored.
    dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(psd.hDevMode);
    // PSD_RETURNDEFAULT is dropped because it requires null handles, and this run passes its
    // DEVMODE in.
    psd.Flags = PSD_ENABLEPAGESETUPHOOK | PSD_NOWARNING | PSD_INTHOUSANDTHSOFINCHES;
    psd.lpfnPageSetupHook = EndAtOnce;
    ASSERT_TRUE(PageSetupDlgW(&psd)) << CommDlgExtendedError();
    // A4 is 210 by 297 mm: 297 / 25.4 gives 11.693 in and 210 / 25.4 gives 8.268 in, with the long
    // side as x in landscape.
    EXPECT_EQ(psd.ptPaperSize.x, 11693);
    EXPECT_EQ(psd.ptPaperSize.y, 8268);
    EXPECT_EQ(psd.rtMinMargin.top, 250);

    // A run that would need the visible dialog is refused.
    psd.Flags = PSD_INTHOUSANDTHSOFINCHES;
    // Neither the default flag nor a hook is set now, so nothing would end the dialog without a
    // user.
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_DIALOGFAILURE);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
}
