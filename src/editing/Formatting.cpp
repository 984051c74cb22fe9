/*
 * Changes character and paragraph formatting over a range, a fragment, the selection or the caret.
 * The public routines get their targets from FormattingRanges. Stepping and resetting work out
 * concrete values per uniform stretch of text or group of paragraphs, then pass them to
 * FormatCharacters or FormatParagraphs, which leave out what would change nothing and execute
 * operations on the document. In a format passed along, a mixed value means "leave this attribute
 * alone". A caret with no word or empty paragraph to format changes only the cursor and typing
 * formats. InstallFormatting connects the routines to the edit actions.
 */
#include "editing/Formatting.h"

#include <algorithm>
#include <cmath>

#include "editing/EditingHost.h"
#include "editing/FontFormatOperation.h"
#include "editing/SubOperations.h"
#include "editing/lists/ListLevelMove.h"
#include "editing/lists/ListOperations.h"
#include "editing/styles/StyleApplication.h"
#include "model/FormatRecords.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::CharFormat;
using model::DocPosition;
using model::DocRange;
using model::ParFormat;
using model::TDoc;
namespace ParAttr = model::ParAttr;
namespace CharSlot = model::CharSlot;

namespace {

// These three hooks may stay null. Font sizes then come from the factory list, language words from
// the document's own word search, and single-level lists are not widened.
FontSizeListLookup sizeListLookup = nullptr;
LanguageWordFinder languageWordFinder = nullptr;
ListGalleryLookup listGalleryLookup = nullptr;

// The whole-word option: "F&ormat without selection".
constexpr int kFormatWithoutSelection = 0x80;

// The test for a set value comes first, so an unset slot is never taken for one that is on.
bool IsOn(const CharFormat& format, int slot) { return model::IsSet(format[slot]) && format[slot] > 0; }

// The other slots stay mixed, so formatting with the result touches this one slot and nothing
// else.
CharFormat OnlySlot(int slot, std::int32_t value) {
    CharFormat format = model::AllMixedCharFormat();
    format[slot] = value;
    return format;
}

// Tells the document which selection and cursor to show once the action is done. Without
// restoreSelection the stored selection is emptied, so one left from an earlier action cannot come
// back.
void SetPostSelectionAndCursor(TDoc& document, bool restoreSelection) {
    model::TPostActions& post = document.GetPostActions();
    if (restoreSelection)
        post.selection->Assign(*document.selection);
    else
        model::ResetFragment(*post.selection);
    post.cursor = document.cursor;
}

// Walks the slots from the highest down: of two exclusive slots that are both on, the higher wins.
void ClearExclusiveSlots(CharFormat& format) {
    // A cleared slot is turned off in the text too, so that exclusive effects never meet.
    auto clear = [&](std::initializer_list<int> slots) {
        for (int slot : slots)
            format[slot] = 0;
    };
    // Going downward means a slot cleared by a higher one is already 0 when its turn comes, so it
    // cannot clear the winner in return. With SmallCaps and AllCaps both on, the one with the
    // higher slot number stays.
    for (int slot = CharSlot::Count - 1; slot >= 0; --slot) {
        if (!IsOn(format, slot))
            continue;
        switch (slot) {
        case CharSlot::Strike: clear({CharSlot::DoubleStrike}); break;
        case CharSlot::DoubleStrike: clear({CharSlot::Strike}); break;
        case CharSlot::SmallCaps: clear({CharSlot::AllCaps}); break;
        case CharSlot::AllCaps: clear({CharSlot::SmallCaps}); break;
        // Shadow and Outline may stand together; they exclude only the two relief effects, and
        // those exclude both of them in return.
        case CharSlot::Shadow:
        case CharSlot::Outline: clear({CharSlot::Emboss, CharSlot::Engrave}); break;
        case CharSlot::Emboss: clear({CharSlot::Engrave, CharSlot::Shadow, CharSlot::Outline}); break;
        case CharSlot::Engrave: clear({CharSlot::Emboss, CharSlot::Shadow, CharSlot::Outline}); break;
        default: break;
        }
    }
}

// The word the caret formats, or the paragraph mark of an empty paragraph; false when the
// caret formats only the typing format.
bool CaretRange(TDoc& document, bool languageSet, bool wordAllowed, DocRange& out) {
    // A language command takes the whole word even when the user's option is off or the caller
    // forbids words.
    const bool languageCommand = document.Switch(FormatTempFlag::LanguageWholeWord);
    const DocPosition caret = document.cursor;
    if ((wordAllowed && (Host().EditFlags() & kFormatWithoutSelection)) || languageCommand) {
        // The word starts out zeroed, so its length stays 0 and the test below fails when no word
        // is filled in.
        model::TextSpan word{};
        if (languageSet && languageWordFinder) {
            if (!languageWordFinder(document, caret, word))
                word.length = 0;
        } else {
            document.GetWordAt(caret, word);
        }
        const int start = word.position.offset, end = start + word.length;
        // The caret must lie strictly inside the word, except when a language command sets a
        // language, where the edges count too. For a word from 5 to 9, bold needs the caret at 6,
        // 7 or 8, while the language command also accepts 5 and 9.
        const bool inside = word.length > 0 && word.position.paragraph == caret.paragraph &&
                            (languageCommand && languageSet ? start <= caret.offset && caret.offset <= end
                                                            : start < caret.offset && caret.offset < end);
        if (inside) {
            model::SpanToRange(word, out);
            return true;
        }
    }
    // A length of 1 means that the paragraph holds nothing but its mark; the range 0 to 1 covers
    // that mark.
    if (caret.paragraph >= 0 && caret.paragraph < document.ParagraphCount() && document.ParLength(caret.paragraph) == 1) {
        model::MakeDocRange(caret.paragraph, 0, caret.paragraph, 1, out);
        return true;
    }
    return false;
}

// Only a single empty range stands for a caret. Several ranges count as content even if one of
// them is empty.
bool RangesEmpty(const std::vector<DocRange>& ranges) {
    return ranges.empty() || (ranges.size() == 1 && model::IsRangeEmpty(ranges.front()));
}

// First-line and left indent together: the given left indent is the paragraph's leftmost edge.
void RecordIndents(const ParFormat& current, const ParFormat& wanted, TFormatParsOperation::Record& record) {
    // A mixed value in wanted means that the caller did not give that indent. The cases below
    // therefore differ by which of the two was given.
    const bool firstSet = !model::IsParFormatAttrMixed(wanted, ParAttr::FirstIndent);
    const bool leftSet = !model::IsParFormatAttrMixed(wanted, ParAttr::LeftIndent);
    if (!firstSet && !leftSet)
        return;
    const std::int32_t oldFirst = model::GetParFormatAttr(current, ParAttr::FirstIndent);
    const std::int32_t oldLeft = model::GetParFormatAttr(current, ParAttr::LeftIndent);
    std::int32_t first = oldFirst, left = oldLeft;
    // With both given, they are stored as they stand and the leftmost-edge reading does not apply.
    if (firstSet && leftSet) {
        first = model::GetParFormatAttr(wanted, ParAttr::FirstIndent);
        left = model::GetParFormatAttr(wanted, ParAttr::LeftIndent);
    } else if (leftSet) {
        // A hanging first line starts left of the left indent, so the indent is moved right by the
        // hang. With a first indent of -360 and a wanted edge of 1000, left becomes 1360 and the
        // first line starts at 1000.
        const std::int32_t edge = model::GetParFormatAttr(wanted, ParAttr::LeftIndent);
        left = oldFirst < 0 ? edge - oldFirst : edge;
    } else {
        // A new first indent keeps the leftmost edge where it was. From first -360 and left 720
        // the edge is 360: a wanted first indent of 200 gives left 360, and a wanted -500 gives
        // left 860.
        const std::int32_t edge = oldFirst < 0 ? oldLeft + oldFirst : oldLeft;
        first = model::GetParFormatAttr(wanted, ParAttr::FirstIndent);
        left = first < 0 ? edge - first : edge;
    }
    if (first != oldFirst)
        record.attributes.push_back({ParAttr::FirstIndent, first});
    if (left != oldLeft)
        record.attributes.push_back({ParAttr::LeftIndent, left});
}

// Runs of equal value of one slot inside [from, to) of a paragraph: (start, end, value).
struct SlotRun {
    // The end is exclusive, so neighbouring runs share a boundary.
    int start, end;
    std::int32_t value;
};
// Collects the tags of the slot with the number of characters before them, then reads the value
// position by position and joins equal neighbours. With tags of 24 at 0 and 32 at 4, the range 2
// to 6 gives the runs (2, 4, 24) and (4, 6, 32). An empty range gives no runs.
std::vector<SlotRun> SlotRuns(TDoc& document, int paragraph, int from, int to, int slot) {
    std::vector<SlotRun> runs;
    // Text before the first tag of the slot has the default value.
    std::int32_t value = model::DefaultCharFormat()[slot];
    std::vector<std::pair<int, std::int32_t>> changes;
    model::ForEachParagraphTag(*document.Paragraph(paragraph), [&](int, int chars, int type, std::uint32_t tag) {
        if (type == slot)
            changes.emplace_back(chars, static_cast<std::int32_t>(tag));
        return chars < to;
    });
    std::size_t next = 0;
    // Works only for positions asked in rising order, because next never goes back. When several
    // tags stand at one position, the last of them counts.
    auto valueAt = [&](int position) {
        while (next < changes.size() && changes[next].first <= position)
            value = changes[next++].second;
        return value;
    };
    for (int position = from; position < to; ++position) {
        const std::int32_t here = valueAt(position);
        if (!runs.empty() && runs.back().value == here && runs.back().end == position)
            ++runs.back().end;
        else
            runs.push_back({position, position + 1, here});
    }
    return runs;
}

// The width is never negative, which keeps the bounds of the clamp in StepParagraphFormat in
// order. Without a section the large value stands for hardly any limit.
std::int32_t TextWidthOf(TDoc& document, int paragraph) {
    const model::TSection* section = document.GetPageSetupSection(paragraph);
    if (!section)
        return 0x7FFF;
    const model::PageSetup& setup = section->pageSetup;
    return std::max(0, setup.pageWidth - setup.leftMargin - setup.rightMargin);
}

std::int32_t PageHeightOf(TDoc& document, int paragraph) {
    const model::TSection* section = document.GetPageSetupSection(paragraph);
    return section ? section->pageSetup.pageHeight : 0x7FFF;
}

// Null means that the paragraph is in no list: its handle is mixed or 0.
model::TAutoList* FormattingListOf(const TDoc& document, int paragraph) {
    const std::int32_t handle = model::GetParFormatAttr(document.Paragraph(paragraph)->format, ParAttr::List);
    return handle == model::kMixed || handle == 0 ? nullptr : model::ListFromHandle(static_cast<std::uint32_t>(handle));
}

// A paragraph without a level of its own counts as level 0.
std::int32_t FormattingLevelOf(const TDoc& document, int paragraph) {
    const std::int32_t level = model::GetParFormatAttr(document.Paragraph(paragraph)->format, ParAttr::ListLevel);
    return level == model::kMixed ? 0 : level;
}

// The attributes a paragraph step groups its paragraphs by.
std::vector<int> GroupAttributes(int kind) {
    // Even kinds decrease and odd ones increase within a pair. Callers must have checked the kind,
    // since any number above 5 ends up with the list attributes.
    switch (kind) {
    case 0: case 1: return {ParAttr::FirstIndent, ParAttr::LeftIndent};
    case 2: case 3: return {ParAttr::SpaceBefore};
    case 4: case 5: return {ParAttr::SpaceAfter};
    default: return {ParAttr::List, ParAttr::ListLevel};
    }
}

// A single-level list gets the first gallery list whose nine levels are bulleted (or not) as
// its level 0, with the list's level 0 and the paragraph's indents in 360-twip steps.
void MakeMultiLevel(TDoc& document, model::TAutoList& list, const ParFormat& paragraph) {
    if (!listGalleryLookup)
        return;
    // The kind of level 0 decides, so a bulleted list does not turn into a numbered one when it
    // gains levels.
    const bool bulleted = list.IsLevelBulleted(0);
    for (const model::TAutoList* candidate : listGalleryLookup()) {
        if (!candidate || candidate->singleLevel)
            continue;
        bool all = true;
        for (int level = 0; level < model::kListLevelCount && all; ++level)
            all = candidate->IsLevelBulleted(level) == bulleted;
        if (!all)
            continue;
        model::TAutoList copy;
        // Level 0 is put back after the gallery's levels are copied, so the paragraphs already in
        // the list keep their look.
        copy.AssignLevels(*candidate);
        copy.singleLevel = 0;
        copy.levels[0] = list.levels[0];
        const std::int32_t first = model::GetParFormatAttr(paragraph, ParAttr::FirstIndent);
        const std::int32_t left = model::GetParFormatAttr(paragraph, ParAttr::LeftIndent);
        // Gallery indents are replaced on all levels, level 0 included. With a paragraph left
        // indent of 720, level 2 gets 1440, while the first indent is the same throughout.
        for (int level = 0; level < model::kListLevelCount; ++level) {
            model::SetParFormatAttr(copy.levels[level].parFormat, ParAttr::FirstIndent, first);
            model::SetParFormatAttr(copy.levels[level].parFormat, ParAttr::LeftIndent, left + level * 360);
        }
        (new TFormatAutoListOperation(&list, copy))->Execute(document);
        return;
    }
}

// The format a list-level step gives a group, or false when the group stays.
bool ListLevelStep(TDoc& document, int first, int last, int kind, ParFormat& wanted) {
    // The first paragraph speaks for the group, which StepParagraphFormat has formed from
    // paragraphs with equal list and level.
    const ListLevelMove move = ListLevelMoveOf(document, first, kind == 6);
    // When the list belongs to the style, the level changes by applying the style linked to the
    // new level. The function still returns false afterwards, so no direct level or indents are
    // laid over that style.
    if (move.kind == ListLevelMove::Style) {
        DocRange range{};
        model::MakeDocRange(first, 0, last, document.ParLength(last), range);
        ApplyStyle(document, nullptr, &range, move.style, true);
    }
    if (move.kind != ListLevelMove::Level)
        return false;
    // The list cannot be null here, because ListLevelMoveOf reports a Level move only for a
    // paragraph that has one.
    model::TAutoList* list = FormattingListOf(document, first);
    const std::int32_t newLevel = move.level;
    // This has to come before the level format is read below, since the operation can replace the
    // levels that the indents are taken from.
    if (list->singleLevel && newLevel > 0)
        MakeMultiLevel(document, *list, document.Paragraph(first)->format);
    model::SetParFormatAttr(wanted, ParAttr::ListLevel, newLevel);
    const ParFormat& levelFormat = list->Level(newLevel).parFormat;
    std::int32_t indentFirst = model::GetParFormatAttr(levelFormat, ParAttr::FirstIndent);
    std::int32_t indentLeft = model::GetParFormatAttr(levelFormat, ParAttr::LeftIndent);
    // Paragraphs already at that level line the moved ones up, when they agree among themselves.
    bool found = false, agree = true;
    const std::uint32_t handle = list->Handle();
    // Looks through the whole document, not just the formatted range, for other paragraphs of this
    // list at the new level, and stops at the first disagreement.
    for (int p = 0; p < document.ParagraphCount() && agree; ++p) {
        if (p >= first && p <= last)
            continue;
        const ParFormat& format = document.Paragraph(p)->format;
        if (model::GetParFormatAttr(format, ParAttr::List) != static_cast<std::int32_t>(handle) || FormattingLevelOf(document, p) != newLevel)
            continue;
        const std::int32_t f = model::GetParFormatAttr(format, ParAttr::FirstIndent);
        const std::int32_t l = model::GetParFormatAttr(format, ParAttr::LeftIndent);
        if (!found) {
            found = true;
            indentFirst = f, indentLeft = l;
        } else if (f != indentFirst || l != indentLeft) {
            agree = false;
        }
    }
    // One differing paragraph is enough to drop the found indents. Others at left 720 and 720 give
    // 720, but 720 and 900 give the indents of the list level.
    if (found && !agree) {
        indentFirst = model::GetParFormatAttr(levelFormat, ParAttr::FirstIndent);
        indentLeft = model::GetParFormatAttr(levelFormat, ParAttr::LeftIndent);
    }
    model::SetParFormatAttr(wanted, ParAttr::FirstIndent, indentFirst);
    model::SetParFormatAttr(wanted, ParAttr::LeftIndent, indentLeft);
    return true;
}

}  // namespace

// Decides how a paragraph would change its list level without changing anything, so it can also
// serve to ask whether a move is possible. The kind keeps its initial value when the paragraph is
// out of range, has no list or is already at the end of the levels.
ListLevelMove ListLevelMoveOf(const TDoc& document, int paragraph, bool promote) {
    ListLevelMove move;
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return move;
    model::TAutoList* list = FormattingListOf(document, paragraph);
    if (!list)
        return move;
    const std::int32_t level = FormattingLevelOf(document, paragraph);
    // With nine levels, promoting from 0 stays at 0 and demoting from 8 stays at 8; both return
    // below as no move.
    move.level = std::clamp(level + (promote ? -1 : 1), 0, model::kListLevelCount - 1);
    if (move.level == level)
        return move;
    const model::TStyle* style = document.Paragraph(paragraph)->GetStyle();
    // A style that carries a list owns the level, so a direct change would part the paragraph from
    // its style. If no style is linked to the wanted level, the move is blocked rather than done
    // directly.
    if (style && style->HasList() && document.styleList) {
        move.style = model::FindStyleForListLevel(*document.styleList, static_cast<std::int32_t>(list->Handle()), move.level);
        move.kind = move.style >= 0 ? ListLevelMove::Style : ListLevelMove::StyleBlocked;
        return move;
    }
    move.kind = ListLevelMove::Level;
    return move;
}

// Returns the character values shared by the whole range; a slot on which the text disagrees comes
// back unset, which callers test with IsSet. It walks the raw stream, keeps the running format and
// intersects it at the characters inside the range. Row ends are skipped, and if nothing was read
// the result is the default format.
CharFormat RangeCharAttrs(const TDoc& document, const DocRange& range) {
    CharFormat common = model::DefaultCharFormat();
    bool any = false;
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
        if (document.IsRowEndParagraph(p))
            continue;
        const model::TPar& paragraph = *document.Paragraph(p);
        const int from = p == range.start.paragraph ? range.start.offset : 0;
        const int to = p == range.end.paragraph ? range.end.offset : paragraph.Length();
        // The running format starts from the defaults in each paragraph, since the tags of one
        // paragraph do not carry over to the next.
        CharFormat running = model::DefaultCharFormat();
        // The first character sets the common format; intersecting it with the initial defaults
        // would wrongly unset whatever differs from them.
        auto take = [&]() {
            if (!any)
                common = running;
            else
                model::IntersectCharAttrs(common, running);
            any = true;
        };
        const std::uint8_t* data = paragraph.Stream().Data();
        const int size = paragraph.Stream().Size();
        int chars = 0;
        // The bound from + 1 lets an empty range still reach the character just after it, whose
        // format then stands for the caret.
        for (int pos = 0; pos < size && chars < std::max(to, from + 1);) {
            const int length = model::StreamItemLength(data, pos, size);
            // A nonzero first byte starts a stretch of text in which each byte is one character; a
            // zero byte starts a tag.
            if (data[pos] != 0) {
                for (int i = 0; i < length; ++i, ++chars)
                    if (chars >= from && chars < to)
                        take();
                    else if (chars == from && to <= from && !any)
                        take();
            } else if (length == model::kTagSize) {
                const int type = data[pos + 1];
                // Attribute tags take no character position and only change the format of what
                // follows. Tags in the character set are content and count as one position.
                if (type <= model::TagType::LastAttribute) {
                    running[type] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
                } else if (model::TagInSet(model::kCharacterTags, type)) {
                    if ((chars >= from && chars < to) || (chars == from && to <= from && !any))
                        take();
                    ++chars;
                }
            }
            pos += length;
        }
        // An empty range at the end of the stream has no character after it, so the format left by
        // the last tags is used. A range ending at offset 0 of a later paragraph adds nothing here
        // once earlier text has been counted.
        if (!any && to <= from)
            take();
    }
    return common;
}

// Passing null to one of these setters brings back the fallback of its hook.
void SetFontSizeListLookup(FontSizeListLookup lookup) { sizeListLookup = lookup; }
QUILLORA_SERVICE_PORT(SetFontSizeListLookup, sizeListLookup != nullptr);
void SetLanguageWordFinder(LanguageWordFinder finder) { languageWordFinder = finder; }
QUILLORA_SERVICE_PORT(SetLanguageWordFinder, languageWordFinder != nullptr);
void SetListGalleryLookup(ListGalleryLookup lookup) { listGalleryLookup = lookup; }
QUILLORA_SERVICE_PORT(SetListGalleryLookup, listGalleryLookup != nullptr);

std::vector<const model::TAutoList*> ListGalleryLists() {
    return listGalleryLookup ? listGalleryLookup() : std::vector<const model::TAutoList*>{};
}

std::vector<std::int32_t> FontSizeList() {
    if (sizeListLookup)
        return sizeListLookup();
    // Returned by value, so the caller may change its list without touching the factory sizes.
    return {model::kFactoryFontSizes.begin(), model::kFactoryFontSizes.end()};
}

// An explicit range wins over the fragment, and the fragment over the selection. The range is
// returned as given, without normalizing, so its start must not lie after its end.
std::vector<DocRange> FormattingRanges(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range) {
    if (range)
        return {*range};
    // Works on a borrowed copy, because normalizing or adding the caret must not alter the
    // caller's fragment or the visible selection. The copy has to be released before returning.
    model::TCompoundFragment* copy = model::AcquireFragment();
    copy->Assign(fragment ? *fragment : *document.selection);
    // An empty fragment stands for the caret.
    if (model::IsFragmentEmpty(copy))
        copy->SetSingleRange(document.cursor.paragraph, document.cursor.offset, document.cursor.paragraph,
                             document.cursor.offset);
    copy->Normalize();
    std::vector<DocRange> ranges;
    for (int i = 0; i < copy->Count(); ++i)
        ranges.push_back(copy->GetRange(i));
    model::ReleaseFragment(copy);
    return ranges;
}

// Builds one record per paragraph holding only the attributes that differ, and executes the
// records one range at a time. An empty format returns at once and leaves the post actions
// untouched.
void FormatParagraphs(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range,
                      const ParFormat& format) {
    if (model::IsParFormatEmpty(format))
        return;
    for (const DocRange& r : FormattingRanges(document, fragment, range)) {
        std::vector<TFormatParsOperation::Record> records;
        const int last = std::min(r.end.paragraph, document.ParagraphCount() - 1);
        for (int p = std::max(r.start.paragraph, 0); p <= last; ++p) {
            // Row ends carry the row's own format; only table operations change them.
            if (document.IsRowEndParagraph(p) && !document.Switch(FormatTempFlag::TableOperation))
                continue;
            const ParFormat& current = document.Paragraph(p)->format;
            TFormatParsOperation::Record record{p, {}};
            // The two indents are handled together, since the meaning of one depends on the other;
            // the loop below covers the remaining attributes.
            RecordIndents(current, format, record);
            for (int n = ParAttr::LineSpacing; n < ParAttr::Count; ++n) {
                // Collapsed is left out even when the caller sets it, so this routine cannot
                // change it.
                if (n == ParAttr::Collapsed || model::IsParFormatAttrMixed(format, n))
                    continue;
                const std::int32_t value = model::GetParFormatAttr(format, n);
                if (value != model::GetParFormatAttr(current, n))
                    record.attributes.push_back({static_cast<std::uint8_t>(n), value});
            }
            records.push_back(std::move(record));
        }
        // Executed only after the range has been read completely, so the comparisons see the
        // formats from before the change.
        ExecuteParFormatRecords(document, std::move(records));
    }
    SetPostSelectionAndCursor(document, true);
}

// Applies the set slots to the ranges, or to the word or paragraph mark at a caret, or else to the
// format of the text typed next. kFormatCaretOnly turns off the whole-word option, but an empty
// paragraph is still formatted.
void FormatCharacters(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range,
                      const CharFormat& attributes, int flags) {
    CharFormat set = attributes;
    // This particular background value is treated as not given. If it was the only slot set, the
    // call ends just below.
    if (set[CharSlot::BackColor] == static_cast<std::int32_t>(0xFE000000u))
        set[CharSlot::BackColor] = model::kMixed;
    if (model::IsCharAttrsEmpty(set))
        return;
    ClearExclusiveSlots(set);

    std::vector<DocRange> ranges = FormattingRanges(document, fragment, range);
    // The emptiness test runs twice: the first time to look for a word or mark at the caret, the
    // second time to see whether that search found nothing.
    if (RangesEmpty(ranges)) {
        DocRange caret{};
        if (CaretRange(document, model::IsSet(set[CharSlot::Language]), !(flags & kFormatCaretOnly), caret))
            ranges = {caret};
    }
    if (RangesEmpty(ranges)) {
        model::MergeCharAttrs(document.cursorFormat, set);
        if (document.Switch(FormatTempFlag::CaretFormatPending)) {
            // The text typed next at the caret takes these slots on top of its own format;
            // further changes at the same caret add to them.
            const bool pendingHere = document.Switch(TempFlag::TypingFormatChanged) &&
                                     model::PositionsEqual(document.typingFormatAt, document.cursor);
            if (!pendingHere)
                document.typingFormat = model::AllMixedCharFormat();
            model::MergeCharAttrs(document.typingFormat, set);
            document.typingFormatAt = document.cursor;
            document.SetSwitch(TempFlag::TypingFormatChanged, true);
            // With a selection present the cursor's formats are left alone.
            if (!document.HasSelection())
                document.TakeFormatsAtCursor();
        }
        return;
    }
    // Attributes chosen at this caret before (bold, then Ctrl+Shift+> on the word) go along.
    // Only those: the rest of the cursor format may be stale and would overwrite the
    // selection's own bold, italic or underline.
    if (!document.HasSelection() && document.Switch(TempFlag::TypingFormatChanged) &&
        model::PositionsEqual(document.typingFormatAt, document.cursor))
        model::FillMixedCharAttrs(set, document.typingFormat);
    for (const DocRange& r : ranges) {
        // A range that already has every value records nothing.
        const CharFormat common = RangeCharAttrs(document, r);
        CharFormat change = set;
        // The reduced copy only decides whether there is anything to do; the operation gets the
        // full set. Slots on which the text is mixed stay in the copy, so such ranges are still
        // formatted.
        model::RemoveUnchangedCharAttrs(change, common);
        if (model::IsCharAttrsEmpty(change))
            continue;
        (new TFormatFontOperation(r.start.paragraph, r.start.offset, r.end.paragraph, r.end.offset, set))->Execute(document);
    }
    SetPostSelectionAndCursor(document, !(flags & kFormatNoSelectionRestore));
}

// Computes the new value of a slot after a step and keeps it in the slot's limits. For Size the
// amount has three readings: exactly 2000 or -2000 moves to the neighbouring size in the list,
// other amounts beyond 1999 scale, and smaller ones are added.
std::int32_t SteppedCharValue(int slot, std::int32_t current, std::int32_t amount) {
    // The sum is made in 64 bits so that it cannot overflow before it is clamped.
    std::int64_t value = static_cast<std::int64_t>(current) + amount;
    if (slot == CharSlot::Size) {
        if (amount == -2000 || amount == 2000) {
            const std::vector<std::int32_t> sizes = FontSizeList();
            // Starting from the current size means that it stays as it is when the list has
            // nothing smaller or larger.
            value = current;
            if (amount < 0) {
                // Both searches need the list in ascending order: the last smaller size and the
                // first larger one are taken. From 23 in a list of 20, 22, 24, a step down gives
                // 22 and a step up 24.
                for (std::int32_t size : sizes)
                    if (size < current)
                        value = size;
            } else {
                for (std::int32_t size : sizes)
                    if (size > current) {
                        value = size;
                        break;
                    }
            }
        } else if (amount < -1999 || amount > 1999) {
            // The part above 2000 is a percentage: 2150 turns a size of 20 into 30, and 2050 turns
            // it into 10.
            value = std::llround(static_cast<double>(current) * (amount - 2000) / 100.0);
        }
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 2, 2000));
    }
    if (slot == CharSlot::Spacing) {
        // The old spacing is first rounded to an even number, halves away from zero. From 3, a
        // step of 2 gives 4 + 2 = 6.
        value = amount + 2 * std::llround(current / 2.0);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -20000, 20000));
    }
    if (slot == CharSlot::VertPos)
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -1000, 1000));
    return static_cast<std::int32_t>(value);
}

// Steps one slot from the values the text has now. A range with one shared value is formatted in
// one call; a mixed range is taken run by run, so that sizes 20 and 28 stepped by 2 become 22 and
// 30 instead of one common size.
void StepCharacterAttribute(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range, int slot,
                            std::int32_t amount) {
    if (slot < 0 || slot >= CharSlot::Count)
        return;
    const std::vector<DocRange> ranges = FormattingRanges(document, fragment, range);
    if (RangesEmpty(ranges)) {
        // At a caret the step starts from the cursor format, with the default standing in for an
        // unset slot. FormatCharacters then decides for itself between word, mark and typing
        // format.
        CharFormat current = document.cursorFormat;
        if (!model::IsSet(current[slot]))
            current[slot] = model::DefaultCharFormat()[slot];
        FormatCharacters(document, nullptr, nullptr, OnlySlot(slot, SteppedCharValue(slot, current[slot], amount)), 0);
        return;
    }
    for (const DocRange& r : ranges) {
        const CharFormat common = RangeCharAttrs(document, r);
        if (model::IsSet(common[slot])) {
            CharFormat step = OnlySlot(slot, SteppedCharValue(slot, common[slot], amount));
            // If the value was already at its limit the step becomes empty, and FormatCharacters
            // returns without recording anything.
            model::RemoveUnchangedCharAttrs(step, common);
            FormatCharacters(document, nullptr, &r, step, 0);
            continue;
        }
        const int last = std::min(r.end.paragraph, document.ParagraphCount() - 1);
        for (int p = r.start.paragraph; p <= last; ++p) {
            const int from = p == r.start.paragraph ? r.start.offset : 0;
            const int to = p == r.end.paragraph ? r.end.offset : document.ParLength(p);
            // The runs are complete before the first is formatted, so tags written by that
            // formatting do not disturb the search.
            for (const SlotRun& run : SlotRuns(document, p, from, to, slot)) {
                const std::int32_t value = SteppedCharValue(slot, run.value, amount);
                if (value == run.value)
                    continue;
                DocRange piece{};
                model::MakeDocRange(p, run.start, p, run.end, piece);
                FormatCharacters(document, nullptr, &piece, OnlySlot(slot, value), 0);
            }
        }
    }
    // Needed even after the calls above, because none of them may have got as far as setting the
    // post actions, as when the values were already at their limits.
    SetPostSelectionAndCursor(document, true);
}

// Sets text or paragraphs back to what their style gives. Ranges are cut into pieces that take
// their style from their first paragraph: with paragraphs 2 to 7, where 3 and 4 share a style and
// 5 and 6 share another, the pieces are 2, 3 to 4, 5 to 6, and 7.
void ResetToStyleFormatting(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range,
                            bool characters) {
    std::vector<DocRange> pieces;
    for (const DocRange& r : FormattingRanges(document, fragment, range)) {
        const int last = std::min(r.end.paragraph, document.ParagraphCount() - 1);
        // A range within one paragraph needs no cutting, and an empty one must stay empty so that
        // FormatCharacters sees a caret.
        if (r.start.paragraph >= last) {
            pieces.push_back(r);
            continue;
        }
        // Head and tail are kept apart from the middle because they may cover only part of their
        // paragraphs.
        DocRange head{};
        model::MakeDocRange(r.start.paragraph, r.start.offset, r.start.paragraph, document.ParLength(r.start.paragraph), head);
        pieces.push_back(head);
        for (int p = r.start.paragraph + 1; p < last;) {
            const std::int32_t style = model::GetParFormatAttr(document.Paragraph(p)->format, ParAttr::Style);
            int end = p;
            while (end + 1 < last && model::GetParFormatAttr(document.Paragraph(end + 1)->format, ParAttr::Style) == style)
                ++end;
            DocRange run{};
            model::MakeDocRange(p, 0, end, document.ParLength(end), run);
            pieces.push_back(run);
            p = end + 1;
        }
        DocRange tail{};
        // If the range ran past the document, its end offset belongs to no real paragraph, so the
        // last one is taken whole.
        model::MakeDocRange(last, 0, last, r.end.paragraph == last ? r.end.offset : document.ParLength(last), tail);
        pieces.push_back(tail);
    }
    for (const DocRange& piece : pieces) {
        const model::TStyle* style = document.Paragraph(piece.start.paragraph)->GetStyle();
        if (!style)
            continue;
        // Starting from the full defaults leaves no slot mixed, so direct formatting is
        // overwritten even where the style itself says nothing.
        CharFormat cf = model::DefaultCharFormat();
        ParFormat pf = model::DefaultParFormat();
        model::ResolveStyleFormatting(*style, &cf, &pf, model::ResolveFlag::ListIndents);
        // Mixed means unchanged here: the language of the text survives a reset.
        cf[CharSlot::Language] = model::kMixed;
        if (characters) {
            // A caret resets what a caret formats: the word it stands in (with the whole-word
            // option), the mark of an empty paragraph, or else only the text typed next; the
            // direct formatting elsewhere in its paragraph stays.
            FormatCharacters(document, nullptr, &piece, cf, 0);
        } else {
            // Whether a paragraph lies in a table or is collapsed describes its place in the
            // document, not its look, and must not follow the style.
            model::SetParFormatAttr(pf, ParAttr::InTable, model::kMixed);
            model::SetParFormatAttr(pf, ParAttr::Collapsed, model::kMixed);
            FormatParagraphs(document, nullptr, &piece, pf);
        }
    }
    SetPostSelectionAndCursor(document, true);
}

// Steps indents, spacing or list level in groups of neighbouring paragraphs that start from equal
// values, so each group gets one common result. The step argument counts only for kinds 0 and 1;
// spacing moves by 60 and list levels by one.
void StepParagraphFormat(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range, int kind,
                         std::int32_t step) {
    if (kind < 0 || kind > 7)
        return;
    const std::vector<int> keys = GroupAttributes(kind);
    for (const DocRange& r : FormattingRanges(document, fragment, range)) {
        const int last = std::min(r.end.paragraph, document.ParagraphCount() - 1);
        for (int first = std::max(r.start.paragraph, 0); first <= last;) {
            const ParFormat& head = document.Paragraph(first)->format;
            int end = first;
            while (end + 1 <= last) {
                const ParFormat& next = document.Paragraph(end + 1)->format;
                // A group also ends at a section boundary, since text width and page height, which
                // limit the values, come from the section.
                bool same = document.GetSectionOfParagraph(end + 1) == document.GetSectionOfParagraph(first);
                for (int key : keys)
                    same = same && model::GetParFormatAttr(next, key) == model::GetParFormatAttr(head, key);
                if (!same)
                    break;
                ++end;
            }
            ParFormat wanted = model::AllMixedParFormat();
            const std::int32_t oldFirst = model::GetParFormatAttr(head, ParAttr::FirstIndent);
            const std::int32_t oldLeft = model::GetParFormatAttr(head, ParAttr::LeftIndent);
            bool apply = true;
            switch (kind) {
            case 0: {
                // Moves the paragraph as a whole, but its leftmost edge not below 0. With first
                // -360 and left 360, a step of -360 would give 0, so left stays 360 and the first
                // line remains at the edge.
                std::int32_t left = oldLeft + step;
                if (oldFirst < 0 && left < -oldFirst)
                    left = -oldFirst;
                else if (left < 0)
                    left = 0;
                model::SetParFormatAttr(wanted, ParAttr::LeftIndent, std::min(left, TextWidthOf(document, end)));
                // The first indent is passed along unchanged so that RecordIndents sees both. Left
                // alone would be read as the leftmost edge, and a hanging paragraph would move too
                // far: 720 with a hang of 360 would be stored as 1080.
                model::SetParFormatAttr(wanted, ParAttr::FirstIndent, oldFirst);
                break;
            }
            case 1: {
                const std::int32_t left = std::clamp(oldLeft + step, 0, TextWidthOf(document, end));
                model::SetParFormatAttr(wanted, ParAttr::LeftIndent, left);
                // Keeps the first line where it is while the other lines move. From left 720 and
                // first 0, a step of 360 gives left 1080 and first -360.
                model::SetParFormatAttr(wanted, ParAttr::FirstIndent, oldLeft + oldFirst - left);
                break;
            }
            case 2: case 3: case 4: case 5: {
                const int attr = kind < 4 ? ParAttr::SpaceBefore : ParAttr::SpaceAfter;
                const std::int32_t old = model::GetParFormatAttr(head, attr);
                std::int32_t value;
                // An old value of -20 is not counted as an amount: down gives 0 and up gives 340.
                // Otherwise 45 goes down to 0, not below, and the way up ends at 40 percent of the
                // page height, 6336 for a height of 15840.
                if (kind % 2 == 0)
                    value = old == -20 ? 0 : std::max(0, old - 60);
                else
                    value = old == -20 ? 340 : std::min(old + 60, PageHeightOf(document, end) * 4 / 10);
                model::SetParFormatAttr(wanted, attr, value);
                break;
            }
            default:
                // False means that there is nothing left to format: the group cannot move, or a
                // style has already been applied to it.
                apply = ListLevelStep(document, first, end, kind, wanted);
                break;
            }
            if (apply) {
                DocRange group{};
                model::MakeDocRange(first, 0, end, document.ParLength(end), group);
                FormatParagraphs(document, nullptr, &group, wanted);
            }
            // The next group is read only after this one has been formatted; end was fixed before,
            // so no paragraph is stepped twice within a range.
            first = end + 1;
        }
    }
    SetPostSelectionAndCursor(document, true);
}

namespace {

// The wrappers unpack the arguments of an action. Null or arguments of another type make the cast
// fail, and the action then does nothing.
void FormatParagraphsAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<FormatParagraphsArguments*>(arguments))
        FormatParagraphs(document, args->fragment, args->range, args->format);
}

void FormatCharactersAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<FormatCharactersArguments*>(arguments))
        FormatCharacters(document, args->fragment, args->range, args->attributes, args->flags);
}

void StepCharacterAttributeAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<StepCharacterAttributeArguments*>(arguments))
        StepCharacterAttribute(document, args->fragment, args->range, args->slot, args->amount);
}

void ResetToStyleAction(TDoc& document, ActionArguments* arguments) {
    // Only the value 1 resets characters; any other value resets paragraph formatting.
    if (auto* args = dynamic_cast<ResetToStyleArguments*>(arguments))
        ResetToStyleFormatting(document, args->fragment, args->range, args->characters == 1);
}

void StepParagraphFormatAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<StepParagraphFormatArguments*>(arguments))
        StepParagraphFormat(document, args->fragment, args->range, args->stepKind, args->step);
}

}  // namespace

// Has to run before these actions are used, since it is what ties them to the wrappers above.
void InstallFormatting() {
    SetActionRoutine(EditAction::FormatParagraphs, FormatParagraphsAction);
    SetActionRoutine(EditAction::FormatCharacters, FormatCharactersAction);
    SetActionRoutine(EditAction::StepCharacterAttribute, StepCharacterAttributeAction);
    SetActionRoutine(EditAction::ResetToStyleFormatting, ResetToStyleAction);
    SetActionRoutine(EditAction::StepParagraphFormat, StepParagraphFormatAction);
}

}  // namespace editing
