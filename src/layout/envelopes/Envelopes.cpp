/*
 * Turns an envelope request into pages that are printed, added to the active document or drawn as
 * a preview picture. The dialog in the last part gathers the request, and its Validate stores
 * sizes, positions and feed method in the shared envelope options, which has to happen before the
 * request is carried out. Printing and previewing lay the envelopes out in a private document,
 * while printing selected envelopes takes existing pages of the caller's document. EnvelopePrinter
 * sets the paper before each page and shifts the page to suit the feed. Work on documents and
 * windows goes through one services object, which can be replaced.
 */
#include "layout/envelopes/Envelopes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/forms/MessageDialogs.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Png.h"
#include "framework/Format.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "layout/envelopes/EditAddrBook.h"
#include "layout/BoxWalk.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/print/PrintDocument.h"
#include "layout/print/PrinterPaper.h"
#include "model/Document.h"
#include "model/PageThumbnail.h"
#include "model/Section.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/PrintDlg.h"
#include "platform/User.h"
#include "framework/base/Units.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

EnvelopeServices envelopesDefaultServices;
// Null means that the default services are in use. The pointer is stored without taking ownership,
// so an installed object must stay alive until another one, or null, is set.
EnvelopeServices* envelopesInstalledServices = nullptr;

// A value outside the range becomes the fallback, not the nearest bound: with 1440 to 31680
// allowed, a width of 1000 turns into the default width, not into 1440. Both bounds are themselves
// allowed.
void Limit(std::int32_t& value, std::int32_t low, std::int32_t high, std::int32_t fallback) {
    if (value < low || value > high)
        value = fallback;
}

// Text made up only of blanks, tabs and line breaks counts as empty, so a memo holding "\r\n " is
// treated as not filled in.
bool HasText(const std::u16string& text) { return text.find_first_not_of(u" \r\n\t") != std::u16string::npos; }

// A private document has no window to lay it out again after the envelopes went in: its
// pages from before (the blank letter page) would be printed.
void LayOutAfresh(model::TDoc& document) {
    document.DiscardLayout();
    document.ClearPages();
    // Pagination has to be complete on return: PrintEnvelopes counts the pages straight afterwards
    // and PaintEnvelopePreview fetches page 0.
    document.CompletePagination();
}

}  // namespace

void EnvelopeServices::MoveToMainStoryEnd(model::TDoc& document) {
    // Header or footer editing is left first, because the position computed below belongs to the
    // main story.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, 0, nullptr);
    // The story's end is used as a paragraph index, and the length of that paragraph as the
    // offset, which puts the cursor behind the last character of the main text.
    const int last = document.GetStoryEnd(model::Story::Main);
    document.MoveCursorTo(model::DocPosition{last, document.ParLength(last), 0, 0}, 1, 0);
}

void SetEnvelopeServices(EnvelopeServices* services) { envelopesInstalledServices = services; }
QUILLORA_SERVICE_PORT(SetEnvelopeServices, envelopesInstalledServices != nullptr);
EnvelopeServices& GetEnvelopeServices() { return envelopesInstalledServices ? *envelopesInstalledServices : envelopesDefaultServices; }

// Repairs options in place, each field on its own, so one bad value does not reset the others. The
// flags are, in order, omit the return address (0 or 1), feed method (0 to 5) and face up (0 or
// 1). Positions are hundredths of a percent of the envelope's side, so 8000 stands for 80 %. The
// dialog's edits use the same ranges, and a change to one place needs the same change in the
// other.
void NormalizeEnvelopeOptions(EnvelopeOptions& options) {
    const EnvelopeOptions defaults;
    const std::uint8_t highest[3] = {1, 5, 1};
    for (int i = 0; i < 3; ++i)
        if (options.Flags[i] > highest[i])
            options.Flags[i] = defaults.Flags[i];
    Limit(options.Width, 1440, 31680, defaults.Width);
    Limit(options.Height, 1440, 31680, defaults.Height);
    Limit(options.DALeft, 0, 8000, defaults.DALeft);
    Limit(options.DATop, 4000, 8000, defaults.DATop);
    Limit(options.RALeft, 0, 8000, defaults.RALeft);
    Limit(options.RATop, 0, 2000, defaults.RATop);
}

// Returns how many envelopes went in. A delivery that fails is skipped without being counted, so
// the next one is still handled as the first: if the first of three fails, the second gets the
// first-envelope arguments, the third is inserted with the last argument true, and the result is
// 2.
int InsertEnvelopes(model::TDoc& document, const std::vector<std::u16string>& deliveries,
                    const std::optional<std::u16string>& returnAddress, bool forPrinting) {
    EnvelopeServices& services = GetEnvelopeServices();
    services.MoveToMainStoryEnd(document);
    int inserted = 0;
    for (const std::u16string& delivery : deliveries)
        if (services.InsertEnvelope(document, delivery, returnAddress, forPrinting && inserted == 0, inserted > 0))
            ++inserted;
    return inserted;
}

// Returns the message for the first problem found, or nothing when the request can go ahead.
// Printing selected envelopes needs no addresses, as their pages exist already.
std::optional<std::u16string> EnvelopeRequestProblem(const EnvelopeRequest& request) {
    if (request.mode == EnvelopeMode::PrintSelected)
        return std::nullopt;
    if (request.mode == EnvelopeMode::Single && !HasText(request.delivery))
        return u"This value cannot be blank.";
    if (request.mode == EnvelopeMode::Multiple && request.addressees.empty())
        return u"No addresses are currently selected. Please select addresses and try again.";
    // TEnvelopeForm::Validate looks for the word "return" in the message to decide which memo gets
    // the focus. This must stay the one message that contains it.
    if (!request.omitReturn && !HasText(request.returnAddress))
        return u"Please specify return address, or check the \"Omit\" box.";
    return std::nullopt;
}

// One text per envelope, in the order of the addressees. PrintSelected yields an empty list, since
// nothing is to be inserted for it.
std::vector<std::u16string> EnvelopeDeliveries(const EnvelopeRequest& request) {
    std::vector<std::u16string> deliveries;
    if (request.mode == EnvelopeMode::Single)
        deliveries.push_back(request.delivery);
    else if (request.mode == EnvelopeMode::Multiple)
        for (const TEnvAddress& entry : request.addressees)
            deliveries.push_back(entry.address);
    return deliveries;
}

// True only when at least one envelope went in. The return address and the omit flag are saved
// before the document is asked for, so they are kept even when there is no document or the
// insertion fails.
bool AddEnvelopesToDocument(const EnvelopeRequest& request) {
    if (const auto problem = EnvelopeRequestProblem(request)) {
        AddressBookMessage(*problem, mkWarning, ButtonBit(mbOK));
        return false;
    }
    EnvelopeOptions& options = GetAddressBookServices().Options();
    options.RetAddr = request.returnAddress;
    options.Flags[0] = request.omitReturn ? 1 : 0;
    GetAddressBookServices().SaveOptions();
    model::TDoc* document = GetEnvelopeServices().ActiveDocument(true);
    if (!document)
        return false;
    const std::optional<std::u16string> returnAddress =
        request.omitReturn ? std::nullopt : std::optional<std::u16string>(request.returnAddress);
    if (InsertEnvelopes(*document, EnvelopeDeliveries(request), returnAddress, false) == 0)
        return false;
    if (request.mode == EnvelopeMode::Single)
        OfferToAddAddress(request.delivery);
    return true;
}

// Feeds 3 to 5 take the envelope sideways; 0 to 2 take it as it stands.
bool EnvelopeFeedIsLandscape(int feed) { return feed >= 3 && feed <= 5; }

// The sideways feeds ask for paper with the short side as its width: 13680 by 5940 twips becomes
// 5940 by 13680 for feed 4, but stays as it is for feed 1.
SIZE EnvelopePaperRequest(int feed, int width, int height) {
    if (EnvelopeFeedIsLandscape(feed))
        return SIZE{std::min(width, height), std::max(width, height)};
    return SIZE{width, height};
}

// Top left corner of the envelope on the sheet, with page and paper in the same unit. Feeds 0 to 2
// move it across (left, centre, right), feeds 3 to 5 move it down. Feeds 3 and 5 mirror each
// other: face up puts feed 3 at the bottom and feed 5 at the top, face down the reverse. On paper
// 5100 wide, a page 2850 wide starts at 1125 for feed 1 and at 2250 for feed 2. A page as large as
// the paper stays at 0, 0.
POINT EnvelopePagePosition(int feed, bool faceUp, SIZE page, SIZE paper) {
    POINT at{0, 0};
    switch (feed) {
    case 1:
        at.x = (paper.cx - page.cx) / 2;
        break;
    case 2:
        at.x = paper.cx - page.cx;
        break;
    case 3:
        if (faceUp)
            at.y = paper.cy - page.cy;
        break;
    case 4:
        at.y = (paper.cy - page.cy) / 2;
        break;
    case 5:
        if (!faceUp)
            at.y = paper.cy - page.cy;
        break;
    default:
        break;
    }
    return at;
}

}  // namespace layout

// ---- Printing

namespace layout {

namespace {

// Sets up the printer's paper for envelope pages and places them by the feed method.
class EnvelopePrinter {
public:
    // The document and the run are held by reference, so both must outlive this object.
    EnvelopePrinter(model::TDoc& document, HDC dc, const EnvelopePrintRun& run)
        : doc_(document), dc_(dc), run_(run), forms_(run.printer) {}

    // The paper of the envelope's size where the printer has it or takes it as a custom size
    // (a printer that writes a file always does), the sheet then being the envelope as it
    // stands; else the paper nearest to the envelope, landscape for the sideways feeds.
    void SetupEnvelopePaper(int width, int height) {
        // Pages of the same size in a row keep the paper already set. The set_ flag makes the
        // first call go through whatever the size is.
        if (set_ && width == lastWidth_ && height == lastHeight_)
            return;
        // Twips to tenths of a millimetre, rounded: 13680 twips are 9.5 inches, which gives 2413.
        auto tenths = [](int twips) { return static_cast<LONG>(std::lround(twips * 254.0 / 1440.0)); };
        const SIZE want = EnvelopePaperRequest(run_.feed, width, height);
        const PrinterPaper paper = FindPrinterPaper(dc_, run_.printer, tenths(want.cx), tenths(want.cy));
        // With exact paper the sheet is the envelope itself, so its own shape decides, and a
        // square one counts as portrait. On substitute paper the feed method decides instead.
        const bool landscape = paper.exact ? width > height : EnvelopeFeedIsLandscape(run_.feed);
        // The paper may be reported either way round. Sorting its sides keeps the size apart from
        // the orientation, which SetDevModePaper gets as a separate argument.
        const LONG shorter = std::min(paper.width, paper.height), longer = std::max(paper.width, paper.height);
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        std::u16string form;
        const int code = PaperSizeCode(static_cast<int>(std::lround(shorter * 1440.0 / 254.0)),
                                       static_cast<int>(std::lround(longer * 1440.0 / 254.0)));
        // Letter and A4 go without a form; other sizes get one by name. The factor 100 turns
        // tenths of a millimetre into thousandths, the unit of Windows forms, so 2413 becomes
        // 241300.
        if (code != DMPAPER_LETTER && code != DMPAPER_A4)
            form = forms_.FindOrCreate(shorter * 100, longer * 100);
        SetDevModePaper(mode, shorter, longer, landscape, form);
        // Windows refuses ResetDC between StartPage and EndPage, so this must run before the page
        // is started. The paper size and resolution are read afterwards because the new mode can
        // change them.
        ResetDCW(dc_, &mode);
        paperWidth_ = GetDeviceCaps(dc_, PHYSICALWIDTH);
        paperHeight_ = GetDeviceCaps(dc_, PHYSICALHEIGHT);
        const int dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        const int screen = ScreenPpi();
        // The zoom makes the document's screen pixels equal to printer pixels: a 600 dpi printer
        // with a 96 ppi screen gives 625 percent. The lower limit of 1 keeps the zoom from
        // rounding down to zero.
        doc_.SetZoomPercent(std::max(1, static_cast<int>(std::lround(dpiY * 100.0 / screen))));
        lastWidth_ = width;
        lastHeight_ = height;
        set_ = true;
    }

    // A page index without a page prints nothing, not even a blank sheet, as StartPage has not
    // been called by then.
    void PrintEnvelopePage(int index) {
        TPage* page = GetPage(doc_, index);
        if (!page)
            return;
        SetupEnvelopePaper(page->Bounds.right - page->Bounds.left, page->Bounds.bottom - page->Bounds.top);
        StartPage(dc_);
        SetBkMode(dc_, TRANSPARENT);
        // The rectangles depend on the zoom that SetupEnvelopePaper has set, so they are worked
        // out after it and before the size is read.
        UpdateBoxScreenRects(*page);
        const SIZE size{page->ScreenBounds.right - page->ScreenBounds.left,
                        page->ScreenBounds.bottom - page->ScreenBounds.top};
        const POINT at = EnvelopePagePosition(run_.feed, run_.faceUp, size, SIZE{paperWidth_, paperHeight_});
        // The device origin is the corner of the printable area, not of the sheet, so the
        // unprintable margin is taken off: a position of 1125 with a physical offset of 100 is
        // drawn at 1025.
        PaintBox(*page, dc_, at.x - GetDeviceCaps(dc_, PHYSICALOFFSETX), at.y - GetDeviceCaps(dc_, PHYSICALOFFSETY));
        EndPage(dc_);
    }

private:
    model::TDoc& doc_;
    HDC dc_;
    const EnvelopePrintRun& run_;
    TemporaryPaperForms forms_;
    int lastWidth_ = 0, lastHeight_ = 0;
    int paperWidth_ = 0, paperHeight_ = 0;
    bool set_ = false;
};

// Printer settings carried from one print dialog to the next while the program runs. The handles
// are owned here and released by ForgetEnvelopePrintSettings; null lets the dialog start from the
// default printer.
struct KeptEnvelopeSettings {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
};
KeptEnvelopeSettings& EnvelopesKeptSettings() {
    static KeptEnvelopeSettings kept;
    return kept;
}

// Empty when there is no handle or it cannot be locked.
std::u16string DeviceNameOf(HGLOBAL devNames) {
    if (!devNames)
        return {};
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames));
    if (!names)
        return {};
    // The offset in DEVNAMES counts characters, so it is added to a character pointer and not to a
    // byte address. The name is copied into the string before the memory is unlocked.
    std::u16string device = reinterpret_cast<const char16_t*>(names) + names->wDeviceOffset;
    GlobalUnlock(devNames);
    return device;
}

// Starts the copies at one and offers the envelope print's help.
UINT_PTR EnvelopePrintHook(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, kPrintDlgCopies, u"1");
        return TRUE;
    case WM_HELP:
        GetEnvelopeServices().ShowHelp(kEnvelopePrintHelp);
        return TRUE;
    default:
        return FALSE;
    }
}

const char16_t kCannotInitialize[] = u"Cannot initialize printer.";

}  // namespace

std::unique_ptr<model::TDoc> EnvelopeServices::NewPrivateDocument() {
    auto document = std::make_unique<model::TDoc>(true);
    document->InitNewDocument();
    return document;
}

PrintOutcome PrintEnvelopePages(model::TDoc& document, HDC dc, const EnvelopePrintRun& run) {
    if (!dc)
        return PrintOutcome::Failed;
    // Built when the first page is asked for and then kept for the whole job, so the paper size it
    // remembers carries over from page to page.
    std::optional<EnvelopePrinter> printer;
    return RunPrintJob(document, dc, kEnvelopeJobName, run.output, run.copies, run.collate, run.pages, [&](int page) {
        if (!printer)
            printer.emplace(document, dc, run);
        printer->PrintEnvelopePage(page);
    });
}

void ForgetEnvelopePrintSettings() {
    KeptEnvelopeSettings& kept = EnvelopesKeptSettings();
    if (kept.devMode)
        GlobalFree(kept.devMode);
    if (kept.devNames)
        GlobalFree(kept.devNames);
    // Clearing the handles lets this be called again without freeing them twice, and makes the
    // next dialog start from default settings.
    kept = {};
}

// Runs the whole print: check, dialog, preparing the pages, paper notices, then the job. An
// invalid request also ends as Cancelled, after its message. From the moment the dialog has been
// shown, every return goes through finish and the printer DC is deleted on each path that has one.
EnvelopePrintResult PrintEnvelopes(const EnvelopeRequest& request, model::TDoc* document,
                                   const std::vector<int>& selectedPages) {
    if (const auto problem = EnvelopeRequestProblem(request)) {
        AddressBookMessage(*problem, mkWarning, ButtonBit(mbOK));
        return EnvelopePrintResult::Cancelled;
    }
    EnvelopeServices& services = GetEnvelopeServices();
    EnvelopeOptions& options = GetAddressBookServices().Options();
    options.RetAddr = request.returnAddress;
    options.Flags[0] = request.omitReturn ? 1 : 0;
    GetAddressBookServices().SaveOptions();
    // Selected envelopes are printed straight from the given document, so that mode cannot work
    // without one; the other modes never read the document argument's pages.
    const bool selected = request.mode == EnvelopeMode::PrintSelected;
    if (selected && !document)
        return EnvelopePrintResult::Failed;

    // The dialog, with the envelope print's own printer settings.
    KeptEnvelopeSettings& kept = EnvelopesKeptSettings();
    PRINTDLGW pd;
    pd.hwndOwner = services.MainWindow();
    pd.Flags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE | PD_COLLATE |
               PD_NOSELECTION | PD_SHOWHELP;
    pd.nCopies = 1;
    pd.lpfnPrintHook = EnvelopePrintHook;
    pd.lpPrintTemplateName = u"PRINTENVDLG";
    pd.hDevMode = kept.devMode;
    pd.hDevNames = kept.devNames;
    // Taken before the dialog opens and dropped by finish, so a new return below must use finish
    // as well.
    if (selected)
        services.TakeWindowSnapshot(*document);
    services.EnableMainWindow(false);
    BOOL ok = PrintDlgW(&pd);
    // Cancelling leaves the extended error at 0; another value means that the dialog itself
    // failed, for instance because the kept settings name a printer that is gone. It is then tried
    // once more without them. Handles still equal to the kept ones are cleared in pd first,
    // because ForgetEnvelopePrintSettings frees those; handles the dialog replaced stay in pd.
    if (!ok && CommDlgExtendedError() != 0) {
        pd.hDevMode = pd.hDevMode == kept.devMode ? nullptr : pd.hDevMode;
        pd.hDevNames = pd.hDevNames == kept.devNames ? nullptr : pd.hDevNames;
        ForgetEnvelopePrintSettings();
        ok = PrintDlgW(&pd);
    }
    services.EnableMainWindow(true);
    // The dialog may have replaced the handles, so they are taken back even after a cancel. From
    // here kept owns them again, and pd only borrows them for the device name.
    kept.devMode = pd.hDevMode;
    kept.devNames = pd.hDevNames;
    auto finish = [&](EnvelopePrintResult result) {
        if (selected)
            services.DropWindowSnapshot(*document);
        return result;
    };
    if (!ok) {
        if (pd.hDC)
            DeleteDC(pd.hDC);
        return finish(EnvelopePrintResult::Cancelled);
    }
    if (!pd.hDC) {
        AddressBookMessage(kCannotInitialize, mkError, ButtonBit(mbOK));
        return finish(EnvelopePrintResult::NoPrinter);
    }

    EnvelopePrintRun run;
    run.copies = std::max<int>(pd.nCopies, 1);
    run.collate = (pd.Flags & PD_COLLATE) != 0;
    // Feed and face come from the shared options and not from the request, so the caller must have
    // stored them before. The dialog does that in Validate.
    run.feed = options.Flags[1];
    run.faceUp = options.Flags[2] != 0;
    run.printer = DeviceNameOf(pd.hDevNames);
    std::unique_ptr<model::TDoc> privateDocument;
    model::TDoc* printed = document;
    if (selected) {
        run.pages = selectedPages;
    } else {
        privateDocument = services.NewPrivateDocument();
        printed = privateDocument.get();
        const std::optional<std::u16string> returnAddress =
            request.omitReturn ? std::nullopt : std::optional<std::u16string>(request.returnAddress);
        InsertEnvelopes(*printed, EnvelopeDeliveries(request), returnAddress, true);
        // The page count below is only right after this, as the document still has its earlier
        // pages until then.
        LayOutAfresh(*printed);
        for (int i = 0; i < printed->pages.Count(); ++i)
            run.pages.push_back(i);
    }
    // A printer without the envelope's paper that takes no custom size prints on another
    // paper: the user hears which before anything prints.
    std::vector<SIZE> asked;
    // Each distinct paper is asked about once: three envelopes of 13680 by 5940 twips lead to at
    // most one notice. The sizes are compared after EnvelopePaperRequest has turned them for the
    // feed, since that is the size the printer is asked for. Cancel on a notice drops the whole
    // job before it starts.
    for (int index : run.pages) {
        const TPage* page = GetPage(*printed, index);
        if (!page)
            continue;
        const SIZE want = EnvelopePaperRequest(run.feed, page->Bounds.right - page->Bounds.left,
                                               page->Bounds.bottom - page->Bounds.top);
        if (std::any_of(asked.begin(), asked.end(), [&](SIZE s) { return s.cx == want.cx && s.cy == want.cy; }))
            continue;
        asked.push_back(want);
        const std::u16string notice = PaperSubstitutionNotice(pd.hDC, run.printer, want.cx, want.cy);
        if (!notice.empty() &&
            AddressBookMessage(notice, mkInformation, ButtonBit(mbOK) | ButtonBit(mbCancel)) != mrOk) {
            DeleteDC(pd.hDC);
            return finish(EnvelopePrintResult::Cancelled);
        }
    }
    services.EnableMainWindow(false);
    // The scope covers just the job. It refers to the printed document, so it has to end before
    // privateDocument is destroyed below.
    std::optional<PrintingScope> printing(std::in_place, *printed);
    const PrintOutcome outcome = PrintEnvelopePages(*printed, pd.hDC, run);
    printing.reset();
    services.EnableMainWindow(true);
    DeleteDC(pd.hDC);
    privateDocument.reset();
    // PrintEnvelopePage leaves zoom and box rectangles worked out for the printer, and with
    // selected envelopes that is the user's own document. The windows are laid out again before
    // finish drops the snapshot.
    services.RelayoutAllWindows();
    if (outcome == PrintOutcome::Failed) {
        AddressBookMessage(kCannotInitialize, mkError, ButtonBit(mbOK));
        return finish(EnvelopePrintResult::Failed);
    }
    if (outcome == PrintOutcome::Cancelled)
        return finish(EnvelopePrintResult::Cancelled);
    // Reached only when the job was printed. A chooser's addresses come from a book already, so
    // the offer is made just for a single typed delivery.
    if (request.mode == EnvelopeMode::Single)
        OfferToAddAddress(request.delivery);
    return finish(EnvelopePrintResult::Printed);
}

}  // namespace layout

// ---- The dialog

namespace layout {

const TClass TEnvelopeFormClass{"TEnvelopeForm", &TFormExClass, &CreateComponent<TEnvelopeForm>, {}, {}, {}};

namespace {

// Feed methods run from 0 to 5. The number also fixes the cells of FeedBox and must agree with the
// highest feed that NormalizeEnvelopeOptions accepts.
constexpr int kFeedCount = 6;

}  // namespace

TEnvelopeForm::TEnvelopeForm(TComponent* owner) : TFormEx(owner) { SetHelpTopic(kEnvelopeDialogHelp); }

TEnvelopeForm::~TEnvelopeForm() = default;

// Finds the controls by name and wires them up. If one is missing, it stops before any handler,
// limit or size entry is set.
void TEnvelopeForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SingleRdBtn = FindComponentAs<TRadioButton>(this, "SingleRdBtn");
    MultipleRdBtn = FindComponentAs<TRadioButton>(this, "MultipleRdBtn");
    SelectedRdBtn = FindComponentAs<TRadioButton>(this, "SelectedRdBtn");
    DeliveryMemo = FindComponentAs<TMemo>(this, "DeliveryMemo");
    DeliveryBookBtn = FindComponentAs<TButton>(this, "DeliveryBookBtn");
    CountLbl = FindComponentAs<TLabel>(this, "CountLbl");
    DeliveryFontBtn = FindComponentAs<TButton>(this, "DeliveryFontBtn");
    ReturnMemo = FindComponentAs<TMemo>(this, "ReturnMemo");
    ReturnBookBtn = FindComponentAs<TButton>(this, "ReturnBookBtn");
    OmitChkBx = FindComponentAs<TCheckBox>(this, "OmitChkBx");
    ReturnFontBtn = FindComponentAs<TButton>(this, "ReturnFontBtn");
    SizeCmbBx = FindComponentAs<TComboBox>(this, "SizeCmbBx");
    WidthEdt = FindComponentAs<TValEdit>(this, "WidthEdt");
    HeightEdt = FindComponentAs<TValEdit>(this, "HeightEdt");
    DALeftEdt = FindComponentAs<TValEdit>(this, "DALeftEdt");
    DATopEdt = FindComponentAs<TValEdit>(this, "DATopEdt");
    RALeftEdt = FindComponentAs<TValEdit>(this, "RALeftEdt");
    RATopEdt = FindComponentAs<TValEdit>(this, "RATopEdt");
    FaceUpRdBtn = FindComponentAs<TRadioButton>(this, "FaceUpRdBtn");
    FaceDownRdBtn = FindComponentAs<TRadioButton>(this, "FaceDownRdBtn");
    FeedBox = FindComponentAs<TPaintBox>(this, "FeedBox");
    PrintBtn = FindComponentAs<TButton>(this, "PrintBtn");
    AddBtn = FindComponentAs<TButton>(this, "AddBtn");
    CloseBtn = FindComponentAs<TButton>(this, "CloseBtn");
    PreviewBox = FindComponentAs<TPaintBox>(this, "PreviewBox");
    PreviewBtn = FindComponentAs<TButton>(this, "PreviewBtn");
    if (!SingleRdBtn || !MultipleRdBtn || !SelectedRdBtn || !DeliveryMemo || !DeliveryBookBtn || !CountLbl ||
        !DeliveryFontBtn || !ReturnMemo || !ReturnBookBtn || !OmitChkBx || !ReturnFontBtn || !SizeCmbBx || !WidthEdt ||
        !HeightEdt || !DALeftEdt || !DATopEdt || !RALeftEdt || !RATopEdt || !FaceUpRdBtn || !FaceDownRdBtn || !FeedBox ||
        !PrintBtn || !AddBtn || !CloseBtn || !PreviewBox || !PreviewBtn)
        return;
    PreviewBox->OnPaint = [this](TObject*) { PaintPreview(); };
    PreviewBox->OnDblClick = [this](TObject*) { PreviewClick(); };
    PreviewBtn->OnClick = [this](TObject*) { PreviewClick(); };
    ReturnMemo->SetMaxLength(static_cast<int>(kMaxAddressLength));
    for (TRadioButton* button : {SingleRdBtn, MultipleRdBtn, SelectedRdBtn})
        button->OnClick = [this](TObject*) { ModeChanged(); };
    OmitChkBx->OnClick = [this](TObject*) {
        ReturnMemo->SetEnabled(!OmitChkBx->Checked());
        if (PreviewBox)
            PreviewBox->Invalidate();
    };
    DeliveryBookBtn->OnClick = [this](TObject*) { ChooseDelivery(); };
    ReturnBookBtn->OnClick = [this](TObject*) { ChooseReturn(); };
    DeliveryFontBtn->OnClick = [this](TObject*) { EditFont(kEnvelopeAddressStyleId); };
    ReturnFontBtn->OnClick = [this](TObject*) { EditFont(kEnvelopeReturnStyleId); };
    SizeCmbBx->OnChange = [this](TObject*) { SizeChosen(); };
    WidthEdt->OnValChange = [this](TObject*) { SizeEdited(); };
    HeightEdt->OnValChange = [this](TObject*) { SizeEdited(); };
    for (TValEdit* edit : {DALeftEdt, DATopEdt, RALeftEdt, RATopEdt})
        edit->OnValChange = [this](TObject*) { ShowDistances(); };
    for (TRadioButton* button : {FaceUpRdBtn, FaceDownRdBtn})
        button->OnClick = [this](TObject*) { FeedBox->Invalidate(); };
    FeedBox->OnPaint = [this](TObject*) { PaintFeeds(); };
    FeedBox->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int) {
        // Maps the click to one of six equal cells: in a box 360 wide, x = 130 gives 130 * 6 / 360
        // = 2. The clamp keeps a click at the very edge within 0 to 5, and the lower limit of 1
        // avoids dividing by a zero width.
        ChooseFeed(std::clamp(x * kFeedCount / std::max(FeedBox->Width(), 1), 0, kFeedCount - 1));
    };
    PrintBtn->OnClick = [this](TObject*) { PrintClick(); };
    AddBtn->OnClick = [this](TObject*) { AddClick(); };
    CloseBtn->OnClick = [this](TObject*) { ModalResult = mrCancel; };

    const std::string unit = " " + std::string(GetUnitSuffix());
    for (TValEdit* edit : {WidthEdt, HeightEdt}) {
        edit->SetSepDigits(2);
        edit->SetTailString(unit);
        // Limits are in hundredths of the measurement unit. The range of 1440 to 31680 twips is 1
        // to 22 inches, the one NormalizeEnvelopeOptions accepts.
        edit->SetMin(TwipsToUnitHundredths(1440));
        edit->SetMax(TwipsToUnitHundredths(31680));
    }
    // Hundredths of a percent, in the order of the edits in the next array. They must match
    // NormalizeEnvelopeOptions: a value let through here but refused there would be swapped for
    // its default when the layout is stored.
    const std::int32_t limits[4][2] = {{0, 8000}, {4000, 8000}, {0, 8000}, {0, 2000}};
    TValEdit* positions[4] = {DALeftEdt, DATopEdt, RALeftEdt, RATopEdt};
    for (int i = 0; i < 4; ++i) {
        positions[i]->SetSepDigits(2);
        positions[i]->SetTailString(" %");
        positions[i]->SetMin(limits[i][0]);
        positions[i]->SetMax(limits[i][1]);
    }
    SizeCmbBx->Items.BeginUpdate();
    // A list index plus kFirstEnvelopeSize is the row in PaperSizes. The entry for a custom size
    // is not added here; SizeEdited puts it at the end while it is needed.
    for (int row = kFirstEnvelopeSize; row < kCustomPaperSize; ++row)
        SizeCmbBx->Items.Add(PaperSizeName(row, true));
    SizeCmbBx->Items.EndUpdate();
}

// Fills the controls from the options and picks the starting mode: the selected envelopes if there
// are any, else a single one. Call it after the form is created and before it is run.
void TEnvelopeForm::Setup(model::TDoc* document, std::vector<int> envelopePages) {
    document_ = document;
    envelopePages_ = std::move(envelopePages);
    if (!CloseBtn)
        return;
    EnvelopeOptions& options = GetAddressBookServices().Options();
    // Repaired first, so that the edits receive values within their limits.
    NormalizeEnvelopeOptions(options);
    // While this is set, SizeChosen and SizeEdited return at once. Otherwise they would react to a
    // new width paired with an old height; one call of SizeEdited afterwards brings the size list
    // up to date.
    filling_ = true;
    ReturnMemo->SetTextW(options.RetAddr);
    OmitChkBx->SetChecked(options.Flags[0] != 0);
    ReturnMemo->SetEnabled(options.Flags[0] == 0);
    feed_ = options.Flags[1];
    (options.Flags[2] ? FaceUpRdBtn : FaceDownRdBtn)->SetChecked(true);
    WidthEdt->SetValueTwips(options.Width);
    HeightEdt->SetValueTwips(options.Height);
    DALeftEdt->SetValue(options.DALeft);
    DATopEdt->SetValue(options.DATop);
    RALeftEdt->SetValue(options.RALeft);
    RATopEdt->SetValue(options.RATop);
    filling_ = false;
    SizeEdited();
    SelectedRdBtn->SetEnabled(!envelopePages_.empty());
    (envelopePages_.empty() ? SingleRdBtn : SelectedRdBtn)->SetChecked(true);
    ModeChanged();
    if (envelopePages_.empty())
        ActiveControl = DeliveryMemo;
}

// Single is the answer whenever neither of the other two buttons is checked, also when those
// buttons do not exist.
EnvelopeMode TEnvelopeForm::Mode() const {
    if (SelectedRdBtn && SelectedRdBtn->Checked())
        return EnvelopeMode::PrintSelected;
    return MultipleRdBtn && MultipleRdBtn->Checked() ? EnvelopeMode::Multiple : EnvelopeMode::Single;
}

EnvelopeRequest TEnvelopeForm::Request() const {
    EnvelopeRequest request;
    request.mode = Mode();
    request.delivery = DeliveryMemo->GetTextW();
    // The chosen addressees are passed on in every mode; EnvelopeDeliveries uses them only for
    // Multiple, so switching modes does not lose the choice.
    request.addressees = addressees_;
    request.returnAddress = ReturnMemo->GetTextW();
    request.omitReturn = OmitChkBx->Checked();
    return request;
}

// Shows the controls the mode needs and moves the rest. It is also called to refresh the address
// count after a new choice.
void TEnvelopeForm::ModeChanged() {
    const EnvelopeMode mode = Mode();
    const bool layout = mode != EnvelopeMode::PrintSelected;
    for (TControl* control : std::initializer_list<TControl*>{
             DeliveryMemo, DeliveryBookBtn, DeliveryFontBtn, ReturnMemo, ReturnBookBtn, OmitChkBx, ReturnFontBtn,
             SizeCmbBx, WidthEdt, HeightEdt, DALeftEdt, DATopEdt, RALeftEdt, RATopEdt, AddBtn, PreviewBox, PreviewBtn})
        control->SetVisible(layout);
    for (const char* name : {"DeliveryLbl", "ReturnLbl", "SizeLbl", "WidthLbl", "HeightLbl", "DeliveryPosLbl",
                             "ReturnPosLbl", "DALeftLbl", "DATopLbl", "RALeftLbl", "RATopLbl", "DALeftOfLbl",
                             "DATopOfLbl", "RALeftOfLbl", "RATopOfLbl"})
        if (auto* label = FindComponentAs<TControl>(this, name))
            label->SetVisible(layout);
    // Printing the document's envelopes needs only the feed method: the dialog shrinks to it.
    if (auto* feeds = FindComponentAs<TControl>(this, "FeedGrp")) {
        // The full layout is recorded once, on the first call. Later calls work from these values
        // and not from the current positions, so switching back and forth does not add up shifts.
        if (fullHeight_ == 0) {
            fullHeight_ = ClientHeight();
            feedTop_ = feeds->Top();
            buttonTop_ = CloseBtn->Top();
        }
        const int below = SelectedRdBtn->Top() + SelectedRdBtn->Height() + ScaleForForm(this, 12);
        // Example: with the feed group at 300 and the space under the radio buttons starting at
        // 90, the shift is 210. Group, buttons and the dialog's height all lose the same 210; with
        // the layout shown the shift is 0 and everything returns to its place.
        const int shift = layout ? 0 : feedTop_ - below;
        feeds->SetTop(feedTop_ - shift);
        for (TButton* button : {PrintBtn, AddBtn, CloseBtn})
            button->SetTop(buttonTop_ - shift);
        SetClientHeight(fullHeight_ - shift);
    }
    // SizeEdited leaves the size list alone while it is hidden, so it is run again once the list
    // is visible.
    if (layout)
        SizeEdited();
    const bool multiple = mode == EnvelopeMode::Multiple;
    // The loop above showed the memo along with the other layout controls; with several addressees
    // the count label takes its place.
    DeliveryMemo->SetVisible(layout && !multiple);
    CountLbl->SetVisible(multiple);
    CountLbl->SetTextW(Utf8ToWide(FormatInt("%d address(es) selected", static_cast<int>(addressees_.size()))) +
                       u"\r\nEnvelopes will be printed for all selected addresses.");
    DeliveryBookBtn->Hint = multiple ? "Select delivery addresses" : "Select delivery address";
}

void TEnvelopeForm::SizeChosen() {
    if (filling_)
        return;
    const int index = SizeCmbBx->GetItemIndex();
    const int row = kFirstEnvelopeSize + index;
    // The custom entry sits at row kCustomPaperSize and has no size of its own, so choosing it
    // leaves width and height as they are.
    if (index < 0 || row >= kCustomPaperSize)
        return;
    const PaperSize& size = PaperSizes[static_cast<std::size_t>(row)];
    filling_ = true;
    // The longer side always becomes the width, however the table lists the size.
    WidthEdt->SetValueTwips(std::max(size.width, size.height));
    HeightEdt->SetValueTwips(std::min(size.width, size.height));
    filling_ = false;
    SizeEdited();
}

// Refreshes the distances and makes the size list agree with the two edits.
void TEnvelopeForm::SizeEdited() {
    if (filling_)
        return;
    ShowDistances();
    if (!SizeCmbBx->Visible)
        return;  // shown again with the other size controls, and brought up to date then
    filling_ = true;
    const int row = FindEnvelopeSize(WidthEdt->GetValueTwips(), HeightEdt->GetValueTwips());
    const int customIndex = kCustomPaperSize - kFirstEnvelopeSize;
    if (row < 0) {
        // The custom entry exists only while the size matches no row. With 10 listed sizes its
        // index is 10: a count of 10 means it is absent and gets added, a count above 10 means it
        // is there and is deleted on a match.
        if (SizeCmbBx->Items.Count() == customIndex)
            SizeCmbBx->Items.Add("custom");
        SizeCmbBx->SetItemIndex(customIndex);
    } else {
        if (SizeCmbBx->Items.Count() > customIndex)
            SizeCmbBx->Items.Delete(customIndex);
        SizeCmbBx->SetItemIndex(row - kFirstEnvelopeSize);
    }
    filling_ = false;
}

// Works from the edits as they stand, without storing or checking them, so it follows the user's
// typing.
void TEnvelopeForm::PaintPreview() {
    // The envelope's outline at its size with the two address blocks where they go.
    model::PageSetup setup;
    // The lower limit of 1 keeps a zero edit from giving a page without size.
    setup.pageWidth = std::max(WidthEdt->GetValueTwips(), 1);
    setup.pageHeight = std::max(HeightEdt->GetValueTwips(), 1);
    setup.orientation = setup.pageWidth > setup.pageHeight ? 1 : 0;
    model::EnvelopeThumbnail envelope;
    envelope.omitReturnAddress = OmitChkBx->Checked();
    envelope.deliveryLeft = DALeftEdt->Value();
    envelope.deliveryTop = DATopEdt->Value();
    envelope.returnLeft = RALeftEdt->Value();
    envelope.returnTop = RATopEdt->Value();
    PreviewBox->Canvas.Brush()->SetColor(clBtnFace);
    model::DrawPageThumbnail(PreviewBox->Canvas, RECT{0, 0, PreviewBox->Width(), PreviewBox->Height()}, setup, nullptr,
                             nullptr, 0, model::ThumbnailFlag::Envelope, envelope);
}

void TEnvelopeForm::PreviewClick() {
    // Validate must come before the drawing: Request fills in no sizes or positions, and Validate
    // is what puts them into the shared options.
    if (Mode() == EnvelopeMode::PrintSelected || !Validate())
        return;
    TBitmap picture;
    if (PaintEnvelopePreview(Request(), picture))
        GetEnvelopeServices().ShowImagePreview(picture, u"Envelope Preview");
}

void TEnvelopeForm::ShowDistances() {
    // Beside each position: its distance from the edge in the measurement unit.
    const struct {
        const char* label;
        TValEdit* edit;
        bool ofWidth;
    } rows[] = {{"DALeftOfLbl", DALeftEdt, true},
                {"DATopOfLbl", DATopEdt, false},
                {"RALeftOfLbl", RALeftEdt, true},
                {"RATopOfLbl", RATopEdt, false}};
    // SizeEdited calls this too, so a change of size or position both repaint the preview.
    if (PreviewBox)
        PreviewBox->Invalidate();
    for (const auto& row : rows) {
        auto* label = FindComponentAs<TLabel>(this, row.label);
        if (!label)
            continue;
        const int side = row.ofWidth ? WidthEdt->GetValueTwips() : HeightEdt->GetValueTwips();
        // Values are hundredths of a percent, hence 10000: a left position of 4000 on a width of
        // 13680 twips is 5472 twips, or 3.8 inches.
        const int twips = static_cast<int>(static_cast<long long>(side) * row.edit->Value() / 10000);
        label->SetText(FormatText(row.ofWidth ? "of width (%s)" : "of height (%s)", FormatTwipsInUnit(twips)));
    }
}

// Only remembers the choice and repaints; the options get it in Validate.
void TEnvelopeForm::ChooseFeed(int feed) {
    feed_ = std::clamp(feed, 0, kFeedCount - 1);
    FeedBox->Invalidate();
}

void TEnvelopeForm::PaintFeeds() {
    // Each method's picture is a slice of ENVFEED (twelve equal columns: six face up, six face
    // down); the chosen one is framed twice in the highlight colour.
    TCanvas& canvas = FeedBox->Canvas;
    const int cell = FeedBox->Width() / kFeedCount, height = FeedBox->Height();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(RECT{0, 0, FeedBox->Width(), height});
    // Loaded at the first paint and kept for later ones.
    if (!feedPictures_) {
        feedPictures_ = std::make_unique<TPNGImage>();
        LoadPngResourceForUi("ENVFEED", feedPictures_.get());
    }
    const int sliceWidth = feedPictures_->GetWidth() / 12, sliceHeight = feedPictures_->GetHeight();
    const bool faceUp = FaceUpRdBtn->Checked();
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, feedPictures_->GetHandle());
    const int side = std::min(cell - 6, height - 6);
    for (int feed = 0; feed < kFeedCount; ++feed) {
        const int left = feed * cell;
        // Face down skips the first six columns, so feed 3 is taken from column 9. A picture
        // without width is not drawn, but the frame below still marks the chosen feed.
        if (sliceWidth > 0)
            StretchBlt(canvas.GetHandle(), left + (cell - side) / 2, (height - side) / 2, side, side, memory,
                       ((faceUp ? 0 : 6) + feed) * sliceWidth, 0, sliceWidth, sliceHeight, SRCCOPY);
        if (feed == feed_) {
            canvas.Brush()->SetColor(static_cast<TColor>(clSystemColor | COLOR_HIGHLIGHT));
            canvas.FrameRect(RECT{left + 1, 1, left + cell - 1, height - 1});
            canvas.FrameRect(RECT{left + 2, 2, left + cell - 2, height - 2});
        }
    }
    // The picture's bitmap is taken out of the memory DC before that is deleted, as it belongs to
    // feedPictures_ and is selected again at the next paint.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void TEnvelopeForm::ChooseDelivery() {
    if (!EnsureAddressBooksExist())
        return;
    if (Mode() == EnvelopeMode::Multiple) {
        TEnvAddressList chosen;
        // An accepted choice replaces the earlier addressees and does not add to them, since
        // chosen starts empty. Cancelling keeps the earlier ones.
        if (ChooseAddresses({}, chosen, true))
            addressees_ = std::move(chosen);
        ModeChanged();
        return;
    }
    TEnvAddressList chosen;
    if (ChooseAddresses({}, chosen, false) && !chosen.empty())
        DeliveryMemo->SetTextW(chosen.front().address);
}

void TEnvelopeForm::ChooseReturn() {
    if (!EnsureAddressBooksExist())
        return;
    TEnvAddressList chosen;
    // When the chooser is cancelled or gives nothing, the text in the memo stays.
    if (ChooseAddresses({}, chosen, false) && !chosen.empty())
        ReturnMemo->SetTextW(chosen.front().address);
}

void TEnvelopeForm::EditFont(int style) {
    EnvelopeOptions& options = GetAddressBookServices().Options();
    // A copy is edited, so the stored font changes only when the edit is accepted.
    std::string font = options.AddrFont;
    if (!GetEnvelopeServices().EditAddressFont(font, style))
        return;
    // Line breaks are removed so that the option stays a single line.
    std::erase_if(font, [](char c) { return c == '\r' || c == '\n'; });
    options.AddrFont = font;
    GetAddressBookServices().SaveOptions();
}

// All six edits are checked before the first option is written, so a refused value leaves the
// stored layout untouched. Saving is left to Validate.
bool TEnvelopeForm::StoreLayout() {
    for (TValEdit* edit : {WidthEdt, HeightEdt, DALeftEdt, DATopEdt, RALeftEdt, RATopEdt})
        if (!edit->Validate())
            return false;
    EnvelopeOptions& options = GetAddressBookServices().Options();
    options.Width = WidthEdt->GetValueTwips();
    options.Height = HeightEdt->GetValueTwips();
    options.DALeft = DALeftEdt->Value();
    options.DATop = DATopEdt->Value();
    options.RALeft = RALeftEdt->Value();
    options.RATop = RATopEdt->Value();
    options.Flags[1] = static_cast<std::uint8_t>(feed_);
    options.Flags[2] = FaceUpRdBtn->Checked() ? 1 : 0;
    NormalizeEnvelopeOptions(options);
    return true;
}

// Checks the input and stores it; PrintClick, AddClick and PreviewClick rely on that. The return
// address is saved even if the check then fails, so typed text is not lost.
bool TEnvelopeForm::Validate() {
    EnvelopeOptions& options = GetAddressBookServices().Options();
    options.RetAddr = ReturnMemo->GetTextW();
    GetAddressBookServices().SaveOptions();
    const EnvelopeRequest request = Request();
    if (const auto problem = EnvelopeRequestProblem(request)) {
        AddressBookMessage(*problem, mkWarning, ButtonBit(mbOK));
        // Chooses the memo by the wording of the message from EnvelopeRequestProblem. A missing
        // choice of addressees moves no focus.
        if (problem->find(u"return") != std::u16string::npos)
            ReturnMemo->TakeFocus();
        else if (request.mode == EnvelopeMode::Single)
            DeliveryMemo->TakeFocus();
        return false;
    }
    if (request.mode != EnvelopeMode::PrintSelected && !StoreLayout())
        return false;
    // StoreLayout is skipped for selected envelopes, yet their print still needs the feed and the
    // face, so both are written here for every mode.
    options.Flags[1] = static_cast<std::uint8_t>(feed_);
    options.Flags[2] = FaceUpRdBtn->Checked() ? 1 : 0;
    GetAddressBookServices().SaveOptions();
    return true;
}

void TEnvelopeForm::PrintClick() {
    if (!Validate())
        return;
    // The dialog closes only after a finished print. After a cancel or a failure it stays open
    // with its input, ready for another try.
    if (PrintEnvelopes(Request(), document_, envelopePages_) == EnvelopePrintResult::Printed)
        ModalResult = mrOk;
}

void TEnvelopeForm::AddClick() {
    if (!Validate())
        return;
    if (AddEnvelopesToDocument(Request()))
        ModalResult = mrOk;
}

// Draws the first envelope of the request at screen size into picture. On false, the picture has
// not been touched.
bool PaintEnvelopePreview(const EnvelopeRequest& request, TBitmap& picture) {
    std::unique_ptr<model::TDoc> document = GetEnvelopeServices().NewPrivateDocument();
    if (!document)
        return false;
    std::vector<std::u16string> deliveries = EnvelopeDeliveries(request);
    // One envelope is enough for the picture, however many addressees are chosen; an empty list
    // stays empty.
    deliveries.resize(std::min<std::size_t>(deliveries.size(), 1));
    const std::optional<std::u16string> returnAddress =
        request.omitReturn ? std::nullopt : std::optional<std::u16string>(request.returnAddress);
    InsertEnvelopes(*document, deliveries, returnAddress, true);
    LayOutAfresh(*document);
    TPage* page = GetPage(*document, 0);
    if (!page)
        return false;
    // Zoom 100 gives the envelope its normal screen size. It must be set before the rectangles are
    // computed, because the bitmap takes its size from them.
    document->SetZoomPercent(100);
    UpdateBoxScreenRects(*page);
    const int width = page->ScreenBounds.right - page->ScreenBounds.left;
    const int height = page->ScreenBounds.bottom - page->ScreenBounds.top;
    if (width <= 0 || height <= 0)
        return false;
    picture.SetSize(width, height);
    TCanvas& canvas = *picture.GetCanvas();
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect(RECT{0, 0, width, height});
    SetBkMode(canvas.GetHandle(), TRANSPARENT);
    // Drawn as a preview of the paper: no marks, guides or shading of the screen.
    document->printPreview = 1;
    // Held in a named variable so that it is still in force during PaintBox.
    const model::FlagPush paper(*document, model::DocSwitch::PrinterDrawing);
    PaintBox(*page, canvas.GetHandle(), 0, 0);
    return true;
}

void ShowEnvelopeDialog(model::TDoc* document) {
    // The classes have to be registered before CreateForm, which builds the form and its controls
    // from the stored form by class name.
    RegisterStdControls();
    RegisterNumEdits();
    RegisterPanelClasses();
    RegisterClass(TEnvelopeFormClass);
    // Without a document the list stays empty, and Setup then disables the choice of selected
    // envelopes.
    std::vector<int> pages;
    if (document)
        pages = GetEnvelopeServices().SelectedEnvelopePages(*document);
    std::unique_ptr<TEnvelopeForm> dialog(CreateForm<TEnvelopeForm>(nullptr));
    dialog->Setup(document, std::move(pages));
    dialog->RunModal();
}

}  // namespace layout
