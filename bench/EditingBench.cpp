// Typing through the editing entry: 10,000 single-character operations, each committed to the
// undo history with its post-actions applied (recorded by a stand-in for layout and caret), in a
// document of about 100 pages (4,000 paragraphs of 60 characters).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/TextInsertion.h"
#include "editing/UndoHistory.h"
#include "model/Document.h"

namespace {

struct RecordingHost : editing::EditingHost {
    std::vector<model::DocPosition> cursors;
    void ApplyPostActions(model::TDoc&, model::TPostActions& record) override { cursors.push_back(record.cursor); }
};

void BM_TypeCharacters(benchmark::State& state) {
    constexpr int kParagraphs = 4000;
    constexpr int kKeystrokes = 10000;
    std::string stream(60, 'x');
    stream += '\0';
    stream += static_cast<char>(model::TagType::Special);
    for (int i = 0; i < 4; ++i)
        stream += static_cast<char>((model::CharCode::ParagraphEnd >> (8 * i)) & 0xFF);
    stream += '\1';
    RecordingHost host;
    editing::SetEditingHost(&host);
    editing::InstallTyping();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<model::TDoc>(false);
        document->Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; i < kParagraphs; ++i)
            document->AppendParagraph(model::Story::Main)->SetStream(stream.data(), static_cast<int>(stream.size()));
        host.cursors.clear();
        editing::TypeTextArguments key;
        state.ResumeTiming();
        // A line of 80 characters in the middle of each paragraph, then on to the next.
        for (int i = 0; i < kKeystrokes; ++i) {
            if (i % 80 == 0)
                document->cursor = {1000 + i / 80, 30};
            key.text.assign(1, static_cast<char>('a' + i % 26));
            document->PerformOperation(editing::EditAction::TypeText, &key);
        }
        benchmark::DoNotOptimize(host.cursors.size());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    editing::SetEditingHost(nullptr);
    state.SetItemsProcessed(state.iterations() * kKeystrokes);
}
BENCHMARK(BM_TypeCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
