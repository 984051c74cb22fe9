/*
 * Deletes text ranges through recorded operations and keeps the structure around them whole.
 * DeleteText takes one range or a fragment of several and passes them to DeleteRange, which clips
 * a range to its story, refuses joins that would break a table, and settles formats, shapes,
 * notes, header links and object tags around the one operation that removes the text. Notes and
 * header or footer stories that go with the text are deleted by calling DeleteRange again. The
 * shared DeletionState gathers tables that were cut into, which DeleteText normalizes once the
 * ranges are gone. The DeleteTempFlag switches on the document steer nested calls, and FlagPush
 * sets them for a scope.
 */
#include "editing/DeleteText.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "editing/DropCaps.h"
#include "editing/FontFormatOperation.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/ObjectTags.h"
#include "editing/SubOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/sections/SectionOperations.h"
#include "editing/shapes/ShapeOperations.h"
#include "editing/styles/StyleApplication.h"
#include "editing/tables/TableRecording.h"
#include "model/DocObjects.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

bool EndsCell(const TDoc& document, int paragraph) {
    return document.IsInTable(paragraph) && ParagraphEndCode(document, paragraph) == model::CharCode::CellEnd;
}

int DeleteTextTableStart(TDoc& document, int paragraph) {
    DocRange table;
    document.GetTableRange(paragraph, table);
    return table.start.paragraph;
}

bool SameTable(TDoc& document, int a, int b) {
    if (!document.IsInTable(a) || !document.IsInTable(b))
        return false;
    // Being in a table is not enough, since the two paragraphs may lie in different tables. The
    // paragraph span of the first one's table decides.
    DocRange table;
    document.GetTableRange(a, table);
    return table.start.paragraph <= b && b <= table.end.paragraph;
}

// Whole words: the characters just outside the range are no letters or digits.
bool IsWholeWords(TDoc& document, const DocPosition& start, const DocPosition& end) {
    // A position outside the document or the paragraph is no word character, so the edge of a
    // paragraph counts as a word boundary.
    auto wordChar = [&](int paragraph, int offset) {
        if (paragraph < 0 || paragraph >= document.ParagraphCount())
            return false;
        const auto text = document.Paragraph(paragraph)->PlainText().View();
        if (offset < 0 || offset >= static_cast<int>(text.size()))
            return false;
        const unsigned char c = static_cast<unsigned char>(text[static_cast<std::size_t>(offset)]);
        // The text holds one byte per character. A WideChar byte and bytes from 0x80 up count as
        // parts of a word, because isalnum is of use here for the ASCII ones only.
        return c == model::CharCode::WideChar || c >= 0x80 || std::isalnum(c) != 0;
    };
    // In "one two three", the range of "two" passes: a space stands on either side and it begins
    // with a letter. The range of "wo" fails because of the "t" before it.
    return !wordChar(start.paragraph, start.offset - 1) && !wordChar(end.paragraph, end.offset) &&
           wordChar(start.paragraph, start.offset);
}

// The surviving paragraph of a join takes the format of the paragraph the range starts in.
void GiveFormat(TDoc& document, int from, int to) {
    ExecuteParFormatRecords(document, {ParFormatRecord(document, to, document.Paragraph(from)->format)});
}

std::vector<TField*> NoteReferencesIn(TDoc& document, const DocPosition& start, const DocPosition& end) {
    std::vector<TField*> found;
    FieldIndexState& index = FieldIndexOf(document);
    RebuildFieldIndex(document);
    for (const IndexedObject& entry : index.objects) {
        if (entry.field->kind != model::FieldKind::NoteReference)
            continue;
        DocRange range;
        // A reference counts when its whole range lies between start and end, with both ends
        // included.
        if (GetFieldRange(document, *entry.field, range) && model::ComparePositions(range.start, start) >= 0 &&
            model::ComparePositions(range.end, end) <= 0)
            found.push_back(entry.field);
    }
    return found;
}

// Each header/footer slot that the closing section has and the surviving one lacks moves over.
void HandOnHeaderLinks(TDoc& document, model::TSection* closing, model::TSection* surviving) {
    std::uint32_t closingLinks[model::HeaderSlot::Count];
    std::uint32_t survivingLinks[model::HeaderSlot::Count];
    bool moved = false;
    for (int slot = 0; slot < model::HeaderSlot::Count; ++slot) {
        closingLinks[slot] = closing->headerFooter[slot];
        survivingLinks[slot] = surviving->headerFooter[slot];
        // With closing slots {5, 0} and surviving slots {0, 7}, the surviving section ends with
        // {5, 7} and the closing one with {0, 0}. Where both have a link, neither changes.
        if (closingLinks[slot] && !survivingLinks[slot]) {
            survivingLinks[slot] = closingLinks[slot];
            closingLinks[slot] = 0;
            moved = true;
        }
    }
    // Both arrays are worked out before anything is recorded, so when no slot moves no operation
    // is added.
    if (!moved)
        return;
    (new TChangeSectHeadersOperation(surviving, survivingLinks))->Execute(document);
    (new TChangeSectHeadersOperation(closing, closingLinks))->Execute(document);
}

void RemoveAnchorsOfShapes(TDoc& document, const std::vector<std::uint32_t>& shapes) {
    FieldIndexState& index = FieldIndexOf(document);
    RebuildFieldIndex(document);
    // The anchors are gathered first, so the index is not being walked while operations run. Their
    // ranges are asked for again just before each removal.
    std::vector<TField*> anchors;
    for (const IndexedObject& entry : index.objects)
        if (entry.field->kind == model::FieldKind::ShapeAnchor &&
            std::find(shapes.begin(), shapes.end(), entry.field->shape) != shapes.end())
            anchors.push_back(entry.field);
    for (TField* anchor : anchors) {
        DocRange range;
        if (!GetFieldRange(document, *anchor, range))
            continue;
        (new TInsDelFieldOperation(true, anchor, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                                   {range.end.paragraph, range.end.offset, 0}, 0))
            ->Execute(document);
    }
}

// Objects left in a story whose text was deleted whole (bookmarks, fields); note bodies and
// header/footer stories belong to their own stories.
void RemoveObjectsOfStory(TDoc& document, const DocRange& story) {
    FieldIndexState& index = FieldIndexOf(document);
    RebuildFieldIndex(document);
    std::vector<std::pair<TField*, DocRange>> doomed;
    for (const IndexedObject& entry : index.objects) {
        TField* object = entry.field;
        if (object->kind == model::FieldKind::NoteBody || object->kind == model::FieldKind::HeaderFooter)
            continue;
        DocRange range;
        // The start of an object decides whether it belongs to the story. Its range is kept with
        // it for the removal below.
        if (GetFieldRange(document, *object, range) && model::RangeTouchesPosition(range.start, story))
            doomed.emplace_back(object, range);
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        (new TInsDelFieldOperation(true, it->first, ObjectTagMode::Both,
                                   {it->second.start.paragraph, it->second.start.offset, 0},
                                   {it->second.end.paragraph, it->second.end.offset, 0}, 0))
            ->Execute(document);
}

// The header and footer stories that only sections gone with the text linked go too; a story
// that a remaining section still shows stays.
void DeleteStoriesOfRemovedSections(TDoc& document, const std::vector<model::TSection*>& before, DeletionState& state) {
    // A story is orphaned when a section that is gone linked it and no section still in the
    // document does. The sections in before are read after they have left the document, so they
    // must still exist as objects here.
    std::vector<std::uint32_t> kept, orphaned;
    for (int i = 0; i < document.SectionCount(); ++i)
        kept.insert(kept.end(), std::begin(document.Section(i)->headerFooter), std::end(document.Section(i)->headerFooter));
    for (model::TSection* section : before) {
        bool remains = false;
        for (int i = 0; i < document.SectionCount(); ++i)
            remains = remains || document.Section(i) == section;
        if (remains)
            continue;
        // Sections can share a story, so a link already listed is not added again.
        for (std::uint32_t link : section->headerFooter)
            if (link && std::find(kept.begin(), kept.end(), link) == kept.end() &&
                std::find(orphaned.begin(), orphaned.end(), link) == orphaned.end())
                orphaned.push_back(link);
    }
    // The nested deletions set the cursor to where they worked, so it is put back at the end.
    const DocPosition cursor = document.cursor;
    // DeleteRange has to lift and restore tags itself for these stories, even when the outer
    // caller handles the tags of its own text.
    FlagPush tags(document, DeleteTempFlag::CallerManagesTags, false);
    for (std::uint32_t link : orphaned) {
        TField* story = model::FieldFromHandle(link);
        DocRange range;
        if (!story || story->kind != model::FieldKind::HeaderFooter || !GetFieldRange(document, *story, range))
            continue;
        // A paragraph's length includes its end character. With a length of 6, an end at offset 5
        // stands before that character and is moved to 6, so that the paragraph is treated as
        // covered to its end.
        if (range.end.offset >= document.ParLength(range.end.paragraph) - 1)
            range.end.offset = document.ParLength(range.end.paragraph);
        // The flag keeps this nested call from looking for notes and linked stories in turn.
        DeleteRange(document, range.start, range.end, DeleteFlag::KeepLinkedStories, state);
    }
    document.cursor = cursor;
}

// Whole cells selected: their contents go, the cells stay. False when the range is no such
// selection.
bool ClearWholeCells(TDoc& document, const DocPosition& start, const DocPosition& end, int flags,
                     DeletionState& state, bool& deleted) {
    if (!document.Switch(DeleteTempFlag::WholeCells) || !SameTable(document, start.paragraph, end.paragraph))
        return false;
    // The selection must begin at the very start of one cell and finish at the very end of another
    // or the same cell. Anything less is left to the ordinary path in DeleteRange.
    DocRange first, last;
    document.GetCellRange(start.paragraph, first);
    document.GetCellRange(end.paragraph, last);
    if (!model::PositionsEqual(first.start, start) || !model::PositionsEqual(last.end, end) ||
        document.IsRowEndParagraph(end.paragraph))
        return false;
    // With the switch off, the DeleteRange calls below take the ordinary path instead of coming
    // back here.
    FlagPush notCells(document, DeleteTempFlag::WholeCells, false);
    // Cells are cleared from last to first, so paragraphs lost in one cell do not shift the
    // numbers of the cells still to come. Row end paragraphs hold no cell text and are stepped
    // over.
    for (int p = end.paragraph; p >= start.paragraph;) {
        if (document.IsRowEndParagraph(p)) {
            --p;
            continue;
        }
        DocRange cell;
        document.GetCellRange(p, cell);
        const int lastPar = cell.end.paragraph;
        // The range stops before the cell's last character, its end mark. For an empty cell start
        // and end are then equal and nothing is deleted.
        deleted |= DeleteRange(document, cell.start, model::PositionAt(lastPar, document.ParLength(lastPar) - 1),
                               flags | DeleteFlag::KeepParagraphEnds, state);
        p = cell.start.paragraph - 1;
    }
    // True says that the selection was dealt with here, even if the cells were empty. Whether text
    // went is told by deleted.
    return true;
}

}  // namespace

// The end character is stored as the last byte of the paragraph's text. 0 stands for a paragraph
// with no text at all.
std::uint8_t ParagraphEndCode(const TDoc& document, int paragraph) {
    const auto text = document.Paragraph(paragraph)->PlainText().View();
    return text.empty() ? 0 : static_cast<std::uint8_t>(text.back());
}

void DeleteNotesInRange(TDoc& document, const DocPosition& start, const DocPosition& end, DeletionState& state) {
    const std::vector<TField*> notes = NoteReferencesIn(document, start, end);
    if (notes.empty())
        return;
    // Deleting the note bodies moves the cursor, which the caller's deletion still needs where it
    // was.
    const DocPosition cursor = document.cursor;
    FlagPush tags(document, DeleteTempFlag::CallerManagesTags, false);
    // DeleteRange calls this before it removes the text, while the references can still be found
    // by their ranges.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        TField* reference = *it;
        DocRange range;
        // The mark goes whole, its end tag too when that stands after the last deleted character.
        if (GetFieldRange(document, *reference, range))
            (new TInsDelFieldOperation(true, reference, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                                       {range.end.paragraph, range.end.offset, 0}, 0))
                ->Execute(document);
        // A reference without a linked body, or with one that has no range, loses its mark and
        // nothing more.
        TField* body = reference->linked;
        if (!body || body->kind != model::FieldKind::NoteBody || !GetFieldRange(document, *body, range))
            continue;
        // The body's paragraphs are its own: they go whole.
        if (range.end.offset >= document.ParLength(range.end.paragraph) - 1)
            range.end.offset = document.ParLength(range.end.paragraph);
        DeleteRange(document, range.start, range.end, DeleteFlag::KeepLinkedStories, state);
    }
    document.cursor = cursor;
}

model::CharFormat CharFormatAt(const TDoc& document, const DocPosition& position) {
    model::CharFormat format = model::DefaultCharFormat();
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return format;
    const model::TPar& paragraph = *document.Paragraph(position.paragraph);
    // Past offset 0 the format is that of the character before the position, as for typing on
    // after it. At offset 0 there is none before, so the paragraph's first character gives it.
    const int at = position.offset > 0 ? CharEndPosition(paragraph, position.offset) : CharStartPosition(paragraph, 0);
    const AttributeState state = AttributeStateAt(paragraph, at);
    // Slots the paragraph does not set at this point keep their default value.
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (state.present[slot])
            format[slot] = state.value[slot];
    return format;
}

// Moves a position standing after a paragraph's end character to the next paragraph. With a length
// of 6, offset 6 in paragraph 3 becomes paragraph 4, offset 0. If paragraph 3 is the last of its
// story, it becomes offset 5, before the end character.
DocPosition StartOfText(const TDoc& document, DocPosition position) {
    const int length = document.ParLength(position.paragraph);
    if (position.offset >= length && position.paragraph + 1 < document.ParagraphCount() &&
        document.GetStoryOfParagraph(position.paragraph + 1) == document.GetStoryOfParagraph(position.paragraph))
        return model::PositionAt(position.paragraph + 1, 0);
    position.offset = std::clamp(position.offset, 0, std::max(0, length - 1));
    return position;
}

// While a header or footer is edited, it is the current story: a deletion in it stops at its
// own last paragraph end rather than running into the next header or footer.
void NarrowToEditedHeaderFooter(const TDoc& document, int paragraph, int& first, int& last) {
    int from = 0, to = 0;
    if (document.IsEditingHeaderFooter() && document.GetHeaderFooterRange(document.editedHeaderFooter, from, to) &&
        paragraph >= from && paragraph <= to) {
        // The bounds change only when the paragraph lies in the edited story. Otherwise the
        // caller's values stand.
        first = from;
        last = to;
    }
}

// Returns true when text was removed, and false when the range is empty or not allowed. On success
// the cursor stands at the start of the gap, which DeleteText relies on for the ranges before it.
bool DeleteRange(TDoc& document, DocPosition start, DocPosition end, int flags, DeletionState& state) {
    const int count = document.ParagraphCount();
    if (count == 0 || start.paragraph < 0 || start.paragraph >= count)
        return false;
    if (end.paragraph >= count)
        end = model::PositionAt(count - 1, document.ParLength(count - 1));
    end.offset = std::clamp(end.offset, 0, document.ParLength(end.paragraph));
    // Start may move into the next paragraph here, so the order of the two ends is checked
    // afterwards.
    start = StartOfText(document, start);
    if (model::ComparePositions(end, start) < 0)
        return false;
    const int story = document.GetStoryOfParagraph(start.paragraph);
    int storyFirst = document.GetStoryStart(story);
    int storyLast = document.GetStoryEnd(story);
    NarrowToEditedHeaderFooter(document, start.paragraph, storyFirst, storyLast);
    if (end.paragraph > storyLast)  // a range never runs into the next story
        end = model::PositionAt(storyLast, document.ParLength(storyLast));

    // Text inside a paragraph is never joined with a table.
    if (start.offset >= 1 && !document.IsInTable(start.paragraph) && document.IsInTable(end.paragraph))
        return false;

    // Tried before the end is adjusted, because it needs the end as selected, after the last
    // cell's end mark.
    bool deleted = false;
    if (ClearWholeCells(document, start, end, flags, state, deleted))
        return deleted;

    // The end is moved below, so the given one and whether it reached the story's end are noted
    // first.
    const DocPosition givenEnd = end;
    const bool reachedStoryEnd = end.paragraph == storyLast && end.offset >= document.ParLength(storyLast);
    bool wholeLast = false;
    if (end.offset >= document.ParLength(end.paragraph) && !(flags & DeleteFlag::KeepParagraphEnds)) {
        const int p = end.paragraph;
        // The next paragraph is in a table, and taking this paragraph's end would join the text
        // before start with it. The paragraph end stays.
        if (start.offset > 0 && !document.IsInTable(p) && p < storyLast && document.IsInTable(p + 1)) {
            end.offset = document.ParLength(p) - 1;
        } else if (p != storyLast) {
            // Moving the end to the next paragraph takes this paragraph's end along. With a length
            // of 6, (3,0) to (3,6) becomes (3,0) to (4,0).
            end = model::PositionAt(p + 1, 0);
        } else {
            const int s = start.paragraph;
            // The paragraph end before start can be taken only if that does not join text with a
            // table: either the last paragraph is itself in a table, or start has no table just
            // before it and is not inside one that began earlier.
            const bool tableOk = document.IsInTable(p) ||
                                 (!(document.IsInTable(s) && DeleteTextTableStart(document, s) < s) && !document.IsInTable(s - 1));
            // The paragraph end before a section's first paragraph belongs to the section before,
            // so it must stay.
            const bool sectionOk = document.SectionCount() < 2 || document.GetSectionOfParagraph(s) == nullptr ||
                                   document.GetSectionOfParagraph(s)->firstParagraph != s;
            wholeLast = (flags & DeleteFlag::WholeLastParagraph) && story == model::Story::Main &&
                        start.offset == 0 && s > storyFirst && tableOk && sectionOk;
            // A story's last paragraph end is kept. When wholeLast is set, the one before it goes
            // in its place.
            end.offset = document.ParLength(p) - 1;
        }
    }

    // Without moving on to the next paragraph, a range stops before its paragraph end.
    if (end.offset >= document.ParLength(end.paragraph))
        end.offset = document.ParLength(end.paragraph) - 1;

    // The last paragraph goes whole: the paragraph end before it goes instead of its own, and
    // the paragraph before keeps its format.
    const DocPosition givenStart = start;
    if (wholeLast) {
        // If paragraph 7 is the last with length 6, and paragraph 6 has length 10, the range
        // becomes (6,9) to (7,5). The end of paragraph 6 and the text of paragraph 7 go, and the
        // end that remains gets paragraph 6's format.
        start = model::PositionAt(start.paragraph - 1, document.ParLength(start.paragraph - 1) - 1);
        GiveFormat(document, start.paragraph, end.paragraph);
    }

    // Only paragraphs that go whole give up their shapes, so the given start must be at offset 0.
    // This runs before the text goes, while the paragraphs still hold their lists of anchored
    // shapes.
    if (document.shapes.Count() > 0 && givenStart.offset == 0) {
        // After the end has moved to (4,0), paragraph 4 survives and 3 is the last to go whole.
        const int lastWhole = end.offset >= document.ParLength(end.paragraph) || wholeLast ? end.paragraph
                                                                                            : end.paragraph - 1;
        for (int p = lastWhole; p >= givenStart.paragraph; --p)
            if (TList* anchored = document.Paragraph(p)->AnchoredShapes())
                for (int i = anchored->Count() - 1; i >= 0; --i)
                    (new TRemoveShapeFromZOrderOperation(
                         static_cast<std::uint32_t>(anchored->GetInt(i))))
                        ->Execute(document);
    }

    // A cell keeps its end mark, and text of two cells is never joined: inside one table only
    // whole rows go.
    if (!document.Switch(DeleteTempFlag::CellEndAllowed) && end.paragraph == start.paragraph + 1 && end.offset == 0 &&
        EndsCell(document, start.paragraph))
        return false;
    // Nor is a cell's text joined with what follows its table: a range leaving the table goes
    // from the start of a row.
    if (!document.Switch(DeleteTempFlag::CellEndAllowed) && document.IsInTable(start.paragraph) &&
        !SameTable(document, start.paragraph, std::min(end.paragraph, document.ParagraphCount() - 1))) {
        DocRange startRow;
        document.GetRowRange(start.paragraph, startRow);
        if (!model::PositionsEqual(start, startRow.start))
            return false;
    }
    if (end.paragraph > start.paragraph && SameTable(document, start.paragraph, end.paragraph)) {
        DocRange startCell, endCell, startRow;
        document.GetCellRange(start.paragraph, startCell);
        document.GetCellRange(end.paragraph, endCell);
        document.GetRowRange(start.paragraph, startRow);
        // Cells are told apart by their first paragraph.
        const bool sameCell = startCell.start.paragraph == endCell.start.paragraph;
        // Whole rows run from the start of a row to offset 0 just after a row end paragraph.
        const bool wholeRows = model::PositionsEqual(start, startRow.start) && end.offset == 0 &&
                               document.IsRowEndParagraph(end.paragraph - 1);
        if (!sameCell && !wholeRows && !document.Switch(DeleteTempFlag::CellEndAllowed))
            return false;
    }

    // In a join the end paragraph's end character survives, and its format with it. From (3,4) to
    // (5,2), the text left of paragraph 3 would take on the format of 5, so 5 is given that of 3
    // first. With start at offset 0 nothing of the first paragraph's text is left and 5 keeps its
    // own, unless ListFormatAtStart asks for the list format.
    if (!(flags & DeleteFlag::KeepJoinFormat) && !wholeLast && start.paragraph != end.paragraph) {
        const std::int32_t list = model::GetParFormatAttr(document.Paragraph(start.paragraph)->format, model::ParAttr::List);
        const bool inList = list != 0 && list != model::kMixed;
        if (start.offset > 0 || ((flags & DeleteFlag::ListFormatAtStart) && inList)) {
            GiveFormat(document, start.paragraph, end.paragraph);
            // A list item's number takes its look from the paragraph end, which stays the item's.
            if (inList) {
                const int length = document.ParLength(end.paragraph);
                // An offset equal to the length reads the format of the start paragraph's end
                // character.
                const model::CharFormat mark =
                    CharFormatAt(document, model::PositionAt(start.paragraph, document.ParLength(start.paragraph)));
                (new TFormatFontOperation(end.paragraph, length - 1, end.paragraph, length, mark))->Execute(document);
            }
        }
    }

    // The range may have shrunk to nothing, as when its one character was a paragraph end that has
    // to stay. Typing then goes on in the format found here.
    if (model::PositionsEqual(start, end)) {
        document.typingFormat = CharFormatAt(document, start);
        return false;
    }

    // Must come before the text is removed, since the notes are found by their references inside
    // the range.
    if (!(flags & DeleteFlag::KeepLinkedStories) && story == model::Story::Main)
        DeleteNotesInRange(document, start, end, state);
    const int sectionsBefore = document.SectionCount();
    model::TSection* firstSection = document.Section(0);
    std::vector<model::TSection*> sectionsBeforeList;
    // Kept for comparison after the deletion, to find out which sections went with the text.
    for (int i = 0; i < sectionsBefore; ++i)
        sectionsBeforeList.push_back(document.Section(i));

    if (!(flags & DeleteFlag::KeepHeaderLinks)) {
        // Outside the main story, an end at offset 0 takes nothing from its paragraph, so the
        // section is looked up from the paragraph before.
        const int endPar = story != model::Story::Main && end.offset == 0 && end.paragraph > start.paragraph
                               ? end.paragraph - 1
                               : end.paragraph;
        model::TSection* closing = document.GetSectionOfParagraph(start.paragraph);
        model::TSection* surviving = document.GetSectionOfParagraph(endPar);
        if (closing && surviving && closing != surviving)
            HandOnHeaderLinks(document, closing, surviving);
    }

    DocRange edited;
    model::MakeRangeFromPositions(start, end, edited);
    // Taken before the deletion and handed to KeepLinkAddressesInStep after it.
    const LinkAddressWatch links = WatchSelfShownLinks(document, edited);
    const bool manageTags = !document.Switch(DeleteTempFlag::CallerManagesTags);
    if (manageTags) {
        DocRange lifted;
        // Moved text (TagsAtEndOnly) is lifted whole as well: tags left inside the range would go
        // with the text while their partners outside stay.
        model::MakeRangeFromPositions(start, end, lifted);
        // The tags come out before the text is removed and are put back at start once it is gone,
        // where both ends of the range now meet.
        LiftObjectTags(document, lifted, false);
    }
    // Worked out before the deletion, while the paragraph numbers still name the old text. It is
    // true when the range crosses a table's edge.
    const bool tableBoundary = document.IsInTable(start.paragraph) != document.IsInTable(std::min(end.paragraph, count - 1)) ||
                               (document.IsInTable(start.paragraph) && !SameTable(document, start.paragraph, end.paragraph));
    (new TInsDelOperation(start.paragraph, start.offset, end.paragraph, end.offset))->Execute(document);
    document.cursor = start;
    if (manageTags)
        RestoreObjectTags(document, start, start);

    // Applies when the range ran to the end of the main story, began no later than the first
    // section's last paragraph, and another section now stands first.
    if (reachedStoryEnd && story == model::Story::Main && sectionsBefore > 1 && !(flags & DeleteFlag::KeepHeaderLinks) &&
        firstSection->lastParagraph >= givenStart.paragraph && document.Section(0) != firstSection)
        (new TAssignSectOperation(document.Section(0), firstSection))->Execute(document);

    if ((flags & DeleteFlag::SmartSpacing) && !wholeLast &&
        !(givenStart.offset == 0 && givenEnd.offset >= document.ParLength(std::min(givenEnd.paragraph, document.ParagraphCount() - 1))))
        ApplySmartSpacing(document, start);

    // An unchanged number of sections means there are no stories to look for.
    if (!(flags & DeleteFlag::KeepLinkedStories) && story == model::Story::Main &&
        document.SectionCount() != sectionsBefore)
        DeleteStoriesOfRemovedSections(document, sectionsBeforeList, state);

    KeepLinkAddressesInStep(document, links);
    ValidateDropCaps(document, document.cursor.paragraph);
    if (tableBoundary) {
        // If the rest of the table now lies just before the gap, its last paragraph is remembered
        // instead of start, so that DeleteText can find the table again.
        int remembered = start.paragraph;
        if (!document.IsInTable(remembered) && remembered > 0 && document.IsInTable(remembered - 1))
            --remembered;
        if (document.IsInTable(remembered))
            state.touchedTables.push_back(remembered);
    }
    return true;
}

void DeleteText(TDoc& document, const model::TCompoundFragment* fragment, const DocPosition& start,
                const DocPosition& end, int flags) {
    if ((flags & DeleteFlag::ShapeAnchorsFirst) && !document.selectedShapes.empty() && !(flags & DeleteFlag::NotOwned)) {
        RemoveAnchorsOfShapes(document, document.selectedShapes);
        // The anchors are gone, so these shapes must not stay selected.
        document.selectedShapes.clear();
    }
    DeletionState state;
    bool deleted = false;
    {
        // The switch covers the deletions and ends with this block, before tables are normalized
        // and the cleanup begins.
        FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
        if (fragment) {
            // Normalize changes the fragment, so it works on a copy and the caller's ranges stay
            // as they were. The copy is released after the loop.
            model::TCompoundFragment* ranges = model::CloneFragment(*fragment);
            ranges->Normalize();
            // Going from last to first, a deletion does not move the positions of the ranges still
            // to come.
            for (int i = ranges->Count() - 1; i >= 0; --i) {
                DocRange range = ranges->GetRange(i);
                // DeleteRange may have started earlier than asked, as when it takes the paragraph
                // end before the last paragraph. If that left the cursor at (6,9), a range ending
                // at (7,0) is cut to (6,9), because the text after it has changed.
                if (deleted) {
                    if (model::ComparePositions(range.start, document.cursor) > 0)
                        range.start = document.cursor;
                    if (model::ComparePositions(range.end, document.cursor) > 0)
                        range.end = document.cursor;
                }
                if (model::IsRangeEmpty(range))
                    continue;
                // Decided afresh for each range, so one whole word in the selection does not turn
                // on spacing for the others. A single range given without a fragment uses the
                // flags as they are.
                int rangeFlags = flags;
                if (flags & DeleteFlag::SmartSpacingForWords) {
                    if (IsWholeWords(document, range.start, range.end))
                        rangeFlags |= DeleteFlag::SmartSpacing;
                    else
                        rangeFlags &= ~DeleteFlag::SmartSpacing;
                }
                deleted |= DeleteRange(document, range.start, range.end, rangeFlags, state);
            }
            model::ReleaseFragment(ranges);
        } else {
            deleted = DeleteRange(document, start, end, flags, state);
        }
    }
    // A remembered paragraph is used only if it still exists and still lies in a table after the
    // later deletions.
    for (auto it = state.touchedTables.rbegin(); it != state.touchedTables.rend(); ++it)
        if (*it < document.ParagraphCount() && document.IsInTable(*it))
            NormalizeTableRecorded(document, *it);

    const bool wholeStory = document.Switch(DeleteTempFlag::WholeStory);
    // Clearing a whole story goes on to the cleanup even if no text went, because an empty story
    // can still hold formatting and objects.
    if ((deleted || wholeStory) && !document.Switch(DeleteTempFlag::NoCleanup)) {
        if (wholeStory) {
            // The cursor may stand past the paragraphs that are left.
            const int paragraph = std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1);
            const int story = document.GetStoryOfParagraph(paragraph);
            const int style = model::GetParFormatAttr(document.Paragraph(paragraph)->format, model::ParAttr::Style);
            // Outside the main story, or already in the base style, the paragraph only loses
            // its own formatting.
            const DocRange whole{{paragraph, 0}, {paragraph, document.ParLength(paragraph)}};
            if (story != model::Story::Main || style == 0) {
                ResetToStyleFormatting(document, nullptr, &whole, true);
                ResetToStyleFormatting(document, nullptr, &whole, false);
            } else {
                ApplyStyle(document, nullptr, &whole, 0, true);
            }
            // The current story: the header or footer being edited, not every one of them.
            DocRange range;
            document.GetCurrentStoryRange(range);
            RemoveObjectsOfStory(document, range);
        }
        // The selection to be set after the action described text that is now gone.
        model::ResetFragment(*document.GetPostActions().selection);
    }
}

void DeleteText(TDoc& document, const DocRange& range, int flags) {
    DeleteText(document, nullptr, range.start, range.end, flags);
}

void DeleteTextAction(TDoc& document, ActionArguments* arguments) {
    auto* deletion = dynamic_cast<DeleteTextArguments*>(arguments);
    if (!deletion)
        return;
    // With a fragment given, the range in the arguments is not looked at.
    DeleteText(document, deletion->fragment, deletion->range.start, deletion->range.end, deletion->flags);
    // The caret is to end up where the deletion left the cursor.
    document.GetPostActions().cursor = document.cursor;
}

void InstallTextDeletion() { SetActionRoutine(EditAction::DeleteText, DeleteTextAction); }

}  // namespace editing
