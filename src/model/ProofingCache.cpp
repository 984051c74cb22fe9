/*
 * Keeps two things for a paragraph: the list of its words, with separators, sentence numbers and
 * positions, and its spell-check results, which are checked character ranges and marks. The word
 * list comes from one walk over the normalised stream and holds while the WordListValid flag is
 * set. The results belong to a generation number instead: functions that add to them call
 * RefreshSpellCache first, which empties them when the number has changed. Ranges and marks stay
 * sorted, because lookups use binary search. Language questions go to installed services, several
 * with built-in fallbacks. A pending word is checked once the cursor leaves it.
 */
#include "model/ProofingCache.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "framework/CodePages.h"
#include "framework/Format.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/TextExtraction.h"
#include "platform/ServicePorts.h"
#include "platform/core/Ascii.h"

namespace model {

// Paragraph.h only forward-declares ParagraphProofing, so the delete has to stand here, where the
// type is complete and its destructor is known.
void ParagraphProofingDeleter::operator()(ParagraphProofing* caches) const {
    delete caches;
}

namespace {

// EndWord leaves words of this language value out of the list.
constexpr int kNotProofed = 1024;
constexpr int kProofingCacheSymbolCharset = 2;

// A function-local static is built at the first call, so the services can be installed at any
// point of start-up. Until then each member is unset and callers take their fallback.
ProofingCacheServices& CurrentProofingCacheServices() {
    static ProofingCacheServices services;
    return services;
}

// Digits with the inner separators of numbers ("3,5", "12:30", "1/2").
bool LooksNumeric(const std::string& word) {
    // Only the first character must be a digit: "12-" passes, "-12" does not.
    if (word.empty() || !platform::IsAsciiDigit(word.front())) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return platform::IsAsciiDigit(c) || c == ',' || c == '.' || c == '/' || c == ':' || c == '-';
    });
}

// Erases one space of each pair until no pair is left, so three spaces end as one. The result is
// never empty, and FinishSentence relies on that when it reads the first and last byte.
std::string Collapse(std::string separator) {
    for (std::size_t at; (at = separator.find("  ")) != std::string::npos;) separator.erase(at, 1);
    return separator.empty() ? " " : separator;
}

// The document's sentence range when the paragraph stands in its document. Otherwise a sentence
// ends after sentence punctuation followed by a space, a control character or the end of the
// paragraph, together with the spaces after it.
int DefaultSentenceEnd(TPar& paragraph, int start) {
    // The index alone is not enough: the document must hold this very paragraph at that position,
    // or the range would describe another text.
    TDoc* document = paragraph.Document();
    if (document && paragraph.index >= 0 && paragraph.index < document->ParagraphCount() &&
        document->Paragraph(paragraph.index) == &paragraph) {
        DocRange range{};
        document->GetSentenceRange(DocPosition{paragraph.index, start, 0, 0}, range);
        // A sentence that runs on into another paragraph is cut at the end of this one.
        if (range.end.paragraph != paragraph.index) return paragraph.Length();
        // An end that does not pass start would stop the walk's progress, so such an answer falls
        // through to the scan below.
        if (range.end.offset > start) return range.end.offset;
    }
    const ProofingCacheServices& services = CurrentProofingCacheServices();
    const std::string_view text = paragraph.PlainText().View();
    const int length = static_cast<int>(text.size());
    for (int i = start; i < length; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const bool punctuation = services.isSentencePunctuation ? services.isSentencePunctuation(c)
                                                                : (c == '.' || c == '!' || c == '?');
        if (!punctuation) continue;
        // Punctuation directly followed by a visible character, as in "3.5", does not end a
        // sentence.
        if (i + 1 < length && static_cast<std::uint8_t>(text[i + 1]) > ' ') continue;
        // In "Hi.  Go" the dot is at 2, so end starts at 3, skips the spaces at 3 and 4, and 5 is
        // returned, the index of "G".
        int end = i + 1;
        while (end < length && text[end] == ' ') ++end;
        return end;
    }
    return length;
}

// A word waits here until its sentence is finished, because the separator after it is known only
// when the next word or the sentence end arrives.
struct SentenceWord {
    std::string key;
    int start;
    int end;
    bool number;
    std::string separatorBefore;  // in the code page of the word's font
    unsigned codePage;
};

// Separators are bytes of the paragraph's code page; the list keeps them as UTF-8 text.
std::string SeparatorText(const std::string& bytes, unsigned codePage) {
    // ASCII bytes are the same in UTF-8, so they need no conversion.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; }))
        return bytes;
    return WideToUtf8(AnsiToWideCP(bytes, codePage));
}

// Builds the list in one pass over the stream. charIndex_ keeps step with the plain text: text
// bytes and character tags move it by one, attribute and object tags leave it. Bytes gather in
// word_ or separator_, EndWord moves a finished word to sentence_, and FinishSentence moves the
// sentence to words_. An instance serves one Walk.
class WordListBuilder {
public:
    explicit WordListBuilder(TPar& paragraph) : paragraph_(paragraph), services_(CurrentProofingCacheServices()) {
        // These hold until the first language or font tag in the stream replaces them.
        language_ = DefaultCharFormat()[CharSlot::Language];
        font_ = DefaultCharFormat()[CharSlot::Font];
    }

    std::vector<ListedWord> Walk() {
        length_ = paragraph_.Length();
        // Must come before the walk, as EndWord asks InAddress about each word.
        FindAddresses();
        sentenceEnd_ = NextSentenceEnd(0);
        const std::uint8_t* data = paragraph_.Stream().Data();
        const int size = paragraph_.Stream().Size();
        for (int pos = 0; pos < size && charIndex_ < length_;) {
            const int itemLength = StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                for (int i = 0; i < itemLength; ++i) {
                    // At the last byte of a run next is 0, so number separators are judged only
                    // within one run.
                    const std::uint8_t next = i + 1 < itemLength ? data[pos + i + 1] : 0;
                    TextByte(data[pos + i], next);
                    Advance();
                }
            } else if (itemLength >= kTagSize) {
                Tag(TagTypeAt(data, pos), TagValueAt(data, pos));
            }
            pos += itemLength;
        }
        // Advance finishes a sentence only on reaching its end, so whatever is left when the
        // stream runs out earlier is finished here.
        if (!sentence_.empty() || !word_.empty()) FinishSentence();
        return std::move(words_);
    }

private:
    // Words are cut at dots and slashes, so addresses are found on the whitespace-delimited
    // tokens of the text, without the punctuation that closes a sentence or a clause.
    void FindAddresses() {
        const std::string_view text = paragraph_.PlainText().View();
        // The walk has not started, so this is the default font's code page, used for the whole
        // text.
        const unsigned codePage = ParagraphCodePage(font_);
        for (std::size_t i = 0; i < text.size();) {
            // Special characters have codes from 2 to 20 in the plain text, so tabs, breaks and
            // the paragraph end also delimit tokens.
            if (static_cast<std::uint8_t>(text[i]) <= ' ') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && static_cast<std::uint8_t>(text[end]) > ' ') ++end;
            std::size_t last = end;
            while (last > i && std::string_view(".,;:!?)\"'").find(text[last - 1]) != std::string_view::npos) --last;
            const std::string token(text.substr(i, last - i));
            const bool address = services_.isAddressToken ? services_.isAddressToken(WideToUtf8(AnsiToWideCP(token, codePage)))
                                                          : LooksLikeWebAddress(AnsiToWideCP(token, codePage));
            // A token made only of closing punctuation has shrunk to nothing and gives no range.
            if (address && last > i) addresses_.push_back({static_cast<int>(i), static_cast<int>(last)});
            i = end;
        }
    }

    // The word must lie wholly inside one address; both ranges exclude their end.
    bool InAddress(int start, int end) const {
        return std::any_of(addresses_.begin(), addresses_.end(),
                           [=](const std::pair<int, int>& a) { return start >= a.first && end <= a.second; });
    }

    // The result always lies past start or is the paragraph's length, so an unhelpful answer makes
    // the rest of the text one sentence.
    int NextSentenceEnd(int start) {
        const int end = services_.sentenceEnd ? services_.sentenceEnd(paragraph_, start)
                                              : DefaultSentenceEnd(paragraph_, start);
        return end > start ? end : length_;
    }

    // Called once after each character has been handled, so TextByte still sees that character's
    // own index. At a sentence end the open word is closed before the next end is looked up from
    // the new index.
    void Advance() {
        ++charIndex_;
        if (charIndex_ >= sentenceEnd_) {
            FinishSentence();
            if (charIndex_ < length_) sentenceEnd_ = NextSentenceEnd(charIndex_);
        }
    }

    bool IsApostrophe(std::uint8_t c) const {
        if (services_.isApostrophe) return services_.isApostrophe(c, language_);
        return c == '\'' || c == 145 || c == 146;
    }

    void TextByte(std::uint8_t c, std::uint8_t next) {
        // Characters in a symbol font are no letters: each one ends the word and counts as a
        // space.
        if (symbol_) {
            EndWord();
            separator_ += ' ';
            return;
        }
        // Quote variants are folded to the plain forms first, so the tests below and the stored
        // word see one spelling of each.
        if (IsApostrophe(c)) c = '\'';
        else if (c == 132 || c == 147 || c == 148 || c == 171 || c == 187) c = '"';
        const bool separates = services_.isSeparator ? services_.isSeparator(c, language_) : IsSeparatorChar(c);
        const bool apostropheSeparates =
            c == '\'' && services_.apostropheSeparates && services_.apostropheSeparates(language_);
        if (separates || apostropheSeparates) {
            // Keeps a number whole: in "12:30" the colon follows a digit and next is "3", so it
            // joins the word. In "3, 5" next is a space, so the comma separates.
            const bool innerNumber = !word_.empty() && platform::IsAsciiDigit(word_.back()) &&
                                     (c == ',' || c == '.' || c == '/' || c == ':') && platform::IsAsciiDigit(static_cast<char>(next));
            if (!innerNumber) {
                EndWord();
                // These three still cut the word but leave no trace in the separator, so "for $5"
                // has just a space before "5".
                if (c != '#' && c != '$' && c != 128) separator_ += static_cast<char>(c);
                return;
            }
        }
        // The first byte fixes the start; the end follows from the word's length, one byte per
        // character.
        if (word_.empty()) wordStart_ = charIndex_;
        word_ += static_cast<char>(c);
    }

    void Tag(int type, std::uint32_t value) {
        // Attribute tag types are CharFormat slot numbers, so they compare directly with CharSlot.
        // An attribute tag does not end the word, which lets a partly bold word stay whole.
        if (type == CharSlot::Font) {
            font_ = static_cast<std::int32_t>(value);
            symbol_ = FontCharsetOf(font_) == kProofingCacheSymbolCharset;
        } else if (type == CharSlot::Language) {
            language_ = static_cast<int>(value);
        } else if (TagInSet(kCharacterTags, type)) {
            EndWord();
            // Codes 12 to 15, the two hyphens and the two dashes, count as "-"; every other
            // character tag counts as a space.
            const bool dash = type == TagType::Special && value >= CharCode::NonBreakingHyphen &&
                              value <= CharCode::OptionalHyphen;
            separator_ += dash ? '-' : ' ';
            Advance();
        }
    }

    // Closes the gathered word and adds it to the sentence, unless it is an address, unproofed or
    // empty. A word left out does not clear separator_, so the separators on both sides of it run
    // together in front of the next word: two single spaces collapse to one.
    void EndWord() {
        if (word_.empty()) return;
        std::string word = std::move(word_);
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        word_.clear();
        int start = wordStart_;
        int end = wordStart_ + static_cast<int>(word.size());
        const unsigned codePage = ParagraphCodePage(font_);
        auto utf8 = [codePage](const std::string& bytes) { return WideToUtf8(AnsiToWideCP(bytes, codePage)); };
        if (InAddress(start, end)) return;
        if (language_ == kNotProofed) return;
        // Leading apostrophes go one at a time, and only while the checker rejects the word with
        // them; start moves along so the position fits what is left.
        while (!word.empty() && word.front() == '\'' && services_.checkWord &&
               !services_.checkWord(utf8(word), language_)) {
            word.erase(0, 1);
            ++start;
        }
        // One closing apostrophe is dropped without asking the checker.
        if (!word.empty() && word.back() == '\'') {
            word.pop_back();
            --end;
        }
        std::string text = utf8(word);
        if (services_.normalizeApostrophes) {
            // The end shifts by the change in UTF-16 length: a text going from 6 units to 5 moves
            // end from 20 to 19.
            const std::size_t before = Utf8ToWide(text).size();
            text = services_.normalizeApostrophes(text, language_);
            end += static_cast<int>(Utf8ToWide(text).size()) - static_cast<int>(before);
        }
        if (text.empty() || text == "&") return;
        long double value = 0;
        const bool number = TextToFloat(text, value) || LooksNumeric(text) ||
                            (services_.isNumberLike && services_.isNumberLike(text));
        std::string key = services_.wordKey ? services_.wordKey(text, language_) : text;
        sentence_.push_back({std::move(key), start, end, number, Collapse(separator_), codePage});
        separator_.clear();
    }

    bool HasSentencePunctuation(const std::string& separator) const {
        return std::any_of(separator.begin(), separator.end(), [this](char c) {
            const auto b = static_cast<std::uint8_t>(c);
            return services_.isSentencePunctuation ? services_.isSentencePunctuation(b)
                                                   : (b == '.' || b == '!' || b == '?');
        });
    }

    // EndWord comes first, so that separator_ then holds only what follows the last word. The
    // sentence number rises even when no word was found, so numbers in the list can have gaps.
    void FinishSentence() {
        EndWord();
        const std::string trailing = Collapse(separator_);
        separator_.clear();
        const int count = static_cast<int>(sentence_.size());
        for (int i = 0; i < count; ++i) {
            SentenceWord& word = sentence_[i];
            const std::string& after = i + 1 < count ? sentence_[i + 1].separatorBefore : trailing;
            // The paragraph number is 0 here and is filled in by BuildParagraphWordList. The three
            // closing flags say that no "-" stands directly before the word, none directly after
            // it, and that it follows another word of its sentence without sentence punctuation
            // between. In "well-known" the second is false for "well" and the first for "known".
            words_.push_back({std::move(word.key), SeparatorText(word.separatorBefore, word.codePage), sentenceNumber_,
                              {0, word.start, word.end, static_cast<std::uint8_t>(word.number), 0, 0, 0},
                              word.separatorBefore.back() != '-', after.front() != '-',
                              i > 0 && !HasSentencePunctuation(word.separatorBefore)});
        }
        sentence_.clear();
        ++sentenceNumber_;
    }

    TPar& paragraph_;
    const ProofingCacheServices& services_;
    int length_ = 0;
    int charIndex_ = 0;
    int sentenceEnd_ = 0;
    int sentenceNumber_ = 0;
    int language_;
    std::int32_t font_;
    bool symbol_ = false;
    std::string word_;
    int wordStart_ = 0;
    // Raw bytes seen since the last word that was kept.
    std::string separator_;
    std::vector<SentenceWord> sentence_;
    std::vector<ListedWord> words_;
    std::vector<std::pair<int, int>> addresses_;  // character ranges of address tokens
};

// Without the service the number stays 0, so a cache once stamped with it does not go stale.
std::uint32_t CurrentGeneration() {
    return CurrentProofingCacheServices().generation ? CurrentProofingCacheServices().generation() : 0;
}

}  // namespace

void SetProofingCacheServices(ProofingCacheServices services) {
    CurrentProofingCacheServices() = std::move(services);
}
QUILLORA_SERVICE_PORT(SetProofingCacheServices, CurrentProofingCacheServices().generation != nullptr);

// Creates the caches on first use. Functions that only look or clear test paragraph.proofing first
// where they can, to spare an allocation.
ParagraphProofing& ProofingOf(TPar& paragraph) {
    if (!paragraph.proofing) paragraph.proofing.reset(new ParagraphProofing);
    return *paragraph.proofing;
}

// Must run before results are added: results stored under an old generation would be wiped by the
// next refresh. The word list is left alone, as it depends on the text and not on the generation.
void RefreshSpellCache(TPar& paragraph) {
    ParagraphProofing& cache = ProofingOf(paragraph);
    const std::uint32_t generation = CurrentGeneration();
    if (cache.generation == generation) return;
    cache.generation = generation;
    cache.checked.clear();
    cache.marks.clear();
    cache.longestMark = 0;
    cache.markCountAndKinds = 0;
    cache.uncodedText = false;
    // A negative count would turn into a huge size in the conversion below, so it is raised to 0.
    const int checkers = CurrentProofingCacheServices().checkerCount ? std::max(0, CurrentProofingCacheServices().checkerCount()) : 0;
    for (auto& values : cache.perChecker) values.assign(static_cast<std::size_t>(checkers), 0);
}

// Keeps the parts sorted, with a gap between neighbours; end is exclusive. An empty range adds
// nothing and a reversed one is turned round.
void ExtendCheckedRange(TPar& paragraph, int start, int end) {
    if (start == end) return;
    if (start > end) std::swap(start, end);
    RefreshSpellCache(paragraph);
    std::vector<CheckedPart>& parts = ProofingOf(paragraph).checked;
    // The parts from first up to last overlap or touch the new one and are joined with it.
    const auto first = std::lower_bound(parts.begin(), parts.end(), start,
                                        [](const CheckedPart& part, int at) { return part.end < at; });
    auto last = first;
    // With parts 0-5 and 8-12, adding 5-8 touches both, and the loop joins all three into 0-12.
    CheckedPart joined{start, end};
    for (; last != parts.end() && last->start <= end; ++last) {
        joined.start = std::min(joined.start, last->start);
        joined.end = std::max(joined.end, last->end);
    }
    // Nothing touches the new part, and first is the place that keeps the order.
    if (first == last) {
        parts.insert(first, joined);
        return;
    }
    *first = joined;
    parts.erase(first + 1, last);
}

namespace {

// The checked part that holds offset, or parts.end().
std::vector<CheckedPart>::const_iterator PartHolding(const std::vector<CheckedPart>& parts, int offset) {
    // Finds the first part starting after offset; only the one before it can hold offset, since
    // parts are sorted and do not overlap.
    const auto after = std::upper_bound(parts.begin(), parts.end(), offset,
                                        [](int at, const CheckedPart& part) { return at < part.start; });
    if (after == parts.begin()) return parts.end();
    const auto part = std::prev(after);
    return offset < part->end ? part : parts.end();
}

}  // namespace

// Returns offset itself when that character is unchecked. The generation is not compared here.
int CheckedPartEnd(const ParagraphProofing& cache, int offset) {
    const auto part = PartHolding(cache.checked, offset);
    return part == cache.checked.end() ? offset : part->end;
}

namespace {

// Orders by start, then end. The value takes no part, so a range can carry only one mark.
bool MarkBefore(const SpellMark& mark, const SpellMark& other) {
    return mark.key1 != other.key1 ? mark.key1 < other.key1 : mark.key2 < other.key2;
}

std::uint32_t MarkKind(const SpellMark& mark) { return mark.value == kSpellMarkSpecial ? kHasSpecialMark : kHasOtherMark; }

}  // namespace

void AddSpellMark(TPar& paragraph, std::int32_t key1, std::int32_t key2, std::int32_t value) {
    RefreshSpellCache(paragraph);
    ParagraphProofing& cache = ProofingOf(paragraph);
    const SpellMark added{key1, key2, value};
    const auto at = std::lower_bound(cache.marks.begin(), cache.marks.end(), added, MarkBefore);
    // A second mark on the same range is ignored and the first value stays.
    if (at != cache.marks.end() && at->key1 == key1 && at->key2 == key2) return;
    cache.marks.insert(at, added);
    // MarksNear uses this length to decide how far back to look, so it must not be less than that
    // of any stored mark.
    cache.longestMark = std::max(cache.longestMark, key2 - key1);
    const std::uint32_t kinds = (cache.markCountAndKinds & ~kMarkCountMask) |
                                (value == kSpellMarkSpecial ? kHasSpecialMark : kHasOtherMark);
    cache.markCountAndKinds = kinds | (static_cast<std::uint32_t>(cache.marks.size()) & kMarkCountMask);
}

// Refreshing first matters: a later refresh to the current generation would clear the flag again.
void MarkUncodedText(TPar& paragraph) {
    RefreshSpellCache(paragraph);
    ProofingOf(paragraph).uncodedText = true;
}

bool HasLanguageProblem(const ParagraphProofing& cache) {
    return (cache.markCountAndKinds & kHasSpecialMark) != 0 || cache.uncodedText;
}

bool IsSpellCacheCurrent(TPar& paragraph, int start, int end) {
    const ParagraphProofing& cache = ProofingOf(paragraph);
    if (cache.generation != CurrentGeneration()) return false;
    // An empty range holds nothing to check.
    if (start >= end) return true;
    // One part is enough to test, because ExtendCheckedRange joins parts that touch.
    const auto part = PartHolding(cache.checked, start);
    return part != cache.checked.end() && end <= part->end;
}

bool MisspellingEndsAt(TPar& paragraph, int end) {
    if (!paragraph.proofing) return false;
    const ParagraphProofing& cache = ProofingOf(paragraph);
    const std::size_t count = std::min<std::size_t>(cache.markCountAndKinds & kMarkCountMask, cache.marks.size());
    for (std::size_t m = 0; m < count; ++m) {
        const SpellMark& mark = cache.marks[m];
        // Marks are sorted by start, so the one found first is the longest ending here. It counts
        // only if its whole range is checked in the current generation.
        if (mark.value != kSpellMarkSpecial && mark.key1 < end && mark.key2 == end)
            return IsSpellCacheCurrent(paragraph, mark.key1, end);
    }
    return false;
}

void BuildParagraphWordList(TPar& paragraph, int index) {
    // Normalisation clears WordListValid among its flags (0x0040 is in 0x1BF0), so it has to run
    // before the flag is tested.
    NormalizeParagraphStream(paragraph);
    ParagraphProofing& cache = ProofingOf(paragraph);
    if (!cache.wordList) cache.wordList = std::make_unique<ParagraphWordList>();
    ParagraphWordList& list = *cache.wordList;
    if (!(paragraph.flags & ParFlag::WordListValid)) {
        list.words.clear();
        // The end mark alone holds no words.
        if (paragraph.Length() > 1) list.words = WordListBuilder(paragraph).Walk();
        paragraph.flags |= ParFlag::WordListValid;
    }
    // Done even for a list that was still valid, since the paragraph may have moved to another
    // index meanwhile.
    for (ListedWord& word : list.words) word.position.paragraph = index;
}

// Joins the words first to last, both included, with the separators between them; the separator
// before the first is left out. Both must be valid indexes, as nothing checks them.
std::string ListedText(const ParagraphWordList& list, int first, int last) {
    std::string text = list.words[static_cast<std::size_t>(first)].text;
    for (int k = first + 1; k <= last; ++k) {
        const ListedWord& word = list.words[static_cast<std::size_t>(k)];
        text.append(word.separator).append(word.text);
    }
    return text;
}

// One position from the start of the first word to the end of the last, flagged as a number if
// either of those two is one.
WordPosition ListedPosition(const ParagraphWordList& list, int first, int last) {
    const WordPosition& a = list.words[static_cast<std::size_t>(first)].position;
    const WordPosition& b = list.words[static_cast<std::size_t>(last)].position;
    return {a.paragraph, a.start, b.end, static_cast<std::uint8_t>(a.number || b.number),
            static_cast<std::uint8_t>(first != last), 0, 0};
}

namespace {
PendingWordCheck pendingWordCheck = nullptr;
// Set while a character that is not a word delimiter is being typed.
constexpr int kNonDelimiterTyped = 74;
}  // namespace

// Unlike RefreshSpellCache this keeps the generation and the per-checker values, so the cache
// stays current but with nothing checked.
void ForgetSpellCheck(TPar& paragraph) {
    if (!paragraph.proofing) return;
    ParagraphProofing& cache = *paragraph.proofing;
    cache.checked.clear();
    cache.marks.clear();
    cache.longestMark = 0;
    cache.markCountAndKinds = 0;
    cache.uncodedText = false;
}

// Gives a half-open index range of candidates. Some may end before start, so callers still test
// each for overlap.
MarkIndexes MarksNear(const ParagraphProofing& cache, int start, int end) {
    const std::vector<SpellMark>& marks = cache.marks;
    const std::size_t count = std::min<std::size_t>(cache.markCountAndKinds & kMarkCountMask, marks.size());
    // Only marks that start before end, and no more than the longest mark before start, can
    // meet the range.
    auto startsBefore = [](const SpellMark& mark, std::int32_t at) { return mark.key1 < at; };
    const auto last = std::lower_bound(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(count), end, startsBefore);
    // With a longest mark of 10 and the range 50-60, candidates start from 40 to 59. The
    // subtraction is done in 64 bits so that a very low start cannot overflow.
    const auto first =
        std::lower_bound(marks.begin(), last, static_cast<std::int32_t>(std::max<std::int64_t>(
                                                  INT32_MIN, static_cast<std::int64_t>(start) - cache.longestMark)),
                         startsBefore);
    return {static_cast<std::size_t>(first - marks.begin()), static_cast<std::size_t>(last - marks.begin())};
}

void ClearSpellMarks(TPar& paragraph, int start, int end) {
    if (!paragraph.proofing) return;
    ParagraphProofing& cache = *paragraph.proofing;
    std::vector<SpellMark>& marks = cache.marks;
    const MarkIndexes near = MarksNear(cache, start, end);
    const auto first = marks.begin() + static_cast<std::ptrdiff_t>(near.first);
    const auto last = marks.begin() + static_cast<std::ptrdiff_t>(near.last);
    std::uint32_t removed = 0;
    const auto kept = std::remove_if(first, last, [&](const SpellMark& mark) {
        // A mark that only touches the range at either end is kept. remove_if preserves the order
        // of the kept marks, so they stay sorted.
        const bool overlaps = mark.key1 < end && mark.key2 > start;
        if (overlaps) removed |= MarkKind(mark);
        return overlaps;
    });
    marks.erase(kept, last);
    // A kind of mark removed stays known only while another mark of that kind is left.
    std::uint32_t kinds = cache.markCountAndKinds & ~kMarkCountMask & ~removed;
    // Looks through the remaining marks only until every removed kind has been seen again.
    for (std::size_t i = 0; i < marks.size() && (kinds & removed) != removed; ++i) kinds |= MarkKind(marks[i]) & removed;
    // Otherwise the old length stays; a value that is too large merely widens the search in
    // MarksNear.
    if (marks.empty()) cache.longestMark = 0;
    cache.markCountAndKinds = kinds | (static_cast<std::uint32_t>(marks.size()) & kMarkCountMask);
}

void SetPendingWordCheck(PendingWordCheck check) { pendingWordCheck = check; }
QUILLORA_SERVICE_PORT(SetPendingWordCheck, pendingWordCheck != nullptr);

void CursorLeftPendingWord(TDoc& document) {
    if (!pendingWordCheck || !document.pendingWord || document.Switch(kNonDelimiterTyped)) return;
    const TextSpan& span = document.pendingWordSpan;
    const DocPosition& at = document.cursor;
    // Both edges count as inside: for a word at offset 10 with length 5, a cursor from 10 to 15
    // leaves it pending. A selection or another paragraph counts as having left.
    if (!document.HasSelection() && at.paragraph == span.position.paragraph && at.offset >= span.position.offset &&
        at.offset <= span.position.offset + span.length)
        return;
    pendingWordCheck(document, true);
}

// Checks the pending word at once, wherever the cursor stands.
void CheckPendingWord(TDoc& document) {
    if (pendingWordCheck && document.pendingWord)
        pendingWordCheck(document, true);
}

}  // namespace model
