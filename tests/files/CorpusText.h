// The text of a loaded document as the corpus references show it, for the tests that compare
// real documents of every format with their references.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editing/lists/ListNumbering.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace corpus_text {

using namespace model;

inline char16_t VisibleUnit(char16_t c) {
    switch (c) {
    case CharCode::ParagraphEnd: case CharCode::SectionBreak: case CharCode::CellEnd: case CharCode::RowEnd:
    case CharCode::ColumnBreak: case CharCode::LineBreak: case CharCode::PageBreak: return u'\n';
    case CharCode::Tab: case CharCode::NonBreakingSpace: case CharCode::EnSpace: case CharCode::EmSpace:
    case CharCode::QuarterEmSpace: case 0xA0: return u' ';
    case CharCode::NonBreakingHyphen: return u'-';
    case CharCode::EmDash: return u'\u2014';
    case CharCode::EnDash: return u'\u2013';
    case CharCode::OptionalHyphen: case CharCode::NoteNumber: return 0;
    default: return c;
    }
}

// White space is dropped altogether: the reference texts come from a program that wraps long
// words and table cells with breaks of its own. The ideographic space counts as white space
// too: some references write it as ASCII spaces.
inline std::string Normalize(const std::string& text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::string_view(text).substr(i, 3) == kIdeographicSpace)
            i += 2;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            out += c;
    }
    return out;
}

// The text as white-space-separated words, one space between each two: a word joined to its
// neighbour must still show where the reference's own layout keeps words whole.
inline std::string NormalizeWords(const std::string& text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ideographic = std::string_view(text).substr(i, 3) == kIdeographicSpace;
        if (ideographic || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            i += ideographic ? 2 : 0;
            gap = !out.empty();
            continue;
        }
        if (gap)
            out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// The list number a paragraph shows: the characters of its number paragraph, without the
// follower (tab or space) and the end mark.
inline std::u16string ShownListNumber(const TPar& par) {
    std::u16string text;
    const TPar* number = par.HasNumberText() ? par.ListNumberParagraph() : nullptr;
    if (!number)
        return text;
    const std::uint8_t* data = number->Stream().Data();
    const int size = number->Stream().Size();
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0)
            for (int k = 0; k < length; ++k)
                text += static_cast<char16_t>(data[pos + k]);
        else if (length == kTagSize && TagTypeAt(data, pos) == TagType::Wide)
            text += static_cast<char16_t>(TagValueAt(data, pos));
        pos += length;
    }
    const TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(par.format, ParAttr::List)));
    if (list && list->Level(GetParFormatAttr(par.format, ParAttr::ListLevel)).follower == 1 && !text.empty())
        text.pop_back();
    return text;
}

// Which characters of the paragraph are in capitals (all capitals or small capitals): the model
// keeps the attribute and the layout shows such text upper-case, as the references do.
inline std::vector<bool> CapitalChars(const TPar& par) {
    std::vector<bool> caps(static_cast<std::size_t>(par.Length()), false);
    bool all = false, small = false;
    int from = 0;
    const auto fill = [&](int to) {
        for (int k = from; k < to && k < par.Length(); ++k)
            caps[static_cast<std::size_t>(k)] = all || small;
        from = to;
    };
    ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        if (type == CharSlot::AllCaps || type == CharSlot::SmallCaps) {
            fill(chars);
            (type == CharSlot::AllCaps ? all : small) = value == 1;
        }
        return true;
    });
    fill(par.Length());
    return caps;
}

// The note reference mark at character k is an endnote's.
inline bool EndnoteReferenceAt(const TPar& par, int k) {
    bool endnote = false;
    ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        if (chars > k)
            return false;
        if (type == TagType::ObjectStart)
            if (const TField* field = FieldFromHandle(value); field && field->kind == FieldKind::NoteReference)
                endnote = field->endnote != 0;
        return true;
    });
    return endnote;
}

// A note number as the first section's note settings show it: decimal, or lower-case roman.
inline std::u16string NoteNumberText(TDoc& doc, bool endnote, int number) {
    const NoteSettings& settings = endnote ? doc.Section(0)->endnotes : doc.Section(0)->footnotes;
    if (settings.numberFormat != 2)
        return Utf8ToWide(std::to_string(number));
    static const std::pair<int, const char*> kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                         {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"},
                                                         {5, "v"}, {4, "iv"}, {1, "i"}};
    std::string roman;
    for (const auto& [value, letters] : kRoman)
        for (; number >= value; number -= value)
            roman += letters;
    return Utf8ToWide(roman);
}

// Each header and footer paragraph's text as the page shows it, capitals applied: page
// furniture, which the references show on every page.
inline std::vector<std::u16string> HeaderFooterTexts(TDoc& doc) {
    std::vector<std::u16string> texts;
    if (doc.StoryCount(Story::HeadersFooters) == 0)
        return texts;
    const int last = doc.GetStoryEnd(Story::HeadersFooters);
    for (int i = doc.GetStoryStart(Story::HeadersFooters); i <= last && i < doc.ParagraphCount(); ++i) {
        TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        std::u16string text;
        const std::vector<bool> caps = CapitalChars(par);
        for (std::size_t k = 0; k < wide.size(); ++k) {
            const std::uint8_t code = par.PlainText().Data()[k];
            const char16_t c = code >= 32 || code == CharCode::WideChar ? wide[k] : VisibleUnit(code);
            if (c)
                text += k < caps.size() && caps[k] ? UpperCaseW(std::u16string(1, c)) : std::u16string(1, c);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

inline std::string DocumentText(TDoc& doc) {
    std::u16string text;
    // Note numbers show as the layout numbers them: in order, in the text and in each story.
    int noteNumbers[Story::Count] = {};
    int endnoteMarks = 0;
    editing::RebuildListNumbers(doc);
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        // Headers and footers are page furniture: a reference shows them once per page, with
        // the page's own field values.
        if (doc.GetStoryOfParagraph(i) == Story::HeadersFooters)
            continue;
        TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        // The references number only paragraphs with text, not an empty closing paragraph.
        // The layout shows a tab between a list number and the text.
        const std::u16string number = ShownListNumber(par);
        if (par.Length() > 1 && !number.empty())
            text += number + u'\t';
        const std::vector<bool> caps = CapitalChars(par);
        for (std::size_t k = 0; k < wide.size(); ++k) {
            if (par.PlainText().Data()[k] == CharCode::NoteNumber) {
                // Reference marks of endnotes count apart from those of footnotes.
                const int story = doc.GetStoryOfParagraph(i);
                const bool endnoteMark = story == Story::Main && EndnoteReferenceAt(par, static_cast<int>(k));
                int& counter = endnoteMark ? endnoteMarks : noteNumbers[story];
                text += NoteNumberText(doc, endnoteMark || story == Story::Endnotes, ++counter);
                continue;
            }
            // Characters that only this program's tags carry come from the tag itself.
            char16_t c = VisibleUnit(par.PlainText().Data()[k] < 32 ? par.PlainText().Data()[k] : wide[k]);
            if (par.PlainText().Data()[k] == CharCode::WideChar)
                c = wide[k];
            if (c && c != u'\u00AD' && c != u'\u200B')  // soft hyphens and zero-width spaces show nothing
                text += k < caps.size() && caps[k] ? UpperCaseW(std::u16string(1, c)) : std::u16string(1, c);
        }
    }
    return WideToUtf8(text);
}

// The text with white space and soft hyphens taken out and without a byte-order mark, for
// comparing what another program extracts with a reference.
inline std::string VisibleText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xAD')
            ++i;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            out += c;
    }
    if (out.rfind("\xEF\xBB\xBF", 0) == 0)
        out.erase(0, 3);
    return out;
}

}  // namespace corpus_text
