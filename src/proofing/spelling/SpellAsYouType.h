// Spelling as you type: the background check of the document shown in a window (short steps
// of the main window's timer over the paragraphs whose caches are stale), the word being typed
// that waits until the caret leaves it, the restart after every change and the painting
// layer's check of a line it is about to draw.
#pragma once

#include <cstdint>
#include <functional>

#include "model/DocPosition.h"

namespace model {
class TDoc;
class TPar;
}  // namespace model

namespace proofing {

// Background states of a document.
inline constexpr std::uint8_t kSpellNotStarted = 1;
inline constexpr std::uint8_t kSpellCleanPass = 2;
inline constexpr std::uint8_t kSpellLanguageProblems = 3;
inline constexpr std::uint8_t kSpellMisspellings = 4;
inline constexpr std::uint8_t kSpellRunning = 5;

// A pending word that has waited this long is checked by the timer.
inline constexpr std::uint64_t kPendingWordWaitMs = 5000;
// A background step is a small slice while the user works (the visible lines are checked as
// they are painted, so the rest of a long document only has to keep out of the way); once the
// user has left keys and mouse alone for a second, a step may take the longer slice, so that
// the pass over a document just opened ends soon and the program falls quiet.
inline constexpr int kBusyStepMs = 3;
inline constexpr int kQuietStepMs = 10;
inline constexpr std::uint64_t kQuietStepAfterMs = 1000;

// What spelling as you type asks of the program; every member may be left empty: documents
// count as shown when they have a window and are not private, the clock is the system's 64-bit
// tick, and nothing is repainted or refreshed.
struct SpellAsYouTypeServices {
    std::function<bool(model::TDoc& document)> shownInWindow;
    std::function<std::uint64_t()> now;
    // Repaints the whole view, or the part between two positions.
    std::function<void(model::TDoc& document)> repaint;
    std::function<void(model::TDoc& document, const model::DocPosition& from, const model::DocPosition& to)>
        repaintRange;
    // The main window's interface shows the state.
    std::function<void()> refreshUserInterface;
    // Shows the misspelled-word menu at the caret (the status bar's jump).
    std::function<void(model::TDoc& document)> showMisspeltWordMenu;
    // How long the user has been quiet (the language analysis waits for 5 s of quiet); unset:
    // always quiet.
    std::function<std::uint64_t()> userQuietMs;
    // A pass was started or a word began to wait: the main window starts its timer, which it
    // keeps stopped while nothing is waiting.
    std::function<void()> workAppeared;
};
void SetSpellAsYouTypeServices(SpellAsYouTypeServices services);

// The option "Spellcheck As-You-Type" of the manager's flags.
bool SpellAsYouTypeOn();

void RestartBackgroundSpellcheck(model::TDoc& document);
void RefreshSpellMarks(model::TDoc& document);
// Notes the word at the caret as the word being typed.
void NotePendingWord(model::TDoc& document, bool repaint);
// Checks the word being typed now (with the text before it on its line, so that a word that
// wrapped while typed is checked whole), then restarts the background check.
void SpellcheckPendingWord(model::TDoc& document, bool repaint);
// One tick of the main window's 10 ms timer for the active document: a background step while
// the pass runs, the end state once it has reached the end (which may ask for the language
// analysis), a pending word that has waited five seconds, and once the pass is over a step of
// a requested language analysis.
void BackgroundSpellcheckTick(model::TDoc& document);
// Whether a tick for the document would have anything to do: a pass to start or to step, a
// pending word waiting for its check, or a requested language analysis. The main window runs
// its timer only while this holds, so that an idle program sleeps.
bool BackgroundSpellcheckHasWork(model::TDoc& document);
// A character was typed: the pending word the caret has left is checked and the word at the
// caret noted.
void CharacterTyped(model::TDoc& document);
// The status bar's click on the spelling state: the caret goes to the next problem and its
// menu shows; false when there was none.
bool JumpToNextProblem(model::TDoc& document);

// The painting layer's check of part of a paragraph before it draws the marks.
void CheckLineSpelling(model::TDoc& document, model::TPar& paragraph, int start, int end);

// The painting layer's line check, the cursor placement's pending-word check and the caches'
// generation; called once at start-up.
void InstallSpellAsYouType();

}  // namespace proofing
