// The printer's papers and its unprintable border: the printer paper nearest to a page size,
// the DEVMODE that asks for a sheet, and the minimum margins of the printer for a sheet, kept
// per paper for the default printer so that print preview can clip pages to what prints.
#pragma once

#include <string>

#include "platform/Spool.h"
#include "platform/Types.h"

namespace layout {

// A printer paper in tenths of a millimetre, upright.
struct PrinterPaper {
    LONG width = 0;
    LONG height = 0;
    bool exact = false;   // within 1 mm of the request both ways
    bool custom = false;  // the request itself, a custom size the printer takes
};

// The printer's paper of the requested size; else the request itself as a custom size when the
// printer takes it (a printer that writes a file takes any); else the printer's paper that is
// at least as large both ways (less 1 mm) with the smallest width + height, or the request
// itself (not exact) when the printer has none that large.
PrinterPaper FindPrinterPaper(const std::u16string& printer, LONG width, LONG height);
// The same for a print on dc: a DC whose jobs go to a file takes the request itself.
PrinterPaper FindPrinterPaper(HDC dc, const std::u16string& printer, LONG width, LONG height);

// When the printer has no paper of width x height twips (upright, as FindPrinterPaper is asked)
// and does not take it as a custom size: the text that tells the user, before printing, the
// paper it prints on instead. Empty when the printer prints the size itself.
std::u16string PaperSubstitutionNotice(HDC dc, const std::u16string& printer, int width, int height);

// Fills mode's orientation and paper for a sheet (twips, in the sheet's orientation): Letter
// and A4 by their paper codes, other sizes by width, length and the name of a form of that size
// (formName; may be empty). The paper bits set before are cleared.
void SetDevModePaper(DEVMODEW& mode, LONG shorterTenths, LONG longerTenths, bool landscape,
                     const std::u16string& formName);

// The printer's minimum margins in twips for a page of width x height twips in the given
// orientation. With a DEVMODE and DEVNAMES (a print in progress) they are the printer's for
// that setup; without, the default printer's, kept in a cache per paper and orientation that a
// change of default printer empties. False when there is no printer to ask.
bool QueryPrinterMinMargins(HGLOBAL devMode, HGLOBAL devNames, int width, int height, bool landscape, RECT& margins);

// Empties the cache of minimum margins.
void ForgetPrinterMinMargins();

// Installs the printable-area lookup of print preview (the page less the default printer's
// minimum margins); start-up calls it.
void InstallPrintableAreaLookup();

}  // namespace layout
