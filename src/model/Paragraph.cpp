/*
 * Keeps a paragraph as one byte stream, where text runs sit between seven-byte tags for
 * formatting, objects and special characters, and derives the plain text, the UTF-16 copy and the
 * symbol-character indexes from it. Setting a stream rebuilds the plain text at once and clears
 * flags. Normalizing and the UTF-16 copy wait until a layout or a reader asks for them, and both
 * of those normalize first. Hooks held at namespace level supply object facts, font charsets and
 * line building, with fallbacks where none is installed. The last functions build, parse and remap
 * formatted text blocks made of the same tags.
 */
#include "model/Paragraph.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/OutlineState.h"
#include "model/ProofingCache.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// Borrowed, not owned. While it is null, object facts come from FieldObjectFacts and shapes are
// looked up among the model objects.
ParagraphObjects* objects = nullptr;
FontCharsetLookup charsetLookup = nullptr;
// Without a builder Reformat still sets LaidOut but makes no lines, which is why IsLaidOut also
// asks for a line count above zero.
ParagraphLineBuilder lineBuilder = nullptr;
LineReleaser lineReleaser = nullptr;

// The Windows SYMBOL_CHARSET value. Text in such a font sets NeedsWide and is read through code
// page 1252.
constexpr int kParagraphSymbolCharset = 2;

// Without an installed implementation the document objects answer for themselves.
DocObjectFacts FactsOf(std::uint32_t field) {
    return objects ? objects->ObjectFacts(field) : FieldObjectFacts(field);
}

bool IsNoteKind(int kind) {
    return kind == DocObjectKind::NoteBody || kind == DocObjectKind::NoteReference ||
           kind == DocObjectKind::NoteNumber;
}

bool IsIndexEntry(const DocObjectFacts& facts) {
    return facts.kind == DocObjectKind::Field && facts.wordFieldCode == kWordFieldIndexEntry;
}

// Writes the low byte first, the order TagValueAt reads, and byte by byte because a tag's value
// can start at an odd address.
void PutValue(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

// The plain-text byte of a character tag.
std::uint8_t PlainByteOfTag(int type, std::uint32_t value) {
    // Callers test kCharacterTags first, so the default branch is reached only by character tags
    // without a case here, such as an inline shape. A Special tag carries its plain-text code in
    // the low byte of its value.
    switch (type) {
    case TagType::Special: return static_cast<std::uint8_t>(value);
    case TagType::Wide: return CharCode::WideChar;
    case TagType::SectionBreak: return CharCode::SectionBreak;
    case TagType::CellEnd: return CharCode::CellEnd;
    case TagType::RowEnd: return CharCode::RowEnd;
    default: return CharCode::Picture;
    }
}

// Whether an object tag may move back over the tag right before it (normalisation pass 1).
bool ObjectTagCrosses(const std::uint8_t* prev, const std::uint8_t* cur) {
    const int prevType = prev[1];
    // Object tags move in front of attribute tags, which lets formatting left behind the last
    // character reach the end of the stream, where CutTrailingAttributeTags can drop it.
    if (TagInSet(kAttributeTags, prevType))
        return true;
    if (!TagInSet(kObjectTags, prevType))
        return false;
    const int curType = cur[1];
    const std::uint32_t curObject = TagValueAt(cur, 0), prevObject = TagValueAt(prev, 0);
    const DocObjectFacts curFacts = FactsOf(curObject);
    const DocObjectFacts prevFacts = FactsOf(prevObject);
    // A note's start moves ahead of the start of a bookmark, field or other non-note object, so
    // the note encloses it. A note body's start also moves ahead of the end of a bookmark or index
    // entry.
    if (curType == TagType::ObjectStart && IsNoteKind(curFacts.kind)) {
        if (prevType == TagType::ObjectStart && !IsNoteKind(prevFacts.kind))
            return true;
        if (curFacts.kind == DocObjectKind::NoteBody && prevType == TagType::ObjectEnd &&
            (prevFacts.kind == DocObjectKind::Bookmark || IsIndexEntry(prevFacts)))
            return true;
    }
    // The counterpart for ends: another object's end moves ahead of a note's end, so what closes
    // at the same place closes inside the note.
    if (curType == TagType::ObjectEnd && !IsNoteKind(curFacts.kind) &&
        prevType == TagType::ObjectEnd && IsNoteKind(prevFacts.kind))
        return true;
    // An index entry's end passes object tags of other objects but stops at a tag with its own
    // value, so it cannot slip in front of its own start.
    if (curType == TagType::ObjectEnd && IsIndexEntry(curFacts) && prevObject != curObject)
        return true;
    return false;
}

// Works like an insertion sort: each object tag is swapped backwards until ObjectTagCrosses
// refuses or no tag stands directly before it. With a font tag at 0 and an object start at 7, one
// swap puts the object start at 0 and the font tag at 7. Swaps keep the size and the item borders,
// so the outer walk goes on from the same position.
void OrderObjectTags(TMemory& stream) {
    std::uint8_t* data = stream.Data();
    const int size = stream.Size();
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == kTagSize && TagInSet(kObjectTags, data[pos + 1])) {
            // A leading 0 and a closing 1 seven bytes apart identify the item in front as a tag;
            // text there ends the movement.
            for (int at = pos; at >= kTagSize && data[at - 1] == 1 && data[at - kTagSize] == 0 &&
                               ObjectTagCrosses(data + at - kTagSize, data + at);
                 at -= kTagSize) {
                // Type and value, five bytes, are all that differs between two tags; the framing 0
                // and 1 stay where they are.
                std::uint8_t saved[5];
                std::memcpy(saved, data + at + 1, 5);
                std::memcpy(data + at + 1, data + at - kTagSize + 1, 5);
                std::memcpy(data + at - kTagSize + 1, saved, 5);
            }
        }
        pos += length;
    }
}

// Pass 2: drops attribute tags without effect and collects the paragraph's content flags.
void RemoveRedundantTags(TPar& paragraph, TMemory& stream, TList*& anchored) {
    // inForce is the format at the current position and atLastChar the one the last character had.
    // pending holds, for each slot, the position of the attribute tag met since that character, or
    // -1. An attribute tag's type doubles as its slot number, so it indexes all three.
    CharFormat inForce = DefaultCharFormat();
    CharFormat atLastChar = inForce;
    int pending[CharSlot::Count];
    for (int& p : pending)
        p = -1;
    int charIndex = 0;

    // Positions behind the removed tag move down by one tag. The removed tag's own entry is not
    // touched, so the caller clears it beforehand.
    auto deleteTag = [&](int at) {
        stream.Delete(at, kTagSize);
        for (int& p : pending)
            if (p > at)
                p -= kTagSize;
    };

    for (int pos = 0; pos < stream.Size();) {
        std::uint8_t* data = stream.Data();
        const int size = stream.Size();
        const int length = StreamItemLength(data, pos, size);
        // Text, or a tag cut short by the end of the stream. Only text advances charIndex, but
        // both end the span in which a later attribute tag can replace an earlier one.
        if (data[pos] != 0 || length < kTagSize) {
            if (data[pos] != 0)
                charIndex += length;
            atLastChar = inForce;
            for (int& p : pending)
                p = -1;
            pos += length;
            continue;
        }
        const int type = data[pos + 1];
        const std::uint32_t value = TagValueAt(data, pos);
        if (TagInSet(kAttributeTags, type)) {
            const auto v = static_cast<std::int32_t>(value);
            // The tag restates the value in force. After its removal the next item lies at pos, so
            // pos must not advance.
            if (v == inForce[type]) {
                deleteTag(pos);
                continue;
            }
            inForce[type] = v;
            if (type == CharSlot::Font && FontCharsetOf(v) == kParagraphSymbolCharset)
                paragraph.flags |= ParFlag::NeedsWide;
            if (type == CharSlot::VertPos && v != 0)
                paragraph.flags |= ParFlag::VerticalOffset;
            // Two tags of one slot with no character between them: the earlier formats nothing and
            // goes, which moves the current tag back by seven bytes. If the survivor only returns
            // to the last character's value it goes too. After a character with value 0, the tags
            // 1 and then 0 both disappear.
            if (pending[type] >= 0) {
                const int earlier = pending[type];
                pending[type] = -1;
                deleteTag(earlier);
                pos -= kTagSize;
                if (v == atLastChar[type]) {
                    deleteTag(pos);
                    continue;
                }
            }
            pending[type] = pos;
            pos += kTagSize;
            continue;
        }
        if (TagInSet(kCharacterTags, type)) {
            if (type == TagType::Wide)
                paragraph.flags |= ParFlag::NeedsWide;
            if (type == TagType::Shape) {
                // With hooks installed they alone decide whether the shape is a horizontal rule.
                // Otherwise the model object is asked, and a value that finds no shape counts as
                // an ordinary inline shape.
                const TShape* shape = objects ? nullptr : LookupModelObjectAs<TShape>(value, ModelObjectKind::Shape);
                const bool rule = objects ? objects->IsHorizontalRule(value) : shape && shape->IsHorizontalRule();
                paragraph.flags |= rule ? ParFlag::HasHorizontalRule : ParFlag::HasInlineShape;
                if (objects)
                    objects->ShapePlaced(value, paragraph, charIndex, 0);
            }
            // A character uses up the tags before it, so from here they must stay. Object tags do
            // not reset pending, so attribute tags on both sides of one can still be merged.
            atLastChar = inForce;
            for (int& p : pending)
                p = -1;
            ++charIndex;
        } else if (type == TagType::ObjectStart) {
            const DocObjectFacts facts = FactsOf(value);
            if (facts.kind == DocObjectKind::Field && facts.wordFieldCode == kWordFieldSymbol)
                paragraph.flags |= ParFlag::NeedsWide;
            if (facts.kind == DocObjectKind::ShapeAnchor) {
                paragraph.flags |= ParFlag::AnchorsShapes;
                // The list is made only for the first anchor and belongs to the paragraph, whose
                // destructor deletes it. A zero shape is still listed, but it is not reported to
                // the hooks.
                if (!anchored)
                    anchored = new TList;
                anchored->AddInt(static_cast<std::int32_t>(facts.shape));
                if (objects && facts.shape)
                    objects->ShapePlaced(facts.shape, paragraph, charIndex, value);
            }
            // The object must start before the first character; a drop cap object further in does
            // not set the flag.
            if (facts.kind == DocObjectKind::DropCap && charIndex == 0)
                paragraph.flags |= ParFlag::DropCap;
        }
        pos += kTagSize;
    }
}

// Attribute tags behind the last character format nothing. The size test leaves at least one tag's
// worth of bytes, so three attribute tags alone (21 bytes) shrink to 14 and then 7, and the first
// keeps the format of a paragraph without text.
void CutTrailingAttributeTags(TMemory& stream) {
    while (stream.Size() >= 2 * kTagSize) {
        const int at = stream.Size() - kTagSize;
        const std::uint8_t* data = stream.Data();
        if (data[at] != 0 || data[at + 6] != 1 || !TagInSet(kAttributeTags, data[at + 1]))
            break;
        stream.SetSize(at);
    }
}

// Appends the UTF-16 form of 8-bit text; a page that would not give one unit per byte is read
// byte by byte so the copy stays aligned with the plain text.
void AppendConverted(std::u16string& out, std::string_view bytes, unsigned codePage) {
    std::u16string converted = AnsiToWideCP(bytes, codePage);
    if (converted.size() == bytes.size()) {
        out += converted;
        return;
    }
    for (char c : bytes) {
        std::u16string one = AnsiToWideCP(std::string_view(&c, 1), codePage);
        // A byte that does not give exactly one unit becomes U+FFFD, so the result grows by one
        // unit per input byte in either path.
        out += one.size() == 1 ? one[0] : u'\xFFFD';
    }
}

}  // namespace

void SetParagraphObjects(ParagraphObjects* installed) { objects = installed; }
DocObjectFacts GetDocObjectFacts(std::uint32_t field) { return FactsOf(field); }
void SetFontCharsetLookup(FontCharsetLookup lookup) { charsetLookup = lookup; }
// An installed lookup takes precedence over the document's font table. An index outside the table,
// or a missing font manager, gives charset 0, the ANSI one.
int FontCharsetOf(std::int32_t fontIndex) {
    if (charsetLookup)
        return charsetLookup(fontIndex);
    if (FontManager && fontIndex >= 0 && fontIndex < static_cast<std::int32_t>(FontManager->DocFonts().size()))
        return FontManager->DocFont(fontIndex).charset;
    return 0;
}

// Double-byte pages such as 932 lie below 1250 and are replaced by 1252, as is 874, while 1251
// passes unchanged.
unsigned ParagraphCodePage(std::int32_t fontIndex) {
    const int charset = FontCharsetOf(fontIndex);
    if (charset == kParagraphSymbolCharset)
        return 1252;
    const unsigned page = CodePageOfCharset(static_cast<UINT>(charset));
    return page < 1250 ? 1252 : page;
}

void SetParagraphLineHooks(ParagraphLineBuilder build, LineReleaser release) {
    lineBuilder = build;
    lineReleaser = release;
}
QUILLORA_SERVICE_PORT(SetParagraphLineHooks, lineBuilder != nullptr);

// The value starts after the zero byte and the type, low byte first: 2C 01 00 00 gives 300. The
// top byte is widened to unsigned before the shift so that it cannot run into the sign bit of an
// int.
std::uint32_t TagValueAt(const std::uint8_t* stream, int offset) {
    const std::uint8_t* v = stream + offset + 2;
    return v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<std::uint32_t>(v[3]) << 24);
}

// The offset must be the start of an item, because a zero byte inside a tag's value would look
// like a new tag. A tag cut off by the end gives the bytes that remain, and callers recognise it
// by a length other than kTagSize. Inside the stream the result is at least 1, so walks that add
// it to their position always move on.
int StreamItemLength(const std::uint8_t* stream, int offset, int size) {
    if (stream[offset] == 0)
        return size - offset < kTagSize ? size - offset : kTagSize;
    // A run of text ends at the next tag's zero byte or at the end of the stream.
    if (size <= offset)
        return 0;
    const void* zero = std::memchr(stream + offset, 0, static_cast<std::size_t>(size - offset));
    return zero ? static_cast<int>(static_cast<const std::uint8_t*>(zero) - stream) - offset : size - offset;
}

// ---------------------------------------------------------------------------------------------

TPar::TPar(TDoc* document) : document_(document) {}

TPar::~TPar() {
    // A row-end paragraph owns the row object its tag names.
    const std::uint8_t* data = stream_.Data();
    for (int pos = 0, size = stream_.Size(); pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == kTagSize && data[pos + 1] == TagType::RowEnd)
            FreeTableRow(TagValueAt(data, pos));
        pos += length;
    }
    // The lines go to the releaser before the list that holds them is deleted.
    ReleaseLines();
    delete lines_;
    std::free(screenWidths_);
    // An auxiliary paragraph only borrows its list number paragraph, so deleting it here would
    // free an object that belongs to someone else.
    if (!(flags & ParFlag::Auxiliary))
        delete listNumber_;
    delete anchoredShapes_;
}

// Takes ownership unless the paragraph is auxiliary. The flag is read here and again in the
// destructor, so it has to be set before the first pointer is stored and stay as it is. Passing
// the pointer already held changes nothing.
void TPar::SetListNumberParagraph(TPar* paragraph) {
    if (listNumber_ != paragraph && !(flags & ParFlag::Auxiliary))
        delete listNumber_;
    listNumber_ = paragraph;
}

// Takes over a block that must come from malloc, since it is released with free. Null just drops
// the current block.
void TPar::SetScreenWidths(void* block) {
    if (block != screenWidths_)
        std::free(screenWidths_);
    screenWidths_ = block;
}

// Empties the list but keeps it for the next layout. Without a releaser the entries are only
// forgotten.
void TPar::ReleaseLines() {
    if (!lines_)
        return;
    if (lineReleaser)
        for (int i = 0; i < lines_->Count(); ++i)
            lineReleaser(lines_->Get(i));
    lines_->Clear();
}

// The plain text is rebuilt before StreamChanged, which does not touch it. Code that edits the
// stream by another way has to bring the plain text in line itself.
void TPar::SetStream(const void* bytes, int size) {
    stream_.SetData(bytes, size);
    RebuildPlainText();
    StreamChanged();
}

// Clearing these flags makes the next reader normalize, lay out and convert again; the old UTF-16
// copy stays allocated for reuse. Spelling results go as well, and a paragraph inside a document
// also marks the outline as changed.
void TPar::StreamChanged() {
    // A forced end is an offset into the text as it was: the next box layout sets it again.
    flags &= static_cast<std::uint16_t>(~(ParFlag::LaidOut | ParFlag::Normalized | ParFlag::WideValid | ParFlag::ForcedEnd));
    forcedEndOffset = -1;
    ForgetSpellCheck(*this);
    if (document_)
        SetOutlineChanged(*document_, true);
}

namespace {

// Walks the plain text the stream gives: each text run, and each character tag as its byte.
template <typename Visit>
void ForEachPlainPiece(const std::uint8_t* data, int size, Visit&& visit) {
    // visit returns false to end the walk early. For a character tag it gets a pointer to a local
    // byte, which is valid only during the call. Attribute and object tags, and a tag cut short,
    // give nothing.
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (!visit(data + pos, length))
                return;
        } else if (length == kTagSize && TagInSet(kCharacterTags, data[pos + 1])) {
            const std::uint8_t byte = PlainByteOfTag(data[pos + 1], TagValueAt(data, pos));
            if (!visit(&byte, 1))
                return;
        }
        pos += length;
    }
}

}  // namespace

// A releasedLength_ of -1 means that the plain text is held; zero or more is the length of a
// released one.
void TPar::RebuildPlainText() {
    releasedLength_ = -1;
    plainText_.SetSize(0);
    ForEachPlainPiece(stream_.Data(), stream_.Size(), [this](const std::uint8_t* bytes, int count) {
        plainText_.Append(bytes, count);
        return true;
    });
}

// Walks the stream twice, first to measure and then to copy, so that one allocation of the exact
// size is enough. An empty text attaches a null block of length 0.
void TPar::RestorePlainText() const {
    int length = 0;
    ForEachPlainPiece(stream_.Data(), stream_.Size(), [&length](const std::uint8_t*, int count) {
        length += count;
        return true;
    });
    // In a block of its own size: a document's paragraphs come back one by one as they are used.
    auto* block = static_cast<std::uint8_t*>(length > 0 ? std::malloc(static_cast<std::size_t>(length)) : nullptr);
    if (length > 0 && !block)
        RaiseOutOfMemory();
    int at = 0;
    ForEachPlainPiece(stream_.Data(), stream_.Size(), [block, &at](const std::uint8_t* bytes, int count) {
        std::memcpy(block + at, bytes, static_cast<std::size_t>(count));
        at += count;
        return true;
    });
    plainText_.Attach(block, length);
    releasedLength_ = -1;
}

std::uint8_t TPar::ReleasedCharAt(int offset) const {
    // Each look walks the stream from its start: a long paragraph, whose characters may be read
    // one by one along a line, takes its plain text back instead.
    constexpr int kLongestWalk = 1024;
    // The limit is on the stream with its tags, not on the characters. Once restored, the text
    // stays held, so later reads need no walk.
    if (stream_.Size() > kLongestWalk) {
        RestorePlainText();
        return plainText_.Data()[offset];
    }
    std::uint8_t found = 0;
    ForEachPlainPiece(stream_.Data(), stream_.Size(), [&](const std::uint8_t* bytes, int count) {
        // offset counts down by each piece until it falls inside one. With five text bytes
        // followed by a picture, offset 5 becomes 0 at the picture's piece and gives the picture
        // code. An offset past the end leaves 0.
        if (offset < count) {
            found = bytes[offset];
            return false;
        }
        offset -= count;
        return true;
    });
    return found;
}

// Lets the plain text go only when the stream would give back exactly the same bytes; otherwise it
// returns false and keeps the text. Releasing a released text succeeds at once.
bool TPar::ReleasePlainText() {
    if (releasedLength_ >= 0)
        return true;
    const std::uint8_t* plain = plainText_.Data();
    const int size = plainText_.Size();
    int at = 0;
    bool same = true;
    ForEachPlainPiece(stream_.Data(), stream_.Size(), [&](const std::uint8_t* bytes, int count) {
        // The count is checked against what is left of the plain text first, so the comparison
        // cannot read past its end.
        same = count <= size - at && std::memcmp(plain + at, bytes, static_cast<std::size_t>(count)) == 0;
        at += count;
        return same;
    });
    // Catches a plain text that is longer than what the stream gives, which the comparisons alone
    // would not notice.
    if (!same || at != size)
        return false;
    plainText_.Clear();
    releasedLength_ = size;
    return true;
}

// With layOut false it only drops the lines and clears the flags, leaving the stream alone.
// Otherwise the stream is normalized before the builder sees it.
void TPar::Reformat(bool layOut, int width) {
    ReleaseLines();
    if (!layOut) {
        flags &= static_cast<std::uint16_t>(~(ParFlag::LaidOut | ParFlag::Normalized));
        return;
    }
    // Whoever holds the plain text asked for it before: only a text this layout brings back is
    // let go again when it is done.
    const PlainTextVisit visit(*this);
    NormalizeParagraphStream(*this);
    int rightIndent = GetParFormatAttr(format, ParAttr::RightIndent);
    // A negative right indent widens the line: width 9000 and indent -300 give 9300. In view modes
    // 1 and 2 it counts as zero, so the line stays at 9000.
    if (rightIndent < 0 && document_ && (document_->viewMode == 1 || document_->viewMode == 2))
        rightIndent = 0;
    if (!lines_)
        lines_ = new TList;
    if (lineBuilder)
        lineBuilder(*this, width - rightIndent);
    flags |= ParFlag::LaidOut;
}

// The result points into the document's style list and is not a copy. An index outside the list
// gives null.
TStyle* TPar::GetStyle() const {
    if (!document_ || !document_->styleList)
        return nullptr;
    const std::int32_t style = GetParFormatAttr(format, ParAttr::Style);
    return style >= 0 && style < document_->styleList->Count() ? &(*document_->styleList)[style] : nullptr;
}

int TPar::LineCount() const { return lines_ ? lines_->Count() : 0; }

bool TPar::IsLaidOut() const {
    // Whether the first line sits in a layout box is the layout engine's to say; a laid-out
    // paragraph without lines is not placed.
    return (flags & ParFlag::LaidOut) && LineCount() > 0;
}

bool TPar::IsNumbered() const {
    const TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(format, ParAttr::List)));
    return list && list->IsLevelNumbered(GetParFormatAttr(format, ParAttr::ListLevel));
}

// Steps back from the end over object tags, such as a bookmark end behind the break, and expects a
// section break tag there. Anything else, including text or an attribute tag, gives null. With a
// break at 0 and an object end at 7, the search starts at 7 and finds the break at 0.
TSection* TPar::GetSectionMark() const {
    const std::uint8_t* data = stream_.Data();
    int at = stream_.Size() - kTagSize;
    while (at >= 0 && data[at] == 0 && data[at + kTagSize - 1] == 1 &&
           TagInSet(kObjectTags, data[at + 1]))
        at -= kTagSize;
    if (at < 0 || data[at] != 0 || data[at + kTagSize - 1] != 1 ||
        data[at + 1] != TagType::SectionBreak)
        return nullptr;
    return LookupModelObjectAs<TSection>(TagValueAt(data, at), ModelObjectKind::Section);
}

// n is clamped to the last character. The result is the offset of the character's text byte, or of
// its tag's zero byte, so attribute tags in front of the character lie before it. For "abc", a
// picture tag and "de", character 4 is at offset 10. A stream without characters gives its size.
int TPar::StreamOffsetOfChar(int n) const {
    const int length = Length();
    if (n > length - 1)
        n = length - 1;
    if (n < 0)
        n = 0;
    const std::uint8_t* data = stream_.Data();
    const int size = stream_.Size();
    int charIndex = 0;
    for (int pos = 0; pos < size;) {
        const int itemLength = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (n < charIndex + itemLength)
                return pos + (n - charIndex);
            charIndex += itemLength;
        } else if (itemLength == kTagSize && TagInSet(kCharacterTags, data[pos + 1])) {
            if (n == charIndex)
                return pos;
            ++charIndex;
        }
        pos += itemLength;
    }
    return size;
}

// Reads one character without building the UTF-16 copy, following font tags on the way because the
// font decides the code page. An offset past the end gives 0.
char16_t TPar::WideCharAt(int offset) const {
    const std::uint8_t* data = stream_.Data();
    const int size = stream_.Size();
    std::int32_t font = DefaultCharFormat()[CharSlot::Font];
    int charIndex = 0;
    for (int pos = 0; pos < size;) {
        const int itemLength = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (offset < charIndex + itemLength) {
                std::u16string one;
                // AppendConverted adds exactly one unit for one byte, so one[0] exists.
                AppendConverted(one, std::string_view(reinterpret_cast<const char*>(data + pos + offset - charIndex), 1),
                                ParagraphCodePage(font));
                return one[0];
            }
            charIndex += itemLength;
        } else if (itemLength == kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = TagValueAt(data, pos);
            if (type == CharSlot::Font)
                font = static_cast<std::int32_t>(value);
            if (TagInSet(kCharacterTags, type)) {
                if (offset == charIndex)
                    return type == TagType::Wide ? static_cast<char16_t>(value) : PlainByteOfTag(type, value);
                ++charIndex;
            }
        }
        pos += itemLength;
    }
    return 0;
}

// Asking for the text may normalize the stream. The reference lasts until ForgetWideText, and a
// rebuild overwrites the string behind it.
const std::u16string& TPar::WideText() {
    BuildParagraphWideText(*this);
    return wide_->text;
}

void TPar::ForgetWideText() {
    flags &= static_cast<std::uint16_t>(~ParFlag::WideValid);
    wide_.reset();
}

// Moves the lines out but copies the stream and plain text, so the paragraph can take temporary
// text while keeping its old content in the record. The flags are saved before LaidOut is cleared,
// so restoring brings LaidOut back with the lines.
void TPar::SaveState(ParagraphState& out) {
    out.lines = lines_;
    lines_ = nullptr;
    out.stream = new TMemory;
    out.stream->Assign(stream_);
    out.plainText = new TMemory;
    out.plainText->Assign(PlainText());
    out.flags = flags;
    flags &= static_cast<std::uint16_t>(~ParFlag::LaidOut);
}

// Releases the lines made in the meantime, takes back the saved ones and frees the two copies. The
// record is reset at the end because it owns nothing any more.
void TPar::RestoreState(ParagraphState& state) {
    PlainText();  // held from here on, whichever of the two the state brings back
    ReleaseLines();
    delete lines_;
    lines_ = state.lines;
    if (state.stream)
        stream_.Assign(*state.stream);
    if (state.plainText)
        plainText_.Assign(*state.plainText);
    flags = state.flags;
    // The UTF-16 copy may describe the temporary text.
    flags &= static_cast<std::uint16_t>(~ParFlag::WideValid);
    delete state.stream;
    delete state.plainText;
    state = ParagraphState{};
}

// ---------------------------------------------------------------------------------------------

void NormalizeParagraphStream(TPar& paragraph) {
    if (paragraph.flags & ParFlag::Normalized)
        return;
    // The second pass only sets content flags and appends anchors, so both must start empty or
    // results of an earlier run would pile up.
    paragraph.flags &= static_cast<std::uint16_t>(~ParFlag::NormalizeCleared);
    if (paragraph.anchoredShapes_)
        paragraph.anchoredShapes_->Clear();
    OrderObjectTags(paragraph.stream_);
    // Only tags without a character go or move: the plain text stays as it is, held or not.
    RemoveRedundantTags(paragraph, paragraph.stream_, paragraph.anchoredShapes_);
    // Must follow the other two passes: only after object tags have moved forward do trailing
    // attribute tags stand at the very end.
    CutTrailingAttributeTags(paragraph.stream_);
    paragraph.SetScreenWidths(nullptr);
    paragraph.flags |= ParFlag::Normalized;
}

// Adds one unit for each plain-text character, so an offset means the same character in both. Font
// tags switch the code page for the text after them, and a Wide tag supplies its unit directly. A
// valid copy is returned as it stands.
void BuildParagraphWideText(TPar& paragraph) {
    NormalizeParagraphStream(paragraph);
    if ((paragraph.flags & ParFlag::WideValid) && paragraph.wide_)
        return;
    if (!paragraph.wide_)
        paragraph.wide_ = std::make_unique<TPar::WideCopy>();
    // The symbol indexes are stored with the copy, so rebuilding the text makes them stale.
    paragraph.wide_->symbolCharsValid = false;
    std::u16string& wide = paragraph.wide_->text;
    wide.clear();
    wide.reserve(static_cast<std::size_t>(paragraph.Length()));
    const std::uint8_t* data = paragraph.stream_.Data();
    const int size = paragraph.stream_.Size();
    std::int32_t font = DefaultCharFormat()[CharSlot::Font];
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            AppendConverted(wide, std::string_view(reinterpret_cast<const char*>(data + pos), length),
                            ParagraphCodePage(font));
        } else if (length == kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = TagValueAt(data, pos);
            if (type == CharSlot::Font)
                font = static_cast<std::int32_t>(value);
            else if (type == TagType::Wide)
                wide += static_cast<char16_t>(value);
            else if (TagInSet(kCharacterTags, type))
                wide += static_cast<char16_t>(PlainByteOfTag(type, value));
        }
        pos += length;
    }
    paragraph.flags |= ParFlag::WideValid;
}

// Gives the ascending offsets of characters set in a symbol font or inside a SYMBOL field: "ab" in
// a text font followed by "cd" in a symbol font gives 2 and 3. The reference is to the cached list
// or to a shared empty one.
const std::vector<int>& SymbolCharIndexes(TPar& paragraph) {
    // Normalizing tells whether any character can be a symbol one; most paragraphs need no
    // UTF-16 copy to answer.
    NormalizeParagraphStream(paragraph);
    static const std::vector<int> none;
    if (!(paragraph.flags & ParFlag::NeedsWide))
        return none;
    // Every change of the stream drops the UTF-16 copy, and building it again drops this.
    BuildParagraphWideText(paragraph);
    std::vector<int>& indexes = paragraph.wide_->symbolChars;
    if (paragraph.wide_->symbolCharsValid)
        return indexes;
    paragraph.wide_->symbolCharsValid = true;
    indexes.clear();
    if (!(paragraph.flags & ParFlag::NeedsWide))
        return indexes;
    const std::uint8_t* data = paragraph.stream_.Data();
    const int size = paragraph.stream_.Size();
    std::int32_t font = DefaultCharFormat()[CharSlot::Font];
    // Open SYMBOL fields with the font in force before each, so its end tag can restore it.
    std::vector<std::pair<std::uint32_t, std::int32_t>> symbolFields;
    int charIndex = 0;
    // Inside an open SYMBOL field every character counts, whatever the font.
    auto inSymbol = [&] { return !symbolFields.empty() || FontCharsetOf(font) == kParagraphSymbolCharset; };
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (inSymbol())
                for (int i = 0; i < length; ++i)
                    indexes.push_back(charIndex + i);
            charIndex += length;
        } else if (length == kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = TagValueAt(data, pos);
            if (type == CharSlot::Font) {
                font = static_cast<std::int32_t>(value);
            } else if (TagInSet(kCharacterTags, type)) {
                if (inSymbol())
                    indexes.push_back(charIndex);
                ++charIndex;
            } else if (type == TagType::ObjectStart) {
                const DocObjectFacts facts = FactsOf(value);
                if (facts.kind == DocObjectKind::Field && facts.wordFieldCode == kWordFieldSymbol)
                    symbolFields.emplace_back(value, font);
            } else if (type == TagType::ObjectEnd) {
                // Searches from the innermost open field outwards, and an end tag without a
                // matching start is ignored. Restoring the saved font keeps font tags inside the
                // field from affecting the text behind it.
                for (auto it = symbolFields.rbegin(); it != symbolFields.rend(); ++it)
                    if (it->first == value) {
                        font = it->second;
                        // A reverse iterator's base is one element further on, so it is advanced
                        // first to erase the matched entry itself.
                        symbolFields.erase(std::next(it).base());
                        break;
                    }
            }
        }
        pos += length;
    }
    return indexes;
}

bool HasNoteNumberChar(const TPar& paragraph) {
    const TMemory& plain = paragraph.PlainText();
    return std::memchr(plain.Data(), CharCode::NoteNumber, static_cast<std::size_t>(plain.Size())) != nullptr;
}

bool ContainsLayoutBreak(const std::uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i)
        if (bytes[i] == CharCode::ColumnBreak || bytes[i] == CharCode::LineBreak || bytes[i] == CharCode::PageBreak)
            return true;
    return false;
}

// Differs from ContainsLayoutBreak in two codes: a section break counts here, a line break does
// not.
bool ContainsHardBreak(const std::uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i)
        if (bytes[i] == CharCode::PageBreak || bytes[i] == CharCode::ColumnBreak || bytes[i] == CharCode::SectionBreak)
            return true;
    return false;
}

// Gives limit when there is no zero byte before it, and does not read the byte at limit.
int GetBoundedStrLen(const std::uint8_t* bytes, int limit) {
    int n = 0;
    while (n < limit && bytes[n] != 0)
        ++n;
    return n;
}

void AppendParagraphTag(TMemory& buffer, int type, std::uint32_t value) {
    const int at = buffer.Size();
    buffer.SetSize(at + kTagSize);
    // Taken after the resize, so that it points into the buffer as it is now.
    std::uint8_t* tag = buffer.Data() + at;
    tag[0] = 0;
    tag[1] = static_cast<std::uint8_t>(type);
    PutValue(tag + 2, value);
    tag[6] = 1;
}

// The offset must not fall inside another tag, or the walk over the stream would lose its item
// borders.
void InsertParagraphTag(TMemory& buffer, int offset, int type, std::uint32_t value) {
    std::uint8_t tag[kTagSize] = {0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 1};
    PutValue(tag + 2, value);
    buffer.Insert(tag, offset, kTagSize);
}

// Writes a tag for every slot, even for default values, so the text that follows does not depend
// on the format before it. Normalizing later drops those that change nothing.
void AppendCharAttrTags(TMemory& buffer, const CharFormat& format) {
    for (int slot = 0; slot < CharSlot::Count; ++slot)
        AppendParagraphTag(buffer, slot, static_cast<std::uint32_t>(format[slot]));
}

// Byte 29 ends the paragraph and 30 announces the raw format bytes. ParseFormattedTextBlock skips
// those by their fixed size, since they may hold zeros or either marker.
void AppendParagraphBreak(TMemory& buffer, const ParFormat& format) {
    buffer.AppendByte(29);
    buffer.AppendByte(30);
    buffer.Append(format.bytes, static_cast<int>(sizeof(format.bytes)));
}

// Accepts a block only if its last paragraph mark, with any format, ends exactly at size: "ab" and
// 29 give one paragraph at offset 0 with length 2, while "ab" alone fails. An empty block succeeds
// without paragraphs, and a failure leaves out empty.
bool ParseFormattedTextBlock(const std::uint8_t* bytes, int size, std::vector<BlockParagraph>& out) {
    constexpr int kFormatSize = static_cast<int>(sizeof(ParFormat));
    out.clear();
    int start = 0;
    for (int pos = 0; pos < size;) {
        const std::uint8_t b = bytes[pos];
        if (b == 0) {
            // Tags are skipped whole, so a 29 inside a value is not taken for a paragraph mark. A
            // tag that is cut short or lacks its closing 1 fails the block.
            if (size - pos < kTagSize || bytes[pos + kTagSize - 1] != 1)
                break;
            pos += kTagSize;
        } else if (b == 29) {
            BlockParagraph paragraph;
            paragraph.streamOffset = start;
            paragraph.streamLength = pos - start;
            ++pos;
            if (pos < size && bytes[pos] == 30) {
                if (size - pos - 1 < kFormatSize)
                    break;
                std::memcpy(paragraph.format.bytes, bytes + pos + 1, kFormatSize);
                paragraph.hasFormat = true;
                pos += 1 + kFormatSize;
            }
            out.push_back(paragraph);
            start = pos;
            if (pos == size)
                return true;
        } else if (b < 32) {
            break;
        } else {
            ++pos;
        }
    }
    // Reached after a malformed item, after text without a closing mark, or for an empty block;
    // only the last of these is a success.
    const bool complete = size == 0;
    out.clear();
    return complete;
}

// The whole block is parsed before the first write, so a malformed one is returned unchanged.
// Values are replaced in place at equal size, which keeps the parsed offsets valid.
bool RemapBlockReferences(TMemory& block, const BlockReferenceMap& map) {
    std::vector<BlockParagraph> paragraphs;
    if (!ParseFormattedTextBlock(block.Data(), block.Size(), paragraphs))
        return false;
    std::uint8_t* data = block.Data();
    for (const BlockParagraph& paragraph : paragraphs) {
        const int end = paragraph.streamOffset + paragraph.streamLength;
        // Each paragraph is walked on its own range because the raw format bytes between
        // paragraphs are not stream items.
        for (int pos = paragraph.streamOffset; pos < end; pos += StreamItemLength(data, pos, end)) {
            if (data[pos] != 0 || !TagInSet(kReferenceTags, TagTypeAt(data, pos)))
                continue;
            const std::uint32_t value = TagValueAt(data, pos);
            // Asked once for each reference tag, so a value carried by several tags is looked up
            // several times and has to map to the same result each time.
            const std::uint32_t mapped = map(TagTypeAt(data, pos), value);
            if (mapped != value)
                PutValue(data + pos + 2, mapped);
        }
    }
    return true;
}

// Returns 0 for a character without a special code. Codes 150 and 151 are the dashes of
// Windows-1252 and are accepted for wide input too.
std::uint8_t SpecialCharCodeOf(std::uint32_t c, bool wide) {
    switch (c) {
    case 9: return CharCode::Tab;
    case 11: return CharCode::LineBreak;
    case 12: return CharCode::PageBreak;
    case 15: return CharCode::ColumnBreak;
    case 16: return CharCode::NonBreakingHyphen;
    case 31: return CharCode::OptionalHyphen;
    case 150: return CharCode::EnDash;
    case 151: return CharCode::EmDash;
    case 160: return CharCode::NonBreakingSpace;
    default: break;
    }
    // The codes below are looked at only for UTF-16 input: 8211 gives an en dash when wide is set
    // and 0 otherwise, and 173 is likewise left alone in 8-bit text.
    if (!wide)
        return 0;
    switch (c) {
    case 173: return CharCode::OptionalHyphen;
    case 8194: return CharCode::EnSpace;
    case 8195: return CharCode::EmSpace;
    case 8197: return CharCode::QuarterEmSpace;
    case 8209: return CharCode::NonBreakingHyphen;
    case 8211: return CharCode::EnDash;
    case 8212: return CharCode::EmDash;
    default: return 0;
    }
}

}  // namespace model
