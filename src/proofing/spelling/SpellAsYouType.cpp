/*
 * Checks spelling while the user types, along two paths that meet in the spellcheck manager.
 * CharacterTyped remembers the word at the caret as pending and has it checked once the caret
 * leaves it; BackgroundSpellcheckTick, called repeatedly, checks a pending word that has waited
 * long enough and moves a pass over the document forward in timed steps. Their shared state lives
 * in the document: the pending word's span and time, the resume position, the problem flags and
 * backgroundSpellState. Checking a pending word restarts the pass, and only a finished pass leaves
 * the running state for one that names what it found. Window, clock and repaint come from
 * replaceable services, with most calls tolerating an unset one.
 */
#include "proofing/spelling/SpellAsYouType.h"

#include <algorithm>

#include "layout/Lines.h"
#include "layout/PaintLines.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "platform/Time.h"
#include "proofing/analysis/LanguageAnalysis.h"
#include "proofing/autocorrect/PowerType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

// A function-local static is built on first use, so the services can be set or asked for during
// static initialization as well.
SpellAsYouTypeServices& Services() {
    static SpellAsYouTypeServices services;
    return services;
}

std::uint64_t Now() { return Services().now ? Services().now() : GetTickCount64(); }

bool SpellAsYouTypeShown(TDoc& document) {
    if (Services().shownInWindow) return Services().shownInWindow(document);
    return document.window != nullptr && !document.IsHidden();
}

void Repaint(TDoc& document) {
    if (Services().repaint) Services().repaint(document);
}

// Without a range service the whole document is repainted, which covers the range too.
void RepaintRange(TDoc& document, const DocPosition& from, const DocPosition& to) {
    if (Services().repaintRange) Services().repaintRange(document, from, to);
    else Repaint(document);
}

// The line of the paragraph holding the offset; 0 when it is not laid out.
int LineOf(TDoc& document, int paragraph, int offset) {
    model::TPar& par = *document.Paragraph(paragraph);
    const int count = par.LineCount();
    for (int i = 0; i < count; ++i) {
        const layout::TLine& line = *layout::LineAt(par, i);
        if (offset < line.CharOffset + line.CharCount) return i;
    }
    return std::max(0, count - 1);
}

int LineStart(TDoc& document, int paragraph, int line) {
    model::TPar& par = *document.Paragraph(paragraph);
    if (line <= 0 || line >= par.LineCount()) return 0;
    return layout::LineAt(par, line)->CharOffset;
}

}  // namespace

void SetSpellAsYouTypeServices(SpellAsYouTypeServices services) { Services() = std::move(services); }
QUILLORA_SERVICE_PORT(SetSpellAsYouTypeServices, Services().shownInWindow != nullptr);

bool SpellAsYouTypeOn() { return SpellcheckManagerExists() && (SpellcheckManager().SCFlags & kSpellAsYouType); }

// Puts the pass back to its beginning and forgets what it found. For a document that is not shown
// it changes nothing, not even the state.
void RestartBackgroundSpellcheck(TDoc& document) {
    if (!SpellAsYouTypeShown(document)) return;
    document.hasMisspellings = 0;
    document.hasLanguageProblems = 0;
    // Has to look at the state before the next line overwrites it.
    if (document.backgroundSpellState == kSpellNotStarted) document.restartedFromNotStarted = 1;
    document.backgroundSpellState = kSpellRunning;
    DocPosition start = model::PositionAt(0, 0);
    // While a header or footer is edited, the pass starts at that story and not at the top of the
    // body.
    if (document.IsEditingHeaderFooter()) {
        DocRange story{};
        document.GetCurrentStoryRange(story);
        start = story.start;
    }
    document.spellResumePos = start;
    document.pendingWord = 0;
    if (Services().refreshUserInterface) Services().refreshUserInterface();
    if (Services().workAppeared) Services().workAppeared();
}

// Does nothing before the first pass has started; afterwards it also ends the "restarted from not
// started" condition.
void RefreshSpellMarks(TDoc& document) {
    if (document.backgroundSpellState == kSpellNotStarted) return;
    document.restartedFromNotStarted = 0;
    Repaint(document);
}

// Replaces the pending word with the one at the caret, or with none if there is no word or it is
// an address. A word still pending must be checked first, since its span is overwritten.
void NotePendingWord(TDoc& document, bool repaint) {
    if (!SpellAsYouTypeOn()) return;
    TSpellcheckManager& manager = SpellcheckManager();
    document.findingPendingWord = 1;
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(manager, document, document.cursor, span, language);
    document.findingPendingWord = 0;
    document.pendingWordSpan = span.Span;
    document.pendingWord = span.Span.length > 0 && !span.Address ? 1 : 0;
    if (document.pendingWord && repaint) {
        const int paragraph = span.Span.position.paragraph;
        if (paragraph == document.cursor.paragraph) {
            const int wordLine = LineOf(document, paragraph, span.Span.position.offset);
            const int caretLine = LineOf(document, paragraph, document.cursor.offset);
            // The word moved to a new line while typed: the line it left is painted again.
            if (wordLine < caretLine)
                RepaintRange(document, span.Span.position, model::PositionAt(paragraph, LineStart(document, paragraph, caretLine)));
        }
    }
    // Taken anew on each call, so the wait in BackgroundSpellcheckTick counts from the last
    // character typed and not from the word's first.
    document.pendingWordTime = Now();
    if (document.pendingWord && Services().workAppeared) Services().workAppeared();
}

// Checks the word just left and restarts the pass. With no pending word it returns at once and the
// pass goes on undisturbed.
void SpellcheckPendingWord(TDoc& document, bool repaint) {
    if (!document.pendingWord) return;
    // A copy, because the document's own span may change during the calls below.
    const model::TextSpan span = document.pendingWordSpan;
    const int paragraph = span.position.paragraph;
    document.pendingWord = 0;
    // The text may have changed since the word was noted, so the paragraph is checked against the
    // document here and the end is cut to the paragraph's length below.
    if (paragraph >= 0 && paragraph < document.ParagraphCount() && !document.IsHiddenParagraph(paragraph) &&
        SpellcheckManagerExists()) {
        // From the start of the line of the character before the word: a word split over the
        // line break is checked whole.
        const int before = std::max(0, span.position.offset - 1);
        const int from = LineStart(document, paragraph, LineOf(document, paragraph, before));
        const int end = std::min(span.position.offset + span.length, document.ParLength(paragraph));
        const DocRange range{model::PositionAt(paragraph, std::min(from, span.position.offset)), model::PositionAt(paragraph, end)};
        document.checkingPendingWord = 1;
        SpellcheckManager().Spellcheck(document, kSpellcheckRange, range);
        document.checkingPendingWord = 0;
        // A finished word feeds word completion.
        CollectTypedWord(document, span);
        if (repaint) {
            model::TPar& par = *document.Paragraph(paragraph);
            // end is exclusive, so end - 1 is the last checked character. Painting runs to the
            // start of the line after it, or of the next paragraph, or to the paragraph's end when
            // neither exists.
            const int line = LineOf(document, paragraph, std::max(range.start.offset, end - 1));
            DocPosition to = model::PositionAt(paragraph, document.ParLength(paragraph));
            if (line + 1 < par.LineCount()) to = model::PositionAt(paragraph, LineStart(document, paragraph, line + 1));
            else if (paragraph + 1 < document.ParagraphCount()) to = model::PositionAt(paragraph + 1, 0);
            RepaintRange(document, range.start, to);
        }
    }
    RestartBackgroundSpellcheck(document);
}

// One turn of background work. The order matters: a pass not yet begun is started first, then an
// overdue pending word is checked, which sets the state back to running, and only then is the
// state tested.
void BackgroundSpellcheckTick(TDoc& document) {
    if (!SpellAsYouTypeOn() || !SpellAsYouTypeShown(document)) return;
    if (document.backgroundSpellState == kSpellNotStarted) RestartBackgroundSpellcheck(document);
    if (document.pendingWord && Now() - document.pendingWordTime >= kPendingWordWaitMs)
        SpellcheckPendingWord(document, true);
    if (document.backgroundSpellState != kSpellRunning) {
        // Without a quiet-time service the user counts as quiet forever here, but as busy for the
        // step length further down.
        LanguageAnalysisTick(document, Now(), Services().userQuietMs ? Services().userQuietMs() : ~std::uint64_t{0});
        return;
    }
    // Typing restarted the pass: the analysis asked for by the last one no longer holds.
    DropLanguageAnalysis(document);
    DocRange editable{};
    document.GetEditableRange(editable);
    const DocPosition& at = document.spellResumePos;
    // A resume position in a later paragraph also counts as the end: if text was deleted and the
    // range now ends in paragraph 6, a position in paragraph 9 must not keep the pass going.
    const bool atEnd = at.paragraph > editable.end.paragraph ||
                       (at.paragraph == editable.end.paragraph && at.offset >= editable.end.offset);
    if (!atEnd) {
        // Compared after the step, so the marks are refreshed when the pass finds its first
        // problem and not again for each later one.
        const bool had = document.hasMisspellings || document.hasLanguageProblems;
        const std::uint64_t quiet = Services().userQuietMs ? Services().userQuietMs() : 0;
        // Must be set before the call, as the step takes its time limit from the manager.
        SpellcheckManager().StepMilliseconds = quiet >= kQuietStepAfterMs ? kQuietStepMs : kBusyStepMs;
        SpellcheckManager().Spellcheck(document, kSpellcheckStep, DocRange{});
        if (!had && (document.hasMisspellings || document.hasLanguageProblems)) RefreshSpellMarks(document);
        return;
    }
    // The pass stays running until the pending word is checked, so that no result is declared
    // without it.
    if (document.pendingWord) return;
    // Misspellings outrank language problems: a document with both ends in the misspellings state,
    // which JumpToNextProblem reads.
    document.backgroundSpellState = document.hasMisspellings       ? kSpellMisspellings
                                    : document.hasLanguageProblems ? kSpellLanguageProblems
                                                                   : kSpellCleanPass;
    if (!document.IsEditingHeaderFooter() && document.backgroundSpellState != kSpellCleanPass)
        RequestLanguageAnalysis(document, static_cast<int>(SpellcheckManager().Spellcheckers.size()));
    if (Services().refreshUserInterface) Services().refreshUserInterface();
}

// Uses the same two conditions as BackgroundSpellcheckTick, so it does not report work that a tick
// would refuse to do.
bool BackgroundSpellcheckHasWork(TDoc& document) {
    if (!SpellAsYouTypeOn() || !SpellAsYouTypeShown(document)) return false;
    return document.backgroundSpellState == kSpellNotStarted || document.backgroundSpellState == kSpellRunning ||
           document.pendingWord || LanguageAnalysisRequested(document);
}

// With "the" pending at offset 10, typing "n" leaves the start at 10 and the word stays pending;
// typing a space gives no word or another start, and "the" is checked. This comes before
// NotePendingWord, which overwrites the span.
void CharacterTyped(TDoc& document) {
    if (!SpellAsYouTypeOn()) return;
    // The pending word is left when the caret no longer stands in a word that starts where it
    // did (a separator typed after it); a letter typed onto it only lengthens it.
    if (document.pendingWord) {
        document.findingPendingWord = 1;
        TSpellWordSpan now;
        DWORD language = 0;
        GetWordRange(SpellcheckManager(), document, document.cursor, now, language);
        document.findingPendingWord = 0;
        const model::TextSpan& old = document.pendingWordSpan;
        if (now.Span.length <= 0 || now.Span.position.paragraph != old.position.paragraph ||
            now.Span.position.offset != old.position.offset)
            SpellcheckPendingWord(document, true);
    }
    NotePendingWord(document, true);
}

// True only when a problem was found. The pass's state picks the kind of search: misspellings
// count while the pass still runs, language problems only once it has finished. If no pass has
// started, one is begun and the call returns false.
bool JumpToNextProblem(TDoc& document) {
    if (!SpellcheckManagerExists()) return false;
    SpellcheckPendingWord(document, true);
    TSpellcheckManager& manager = SpellcheckManager();
    int mode = -1;
    if (document.backgroundSpellState == kSpellMisspellings ||
        (document.backgroundSpellState == kSpellRunning && document.hasMisspellings))
        mode = kSpellcheckNextWord;
    else if (document.backgroundSpellState == kSpellLanguageProblems)
        mode = kSpellcheckNextLanguage;
    else if (document.backgroundSpellState == kSpellNotStarted)
        RestartBackgroundSpellcheck(document);
    if (mode < 0) return false;
    manager.Spellcheck(document, mode, DocRange{});
    if (!manager.LastRunFound) return false;
    if (Services().showMisspeltWordMenu) Services().showMisspeltWordMenu(document);
    return true;
}

void CheckLineSpelling(TDoc& document, model::TPar& paragraph, int start, int end) {
    if (!SpellcheckManagerExists()) return;
    const int index = paragraph.index;
    // The index alone is not enough: the paragraph object must be the one the document holds at
    // that place, or the range would check other text. The bounds are tested first because
    // Paragraph is called with the index.
    if (index < 0 || index >= document.ParagraphCount() || document.Paragraph(index) != &paragraph) return;
    // Only the line is checked (widened to whole words): the cache keeps it as a part of its
    // own, and the background pass checks the rest of the paragraph in its steps.
    SpellcheckManager().Spellcheck(document, kSpellcheckRange, DocRange{model::PositionAt(index, start), model::PositionAt(index, end)});
}

// Connects the layout and the model to this code through function pointers. The two cache services
// look for the manager on each call and answer 0 when there is none, so they may be installed
// before it exists.
void InstallSpellAsYouType() {
    layout::SetLineSpellchecker(&CheckLineSpelling);
    model::SetPendingWordCheck(&SpellcheckPendingWord);
    model::ProofingCacheServices services;
    services.generation = [] {
        return SpellcheckManagerExists() ? static_cast<std::uint32_t>(SpellcheckManager().Generation) : 0u;
    };
    services.checkerCount = [] {
        return SpellcheckManagerExists() ? static_cast<int>(SpellcheckManager().Spellcheckers.size()) : 0;
    };
    model::SetProofingCacheServices(std::move(services));
}

}  // namespace proofing
