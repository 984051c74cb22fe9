/*
 * Works out formatting by replaying the tags in a paragraph's stream from its start up to a
 * character offset. GetCharAttrsInParagraph is the base of most queries: it takes the plain result
 * of ReadCharAttrsInStream and corrects it next to drop caps, notes and some fields, unless the
 * RawCharAttrs switch is on. CharAttrWalk gives the same kind of answer for a run of rising
 * offsets without starting over each time. The fragment queries merge the formats of many places
 * into one, and UpdateCursorFormat fills the document's formats around the cursor. The remaining
 * functions build ranges for stories and the selection, and hold a copied paragraph format.
 */
#include "model/CursorFormat.h"

#include <algorithm>

#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace model {

namespace {

// When on, the formats on both sides of an unmoved cursor are read from the document instead of
// taking typingFormat for the left side.
constexpr int kSwitchAttrsAtCursor = 35;
// When on, cursorFormat is read at the end of the paragraph rather than at the cursor or the
// selection start.
constexpr int kSwitchParagraphEndFormat = 130;

// Lays the attributes over what out already holds, so the caller sets the starting values. The
// limit is a byte position in the stream, not a character offset.
void ApplyAttributesBefore(const TPar& paragraph, int streamLimit, CharFormat& out) {
    ForEachParagraphTag(paragraph, [&](int pos, int, int type, std::uint32_t value) {
        if (pos >= streamLimit)
            return false;
        // Tag types up to LastAttribute double as slot indexes of CharFormat; later types are
        // objects and other marks.
        if (type <= TagType::LastAttribute)
            out[type] = static_cast<std::int32_t>(value);
        return true;
    });
}

// The slots that an object's own formatting must not pass on to text after it.
bool BoundarySlots(std::uint32_t object, int& first, int& second) {
    const DocObjectFacts facts = GetDocObjectFacts(object);
    // A slot of -1 means none. Callers must test second, since only hyperlinks fill both.
    first = second = -1;
    if (facts.kind == DocObjectKind::NoteReference || facts.kind == DocObjectKind::NoteNumber)
        first = CharSlot::VertAlign;
    else if (facts.kind == DocObjectKind::Field && facts.wordFieldCode == kWordFieldSymbol)
        first = CharSlot::Font;
    else if (facts.kind == DocObjectKind::Field && facts.wordFieldCode == kWordFieldHyperlink) {
        first = CharSlot::Underline;
        second = CharSlot::TextColor;
    }
    return first >= 0;
}

// A slot once set to kMixed stays mixed, because a later differing value writes kMixed again.
void CombineParFormat(ParFormat& merged, const ParFormat& next) {
    for (int n = 0; n < ParAttr::Count; ++n)
        if (GetParFormatAttr(merged, n) != GetParFormatAttr(next, n))
            SetParFormatAttr(merged, n, kMixed);
}

}  // namespace

void ReadCharAttrsInStream(TPar& paragraph, int offset, CharFormat& out) {
    // Normalizing may rewrite the stream, so it comes before any tag is read.
    NormalizeParagraphStream(paragraph);
    out = DefaultCharFormat();
    // The tags before the character at offset - 1 (before the first one for offset 0).
    const int limit = std::max(offset, 1);
    ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
        // A tag counts when it stands before the character at offset - 1. In "ab", bold tag, "c",
        // offset 2 is not bold and offset 3 is. A character tag at limit - 1 is itself that
        // character, so reading stops there.
        if (chars >= limit || (chars == limit - 1 && TagInSet(kCharacterTags, type)))
            return false;
        if (type <= TagType::LastAttribute)
            out[type] = static_cast<std::int32_t>(value);
        return true;
    });
}

void TDoc::GetCharAttrsInParagraph(int par, int offset, CharFormat& out) {
    // A paragraph outside the document gives the default format rather than failing.
    if (par < 0 || par >= ParagraphCount()) {
        out = DefaultCharFormat();
        return;
    }
    TPar& paragraph = *Paragraph(par);
    ReadCharAttrsInStream(paragraph, offset, out);
    if (Switch(DocSwitch::RawCharAttrs))
        return;
    // Right after a drop-cap letter the text goes on in its own look, not the letter's.
    if (offset > 0 && offset < paragraph.Length()) {
        std::uint32_t dropCap = 0;
        bool endsHere = false;
        ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
            if (chars > offset)
                return false;
            // Only an object that starts before the paragraph's first character can be the drop
            // cap, and the first one found is kept.
            if (chars == 0 && type == TagType::ObjectStart && !dropCap &&
                GetDocObjectFacts(value).kind == DocObjectKind::DropCap)
                dropCap = value;
            if (dropCap && type == TagType::ObjectEnd && value == dropCap && chars == offset)
                endsHere = true;
            return true;
        });
        // Reading one further takes in the tags that stand before the character at offset, which
        // is the first one after the letter.
        if (endsHere)
            ReadCharAttrsInStream(paragraph, offset + 1, out);
    }
    // An object that ends at offset (or, at offset 0, starts there and ends in this paragraph)
    // and whose own formatting must not carry on: take those slots from just outside it.
    std::uint32_t object = 0;
    int outsidePos = -1;
    if (offset > 0) {
        ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
            if (chars > offset)
                return false;
            int a = 0, b = 0;
            // There is no early stop here: when several such objects end at offset, the last one
            // decides.
            if (chars == offset && type == TagType::ObjectEnd && BoundarySlots(value, a, b))
                object = value;
            return true;
        });
        if (object) {
            // The format outside the object is whatever held just before its start tag.
            ForEachParagraphTag(paragraph, [&](int pos, int, int type, std::uint32_t value) {
                if (type == TagType::ObjectStart && value == object) {
                    outsidePos = pos;
                    return false;
                }
                return true;
            });
            // The object began in an earlier paragraph: its start is this paragraph's start.
            if (outsidePos < 0)
                outsidePos = 0;
        }
    } else {
        int end = -1;
        ForEachParagraphTag(paragraph, [&](int pos, int chars, int type, std::uint32_t value) {
            // At the paragraph start the first object with such slots is taken, and its end tag is
            // then searched for.
            if (type == TagType::ObjectStart && chars == 0 && !object) {
                int a = 0, b = 0;
                if (BoundarySlots(value, a, b))
                    object = value;
            } else if (type == TagType::ObjectEnd && value == object && object) {
                end = pos + kTagSize;
                return false;
            }
            return true;
        });
        // Without an end in this paragraph there is no text after the object to borrow from, so
        // nothing is corrected.
        if (end < 0)
            object = 0;
        outsidePos = end;
    }
    if (!object)
        return;
    CharFormat outside = DefaultCharFormat();
    if (offset > 0) {
        ApplyAttributesBefore(paragraph, outsidePos, outside);
    } else {
        // Forward from the end: the attribute tags right after it apply too.
        int limit = outsidePos;
        const std::uint8_t* data = paragraph.Stream().Data();
        const int size = paragraph.Stream().Size();
        // Moves the limit past the attribute tags directly behind the end tag. They already belong
        // to the text that follows, and ApplyAttributesBefore stops at the limit.
        while (limit + kTagSize <= size && data[limit] == 0 && data[limit + 1] <= TagType::LastAttribute)
            limit += kTagSize;
        ApplyAttributesBefore(paragraph, limit, outside);
    }
    int first = 0, second = 0;
    BoundarySlots(object, first, second);
    // Only the object's own slots are replaced. After a hyperlink, underline and text colour come
    // from outside it, while bold set within it carries on.
    out[first] = outside[first];
    if (second >= 0)
        out[second] = outside[second];
}

// Sets both remembered places back to the paragraph start with the default format. An index
// outside the document leaves par_ null, which At answers with the default format.
void CharAttrWalk::Start(int paragraph) {
    paragraph_ = paragraph;
    par_ = paragraph >= 0 && paragraph < document_->ParagraphCount() ? document_->Paragraph(paragraph) : nullptr;
    if (par_) {
        NormalizeParagraphStream(*par_);
        // Kept after normalizing, so that At can notice a stream that has moved or changed size.
        data_ = par_->Stream().Data();
        size_ = par_->Stream().Size();
    }
    last_ = before_ = Place{};
    last_.format = before_.format = DefaultCharFormat();
}

// Continues from where place stopped, so place must not have been read for a later offset than the
// one asked for.
void CharAttrWalk::ReadTo(Place& place, int offset) const {
    // As ReadCharAttrsInStream: the tags before the character at offset - 1.
    const std::uint8_t* data = par_->Stream().Data();
    const int size = par_->Stream().Size();
    const int limit = std::max(offset, 1);
    while (place.pos < size) {
        const int length = StreamItemLength(data, place.pos, size);
        if (data[place.pos] != 0) {
            // Plain characters are passed without testing the limit, so the place may run beyond
            // offset up to the next tag. The format still holds, as no attribute lies in between.
            place.chars += length;
        } else if (length == kTagSize) {
            const int type = data[place.pos + 1];
            // The same stop rule as in ReadCharAttrsInStream. The tag is not consumed, so the next
            // call begins with it.
            if (place.chars >= limit || (place.chars == limit - 1 && TagInSet(kCharacterTags, type)))
                break;
            const std::uint32_t value = TagValueAt(data, place.pos);
            if (type <= TagType::LastAttribute)
                place.format[type] = static_cast<std::int32_t>(value);
            else if (type == TagType::ObjectStart && place.chars == 0 && !place.dropCap &&
                     GetDocObjectFacts(value).kind == DocObjectKind::DropCap)
                place.dropCap = value;
            // A character tag stands for one character of text, so it advances the count as a
            // letter does.
            if (TagInSet(kCharacterTags, type))
                ++place.chars;
        }
        place.pos += length;
    }
    place.offset = offset;
}

// Tells whether GetCharAttrsInParagraph would correct the format at offset, without doing that
// work. It looks for the end of the drop cap or of an object with boundary slots exactly there.
bool CharAttrWalk::AdjustedAt(const Place& place, int offset) const {
    // Only the tags at offset itself matter: they follow the place read to, behind at most the
    // character tag before them.
    const std::uint8_t* data = par_->Stream().Data();
    const int size = par_->Stream().Size();
    int chars = place.chars;
    for (int pos = place.pos; pos < size && chars <= offset;) {
        const int length = StreamItemLength(data, pos, size);
        // Ordinary text comes before any further tag, so no object ends at offset.
        if (data[pos] != 0)
            return false;
        if (length == kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = TagValueAt(data, pos);
            int a = 0, b = 0;
            if (chars == offset && type == TagType::ObjectEnd &&
                ((place.dropCap && value == place.dropCap) || BoundarySlots(value, a, b)))
                return true;
            if (TagInSet(kCharacterTags, type))
                ++chars;
        }
        pos += length;
    }
    return false;
}

// Returns a reference to a result that the next call overwrites; copy it to keep it.
const CharFormat& CharAttrWalk::At(int paragraph, int offset) {
    // A new paragraph, or a stream with another address or size, makes the remembered places
    // useless.
    if (paragraph != paragraph_ || (par_ && (par_->Stream().Data() != data_ || par_->Stream().Size() != size_)))
        Start(paragraph);
    if (!par_) {
        result_ = DefaultCharFormat();
        return result_;
    }
    // The place before the last one is kept so that a small step back is cheap. For offsets 10,
    // 20, 15 the third call resumes from 10; an offset before both places starts the paragraph
    // again.
    if (offset >= last_.offset) {
        before_ = last_;
    } else if (offset >= before_.offset) {
        last_ = before_;
    } else {
        Start(paragraph);
    }
    ReadTo(last_, offset);
    // The paragraph's start and the ends of objects that adjust the format are rare: they are
    // read whole.
    if (offset <= 0 || AdjustedAt(last_, offset))
        document_->GetCharAttrsInParagraph(paragraph, offset, result_);
    else
        result_ = last_.format;
    return result_;
}

LANGID CharAttrWalk::LanguageAt(int paragraph, int offset) {
    return static_cast<LANGID>(At(paragraph, offset)[CharSlot::Language]);
}

void TDoc::GetCharAttrsAt(const DocPosition& position, CharFormat& out) {
    GetCharAttrsInParagraph(position.paragraph, position.offset, out);
}

LANGID TDoc::GetLanguageAt(int par, int offset) {
    CharFormat format{};
    GetCharAttrsInParagraph(par, offset, format);
    return static_cast<LANGID>(format[CharSlot::Language]);
}

void TDoc::GetFragmentCharAttrs(const TCompoundFragment& fragment, CharFormat& out) {
    // The first paragraph is copied, not intersected, or the default format would count as one of
    // the values. If no paragraph counts, the default remains.
    bool any = false;
    out = DefaultCharFormat();
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
        for (int par = std::max(range.start.paragraph, 0); par <= last; ++par) {
            TPar& paragraph = *Paragraph(par);
            // Row ends and paragraphs without a stream have no text whose format could matter.
            if (IsRowEndParagraph(par) || paragraph.Stream().Size() == 0)
                continue;
            // Inner paragraphs count whole; only the first and last are cut to the range.
            const int from = par == range.start.paragraph ? range.start.offset : 0;
            const int to = par == range.end.paragraph ? range.end.offset : paragraph.Length();
            CharFormat here{};
            // The attributes of the first character in the range, then every tag before a
            // later character of the range is held against them.
            GetCharAttrsInParagraph(par, to > from ? from + 1 : from, here);
            // For a range from 2 to 5, here is read at 3 and describes the character at 2. Tags at
            // 3 and 4 are then compared, and a tag at 5 already belongs to the text after the
            // range.
            ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
                if (chars >= to)
                    return false;
                if (chars > from && type <= TagType::LastAttribute) {
                    // The probe differs from here in at most this one slot, so the other slots are
                    // compared with themselves.
                    CharFormat probe = here;
                    probe[type] = static_cast<std::int32_t>(value);
                    IntersectCharAttrs(here, probe);
                }
                return true;
            });
            if (!any)
                out = here;
            else
                IntersectCharAttrs(out, here);
            any = true;
        }
    }
}

void TDoc::GetFragmentCharAttrs(const DocRange& range, CharFormat& out) {
    TCompoundFragment* fragment = AcquireFragment();
    // A fragment from the pool already has one range, so it can be overwritten directly.
    fragment->GetRange(0) = range;
    GetFragmentCharAttrs(*fragment, out);
    ReleaseFragment(fragment);
}

// Merges whole paragraphs: one touched by the range counts in full, even when empty. Row ends are
// skipped, and if nothing else is left the result is TableParFormat.
void TDoc::GetFragmentParFormat(const TCompoundFragment& fragment, ParFormat& out) {
    bool any = false;
    out = TableParFormat();
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
        for (int par = std::max(range.start.paragraph, 0); par <= last; ++par) {
            if (IsRowEndParagraph(par))
                continue;
            if (!any)
                out = Paragraph(par)->format;
            else
                CombineParFormat(out, Paragraph(par)->format);
            any = true;
        }
    }
}

// Wraps the range in a pooled fragment, which has to go back once the result is in out.
void TDoc::GetFragmentParFormat(const DocRange& range, ParFormat& out) {
    TCompoundFragment* fragment = AcquireFragment();
    fragment->GetRange(0) = range;
    GetFragmentParFormat(*fragment, out);
    ReleaseFragment(fragment);
}

void TDoc::GetBoundaryFormats(const DocRange& range) {
    // The formats are wanted as they stand in the stream, without the corrections beside objects;
    // the flag must be popped again.
    PushFlag(DocSwitch::RawCharAttrs);
    // An offset of n + 1 reads the character at n, so these are the characters that start the
    // range and that follow it.
    GetCharAttrsInParagraph(range.start.paragraph, range.start.offset + 1, rangeStartFormat);
    GetCharAttrsInParagraph(range.end.paragraph, range.end.offset + 1, rangeEndFormat);
    PopFlag();
}

// Three cases: a selection is described by its first range; a new position, or force, is read from
// the document; an unmoved cursor keeps typingFormat, so formatting chosen but not yet typed is
// not lost.
void TDoc::UpdateCursorFormat(const DocPosition& where, bool force) {
    DocPosition position = where;
    // A position behind the last paragraph is brought back to the last character of the document.
    if (position.paragraph >= ParagraphCount())
        MakeDocPosition(ParagraphCount() - 1, ParLength(ParagraphCount() - 1) - 1, position);
    const int length = ParLength(position.paragraph);
    if (HasSelection() && !force) {
        const DocRange& first = selection->GetRange(0);
        if (Switch(kSwitchParagraphEndFormat))
            GetCharAttrsInParagraph(first.end.paragraph, ParLength(first.end.paragraph) - 1, cursorFormat);
        else
            GetCharAttrsAt(first.start, cursorFormat);
        // At the start of a paragraph there is no character before the selection in it, so the
        // default format stands in.
        formatBefore = first.start.offset > 0 ? cursorFormat : DefaultCharFormat();
        DocPosition after = first.end;
        // A selection that reaches the paragraph's end is followed by the first character of the
        // next one: with length 12, an end at offset 12 is read in the next paragraph at offset 1.
        // The end of the main story is not crossed.
        if (after.offset >= ParLength(after.paragraph) && after.paragraph != GetStoryEnd(Story::Main) &&
            after.paragraph + 1 < ParagraphCount())
            MakeDocPosition(after.paragraph + 1, 0, after);
        GetCharAttrsInParagraph(after.paragraph, after.offset + 1, formatAfter);
        // A mixed background is no usable colour, so it becomes automatic.
        nextBackground = typingFormat[CharSlot::BackColor] == kMixed ? kAutoColor
                                                                      : static_cast<COLORREF>(typingFormat[CharSlot::BackColor]);
        return;
    }
    if (force || !PositionsEqual(position, cursor)) {
        PushFlag(DocSwitch::RawCharAttrs);
        // Only the formats on either side are read raw; cursorFormat is read after PopFlag and so
        // gets the corrections beside objects.
        GetCharAttrsAt(position, formatBefore);
        formatAfter = formatBefore;
        PopFlag();
        GetCharAttrsAt(position, cursorFormat);
        if (position.offset < length - 1) {
            CharFormat next{};
            GetCharAttrsInParagraph(position.paragraph, position.offset + 1, next);
            nextBackground = static_cast<COLORREF>(next[CharSlot::BackColor]);
        }
        return;
    }
    if (Switch(kSwitchParagraphEndFormat))
        GetCharAttrsInParagraph(position.paragraph, length - 1, cursorFormat);
    else
        cursorFormat = typingFormat;
    // Which object tags touch the cursor: an end right before it, a start right after it.
    bool endBefore = false, startAfter = false;
    ForEachParagraphTag(*Paragraph(position.paragraph), [&](int, int chars, int type, std::uint32_t value) {
        if (chars > position.offset)
            return false;
        // Only the ends of fields and notes count, whereas any object start right after the cursor
        // does.
        if (chars == position.offset && type == TagType::ObjectEnd) {
            const int kind = GetDocObjectFacts(value).kind;
            endBefore |= kind == DocObjectKind::Field || kind == DocObjectKind::NoteReference ||
                         kind == DocObjectKind::NoteNumber;
        }
        if (chars == position.offset && type == TagType::ObjectStart)
            startAfter = true;
        return true;
    });
    if (endBefore || startAfter) {
        PushFlag(DocSwitch::RawCharAttrs);
        // Beside an object the two sides can differ, so each is read on its own. An end before the
        // cursor takes precedence when both are present.
        if (endBefore) {
            GetCharAttrsAt(position, formatBefore);
            GetCharAttrsInParagraph(position.paragraph, position.offset + 1, formatAfter);
        } else {
            GetCharAttrsInParagraph(position.paragraph, position.offset + 1, formatAfter);
            if (position.offset > 0)
                GetCharAttrsInParagraph(position.paragraph, position.offset - 1, formatBefore);
            else
                formatBefore = formatAfter;
        }
        PopFlag();
    } else if (Switch(kSwitchAttrsAtCursor)) {
        GetCharAttrsAt(position, formatBefore);
        formatAfter = formatBefore;
    } else {
        formatBefore = typingFormat;
        GetCharAttrsAt(position, formatAfter);
    }
    // An automatic or mixed value is left alone; a definite colour is read again from the next
    // character, or dropped at the paragraph's last one.
    if (nextBackground != kAutoColor && static_cast<std::int32_t>(nextBackground) != kMixed) {
        if (position.offset < length - 1) {
            CharFormat next{};
            GetCharAttrsInParagraph(position.paragraph, position.offset + 1, next);
            nextBackground = static_cast<COLORREF>(next[CharSlot::BackColor]);
        } else {
            nextBackground = kAutoColor;
        }
    }
}

void TDoc::GetWholeDocumentRange(DocRange& out) const {
    const int last = ParagraphCount() - 1;
    MakeDocRange(0, 0, last, ParLength(last), out);
}

void TDoc::GetMainStoryRange(DocRange& out) const {
    const int last = GetStoryEnd(Story::Main);
    MakeDocRange(GetStoryStart(Story::Main), 0, last, ParLength(last), out);
}

void TDoc::GetCurrentStoryRange(DocRange& out) const {
    // While a header or footer is edited, its story is that one header or footer.
    int firstOfEdited = 0, lastOfEdited = 0;
    // If no range is found for the edited header or footer, the whole headers and footers story is
    // used below.
    if (editedHeaderFooter && GetHeaderFooterRange(editedHeaderFooter, firstOfEdited, lastOfEdited)) {
        MakeDocRange(firstOfEdited, 0, lastOfEdited, ParLength(lastOfEdited), out);
        return;
    }
    const int story = editedHeaderFooter ? Story::HeadersFooters
                                         : GetStoryOfParagraph(std::clamp(cursor.paragraph, 0, ParagraphCount() - 1));
    const int first = GetStoryStart(story);
    // A story whose end lies before its start still gives a range that does not run backwards.
    const int last = std::max(first, GetStoryEnd(story));
    MakeDocRange(first, 0, last, ParLength(last), out);
}

// Outside a header or footer this runs from the first paragraph through the end of the endnotes.
void TDoc::GetEditableRange(DocRange& out) const {
    if (editedHeaderFooter) {
        GetCurrentStoryRange(out);
        return;
    }
    const int last = std::max(GetStoryEnd(Story::Endnotes), 0);
    MakeDocRange(0, 0, last, ParLength(last), out);
}

// The caller owns the result in both cases and gives it back with ReleaseFragment. The selection
// is cloned, so changing the result leaves it untouched.
TCompoundFragment* TDoc::GetSelectionOrParagraph() const {
    if (HasSelection())
        return CloneFragment(*selection);
    TCompoundFragment* fragment = AcquireFragment();
    const int par = std::clamp(cursor.paragraph, 0, ParagraphCount() - 1);
    fragment->SetSingleRange(par, 0, par, ParLength(par));
    return fragment;
}

int TDoc::GetSelectionStartParagraph() const {
    return HasSelection() ? selection->GetRange(0).start.paragraph : cursor.paragraph;
}

void TDoc::GetTextStoriesFragment(TCompoundFragment& out) const {
    if (editedHeaderFooter) {
        out.SetCount(1);
        GetCurrentStoryRange(out.GetRange(0));
        return;
    }
    // Starts with no ranges and appends one for each story that has paragraphs, which keeps them
    // in the order of the list.
    out.SetCount(0);
    for (int story : {Story::Main, Story::Footnotes, Story::Endnotes}) {
        if (StoryCount(story) == 0)
            continue;
        DocRange range{};
        MakeDocRange(GetStoryStart(story), 0, GetStoryEnd(story), ParLength(GetStoryEnd(story)), range);
        InsertFragmentRange(out, out.Count(), range);
    }
    // Restores the rule that a fragment holds at least one range.
    if (out.Count() == 0)
        ResetFragment(out);
}

ParFormatClipboard& GetParFormatClipboard() {
    static ParFormatClipboard clipboard;
    return clipboard;
}

void StoreParFormatClipboard(const ParFormat& format, const std::u16string& styleName) {
    ParFormatClipboard& clipboard = GetParFormatClipboard();
    clipboard.format = format;
    // These attributes belong to the paragraph's style, list or table place, so the stored format
    // carries no definite value for them. The style is kept by name instead.
    for (int n : {ParAttr::Style, ParAttr::OutlineLevel, ParAttr::List, ParAttr::ListLevel, ParAttr::InTable,
                  ParAttr::Collapsed})
        SetParFormatAttr(clipboard.format, n, kMixed);
    clipboard.styleName = styleName;
    // Whatever an earlier copy left in the buffer no longer matches the new format.
    clipboard.buffer.SetSize(0);
    clipboard.filled = 1;
}

}  // namespace model
