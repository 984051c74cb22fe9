// Printer DCs and their jobs. The DC's device space is the printable area of the sheet at the
// printer's resolution; a mono surface of that size stands behind it so that clip boxes and
// visibility tests see the page, while the drawing itself goes to the page through PageSink.
// A job writes one PDF through our own writer (PostScript through Cairo for a queue that
// refuses PDF): the PDF printer's output file through create-for-replace, or a spool file in
// the private temporary folder that is handed to the queue at EndDoc.
#include <cairo-ps.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommDlg.h"
#include "platform/Files.h"
#include "platform/PrivateFiles.h"
#include "platform/Threads.h"
#include "platform/User.h"
#include "platform/kernel/FileNames.h"
#include "platform/print/CairoCanvas.h"
#include "platform/print/PageSink.h"
#include "platform/print/PdfWriter.h"
#include "platform/print/PrinterDc.h"
#include "platform/print/PrinterCatalogue.h"

namespace platform::print {

namespace {

int ToPixels(LONG micrometres, int dpi) {
    return static_cast<int>(std::lround(micrometres * static_cast<double>(dpi) / 25400.0));
}

class PrinterJob : public PageSink {
public:
    PrinterInfo printer;
    DEVMODEW devMode{};
    Sheet sheet;
    std::mutex mutex;  // StartDocW may run on another thread than the DC's

    // The job, between StartDocW and EndDoc or AbortDoc.
    cairo_surface_t* surface = nullptr;
    cairo_t* cairoPage = nullptr;  // the open page's context
    std::optional<CairoCanvas> cairoCanvas;
    std::unique_ptr<PdfWriter> pdf;  // PDF jobs (PostScript ones have the surface)
    HANDLE file = INVALID_HANDLE_VALUE;
    bool replacing = false;  // file is a create-for-replace handle
    std::string spoolPath;
    bool writeFailed = false;
    std::string pending;  // output Cairo has given that is not in the file yet
    bool postScript = false;
    bool toFile = false;  // the file port: jobs go to a file, never to the queue
    std::u16string title;
    std::u16string outputFolder;  // where the output question opens; empty: the current folder

    DWORD thread = 0;       // the thread that made the DC
    HWND asker = nullptr;   // its window that answers StartDocW's question from other threads

    ~PrinterJob() override { Abandon(); }

    bool Started() const { return surface || pdf; }

    gdi::PageFacts Facts() const {
        const Paper& p = sheet.paper;
        LONG w = p.width, h = p.height;
        RECTL m = p.margins;
        if (sheet.landscape) {
            std::swap(w, h);
            m = {p.margins.bottom, p.margins.left, p.margins.top, p.margins.right};
        }
        gdi::PageFacts f;
        f.dpiX = f.dpiY = printer.dpi;
        f.physicalWidth = ToPixels(w, printer.dpi);
        f.physicalHeight = ToPixels(h, printer.dpi);
        f.offsetX = ToPixels(m.left, printer.dpi);
        f.offsetY = ToPixels(m.top, printer.dpi);
        f.width = std::max(1, f.physicalWidth - f.offsetX - ToPixels(m.right, printer.dpi));
        f.height = std::max(1, f.physicalHeight - f.offsetY - ToPixels(m.bottom, printer.dpi));
        return f;
    }

    // Closes the open page, if any: its vector output ends, the page is shown (output) when
    // show is set, and its drawing context goes.
    void ClosePage(bool show) {
        if (!page)
            return;
        CloseVector();
        page = nullptr;
        if (pdf) {
            pdf->EndPage();
            return;
        }
        if (show)
            cairo_show_page(cairoPage);
        cairo_destroy(cairoPage);
        cairoPage = nullptr;
        cairoCanvas.reset();
    }

    // Ends the job without output: an output file keeps its old contents, a spool file goes.
    void Abandon() {
        ClosePage(false);
        pdf.reset();
        if (surface) {
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        pending.clear();
        CloseFile();
        if (!spoolPath.empty()) {
            unlink(spoolPath.c_str());
            spoolPath.clear();
        }
    }

    void CloseFile() {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        replacing = false;
    }

    // Output comes in pieces (Cairo's of a few bytes): they are gathered and go to the file in large
    // writes, at the latest when a page or the document ends.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* job = static_cast<PrinterJob*>(closure);
        if (job->writeFailed)
            return CAIRO_STATUS_WRITE_ERROR;
        job->pending.append(reinterpret_cast<const char*>(data), length);
        constexpr std::size_t kWriteSize = 1 << 16;
        if (job->pending.size() >= kWriteSize && !job->Flush())
            return CAIRO_STATUS_WRITE_ERROR;
        return CAIRO_STATUS_SUCCESS;
    }

    // Writes what is gathered; false (and writeFailed) when the file took less than all of it.
    bool Flush() {
        if (!writeFailed && !pending.empty()) {
            DWORD written = 0;
            if (!WriteFile(file, pending.data(), static_cast<DWORD>(pending.size()), &written, nullptr) ||
                written != pending.size())
                writeFailed = true;
        }
        pending.clear();
        return !writeFailed;
    }
};

std::shared_ptr<PrinterJob> JobOf(HDC hdc, std::shared_ptr<gdi::DeviceContext>* dcOut = nullptr) {
    auto dc = gdi::GetDc(hdc);
    auto job = dc && dc->kind == gdi::DcKind::Printer ? std::dynamic_pointer_cast<PrinterJob>(dc->meta) : nullptr;
    if (!job)
        SetLastError(ERROR_INVALID_HANDLE);
    if (dcOut)
        *dcOut = dc;
    return job;
}

// Puts a surface of the printable area's size behind the DC and its page facts beside it.
bool ApplySheet(HDC hdc, gdi::DeviceContext& dc, PrinterJob& job) {
    gdi::PageFacts facts = job.Facts();
    constexpr int kMaxSurface = 16384;
    HBITMAP surface = CreateBitmap(std::min(facts.width, kMaxSurface), std::min(facts.height, kMaxSurface), 1, 1, nullptr);
    if (!surface)
        return false;
    // Only memory DCs take bitmaps: the printer DC is one while its surface changes.
    dc.kind = gdi::DcKind::Memory;
    HGDIOBJ selected = SelectObject(hdc, surface);
    dc.kind = gdi::DcKind::Printer;
    if (!selected) {
        DeleteObject(surface);
        return false;
    }
    if (dc.ownedBitmap)
        DeleteObject(dc.ownedBitmap);
    dc.ownedBitmap = surface;
    dc.page = facts;
    return true;
}

std::atomic<int> nextJobId{1};

constexpr UINT kAskOutput = WM_APP + 0x3A1;
constexpr std::size_t kMaxPathUnits = 4096;

struct OutputRequest {
    std::u16string proposal;
    std::u16string path;
    bool ok = false;
    DWORD error = 0;
};

// The save dialog, asking for a PDF file and proposing `proposal`; Cancel gives ERROR_CANCELLED.
bool RunQuestion(std::u16string& path, const std::u16string& proposal) {
    std::vector<char16_t> name(kMaxPathUnits, u'\0');
    if (proposal.size() < name.size())
        std::copy(proposal.begin(), proposal.end(), name.begin());
    OPENFILENAMEW ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = u"PDF files (*.pdf)\0*.pdf\0";
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = u"Print to PDF file";
    ofn.lpstrDefExt = u"pdf";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) {
        SetLastError(ERROR_CANCELLED);
        return false;
    }
    path = name.data();
    return true;
}

LRESULT AskerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAskOutput) {
        auto* request = reinterpret_cast<OutputRequest*>(lParam);
        request->ok = RunQuestion(request->path, request->proposal);
        request->error = request->ok ? 0 : GetLastError();
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// One hidden message window per thread that makes printer DCs.
HWND ThreadAsker() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = AskerProc;
        wc.lpszClassName = u"QuilloraPrintQuestion";
        RegisterClassW(&wc);
    });
    thread_local HWND asker = nullptr;
    if (!asker || !IsWindow(asker))
        asker = CreateWindowExW(0, u"QuilloraPrintQuestion", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
    return asker;
}

// The spool file: created exclusively, mode 0600, in the private temporary folder.
HANDLE CreateSpoolFile(std::string& path) {
    char16_t folder[1024];
    DWORD n = GetTempPathW(1024, folder);
    if (n == 0 || n >= 1024)
        return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::u16string name = std::u16string(folder, n) + u"qil-print-" +
                              WideFromName(std::to_string(getpid()) + "-" + std::to_string(nextJobId++)) + u".spl";
        if (!CreatePrivateFileW(name.c_str())) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return INVALID_HANDLE_VALUE;
        }
        NameFromWide(name, path);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            unlink(path.c_str());
            path.clear();
        }
        return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The sheet in points, from its exact size rather than the rounded pixels.
void PagePoints(const PrinterJob& job, double& w, double& h) {
    w = job.sheet.paper.width * 72.0 / 25400.0;
    h = job.sheet.paper.height * 72.0 / 25400.0;
    if (job.sheet.landscape)
        std::swap(w, h);
}

}  // namespace

HDC CreatePrinterDC(const std::u16string& device, const DEVMODEW* devMode, bool toFile) {
    auto printer = FindPrinter(device);
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto job = std::make_shared<PrinterJob>();
    job->thread = GetCurrentThreadId();
    job->toFile = toFile;
    job->asker = ThreadAsker();
    job->printer = *printer;
    if (toFile)
        job->printer.custom = kAnyPaperSize;  // the file holds whatever size is asked for
    job->devMode = DefaultDevMode(*printer);
    if (devMode)
        MergeDevMode(job->devMode, *devMode);
    job->sheet = SheetFor(job->printer, &job->devMode);
    HDC hdc = CreateCompatibleDC(nullptr);
    auto dc = gdi::GetDc(hdc);
    if (!dc)
        return nullptr;
    dc->kind = gdi::DcKind::Printer;
    if (!ApplySheet(hdc, *dc, *job)) {
        DeleteDC(hdc);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    dc->meta = job;
    return hdc;
}

std::u16string ProposedOutputFile(const std::u16string& title) {
    std::u16string name = title;
    for (char16_t& c : name)
        if (c == u'/' || c < 0x20)
            c = u'_';
    // A file name's own extension gives way: "report.rtf" prints to "report.pdf". A dot
    // followed by anything else ("Budget 2.5", "Notes. Draft") is part of the title.
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0 && name.size() - dot - 1 <= 5) {
        bool letter = false, plain = true;
        for (std::size_t i = dot + 1; i < name.size(); ++i) {
            const char16_t c = name[i];
            letter = letter || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
        }
        if (letter && plain)
            name.erase(dot);
    }
    while (!name.empty() && (name.back() == u' ' || name.back() == u'.'))
        name.pop_back();
    return name.empty() ? name : name + u".pdf";
}

bool WritesFile(HDC hdc) {
    auto job = JobOf(hdc);
    if (!job)
        return false;
    std::lock_guard lock(job->mutex);
    return job->printer.isPdfFile || job->toFile;
}

bool SetOutputFolder(HDC hdc, const std::u16string& folder) {
    auto job = JobOf(hdc);
    if (!job)
        return false;
    std::lock_guard lock(job->mutex);
    job->outputFolder = folder;
    return true;
}

bool AskOutputFile(HDC hdc, std::u16string& path) {
    auto job = JobOf(hdc);
    if (!job)
        return false;
    std::u16string proposal = ProposedOutputFile(job->title);
    if (!proposal.empty() && !job->outputFolder.empty())
        proposal = job->outputFolder + (job->outputFolder.back() == u'/' ? u"" : u"/") + proposal;
    if (job->thread == GetCurrentThreadId())
        return RunQuestion(path, proposal);
    OutputRequest request;
    request.proposal = proposal;
    if (!job->asker || SendMessageW(job->asker, kAskOutput, 0, reinterpret_cast<LPARAM>(&request)) != 1) {
        SetLastError(ERROR_INVALID_HANDLE);  // the DC's thread is gone
        return false;
    }
    if (!request.ok) {
        SetLastError(request.error);
        return false;
    }
    path = request.path;
    return true;
}

}  // namespace platform::print

using namespace platform;
using namespace platform::print;

HDC CreateDCW(const char16_t* driver, const char16_t* device, const char16_t* output, const void* devMode) {
    static const std::u16string kDisplay = u"DISPLAY";
    auto isDisplay = [](const char16_t* name) {
        return name && std::u16string(name).size() == kDisplay.size() &&
               std::equal(kDisplay.begin(), kDisplay.end(), name,
                          [](char16_t a, char16_t b) { return a == (b >= u'a' && b <= u'z' ? b - 32 : b); });
    };
    if (isDisplay(driver))
        return gdi::CreateSurfaceDC(gdi::DcKind::Screen, gdi::ScreenSurface(), {}, std::nullopt);
    if (!device || !*device) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    return CreatePrinterDC(device, static_cast<const DEVMODEW*>(devMode), output && output == std::u16string_view(kFilePort));
}

HDC ResetDCW(HDC hdc, const DEVMODEW* devMode) {
    std::shared_ptr<gdi::DeviceContext> dc;
    auto job = JobOf(hdc, &dc);
    if (!job)
        return nullptr;
    std::lock_guard lock(job->mutex);
    if (job->page) {
        SetLastError(ERROR_INVALID_PARAMETER);  // not inside a page
        return nullptr;
    }
    if (devMode) {
        DEVMODEW merged = job->devMode;
        MergeDevMode(merged, *devMode);
        Sheet previous = job->sheet;
        job->sheet = SheetFor(job->printer, &merged);
        if (!ApplySheet(hdc, *dc, *job)) {
            job->sheet = previous;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        job->devMode = merged;
    }
    return hdc;
}

int StartDocW(HDC hdc, const DOCINFOW* info) {
    std::shared_ptr<gdi::DeviceContext> dc;
    auto job = JobOf(hdc, &dc);
    if (!job)
        return SP_ERROR;
    std::lock_guard lock(job->mutex);
    if (job->Started() || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    job->title = info->lpszDocName ? info->lpszDocName : u"";
    std::u16string output = info->lpszOutput ? info->lpszOutput : u"";
    if (output.empty() && (job->printer.isPdfFile || job->toFile)) {
        if (!AskOutputFile(hdc, output))
            return SP_ERROR;
    }
    job->writeFailed = false;
    job->pending.clear();
    job->postScript = !job->printer.isPdfFile && !job->printer.acceptsPdf && output.empty();
    if (!output.empty()) {
        job->file = CreateFileForReplaceW(output.c_str());
        job->replacing = job->file != INVALID_HANDLE_VALUE;
    } else {
        job->file = CreateSpoolFile(job->spoolPath);
    }
    if (job->file == INVALID_HANDLE_VALUE)
        return SP_ERROR;
    if (!job->postScript) {
        PrinterJob* writing = job.get();
        job->pdf = std::make_unique<PdfWriter>([writing](const char* data, std::size_t size) {
            return PrinterJob::Write(writing, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned>(size)) ==
                   CAIRO_STATUS_SUCCESS;
        });
        job->pdf->SetTitle(job->title);
        return nextJobId++;
    }
    double w, h;
    PagePoints(*job, w, h);
    job->surface = cairo_ps_surface_create_for_stream(&PrinterJob::Write, job.get(), w, h);
    if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) {
        job->Abandon();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    return nextJobId++;
}

int StartPage(HDC hdc) {
    std::shared_ptr<gdi::DeviceContext> dc;
    auto job = JobOf(hdc, &dc);
    if (!job)
        return SP_ERROR;
    std::lock_guard lock(job->mutex);
    if (!job->Started() || job->page) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const gdi::PageFacts& f = *dc->page;
    double w, h;
    PagePoints(*job, w, h);
    if (job->pdf) {
        PdfPageGeometry geometry;
        geometry.sheetWidth = w;
        geometry.sheetHeight = h;
        geometry.dpiX = f.dpiX;
        geometry.dpiY = f.dpiY;
        geometry.offsetX = f.offsetX;
        geometry.offsetY = f.offsetY;
        geometry.width = f.width;
        geometry.height = f.height;
        job->page = job->pdf->BeginPage(geometry);
        return 1;
    }
    cairo_ps_surface_set_size(job->surface, w, h);
    cairo_t* cr = job->cairoPage = cairo_create(job->surface);
    // Device pixels of the printable area onto the sheet, in points.
    cairo_scale(cr, 72.0 / f.dpiX, 72.0 / f.dpiY);
    cairo_translate(cr, f.offsetX, f.offsetY);
    cairo_rectangle(cr, 0, 0, f.width, f.height);
    cairo_clip(cr);
    job->page = &job->cairoCanvas.emplace(cr);
    return 1;
}

int EndPage(HDC hdc) {
    auto job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    std::lock_guard lock(job->mutex);
    if (!job->page) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    job->ClosePage(true);
    job->Flush();
    if ((job->surface && cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) || job->writeFailed) {
        SetLastError(job->writeFailed ? ERROR_DISK_FULL : ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    return 1;
}

int EndDoc(HDC hdc) {
    auto job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    std::lock_guard lock(job->mutex);
    if (!job->Started()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    job->ClosePage(true);
    bool ok = true;
    if (job->pdf) {
        ok = job->pdf->Finish();
        job->pdf.reset();
    } else {
        cairo_surface_finish(job->surface);
        ok = cairo_surface_status(job->surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(job->surface);
        job->surface = nullptr;
    }
    job->Flush();
    ok = ok && !job->writeFailed;
    if (!ok) {
        job->Abandon();
        SetLastError(ERROR_DISK_FULL);
        return SP_ERROR;
    }
    if (job->replacing) {
        HANDLE file = job->file;
        job->file = INVALID_HANDLE_VALUE;
        job->replacing = false;
        return CommitFileReplace(file) ? 1 : SP_ERROR;
    }
    job->CloseFile();
    JobTicket ticket;
    ticket.printer = job->printer.name;
    ticket.title = job->title;
    ticket.file = job->spoolPath;
    ticket.mimeType = job->postScript ? "application/postscript" : "application/pdf";
    const DEVMODEW& dm = job->devMode;
    ticket.copies = (dm.dmFields & DM_COPIES) ? std::max<int>(1, dm.dmCopies) : 1;
    ticket.collate = (dm.dmFields & DM_COLLATE) && dm.dmCollate == DMCOLLATE_TRUE;
    ticket.duplex = (dm.dmFields & DM_DUPLEX) ? dm.dmDuplex : DMDUP_SIMPLEX;
    ticket.media = job->sheet.paper.media;
    ticket.landscape = job->sheet.landscape;
    std::string error;
    bool taken = Catalogue()->Submit(ticket, error);
    job->Abandon();  // the queue has its own copy
    if (!taken) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    return 1;
}

int AbortDoc(HDC hdc) {
    auto job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    std::lock_guard lock(job->mutex);
    job->Abandon();
    return 1;
}
