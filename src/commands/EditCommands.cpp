// The Edit and Insert executor: every command builds the arguments of one call of the editing
// entry, so that the change is one undoable step, and does what belongs around the call
// (sounds, messages, the clipboard, the table join after a deletion).
#include "commands/EditCommands.h"
#include "commands/EditCommandsInternal.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <utility>

#include "commands/BrowseCommands.h"
#include "commands/ClipCommands.h"
#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/ToolbarGalleries.h"
#include "docwindow/DocForm.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/DropCaps.h"
#include "editing/EditPositions.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/FormattedText.h"
#include "editing/Hyperlinks.h"
#include "editing/fields/Fields.h"
#include "editing/ParagraphOperations.h"
#include "editing/Paste.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/tables/TableSelection.h"
#include "editing/TextConversion.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "files/DocFormats.h"
#include "framework/DateTime.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/SavePictures.h"
#include "files/SaveSelection.h"
#include "layout/envelopes/EditAddrBook.h"
#include "layout/Lines.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "layout/ViewArrange.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/TextExtraction.h"
#include "platform/ServicePorts.h"

namespace commands {

const char16_t* const kNoteEndDeletionText =
    u"The last paragraph mark of a footnote/endnote cannot be deleted.\rTo remove a whole footnote/endnote, you must "
    u"delete the corresponding footnote/endnote reference mark in the document main text. The note itself will be "
    u"removed automatically.";

namespace EditAction = editing::EditAction;
using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

namespace OperationFlag = editing::OperationFlag;

constexpr int kSmartCutAndPaste = 0x20;
// The undo name of the two format copies of Paste All Formatting.
constexpr std::uint8_t kPasteFormattingKind = 14;

PasteCall pasteCall = nullptr;

// Set by a deletion of the running command; the join of two tables is looked at afterwards.
bool joinTablesRequested = false;

// Set while a paragraph end is typed for the program's own purpose (not the user's keystroke):
// AutoCorrect as you type then leaves the word before it alone.
bool typingWithoutAutoCorrect = false;

TCommandManager& Manager() { return CommandManager(); }

bool SmartCutAndPaste() { return (editing::Host().EditFlags() & kSmartCutAndPaste) != 0; }

}  // namespace

void Inform(const std::u16string& text) {
    files::GetFileFlow().Message(files::FlowMessage::Information, text, files::FlowButtons::Ok, false);
}

namespace {

void ShowError(const std::u16string& text) {
    files::GetFileFlow().Message(files::FlowMessage::Error, text, files::FlowButtons::Ok, false);
}

}  // namespace

int Length(const TDoc& doc, int par) { return doc.ParLength(par); }

char16_t CharAt(const TDoc& doc, int par, int offset) {
    const model::TPar* p = doc.Paragraph(par);
    return p && offset >= 0 && offset < p->Length() ? p->WideCharAt(offset) : 0;
}

namespace {

bool IsSeparator(char16_t c) { return c < 256 && model::IsSeparatorChar(static_cast<std::uint8_t>(c)); }

bool IsWordCharacter(char16_t c) { return c >= 32 && !IsSeparator(c); }

// The deleted character's record on its operation: bit 2 a line break or a space, bit 1
// another character above space.
void RecordDeletedCharacter(TDoc& doc, int serialBefore, char16_t c) {
    editing::TOperation* op = editing::LastOperation(doc);
    if (!op || op->serial <= serialBefore)
        return;
    op->keystrokeDirection = editing::KeystrokeDirection::Deleting;
    if (c == 11 || c == 32 || c == 0xA0)
        op->flags |= OperationFlag::Space;
    else if (c > 32)
        op->flags |= OperationFlag::WordCharacter;
}

int StoryStart(const TDoc& doc, int par) { return doc.GetStoryStart(doc.GetStoryOfParagraph(par)); }

bool RefuseNoteEnd(const TDoc& doc, const DocRange& range) {
    if (!doc.RangeTouchesNoteEnd(range))
        return false;
    Inform(kNoteEndDeletionText);
    return true;
}

bool IsEmptyParagraph(const TDoc& doc, int par) { return Length(doc, par) == 1; }

bool InTable(const TDoc& doc, int par) { return par >= 0 && par < doc.ParagraphCount() && doc.IsInTable(par); }

// The two tables around an empty paragraph outside a table.
bool BetweenTwoTables(const TDoc& doc, int par) {
    return !InTable(doc, par) && InTable(doc, par - 1) && InTable(doc, par + 1) &&
           doc.GetStoryOfParagraph(par - 1) == doc.GetStoryOfParagraph(par) &&
           doc.GetStoryOfParagraph(par + 1) == doc.GetStoryOfParagraph(par);
}

int DeleteRange(TDoc& doc, model::TCompoundFragment* fragment, const DocRange& range, int flags) {
    editing::DeleteTextArguments args;
    args.fragment = fragment;
    args.range = range;
    args.flags = flags;
    const int serial = editing::LatestOperationSerial();
    doc.PerformOperation(EditAction::DeleteText, &args);
    return serial;
}

// --- typing ------------------------------------------------------------------------------------

constexpr std::array<char16_t, 28> kTypedCharacters = {
    13,   11,   12,   9,    0xA9, 0xAE, 0x99, 0xA0, 16,   31,   0x85, 0x97, 0x96, 0x27,
    0x91, 0x92, 0x93, 0x94, 0xAB, 0xBB, 0x84, 0x93, 15,   0xA7, 0xB6, 0x2003, 0x2002, 0x2005};

// A selection ending on the paragraph mark of a paragraph just above a table keeps the mark.
void KeepMarkBeforeTable(TDoc& doc) {
    if (!doc.HasSelection())
        return;
    DocRange& last = doc.selection->Last();
    const int par = last.end.paragraph;
    if (last.end.offset >= Length(doc, par) && !InTable(doc, par) && InTable(doc, par + 1))
        last.end.offset = Length(doc, par) - 1;
}

// Splits the table first when the selection lies in one; returns the undo count before.
bool SplitTableFirst(TDoc& doc, int& countBefore) {
    countBefore = editing::OperationCount(doc);
    if (!doc.IsSelectionInOneTable())
        return false;
    Manager().ExecuteCommand(16112);
    return true;
}

// The insertion after a split is one undo step with it, under the split's name.
void JoinWithSplit(TDoc& doc, bool split, int countBefore, int countAfterSplit) {
    if (!split || countAfterSplit <= countBefore || editing::OperationCount(doc) <= countAfterSplit)
        return;
    editing::TOperation* splitOp = editing::OperationAt(doc, countAfterSplit - 1);
    editing::TOperation* last = editing::LastOperation(doc);
    last->kind = splitOp->kind;
    last->flags |= OperationFlag::Continues;
}

void TypeBlock(TDoc& doc, const std::u16string& block, int flags = 0) {
    editing::TypeTextArguments args;
    args.flags = flags;
    bool wide = false;
    for (char16_t c : block)
        wide |= c > 0xFF;
    if (wide) {
        args.text.resize(block.size() * 2);
        for (std::size_t i = 0; i < block.size(); ++i) {
            args.text[2 * i] = static_cast<char>(block[i] & 0xFF);
            args.text[2 * i + 1] = static_cast<char>(block[i] >> 8);
        }
        args.flags |= 0x1000;  // the text is UTF-16
    } else {
        for (char16_t c : block)
            args.text.push_back(static_cast<char>(c));
    }
    model::FlagPush noScroll(doc, model::DocSwitch::NoScrollToCaret);
    doc.PerformOperation(EditAction::TypeText, &args);
}

// A typed break plays the keystroke sound when the sound settings have it on.
void PlayKeystroke() {
    if (Shell().KeystrokeSoundsOn())
        PlayEvent(12400);
}

bool AtParagraphStart(const TDoc& doc) {
    if (!doc.HasSelection())
        return doc.cursor.offset == 0;
    if (doc.selection->Count() > 1)
        return true;
    return doc.selection->GetRange(0).start.offset == 0;
}

void TypeBreak(TDoc& doc, int id) {
    if (id == 3000 && !doc.HasSelection() && InTable(doc, doc.cursor.paragraph)) {
        DocRange table;
        doc.GetTableRange(doc.cursor.paragraph, table);
        if (table.start.paragraph == doc.cursor.paragraph && doc.cursor.offset == 0) {
            Manager().ExecuteCommand(16112);
            return;
        }
    }
    KeepMarkBeforeTable(doc);
    int countBefore = 0;
    const bool split = (id == 3002 || id == 3022) && SplitTableFirst(doc, countBefore);
    const int countAfterSplit = editing::OperationCount(doc);
    std::u16string block;
    if ((id == 3002 || id == 3022) && !AtParagraphStart(doc))
        block += u'\r';
    block += kTypedCharacters[id - 3000];
    if (id == 3002)
        block += u'\r';
    const bool oneRange = doc.selection->Count() <= 1;
    if (doc.selection->Count() > 1)
        doc.selection->SetCount(1);
    TypeBlock(doc, block);
    JoinWithSplit(doc, split, countBefore, countAfterSplit);
    if (id <= 3002 || id == 3022)
        PlayKeystroke();
    // The word the break ends is corrected as a typed space would correct it.
    if (oneRange && !typingWithoutAutoCorrect)
        if (AutoCorrectPort* autoCorrect = InstalledAutoCorrectPort(); autoCorrect && autoCorrect->AsYouType()) {
            doc.SetSwitch(editing::TempFlag::OperationCommitted, false);
            doc.PerformOperation(editing::EditAction::AutoCorrectPosition, nullptr);
            if (doc.Switch(editing::TempFlag::OperationCommitted))
                PlayEvent(2200);  // the AutoCorrect sound, as after a typed space
        }
}

void TypeSectionBreak(TDoc& doc, int id) {
    KeepMarkBeforeTable(doc);
    int countBefore = 0;
    const bool split = SplitTableFirst(doc, countBefore);
    const int countAfterSplit = editing::OperationCount(doc);
    std::u16string block{u'\f', u'\0', static_cast<char16_t>(id - 3080)};
    TypeBlock(doc, block);
    JoinWithSplit(doc, split, countBefore, countAfterSplit);
    PlayKeystroke();
}

// --- deletion ----------------------------------------------------------------------------------

bool OnlySeparators(TDoc& doc) {
    for (int i = 0; i < doc.selection->Count(); ++i) {
        const DocRange& r = doc.selection->GetRange(i);
        for (int p = r.start.paragraph; p <= r.end.paragraph; ++p) {
            const int from = p == r.start.paragraph ? r.start.offset : 0;
            const int to = p == r.end.paragraph ? r.end.offset : Length(doc, p);
            for (int o = from; o < to; ++o)
                if (!IsSeparator(CharAt(doc, p, o)))
                    return false;
        }
    }
    return true;
}

bool EditCommandsSameRange(const DocRange& a, const DocRange& b) {
    return a.start.paragraph == b.start.paragraph && a.start.offset == b.start.offset &&
           a.end.paragraph == b.end.paragraph && a.end.offset == b.end.offset;
}

// The story's range as a selection of it holds it.
DocRange AsSelected(const TDoc& doc, DocRange range) {
    doc.NormalizeRangeEnds(range.start.paragraph, range.start.offset, false, range.end.offset, range.end.paragraph);
    return range;
}

bool SelectionIsStory(TDoc& doc, const DocRange& story) {
    if (!doc.HasSingleSelection())
        return false;
    const DocRange& r = doc.selection->GetRange(0);
    return EditCommandsSameRange(r, story) || EditCommandsSameRange(r, AsSelected(doc, story));
}

bool IsWholeMainText(TDoc& doc) {
    DocRange story;
    doc.GetMainStoryRange(story);
    return SelectionIsStory(doc, story);
}

// One whole paragraph between two tables, selected from its start to its end.
bool WholeParagraphBetweenTables(TDoc& doc) {
    if (!doc.HasSingleSelection())
        return false;
    const DocRange& r = doc.selection->GetRange(0);
    const int par = r.start.paragraph;
    const bool whole = r.start.offset == 0 && ((r.end.paragraph == par && r.end.offset >= Length(doc, par)) ||
                                               (r.end.paragraph == par + 1 && r.end.offset == 0));
    if (!whole || !InTable(doc, par - 1) || !InTable(doc, par + 1))
        return false;
    DocRange above, below;
    doc.GetTableRange(par - 1, above);
    doc.GetTableRange(par + 1, below);
    return above.start.paragraph != below.start.paragraph;
}

void RunBackspace(TDoc& doc);
void RunDelete(TDoc& doc);

}  // namespace

void DeleteSelection(bool forward) {
    TDoc* target = Manager().GetCommandTargetDoc();
    if (!target)
        return;
    TDoc& doc = *target;
    if (doc.SelectionTouchesNoteEnd()) {
        Inform(kNoteEndDeletionText);
        return;
    }
    if (&doc == Shell().VodediDaru() && IsWholeMainText(doc)) {
        MuteSounds mute;
        Manager().ExecuteCommand(3460);
        return;
    }
    if (WholeParagraphBetweenTables(doc))
        joinTablesRequested = true;
    int flags = editing::DeleteFlag::WholeLastParagraph;
    if (SmartCutAndPaste() && !OnlySeparators(doc))
        flags |= editing::DeleteFlag::SmartSpacingForWords;
    if (forward)
        flags |= editing::DeleteFlag::ShapeAnchorsFirst;
    DocRange story;
    doc.GetCurrentStoryRange(story);
    const bool wholeStory = SelectionIsStory(doc, story);
    {
        std::optional<model::FlagPush> whole;
        if (wholeStory)
            whole.emplace(doc, editing::DeleteTempFlag::WholeStory);
        DeleteRange(doc, doc.selection, DocRange{}, flags);
    }
    PlayEvent(2300);
}

namespace {

void DeleteCharacter(TDoc& doc, const DocRange& range, int flags) {
    const char16_t c = CharAt(doc, range.start.paragraph, range.start.offset);
    const int serial = DeleteRange(doc, nullptr, range, flags);
    if (IsWordCharacter(c) || c == 11 || c == 32)
        RecordDeletedCharacter(doc, serial, c);
    PlayEvent(2300);
}

void RunDelete(TDoc& doc) {
    if (doc.HasSelection() || !doc.selectedShapes.empty()) {
        DeleteSelection(true);
        return;
    }
    const DocPosition at = doc.cursor;
    DocRange range{at, DocPosition{at.paragraph, at.offset + 1}};
    if (RefuseNoteEnd(doc, range))
        return;
    if (at.offset == 0 && IsEmptyParagraph(doc, at.paragraph) && BetweenTwoTables(doc, at.paragraph))
        joinTablesRequested = true;
    DeleteCharacter(doc, range, editing::DeleteFlag::WholeLastParagraph);
}

void RunBackspace(TDoc& doc) {
    if (doc.HasSelection()) {
        if (doc.IsCellSelection(*doc.selection))
            Manager().ExecuteCommand(16150);
        else
            DeleteSelection(false);
        return;
    }
    const DocPosition at = doc.cursor;
    const int storyStart = StoryStart(doc, at.paragraph);
    if (at.offset == 0 && at.paragraph <= storyStart)
        return;
    DocRange range;
    if (at.offset > 0)
        range = {DocPosition{at.paragraph, at.offset - 1}, at};
    else
        range = {DocPosition{at.paragraph - 1, Length(doc, at.paragraph - 1) - 1}, DocPosition{at.paragraph - 1, Length(doc, at.paragraph - 1)}};
    if (RefuseNoteEnd(doc, range))
        return;
    if (at.offset == 0 && at.paragraph >= storyStart + 2 && InTable(doc, at.paragraph) &&
        IsEmptyParagraph(doc, at.paragraph - 1) && !InTable(doc, at.paragraph - 1) && InTable(doc, at.paragraph - 2))
        joinTablesRequested = true;
    DeleteCharacter(doc, range, editing::DeleteFlag::ListFormatAtStart);
}

// Deletes from the position to the previous or next word start.
void DeleteWord(TDoc& doc, bool next) {
    DocPosition from = doc.HasSingleSelection() ? doc.selection->GetRange(0).start : doc.cursor;
    DocPosition to;
    if (next)
        doc.NextWordStart(from, to);
    else
        doc.PrevWordStart(from, to);
    if (to.paragraph == from.paragraph && to.offset == from.offset)
        return;
    DocRange range = next ? DocRange{from, to} : DocRange{to, from};
    if (RefuseNoteEnd(doc, range))
        return;
    if (doc.HasSelection())
        doc.MoveCursorToSelectionStart();
    int flags = SmartCutAndPaste() ? editing::DeleteFlag::SmartSpacing : 0;
    if (next)
        flags |= editing::DeleteFlag::WholeLastParagraph;
    DeleteRange(doc, nullptr, range, flags);
    PlayEvent(2300);
}

DocPosition SelectionStartOrCursor(TDoc& doc);
void GoTo(TDoc& doc, const DocPosition& position, bool scroll);

// --- laid-out lines -----------------------------------------------------------------------------

// The laid-out line holding the position; false while its paragraph has no lines.
bool LineOf(TDoc& doc, const DocPosition& at, DocRange& out, layout::TLine** found = nullptr) {
    const model::TPar* par = doc.Paragraph(at.paragraph);
    if (!par || !par->Lines())
        return false;
    const int count = par->Lines()->Count();
    for (int i = 0; i < count; ++i) {
        layout::TLine* line = layout::LineAt(*par, i);
        if (!line)
            continue;
        const int start = line->CharOffset, end = line->CharOffset + line->CharCount;
        if (at.offset < end || i == count - 1) {
            out = {{at.paragraph, start}, {at.paragraph, end}};
            if (found)
                *found = line;
            return true;
        }
    }
    return false;
}

void DeleteInLine(TDoc& doc, int id) {
    const DocPosition at = SelectionStartOrCursor(doc);
    DocRange line;
    layout::TLine* laidOut = nullptr;
    if (!LineOf(doc, at, line, &laidOut))
        return;
    DocRange range = line;
    if (id == 3300)
        range.end = at;
    if (id == 3320) {
        range.start = at;
        const bool lastOfParagraph = line.end.offset >= Length(doc, at.paragraph);
        if ((lastOfParagraph || layout::IsLineEndedByBreak(*laidOut)) && range.end.offset > range.start.offset)
            --range.end.offset;
    }
    if (!Before(range.start, range.end) || RefuseNoteEnd(doc, range))
        return;
    int flags = editing::DeleteFlag::WholeLastParagraph;
    if (SmartCutAndPaste())
        flags |= editing::DeleteFlag::SmartSpacing;
    DeleteRange(doc, nullptr, range, flags);
    if (id != 3320)
        GoTo(doc, range.start, false);
    PlayEvent(2300);
}

// --- the clipboard -----------------------------------------------------------------------------

// The clipboard pasted through the editing entry (one undoable step); command is the paste
// mode, format the clipboard format asked for (0: chosen by the content).
void RunPaste(TDoc& doc, int command, std::uint32_t format) {
    if (pasteCall) {
        pasteCall(doc, editing::PasteSource::Clipboard, command, format);
    } else {
        editing::PasteArguments args;
        args.data.source = editing::PasteSource::Clipboard;
        args.data.command = command;
        args.data.clipboardFormat = format;
        doc.PerformOperation(EditAction::Paste, &args);
    }
    PlayEvent(2340);
}

// Writes the selection to the clipboard; false when the write failed.
bool CopySelection(TDoc& doc, bool reportError) {
    TCommandManager& manager = Manager();
    manager.flags |= CommandFlag::ClipboardOutput;
    manager.exportParameter = 255;
    if (doc.IsCellSelection(*doc.selection))
        manager.exportParameter = editing::GetTableSelectionKind(doc);
    bool written = false;
    bool opened = false;
    try {
        opened = Shell().OpenClipboard();
        written = opened && Shell().WriteSelectionToClipboard(doc);
    } catch (...) {
        written = false;
    }
    if (written && !Shell().Option(CommandOption::VodediDaruCollects))
        PlayEvent(2320);
    if (opened)
        Shell().CloseClipboard();
    manager.flags &= ~CommandFlag::ClipboardOutput;
    manager.exportParameter = 255;
    Shell().RefreshBars();
    if (!written && reportError)
        ShowError(u"Error copying data to the clipboard. This error might be caused by lack of system resources.");
    return written;
}

// Deletes the selection once it is safely elsewhere (the clipboard or the Vodedi Daru).
void Cut(TDoc& doc, int event) {
    const int kind = doc.IsCellSelection(*doc.selection) ? editing::GetTableSelectionKind(doc) : 0;
    if (kind >= 1 && kind <= 3)
        Manager().ExecuteCommand(16150);
    else
        DeleteSelection(true);
    if (!doc.HasSelection())
        PlayEvent(event);
}

// --- undo, selections --------------------------------------------------------------------------

void SelectRange(TDoc& doc, const DocRange& range) {
    doc.SetSelection(range.start.paragraph, range.start.offset, 0, range.end.offset, range.end.paragraph);
    doc.cursor = range.start;
    doc.SelectionChanged();
}

DocPosition SelectionStartOrCursor(TDoc& doc) {
    return doc.HasSelection() ? doc.selection->GetRange(0).start : doc.cursor;
}

void SelectionCommand(TDoc& doc, int id) {
    const DocPosition at = SelectionStartOrCursor(doc);
    switch (id) {
    case 3740: {
        DocRange story;
        doc.GetCurrentStoryRange(story);
        SelectRange(doc, story);
        ApplyToolAfterSelection();
        return;
    }
    case 3760: {
        DocPosition p = doc.HasSingleSelection() ? at : doc.cursor;
        if (p.offset > 0 && p.offset >= Length(doc, p.paragraph) - 1)
            --p.offset;
        model::TextSpan word;
        doc.GetWordAt(p, word);
        if (word.length == 0 && word.position.offset > 0 && p.offset >= Length(doc, p.paragraph) - 2) {
            word.position.offset -= 1;
            word.length = 1;
        }
        if (word.length > 0)
            SelectRange(doc, DocRange{word.position, DocPosition{word.position.paragraph, word.position.offset + word.length}});
        break;
    }
    case 3785: {
        DocRange sentence;
        doc.GetSentenceRange(at, sentence);
        if (sentence.start.paragraph != sentence.end.paragraph || sentence.start.offset != sentence.end.offset)
            SelectRange(doc, sentence);
        break;
    }
    case 3800:
        SelectRange(doc, DocRange{DocPosition{at.paragraph, 0}, DocPosition{at.paragraph, Length(doc, at.paragraph)}});
        break;
    case 3780: {
        DocRange line;
        if (!LineOf(doc, at, line))
            return;
        SelectRange(doc, line);
        break;
    }
    case 3805: {
        DocPosition laidOut = at;
        DocRange page;
        if (!doc.EnsurePositionLaidOut(laidOut, true) || !PageTextRange(doc, laidOut.page, page))
            return;
        SelectRange(doc, page);
        break;
    }
    case 3810: {
        model::TSection* section = doc.GetSectionOfParagraph(at.paragraph);
        if (!section)
            return;
        SelectRange(doc, DocRange{DocPosition{section->firstParagraph, 0},
                                  DocPosition{section->lastParagraph, Length(doc, section->lastParagraph)}});
        break;
    }
    }
    // A word selected this way shows its other occurrences, as one selected with the mouse does.
    doc.FindSelectedWordOccurrences();
    ApplyToolAfterSelection();
}

void CaseConversion(TDoc& doc, int mode, int second) {
    editing::ConvertTextArguments args;
    editing::LayoutChoice layouts;
    layouts.kind = static_cast<std::uint8_t>(second);
    args.mode = static_cast<std::uint8_t>(mode);
    args.flags = editing::kConvertRestoreSelection;
    if (mode == editing::ConvertMode::KeyboardLayouts)
        args.choice = &layouts;
    doc.PerformOperation(EditAction::ConvertText, &args);
}

// The two format copies of Paste All Formatting as one undo step named after pasting.
void PasteAllFormatting(TDoc& doc) {
    const int before = editing::OperationCount(doc);
    Manager().ExecuteCommand(9040);
    const int middle = editing::OperationCount(doc);
    Manager().ExecuteCommand(12040);
    const int after = editing::OperationCount(doc);
    if (middle > before)
        editing::OperationAt(doc, middle - 1)->kind = kPasteFormattingKind;
    if (after > middle) {
        editing::TOperation* last = editing::LastOperation(doc);
        last->kind = kPasteFormattingKind;
        if (middle > before)
            last->flags |= OperationFlag::Continues;
    }
}

// --- notes -------------------------------------------------------------------------------------

struct NoteRef {
    model::TField* reference;
    model::TField* body;
    DocRange referenceRange;
    DocRange bodyRange;
};

}  // namespace

bool Before(const DocPosition& a, const DocPosition& b) {
    return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset < b.offset);
}

int WidestTextWidth(TDoc& doc) {
    if (!doc.HasSelection()) {
        model::PageSetup setup;
        doc.GetCursorPageSetup(setup);
        return model::PageTextWidth(setup);
    }
    int width = 0;
    for (const model::TSection* section : doc.GetSectionsOfFragment(*doc.selection))
        width = std::max(width, model::PageTextWidth(section->pageSetup));
    return width;
}

namespace {

bool EditCommandsSame(const DocPosition& a, const DocPosition& b) { return a.paragraph == b.paragraph && a.offset == b.offset; }

std::vector<NoteRef> NotesOf(TDoc& doc, bool endnotes) {
    editing::RebuildFieldIndex(doc);
    std::vector<NoteRef> notes;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects) {
        model::TField* f = object.field;
        if (f->kind != model::FieldKind::NoteReference || (f->endnote != 0) != endnotes || !f->linked)
            continue;
        NoteRef note{f, f->linked, {}, {}};
        if (editing::GetFieldRange(doc, *f, note.referenceRange) && editing::GetFieldRange(doc, *f->linked, note.bodyRange))
            notes.push_back(note);
    }
    std::sort(notes.begin(), notes.end(), [](const NoteRef& a, const NoteRef& b) {
        return Before(a.referenceRange.start, b.referenceRange.start);
    });
    return notes;
}

void GoTo(TDoc& doc, const DocPosition& position, bool scroll) {
    doc.SetSelection(position.paragraph, position.offset, 0, position.offset, position.paragraph);
    doc.cursor = position;
    doc.SelectionChanged();
    if (scroll && doc.window)
        doc.ScrollToCaret(1);
}

void NavigateNotes(TDoc& doc, int id) {
    const bool endnotes = id == 5066 || id == 5069 || id == 5070;
    const std::vector<NoteRef> notes = NotesOf(doc, endnotes);
    if (notes.empty())
        return;
    const DocPosition at = doc.cursor;
    const int story = doc.GetStoryOfParagraph(at.paragraph);
    const bool inNotes = story == (endnotes ? model::Story::Endnotes : model::Story::Footnotes);
    int previous = -1, current = -1, next = -1;
    const int count = static_cast<int>(notes.size());
    if (inNotes) {
        for (int i = 0; i < count && current < 0; ++i) {
            const DocRange& b = notes[i].bodyRange;
            if (!Before(at, b.start) && !Before(b.end, at))
                current = i;
        }
        if (current < 0)
            return;
        previous = std::max(current - 1, 0);
        next = std::min(current + 1, count - 1);
    } else {
        for (int i = 0; i < count; ++i) {
            if (Before(notes[i].referenceRange.start, at))
                previous = i;
            if (next < 0 && Before(at, notes[i].referenceRange.start))
                next = i;
            if (EditCommandsSame(notes[i].referenceRange.start, at))
                current = i;
        }
        if (previous < 0)
            previous = 0;
        if (next < 0)
            next = count - 1;
        if (current < 0) {
            current = next;
            if ((id == 5065 || id == 5066) && Before(at, notes[current].referenceRange.start) && current > 0 &&
                EditCommandsSame(notes[current - 1].referenceRange.end, at))
                current = current - 1;
        }
    }
    const bool goToOwn = id == 5065 || id == 5066;
    const NoteRef& chosen = notes[goToOwn ? current : (id == 5067 || id == 5069) ? previous : next];
    // Going to a note: from the text to the note, or from the note back to its reference.
    const bool toText = goToOwn ? !inNotes : inNotes;
    if (toText)
        GoTo(doc, chosen.bodyRange.start, true);
    else
        GoTo(doc, chosen.referenceRange.start, false);
}

// --- bookmarks and fields ----------------------------------------------------------------------

constexpr int kMaxBookmarkName = 40;

void NewBookmark(TDoc& doc) {
    const DocRange first = doc.HasSelection() ? doc.selection->GetRange(0) : DocRange{doc.cursor, doc.cursor};
    std::u16string name = editing::SuggestBookmarkName(doc, first);
    for (;;) {
        if (!Dialogs().OneLineText(u"New bookmark", name, kMaxBookmarkName))
            return;
        // The check writes the name back with its spaces as underscores.
        if (Manager().ValidateBookmarkName(name))
            break;
    }
    editing::AddBookmarkArguments args;
    args.name = name;
    doc.PerformOperation(EditAction::AddBookmark, &args);
    editing::RebuildFieldIndex(doc);
    if (model::TField* added = editing::FindBookmark(doc, name))
        Panels().HighlightBookmark(doc, added);
    Shell().RefreshBars();
}

// Field types whose results depend on the pages: STYLEREF, NUMPAGES, PAGE, PAGEREF,
// SECTIONPAGES, NOTEREF.
bool DependsOnPages(int code) {
    return code == 10 || code == 26 || code == 33 || code == 37 || code == 66 || code == 72;
}

void UpdateSelectedFields(TDoc& doc) {
    editing::RebuildFieldIndex(doc);
    model::TField* first = nullptr;
    DocRange firstRange{};
    if (doc.HasSelection()) {
        std::vector<DocRange> ranges;
        for (int i = 0; i < doc.selection->Count(); ++i)
            ranges.push_back(doc.selection->GetRange(i));
        std::vector<model::TField*> fields;
        editing::GetFieldsInRanges(doc, ranges, fields, editing::kAnyFieldCode, model::FieldKind::Field);
        for (model::TField* f : fields)
            if (editing::GetFieldRange(doc, *f, firstRange) && (!first || Before(firstRange.start, first->range.start)))
                first = f;
    } else {
        first = editing::FindField(doc, doc.cursor, nullptr, model::FieldKind::Field, editing::kAnyFieldCode);
    }
    if (!first || !editing::GetFieldRange(doc, *first, firstRange))
        return;
    if (DependsOnPages(first->fieldCode))
        doc.CompletePagination();
    editing::UpdateFieldsArguments args;
    args.codes.set(first->fieldCode);
    if (doc.HasSelection())
        args.fragment = doc.selection;
    else
        args.range = firstRange;
    doc.PerformOperation(EditAction::UpdateFields, &args);
}

void UpdateAllFields(TDoc& doc) {
    editing::UpdateFieldsArguments args;
    args.codes = editing::AllUpdatedFieldCodes();
    if (doc.HasSelection())
        args.fragment = doc.selection;
    else
        doc.GetEditableRange(args.range);
    doc.PerformOperation(EditAction::UpdateFields, &args);
}

// Duplicates the selection after itself (each range of a multiple selection after the first).
// Whole paragraphs at the end of their story, or just above a table, have nowhere after them
// to go: an empty paragraph is made first, the copy goes into it, and its spare mark goes
// again, all as one undo step.
void DuplicateSelection(TDoc& doc) {
    if (!doc.HasSelection())
        return;
    model::TCompoundFragment* fitted = model::CloneFragment(*doc.selection);
    doc.ConstrainFragment(*fitted);
    if (fitted->Count() == 0) {
        model::ReleaseFragment(fitted);
        return;
    }
    const DocRange first = fitted->GetRange(0);
    const bool one = fitted->Count() == 1;
    int flags = editing::TypingFlag::KeepSelection;
    int beforeBreak = -1;
    if (one) {
        if (SmartCutAndPaste()) {
            const bool startsWord =
                first.start.offset == 0 || IsSeparator(CharAt(doc, first.start.paragraph, first.start.offset - 1));
            const bool endsWord = first.end.offset >= Length(doc, first.end.paragraph) - 1 ||
                                  IsSeparator(CharAt(doc, first.end.paragraph, first.end.offset));
            if (startsWord && endsWord)
                flags |= editing::DeleteFlag::SmartSpacing;
        }
        const int par = first.end.paragraph;
        // A header or footer being edited is a story of its own.
        DocRange story;
        doc.GetCurrentStoryRange(story);
        const bool inEdited = par >= story.start.paragraph && par <= story.end.paragraph;
        const bool lastOfStory = par >= (inEdited ? story.end.paragraph : doc.GetStoryEnd(doc.GetStoryOfParagraph(par)));
        if (first.end.offset >= Length(doc, par) && (lastOfStory || (!InTable(doc, par) && InTable(doc, par + 1)))) {
            beforeBreak = editing::OperationCount(doc);
            const int end = Length(doc, par) - 1;
            doc.SetSelection(par, end, 0, end, par);
            doc.cursor = DocPosition{par, end};
            TypeBlock(doc, u"\r");
            if (editing::OperationCount(doc) > beforeBreak) {
                editing::TOperation* typed = editing::LastOperation(doc);
                typed->kind = editing::OperationKind::Paste;
                typed->selectionBefore->Assign(*fitted);
            } else {
                beforeBreak = -1;
            }
        }
    }
    DocPosition target = first.end;
    if (target.offset >= Length(doc, target.paragraph) && target.paragraph + 1 < doc.ParagraphCount())
        target = DocPosition{target.paragraph + 1, 0};
    if (doc.IsInCoveredMergedCell(target.paragraph))
        target = DocPosition{editing::GetMergeOwnerParagraph(doc, target.paragraph), 0};
    editing::CopyRangeArguments args;
    args.fragment = one ? nullptr : fitted;
    args.range = {first.start, fitted->Last().end};
    args.target = target;
    args.flags = flags;
    const int beforeCopy = editing::OperationCount(doc), paragraphsBeforeCopy = doc.ParagraphCount();
    doc.PerformOperation(EditAction::CopyRangeTo, &args);
    model::ReleaseFragment(fitted);
    if (beforeBreak < 0 || editing::OperationCount(doc) <= beforeCopy)
        return;
    editing::LastOperation(doc)->flags |= OperationFlag::Continues;
    // The paragraph made for the copy is left empty after it; the copy's own last mark goes, so
    // that the copy ends with that paragraph's mark.
    const int last = target.paragraph + doc.ParagraphCount() - paragraphsBeforeCopy - 1;
    const DocPosition after{last + 1, 0};
    if (target.offset != 0 || last < target.paragraph || after.paragraph >= doc.ParagraphCount() ||
        !IsEmptyParagraph(doc, after.paragraph))
        return;
    const int paragraphs = doc.ParagraphCount(), beforeDelete = editing::OperationCount(doc);
    DeleteRange(doc, nullptr, DocRange{DocPosition{last, Length(doc, last) - 1}, after}, editing::DeleteFlag::WholeLastParagraph);
    if (editing::OperationCount(doc) > beforeDelete)
        editing::LastOperation(doc)->flags |= OperationFlag::Continues;
    if (doc.ParagraphCount() < paragraphs) {
        const DocPosition end{last, Length(doc, last)};
        doc.SetSelection(target.paragraph, 0, 0, end.offset, end.paragraph);
        doc.cursor = end;
        doc.SelectionChanged();
        if (editing::TOperation* op = editing::LastOperation(doc))
            op->selectionAfter->Assign(*doc.selection);
    }
}

// --- insertions ----------------------------------------------------------------------------------

// Inserts a field without switches (PAGE 33, NUMPAGES 26).
void InsertPlainField(TDoc& doc, int code) {
    editing::InsertFieldArguments args;
    args.code = code;
    doc.PerformOperation(EditAction::InsertField, &args);
}

// The date and time commands: a field with a date picture, or the formatted text typed.
// Edit Quick Tables: the Clip Library page comes up at the "Tables" folder, and the user is
// told that Quick Tables are clips there.
void ShowQuickTables() {
    if (!Shell().Option(CommandOption::ControlBoardShown))
        Manager().ExecuteCommand(6500);
    constexpr int kClipLibraryPanel = 10;
    if (const int board = Panels().PanelBoard(kClipLibraryPanel); board == 0)
        Manager().ExecuteCommand(6420 + kClipLibraryPanel);
    else
        Panels().SelectBoardPage(board, kClipLibraryPanel);
    // The page opens at the folder through its first table, when there is one.
    const std::vector<QuickTableFile> tables = CollectQuickTables(Shell().ClipLibraryFolder());
    if (!tables.empty()) {
        Panels().SetCurrentClip(tables.front().path);
        Panels().RefreshClipLibrary();
    }
    Inform(u"Quick Tables are stored under the \"Tables\" folder of the Clip Library. They can be inserted directly "
           u"from the Clip Library panel. Quick Tables can be also edited as any other clip of the Clip Library.");
}

// Insert > Addresses: the addresses chosen in a book go in at the cursor as typed text, each
// one's lines as paragraphs and an empty paragraph between two addresses.
void InsertAddresses(TDoc& doc) {
    if (!layout::EnsureAddressBooksExist())
        return;
    layout::TEnvAddressList chosen;
    if (!layout::ChooseAddresses({}, chosen, true) || chosen.empty())
        return;
    std::u16string text;
    for (const layout::TEnvAddress& entry : chosen) {
        if (!text.empty())
            text += u"\r\n";
        text += entry.address + u"\r\n";
    }
    TypeBlock(doc, text);
}

// A date goes in tagged with the language it is written in, whatever language the document
// types in otherwise, so a date field shows its result in that language too.
struct DateLanguageScope {
    DateLanguageScope(TDoc& document, unsigned language) : doc(document), saved(document.defaultLanguage) {
        doc.defaultLanguage = static_cast<std::uint16_t>(language);
    }
    ~DateLanguageScope() { doc.defaultLanguage = saved; }
    TDoc& doc;
    std::uint16_t saved;
};

unsigned CursorLanguage(TDoc& doc) {
    const DocPosition at = doc.HasSelection() ? doc.selection->GetRange(0).start : doc.cursor;
    return doc.GetLanguageAt(at.paragraph, at.offset);
}

void InsertDateTime(TDoc& doc, int id) {
    unsigned language = CursorLanguage(doc);
    int index = id == 3540   ? Shell().DefaultDateTimeFormat(static_cast<std::uint16_t>(language), false)
                : id == 3560 ? Shell().DefaultDateTimeFormat(static_cast<std::uint16_t>(language), true)
                : id == 3520 ? -1
                             : id - 4260;
    if (id == 3520) {
        // The dialog may choose another language; its formats are taken then.
        auto chosen = static_cast<std::uint16_t>(language);
        if (!Dialogs().ShowDateTimeDialog(chosen, index))
            return;
        language = chosen;
    }
    const std::vector<std::u16string> formats = Shell().DateTimeFormats(static_cast<std::uint16_t>(language));
    if (index < 0 || index >= static_cast<int>(formats.size()))
        return;
    model::FlagPush noScroll(doc, model::DocSwitch::NoScrollToCaret);
    DateLanguageScope dateLanguage(doc, language);
    const int setting = Shell().Option(CommandOption::DateCase);
    if (Shell().Option(CommandOption::DatesAsFields)) {
        static const char16_t* const kCaseWords[] = {u"", u"Upper", u"Lower", u"FirstCap", u"Caps"};
        editing::InsertFieldArguments args;
        args.code = DateTimeFieldType(index, language);
        args.extra = u"\\@ \"" + model::EscapeFieldArgument(formats[index]) + u"\"";
        if (setting >= 1 && setting <= 4)
            args.extra += std::u16string(u" \\* ") + kCaseWords[setting];
        doc.PerformOperation(EditAction::InsertField, &args);
    } else {
        std::u16string text = FormatDateTimeW(formats[index], language, Now());
        // A language that keeps its number and unit together (AutoCorrect's non-breaking spaces)
        // keeps the parts of a date together as well.
        if (AutoCorrectPort* autoCorrect = InstalledAutoCorrectPort();
            autoCorrect && autoCorrect->NonBreakingSpaces(static_cast<std::uint16_t>(language)))
            std::replace(text.begin(), text.end(), u' ', u'\u00A0');
        TypeBlock(doc, ApplyDateCase(text, setting), SmartCutAndPaste() ? editing::InsertFlag::SmartSpacing : 0);
    }
    PlayEvent(2460);
}


// Between a note's reference and its text.
void SwitchNote(TDoc& doc, bool endnote) {
    doc.FollowIntoNextPane();
    const std::vector<model::TField*> notes = endnote ? SelectionLists(doc).endnotes : SelectionLists(doc).footnotes;
    if (notes.empty())
        return;
    model::TField* body = notes.front();
    const bool inStory = doc.GetStoryOfParagraph(doc.cursor.paragraph) ==
                         (endnote ? model::Story::Endnotes : model::Story::Footnotes);
    DocRange range;
    if (!editing::GetFieldRange(doc, inStory && body->linked ? *body->linked : *body, range))
        return;
    GoTo(doc, range.start, false);
    if (doc.window)
        doc.ScrollToCaret(1);
}

// After a change of the side panel's sort order: every open document's lists are built again.
void MarkListsOfOpenDocuments(TDoc& doc) {
    editing::MarkFieldIndexDirty(doc);
    for (TDoc* open : Shell().OpenDocuments())
        if (open != &doc)
            editing::MarkFieldIndexDirty(*open);
    Shell().RefreshBars();
}

// The operations from the count before on take the kind and undo as one step.
void GroupOperationsFrom(TDoc& doc, int before, int kind) {
    for (int i = before; i < editing::OperationCount(doc); ++i) {
        editing::TOperation* op = editing::OperationAt(doc, i);
        op->kind = static_cast<std::uint8_t>(kind);
        if (i > before)
            op->flags |= OperationFlag::Continues;
    }
}

// What follows the field's name in its instruction.
std::u16string FieldArguments(const std::u16string& instruction) {
    std::size_t at = instruction.find_first_not_of(u' ');
    if (at == std::u16string::npos)
        return {};
    at = instruction.find(u' ', at);
    if (at == std::u16string::npos)
        return {};
    const std::size_t first = instruction.find_first_not_of(u' ', at);
    return first == std::u16string::npos ? std::u16string() : instruction.substr(first);
}

// Insert field: the type and arguments chosen in the Field dialog, as one undo step.
void InsertFieldFromDialog(TDoc& doc) {
    int type = 255;
    std::vector<std::u16string> arguments{u""};
    if (!Dialogs().FieldDialog(doc, type, arguments) || type < 0 || type >= 255)
        return;
    // The date fields (creation, save, print, current date and time) are written in the
    // cursor's language.
    std::optional<DateLanguageScope> dateLanguage;
    if (type == 21 || type == 22 || type == 23 || type == 31 || type == 32)
        dateLanguage.emplace(doc, CursorLanguage(doc));
    const int before = editing::OperationCount(doc);
    editing::InsertFieldArguments args;
    args.code = type;
    if (!arguments.empty())
        args.extra = arguments.front();
    doc.PerformOperation(EditAction::InsertField, &args);
    GroupOperationsFrom(doc, before, editing::OperationKind::InsertField);
}

// Modify field properties: the selected fields take the type and arguments of the Field dialog.
void ModifyFieldProperties(TDoc& doc) {
    std::vector<model::TField*> fields = SelectedFields(doc);
    if (fields.empty())
        return;
    int type = fields.front()->fieldCode;
    std::vector<std::u16string> arguments;
    for (model::TField* field : fields)
        arguments.push_back(FieldArguments(field->instruction));
    if (!Dialogs().FieldDialog(doc, type, arguments) || type < 0 || type >= 255)
        return;
    const int before = editing::OperationCount(doc);
    editing::ChangeFieldPropertiesArguments args;
    args.fields = std::move(fields);
    args.code = type;
    args.arguments = std::move(arguments);
    doc.PerformOperation(EditAction::ChangeFieldProperties, &args);
    GroupOperationsFrom(doc, before, editing::OperationKind::InsertField);
}

// Save Selection As and Add to Clip Library: the writers see that a selection is being saved
// and, for a cell selection, which kind of table selection it is.
void SaveSelection(TDoc& doc, bool toClipLibrary) {
    TCommandManager& manager = Manager();
    struct Saving {
        TCommandManager& manager;
        ~Saving() {
            manager.flags &= ~CommandFlag::SavingSelection;
            manager.exportParameter = 255;
        }
    } saving{manager};
    manager.flags |= CommandFlag::SavingSelection;
    manager.exportParameter = doc.IsCellSelection(*doc.selection) ? editing::GetTableSelectionKind(doc) : 255;
    if (toClipLibrary)
        files::AddToClipLibrary(doc);
    else
        files::SaveSelectionAs(doc);
}

// Insert file: the chosen documents go in at the cursor in the chosen filter's format (only the
// first one when the selection has several ranges).
// Picture... asks for pictures in the remembered folder; Clipart Gallery... starts in the clip
// library's "Images" folder, made when missing.
void InsertPictures(CommandId id) {
    std::u16string folder;
    if (id == 3605) {
        folder = Shell().ClipLibraryFolder();
        if (folder.empty())
            return;
        if (folder.back() != u'/')
            folder += u'/';
        folder += u"Images";
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(WideToUtf8(folder)), error);
    }
    CommandManager().ExecuteCommandWithParam(204500, &folder);
}

void InsertFiles(TDoc& doc) {
    ShellPort::OpenChoice choice;
    choice.filterIndex = 1;
    if (!Shell().ChooseDocumentsToOpen(choice) || choice.files.empty())
        return;
    if (doc.HasSelection() && doc.selection->Count() > 1)
        choice.files.resize(1);
    for (const std::u16string& file : choice.files)
        Shell().InsertDocumentFile(doc, file, choice.filterIndex - 1, 0);
    Shell().EndOpenFlow();
}

// Insert footnote or endnote: a new note at the selection outside the note stories; inside a
// note the cursor goes back to the end of its reference mark instead.
void InsertNoteCommand(TDoc& doc, bool endnote) {
    // With a split view following jumps, the note is made in the other pane.
    doc.FollowIntoNextPane();
    const int story = doc.GetStoryOfParagraph(doc.cursor.paragraph);
    if (story == model::Story::Footnotes || story == model::Story::Endnotes) {
        for (const NoteRef& note : NotesOf(doc, story == model::Story::Endnotes))
            if (!Before(doc.cursor, note.bodyRange.start) && !Before(note.bodyRange.end, doc.cursor)) {
                GoTo(doc, note.referenceRange.end, true);
                return;
            }
        return;
    }
    editing::InsertNoteArguments args;
    args.request.kind = endnote ? editing::NoteKind::Endnote : editing::NoteKind::Footnote;
    doc.PerformOperation(EditAction::InsertNote, &args);
}

// Horizontal Line: a horizontal-rule picture pasted as RTF, on a paragraph of its own when there
// is no selection.
void HorizontalLine(TDoc& doc) {
    // The default formatting comes from the settings; the dialog's changes are for this line.
    std::string properties = "{\\sp{\\sn fHorizRule}{\\sv 1}}";
    Dialogs().CompleteHorizontalLine(properties);
    const int width = WidestTextWidth(doc);
    if (!Shell().Option(CommandOption::HorizontalLineWithoutDialog) &&
        !Dialogs().ShowHorizontalLineDialog(doc, properties, width))
        return;
    // A backslash before a line end reads as a paragraph end. The paste keeps every paragraph
    // end of what it inserts, so one after the line is enough to end its paragraph.
    std::string before, after;
    if (!doc.HasSelection()) {
        if (doc.cursor.offset > 0)
            before = "\\\r";
        if (doc.cursor.offset < Length(doc, doc.cursor.paragraph) - 1)
            after = "\\\r";
    }
    editing::PasteArguments args;
    args.data.source = editing::PasteSource::DroppedData;
    args.data.command = editing::PasteCommand::Paste;
    args.data.droppedData = "{\\rtf1\\ansi" + before + "{\\pict{\\*\\picprop" + properties + "}}" + after + "}";
    // The line's paragraph takes the indents, spacing and character format of the paragraph it
    // goes into, as a clip does, so it spans the text's width there.
    struct AsClip {
        AsClip() { Shell().SetInsertingClip(true); }
        ~AsClip() { Shell().SetInsertingClip(false); }
    } asClip;
    doc.operationKindOverride = 66;
    doc.PerformOperation(EditAction::Paste, &args);
    doc.operationKindOverride = editing::kNoKindOverride;
}

// Append to Vodedi Daru: the selection copied to the end of the bank, on a paragraph of its own,
// undone there in one step.
// False when nothing was copied (no bank, the bank's own text, or a copy that failed).
bool AppendToVodediDaru(TDoc& doc) {
    TDoc* bank = Shell().LoadVodediDaru();
    if (!bank || bank == &doc)
        return false;
    // The last paragraph with a mark of the main text (a reader may leave an empty one after it).
    int last = bank->GetStoryEnd(model::Story::Main);
    while (last > bank->GetStoryStart(model::Story::Main) && Length(*bank, last) == 0)
        --last;
    const int end = std::max(Length(*bank, last) - 1, 0);
    bank->SetSelection(last, end, 0, end, last);
    bank->cursor = DocPosition{last, end};
    bank->SelectionChanged();
    const int before = editing::OperationCount(*bank);
    if (Length(*bank, last) > 1) {
        MuteSounds mute;
        // Typed into the bank, whose last word AutoCorrect leaves as it was collected.
        struct IntoBank {
            bool kept = typingWithoutAutoCorrect;
            IntoBank() { typingWithoutAutoCorrect = true; }
            ~IntoBank() { typingWithoutAutoCorrect = kept; }
        } intoBank;
        const CommandTarget target(*bank);
        Manager().ExecuteCommand(3000);
    }
    const int afterBreak = editing::OperationCount(*bank);
    if (afterBreak > before)
        editing::LastOperation(*bank)->kind = editing::OperationKind::Paste;
    const bool copied = Shell().CopySelectionToVodediDaru(doc);
    if (afterBreak > before && editing::OperationCount(*bank) > afterBreak)
        editing::LastOperation(*bank)->flags |= OperationFlag::Continues;
    PlayEvent(2380);
    return copied;
}

// Cut to Vodedi Daru: the selection goes to the bank and leaves the document. The deletion
// addresses the document the text came from, also when the bank's window came up and became
// active while it took the copy. A selection the document keeps does not stay in the bank.
void CutToVodediDaru(TDoc& doc) {
    if (doc.SelectionTouchesNoteEnd()) {
        Inform(kNoteEndDeletionText);
        return;
    }
    TDoc* bank = Shell().LoadVodediDaru();
    if (!bank || bank == &doc)
        return;
    const int bankDone = editing::HistoryOf(*bank).lastDone;
    if (!AppendToVodediDaru(doc))
        return;
    const int docDone = editing::HistoryOf(doc).lastDone;
    {
        MuteSounds mute;
        const CommandTarget target(doc);
        Cut(doc, 0);
    }
    if (editing::HistoryOf(doc).lastDone == docDone) {
        while (editing::HistoryOf(*bank).lastDone > bankDone)
            bank->Undo(true);
        bank->ClearRedo();
        Inform(u"The selection could not be removed from the document, so it was not moved to the Vodedi Daru.");
        return;
    }
    if (!doc.HasSelection())
        PlayEvent(2385);
}

// The Drop Cap dialog's choice as the settings keep it: the record's first four bytes hold the
// position, the lines and the distance; values out of range read as the defaults.
struct DropCapChoice {
    int position = 1;
    int lines = 3;
    int distance = 0;
    std::u16string font;
};

DropCapChoice RememberedDropCap() {
    const std::array<std::uint8_t, 8> record = Shell().DropCapProps();
    DropCapChoice choice;
    if (record[0] <= 2)
        choice.position = record[0];
    if (record[1] >= 1 && record[1] <= 10)
        choice.lines = record[1];
    const auto distance = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[2] | record[3] << 8));
    if (distance >= 0 && distance <= 31680)
        choice.distance = distance;
    choice.font = Shell().DropCapFont();
    return choice;
}

void RememberDropCap(const DropCapChoice& choice) {
    std::array<std::uint8_t, 8> record = Shell().DropCapProps();
    record[0] = static_cast<std::uint8_t>(choice.position);
    record[1] = static_cast<std::uint8_t>(choice.lines);
    const auto distance = static_cast<std::uint16_t>(choice.distance);
    record[2] = static_cast<std::uint8_t>(distance & 0xFF);
    record[3] = static_cast<std::uint8_t>(distance >> 8);
    Shell().SetDropCap(record, choice.font);
}

// Drop Cap: the dialog's settings make or change the drop cap of the selected paragraphs (the
// cursor's without a selection); the position none removes it. The choice is offered again
// the next time, in this run and the next.
void DropCap(TDoc& doc) {
    const int paragraph = doc.GetSelectionStartParagraph();
    std::u16string preview;
    if (doc.ParLength(paragraph) > 1)
        preview = CharAt(doc, paragraph, 0);
    const DropCapChoice offered = RememberedDropCap();
    DropCapChoice choice = offered;
    if (!Dialogs().ShowDropCapDialog(doc, preview, choice.position, choice.lines, choice.distance, choice.font))
        return;
    // A field left empty keeps the value offered.
    constexpr int kEmpty = static_cast<int>(editing::DropCapOptions::kKeep);
    for (auto [value, kept] : {std::pair{&choice.position, offered.position}, std::pair{&choice.lines, offered.lines},
                               std::pair{&choice.distance, offered.distance}})
        if (*value == kEmpty)
            *value = kept;
    RememberDropCap(choice);
    if (choice.position == 0) {
        Manager().ExecuteCommand(15132);
        return;
    }
    editing::ApplyDropCapsArguments args;
    editing::DropCapOptions options;
    options.position = choice.position;
    options.lines = choice.lines;
    options.distance = choice.distance;
    args.options = options;
    args.font = choice.font;
    doc.PerformOperation(EditAction::ApplyDropCaps, &args);
}

// The note kind the Footnote & Endnote dialog offers first: the one chosen there last.
std::uint8_t rememberedNoteKind = editing::NoteKind::Footnote;

// Footnote & Endnote and Note Options: the dialog's note settings go to the sections it
// chooses; for an insertion the note follows, undone in one step with the settings.
void NoteDialog(TDoc& doc, int mode) {
    model::TSection* section = doc.GetSectionOfParagraph(doc.GetSelectionStartParagraph());
    if (!section)
        return;
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::Notes;
    record.footnotes = section->footnotes;
    record.endnotes = section->endnotes;
    int applyTo = model::ApplyTo::WholeDocument;
    editing::InsertNoteArguments note;
    note.request.kind = rememberedNoteKind;
    const int result = Dialogs().ShowNoteDialog(doc, mode, record.footnotes, record.endnotes, applyTo,
                                                note.request.kind, note.request.customMark);
    if (result != 0 && result != 2)
        return;
    if (note.request.kind == editing::NoteKind::Footnote || note.request.kind == editing::NoteKind::Endnote)
        rememberedNoteKind = note.request.kind;
    if (!note.request.customMark.empty())
        Dialogs().NoteMarkFont(note.request.markFont, note.request.locale);
    const int before = editing::OperationCount(doc);
    doc.ApplySectionFormatting(applyTo, nullptr, record);
    if (result != 0 || mode != 0)
        return;
    doc.FollowIntoNextPane();
    const int afterSettings = editing::OperationCount(doc);
    doc.PerformOperation(EditAction::InsertNote, &note);
    if (afterSettings > before && editing::OperationCount(doc) > afterSettings)
        editing::LastOperation(doc)->flags |= OperationFlag::Continues;
}

// Convert to footnotes, to endnotes, or swap: every selected note changes its kind (the enabled
// state allows the first two only when all selected notes are of the other kind).
void ConvertSelectedNotes(TDoc& doc) {
    editing::ConvertNotesArguments args;
    for (model::TField* body : SelectionLists(doc).notes)
        args.notes.push_back(body->Handle());
    if (!args.notes.empty())
        doc.PerformOperation(EditAction::ConvertNotes, &args);
}

}  // namespace

void FocusDocumentWindow(TDoc& doc) {
    if (docwindow::TDocForm* form = docwindow::DocFormOf(doc))
        if (form->HasWindow())
            form->SetWindowFocus();
}

namespace {

// Lock selection: unlocks every locked range when there are some, else locks the selection;
// Include adds the selection to them.
void LockSelection(TDoc& doc, bool include) {
    editing::RebuildFieldIndex(doc);
    editing::LockRangesArguments args;
    const std::vector<model::TField*>& locked = editing::FieldIndexOf(doc).lockedRanges;
    if (!include && !locked.empty()) {
        args.unlock = true;
        args.objects = locked;
    }
    doc.PerformOperation(EditAction::LockRanges, &args);
    FocusDocumentWindow(doc);
}

// Delete, copy or reselect the locked ranges highlighted in the Selection panel.
void LockedFragment(TDoc& doc, int id) {
    if (id == 5355 && doc.IsEditingHeaderFooter())
        Manager().ExecuteCommand(7200);
    const std::vector<model::TField*> ranges = Panels().SelectedLockedRanges();
    if (ranges.empty())
        return;
    if (id == 5354) {
        CopyObjects(doc, ranges);
        return;
    }
    if (!SelectObjects(doc, ranges))
        return;
    if (id == 5353) {
        Manager().ExecuteCommand(3220);
        FocusDocumentWindow(doc);
        return;
    }
    doc.cursor = doc.selection->GetRange(0).start;
    if (doc.window) {
        doc.ScrollToCaret(1);
        doc.Repaint();
    }
    FocusDocumentWindow(doc);
    Shell().RefreshBars();
}

// Runs id when it belongs to this unit; false for the others.
bool Run(TDoc& doc, int id) {
    if (id >= 3000 && id <= 3027)
        return TypeBreak(doc, id), true;
    if (id >= 4260 && id <= 4300)
        return InsertDateTime(doc, id), true;
    if (RunBrowseCommand(doc, id))
        return true;
    if (id >= 3080 && id <= 3083)
        return TypeSectionBreak(doc, id), true;
    switch (id) {
    case 3200: RunDelete(doc); return true;
    case 3220: RunBackspace(doc); return true;
    case 3240: DeleteWord(doc, false); return true;
    case 3260: DeleteWord(doc, true); return true;
    case 3340: CopySelection(doc, true); return true;
    case 3360: case 3380: case 3381: case 3382: case 3383: case 3384:
        RunPaste(doc, id, editing::ClipFormat::None);
        return true;
    case 3400: {
        std::uint32_t format = editing::ClipFormat::None;
        if (Dialogs().PasteSpecial(doc, format))
            RunPaste(doc, editing::PasteCommand::Paste, format);
        return true;
    }
    case 3480: {
        editing::ActionArguments none;
        doc.PerformOperation(EditAction::VodediDaruInsert, &none);
        PlayEvent(2420);
        return true;
    }
    case 3420:
        // Text the clipboard did not take stays where it is.
        if (CopySelection(doc, true))
            Cut(doc, 2360);
        return true;
    case 3460:
        if (Shell().VodediDaru())
            Shell().EmptyVodediDaru();
        PlayEvent(2400);
        return true;
    case 3485:
        Shell().SetOption(CommandOption::VodediDaruCollects, !Shell().Option(CommandOption::VodediDaruCollects));
        if (Shell().VodediDaru())
            Shell().RepaintVodediDaruButton();
        return true;
    case 3486:
        Shell().SetOption(CommandOption::VodediDaruPlainText, !Shell().Option(CommandOption::VodediDaruPlainText));
        return true;
    case 3510:
        Manager().ExecuteCommand(9020);
        Manager().ExecuteCommand(12020);
        return true;
    case 3511: PasteAllFormatting(doc); return true;
    case 3720:
        Shell().SetOverwrite(!Shell().Overwrite());
        Shell().RefreshBars();
        PlayEvent(2520);
        return true;
    case 3280: case 3300: case 3320: DeleteInLine(doc, id); return true;
    case 3740: case 3760: case 3780: case 3785: case 3800: case 3805: case 3810:
        SelectionCommand(doc, id);
        return true;
    case 3745: doc.InvertSelection(); return true;
    case 3840: doc.Undo(true); PlayEvent(2540); return true;
    case 3860: doc.Redo(); PlayEvent(2560); return true;
    case 3880: doc.UndoAll(); PlayEvent(2540); return true;
    case 3900: doc.RedoAll(); PlayEvent(2560); return true;
    case 3920: case 3930: case 3931: {
        model::TCompoundFragment* fitted = model::CloneFragment(*doc.selection);
        doc.ConstrainFragment(*fitted);
        const DocRange first = fitted->Count() ? fitted->GetRange(0) : DocRange{doc.cursor, doc.cursor};
        model::ReleaseFragment(fitted);
        if (id == 3920) {
            editing::ParagraphSpanArguments args;
            args.first = first.start.paragraph;
            args.last = first.end.paragraph;
            doc.PerformOperation(EditAction::JoinParagraphs, &args);
        } else {
            editing::SortParagraphsArguments args;
            args.first = first.start.paragraph;
            args.last = first.end.paragraph;
            args.descending = id == 3931;
            doc.PerformOperation(EditAction::SortParagraphs, &args);
        }
        return true;
    }
    case 3925: {
        editing::ParagraphSpanArguments args;
        const DocPosition at = SelectionStartOrCursor(doc);
        args.first = at.paragraph;
        args.last = doc.HasSelection() ? doc.selection->Last().end.paragraph : at.paragraph;
        doc.PerformOperation(EditAction::SplitParagraphs, &args);
        return true;
    }
    case 3935: case 3936: {
        editing::MoveParagraphsArguments args;
        args.direction = id == 3935 ? -1 : 1;
        doc.PerformOperation(EditAction::MoveParagraphs, &args);
        return true;
    }
    case 3940: CaseConversion(doc, 0, 0); return true;
    case 3960: CaseConversion(doc, 0, 1); return true;
    case 3980: CaseConversion(doc, 1, 0); return true;
    case 4000: CaseConversion(doc, 2, 0); return true;
    case 4020: CaseConversion(doc, 3, 0); return true;
    case 4025: CaseConversion(doc, 4, 0); return true;
    case 4030: CaseConversion(doc, 5, 0); return true;
    case 4531: case 4537: NewBookmark(doc); return true;
    case 4900: UpdateSelectedFields(doc); return true;
    case 5000: UpdateAllFields(doc); return true;
    case 3500: DuplicateSelection(doc); return true;
    case 5303: AutoMark(doc); return true;
    case 5300: case 5301: NewIndexEntry(doc); return true;
    case 4530: case 4532: case 4533: case 4536: Panels().BookmarkPanelCommand(id); return true;
    case 5305: case 5310: case 5320: Panels().IndexPanelCommand(id); return true;
    case 5352: {
        editing::LockRangesArguments args;
        args.unlock = true;
        args.objects = Panels().SelectedLockedRanges();
        if (!args.objects.empty())
            doc.PerformOperation(EditAction::LockRanges, &args);
        return true;
    }
    case 5353: case 5354: case 5355: LockedFragment(doc, id); return true;
    case 5350: LockSelection(doc, false); return true;
    case 5351: LockSelection(doc, true); return true;
    case 4550: SelectObjects(doc, SelectionLists(doc).hyperlinks); return true;
    case 4555: CopyHyperlinks(doc); return true;
    case 4565: DeleteObjects(doc, SelectionLists(doc).hyperlinks); return true;
    case 4630: UpdateTocPageNumbers(doc); return true;
    case 4600: case 4601: TableOfContentsFlow(doc, id); return true;
    case 4620: UpdateTableOfContents(doc); return true;
    case 4650: {
        editing::RemoveFieldWithLinksArguments remove;
        doc.PerformOperation(EditAction::RemoveFieldWithLinks, &remove);
        Shell().RefreshBars();
        return true;
    }
    case 4655: DeleteTableOfContents(doc); return true;
    case 5295: case 5330: case 5331: IndexFlow(doc, id); return true;
    case 4640: SelectObjects(doc, SelectionLists(doc).tableOfContents); return true;
    case 4645: CopyObjects(doc, SelectionLists(doc).tableOfContents); return true;
    case 5332: SelectObjects(doc, SelectionLists(doc).index); return true;
    case 5333: CopyObjects(doc, SelectionLists(doc).index); return true;
    case 5334: RemoveKeepingText(doc, SelectionLists(doc).index); return true;
    case 5335: DeleteObjects(doc, SelectionLists(doc).index); return true;
    case 4910: SelectObjects(doc, SelectedFields(doc)); return true;
    case 4915: CopyObjects(doc, SelectedFields(doc)); return true;
    case 4920: RemoveKeepingText(doc, SelectedFields(doc)); return true;
    case 4925: DeleteObjects(doc, SelectedFields(doc)); return true;
    case 5062: DeleteNotes(doc, SelectionLists(doc).notes); return true;
    case 5063: DeleteNotes(doc, SelectionLists(doc).footnotes); return true;
    case 5064: DeleteNotes(doc, SelectionLists(doc).endnotes); return true;
    case 5080: SelectObjects(doc, References(SelectionLists(doc).footnotes)); return true;
    case 5081: SelectObjects(doc, References(SelectionLists(doc).endnotes)); return true;
    case 5085: SelectObjects(doc, SelectionLists(doc).footnotes); return true;
    case 5086: SelectObjects(doc, SelectionLists(doc).endnotes); return true;
    case 3620: InsertFiles(doc); return true;
    case 3600: case 3605: InsertPictures(id); return true;
    case 3680: SaveSelection(doc, false); return true;
    case 5250: SaveSelection(doc, true); return true;
    case 3700: files::SavePictures(doc); return true;
    case 3630: InsertFieldFromDialog(doc); return true;
    case 4930: ModifyFieldProperties(doc); return true;
    case 3590: HorizontalLine(doc); return true;
    case 3440: AppendToVodediDaru(doc); return true;
    case 3445: CutToVodediDaru(doc); return true;
    case 3595: DropCap(doc); return true;
    case 5050: NoteDialog(doc, 0); return true;
    case 5100: InsertAddresses(doc); return true;
    case 5105: layout::ShowAddressBookManager(); return true;
    case 5260: ShowQuickTables(); return true;
    case 5074: NoteDialog(doc, 1); return true;
    case 5051: InsertNoteCommand(doc, false); return true;
    case 5052: InsertNoteCommand(doc, true); return true;
    case 5057: case 5058: case 5059: ConvertSelectedNotes(doc); return true;
    case 3820: editing::GoToLastEdit(doc); return true;
    case 5075: SwitchNote(doc, false); return true;
    case 5076: SwitchNote(doc, true); return true;
    case 3570: InsertPlainField(doc, 33); return true;
    case 3520: case 3540: case 3560: InsertDateTime(doc, id); return true;
    case 3580: Dialogs().ShowInsertSymbol(doc); return true;
    case 4500: Dialogs().ShowGoTo(doc); return true;
    case 4540: case 4541: Dialogs().ShowHyperlinkDialog(doc, id); return true;
    case 3640: case 3641: Proofing().ShowFindReplace(id - 3640); return true;
    // Find Next, Replace Next, Repeat and Replace All Next: the Find/Replace window's four actions.
    case 3645: case 3646: case 3647: case 3648: Proofing().RepeatFindAction(id - 3645); return true;
    case 3670: case 3671: case 3672: case 3675: {
        const CommandOption option = id == 3670   ? CommandOption::FindWholeWords
                                     : id == 3671 ? CommandOption::FindExactMatch
                                     : id == 3672 ? CommandOption::FindWildcards
                                                  : CommandOption::UseFindPanel;
        Shell().SetOption(option, !Shell().Option(option));
        return true;
    }
    case 3676: {
        // The window this once, whatever the option says.
        const std::int32_t panel = Shell().Option(CommandOption::UseFindPanel);
        Shell().SetOption(CommandOption::UseFindPanel, 0);
        Proofing().ShowFindReplace(-1);
        Shell().SetOption(CommandOption::UseFindPanel, panel);
        return true;
    }
    case 3678: Proofing().SaveCurrentSearch(); return true;
    case 3679: Proofing().EditSavedSearches(); return true;
    case 4120: Proofing().CalculateExpression(doc); return true;
    case 4220: {
        // The window shows the middle of the document's width; the vertical place stays.
        const SIZE client = layout::ViewClientSize(doc);
        doc.ScrollTo(std::max<int>(0, (doc.arrangement.canvas.cx - client.cx) / 2), doc.scroll.y);
        doc.Repaint();
        return true;
    }
    case 3571: InsertPlainField(doc, 26); return true;
    case 4538: {
        editing::RebuildFieldIndex(doc);
        std::vector<std::u16string> names;
        for (const auto& [name, object] : editing::FieldIndexOf(doc).bookmarkNames)
            names.push_back(name);
        std::u16string picked;
        if (!names.empty() && Dialogs().BrowseStringList(names, picked))
            editing::GoToBookmark(doc, picked, false, nullptr);
        return true;
    }
    case 4510: editing::GoToPreviousBookmark(doc); return true;
    case 4511: editing::GoToNextBookmark(doc); return true;
    case 4534: case 4535:
        Shell().SetOption(CommandOption::BookmarksByName, id == 4534);
        MarkListsOfOpenDocuments(doc);
        return true;
    case 4545: OpenHyperlinks(doc); return true;
    case 4546: editing::GoBackInLinkHistory(doc); return true;
    case 4547: editing::GoForwardInLinkHistory(doc); return true;
    case 4548: {
        editing::FieldIndexState& index = editing::FieldIndexOf(doc);
        index.linkHistory.clear();
        index.linkPosition = -1;
        Shell().RefreshBars();
        return true;
    }
    case 4560: {
        editing::ActionArguments none;
        doc.PerformOperation(EditAction::DeactivateSelectedHyperlinks, &none);
        return true;
    }
    case 4561: {
        editing::ActionArguments none;
        doc.PerformOperation(EditAction::ShowHyperlinkAddresses, &none);
        return true;
    }
    case 5065: case 5066: case 5067: case 5068: case 5069: case 5070:
        NavigateNotes(doc, id);
        return true;
    case 5315: case 5316:
        Shell().SetOption(CommandOption::IndexAlphabetical, id == 5315);
        MarkListsOfOpenDocuments(doc);
        return true;
    }
    return false;
}

// The join of two tables once the text between them went.
void JoinTablesAfterDeletion(TDoc& doc) {
    if (!Shell().Option(CommandOption::JoinTablesAfterDeletion) || doc.HasSelection())
        return;
    const int par = doc.cursor.paragraph;
    // The cursor starts the rows that came from the lower table, right after the upper one's last row.
    if (doc.cursor.offset != 0 || par <= 0 || !InTable(doc, par) || !InTable(doc, par - 1) ||
        !doc.IsRowEndParagraph(par - 1))
        return;
    editing::CellNavigationArguments args;
    args.paragraph = par;
    doc.PerformOperation(EditAction::AlignJoinedTableColumns, &args);
}

}  // namespace

std::u16string ApplyDateCase(const std::u16string& text, int setting) {
    auto upper = [](char16_t c) { return UpperCaseW(std::u16string_view(&c, 1))[0]; };
    std::u16string out = text;
    switch (setting) {
    case 1: out = UpperCaseW(out); break;
    case 2: out = LowerCaseW(out); break;
    case 3:
        if (!out.empty())
            out[0] = upper(out[0]);
        break;
    case 4: {
        out = LowerCaseW(out);
        bool inRun = false;
        for (char16_t& c : out) {
            const bool word = IsCharAlphaNumericW(c) != 0;
            if (word && !inRun)
                c = upper(c);
            inRun = word;
        }
        break;
    }
    default: break;
    }
    return out;
}

int DateTimeFieldType(int formatIndex, unsigned language) {
    constexpr unsigned kFrench = 12;
    const int dateFormats = (language & 0x3FF) == kFrench ? 28 : 18;
    return formatIndex < dateFormats ? 31 : 32;
}

PasteCall SetPasteCall(PasteCall call) {
    PasteCall old = pasteCall;
    pasteCall = call;
    return old;
}
QUILLORA_SERVICE_PORT(SetPasteCall, pasteCall != nullptr);

bool PasteCallInstalled() { return pasteCall != nullptr || editing::CurrentPasteClipboard() != nullptr; }

void ApplyToolAfterSelection() {
    TDoc* doc = Manager().GetCommandTargetDoc();
    if (!doc || !doc->HasSelection())
        return;
    switch (Shell().MouseMode()) {
    case MouseMode::FormatBrush: Manager().ExecuteCommand(15550); break;
    case MouseMode::Highlight:
        doc->operationKindOverride = 11;
        Manager().ExecuteCommand(12500);
        break;
    case MouseMode::FontColor:
        doc->operationKindOverride = 12;
        Manager().ExecuteCommand(12520);
        break;
    default: break;
    }
    // A command that did not run must not rename the next operation.
    doc->operationKindOverride = editing::kNoKindOverride;
}

void ExecuteEditInsertCommand(const ExecutionFrame& frame) {
    TDoc* target = frame.manager->GetCommandTargetDoc();
    if (target)
        Proofing().AccumulateEditingTime(*target);
    if (RunClipCommand(target, frame.id) || !target)
        return;
    TDoc& doc = *target;
    if (frame.id != 3840 && frame.id != 3860 && frame.id != 3880 && frame.id != 3900 && doc.multiSelectionOvertype)
        editing::EndMultiSelectionOvertype(doc);
    const bool outerRequest = joinTablesRequested;
    joinTablesRequested = false;
    struct Restore {
        bool value;
        ~Restore() { joinTablesRequested = value; }
    } restore{outerRequest};
    if ((frame.id == 4225 || frame.id == 4226) && frame.value) {
        // A browse kind given with Previous or Next holds for that one step (the page keys turn
        // whole pages by it).
        const std::int32_t kept = Shell().Option(CommandOption::BrowseObject);
        Shell().SetOption(CommandOption::BrowseObject, *static_cast<const std::int32_t*>(frame.value));
        BrowseObject(doc, frame.id == 4226);
        Shell().SetOption(CommandOption::BrowseObject, kept);
        return;
    }
    Run(doc, frame.id);
    if (joinTablesRequested)
        JoinTablesAfterDeletion(doc);
}

bool SelectDropCapsOfSelection(model::TDoc& document) {
    const std::vector<model::TField*> dropCaps = SelectionLists(document).dropCaps;
    return SelectObjects(document, dropCaps);
}

void FormatDropCapsOfSelection(model::TDoc& document) {
    const std::vector<model::TField*> dropCaps = SelectionLists(document).dropCaps;
    if (dropCaps.empty())
        return;
    constexpr int kMixed = static_cast<int>(editing::DropCapOptions::kKeep);
    // The settings the drop caps share; one that differs is mixed.
    model::DropCapSettings first;
    if (dropCaps.front()->dropCap)
        first = *dropCaps.front()->dropCap;
    int position = first.position, lines = first.lines, distance = first.distance;
    for (const model::TField* cap : dropCaps) {
        const model::DropCapSettings settings = cap->dropCap ? *cap->dropCap : model::DropCapSettings{};
        if (settings.position != first.position)
            position = kMixed;
        if (settings.lines != first.lines)
            lines = kMixed;
        if (settings.distance != first.distance)
            distance = kMixed;
    }
    std::u16string preview;
    model::DocRange range{};
    if (editing::GetFieldRange(document, *dropCaps.front(), range) && range.start.paragraph == range.end.paragraph)
        document.GetRangeTextW(range, 0, preview);
    std::u16string font;
    if (!Dialogs().ShowDropCapDialog(document, preview, position, lines, distance, font))
        return;
    if (position == 0) {
        Manager().ExecuteCommand(15132);
        return;
    }
    editing::ApplyDropCapsArguments args;
    args.objects = dropCaps;
    editing::DropCapOptions options;
    options.position = position;
    options.lines = lines;
    options.distance = distance;
    args.options = options;
    args.font = font;
    document.PerformOperation(EditAction::ApplyDropCaps, &args);
}

}  // namespace commands
