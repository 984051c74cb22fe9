#include "layout/print/PrintJob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "framework/App.h"
#include "framework/graphics/Graphics.h"
#include "framework/Threads.h"
#include "layout/BoxWalk.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "layout/print/PrinterPaper.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Spool.h"
#include "platform/User.h"
#include "platform/print/PrinterCatalogue.h"
#include "framework/base/Units.h"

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
    SheetPaper(HDC dc, const PrintRun& run)
        : dc_(dc), duplex_(run.duplexPrinter), printer_(run.printer), forms_(run.printer) {}
    void Setup(SheetSize sheet) {
        if (set_ && sheet.width == last_.width && sheet.height == last_.height) return;
        const bool landscape = sheet.Landscape();
        // Tenths of a millimetre, upright.
        auto tenths = [](int twips) { return static_cast<LONG>(std::lround(twips * 254.0 / 1440.0)); };
        const LONG shorter = tenths(std::min(sheet.width, sheet.height));
        const LONG longer = tenths(std::max(sheet.width, sheet.height));
        const PrinterPaper paper = FindPrinterPaper(printer_, shorter, longer);
        // The first try asks for the size itself; when the printer gives a sheet of another
        // size, the second asks for its nearest paper that holds the page.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool own = attempt == 1 || paper.exact;
            const LONG width = own ? paper.width : shorter, height = own ? paper.height : longer;
            DEVMODEW mode{};
            mode.dmSize = sizeof mode;
            std::u16string form;
            const int code = PaperSizeCode(static_cast<int>(std::lround(width * 1440.0 / 254.0)),
                                           static_cast<int>(std::lround(height * 1440.0 / 254.0)));
            if (code != DMPAPER_LETTER && code != DMPAPER_A4) form = forms_.FindOrCreate(width * 100, height * 100);
            SetDevModePaper(mode, width, height, landscape, form);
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
            if (own || (paper.width == shorter && paper.height == longer)) break;
            const int dpiX = std::max(GetDeviceCaps(dc_, LOGPIXELSX), 1), dpiY = std::max(GetDeviceCaps(dc_, LOGPIXELSY), 1);
            const long physicalWidth = std::lround(GetDeviceCaps(dc_, PHYSICALWIDTH) * 1440.0 / dpiX);
            const long physicalHeight = std::lround(GetDeviceCaps(dc_, PHYSICALHEIGHT) * 1440.0 / dpiY);
            if (std::abs(physicalWidth - sheet.width) <= 5 && std::abs(physicalHeight - sheet.height) <= 5) break;
        }
        last_ = sheet;
        set_ = true;
    }

private:
    HDC dc_;
    std::optional<TwoSidedCode> duplex_;
    std::u16string printer_;
    TemporaryPaperForms forms_;
    SheetSize last_;
    bool set_ = false;
};

class SheetPrinter {
public:
    SheetPrinter(model::TDoc& document, HDC dc, const PrintRun& run)
        : doc_(document), dc_(dc), run_(run), paper_(dc, run), perSide_(std::max(run.pagesPerSide, 1)) {
        shown_ = document.window && VisiblePageRange(document, shownFirst_, shownLast_);
    }

    void PrintSlot(int slot) {
        TPage* page = slot >= 0 ? GetPage(doc_, slot) : nullptr;
        const int cell = printed_ % perSide_;
        if (cell == 0 && !sheetStarted_) {
            SheetSize sheet = perSide_ > 1 ? run_.sheets.sheet : (page ? SingleSheet(*page).sheet : last_);
            if (sheet.width > 0 && sheet.height > 0) {
                paper_.Setup(sheet);
                last_ = sheet;
            }
            StartPage(dc_);
            SetBkMode(dc_, TRANSPARENT);
            sheetStarted_ = true;
        }
        if (page) {
            // A printed page out of view gives back the positions its lines measured again and
            // the texts it brought back.
            const bool outOfView = !(shown_ && slot >= shownFirst_ - 1 && slot <= shownLast_ + 1);
            if (outOfView)
                MarkBoxLetGoTexts(*page);
            PaintOnSheet(*page, cell);
            hasContent_ = true;
            if (outOfView) {
                DropBoxPositions(*page);
                LetGoBoxTexts(*page);
            }
        }
        ++printed_;
        if (printed_ % perSide_ == 0) EndSheet();
        if (run_.slotPrinted) run_.slotPrinted();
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

    // The sheet of a page printed alone: the page's own size, or the chosen paper turned as the
    // page stands, the page then scaled to fit it.
    SheetLayout SingleSheet(const TPage& page) const {
        SheetLayout single;
        single.sheet = PageSizeOf(page);
        if (run_.paperChosen && run_.sheets.sheet.width > 0 && run_.sheets.sheet.height > 0) {
            const int shorter = std::min(run_.sheets.sheet.width, run_.sheets.sheet.height);
            const int longer = std::max(run_.sheets.sheet.width, run_.sheets.sheet.height);
            single.sheet = single.sheet.Landscape() ? SheetSize{longer, shorter} : SheetSize{shorter, longer};
        }
        single.extraScale = run_.sheets.extraScale;
        return single;
    }

    void PaintOnSheet(TPage& page, int cell) {
        const SheetSize size = PageSizeOf(page);
        const SheetLayout single = SingleSheet(page);
        const SheetLayout& layout = perSide_ > 1 ? run_.sheets : single;
        // A landscape page among upright ones is turned to stand upright in its cell.
        const bool turned = perSide_ > 1 && size.Landscape() && !layout.allLandscape;
        const double scale = PageScaleOnSheet(layout, size) * layout.extraScale;
        const int dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        const int screen = ScreenPpi();
        doc_.SetZoomPercent(std::max(1, static_cast<int>(std::lround(dpiY * scale * 100.0 / screen))));
        UpdateBoxScreenRects(page);

        const int sheetWidth = GetDeviceCaps(dc_, PHYSICALWIDTH);
        const int sheetHeight = GetDeviceCaps(dc_, PHYSICALHEIGHT);
        const int columns = perSide_ > 1 ? std::max(layout.columns, 1) : 1;
        const int rows = perSide_ > 1 ? std::max(layout.rows, 1) : 1;
        const int cellWidth = sheetWidth / columns, cellHeight = sheetHeight / rows;
        const int pageWidth = page.ScreenBounds.right - page.ScreenBounds.left;
        const int pageHeight = page.ScreenBounds.bottom - page.ScreenBounds.top;
        const int placedWidth = turned ? pageHeight : pageWidth, placedHeight = turned ? pageWidth : pageHeight;
        int x = (cell % columns) * cellWidth + (cellWidth - placedWidth) / 2;
        int y = (cell / columns) * cellHeight + (cellHeight - placedHeight) / 2;
        // The DC's origin is the printable area's corner; the page is placed from the paper's edge.
        x -= GetDeviceCaps(dc_, PHYSICALOFFSETX);
        y -= GetDeviceCaps(dc_, PHYSICALOFFSETY);
        if (!turned || !PaintTurned(page, pageWidth, pageHeight, x, y)) PaintBox(page, dc_, x, y);
    }

    // Paints the page into a bitmap of its pixel size, turns it a quarter to the left (row i
    // becomes column i, counted from the bottom) and copies it to the sheet at (x, y). False
    // when the bitmap cannot be made.
    bool PaintTurned(TPage& page, int width, int height, int x, int y) {
        if (width <= 0 || height <= 0) return false;
        BITMAPINFO info = TopDownRgbInfo(width, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits) {
            if (bitmap) DeleteObject(bitmap);
            return false;
        }
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT all{0, 0, width, height};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(memory, TRANSPARENT);
        PaintBox(page, memory, 0, 0);
        GdiFlush();

        const std::size_t sourceStride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t turnedStride = (static_cast<std::size_t>(height) * 3 + 3) & ~std::size_t{3};
        std::vector<BYTE> turnedBits(turnedStride * static_cast<std::size_t>(width));
        const BYTE* source = static_cast<const BYTE*>(bits);
        for (int row = 0; row < height; ++row) {
            const BYTE* from = source + sourceStride * static_cast<std::size_t>(row);
            for (int column = 0; column < width; ++column) {
                BYTE* to = turnedBits.data() + turnedStride * static_cast<std::size_t>(width - 1 - column) +
                           static_cast<std::size_t>(row) * 3;
                to[0] = from[column * 3];
                to[1] = from[column * 3 + 1];
                to[2] = from[column * 3 + 2];
            }
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);

        BITMAPINFO turnedInfo = info;
        turnedInfo.bmiHeader.biWidth = height;
        turnedInfo.bmiHeader.biHeight = -width;
        StretchDIBits(dc_, x, y, height, width, 0, 0, height, width, turnedBits.data(), &turnedInfo, DIB_RGB_COLORS,
                      SRCCOPY);
        return true;
    }

    model::TDoc& doc_;
    HDC dc_;
    const PrintRun& run_;
    SheetPaper paper_;
    int perSide_;
    int printed_ = 0;
    bool sheetStarted_ = false;
    bool shown_ = false;  // the view shows pages shownFirst_ to shownLast_
    int shownFirst_ = -1, shownLast_ = -1;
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

PrintOutcome RunPrintJob(model::TDoc& document, HDC dc, const std::u16string& name, const std::u16string& output,
                         int copies, bool collate, const std::vector<int>& items,
                         const std::function<void(int)>& printItem, const std::function<void()>& finish) {
    if (!dc) return PrintOutcome::Failed;
    const int zoom = document.Zoom();
    const bool printerDrawing = document.Switch(model::DocSwitch::PrinterDrawing);
    document.SetSwitch(model::DocSwitch::PrinterDrawing, true);
    document.CompletePagination();
    // Printing gives each printed page's boxes the printer's pixels, the page itself included;
    // the page's place in the view is kept here, or afterwards every page would sit at the
    // view's top and the next paint would draw them all.
    std::vector<RECT> arranged;
    arranged.reserve(static_cast<std::size_t>(document.pages.Count()));
    for (int i = 0; i < document.pages.Count(); ++i)
        arranged.push_back(GetPage(document, i) ? GetPage(document, i)->ScreenBounds : RECT{});

    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    info.lpszOutput = output.empty() ? nullptr : output.c_str();
    PrintOutcome outcome = PrintOutcome::Printed;
    DWORD error = 0;
    if (StartPrintJob(dc, info, error) <= 0) {
        outcome = error == kErrorCancelled ? PrintOutcome::Cancelled : PrintOutcome::Failed;
    } else {
        copies = std::max(copies, 1);
        if (collate || copies == 1) {
            for (int copy = 0; copy < copies; ++copy)
                for (int item : items) printItem(item);
        } else {
            for (int item : items)
                for (int copy = 0; copy < copies; ++copy) printItem(item);
        }
        if (finish) finish();
        if (EndDoc(dc) <= 0) outcome = PrintOutcome::Failed;
    }

    document.SetSwitch(model::DocSwitch::PrinterDrawing, printerDrawing);
    document.SetZoomPercent(zoom);
    for (int i = 0; i < document.pages.Count(); ++i) {
        TPage* page = GetPage(document, i);
        if (!page) continue;
        UpdateBoxScreenRects(*page);
        if (static_cast<std::size_t>(i) < arranged.size()) page->ScreenBounds = arranged[static_cast<std::size_t>(i)];
    }
    return outcome;
}

PrintOutcome PrintRunToDc(model::TDoc& document, HDC dc, const PrintRun& run) {
    if (!dc) return PrintOutcome::Failed;
    std::optional<SheetPrinter> printer;
    // The printer is made once the document is laid out for the printer, as the job starts.
    return RunPrintJob(
        document, dc, run.title, run.output, run.copies, run.collate, run.slots,
        [&](int slot) {
            if (!printer) printer.emplace(document, dc, run);
            printer->PrintSlot(slot);
        },
        [&] {
            if (printer) printer->EndSheet();
        });
}

}  // namespace layout
