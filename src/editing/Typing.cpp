/*
 * Puts typed, formatted or copied text into a document, at the cursor or over a range, and sets
 * the bookmarks for typing over several selections and for fast navigation. The action routines
 * near the end unpack their arguments and call the worker functions; InstallTyping registers them.
 * Typing first reduces the selection to one replaceable range or to a caret, then replaces or
 * inserts. Both replacing functions go through ReplaceRange, which deletes the old text before the
 * new goes in at the same start. Formats travel through shared document state: cursorFormat,
 * typingFormat with its position, and switches pushed for a scope.
 */
#include "editing/Typing.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/DocSettingsOperations.h"
#include "editing/DropCaps.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/Hyperlinks.h"
#include "editing/ObjectTags.h"
#include "editing/Paste.h"
#include "editing/SubOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/lists/ListFormatting.h"
#include "editing/styles/StyleApplication.h"
#include "editing/tables/TableSelection.h"
#include "framework/CodePages.h"
#include "model/DocObjects.h"
#include "model/FormatRecords.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/Keyboard.h"
#include "platform/ServicePorts.h"

namespace editing {

// Classifies by Latin-1 code: letters, digits and the underscore belong to words, while spaces,
// punctuation and control characters up to 255 delimit them.
bool IsWordDelimiter(char16_t c) {
    // Everything above 255 counts as part of a word, so even an em dash, U+2014, does not delimit
    // here.
    if (c > 255)
        return false;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return false;
    // The two ordinal indicators and the micro sign act as letters. From 0xC0 up all codes are
    // letters except the multiplication sign 0xD7 and the division sign 0xF7.
    if (c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7))
        return false;
    return c != u'_';
}

using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

// Null until SetOvertypeQuery is called; typing then inserts and takes no following character.
OvertypeQuery overtypeQuery = nullptr;
// Zero means that no locale is in force, and GetTypingLanguageAndFont goes on to its other rules.
LANGID pastingLocale = 0;  // see PastingLocale

bool Overtyping() { return overtypeQuery && overtypeQuery(); }

// One printing character or a tab: what overtype replaces a character with.
bool IsSingleCharacter(const TypedText& text) {
    // Length is counted in UTF-16 units, so a character stored as a surrogate pair is not single.
    // Of the codes below 32 only the tab, 9, passes.
    if (text.isWide)
        return text.wide.size() == 1 && (text.wide[0] >= 32 || text.wide[0] == 9);
    // The cast keeps bytes from 128 up positive; as signed chars they would compare below 32 and
    // be refused.
    return text.narrow.size() == 1 && (static_cast<unsigned char>(text.narrow[0]) >= 32 || text.narrow[0] == 9);
}

// Only a lone carriage return is Enter; "a\r" is ordinary text that happens to hold a paragraph
// end.
bool IsEnter(const TypedText& text) { return text.isWide ? text.wide == u"\r" : text.narrow == "\r"; }

bool HasCarriageReturn(const TypedText& text) {
    return text.isWide ? text.wide.find(u'\r') != std::u16string::npos : text.narrow.find('\r') != std::string::npos;
}

// The flags that insertion understands out of the typing flags word.
int InsertionFlags(int flags) {
    // The same word also carries bits for deletion and for the typing functions, such as
    // TypingFlag::KeepSelection; only these four insertion bits get through.
    return flags & (InsertFlag::SelectInserted | InsertFlag::ObjectsNotOwned | InsertFlag::SmartSpacing |
                    InsertFlag::OutsideTable);
}

// Wide and narrow text go to different overloads, and neither is converted here.
void Insert(TDoc& document, const TypedText& text, const DocPosition& at, int flags) {
    if (text.isWide)
        InsertPlainText(document, std::u16string_view(text.wide), at, InsertionFlags(flags));
    else
        InsertPlainText(document, std::string_view(text.narrow), at, InsertionFlags(flags));
}

// Overtype takes the one character after the cursor; a paragraph end is never taken.
void OvertypeNextCharacter(TDoc& document) {
    const DocPosition cursor = document.cursor;
    // The last offset of a paragraph is its end mark: with ParLength 4 the characters stand at 0
    // to 2, so at offset 3 there is nothing to overtype.
    if (cursor.offset >= document.ParLength(cursor.paragraph) - 1)
        return;
    DeletionState state;
    DeleteRange(document, cursor, model::PositionAt(cursor.paragraph, cursor.offset + 1), DeleteFlag::KeepParagraphEnds, state);
    document.cursor = cursor;
}

// The range holds a cell or row end, or runs from inside a table to outside it.
bool CrossesTable(const TDoc& document, const DocRange& range) {
    // The end may name a paragraph past the document; clamping keeps the lookups below on existing
    // paragraphs.
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    // Equal answers at both ends do not settle it, since a table may lie between them or the range
    // may span several cells; the loop looks for those.
    if (document.IsInTable(range.start.paragraph) != document.IsInTable(last))
        return true;
    for (int p = range.start.paragraph; p <= last; ++p) {
        // A cell or row end counts only if the mark itself, at ParLength - 1, is in the range.
        // Part of a cell's text alone crosses nothing.
        const std::uint8_t code = ParagraphEndCode(document, p);
        if ((code == model::CharCode::CellEnd || code == model::CharCode::RowEnd) && document.IsInTable(p) &&
            model::RangeContainsPosition(model::PositionAt(p, document.ParLength(p) - 1), range))
            return true;
    }
    return false;
}

// Paragraphs outside a table are answered first, so GetRowRange is asked only about table
// paragraphs.
bool IsRowStart(TDoc& document, const DocPosition& position) {
    if (!document.IsInTable(position.paragraph))
        return false;
    DocRange row;
    document.GetRowRange(position.paragraph, row);
    return model::PositionsEqual(row.start, position);
}

// The range runs from the start of a table row to the end of a row end mark.
bool IsWholeRows(TDoc& document, const DocRange& range) {
    if (!IsRowStart(document, range.start))
        return false;
    // The same end can be written in two ways, and both are accepted: past the mark of the row end
    // paragraph, or as offset 0 of the paragraph after it.
    const DocPosition& end = range.end;
    if (document.IsRowEndParagraph(end.paragraph))
        return end.offset >= document.ParLength(end.paragraph);
    return end.offset == 0 && end.paragraph > 0 && document.IsRowEndParagraph(end.paragraph - 1);
}

// An empty range is turned into no selection at all instead of being stored with zero length.
void SetSingleSelection(TDoc& document, const DocRange& range) {
    if (model::IsRangeEmpty(range))
        model::ResetFragment(*document.selection);
    else
        document.selection->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph,
                                           range.end.offset);
}

// The story's last paragraph end stays, unless the whole last paragraph may go.
void KeepStoryEnd(TDoc& document, const DocPosition& start, DocPosition& end, int flags) {
    const int story = document.GetStoryOfParagraph(start.paragraph);
    const int last = document.GetStoryEnd(story);
    // Only a range that takes in the story's final mark needs care. An end in an earlier
    // paragraph, or at most at ParLength - 1 of the last one, is left as it is.
    if (end.paragraph != last || end.offset < document.ParLength(last))
        return;
    // With several sections, a paragraph that its section names as firstParagraph is not given up
    // whole.
    const bool startsSection = document.SectionCount() > 1 && document.GetSectionOfParagraph(start.paragraph) &&
                               document.GetSectionOfParagraph(start.paragraph)->firstParagraph == start.paragraph;
    // Letting the mark go needs the caller's flag, a range that begins at offset 0, and a start
    // beyond the story's first paragraph, so that the story keeps at least one paragraph.
    const bool wholeLast = (flags & DeleteFlag::WholeLastParagraph) && start.offset == 0 &&
                           start.paragraph != document.GetStoryStart(story) && !startsSection;
    // With ParLength 6, an end offset of 6 becomes 5, just before the mark.
    if (!wholeLast)
        end.offset = document.ParLength(last) - 1;
}

// Deletes start..end with the object tags lifted around it; insertNew then puts the new text at
// start.
template <typename InsertNew>
void ReplaceRange(TDoc& document, DocPosition start, DocPosition end, int flags, InsertNew insertNew) {
    // Read once before any edit, so that lifting the tags and restoring them below go by the same
    // answer.
    const bool keepTags = document.Switch(TypingTempFlag::KeepObjectTags);
    // Note marks go with their notes before the other tags are lifted.
    if (!(flags & DeleteFlag::KeepLinkedStories) && document.GetStoryOfParagraph(start.paragraph) == model::Story::Main) {
        DeletionState state;
        DeleteNotesInRange(document, start, end, state);
    }
    {
        // Tells the deletion that the object tags are dealt with here. The push ends with this
        // block, before RestoreObjectTags runs.
        FlagPush callerTags(document, DeleteTempFlag::CallerManagesTags);
        DocRange range;
        model::MakeRangeFromPositions(start, end, range);
        if (!keepTags)
            LiftObjectTags(document, range, true);
        // The deletion gets no smart spacing, because new text takes the old text's place; the
        // insertion has a flag of its own for it.
        DeleteText(document, range, flags & ~DeleteFlag::SmartSpacing);
        // Read again after the deletion, when other text may stand around start.
        document.formatAfter = CharFormatAt(document, start);
        // At offset 0 there is no character in front, so both sides take the format found at
        // start.
        if (start.offset == 0)
            document.formatBefore = document.formatAfter;
        // The cursor has to begin at start: once insertNew has run, start to cursor is taken as
        // the extent of the new text when the tags are restored.
        document.cursor = start;
        FlagPush lifted(document, InsertTempFlag::TagsLiftedByCaller);
        insertNew(start);
    }
    if (!keepTags)
        RestoreObjectTags(document, start, document.cursor);
}

// Builds a formatted block of the text of range: the first piece starts with the tags of the
// format in force there, every whole paragraph carries its format.
std::string BlockOfRange(TDoc& document, const DocRange& range, int& paragraphEnds) {
    TMemory block;
    // Counts the paragraph breaks written to the block; InsertFormattedBlock wants this number
    // along with the bytes.
    paragraphEnds = 0;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < document.ParagraphCount(); ++p) {
        const model::TPar& paragraph = *document.Paragraph(p);
        // Offsets count characters, while the stream is bytes with tags in between, so each end of
        // the range is converted to a stream position.
        const int from = p == range.start.paragraph ? CharStartPosition(paragraph, range.start.offset) : 0;
        // The mark is included when the range runs on into a later paragraph or ends at Length().
        // An end at Length() - 1 stops before the mark and writes no break.
        const bool whole = p < range.end.paragraph || range.end.offset >= paragraph.Length();
        const int to = whole ? paragraph.Stream().Size() : CharStartPosition(paragraph, range.end.offset);
        if (p == range.start.paragraph) {
            // Every slot, unset ones at the program's default: the block joins text whose
            // format may differ (a bold paragraph mark, say) and must not take it on.
            const AttributeState state = AttributeStateAt(paragraph, from);
            for (int slot = 0; slot < model::CharSlot::Count; ++slot)
                model::AppendParagraphTag(block, slot,
                                          static_cast<std::uint32_t>(state.present[slot] ? state.value[slot]
                                                                                         : model::DefaultCharFormat()[slot]));
        }
        if (to > from)
            block.Append(paragraph.Stream().Data() + from, to - from);
        if (whole) {
            model::AppendParagraphBreak(block, paragraph.format);
            ++paragraphEnds;
        }
    }
    return std::string(block.View());
}

// Calls visit(position, type, value) for each tag of a formatted block.
template <typename Visit>
void ForEachBlockTag(const std::string& block, Visit visit) {
    // Each step moves over one unit: a whole tag, a paragraph end with its format, or a single
    // byte. The format must be skipped as a unit, because its raw bytes can be zero and would
    // otherwise be taken for tags.
    for (std::size_t pos = 0; pos < block.size();) {
        // A zero byte too close to the end for a full tag falls through to the single-byte step,
        // which keeps TagValueAt inside the block.
        if (block[pos] == 0 && pos + model::kTagSize <= block.size()) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
            visit(pos, static_cast<int>(data[pos + 1]), model::TagValueAt(data, static_cast<int>(pos)));
            pos += model::kTagSize;
        } else if (block[pos] == kBlockParagraphEnd && pos + 1 < block.size() && block[pos + 1] == kBlockParagraphFormat) {
            // Two marker bytes come before the stored ParFormat, hence 2 plus its size.
            pos += 2 + sizeof(model::ParFormat);
        } else {
            ++pos;
        }
    }
}

// The value of these tags is an object's handle, which ObjectHandles collects and
// WithoutSharedObjects compares.
bool IsSharedObjectTag(int type) {
    return type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd || type == model::TagType::Shape;
}

std::set<std::uint32_t> ObjectHandles(const std::string& block) {
    // A set keeps a handle once, however many tags carry it.
    std::set<std::uint32_t> handles;
    ForEachBlockTag(block, [&](std::size_t, int type, std::uint32_t value) {
        if (IsSharedObjectTag(type))
            handles.insert(value);
    });
    return handles;
}

// Objects that no transfer could copy would stand twice in the document: the copy goes
// without their tags.
std::string WithoutSharedObjects(const std::string& block, const std::set<std::uint32_t>& original) {
    std::string out;
    // End of the input already dealt with. Dropping a tag at position 10 appends bytes 0 to 9 and
    // moves this to 10 + kTagSize, so the tag is never copied.
    std::size_t copied = 0;
    ForEachBlockTag(block, [&](std::size_t pos, int type, std::uint32_t value) {
        // A tag is dropped only if its handle was in the block before the hand-over; tags of fresh
        // copies and of other types pass through.
        if (!IsSharedObjectTag(type) || !original.count(value))
            return;
        out.append(block, copied, pos - copied);
        copied = pos + model::kTagSize;
    });
    // Adds the stretch after the last dropped tag, which is the whole block when nothing was
    // dropped.
    out.append(block, copied, std::string::npos);
    return out;
}

}  // namespace

TypedText TypedTextFromArguments(const std::string& bytes, int flags) {
    TypedText text;
    // Without the flag the bytes are kept as they came; no code page is applied here.
    if (!(flags & InsertFlag::Utf16)) {
        text.narrow = bytes;
        return text;
    }
    text.isWide = true;
    // Units are stored low byte first: 0x41 0x04 gives 0x0441. The condition i + 1 leaves out an
    // odd last byte, and the casts keep a byte from 0x80 up from spreading its sign into the other
    // half.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// Passing null is allowed and switches overtyping off again.
void SetOvertypeQuery(OvertypeQuery query) { overtypeQuery = query; }
QUILLORA_SERVICE_PORT(SetOvertypeQuery, overtypeQuery != nullptr);

// Each object remembers the locale it displaced, so nested scopes unwind correctly when they end
// in reverse order. The value is one for the whole program part, not one for each document.
PastingLocale::PastingLocale(LANGID locale) : previous_(pastingLocale) { pastingLocale = locale; }
PastingLocale::~PastingLocale() { pastingLocale = previous_; }

// Returns false with both outputs untouched when the language in force must be kept. The language
// comes from cursorFormat and the switches, so cursorFormat has to describe the insertion point
// before the call.
bool GetTypingLanguageAndFont(TDoc& document, std::int32_t font, LANGID& language, std::int32_t& typingFont) {
    if (document.Switch(TypingTempFlag::KeepTypingLanguage))
        return false;
    // The low word of a keyboard layout handle is its language identifier.
    const LANGID keyboard = LOWORD(reinterpret_cast<DWORD_PTR>(GetKeyboardLayout(0)));
    const std::int32_t current = document.cursorFormat[model::CharSlot::Language];
    const std::int32_t stored = document.defaultCharFormat[model::CharSlot::Language];
    // A mixed value is no language and this cast of it means nothing, but one of the branches
    // below then replaces it.
    LANGID chosen = static_cast<LANGID>(current);
    // The rules run in order of precedence: pasting locale, the document's stored language, the
    // keyboard layout, and last the language at the cursor. With English text and a German layout
    // both use code page 1252, so the text's language stays; a Greek layout, on 1253, takes over.
    if (document.Switch(TypingTempFlag::PastingText) && pastingLocale != 0)
        chosen = pastingLocale;
    else if (document.Switch(TypingTempFlag::DocumentLanguage) && stored > 0 && stored != model::kMixed)
        chosen = static_cast<LANGID>(stored);
    else if (current == model::kMixed || document.Switch(TypingTempFlag::KeyboardLanguage) ||
             CodePageOfLocale(static_cast<LANGID>(current)) != 1252 || CodePageOfLocale(keyboard) != 1252)
        chosen = keyboard;
    // A nonzero defaultLanguage overrides whatever the rules above chose.
    language = document.defaultLanguage ? static_cast<LANGID>(document.defaultLanguage) : chosen;
    typingFont = font;
    // Looks up the document font that matches the given one in the language's character set. A
    // mixed value names no font, so it is returned as given, as is any font while there is no
    // FontManager.
    if (model::FontManager && font != model::kMixed)
        typingFont = model::FontManager->GetDocFontForCharset(model::FontManager->GetFontKey(font),
                                                              static_cast<std::int32_t>(CharsetOfLocale(language, true)));
    return true;
}

LANGID GetLanguageAtCursor(TDoc& document) {
    const std::int32_t language = document.cursorFormat[model::CharSlot::Language];
    if (language != model::kMixed)
        return static_cast<LANGID>(language);
    // With a mixed cursor format, the start of the first range decides. The format is asked for
    // one offset further on, so that it is that of the first selected character and not of the one
    // before it: for a start at 4 it asks at 5.
    const DocPosition start = document.selection->GetRange(0).start;
    return static_cast<LANGID>(CharFormatAt(document, model::PositionAt(start.paragraph, start.offset + 1))[model::CharSlot::Language]);
}

// Leaves one range that can be replaced as a whole, or no selection and a caret. TypeText and
// TypeFormattedText call this first and then only need to test HasSelection.
void PrepareSelectionForTyping(TDoc& document) {
    if (!document.HasSelection())
        return;
    model::TCompoundFragment& selection = *document.selection;
    bool noteEnd = false;
    // A note end in even one range rules out replacing, because it must survive the typing.
    for (int i = 0; i < selection.Count(); ++i)
        noteEnd = noteEnd || document.RangeTouchesNoteEnd(selection.GetRange(i));
    if (selection.Count() <= 1 && !noteEnd) {
        DocRange range = selection.GetRange(0);
        // A range that crosses no table border or cell end is kept as selected, as is one whose
        // caller allows cell ends to go.
        if (!CrossesTable(document, range) || document.Switch(DeleteTempFlag::CellEndAllowed))
            return;
        DocRange cell;
        document.GetCellRange(range.start.paragraph, cell);
        // Exactly one whole cell can still be typed over, provided that its end mark is left out
        // of the range.
        if (model::RangesEqual(cell, range) && document.IsInTable(range.start.paragraph)) {
            range.end.offset -= 1;  // the cell end stays
            // An end at offset 0 of a later paragraph is rewritten as the end of the paragraph
            // before. If the cell holds paragraphs of length 5 and 1, the end goes from (1,1) to
            // (1,0) and then to (0,5).
            if (range.end.offset == 0 && range.end.paragraph > range.start.paragraph)
                range.end = model::PositionAt(range.end.paragraph - 1, document.ParLength(range.end.paragraph - 1));
            SetSingleSelection(document, range);
            return;
        }
    }
    // What is left cannot be replaced as one range, so nothing is deleted and the text goes in
    // behind the first range.
    document.cursor = selection.GetRange(0).end;
    model::ResetFragment(selection);
}

namespace {

// Text of one paragraph replaced by text that leaves the paragraph as it was (a selection typed
// over with what it holds, a correction or a completion already in place) is no step of the
// user's: the replacement's sub-operations are taken back, so that undo does not hold a step
// that changes nothing. Both sides are compared as normalised streams, which hold the text,
// its formats and its object tags.
class UnchangedParagraphCheck {
public:
    UnchangedParagraphCheck(TDoc& document, const DocPosition& start, const DocPosition& end)
        : open_(HistoryOf(document).open), paragraph_(start.paragraph) {
        // Only one paragraph's bytes are recorded, so a range over several is not checked; without
        // an open operation there are no sub-operations to take back.
        if (!open_ || start.paragraph != end.paragraph)
            return;
        // Sub-operations below this index were there before the replacement and stay when it is
        // taken back.
        steps_ = open_->Count();
        paragraphs_ = document.ParagraphCount();
        model::TPar& paragraph = *document.Paragraph(paragraph_);
        // Reading the formats above has normalised the paragraph already; this only makes sure.
        model::NormalizeParagraphStream(paragraph);
        // A copy of the bytes is needed, since the paragraph's own stream changes during the
        // replacement.
        before_.assign(paragraph.Stream().View());
        format_ = paragraph.format;
        armed_ = true;
    }
    // Has to run straight after the replacement: UndoFrom takes back everything from steps_ on, so
    // any step added in between, such as a restored drop cap, would go with it.
    void TakeBackWhenUnchanged(TDoc& document) const {
        // A different paragraph count already proves a change, and paragraph_ could then point at
        // other text.
        if (!armed_ || HistoryOf(document).open != open_ || open_->Count() <= steps_ ||
            document.ParagraphCount() != paragraphs_)
            return;
        const model::TPar& paragraph = *document.Paragraph(paragraph_);
        if (paragraph.Stream().View() == before_ && model::ParFormatsEqual(paragraph.format, format_)) {
            open_->UndoFrom(document, steps_);
            HistoryOf(document).stepsTakenBack = true;
        }
    }

private:
    // The operation open at construction. The check requires the same one later, because steps_ is
    // an index into its sub-operations.
    TOperation* open_;
    int paragraph_;
    // Stays false when the constructor recorded nothing; TakeBackWhenUnchanged then does nothing.
    bool armed_ = false;
    int steps_ = 0, paragraphs_ = 0;
    std::string before_;
    model::ParFormat format_{};
};

}  // namespace

void ReplaceRangeWithText(TDoc& document, DocPosition start, DocPosition end, const TypedText& text, int flags) {
    if (start.paragraph < 0 || start.paragraph >= document.ParagraphCount())
        return;
    // StartOfText may move the start, so it comes before the story end check and everything else
    // that depends on the range.
    start = StartOfText(document, start);
    end.paragraph = std::min(end.paragraph, document.ParagraphCount() - 1);
    KeepStoryEnd(document, start, end, flags);
    // Done while the old text still stands, because the covering link is looked for by the old
    // positions.
    if (!document.Switch(TypingTempFlag::KeepHyperlink))
        DeactivateHyperlinkCovering(document, start, end);
    // Paired with RestoreDropCap further down; there is no early return between the two, and none
    // should be added.
    LiftDropCap(document, start);
    // Letters of other drop caps that the range takes make no drop cap any more.
    DocRange replaced;
    model::MakeRangeFromPositions(start, end, replaced);
    RemoveDropCapsIn(document, replaced);

    std::vector<model::ParFormat> saved;
    // Formats are saved only for wide text with a paragraph end that replaces a range over several
    // paragraphs. Otherwise saved stays empty and the step that puts them back is skipped.
    if (document.Switch(TypingTempFlag::KeepParagraphFormats) && start.paragraph != end.paragraph &&
        text.isWide && HasCarriageReturn(text)) {
        // An end past the paragraph's mark also affects the paragraph behind it, so that format is
        // saved too: replacing paragraphs 2 and 3 whole saves those of 2, 3 and 4.
        const int last = end.offset >= document.ParLength(end.paragraph) ? end.paragraph + 1 : end.paragraph;
        for (int p = start.paragraph; p <= last && p < document.ParagraphCount(); ++p)
            saved.push_back(document.Paragraph(p)->format);
    }

    // Read before the deletion, as it describes the text about to go. GetTypingLanguageAndFont
    // later takes the current language from here.
    document.cursorFormat = CharFormatAt(document, start);
    const model::CharFormat replacedFormat = document.cursorFormat;
    const UnchangedParagraphCheck unchanged(document, start, end);
    const std::int32_t background = document.cursorFormat[model::CharSlot::BackColor];
    ReplaceRange(document, start, end, flags, [&](const DocPosition& at) {
        // At a paragraph's start no character stands before the new text: it keeps the look of
        // the text it replaces, not of the text that follows (a capital put in for "x" before a
        // bold word stays plain).
        model::CharFormat format = at.offset == 0 ? replacedFormat : CharFormatAt(document, at);
        // The background stays that of the replaced text, even when the format just read comes
        // from a neighbour with another one.
        format[model::CharSlot::BackColor] = background;
        LANGID language = 0;
        std::int32_t font = 0;
        if (GetTypingLanguageAndFont(document, format[model::CharSlot::Font], language, font)) {
            format[model::CharSlot::Language] = language;
            format[model::CharSlot::Font] = font;
        }
        // A typing format applies only at the position recorded with it, so the two are set
        // together.
        if (!document.Switch(TypingTempFlag::KeepInsertFormat)) {
            document.typingFormat = format;
            document.typingFormatAt = at;
        }
        // Raised for the length of this insertion, unless KeepInsertFormat is set, in which case
        // no typing format was recorded above.
        FlagPush typingFormat(document, TempFlag::TypingFormatChanged, !document.Switch(TypingTempFlag::KeepInsertFormat));
        Insert(document, text, at, flags);
    });
    unchanged.TakeBackWhenUnchanged(document);

    if (!saved.empty()) {
        std::vector<TFormatParsOperation::Record> records;
        // Covers the new paragraphs from start to the cursor, which now stands at the end of the
        // inserted text. Saved formats are dealt out in order and the last one repeats: 2 saved
        // formats over 4 paragraphs use indexes 0, 1, 1, 1.
        for (int p = start.paragraph, i = 0; p <= document.cursor.paragraph; ++p, ++i)
            records.push_back(ParFormatRecord(
                document, p, saved[std::min<std::size_t>(static_cast<std::size_t>(i), saved.size() - 1)]));
        ExecuteParFormatRecords(document, std::move(records));
    }
    RestoreDropCap(document);
    // Clears the selection kept in the post actions, so that a caret remains unless the caller
    // asked for the selection.
    if (!(flags & TypingFlag::KeepSelection))
        model::ResetFragment(*document.GetPostActions().selection);
}

// The block brings its own character and paragraph formats, so unlike ReplaceRangeWithText no
// typing language, font or format is worked out here.
void ReplaceRangeWithBlock(TDoc& document, DocPosition start, DocPosition end, const std::string& block,
                           int paragraphEnds, int flags) {
    if (start.paragraph < 0 || start.paragraph >= document.ParagraphCount())
        return;
    start = StartOfText(document, start);
    end.paragraph = std::min(end.paragraph, document.ParagraphCount() - 1);
    KeepStoryEnd(document, start, end, flags);
    DocRange replaced;
    model::MakeRangeFromPositions(start, end, replaced);
    RemoveDropCapsIn(document, replaced);
    ReplaceRange(document, start, end, flags, [&](const DocPosition& at) {
        // The story is looked up at the insertion point, after the old text has gone.
        InsertFormattedBlock(document, block, at, paragraphEnds,
                             static_cast<std::uint8_t>(document.GetStoryOfParagraph(at.paragraph)), InsertionFlags(flags));
    });
    if (!(flags & TypingFlag::KeepSelection))
        model::ResetFragment(*document.GetPostActions().selection);
}

namespace {

// The cursor's paragraph, an empty list item, leaves its list; false when it is no such item.
bool EndListAtEmptyItem(TDoc& document) {
    const int paragraph = document.cursor.paragraph;
    // A length of 1 is the end mark alone, that is, an empty paragraph.
    if (paragraph < 0 || paragraph >= document.ParagraphCount() || document.ParLength(paragraph) != 1)
        return false;
    const std::int32_t list = model::GetParFormatAttr(document.Paragraph(paragraph)->format, model::ParAttr::List);
    // 0 stands for no list, and a mixed value names no single list to leave.
    if (list == 0 || list == model::kMixed)
        return false;
    RemoveListFormatting(document, paragraph, paragraph);
    // The live selection and the one in the post actions are both cleared, which leaves just the
    // caret in the former item.
    model::ResetFragment(*document.selection);
    model::ResetFragment(*document.GetPostActions().selection);
    document.SetSwitch(TypingTempFlag::ListEnded, true);
    return true;
}

// Text typed at the caret is in the typing language, as over a selection: the keyboard
// layout's when the rule says so (a new document, a changed layout, a layout or text outside
// the Western code page), else the language at the caret; the font follows in that language's
// character set. Both go in as the typing format at the caret, on top of what the user chose
// there (bold set before typing stays).
void InsertInTypingLanguage(TDoc& document, const TypedText& text, int flags) {
    // A typing format set for another position is left over from elsewhere and is ignored.
    const bool chosenHere = document.Switch(TempFlag::TypingFormatChanged) &&
                            model::PositionsEqual(document.typingFormatAt, document.cursor);
    // Merged first, so that the language and font rules start from a font just chosen by the user
    // and not from the one in the surrounding text.
    if (chosenHere)
        model::MergeCharAttrs(document.cursorFormat, document.typingFormat);
    LANGID language = 0;
    std::int32_t font = 0;
    // When the language is to be kept, or language and font already match, the text goes in
    // without touching the typing format.
    if (!GetTypingLanguageAndFont(document, document.cursorFormat[model::CharSlot::Font], language, font) ||
        (language == document.cursorFormat[model::CharSlot::Language] &&
         font == document.cursorFormat[model::CharSlot::Font])) {
        Insert(document, text, document.cursor, flags);
        return;
    }
    // Starting from an all-mixed format leaves language and font as the only slots with a definite
    // value, so the other attributes are not forced on the new text.
    if (!chosenHere)
        document.typingFormat = model::AllMixedCharFormat();
    document.typingFormat[model::CharSlot::Language] = document.cursorFormat[model::CharSlot::Language] = language;
    document.typingFormat[model::CharSlot::Font] = document.cursorFormat[model::CharSlot::Font] = font;
    document.typingFormatAt = document.cursor;
    // The typing format set above is in force only while the flag is up, and the push takes it
    // down again after the insertion.
    FlagPush typingFormat(document, TempFlag::TypingFormatChanged, true);
    Insert(document, text, document.cursor, flags);
}

}  // namespace

// Over a selection the text is simply replaced. Ending a list, overtyping and switching to the
// following style belong to typing at a caret and are reached only without a selection.
void TypeText(TDoc& document, const TypedText& text, int flags) {
    PrepareSelectionForTyping(document);
    if (document.HasSelection()) {
        const DocRange range = document.selection->GetRange(0);
        ReplaceRangeWithText(document, range.start, range.end, text, flags);
        return;
    }
    // May move the cursor, so it comes before the paragraph and the format at the cursor are read.
    MoveCursorOffRowEnd(document);
    // Enter in an empty list item ends the list right there: the item becomes a plain empty
    // paragraph and no second empty paragraph is made below it.
    if (IsEnter(text) && EndListAtEmptyItem(document))
        return;
    document.cursorFormat = CharFormatAt(document, document.cursor);
    InsertInTypingLanguage(document, text, flags);
    // The deletion comes after the insertion, when the cursor stands behind the new character:
    // with the caret between a and b in "abc", typing X gives "aXbc" and then "aXc".
    if (Overtyping() && !document.Switch(TempFlag::VodediDaruInserting) && IsSingleCharacter(text))
        OvertypeNextCharacter(document);
    if (!IsEnter(text))
        return;

    const int paragraph = document.cursor.paragraph;
    // The cursor is now in the paragraph after the break. If only the end mark follows it, Enter
    // was pressed at a paragraph's end; text split in the middle keeps its style in both halves.
    if (document.cursor.offset == document.ParLength(paragraph) - 1 && document.styleList) {
        const int style = model::GetParFormatAttr(document.Paragraph(paragraph)->format, model::ParAttr::Style);
        // The index comes from the paragraph format, so it is checked against the list before use.
        if (style >= 0 && style < document.styleList->Count()) {
            const int next = (*document.styleList)[style].next;
            // A negative next, or a style that is followed by itself, leaves the new paragraph as
            // it is.
            if (next >= 0 && next != style && next < document.styleList->Count()) {
                // The end mark is part of the range: for an empty paragraph it runs from 0 to 1.
                const model::DocRange whole{{paragraph, 0}, {paragraph, document.ParLength(paragraph)}};
                ApplyStyle(document, nullptr, &whole, next, true);
                document.SetSwitch(TypingTempFlag::ListEnded, false);
            }
        }
    }
}

void TypeFormattedText(TDoc& document, const std::string& block, int paragraphEnds, int flags) {
    PrepareSelectionForTyping(document);
    if (document.HasSelection()) {
        const DocRange range = document.selection->GetRange(0);
        ReplaceRangeWithBlock(document, range.start, range.end, block, paragraphEnds, flags);
        return;
    }
    MoveCursorOffRowEnd(document);
    InsertFormattedBlock(document, block, document.cursor, paragraphEnds,
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(document.cursor.paragraph)),
                         InsertionFlags(flags));
    // Overtype takes just one character whatever the block holds, so here the CharacterByCode
    // switch decides and the block's contents are not examined.
    if (Overtyping() && !document.Switch(TempFlag::VodediDaruInserting) &&
        document.Switch(TypingTempFlag::CharacterByCode))
        OvertypeNextCharacter(document);
}

// Works in three stages. Unfit ranges and targets are turned away before any text changes, the
// source is then captured as a block with objects of its own, and the block goes in at the target,
// for a move after the source has been deleted.
void CopyRangeTo(TDoc& document, const model::TCompoundFragment* fragment, const DocPosition& start,
                 const DocPosition& end, const DocPosition& target, int flags) {
    std::vector<DocRange> ranges;
    if (fragment) {
        // Normalising works on a clone, so the caller's fragment stays as it was passed. The clone
        // is given back through ReleaseFragment on every way out.
        std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> copy(
            model::CloneFragment(*fragment), model::ReleaseFragment);
        copy->Normalize();
        for (int i = 0; i < copy->Count(); ++i)
            ranges.push_back(copy->GetRange(i));
    } else {
        DocRange range;
        model::MakeRangeFromPositions(start, end, range);
        ranges.push_back(range);
    }
    const int count = document.ParagraphCount();
    for (DocRange& range : ranges) {
        if (range.start.paragraph < 0 || range.start.paragraph >= count)
            return;
        range.start = StartOfText(document, range.start);
        // An end beyond the document becomes the end of the last paragraph, mark included.
        if (range.end.paragraph >= count)
            range.end = model::PositionAt(count - 1, document.ParLength(count - 1));
    }
    // The adjustments above can leave a range empty or reversed, and such a range holds nothing to
    // copy.
    std::erase_if(ranges, [](const DocRange& range) { return model::ComparePositions(range.end, range.start) <= 0; });
    if (ranges.empty() || target.paragraph < 0 || target.paragraph >= count)
        return;
    // A row end holds no text: as typed text, the copy goes to the start of the next paragraph.
    DocPosition destination = target;
    if (document.IsRowEndParagraph(destination.paragraph)) {
        // Only a following paragraph of the same story will do; without one nothing is copied.
        const int next = destination.paragraph + 1;
        if (next >= count || document.GetStoryOfParagraph(next) != document.GetStoryOfParagraph(destination.paragraph))
            return;
        destination = model::PositionAt(next, 0);
    }
    const bool move = flags & TypingFlag::Move;
    // Text cannot move into itself: if the target touches even one source range, the whole move is
    // dropped.
    for (const DocRange& range : ranges)
        if (move && model::RangeTouchesPosition(destination, range))
            return;
    // Cell and row ends travel only as whole rows, to a paragraph start outside a table or the
    // start of a row: anywhere else they would leave a table without its rows or a row end
    // holding text.
    bool carriesTable = false, wholeRows = true;
    // wholeRows can be cleared only by ranges that cross a table, so ranges of plain text have no
    // say in it.
    for (const DocRange& range : ranges)
        if (CrossesTable(document, range)) {
            carriesTable = true;
            wholeRows = wholeRows && IsWholeRows(document, range);
        }
    if (carriesTable && (!wholeRows || destination.offset != 0 ||
                         (document.IsInTable(destination.paragraph) && !IsRowStart(document, destination))))
        return;

    // Whole words (the caller's smart spacing for a single range) get their spaces where they
    // land, as they lose them where they leave.
    int insertion = (flags & TypingFlag::KeepSelection) ? InsertFlag::SelectInserted : 0;
    if ((flags & DeleteFlag::SmartSpacing) && ranges.size() == 1)
        insertion |= InsertFlag::SmartSpacing;

    // A single copy travels as RTF in memory when the readers are there.
    if (!move && ranges.size() == 1 && CopyRangeThroughTransfer(document, ranges[0], destination, insertion))
        return;

    // Several ranges arrive one after the other, each closed by a paragraph end.
    std::string block;
    int paragraphEnds = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        int ends = 0;
        block += BlockOfRange(document, ranges[i], ends);
        paragraphEnds += ends;
        // A range that already closed with a break needs no other, and the last one stays open:
        // the ranges "a" and "b" become a, a break, b, with paragraphEnds at 1.
        if (ranges.size() > 1 && ends == 0 && i + 1 < ranges.size()) {
            TMemory breakBytes;
            model::AppendParagraphTag(breakBytes, model::TagType::Special, model::CharCode::ParagraphEnd);
            // The added break takes the format of the paragraph in which its range ends.
            model::AppendParagraphBreak(breakBytes, document.Paragraph(ranges[i].end.paragraph)->format);
            block += breakBytes.View();
            ++paragraphEnds;
        }
    }
    // The copy gets objects of its own. A block handed over whole ends with a paragraph end;
    // the open tail of this one is closed for the hand-over and opened again.
    const bool openTail = block.empty() || block.back() != kBlockParagraphEnd;
    // Must be collected before the hand-over, since it is the only record of the handles that the
    // block came with.
    const std::set<std::uint32_t> original = ObjectHandles(block);
    TMemory bytes;
    bytes.Append(block.data(), static_cast<int>(block.size()));
    if (openTail)
        bytes.AppendByte(static_cast<std::uint8_t>(kBlockParagraphEnd));
    if (!document.TakeBlockObjects(document, bytes, model::BlockObjects::Copy))
        return;
    block = WithoutSharedObjects(std::string(bytes.View()), original);
    // Removes the closing byte appended above. WithoutSharedObjects takes out tags only, so that
    // byte is still the last one.
    if (openTail)
        block.pop_back();

    DocPosition insertAt = destination;
    if (move) {
        // An empty bookmark keeps the target's place while the source goes.
        auto owned = std::make_unique<model::TField>();
        owned->kind = model::FieldKind::Bookmark;
        owned->flags = model::FieldFlag::HiddenBookmark;
        owned->instruction = u"\x01";
        // The document owns the bookmark once it is adopted; the plain pointer is kept to find its
        // place again and to take its tags out.
        model::TField* mark = owned.get();
        document.AdoptObject(std::move(owned));
        InsertObjectTags(document, mark, destination.paragraph, destination.offset, destination.paragraph,
                         destination.offset);
        {
            FlagPush cells(document, DeleteTempFlag::WholeCells);
            model::TCompoundFragment* sources = model::AcquireFragment();
            sources->SetCount(static_cast<int>(ranges.size()));
            for (std::size_t i = 0; i < ranges.size(); ++i)
                sources->GetRange(static_cast<int>(i)) = ranges[i];
            // The bits that speak to CopyRangeTo itself are removed, while the deletion flags,
            // smart spacing among them, are passed on.
            DeleteText(document, sources, {}, {}, flags & ~(TypingFlag::Move | TypingFlag::KeepSelection));
            model::ReleaseFragment(sources);
        }
        // Deleting the source may have shifted the target, so its place is read back from the
        // bookmark. If two paragraphs in front of a target in paragraph 8 have gone, it is now in
        // paragraph 6.
        DocRange place;
        if (GetFieldRange(document, *mark, place))
            insertAt = place.start;
        (new TInsDelFieldOperation(true, mark, ObjectTagMode::Both, {place.start.paragraph, place.start.offset, 0},
                                   {place.end.paragraph, place.end.offset, 0}, 0))
            ->Execute(document);
    }
    document.cursor = insertAt;
    InsertFormattedBlock(document, block, insertAt, paragraphEnds,
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(insertAt.paragraph)), insertion);
}

// Only the first character is tested, so the bare mark used by a move and the numbered marks for
// several selections both qualify.
bool IsOvertypeMark(const model::TField& object) {
    return object.kind == model::FieldKind::Bookmark && !object.instruction.empty() && object.instruction[0] == u'\x01';
}

// Puts a numbered bookmark at the start of each selected range and then deletes the selected text.
// The marks must go in before the deletion, because the range starts are no longer valid after it.
void BeginMultiSelectionOvertype(TDoc& document) {
    FlagPush cells(document, DeleteTempFlag::WholeCells, document.IsCellSelection(*document.selection));
    RebuildFieldIndex(document);
    // The old marks are gathered first and removed in a second loop, so that the field index is
    // not changed while it is being walked.
    std::vector<std::pair<model::TField*, DocRange>> stale;
    for (const IndexedObject& entry : FieldIndexOf(document).objects) {
        DocRange range;
        if (IsOvertypeMark(*entry.field) && GetFieldRange(document, *entry.field, range))
            stale.emplace_back(entry.field, range);
    }
    // The first constructor argument is true to take a bookmark's tags out and false, as further
    // down, to put them in.
    for (auto it = stale.rbegin(); it != stale.rend(); ++it)
        (new TInsDelFieldOperation(true, it->first, ObjectTagMode::Both,
                                   {it->second.start.paragraph, it->second.start.offset, 0},
                                   {it->second.end.paragraph, it->second.end.offset, 0}, 0))
            ->Execute(document);

    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> ranges(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    ranges->Normalize();
    // Going from the last range to the first keeps the starts still to be visited undisturbed. The
    // number in the mark is the range's index, so three ranges are marked 2, 1, 0 in this order.
    for (int i = ranges->Count() - 1; i >= 0; --i) {
        const DocPosition at = ranges->GetRange(i).start;
        auto owned = std::make_unique<model::TField>();
        owned->kind = model::FieldKind::Bookmark;
        const std::string number = std::to_string(i);
        // The digits are ASCII, so copying them one by one into UTF-16 units is exact.
        owned->instruction = u"\x01" + std::u16string(number.begin(), number.end());
        model::TField* mark = owned.get();
        document.AdoptObject(std::move(owned));
        (new TInsDelFieldOperation(false, mark, ObjectTagMode::Both, {at.paragraph, at.offset, 0},
                                   {at.paragraph, at.offset, kAfterAllTags}, 0))
            ->Execute(document);
        mark->flags = 6;  // unlisted bookmark, overtype mark
    }
    // Deletes by the same normalised ranges that were just marked.
    DeleteText(document, ranges.get(), {}, {}, 0);
    document.multiSelectionOvertype = 1;
    // Filed without being performed: stepping over this operation ends the mode.
    document.AddSubOperation(new TDeactivate_OvertypeMulSelection_Operation);
}

// Does nothing, not even a repaint, when the mode is off. The marks stay in the document; the next
// BeginMultiSelectionOvertype clears those it finds.
void EndMultiSelectionOvertype(TDoc& document) {
    if (!document.multiSelectionOvertype)
        return;
    document.multiSelectionOvertype = 0;
    Host().RepaintAll(document);
}

// Returns the array by reference, so that its size stays part of the type. The slots are created
// at the first call and are shared by all documents.
FastNavigationSlot (&FastNavigationSlots())[kFastNavigationSlots] {
    static FastNavigationSlot slots[kFastNavigationSlots];
    return slots;
}

// A number out of range is clamped, not refused: -1 gives slot 0, and anything too large gives the
// last slot.
FastNavigationSlot& FastNavigationSlotAt(int slot) {
    return FastNavigationSlots()[std::clamp(slot, 0, kFastNavigationSlots - 1)];
}

void SetFastNavigationMark(TDoc& document, int slot) {
    FlagPush navigating(document, TypingTempFlag::FastNavigation);
    FastNavigationSlot& record = FastNavigationSlotAt(slot);
    // The slot keeps the document's plain address and does not keep it alive.
    record.document = &document;
    // Only the slot forgets its earlier marks; their bookmarks are not taken out of the document
    // here.
    record.marks.clear();
    std::vector<DocRange> ranges;
    // Without a selection the cursor serves as an empty range, so one mark is still set.
    if (document.HasSelection())
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    else
        ranges.push_back(DocRange{document.cursor, document.cursor});
    // Unlisted bookmarks count too: the names are looked up among all objects.
    std::set<std::u16string> used;
    RebuildFieldIndex(document);
    for (const IndexedObject& entry : FieldIndexOf(document).objects)
        if (entry.field->kind == model::FieldKind::Bookmark)
            used.insert(entry.field->instruction);
    // The number is not reset between ranges, so two new marks cannot get the same name. With
    // __fastnav1 already in use, two ranges receive __fastnav2 and __fastnav3.
    int number = 1;
    for (const DocRange& range : ranges) {
        std::u16string name;
        do {
            const std::string text = "__fastnav" + std::to_string(number++);
            name.assign(text.begin(), text.end());
        } while (used.count(name));
        auto owned = std::make_unique<model::TField>();
        owned->kind = model::FieldKind::Bookmark;
        owned->instruction = name;
        model::TField* mark = owned.get();
        document.AdoptObject(std::move(owned));
        (new TInsDelFieldOperation(false, mark, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                                   {range.end.paragraph, range.end.offset, kAfterAllTags}, 0))
            ->Execute(document);
        mark->flags = 10;  // unlisted bookmark, fast-navigation mark
        record.marks.push_back(mark->Handle());
    }
    // Cursor and selection are passed on as they stand, so that setting marks leaves the user's
    // selection in place.
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
}

// Arguments that are null or of another type make the cast yield null, and the action then does
// nothing.
void SetFastNavigationMarkAction(TDoc& document, ActionArguments* arguments) {
    if (auto* navigation = dynamic_cast<FastNavigationArguments*>(arguments))
        SetFastNavigationMark(document, navigation->slot);
}

// The action needs no arguments, as the ranges come from the document's selection.
void BeginMultiSelectionOvertypeAction(TDoc& document, ActionArguments*) {
    BeginMultiSelectionOvertype(document);
    document.GetPostActions().cursor = document.cursor;
}

void TypeTextAction(TDoc& document, ActionArguments* arguments) {
    auto* typed = dynamic_cast<TypeTextArguments*>(arguments);
    if (!typed)
        return;
    // The Utf16 bit only describes how the bytes are laid out. After conversion isWide carries
    // that knowledge, so the bit is not passed on.
    TypeText(document, TypedTextFromArguments(typed->text, typed->flags), typed->flags & ~InsertFlag::Utf16);
    document.GetPostActions().cursor = document.cursor;
}

// The block arrives ready built with its count of paragraph ends, so there is nothing to convert.
void TypeFormattedTextAction(TDoc& document, ActionArguments* arguments) {
    if (auto* typed = dynamic_cast<TypeFormattedTextArguments*>(arguments))
        TypeFormattedText(document, typed->block, typed->paragraphEnds, typed->flags);
}

// Works on the range given in the arguments, whatever is selected: the selection is neither
// consulted nor prepared first.
void ReplaceRangeAction(TDoc& document, ActionArguments* arguments) {
    auto* replace = dynamic_cast<ReplaceRangeArguments*>(arguments);
    if (!replace)
        return;
    ReplaceRangeWithText(document, replace->range.start, replace->range.end,
                         TypedTextFromArguments(replace->text, replace->flags), replace->flags & ~InsertFlag::Utf16);
    document.GetPostActions().cursor = document.cursor;
}

// When a fragment is given, its ranges are copied and the start and end of the plain range are
// ignored.
void CopyRangeAction(TDoc& document, ActionArguments* arguments) {
    if (auto* copy = dynamic_cast<CopyRangeArguments*>(arguments))
        CopyRangeTo(document, copy->fragment, copy->range.start, copy->range.end, copy->target, copy->flags);
}

// Must run before one of these six actions is dispatched, since it is what ties them to the
// routines above.
void InstallTyping() {
    SetActionRoutine(EditAction::TypeText, TypeTextAction);
    SetActionRoutine(EditAction::TypeFormattedText, TypeFormattedTextAction);
    SetActionRoutine(EditAction::ReplaceRangeWithText, ReplaceRangeAction);
    SetActionRoutine(EditAction::CopyRangeTo, CopyRangeAction);
    SetActionRoutine(EditAction::BeginMultiSelectionOvertype, BeginMultiSelectionOvertypeAction);
    SetActionRoutine(EditAction::SetFastNavigationMark, SetFastNavigationMarkAction);
}

}  // namespace editing
