// Spelling as you type over 500 pages of English prose (the corpus's longest English text,
// about 450 words a page) with the built US English lexicons: the first whole background pass,
// the pass after a restart over unchanged paragraphs, the longest single step of a pass, and
// the proofing work of one keystroke (the word left checked, the pass restarted).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/Utf8.h"
#include "ProseWords.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

constexpr int kPages = 500;
constexpr int kWordsPerPage = 450;
constexpr int kWordsPerParagraph = 90;
const std::string kEnd("\0\x17\x02\0\0\0\x01", 7);  // the paragraph end mark


// The program-wide manager over a folder of its own with the built US lexicons, and the
// document of the prose, counted as shown in a window.
struct World {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("as-you-type-bench-" + std::to_string(::getpid()));
    model::TDoc document{true};
    bool ok = false;

    World() {
        std::filesystem::create_directories(dir);
        for (const char* name : {"english.zlx", "us.zlx"}) {
            const std::filesystem::path built = std::filesystem::path(QUILLORA_SPELLCHECK_BUILD) / name;
            if (!std::filesystem::exists(built)) return;
            std::filesystem::copy_file(built, dir / name, std::filesystem::copy_options::overwrite_existing);
        }
        std::ofstream(dir / "en.qsk", std::ios::binary)
            << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=2\r\nLexicon1=english.zlx\r\nLexicon2=us.zlx\r\n";
        auto manager = std::make_unique<proofing::TSpellcheckManager>();
        manager->LoadSpellcheckers(Utf8ToWide(dir.string()));
        manager->ReportInitError = [](const std::u16string&) {};
        manager->SCFlags = 0x01F0;
        proofing::ReplaceSpellcheckManager(std::move(manager));
        proofing::InstallApostropheLanguageTest();
        proofing::InstallSpellAsYouType();
        proofing::SpellAsYouTypeServices services;
        services.shownInWindow = [](model::TDoc&) { return true; };
        proofing::SetSpellAsYouTypeServices(services);
        const std::vector<std::string> prose = ProseWords(static_cast<std::size_t>(kPages) * kWordsPerPage);
        if (prose.empty()) return;
        document.defaultCharFormat[model::CharSlot::Language] = 1033;
        for (std::size_t at = 0, paragraph = 0; at < prose.size(); at += kWordsPerParagraph, ++paragraph) {
            std::string text;
            for (std::size_t i = at; i < std::min(prose.size(), at + kWordsPerParagraph); ++i) text += prose[i] + " ";
            text.back() = '.';
            const std::string stream = text + kEnd;
            model::TPar* par = paragraph == 0 ? document.Paragraph(0) : document.AppendParagraph(model::Story::Main);
            par->SetStream(stream.data(), static_cast<int>(stream.size()));
        }
        ok = proofing::SpellcheckManager().GetSpellchecker(1033, true) != nullptr;
    }
    ~World() {
        proofing::SetSpellAsYouTypeServices({});
        proofing::ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Runs a whole pass; returns its milliseconds and the longest step's. On a shared machine
    // the clock also counts time the thread waited for a core: the thread's own processor time
    // of the pass and of its longest step are kept beside them.
    double Pass(double& longestStep, double* passCpu = nullptr, double* longestStepCpu = nullptr) {
        proofing::RestartBackgroundSpellcheck(document);
        longestStep = 0;
        double longestCpu = 0;
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ThreadCpuMs();
        while (document.backgroundSpellState == proofing::kSpellRunning) {
            const auto before = std::chrono::steady_clock::now();
            const double beforeCpu = ThreadCpuMs();
            proofing::BackgroundSpellcheckTick(document);
            longestCpu = std::max(longestCpu, ThreadCpuMs() - beforeCpu);
            longestStep = std::max(longestStep,
                                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        if (passCpu) *passCpu = ThreadCpuMs() - startCpu;
        if (longestStepCpu) *longestStepCpu = longestCpu;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
    }
};

void BM_FirstPass(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("no corpus or lexicons");
        return;
    }
    for (auto _ : state) {
        double longest = 0, passCpu = 0, longestCpu = 0;
        const double ms = world.Pass(longest, &passCpu, &longestCpu);
        state.counters["pass_ms"] = ms;
        state.counters["longest_step_ms"] = longest;
        state.counters["pass_cpu_ms"] = passCpu;
        state.counters["longest_step_cpu_ms"] = longestCpu;
    }
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PassAfterRestart(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("no corpus or lexicons");
        return;
    }
    double longest = 0;
    world.Pass(longest);
    double worst = 0, worstCpu = 0;
    for (auto _ : state) {
        double longestCpu = 0;
        world.Pass(longest, nullptr, &longestCpu);
        worst = std::max(worst, longest);
        worstCpu = std::max(worstCpu, longestCpu);
    }
    state.counters["longest_step_ms"] = worst;
    state.counters["longest_step_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_PassAfterRestart)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("no corpus or lexicons");
        return;
    }
    double longest = 0;
    world.Pass(longest);
    model::TDoc& doc = world.document;
    const int paragraph = doc.ParagraphCount() / 2;
    const std::string_view text(reinterpret_cast<const char*>(doc.Paragraph(paragraph)->PlainText().Data()),
                                static_cast<std::size_t>(doc.ParLength(paragraph)));
    const int wordEnd = static_cast<int>(text.find(' ', 40));
    for (auto _ : state) {
        // The caret at the end of the word being typed, then past the space after it.
        doc.cursor = model::DocPosition{paragraph, wordEnd, 0, 0};
        proofing::NotePendingWord(doc, false);
        doc.cursor.offset = wordEnd + 1;
        proofing::CharacterTyped(doc);
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
