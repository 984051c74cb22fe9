// Painting one full Letter page of plain text (Liberation Serif 12 pt) at 100 % into the shared
// off-screen bitmap, overlays included, as a scroll or an edit asks for.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace {

const std::string kParagraphEnd("\0\x17\x02\0\0\0\x01", 7);

struct OnePage {
    OnePage() : dc(CreateCompatibleDC(nullptr)), manager(Setup(dc)) {
        model::FontManager = &manager;
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
        layout::InstallViewHooks();
        ServiceBitmap = &bitmap;
        bitmap.AllocateBits();
        std::string text;
        const char* words[] = {"a ", "page ", "of ", "text ", "painted ", "at ", "full ", "size "};
        for (int i = 0; text.size() < 499; ++i)
            text += words[i % 8];
        text.resize(499);
        document.defaultCharFormat[model::CharSlot::Font] =
            manager.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false);
        document.defaultCharFormat[model::CharSlot::Size] = 24;
        const std::string stream = text + kParagraphEnd;
        document.Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; i < 7; ++i)
            document.AppendParagraph(model::Story::Main)->SetStream(stream.data(), static_cast<int>(stream.size()));
        document.arrangement.paintViewSize = SIZE{850, 1100};
        document.CompletePagination();
    }
    ~OnePage() {
        document.DiscardLayout();
        layout::TrimBoxPools();
        ServiceBitmap = nullptr;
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
    model::TFontManager manager;
    TServiceBitmap bitmap;
    model::TDoc document{true};
};

void BM_PaintFullPage(benchmark::State& state) {
    OnePage page;
    page.document.SetSelection(0, 0, 0, 200, 2);
    for (auto _ : state)
        page.document.PaintView(nullptr, nullptr);
    state.counters["pages"] = page.document.pages.Count();
}
BENCHMARK(BM_PaintFullPage)->Unit(benchmark::kMillisecond);

}  // namespace
