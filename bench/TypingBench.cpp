// Typing into a document window: 1,000 characters pressed as keys through the input queue into
// page 250 of a 500-page document, each handled the way the program's message loop handles it
// (the key and character messages, the edit with its post-actions re-laying out the paragraph
// and moving the caret, then the repaint of the window) before the next key goes down. The aim
// is under 5 ms a character; the counters give clock and processor time per character.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "PlainDocument.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/WindowProviders.h"
#include "editing/Typing.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/ViewArrange.h"
#include "model/Styles.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "platform/core/Input.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessScreen.h"

namespace {

constexpr int kParagraphs = 3830;  // about 500 pages of the plain document
constexpr int kCharacters = 1000;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A headless screen with an MDI frame, the document window's providers and the editing
// routines of typing; the plain document's text in a windowed document: kParagraphs paragraphs
// of it, or, with hugeBytes, one paragraph of its words that long.
struct TypingWindow {
    explicit TypingWindow(int hugeBytes = 0) {
        platform::backend::Install(std::make_unique<platform::backend::HeadlessScreen>());
        platform::user::ResetInputState();
        platform::user::ResetFocusState();
        app = std::make_unique<TApp>();
        frame = new TForm(nullptr);
        frame->SetFormStyle(fsMDIForm);
        frame->SetBounds(0, 0, 1280, 900);
        app->MainWindowForm = frame;
        frame->Show();
        app->DrainMessages();
        ServiceBitmap = &bitmap;
        bitmap.AllocateBits();
        layout::InstallViewHooks();
        text = std::make_unique<bench::PlainDocument>(1);  // fonts, layout hooks and the text
        styles = std::make_unique<model::TStyleManager>(
            text->manager.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false));
        model::StyleManager = styles.get();
        docwindow::InstallDocumentWindowProviders();
        editing::InstallTyping();

        document = std::make_unique<model::TDoc>(false);
        document->defaultCharFormat = text->document.defaultCharFormat;
        std::string body = text->text;
        while (static_cast<int>(body.size()) < hugeBytes)
            body += ' ' + text->text;
        const std::string stream = body + bench::kEnd;
        document->Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; hugeBytes == 0 && i < kParagraphs; ++i)
            document->AppendParagraph(model::Story::Main)->SetStream(stream.data(), static_cast<int>(stream.size()));
        form = docwindow::DocFormOf(*document);
        if (!form)
            return;
        form->SetBounds(0, 0, 1200, 800);
        docwindow::SetActiveDocument(document.get());
        document->ResetPageLayout();
        document->CompletePagination();
        docwindow::RefreshDocFormLayout(form);
        document->ArrangePages();
        SetFocus(form->Handle());
        // The X11 back end compiles the keyboard layouts when the program starts; the headless
        // one would compile its default layout on the first key, and key 0 would time that.
        GetKeyboardLayout(0);
        app->DrainMessages();
    }
    ~TypingWindow() {
        document.reset();
        app->DrainMessages();
        docwindow::RemoveDocumentWindowProviders();
        docwindow::SetActiveDocument(nullptr);
        ServiceBitmap = nullptr;
        model::StyleManager = nullptr;
        styles.reset();
        app->MainWindowForm = nullptr;
        delete frame;
        text.reset();
        app.reset();
    }
    // The first paragraph whose first line is laid out on the page (1-based), or -1.
    int ParagraphOnPage(int page) {
        for (int p = 0; p < document->ParagraphCount(); ++p) {
            const layout::TLine* line =
                document->Paragraph(p)->LineCount() > 0 ? layout::LineAt(*document->Paragraph(p), 0) : nullptr;
            const layout::TPage* on = line && line->Box ? layout::PageOfBox(*line->Box) : nullptr;
            if (on && on->PageNumber >= page)
                return p;
        }
        return -1;
    }
    // One key down and up, each handled until the queue is empty, paint included.
    void Press(BYTE key) {
        platform::user::InjectKey(key, false);
        app->DrainMessages();
        platform::user::InjectKey(key, true);
        app->DrainMessages();
    }

    std::unique_ptr<TApp> app;
    TForm* frame = nullptr;
    TServiceBitmap bitmap;
    std::unique_ptr<bench::PlainDocument> text;
    std::unique_ptr<model::TStyleManager> styles;
    std::unique_ptr<model::TDoc> document;
    docwindow::TDocForm* form = nullptr;
};

void BM_TypeThousandCharactersOnPage250(benchmark::State& state) {
    TypingWindow window;
    if (!window.form) {
        state.SkipWithError("no document window");
        return;
    }
    const int paragraph = window.ParagraphOnPage(250);
    if (paragraph < 0) {
        state.SkipWithError("the document has no page 250");
        return;
    }
    model::TDoc& document = *window.document;
    double worst = 0, worstCpu = 0, clock = 0, cpu = 0;
    int worstKey = -1, worstCpuKey = -1, over5 = 0;
    std::vector<double> keyCpu;  // processor time of every key, for the slow tail
    std::int64_t typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.SetCursor(paragraph, 40, 0, 0);
        window.app->DrainMessages();
        const int before = document.ParLength(paragraph);
        state.ResumeTiming();
        const double startCpu = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCharacters; ++i) {
            const auto keyStart = std::chrono::steady_clock::now();
            const double keyStartCpu = ThreadCpuMs();
            // Letters and a space now and then, as words are typed.
            window.Press(i % 7 == 6 ? VK_SPACE : static_cast<BYTE>('A' + i % 26));
            const double keyClock =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - keyStart).count();
            const double keyProcessor = ThreadCpuMs() - keyStartCpu;
            keyCpu.push_back(keyProcessor);
            if (keyClock > worst)
                worst = keyClock, worstKey = i;
            if (keyProcessor > worstCpu)
                worstCpu = keyProcessor, worstCpuKey = i;
            over5 += keyProcessor > 5.0 ? 1 : 0;
        }
        clock += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuMs() - startCpu;
        typed += kCharacters;
        state.PauseTiming();
        if (document.ParLength(paragraph) != before + kCharacters)
            state.SkipWithError("the typed characters did not all reach the paragraph");
        state.ResumeTiming();
    }
    state.counters["ms_per_char"] = clock / static_cast<double>(typed);
    state.counters["cpu_ms_per_char"] = cpu / static_cast<double>(typed);
    state.counters["worst_char_ms"] = worst;
    state.counters["worst_key"] = worstKey;  // which of the 1,000 keys it was
    // The processor time of the slowest keys: unlike the clock, it does not count the time a
    // loaded machine kept the thread waiting.
    state.counters["worst_char_cpu_ms"] = worstCpu;
    state.counters["worst_cpu_key"] = worstCpuKey;
    state.counters["keys_over_5ms_cpu"] = over5;  // over all iterations: the goal is every key under 5 ms
    if (!keyCpu.empty()) {
        // The first key after the document was laid out: it builds the document's field index.
        state.counters["first_char_cpu_ms"] = keyCpu.front();
        std::sort(keyCpu.begin(), keyCpu.end());
        state.counters["p99_char_cpu_ms"] = keyCpu[keyCpu.size() * 99 / 100];
    }
    state.counters["paragraph"] = paragraph;  // the first on page 250
}
BENCHMARK(BM_TypeThousandCharactersOnPage250)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten keys typed in the middle of one 2 MB paragraph without a break (about 460 pages): each
// key lays the paragraph out again, so the cost of a line must not grow with the paragraph.
void BM_TypeTenKeysInHugeParagraph(benchmark::State& state) {
    constexpr int kBytes = 2 << 20, kKeys = 10;
    TypingWindow window(kBytes);
    if (!window.form) {
        state.SkipWithError("no document window");
        return;
    }
    model::TDoc& document = *window.document;
    double cpu = 0, worstCpu = 0;
    std::int64_t typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.SetCursor(0, document.ParLength(0) / 2, 0, 0);
        window.app->DrainMessages();
        const int before = document.ParLength(0);
        state.ResumeTiming();
        for (int i = 0; i < kKeys; ++i) {
            const double keyStartCpu = ThreadCpuMs();
            window.Press(i % 7 == 6 ? VK_SPACE : static_cast<BYTE>('A' + i % 26));
            const double keyCpu = ThreadCpuMs() - keyStartCpu;
            cpu += keyCpu;
            worstCpu = std::max(worstCpu, keyCpu);
        }
        typed += kKeys;
        state.PauseTiming();
        if (document.ParLength(0) != before + kKeys)
            state.SkipWithError("the typed characters did not all reach the paragraph");
        state.ResumeTiming();
    }
    state.counters["cpu_ms_per_char"] = cpu / static_cast<double>(typed);
    state.counters["worst_char_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_TypeTenKeysInHugeParagraph)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
