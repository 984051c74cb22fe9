// The printer handles and the forms table behind winspool's calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/print/PrinterCatalogue.h"

namespace platform::print {

// The forms AddFormW gave a printer in this process.
std::vector<Paper> UserForms(const std::u16string& printer);
// The printer an open handle stands for.
std::optional<PrinterInfo> PrinterOfHandle(HANDLE printer);

}  // namespace platform::print
