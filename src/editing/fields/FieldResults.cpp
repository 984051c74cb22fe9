/*
 * Works out the text and character format a field should show and decides whether the document
 * needs changing for it. ComputeFieldResult switches on the field code, takes the value from the
 * document's properties, its layout, the counts stored in the field index or another paragraph,
 * and applies the case switch and the length limit. RecordFieldResult then compares that result
 * with what stands in the field's range and appends it to the list of updates only when text or
 * format differs; neither rewrites the field's text. The update context passes through both and
 * carries the story, section and page being laid out as well as the word counts once they are
 * taken.
 */
#include "editing/fields/FieldResults.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/fields/FieldIndex.h"
#include "framework/DateTime.h"
#include "framework/Utf8.h"
#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/FieldInstructions.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

// Shared by all documents. While it is null, UserName gives an empty string.
UserNameLookup g_userName = nullptr;

std::u16string UserName() { return g_userName ? g_userName() : std::u16string(); }

// Takes the last line that starts at or before the offset. With lines starting at 0, 40 and 80,
// offset 55 gives the line at 40, and an offset past the end gives the last line. Null when the
// paragraph does not exist or has no line to offer.
layout::TLine* LineOfPosition(TDoc& document, const DocPosition& position) {
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return nullptr;
    const model::TPar& par = *document.Paragraph(position.paragraph);
    const int count = par.LineCount();
    layout::TLine* found = nullptr;
    for (int i = 0; i < count; ++i) {
        layout::TLine* line = layout::LineAt(par, i);
        if (!line)
            continue;
        // Stopping here relies on the lines being in ascending order of CharOffset.
        if (line->CharOffset > position.offset)
            break;
        found = line;
    }
    return found;
}

int PageCount(TDoc& document) { return document.pages.Count(); }

int SectionIndexOfParagraph(TDoc& document, int paragraph) {
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    return section ? section->index : 0;
}

bool FieldResultsInHeaderFooterStory(const FieldUpdateContext& context) { return context.story == model::Story::HeadersFooters; }

int PageIndexOfParagraphStart(TDoc& document, int paragraph) {
    return PageIndexOfPosition(document, DocPosition{paragraph, 0});
}

// Styles are compared by address, so the paragraph must use the very entry of the style list; an
// index outside the list matches nothing.
bool HasStyle(TDoc& document, int paragraph, std::int32_t style) {
    const model::TStyle* own = document.Paragraph(paragraph)->GetStyle();
    return own && document.styleList && style >= 0 && style < document.styleList->Count() &&
           own == &(*document.styleList)[style];
}

// The number text of a numbered paragraph as STYLEREF \n shows it.
std::u16string StyleRefNumber(const model::TPar& paragraph) {
    // Trailing periods, blanks and control characters go, inner periods stay: "1.2. " becomes
    // "1.2".
    std::u16string text = model::GetListNumberText(paragraph);
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.'))
        text.pop_back();
    return text;
}

// Searches first..last for a paragraph of the style and returns the extreme negative value, the
// same as kNone in StyleRefResult, when there is none. Callers may pass an empty or overhanging
// range such as 0..-1, because each index is checked against the main story. With number set the
// paragraph must have list number text; otherwise it must be longer than 1, so that empty
// paragraphs are passed over.
int FindStyleParagraph(TDoc& document, int first, int last, bool backward, std::int32_t style, bool number) {
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    auto matches = [&](int p) {
        if (p < 0 || p > mainEnd || !HasStyle(document, p, style))
            return false;
        return number ? !model::GetListNumberText(*document.Paragraph(p)).empty() : document.ParLength(p) > 1;
    };
    if (backward) {
        for (int p = last; p >= first; --p)
            if (matches(p))
                return p;
    } else {
        for (int p = first; p <= last; ++p)
            if (matches(p))
                return p;
    }
    return static_cast<int>(0x80000000u);
}

// The return value tells the caller whether the case switch applies: true for text taken from a
// paragraph, false for the messages, which must stay as worded.
bool StyleRefResult(TDoc& document, TField& field, const DocRange& range, FieldUpdateContext& context,
                    std::u16string& text, model::CharFormat& format) {
    std::int32_t style = -1;
    bool number = false;
    std::u16string name;
    const bool fromBottom = document.styleList &&
                            model::ParseStyleRefArgs(*document.styleList, field.instruction, style, number, name);
    if (style < 0) {
        text = u"No paragraph with style \"" + name + u"\" could be found!";
        return false;
    }
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    constexpr int kNone = static_cast<int>(0x80000000u);
    int found = kNone;
    if (document.Switch(FieldFlag::HeaderFooterPage)) {
        // The last page up to the one laid out that holds main text, then around it. A page
        // holds the paragraphs whose lines reach it: one that runs on from an earlier page is
        // the page's first.
        int page = std::min(context.pageNumber, PageCount(document)) - 1;
        int firstPar = -1, lastPar = -1;
        // Worked out once up front, because the loop below may go through the paragraphs again for
        // several pages.
        std::vector<std::pair<int, int>> spans;  // first and last page of each main paragraph
        for (int p = 0; p <= mainEnd; ++p)
            spans.emplace_back(PageIndexOfParagraphStart(document, p),
                               PageIndexOfPosition(document, DocPosition{p, std::max(0, document.ParLength(p) - 1)}));
        // Steps back a page at a time until one holds main text. For page index 2 and spans (0,0),
        // (0,2), (3,3) only the second paragraph matches. A paragraph whose start has no page is
        // skipped; one whose end has none counts for its first page, which is why the larger of
        // the two is used.
        for (; page >= 0 && firstPar < 0; --page)
            for (int p = 0; p <= mainEnd; ++p)
                if (const auto [first, last] = spans[static_cast<std::size_t>(p)];
                    first >= 0 && first <= page && page <= std::max(first, last)) {
                    if (firstPar < 0)
                        firstPar = p;
                    lastPar = p;
                }
        if (firstPar < 0) {
            found = FindStyleParagraph(document, 0, mainEnd, false, style, number);
        } else {
            // The page itself comes first, from the end the instruction asks for; then the nearest
            // match before it, then the nearest after it.
            found = FindStyleParagraph(document, firstPar, lastPar, fromBottom, style, number);
            if (found == kNone)
                found = FindStyleParagraph(document, 0, firstPar - 1, true, style, number);
            if (found == kNone)
                found = FindStyleParagraph(document, lastPar + 1, mainEnd, false, style, number);
        }
    } else {
        // In running text the nearest match above the field wins, then the nearest below. The
        // field's own paragraphs are left out of both searches.
        found = FindStyleParagraph(document, 0, range.start.paragraph - 1, true, style, number);
        if (found == kNone)
            found = FindStyleParagraph(document, range.end.paragraph + 1, mainEnd, false, style, number);
    }
    if (found == kNone) {
        text = u"No paragraph with style \"" + name + u"\" could be found!";
        return false;
    }
    model::TPar& paragraph = *document.Paragraph(found);
    // The text keeps the language it was written in, so that it is checked and hyphenated as such.
    format[model::CharSlot::Language] = CharFormatAt(document, DocPosition{found, 0})[model::CharSlot::Language];
    if (!number) {
        // The last character is the paragraph mark and does not belong in the result.
        const std::u16string& wide = paragraph.WideText();
        text = wide.substr(0, wide.empty() ? 0 : wide.size() - 1);
        return true;
    }
    text = StyleRefNumber(paragraph);
    // Can still be empty after a match: the search tests the number text untrimmed, so a number
    // made up only of periods and blanks passes there and vanishes here.
    if (text.empty()) {
        text = u"The closest paragraph with style \"" + name + u"\" doesn't include numbering!";
        return false;
    }
    return true;
}

// The question mark set first is what remains on every early return: no such bookmark, no range,
// no line or no section.
void PageRefResult(TDoc& document, TField& field, const DocRange& range, FieldUpdateContext& context,
                   std::u16string& text) {
    text = u"?";
    bool relative = false;
    std::u16string name;
    model::ParsePageRefArgs(field.instruction, nullptr, &relative, name);
    TField* bookmark = FindBookmark(document, name);
    DocRange target;
    if (!bookmark || !GetFieldRange(document, *bookmark, target))
        return;
    layout::TLine* line = LineOfPosition(document, target.start);
    if (!line)
        return;
    // The target's line is not placed in a box yet, so its page is unknown. ResultsPending records
    // on the document that a result is still owed.
    if (!line->Box) {
        document.SetSwitch(FieldFlag::ResultsPending, true);
        return;
    }
    const int page = PageIndexOfPosition(document, target.start);
    const model::TSection* section = document.GetSectionOfParagraph(target.start.paragraph);
    if (!section)
        return;
    std::u16string number;
    // Number and format follow the section of the bookmark, not that of the field.
    FormatFieldNumber(field, NumberedPage(document, page, *section), section->pageNumberFormat, number);
    if (!relative || FieldResultsInHeaderFooterStory(context)) {
        text = number;
        return;
    }
    const int ownPage = PageIndexOfPosition(document, range.start);
    // Compares page indexes, not the numbers shown, since two sections may both have a page 1.
    if (ownPage != page) {
        text = u"on page " + number;
        return;
    }
    layout::TLine* own = LineOfPosition(document, range.start);
    // Lines at the same height are told apart by stream order. Without a line for the field itself
    // the answer is "below".
    const bool above = own && (line->Top < own->Top ||
                               (line->Top == own->Top && model::ComparePositions(target.start, range.start) < 0));
    text = above ? u"above" : u"below";
}

// Shows the mark of the note referred to: its number when it is numbered automatically or has no
// mark of its own, otherwise the custom mark held in its instruction.
void NoteRefResult(TDoc& document, TField& field, const DocRange& range, std::u16string& text,
                   model::CharFormat& format) {
    text = u"Note reference not found!";
    TField* mark = model::FindNoteRefTarget(field, document);
    if (!mark)
        return;
    bool fSwitch = false;
    std::u16string bookmark;
    model::ParseNoteRefArgs(field.instruction, nullptr, &fSwitch, bookmark);
    // Stays in force until the function returns, so that it covers whichever CharFormatAt call is
    // made below.
    FlagPush atPosition(document, FieldFlag::FormatAtPosition);
    text = (mark->flags & model::FieldFlag::AutoNumber) || mark->instruction.empty() ? mark->numberText
                                                                                      : mark->instruction;
    DocRange markRange;
    // With the switch the result looks like the note's mark; without it, or when the mark has no
    // range, it keeps the format found just inside the field.
    if (fSwitch && GetFieldRange(document, *mark, markRange))
        format = CharFormatAt(document, DocPosition{markRange.start.paragraph, markRange.start.offset + 1});
    else
        format = CharFormatAt(document, DocPosition{range.start.paragraph, range.start.offset + 1});
}

}  // namespace

void SetUserNameLookup(UserNameLookup lookup) { g_userName = lookup; }
QUILLORA_SERVICE_PORT(SetUserNameLookup, g_userName != nullptr);

// Gives a zero-based page index, or -1 when the position has no line, box or page yet. Callers
// must test for -1 before using it as a page.
int PageIndexOfPosition(TDoc& document, const DocPosition& position) {
    layout::TLine* line = LineOfPosition(document, position);
    if (!line || !line->Box)
        return -1;
    layout::TPage* page = layout::PageOfBox(*line->Box);
    return page ? page->PageNumber : -1;
}

// Turns a page index into the number shown. It walks back from the given section to the nearest
// one that restarts numbering; a negative pageNumberStart means numbering runs on. If that section
// begins on page index 4 and starts at 1, index 6 gives 7 + 1 - 4 - 1 = 3. With no restart the
// number is the index plus one.
int NumberedPage(TDoc& document, int pageIndex, const model::TSection& from) {
    int number = pageIndex + 1;
    for (int s = from.index; s >= 0; --s) {
        const model::TSection* section = document.Section(s);
        if (!section || section->pageNumberStart < 0)
            continue;
        const int first = PageIndexOfParagraphStart(document, section->firstParagraph);
        // A restarting section that is not laid out yet is treated as beginning on the last page
        // present: with 5 pages and a start of 1, index 4 gives 5 + 1 - 5 = 1.
        number = first >= 0 ? number + section->pageNumberStart - first - 1
                            : number + section->pageNumberStart - PageCount(document);
        break;
    }
    return number;
}

void ComputeFieldResult(TField& field, FieldResult& result, FieldUpdateContext& context) {
    TDoc& document = *context.document;
    result.field = &field;
    // Mixed in every slot means that the result imposes no format; RecordFieldResult ignores such
    // slots. Only the style and note references fill some in.
    result.format = model::AllMixedCharFormat();
    result.text.clear();
    GetFieldRange(document, field, result.range);
    const DocRange& range = result.range;
    const model::DocumentProperties& properties = document.properties;
    const bool stored = document.Switch(FieldFlag::StoredCounts) || FieldResultsInHeaderFooterStory(context);
    const FieldIndexState& index = FieldIndexOf(document);
    std::u16string text;
    bool caseSwitch = true;
    auto number = [&](int n) { FormatFieldNumber(field, n, model::PageNumberStyle::Decimal, text); };
    // The date is worded in the language in force just inside the field. The inner block ends the
    // flag before the date is formatted.
    auto date = [&](double value) {
        LANGID language;
        {
            FlagPush atPosition(document, FieldFlag::FormatAtPosition);
            language = static_cast<LANGID>(
                CharFormatAt(document, DocPosition{range.start.paragraph, range.start.offset + 1})[model::CharSlot::Language]);
        }
        FormatFieldDate(field, language, text, value);
    };
    // Counting runs once per context, so further word and character fields of the same pass reuse
    // the figures.
    auto statistics = [&] {
        if (context.statisticsDone)
            return;
        // The counts are the whole document's, not those of the text selected for the update.
        model::DocStatistics counts;
        // The selection has to be copied before it is reset, and is put back after the count. The
        // pointer releases the copy.
        const std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> kept(
            model::CloneFragment(*document.selection), model::ReleaseFragment);
        model::ResetFragment(*document.selection);
        document.ComputeStatistics(false, counts);
        document.selection->Assign(*kept);
        context.words = counts.words;
        context.characters = counts.characters;
        context.statisticsDone = true;
    };
    // Shows the text kept in the field without computing anything; the case switch and length
    // limit below still apply.
    if (document.Switch(FieldFlag::StoredResults)) {
        text = field.numberText;
    } else {
        switch (field.fieldCode) {
        case 10: caseSwitch = StyleRefResult(document, field, range, context, text, result.format); break;
        case 15: text = properties.title; break;
        case 16: text = properties.subject; break;
        case 17: text = document.Switch(FieldFlag::ClipLibrary) ? UserName() : properties.author; break;
        case 18: text = properties.keywords; break;
        case 19: text = properties.comments; break;
        case 20:
            // The author stands in for a missing last saver, unless LastSavedByKept asks for the
            // empty name to be shown.
            if (document.Switch(FieldFlag::ClipLibrary))
                text = UserName();
            else if (!properties.lastSavedBy.empty() || document.Switch(FieldFlag::LastSavedByKept))
                text = properties.lastSavedBy;
            else
                text = properties.author;
            break;
        case 21: date(properties.created); break;
        case 22: date(properties.modified); break;
        case 23: date(properties.printed); break;
        case 31:
        case 32: date(Now()); break;
        case 26: number(stored ? index.storedPages : PageCount(document)); break;
        case 27:
        case 28:
            if (FieldResultsInHeaderFooterStory(context)) {
                number(field.fieldCode == 27 ? index.storedWords : index.storedCharacters);
            } else {
                statistics();
                number(field.fieldCode == 27 ? context.words : context.characters);
            }
            break;
        case 29: {
            const std::u16string& path = document.fileName;
            const std::size_t slash = path.find_last_of(u"/\\");
            // Without \p only the part after the last slash of either kind is shown; a name
            // without a slash is shown whole.
            text = field.instruction.find(u"\\p") != std::u16string::npos || slash == std::u16string::npos
                       ? path
                       : path.substr(slash + 1);
            break;
        }
        case 33: {
            model::TSection* section =
                context.section ? context.section : document.GetSectionOfParagraph(range.start.paragraph);
            int page;
            // A header or footer story takes its page from the context, whose pageNumber counts
            // from one. Elsewhere the end of the field decides, and a field not laid out yet is
            // taken to be on the last page.
            if (document.Switch(FieldFlag::HeaderFooterPage))
                page = context.pageNumber - 1;
            else if (const int at = PageIndexOfPosition(document, range.end); at >= 0)
                page = at;
            else
                page = PageCount(document) - 1;
            FormatFieldNumber(field, section ? NumberedPage(document, page, *section) : page + 1,
                              section ? section->pageNumberFormat : 0, text);
            break;
        }
        case 37: PageRefResult(document, field, range, context, text); break;
        case 65: {
            const model::TSection* section = context.section;
            number((section ? section->index : SectionIndexOfParagraph(document, range.start.paragraph)) + 1);
            break;
        }
        case 66: {
            const model::TSection* section =
                context.section ? context.section : document.GetSectionOfParagraph(range.start.paragraph);
            const int s = section ? section->index : 0;
            // The stored list may be shorter than the number of sections, for instance before any
            // counts were stored; 0 is shown then.
            if (stored)
                number(s < static_cast<int>(index.storedSectionPages.size()) ? index.storedSectionPages[s] : 0);
            else
                number(section ? section->lastPage - section->firstPage + 1 : PageCount(document));
            break;
        }
        case 69: {
            std::int64_t size = properties.fileSize;
            // The division drops the remainder: 1500 bytes with \k give 1. When both switches are
            // present \k wins.
            if (field.instruction.find(u"\\k") != std::u16string::npos)
                size /= 1024;
            else if (field.instruction.find(u"\\m") != std::u16string::npos)
                size /= 1048576;
            number(static_cast<int>(size));
            break;
        }
        case 72: NoteRefResult(document, field, range, text, result.format); break;
        // Other codes leave the text empty, which RecordFieldResult turns into "(None)".
        default: break;
        }
    }
    // Numbers and dates come cased already; casing again changes nothing.
    if (caseSwitch) {
        std::u16string cased;
        model::ApplyCaseSwitch(field, text, cased);
        text = cased;
    }
    // Cut after casing, so that the limit holds for the final text even if casing lengthened it.
    if (text.size() > kMaxFieldResult)
        text.resize(kMaxFieldResult);
    result.text = std::move(text);
}

// Expects a result filled by ComputeFieldResult with its range still valid. When an update is
// needed, the caller's result is changed too, before a copy goes into the list.
void RecordFieldResult(FieldResult& result, FieldUpdateContext& context, std::vector<FieldResult>& updated) {
    TDoc& document = *context.document;
    std::u16string current;
    document.GetRangeTextW(result.range, 0, current);
    // Only the part before the first paragraph mark is used, so "One\rTwo" gives "One", and a
    // result that begins with a mark counts as empty.
    std::u16string wanted = result.text.substr(0, result.text.find(u'\r'));
    if (wanted.empty())
        wanted = u"(None)";
    bool formatDiffers = false;
    {
        FlagPush atPosition(document, FieldFlag::FormatAtPosition);
        const model::CharFormat inForce =
            CharFormatAt(document, DocPosition{result.range.start.paragraph, result.range.start.offset + 1});
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            formatDiffers = formatDiffers || (result.format[slot] != model::kMixed && result.format[slot] != inForce[slot]);
    }
    // Leaving unchanged fields out of the list spares them a replacement.
    if (current == wanted && !formatDiffers)
        return;
    auto alnum = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    // Marks a replacement of equal length made only of ASCII letters and digits: "12" to "13"
    // qualifies, "9" to "10" and "1.2" to "1.3" do not.
    result.inPlace = current.size() == wanted.size() && std::all_of(current.begin(), current.end(), alnum) &&
                     std::all_of(wanted.begin(), wanted.end(), alnum);
    result.text = std::move(wanted);
    updated.push_back(result);
}

}  // namespace editing
