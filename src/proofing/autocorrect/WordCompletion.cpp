/*
 * Learns the words and word sequences that are typed and turns the text before the caret into
 * ranked completions. Two lists sorted without regard to case hold the counts: the collecting
 * calls raise or lower them, and the cache functions pack them into a compressed file and back.
 * Loading replaces both lists on a worker thread without a lock, so the members that use them join
 * that thread first; DecodeCache, which the worker itself runs, does not. RankCompletions draws
 * candidates from the word list, scores them with the phrase list and the nearby text, then cuts
 * the result down; MergeCompletions blends two such results.
 */
#include "proofing/autocorrect/WordCompletion.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "framework/base/Bytes.h"
#include "framework/Zlib.h"

namespace proofing {

namespace {

// Only ASCII letters are folded. A byte from 0x80 up stays as it is, so two spellings that differ
// in the case of an accented letter are separate items.
char WordCompletionFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string WordCompletionLower(std::string text) {
    for (char& c : text)
        c = WordCompletionFold(c);
    return text;
}

// At least one capital is needed, so digits alone do not count as upper case: "A-1" gives true,
// "12" gives false. Bytes from 0x80 up are not looked at.
bool WordCompletionAllUpper(const std::string& text) {
    bool letter = false;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            return false;
        letter |= c >= 'A' && c <= 'Z';
    }
    return letter;
}

bool StartsNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (WordCompletionFold(text[i]) != WordCompletionFold(prefix[i]))
            return false;
    return true;
}

// Hyphens, apostrophes, digits and marks such as '!' belong to the word here;
// ScoreNearbyOccurrences splits its text by a narrower rule of its own.
bool WordCompletionIsWordByte(char c) { return c != ' ' && c != '\t' && c != ',' && c != ';' && c != ':' && c != '.' && c != '"'; }

// The last word of a text and the separators after it, taken off the text.
std::string TakeLastWord(std::string& text) {
    // From "in the big " this returns "big " and leaves "in the ". The separators stay with the
    // word, so that words taken one after another can be joined again into exactly the text that
    // was typed. A text of separators alone is taken whole.
    std::size_t end = text.size();
    while (end > 0 && !WordCompletionIsWordByte(text[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && WordCompletionIsWordByte(text[start - 1]))
        --start;
    std::string taken = text.substr(start);
    text.resize(start);
    return taken;
}

bool IsPhrase(const std::string& text) { return text.find(' ') != std::string::npos; }

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// The candidate matches the typed text exactly: it begins with it in the same case and is not
// all lower case.
bool MatchesTyped(const std::string& candidate, const std::string& typed) {
    // With "Uni" typed, "United" matches; with "uni" typed, "united" does not, because it has no
    // capital.
    return candidate.compare(0, typed.size(), typed) == 0 && WordCompletionLower(candidate) != candidate;
}

// Words of the nearby text that equal a candidate add 3 to its score; a phrase of the text
// (words joined by single spaces, at most 62 characters, hyphens inside words) that is a
// candidate adds 1 to it and takes 3 back from the candidate matched just before it.
void ScoreNearbyOccurrences(std::vector<TCompletion>& list, const std::vector<std::string>& texts) {
    // The pointer goes into the list itself, so the list must not grow or shrink while this
    // function runs.
    auto candidate = [&](const std::string& text) -> TCompletion* {
        for (TCompletion& c : list)
            if (CompareNoCase(c.text, text) == 0)
                return &c;
        return nullptr;
    };
    auto wordByte = [](char c) { return c == '-' || c == '\'' || (static_cast<unsigned char>(c) >= 0x80) ||
                                        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    constexpr std::size_t kLongestPhrase = 62;
    for (const std::string& text : texts) {
        for (std::size_t i = 0; i < text.size();) {
            if (!wordByte(text[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && wordByte(text[end]))
                ++end;
            TCompletion* matched = candidate(text.substr(i, end - i));
            if (matched)
                matched->score += 3;
            // Phrases starting at this word.
            std::size_t phraseEnd = end;
            // Just one space followed by a word byte carries the phrase on; a comma, a second
            // space or the end of the text closes it.
            while (phraseEnd + 1 < text.size() && text[phraseEnd] == ' ' && wordByte(text[phraseEnd + 1])) {
                std::size_t next = phraseEnd + 1;
                while (next < text.size() && wordByte(text[next]))
                    ++next;
                // The length is counted from the first word and tested before the phrase is looked
                // up, so a longer one is never compared.
                if (next - i > kLongestPhrase)
                    break;
                phraseEnd = next;
                if (TCompletion* phrase = candidate(text.substr(i, phraseEnd - i))) {
                    phrase->score += 1;
                    // Takes back what the shorter match earned at this spot. With "New" and "New
                    // York" both in the list, the text "New York" gives "New" 3 - 3 = 0 and "New
                    // York" 1.
                    if (matched)
                        matched->score -= 3;
                    matched = phrase;
                }
            }
            // Goes on behind the first word, not behind the phrase, so each later word is counted
            // and starts phrases of its own.
            i = end;
        }
    }
}

// Forms of one word stand together, behind the first of them.
void GroupForms(std::vector<TCompletion>& list, const TCompletionRequest& request) {
    // With two items or fewer there is nothing between two forms, so the order cannot change.
    if (list.size() <= 2 || !request.sameGroup)
        return;
    std::vector<TCompletion> grouped;
    std::vector<bool> taken(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (taken[i])
            continue;
        grouped.push_back(list[i]);
        // Every later item is compared with the group's first item, not with the other members.
        // Phrases stay where their rank put them.
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (!taken[j] && !IsPhrase(list[i].text) && !IsPhrase(list[j].text) &&
                request.sameGroup(list[i].text, list[j].text)) {
                grouped.push_back(list[j]);
                taken[j] = true;
            }
    }
    list = std::move(grouped);
}

}  // namespace

// Bytes compare as unsigned, so those from 0x80 up sort after ASCII, and a text sorts before its
// own extensions ("in" before "inn"). Items with a common beginning therefore stand side by side,
// which FindCandidates relies on. The binary searches and the sorting in DecodeCache must use this
// same order.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(WordCompletionFold(a[i])), y = static_cast<unsigned char>(WordCompletionFold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int TTypedList::Find(const std::string& text) const {
    const auto at = std::lower_bound(Items.begin(), Items.end(), text,
                                     [](const auto& item, const std::string& key) { return CompareNoCase(item.first, key) < 0; });
    return at != Items.end() && CompareNoCase(at->first, text) == 0 ? static_cast<int>(at - Items.begin()) : -1;
}

// The spelling that was stored first stays: "House" after "house" only raises the count. Inserting
// at the position found keeps the list sorted.
void TTypedList::Count(const std::string& text, std::int32_t first) {
    const auto at = std::lower_bound(Items.begin(), Items.end(), text,
                                     [](const auto& item, const std::string& key) { return CompareNoCase(item.first, key) < 0; });
    if (at != Items.end() && CompareNoCase(at->first, text) == 0)
        ++at->second;
    else
        Items.insert(at, {text, first});
}

// The worker writes into this object, and destroying a thread that is still joinable would end the
// program.
TWordCompletionData::~TWordCompletionData() { WaitForLoader(); }

void TWordCompletionData::CollectWord(const std::string& word) {
    if (word.size() < 3)
        return;
    // The loader replaces the whole list, so a word added before it ends would be lost.
    WaitForLoader();
    TypedWords.Count(word, 0);
    Modified = true;
}

void TWordCompletionData::CountPhrase(const std::string& text) {
    WaitForLoader();
    TypedPhrases.Count(text, 1);
    Modified = true;
}

void TWordCompletionData::UncountWord(const std::string& word) {
    WaitForLoader();
    for (TTypedList* list : {&TypedWords, &TypedPhrases})
        if (const int at = list->Find(word); at >= 0) {
            std::int32_t& count = list->Items[static_cast<std::size_t>(at)].second;
            // The item stays in the list at 0 and can still be offered.
            count = std::max(0, count - 1);
        }
    Modified = true;
}

void TWordCompletionData::CollectTypedPhrases(const std::string& before, const std::string& word) {
    if (word.size() <= 2)
        return;
    // The word with the one before it, then with the two before it; a word that begins its
    // paragraph is counted alone, so that it still weighs against the sequences it begins.
    std::string text = word, rest = before;
    // For "We went to the " and "house" the first pass counts "the house" and the second "to the
    // house". With fewer than two characters left there is no further word worth adding, so the
    // loop ends early. The separators are stored as typed, and RankCompletions builds its lookup
    // keys the same way.
    for (int pass = 0; pass < 2; ++pass) {
        text = TakeLastWord(rest) + text;
        CountPhrase(text);
        if (rest.size() < 2)
            break;
    }
}

std::string TWordCompletionData::EncodeCache() {
    WaitForLoader();
    if (TypedWords.Empty() || TypedPhrases.Empty())
        return {};
    // Items are joined by "\r\n" and closed by one zero byte, which is part of the length written
    // to the header: "cat" and "dog" make 3 + 2 + 3 + 1 = 9 bytes.
    auto textOf = [](const TTypedList& list) {
        std::string text;
        for (std::size_t i = 0; i < list.Items.size(); ++i)
            text += (i ? "\r\n" : "") + list.Items[i].first;
        return text + '\0';
    };
    const std::string words = textOf(TypedWords), phrases = textOf(TypedPhrases);
    std::string body = words;
    for (const auto& item : TypedWords.Items)
        AppendLE32(body, static_cast<std::uint32_t>(item.second));
    body += phrases;
    for (const auto& item : TypedPhrases.Items)
        AppendLE32(body, static_cast<std::uint32_t>(item.second));
    // The header is five 32-bit values and stays uncompressed: the magic, then the byte lengths of
    // the words, their counts, the phrases and their counts. The compressed body holds the four
    // blocks in that order, and DecodeCache depends on it.
    std::string file;
    AppendLE32(file, kCompletionCacheMagic);
    AppendLE32(file, static_cast<std::uint32_t>(words.size()));
    AppendLE32(file, static_cast<std::uint32_t>(4 * TypedWords.Items.size()));
    AppendLE32(file, static_cast<std::uint32_t>(phrases.size()));
    AppendLE32(file, static_cast<std::uint32_t>(4 * TypedPhrases.Items.size()));
    return file + ZlibDeflate(body.data(), body.size()).value_or(std::string());
}

// Runs on the loader thread, so it must not call WaitForLoader: the thread would be joining
// itself. Clearing first means that every early return leaves both lists empty.
bool TWordCompletionData::DecodeCache(const std::string& bytes) {
    TypedWords.Items.clear();
    TypedPhrases.Items.clear();
    // The header takes 20 bytes, and at least one byte of compressed data has to follow it.
    if (bytes.size() <= 20 || ReadU32(bytes, 0) != kCompletionCacheMagic)
        return false;
    const std::uint64_t l1 = ReadU32(bytes, 4), n1 = ReadU32(bytes, 8), l2 = ReadU32(bytes, 12), n2 = ReadU32(bytes, 16);
    if (n1 % 4 || n2 % 4 || l1 == 0 || l2 == 0)
        return false;
    // The sum is kept in 64 bits, since four 32-bit lengths can exceed 32 bits. The size passed to
    // the inflater is capped at 1 GiB whatever the header claims.
    const std::uint64_t total = l1 + n1 + l2 + n2;
    const std::optional<std::string> body = ZlibInflate(bytes.data() + 20, bytes.size() - 20, static_cast<std::size_t>(
                                                                                                  std::min<std::uint64_t>(total, 1u << 30)));
    // Only a body of exactly the announced size goes on; the offsets used below are inside it for
    // that reason.
    if (!body || body->size() != total)
        return false;
    // Reads one text block and the counts right behind it. The items are gathered aside and moved
    // into the list only when everything agrees.
    auto read = [&](std::size_t at, std::uint64_t length, std::uint64_t counts, TTypedList& list) {
        std::string text = body->substr(at, static_cast<std::size_t>(length));
        if (text.back() != '\0')
            return false;
        text.pop_back();
        std::vector<std::pair<std::string, std::int32_t>> items;
        std::size_t start = 0;
        // For "cat\r\ndog" (8 bytes) start runs 0, 5, 10 and gives two items. The test includes
        // start equal to the size, so an empty text or a trailing "\r\n" yields an empty item and
        // the number of items is always one more than the number of separators.
        while (start <= text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            items.emplace_back(text.substr(start, end - start), 0);
            start = end + 2;
        }
        if (items.size() != counts / 4)
            return false;  // the counts disagree with the items
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].second = static_cast<std::int32_t>(ReadU32(*body, at + static_cast<std::size_t>(length) + 4 * i));
        list.Items = std::move(items);
        return true;
    };
    // The phrases begin behind the words and their counts. When only the second block fails, the
    // first list is already filled and has to be emptied again.
    if (!read(0, l1, n1, TypedWords) || !read(static_cast<std::size_t>(l1 + n1), l2, n2, TypedPhrases)) {
        TypedWords.Items.clear();
        TypedPhrases.Items.clear();
        return false;
    }
    // Find, Count and FindCandidates search by halving, so the order must hold whatever order the
    // file had.
    auto sorted = [](const TTypedList& list) {
        return std::is_sorted(list.Items.begin(), list.Items.end(),
                              [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    };
    if (!sorted(TypedWords))
        std::sort(TypedWords.Items.begin(), TypedWords.Items.end(),
                  [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    if (!sorted(TypedPhrases))
        std::sort(TypedPhrases.Items.begin(), TypedPhrases.Items.end(),
                  [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    return true;
}

void TWordCompletionData::StartLoading(const std::string& path) {
    // Assigning to a thread that is still joinable would end the program, so an earlier load is
    // joined first.
    WaitForLoader();
    // Set before the thread starts, so that Loading() is already true when this call returns. The
    // path is captured by value because the worker can outlive the caller's string.
    loading_ = true;
    loader_ = std::thread([this, path] {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened gives no bytes, which DecodeCache turns down, leaving both
        // lists empty.
        DecodeCache(bytes);
        loading_ = false;
    });
}

void TWordCompletionData::WaitForLoader() {
    if (loader_.joinable())
        loader_.join();
}

void TWordCompletionData::SaveCache(const std::string& path) {
    WaitForLoader();
    const std::string bytes = EncodeCache();
    // Tested before the file is opened, because opening truncates it: with nothing to save, an
    // existing cache stays as it was.
    if (bytes.empty())
        return;
    // Binary mode keeps the compressed bytes from being changed by line end translation.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<TCompletion> FindCandidates(const TTypedList& words, const std::string& typed) {
    std::vector<TCompletion> found;
    if (typed.size() <= 2)
        return found;
    // All items that begin with T follow one another from here, so the loop can stop at the first
    // one that does not.
    const auto first = std::lower_bound(words.Items.begin(), words.Items.end(), typed,
                                        [](const auto& item, const std::string& key) { return CompareNoCase(item.first, key) < 0; });
    const bool upper = WordCompletionAllUpper(typed);
    const bool capital = typed[0] >= 'A' && typed[0] <= 'Z';
    for (auto it = first; it != words.Items.end() && StartsNoCase(it->first, typed); ++it) {
        std::string text = it->first;
        if (text.compare(0, typed.size(), typed) != 0) {
            // The stored word takes over the typed case: "NAT" turns "nation" into "NATION", "Nat"
            // turns it into "Nation". A word with capitals of its own keeps them unless T is all
            // upper case, so "nat" still offers "NATO".
            if (upper)
                for (char& c : text)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            else if (capital && WordCompletionLower(text) == text)
                text[0] = static_cast<char>(text[0] - 32);
        }
        found.push_back({text, it->second, 0});
    }
    return found;
}

// The order of the steps matters: filters and number forms settle the texts before they are
// scored, grouping needs the sorted list, and the count limit comes last so that dropped
// candidates use up no places. The data is const here and cannot join the loader, so the caller
// waits for it first.
std::vector<TCompletion> RankCompletions(const TWordCompletionData& data, const TCompletionRequest& request) {
    std::vector<TCompletion> list = FindCandidates(data.TypedWords, request.typed);
    if (list.empty())
        return list;
    const std::string& typed = request.typed;
    // A word first typed at a sentence's start is stored with its capital; when the user types
    // it in lower case it is offered in lower case, unless only the capital form is a word (a name).
    if (typed[0] >= 'a' && typed[0] <= 'z' && request.isCorrect)
        for (TCompletion& c : list) {
            if (c.text[0] < 'A' || c.text[0] > 'Z' || IsPhrase(c.text))
                continue;
            std::string lower = WordCompletionLower(c.text);
            // Only a word whose first letter is its sole capital is lowered: "Table" becomes
            // "table", while "NATO" differs further on and stays.
            if (lower.compare(1, std::string::npos, c.text, 1) == 0 && request.isCorrect(lower))
                c.text = std::move(lower);
        }
    // A typed sequence that goes on from T more often than a word sequence does pushes that
    // one out, unless T, in the middle of a sentence, spells it exactly.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TCompletion& c) {
                                  if (c.text.size() <= typed.size() || !IsPhrase(c.text) ||
                                      (!request.beginsSentence && MatchesTyped(c.text, typed)))
                                      return false;
                                  for (const auto& [phrase, count] : data.TypedPhrases.Items) {
                                      // Compared over the shorter length, so a phrase that merely
                                      // continues the candidate, or is its beginning, is no rival.
                                      // With T "good", "good morning" counted once falls to "good
                                      // evening" counted three times.
                                      const std::size_t shorter = std::min(phrase.size(), c.text.size());
                                      if (phrase.size() > typed.size() && StartsNoCase(phrase, typed) &&
                                          CompareNoCase(phrase.substr(0, shorter), c.text.substr(0, shorter)) != 0 &&
                                          count > c.count)
                                          return true;
                                  }
                                  return false;
                              }),
               list.end());
    if (list.empty())
        return list;
    auto present = [&](const std::string& text) {
        return std::any_of(list.begin(), list.end(), [&](const TCompletion& c) { return c.text == text; });
    };
    // Number agreement with the word (or two words) before T.
    std::string rest = request.before;
    // For "these two " v becomes "two" and v2 "these two" after trimming, so a determiner may be
    // one word or two. They are looked up in lower case, so the determiner lists must be in lower
    // case.
    std::string v = TakeLastWord(rest);
    std::string v2 = TakeLastWord(rest) + v;
    auto trim = [](std::string s) {
        while (!s.empty() && !WordCompletionIsWordByte(s.back()))
            s.pop_back();
        return WordCompletionLower(s);
    };
    v = trim(v);
    v2 = trim(v2);
    auto in = [](const std::vector<std::string>& set, const std::string& word) {
        return !word.empty() && std::find(set.begin(), set.end(), word) != set.end();
    };
    // A determiner found in both lists counts as singular.
    const bool singular = in(request.singularDeterminers, v) || in(request.singularDeterminers, v2);
    const bool plural = !singular && (in(request.pluralDeterminers, v) || in(request.pluralDeterminers, v2));
    auto correct = [&](const std::string& word) { return request.isCorrect && request.isCorrect(word); };
    if (plural) {
        std::vector<TCompletion> result;
        for (const TCompletion& c : list) {
            const char last = c.text.back();
            if (last == 's' || last == 'S') {
                result.push_back(c);
                continue;
            }
            // After a plural determiner "book" is offered in English as "book" and then "books",
            // otherwise as "books" alone. The new form inherits the count. A form that is
            // misspelled, or cannot be checked, leaves the candidate as it was.
            TCompletion form = c;
            form.text += WordCompletionAllUpper(c.text) ? "S" : "s";
            if (!correct(form.text)) {
                result.push_back(c);
                continue;
            }
            if (request.english) {
                result.push_back(c);
                if (!present(form.text))
                    result.push_back(form);
            } else if (!present(form.text)) {
                result.push_back(form);
            }
        }
        list = std::move(result);
    } else if (singular) {
        std::vector<TCompletion> result;
        for (const TCompletion& c : list) {
            const char last = c.text.back();
            TCompletion form = c;
            // "books" becomes "book", but "bus" stays because "bu" is not a word. If the shorter
            // form is in the list already, this one is dropped as a duplicate.
            if ((last == 's' || last == 'S') && c.text.size() > 1 && correct(c.text.substr(0, c.text.size() - 1))) {
                form.text.pop_back();
                if (present(form.text))
                    continue;
            }
            result.push_back(form);
        }
        list = std::move(result);
    }
    // Scores from the sequences that end with each candidate, else from the counts.
    if (list.size() > 1) {
        // For "in the " and the candidate "house", "in the house" counts 60 times its count and
        // "the house" 20 times: counts of 2 and 5 give 120 + 100 = 220. A lone candidate is not
        // scored, as there is nothing to order.
        std::string context = request.before;
        const std::string w1 = TakeLastWord(context);
        const std::string w2 = TakeLastWord(context) + w1;
        bool any = false;
        for (TCompletion& c : list) {
            c.score = 0;
            if (!w2.empty())
                if (int at = data.TypedPhrases.Find(w2 + c.text); at >= 0)
                    c.score += 60 * data.TypedPhrases.Items[static_cast<std::size_t>(at)].second;
            // When just one word precedes T, w1 equals w2 and its sequence has been scored above;
            // the size test keeps it from counting twice.
            if (!w1.empty() && w1.size() < w2.size())
                if (int at = data.TypedPhrases.Find(w1 + c.text); at >= 0)
                    c.score += 20 * data.TypedPhrases.Items[static_cast<std::size_t>(at)].second;
            any |= c.score > 0;
        }
        // No sequence speaks for any candidate, so the word counts decide; the 1 added lifts words
        // typed only once above zero.
        if (!any)
            for (TCompletion& c : list)
                c.score = c.count + 1;
        ScoreNearbyOccurrences(list, request.nearbyText);
    }
    // Ties go to the higher count, then to the shorter text. The sort is stable, so what is still
    // equal keeps its earlier order.
    std::stable_sort(list.begin(), list.end(), [](const TCompletion& a, const TCompletion& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.count != b.count)
            return a.count > b.count;
        return a.text.size() < b.text.size();
    });
    GroupForms(list, request);
    // A candidate that adds too little goes, and so do the weaker ones after it.
    std::vector<TCompletion> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<int>(list[i].text.size()) - static_cast<int>(request.typed.size()) >= request.minAdded) {
            kept.push_back(list[i]);
            continue;
        }
        // With a minimum of 2, "house" for "hous" adds one letter and goes. If its score was 10, a
        // next candidate with 4 goes too (8 < 10), while one with 5 stays and ends the skipping.
        const std::int32_t score = list[i].score;
        while (i + 1 < list.size() && 2 * list[i + 1].score < score)
            ++i;
    }
    // A word sequence whose first word is already offered goes, at a sentence's start or when
    // that word is lower case, unless the sequence spells T exactly.
    for (std::size_t i = kept.size(); i-- > 0;) {
        // The loop runs from the end, so erasing an item does not shift those still to be visited.
        // Only a word ranked above the phrase can displace it: "house" before "house party"
        // removes the latter.
        if (!IsPhrase(kept[i].text) || MatchesTyped(kept[i].text, typed))
            continue;
        const std::string first = FirstWord(kept[i].text);
        for (std::size_t j = 0; j < i; ++j)
            if (CompareNoCase(kept[j].text, first) == 0 &&
                (request.beginsSentence || WordCompletionLower(kept[j].text) == kept[j].text)) {
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    if (static_cast<int>(kept.size()) > request.maxCount)
        kept.resize(static_cast<std::size_t>(request.maxCount));
    return kept;
}

std::vector<TCompletion> MergeCompletions(std::vector<TCompletion> first, const std::vector<TCompletion>& second,
                                          const TCompletionRequest& request) {
    // "well-known fact" is checked as "well", "known" and "fact"; empty pieces between separators
    // are skipped. Without a spelling check nothing from the second source is accepted.
    auto acceptable = [&](const std::string& text) {
        if (!request.isCorrect)
            return false;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == ' ' || text[i] == '-') {
                if (i > start && !request.isCorrect(text.substr(start, i - start)))
                    return false;
                start = i + 1;
            }
        return true;
    };
    for (const TCompletion& candidate : second) {
        auto present = std::find_if(first.begin(), first.end(),
                                    [&](const TCompletion& c) { return CompareNoCase(c.text, candidate.text) == 0; });
        if ((present != first.end() && present->score >= candidate.score) || !acceptable(candidate.text))
            continue;
        // Erased before the insertion point is sought, because erasing invalidates iterators into
        // the vector.
        if (present != first.end())
            first.erase(present);
        // Equal scores stay in front, so the first source wins ties: a 5 merged into 9, 5, 2 lands
        // before the 2.
        auto lower = std::find_if(first.begin(), first.end(), [&](const TCompletion& c) { return c.score < candidate.score; });
        first.insert(lower, candidate);
    }
    GroupForms(first, request);
    if (static_cast<int>(first.size()) > request.maxCount)
        first.resize(static_cast<std::size_t>(request.maxCount));
    return first;
}

// Screen coordinates grow downwards. A list that ends exactly at the work area's bottom still goes
// below the line: 1000 + 80 against 1080 fits, 1000 + 81 does not.
bool CompletionListAbove(int lineBottom, int listHeight, int workAreaBottom) {
    return lineBottom + listHeight > workAreaBottom;
}

}  // namespace proofing
