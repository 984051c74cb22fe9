// Printer DCs: made by CreateDCW for a printer's name and by the print dialog.
#pragma once

#include <string>

#include "platform/Spool.h"

namespace platform::print {

// The port that sends a printer's jobs to a file the user names, as DEVNAMES and CreateDCW give it.
inline constexpr char16_t kFilePort[] = u"FILE:";

// A DC on the printer with the settings merged over its defaults; null with the error set.
// toFile: jobs go to a file (asked for at StartDocW without an output name), not to the queue.
HDC CreatePrinterDC(const std::u16string& device, const DEVMODEW* devMode, bool toFile = false);

// StartDocW's question where the PDF printer's job goes: the save dialog, on the thread that
// made the DC (served there while it waits for messages when StartDocW runs on another
// thread), proposing the job's document name as a PDF file in the DC's output folder; false
// with the error set, ERROR_CANCELLED when the user cancels.
bool AskOutputFile(HDC hdc, std::u16string& path);

// The file name the question proposes for a job's document name: "report.rtf" gives
// "report.pdf", a title without a file extension gets ".pdf" added; characters a file name
// cannot hold become "_". Empty for an empty name.
std::u16string ProposedOutputFile(const std::u16string& title);

// The DC's jobs go to a file (the PDF printer, or a printer's file port), which takes any paper
// size exactly and never needs sheets turned by hand. False for a DC that is not a printer's.
bool WritesFile(HDC hdc);

// The folder the output question of the DC's jobs opens in (the printed document's own);
// empty, the current folder. False for a DC that is not a printer's.
bool SetOutputFolder(HDC hdc, const std::u16string& folder);

}  // namespace platform::print
