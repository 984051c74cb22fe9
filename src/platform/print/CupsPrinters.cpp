// The CUPS side of the printer catalogue: destinations become printers, their media papers (with
// the imageable area as margins), and a finished job goes to the queue as one file with the job
// options.
#include <cups/cups.h>

#include <string>

#include "platform/kernel/FileNames.h"
#include "platform/print/PrinterCatalogue.h"

namespace platform::print {

namespace {

std::string Utf8(const std::u16string& text) {
    std::string out;
    if (!NameFromWide(text, out))
        out.clear();
    return out;
}

Paper PaperFromCups(const cups_size_t& size) {
    Paper paper;
    paper.media = size.media;
    // CUPS measures in hundredths of a millimetre.
    paper.width = size.width * 10;
    paper.height = size.length * 10;
    paper.margins = {size.left * 10, size.top * 10, size.right * 10, size.bottom * 10};
    paper.code = PaperCodeForSize(paper.width, paper.height);
    if (paper.code) {
        paper.name = PaperForCode(paper.code)->name;
    } else {
        // PWG names read "class_name_WxHunit": the part between the underscores is the size's name.
        std::string name = paper.media;
        auto first = name.find('_');
        auto last = name.rfind('_');
        if (first != std::string::npos && last > first)
            name = name.substr(first + 1, last - first - 1);
        paper.name = WideFromName(name);
    }
    return paper;
}

PrinterInfo PrinterFromDest(cups_dest_t* dest) {
    PrinterInfo printer;
    printer.name = WideFromName(dest->name);
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return printer;
    int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
            size.width > 0 && size.length > 0)
            printer.papers.push_back(PaperFromCups(size));
    }
    cups_size_t preferred{};
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &preferred))
        for (std::size_t i = 0; i < printer.papers.size(); ++i)
            if (printer.papers[i].media == preferred.media)
                printer.defaultPaper = static_cast<int>(i);
    printer.duplex = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT);
    printer.acceptsPdf = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", "application/pdf") ||
                         !cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", "application/postscript");
    cupsFreeDestInfo(info);
    return printer;
}

class CupsPrinters : public PrinterCatalogue {
public:
    std::vector<PrinterInfo> Printers() override {
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<PrinterInfo> printers;
        for (int i = 0; i < count; ++i)
            if (!dests[i].instance)
                printers.push_back(PrinterFromDest(&dests[i]));
        cupsFreeDests(count, dests);
        return printers;
    }

    std::u16string DefaultPrinter() override {
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::u16string name;
        if (cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests))
            name = WideFromName(dest->name);
        cupsFreeDests(count, dests);
        return name;
    }

    bool Submit(const JobTicket& job, std::string& error) override {
        cups_option_t* options = nullptr;
        int n = 0;
        n = cupsAddOption(CUPS_COPIES, std::to_string(std::max(1, job.copies)).c_str(), n, &options);
        if (job.copies > 1)
            n = cupsAddOption("multiple-document-handling",
                              job.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                              n, &options);
        const char* sides = job.duplex == DMDUP_VERTICAL     ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                            : job.duplex == DMDUP_HORIZONTAL ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                                             : CUPS_SIDES_ONE_SIDED;
        n = cupsAddOption(CUPS_SIDES, sides, n, &options);
        if (!job.media.empty())
            n = cupsAddOption(CUPS_MEDIA, job.media.c_str(), n, &options);
        n = cupsAddOption(CUPS_ORIENTATION, job.landscape ? CUPS_ORIENTATION_LANDSCAPE : CUPS_ORIENTATION_PORTRAIT, n,
                          &options);
        int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, Utf8(job.printer).c_str(), job.file.c_str(), Utf8(job.title).c_str(),
                                n, options);
        cupsFreeOptions(n, options);
        if (id <= 0) {
            const char* message = cupsLastErrorString();
            error = message ? message : "the queue refused the job";
            return false;
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<PrinterCatalogue> CupsCatalogue() {
    return std::make_shared<CupsPrinters>();
}

}  // namespace platform::print
