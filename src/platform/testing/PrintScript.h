// A scripted printer catalogue for tests: queues as the test describes them, and a record of the
// jobs handed to them (each with a copy of its spooled file) instead of a print server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/PrinterCatalogue.h"

namespace testing_support {

struct RecordedJob {
    platform::print::JobTicket ticket;
    std::string bytes;  // the spooled PDF or PostScript
};

class ScriptedPrinters : public platform::print::PrinterCatalogue {
public:
    std::vector<platform::print::PrinterInfo> printers;
    std::u16string defaultPrinter;
    std::vector<RecordedJob> jobs;
    bool refuse = false;  // every job is refused, as a stopped queue does

    std::vector<platform::print::PrinterInfo> Printers() override { return printers; }
    std::u16string DefaultPrinter() override { return defaultPrinter; }
    bool Submit(const platform::print::JobTicket& job, std::string& error) override;

    // A queue at 600 dpi with Letter and A4, both with the same margins (thousandths of a mm).
    static platform::print::PrinterInfo Queue(const std::u16string& name, LONG margin, bool duplex = false);
};

// Installs a scripted catalogue for the scope of a test, and CUPS again afterwards.
class ScopedPrinters {
public:
    ScopedPrinters() : printers(std::make_shared<ScriptedPrinters>()) { platform::print::SetPrinterCatalogue(printers); }
    ~ScopedPrinters() { platform::print::SetPrinterCatalogue(nullptr); }
    std::shared_ptr<ScriptedPrinters> printers;
};

}  // namespace testing_support
