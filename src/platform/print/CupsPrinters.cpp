// The CUPS side of the printer catalogue: destinations become printers, their media papers (with
// the imageable area as margins), and a finished job goes to the queue as one file with the job
// options.
#include <cups/cups.h>

#include <string>
#include <string_view>

#include "platform/kernel/FileNames.h"
#include "platform/kernel/LateLibrary.h"
#include "platform/print/PrinterCatalogue.h"

namespace platform::print {

namespace {

// The printing system's entry points, looked up when printers are first listed or a job is
// sent (see LateLibrary.h).
struct CupsEntryPoints {
    // Each pointer takes its type from the CUPS header, so its signature follows the declaration.
    // The pointers are null until LoadCups has succeeded, so it has to come before any use of
    // them.
    decltype(&::cupsAddOption) AddOption = nullptr;
    decltype(&::cupsCheckDestSupported) CheckDestSupported = nullptr;
    decltype(&::cupsCopyDestInfo) CopyDestInfo = nullptr;
    decltype(&::cupsFindDestSupported) FindDestSupported = nullptr;
    decltype(&::cupsFreeDestInfo) FreeDestInfo = nullptr;
    decltype(&::cupsFreeDests) FreeDests = nullptr;
    decltype(&::cupsFreeOptions) FreeOptions = nullptr;
    decltype(&::cupsGetDest) GetDest = nullptr;
    decltype(&::cupsGetDestMediaByIndex) GetDestMediaByIndex = nullptr;
    decltype(&::cupsGetDestMediaCount) GetDestMediaCount = nullptr;
    decltype(&::cupsGetDestMediaDefault) GetDestMediaDefault = nullptr;
    decltype(&::cupsGetDests2) GetDests2 = nullptr;
    decltype(&::cupsLastErrorString) LastErrorString = nullptr;
    decltype(&::cupsPrintFile2) PrintFile2 = nullptr;
    decltype(&::ippGetCount) GetCount = nullptr;
    decltype(&::ippGetString) GetString = nullptr;
    decltype(&::pwgMediaForPWG) MediaForPWG = nullptr;
} cups;

// False with `error` set when the library is missing or lacks an entry point; asked again,
// gives the first answer.
bool LoadCups(std::string& error) {
    // Declared before `loaded`, whose initialiser fills it in. Both are static, so the lookup runs
    // once and later calls only copy the stored answer.
    static std::string why;
    static const bool loaded = OpenLateLibrary({"libcups.so.2"},
                                               {LateEntry("cupsAddOption", cups.AddOption),
                                                LateEntry("cupsCheckDestSupported", cups.CheckDestSupported),
                                                LateEntry("cupsCopyDestInfo", cups.CopyDestInfo),
                                                LateEntry("cupsFindDestSupported", cups.FindDestSupported),
                                                LateEntry("cupsFreeDestInfo", cups.FreeDestInfo),
                                                LateEntry("cupsFreeDests", cups.FreeDests),
                                                LateEntry("cupsFreeOptions", cups.FreeOptions),
                                                LateEntry("cupsGetDest", cups.GetDest),
                                                LateEntry("cupsGetDestMediaByIndex", cups.GetDestMediaByIndex),
                                                LateEntry("cupsGetDestMediaCount", cups.GetDestMediaCount),
                                                LateEntry("cupsGetDestMediaDefault", cups.GetDestMediaDefault),
                                                LateEntry("cupsGetDests2", cups.GetDests2),
                                                LateEntry("cupsLastErrorString", cups.LastErrorString),
                                                LateEntry("cupsPrintFile2", cups.PrintFile2),
                                                LateEntry("ippGetCount", cups.GetCount),
                                                LateEntry("ippGetString", cups.GetString),
                                                LateEntry("pwgMediaForPWG", cups.MediaForPWG)},
                                               why);
    error = why;
    return loaded;
}

// Gives an empty string when the name cannot be converted, rather than whatever part of it was
// already written.
std::string Utf8(const std::u16string& text) {
    std::string out;
    if (!NameFromWide(text, out))
        out.clear();
    return out;
}

// Turns CUPS hundredths of a millimetre into thousandths: A4, 21000 by 29700, becomes 210000 by
// 297000. `media` keeps the CUPS name, which is what finds the default paper in PrinterFromDest.
Paper PaperFromCups(const cups_size_t& size) {
    Paper paper;
    paper.media = size.media;
    // CUPS measures in hundredths of a millimetre.
    paper.width = size.width * 10;
    paper.height = size.length * 10;
    paper.margins = {size.left * 10, size.top * 10, size.right * 10, size.bottom * 10};
    // Zero means that no known paper has this size. A code other than zero must also be known to
    // PaperForCode, whose result is used without a check.
    paper.code = PaperCodeForSize(paper.width, paper.height);
    if (paper.code) {
        paper.name = PaperForCode(paper.code)->name;
    } else {
        // PWG names read "class_name_WxHunit": the part between the underscores is the size's name.
        std::string name = paper.media;
        // For "na_index-4x6_4x6in" the underscores are at 2 and 12, which leaves "index-4x6". A
        // name with fewer than two underscores is kept whole.
        auto first = name.find('_');
        auto last = name.rfind('_');
        if (first != std::string::npos && last > first)
            name = name.substr(first + 1, last - first - 1);
        paper.name = WideFromName(name);
    }
    return paper;
}

// The custom sizes a queue takes: its supported media name the smallest and the largest as
// "custom_min_..." and "custom_max_...".
PaperExtent CustomExtent(cups_dest_t* dest, cups_dinfo_t* info) {
    PaperExtent extent;
    // The attribute belongs to `info`, so it is not freed here and must not be used after
    // FreeDestInfo.
    ipp_attribute_t* media = cups.FindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA);
    if (!media)
        return extent;
    bool least = false, most = false;
    for (int i = 0, count = cups.GetCount(media); i < count; ++i) {
        const char* name = cups.GetString(media, i, nullptr);
        if (!name)
            continue;
        const std::string_view text(name);
        const bool isMin = text.starts_with("custom_min_"), isMax = text.starts_with("custom_max_");
        if (!isMin && !isMax)
            continue;
        // The size is parsed from the end of the name: "custom_min_3x5in" gives 7620 by 12700,
        // stored as 76200 by 127000.
        pwg_media_t* size = cups.MediaForPWG(name);
        if (!size)
            continue;
        // Hundredths of a millimetre.
        (isMin ? extent.minWidth : extent.maxWidth) = static_cast<LONG>(size->width) * 10;
        (isMin ? extent.minHeight : extent.maxHeight) = static_cast<LONG>(size->length) * 10;
        (isMin ? least : most) = true;
    }
    // An extent counts only with both ends present and in order; otherwise the default one is
    // returned, not a half-filled range.
    if (!least || !most || extent.maxWidth < extent.minWidth || extent.maxHeight < extent.minHeight)
        return PaperExtent{};
    return extent;
}

// Asks the queue for its details and gathers them into one record. When the details cannot be had,
// the printer is still listed, with its name and the default values for the rest.
PrinterInfo PrinterFromDest(cups_dest_t* dest) {
    PrinterInfo printer;
    printer.name = WideFromName(dest->name);
    cups_dinfo_t* info = cups.CopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return printer;
    int count = cups.GetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        // Entries without a positive width and length are left out, so positions in `papers` can
        // differ from the CUPS index `i`.
        cups_size_t size{};
        if (cups.GetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
            size.width > 0 && size.length > 0)
            printer.papers.push_back(PaperFromCups(size));
    }
    // The default is matched by media name, since `defaultPaper` is a position in our filtered
    // list. If the name is not there, the field keeps its initial value.
    cups_size_t preferred{};
    if (cups.GetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &preferred))
        for (std::size_t i = 0; i < printer.papers.size(); ++i)
            if (printer.papers[i].media == preferred.media)
                printer.defaultPaper = static_cast<int>(i);
    printer.custom = CustomExtent(dest, info);
    // Long-edge binding stands for two-sided printing in general; short-edge support is not asked
    // about separately.
    printer.duplex = cups.CheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT);
    // False only when the queue takes PostScript but not PDF. A queue that reports neither counts
    // as accepting PDF.
    printer.acceptsPdf = cups.CheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", "application/pdf") ||
                         !cups.CheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", "application/postscript");
    cups.FreeDestInfo(info);
    return printer;
}

// Keeps no list between calls: printers and the default are asked for afresh each time, so changes
// to the queues show up on the next call.
class CupsPrinters : public PrinterCatalogue {
public:
    std::vector<PrinterInfo> Printers() override {
        std::string error;
        if (!LoadCups(error))
            return {};  // no printing system: no printers, as on a machine without queues
        cups_dest_t* dests = nullptr;
        int count = cups.GetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<PrinterInfo> printers;
        // An instance is a named set of saved options for the same queue. Skipping those lists
        // each queue once, under its plain name.
        for (int i = 0; i < count; ++i)
            if (!dests[i].instance)
                printers.push_back(PrinterFromDest(&dests[i]));
        cups.FreeDests(count, dests);
        return printers;
    }

    std::u16string DefaultPrinter() override {
        std::string error;
        if (!LoadCups(error))
            return {};
        cups_dest_t* dests = nullptr;
        int count = cups.GetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::u16string name;
        // With no name given, GetDest picks the default destination. The result points into
        // `dests`, so the name is copied before the array is freed. Without a default the name
        // stays empty.
        if (cups_dest_t* dest = cups.GetDest(nullptr, nullptr, count, dests))
            name = WideFromName(dest->name);
        cups.FreeDests(count, dests);
        return name;
    }

    // Builds the option list, hands over the finished file and returns true once CUPS has given a
    // job number. That means the job is queued, not that it has been printed.
    bool Submit(const JobTicket& job, std::string& error) override {
        if (!LoadCups(error))
            return false;
        cups_option_t* options = nullptr;
        int n = 0;
        // AddOption may move the array and returns the new count, so both `n` and `options` are
        // carried from call to call. A count of 0 or less is sent as "1".
        n = cups.AddOption(CUPS_COPIES, std::to_string(std::max(1, job.copies)).c_str(), n, &options);
        if (job.copies > 1)
            n = cups.AddOption("multiple-document-handling",
                              job.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                              n, &options);
        // Vertical duplex binds on the long edge, horizontal on the short edge. Any other value
        // means one-sided, and is sent explicitly so that a two-sided queue default does not
        // apply.
        const char* sides = job.duplex == DMDUP_VERTICAL     ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                            : job.duplex == DMDUP_HORIZONTAL ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                                             : CUPS_SIDES_ONE_SIDED;
        n = cups.AddOption(CUPS_SIDES, sides, n, &options);
        // Without a media name the choice of paper is left to the queue.
        if (!job.media.empty())
            n = cups.AddOption(CUPS_MEDIA, job.media.c_str(), n, &options);
        n = cups.AddOption(CUPS_ORIENTATION, job.landscape ? CUPS_ORIENTATION_LANDSCAPE : CUPS_ORIENTATION_PORTRAIT, n,
                          &options);
        // The strings made by Utf8 last until the end of this statement, so their pointers stay
        // valid throughout the call.
        int id = cups.PrintFile2(CUPS_HTTP_DEFAULT, Utf8(job.printer).c_str(), job.file.c_str(), Utf8(job.title).c_str(),
                                n, options);
        cups.FreeOptions(n, options);
        // CUPS numbers jobs from 1 and returns 0 on failure. The message belongs to CUPS and is
        // copied into `error`.
        if (id <= 0) {
            const char* message = cups.LastErrorString();
            error = message ? message : "the queue refused the job";
            return false;
        }
        return true;
    }
};

}  // namespace

// Does not touch the CUPS library; a missing one first shows as an empty printer list or a failed
// Submit.
std::shared_ptr<PrinterCatalogue> CupsCatalogue() {
    return std::make_shared<CupsPrinters>();
}

}  // namespace platform::print
