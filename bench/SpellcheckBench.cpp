// Spellchecking speed: every word of 500 pages of English prose (the corpus's longest English
// text repeated, about 450 words a page) checked by the English (United States) spellchecker
// over the built lexicons, without and with its known-words cache, and by hunspell's en_US.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/Utf8.h"
#include "ProseWords.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/Spellcheck.h"

namespace {

// Each benchmark hands Check a spellchecker description, which is written to a temporary folder
// beside the lexicons and read back by a new checker. Check then runs the same prose through that
// checker on every iteration and reports the word count and the misspellings of one pass. Loading
// the prose and initialising the checker come before the timed loop.
constexpr int kPages = 500;
constexpr int kWordsPerPage = 450;


// A spellcheck folder of its own with one description; the built lexicons are linked in.
struct Folder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("spell-bench-" + std::to_string(::getpid()));
    explicit Folder(const std::string& description) {
        std::filesystem::create_directories(dir);
        for (const char* name : {"english.zlx", "us.zlx"}) {
            const std::filesystem::path built = std::filesystem::path(QUILLORA_SPELLCHECK_BUILD) / name;
            if (std::filesystem::exists(built)) std::filesystem::copy_file(built, dir / name);
        }
        // The temporary stream is closed at the end of this statement, so the description is
        // complete on disk before a checker opens it.
        std::ofstream(dir / "en.qsk", std::ios::binary) << description;
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::u16string Description() const { return Utf8ToWide((dir / "en.qsk").string()); }
};

void Check(benchmark::State& state, const std::string& description, bool useCache) {
    const std::vector<std::string> prose = ProseWords(static_cast<std::size_t>(kPages) * kWordsPerPage);
    if (prose.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // Declared before the cache and the checker, so it is destroyed after both and the files
    // outlast them.
    Folder folder(description);
    proofing::TLexiconCache cache;
    proofing::TSpellchecker checker(folder.Description(), cache);
    checker.Initialize();
    if (!checker.Initialized) {
        state.SkipWithError("the spellchecker did not initialise");
        return;
    }
    int misspelled = 0;
    // An untimed pass fills the known words first, so the timed passes measure checking with the
    // cache already warm.
    if (useCache)
        for (const std::string& word : prose) checker.SpellcheckWord(word, -1, true, nullptr, 1033);
    for (auto _ : state) {
        // Clearing on each iteration keeps words met in the previous pass from speeding up this
        // one; the clearing itself is timed.
        if (!useCache) checker.ClearWordCaches();
        misspelled = 0;
        for (const std::string& word : prose)
            misspelled += checker.SpellcheckWord(word, -1, useCache, nullptr, 1033) == proofing::kWordMisspelled;
    }
    state.counters["words"] = static_cast<double>(prose.size());
    state.counters["misspelled"] = misspelled;
}

void BM_SpellcheckProse(benchmark::State& state) { Check(state, "[General]\r\nLanguage=1033\r\n", false); }
void BM_SpellcheckProseWithKnownWords(benchmark::State& state) { Check(state, "[General]\r\nLanguage=1033\r\n", true); }
// Names one lexicon, which Folder does not copy in; if the checker does not initialise, Check
// skips the run with an error.
void BM_SpellcheckProseHunspell(benchmark::State& state) {
    Check(state, "[General]\r\nLanguage=1033\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en_US.dic\r\n", false);
}

}  // namespace

BENCHMARK(BM_SpellcheckProse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpellcheckProseWithKnownWords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpellcheckProseHunspell)->Unit(benchmark::kMillisecond)->Iterations(3);
