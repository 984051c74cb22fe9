/*
 * Carries out edits on the headings listed in the document map: moving them with their text,
 * changing their levels, selecting, deleting and copying them. HeadingsCommand fetches the list
 * through ActiveItems, which refuses one that no longer fits the active document, and DraggedItems
 * turns the selected rows into ascending item indices that the editing functions take. Moves and
 * level changes run inside one TOperation between BeginEdit and EndEdit, while deletion goes
 * through PerformOperation with a fragment of paragraph ranges. The items hold plain paragraph
 * numbers, so a list is usable only while it matches the document.
 */
#include "panels/DocMapEditing.h"

#include <algorithm>

#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "editing/fields/TableOfContents.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "panels/Headings.h"
#include "panels/PanelPages.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/sound/SoundManager.h"

namespace panels {

namespace {

using model::TDoc;

// Operation kind shared by MoveHeadings and ApplyNewLevels; level changes made by command use
// FormatParagraph instead.
constexpr int kDragAndDrop = 21;

// The built-in heading number (1-9) of the paragraph's style, 0 for none.
int HeadingStyleOf(const TDoc& document, int paragraph) {
    const model::TStyle* style = document.Paragraph(paragraph)->GetStyle();
    return style && style->IsHeading() ? style->builtInId : 0;
}

// The body text of a moved heading ends at any heading style.
bool EndsMovedBlock(const TDoc& document, int paragraph, int levels) {
    // The style number is not compared with levels here: with levels 2, a paragraph in heading
    // style 5 ends a moved block, yet EndsBodyText lets it pass as body text unless its outline
    // level is below 2.
    return HeadingStyleOf(document, paragraph) != 0 || model::OutlineLevelOf(document, paragraph) < levels;
}

// The body text of a selected or deleted heading ends at a heading the map shows.
bool EndsBodyText(const TDoc& document, int paragraph, int levels) {
    // Style numbers start at 1 and map levels at 0, hence the minus one: heading style 3 is level
    // 2.
    const int heading = HeadingStyleOf(document, paragraph);
    return (heading != 0 && heading - 1 <= levels) || model::OutlineLevelOf(document, paragraph) < levels;
}

// Runs work inside one operation of the kind; the caret and the selection stay.
template <typename Work>
bool InOperation(TDoc& document, int kind, Work work) {
    // The calls are strictly paired: EndOperation closes recording before Count is read, and
    // CommitOperation comes last, after which the operation is not touched again. When work
    // recorded nothing, the post actions are skipped but the commit and EndEdit still run.
    TDoc::BeginEdit(&document);
    auto* operation = new editing::TOperation(document, kind);
    work();
    document.EndOperation();
    const bool changed = operation->Count() > 0;
    if (changed) {
        document.GetPostActions().cursor = document.cursor;
        document.GetPostActions().selection->Assign(*document.selection);
        document.ApplyPostActions();
    }
    document.CommitOperation(operation);
    TDoc::EndEdit();
    return changed;
}

// Sets document even when it returns null, so callers must test the returned list and not the
// document. Null means there is no document or map, the map lists another document, or the list is
// out of date.
TDocMapItems* ActiveItems(TDoc*& document) {
    document = docwindow::ActiveDocument();
    TDocMap* map = DocMap();
    if (!document || !map || !map->Items || map->Items != DocMapItemsOf(*document) ||
        !ItemsMatchDocument(*document, *map->Items))
        return nullptr;
    return map->Items;
}

}  // namespace

// A selected heading that is collapsed takes the deeper items after it along, selected or not,
// since their rows are hidden. With levels 0, 1, 2, 1, 0 and only the first selected and
// collapsed, the result is items 0 to 3. An expanded heading brings only itself. The index runs on
// past what was taken, so the result ascends without duplicates.
std::vector<int> DraggedItems(const TDocMapItems& items) {
    std::vector<int> dragged;
    for (int i = 0; i < items.Count();) {
        if (!items.Selected(i)) {
            ++i;
            continue;
        }
        dragged.push_back(i);
        const int level = items[i].Level;
        const bool collapsed = items.Collapsed(i);
        ++i;
        if (collapsed)
            for (; i < items.Count() && items[i].Level > level; ++i)
                dragged.push_back(i);
    }
    return dragged;
}

// Compares the paragraph pointer as well as the index, so a list is rejected when paragraphs were
// inserted or removed before a heading, even if the index is still in range.
bool ItemsMatchDocument(TDoc& document, const TDocMapItems& items) {
    for (const TDocMapItem& item : items.Items)
        if (item.ParIndex < 0 || item.ParIndex >= document.ParagraphCount() || document.Paragraph(item.ParIndex) != item.Par)
            return false;
    return true;
}

// Moves the dragged blocks so that they end up one after another at the drop row, in their old
// order. The rows vector maps visible rows to item indices, and a dropRow equal to its size means
// after the last row. Returns whether the document changed.
bool MoveHeadings(TDoc& document, TDocMapItems& items, const std::vector<int>& dragged, const std::vector<int>& rows,
                  int dropRow, int levels) {
    if (dragged.empty() || dropRow < 0 || dropRow > static_cast<int>(rows.size()))
        return false;
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    // Each dragged heading with its body text, in paragraph order.
    for (std::size_t k = 0; k < dragged.size(); ++k) {
        TDocMapItem& item = items[dragged[k]];
        // A block stops at the next dragged heading at the latest, so two blocks cannot claim the
        // same paragraph.
        const int limit = k + 1 < dragged.size() ? items[dragged[k + 1]].ParIndex : mainEnd + 1;
        item.BlockStart = item.ParIndex;
        item.BlockLength = 1;
        while (item.BlockStart + item.BlockLength < limit &&
               !EndsMovedBlock(document, item.BlockStart + item.BlockLength, levels))
            ++item.BlockLength;
    }
    // The target is a paragraph number in the present order; a drop after the last row gives one
    // past the end of the main text.
    int target = dropRow == static_cast<int>(rows.size()) ? mainEnd + 1
                                                          : items[rows[static_cast<std::size_t>(dropRow)]].ParIndex;
    std::vector<std::pair<int, int>> blocks;
    for (int i : dragged)
        blocks.emplace_back(items[i].BlockStart, items[i].BlockLength);

    TDoc::BeginEdit(&document);
    auto* operation = new editing::TOperation(document, kDragAndDrop);
    // The view is laid out again from the first paragraph that changes place, taken while it is
    // still laid out (moved paragraphs arrive without lines).
    int firstTouched = std::min(target, document.GetStoryEnd(model::Story::Main));
    for (const auto& block : blocks)
        firstTouched = std::min(firstTouched, block.first);
    document.MarkChangedFromParagraph(std::max(firstTouched, 0));
    int firstMoved = -1;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const auto [s, n] = blocks[k];
        if (!(target < s || s + n < target)) {
            target = s + n;  // the drop point lies in the block or right after it: it stays
            continue;
        }
        const bool down = target > s;
        // The target counts the block in its old place, while the new start counts without it.
        // Paragraphs 2 to 4 dropped at 8 start at 8 - 3 = 5 and fill 5 to 7.
        const int to = down ? target - n : target;
        (new editing::TMoveParsOperation(s, n, to))->Execute(document);
        // Where the paragraphs between the old and the new place went.
        const auto shifted = [&](int p) {
            // In that example paragraphs 5, 6 and 7 close the gap and become 2, 3 and 4.
            if (down)
                return p >= s + n && p < target ? p - n : p;
            return p >= target && p < s ? p + n : p;
        };
        // Later moves can push the first moved block along, so its position is corrected each
        // time; the caret is placed there at the end.
        if (firstMoved >= 0)
            firstMoved = shifted(firstMoved);
        else
            firstMoved = to;
        // The starts of the blocks still waiting were taken before this move and would otherwise
        // point at the wrong paragraphs.
        for (std::size_t j = k + 1; j < blocks.size(); ++j)
            blocks[j].first = shifted(blocks[j].first);
        // After an upward move the next block belongs behind this one: two paragraphs moved to 3
        // fill 3 and 4, so the target becomes 5. After a downward move the block already ends
        // right before the target, which therefore stays.
        if (!down)
            target += n;
    }
    if (firstMoved >= 0) {
        const int last = document.GetStoryEnd(model::Story::Main);
        if (document.Paragraph(last)->GetSectionMark()) {
            // The main text keeps a plain last paragraph after a section break.
            document.PushFlag(model::DocSwitch::KeepInsertFormat);
            const model::DocPosition start{last, 0, 0, 0};
            document.UpdateCursorFormat(start, true);
            // The break splits off an empty paragraph in front of the section mark. If the mark
            // was in paragraph 9, it is now in 10, and the move below brings it back to 9 and
            // leaves the empty one last.
            editing::InsertPlainText(document, std::string_view("\r"), start, 0);
            document.PopFlag();
            (new editing::TMoveParsOperation(last + 1, 1, last))->Execute(document);
        }
    }
    document.EndOperation();
    const bool changed = operation->Count() > 0;
    if (changed) {
        document.cursor = model::DocPosition{std::max(firstMoved, 0), 0, 0, 0};
        document.SetSelection(document.cursor.paragraph, 0, 0, 0, document.cursor.paragraph);
        document.GetPostActions().cursor = document.cursor;
        document.GetPostActions().selection->SetSingleRange(document.cursor.paragraph, 0, document.cursor.paragraph, 0);
        document.ApplyPostActions();
    }
    document.CommitOperation(operation);
    TDoc::EndEdit();
    return changed;
}

// NewLevel must be set on the dragged items beforehand. Only the first item decides whether there
// is anything to do. Returns whether the document changed.
bool ApplyNewLevels(TDoc& document, TDocMapItems& items, const std::vector<int>& dragged) {
    if (dragged.empty() || items[dragged.front()].NewLevel == items[dragged.front()].Level)
        return false;
    // Numbers and levels are copied first, so the loop does not read the items once editing has
    // begun.
    std::vector<std::pair<int, int>> changes;
    for (int i : dragged)
        changes.emplace_back(items[i].ParIndex, items[i].NewLevel);
    return InOperation(document, kDragAndDrop, [&] {
        for (const auto& [paragraph, level] : changes)
            editing::SetOutlineLevel(document, paragraph, paragraph, std::clamp(level, 0, 8));
    });
}

// One heading that would leave the range 0 to levels refuses the whole shift: with levels 2, items
// at 1 and 2 cannot both go one deeper. An empty list gives true.
bool CanShiftLevels(const TDocMapItems& items, const std::vector<int>& dragged, int delta, int levels) {
    for (int i : dragged) {
        const int level = items[i].Level + delta;
        if (level < 0 || level > levels)
            return false;
    }
    return true;
}

// Clamps each level to 0 to 8 by itself and does not look at the levels the map shows; that
// question belongs to CanShiftLevels. With delta -1 a heading at 0 stays while one at 2 goes to 1.
void ShiftLevels(TDoc& document, TDocMapItems& items, const std::vector<int>& dragged, int delta) {
    std::vector<std::pair<int, int>> changes;
    for (int i : dragged)
        changes.emplace_back(items[i].ParIndex, std::clamp(items[i].Level + delta, 0, 8));
    InOperation(document, editing::OperationKind::FormatParagraph, [&] {
        for (const auto& [paragraph, level] : changes)
            editing::SetOutlineLevel(document, paragraph, paragraph, level);
    });
}

void ConvertToBodyText(TDoc& document, TDocMapItems& items, const std::vector<int>& dragged) {
    std::vector<int> paragraphs;
    for (auto it = dragged.rbegin(); it != dragged.rend(); ++it)
        paragraphs.push_back(items[*it].ParIndex);
    InOperation(document, editing::OperationKind::FormatParagraph, [&] {
        // Level 9 is body text, just beyond the heading levels 0 to 8.
        for (int paragraph : paragraphs)
            editing::SetOutlineLevel(document, paragraph, paragraph, 9);
    });
}

// Builds one range per paragraph, from its start to its full length: a heading in 4 with body text
// in 5 and 6 gives three ranges. The caller must hand the fragment back with ReleaseFragment.
model::TCompoundFragment* HeadingsFragment(TDoc& document, const TDocMapItems& items, const std::vector<int>& dragged,
                                           bool withBody, int levels) {
    std::vector<model::DocRange> ranges;
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    const auto whole = [&](int p) {
        ranges.push_back(model::DocRange{{p, 0, 0, 0}, {p, document.ParLength(p), 0, 0}});
    };
    for (int i : dragged) {
        const int p = items[i].ParIndex;
        whole(p);
        if (withBody)
            for (int q = p + 1; q <= mainEnd && !EndsBodyText(document, q, levels); ++q)
                whole(q);
    }
    model::TCompoundFragment* fragment = model::AcquireFragment();
    if (!ranges.empty()) {
        fragment->SetCount(static_cast<int>(ranges.size()));
        for (std::size_t k = 0; k < ranges.size(); ++k)
            fragment->GetRange(static_cast<int>(k)) = ranges[k];
    }
    document.ConstrainFragment(*fragment);
    return fragment;
}

void DeleteHeadings(TDoc& document, const TDocMapItems& items, const std::vector<int>& dragged, bool withBody,
                    int levels) {
    if (dragged.empty())
        return;
    model::TCompoundFragment* fragment = HeadingsFragment(document, items, dragged, withBody, levels);
    editing::DeleteTextArguments arguments;
    arguments.fragment = fragment;
    document.PerformOperation(editing::EditAction::DeleteText, &arguments);
    // Released only after the operation has run, because the arguments merely point to it.
    model::ReleaseFragment(fragment);
}

void SelectHeadings(TDoc& document, const TDocMapItems& items, const std::vector<int>& dragged, bool withBody,
                    int levels) {
    if (dragged.empty())
        return;
    model::TCompoundFragment* fragment = HeadingsFragment(document, items, dragged, withBody, levels);
    document.ExpandCollapsedInRanges(*fragment);
    document.selection->Assign(*fragment);
    model::ReleaseFragment(fragment);
    document.SelectionChanged();
    RequestCommandRefresh();
    document.Repaint();
    document.MoveCursorToSelectionStart();
}

// A lighter test than ActiveItems: it does not check that the list still fits the document.
bool HeadingsListed() {
    TDocMap* map = DocMap();
    return docwindow::ActiveDocument() && map && map->Items && map->RowCount() > 0;
}

bool SelectedHeadingsCanShift(int delta) {
    TDoc* document = nullptr;
    TDocMapItems* items = ActiveItems(document);
    return items && CanShiftLevels(*items, DraggedItems(*items), delta, DocMapLevels());
}

// Returns whether the command number belongs here, not whether something was done; a missing or
// outdated list also gives true.
bool HeadingsCommand(int command) {
    TDocMap* map = DocMap();
    // Copying comes before the range check and the list check, so it works without a matching
    // document; the sound plays even when the clipboard could not be opened.
    if (command == 6585) {
        const std::u16string text = MapClipboardText(map ? map->Items : nullptr,
                                                     map ? map->VisibleRows : std::vector<int>{});
        if (ClipboardManagerExists() && ClipboardManager().Open(10000)) {
            ClipboardManager().SetWideText(text);
            ClipboardManager().Close();
        }
        PlayEventSound(2320);
        return true;
    }
    if (command < 6550 || command > 6583)
        return false;
    TDoc* document = nullptr;
    TDocMapItems* items = ActiveItems(document);
    if (!items || !map)
        return true;
    const int levels = DocMapLevels();
    const std::vector<int> dragged = DraggedItems(*items);
    switch (command) {
    case 6550:
    case 6551:
        for (int i = 0; i < items->Count(); ++i) {
            items->SetCollapsed(i, command == 6551);
            // Collapsing everything also clears the selection, as a selected collapsed heading
            // would stand for its whole subtree in DraggedItems.
            if (command == 6551)
                items->SetSelected(i, false);
        }
        map->Rebuild(items->CurrentItem);
        break;
    // In the delete and select pairs the odd number includes the body text.
    case 6570: case 6571: DeleteHeadings(*document, *items, dragged, command == 6571, levels); break;
    case 6575: ConvertToBodyText(*document, *items, dragged); break;
    case 6580: case 6581: SelectHeadings(*document, *items, dragged, command == 6581, levels); break;
    case 6582: case 6583: ShiftLevels(*document, *items, dragged, command == 6582 ? -1 : 1); break;
    default: break;
    }
    RequestCommandRefresh();
    return true;
}

}  // namespace panels
