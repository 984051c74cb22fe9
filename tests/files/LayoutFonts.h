// The program's font manager over the headless fonts, with the layout's paragraph and pagination
// hooks installed, for the tests that paginate real documents.
#pragma once

#include <memory>

#include "layout/ParLines.h"
#include "layout/Pagination.h"
#include "model/Fonts.h"
#include "model/HeadersFooters.h"
#include "model/Paragraph.h"
#include "platform/Gdi.h"

namespace testing_support {

class LayoutFonts {
public:
    LayoutFonts() : dc_(CreateCompatibleDC(nullptr)) {
        model::FontManagerSetup setup;
        setup.screenDc = dc_;
        setup.measureDc = dc_;
        fonts_ = std::make_unique<model::TFontManager>(setup);
        model::FontManager = fonts_.get();
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
    }
    ~LayoutFonts() {
        layout::TrimBoxPools();
        // The line hooks measure through the font manager, and the header hooks lay out through
        // it: they go with it.
        model::SetParagraphLineHooks(nullptr, nullptr);
        model::SetPageHeaderFooterLookup(nullptr);
        model::SetEditedHeaderFooterLayout(nullptr);
        model::FontManager = nullptr;
        fonts_.reset();
        DeleteDC(dc_);
    }
    LayoutFonts(const LayoutFonts&) = delete;
    LayoutFonts& operator=(const LayoutFonts&) = delete;

private:
    HDC dc_;
    std::unique_ptr<model::TFontManager> fonts_;
};

}  // namespace testing_support
