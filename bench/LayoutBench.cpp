// Building the lines of 10,000 paragraphs of 500 characters each (Liberation Serif 12 pt at a
// 6.5-inch text width), as a first pagination of a long document does.
#include <benchmark/benchmark.h>

#include <string>

#include "layout/ParLines.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace {

void BM_BuildParagraphLines(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    HDC dc = CreateCompatibleDC(nullptr);
    model::FontManagerSetup setup;
    setup.screenDc = dc;
    setup.measureDc = dc;
    model::TFontManager manager(setup);
    model::FontManager = &manager;
    layout::InstallParagraphLineHooks();

    std::string stream;
    const char* words[] = {"layout ", "measures ", "every ", "character ", "of ", "the ", "paragraph ", "once "};
    for (int i = 0; stream.size() < 499; ++i)
        stream += words[i % 8];
    // Nine rounds of the eight words give 486 characters, and two more words bring 502, so the cut
    // leaves exactly 499.
    stream.resize(499);
    // The length is given because the mark starts with a zero byte, which would otherwise end the
    // string at once. The stream is then 506 bytes long.
    stream += std::string("\0\x17\x02\0\0\0\x01", 7);  // the paragraph end mark

    model::TDoc document(true);
    document.defaultCharFormat[model::CharSlot::Font] =
        manager.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false);
    // Sizes are in half points, so 24 is 12 pt.
    document.defaultCharFormat[model::CharSlot::Size] = 24;
    // A new document already has its first paragraph, so only the others are appended.
    document.Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
    for (int i = 1; i < paragraphs; ++i)
        document.AppendParagraph(model::Story::Main)->SetStream(stream.data(), static_cast<int>(stream.size()));
    for (auto _ : state) {
        int lines = 0;
        for (int i = 0; i < paragraphs; ++i) {
            model::TPar* paragraph = document.Paragraph(i);
            // The width is in twips: 6.5 inches x 1440 = 9360.
            paragraph->Reformat(true, 9360);
            lines += paragraph->LineCount();
        }
        // The line total is handed on so that the compiler cannot drop the counting as unused.
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * paragraphs);
    // This pass runs while the font manager is still set. The document itself is destroyed only on
    // return, ahead of the manager, which was declared before it.
    for (int i = 0; i < paragraphs; ++i)
        document.Paragraph(i)->Reformat(false, 0);
    model::FontManager = nullptr;
    DeleteDC(dc);
}
BENCHMARK(BM_BuildParagraphLines)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
