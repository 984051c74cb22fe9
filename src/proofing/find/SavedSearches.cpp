/*
 * Keeps the saved searches in one in-memory list, sorted by name, and converts that list to and
 * from a single RTF string in the options record. To write, the texts become an RTF document with
 * five paragraphs per search, which is opened hidden, given a style for each set of format
 * conditions and written out again as one line. Reading opens that string the same way and pairs
 * each group of paragraphs with its styles by number. The list is filled on first use and shared
 * by reference, so a change made to it directly reaches the options only when SaveSavedSearches
 * runs.
 */
#include "proofing/find/SavedSearches.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/RtfWriter.h"
#include "files/WriterBuffer.h"
#include "framework/Utf8.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "shell/settings/Options.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

std::vector<TSavedSearch> list;
// Tells a list that was loaded and is empty from one not loaded yet; the list's size alone could
// not.
bool loaded = false;

// One paragraph's text in RTF: characters below 128 as they are (the RTF specials escaped),
// others as 16-bit characters.
void AppendText(std::string& out, const std::u16string& text) {
    for (char16_t c : text) {
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 128) {
            out += static_cast<char>(c);
        } else {
            out += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
        }
    }
}

std::u16string SavedSearchesParagraphText(model::TDoc& document, int paragraph) {
    model::DocRange range{};
    model::MakeDocRange(paragraph, 0, paragraph, document.ParLength(paragraph), range);
    std::u16string text;
    document.GetRangeTextW(range, 0, text);
    // Without the paragraph's end mark.
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n'))
        text.pop_back();
    return text;
}

// Compares the raw attribute storage, so two formats are equal only when each slot and byte
// matches, with the style name compared exactly.
bool SameFormat(const TFindFormat& a, const TFindFormat& b) {
    return std::memcmp(a.Chars.slots, b.Chars.slots, sizeof a.Chars.slots) == 0 &&
           std::memcmp(a.Paragraph.bytes, b.Paragraph.bytes, sizeof a.Paragraph.bytes) == 0 && a.Style == b.Style;
}

// Stable, so searches whose names compare equal keep their relative order.
void Sort(std::vector<TSavedSearch>& searches) {
    std::stable_sort(searches.begin(), searches.end(), [](const TSavedSearch& a, const TSavedSearch& b) {
        return CompareTextW(a.Name, b.Name) < 0;
    });
}

// The texts of the list as RTF, five paragraphs per search.
std::string TextsAsRtf(const std::vector<TSavedSearch>& searches) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\stylesheet{Normal;}}";
    for (const TSavedSearch& search : searches) {
        std::u16string header = u"4";
        // The order of these flags is part of the stored form and must match the positions
        // ParseSavedSearches reads. A search "Dates" with exact match and More shown gets the
        // header "41001Dates".
        for (std::uint8_t bit : {kFindExactMatch, kFindWholeWords, kFindWildcards})
            header += (search.Options & bit) ? u'1' : u'0';
        header += search.MoreShown ? u'1' : u'0';
        header += search.Name;
        // The order here fixes the offsets 0 to 4 within a group when reading. An empty text still
        // gets its \par, which keeps the paragraph count a multiple of five.
        for (const std::u16string* text : std::initializer_list<const std::u16string*>{&header, &search.FindText, &search.FindFormat.Style, &search.ReplaceText, &search.ReplaceFormat.Style}) {
            AppendText(rtf, *text);
            rtf += "\\par ";
        }
    }
    return rtf + "}";
}

// A style holding a search's format conditions: its character and paragraph attributes, no
// list and no based-on style.
void AddFormatStyle(model::TDoc& document, const std::u16string& name, const TFindFormat& format) {
    auto style = std::make_unique<model::TStyle>(document.styleList);
    style->baseName = name;
    style->displayName = name;
    style->format = format.Chars;
    style->parFormat = format.Paragraph;
    model::SetParFormatAttr(style->parFormat, model::ParAttr::List, 0);
    model::SetParFormatAttr(style->parFormat, model::ParAttr::ListLevel, model::kMixed);
    // The style list takes ownership; the style must not be touched through this pointer
    // afterwards.
    document.styleList->Add(std::move(style));
}

// True when the attributes differ from those of a cleared format. The style name does not count,
// because it is stored as a paragraph of its own and needs no carrier style.
bool HasCharOrParagraphCondition(const TFindFormat& format) {
    TFindFormat empty;
    ClearFindFormat(empty);
    return std::memcmp(format.Chars.slots, empty.Chars.slots, sizeof empty.Chars.slots) != 0 ||
           std::memcmp(format.Paragraph.bytes, empty.Paragraph.bytes, sizeof empty.Paragraph.bytes) != 0;
}

// The conditions of the style with the base name, when there is one.
void ReadFormatStyle(model::TDoc& document, const std::u16string& name, TFindFormat& format) {
    // A missing style is normal: none is written for a format without conditions, and the caller's
    // cleared format then stays as it is.
    const std::int32_t index = document.styleList->FindByBaseName(name);
    if (index < 0)
        return;
    const model::TStyle& style = (*document.styleList)[index];
    format.Chars = style.format;
    format.Paragraph = style.parFormat;
    // The carrier style and its list value are only a means of storage, so both attributes go back
    // to mixed, which means not asked for.
    model::SetParFormatAttr(format.Paragraph, model::ParAttr::Style, model::kMixed);
    model::SetParFormatAttr(format.Paragraph, model::ParAttr::List, model::kMixed);
}

}  // namespace

std::string SavedSearchesValue(const std::vector<TSavedSearch>& searches) {
    if (searches.empty())
        return {};
    const std::string texts = TextsAsRtf(searches);
    std::unique_ptr<model::TDoc> document =
        files::OpenHiddenDocumentFromMemory(texts.data(), texts.size(), files::DocFormat::Rtf);
    // Without a document the plain texts are still a value that can be read back; only the
    // character and paragraph conditions are lost.
    if (!document)
        return texts;
    for (std::size_t i = 0; i < searches.size(); ++i) {
        // Numbers count from 1 in list order, so the third search uses "f3" and "r3". Reading
        // finds the styles by the same position.
        const std::u16string number = Utf8ToWide(std::to_string(i + 1));
        if (HasCharOrParagraphCondition(searches[i].FindFormat))
            AddFormatStyle(*document, u"f" + number, searches[i].FindFormat);
        if (HasCharOrParagraphCondition(searches[i].ReplaceFormat))
            AddFormatStyle(*document, u"r" + number, searches[i].ReplaceFormat);
    }
    files::SaveOptions options;
    options.settingsDocument = true;
    const std::string rtf = files::WriteRtfToString(*document, options);
    // One settings line: a backslash ending a line is a paragraph end, other line ends go.
    std::string line;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        // The backslash and its line end, one or two characters, are replaced together: "a\", CR,
        // LF, "b" becomes "a\par b". Dropping only the line end would leave the backslash to join
        // the next character as a control.
        if (rtf[i] == '\\' && i + 1 < rtf.size() && (rtf[i + 1] == '\r' || rtf[i + 1] == '\n')) {
            line += "\\par ";
            ++i;
            if (rtf[i] == '\r' && i + 1 < rtf.size() && rtf[i + 1] == '\n')
                ++i;
        } else if (rtf[i] != '\r' && rtf[i] != '\n') {
            line += rtf[i];
        }
    }
    return line;
}

std::vector<TSavedSearch> ParseSavedSearches(const std::string& value) {
    std::vector<TSavedSearch> searches;
    if (value.empty())
        return searches;
    // A backslash ending a line is a paragraph end.
    std::string rtf;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\r') {
            rtf += "\\par ";
            ++i;
        } else {
            rtf += value[i];
        }
    }
    std::unique_ptr<model::TDoc> document =
        files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), files::DocFormat::Rtf);
    if (!document)
        return searches;
    const int count = document->ParagraphCount();
    // A count that does not divide by five means the groups cannot be told apart, so nothing is
    // taken from the value.
    if (count % 5 != 0)
        return searches;
    for (int group = 0; group < count / 5; ++group) {
        const std::u16string header = SavedSearchesParagraphText(*document, group * 5);
        // Five characters of prefix and at least one of name are required. A header that fails
        // ends the reading, but the groups before it are kept.
        if (header.size() < 6 || header[0] < u'4' || header[0] > u'9')
            break;
        TSavedSearch search;
        search.Options = static_cast<std::uint8_t>((header[1] == u'1' ? kFindExactMatch : 0) |
                                                   (header[2] == u'1' ? kFindWholeWords : 0) |
                                                   (header[3] == u'1' ? kFindWildcards : 0));
        search.MoreShown = header[4] == u'1';
        // The name starts at the position the first character gives (from 1): 6 for "4".
        const std::size_t nameStart = static_cast<std::size_t>(header[0] - 46) - 1;
        search.Name = nameStart < header.size() ? header.substr(nameStart) : std::u16string();
        // Both formats must be cleared before the styles are read, since a search without a
        // carrier style keeps these values.
        ClearFindFormat(search.FindFormat);
        ClearFindFormat(search.ReplaceFormat);
        const std::u16string number = Utf8ToWide(std::to_string(group + 1));
        ReadFormatStyle(*document, u"f" + number, search.FindFormat);
        ReadFormatStyle(*document, u"r" + number, search.ReplaceFormat);
        search.FindText = SavedSearchesParagraphText(*document, group * 5 + 1);
        search.FindFormat.Style = SavedSearchesParagraphText(*document, group * 5 + 2);
        search.ReplaceText = SavedSearchesParagraphText(*document, group * 5 + 3);
        search.ReplaceFormat.Style = SavedSearchesParagraphText(*document, group * 5 + 4);
        searches.push_back(std::move(search));
    }
    // Sorted only after all groups are read, because the style numbers follow the stored order and
    // not the names.
    Sort(searches);
    return searches;
}

// The reference is to the shared list itself. Adding, sorting or reloading moves the entries, so
// indexes and element references taken earlier no longer hold.
std::vector<TSavedSearch>& SavedSearches() {
    if (!loaded)
        LoadSavedSearches();
    return list;
}

void LoadSavedSearches() {
    // Replaces the whole list, so changes not yet saved are dropped.
    list = ParseSavedSearches(Options().SavedSearches);
    loaded = true;
}

// Goes through SavedSearches() so that the list is loaded first; writing an unloaded list would
// replace the stored searches with an empty value.
void SaveSavedSearches() { Options().SavedSearches = SavedSearchesValue(SavedSearches()); }

// The name is left out of the comparison, so the same search under another name is found. Gives
// the index of the first match in the sorted list, or -1.
int FindEqualSavedSearch(const TSavedSearch& search) {
    const std::vector<TSavedSearch>& searches = SavedSearches();
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const TSavedSearch& other = searches[i];
        if (other.Options == search.Options && other.MoreShown == search.MoreShown &&
            other.FindText == search.FindText && other.ReplaceText == search.ReplaceText &&
            SameFormat(other.FindFormat, search.FindFormat) && SameFormat(other.ReplaceFormat, search.ReplaceFormat))
            return static_cast<int>(i);
    }
    return -1;
}

// An empty result means the name can be used. Names are compared as in the sort, so two names that
// rank as equal there count as the same.
std::string CheckSavedSearchName(const std::u16string& name) {
    if (name.empty())
        return kSearchNameBlank;
    for (const TSavedSearch& search : SavedSearches())
        if (CompareTextW(search.Name, name) == 0)
            return kSearchNameUsed;
    return {};
}

void AddSavedSearch(TSavedSearch search) {
    // This call also loads the list when needed, which is why the next line can use it directly.
    // Neither the name nor an equal search is checked here; CheckSavedSearchName and
    // FindEqualSavedSearch are there for the caller.
    SavedSearches().push_back(std::move(search));
    Sort(list);
    SaveSavedSearches();
}

namespace {
void (*savedSearchesEditor)() = nullptr;
}

void SetSavedSearchesEditor(void (*editor)()) { savedSearchesEditor = editor; }
QUILLORA_SERVICE_PORT(SetSavedSearchesEditor, savedSearchesEditor != nullptr);

// False when no editor is installed, so the caller can tell that nothing was opened; true says
// only that the editor ran, not that anything changed.
bool EditSavedSearches() {
    if (!savedSearchesEditor)
        return false;
    savedSearchesEditor();
    return true;
}

}  // namespace proofing
