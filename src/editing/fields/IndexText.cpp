#include "editing/fields/IndexText.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"

namespace editing {

namespace {

const std::u16string kBoldOn = u"\t0", kBoldOff = u"\t1", kItalicOn = u"\t2", kItalicOff = u"\t3",
                     kRedOn = u"\t4", kRedOff = u"\t5", kTab = u"\t6";

std::vector<std::u16string> SplitLevels(const std::u16string& text) {
    std::vector<std::u16string> levels;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(u':', from);
        levels.push_back(text.substr(from, colon == std::u16string::npos ? std::u16string::npos : colon - from));
        if (colon == std::u16string::npos)
            return levels;
        from = colon + 1;
    }
}

int Collate(const std::u16string& a, const std::u16string& b, int language) {
    const int result = CompareStringW(MAKELCID(static_cast<LANGID>(language), 0), SORT_STRINGSORT, a.data(),
                                      static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
    return result == 0 ? (a < b ? CSTR_LESS_THAN : a == b ? CSTR_EQUAL : CSTR_GREATER_THAN) : result;
}

// The entry type of an entry or an index: lower case, with "i." the same as none.
std::u16string EntryType(const std::u16string& identifier) {
    std::u16string type = platform::LowerAscii(identifier);
    return type == u"i." ? std::u16string() : type;
}

std::u16string CleanEntryText(std::u16string text) {
    for (std::size_t at; (at = text.find(u"::")) != std::u16string::npos;)
        text.erase(at, 1);
    while (!text.empty() && text.front() == u':')
        text.erase(0, 1);
    while (!text.empty() && text.back() == u':')
        text.pop_back();
    return text;
}

std::u16string Marked(const std::u16string& text, bool bold, bool italic) {
    std::u16string out;
    if (bold)
        out += kBoldOn;
    if (italic)
        out += kItalicOn;
    out += text;
    if (italic)
        out += kItalicOff;
    if (bold)
        out += kBoldOff;
    return out;
}

// The heading letter of an entry: its first letter in capitals, accents taken off.
char16_t HeadingLetter(const std::u16string& text) {
    if (text.empty())
        return 0;
    char16_t c = UpperCaseW(text.substr(0, 1))[0];
    static const std::u16string kAccented = u"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝ";
    static const std::u16string kBase = u"AAAAAACEEEEIIIINOOOOOOUUUUY";
    const std::size_t at = kAccented.find(c);
    return at == std::u16string::npos ? c : kBase[at];
}

struct PageRecord {
    int first, last, position;
    bool bold, italic;
};

// The page numbers and see-also texts of a run of equal entries.
std::u16string PageString(const std::vector<const IndexEntry*>& run, int language, const IndexPageNumber& number) {
    std::vector<std::u16string> seeAlso;
    std::vector<PageRecord> records;
    const int primary = language & 0x3FF;
    for (const IndexEntry* entry : run) {
        const model::TXEOptions& xe = entry->options;
        if (!xe.crossReference.empty()) {
            std::u16string text = xe.crossReference;
            const std::u16string word = primary == 9 ? u"See " : primary == 12 ? u"Voir " : u"";
            if (!word.empty() && text.rfind(word, 0) == 0)
                text = kItalicOn + word + kItalicOff + text.substr(word.size());
            seeAlso.push_back(text);
        } else if (!xe.bookmark.empty() && !entry->rangeFound) {
            char page[16];
            std::snprintf(page, sizeof page, "%d", entry->page + 1);
            seeAlso.push_back(kBoldOn + kRedOn + u"Error: invalid bookmark \"" + xe.bookmark + u"\" in entry on page " +
                              Utf8ToWide(page) + u"!" + kRedOff + kBoldOff);
        } else if (!xe.bookmark.empty()) {
            records.push_back({entry->rangeFirst, entry->rangeLast, entry->position, xe.bold != 0, xe.italic != 0});
        } else {
            records.push_back({entry->page, entry->page, entry->position, xe.bold != 0, xe.italic != 0});
        }
    }
    std::stable_sort(seeAlso.begin(), seeAlso.end(),
                     [&](const std::u16string& a, const std::u16string& b) { return Collate(a, b, language) == CSTR_LESS_THAN; });
    std::sort(records.begin(), records.end(), [](const PageRecord& a, const PageRecord& b) {
        return a.first != b.first ? a.first < b.first : a.last != b.last ? a.last < b.last : a.position < b.position;
    });
    std::u16string out;
    const PageRecord* previous = nullptr;
    for (const PageRecord& record : records) {
        if (previous && previous->first == record.first && previous->last == record.last)
            continue;
        previous = &record;
        if (!out.empty())
            out += u", ";
        std::u16string pages = number(record.first);
        if (record.last != record.first)
            pages += u"-" + number(record.last);
        out += Marked(pages, record.bold, record.italic);
    }
    for (const std::u16string& text : seeAlso)
        out += (out.empty() ? u"" : u". ") + text;
    return out;
}

}  // namespace

bool IndexEntryLess(const std::u16string& a, const std::u16string& b, int language) {
    const std::vector<std::u16string> x = SplitLevels(a), y = SplitLevels(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int order = Collate(x[i], y[i], language);
        if (order != CSTR_EQUAL)
            return order == CSTR_LESS_THAN;
    }
    if (x.size() != y.size())
        return x.size() < y.size();
    return a < b;
}

std::vector<IndexLine> BuildIndexLines(const model::TIndexOptions& options, int language,
                                       const std::vector<IndexEntry>& entries, const IndexPageNumber& pageNumber) {
    struct Kept {
        std::u16string text;
        const IndexEntry* entry;
    };
    std::vector<Kept> kept;
    const std::u16string type = EntryType(options.identifier);
    for (const IndexEntry& entry : entries) {
        if (EntryType(entry.options.identifier) != type)
            continue;
        std::u16string text = CleanEntryText(entry.options.entry);
        if (!text.empty())
            kept.push_back({std::move(text), &entry});
    }
    std::vector<IndexLine> lines;
    if (kept.empty()) {
        lines.push_back({IndexLineKind::NoEntries, 0, kBoldOn + kRedOn + u"No index entries found." + kRedOff + kBoldOff});
        return lines;
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
        return IndexEntryLess(a.text, b.text, language);
    });
    // Runs of exactly equal texts become one entry with its page string.
    std::vector<std::pair<std::u16string, std::u16string>> joined;
    for (std::size_t i = 0; i < kept.size();) {
        std::vector<const IndexEntry*> run;
        std::size_t j = i;
        for (; j < kept.size() && kept[j].text == kept[i].text; ++j)
            run.push_back(kept[j].entry);
        joined.emplace_back(kept[i].text, PageString(run, language, pageNumber));
        i = j;
    }
    const bool french = (language & 0x3FF) == 12;
    // A page number may begin with a markup digit: the tab before it is marked up itself.
    const std::u16string pageSeparator = options.rightAlignPageNumbers ? kTab : u", ";
    char16_t heading = 0;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const std::u16string& text = joined[i].first;
        if (options.headings && HeadingLetter(text) != heading) {
            heading = HeadingLetter(text);
            lines.push_back({IndexLineKind::Heading, 0, std::u16string(1, heading)});
        }
        const std::vector<std::u16string> levels = SplitLevels(text);
        if (options.runIn) {
            // The entry and the following ones under the same main level make one paragraph.
            std::u16string line = levels[0];
            const std::u16string key = levels[0] + u":";
            std::size_t j = i;
            for (; j < joined.size(); ++j) {
                if (j > i && joined[j].first.rfind(key, 0) != 0)
                    break;
                const std::vector<std::u16string> parts = SplitLevels(joined[j].first);
                if (j > i)
                    line += u"; ";
                else if (parts.size() > 1)
                    line += french ? u" : " : u": ";
                for (std::size_t k = 1; k < parts.size(); ++k)
                    line += (k > 1 ? u"; " : u"") + parts[k];
                if (!joined[j].second.empty())
                    line += u", " + joined[j].second;
            }
            lines.push_back({IndexLineKind::Entry, 0, line});
            i = j - 1;
            continue;
        }
        const std::u16string previous = i > 0 ? joined[i - 1].first + u":" : std::u16string();
        std::u16string prefix;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            prefix += levels[k] + u":";
            const bool last = k + 1 == levels.size();
            if (!last && i > 0 && previous.rfind(prefix, 0) == 0)
                continue;
            IndexLine line{IndexLineKind::Entry, static_cast<int>(std::min<std::size_t>(k, 8)), levels[k]};
            if (last && !joined[i].second.empty())
                line.text += pageSeparator + joined[i].second;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace editing
