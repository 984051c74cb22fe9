#include "layout/print/PrintServices.h"

#include "layout/print/TwoSidedPrinting.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

PrintServices* g_services = nullptr;

PrintServices& Defaults() {
    static PrintServices defaults;
    return defaults;
}

}  // namespace

bool PrintServices::EditTwoSidedCode(const std::u16string& printer, TwoSidedCode& code) {
    return RunTwoSidedOptions(printer, code);
}

bool PrintServices::ShowTwoSidedStep(const std::u16string& printer, int sheets, int step, const TwoSidedCode& code) {
    return ShowTwoSidedStepDialog(printer, sheets, step, code);
}

void ShowTwoSidedInformation(const std::u16string& text) { GetPrintServices().ShowMessage(text, 2); }

void SetPrintServices(PrintServices* services) { g_services = services; }
QUILLORA_SERVICE_PORT(SetPrintServices, g_services != nullptr);

PrintServices& GetPrintServices() { return g_services ? *g_services : Defaults(); }

}  // namespace layout
