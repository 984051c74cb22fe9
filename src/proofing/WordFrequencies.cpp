// TDoc's word frequencies and editing statistics.
#include "proofing/WordFrequencies.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "model/Document.h"
#include "commands/Command.h"
#include "editing/UndoHistory.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "proofing/OverusedWordsData.h"
#include "proofing/WordForms.h"
#include "platform/Time.h"
#include "shell/Options.h"

namespace proofing {

using namespace model;

WritingRecord MakeWritingRecord(const TDoc& document, int year, int month, int day) {
    return ::MakeWritingRecord(document, year * 365 + month * 31 + day);
}

void RecordEditingStats(const TDoc& document, std::int32_t dayNumber) { RecordWritingStatistics(document, dayNumber); }

namespace {

FrequencyCountHooks& Hooks() {
    static FrequencyCountHooks hooks;
    return hooks;
}

// Messages pumped; true when Esc asks to stop.
bool Interrupted() {
    if (Hooks().processMessages)
        Hooks().processMessages();
    if (Hooks().cancelled)
        return Hooks().cancelled();
    return (commands::CommandManager().flags & commands::CommandFlag::StopRequested) != 0;
}

std::string ToAnsi(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? utf8 : WideToAnsiCP(Utf8ToWide(utf8), 1252);
}

bool IsWordByte(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' || c >= 0x80; }

// The first and last words of a phrase and its word count.
void PhraseWords(const std::string& text, std::string& first, std::string& last, int& words) {
    std::size_t i = 0;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])))
        ++i;
    first = text.substr(0, i);
    std::size_t j = text.size();
    while (j > 0 && IsWordByte(static_cast<unsigned char>(text[j - 1])))
        --j;
    last = text.substr(j);
    words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool w = IsWordByte(static_cast<unsigned char>(c));
        if (w && !inWord)
            ++words;
        inWord = w;
    }
}

bool IsEnglishLinkWord(const std::string& word) {
    for (const char* link : {"a", "and", "or", "that", "the", "to"})
        if (CompareWords(word, link) == 0)
            return true;
    return false;
}

FrequencyRecord* RecordAt(WordFrequencyTable& table, std::int32_t offset) {
    return reinterpret_cast<FrequencyRecord*>(table.records.Data() + offset);
}

struct Item {
    std::string text;
    const WordPosition* position;
    int sentence;
    std::string key;  // the text folded: sorting and grouping compare keys bytewise
};

void EndProgress(bool full) {
    (void)full;
    GetDocumentServices().EndStatusProgress();
}

}  // namespace

void SetFrequencyCountHooks(FrequencyCountHooks hooks) { Hooks() = std::move(hooks); }

bool CountWordFrequencies(TDoc& document) {
    WordFrequencyTable& table = document.frequencies;
    const std::int32_t serial1 = document.GetLastOperationSerial();
    const std::int32_t serial2 = editing::NextRedoSerial(document);
    if (table.exists && table.stamp1 == serial1 && table.stamp2 == serial2)
        return true;
    table.stamp1 = kStaleFrequencyStamp;
    GetDocumentServices().BeginStatusProgress(410, u"Retrieving word frequencies... Press Esc to cancel.");
    auto abort = [&] {
        EndProgress(false);
        table.Free();
        return false;
    };
    // First pass: every paragraph's word list, from the last of the notes down to the first.
    const int last = std::min(document.ParagraphCount() - 1,
                              std::max(document.GetStoryEnd(Story::Endnotes), document.GetStoryEnd(Story::Main)));
    std::vector<int> paragraphs;
    std::size_t total = 0;
    for (int p = last; p >= 0; --p) {
        if (document.GetStoryOfParagraph(p) != Story::HeadersFooters && !document.IsHiddenParagraph(p)) {
            TPar& paragraph = *document.Paragraph(p);
            BuildParagraphWordList(paragraph, p);
            total += static_cast<std::size_t>(ProofingOf(paragraph).wordList->words.Count());
            paragraphs.push_back(p);
        }
        if ((p % 50 == 0) && Interrupted())
            return abort();
    }
    std::vector<Item> items;
    items.reserve(total);
    for (int p : paragraphs) {
        const ParagraphWordList& list = *ProofingOf(*document.Paragraph(p)).wordList;
        for (int i = 0; i < list.words.Count(); ++i) {
            std::string text = ToAnsi(list.words.Get(i));
            std::string key = FoldWord(text);
            items.push_back({std::move(text), &list.positions[static_cast<std::size_t>(i)],
                             static_cast<int>(reinterpret_cast<std::intptr_t>(list.words.GetObject(i))), std::move(key)});
        }
    }
    if (Interrupted())
        return abort();
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    if (Interrupted())
        return abort();
    // Grouping: one block of records per run of equal texts.
    table.exists = true;
    table.entries.clear();
    table.offsets.clear();
    table.records.SetSize(static_cast<int>(total * sizeof(FrequencyRecord)));
    int used = 0;
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i + 1;
        while (j < items.size() && items[j].key == items[i].key)
            ++j;
        if (!items[i].text.empty()) {
            const std::int32_t offset = used;
            for (std::size_t k = i; k < j; ++k) {
                FrequencyRecord record{};
                std::memcpy(&record, items[k].position, sizeof(WordPosition));
                record.count = 0;
                std::memcpy(table.records.Data() + used, &record, sizeof record);
                used += static_cast<int>(sizeof record);
            }
            FrequencyRecord* first = RecordAt(table, offset);
            std::sort(first, first + (j - i), [](const FrequencyRecord& a, const FrequencyRecord& b) {
                return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.start < b.start;
            });
            first->count = static_cast<std::int32_t>(j - i);
            table.entries.push_back(items[i].text);
            table.offsets.push_back(offset);
        }
        i = j;
    }
    table.records.SetSize(used);
    if (Interrupted())
        return abort();
    table.language = document.GetMainLanguage();
    TOverusedWords_LangData& data = GetOverusedWordsData(table.language);
    const bool english = (table.language & 0x3FF) == 9;
    std::unordered_map<std::string, int> entryOf;  // for the covering test, by exact text
    for (std::size_t e = 0; e < table.entries.size(); ++e)
        entryOf.emplace(table.entries[e], static_cast<int>(e));
    std::vector<bool> dropped(table.entries.size(), false);
    for (int e = static_cast<int>(table.entries.size()) - 1; e >= 0; --e) {
        FrequencyRecord* first = RecordAt(table, table.offsets[e]);
        const std::string& text = table.entries[e];
        if (data.UnwantedWords.Contains(text)) {
            first->unwanted = 1;
            continue;
        }
        if (!first->phrase)
            continue;
        if (first->count == 1) {
            dropped[e] = true;
            continue;
        }
        if (english) {
            std::string head, tail;
            int words = 0;
            PhraseWords(text, head, tail, words);
            const bool toPhrase = words >= 3 && CompareWords(head, "to") == 0;
            if ((IsEnglishLinkWord(head) && !toPhrase) || IsEnglishLinkWord(tail)) {
                dropped[e] = true;
                continue;
            }
        }
        // Covered by a longer phrase that occurs at least as often around each occurrence.
        const ParagraphWordList& list = *ProofingOf(*document.Paragraph(first->paragraph)).wordList;
        for (int k = 0; k < list.words.Count(); ++k) {
            const WordPosition& at = list.positions[static_cast<std::size_t>(k)];
            if (at.start > first->start || at.end < first->end || at.end - at.start <= first->end - first->start)
                continue;
            auto found = entryOf.find(ToAnsi(list.words.Get(k)));
            if (found == entryOf.end() || dropped[found->second])
                continue;
            const FrequencyRecord* longer = RecordAt(table, table.offsets[found->second]);
            if (longer->count < first->count)
                continue;
            bool inside = false;
            for (int i = 0; i < first->count && !inside; ++i)
                inside = longer[i].start > first[i].start && longer[i].end < first[i].end;
            if (!inside) {
                dropped[e] = true;
                break;
            }
        }
        if (e % 50 == 0 && Interrupted())
            return abort();
    }
    std::size_t kept = 0;
    for (std::size_t e = 0; e < table.entries.size(); ++e)
        if (!dropped[e]) {
            if (kept != e)
                table.entries[kept] = std::move(table.entries[e]);
            table.offsets[kept] = table.offsets[e];
            ++kept;
        }
    table.entries.resize(kept);
    table.offsets.resize(kept);
    table.stamp1 = serial1;
    table.stamp2 = serial2;
    EndProgress(true);
    return true;
}

void MarkUnwantedInTable(TDoc& document, const std::string& text, bool unwanted) {
    WordFrequencyTable& table = document.frequencies;
    for (std::size_t e = 0; e < table.entries.size(); ++e) {
        if (CompareWords(table.entries[e], text) != 0)
            continue;
        FrequencyRecord* first = RecordAt(table, table.offsets[e]);
        first->unwanted = unwanted ? 1 : 0;
        if (!unwanted && first->phrase && first->count == 1) {
            table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(e));
            table.offsets.erase(table.offsets.begin() + static_cast<std::ptrdiff_t>(e));
        }
        return;
    }
}

std::vector<FrequencyRow> FrequencyRows(const TDoc& document) {
    std::vector<FrequencyRow> rows;
    const WordFrequencyTable& table = document.frequencies;
    for (std::size_t e = 0; e < table.entries.size(); ++e) {
        FrequencyRecord record{};
        std::memcpy(&record, table.records.Data() + table.offsets[e], sizeof record);
        rows.push_back({table.entries[e], record.count, record.unwanted != 0, record.phrase != 0});
    }
    return rows;
}

namespace {

std::vector<std::string> CommaItems(const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        items.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// The line of the word's group in an index, empty when the word is in none.
std::string GroupLine(const std::string& word, const TWordIndex& index, const std::vector<std::string>& lines) {
    const int found = index.Find(word);
    if (found < 0)
        return {};
    const std::int32_t group = index.items[found].second;
    return group >= 0 && group < static_cast<std::int32_t>(lines.size()) ? lines[group] : std::string();
}

}  // namespace

void GroupInflectedForms(std::vector<FrequencyListEntry>& entries, TOverusedWords_LangData& data) {
    const DWORD language = static_cast<DWORD>(data.Language);
    std::vector<bool> merged(entries.size(), false);
    for (int e = static_cast<int>(entries.size()) - 1; e >= 0; --e) {
        FrequencyListEntry& entry = entries[static_cast<std::size_t>(e)];
        if (merged[e] || entry.phrase)
            continue;
        const std::string builtIn = GroupLine(entry.text, data.InflectedIndex, data.InflectedGroups);
        const std::string custom = GroupLine(entry.text, data.CustomInflectedIndex, data.CustomInflected);
        std::vector<std::string> forms;
        for (const std::string* line : {&custom, &builtIn})
            if (!line->empty())
                for (std::string& form : CommaItems(*line))
                    forms.push_back(std::move(form));
        const bool generated = forms.empty();
        if (generated) {
            std::vector<TWordForm> made;
            GenerateWordForms(entry.text, language, 0, made);
            for (TWordForm& form : made)
                forms.push_back(std::move(form.Text));
        }
        const int caseClass = CaseClass(entry.text, language);
        std::vector<int> members{e};
        for (int x = 0; x < static_cast<int>(entries.size()); ++x) {
            const FrequencyListEntry& other = entries[static_cast<std::size_t>(x)];
            if (x == e || merged[x] || other.phrase)
                continue;
            const bool isForm = std::any_of(forms.begin(), forms.end(),
                                            [&](const std::string& form) { return CompareWords(form, other.text) == 0; });
            if (isForm && (!generated || CaseClass(other.text, language) == caseClass))
                members.push_back(x);
        }
        if (members.size() < 2)
            continue;
        // The group's text: the official forms in their line order, then the other members.
        std::vector<std::string> texts;
        auto member = [&](const std::string& form) {
            return std::any_of(members.begin(), members.end(), [&](int m) {
                return CompareWords(entries[static_cast<std::size_t>(m)].text, form) == 0;
            });
        };
        auto listed = [&](const std::string& form) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return CompareWords(t, form) == 0; });
        };
        for (const std::string* line : {&builtIn, &custom})
            if (!line->empty())
                for (const std::string& form : CommaItems(*line))
                    if (member(form) && !listed(form))
                        texts.push_back(form);
        std::vector<std::string> others;
        for (int m : members)
            if (!listed(entries[static_cast<std::size_t>(m)].text))
                others.push_back(entries[static_cast<std::size_t>(m)].text);
        std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
            if (a.size() != b.size() && !a.empty() && !b.empty() && CompareWords(a.substr(0, 1), b.substr(0, 1)) == 0)
                return a.size() < b.size();
            return CompareWords(a, b) < 0;
        });
        texts.insert(texts.end(), others.begin(), others.end());
        if (texts.size() > 256)
            texts.resize(256);
        std::string text;
        for (const std::string& t : texts)
            text += (text.empty() ? "" : " / ") + t;
        FrequencyListEntry group;
        group.text = text;
        for (int m : members) {
            const FrequencyListEntry& source = entries[static_cast<std::size_t>(m)];
            group.occurrences.insert(group.occurrences.end(), source.occurrences.begin(), source.occurrences.end());
            group.unwanted = group.unwanted || source.unwanted;
            if (m != e)
                merged[m] = true;
        }
        std::sort(group.occurrences.begin(), group.occurrences.end(), [](const DocRange& a, const DocRange& b) {
            return a.start.paragraph != b.start.paragraph ? a.start.paragraph < b.start.paragraph
                                                          : a.start.offset < b.start.offset;
        });
        entry = std::move(group);
    }
    std::size_t kept = 0;
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (!merged[e]) {
            if (kept != e)
                entries[kept] = std::move(entries[e]);
            ++kept;
        }
    entries.resize(kept);
}

}  // namespace proofing

using namespace model;

bool TDoc::CountWordFrequencies() { return proofing::CountWordFrequencies(*this); }


LANGID TDoc::GetMainLanguage() {
    FlagPush raw(*this, DocSwitch::RawCharAttrs);
    struct Tally {
        int count = 0;
        int lowest = 0;  // the paragraph nearest the start holding it
    };
    std::map<LANGID, Tally> tallies;
    const int last = std::max(GetStoryEnd(Story::Endnotes), GetStoryEnd(Story::Main));
    for (int p = std::min(last, ParagraphCount() - 1); p >= 0; --p) {
        if (GetStoryOfParagraph(p) == Story::HeadersFooters)
            continue;
        Tally& tally = tallies[GetLanguageAt(p, 0)];
        ++tally.count;
        tally.lowest = p;
    }
    LANGID best = 0;
    Tally winner{-1, 0};
    for (const auto& [language, tally] : tallies)
        if (tally.count > winner.count || (tally.count == winner.count && tally.lowest < winner.lowest)) {
            best = language;
            winner = tally;
        }
    return best;
}
