#include "layout/print/PrinterPaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "layout/PaintBoxes.h"
#include "layout/print/PrintJob.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/Kernel.h"
#include "platform/PrintDlg.h"
#include "platform/User.h"
#include "platform/print/PrinterDc.h"

namespace layout {

namespace {

LONG TenthsOfMm(int twips) { return static_cast<LONG>(std::lround(twips * 254.0 / 1440.0)); }

const char16_t kPaperSubstitutionMessage[] =
    u"The printer \"%1\" has no paper of %2 and does not take custom paper sizes.\r\r"
    u"It will print on %3 instead. Click OK to print, or Cancel to choose another printer.";

// A size (twips) by its name in the paper table, else as its width and height in the
// measurement unit.
std::u16string PaperSizeText(int width, int height) {
    const int row = FindPaperSize(width, height);
    if (row != kCustomPaperSize) return Utf8ToWide(PaperSizeName(row, width > height));
    return Utf8ToWide(FormatTwipsInUnit(width) + " x " + FormatTwipsInUnit(height));
}

// The printer takes the size (tenths of a millimetre, upright) as a custom paper.
bool TakesCustomSize(const std::u16string& printer, LONG width, LONG height) {
    const int least = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_MINEXTENT, nullptr, nullptr);
    const int most = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_MAXEXTENT, nullptr, nullptr);
    if (least == -1 || most == -1) return false;
    const DWORD low = static_cast<DWORD>(least), high = static_cast<DWORD>(most);
    return width >= LOWORD(low) && height >= HIWORD(low) && width <= LOWORD(high) && height <= HIWORD(high);
}

// Thousandths of an inch to twips.
LONG InchThousandthsToTwips(LONG value) { return static_cast<LONG>(std::lround(value * 1.44)); }

struct CachedMinMargins {
    int width = 0;
    int height = 0;
    bool landscape = false;
    RECT margins{};
};

struct MinMarginCache {
    std::u16string printer;
    std::vector<CachedMinMargins> entries;
};

MinMarginCache& Cache() {
    static MinMarginCache cache;
    return cache;
}

std::u16string DefaultPrinter() {
    char16_t name[256] = {};
    DWORD size = 256;
    if (!GetDefaultPrinterW(name, &size)) return {};
    return name;
}

// The hidden page-setup run ends as soon as it starts.
UINT_PTR EndAtOnce(HWND dialog, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return 0;
}

bool RunHiddenPageSetup(HGLOBAL devMode, HGLOBAL devNames, RECT& margins) {
    PAGESETUPDLGW psd;
    psd.hDevMode = devMode;
    psd.hDevNames = devNames;
    psd.Flags = PSD_NOWARNING | PSD_INTHOUSANDTHSOFINCHES;
    if (devMode) {
        psd.Flags |= PSD_ENABLEPAGESETUPHOOK;
        psd.lpfnPageSetupHook = EndAtOnce;
    } else {
        psd.Flags |= PSD_RETURNDEFAULT;
    }
    const BOOL ok = PageSetupDlgW(&psd);
    if (!devMode) {
        // The defaults run hands out blocks of its own.
        if (psd.hDevMode) GlobalFree(psd.hDevMode);
        if (psd.hDevNames) GlobalFree(psd.hDevNames);
    }
    if (!ok) return false;
    margins = RECT{InchThousandthsToTwips(psd.rtMinMargin.left), InchThousandthsToTwips(psd.rtMinMargin.top),
                   InchThousandthsToTwips(psd.rtMinMargin.right), InchThousandthsToTwips(psd.rtMinMargin.bottom)};
    return true;
}

HGLOBAL CopyToGlobal(const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) return nullptr;
    if (void* at = GlobalLock(block)) {
        std::memcpy(at, data, size);
        GlobalUnlock(block);
        return block;
    }
    GlobalFree(block);
    return nullptr;
}

bool PrintableArea(model::TDoc& document, const model::TSection* section, RECT& area) {
    if (!section) return false;
    const model::PageSetup& setup = section->pageSetup;
    if (setup.pageWidth <= 0 || setup.pageHeight <= 0) return false;
    RECT margins{};
    if (!QueryPrinterMinMargins(nullptr, nullptr, setup.pageWidth, setup.pageHeight,
                                setup.pageWidth > setup.pageHeight, margins))
        return false;
    area = RECT{margins.left, margins.top, setup.pageWidth - margins.right, setup.pageHeight - margins.bottom};
    return area.right > area.left && area.bottom > area.top;
}

}  // namespace

PrinterPaper FindPrinterPaper(const std::u16string& printer, LONG width, LONG height) {
    PrinterPaper found{width, height, false};
    const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERSIZE, nullptr, nullptr);
    std::vector<POINT> sizes(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0)
        DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<char16_t*>(sizes.data()), nullptr);
    LONG best = 0;
    for (const POINT& size : sizes) {
        if (size.x < width - 10 || size.y < height - 10) continue;
        if (best && size.x + size.y >= best) continue;
        best = size.x + size.y;
        found = PrinterPaper{size.x, size.y, std::abs(size.x - width) <= 10 && std::abs(size.y - height) <= 10};
    }
    if (found.exact) return found;
    if (TakesCustomSize(printer, width, height)) return PrinterPaper{width, height, true, true};
    if (!best) found = PrinterPaper{width, height, false};
    return found;
}

PrinterPaper FindPrinterPaper(HDC dc, const std::u16string& printer, LONG width, LONG height) {
    if (platform::print::WritesFile(dc)) return PrinterPaper{width, height, true, true};
    return FindPrinterPaper(printer, width, height);
}

std::u16string PaperSubstitutionNotice(HDC dc, const std::u16string& printer, int width, int height) {
    const LONG wantWidth = TenthsOfMm(width), wantHeight = TenthsOfMm(height);
    PrinterPaper paper = FindPrinterPaper(dc, printer, wantWidth, wantHeight);
    if (paper.exact) return {};
    if (paper.width == wantWidth && paper.height == wantHeight) {
        // None is large enough: the printer takes its largest.
        const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERSIZE, nullptr, nullptr);
        if (count <= 0) return {};
        std::vector<POINT> sizes(static_cast<std::size_t>(count));
        DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<char16_t*>(sizes.data()), nullptr);
        const POINT largest =
            *std::max_element(sizes.begin(), sizes.end(), [](POINT a, POINT b) { return a.x + a.y < b.x + b.y; });
        paper = PrinterPaper{largest.x, largest.y, false};
    }
    auto twips = [](LONG tenths) { return static_cast<int>(std::lround(tenths * 1440.0 / 254.0)); };
    const int usedWidth = twips(paper.width), usedHeight = twips(paper.height);
    std::u16string text = kPaperSubstitutionMessage;
    auto fill = [&](const std::u16string& mark, const std::u16string& value) {
        if (const std::size_t at = text.find(mark); at != std::u16string::npos) text.replace(at, mark.size(), value);
    };
    fill(u"%1", printer);
    fill(u"%2", PaperSizeText(width, height));
    fill(u"%3", PaperSizeText(usedWidth, usedHeight));
    return text;
}

void SetDevModePaper(DEVMODEW& mode, LONG shorterTenths, LONG longerTenths, bool landscape,
                     const std::u16string& formName) {
    mode.dmFields &= ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    mode.dmFields |= DM_ORIENTATION;
    mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    auto twips = [](LONG tenths) { return static_cast<int>(std::lround(tenths * 1440.0 / 254.0)); };
    const int code = PaperSizeCode(twips(shorterTenths), twips(longerTenths));
    if (code == DMPAPER_LETTER || code == DMPAPER_A4) {
        mode.dmFields |= DM_PAPERSIZE;
        mode.dmPaperSize = static_cast<SHORT>(code);
        return;
    }
    mode.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    mode.dmPaperWidth = static_cast<SHORT>(shorterTenths);
    mode.dmPaperLength = static_cast<SHORT>(longerTenths);
    std::fill(std::begin(mode.dmFormName), std::end(mode.dmFormName), u'\0');
    if (!formName.empty() && formName.size() < CCHFORMNAME) {
        mode.dmFields |= DM_FORMNAME;
        std::copy(formName.begin(), formName.end(), mode.dmFormName);
    }
}

bool QueryPrinterMinMargins(HGLOBAL devMode, HGLOBAL devNames, int width, int height, bool landscape, RECT& margins) {
    if (devMode) return RunHiddenPageSetup(devMode, devNames, margins);

    const std::u16string printer = DefaultPrinter();
    if (printer.empty()) return false;
    MinMarginCache& cache = Cache();
    if (cache.printer == printer) {
        for (const CachedMinMargins& entry : cache.entries)
            if (entry.width == width && entry.height == height && entry.landscape == landscape) {
                margins = entry.margins;
                return true;
            }
    }
    HANDLE handle = nullptr;
    if (!OpenPrinterW(printer.c_str(), &handle, nullptr)) return false;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    const bool fetched = DocumentPropertiesW(nullptr, handle, printer.c_str(), &mode, nullptr, DM_OUT_BUFFER) >= 0;
    ClosePrinter(handle);
    if (!fetched) return false;

    const LONG shorter = TenthsOfMm(std::min(width, height)), longer = TenthsOfMm(std::max(width, height));
    TemporaryPaperForms forms(printer);
    const PrinterPaper paper = FindPrinterPaper(printer, shorter, longer);
    const int code = PaperSizeCode(std::min(width, height), std::max(width, height));
    std::u16string form;
    if (code != DMPAPER_LETTER && code != DMPAPER_A4) form = forms.FindOrCreate(shorter * 100, longer * 100);
    SetDevModePaper(mode, paper.exact ? paper.width : shorter, paper.exact ? paper.height : longer, landscape, form);

    HGLOBAL modeBlock = CopyToGlobal(&mode, sizeof mode);
    HGLOBAL namesBlock = MakeDevNames(u"", printer.c_str(), u"", true);
    bool ok = modeBlock && namesBlock && RunHiddenPageSetup(modeBlock, namesBlock, margins);
    if (modeBlock) GlobalFree(modeBlock);
    if (namesBlock) GlobalFree(namesBlock);
    forms.DeleteAll();
    if (!ok) return false;
    if (cache.printer != printer) {
        cache.entries.clear();
        cache.printer = printer;
    }
    cache.entries.push_back(CachedMinMargins{width, height, landscape, margins});
    return true;
}

void ForgetPrinterMinMargins() {
    Cache().entries.clear();
    Cache().printer.clear();
}

void InstallPrintableAreaLookup() { SetPrintableAreaLookup(&PrintableArea); }

}  // namespace layout
