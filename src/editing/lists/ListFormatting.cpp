/*
 * Puts paragraphs into automatic lists, takes them out, and changes, copies or merges the lists
 * themselves. A paragraph belongs to a list through a handle and a level in its paragraph format,
 * so the functions first gather paragraph indexes from the selection or the list, then write a
 * format in which just the wanted attributes are set and the rest are mixed, meaning left alone.
 * Lists set by a style are kept apart: paragraph-level removal and application skip them, and they
 * change through a new style list. InstallListFormatting connects the editing actions to these
 * functions.
 */
#include "editing/lists/ListFormatting.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/lists/ListNumbering.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/styles/StyleOperations.h"
#include "layout/Measure.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "editing/lists/ListOperations.h"
#include "model/CompoundFragment.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace editing {

namespace ParAttr = model::ParAttr;
using model::TDoc;

namespace {

// The format stores a handle, and 0 stands for no list, so it is tested before the lookup. Callers
// compare the returned pointer to decide whether two paragraphs share a list.
model::TAutoList* ListFormattingListOf(const model::TPar& par) {
    const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, ParAttr::List));
    return handle ? model::ListFromHandle(handle) : nullptr;
}

// A single-level list answers 0 whatever level the paragraph stores. Otherwise the stored level is
// clamped, because callers use the result as an index into arrays of kListLevelCount entries.
int ListFormattingLevelOf(const model::TAutoList& list, const model::TPar& par) {
    if (list.singleLevel)
        return 0;
    return std::clamp<std::int32_t>(model::GetParFormatAttr(par.format, ParAttr::ListLevel), 0, model::kListLevelCount - 1);
}

// The paragraphs of the selection, or the cursor's paragraph, each once and in order.
std::vector<int> SelectedParagraphs(const TDoc& document) {
    // A set merges overlapping ranges and sorts the indexes. Callers rely on ascending order, for
    // binary searches and for finding runs of neighbours.
    std::set<int> out;
    if (model::IsFragmentEmpty(document.selection)) {
        out.insert(document.cursor.paragraph);
    } else {
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange& range = document.selection->GetRange(i);
            // The paragraph in which a range ends counts as selected, even when the range stops at
            // its very start.
            for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
                out.insert(p);
        }
    }
    std::vector<int> result;
    for (int p : out)
        if (p >= 0 && p < document.ParagraphCount())
            result.push_back(p);
    return result;
}

// Tells whether a list's paragraphs lie close enough to the given ones for numbering to continue.
// Touching or overlapping is enough; beyond that, the allowed distance depends on how spread out
// the list itself is. Both vectors must be ascending, and an empty one is never near.
bool ListIsNear(const std::vector<int>& candidate, const std::vector<int>& paragraphs) {
    if (candidate.empty() || paragraphs.empty())
        return false;
    // Ranges of consecutive given paragraphs.
    std::vector<std::pair<int, int>> ranges;
    // Paragraphs 3, 4, 5 and 9 become the ranges 3-5 and 9-9.
    for (int p : paragraphs) {
        if (!ranges.empty() && p <= ranges.back().second + 1)
            ranges.back().second = std::max(ranges.back().second, p);
        else
            ranges.emplace_back(p, p);
    }
    // The distance is 0 inside a range and 1 for a direct neighbour, which is why the first test
    // accepts up to 1.
    const auto distance = [](int p, const std::pair<int, int>& range) {
        return p < range.first ? range.first - p : p > range.second ? p - range.second : 0;
    };
    for (int p : candidate)
        for (const auto& range : ranges)
            if (distance(p, range) <= 1)
                return true;
    // One paragraph has no spacing to measure, so a fixed reach of 10 paragraphs is used.
    if (candidate.size() == 1) {
        for (const auto& range : ranges)
            if (distance(candidate[0], range) <= 10)
                return true;
        return false;
    }
    long long gaps = 0;
    bool spread = false;
    for (std::size_t i = 1; i < candidate.size(); ++i) {
        const int gap = candidate[i] - candidate[i - 1];
        gaps += gap;
        spread = spread || gap > 1;
    }
    // A list without gaps is one solid block. It has already failed the neighbour test, so it does
    // not reach any further.
    if (!spread)
        return false;
    // The reach is twice the average gap, multiplied before dividing to lose less to rounding.
    // List paragraphs 10, 13 and 20 have gaps 3 and 7, so the reach is 2 * 10 / 2 = 10: paragraph
    // 30 is still near, 31 is not.
    const long long reach = 2 * gaps / static_cast<long long>(candidate.size() - 1);
    for (int p : candidate)
        for (const auto& range : ranges)
            if (distance(p, range) <= reach)
                return true;
    return false;
}

}  // namespace

namespace {

// True when the paragraph's style itself names a list. Direct list formatting leaves such
// paragraphs alone, since their numbering is changed through the style. A mixed value means that
// the style says nothing about lists.
bool StyleCarriesList(const model::TPar& par) {
    const model::TStyle* style = par.GetStyle();
    if (!style)
        return false;
    const std::int32_t list = model::GetParFormatAttr(style->parFormat, ParAttr::List);
    return list != 0 && list != model::kMixed;
}

std::int32_t StyleOf(const model::TPar& par) { return model::GetParFormatAttr(par.format, ParAttr::Style); }

// A paragraph outside any list with the given style; RemoveGroup takes such paragraphs as models
// for the indents to restore.
bool PlainOfStyle(const model::TPar& par, std::int32_t style) { return !ListFormattingListOf(par) && StyleOf(par) == style; }

void CopyIndents(model::ParFormat& to, const model::ParFormat& from) {
    model::CopyParFormatAttr(to, ParAttr::FirstIndent, from);
    model::CopyParFormatAttr(to, ParAttr::LeftIndent, from);
}

// Takes first..last out of their list and chooses new indents for them. The range must share one
// list, one style and one story, as RemoveListFormatting arranges, because the style and story are
// read from the first paragraph alone.
void RemoveGroup(TDoc& document, int first, int last) {
    const model::TPar& head = *document.Paragraph(first);
    const std::int32_t style = StyleOf(head);
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, ParAttr::List, 0);
    model::SetParFormatAttr(wanted, ParAttr::ListLevel, 0);
    // With the flag set, the indents stay mixed in the wanted format, so the paragraphs keep the
    // ones the list gave them. ConvertListNumbersToText depends on this.
    if (!document.Switch(kKeepListIndentsFlag)) {
        const int story = document.GetStoryOfParagraph(first);
        const int storyStart = document.GetStoryStart(story);
        const int storyEnd = std::min(document.GetStoryEnd(story), document.ParagraphCount() - 1);
        // The search upwards stops at the nearest plain paragraph of the same style and does not
        // leave the story.
        int before = -1;
        for (int p = first - 1; p >= storyStart && before < 0; --p)
            if (PlainOfStyle(*document.Paragraph(p), style))
                before = p;
        const auto usable = [&](int p) { return p <= storyEnd && PlainOfStyle(*document.Paragraph(p), style); };
        // Order of preference for the model: the plain paragraph directly above, the one directly
        // below, then a more distant one above. For a group 5-7 with plain paragraphs at 2 and 8,
        // paragraph 8 gives the indents; if 4 is plain too, 4 does.
        if (before >= 0 && before == first - 1) {
            CopyIndents(wanted, document.Paragraph(before)->format);
        } else if (before >= 0) {
            CopyIndents(wanted, document.Paragraph(usable(last + 1) ? last + 1 : before)->format);
        } else {
            int after = -1;
            // Nothing plain lies above, so the first match below is used at any distance within
            // the story.
            for (int p = last + 1; p <= storyEnd && after < 0; ++p)
                if (usable(p))
                    after = p;
            if (after >= 0) {
                CopyIndents(wanted, document.Paragraph(after)->format);
            } else if (const model::TStyle* own = head.GetStyle()) {
                // With no model paragraph in the story, the indents come from the style's resolved
                // formatting, and without a style they become 0.
                model::ParFormat resolved{};
                model::ResolveStyleFormatting(*own, nullptr, &resolved, 0);
                CopyIndents(wanted, resolved);
            } else {
                model::SetParFormatAttr(wanted, ParAttr::FirstIndent, 0);
                model::SetParFormatAttr(wanted, ParAttr::LeftIndent, 0);
            }
        }
    }
    const model::DocRange span{{first, 0}, {last, document.ParLength(last)}};
    FormatParagraphs(document, nullptr, &span, wanted);
}

}  // namespace

// Splits the inclusive range into groups that RemoveGroup can handle. Out-of-range bounds are
// clamped, and a range that is empty after clamping does nothing.
void RemoveListFormatting(TDoc& document, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, document.ParagraphCount() - 1);
    for (int p = first; p <= last;) {
        const model::TPar& par = *document.Paragraph(p);
        // A paragraph in no list has no list formatting to lose: its indents stay the user's.
        if (StyleCarriesList(par) || model::GetParFormatAttr(par.format, ParAttr::List) == 0) {
            ++p;
            continue;
        }
        // A group ends where the list, style or story changes: the restored indents depend on the
        // style, and the search for them is bounded by the story. Without the split, later
        // paragraphs would get indents chosen for the first one's style.
        int end = p;
        while (end + 1 <= last && !StyleCarriesList(*document.Paragraph(end + 1)) &&
               ListFormattingListOf(*document.Paragraph(end + 1)) == ListFormattingListOf(par) &&
               StyleOf(*document.Paragraph(end + 1)) == StyleOf(par) &&
               document.GetStoryOfParagraph(end + 1) == document.GetStoryOfParagraph(p))
            ++end;
        RemoveGroup(document, p, end);
        p = end + 1;
    }
}

namespace {

// Removes the list formatting of the paragraphs, one run of consecutive paragraphs
// at a time.
void RemoveListFormattingOfRuns(TDoc& document, const std::vector<int>& paragraphs) {
    // RemoveListFormatting takes an inclusive range, so a gap must start a new call or the
    // paragraphs in it would lose their lists too. Paragraphs 2, 3 and 7 give the calls 2-3 and
    // 7-7.
    for (std::size_t i = 0; i < paragraphs.size();) {
        std::size_t j = i;
        while (j + 1 < paragraphs.size() && paragraphs[j + 1] == paragraphs[j] + 1)
            ++j;
        RemoveListFormatting(document, paragraphs[i], paragraphs[j]);
        i = j + 1;
    }
}

}  // namespace

// Works on the whole of every selected paragraph, however little of it is selected; paragraphs
// whose style sets the list keep it.
void RemoveSelectionListFormatting(TDoc& document) {
    RemoveListFormattingOfRuns(document, SelectedParagraphs(document));
}

// Takes the list away from the styles first and from the paragraphs second. The order matters:
// RemoveListFormatting skips paragraphs whose style carries a list, so while a style still named
// this list its paragraphs would stay in it.
void DeleteList(TDoc& document, model::TAutoList& list) {
    if (document.styleList && IsListUsedByStyle(document, list)) {
        auto info = std::make_unique<TFormatStyleListInfo>();
        info->styles = std::make_unique<model::TStyleList>(&document);
        // The changes are made in a copy of the style list, and FormatStyleList receives that copy
        // with the indexes of the changed styles.
        info->styles->AssignFrom(*document.styleList);
        for (int i = 0; i < info->styles->Count(); ++i) {
            model::ParFormat& format = (*info->styles)[i].parFormat;
            const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(format, ParAttr::List));
            if (handle && model::ListFromHandle(handle) == &list) {
                model::SetParFormatAttr(format, ParAttr::List, 0);
                model::SetParFormatAttr(format, ParAttr::ListLevel, 0);
                info->changed.push_back(i);
            }
        }
        FormatStyleList(document, nullptr, nullptr, std::move(info));
    }
    // The caret is to land at the list's first paragraph in the headers and footers or, if there
    // is none, in the stories before them. A list without paragraphs leaves the planned cursor as
    // it is.
    int caret = -1;
    for (int which : {ListStories::HeadersFooters, ListStories::BeforeHeadersFooters}) {
        const std::vector<int> paragraphs = GetListParagraphs(document, list, which);
        if (caret < 0 && !paragraphs.empty())
            caret = paragraphs.front();
        RemoveListFormattingOfRuns(document, paragraphs);
    }
    if (caret >= 0)
        document.GetPostActions().cursor = model::DocPosition{caret, 0, 0, 0};
}

// Turns the shown numbers into ordinary text, then deletes the list. The numbers are rebuilt first
// so that the text inserted matches the current state, and the list must survive until all of them
// have been copied.
void ConvertListNumbersToText(TDoc& document, model::TAutoList& list) {
    RebuildListNumbers(document);
    const model::DocPosition caret = document.cursor;
    int caretShift = 0;
    const std::vector<int> paragraphs = GetListParagraphs(document, list, ListStories::All);
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend(); ++it) {
        const int p = *it;
        // A number of length 1 holds nothing but its paragraph end. Such numbers, and cells
        // covered by a merged cell, get no text.
        const model::TPar* number = document.Paragraph(p)->ListNumberParagraph();
        if (!number || number->Length() <= 1 || document.IsInCoveredMergedCell(p))
            continue;
        // The block opens with the default character format, and the number's own tags then follow
        // as they stand in its stream.
        TMemory block;
        model::AppendCharAttrTags(block, model::DefaultCharFormat());
        const std::uint8_t* data = number->Stream().Data();
        const int size = number->Stream().Size();
        for (int pos = 0; pos < size;) {
            // The stream mixes characters with tags, so it is walked item by item; stepping byte
            // by byte could take a tag's contents for text.
            const int length = model::StreamItemLength(data, pos, size);
            const bool tag = data[pos] == 0 && length == model::kTagSize;
            // The number's paragraph end is left out, since inserting it would split the
            // paragraph.
            if (tag && model::TagTypeAt(data, pos) == model::TagType::Special &&
                model::TagValueAt(data, pos) == model::CharCode::ParagraphEnd) {
                pos += length;
                continue;
            }
            if (tag && model::TagTypeAt(data, pos) == model::TagType::Shape) {
                // A picture bullet becomes a picture of its own, at the size it was shown.
                auto* bullet = model::LookupModelObjectAs<model::TShape>(model::TagValueAt(data, pos), model::ModelObjectKind::Shape);
                model::TShape* copy = bullet ? CopyShapeInto(document, *bullet) : nullptr;
                if (copy) {
                    // The size at the paragraph's last character decides the picture's scale. The
                    // maximum keeps the offset from going below 0 in a paragraph of length 0.
                    model::CharFormat end{};
                    document.GetCharAttrsInParagraph(p, std::max(0, document.ParLength(p) - 1), end);
                    const std::int32_t scale = layout::NumberPictureScale(copy->Props().naturalHeight, end[model::CharSlot::Size] * 10);
                    copy->Props().scaleX = copy->Props().scaleY = scale;
                    model::AppendParagraphTag(block, model::TagType::Shape, copy->Handle());
                }
                pos += length;
                continue;
            }
            block.Append(data + pos, length);
            pos += length;
        }
        // The inserted number pushes the caret's text to the right, by the number's length without
        // its paragraph end. A number of length 5 moves a caret at offset 3 to offset 7.
        if (p == caret.paragraph)
            caretShift = number->Length() - 1;
        InsertFormattedBlock(document, std::string(reinterpret_cast<const char*>(block.Data()), static_cast<std::size_t>(block.Size())),
                             model::DocPosition{p, 0, 0, 0}, 0, static_cast<std::uint8_t>(document.GetStoryOfParagraph(p)), 0);
    }
    {
        // The number is now part of the text, so the paragraphs keep their list indents instead of
        // taking those of neighbouring plain text.
        model::FlagPush keep(document, kKeepListIndentsFlag);
        DeleteList(document, list);
    }
    // DeleteList plans a caret at the list's first paragraph. This replaces it with the original
    // position, shifted past the inserted number, and clears the selection that would be restored.
    model::DocPosition after = caret;
    after.offset += caretShift;
    document.cursor = after;
    document.GetPostActions().cursor = after;
    model::ResetFragment(*document.GetPostActions().selection);
}

// Finds, for each level, the formatting that all its paragraphs have in common: the paragraph
// format and the character format at the paragraph's end. A level without paragraphs stays all
// mixed, so applying its result changes nothing.
void CollectListLevelFormats(TDoc& document, const model::TAutoList& list,
                             model::ParFormat (&paragraphs)[model::kListLevelCount],
                             model::CharFormat (&characters)[model::kListLevelCount]) {
    bool seen[model::kListLevelCount] = {};
    for (int level = 0; level < model::kListLevelCount; ++level) {
        paragraphs[level] = model::AllMixedParFormat();
        characters[level] = model::AllMixedCharFormat();
    }
    for (int p : GetListParagraphs(document, list, ListStories::All)) {
        const model::TPar& par = *document.Paragraph(p);
        const int level = ListFormattingLevelOf(list, par);
        model::CharFormat end{};
        document.GetCharAttrsInParagraph(p, std::max(0, document.ParLength(p) - 1), end);
        // The first paragraph of a level must be taken over whole. Intersecting it with the
        // all-mixed starting value would leave everything mixed. Later paragraphs then turn the
        // attributes they differ in to mixed.
        if (!seen[level]) {
            paragraphs[level] = par.format;
            characters[level] = end;
            seen[level] = true;
        } else {
            model::IntersectParFormat(paragraphs[level], par.format);
            model::IntersectCharAttrs(characters[level], end);
        }
    }
    // Style and list membership are left out, so that applying the result to paragraphs of another
    // list, as ReplaceListByCopy does, does not pull them back into this one.
    for (model::ParFormat& format : paragraphs)
        for (int attr : {ParAttr::Style, ParAttr::List, ParAttr::ListLevel})
            model::SetParFormatAttr(format, attr, model::kMixed);
}

// True when the selection touches every paragraph of the list, or every paragraph of one level if
// a level is given. A mixed level, or a single-level list, means the whole list. Without any
// matching paragraph the answer is false.
bool ListWhollySelected(const TDoc& document, const model::TAutoList& list, std::int32_t level) {
    const std::vector<int> selected = SelectedParagraphs(document);
    bool any = false;
    for (int p : GetListParagraphs(document, list, ListStories::All)) {
        if (!list.singleLevel && level != model::kMixed && ListFormattingLevelOf(list, *document.Paragraph(p)) != level)
            continue;
        any = true;
        if (!std::binary_search(selected.begin(), selected.end(), p))
            return false;
    }
    return any;
}

// Splits the selected paragraphs off into a copy of the list. Formats are collected before
// ApplyList runs, because applying gives the paragraphs the new list's indents, and the common
// formatting is put back afterwards.
void ReplaceListByCopy(TDoc& document, model::TAutoList& list) {
    model::ParFormat paragraphs[model::kListLevelCount];
    model::CharFormat characters[model::kListLevelCount];
    CollectListLevelFormats(document, list, paragraphs, characters);
    auto copy = std::make_unique<model::TAutoList>();
    copy->AssignWithPictures(list, document);
    // The copy starts without the original's style link.
    copy->style = nullptr;
    // Ownership of the copy moves into the operation on the next line, so a plain pointer is kept
    // for the steps that follow.
    model::TAutoList* added = copy.get();
    (new TAddListOperation(std::move(copy)))->Execute(document);
    // ApplyList works on the selection, so paragraphs of the old list outside it stay there.
    ApplyList(document, *added);
    const std::vector<int> own = GetListParagraphs(document, *added, ListStories::BeforeHeadersFooters);
    for (int level = 0; level < added->UsedLevels(); ++level) {
        for (int p : own) {
            if (ListFormattingLevelOf(*added, *document.Paragraph(p)) != level)
                continue;
            const int length = document.ParLength(p);
            const model::DocRange whole{{p, 0}, {p, length}};
            FormatParagraphs(document, nullptr, &whole, paragraphs[level]);
            // The characters are restored at the paragraph's last position alone; that is where
            // CollectListLevelFormats read them, and the text before it keeps its own formatting.
            if (length > 0) {
                const model::DocRange end{{p, length - 1}, {p, length}};
                FormatCharacters(document, nullptr, &end, characters[level], kFormatNoSelectionRestore);
            }
        }
    }
}

// Gives an existing list a new definition and passes changed indents on to its paragraphs, which
// store indents of their own. Paragraphs on a level whose indents did not change keep theirs,
// including any set by hand.
void FormatList(TDoc& document, model::TAutoList& list, const model::TAutoList& definition) {
    const std::uint8_t singleBefore = list.singleLevel;
    model::TListLevel before[model::kListLevelCount];
    // The operation overwrites the levels in place, so the old ones must be copied first or there
    // would be nothing to compare with.
    std::copy(std::begin(list.levels), std::end(list.levels), before);
    (new TFormatAutoListOperation(&list, definition))->Execute(document);
    const std::vector<int> paragraphs = GetListParagraphs(document, list, ListStories::All);
    for (int level = 0; level < list.UsedLevels(); ++level) {
        const model::ParFormat& now = list.levels[level].parFormat;
        // A switch between single-level and multi-level counts as a change for all levels used,
        // because the same paragraph may now belong to a different one.
        const bool moved = singleBefore != list.singleLevel ||
                           model::GetParFormatAttr(now, ParAttr::FirstIndent) != model::GetParFormatAttr(before[level].parFormat, ParAttr::FirstIndent) ||
                           model::GetParFormatAttr(now, ParAttr::LeftIndent) != model::GetParFormatAttr(before[level].parFormat, ParAttr::LeftIndent);
        if (!moved)
            continue;
        model::ParFormat wanted = model::AllMixedParFormat();
        CopyIndents(wanted, now);
        for (int p : paragraphs) {
            if (ListFormattingLevelOf(list, *document.Paragraph(p)) != level)
                continue;
            const model::DocRange span{{p, 0}, {p, document.ParLength(p)}};
            FormatParagraphs(document, nullptr, &span, wanted);
        }
    }
}

// Returns how many characters of typed bullet or number, separator included, stand at the start of
// the paragraph, or 0. ApplyList deletes that many so that the automatic number does not appear
// beside the typed one.
int TypedListPrefixLength(TDoc& document, int paragraph) {
    model::TPar& par = *document.Paragraph(paragraph);
    const int length = par.Length();
    if (length < 2)
        return 0;
    const std::uint8_t* codes = par.PlainText().Data();
    const std::u16string& wide = par.WideText();
    // Each character has a byte code and a wide form. Control codes are returned as they are,
    // except the wide character mark, which like printable codes is looked up in the wide text.
    const auto charAt = [&](int i) -> char16_t { return codes[i] == model::CharCode::WideChar || codes[i] >= 32 ? wide[i] : codes[i]; };
    model::CharFormat start{};
    {
        model::FlagPush raw(document, model::DocSwitch::RawCharAttrs);
        document.GetCharAttrsInParagraph(paragraph, 0, start);
    }
    const char16_t first = charAt(0);
    // 2 is the Windows symbol character set: in such a font, any first character can be a bullet.
    // The range 0xE000 to 0xF8FF tested below is Unicode's private use area.
    const bool symbolFont = model::FontCharsetOf(start[model::CharSlot::Font]) == 2;
    const bool bullet = symbolFont || codes[0] == model::CharCode::EmDash || codes[0] == model::CharCode::EnDash ||
                        first == u'*' || first == u'-' || first == u'>' || (first >= 0xE000 && first <= 0xF8FF);
    // A bullet needs a tab or space after it and then a letter or digit. "- item" gives 2, while
    // "-5" and "- - x" do not pass here and go on to the number test.
    if (bullet && length >= 3 && (codes[1] == model::CharCode::Tab || codes[1] == ' ') &&
        codes[2] != model::CharCode::ParagraphEnd && IsCharAlphaNumericW(charAt(2)))
        return 2;
    // The separator must stand at index 12 or earlier, so a prefix has at most 12 characters, and
    // the paragraph end is not examined. In "1. text" the space is at index 2; if "1." is
    // recognised, the result is 3.
    for (int i = 0; i < std::min(length - 1, 13); ++i) {
        if (codes[i] != model::CharCode::Tab && codes[i] != ' ')
            continue;
        if (i == 0)
            return 0;
        std::string prefix;
        for (int k = 0; k < i; ++k) {
            const char16_t c = charAt(k);
            // DetectListPrefix receives a narrow string, so a prefix with a character outside
            // ASCII is not treated as a number.
            if (c >= 128)
                return 0;
            prefix += static_cast<char>(c);
        }
        std::vector<int> kinds, values;
        return model::DetectListPrefix(prefix, nullptr, kinds, values) ? i + 1 : 0;
    }
    return 0;
}

// Puts the selected paragraphs into the list in three stages: a level is chosen for each,
// neighbours with the same style and level are grouped, and each group loses its typed prefixes
// and receives list, level and indents.
void ApplyList(TDoc& document, model::TAutoList& list) {
    const std::vector<int> selected = SelectedParagraphs(document);
    if (selected.empty())
        return;
    // A length of 1 is the paragraph end alone. Blank paragraphs are numbered when the whole
    // selection is blank; otherwise they are passed over unless they are already in a list.
    const auto isEmpty = [&](int p) { return document.ParLength(p) <= 1; };
    const bool allEmpty = std::all_of(selected.begin(), selected.end(), isEmpty);
    // Levels of the paragraphs by their indentation.
    std::map<int, int> levels;
    for (int p : selected) {
        const model::TPar& par = *document.Paragraph(p);
        // A paragraph already in some list keeps its level in the new one, so changing the list
        // type preserves the structure.
        levels[p] = ListFormattingListOf(par) ? ListFormattingLevelOf(list, par) : 0;
    }
    if (!list.singleLevel) {
        std::set<std::int32_t> indents;
        // Left and first-line indent are added because the sum is where the first line starts: 720
        // with -360 ranks the same as 360 with 0.
        const auto indentOf = [&](const model::TPar& par) {
            return model::GetParFormatAttr(par.format, ParAttr::LeftIndent) +
                   model::GetParFormatAttr(par.format, ParAttr::FirstIndent);
        };
        for (int p : selected)
            if (!ListFormattingListOf(*document.Paragraph(p)) && !StyleCarriesList(*document.Paragraph(p)))
                indents.insert(indentOf(*document.Paragraph(p)));
        // The rank of an indent among the different ones becomes the level, so 0, 360 and 720 give
        // levels 0, 1 and 2. With a single indent or more than 8, no structure is read from them
        // and the levels stay 0.
        if (indents.size() >= 2 && indents.size() <= 8)
            for (int p : selected)
                if (!ListFormattingListOf(*document.Paragraph(p)) && !StyleCarriesList(*document.Paragraph(p)))
                    levels[p] = static_cast<int>(std::distance(indents.begin(), indents.find(indentOf(*document.Paragraph(p)))));
    }
    const auto joins = [&](int p) {
        const model::TPar& par = *document.Paragraph(p);
        return !StyleCarriesList(par) && (allEmpty || !isEmpty(p) || ListFormattingListOf(par));
    };
    // Groups of consecutive paragraphs of one style (and level), last group first so that the
    // deletions leave the earlier indexes alone.
    std::vector<std::pair<int, int>> groups;
    for (std::size_t i = 0; i < selected.size();) {
        if (!joins(selected[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // A group receives one format, so it must not span a gap, a paragraph that does not join,
        // or a change of style or level.
        while (j + 1 < selected.size() && selected[j + 1] == selected[j] + 1 && joins(selected[j + 1]) &&
               StyleOf(*document.Paragraph(selected[j + 1])) == StyleOf(*document.Paragraph(selected[i])) &&
               (list.singleLevel || levels[selected[j + 1]] == levels[selected[i]]))
            ++j;
        groups.emplace_back(selected[i], selected[j]);
        i = j + 1;
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const auto [first, last] = *it;
        const int level = list.singleLevel ? 0 : levels[first];
        model::ParFormat wanted = model::AllMixedParFormat();
        model::SetParFormatAttr(wanted, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        model::SetParFormatAttr(wanted, ParAttr::ListLevel, level);
        // Indents shared by the group's paragraphs already in this list and level, else the level's.
        bool found = false, shared = true;
        model::ParFormat common{};
        for (int p = first; p <= last; ++p) {
            const model::TPar& par = *document.Paragraph(p);
            if (ListFormattingListOf(par) != &list || ListFormattingLevelOf(list, par) != level)
                continue;
            if (!found) {
                common = par.format;
                found = true;
            } else if (model::GetParFormatAttr(common, ParAttr::FirstIndent) != model::GetParFormatAttr(par.format, ParAttr::FirstIndent) ||
                       model::GetParFormatAttr(common, ParAttr::LeftIndent) != model::GetParFormatAttr(par.format, ParAttr::LeftIndent)) {
                shared = false;
            }
        }
        // New paragraphs adopt the indents of members already in the group. If one paragraph is in
        // this list and level with left indent 500 while the level defines 360, the whole group
        // gets 500; if the members disagree, all get 360.
        CopyIndents(wanted, found && shared ? common : list.Level(level).parFormat);
        for (int p = last; p >= first; --p)
            if (const int typed = TypedListPrefixLength(document, p))
                DeleteText(document, model::DocRange{{p, 0, 0, 0}, {p, typed, 0, 0}}, 0);
        // The span is measured after the prefixes are gone, since deleting one in the last
        // paragraph shortens it.
        const model::DocRange span{{first, 0}, {last, document.ParLength(last)}};
        FormatParagraphs(document, nullptr, &span, wanted);
    }
}

// Scans the whole document and returns the list's paragraphs in ascending order, which callers
// need for run building and binary searches. All applies no filter; BeforeHeadersFooters also
// leaves out the stories that come after the headers and footers.
std::vector<int> GetListParagraphs(const TDoc& document, const model::TAutoList& list, int which) {
    std::vector<int> out;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const int story = document.GetStoryOfParagraph(p);
        if ((which == ListStories::HeadersFooters && story != model::Story::HeadersFooters) ||
            (which == ListStories::BeforeHeadersFooters && story >= model::Story::HeadersFooters))
            continue;
        if (ListFormattingListOf(*document.Paragraph(p)) == &list)
            out.push_back(p);
    }
    return out;
}

// DeleteList uses this to decide whether styles need changing, and FindListToContinue to refuse a
// list that a style controls.
bool IsListUsedByStyle(const TDoc& document, const model::TAutoList& list) {
    if (!document.styleList)
        return false;
    for (int i = 0; i < document.styleList->Count(); ++i) {
        const auto handle = static_cast<std::uint32_t>(
            model::GetParFormatAttr((*document.styleList)[i].parFormat, ParAttr::List));
        if (handle && model::ListFromHandle(handle) == &list)
            return true;
    }
    return false;
}

// Looks for an equal list nearby that the given paragraphs could continue, or returns null. The
// paragraphs must be ascending and are taken to lie in the story of the first one.
model::TAutoList* FindListToContinue(TDoc& document, const model::TAutoList& list, const std::vector<int>& paragraphs) {
    if (paragraphs.empty())
        return nullptr;
    const int first = paragraphs.front(), last = paragraphs.back();
    const int story = document.GetStoryOfParagraph(first);
    int storyStart = document.GetStoryStart(story), storyEnd = document.GetStoryEnd(story);
    // While a header or footer is being edited, the search is confined to that one instead of the
    // whole story that holds them all.
    if (story == model::Story::HeadersFooters && document.IsEditingHeaderFooter()) {
        model::DocRange current{};
        document.GetCurrentStoryRange(current);
        storyStart = current.start.paragraph;
        storyEnd = current.end.paragraph;
    }
    // The nearest list above wins, and the text below is searched when there is none above. If the
    // list found does not qualify, no further one is tried.
    model::TAutoList* candidate = nullptr;
    for (int p = first - 1; p >= storyStart && !candidate; --p)
        candidate = ListFormattingListOf(*document.Paragraph(p));
    for (int p = last + 1; p <= storyEnd && p < document.ParagraphCount() && !candidate; ++p)
        if (!std::binary_search(paragraphs.begin(), paragraphs.end(), p))
            candidate = ListFormattingListOf(*document.Paragraph(p));
    if (!candidate || candidate == &list || !model::ListsEqual(*candidate, list, 0) ||
        IsListUsedByStyle(document, *candidate))
        return nullptr;
    // A list without numbered levels has no count to carry on, so distance does not matter; in
    // headers and footers it is not tested either.
    if (candidate->HasNoNumberedLevel() || story == model::Story::HeadersFooters)
        return candidate;
    // The given paragraphs may already belong to the candidate. Left in, they would be at distance
    // 0 from themselves and the nearness test would succeed every time.
    std::vector<int> own = GetListParagraphs(document, *candidate, ListStories::All);
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&](int p) { return std::binary_search(paragraphs.begin(), paragraphs.end(), p); }),
              own.end());
    return ListIsNear(own, paragraphs) ? candidate : nullptr;
}

// Joins pasted lists to matching lists that were there before. Null entries and lists without
// paragraphs are passed over, and the vector is emptied at the end.
void MergePastedLists(TDoc& document, std::vector<model::TAutoList*>& pasted) {
    for (model::TAutoList* list : pasted) {
        if (!list)
            continue;
        const std::vector<int> paragraphs = GetListParagraphs(document, *list, ListStories::All);
        model::TAutoList* target = FindListToContinue(document, *list, paragraphs);
        // A target that was itself pasted is refused, so two pasted lists are not merged with each
        // other.
        if (!target || std::find(pasted.begin(), pasted.end(), target) != pasted.end())
            continue;
        // The list handle is the sole attribute written, so the paragraphs keep their levels and
        // indents.
        model::ParFormat wanted = model::AllMixedParFormat();
        model::SetParFormatAttr(wanted, ParAttr::List, static_cast<std::int32_t>(target->Handle()));
        for (int p : paragraphs) {
            const model::DocRange span{{p, 0}, {p, document.ParLength(p)}};
            FormatParagraphs(document, nullptr, &span, wanted);
        }
    }
    pasted.clear();
}

// Steps the number size of the list levels found in the selection. With apply false nothing is
// altered and changed just reports whether a step would have an effect.
void StepListNumberSize(TDoc& document, bool grow, bool& changed, bool apply) {
    changed = false;
    // A set holds each pair of list and level once, so a level with many selected paragraphs is
    // stepped one time, not once per paragraph.
    std::set<std::pair<model::TAutoList*, int>> levels;
    for (int p : SelectedParagraphs(document))
        if (model::TAutoList* list = ListFormattingListOf(*document.Paragraph(p)))
            levels.emplace(list, ListFormattingLevelOf(*list, *document.Paragraph(p)));
    for (const auto& [list, level] : levels) {
        model::TListLevel definition = list->Level(level);
        std::int32_t size = definition.charFormat[model::CharSlot::Size];
        if (size == model::kMixed) {
            // The number follows the paragraphs' own size: the largest or smallest at their ends.
            size = 0;
            bool any = false;
            model::FlagPush raw(document, model::DocSwitch::RawCharAttrs);
            for (int p : GetListParagraphs(document, *list, ListStories::All)) {
                if (ListFormattingLevelOf(*list, *document.Paragraph(p)) != level)
                    continue;
                model::CharFormat end{};
                document.GetCharAttrsInParagraph(p, std::max(0, document.ParLength(p) - 1), end);
                const std::int32_t here = end[model::CharSlot::Size];
                size = !any ? here : grow ? std::max(size, here) : std::min(size, here);
                any = true;
            }
            if (!any)
                continue;
        }
        // The step is 15 percent, rounded, but at least 4. Size 72 gives (1080 + 50) / 100 = 11,
        // so growing leads to 83; size 20 gives 3, which is raised to 4.
        const std::int32_t step = std::max<std::int32_t>(4, (size * 15 + 50) / 100);
        // Growing stops at 144 and shrinking at 8: from 140 the step is 21, yet the result is 144.
        // At the limit next equals size, so the level is not reported as changed.
        const std::int32_t next = grow ? std::min<std::int32_t>(144, size + step) : std::max<std::int32_t>(8, size - step);
        if (next == size)
            continue;
        changed = true;
        if (!apply)
            continue;
        // Storing a definite size means that a number which followed its paragraphs' size no
        // longer does.
        definition.charFormat[model::CharSlot::Size] = next;
        const int index = list->singleLevel ? 0 : level;
        (new TFormatListLevelOperation(list, index, definition))->Execute(document);
    }
}

namespace {

// Both callbacks are null until set, and their users test for that: without the question no edit
// is offered, and without the dialog EditStyleListFormat returns at once.
StyleListDialog styleListDialog = nullptr;
StyleListQuestion styleListQuestion = nullptr;

// Replaces the first occurrence of each mark by the name; the message below contains one of each.
std::u16string Formatted(std::u16string text, const std::u16string& name) {
    for (const std::u16string_view mark : {std::u16string_view(u"%0:s"), std::u16string_view(u"%s")})
        if (const std::size_t at = text.find(mark); at != std::u16string::npos)
            text.replace(at, mark.size(), name);
    return text;
}

}  // namespace

void SetStyleListDialog(StyleListDialog dialog) { styleListDialog = dialog; }
QUILLORA_SERVICE_PORT(SetStyleListDialog, styleListDialog != nullptr);
void SetStyleListQuestion(StyleListQuestion question) { styleListQuestion = question; }
QUILLORA_SERVICE_PORT(SetStyleListQuestion, styleListQuestion != nullptr);

// Returns true when direct list formatting may go ahead, and false when the style of the selected
// paragraphs sets a list.
bool CheckListNotStyleControlled(TDoc& document) {
    if (!document.styleList)
        return true;
    model::TCompoundFragment* selection = document.GetSelectionOrParagraph();
    model::ParFormat format{};
    document.GetFragmentParFormat(*selection, format);
    // The fragment was obtained for this query and is released as soon as the format has been
    // read.
    model::ReleaseFragment(selection);
    const std::int32_t style = model::GetParFormatAttr(format, ParAttr::Style);
    // The range test must come first, because the style number is used as an index in the tests
    // after it. A style without a list, or with a mixed value, does not stand in the way.
    if (style < 0 || style >= document.styleList->Count() ||
        model::GetParFormatAttr((*document.styleList)[style].parFormat, ParAttr::List) == 0 ||
        model::IsParFormatAttrMixed((*document.styleList)[style].parFormat, ParAttr::List))
        return true;
    const std::u16string text = Formatted(
        u"The list format of the selected paragraphs is style-controlled. Direct formatting cannot be used to "
        u"override style-controlled list formatting.\r\rIf you want to change the list formatting characteristics "
        u"of the selected paragraphs, please open the \"Format | Style...\" dialog, select the associated \"%s\" "
        u"style, click \"Modify > List\", and adjust the list formatting characteristics of this style to your "
        u"liking.\r\rWould you like to adjust the list formatting characteristics of the \"%0:s\" style right now?",
        (*document.styleList)[style].displayName);
    // Accepting leads to editing the style's list. The result is false whatever the answer, so the
    // caller does not add direct formatting on top.
    if (styleListQuestion && styleListQuestion(document, text))
        EditStyleListFormat(document, style);
    return false;
}

// Lets the user choose or edit the list of one style and applies the result as a single
// FormatStyleList operation.
void EditStyleListFormat(TDoc& document, std::int32_t style) {
    if (!styleListDialog || !document.styleList || style < 0 || style >= document.styleList->Count())
        return;
    const model::TStyle& current = (*document.styleList)[style];
    StyleListChoice choice;
    const auto own = static_cast<std::uint32_t>(model::GetParFormatAttr(current.parFormat, ParAttr::List));
    for (std::size_t i = 0; i < document.lists.size(); ++i) {
        // The dialog works on copies of the document's lists in the same order, so cancelling
        // leaves the document unchanged and an index in the choice matches one in document.lists.
        auto copy = std::make_unique<model::TAutoList>();
        copy->AssignWithPictures(*document.lists[i], document);
        if (own && model::ListFromHandle(own) == document.lists[i].get())
            choice.list = static_cast<int>(i);
        choice.lists.push_back(std::move(copy));
    }
    const std::int32_t level = model::GetParFormatAttr(current.parFormat, ParAttr::ListLevel);
    const std::int32_t outline = model::GetParFormatAttr(current.parFormat, ParAttr::OutlineLevel);
    // The level offered is the style's own if it has a list, else one from the heading number
    // (built-in id 3 gives level 2), else the outline level, else 0.
    choice.level = own && level >= 0 && level < model::kListLevelCount ? level
                   : current.IsHeading()                                ? current.builtInId - 1
                   : outline >= 0 && outline < model::kListLevelCount   ? outline
                                                                        : 0;
    if (!styleListDialog(document, u"\"" + current.displayName + u"\" Style - List Format", choice))
        return;
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = std::make_unique<model::TStyleList>(&document);
    info->styles->AssignFrom(*document.styleList);
    model::ParFormat& format = (*info->styles)[style].parFormat;
    std::uint32_t handle = 0;
    if (choice.list >= 0 && choice.list < static_cast<int>(choice.lists.size()) && choice.lists[static_cast<std::size_t>(choice.list)]) {
        auto& chosen = choice.lists[static_cast<std::size_t>(choice.list)];
        // An index within the document's lists means an existing list, whose handle stays in use
        // so that the other paragraphs and styles naming it see the edited definition. A higher
        // index is a list added in the dialog.
        if (static_cast<std::size_t>(choice.list) < document.lists.size()) {
            // An edited definition replaces the document's list of that place.
            handle = document.lists[static_cast<std::size_t>(choice.list)]->Handle();
            // The position in info->lists tells which list is replaced, so the vector is filled up
            // to that index and the places before it stay null.
            info->lists.resize(static_cast<std::size_t>(choice.list) + 1);
            info->lists[static_cast<std::size_t>(choice.list)] = std::move(chosen);
        } else {
            // The handle is read before the list is moved away, as chosen is null afterwards.
            handle = chosen->Handle();
            info->newLists.push_back(std::move(chosen));
        }
    }
    // If no list was chosen the handle is 0, which takes the style out of any list, and the level
    // goes back to 0 with it.
    model::SetParFormatAttr(format, ParAttr::List, static_cast<std::int32_t>(handle));
    model::SetParFormatAttr(format, ParAttr::ListLevel, handle ? std::clamp(choice.level, 0, model::kListLevelCount - 1) : 0);
    info->changed.push_back(style);
    FormatStyleListArguments args;
    // The arguments carry a plain pointer, so ownership is released here and whatever args.info
    // holds after the operation is deleted below.
    args.info = info.release();
    document.PerformOperation(EditAction::FormatStyleList, &args);
    delete static_cast<TFormatStyleListInfo*>(args.info);
}

// Must run before the list actions are used, since it registers their routines. Each routine casts
// its arguments dynamically and does nothing when they are null or of another type, except
// RemoveListFormatting, which needs none.
void InstallListFormatting() {
    // A list copied into a document takes copies of its picture bullets there.
    model::ListPictureHooks hooks;
    // Returns the handle of the copied shape, or 0 when the handle names no shape or the copy
    // fails.
    hooks.copyToDocument = [](std::uint32_t handle, TDoc& document) -> std::uint32_t {
        auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        model::TShape* copy = shape ? CopyShapeInto(document, *shape) : nullptr;
        return copy ? copy->Handle() : 0;
    };
    model::SetListPictureHooks(std::move(hooks));
    SetActionRoutine(EditAction::ApplyList, [](TDoc& d, ActionArguments* a) {
        auto* args = dynamic_cast<ApplyListArguments*>(a);
        // A new list is added to the document before it is applied. Its pointer is taken before
        // ownership moves on and is written to args->list, so the caller can find the list
        // afterwards.
        if (args && args->newList) {
            model::TAutoList* added = args->newList.get();
            (new TAddListOperation(std::move(args->newList)))->Execute(d);
            args->list = added;
        }
        if (args && args->list)
            ApplyList(d, *args->list);
    });
    SetActionRoutine(EditAction::RemoveListFormatting, [](TDoc& d, ActionArguments*) { RemoveSelectionListFormatting(d); });
    SetActionRoutine(EditAction::DeleteList, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ApplyListArguments*>(a); args && args->list)
            DeleteList(d, *args->list);
    });
    SetActionRoutine(EditAction::ConvertListNumbersToText, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ApplyListArguments*>(a); args && args->list)
            ConvertListNumbersToText(d, *args->list);
    });
    SetActionRoutine(EditAction::ReplaceListByCopy, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ApplyListArguments*>(a); args && args->list)
            ReplaceListByCopy(d, *args->list);
    });
    SetActionRoutine(EditAction::FormatList, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<FormatListArguments*>(a); args && args->list && args->definition)
            FormatList(d, *args->list, *args->definition);
    });
    // The outcome goes back through args->changed, so the same action can serve as a test when
    // apply is false.
    SetActionRoutine(EditAction::StepListNumberSize, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<StepListNumberSizeArguments*>(a))
            StepListNumberSize(d, args->grow, args->changed, args->apply);
    });
}

}  // namespace editing
