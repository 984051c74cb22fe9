/*
 * Lists the printers, finds one by name, and translates between papers, DEVMODEW settings and the
 * sheet a job prints on. Queues come from one shared catalogue, created on first use behind a
 * mutex, and the built-in PDF printer is appended to them. Lookups build that list anew, so they
 * follow changes in the queues. Settings start from DefaultDevMode, take the caller's through
 * MergeDevMode, and SheetFor turns the result into a paper with margins and a media name.
 */
#include "platform/print/PrinterCatalogue.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/Nls.h"
#include "platform/print/Printers.h"
#include "platform/ServicePorts.h"

namespace platform::print {

namespace {

struct PaperRow {
    SHORT code;
    const char16_t* name;
    LONG width;
    LONG height;
};

// Sizes in thousandths of a millimetre, portrait.
constexpr PaperRow kPapers[] = {
    {DMPAPER_LETTER, u"Letter", 215900, 279400},
    {DMPAPER_LEGAL, u"Legal", 215900, 355600},
    {DMPAPER_EXECUTIVE, u"Executive", 184150, 266700},
    {DMPAPER_A3, u"A3", 297000, 420000},
    {DMPAPER_A4, u"A4", 210000, 297000},
    {DMPAPER_A5, u"A5", 148000, 210000},
    {DMPAPER_A6, u"A6", 105000, 148000},
    {DMPAPER_B5, u"B5 (JIS)", 182000, 257000},
    {DMPAPER_ENV_10, u"Envelope #10", 104775, 241300},
    {DMPAPER_ENV_DL, u"Envelope DL", 110000, 220000},
    {DMPAPER_ENV_C5, u"Envelope C5", 162000, 229000},
    {DMPAPER_ENV_C6, u"Envelope C6", 114000, 162000},
    {DMPAPER_ENV_MONARCH, u"Envelope Monarch", 98425, 190500},
};

// Guards the slot below; both are local statics so that they exist whenever they are first used,
// even during static initialisation.
std::mutex& CatalogueMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PrinterCatalogue>& CatalogueSlot() {
    static std::shared_ptr<PrinterCatalogue> slot;
    return slot;
}

Paper FromRow(const PaperRow& row) {
    Paper paper;
    paper.name = row.name;
    paper.code = row.code;
    paper.width = row.width;
    paper.height = row.height;
    return paper;
}

// Letter where the user's measurement system is the US one, else A4.
bool PrefersLetter() {
    char16_t value[4] = {};
    return GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_IMEASURE, value, 4) > 0 && value[0] == u'1';
}

PrinterInfo PdfPrinter() {
    PrinterInfo pdf;
    pdf.name = kPdfPrinterName;
    pdf.isPdfFile = true;
    pdf.duplex = false;
    pdf.custom = kAnyPaperSize;
    for (const auto& row : kPapers)
        pdf.papers.push_back(FromRow(row));
    // defaultPaper is an index into papers, not a paper code: Letter gives 0 and A4 gives 4 with
    // the table above.
    SHORT wanted = PrefersLetter() ? DMPAPER_LETTER : DMPAPER_A4;
    for (std::size_t i = 0; i < pdf.papers.size(); ++i)
        if (pdf.papers[i].code == wanted)
            pdf.defaultPaper = static_cast<int>(i);
    return pdf;
}

// The tolerance is 1 mm, which absorbs the rounding between inch and millimetre sizes.
bool SameSize(LONG a, LONG b) { return std::abs(a - b) <= 1000; }

// Millimetres with at most two decimals and no trailing zeros: 165100 gives "165.1".
std::string Millimetres(LONG thousandths) {
    // Adding 5 rounds to the nearest hundredth: 92075 gives 9208, written as "92.08". The tens
    // digit is written even when it is 0, or this would read "92.8"; 215900 drops its last zero
    // and gives "215.9".
    const long hundredths = (thousandths + 5) / 10;
    std::string text = std::to_string(hundredths / 100);
    if (const long rest = hundredths % 100) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10) text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

}  // namespace

std::string CustomMediaName(LONG width, LONG height) {
    const std::string size = Millimetres(width) + "x" + Millimetres(height) + "mm";
    return "custom_" + size + "_" + size;
}

// Needs at least one paper, and the reference it returns points into the printer, so the printer
// must outlive it. For 200000 x 280000 with Letter and A4 on offer, Letter wins: its 279400 is
// within the 1 mm allowance and its sum of 495300 is below A4's 507000.
const Paper& NearestLargerPaper(const PrinterInfo& printer, LONG width, LONG height) {
    const Paper* best = nullptr;
    const Paper* largest = &printer.papers.front();
    for (const Paper& p : printer.papers) {
        if (p.width + p.height > largest->width + largest->height) largest = &p;
        if (p.width < width - 1000 || p.height < height - 1000) continue;
        if (!best || p.width + p.height < best->width + best->height) best = &p;
    }
    return best ? *best : *largest;
}

std::u16string FromFixed(const char16_t* text, std::size_t size) {
    std::size_t n = 0;
    // The size check comes first, because a fixed field filled to the end has no terminator.
    while (n < size && text[n])
        ++n;
    return std::u16string(text, n);
}

void ToFixed(char16_t* out, std::size_t size, const std::u16string& text) {
    // Longer text is cut to leave room for a terminator, and the rest of the field is zeroed. A
    // size of 0 would wrap around, so the field must hold at least one character.
    std::size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    std::fill(out + n, out + size, u'\0');
}

void SetPrinterCatalogue(std::shared_ptr<PrinterCatalogue> catalogue) {
    std::lock_guard lock(CatalogueMutex());
    CatalogueSlot() = std::move(catalogue);
}
QUILLORA_SERVICE_PORT(SetPrinterCatalogue, CatalogueSlot() != nullptr);

std::shared_ptr<PrinterCatalogue> Catalogue() {
    // Creation happens under the lock, so two threads cannot each build a catalogue. The caller
    // gets its own shared pointer, which keeps the catalogue alive if it is replaced meanwhile.
    std::lock_guard lock(CatalogueMutex());
    if (!CatalogueSlot())
        CatalogueSlot() = CupsCatalogue();
    return CatalogueSlot();
}

std::vector<PrinterInfo> AllPrinters() {
    std::vector<PrinterInfo> printers = Catalogue()->Printers();
    // A queue with the built-in printer's name would make lookups by name ambiguous, and one
    // without papers would break the code that indexes papers or takes the first.
    std::erase_if(printers, [](const PrinterInfo& p) { return p.name == kPdfPrinterName || p.papers.empty(); });
    printers.push_back(PdfPrinter());
    return printers;
}

std::optional<PrinterInfo> FindPrinter(const std::u16string& name) {
    for (auto& printer : AllPrinters())
        if (printer.name == name)
            return printer;
    return std::nullopt;
}

std::u16string DefaultPrinterName() {
    std::u16string name = Catalogue()->DefaultPrinter();
    // A default queue that AllPrinters leaves out, for example for having no papers, gives way to
    // the PDF printer.
    if (!name.empty() && FindPrinter(name))
        return name;
    return kPdfPrinterName;
}

// Compares portrait sizes only: 210000 x 297000 gives A4, the same numbers swapped give 0.
SHORT PaperCodeForSize(LONG width, LONG height) {
    for (const auto& row : kPapers)
        if (SameSize(row.width, width) && SameSize(row.height, height))
            return row.code;
    return 0;
}

std::optional<Paper> PaperForCode(SHORT code) {
    for (const auto& row : kPapers)
        if (row.code == code)
            return FromRow(row);
    return std::nullopt;
}

std::vector<Paper> FormsOf(const PrinterInfo& printer) {
    std::vector<Paper> forms = printer.papers;
    // Added after the printer's own papers, so a search that takes the first match prefers the
    // printer's paper over a user form of the same name.
    for (const Paper& form : UserForms(printer.name))
        forms.push_back(form);
    return forms;
}

DEVMODEW DefaultDevMode(const PrinterInfo& printer) {
    DEVMODEW dm{};
    ToFixed(dm.dmDeviceName, CCHDEVICENAME, printer.name);
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof(DEVMODEW);
    // DM_DUPLEX is set only for a printer that can do it; dmDuplex is filled in either way.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY |
                  DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME | (printer.duplex ? DM_DUPLEX : 0);
    const Paper& paper = printer.papers[static_cast<std::size_t>(printer.defaultPaper)];
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = paper.code;
    // DEVMODEW counts in tenths of a millimetre, so Letter's 215900 x 279400 becomes 2159 x 2794.
    dm.dmPaperWidth = static_cast<SHORT>(paper.width / 100);
    dm.dmPaperLength = static_cast<SHORT>(paper.height / 100);
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmPrintQuality = static_cast<SHORT>(printer.dpi);
    dm.dmYResolution = static_cast<SHORT>(printer.dpi);
    dm.dmColor = 2;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmCollate = DMCOLLATE_FALSE;
    ToFixed(dm.dmFormName, CCHFORMNAME, paper.name);
    return dm;
}

void MergeDevMode(DEVMODEW& target, const DEVMODEW& source) {
    static constexpr struct {
        DWORD field;
        SHORT DEVMODEW::*member;
    } kMembers[] = {{DM_ORIENTATION, &DEVMODEW::dmOrientation},   {DM_PAPERSIZE, &DEVMODEW::dmPaperSize},
                    {DM_PAPERLENGTH, &DEVMODEW::dmPaperLength},   {DM_PAPERWIDTH, &DEVMODEW::dmPaperWidth},
                    {DM_COPIES, &DEVMODEW::dmCopies},             {DM_PRINTQUALITY, &DEVMODEW::dmPrintQuality},
                    {DM_DUPLEX, &DEVMODEW::dmDuplex},             {DM_YRESOLUTION, &DEVMODEW::dmYResolution},
                    {DM_COLLATE, &DEVMODEW::dmCollate}};
    // Only members the source marks in dmFields are copied; the rest keep the target's values, and
    // so does the device name.
    DWORD f = source.dmFields;
    for (const auto& m : kMembers)
        if (f & m.field)
            target.*m.member = source.*m.member;
    if (f & DM_FORMNAME)
        std::copy_n(source.dmFormName, CCHFORMNAME, target.dmFormName);
    // A size given one way makes the others stale: the merged settings name one paper.
    if ((f & DM_PAPERSIZE) && !(f & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME)))
        target.dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME);
    else if ((f & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME)) && !(f & DM_PAPERSIZE))
        target.dmFields &= ~DM_PAPERSIZE;
    // The bits are added after the stale ones are cleared, and the mask leaves out bits of members
    // that are not copied here. A source with only a paper code over full defaults thus ends with
    // the code but no width, length or form name marked.
    target.dmFields |= f & (DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                            DM_PRINTQUALITY | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME);
}

// The paper is looked for by code, then by form name, then by width and length; the first that
// succeeds wins, and with none the default paper stays. Orientation is kept apart, so the sizes
// remain portrait even for a landscape sheet.
Sheet SheetFor(const PrinterInfo& printer, const DEVMODEW* dm) {
    Sheet sheet;
    const Paper& fallback = printer.papers[static_cast<std::size_t>(printer.defaultPaper)];
    sheet.paper = fallback;
    if (!dm)
        return sheet;
    sheet.landscape = (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE;
    std::optional<Paper> chosen;
    if ((dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize > 0) {
        // The printer's own entry is tried before the shared table, because only it carries
        // margins and a media name.
        for (const Paper& p : printer.papers)
            if (p.code == dm->dmPaperSize && !chosen)
                chosen = p;
        if (!chosen)
            chosen = PaperForCode(dm->dmPaperSize);
    }
    if (!chosen && (dm->dmFields & DM_FORMNAME)) {
        std::u16string name = FromFixed(dm->dmFormName, CCHFORMNAME);
        for (const Paper& p : FormsOf(printer))
            if (p.name == name && !chosen)
                chosen = p;
    }
    if (!chosen && (dm->dmFields & DM_PAPERWIDTH) && (dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperWidth > 0 &&
        dm->dmPaperLength > 0) {
        Paper custom;
        // Back from tenths of a millimetre: 2100 x 2970 becomes 210000 x 297000, which then gets
        // the code of A4.
        custom.width = LONG{dm->dmPaperWidth} * 100;
        custom.height = LONG{dm->dmPaperLength} * 100;
        custom.code = PaperCodeForSize(custom.width, custom.height);
        chosen = custom;
    }
    if (!chosen)
        return sheet;
    // A paper of the printer's own size keeps its margins and its name for the queue. Any other
    // size is a custom one where the printer takes it, with the margins of the printer's
    // default paper, the least border its hardware leaves; else the printer substitutes.
    Paper result = *chosen;
    // Matched by size, so a user form or a table paper that equals one of the printer's papers
    // within 1 mm borrows its margins and media while keeping its own name and size.
    const Paper* own = nullptr;
    for (const Paper& p : printer.papers)
        if (!own && SameSize(p.width, result.width) && SameSize(p.height, result.height))
            own = &p;
    if (own) {
        result.margins = own->margins;
        result.media = own->media;
    } else if (printer.custom.Takes(result.width, result.height)) {
        result.margins = fallback.margins;
        // The PDF printer writes a file and has no queue to name a medium for, so the name stays
        // empty.
        result.media = printer.isPdfFile ? std::string() : CustomMediaName(result.width, result.height);
    } else {
        // Here the whole paper is replaced, size and code included, so the sheet describes what
        // will really be loaded, not what was asked for.
        result = NearestLargerPaper(printer, result.width, result.height);
    }
    sheet.paper = result;
    return sheet;
}

}  // namespace platform::print
