#include "platform/testing/PrintScript.h"

#include "platform/testing/Testing.h"

namespace testing_support {

bool ScriptedPrinters::Submit(const platform::print::JobTicket& job, std::string& error) {
    if (refuse) {
        error = "the queue is stopped";
        return false;
    }
    jobs.push_back({job, ReadFile(job.file)});
    return true;
}

platform::print::PrinterInfo ScriptedPrinters::Queue(const std::u16string& name, LONG margin, bool duplex) {
    platform::print::PrinterInfo info;
    info.name = name;
    info.duplex = duplex;
    for (SHORT code : {DMPAPER_LETTER, DMPAPER_A4}) {
        platform::print::Paper paper = *platform::print::PaperForCode(code);
        paper.media = code == DMPAPER_LETTER ? "na_letter_8.5x11in" : "iso_a4_210x297mm";
        paper.margins = {margin, margin, margin, margin};
        info.papers.push_back(paper);
    }
    return info;
}

}  // namespace testing_support
