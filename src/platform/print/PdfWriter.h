// Our own PDF writer for printed pages: objects and a cross-reference table, Flate-compressed
// page content drawn through the page canvas, fonts embedded as CID-keyed TrueType subsets
// (faces of CFF outlines remade as TrueType) with the characters each glyph was drawn for, so
// text copies out of the page; colour glyphs and pictures as images.
//
// The output goes out in large pieces through a callback, at the latest when a page ends, so a
// failing disk is noticed page by page.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/print/PageCanvas.h"

namespace platform::print {

// Where a page's device pixels lie on its sheet.
struct PdfPageGeometry {
    double sheetWidth = 612, sheetHeight = 792;  // points
    double dpiX = 72, dpiY = 72;
    double offsetX = 0, offsetY = 0;   // the printable area's corner, device pixels
    double width = 612, height = 792;  // the printable area, device pixels
};

class PdfWriter {
public:
    // output takes the next bytes of the file; false when they could not be written.
    using Output = std::function<bool(const char* data, std::size_t size)>;

    explicit PdfWriter(Output output);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // The document's title in its information dictionary (empty: none).
    void SetTitle(const std::u16string& title);

    // Opens a page, clipped to its printable area; its canvas lives until EndPage.
    PageCanvas* BeginPage(const PdfPageGeometry& geometry);
    // Closes the open page (its content is compressed and written); false when writing failed.
    bool EndPage();
    // Writes what pages share (fonts, the page tree, the information) and the cross-reference
    // table; false when writing failed at any point.
    bool Finish();
    bool Failed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::print
