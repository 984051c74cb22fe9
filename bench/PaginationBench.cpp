// Paginating a 500-page plain document (Liberation Serif 12 pt, Letter) from scratch, and
// repaginating after one character was typed on page 250 up to the page after it, as the
// editing post-actions ask.
#include <benchmark/benchmark.h>

#include <climits>
#include <string>

#include "layout/BoxLayout.h"
#include "layout/ParLines.h"
#include "layout/Pagination.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace {

const std::string kEnd("\0\x17\x02\0\0\0\x01", 7);  // the paragraph end mark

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

void BM_PaginateFromScratch(benchmark::State& state) {
    PlainDocument plain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plain.document.DiscardLayout();
        plain.document.CompletePagination();
        benchmark::DoNotOptimize(plain.document.pages.Count());
    }
    state.counters["pages"] = plain.document.pages.Count();
}
BENCHMARK(BM_PaginateFromScratch)->Arg(3830)->Unit(benchmark::kMillisecond);

void BM_RepaginateAfterTypingOnPage250(benchmark::State& state) {
    PlainDocument plain(3830);
    plain.document.CompletePagination();
    int paragraph = 0;
    while (paragraph < 3829 && plain.PageOfParagraph(paragraph) < 250)
        ++paragraph;
    int rebuilt = 0;
    for (auto _ : state) {
        model::TPar& par = *plain.document.Paragraph(paragraph);
        const std::string stream = plain.text + "x" + kEnd;
        par.SetStream(stream.data(), static_cast<int>(stream.size()));
        par.Reformat(false, 0);
        const int first = plain.PageOfParagraph(paragraph - 1);
        plain.document.Paginate(first, first + 2);
        rebuilt = plain.document.pages.Count() - first;
    }
    state.counters["pages rebuilt"] = rebuilt;
}
BENCHMARK(BM_RepaginateAfterTypingOnPage250)->Unit(benchmark::kMillisecond);

}  // namespace
