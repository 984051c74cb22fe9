// The enabled state of commands: one block of rules per id range, each recording why a command
// is refused in the reason slot of its nesting depth.
#include <algorithm>
#include <cstdlib>

#include "commands/ClipCommands.h"
#include "commands/Command.h"
#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/Toolbars.h"
#include "editing/DocumentOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/Hyperlinks.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListLevelMove.h"
#include "editing/tables/TableSelection.h"
#include "editing/UndoHistory.h"
#include "layout/ViewArrange.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/CursorFormat.h"
#include "model/Section.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"

namespace commands {

// Answers whether a command may be used right now, by its numeric id. IsCommandEnabled takes a
// reason slot for the query, brings the lists of selected objects up to date and calls Evaluate,
// which builds an EnabledRules on the target document and passes the id to the method for its
// range. The rules run as chains of tests that stop at the first failure, so the order of the
// tests decides which reason is recorded. A rule may ask about another command through the
// manager; that query works one slot deeper. Clipboard facts and selection lists are cached
// between queries and refreshed when a flag or a generation number says they are out of date.
bool HasSelectedObjects(const model::TDoc& document) { return !document.selectedShapes.empty(); }

// Merges two sources, the inline and floating shapes the document collects from its selection and
// the handles in selectedShapes, so a shape present in both is returned once. Collected shapes
// come first, in the order they were collected.
std::vector<model::TShape*> SelectedPictures(model::TDoc& document) {
    std::vector<std::uint32_t> handles;
    document.CollectSelectedShapes(&handles, nullptr, model::SelectedShapeKind::Inline | model::SelectedShapeKind::Floating);
    for (std::uint32_t handle : document.selectedShapes)
        if (std::find(handles.begin(), handles.end(), handle) == handles.end())
            handles.push_back(handle);
    std::vector<model::TShape*> out;
    // A handle that no longer resolves to an object of the Shape kind is dropped here, so the
    // result can be empty even when handles were found, and callers get no null pointers.
    for (std::uint32_t handle : handles)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape))
            out.push_back(shape);
    return out;
}

namespace {

// Whether a place of the hyperlink history before the current one (back) or after it is still
// in the document.
bool LinkHistoryPlace(model::TDoc& d, bool back) {
    const editing::FieldIndexState& index = editing::FieldIndexOf(d);
    const int count = static_cast<int>(index.linkHistory.size());
    // Going back starts at linkPosition itself, going forward at the place after it. With four
    // places and linkPosition 2, back tries 2, 1 and 0 while forward tries only 3. An empty
    // history or a position outside it ends the loop at once.
    for (int at = back ? index.linkPosition : index.linkPosition + 1; at >= 0 && at < count; at += back ? -1 : 1) {
        model::TField* link = model::FieldFromHandle(index.linkHistory[at]);
        model::DocRange range;
        // A place counts only when its handle still gives a field and that field still has a
        // range, so places whose links are gone are stepped over instead of ending the search.
        if (link && editing::GetFieldRange(d, *link, range))
            return true;
    }
    return false;
}

}  // namespace

// The rules of one query; every Need records its reason when the condition fails.
struct EnabledRules {
    TCommandManager& m;
    CommandId id;
    // Null when there is no target document. Most helpers below dereference it without a test, so
    // a rule must pass Doc() before it uses them.
    model::TDoc* d;
    // Refers to the manager's slot for the depth at which this query runs, so what is written here
    // outlives the rules object.
    std::uint8_t& reason;

    // Writes the reason only on failure and hands the condition back, so calls joined with && stop
    // at the first failure and keep its reason. A later Need that also fails in the same query
    // overwrites the earlier reason.
    bool Need(bool condition, std::uint8_t why) {
        if (!condition)
            reason = why;
        return condition;
    }
    // Reason 0 is also what a freshly cleared slot holds, so a command refused for want of a
    // document shows the same value as one refused with no reason at all.
    bool Doc() { return Need(d != nullptr, 0); }
    bool Free() { return Need(!HasSelectedObjects(*d), 108); }
    bool Selection() const { return d->HasSelection(); }
    bool Brush() const { return Shell().MouseMode() == MouseMode::FormatBrush; }
    bool NotBrush() { return Need(!Brush(), 23); }
    bool NotHeaderFooter() { return Need(!d->IsEditingHeaderFooter(), 24); }
    bool NotPreview() { return Need(!d->printPreview, 26); }
    bool PrintLayout() { return Need(d->viewMode == 0, 3); }
    bool OneTable() { return Need(d->IsSelectionInOneTable(), 86); }
    // Commands 3000-5999: the selection is not made of row-end marks only.
    bool SelectionNotRowEnds() { return Need(!d->IsSelectionOnlyRowEnds(), 8); }
    // Paragraph, font, object and value commands: neither the selection nor the cursor at a row end.
    bool NotAtRowEnd() { return Need(!d->IsAtRowEnd(), 8); }
    // Outside full screen the answer is true whatever the bit. In full screen the option is read
    // as a mask, and the bit the caller passes must be set in it.
    bool FullScreenAllows(int bit) const {
        return !Shell().FullScreen() || (Shell().Option(CommandOption::FullScreenAllowances) & bit);
    }
    // Goes through the manager's cache, so repeated calls within one query do not collect again.
    // The reference points into the document's field index and is refilled when the lists are next
    // collected, so it should not be kept beyond the query.
    const editing::FieldIndexState::SelectionLists& Objects() {
        m.PrepareSelectionObjects(*d);
        return editing::FieldIndexOf(*d).selection;
    }
    bool CanUndo(bool redo) {
        std::string text;
        // The text is an output the call requires; only the yes or no matters here, and it is
        // dropped.
        return editing::GetUndoCommandState(*d, redo, text);
    }
    bool AnyModified() const {
        for (model::TDoc* document : Shell().OpenDocuments())
            if (document->Modified())
                return true;
        // Tested apart from the open documents, and it may be null when there is none.
        model::TDoc* daru = Shell().VodediDaru();
        return daru && daru->Modified();
    }

    // The range holds a page, column or section break.
    bool HasBreaks(const model::DocRange& range) const {
        for (int p = range.start.paragraph; p <= range.end.paragraph && p < d->ParagraphCount(); ++p) {
            const std::uint8_t* text = d->Paragraph(p)->PlainText().Data();
            // The start offset applies only to the first paragraph and the end offset, which is
            // exclusive, only to the last. A range from paragraph 4 offset 3 to paragraph 6 offset
            // 2 reads paragraph 4 from character 3, all of paragraph 5, and characters 0 and 1 of
            // paragraph 6. Both ends are clamped to the paragraph's text.
            const int from = p == range.start.paragraph ? range.start.offset : 0;
            const int to = std::min(p == range.end.paragraph ? range.end.offset : d->ParLength(p), d->ParLength(p));
            for (int i = std::max(from, 0); i < to; ++i)
                if (text[i] == model::CharCode::SectionBreak || text[i] == model::CharCode::ColumnBreak ||
                    text[i] == model::CharCode::PageBreak)
                    return true;
        }
        return false;
    }
    bool InNotes(int paragraph) const {
        const int story = d->GetStoryOfParagraph(paragraph);
        return story == model::Story::Footnotes || story == model::Story::Endnotes;
    }
    bool HasCollapsedHeading(const model::DocRange& range) const {
        for (int p = range.start.paragraph; p <= range.end.paragraph; ++p) {
            // Reset for each paragraph, because a first that is still -1 after the call is what
            // tells that no collapsed range was found.
            int first = -1, last = -1;
            d->FindCollapsedRange(p, first, last);
            if (first >= 0)
                return true;
        }
        return false;
    }
    bool HeadingCollapsed(int paragraph) const {
        return model::GetParFormatAttr(d->Paragraph(paragraph)->format, model::ParAttr::Collapsed) != 0;
    }
    // Outline levels 0 to 8 count as headings; any value outside that span, such as 9 or a
    // negative one, is treated as body text.
    bool IsHeading(int paragraph) const {
        const std::int32_t level = model::GetParFormatAttr(d->Paragraph(paragraph)->format, model::ParAttr::OutlineLevel);
        return level >= 0 && level <= 8;
    }
    bool JoinRule();
    bool SortRule();
    bool DropCapRule();
    bool FileTools();
    bool EditInsert();
    bool View();
    bool Paragraph();
    bool ListCanRestartOrResume(const model::ParFormat& format);
    bool ListLevelCanStep(bool promote);
    bool Font();
    bool Objects15000();
    bool Window();
    bool Values();
    bool RowsDistributable();
    bool ColumnsDistributable();
};

// Needs one range of at least two paragraphs that lies wholly outside tables or wholly inside one
// cell. The test for selected objects comes last, so reason 108 appears only when the text itself
// would qualify.
bool EnabledRules::JoinRule() {
    if (!(Need(Selection(), 7) && Need(d->IsSelectionOneRange(), 11)))
        return false;
    // Range 0 stands for the whole selection only because the test above has established that
    // there is exactly one range.
    const model::DocRange range = d->selection->GetRange(0);
    if (!Need(range.end.paragraph > range.start.paragraph, 12))
        return false;
    const bool inTable = d->IsInTable(range.start.paragraph);
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
        if (!Need(d->IsInTable(p) == inTable, 13))
            return false;
    // Being in a table throughout is not enough, since the paragraphs could belong to different
    // cells. If the first cell ends at paragraph 12, a range from 11 to 13 is refused with 13.
    if (inTable) {
        model::DocRange cell{};
        d->GetCellRange(range.start.paragraph, cell);
        if (!Need(range.end.paragraph <= cell.end.paragraph, 13))
            return false;
    }
    // Within footnotes or endnotes the paragraphs may not be spread over several notes; a single
    // selected note is accepted.
    if (InNotes(range.start.paragraph) && !Need(Objects().notes.size() <= 1, 15))
        return false;
    return Free();
}

// Stricter than JoinRule: a paragraph in a table is refused even when the whole range sits in one
// cell, notes are refused altogether, and so are collapsed headings, ranges that cross an object's
// boundary and ranges holding breaks. The cheap structural tests run before the scan of the text
// for breaks.
bool EnabledRules::SortRule() {
    if (!Need(Selection(), 7))
        return false;
    const model::DocRange range = d->selection->GetRange(0);
    if (!(Need(!HasCollapsedHeading(range), 107) && Need(d->IsSelectionOneRange(), 11) &&
          Need(range.end.paragraph > range.start.paragraph, 12)))
        return false;
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
        if (!Need(!d->IsInTable(p), 13))
            return false;
    return Need(!InNotes(range.start.paragraph), 14) && Need(!d->RangeCrossesObjectBoundary(range), 17) &&
           Need(!HasBreaks(range), 18) && Free();
}

bool EnabledRules::DropCapRule() {
    if (!NotHeaderFooter())
        return false;
    const int start = d->GetSelectionStartParagraph();
    // Both the paragraph where the selection starts and the one with the cursor are tested for a
    // table, because they can be different paragraphs.
    if (!(Need(!d->IsInTable(start) && !d->IsInTable(d->cursor.paragraph), 13) && Need(!InNotes(start), 14)))
        return false;
    // A drop cap already in the selection makes the command available whatever the first character
    // is, and also when the paragraph is empty.
    bool fits = !Objects().dropCaps.empty();
    if (!fits && d->ParLength(start) > 0) {
        const std::uint8_t first = d->Paragraph(start)->PlainText().Data()[0];
        // Accepts the byte 17 and everything above 32. So 65 passes, while 9, 18 and 32 are
        // refused with 111. The length test before it keeps an empty paragraph from being read.
        fits = first > 16 && (first < 18 || first > 32);
    }
    return Need(fits, 111) && Free();
}

// Ids in the opening list and its two ranges are enabled without a document. The rest go through
// the switch, and an id with no rule of its own needs only a target document.
bool EnabledRules::FileTools() {
    if (CommandIn(id, {100, 105, 120, 122, 123, 125, 233, 340, 343, 345, 346, 351, 352, 620, 660, 1200, 1245, 1250, 1270,
                1310, 1311, 1312}) ||
        (id >= 640 && id <= 647) || (id >= 1000 && id <= 1099))
        return true;
    switch (id) {
    case 180: return Doc() && Need(d->Modified(), 1);
    case 220: return Need(AnyModified(), 2);
    case 360: return Shell().AcceptsInput();
    case 702: case 704: case 705: case 800: case 850: case 860: case 863: case 870: case 890:
        return Doc() && Free();
    case 706: return NotBrush();
    case 810: case 811: return false;
    case 816:
        // With a selection the selected word is tested, without one the word at the cursor; either
        // way a correct word gives reason 79.
        return Doc() && Free() &&
               Need(Selection() ? Proofing().SelectedWordMisspelt(*d) : Proofing().MisspellingAtCursor(*d), 79);
    case 828: return Shell().Option(CommandOption::SpellcheckAsYouType) != 0;
    case 845: return Doc() && Free() && NotPreview();
    case 864: {
        if (!(Doc() && Free() && Need(Selection(), 7)))
            return false;
        model::CharFormat chars;
        d->GetFragmentCharAttrs(*d->selection, chars);
        // A fragment in more than one language reports kMixed, which leaves no single language to
        // work with.
        return Need(chars[model::CharSlot::Language] != model::kMixed, 80);
    }
    // No outside thesaurus is ever loaded, so the command stays unavailable (reason 31).
    case 880: {
        if (!(Doc() && Free()))
            return false;
        model::CharFormat chars;
        if (Selection())
            d->GetFragmentCharAttrs(*d->selection, chars);
        else
            d->GetCharAttrsAt(d->cursor, chars);
        // The mask keeps the low ten bits of the language value and ignores the bits above them:
        // 0x0409 and 0x0809 both give 9 and pass, while 0x0407 gives 7 and is refused with 30.
        return Need((chars[model::CharSlot::Language] & 0x3FF) == 9, 30) && Need(false, 31);
    }
    case 1260:
        // An open project is enough by itself. Otherwise the document must not be the Vodedi Daru
        // (19) and must have been saved under a file name (77); both the switch and the name are
        // tested, so either one missing refuses.
        return Doc() && (Shell().ProjectOpen() ||
                         (Need(!d->Switch(model::DocSwitch::VodediDaru), 19) &&
                          Need(!d->Switch(model::DocSwitch::NeverSaved) && !d->fileName.empty(), 77)));
    case 1400: return Doc() && Shell().WritingTime(*d) != 0;
    case 1401: return Shell().WritingStatisticsStored();
    case 1420: return Shell().OpenDocuments().size() > 1;
    default:
        if (id >= 1313 && id <= 1316)
            return Shell().ProjectOpen();
        if (id >= 1421 && id <= 1428)
            return Shell().DocumentBarSelectionCount() > 1;
        return Doc();
    }
}

namespace {
// The main text is one paragraph holding only its mark (the Vodedi Daru when empty).
bool MainTextEmpty(model::TDoc& document) {
    // The length of a paragraph includes its mark, so a length of 1 means no text. A second
    // paragraph makes the main text count as not empty, even if both hold nothing but their marks.
    const int first = document.GetStoryStart(model::Story::Main);
    return document.GetStoryEnd(model::Story::Main) <= first && document.ParLength(first) <= 1;
}
}  // namespace

// Runs in three stages: ids that need no document, then the Doc() guard, then rules that read the
// document. A new rule that uses d belongs below the guard. An id in the range that no rule names
// needs a document and no selected objects.
bool EnabledRules::EditInsert() {
    if (CommandIn(id, {3370, 3485, 3486, 4227, 4548, 5105, 5215}) || (id >= 4230 && id <= 4242))
        return true;
    if (id == 3460) {
        // Looks at the Vodedi Daru and not at the target document, which is why this rule can
        // stand before the Doc() guard.
        model::TDoc* daru = Shell().VodediDaru();
        return Need(daru && !MainTextEmpty(*daru), 20);
    }
    if (id == 5200)
        return Doc() && Need(!QuickTableClip().empty() || Panels().ClipSelected(), 76) && Free();
    if (CommandIn(id, {5205, 5210, 5212, 5213}))
        return Need(Panels().ClipLibraryPageShown() && Panels().ClipSelected(), 76);
    if (!Doc())
        return false;
    const bool selection = Selection();
    switch (id) {
    case 3002: case 3022: case 3080: case 3081: case 3082: case 3083: case 3805: case 3810:
        // All of these need the body text, no selected notes and no selected objects; 3805 needs
        // print layout as well, and that is tested last.
        return NotHeaderFooter() && Need(Objects().notes.empty(), 25) && Free() && (id != 3805 || PrintLayout());
    case 3200: case 3640: case 3641: case 3740: return true;
    case 3340: case 3420: case 3680: case 5250:
        // A text selection is judged by its row ends. Without one, selected objects are enough,
        // and reason 7 is given when there are neither.
        return selection ? SelectionNotRowEnds() : Need(HasSelectedObjects(*d), 7);
    case 3360: case 3380: case 3381: case 3382: case 3383: case 3384: case 3400: {
        if (!SelectionNotRowEnds())
            return false;
        // Must come before canPaste and clipboardTableKind are read: both are cached and are
        // renewed only here, after the clipboard has changed.
        m.RefreshPasteState();
        // Pending internal data allows a paste even when the clipboard offers nothing that can be
        // pasted.
        if (!Need(m.canPaste || Shell().HasPendingInternalData(), 9))
            return false;
        if (id < 3381 || id > 3384)
            return true;
        // The ids 3381 to 3384 also need table content on the clipboard, for which 255 means none,
        // and a cursor in a table with no text selected. A text selection refuses them without a
        // reason.
        if (!(Need(m.clipboardTableKind != 255, 9) && !selection && OneTable()))
            return false;
        if (id != 3382)
            return true;
        // New columns go only into a table that the table model can widen at the cursor's row.
        const model::TTableRow* row = d->GetRowProps(d->cursor.paragraph);
        // Table kinds 1 and 3 are the only ones accepted for 3382. The comparison is strict: a row
        // that already has kMaxTableCells cells has no room for another and is refused.
        return (m.clipboardTableKind == 1 || m.clipboardTableKind == 3) && row &&
               row->CellCount() < model::kMaxTableCells;
    }
    case 3440: case 3445:
        return Need(!d->Switch(model::DocSwitch::VodediDaru), 19) &&
               (selection ? SelectionNotRowEnds() : Need(HasSelectedObjects(*d), 7));
    case 3480: {
        model::TDoc* daru = Shell().VodediDaru();
        // Positioned shapes count as content here, so a Vodedi Daru whose text is empty can still
        // be used if it holds such shapes.
        return Need(!d->Switch(model::DocSwitch::VodediDaru), 19) &&
               Need(daru && (!MainTextEmpty(*daru) || daru->HasPositionedShapes()), 20) &&
               SelectionNotRowEnds() && Free();
    }
    case 3500: return Free() && Need(selection, 7) && Need(!d->SelectionTouchesNoteEnd(), 16) && SelectionNotRowEnds();
    case 3510: return NotBrush() && Free();
    case 3511: {
        // Either kind of copied format is enough, the paragraph's or the font's.
        const bool copied = model::GetParFormatClipboard().filled != 0 || FontFormatClipboard().filled;
        return NotBrush() && Need(copied, 78) && Free();
    }
    case 3670: return !Shell().Option(CommandOption::FindWildcards);
    case 3678: return Proofing().FindPanelHasSavableSearch();
    case 3679: return Proofing().SavedSearchesExist();
    case 3700: return !SelectedPictures(*d).empty();
    case 3840: case 3880: return Need(CanUndo(false), 5);
    case 3860: case 3900: return Need(CanUndo(true), 6);
    case 3920: return JoinRule();
    case 3930: case 3931: return SortRule();
    case 3595: return DropCapRule();
    case 3925: return Need(d->IsSelectionOneRange(), 11) && Free();
    case 3980: case 4000: case 4020: case 4025: case 4030: case 4040: {
        if (!Free())
            return false;
        if (selection)
            return true;
        model::TextSpan word{};
        // Without a selection these commands fall back on the word at the cursor. The span starts
        // zeroed, so a cursor that is not on a word leaves length 0 and gives reason 7.
        d->GetWordAt(d->cursor, word);
        return Need(word.length > 0, 7);
    }
    case 4225: case 4226:
        // Both conditions must hold to refuse: the browse option at 4 and a view mode other than
        // 0. In view mode 0 the command is available for each value of the option.
        return !(Shell().Option(CommandOption::BrowseObject) == 4 && d->viewMode != 0);
    case 4510: case 4511:
        // The bookmark index is brought up to date first: the menu item's visibility reads it too.
        editing::RebuildFieldIndex(*d);
        return NotHeaderFooter() && Free() && Need(!editing::FieldIndexOf(*d).bookmarkNames.empty(), 64);
    case 4531: case 4537: case 4600: case 5295: case 5300: case 5301: case 5303:
        return NotAtRowEnd() && NotHeaderFooter() && Free();
    case 4541: return Need(Objects().hyperlinks.size() == 1, 34);
    case 4545: case 4550: case 4555: case 4560: case 4565: return !Objects().hyperlinks.empty();
    case 4561: {
        for (model::TField* link : Objects().hyperlinks)
            if (editing::HyperlinkShowsOtherText(*d, *link))
                return true;
        return Need(false, 35);
    }
    case 4546: case 4547: return Need(LinkHistoryPlace(*d, id == 4546), 32);
    case 5050: case 5051: case 5052: case 5074: return NotHeaderFooter() && Free();
    case 5057: case 5064: case 5081: case 5086:
        // The selection must hold endnotes and no footnotes; the next group is the mirror of it. A
        // selection with both kinds is refused by both groups, with 82 here and 81 there.
        return Need(!Objects().endnotes.empty() && Objects().footnotes.empty(), 82);
    case 5058: case 5063: case 5080: case 5085:
        return Need(!Objects().footnotes.empty() && Objects().endnotes.empty(), 81);
    case 5059: case 5062: return Need(!Objects().notes.empty(), 83);
    // Two reasons tell two cases apart: no footnote selected gives 81, two or more give 36. The
    // rule for endnotes below works the same way with 82.
    case 5075: return Need(!Objects().footnotes.empty(), 81) && Need(Objects().footnotes.size() == 1, 36);
    case 5076: return Need(!Objects().endnotes.empty(), 82) && Need(Objects().endnotes.size() == 1, 36);
    case 5350:
        // Ranges that are already locked make the command available without a selection; reason 7
        // is given only when there is neither.
        return Free() && NotHeaderFooter() &&
               Need(selection || !editing::FieldIndexOf(*d).lockedRanges.empty(), 7);
    default: break;
    }
    if (CommandIn(id, {4530, 4532, 4533, 4534, 4535, 4536, 4538})) {
        if (!Need(!editing::FieldIndexOf(*d).bookmarkNames.empty(), 64))
            return false;
        const int chosen = Panels().SelectedBookmarkCount();
        if (id == 4533)
            return Need(chosen >= 1, 103);
        // With bookmarks in the document, choosing none gives 103 and choosing two or more gives
        // 95. Ids 4534, 4535 and 4538 look at the bookmarks alone and not at how many are chosen.
        if (id == 4530 || id == 4532)
            return Need(chosen >= 1, 103) && Need(chosen == 1, 95);
        if (id == 4536)
            return Free() && Need(selection, 7) && Need(chosen >= 1, 103) && Need(chosen == 1, 95);
        return true;
    }
    if (CommandIn(id, {4601, 4620, 4630, 4640, 4645, 4650, 4655})) {
        if (!Need(!Objects().tableOfContents.empty(), 98))
            return false;
        if (id != 4630)
            return true;
        // Updating page numbers needs page references in the table (the one it updates).
        model::DocRange table{};
        std::vector<model::TField*> references;
        // If the table's range can't be found the list of references stays empty, so the command
        // is refused with 58 just as for a table without page references.
        if (editing::GetFieldRange(*d, *Objects().tableOfContents.front(), table))
            editing::GetFieldsInRanges(*d, {table}, references, model::FieldCode::PageRef, model::DocObjectKind::Field);
        return Need(!references.empty(), 58);
    }
    if (CommandIn(id, {5305, 5310, 5315, 5316, 5320})) {
        if (!Need(!editing::CollectIndexEntryFields(*d, false).empty(), 96))
            return false;
        // Ids 5305 and 5320 accept no selected entry or a single one; the others in the group
        // accept several at once.
        return (id != 5305 && id != 5320) || Need(Panels().SelectedIndexEntryCount() <= 1, 97);
    }
    if (id >= 5330 && id <= 5335)
        return Need(!Objects().index.empty(), 99);
    if (id >= 5351 && id <= 5355) {
        const bool locked = !editing::FieldIndexOf(*d).lockedRanges.empty();
        // Ids 5351 to 5353 are refused while a header or footer is edited, ahead of the test for
        // locked ranges; 5354 and 5355 are not tied to that.
        if (id <= 5353 && !NotHeaderFooter())
            return false;
        if (!Need(locked, 100))
            return false;
        if (id == 5351)
            return Free() && Need(selection, 7) && Need(editing::SelectionHasUnlockedRange(*d), 102);
        return Need(Panels().SelectionFragmentSelected(), 101);
    }
    if (id == 5810 || id == 5811) {
        // One heading in the right state is enough. 5810 looks for a heading that is not
        // collapsed, 5811 for a collapsed one, so a selection with both kinds enables both
        // commands.
        for (int paragraph : Objects().headings)
            if (HeadingCollapsed(paragraph) == (id == 5811))
                return true;
        return false;
    }
    if (id == 5812 || id == 5813) {
        // The same test over the whole main text instead of the selection. The end of the story is
        // itself a paragraph of it, hence the inclusive bound.
        for (int p = d->GetStoryStart(model::Story::Main); p <= d->GetStoryEnd(model::Story::Main); ++p)
            if (IsHeading(p) && HeadingCollapsed(p) == (id == 5813))
                return true;
        return false;
    }
    return Free();
}

bool EnabledRules::View() {
    switch (id) {
    case 6070: case 6071: case 6072: return FullScreenAllows(0x2);
    case 6075: case 6076: case 6077: case 6078: case 6079: {
        const ToolbarView& bars = ToolbarSettings();
        // The inner query writes the next reason slot, so this command's own reason stays.
        const bool shown = bars.displayState != 0 && m.IsCommandEnabled(6071);
        // Ids 6075 to 6077 also need style 0; 6078 and 6079 are available in any style as long as
        // the bars are shown.
        return shown && (id >= 6078 || bars.style == 0);
    }
    case 6140: return FullScreenAllows(0x40);
    case 6400: case 6501: case 6502: case 7000: case 8121: return true;
    case 6505: case 6506: case 6507:
        // Follows the state of command 6500. If that one is refused, its reason goes to the next
        // slot and this command is refused with no reason of its own.
        return Shell().Option(CommandOption::ControlBoardShown) && m.IsCommandEnabled(6500);
    default: break;
    }
    if (id >= 6420 && id <= 6479)
        return true;
    if (!Doc())
        return false;
    const int layoutMode = d->pageLayoutMode;
    switch (id) {
    case 6000: return NotPreview();
    case 6020: return NotPreview() && PrintLayout();
    case 6060: case 6065:
        return Need(d->viewMode != 2, 28) && Need(FullScreenAllows(0x4), 27) && (id == 6060 || PrintLayout());
    case 6080: {
        if (!(FullScreenAllows(0x8) && layoutMode != 1 && layoutMode != 2 && d->viewMode != 2))
            return false;
        if (layoutMode != 0)
            return true;
        // At a plain percentage the horizontal bar matters only when the widest page and its
        // gaps do not fit the window.
        model::MaxPageMetrics metrics;
        d->GetMaxPageMetrics(metrics);
        // The 20 pixels are added to the page before it is compared: a page 800 pixels wide
        // enables the command in a window 819 wide, but not in one 820 wide.
        return metrics.pixelPageWidth + 20 > layout::ViewClientSize(*d).cx;
    }
    case 6081: return FullScreenAllows(0x8);
    case 6170: case 6172: case 6173: return PrintLayout();
    case 6171: return Need(d->viewMode != 2, 28);
    case 6500: return NotPreview() && Need(FullScreenAllows(0x10), 27);
    case 8050: {
        // Some selected range is out of view (objects are reached through their paragraphs).
        if (!Need(Selection() || HasSelectedObjects(*d), 7))
            return false;
        bool hidden = false;
        for (int i = 0; i < d->selection->Count() && !hidden; ++i)
            hidden = !d->IsRangeVisible(d->selection->GetRange(i));
        // Selected objects count as out of view without being measured, so reason 10 is given only
        // for a text selection that is visible throughout.
        return Need(hidden || HasSelectedObjects(*d), 10);
    }
    case 8100: case 8101: case 8102: case 8120: return NotPreview();
    case 8110: return NotPreview() && PrintLayout();
    case 8122: return Need(d->IsSpotlightActive(), 104);
    default: break;
    }
    if (id == 6100 || (id >= 6120 && id <= 6125) || (id >= 6131 && id <= 6133)) {
        const std::size_t open = Shell().OpenDocuments().size();
        const int position = Shell().Option(CommandOption::DocumentBarPosition);
        // The tests narrow step by step: too few documents, then full screen, then 6100, which
        // needs no visible bar, and then the commands that act on a bar being shown. These
        // refusals leave no reason.
        if (Shell().Option(CommandOption::DocumentBarHiddenWithOne) && open < 2)
            return false;
        if (!FullScreenAllows(0x20) && position != 0)
            return false;
        if (id == 6100)
            return true;
        if (!Shell().Option(CommandOption::DocumentBarShown))
            return false;
        // 6133 makes sense only with the bar at position 3 or 4; its neighbours accept each
        // position.
        return id != 6133 || position == 3 || position == 4;
    }
    if (id == 6550 || id == 6551)
        return Panels().HeadingsListed() && Shell().Option(CommandOption::HeadingsLevel) > 0;
    if (CommandIn(id, {6570, 6571, 6575, 6580, 6581, 6582, 6583})) {
        if (!Panels().HeadingsPanelInUse())
            return false;
        if (!Panels().HeadingsListed()) {
            const std::int32_t level = Shell().Option(CommandOption::HeadingsLevel);
            // With the panel in use but no headings listed, the chosen level selects the message:
            // 59 for level 0, 60 for level 1, 61 for anything else.
            return Need(false, level == 0 ? 59 : level == 1 ? 60 : 61);
        }
        if (id == 6582)
            return Need(Panels().SelectedHeadingsCanPromote(), 62);
        if (id == 6583)
            return Need(Panels().SelectedHeadingsCanDemote(), 63);
        return true;
    }
    if (id >= 7300 && id <= 8000)
        // Same as Previous needs a section before the one whose header or footer is edited.
        return Need(d->IsEditingHeaderFooter(), 93) &&
               (id != 7340 || Need(editing::EditedHeaderFooterHasPreviousSection(*d), 33));
    if (id >= 8126 && id <= 8133)
        return Need(d->split.on, 106);
    return true;
}

// 9350 needs an earlier paragraph of the story in the selection's list (the selection is not
// where the list begins); 9351 an earlier one in another list that numbers the same way.
bool EnabledRules::ListCanRestartOrResume(const model::ParFormat& format) {
    const std::int32_t handle = model::GetParFormatAttr(format, model::ParAttr::List);
    // A mixed attribute is ruled out before the value is used as a handle, since it does not name
    // one list; 0 means the paragraphs have no list. Both cases give reason 92.
    model::TAutoList* list = model::IsParFormatAttrMixed(format, model::ParAttr::List) || handle == 0
                                 ? nullptr
                                 : model::ListFromHandle(static_cast<std::uint32_t>(handle));
    if (!Need(list != nullptr, 92) || !Need(!editing::IsListUsedByStyle(*d, *list), 46))
        return false;
    bool numbers = false;
    // One numbered level among the used ones is enough for the list to count as numbering.
    for (int level = 0; level < list->UsedLevels(); ++level)
        numbers = numbers || list->IsLevelNumbered(level);
    // A bulleted-only list is not one that numbers (the reason speaks of automatic lists); a
    // restart that finds no earlier item says the selection begins the list, a resume that
    // finds no earlier list says there is none to resume.
    if (!Need(numbers, 92))
        return false;
    const std::uint8_t missing = id == 9350 ? 47 : 48;
    const int at = d->HasSelection() ? d->selection->GetRange(0).start.paragraph : d->cursor.paragraph;
    // The first paragraph of the document has nothing before it, so the answer is known without
    // searching.
    if (at <= 0 || at >= d->ParagraphCount())
        return Need(false, missing);
    // The search backwards ends where the story begins, so a list in another story, such as the
    // main text for a paragraph in a footnote, is not found.
    const int storyStart = d->GetStoryStart(d->GetStoryOfParagraph(at));
    bool found = false;
    for (int p = at - 1; p >= storyStart && !found; --p) {
        const model::TAutoList* earlier = model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(d->Paragraph(p)->format, model::ParAttr::List)));
        // 9350 compares the list objects themselves. 9351 skips the selection's own list and
        // accepts another whose number styles are equal, whatever else differs between them.
        found = id == 9350 ? earlier == list
                           : earlier && earlier != list &&
                                 model::ListsEqual(*earlier, *list, model::ListCompare::NumberStyleOnly);
    }
    return Need(found, missing);
}

// 9340-9343: some selected list item has a level to move to; an item whose paragraph style
// carries the list moves only to a level that a paragraph style is tied to (the step applies
// that style).
bool EnabledRules::ListLevelCanStep(bool promote) {
    bool styleBlocked = false;
    for (const model::DocRange& range : editing::SelectionRangesOrCursor(*d))
        for (int p = range.start.paragraph; p <= range.end.paragraph && p < d->ParagraphCount(); ++p) {
            const editing::ListLevelMove move = editing::ListLevelMoveOf(*d, p, promote);
            // The first paragraph that can move settles the answer, so a selection with some
            // blocked items still enables the command.
            if (move.kind == editing::ListLevelMove::Level || move.kind == editing::ListLevelMove::Style)
                return true;
            styleBlocked = styleBlocked || move.kind == editing::ListLevelMove::StyleBlocked;
        }
    // Reached only when nothing could move. One item held back by its style is enough for reason
    // 44, ahead of the plain limits 42 for promoting and 43 for demoting.
    return Need(false, styleBlocked ? 44 : promote ? 42 : 43);
}

bool EnabledRules::Paragraph() {
    if (!Doc())
        return false;
    // The listed ids work with objects selected; the others are refused then. Id 9625 is also
    // exempt from the test for row ends below, so it needs just a document.
    if (!CommandIn(id, {9330, 9334, 9335, 9601, 9610, 9620, 9625}) && !Free())
        return false;
    if (id != 9600 && id != 9625 && !NotAtRowEnd())
        return false;
    if (CommandIn(id, {9020, 9100, 9120, 9140, 9160, 9170, 9235, 9240, 9243, 9246, 9250, 9251, 9255, 9256, 9260, 9280,
                9300, 9310, 9315, 9320, 9321, 9322}))
        return NotBrush();
    if (id == 9040)
        return NotBrush() && Need(model::GetParFormatClipboard().filled != 0, 22);
    if (CommandIn(id, {9601, 9609, 9610, 9615, 9620})) {
        std::u16string style;
        if (!Need(Panels().StyleSelected(style), 69))
            return false;
        // The default style is never deleted; selecting a style's paragraphs needs one.
        if (id == 9610)
            return Need(d->styleList && d->styleList->FindStyle(style) >= 0 &&
                            (*d->styleList)[d->styleList->FindStyle(style)].builtInId != 0,
                        70);
        if (id == 9620)
            return Need(Panels().SelectedStyleParagraphs() > 0, 69);
        return true;
    }
    if ((id >= 9330 && id <= 9335) && id != 9332) {
        // Each of these needs a list chosen in the panel. 9333 is then refused when all the items
        // of that list are selected already, and 9331 when the selection is already in it.
        if (!Need(Panels().ListSelected(), 71))
            return false;
        if (id == 9333)
            return Need(!Panels().AllItemsOfListSelected(), 72);
        if (id == 9331)
            return Need(!Panels().SelectionInSelectedList(), 73);
        return true;
    }
    if (id == 9332)
        return Panels().Installed();
    if ((id >= 9340 && id <= 9343) || (id >= 9350 && id <= 9381) || (id >= 9530 && id <= 9565)) {
        // Without a selection the fragment holds only an empty range at the document's start:
        // the caret's paragraph is the one the list commands work on.
        model::ParFormat format{};
        if (d->HasSelection())
            d->GetFragmentParFormat(*d->selection, format);
        else
            d->GetFragmentParFormat(model::DocRange{d->cursor, d->cursor}, format);
        // True only for one real list throughout the fragment: neither a mixture of lists nor 0,
        // the value for no list.
        const bool oneList = !model::IsParFormatAttrMixed(format, model::ParAttr::List) &&
                             model::GetParFormatAttr(format, model::ParAttr::List) != 0;
        if (id >= 9340 && id <= 9343)
            return ListLevelCanStep(id == 9340 || id == 9342);
        if (CommandIn(id, {9380, 9381, 9560, 9561, 9562, 9563}))
            return Need(oneList, 92);
        if (id == 9350 || id == 9351)
            return ListCanRestartOrResume(format);
        if (id >= 9370 && id <= 9373) {
            static constexpr int kReasons[] = {38, 40, 39, 41};
            bool changed = false;
            editing::StepListNumberSize(*d, id == 9371 || id == 9373, changed, false);
            // The table is indexed by the distance from 9370, so 9370 to 9373 give 38, 40, 39 and
            // 41 in that order. The odd ids pass true to the step, the even ones false.
            return Need(changed, kReasons[id - 9370]);
        }
        if (id == 9564 || id == 9565)
            return Need(oneList, 92) && Need(!model::IsParFormatAttrMixed(format, model::ParAttr::ListLevel), 37);
        if (id >= 9530 && id <= 9532) {
            const model::TAutoList* list =
                oneList ? model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(format, model::ParAttr::List)))
                        : nullptr;
            const std::int32_t level = model::GetParFormatAttr(format, model::ParAttr::ListLevel);
            // The level is compared with kMixed before it is used to look into the list, because
            // items on different levels have no single level to ask about.
            const bool bullet = list && level != model::kMixed && list->IsLevelBulleted(level);
            if (!Need(bullet, 91))
                return false;
            // The list can be read here without another null test, because bullet could only be
            // true with a list present.
            return id != 9532 || Need(list->Level(level).pictureBullet != 0, 45);
        }
        return Need(oneList, 92);
    }
    return true;
}

bool EnabledRules::Font() {
    if (id == 12600)
        return true;
    if (!(Doc() && Free() && NotAtRowEnd()))
        return false;
    if (CommandIn(id, {12020, 12220, 12240, 12260, 12280, 12300, 12320, 12340, 12360, 12380, 12400}))
        return NotBrush();
    if (id == 12040)
        return NotBrush() && Need(FontFormatClipboard().filled, 21);
    if (id == 12310)
        return PrintLayout() && Need(d->pages.Count() > 1 || !d->PaginatedToEnd(), 4);
    return true;
}

// Without a selection the rule looks at the cursor's row and the one after it; with one it gathers
// the distinct rows touched and needs at least two. Callers test OneTable first, so the cursor can
// be taken to be in a table.
bool EnabledRules::RowsDistributable() {
    if (!Selection()) {
        // The cursor's row must have a row after it.
        model::DocRange row{};
        d->GetRowRange(d->cursor.paragraph, row);
        return Need(row.end.paragraph + 1 < d->ParagraphCount() && d->IsInTable(row.end.paragraph + 1), 53);
    }
    auto notAfter = [](const model::DocPosition& a, const model::DocPosition& b) {
        return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset <= b.offset);
    };
    // Cell blocks follow each other row by row; other ranges cover whole rows.
    const bool blocks = d->IsCellSelection(*d->selection);
    std::vector<int> rows;
    int previousLast = -1;
    for (int i = 0; i < d->selection->Count(); ++i) {
        const model::DocRange& selected = d->selection->GetRange(i);
        int first = -1, last = -1;
        for (int p = selected.start.paragraph; p <= selected.end.paragraph && p < d->ParagraphCount();) {
            model::DocRange row{};
            d->GetRowRange(p, row);
            if (d->IsInTable(p)) {
                // A row is whole when the selection starts at or before its start and ends at or
                // after its end. For a row from 10:0 to 12:1, a selection starting at 10:1 leaves
                // it incomplete and gives 51.
                const bool whole = notAfter(selected.start, row.start) && notAfter(row.end, selected.end);
                if (!blocks && !Need(whole, 51))
                    return false;
                if (first < 0)
                    first = row.start.paragraph;
                last = row.end.paragraph;
                // Rows are told apart by their first paragraph, so two ranges in the same row
                // count as one row.
                if (std::find(rows.begin(), rows.end(), row.start.paragraph) == rows.end())
                    rows.push_back(row.start.paragraph);
            }
            // Steps to the paragraph after the row, so each row is looked at once however many
            // paragraphs its cells hold.
            p = row.end.paragraph + 1;
        }
        // Guards against a gap between blocks. If the last block ended at paragraph 12, one
        // starting at 13 continues it and one starting at 16 is refused with 51. A block that does
        // not start later than 12 lies in rows already seen and passes.
        if (blocks && previousLast >= 0 && first > previousLast && !Need(first == previousLast + 1, 51))
            return false;
        if (last >= 0)
            previousLast = last;
    }
    return Need(rows.size() >= 2, 52);
}

// With a selection the cells must form a mergeable block. Without one the whole table at the
// cursor is examined: some row must have two or more cells, and rows joined by vertically merged
// cells must line up with each other.
bool EnabledRules::ColumnsDistributable() {
    if (Selection()) {
        model::TCompoundFragment cells;
        d->GetMergeableCellBlock(*d->selection, cells);
        return Need(!model::IsFragmentEmpty(&cells), 54);
    }
    std::vector<model::TTableRow*> rows;
    model::DocRange table{};
    d->GetTableRows(d->cursor.paragraph, rows, table);
    bool several = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const model::TableRowRecord& row = rows[i]->record;
        const int count = rows[i]->CellCount();
        // A row with one cell has no columns to even out, so it neither enables the command nor is
        // compared with the row below.
        if (count <= 1)
            continue;
        // Set before the test for a following row, so the last row of the table counts too.
        several = true;
        if (i + 1 >= rows.size())
            continue;
        const model::TableRowRecord& next = rows[i + 1]->record;
        bool continued = false;
        // Looks for a cell that is merged here and carried on in the row below, where it is merged
        // but does not start a merge. Only the columns both rows have are compared.
        for (int c = 0; c < count && c < rows[i + 1]->CellCount(); ++c)
            continued = continued || ((row.cells[c].mergeStart || row.cells[c].merged) && next.cells[c].merged &&
                                      !next.cells[c].mergeStart);
        if (!continued)
            continue;
        if (!Need(rows[i + 1]->CellCount() == count, 55))
            return false;
        // Rows linked by a merge need matching right edges, with a difference of up to 4 allowed:
        // 2000 against 2004 passes, 2000 against 2005 is refused with 56. The cell counts were
        // found equal just before, which keeps the index valid in both rows.
        for (int c = 0; c < count; ++c)
            if (!Need(std::abs(row.cells[c].right - next.cells[c].right) <= 4, 56))
                return false;
    }
    return Need(several, 57);
}

bool EnabledRules::Objects15000() {
    switch (id) {
    case 15800: return NotBrush();
    case 16119: return true;
    case 15810: case 15820: case 15835:
        // These rules run before the Doc() guard, so 15835 tests d itself before Free()
        // dereferences it.
        return NotBrush() && Need(!Panels().FormatPaletteEmpty(), 74) && (id != 15835 || (d && Free()));
    case 15825: return NotBrush() && Need(!Panels().DefaultFormatPaletteLoaded(), 75);
    case 15830: return Need(!Panels().FormatPaletteEmpty(), 74);
    default: break;
    }
    if (!Doc())
        return false;
    // Kept as a callable so that the selected pictures are gathered only for the ids that ask for
    // them.
    const auto pictures = [&] { return SelectedPictures(*d); };
    if ((id >= 15000 && id <= 15000) || (id >= 15045 && id <= 15047) || id == 15049 || (id >= 15081 && id <= 15105)) {
        const auto selected = pictures();
        if (!Need(!selected.empty(), 87))
            return false;
        if ((id >= 15090 && id <= 15093) || id == 15095 || id == 15096) {
            bool floating = false;
            for (model::TShape* shape : selected)
                floating = floating || shape->GetWrapMode(false) != model::wmInline;
            // One picture that is not inline is enough, even if the others in the selection are
            // inline.
            return Need(floating, 88);
        }
        if (id == 15088)
            return Need(selected.size() == 1, 109);
        if (id == 15089) {
            bool points = false;
            for (model::TShape* shape : selected)
                points = points || shape->Props().HasProp(model::spWrapPolygonVertices);
            return Need(points, 110);
        }
        return true;
    }
    if (id == 15110) {
        bool line = false;
        for (model::TShape* shape : pictures())
            line = line || shape->IsHorizontalRule();
        return Need(line, 87);
    }
    if (id >= 15050 && id <= 15057) {
        const auto selected = pictures();
        if (!Need(!selected.empty(), 87))
            return false;
        // The number of colours doubles with each id: 15050 gives 2, 15053 gives 16 and 15057
        // gives 256. The command is available when some selected picture has more colours than
        // that.
        const int count = 2 << (id - 15050);
        bool more = false;
        for (model::TShape* shape : selected)
            more = more || shape->Picture().CountColors() > count;
        return Need(more, 89);
    }
    switch (id) {
    case 15500: return NotHeaderFooter();
    case 15600: case 15670: return NotHeaderFooter() && Free();
    // Both the cursor and the selection must be clear of a table.
    case 15900: return Free() && Need(!d->IsInTable(d->cursor.paragraph) && !d->IsSelectionInOneTable(), 13);
    case 16100: return NotPreview();
    case 16110: {
        if (!Free())
            return false;
        // The merge test gives its own reason: only row ends, one cell, or cells that do not
        // make one rectangle.
        const editing::MergeCheck check = editing::CanMergeCells(*d);
        return Need(check.canMerge, check.reason);
    }
    case 16112: return Free() && OneTable();
    // OneTable() has to come first, because the distribution rules look up the row or the table at
    // the cursor.
    case 16155: return Free() && OneTable() && RowsDistributable();
    case 16156: return Free() && OneTable() && ColumnsDistributable();
    case 16190: {
        if (!(Free() && OneTable()))
            return false;
        std::vector<model::TTableRow*> rows;
        model::DocRange range{};
        d->GetCurrentTableRows(rows, range);
        std::vector<model::TTableRow*> all;
        model::DocRange table{};
        d->GetTableRows(d->cursor.paragraph, all, table);
        bool header = false;
        // One selected row that is already a header row enables the command, wherever the
        // selection begins.
        for (const model::TTableRow* row : rows)
            header = header || row->record.headerRow;
        if (header)
            return true;
        // The selected rows start at the top (or right after the header rows) without a gap.
        std::size_t first = 0;
        while (first < all.size() && all[first]->record.headerRow)
            ++first;
        // With two header rows first is 2, so the selection has to begin at the third row. If all
        // rows are headers first equals the size, and the bound keeps the table from being read
        // past its end.
        return Need(!rows.empty() && first < all.size() && rows.front() == all[first], 94);
    }
    default: break;
    }
    if ((id >= 15640 && id <= 15643) || (id >= 15650 && id <= 15653)) {
        if (!Free())
            return false;
        // Every section but the last ends with its break.
        const model::TSection* section = d->GetSectionOfParagraph(d->cursor.paragraph);
        // With a section of paragraphs 0 to 9 followed by another, the cursor in paragraph 9
        // passes and in 8 is refused with 90. In a document of one section that section is also
        // the last, so the answer is no.
        const bool ending = section && section != d->Section(d->SectionCount() - 1) &&
                            section->lastParagraph == d->cursor.paragraph;
        return Need(ending, 90);
    }
    if (CommandIn(id, {15660, 15661, 15675})) {
        int index = 0;
        return Need(Panels().SectionSelected(index), 66);
    }
    if (id >= 15662 && id <= 15664) {
        int index = 0;
        if (!(Need(d->SectionCount() > 1, 65) && Need(Panels().SectionSelected(index), 66)))
            return false;
        // The index counts from 0. With three sections, 15662 is refused for index 0 (67) and
        // 15663 for index 2 (68), while 15664 accepts any of them.
        return (id != 15662 || Need(index > 0, 67)) && (id != 15663 || Need(index + 1 < d->SectionCount(), 68));
    }
    if (CommandIn(id, {15910, 15911, 15920, 15921, 15930, 15940, 16000, 16160, 16170}) || (id >= 15950 && id <= 15954))
        return Free() && OneTable();
    if (CommandIn(id, {16111, 16150, 16180})) {
        if (!Free())
            return false;
        // A row end matters here only for the cursor. With a selection it is not tested, unlike
        // the ids 16120 to 16128 below, which refuse a selection of row ends only.
        return OneTable() && (Selection() || NotAtRowEnd());
    }
    if (id >= 16120 && id <= 16128)
        return Free() && OneTable() && (Selection() ? SelectionNotRowEnds() : NotAtRowEnd());
    if (id >= 17000 && id <= 17002)
        return Free() && NotAtRowEnd();
    return true;
}

bool EnabledRules::Window() {
    switch (id) {
    case 90060: return Need(Shell().AnyWindowNotMinimised(), 84);
    case 90080: return Need(Shell().AnyWindowMinimisedByMinimizeAll(), 85);
    case 90400: return Need(Shell().OpenDocuments().size() > 1, 29);
    default: break;
    }
    if (id >= 90105 && id <= 90113)
        return Need(Shell().DocumentByNumber(id - 90104) != nullptr, 105);
    if (id >= 90160 && id <= 90162)
        return Doc() && Shell().DocumentWindowState(*d) != id - 90160;
    return Doc();
}

// The ranges differ in strictness. Below 203000 nothing is needed; 206000 to 208999 need a
// document; 203000 to 205999 and those from 215000 need no selected objects as well; 209000 to
// 214999 must also be away from a row end, with 209150 refused while the format brush is active.
bool EnabledRules::Values() {
    if (id < 203000)
        return true;
    if (!Doc())
        return false;
    if (id < 206000 || id >= 215000)
        return Free();
    if (id < 209000)
        return true;
    return Free() && NotAtRowEnd() && (id != 209150 || NotBrush());
}

// Collects again only when the generation or the document differs from the last time. Code that
// changes the selection must therefore see to it that stateGeneration_ changes too, or the rules
// go on reading the old lists.
void TCommandManager::PrepareSelectionObjects(model::TDoc& document) {
    if (collectedGeneration_ == stateGeneration_ && collectedFor_ == &document)
        return;
    editing::InvalidateSelectionLists(document);
    editing::CollectSelectionObjects(document, editing::kAnyFieldCode);
    collectedGeneration_ = stateGeneration_;
    collectedFor_ = &document;
}

// Renews canPaste and clipboardTableKind after the clipboard has changed; while the flag is clear
// the cached values stand and the clipboard is not opened.
void TCommandManager::RefreshPasteState() {
    if (!(flags & CommandFlag::ClipboardChanged))
        return;
    ShellPort& shell = Shell();
    clipboardTableKind = 255;
    if (shell.OpenClipboard()) {
        canPaste = shell.ClipboardHasPastableData();
        // Cleared only once the clipboard could be opened. After a failure the flag stays set,
        // paste is reported as unavailable for now, and the requested refresh gives a later query
        // the chance to try again.
        flags &= ~CommandFlag::ClipboardChanged;
        const int kind = shell.ClipboardTableKind();
        // A kind that does not fit the byte becomes 255, the value for no table: -1 and 300 both
        // end up there, while 3 stays 3.
        clipboardTableKind = static_cast<std::uint8_t>(kind >= 0 && kind <= 255 ? kind : 255);
        shell.CloseClipboard();
    } else {
        canPaste = false;
        shell.RequestRefresh();
    }
}

// Expects depth_ to have been raised already, since the rules are bound to the slot at that depth.
// Ids that fall between the ranges are enabled, with 150100 and 150101 as the exceptions.
bool TCommandManager::Evaluate(CommandId id) {
    model::TDoc* document = GetCommandTargetDoc();
    EnabledRules rules{*this, id, document, reasons_[depth_]};
    if (id >= 100 && id <= 2999)
        return rules.FileTools();
    if (id >= 3000 && id <= 5999)
        return rules.EditInsert();
    if (id >= 6000 && id <= 8999)
        return rules.View();
    if (id >= 9000 && id <= 11999)
        return rules.Paragraph();
    if (id >= 12000 && id <= 14999)
        return rules.Font();
    if (id >= 15000 && id <= 17999)
        return rules.Objects15000();
    if (id >= 90000 && id <= 92999)
        return rules.Window();
    // Every Help command, Check for Updates too: downloads need no library loaded at start-up.
    if (id >= 100000 && id <= 102999)
        return true;
    if (id >= 200000 && id <= 217999)
        return rules.Values();
    return id != 150100 && id != 150101;
}

// Calls may nest, because a rule can ask about another command. Each call writes to its own slot,
// one deeper than its caller's, so the outer reason survives the inner query and can still be read
// after depth_ is lowered again.
bool TCommandManager::IsCommandEnabled(CommandId id) {
    if (CustomizeMode)
        return false;
    // Queries nest only a few deep; past the last slot the reason is not kept.
    if (depth_ + 1 >= kReasonDepths)
        return false;
    ++depth_;
    // Clears what an earlier query left in this slot, so a refusal without a reason reads as 0.
    reasons_[depth_] = 0;
    bool enabled = false;
    // A pending command is refused without running its rules, so its reason can't be replaced by
    // theirs.
    if (IsPendingCommand(id)) {
        reasons_[depth_] = kReasonNotInBuild;
    } else {
        if (model::TDoc* document = GetCommandTargetDoc())
            PrepareSelectionObjects(*document);
        enabled = Evaluate(id);
    }
    // Every path after the increment comes through here. A return added above it would leave
    // depth_ too high and use up the slots.
    --depth_;
    return enabled;
}

}  // namespace commands
