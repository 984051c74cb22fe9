// Building a large document in memory, as a reader does: 100,000 paragraphs holding 1 MB of
// text with an attribute tag every 10 characters, each paragraph normalised once.
#include <benchmark/benchmark.h>

#include <string>

#include "model/Document.h"

namespace {

void BM_BuildDocument(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    // A bold tag, nine text bytes and the end mark: ten characters and one tag.
    std::string stream;
    auto tag = [&](int type, std::uint32_t value) {
        stream += '\0';
        stream += static_cast<char>(type);
        for (int i = 0; i < 4; ++i)
            stream += static_cast<char>((value >> (8 * i)) & 0xFF);
        stream += '\1';
    };
    tag(model::CharSlot::Bold, 1);
    stream += "abcdefghi";
    tag(model::TagType::Special, model::CharCode::ParagraphEnd);
    for (auto _ : state) {
        model::TDoc document(true);
        model::TPar* first = document.Paragraph(0);
        first->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; i < paragraphs; ++i) {
            model::TPar* paragraph = document.AppendParagraph(model::Story::Main);
            paragraph->SetStream(stream.data(), static_cast<int>(stream.size()));
            model::NormalizeParagraphStream(*paragraph);
        }
        benchmark::DoNotOptimize(document.ParagraphCount());
    }
    state.SetItemsProcessed(state.iterations() * paragraphs);
}
BENCHMARK(BM_BuildDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
