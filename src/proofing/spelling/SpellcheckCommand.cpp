/*
 * Finds misspelled words, doubled words and words whose language has no spellchecker, then marks
 * them, jumps the caret to them or asks the user about them, depending on the mode given to
 * TSpellcheckManager::Spellcheck. A call builds one TSpellcheckRun, which walks document ranges
 * word by word and carries the counts, the stop and pause state and the previous word from one
 * word and range to the next. The background modes write marks and checked ranges to the
 * paragraphs and leave the text alone, while the command mode selects words, asks through the
 * dialog port and replaces text as undoable operations. As replacements move text, the run shifts
 * the range end and the remembered caret while it walks. The dialog and the interface services are
 * installed from outside through setters and are tested for presence before use.
 */
#include "proofing/spelling/SpellcheckCommand.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>

#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/CursorFormat.h"
#include "model/FormatRecords.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "model/Section.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckDownloads.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/Suggestions.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

// A static inside the function is built on first use, so a setter can run during static
// initialization of another source file. Until a port is set it stays empty, and AskAbout then
// ends the command.
SpellcheckDialogPort& DialogPort() {
    static SpellcheckDialogPort port;
    return port;
}

// Starts with default members. Callers test a service before they call it, so the spellcheck runs
// without an interface, just without its questions and messages.
SpellcheckCommandServices& CommandServices() {
    static SpellcheckCommandServices services;
    return services;
}

constexpr int kSpellcheckKind = 38;
constexpr int kChangeLanguageKind = 39;
// Words of this language get no spellchecker and are counted apart by the run, unless a session
// spellchecker takes over the languages.
constexpr int kUncodedLanguage = 1024;
// Pushed on the document while Command runs and popped when its checking ends.
constexpr int kSaveRunningFlag = 78;
// The step of a background pass covers this many characters before it widens to whole words.
constexpr int kStepCharacters = 32;

using model::DocPosition;
using model::DocRange;
using model::TDoc;

// Strict order by paragraph first, then by offset, so equal positions are not before one another
// and the end of paragraph 2 comes before offset 0 of paragraph 3. The page of a position plays no
// part.
bool SpellcheckCommandBefore(const DocPosition& a, const DocPosition& b) {
    return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.offset < b.offset;
}

// The view borrows the paragraph's buffer and owns no text, so take it again after a change to the
// paragraph instead of keeping it.
std::string_view SpellcheckCommandParagraphText(TDoc& document, int paragraph) {
    const TMemory& text = document.Paragraph(paragraph)->PlainText();
    return std::string_view(reinterpret_cast<const char*>(text.Data()), static_cast<std::size_t>(text.Size()));
}

// Whether the word of the span stands between plain double quotes in its paragraph.
bool SpellcheckCommandInPlainQuotes(TDoc& document, const model::TextSpan& span) {
    // Negative values are raised to 0 before the cast, as -1 would turn into a huge unsigned
    // index.
    const auto start = static_cast<std::size_t>(std::max(0, span.position.offset));
    return StandsBetweenPlainQuotes(SpellcheckCommandParagraphText(document, span.position.paragraph), start,
                                    start + static_cast<std::size_t>(std::max(0, span.length)));
}

// The last offset of a paragraph that holds text: its end mark.
int TextEnd(TDoc& document, int paragraph) { return std::max(0, document.ParLength(paragraph) - 1); }

// Replaces the first %s and no later one. A pattern without %s comes back unchanged and the value
// is dropped.
std::u16string Format1(std::u16string_view pattern, const std::u16string& value) {
    std::u16string out(pattern);
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos) out.replace(at, 2, value);
    return out;
}

// A word as it stood when it was found. Span and text are copies, so they must be refreshed when
// the word is replaced. An empty text stands for "no word" where the run keeps its previous word.
struct SpellcheckCommandWord {
    TSpellWordSpan span;
    DWORD language = 0;
    std::string text;
    int Start() const { return span.Span.position.offset; }
    int End() const { return span.Span.position.offset + span.Span.length; }
    int Paragraph() const { return span.Span.position.paragraph; }
};

// One call of TSpellcheckManager::Spellcheck.
class TSpellcheckRun {
public:
    // The clock starts here, so the time budget covers all the ranges that one run checks, not
    // each range anew. A budget of 0 or less is raised to 1 millisecond.
    TSpellcheckRun(TSpellcheckManager& manager, TDoc& document, int mode)
        : manager_(manager), document_(document), mode_(mode), started_(std::chrono::steady_clock::now()),
          budget_(std::max(1, manager.StepMilliseconds)), languages_(document) {}

    int Changes() const { return changes_; }
    bool Found() const { return found_; }
    bool Stopped() const { return stopped_; }
    int WordsSeen() const { return wordsSeen_; }
    int UncodedWords() const { return uncoded_; }
    // Whether the last range was left when the step's time ran out, and where.
    bool Paused() const { return paused_; }
    // Holds a position of use only when Paused() is true.
    const DocPosition& PausedAt() const { return pausedAt_; }

    bool TimeUp() const {
        return std::chrono::steady_clock::now() - started_ >= std::chrono::milliseconds(budget_);
    }

    // Moves the range's ends out to whole words.
    DocRange Widen(DocRange range, bool start = true) {
        // The end of a range is exclusive, so the word to complete is looked up at the character
        // before it. In "hello world" the range 3 to 7 looks at offsets 3 and 6, finds words 0 to
        // 5 and 6 to 11, and becomes 0 to 11. An end at offset 0 has no character before it in its
        // paragraph and stays.
        SpellcheckCommandWord word;
        if (start && Find(range.start, word) && word.Start() < range.start.offset) range.start.offset = word.Start();
        if (range.end.offset > 0) {
            DocPosition inside = range.end;
            inside.offset -= 1;
            if (Find(inside, word) && word.End() > range.end.offset) range.end.offset = word.End();
        }
        return range;
    }

    void CheckRange(DocRange range) {
        // Replace shifts the end through this pointer when a change alters the length of the
        // paragraph. It points at this call's own parameter, so it is cleared again before the
        // return.
        rangeEnd_ = &range.end;
        DocPosition q = range.start;
        // Where the checked part of the current paragraph begins in this call. It is set anew on
        // entering a paragraph, so that text before the start of the range is not recorded as
        // checked.
        int checkedFrom = q.offset;
        int paragraph = q.paragraph;
        int refreshed = -1;  // the paragraph whose cache was last brought to the generation
        VisitParagraph(paragraph);
        // Only the background modes record checked parts. The bounds test covers a range that
        // starts behind the last paragraph.
        auto record = [&](int to) {
            if (Background() && paragraph >= 0 && paragraph < document_.ParagraphCount())
                model::ExtendCheckedRange(*document_.Paragraph(paragraph), checkedFrom, to);
        };
        // The end is compared anew on each turn because a replacement may have moved it. The
        // branches below step at least one character on or go to the next paragraph, so the walk
        // cannot stay on a place without a word.
        while (!stopped_ && SpellcheckCommandBefore(q, range.end) && q.paragraph < document_.ParagraphCount()) {
            if (q.paragraph != paragraph) {
                paragraph = q.paragraph;
                ++paragraphsPassed_;
                if (mode_ == kSpellcheckCommand && CommandServices().stepProgress)
                    CommandServices().stepProgress(paragraphsPassed_);
                checkedFrom = q.offset;
                // Forgetting the previous word keeps a doubled pair from being formed across a
                // paragraph break.
                previous_ = SpellcheckCommandWord{};
                VisitParagraph(paragraph);
            }
            model::TPar& par = *document_.Paragraph(q.paragraph);
            // The cache has to be brought up to date before IsSpellCacheCurrent and CheckedPartEnd
            // are asked about it. Once per paragraph is enough within one call.
            if (Background() && refreshed != q.paragraph) {
                model::RefreshSpellCache(par);
                refreshed = q.paragraph;
            }
            // At the end mark, or in a hidden paragraph, the whole length counts as done and the
            // walk goes to the next paragraph. Words of a hidden paragraph are therefore not
            // looked at.
            if (q.offset >= TextEnd(document_, q.paragraph) || document_.IsHiddenParagraph(q.paragraph)) {
                record(document_.ParLength(q.paragraph));
                q = model::PositionAt(q.paragraph + 1, 0);
                continue;
            }
            // A part that was checked before is jumped over. This is left out for a pending word
            // and for a session spellchecker, whose answers need not match what the cache
            // recorded.
            if (Background() && !document_.checkingPendingWord && !manager_.SessionSpellchecker) {
                const model::ParagraphProofing& cache = model::ProofingOf(par);
                if (model::IsSpellCacheCurrent(par, q.offset, q.offset + 1)) {
                    // The words of the skipped part do not reach CheckWord, so the document's
                    // flags are raised from the cached marks instead.
                    if (cache.markCountAndKinds & model::kHasOtherMark) document_.hasMisspellings = 1;
                    if (model::HasLanguageProblem(cache)) document_.hasLanguageProblems = 1;
                    q.offset = std::max(q.offset + 1, model::CheckedPartEnd(cache, q.offset));
                    // The word before the new place was not looked at in this walk, so it cannot
                    // serve as the first half of a doubled pair.
                    previous_ = SpellcheckCommandWord{};
                    continue;
                }
            }
            // A space starts no word: the word found around it would be the one before it,
            // already passed.
            if (par.PlainText().Data()[q.offset] == ' ') {
                ++q.offset;
                continue;
            }
            SpellcheckCommandWord word;
            if (!Find(q, word)) {
                ++q.offset;
                continue;
            }
            // A word entered in its middle is passed over unchecked. Callers that want it checked
            // have to start the range at its first character, by Widen or by looking the word up
            // themselves.
            if (word.Start() < q.offset) {
                q.offset = std::max(q.offset + 1, word.End());
                continue;
            }
            const int end = CheckWord(word);
            // CheckWord can answer with the place where a replacement ends, which may lie at or
            // before q when the new text is empty. The step of at least one character keeps the
            // walk moving.
            q.offset = std::max(q.offset + 1, end);
            // In the last paragraph of the range the walk goes no further than the range's end, or
            // than the end of the checked word when that word runs over it.
            if (range.end.paragraph == q.paragraph) q.offset = std::min(q.offset, std::max(range.end.offset, word.End()));
            if (!stopped_) record(std::min(q.offset, document_.ParLength(q.paragraph)));
            // A background step gives the time back after the word that used it up; the next
            // step goes on from there.
            if (mode_ == kSpellcheckStep && TimeUp()) {
                paused_ = true;
                pausedAt_ = q;
                break;
            }
        }
        // Records the part up to where the loop ended. When the walk has already gone on to the
        // next paragraph, the old one was recorded in full and is not touched here.
        if (paragraph == q.paragraph) record(std::min(q.offset, document_.ParLength(paragraph)));
        rangeEnd_ = nullptr;
        // These two outlive the call. The step mode reads where the walk stopped to set its resume
        // position, and the command reads the moved end of the range.
        reachedAt_ = q;
        rangeEndNow_ = range.end;
    }

    // Where the last range ends now that its changes have moved the text after them.
    const DocPosition& RangeEndNow() const { return rangeEndNow_; }

    // Where the last range's walk stopped: past its end when a word ran over it.
    const DocPosition& ReachedAt() const { return reachedAt_; }

    // The caret to use in modes 3 and 4 and the replacement text of a change.
    DocPosition caret;
    std::u16string replacement;

private:
    // The modes that leave the text as it is and write marks and checked ranges to the paragraphs.
    bool Background() const { return mode_ == kSpellcheckStep || mode_ == kSpellcheckRange; }

    // The background pass brings back the plain text of the paragraphs it checks: one it brought
    // back is let go again once the pass has left it, or when the step ends.
    void VisitParagraph(int paragraph) {
        if (mode_ != kSpellcheckStep || paragraph == visited_) return;
        // The old visit ends before the next one begins, so the run holds at most one. visited_
        // stays -1 when the paragraph does not exist, so that a later call for a valid paragraph
        // is not taken for a repeat.
        visit_.reset();
        visited_ = -1;
        if (paragraph < 0 || paragraph >= document_.ParagraphCount()) return;
        visit_.emplace(*document_.Paragraph(paragraph));
        visited_ = paragraph;
    }

    bool Find(const DocPosition& at, SpellcheckCommandWord& word) {
        // Background checks leave the text as it is: the languages of a paragraph's words are
        // read in one walk.
        GetWordRange(manager_, document_, at, word.span, word.language, Background() ? &languages_ : nullptr);
        // No word at this position. word.text is then left as it was, so callers must not read it
        // after a false answer.
        if (word.span.Span.length <= 0) return false;
        document_.GetSpanAnsiText(word.span.Span, word.text);
        return true;
    }

    // A word still being typed is not judged. While the pending word is being looked for, a caret
    // touching either end counts: for a word at 4 to 9, a caret at 9 makes it pending. Otherwise
    // the remembered span must overlap the word, and a span from 9 to 12 does not.
    bool IsPending(const SpellcheckCommandWord& word) const {
        if (document_.findingPendingWord) {
            const DocPosition& c = document_.cursor;
            return c.paragraph == word.Paragraph() && c.offset >= word.Start() && c.offset <= word.End();
        }
        if (!document_.pendingWord) return false;
        const model::TextSpan& pending = document_.pendingWordSpan;
        return pending.position.paragraph == word.Paragraph() && pending.position.offset < word.End() &&
               pending.position.offset + pending.length > word.Start();
    }

    // A number with its ordinal suffix ("21st") as the language's AutoCorrect lists it.
    static bool IsOrdinal(const SpellcheckCommandWord& word) {
        // The first character is tested before the list is asked, so ordinary words cost no
        // lookup. Without an AutoCorrect source no word is an ordinal.
        TSpellAutocorrectSource* source = GetSpellAutocorrectSource();
        return source && !word.text.empty() && word.text[0] >= '0' && word.text[0] <= '9' &&
               source->IsOrdinal(word.language, word.text);
    }

    // Checks one word; returns where the walk goes on.
    int CheckWord(SpellcheckCommandWord& word) {
        // Addresses are passed over before they are counted, so they do not affect the comparison
        // of seen and uncoded words at the end of the command.
        if (word.span.Address) return word.End();
        ++wordsSeen_;
        TSpellchecker* spellchecker = nullptr;
        // A session spellchecker serves words of any language, so with one set no word counts as
        // uncoded.
        if (word.language == kUncodedLanguage && !manager_.SessionSpellchecker) {
            ++uncoded_;
        } else {
            spellchecker = manager_.SessionSpellchecker ? manager_.SessionSpellchecker
                                                        : manager_.GetSpellchecker(word.language, true);
        }
        model::TPar& par = *document_.Paragraph(word.Paragraph());
        // Old marks go before the check, so a word that has been corrected loses its mark even
        // though a correct word writes nothing. A pending word keeps its marks, as it is not
        // checked below.
        if (Background() && !IsPending(word)) model::ClearSpellMarks(par, word.Start(), word.End());
        if (!spellchecker) {
            NoSpellchecker(word);
            return word.End();
        }
        // These words are accepted without a check, and they also cannot begin a doubled pair.
        if (document_.IsListLabel(word.span.Span) || IsPending(word) || IsOrdinal(word)) {
            previous_ = SpellcheckCommandWord{};
            return word.End();
        }
        if (mode_ == kSpellcheckCommand) return CommandWord(*spellchecker, word);
        const int result = RunCheck(*spellchecker, word);
        bool misspelled = false;
        if (result == kWordMisspelled) {
            misspelled = true;
            Misspelled(word, word);
            if (stopped_) return word.End();
        }
        // Looks for a doubled pair only when the word itself is spelled correctly. The comparison
        // relies on the numeric order of the mode constants, which keeps the next-language mode
        // out.
        if (!misspelled && (manager_.SCFlags & kSpellReportDoubled) && mode_ < kSpellcheckNextLanguage &&
            !previous_.text.empty() && previous_.Paragraph() == word.Paragraph()) {
            const std::string_view text = SpellcheckCommandParagraphText(document_, word.Paragraph());
            if (IsDoubledPair(text, previous_.Start(), previous_.End(), word.Start(), word.End())) {
                SpellcheckCommandWord pair = previous_;
                // The pair runs from the start of the first word to the end of the second, with
                // the spaces between them.
                pair.span.Span.length = word.End() - previous_.Start();
                pair.text = std::string(text.substr(static_cast<std::size_t>(pair.Start()),
                                                    static_cast<std::size_t>(pair.span.Span.length)));
                // The pair is looked up as one entry, so a repetition that the dictionary or the
                // phrase check accepts is not reported. It counts as misspelled unless CheckWord
                // answers otherwise.
                int whole = kWordMisspelled;
                spellchecker->CheckWord(pair.text, -1, whole, nullptr, word.language);
                if (whole != kWordCorrect &&
                    CheckWordInPhrase(*spellchecker, document_, pair.span.Span, word.language, nullptr, pair.text) ==
                        kWordMisspelled) {
                    // The second word carries the mark and the first stays unmarked. Clearing
                    // previous_ then keeps the third word of "the the the" from pairing with the
                    // second, so the run of three gives one report.
                    Misspelled(word, pair);
                    previous_ = SpellcheckCommandWord{};
                    return word.End();
                }
            }
        }
        // A misspelled word has been reported already and does not become the first half of a
        // pair.
        previous_ = misspelled ? SpellcheckCommandWord{} : word;
        return word.End();
    }

    // The command's check: the suggestions, and the dialog for a misspelled word. Answers 0
    // go on, 1 change (replacement_ set), 3 stop.
    int AskAbout(TSpellchecker& spellchecker, const SpellcheckCommandWord& word, bool doubled, const std::string& proposed) {
        std::vector<std::string> suggestions;
        std::string replacement = proposed;
        if (!doubled) {
            TStringList list;
            // This is raised for one lookup and lowered straight after it, so that the phrase
            // check and later words are not judged as quoted.
            spellchecker.WordInPlainQuotes = SpellcheckCommandInPlainQuotes(document_, word.span.Span);
            int result = spellchecker.SpellcheckWord(word.text, -1, true, &list, word.language);
            spellchecker.WordInPlainQuotes = false;
            // The phrase check may still accept a word that the dictionary does not know. It gets
            // the same list, so the list is read only after it.
            if (result == kWordMisspelled &&
                CheckWordInPhrase(spellchecker, document_, word.span.Span, word.language, &list, word.text) !=
                    kWordMisspelled)
                result = kWordCorrect;
            if (result == kWordCorrect) return 0;
            for (int i = 0; i < list.Count(); ++i) suggestions.push_back(list.Get(i));
            // The first suggestion is what the dialog proposes. Without suggestions the proposal
            // is empty.
            replacement = suggestions.empty() ? std::string() : suggestions.front();
            Select(word);
            // An earlier Change All covers this word. The first entry of the list is taken as the
            // replacement and no question is asked.
            if (result == kWordChangeAll) {
                replacement_ = spellchecker.ToWide(replacement);
                return 1;
            }
        } else {
            // For a doubled pair the one suggestion is the first word alone, so "the the" is
            // offered as "the".
            suggestions.push_back(proposed);
            Select(word);
        }
        const SpellcheckDialogPort& port = DialogPort();
        // Without a dialog nobody can answer, so the whole command stops instead of passing over
        // its findings.
        if (!port) return 3;
        // The window shows the word selected while the dialog asks (a word changed by Change All
        // is not asked about and waits for the command's own repaint).
        document_.Repaint();
        TSpellcheckQuestion question;
        question.Spellchecker = &spellchecker;
        question.Document = &document_;
        const SpellcheckCommandServices& services = CommandServices();
        const std::u16string name = services.languageName ? services.languageName(spellchecker.Language)
                                                          : Utf8ToWide(std::to_string(spellchecker.Language));
        question.Caption = Format1(u"Spellcheck - %s", name);
        question.Label = doubled ? u"&Doubled words:" : u"&Missing from the dictionary:";
        question.Misspelled = spellchecker.ToWide(word.text);
        question.Replacement = spellchecker.ToWide(replacement);
        for (const std::string& item : suggestions) question.Suggestions.push_back(spellchecker.ToWide(item));
        question.Doubled = doubled;
        question.LanguageName = name;
        question.SingleWord = singleWord_;
        const int answer = port(question);
        // The dialog hands back the user's text in the question itself. Answers other than 1 and 3
        // come out as 0, which leaves the word as it is.
        if (answer == 1) replacement_ = question.Replacement;
        return answer == 1 ? 1 : answer == 3 ? 3 : 0;
    }

    void Select(const SpellcheckCommandWord& word) {
        document_.SetSelection(word.Paragraph(), word.Start(), 0, word.End(), word.Paragraph());
        // The caret moves with the selection, so that the view scrolls to the word.
        DocPosition end = model::PositionAt(word.Paragraph(), word.End());
        document_.cursor = end;
        // Layout and caret geometry are worked out only for a document with a window.
        // ScrollToCaret comes last, when the caret already has its new place.
        if (document_.window) {
            if (document_.EnsurePositionLaidOut(end, false)) document_.cursor = end;
            document_.ComputeCaretPosition();
        }
        document_.ScrollToCaret(0);
    }

    // Replaces the word's range by the replacement as one undoable change; later changes of
    // the run undo together with the first. Answers where the new text ends.
    int Replace(const SpellcheckCommandWord& word) {
        // The order matters: the operation is created inside the edit, receives the text change,
        // is ended and has its post actions applied, and only then is handed to the commit. Until
        // release() the unique_ptr deletes it if a step in between throws.
        model::TDoc::BeginEdit(&document_);
        auto operation = std::make_unique<editing::TOperation>(document_, kSpellcheckKind);
        // changes_ is raised after the commit, so the first change of a run starts a new undo step
        // and the later ones join it.
        if (changes_ > 0) operation->flags |= editing::OperationFlag::Continues;
        editing::TypedText text;
        text.wide = replacement_;
        text.isWide = true;
        editing::ReplaceRangeWithText(document_, model::PositionAt(word.Paragraph(), word.Start()), model::PositionAt(word.Paragraph(), word.End()),
                                      text, 0);
        document_.EndOperation();
        document_.ApplyPostActions();
        document_.CommitOperation(operation.release());
        model::TDoc::EndEdit();
        ++changes_;
        // A word at 10 to 14 replaced by 6 characters ends at 16, so positions behind it move by
        // 2. A range end of 40 in this paragraph becomes 42. The remembered caret moves likewise
        // from 14 on; a caret inside the word, say at 12, stays unless the new text is shorter,
        // when it is held at the new end.
        const int end = word.Start() + static_cast<int>(replacement_.size());
        if (rangeEnd_ && rangeEnd_->paragraph == word.Paragraph() && rangeEnd_->offset >= word.End())
            rangeEnd_->offset += end - word.End();
        // The caret the command returns to keeps its place in the text.
        if (startCaret && startCaret->paragraph == word.Paragraph() && startCaret->offset > word.Start())
            startCaret->offset = startCaret->offset >= word.End() ? startCaret->offset + end - word.End()
                                                                  : std::min(startCaret->offset, end);
        return end;
    }

public:
    // Mode 5: the span replaced by the text; 1 when it was.
    int ReplaceSpan(const model::TextSpan& span, const std::u16string& text) {
        // Replace reads just the span and replacement_, so language and text can stay empty here.
        SpellcheckCommandWord word;
        word.span.Span = span;
        replacement_ = text;
        Replace(word);
        // The caret goes behind the new text, where typing would continue.
        document_.PlaceCursor(model::PositionAt(span.position.paragraph, span.position.offset + static_cast<int>(text.size())), 4);
        return 1;
    }

private:
    int CommandWord(TSpellchecker& spellchecker, SpellcheckCommandWord& word) {
        int answer = AskAbout(spellchecker, word, false, {});
        if (answer == 3) {
            stopped_ = true;
            return word.End();
        }
        if (answer == 1) {
            // The word is brought up to date with the text that now stands there, as it may begin
            // a doubled pair. When "teh" in "teh the" is changed to "the", the next word is then
            // found to be doubled.
            const int end = Replace(word);
            word.span.Span.length = end - word.Start();
            document_.GetSpanAnsiText(word.span.Span, word.text);
            previous_ = word;
            return end;
        }
        // Reached when the word was correct or the user left it. The same pair test as in
        // CheckWord follows, but a finding leads to a question or a replacement instead of a mark.
        if ((manager_.SCFlags & kSpellReportDoubled) && !previous_.text.empty() &&
            previous_.Paragraph() == word.Paragraph()) {
            const std::string_view text = SpellcheckCommandParagraphText(document_, word.Paragraph());
            if (IsDoubledPair(text, previous_.Start(), previous_.End(), word.Start(), word.End())) {
                SpellcheckCommandWord pair = previous_;
                pair.span.Span.length = word.End() - previous_.Start();
                pair.text = std::string(text.substr(static_cast<std::size_t>(pair.Start()),
                                                    static_cast<std::size_t>(pair.span.Span.length)));
                int whole = kWordMisspelled;
                spellchecker.CheckWord(pair.text, -1, whole, nullptr, word.language);
                if (whole != kWordCorrect &&
                    CheckWordInPhrase(spellchecker, document_, pair.span.Span, word.language, nullptr, pair.text) ==
                        kWordMisspelled) {
                    if (whole == kWordChangeAll) {
                        // Changed by Change All earlier in this command: no question.
                        TStringList replacement;
                        // The first lookup asked only for the verdict. This one fetches the
                        // replacement, and with an empty list the pair is replaced by empty text.
                        spellchecker.CheckWord(pair.text, -1, whole, &replacement, word.language);
                        previous_ = SpellcheckCommandWord{};
                        replacement_ = spellchecker.ToWide(replacement.Count() > 0 ? replacement.Get(0) : std::string());
                        return Replace(pair);
                    }
                    // The proposed text is a reference into previous_, so previous_ may be cleared
                    // only after the call has returned.
                    answer = AskAbout(spellchecker, pair, true, previous_.text);
                    previous_ = SpellcheckCommandWord{};
                    if (answer == 3) {
                        stopped_ = true;
                        return word.End();
                    }
                    // Replaces both words and the spaces between them, not just the second word.
                    if (answer == 1) return Replace(pair);
                    return word.End();
                }
            }
        }
        // The word becomes the possible first half of a pair with the next one, even if the user
        // chose to leave it.
        previous_ = word;
        return word.End();
    }

    // Verdicts are not cached while a pending word is checked. A word the phrase check does not
    // clear is misspelled here, and so is one covered by Change All, because the old text still
    // stands in the document.
    int RunCheck(TSpellchecker& spellchecker, const SpellcheckCommandWord& word) {
        const bool cache = !document_.checkingPendingWord;
        int result = spellchecker.SpellcheckWord(word.text, word.Start(), cache, nullptr, word.language);
        if (result == kWordMisspelled &&
            CheckWordInPhrase(spellchecker, document_, word.span.Span, word.language, nullptr, word.text) != kWordMisspelled)
            result = kWordCorrect;
        return result == kWordCorrect ? kWordCorrect : kWordMisspelled;
    }

    // marked: the word whose range is marked or reached; shown: the word or the doubled pair.
    void Misspelled(const SpellcheckCommandWord& marked, const SpellcheckCommandWord& shown) {
        (void)shown;
        found_ = true;
        switch (mode_) {
        case kSpellcheckStep:
        case kSpellcheckRange:
            model::AddSpellMark(*document_.Paragraph(marked.Paragraph()), marked.Start(), marked.End(), kMisspelledMark);
            if (mode_ == kSpellcheckStep) document_.hasMisspellings = 1;
            // In the background modes changes_ counts marked words, not replacements, and that is
            // the number Spellcheck returns for them.
            ++changes_;
            break;
        case kSpellcheckNextWord:
            // A word that ends at the caret is the one the last jump went to, as the caret is put
            // at the end of a found word. It is passed over, so that repeated calls move on.
            if (marked.Paragraph() == caret.paragraph && marked.End() == caret.offset) {
                found_ = false;
                break;
            }
            caret = model::PositionAt(marked.Paragraph(), marked.End());
            stopped_ = true;
            break;
        // The next-language mode looks for missing spellcheckers, so a misspelled word must not
        // end it as found.
        default:
            found_ = false;
            break;
        }
    }

    void NoSpellchecker(const SpellcheckCommandWord& word) {
        if (Background()) {
            // Uncoded text is marked for the paragraph as a whole. A known language without a
            // spellchecker gets a mark on the word and is added once to the reported languages.
            if (word.language == kUncodedLanguage) {
                model::MarkUncodedText(*document_.Paragraph(word.Paragraph()));
            } else {
                model::AddSpellMark(*document_.Paragraph(word.Paragraph()), word.Start(), word.End(),
                                    model::kSpellMarkSpecial);
                if (std::find(manager_.ReportedLanguages.begin(), manager_.ReportedLanguages.end(), word.language) ==
                    manager_.ReportedLanguages.end())
                    manager_.ReportedLanguages.push_back(word.language);
            }
            if (mode_ == kSpellcheckStep) document_.hasLanguageProblems = 1;
        } else if (mode_ == kSpellcheckCommand && word.language != kUncodedLanguage) {
            auto& reported = manager_.ReportedLanguages;
            // The user hears of a language once per command, at its first word. ReportedLanguages
            // is emptied at the start of Spellcheck and serves as the memory for this.
            if (std::find(reported.begin(), reported.end(), word.language) == reported.end()) {
                reported.push_back(word.language);
                Select(word);
                const SpellcheckCommandServices& services = CommandServices();
                // With no languages to offer the user gets a plain warning, otherwise the offer to
                // download one.
                if (!manager_.HasLanguagesToOffer()) {
                    if (services.warn) services.warn(Format1(kNoSpellcheckerFor, SpellcheckLanguageName(word.language)));
                } else {
                    OfferSpellcheckerDownload(manager_);
                }
            }
        } else if (mode_ == kSpellcheckNextLanguage) {
            // The caret goes to the start of the word, unlike in the next-word mode, which puts it
            // at the end. Uncoded words stop this search too.
            caret = model::PositionAt(word.Paragraph(), word.Start());
            found_ = true;
            stopped_ = true;
        }
        previous_ = SpellcheckCommandWord{};
    }

public:
    // Moves with the text when a change lengthens or shortens its paragraph.
    DocPosition* rangeEnd_ = nullptr;
    // Points at a local variable of Command and is null in the other modes. Replace keeps it in
    // step with the text.
    DocPosition* startCaret = nullptr;
    // Passed on to the dialog. When set, Command also leaves out its follow-up questions, the
    // closing message and the return of the caret.
    bool singleWord_ = false;

private:
    // Written by AskAbout, CommandWord or ReplaceSpan just before Replace, which reads it.
    std::u16string replacement_;
    TSpellcheckManager& manager_;
    TDoc& document_;
    int mode_;
    std::chrono::steady_clock::time_point started_;
    int budget_;
    model::CharAttrWalk languages_;
    std::optional<model::PlainTextVisit> visit_;
    int visited_ = -1;
    // Replacements in the command mode, marked words in the background modes.
    int changes_ = 0;
    int paragraphsPassed_ = 0;
    int wordsSeen_ = 0;
    int uncoded_ = 0;
    bool found_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    DocPosition pausedAt_{};
    DocPosition reachedAt_{};
    DocPosition rangeEndNow_{};
    SpellcheckCommandWord previous_;
};

// ASCII digits only, so "1.5" and "-3" are no integers, and neither is an empty text.
bool SpellcheckCommandIsInteger(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps a range within the editable story; hidden paragraphs inside it are passed over by the walk.
DocRange Clip(TDoc& document, DocRange range) {
    DocRange editable{};
    document.GetEditableRange(editable);
    // A range that lies wholly outside the story comes out with its start behind its end, and the
    // walk of CheckRange has nothing to do in it.
    if (SpellcheckCommandBefore(editable.end, range.end)) range.end = editable.end;
    if (SpellcheckCommandBefore(range.start, editable.start)) range.start = editable.start;
    return range;
}

// Merges overlapping ranges of a sorted list.
std::vector<DocRange> Merged(std::vector<DocRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const DocRange& a, const DocRange& b) { return SpellcheckCommandBefore(a.start, b.start); });
    std::vector<DocRange> out;
    for (const DocRange& r : ranges) {
        // Ranges that merely touch are joined as well: 0 to 5 and 5 to 9 become 0 to 9. This
        // matters after Widen, when two selections within one word both grow to that word, which
        // would otherwise be checked twice.
        if (!out.empty() && !SpellcheckCommandBefore(out.back().end, r.start)) {
            if (SpellcheckCommandBefore(out.back().end, r.end)) out.back().end = r.end;
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// The header and footer stories of the document: every header of every section first, then
// every footer, each once.
std::vector<std::uint32_t> HeaderFooterStories(TDoc& document) {
    std::vector<std::uint32_t> headers, footers;
    constexpr int kHeaderSlots[] = {model::HeaderSlot::FirstHeader, model::HeaderSlot::Header,
                                    model::HeaderSlot::EvenHeader};
    constexpr int kFooterSlots[] = {model::HeaderSlot::FirstFooter, model::HeaderSlot::Footer,
                                    model::HeaderSlot::EvenFooter};
    // Skips empty slots, objects already listed, as sections can share a header, and objects for
    // which the document has no range.
    auto add = [&](std::vector<std::uint32_t>& list, std::uint32_t object) {
        int first = 0, last = 0;
        if (object != 0 && std::find(list.begin(), list.end(), object) == list.end() &&
            document.GetHeaderFooterRange(object, first, last))
            list.push_back(object);
    };
    for (int i = 0; i < document.SectionCount(); ++i) {
        const model::TSection& section = *document.Section(i);
        for (int slot : kHeaderSlots) add(headers, section.headerFooter[slot]);
        for (int slot : kFooterSlots) add(footers, section.headerFooter[slot]);
    }
    headers.insert(headers.end(), footers.begin(), footers.end());
    return headers;
}

// After the body (or one header or footer): the other headers and footers, each entered as the
// user would to edit it, when the user wants them checked.
void CheckHeadersFooters(TDoc& document, TSpellcheckRun& run) {
    const SpellcheckCommandServices& services = CommandServices();
    const std::vector<std::uint32_t> stories = HeaderFooterStories(document);
    const bool started = document.IsEditingHeaderFooter();
    // The story being edited has just been checked by Command, so it is left out below. In the
    // body this is 0, which is never in the list.
    const std::uint32_t checked = started ? document.editedHeaderFooter : 0;
    // No question when there is no other header or footer to check, or no way to ask.
    if (stories.empty() || (stories.size() == 1 && stories.front() == checked) || !services.askOptional) return;
    const bool wanted =
        started ? services.askOptional(31, u"Quillora has finished checking the active header/footer. Would you like "
                                           u"to spellcheck the other headers/footers of this document now?")
                : services.askOptional(30, u"Quillora has finished checking the body of this document. Would you "
                                           u"like to spellcheck its headers and footers now?");
    if (!wanted) return;
    // The interface command comes first. The document is switched directly when there is no such
    // service or it answers false.
    auto toggleView = [&] {
        if (!services.executeCommand || !services.executeCommand(7200))
            document.ToggleHeaderFooterMode(0, document.cursor.page, nullptr);
    };
    if (!started) {
        document.PlaceCursor(model::PositionAt(0, 0), 4);
        toggleView();
        // When the switch to the header view did not happen, the stories cannot be entered and the
        // check ends.
        if (!document.IsEditingHeaderFooter()) return;
    }
    for (std::uint32_t object : stories) {
        if (run.Stopped()) break;
        if (object == checked) continue;
        int first = 0, last = 0;
        if (!document.GetHeaderFooterRange(object, first, last)) continue;
        // On a page that shows it, when the layout knows one.
        int page = document.editedHeaderFooterPage;
        // The first page that shows this story is used. When the laid-out pages do not show it,
        // the page edited so far stays.
        for (int at = 0; at < document.pagination.completePageCount; ++at) {
            std::uint32_t header = 0, footer = 0;
            if (document.GetPageHeaderFooter(at, header, footer) && (header == object || footer == object)) {
                page = at;
                break;
            }
        }
        document.EnterHeaderFooter(object, page);
        run.CheckRange(DocRange{model::PositionAt(first, 0), model::PositionAt(last, TextEnd(document, last))});
    }
    // Goes back to the body only when this function opened the header view. A user who began in a
    // header stays in one.
    if (!started && document.IsEditingHeaderFooter()) toggleView();
}

int Command(TSpellcheckManager& manager, TDoc& document, TSpellcheckRun& run) {
    const SpellcheckCommandServices& services = CommandServices();
    run.singleWord_ = services.singleWord && services.singleWord();
    DocRange editable{};
    document.GetEditableRange(editable);
    // A copy of the caret, as Select moves the real one from word to word. The run gets its
    // address and shifts it with each replacement before it.
    DocPosition caret = document.cursor;
    run.startCaret = &caret;
    const bool selected = document.HasSelection();
    std::vector<DocRange> ranges;
    // Selected ranges are clipped to the story before they are widened. Without a selection the
    // check goes from the word at the caret to the end of the story, and the part before it
    // follows later.
    if (selected) {
        for (int i = 0; i < document.selection->Count(); ++i) ranges.push_back(run.Widen(Clip(document, document.selection->GetRange(i))));
    } else {
        ranges.push_back(run.Widen(DocRange{caret, editable.end}));
    }
    ranges = Merged(ranges);
    // From here to PopFlag there is no return. A new early exit in between would leave the flag
    // pushed and the progress open.
    document.PushFlag(kSaveRunningFlag);
    int paragraphs = 0;
    for (const DocRange& r : ranges) paragraphs += r.end.paragraph - r.start.paragraph + 1;
    if (services.beginProgress) services.beginProgress(paragraphs, u"Spellchecking ...");
    for (DocRange& r : ranges) {
        if (run.Stopped()) break;
        run.CheckRange(r);
        // Keeps the end as moved by the replacements, as the question about the rest of the text
        // measures from it.
        r.end = run.RangeEndNow();
    }
    // Wraps round to the start of the story. It stops at the widened start of the first range, so
    // the word under the caret is not asked about twice.
    if (!selected && !run.Stopped() && SpellcheckCommandBefore(editable.start, ranges.front().start))
        run.CheckRange(DocRange{editable.start, ranges.front().start});
    if (selected && !run.Stopped() && !run.singleWord_) {
        DocRange whole{};
        // Read again, because the replacements may have moved the end of the story.
        document.GetEditableRange(whole);
        // The end mark of the last paragraph is no text that remains.
        auto textEnd = [&](DocPosition p) {
            p.offset = std::min(p.offset, TextEnd(document, p.paragraph));
            return p;
        };
        // With a last paragraph of length 10, a selection ending at 10 and a story ending at 10
        // both come to 9, so the end mark alone does not lead to the question.
        const bool remains = SpellcheckCommandBefore(whole.start, ranges.front().start) ||
                             SpellcheckCommandBefore(textEnd(ranges.back().end), textEnd(whole.end));
        const bool inHeaderFooter = document.IsEditingHeaderFooter();
        const std::u16string question =
            inHeaderFooter ? u"Quillora has finished checking the current selection. Would you like to spellcheck the "
                             u"remainder of this header/footer?"
                           : u"Quillora has finished checking the current selection. Would you like to spellcheck the "
                             u"remainder of this document?";
        if (remains && services.askOptional && services.askOptional(inHeaderFooter ? 29 : 14, question)) {
            // The text behind the selection is checked first and the text before it second.
            if (SpellcheckCommandBefore(ranges.back().end, whole.end)) run.CheckRange(DocRange{ranges.back().end, whole.end});
            if (!run.Stopped() && SpellcheckCommandBefore(whole.start, ranges.front().start))
                run.CheckRange(DocRange{whole.start, ranges.front().start});
        }
    }
    if (!run.Stopped() && !run.singleWord_) CheckHeadersFooters(document, run);
    if (services.endProgress) services.endProgress();
    document.PopFlag();
    // Change All lasts for one command. The lists are dropped ahead of the returns below and
    // before the repeated run, so they do not carry over.
    for (auto& spellchecker : manager.Spellcheckers) spellchecker->ChangeAllList.reset();
    if (run.Stopped() || run.singleWord_) return run.Changes();
    // Holds when words were seen and none of them had a language. The user is asked for one, it is
    // applied as an undoable operation, and the check starts over.
    if (run.WordsSeen() > 0 && run.WordsSeen() == run.UncodedWords()) {
        if (services.inform) services.inform(0, kNoLanguageCoding);
        DWORD language = 0;
        if (services.chooseLanguage && services.chooseLanguage(language)) {
            // The language goes to the first selected range, or to the whole story when the
            // command began without a selection.
            const DocRange target = selected ? ranges.front() : editable;
            model::CharFormat format = model::AllMixedCharFormat();
            // Only the Language slot is given a value, on top of a format whose slots are all set
            // to mixed.
            format[model::CharSlot::Language] = static_cast<std::int32_t>(language);
            model::TDoc::BeginEdit(&document);
            auto operation = std::make_unique<editing::TOperation>(document, kChangeLanguageKind);
            editing::FormatCharacters(document, nullptr, &target, format, editing::kFormatNoSelectionRestore);
            document.EndOperation();
            document.ApplyPostActions();
            document.CommitOperation(operation.release());
            model::TDoc::EndEdit();
            // The empty range is not read in this mode, as the command works from the caret and
            // the selection. The nested call makes its own run, so its changes are added to those
            // of this one.
            return run.Changes() + manager.Spellcheck(document, kSpellcheckCommand, DocRange{});
        }
        return run.Changes();
    }
    if (SpellcheckCommandBefore(caret, editable.end) || (caret.paragraph == editable.end.paragraph && caret.offset == editable.end.offset)) {
        // Back where the command began; a checked selection gives way to the caret too, as the
        // words asked about have taken its place.
        document.PlaceCursor(caret, 4);
    }
    document.ScrollToCaret(0);
    std::u16string message(kSpellcheckComplete);
    const std::size_t at = message.find(u"%d");
    // The message text must contain both %d and %s: replace throws std::out_of_range when given
    // the npos of a failed find.
    message.replace(at, 2, Utf8ToWide(std::to_string(run.Changes())));
    const std::size_t tail = message.find(u"%s");
    // The second placeholder becomes a caution when some words had no language and disappears
    // otherwise.
    message.replace(tail, 2, run.UncodedWords() > 0 ? std::u16string(kUncodedCaution) : std::u16string());
    if (services.inform) services.inform(48, message);
    return run.Changes();
}

}  // namespace

void SetSpellcheckDialogPort(SpellcheckDialogPort port) { DialogPort() = std::move(port); }
QUILLORA_SERVICE_PORT(SetSpellcheckDialogPort, DialogPort() != nullptr);

std::u16string SpellcheckLanguageName(DWORD language) {
    const SpellcheckCommandServices& services = CommandServices();
    return services.languageName ? services.languageName(language) : Utf8ToWide(std::to_string(language));
}

void SpellcheckInform(int id, const std::u16string& text) {
    if (CommandServices().inform) CommandServices().inform(id, text);
}

void SetSpellcheckCommandServices(SpellcheckCommandServices services) { CommandServices() = std::move(services); }
QUILLORA_SERVICE_PORT(SetSpellcheckCommandServices, CommandServices().askOptional != nullptr);

// True when the same word stands twice with nothing but spaces between. In "The the", with words
// at 0 to 3 and 4 to 7, the lengths match, the letters match without regard to case and offset 3
// is a space, so the pair is doubled. "the, the" fails on the comma.
bool IsDoubledPair(std::string_view text, int firstStart, int firstEnd, int secondStart, int secondEnd) {
    // Tested before any text is cut out, so that the offsets below lie within the text.
    if (firstStart < 0 || secondEnd > static_cast<int>(text.size()) || firstEnd > secondStart) return false;
    if (firstEnd - firstStart != secondEnd - secondStart || firstEnd <= firstStart) return false;
    const std::string_view first = text.substr(static_cast<std::size_t>(firstStart), static_cast<std::size_t>(firstEnd - firstStart));
    const std::string_view second = text.substr(static_cast<std::size_t>(secondStart), static_cast<std::size_t>(secondEnd - secondStart));
    // Repeated numbers such as "10 10" are common in lists and tables and do not count.
    if (SpellcheckCommandIsInteger(first) || SpellcheckCommandIsInteger(second)) return false;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(first[i])) != std::tolower(static_cast<unsigned char>(second[i])))
            return false;
    // Without a gap the two spans are parts of one run of letters, not two words.
    if (secondStart == firstEnd) return false;
    for (int i = firstEnd; i < secondStart; ++i)
        if (text[static_cast<std::size_t>(i)] != ' ') return false;
    return true;
}

void TSpellcheckManager::FindMisspeltWordAtCaret(TDoc& document) {
    // Cleared before any return, so a caret without a word leaves no result from the last place.
    WordAtCaret = TMisspeltWordAtCaretPos{};
    Suggestions.clear();
    if (document.ParagraphCount() == 0) return;
    TMisspeltWordAtCaretPos& found = WordAtCaret;
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(*this, document, document.cursor, span, language);
    if (span.Span.length <= 0) {
        // Just after a word: step back over the spaces and punctuation before the caret.
        DocPosition back = document.cursor;
        const std::string_view text = SpellcheckCommandParagraphText(document, back.paragraph);
        // The caret can stand behind the text that the view holds, so it is held to the size
        // before bytes are read.
        int offset = std::min<int>(back.offset, static_cast<int>(text.size()));
        const int from = offset;
        // With the caret at 6 in "word. " the loop passes the space and the full stop and stops at
        // 4, just behind the "d". Bytes from 0x80 up count as letters, as isalnum might not know
        // them.
        while (offset > 0) {
            const unsigned char c = static_cast<unsigned char>(text[static_cast<std::size_t>(offset - 1)]);
            if (c >= 0x80 || std::isalnum(c)) break;
            --offset;
        }
        // Looks again only if the loop moved and met a letter before the start of the paragraph.
        if (offset < from && offset > 0) GetWordRange(*this, document, model::PositionAt(back.paragraph, offset), span, language);
    }
    found.Span = span.Span;
    found.Address = span.Address;
    if (span.Span.length <= 0 || span.Address) {
        // An address is remembered as one, but its length of 0 tells other callers that there is
        // no word to replace.
        found.Span.length = 0;
        return;
    }
    document.GetSpanAnsiText(span.Span, found.Word);
    found.Language = language;
    found.Range.start = span.Span.position;
    found.Range.end = model::PositionAt(span.Span.position.paragraph, span.Span.position.offset + span.Span.length);
    if (document.backgroundSpellState == kSpellNotStarted && (SCFlags & kSpellAsYouType)) {
        RestartBackgroundSpellcheck(document);
        if (RepaintMisspellings) RepaintMisspellings();
    }
    TSpellchecker* spellchecker = nullptr;
    // Asked for only when the language is coded and a spellchecker for it exists. Otherwise the
    // result says NoSpellchecker, which covers uncoded words too.
    if (language != kUncodedLanguage && HasSpellchecker(language)) spellchecker = GetSpellchecker(language, true);
    found.Spellchecker = spellchecker;
    if (!spellchecker) {
        found.NoSpellchecker = true;
        return;
    }
    found.Misspelt = spellchecker->SpellcheckWord(found.Word, -1, true, nullptr, language) == kWordMisspelled &&
                     CheckWordInPhrase(*spellchecker, document, span.Span, language, nullptr, found.Word) ==
                         kWordMisspelled;
    if (found.Misspelt) {
        TStringList list;
        spellchecker->WordInPlainQuotes = SpellcheckCommandInPlainQuotes(document, span.Span);
        // A second lookup gathers the suggestions. Correct words, which are the usual case, are
        // spared that work.
        spellchecker->SpellcheckWord(found.Word, -1, false, &list, language);
        spellchecker->WordInPlainQuotes = false;
        for (int i = 0; i < list.Count(); ++i) Suggestions.push_back(list.Get(i));
        return;
    }
    if (!(SCFlags & kSpellReportDoubled)) return;
    // The word before, over spaces only, in the same paragraph.
    const std::string_view text = SpellcheckCommandParagraphText(document, span.Span.position.paragraph);
    int before = span.Span.position.offset;
    while (before > 0 && text[static_cast<std::size_t>(before - 1)] == ' ') --before;
    // No space before the word, or only spaces back to the start of the paragraph: there is no
    // earlier word to compare with.
    if (before == span.Span.position.offset || before == 0) return;
    TSpellWordSpan previous;
    DWORD previousLanguage = 0;
    // before - 1 is the last character of the earlier word, so the lookup falls inside it.
    GetWordRange(*this, document, model::PositionAt(span.Span.position.paragraph, before - 1), previous, previousLanguage);
    const int firstStart = previous.Span.position.offset, firstEnd = firstStart + previous.Span.length;
    const int secondStart = span.Span.position.offset, secondEnd = secondStart + span.Span.length;
    if (previous.Span.length <= 0 || previous.Address ||
        previous.Span.position.paragraph != span.Span.position.paragraph ||
        !IsDoubledPair(text, firstStart, firstEnd, secondStart, secondEnd))
        return;
    model::TextSpan pair = previous.Span;
    pair.length = secondEnd - firstStart;
    const std::string pairText(text.substr(static_cast<std::size_t>(firstStart), static_cast<std::size_t>(pair.length)));
    int whole = kWordMisspelled;
    spellchecker->CheckWord(pairText, -1, whole, nullptr, language);
    if (whole == kWordCorrect ||
        CheckWordInPhrase(*spellchecker, document, pair, language, nullptr, pairText) != kWordMisspelled)
        return;
    // Span and Word go on naming the second word. The pair as a whole is found only in
    // DoubledText.
    found.Misspelt = true;
    found.Doubled = true;
    found.DoubledText = pairText;
}

int TSpellcheckManager::Spellcheck(model::TDoc& document, int mode, const model::DocRange& range,
                                   const std::u16string& replacement) {
    if (document.ParagraphCount() == 0) return 0;
    if (mode == kSpellcheckReplace) {
        // The word under the caret, as the last look at the caret found it when it still
        // stands there.
        model::TextSpan word = WordAtCaret.Span;
        // The remembered span must still fit in its paragraph before its text is read. The text is
        // then compared too, as an edit may have put another word at the same place.
        const bool current = word.length > 0 && word.position.paragraph < document.ParagraphCount() &&
                             word.position.offset + word.length <= TextEnd(document, word.position.paragraph);
        std::string now;
        if (current) document.GetSpanAnsiText(word, now);
        if (!current || now != WordAtCaret.Word) {
            FindMisspeltWordAtCaret(document);
            word = WordAtCaret.Span;
        }
        if (word.length <= 0) return 0;
        // A new run has no changes yet, so the replacement is an undo step of its own.
        TSpellcheckRun run(*this, document, mode);
        return run.ReplaceSpan(word, replacement);
    }
    DocRange editable{};
    document.GetEditableRange(editable);
    TSpellcheckRun run(*this, document, mode);
    // Both results belong to one call and are cleared before the mode is chosen. Replacing a word
    // returns above and leaves them as they were.
    LastRunFound = false;
    ReportedLanguages.clear();
    switch (mode) {
    case kSpellcheckStep: {
        // Up to 32 characters from the resume position, widened to whole words.
        do {
            // One step takes as many rounds as its time allows. Each round reads where the last
            // one stopped from the document, so a later call continues there as well.
            DocPosition start = document.spellResumePos;
            // Paragraphs whose caches are current are taken over without walking their words.
            while (!document.checkingPendingWord && !SessionSpellchecker &&
                   start.paragraph < document.ParagraphCount() && SpellcheckCommandBefore(start, editable.end)) {
                model::TPar& par = *document.Paragraph(start.paragraph);
                if (!model::IsSpellCacheCurrent(par, start.offset, start.offset + 1)) break;
                const model::ParagraphProofing& cache = model::ProofingOf(par);
                if (cache.markCountAndKinds & model::kHasOtherMark) document.hasMisspellings = 1;
                if (model::HasLanguageProblem(cache)) document.hasLanguageProblems = 1;
                const int checkedEnd = model::CheckedPartEnd(cache, start.offset);
                // When the checked part reaches the end mark, the next paragraph is tried. A part
                // that ends earlier stops the search, and the walk begins there.
                if (checkedEnd >= document.ParLength(start.paragraph) - 1) {
                    start = model::PositionAt(start.paragraph + 1, 0);
                } else {
                    start.offset = checkedEnd;
                    break;
                }
            }
            if (start.paragraph >= document.ParagraphCount() || !SpellcheckCommandBefore(start, editable.end)) {
                // The story is done: the resume position is held at its end, so the following
                // steps find no work.
                document.spellResumePos = SpellcheckCommandBefore(start, editable.end) ? start : editable.end;
                break;
            }
            document.spellResumePos = start;
            DocPosition end = start;
            int added = 0;
            // A paragraph break counts as one character, so empty paragraphs use up the allowance
            // too. From offset 0 of a paragraph of length 11, 11 characters are taken, the break
            // makes 12, and 20 remain for the next paragraph.
            while (added < kStepCharacters && SpellcheckCommandBefore(end, editable.end)) {
                const int length = document.ParLength(end.paragraph);
                if (end.offset >= length - 1) {
                    if (end.paragraph + 1 >= document.ParagraphCount()) {
                        end.offset = length;
                        break;
                    }
                    end = model::PositionAt(end.paragraph + 1, 0);
                    ++added;
                } else {
                    const int take = std::min(kStepCharacters - added, length - end.offset);
                    end.offset += take;
                    added += take;
                }
            }
            if (SpellcheckCommandBefore(editable.end, end)) end = editable.end;
            // The start is where the last step ended: a word boundary already. A word that
            // starts before the end is checked whole, and the next step goes on after it.
            run.CheckRange(DocRange{start, end});
            // The planned end is the usual resume position. A pause may have come before it and
            // takes precedence. A word may also have run over it: with an end of 20 and a word
            // from 18 to 25, the next round starts at 25.
            document.spellResumePos = end;
            const DocPosition reached = run.ReachedAt();
            if (run.Paused())
                document.spellResumePos = run.PausedAt();
            else if (reached.paragraph == end.paragraph && reached.offset > end.offset)
                document.spellResumePos = reached;
            if (!ReportedLanguages.empty() || run.UncodedWords() > 0) document.hasLanguageProblems = 1;
        } while (!run.TimeUp() && SpellcheckCommandBefore(document.spellResumePos, editable.end));
        break;
    }
    case kSpellcheckRange: {
        // Clipping comes first, so that widening starts from ends that lie within the story.
        DocRange fragment = run.Widen(Clip(document, range));
        run.CheckRange(fragment);
        break;
    }
    case kSpellcheckNextWord:
    case kSpellcheckNextLanguage: {
        const DocPosition caret = document.cursor;
        run.caret = caret;
        DocPosition from = caret;
        // The search starts one character on, then goes back to the start of the word around the
        // caret, because CheckRange passes over words it enters in the middle. Misspelled
        // recognizes a word that ends at the caret and lets it pass.
        if (from.offset < TextEnd(document, from.paragraph)) ++from.offset;
        TSpellWordSpan span;
        DWORD language = 0;
        GetWordRange(*this, document, caret, span, language);
        if (span.Span.length > 0 && span.Span.position.offset < from.offset) from.offset = span.Span.position.offset;
        run.CheckRange(DocRange{from, editable.end});
        // Nothing found up to the end of the story, so the search wraps round from its start to
        // the caret.
        if (!run.Found()) run.CheckRange(DocRange{editable.start, caret});
        if (run.Found()) {
            // The run set its caret when it found the word. Without a find the document's caret
            // stays where it was.
            document.PlaceCursor(run.caret, 4);
            LastRunFound = true;
        }
        break;
    }
    case kSpellcheckCommand:
        return Command(*this, document, run);
    default:
        break;
    }
    return run.Changes();
}

}  // namespace proofing
