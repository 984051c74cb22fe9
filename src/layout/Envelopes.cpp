#include "layout/Envelopes.h"

#include <algorithm>
#include <cmath>

#include "framework/MessageDialogs.h"
#include "layout/BoxWalk.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/PrinterPaper.h"
#include "model/Document.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/PrintDlg.h"
#include "shell/Units.h"

namespace layout {

namespace {

EnvelopeServices defaultServices;
EnvelopeServices* installedServices = nullptr;

void Limit(std::int32_t& value, std::int32_t low, std::int32_t high, std::int32_t fallback) {
    if (value < low || value > high)
        value = fallback;
}

bool HasText(const std::u16string& text) { return text.find_first_not_of(u" \r\n\t") != std::u16string::npos; }

}  // namespace

void SetEnvelopeServices(EnvelopeServices* services) { installedServices = services; }
EnvelopeServices& GetEnvelopeServices() { return installedServices ? *installedServices : defaultServices; }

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

std::optional<std::u16string> EnvelopeRequestProblem(const EnvelopeRequest& request) {
    if (request.mode == EnvelopeMode::PrintSelected)
        return std::nullopt;
    if (request.mode == EnvelopeMode::Single && !HasText(request.delivery))
        return u"This value cannot be blank.";
    if (request.mode == EnvelopeMode::Multiple && request.addressees.empty())
        return u"No addresses are currently selected. Please select addresses and try again.";
    if (!request.omitReturn && !HasText(request.returnAddress))
        return u"Please specify return address, or check the \"Omit\" box.";
    return std::nullopt;
}

std::vector<std::u16string> EnvelopeDeliveries(const EnvelopeRequest& request) {
    std::vector<std::u16string> deliveries;
    if (request.mode == EnvelopeMode::Single)
        deliveries.push_back(request.delivery);
    else if (request.mode == EnvelopeMode::Multiple)
        for (const TEnvAddress& entry : request.addressees)
            deliveries.push_back(entry.address);
    return deliveries;
}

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

bool EnvelopeFeedIsLandscape(int feed) { return feed >= 3 && feed <= 5; }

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
    EnvelopePrinter(model::TDoc& document, HDC dc, const EnvelopePrintRun& run)
        : doc_(document), dc_(dc), run_(run), forms_(run.printer) {}

    // The paper nearest to the envelope, landscape for the sideways feeds.
    void SetupEnvelopePaper(int width, int height) {
        if (set_ && width == lastWidth_ && height == lastHeight_)
            return;
        auto tenths = [](int twips) { return static_cast<LONG>(std::lround(twips * 254.0 / 1440.0)); };
        const bool landscape = EnvelopeFeedIsLandscape(run_.feed);
        // Upright, the paper holds the page as it stands; turned, its long side runs along the
        // page's long side.
        const LONG wantWidth = landscape ? tenths(std::min(width, height)) : tenths(width);
        const LONG wantHeight = landscape ? tenths(std::max(width, height)) : tenths(height);
        const PrinterPaper paper = FindPrinterPaper(run_.printer, wantWidth, wantHeight);
        const LONG shorter = std::min(paper.width, paper.height), longer = std::max(paper.width, paper.height);
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        std::u16string form;
        const int code = PaperSizeCode(static_cast<int>(std::lround(shorter * 1440.0 / 254.0)),
                                       static_cast<int>(std::lround(longer * 1440.0 / 254.0)));
        if (code != DMPAPER_LETTER && code != DMPAPER_A4)
            form = forms_.FindOrCreate(shorter * 100, longer * 100);
        SetDevModePaper(mode, shorter, longer, landscape, form);
        ResetDCW(dc_, &mode);
        paperWidth_ = GetDeviceCaps(dc_, PHYSICALWIDTH);
        paperHeight_ = GetDeviceCaps(dc_, PHYSICALHEIGHT);
        const int dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        const int screen = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
        doc_.SetZoomPercent(std::max(1, static_cast<int>(std::lround(dpiY * 100.0 / screen))));
        lastWidth_ = width;
        lastHeight_ = height;
        set_ = true;
    }

    void PrintEnvelopePage(int index) {
        TPage* page = GetPage(doc_, index);
        if (!page)
            return;
        SetupEnvelopePaper(page->Bounds.right - page->Bounds.left, page->Bounds.bottom - page->Bounds.top);
        StartPage(dc_);
        SetBkMode(dc_, TRANSPARENT);
        UpdateBoxScreenRects(*page);
        const SIZE size{page->ScreenBounds.right - page->ScreenBounds.left,
                        page->ScreenBounds.bottom - page->ScreenBounds.top};
        const POINT at = EnvelopePagePosition(run_.feed, run_.faceUp, size, SIZE{paperWidth_, paperHeight_});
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

struct KeptEnvelopeSettings {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
};
KeptEnvelopeSettings& KeptSettings() {
    static KeptEnvelopeSettings kept;
    return kept;
}

std::u16string DeviceNameOf(HGLOBAL devNames) {
    if (!devNames)
        return {};
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames));
    if (!names)
        return {};
    std::u16string device = reinterpret_cast<const char16_t*>(names) + names->wDeviceOffset;
    GlobalUnlock(devNames);
    return device;
}

constexpr DWORD kUserCancelled = 1223;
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
    const int zoom = document.Zoom();
    const bool printerDrawing = document.Switch(model::DocSwitch::PrinterDrawing);
    document.SetSwitch(model::DocSwitch::PrinterDrawing, true);
    document.CompletePagination();
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = kEnvelopeJobName;
    info.lpszOutput = run.output.empty() ? nullptr : run.output.c_str();
    PrintOutcome outcome = PrintOutcome::Printed;
    DWORD error = 0;
    if (StartPrintJob(dc, info, error) <= 0) {
        outcome = error == kUserCancelled ? PrintOutcome::Cancelled : PrintOutcome::Failed;
    } else {
        EnvelopePrinter printer(document, dc, run);
        const int copies = std::max(run.copies, 1);
        if (run.collate || copies == 1) {
            for (int copy = 0; copy < copies; ++copy)
                for (int page : run.pages)
                    printer.PrintEnvelopePage(page);
        } else {
            for (int page : run.pages)
                for (int copy = 0; copy < copies; ++copy)
                    printer.PrintEnvelopePage(page);
        }
        if (EndDoc(dc) <= 0)
            outcome = PrintOutcome::Failed;
    }
    document.SetSwitch(model::DocSwitch::PrinterDrawing, printerDrawing);
    document.SetZoomPercent(zoom);
    for (int i = 0; i < document.pages.Count(); ++i)
        if (TPage* page = GetPage(document, i))
            UpdateBoxScreenRects(*page);
    return outcome;
}

void ForgetEnvelopePrintSettings() {
    KeptEnvelopeSettings& kept = KeptSettings();
    if (kept.devMode)
        GlobalFree(kept.devMode);
    if (kept.devNames)
        GlobalFree(kept.devNames);
    kept = {};
}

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
    const bool selected = request.mode == EnvelopeMode::PrintSelected;
    if (selected && !document)
        return EnvelopePrintResult::Failed;

    // The dialog, with the envelope print's own printer settings.
    KeptEnvelopeSettings& kept = KeptSettings();
    PRINTDLGW pd;
    pd.hwndOwner = services.MainWindow();
    pd.Flags = PD_RETURNDC | PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE | PD_COLLATE | PD_NOSELECTION;
    pd.nCopies = 1;
    pd.lpPrintTemplateName = u"PRINTENVDLG";
    pd.hDevMode = kept.devMode;
    pd.hDevNames = kept.devNames;
    if (selected)
        services.TakeWindowSnapshot(*document);
    services.EnableMainWindow(false);
    BOOL ok = PrintDlgW(&pd);
    if (!ok && CommDlgExtendedError() != 0) {
        pd.hDevMode = pd.hDevMode == kept.devMode ? nullptr : pd.hDevMode;
        pd.hDevNames = pd.hDevNames == kept.devNames ? nullptr : pd.hDevNames;
        ForgetEnvelopePrintSettings();
        ok = PrintDlgW(&pd);
    }
    services.EnableMainWindow(true);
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
        printed->CompletePagination();
        for (int i = 0; i < printed->pages.Count(); ++i)
            run.pages.push_back(i);
    }
    services.EnableMainWindow(false);
    const PrintOutcome outcome = PrintEnvelopePages(*printed, pd.hDC, run);
    services.EnableMainWindow(true);
    DeleteDC(pd.hDC);
    privateDocument.reset();
    services.RelayoutAllWindows();
    if (outcome == PrintOutcome::Failed) {
        AddressBookMessage(kCannotInitialize, mkError, ButtonBit(mbOK));
        return finish(EnvelopePrintResult::Failed);
    }
    if (outcome == PrintOutcome::Cancelled)
        return finish(EnvelopePrintResult::Cancelled);
    if (request.mode == EnvelopeMode::Single)
        OfferToAddAddress(request.delivery);
    return finish(EnvelopePrintResult::Printed);
}

}  // namespace layout
