// Search speed on the 500-page benchmark document: Find Next of a word that is not there (the
// whole text scanned with loose matching), a wildcard pattern matching every word, Replace All of
// a word with thousands of matches with its undo recorded, and the occurrences of a word in one
// paragraph, and the Find page's results collected in slices.
#include <benchmark/benchmark.h>

#include "FormattedRtf.h"
#include "files/OpenContext.h"
#include "editing/FormattedText.h"
#include "files/RtfReader.h"
#include "model/CompoundFragment.h"
#include "platform/Time.h"
#include "proofing/find/FindMatcher.h"
#include "proofing/find/FindOperations.h"
#include "proofing/find/FindPanel.h"
#include "proofing/find/FindPattern.h"

namespace {

using namespace proofing;

void Compile(const std::u16string& pattern, bool wildcards) {
    InitFindPatterns();
    FindOptions() = wildcards ? kFindWildcards : 0;
    int position = 1;
    CompilePattern(FindRoot(), pattern, position, wildcards, false);
}

void BM_FindAbsentWord(benchmark::State& state) {
    model::TDoc& doc = bench::FormattedDocument();
    Compile(u"xylophone", false);
    for (auto _ : state) {
        SearchResult result;
        SearchFrom(doc, model::DocPosition{}, result, 0, 0, false, model::DocPosition{doc.ParagraphCount(), 0, 0, 0});
        benchmark::DoNotOptimize(result.Found);
    }
}

void BM_FindEveryWordWithWildcards(benchmark::State& state) {
    model::TDoc& doc = bench::FormattedDocument();
    Compile(u"<[a-z]@>", true);
    for (auto _ : state) {
        int matches = 0;
        model::DocPosition at{};
        for (;;) {
            SearchResult result;
            SearchFrom(doc, at, result, 0, 0, false, model::DocPosition{doc.ParagraphCount(), 0, 0, 0});
            if (!result.Found) break;
            ++matches;
            at = result.SelEnd;
        }
        state.counters["matches"] = matches;
    }
}

// Fonts that hold every character, as the installed fonts do for this text; without a font
// manager every inserted character would send the insertion looking through the document.
class AllCharacterFonts : public editing::FontChoiceServices {
public:
    std::u16string FamilyOfDocFont(std::int32_t) override { return u"Serif"; }
    std::int32_t DocFontFor(std::u16string_view, std::int32_t) override { return 0; }
    bool FontHasChar(std::u16string_view, char16_t) override { return true; }
    bool IsInstalled(std::u16string_view) override { return true; }
    std::vector<std::u16string> PreferredFonts() override { return {u"Serif"}; }
    std::vector<std::u16string> InstalledFamilies() override { return {u"Serif"}; }
};

void BM_ReplaceAllWithUndo(benchmark::State& state) {
    AllCharacterFonts fonts;
    editing::SetFontChoiceServices(&fonts);
    for (auto _ : state) {
        state.PauseTiming();
        model::TDoc doc(true);
        const std::string rtf = bench::MakeFormattedRtf(500);
        files::OpenContext open(doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        InitFindPatterns();
        FindOptions() = 0;
        TFindOperations operations;
        operations.FindText = u"holds";
        operations.ReplaceText = u"keeps";
        state.ResumeTiming();
        operations.FindAll(doc, true, true);
    }
    editing::SetFontChoiceServices(nullptr);
}

void BM_WordOccurrencesInAParagraph(benchmark::State& state) {
    model::TDoc& doc = bench::FormattedDocument();
    model::TCompoundFragment found;
    for (auto _ : state) {
        found.SetCount(0);
        FindWordOccurrences(doc, 5, u"text", false, found);
        benchmark::DoNotOptimize(found.Count());
    }
}

// The Find page's results for a word with thousands of matches, collected in 100 ms slices: the
// whole time, the number of slices and the longest slice.
void BM_CollectFindPageResults(benchmark::State& state) {
    model::TDoc& doc = bench::FormattedDocument();
    InitFindPatterns();
    FindOptions() = 0;
    for (auto _ : state) {
        TFindResults results;
        int slices = 0;
        std::uint64_t longest = 0;
        for (bool done = false; !done; ++slices) {
            const std::uint64_t start = GetTickCount64();
            done = CollectResults(doc, results, u"holds");
            longest = std::max(longest, GetTickCount64() - start);
        }
        state.counters["results"] = static_cast<double>(results.Found.size());
        state.counters["slices"] = slices;
        state.counters["longest_ms"] = static_cast<double>(longest);
    }
}

}  // namespace

BENCHMARK(BM_FindAbsentWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEveryWordWithWildcards)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplaceAllWithUndo)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WordOccurrencesInAParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectFindPageResults)->Unit(benchmark::kMillisecond)->Iterations(1);
