/*
 * Walks a document from the caret, word by word, to find repetitions within a given distance, or
 * sentence by sentence to find one with at least a given number of words. A repeated word is first
 * tested for sameness, inflected form or homophone, then grown with its neighbours into the
 * longest matching pair of phrases, and the hit becomes the selection. The last pair reported is
 * kept in one program-wide mark, which lets a backward search resume in front of it. When nothing
 * is found, selection and caret stay as they were.
 */
#include "proofing/analysis/OverusedWordsSearch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"

namespace proofing {

using namespace model;

namespace {

// Language value that takes a word out of the search: such a word neither starts a repetition nor
// joins a growing phrase.
constexpr int kNoProofing = 1024;

// A word of the text: its span (apostrophes at both ends left out), the span as the document
// gave it, its comparison text and language.
struct OverusedWordsSearchWord {
    // Used for comparing, growing and selecting; a word consisting of nothing but apostrophes ends
    // up with an empty text.
    TextSpan span{};
    // Used for walking on through the text, since outer apostrophes still belong to the word
    // there. A length of 0 or less means that no word was found at the position.
    TextSpan raw{};
    std::string text;
    int language = 0;
};

// Takes an unsigned char because the codes above 127 would be negative in a signed char: 147 would
// arrive as -109 and match nothing.
bool IsQuoteOrGapChar(unsigned char c) {
    return c == ' ' || c == '-' || c == 34 || c == 39 || c == 96 || c == 132 || c == 145 || c == 146 || c == 147 ||
           c == 148 || c == 171 || c == 187 || c == 11 /* nonbreaking space */ || c == 12 /* nonbreaking hyphen */;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each apostrophe removed shifts or shortens the span by one, so one character of text must stand
// for one document position. A word 'tis' at offset 10 with raw length 5 gives the span 11, length
// 3.
OverusedWordsSearchWord TakeWord(TDoc& document, const DocPosition& position) {
    OverusedWordsSearchWord word;
    document.GetWordAt(position, word.raw);
    word.span = word.raw;
    if (word.raw.length <= 0)
        return word;
    word.language = document.GetLanguageAt(word.raw.position.paragraph, word.raw.position.offset);
    std::string text;
    document.GetSpanAnsiText(word.raw, text);
    text = NormalizeQuotes(text, static_cast<DWORD>(word.language));
    while (!text.empty() && text.front() == '\'') {
        text.erase(0, 1);
        ++word.span.position.offset;
        --word.span.length;
    }
    while (!text.empty() && text.back() == '\'') {
        text.pop_back();
        --word.span.length;
    }
    word.text = std::move(text);
    return word;
}

DocPosition EndOf(const TextSpan& span) {
    DocPosition end = span.position;
    end.offset += span.length;
    return end;
}

bool SamePosition(const DocPosition& a, const DocPosition& b) { return a.paragraph == b.paragraph && a.offset == b.offset; }

// The list holds each pair in one order, so both are looked up: the entry "a,an" also covers "an"
// followed by "a".
bool IsIgnoredPair(const TOverusedWords_LangData& data, const std::string& a, const std::string& b) {
    return data.IgnoredPairs.Contains(a + "," + b) || data.IgnoredPairs.Contains(b + "," + a);
}

// The text between two spans of one paragraph; false when it is empty or holds anything but
// spaces, hyphens and quotes.
bool QuietGap(TDoc& document, int paragraph, int from, int to, std::string& gap) {
    // Words that touch or overlap have no gap and are not joined. The caller may use gap only
    // after a true result.
    if (to <= from)
        return false;
    TextSpan span{{paragraph, from, 0, 0}, to - from};
    document.GetSpanAnsiText(span, gap);
    return !gap.empty() && std::all_of(gap.begin(), gap.end(), [](char c) { return IsQuoteOrGapChar(static_cast<unsigned char>(c)); });
}

// The nearest word before or after a position within its paragraph, passing over spans of
// punctuation; an empty word when there is none.
OverusedWordsSearchWord NeighbourWord(TDoc& document, DocPosition position, bool after) {
    // The search gives up after 64 moves, when a move gets nowhere, or when it leaves the
    // paragraph, so phrases never grow across a paragraph boundary.
    const int paragraph = position.paragraph;
    for (int steps = 0; steps < 64; ++steps) {
        DocPosition moved{};
        if (after)
            document.NextWordStart(position, moved);
        else
            document.PrevWordStart(position, moved);
        if (SamePosition(moved, position) || moved.paragraph != paragraph)
            return {};
        position = moved;
        OverusedWordsSearchWord word = TakeWord(document, position);
        if (word.raw.length > 0)
            return word;
    }
    return {};
}

struct Phrase {
    TextSpan span;
    std::string text;
};

// Grows the pair backwards and forwards over words that repeat as well.
bool ExtendPair(TDoc& document, Phrase& p, Phrase& q, TOverusedWords_LangData& data, unsigned flags) {
    // Stays true even when the growth is undone below. That does no harm to the caller's
    // ignored-pair test, because the single words have passed the same test already.
    bool grew = false;
    for (int direction = 0; direction < 2; ++direction) {
        const bool backward = direction == 0;
        // Set while the outermost words joined in this direction are all trivial; savedP and
        // savedQ then hold the phrases as they were before that run.
        bool remembered = false;
        Phrase savedP, savedQ;
        for (;;) {
            OverusedWordsSearchWord wp, wq;
            std::string gapP, gapQ;
            if (backward) {
                wp = NeighbourWord(document, p.span.position, false);
                wq = NeighbourWord(document, q.span.position, false);
                auto fits = [&](const OverusedWordsSearchWord& w, const Phrase& ph, std::string& gap) {
                    return w.raw.length > 0 && w.span.position.paragraph == ph.span.position.paragraph &&
                           w.span.position.offset <= ph.span.position.offset - 2 && w.language != kNoProofing &&
                           !w.text.empty() &&
                           QuietGap(document, ph.span.position.paragraph, w.span.position.offset + w.span.length,
                                    ph.span.position.offset, gap);
                };
                if (!fits(wp, p, gapP) || !fits(wq, q, gapQ))
                    break;
                // Within one paragraph the second phrase must not grow back onto the first. If p
                // ends at offset 5, the word joined to q has to start at 6 or later.
                if (p.span.position.paragraph == q.span.position.paragraph &&
                    wq.span.position.offset <= p.span.position.offset + p.span.length)
                    break;
            } else {
                wp = NeighbourWord(document, EndOf(p.span), true);
                wq = NeighbourWord(document, EndOf(q.span), true);
                auto fits = [&](const OverusedWordsSearchWord& w, const Phrase& ph, std::string& gap) {
                    return w.raw.length > 0 && w.span.position.paragraph == ph.span.position.paragraph &&
                           w.span.position.offset >= ph.span.position.offset + ph.span.length && w.language != kNoProofing &&
                           !w.text.empty() &&
                           QuietGap(document, ph.span.position.paragraph, ph.span.position.offset + ph.span.length,
                                    w.span.position.offset, gap);
                };
                if (!fits(wp, p, gapP) || !fits(wq, q, gapQ))
                    break;
                // The mirror case: the first phrase must stop short of the second. In "very very",
                // the word after the first (offsets 5 to 9) is the second phrase itself, which
                // starts at 5, so growth ends.
                if (p.span.position.paragraph == q.span.position.paragraph &&
                    wp.span.position.offset + wp.span.length >= q.span.position.offset)
                    break;
            }
            if (!IsRepetition(wp.text, wq.text, data, flags))
                break;
            // Numbers and ignored pairs may lie inside a phrase but not form its outer edge. From
            // "in", the texts "in the house" and "in the house" grow through "the" because "house"
            // follows; with "in the cat" and "in the dog" the phrases fall back to "in".
            const bool trivial = AllDigits(wp.text) || IsIgnoredPair(data, wp.text, wq.text);
            if (trivial && !remembered) {
                remembered = true;
                savedP = p;
                savedQ = q;
            } else if (!trivial) {
                remembered = false;
            }
            auto join = [&](Phrase& ph, const OverusedWordsSearchWord& w, const std::string& gap) {
                if (backward) {
                    // The length has to be updated before the offset, as it needs the old start. A
                    // phrase at 10 with length 5 that takes in a word at 6 gets length 9 and then
                    // offset 6.
                    ph.span.length += ph.span.position.offset - w.span.position.offset;
                    ph.span.position.offset = w.span.position.offset;
                    ph.text = w.text + gap + ph.text;
                } else {
                    ph.span.length = w.span.position.offset + w.span.length - ph.span.position.offset;
                    ph.text = ph.text + gap + w.text;
                }
            };
            join(p, wp, gapP);
            join(q, wq, gapQ);
            grew = true;
        }
        // The run of trivial words was not followed by a meaningful one, so it is dropped. Growth
        // made before it, including that of the backward pass, is kept.
        if (remembered) {
            p = savedP;
            q = savedQ;
        }
    }
    return grew;
}

// The last pair reported, so that Previous right after a hit starts before it.
struct Mark {
    // Only compared as an address, never dereferenced.
    TDoc* document = nullptr;
    DocRange first{}, second{};
};
Mark& LastMark() {
    static Mark mark;
    return mark;
}

DocRange RangeOf(const TextSpan& span) {
    DocRange range{};
    MakeDocPosition(span.position.paragraph, span.position.offset, range.start);
    MakeDocPosition(span.position.paragraph, span.position.offset + span.length, range.end);
    return range;
}

bool SameRange(const DocRange& a, const DocRange& b) {
    return SamePosition(a.start, b.start) && SamePosition(a.end, b.end);
}

}  // namespace

// Plain equality counts whatever the flags say; inflected forms and homophones count only when
// their flag is set. Homophones are looked up in the built-in groups and then in the user's own.
bool IsRepetition(std::string_view first, std::string_view second, TOverusedWords_LangData& data, unsigned flags) {
    if (data.SameWord(first, second))
        return true;
    if ((flags & OverusedFlag::InflectedForms) &&
        IsInflectedForm(first, second, static_cast<DWORD>(data.Language), &GetDocDictionaryForm))
        return true;
    if (flags & OverusedFlag::Homophones)
        return data.InSameGroup(first, second, data.HomophoneIndex) ||
               data.InSameGroup(first, second, data.CustomHomophoneIndex);
    return false;
}

// The mark holds only while the selection is still exactly the two ranges reported; once the user
// selects something else, a backward search starts from the caret again.
bool HasRepetitionMark(TDoc& document) {
    const Mark& mark = LastMark();
    return mark.document == &document && document.selection->Count() == 2 &&
           SameRange(document.selection->GetRange(0), mark.first) && SameRange(document.selection->GetRange(1), mark.second);
}

namespace {

// Scrolls so that one place and then another are in view (the caret visits them in turn), then
// puts the caret at its place, keeping the selection.
void ScrollToShowThenPlaceCaret(TDoc& document, std::pair<DocPosition, DocPosition> places,
                                std::pair<int, int> modes, const DocPosition& caret) {
    auto moveCaret = [&](DocPosition at) {
        document.EnsurePositionLaidOut(at, false);
        document.cursor = at;
        document.ComputeCaretPosition();
    };
    // Each place is laid out before the caret position is computed from it. Without a window there
    // is nothing to scroll, and only the caret's paragraph and offset are set.
    if (document.window) {
        moveCaret(places.first);
        document.ScrollToCaret(modes.first);
        moveCaret(places.second);
        document.ScrollToCaret(modes.second);
        moveCaret(caret);
        document.Repaint();
    } else {
        document.cursor.paragraph = caret.paragraph;
        document.cursor.offset = caret.offset;
    }
}

}  // namespace

// For each start word, the following minDistance words are compared with it; with 3, a repetition
// four words on is not seen. Searching backwards only changes the order in which start words are
// tried: the partner is still sought after the start word, and result.first is the earlier
// occurrence.
RepetitionFound FindRepetition(TDoc& document, bool next, int minDistance, unsigned flags) {
    RepetitionFound result;
    if (document.ParagraphCount() == 0)
        return result;
    DocRange editable{};
    document.GetEditableRange(editable);
    const int firstParagraph = editable.start.paragraph;
    const int lastParagraph = editable.end.paragraph;
    DocPosition position = document.cursor;
    // After a hit the caret stands behind the first phrase, so a backward search from there could
    // meet the same pair again.
    if (!next && HasRepetitionMark(document)) {
        position = document.selection->GetRange(0).start;
    } else {
        TextSpan at{};
        document.GetWordAt(position, at);
        if (at.length > 0) {
            // Going forward, a word is tried only if the caret is at its start. With the caret at
            // 12 in a word at 10 of length 4, the search begins at 15. Going backward, the loop
            // steps to the previous word before it looks, so the caret's word is left out.
            if (!next)
                position = at.position;
            else if (position.offset != at.position.offset)
                position.offset = at.position.offset + at.length + 1;
        }
    }
    // The caret may lie outside the editable range, and the step past a word may overshoot the
    // paragraph's end.
    position.paragraph = std::clamp(position.paragraph, firstParagraph, lastParagraph);
    position.offset = std::clamp(position.offset, 0, document.ParLength(position.paragraph));
    const int lastLength = document.ParLength(lastParagraph);
    for (int guard = 0; guard < 10000000; ++guard) {
        OverusedWordsSearchWord word;
        if (next) {
            word = TakeWord(document, position);
            if (position.paragraph >= lastParagraph && position.offset >= lastLength - 1)
                break;
        } else {
            if (position.paragraph <= firstParagraph && position.offset == 0)
                break;
            DocPosition before{};
            document.PrevWordStart(position, before);
            if (SamePosition(before, position))
                break;
            position = before;
            word = TakeWord(document, position);
        }
        if (word.raw.length > 0 && !word.text.empty() && !AllDigits(word.text) && word.language != kNoProofing) {
            // The start word's language chooses the lists for the whole comparison, whatever the
            // language of the other word.
            TOverusedWords_LangData& data = GetOverusedWordsData(word.language);
            DocPosition ahead = EndOf(word.raw);
            // Only real words use up the distance, since steps is raised after the check for an
            // empty span. The scan may run into later paragraphs up to the last editable one.
            for (int steps = 0; steps < minDistance;) {
                DocPosition following{};
                document.NextWordStart(ahead, following);
                if (SamePosition(following, ahead) || following.paragraph > lastParagraph)
                    break;
                ahead = following;
                const OverusedWordsSearchWord other = TakeWord(document, ahead);
                if (other.raw.length <= 0)
                    continue;
                ++steps;
                // Continues from the end of the whole word, so that the next move does not start
                // inside it.
                if (other.raw.position.offset + other.raw.length > ahead.offset)
                    ahead = EndOf(other.raw);
                if (other.text.empty() || !IsRepetition(word.text, other.text, data, flags) ||
                    IsIgnoredPair(data, word.text, other.text))
                    continue;
                Phrase p{word.span, word.text}, q{other.span, other.text};
                // A grown phrase can be on the ignored list although its single words are not, so
                // the pair is looked up again with the full texts.
                if (ExtendPair(document, p, q, data, flags) && IsIgnoredPair(data, p.text, q.text))
                    continue;
                result.found = true;
                result.first = p.span;
                result.second = q.span;
                break;
            }
            if (result.found)
                break;
        }
        if (next) {
            DocPosition following{};
            document.NextWordStart(position, following);
            if (SamePosition(following, position))
                break;
            position = following;
        }
    }
    if (!result.found)
        return result;
    const DocRange first = RangeOf(result.first), second = RangeOf(result.second);
    // Selects the whole stretch from the first phrase to the second, then replaces it by two
    // separate ranges; SelectionChanged follows once both are filled in.
    document.SetSelection(first.start.paragraph, first.start.offset, 0, second.end.offset, second.end.paragraph);
    document.selection->SetCount(2);
    document.selection->GetRange(0) = first;
    document.selection->GetRange(1) = second;
    document.SelectionChanged();
    // The view shows the first occurrence and then the second; the caret ends after the first.
    LastMark() = {&document, first, second};
    ScrollToShowThenPlaceCaret(document, {first.start, second.end}, {0, 0}, first.end);
    return result;
}

// A sentence with exactly minWords words already counts as a hit. The search works on a copy of
// the position, so the caret moves only for a hit.
SentenceFound FindOverlongSentence(TDoc& document, bool next, int minWords) {
    SentenceFound result;
    if (document.ParagraphCount() == 0)
        return result;
    DocRange editable{};
    document.GetEditableRange(editable);
    const bool selected = document.HasSelection();
    DocPosition position = selected ? document.selection->GetRange(0).start : document.cursor;
    DocRange sentence{};
    document.GetSentenceRange(position, sentence);
    const bool empty = SamePosition(sentence.start, sentence.end);
    // The sentence at the start is skipped, which keeps a selected hit from being found again. The
    // exception is a forward search without a selection whose caret is not past the sentence's
    // start: that sentence is examined too.
    if (!empty && !(!selected && next && sentence.start.offset >= document.cursor.offset &&
                    sentence.start.paragraph == document.cursor.paragraph)) {
        if (next)
            position = sentence.end;
        else
            position = sentence.start, --position.offset;
    }
    auto countWords = [&](const DocRange& range) {
        int words = 0;
        DocPosition at = range.start;
        for (int guard = 0; guard < 100000; ++guard) {
            TextSpan span{};
            document.GetWordAt(at, span);
            // A word that began before this position has been counted already or lies partly
            // outside the sentence, so it is left out.
            if (span.length > 0 && span.position.offset >= at.offset)
                ++words;
            DocPosition following{};
            document.NextWordStart(at, following);
            if (SamePosition(following, at) || following.paragraph != range.start.paragraph ||
                following.offset >= range.end.offset)
                break;
            at = following;
        }
        return words;
    };
    for (int guard = 0; guard < 10000000; ++guard) {
        // Stepping back from a sentence that starts at offset 0 gives -1, which means the end of
        // the previous paragraph; hidden paragraphs are passed over.
        if (position.offset < 0) {
            if (position.paragraph <= editable.start.paragraph)
                break;
            --position.paragraph;
            while (position.paragraph > editable.start.paragraph && document.IsHiddenParagraph(position.paragraph))
                --position.paragraph;
            position.offset = std::max(0, document.ParLength(position.paragraph) - 1);
        }
        if (position.offset >= document.ParLength(position.paragraph)) {
            ++position.paragraph;
            while (position.paragraph <= editable.end.paragraph && document.IsHiddenParagraph(position.paragraph))
                ++position.paragraph;
            if (position.paragraph > editable.end.paragraph)
                break;
            position.offset = 0;
        }
        document.GetSentenceRange(position, sentence);
        // The sentence returned may be empty or lie on the wrong side of the position. Moving on
        // by one character then keeps the loop from asking for the same sentence again.
        const bool none = SamePosition(sentence.start, sentence.end) ||
                          (next ? sentence.end.offset <= position.offset && sentence.end.paragraph == position.paragraph
                                : sentence.start.offset > position.offset && sentence.start.paragraph == position.paragraph);
        if (none) {
            position.offset += next ? 1 : -1;
            continue;
        }
        const int words = countWords(sentence);
        if (words >= minWords) {
            result = {true, sentence, words};
            break;
        }
        if (next)
            position = sentence.end;
        else
            position = sentence.start, --position.offset;
    }
    if (!result.found)
        return result;
    const DocRange& r = result.range;
    document.SetSelection(r.start.paragraph, r.start.offset, 0, r.end.offset, r.end.paragraph);
    document.SelectionChanged();
    // The sentence's end and then its start are brought into view.
    ScrollToShowThenPlaceCaret(document, {r.end, r.start}, {2, 5}, r.start);
    return result;
}

}  // namespace proofing
