// A plain document for the benchmarks: paragraphs of one 499-character text in Liberation
// Serif 12 pt on Letter pages, with the font manager and layout hooks it needs.
#pragma once

#include <string>

#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ParLines.h"
#include "layout/Pagination.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace bench {

inline const std::string kEnd("\0\x17\x02\0\0\0\x01", 7);  // the paragraph end mark

// About seven lines a paragraph, 46 lines a page: 3830 paragraphs fill 500 pages.
struct PlainDocument {
    explicit PlainDocument(int paragraphs) : dc(CreateCompatibleDC(nullptr)), manager(Setup(dc)) {
        model::FontManager = &manager;
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
        const char* words[] = {"pages ", "follow ", "the ", "text ", "as ", "it ", "flows ", "down "};
        for (int i = 0; text.size() < 499; ++i)
            text += words[i % 8];
        text.resize(499);
        document.defaultCharFormat[model::CharSlot::Font] =
            manager.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false);
        document.defaultCharFormat[model::CharSlot::Size] = 24;
        const std::string stream = text + kEnd;
        document.Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; i < paragraphs; ++i)
            document.AppendParagraph(model::Story::Main)->SetStream(stream.data(), static_cast<int>(stream.size()));
    }
    ~PlainDocument() {
        document.DiscardLayout();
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
    int PageOfParagraph(int paragraph) {
        const layout::TLine* line = document.Paragraph(paragraph)->LineCount() > 0 ? layout::LineAt(*document.Paragraph(paragraph), 0) : nullptr;
        const layout::TPage* page = line && line->Box ? layout::PageOfBox(*line->Box) : nullptr;
        return page ? page->PageNumber : -1;
    }

    HDC dc;
    model::TFontManager manager;
    model::TDoc document{true};
    std::string text;
};

}  // namespace bench
