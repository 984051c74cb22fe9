#include "layout/print/PrintServices.h"

#include "layout/print/TwoSidedPrinting.h"

#include <vector>

#include "platform/CommDlg.h"
#include "platform/Files.h"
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

bool PrintServices::AskJobOutputFile(const std::u16string& proposal, std::u16string& chosen) {
    std::vector<char16_t> name(MAX_PATH * 4, u'\0');
    if (proposal.size() < name.size()) std::copy(proposal.begin(), proposal.end(), name.begin());
    OPENFILENAMEW ofn;
    ofn.hwndOwner = MainWindow();
    ofn.lpstrFilter = u"All files (*.*)\0*.*\0";
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = u"Print the next part to file";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) return false;
    chosen = name.data();
    return true;
}

void ShowTwoSidedInformation(const std::u16string& text) { GetPrintServices().ShowMessage(text, 2); }

void SetPrintServices(PrintServices* services) { g_services = services; }
QUILLORA_SERVICE_PORT(SetPrintServices, g_services != nullptr);

PrintServices& GetPrintServices() { return g_services ? *g_services : Defaults(); }

}  // namespace layout
