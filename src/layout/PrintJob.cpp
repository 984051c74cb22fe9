#include "layout/PrintJob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/App.h"
#include "framework/Graphics.h"
#include "framework/Threads.h"
#include "layout/BoxWalk.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Spool.h"
#include "platform/User.h"
#include "platform/print/PrinterCatalogue.h"

namespace layout {

namespace {

constexpr DWORD kErrorCancelled = 1223;

SheetSize PageSizeOf(const TPage& page) {
    return SheetSize{page.Bounds.right - page.Bounds.left, page.Bounds.bottom - page.Bounds.top};
}

// The only worker of a print: it opens the job.
class TPrintThread : public TThread {
public:
    TPrintThread(HDC dc, const DOCINFOW& info) : TThread(true), dc_(dc), info_(info) {}
    ~TPrintThread() override { TerminateAndWait(); }
    int result = SP_ERROR;
    DWORD error = 0;

protected:
    void Execute() override {
        result = StartDocW(dc_, &info_);
        error = result > 0 ? 0 : GetLastError();
    }

private:
    HDC dc_;
    DOCINFOW info_;
};

}  // namespace

int StartPrintJob(HDC dc, const DOCINFOW& info, DWORD& error) {
    TPrintThread thread(dc, info);
    thread.FreeOnTerminate = false;
    thread.Resume();
    while (!thread.Finished()) {
        if (App) {
            App->DrainMessages();
        } else {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        Sleep(1);
    }
    thread.WaitFor();
    error = thread.error;
    return thread.result;
}

TemporaryPaperForms::TemporaryPaperForms(const std::u16string& printer) {
    if (!printer.empty() && !OpenPrinterW(printer.c_str(), &printer_, nullptr)) printer_ = nullptr;
}

TemporaryPaperForms::~TemporaryPaperForms() {
    DeleteAll();
    if (printer_) ClosePrinter(printer_);
}

std::u16string TemporaryPaperForms::FindOrCreate(LONG width, LONG height) {
    if (!printer_) return {};
    DWORD needed = 0, returned = 0;
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (needed > 0 && EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &returned)) {
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        // The first form is the printer's default paper, never a match of its own.
        for (DWORD i = 1; i < returned; ++i)
            if (std::abs(forms[i].Size.cx - width) < 1000 && std::abs(forms[i].Size.cy - height) < 1000 && forms[i].pName)
                return forms[i].pName;
    }
    std::string narrow = "_qil_" + std::to_string(width) + " x " + std::to_string(height);
    std::u16string name(narrow.begin(), narrow.end());
    FORM_INFO_1W form{FORM_USER, name.data(), {width, height}, {0, 0, width, height}};
    if (!AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form))) return {};
    added_.push_back(name);
    return name;
}

void TemporaryPaperForms::DeleteAll() {
    if (printer_)
        for (const std::u16string& name : added_) DeleteFormW(printer_, name.c_str());
    added_.clear();
}

namespace {

// Sets the printer's paper for a sheet (twips, in the sheet's orientation) unless it is the
// one set last.
class SheetPaper {
public:
    SheetPaper(HDC dc, const PrintRun& run) : dc_(dc), duplex_(run.duplexPrinter), forms_(run.printer) {}
    void Setup(SheetSize sheet) {
        if (set_ && sheet.width == last_.width && sheet.height == last_.height) return;
        const bool landscape = sheet.Landscape();
        // Tenths of a millimetre, upright.
        auto tenths = [](int twips) { return static_cast<LONG>(std::lround(twips * 254.0 / 1440.0)); };
        LONG shorter = tenths(std::min(sheet.width, sheet.height));
        LONG longer = tenths(std::max(sheet.width, sheet.height));
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_ORIENTATION;
        mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        SHORT code = platform::print::PaperCodeForSize(shorter, longer);
        if (code > 0) {
            mode.dmFields |= DM_PAPERSIZE;
            mode.dmPaperSize = code;
        } else {
            mode.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
            mode.dmPaperWidth = static_cast<SHORT>(shorter);
            mode.dmPaperLength = static_cast<SHORT>(longer);
            std::u16string form = forms_.FindOrCreate(shorter * 100, longer * 100);
            if (!form.empty() && form.size() < CCHFORMNAME) {
                mode.dmFields |= DM_FORMNAME;
                std::copy(form.begin(), form.end(), mode.dmFormName);
            }
        }
        // Always set: the DC keeps the duplex of an earlier job otherwise.
        mode.dmFields |= DM_DUPLEX;
        mode.dmDuplex = DMDUP_SIMPLEX;
        if (duplex_) {
            switch (DuplexFor(*duplex_, true, landscape)) {
                case DuplexMode::LongEdge: mode.dmDuplex = DMDUP_VERTICAL; break;
                case DuplexMode::ShortEdge: mode.dmDuplex = DMDUP_HORIZONTAL; break;
                case DuplexMode::Simplex: mode.dmDuplex = DMDUP_SIMPLEX; break;
            }
        }
        ResetDCW(dc_, &mode);
        last_ = sheet;
        set_ = true;
    }

private:
    HDC dc_;
    std::optional<TwoSidedCode> duplex_;
    TemporaryPaperForms forms_;
    SheetSize last_;
    bool set_ = false;
};

class SheetPrinter {
public:
    SheetPrinter(model::TDoc& document, HDC dc, const PrintRun& run)
        : doc_(document), dc_(dc), run_(run), paper_(dc, run), perSide_(std::max(run.pagesPerSide, 1)) {}

    void PrintSlot(int slot) {
        TPage* page = slot >= 0 ? GetPage(doc_, slot) : nullptr;
        const int cell = printed_ % perSide_;
        if (cell == 0 && !sheetStarted_) {
            SheetSize sheet = perSide_ > 1 ? run_.sheets.sheet : (page ? PageSizeOf(*page) : last_);
            if (sheet.width > 0 && sheet.height > 0) {
                paper_.Setup(sheet);
                last_ = sheet;
            }
            StartPage(dc_);
            SetBkMode(dc_, TRANSPARENT);
            sheetStarted_ = true;
        }
        if (page) {
            PaintOnSheet(*page, cell);
            hasContent_ = true;
        }
        ++printed_;
        if (printed_ % perSide_ == 0) EndSheet();
    }

    void EndSheet() {
        if (!sheetStarted_) return;
        const bool front = sidesEnded_ % 2 == 0;
        if (run_.cutLines && hasContent_ && perSide_ > 2 && (front || !run_.cutLinesOnFrontsOnly)) DrawCutLines();
        hasContent_ = false;
        ++sidesEnded_;
        EndPage(dc_);
        sheetStarted_ = false;
    }

private:
    // Dots on every third device pixel, drawn as black fills: printer DCs refuse inverting,
    // and inverted white paper is black anyway.
    void DrawCutLines() {
        const int offsetX = GetDeviceCaps(dc_, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc_, PHYSICALOFFSETY);
        RECT area{-offsetX, -offsetY, GetDeviceCaps(dc_, PHYSICALWIDTH) - offsetX,
                  GetDeviceCaps(dc_, PHYSICALHEIGHT) - offsetY};
        area.left = std::max<LONG>(area.left, 0);
        area.top = std::max<LONG>(area.top, 0);
        area.right = std::min<LONG>(area.right, GetDeviceCaps(dc_, HORZRES)) - 1;
        area.bottom = std::min<LONG>(area.bottom, GetDeviceCaps(dc_, VERTRES)) - 1;
        const int columns = std::max(run_.sheets.columns, 1), rows = std::max(run_.sheets.rows, 1);
        const int width = area.right - area.left, height = area.bottom - area.top;
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        auto vertical = [&](int x) {
            for (int y = area.top; y <= area.bottom; y += 3) {
                RECT dot{x, y, x + 1, y + 1};
                FillRect(dc_, &dot, black);
            }
        };
        auto horizontal = [&](int y) {
            for (int x = area.left; x <= area.right; x += 3) {
                RECT dot{x, y, x + 1, y + 1};
                FillRect(dc_, &dot, black);
            }
        };
        if (columns > 3)
            for (int b = 1; b < columns / 2; ++b) vertical(area.left + 2 * b * width / columns);
        for (int r = 1; r < rows; ++r) horizontal(area.top + r * height / rows);
        if (run_.paperChosen || run_.sheets.extraScale < 1.0) {
            vertical(area.left);
            vertical(area.right);
            horizontal(area.top);
            horizontal(area.bottom);
        }
    }

    void PaintOnSheet(TPage& page, int cell) {
        const SheetSize size = PageSizeOf(page);
        SheetLayout single;
        single.sheet = size;
        single.extraScale = run_.sheets.extraScale;
        const SheetLayout& layout = perSide_ > 1 ? run_.sheets : single;
        // A landscape page among upright ones would need turning to fill its cell; painted as
        // it stands it is fitted to the cell unturned rather than spilling into the next one.
        const bool turned = perSide_ > 1 && size.Landscape() && !layout.allLandscape;
        double scale = turned ? std::min(double(layout.sheet.width) / std::max(layout.columns, 1) / size.width,
                                         double(layout.sheet.height) / std::max(layout.rows, 1) / size.height)
                              : PageScaleOnSheet(layout, size);
        scale *= layout.extraScale;
        const int dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        const int screen = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
        doc_.SetZoomPercent(std::max(1, static_cast<int>(std::lround(dpiY * scale * 100.0 / screen))));
        UpdateBoxScreenRects(page);

        const int sheetWidth = GetDeviceCaps(dc_, PHYSICALWIDTH);
        const int sheetHeight = GetDeviceCaps(dc_, PHYSICALHEIGHT);
        const int columns = perSide_ > 1 ? std::max(layout.columns, 1) : 1;
        const int rows = perSide_ > 1 ? std::max(layout.rows, 1) : 1;
        const int cellWidth = sheetWidth / columns, cellHeight = sheetHeight / rows;
        const int pageWidth = page.ScreenBounds.right - page.ScreenBounds.left;
        const int pageHeight = page.ScreenBounds.bottom - page.ScreenBounds.top;
        int x = (cell % columns) * cellWidth + (cellWidth - pageWidth) / 2;
        int y = (cell / columns) * cellHeight + (cellHeight - pageHeight) / 2;
        // The DC's origin is the printable area's corner; the page is placed from the paper's edge.
        x -= GetDeviceCaps(dc_, PHYSICALOFFSETX);
        y -= GetDeviceCaps(dc_, PHYSICALOFFSETY);
        PaintBox(page, dc_, x, y);
    }

    model::TDoc& doc_;
    HDC dc_;
    const PrintRun& run_;
    SheetPaper paper_;
    int perSide_;
    int printed_ = 0;
    bool sheetStarted_ = false;
    bool hasContent_ = false;
    int sidesEnded_ = 0;
    SheetSize last_;
};

}  // namespace

EdgeMargins PrinterUnprintableBorder(HDC dc) {
    const int dpiX = std::max(GetDeviceCaps(dc, LOGPIXELSX), 1), dpiY = std::max(GetDeviceCaps(dc, LOGPIXELSY), 1);
    const int offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    const int right = GetDeviceCaps(dc, PHYSICALWIDTH) - GetDeviceCaps(dc, HORZRES) - offsetX;
    const int bottom = GetDeviceCaps(dc, PHYSICALHEIGHT) - GetDeviceCaps(dc, VERTRES) - offsetY;
    auto twipsX = [&](int pixels) { return std::max(0, pixels) * 1440 / dpiX; };
    auto twipsY = [&](int pixels) { return std::max(0, pixels) * 1440 / dpiY; };
    return EdgeMargins{twipsX(offsetX), twipsY(offsetY), twipsX(right), twipsY(bottom)};
}

int PrintablePageCount(model::TDoc& document) {
    document.CompletePagination();
    return document.pages.Count();
}

PrintOutcome PrintRunToDc(model::TDoc& document, HDC dc, const PrintRun& run) {
    if (!dc) return PrintOutcome::Failed;
    const int zoom = document.Zoom();
    const bool printerDrawing = document.Switch(model::DocSwitch::PrinterDrawing);
    document.SetSwitch(model::DocSwitch::PrinterDrawing, true);
    document.CompletePagination();

    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = run.title.c_str();
    info.lpszOutput = run.output.empty() ? nullptr : run.output.c_str();
    PrintOutcome outcome = PrintOutcome::Printed;
    DWORD error = 0;
    if (StartPrintJob(dc, info, error) <= 0) {
        outcome = error == kErrorCancelled ? PrintOutcome::Cancelled : PrintOutcome::Failed;
    } else {
        SheetPrinter printer(document, dc, run);
        const int copies = std::max(run.copies, 1);
        if (run.collate || copies == 1) {
            for (int copy = 0; copy < copies; ++copy)
                for (int slot : run.slots) printer.PrintSlot(slot);
        } else {
            for (int slot : run.slots)
                for (int copy = 0; copy < copies; ++copy) printer.PrintSlot(slot);
        }
        printer.EndSheet();
        if (EndDoc(dc) <= 0) outcome = PrintOutcome::Failed;
    }

    document.SetSwitch(model::DocSwitch::PrinterDrawing, printerDrawing);
    document.SetZoomPercent(zoom);
    for (int i = 0; i < document.pages.Count(); ++i)
        if (TPage* page = GetPage(document, i)) UpdateBoxScreenRects(*page);
    return outcome;
}

}  // namespace layout
