// The printers the program may print on: a catalogue of queues (CUPS in the program, a scripted
// one in tests) and the built-in "Print to PDF file" printer, which is always listed and is the
// default when the catalogue has none. Papers carry their Windows paper code where our paper
// table knows the size.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Spool.h"

namespace platform::print {

inline constexpr char16_t kPdfPrinterName[] = u"Print to PDF file";

// Sizes in thousandths of a millimetre; margins are the unprintable border on each side of the
// portrait sheet.
struct Paper {
    std::u16string name;
    std::string media;  // the queue's own name for it (CUPS media keyword); empty for ours
    SHORT code = 0;     // DMPAPER_*, 0 when the table has none of this size
    LONG width = 0;
    LONG height = 0;
    RECTL margins{};
};

// The custom paper sizes a printer takes, thousandths of a millimetre, portrait; a zero
// maximum takes none.
struct PaperExtent {
    LONG minWidth = 0;
    LONG minHeight = 0;
    LONG maxWidth = 0;
    LONG maxHeight = 0;
    bool Takes(LONG width, LONG height) const {
        return maxWidth > 0 && width >= minWidth && width <= maxWidth && height >= minHeight && height <= maxHeight;
    }
};

// What a printer that writes a file takes: any page from 1 mm up to the 200 inches a PDF page
// may measure.
inline constexpr PaperExtent kAnyPaperSize{1000, 1000, 5080000, 5080000};

struct PrinterInfo {
    std::u16string name;
    std::vector<Paper> papers;  // never empty
    PaperExtent custom;         // sizes beside the papers; the PDF printer takes any
    int defaultPaper = 0;
    int dpi = 600;
    bool duplex = false;
    bool acceptsPdf = true;  // false: jobs go as PostScript
    bool isPdfFile = false;  // the built-in PDF printer
};

// A finished job handed to a queue.
struct JobTicket {
    std::u16string printer;
    std::u16string title;
    std::string file;      // the spooled PDF or PostScript
    std::string mimeType;  // "application/pdf" or "application/postscript"
    int copies = 1;
    bool collate = false;
    SHORT duplex = DMDUP_SIMPLEX;
    std::string media;     // CUPS media keyword, or a custom size
    bool landscape = false;
};

class PrinterCatalogue {
public:
    virtual ~PrinterCatalogue() = default;
    virtual std::vector<PrinterInfo> Printers() = 0;
    virtual std::u16string DefaultPrinter() = 0;  // empty for none
    // Hands the job over; false with error set (the queue's refusal) when it is not taken.
    virtual bool Submit(const JobTicket& job, std::string& error) = 0;
};

// CUPS destinations through libcups.
std::shared_ptr<PrinterCatalogue> CupsCatalogue();
// Replaces the catalogue (start-up leaves CUPS; tests install a scripted one). Null restores CUPS.
// Test-only by design: the program keeps CUPS.
void SetPrinterCatalogue(std::shared_ptr<PrinterCatalogue> catalogue);
std::shared_ptr<PrinterCatalogue> Catalogue();

// Every printer, the catalogue's first and the PDF printer last.
std::vector<PrinterInfo> AllPrinters();
std::optional<PrinterInfo> FindPrinter(const std::u16string& name);
std::u16string DefaultPrinterName();

// Our paper table: the code of a size (within 1 mm), and a code's size.
SHORT PaperCodeForSize(LONG width, LONG height);
std::optional<Paper> PaperForCode(SHORT code);
// Papers of a printer with the forms this process added for it (user forms last).
std::vector<Paper> FormsOf(const PrinterInfo& printer);

// The printer's defaults as a DEVMODEW, and a DEVMODEW merged over them (dmFields only).
DEVMODEW DefaultDevMode(const PrinterInfo& printer);
void MergeDevMode(DEVMODEW& target, const DEVMODEW& source);

// The sheet a DEVMODEW asks for on a printer: paper size and margins (thousandths of a
// millimetre, portrait), orientation, and the paper's entry when it is one of the printer's.
// A size the printer has no paper of is printed as a custom size when the printer takes it,
// else on the printer's smallest paper that holds it (its largest when none does), as a
// driver substitutes.
struct Sheet {
    Paper paper;
    bool landscape = false;
};
Sheet SheetFor(const PrinterInfo& printer, const DEVMODEW* devMode);

// The PWG self-describing media name that asks a queue for a custom size:
// "custom_165.1x92.08mm_165.1x92.08mm" (thousandths of a millimetre in).
std::string CustomMediaName(LONG width, LONG height);

// The printer's paper for a size it has no paper of: the smallest (by width + height) that is
// at least as large less 1 mm both ways, else the largest.
const Paper& NearestLargerPaper(const PrinterInfo& printer, LONG width, LONG height);

std::u16string FromFixed(const char16_t* text, std::size_t size);
void ToFixed(char16_t* out, std::size_t size, const std::u16string& text);

}  // namespace platform::print
