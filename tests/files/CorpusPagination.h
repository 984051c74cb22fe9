// Paginating documents loaded in a test: a font manager over a memory context and the layout
// hooks, shared by the page-count tests of every reader.
#pragma once

#include "layout/ParLines.h"
#include "layout/Pagination.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace corpus_pagination {

// A font manager over a memory context and the layout hooks, for paginating loaded files.
struct Paginating {
    Paginating() : dc(CreateCompatibleDC(nullptr)), fonts(Setup(dc)) {
        model::FontManager = &fonts;
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
    }
    ~Paginating() {
        layout::TrimBoxPools();
        model::FontManager = nullptr;
        DeleteDC(dc);
    }
    static model::FontManagerSetup Setup(HDC dc) {
        model::FontManagerSetup setup;
        setup.screenDc = dc;
        setup.measureDc = dc;
        return setup;
    }
    HDC dc;
    model::TFontManager fonts;
};

}  // namespace corpus_pagination
