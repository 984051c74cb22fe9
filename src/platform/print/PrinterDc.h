// Printer DCs: made by CreateDCW for a printer's name and by the print dialog.
#pragma once

#include <functional>
#include <string>

#include "platform/Spool.h"

namespace platform::print {

// A DC on the printer with the settings merged over its defaults; null with the error set.
HDC CreatePrinterDC(const std::u16string& device, const DEVMODEW* devMode);

// Asks the user where the PDF printer's job goes (the save dialog at start-up); false with
// the error set (ERROR_CANCELLED when the user cancels). It runs on the thread that made the DC.
using OutputFileQuestion = std::function<bool(std::u16string& path)>;
void SetOutputFileQuestion(OutputFileQuestion question);
// StartDocW's question for a DC: on the DC's thread, served there while it waits for messages
// when StartDocW runs on another thread.
bool AskOutputFile(HDC hdc, std::u16string& path);

}  // namespace platform::print
