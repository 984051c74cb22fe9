/*
 * Drives the Win32-style printing calls against a scripted printer catalogue and the built-in PDF
 * printer. Each test first creates a ScopedPrinters; queues and the default are then edited
 * through its printers object, and the next call is expected to see the edit. Handles from
 * OpenPrinterW feed the form and document-properties calls until they are closed. One test works
 * below that API and hands PrinterInfo values straight to SheetFor, while the forms test follows a
 * form into a device context to check that its size arrives there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Spool.h"
#include "platform/testing/PrintScript.h"

using testing_support::ScopedPrinters;
using testing_support::ScriptedPrinters;

namespace {

using platform::print::kPdfPrinterName;

// The size is a count of characters, not bytes. A failed call gives an empty string, so it shows
// up as a mismatch in the caller's comparison.
std::u16string DefaultPrinter() {
    char16_t name[64] = {};
    DWORD size = 64;
    return GetDefaultPrinterW(name, &size) ? std::u16string(name) : u"";
}

}  // namespace

TEST(PrintersTest, ThePdfPrinterIsAlwaysListedAndIsTheDefaultWithoutQueues) {
    ScopedPrinters scope;
    EXPECT_EQ(DefaultPrinter(), kPdfPrinterName);
    scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350));
    scope.printers->defaultPrinter = u"Office";
    EXPECT_EQ(DefaultPrinter(), u"Office");
    // A default the catalogue no longer lists falls back to the PDF printer.
    scope.printers->defaultPrinter = u"Gone";
    EXPECT_EQ(DefaultPrinter(), kPdfPrinterName);

    // Four characters cannot hold the name, so the call fails and writes the needed length back
    // through size, counting the terminator as well.
    char16_t small[4];
    DWORD size = 4;
    EXPECT_FALSE(GetDefaultPrinterW(small, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, std::u16string(kPdfPrinterName).size() + 1);

    HANDLE printer = nullptr;
    EXPECT_FALSE(OpenPrinterW(u"Gone", &printer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    ASSERT_TRUE(OpenPrinterW(u"Office", &printer, nullptr));
    EXPECT_TRUE(ClosePrinter(printer));
    // The first close ended the handle, so closing the same value again has to fail.
    EXPECT_FALSE(ClosePrinter(printer));
}

TEST(PrintersTest, PaperCapabilitiesListSizesInTenthsOfAMillimetre) {
    ScopedPrinters scope;
    // Without an output buffer the call only returns how many papers there are, which sizes the
    // three arrays below. The assertion must come before them: a result of -1 cast to size_t would
    // ask for an enormous vector.
    int count = DeviceCapabilitiesW(kPdfPrinterName, nullptr, DC_PAPERSIZE, nullptr, nullptr);
    ASSERT_GT(count, 2);
    std::vector<POINT> sizes(static_cast<std::size_t>(count));
    std::vector<WORD> codes(static_cast<std::size_t>(count));
    // Names come back in fixed slots of 64 characters, so the name of paper i starts at i * 64.
    std::vector<char16_t> names(static_cast<std::size_t>(count) * 64);
    // The output parameter is declared as char16_t* whatever the capability returns, hence the
    // casts for POINT and WORD arrays.
    EXPECT_EQ(DeviceCapabilitiesW(kPdfPrinterName, nullptr, DC_PAPERSIZE, reinterpret_cast<char16_t*>(sizes.data()), nullptr), count);
    EXPECT_EQ(DeviceCapabilitiesW(kPdfPrinterName, nullptr, DC_PAPERS, reinterpret_cast<char16_t*>(codes.data()), nullptr), count);
    EXPECT_EQ(DeviceCapabilitiesW(kPdfPrinterName, nullptr, DC_PAPERNAMES, names.data(), nullptr), count);
    bool a4 = false, letter = false;
    // The three arrays run in parallel: index i is the same paper in each. A paper's position is
    // not assumed, only that both codes turn up somewhere.
    for (int i = 0; i < count; ++i) {
        std::u16string name(names.data() + i * 64);
        if (codes[i] == DMPAPER_A4) {
            a4 = true;
            EXPECT_EQ(sizes[i].x, 2100);
            EXPECT_EQ(sizes[i].y, 2970);
            EXPECT_EQ(name, u"A4");
        }
        if (codes[i] == DMPAPER_LETTER) {
            letter = true;
            EXPECT_EQ(sizes[i].x, 2159);
            EXPECT_EQ(sizes[i].y, 2794);
        }
    }
    EXPECT_TRUE(a4 && letter);
    EXPECT_EQ(DeviceCapabilitiesW(u"Gone", nullptr, DC_PAPERSIZE, nullptr, nullptr), -1);

    // Custom sizes: the PDF printer takes 1 mm to 200 in; a queue without a range takes none.
    auto extent = [](const char16_t* printer, WORD which) {
        // The extent is packed into one value, width in the low word and length in the high word.
        // In tenths of a millimetre, 10 is 1 mm and 50800 is 5080 mm, or 200 in. The cast makes
        // the comparison unsigned, since 50800 in the high word sets the top bit.
        return static_cast<DWORD>(DeviceCapabilitiesW(printer, nullptr, which, nullptr, nullptr));
    };
    EXPECT_EQ(extent(kPdfPrinterName, DC_MINEXTENT), MAKELONG(10, 10));
    EXPECT_EQ(extent(kPdfPrinterName, DC_MAXEXTENT), MAKELONG(50800, 50800));
    scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350));
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", nullptr, DC_MAXEXTENT, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// The sheet a DEVMODE asks for: the printer's own paper (keeping its margins and media name), a
// custom size where the printer takes it, else the printer's nearest paper that holds it.
TEST(PrintersTest, ASizeThePrinterLacksIsACustomOneOrTheNearestPaperThatHoldsIt) {
    ScopedPrinters scope;
    platform::print::PrinterInfo office = ScriptedPrinters::Queue(u"Office", 4230);
    platform::print::PrinterInfo custom = office;
    // Thousandths of a millimetre: from 50 by 50 mm up to 300 by 500 mm. The row asking for a
    // width of 3100 tenths, 310 mm, falls just outside it.
    custom.custom = platform::print::PaperExtent{50000, 50000, 300000, 500000};
    const platform::print::PrinterInfo pdf = platform::print::FindPrinter(kPdfPrinterName).value();
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // Only the two dimensions are named, so the paper has to be found by size and not by a paper
    // code.
    mode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    // Requests are in tenths of a millimetre and sheets in thousandths, so 2100 becomes 210000.
    // For 100 by 150 mm both papers are big enough, and Letter wins with about 60322 square mm
    // against 62370 for A4. At 215 mm wide A4 is too narrow, which leaves Letter. At 250 by 360 mm
    // neither holds it, and A4 is taken as the larger.
    const struct {
        const platform::print::PrinterInfo& printer;
        SHORT width, length;  // tenths of a millimetre
        LONG sheetWidth, sheetHeight;
        std::string media;
        LONG margin;
    } cases[] = {
        {office, 2100, 2970, 210000, 297000, "iso_a4_210x297mm", 4230},  // its own
        {office, 1000, 1500, 215900, 279400, "na_letter_8.5x11in", 4230},  // the smaller of those that hold it
        {office, 2150, 2700, 215900, 279400, "na_letter_8.5x11in", 4230},
        {office, 2500, 3600, 210000, 297000, "iso_a4_210x297mm", 4230},  // none holds it: the largest
        {custom, 1000, 1500, 100000, 150000, "custom_100x150mm_100x150mm", 4230},
        {custom, 2159, 2794, 215900, 279400, "na_letter_8.5x11in", 4230},  // its own before a custom one
        {custom, 3100, 3000, 210000, 297000, "iso_a4_210x297mm", 4230},  // wider than the range
        {pdf, 921, 1651, 92100, 165100, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        mode.dmPaperWidth = c.width;
        mode.dmPaperLength = c.length;
        const platform::print::Sheet sheet = platform::print::SheetFor(c.printer, &mode);
        EXPECT_EQ(sheet.paper.width, c.sheetWidth);
        EXPECT_EQ(sheet.paper.height, c.sheetHeight);
        EXPECT_EQ(sheet.paper.media, c.media);
        EXPECT_EQ(sheet.paper.margins.left, c.margin);
    }
}

TEST(PrintersTest, AddedFormsShowInEnumFormsUntilDeletedAndStayInThisProcess) {
    ScopedPrinters scope;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPdfPrinterName, &printer, nullptr));
    // Uses the usual two calls: the first fails but reports the bytes needed, the second fills a
    // buffer of that size. Names are copied into strings because pName points into the buffer,
    // which is gone once the lambda returns; callers must read first, not second.pName.
    auto forms = [&] {
        DWORD needed = 0, returned = 0;
        EXPECT_FALSE(EnumFormsW(printer, 1, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned));
        auto* records = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
        std::vector<std::pair<std::u16string, FORM_INFO_1W>> out;
        for (DWORD i = 0; i < returned; ++i)
            out.emplace_back(records[i].pName, records[i]);
        return out;
    };
    const std::size_t builtIn = forms().size();
    std::u16string name = u"_qil_100000 x 150000";
    // Form sizes are in thousandths of a millimetre, so this is 100 by 150 mm, with an imageable
    // area covering the whole sheet.
    FORM_INFO_1W form{FORM_USER, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<BYTE*>(&form)));
    EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<BYTE*>(&form)));  // the name is taken
    auto now = forms();
    ASSERT_EQ(now.size(), builtIn + 1);
    // The added form is listed last, behind the printer's own forms, so back() and front() pick
    // one of each kind.
    EXPECT_EQ(now.back().first, name);
    EXPECT_EQ(now.back().second.Flags, FORM_USER);
    EXPECT_EQ(now.back().second.Size.cx, 100000);
    EXPECT_EQ(now.back().second.ImageableArea.bottom, 150000);
    EXPECT_EQ(now.front().second.Flags, FORM_PRINTER);

    // A DEVMODE naming the form gives a sheet of its size.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_FORMNAME;
    // The copy leaves out the terminator; the zeroed DEVMODEW supplies it after the 20 characters.
    std::copy(name.begin(), name.end(), dm.dmFormName);
    HDC dc = CreateDCW(nullptr, kPdfPrinterName, nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    // 100 / 25.4 * 600 is 2362.2, cut to whole pixels.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2362);  // 100 mm at 600 dpi
    DeleteDC(dc);

    EXPECT_TRUE(DeleteFormW(printer, name.c_str()));
    EXPECT_EQ(forms().size(), builtIn);
    EXPECT_FALSE(DeleteFormW(printer, name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    ClosePrinter(printer);
}

TEST(PrintersTest, DocumentPropertiesGivesDefaultsAndMergesOnlyTheNamedFields) {
    ScopedPrinters scope;
    scope.printers->printers.push_back(ScriptedPrinters::Queue(u"Office", 6350, true));
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Office", &printer, nullptr));
    // With mode 0 nothing is filled in and the result is the byte size a caller must allocate.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, u"Office", nullptr, nullptr, 0), LONG{sizeof(DEVMODEW)});
    DEVMODEW defaults{};
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, u"Office", &defaults, nullptr, DM_OUT_BUFFER), IDOK_DEVMODE);
    EXPECT_EQ(std::u16string(defaults.dmDeviceName), u"Office");
    EXPECT_EQ(defaults.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(defaults.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_TRUE(defaults.dmFields & DM_DUPLEX);

    DEVMODEW in = defaults;
    in.dmFields = DM_ORIENTATION | DM_COPIES;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 3;
    in.dmPaperSize = DMPAPER_A4;  // not named in dmFields: ignored
    DEVMODEW out{};
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, u"Office", &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK_DEVMODE);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmCopies, 3);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    ClosePrinter(printer);
    // The queue is still in the catalogue under this name, so the failure comes from the closed
    // handle alone.
    EXPECT_LT(DocumentPropertiesW(nullptr, printer, u"Office", &out, nullptr, DM_OUT_BUFFER), 0);
}
