#include "proofing/analysis/LanguageAnalysis.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "editing/DocSettingsOperations.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "framework/Format.h"
#include "framework/forms/MessageDialogs.h"
#include "model/Document.h"
#include "model/LanguageMark.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "model/CompoundFragment.h"
#include "model/CursorFormat.h"
#include "model/FormatRecords.h"
#include "platform/Nls.h"
#include "platform/Time.h"
#include "platform/User.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"

namespace proofing {

namespace {

LanguageQuestion question;

// A requested analysis of a document: the paragraph it counts in (kAnalysisNotStarted before
// the spellcheckers are loaded, below 0 once every paragraph is counted), the spellcheckers
// loaded so far, the tick of its last step, and per spellchecker, per paragraph of the main
// text, the misspellings found and the offset reached, with whether the spellchecker loaded.
struct AnalysisCounts {
    std::int32_t cursor = kAnalysisNotStarted;
    std::int32_t loaded = 0;
    std::uint64_t lastStep = 0;
    std::vector<std::vector<int>> misspellings;
    std::vector<std::vector<int>> reached;
    std::vector<bool> usable;
    // Per spellchecker, the words it has judged so far in this analysis (true: misspelt): a
    // text says most of its words many times over.
    std::vector<std::unordered_map<std::u16string, bool>> verdicts;
};

// By document serial number; a document without an entry has no analysis requested.
std::map<std::uint32_t, AnalysisCounts>& Analyses() {
    static std::map<std::uint32_t, AnalysisCounts> analyses;
    return analyses;
}

int ParagraphMisspellings(model::TPar& paragraph) {
    return static_cast<int>(model::ProofingOf(paragraph).markCountAndKinds & model::kMarkCountMask);
}

int MainTextEnd(model::TDoc& document) { return document.GetStoryEnd(model::Story::Main); }

bool LanguageAnalysisIsLetter(char16_t c) { return IsCharAlphaW(c) != FALSE || c == u'\''; }

// Checks the words that start in [from, from + 32) of the paragraph's text with the
// spellchecker alone, leaving out text marked as not proofed (read through the paragraph's
// walk); returns the offset after the last word checked (at least from + 32, at most the end).
int CheckPiece(TSpellchecker& spellchecker, model::CharAttrWalk& languages, int paragraph, const std::u16string& text,
               int from, int& misspellings, std::unordered_map<std::u16string, bool>& verdicts) {
    const int size = static_cast<int>(text.size());
    const int limit = std::min(size, from + kAnalysisStepChars);
    auto at = [&text](int i) { return text[static_cast<std::size_t>(i)]; };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    int i = from;
    while (i < limit) {
        if (!LanguageAnalysisIsLetter(at(i))) {
            ++i;
            continue;
        }
        int end = i;
        bool digits = false;
        while (end < size && (LanguageAnalysisIsLetter(at(end)) || digit(at(end)))) {
            digits = digits || digit(at(end));
            ++end;
        }
        if (!digits && end - i > 1 && languages.LanguageAt(paragraph, i) != kNoProofingLanguage) {
            constexpr std::size_t kMaxVerdicts = 1u << 16;
            std::u16string wide = text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
            auto found = verdicts.find(wide);
            if (found == verdicts.end()) {
                if (verdicts.size() >= kMaxVerdicts)
                    verdicts.clear();
                const std::string word = spellchecker.ToAnsi(wide);
                const bool misspelt = spellchecker.SpellcheckWord(word, -1, true, nullptr, spellchecker.Language) == 2;
                found = verdicts.emplace(std::move(wide), misspelt).first;
            }
            if (found->second)
                ++misspellings;
        }
        i = end;
    }
    return std::max(i, limit);
}

// A key or a click that has come in but is not handled yet: the user is not pausing after all,
// and a question shown now would take that input meant for the document.
bool UserInputWaiting() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
           PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_MOUSELAST, PM_NOREMOVE);
}

bool AskQuestion(model::TDoc& document, DWORD language) {
    if (question)
        return question(document, language);
    const std::string text = FormatWideText(OptionalMessage(kLanguageQuestionMessage).text,
                                            GetLangManager().GetLanguageName(language));
    return ShowOptionalMessage(text, 3, kLanguageQuestionMessage) == 6;
}

// The verdict once every paragraph is counted.
void Conclude(model::TDoc& document) {
    const auto found = Analyses().find(document.serialNumber);
    if (found == Analyses().end())
        return;
    // The question waits for a box that is open (the timer runs inside its loop) to be answered.
    if (OpenMessageDlgCount() > 0)
        return;
    const AnalysisCounts counts = found->second;
    DropLanguageAnalysis(document);
    const int last = std::min(MainTextEnd(document), document.ParagraphCount() - 1);
    int own = 0, characters = 0;
    for (int p = 0; p <= last; ++p) {
        model::TPar& paragraph = *document.Paragraph(p);
        own += ParagraphMisspellings(paragraph);
        characters += paragraph.Length();
    }
    TSpellcheckManager& manager = SpellcheckManager();
    std::vector<int> totals;
    std::vector<DWORD> languages;
    for (std::size_t i = 0; i < counts.usable.size() && i < manager.Spellcheckers.size(); ++i) {
        int total = -1;
        if (counts.usable[i]) {
            total = 0;
            for (int n : counts.misspellings[i])
                total += n;
        }
        totals.push_back(total);
        languages.push_back(manager.Spellcheckers[i]->Language);
    }
    const int winner = ChooseDocumentLanguage(own, totals, languages, GetUserDefaultLangID(), characters);
    if (winner < 0)
        return;
    model::SetLanguageChanged(document, true);
    const DWORD language = languages[static_cast<std::size_t>(winner)];
    if (AskQuestion(document, language))
        ApplyDocumentLanguage(document, static_cast<LANGID>(language));
}

}  // namespace

void SetLanguageQuestion(LanguageQuestion asked) { question = std::move(asked); }

void DropLanguageAnalysis(const model::TDoc& document) { Analyses().erase(document.serialNumber); }

bool LanguageAnalysisRequested(const model::TDoc& document) {
    return Analyses().count(document.serialNumber) != 0;
}

bool RequestLanguageAnalysis(model::TDoc& document, int installedSpellcheckers) {
    if (model::LanguageChanged(document) || document.IsEditingHeaderFooter() ||
        document.ParagraphCount() >= kAnalysisMaxParagraphs)
        return false;
    const bool unknownWords = document.backgroundSpellState == kSpellLanguageProblems && installedSpellcheckers >= 1;
    const bool misspellings = document.backgroundSpellState == kSpellMisspellings && installedSpellcheckers >= 2;
    if (!unknownWords && !misspellings)
        return false;
    if (MessageDlgServices().RememberedAnswer(kLanguageQuestionMessage) & 0x80)
        return false;
    int sum = 0;
    for (int p = std::min(MainTextEnd(document), document.ParagraphCount() - 1); p >= 0 && sum < kAnalysisMisspellings; --p)
        sum += ParagraphMisspellings(*document.Paragraph(p));
    if (sum < kAnalysisMisspellings)
        return false;
    Analyses()[document.serialNumber] = AnalysisCounts{};
    return true;
}

int ChooseDocumentLanguage(int documentTotal, const std::vector<int>& totals, const std::vector<DWORD>& languages,
                           DWORD userLanguage, int characters) {
    int winner = -1;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (totals[i] < 0)
            continue;
        if (winner < 0 || totals[i] < totals[static_cast<std::size_t>(winner)] ||
            (totals[i] == totals[static_cast<std::size_t>(winner)] && i < languages.size() && languages[i] == userLanguage))
            winner = static_cast<int>(i);
    }
    if (winner < 0)
        return -1;
    const long long best = totals[static_cast<std::size_t>(winner)];
    if (best < documentTotal - 10 && best * 10 < 9LL * documentTotal && best * 70 < characters)
        return winner;
    return -1;
}

void LanguageAnalysisTick(model::TDoc& document, std::uint64_t now, std::uint64_t userQuietMs) {
    const auto found = Analyses().find(document.serialNumber);
    if (found == Analyses().end())
        return;
    AnalysisCounts& counts = found->second;
    TSpellcheckManager& manager = SpellcheckManager();
    const int installed = static_cast<int>(manager.Spellcheckers.size());
    if (installed == 0) {
        DropLanguageAnalysis(document);
        return;
    }
    const std::uint64_t sinceStep = counts.lastStep == 0 ? userQuietMs : now - counts.lastStep;
    const std::uint64_t quiet = std::min(userQuietMs, sinceStep);
    const int last = std::min(MainTextEnd(document), document.ParagraphCount() - 1);

    if (counts.cursor == kAnalysisNotStarted) {
        if (quiet < kAnalysisQuietMs)
            return;
        if (counts.loaded < installed) {
            // One spellchecker a tick: its description first, then its engine.
            TSpellchecker& spellchecker = *manager.Spellcheckers[static_cast<std::size_t>(counts.loaded)];
            bool done = true;
            if (!spellchecker.DescriptionLoaded)
                done = !spellchecker.LoadDescription();
            else if (!spellchecker.Initialized)
                spellchecker.Initialize();
            if (done || spellchecker.Initialized) {
                counts.usable.push_back(spellchecker.DescriptionLoaded && spellchecker.Initialized);
                ++counts.loaded;
            }
            counts.lastStep = now;
            return;
        }
        const std::size_t paragraphs = static_cast<std::size_t>(std::max(0, last + 1));
        counts.misspellings.assign(static_cast<std::size_t>(installed), std::vector<int>(paragraphs, 0));
        counts.reached.assign(static_cast<std::size_t>(installed), std::vector<int>(paragraphs, 0));
        counts.usable.resize(static_cast<std::size_t>(installed), false);
        counts.verdicts.assign(static_cast<std::size_t>(installed), {});
        counts.cursor = last;
        counts.lastStep = now;
        return;
    }

    if (counts.cursor >= 0) {
        if (counts.usable.size() != static_cast<std::size_t>(installed) ||
            counts.cursor >= static_cast<int>(counts.reached.front().size())) {
            // The spellcheckers or the text changed under the analysis: the next pass asks again.
            DropLanguageAnalysis(document);
            return;
        }
        const std::uint64_t deadline = GetTickCount64() + kAnalysisTickMs;
        // Each spellchecker reads the languages of its paragraph in a walk of its own, so that
        // a long paragraph is walked once a tick, not from its start for every word.
        std::vector<model::CharAttrWalk> walks(static_cast<std::size_t>(installed), model::CharAttrWalk(document));
        do {
            const int p = counts.cursor;
            const std::u16string& text = document.Paragraph(p)->WideText();
            const int size = static_cast<int>(text.size());
            bool firstDone = true;
            for (int i = installed - 1; i >= 0; --i) {
                const auto checker = static_cast<std::size_t>(i);
                int& reached = counts.reached[checker][static_cast<std::size_t>(p)];
                if (!counts.usable[checker])
                    reached = size;
                if (reached < size)
                    reached = CheckPiece(*manager.Spellcheckers[checker], walks[checker], p, text, reached,
                                         counts.misspellings[checker][static_cast<std::size_t>(p)],
                                         counts.verdicts[checker]);
                if (i == 0)
                    firstDone = reached >= size;
            }
            if (firstDone)
                --counts.cursor;
        } while (counts.cursor >= 0 && GetTickCount64() < deadline);
        counts.lastStep = now;
        return;
    }

    if (quiet >= kAnalysisQuietMs && !UserInputWaiting())
        Conclude(document);
}

bool ApplyDocumentLanguage(model::TDoc& document, LANGID language) {
    // Ranges of text not marked 1024, in every story.
    std::vector<model::DocRange> ranges;
    model::CharAttrWalk languages(document);
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const int length = document.Paragraph(p)->Length();
        int start = -1;
        for (int offset = 0; offset <= length; ++offset) {
            const bool proofed = offset < length && languages.LanguageAt(p, offset) != kNoProofingLanguage;
            if (proofed && start < 0)
                start = offset;
            else if (!proofed && start >= 0) {
                ranges.push_back({{p, start}, {p, offset}});
                start = -1;
            }
        }
    }
    const int before = editing::OperationCount(document);
    if (!ranges.empty()) {
        model::TCompoundFragment* fragment = model::AcquireFragment();
        fragment->SetCount(0);
        for (const model::DocRange& range : ranges)
            model::InsertFragmentRange(*fragment, fragment->Count(), range);
        model::CharFormat format = model::AllMixedCharFormat();
        format[model::CharSlot::Language] = language;
        editing::FormatCharactersArguments change;
        change.fragment = fragment;
        change.attributes = format;
        document.operationKindOverride = editing::OperationKind::ChangeDefaultLanguage;
        document.PerformOperation(editing::EditAction::FormatCharacters, &change);
        document.operationKindOverride = editing::kNoKindOverride;
        model::ReleaseFragment(fragment);
    }
    editing::ChangeDefaultLanguageArguments defaultLanguage;
    defaultLanguage.language = language;
    document.PerformOperation(editing::EditAction::ChangeDefaultLanguage, &defaultLanguage);
    for (int i = before + 1; i < editing::OperationCount(document); ++i)
        if (editing::TOperation* operation = editing::OperationAt(document, i))
            operation->flags |= editing::OperationFlag::Continues;
    return editing::OperationCount(document) > before;
}

}  // namespace proofing
