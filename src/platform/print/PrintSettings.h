// The printer settings the print and page-setup dialogs take and give: a DEVNAMES block naming
// the printer and a DEVMODEW block, both global memory of the caller's.
#pragma once

#include "platform/print/PrinterCatalogue.h"

namespace platform::print {

struct PrinterChoice {
    PrinterInfo printer;
    DEVMODEW devMode{};
    bool toFile = false;  // the file port
};

// The printer a DEVNAMES block names (the default printer without one) and the DEVMODEW merged
// over its defaults (a DEVMODEW of another printer is not used); false when the named printer
// is gone.
bool ReadChoice(HGLOBAL devMode, HGLOBAL devNames, PrinterChoice& out);
// Sets the common-dialog error and gives FALSE.
BOOL DialogFailure(DWORD error);

// Replaces the caller's blocks with the choice's, and makes a DC on it when dc is given.
bool WriteChoice(HGLOBAL& devMode, HGLOBAL& devNames, const PrinterChoice& choice, HDC* dc);

}  // namespace platform::print
