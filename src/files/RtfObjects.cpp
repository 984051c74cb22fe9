/*
 * Reads the RTF groups that stand for objects (fields, bookmarks, index entries, notes, pictures
 * and shapes) and ties what they describe to the text through tags in the paragraph streams.
 * ReadRtfObjectDestination peeks at a group's word, consumes it and hands over to one reader,
 * which carries on to the closing brace. Readers step through items themselves, collect text with
 * GroupText, or let ReadRtfGroupContent read ordinary content. They share RtfReadContext: the
 * current field, shape, paragraph, story and flags, which a reader sets aside and puts back around
 * nested content. A field's instruction has to be read before its result, since the result's
 * handling depends on the field code.
 */
#include "files/RtfObjects.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/ReaderFields.h"
#include "framework/CodePages.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "platform/Metafile.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"

namespace files {

// Maps the names found in \sn groups to the ids that SetProp takes. The lookup is linear, so the
// order carries no meaning, but the count constant must match the entries: too small does not
// compile, and too large leaves blank entries that an empty name would match.
const RtfShapePropertyName RtfShapePropertyNames[kRtfShapePropertyCount] = {
    {"alignHR", 916}, {"dxHeightHR", 917}, {"dxWidthHR", 918}, {"dxWrapDistLeft", 900},
    {"dxWrapDistRight", 902}, {"dyWrapDistBottom", 903}, {"dyWrapDistTop", 901}, {"fBehindDocument", 954},
    {"fFilled", 443}, {"fHorizRule", 948}, {"fillColor", 385}, {"fLayoutInCell", 944},
    {"fLine", 508}, {"fLockAspectRatio", 120}, {"fNoshadeHR", 947}, {"fStandardHR", 946},
    {"pctHR", 915}, {"pib", 260}, {"posh", 911}, {"posrelh", 912},
    {"posrelv", 914}, {"posv", 913}, {"pWrapPolygonVertices", 899}, {"shapeType", 1},
};

// Compares ASCII letters without regard to case, so "FILLCOLOR" gives 385 just as "fillColor"
// does. An unknown name gives -1, which ReadShapeProperty takes as a reason to skip the value.
int FindRtfShapeProperty(std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The sizes are compared first because std::equal takes its length from the first range and
    // would run past a shorter entry name.
    for (const RtfShapePropertyName& entry : RtfShapePropertyNames)
        if (entry.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), entry.name.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
            return entry.id;
    return -1;
}

namespace {

// The fieldCode of a SHAPE field; ReadFieldResult compares with it to decide how pictures and
// shapes inside the result are stored.
constexpr int kShapeField = 95;

namespace TagType = model::TagType;
namespace CharCode = model::CharCode;

// Form feed and vertical tab do not count as blank, so one of them among hexadecimal digits makes
// the picture data damaged.
bool RtfObjectsIsBlank(std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool IsObjectDestination(int word);

// The destination word of the group whose "{" was just read, without consuming anything; p is
// set to the word's first letter. -1 when the group does not start with a known word.
int PeekGroupWord(OpenContext& open, std::uint8_t*& p, bool& starred) {
    // The buffer is filled before p is taken, as p points into it; callers have to use p before
    // anything else reads from open.
    EnsureReadAhead(open);
    p = open.pos;
    starred = false;
    // For "\* \pict" the star and the blank are passed over, which leaves p at the second
    // backslash.
    if (open.end - p >= 2 && p[0] == '\\' && p[1] == '*') {
        p += 2;
        while (p < open.end && RtfObjectsIsBlank(*p))
            ++p;
        starred = true;
    }
    // starred stays set even when -1 is returned, so a caller can still tell an unknown "{\*"
    // group, which may be skipped, from plain content.
    if (open.end - p < 2 || !IsRtfControlWordStart(p))
        return -1;
    ++p;
    return LookupRtfKeyword(ReadRtfToken(p, open.end));
}

// "{\nonesttables": what a reader without nested tables shows in their place. The nested
// cells themselves are read, so the stand-in would only repeat them.
bool IsNestedTableStandIn(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::string_view kWord = "\\nonesttables";
    if (end - p < static_cast<std::ptrdiff_t>(kWord.size()) ||
        std::string_view(reinterpret_cast<const char*>(p), kWord.size()) != kWord)
        return false;
    p += kWord.size();
    // A letter here would make it a longer, different word; a digit, a blank, a brace or the end
    // of the buffer ends the word.
    return p == end || !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'));
}

// Consumes the word PeekGroupWord found.
void TakeGroupWord(OpenContext& open, std::uint8_t* p) {
    // Moving to the word's first letter drops the "\*" and its blanks in one go. The token is
    // local, so a parameter on a group's opening word is lost.
    open.pos = p;
    RtfToken token;
    TakeRtfControlWord(open, token);
}

// Reads n bytes of \bin data into out (when given). False, with nothing read past the input,
// when n is negative or the input ends first.
bool ReadBinary(OpenContext& open, std::int32_t n, std::vector<std::uint8_t>* out, std::size_t max) {
    // A result of false also covers data larger than max. A count of zero succeeds at once without
    // reading.
    if (n < 0)
        return false;
    std::int64_t left = n;
    // Once the data outgrows max, the remaining bytes are still consumed but no longer kept, so
    // that reading goes on behind the block and not inside it.
    bool fits = true;
    while (left > 0) {
        EnsureReadAhead(open);
        const int ahead = open.Ahead();
        if (ahead == 0)
            return false;
        // The block may span several buffer fills: 5000 bytes with 4096 ahead are taken as 4096
        // and then 904.
        const int step = static_cast<int>(std::min<std::int64_t>(left, ahead));
        if (out && fits) {
            // The test is made per step, so after an overflow out still holds the earlier steps;
            // callers have to go by the return value.
            if (out->size() + static_cast<std::size_t>(step) > max)
                fits = false;
            else
                out->insert(out->end(), open.pos, open.pos + step);
        }
        open.pos += step;
        left -= step;
    }
    return fits;
}

// One step through the content of a group.
struct GroupItem {
    // The kind decides which of the fields below mean something; the others keep their defaults.
    enum Kind { EndOfData, End, Group, Word, Byte } kind;
    int word = -1;          // Group: the word it opens with (-1 none); Word: the word
    std::uint8_t* at = nullptr;  // Group: the word's first letter, for TakeGroupWord
    bool starred = false;   // Group: "{\*"
    RtfToken token{};       // Word
    std::uint8_t byte = 0;  // Byte
};

// Consumes the next item: "}" (End), "{" with its word peeked but not consumed (Group), a
// control word (Word; with skipBinary its \bin data is passed over), a control symbol or a
// byte (Byte).
GroupItem NextItem(OpenContext& open, bool skipBinary = true) {
    GroupItem item{GroupItem::EndOfData};
    EnsureReadAhead(open);
    // A group that is not closed ends here, and every further call gives EndOfData again, so a
    // loop that waits for End alone would not stop.
    if (open.pos >= open.end)
        return item;
    const std::uint8_t b = *open.pos++;
    if (b == '}') {
        item.kind = GroupItem::End;
    } else if (b == '{') {
        item.kind = GroupItem::Group;
        // The position stays just behind "{". The caller must now either take the word and read
        // the group or call SkipRtfGroup; otherwise the nested group's "}" would come back as the
        // End of the outer one.
        item.word = PeekGroupWord(open, item.at, item.starred);
    } else if (b == '\\' && open.pos < open.end && IsRtfControlWordStart(open.pos - 1)) {
        // The position is already past the backslash, hence the step back for the test.
        item.kind = GroupItem::Word;
        item.word = TakeRtfControlWord(open, item.token);
        // Binary data may contain braces and backslashes as plain bytes, so it must not be read as
        // items. ReadPictureGroup turns the skipping off because there the data is the picture.
        if (skipBinary && item.word == RtfKw::kBin && RtfTokenHasParam(item.token))
            SkipRtfBinary(open, RtfTokenValue(item.token));
    } else {
        item.kind = GroupItem::Byte;
        item.byte = b;
        // The character after the backslash goes with it, so an escaped "\}" does not end the
        // group.
        if (b == '\\' && open.pos < open.end)
            ++open.pos;
    }
    return item;
}

// Text of a group as UTF-16: 8-bit text in a code page, \'hh, \u with its fallback passed over,
// escaped characters; nested "{\*" groups (and fields, inside instructions) are passed over.
class GroupText {
public:
    // The code page holds for the reader's whole life; font words inside the group do not change
    // it.
    GroupText(RtfReadContext& rc, unsigned codePage) : rc_(rc), codePage_(codePage) {}

    void Byte(std::uint8_t b) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        bytes_ += static_cast<char>(b);
    }
    // Waiting 8-bit text is decoded first, or it would end up behind this unit.
    void Unit(char16_t c) {
        Flush();
        text_[current_] += c;
        skip_ = std::max(rc_.unicodeSkip, 0);
    }
    // The flush goes to the current output, whichever one is asked for, so nothing is lost when
    // the main text is taken after Switch(1). The text is moved out, so each output can be taken
    // once.
    std::u16string Take(int which = 0) {
        Flush();
        return std::move(text_[which]);
    }
    // Text from here on goes to the second output.
    void Switch(int which) {
        // Bytes collected so far belong to the old output and have to be decoded before the
        // change.
        Flush();
        current_ = which;
    }
    // Reads to the "}" that closes the group (consumed). onWord sees every control word first
    // and returns true when it took it; onGroup sees every nested group (after its "{") and
    // returns true when it read it whole.
    template <typename WordHandler, typename GroupHandler>
    void Read(WordHandler onWord, GroupHandler onGroup) {
        OpenContext& open = rc_.open;
        // The depth starts at one because the caller has already consumed the group's "{" and its
        // word.
        int depth = 1;
        while (depth > 0) {
            EnsureReadAhead(open);
            if (open.pos >= open.end)
                return;
            const std::uint8_t b = *open.pos;
            if (b == '{') {
                ++open.pos;
                std::uint8_t* p;
                bool starred;
                const int word = PeekGroupWord(open, p, starred);
                // The handler is asked before the rules below, so it can take groups that would be
                // skipped. When it returns true it must have consumed the group's "}" too, as the
                // depth is not raised for it.
                if (onGroup(word, starred, p))
                    continue;
                // Other groups are read through: "{\b word}" adds its text, one level deeper.
                if (starred || word == RtfKw::kField) {
                    SkipRtfGroup(open);
                    continue;
                }
                ++depth;
            } else if (b == '}') {
                ++open.pos;
                --depth;
                skip_ = 0;
            } else if (b == '\\') {
                Backslash(onWord);
            } else {
                ++open.pos;
                if (b >= 32)
                    Byte(b);
                else if (b == 9)
                    Unit(u'\t');
            }
        }
    }

private:
    template <typename WordHandler>
    void Backslash(WordHandler& onWord) {
        OpenContext& open = rc_.open;
        // A backslash with nothing behind it cannot be read; moving on keeps Read from meeting the
        // same byte again.
        if (open.Ahead() < 2) {
            open.pos = open.end;
            return;
        }
        const std::uint8_t c = open.pos[1];
        if (IsRtfControlWordStart(open.pos)) {
            ++open.pos;
            RtfToken token;
            const int index = TakeRtfControlWord(open, token);
            if (onWord(index, token))
                return;
            if (index == RtfKw::kBin && RtfTokenHasParam(token))
                SkipRtfBinary(open, RtfTokenValue(token));
            else if (index == RtfKw::kU)
                Unit(static_cast<char16_t>(static_cast<std::uint32_t>(RtfTokenValue(token)) & 0xFFFF));
            else if (index == RtfKw::kUc)
                rc_.unicodeSkip = std::clamp(RtfTokenValue(token), 0, 255);
            else if (index == RtfKw::kTab)
                Unit(u'\t');
            return;
        }
        if (c == '\'') {
            // The sequence takes four bytes: backslash, quote and two digits.
            if (open.Ahead() < 4) {
                open.pos = open.end;
                return;
            }
            const int high = platform::HexDigitValue(open.pos[2]), low = platform::HexDigitValue(open.pos[3]);
            // The position moves on before the digits are judged, so a malformed pair is dropped
            // whole. A good one such as \'e9 gives 14 * 16 + 9 = 233 and counts as a single
            // fallback byte.
            open.pos += 4;
            if (high >= 0 && low >= 0)
                Byte(static_cast<std::uint8_t>(high * 16 + low));
            return;
        }
        open.pos += 2;
        // Braces, backslash and colon stand for themselves and "\~" becomes a plain space; other
        // symbols, such as "\-", add nothing.
        if (c == '\\' || c == '{' || c == '}' || c == ':')
            Byte(c);
        else if (c == '~')
            Byte(' ');
    }

    // Bytes are gathered and decoded together because the two halves of a double-byte character
    // may arrive as separate \'hh sequences; decoding them one at a time would break the
    // character.
    void Flush() {
        if (bytes_.empty())
            return;
        std::string kept;
        // Values below 32 can come only from \'hh here, as Read itself passes on no control bytes.
        for (const char ch : bytes_)
            if (static_cast<std::uint8_t>(ch) >= 32)
                kept += ch;
        text_[current_] += AnsiToWideCP(kept, codePage_);
        bytes_.clear();
    }

    RtfReadContext& rc_;
    unsigned codePage_;
    std::string bytes_;
    // The main text and, after Switch(1), the second text; ReadIndexEntry uses the pair to keep an
    // entry and its \yxe reading apart.
    std::u16string text_[2];
    int current_ = 0;
    int skip_ = 0;
};

unsigned TextCodePage(const RtfReadContext& rc) {
    if (rc.textPage)
        return rc.textPage;  // the font's double-byte character set
    // A zero means that the font names no code page, and the context's own page is used then.
    const unsigned page = model::ParagraphCodePage(rc.chars[model::CharSlot::Font]);
    return page ? page : rc.codePage;
}

std::u16string ReadGroupText(RtfReadContext& rc) {
    // Both handlers decline everything, so Read's own rules apply. The group's word must have been
    // taken before, and the closing brace is consumed even when the text comes out empty.
    GroupText text(rc, TextCodePage(rc));
    text.Read([](int, const RtfToken&) { return false; }, [](int, bool, std::uint8_t*) { return false; });
    return text.Take();
}

// Serves property names and numbers, which are compared and parsed as ASCII. Any other unit
// becomes "?", so such a name matches nothing in the property table.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// --- object tags ----------------------------------------------------------------------------

model::TField* NewObject(RtfReadContext& rc, std::uint8_t kind) { return AddReaderObject(kind, rc.open); }

// The object is among the last ones made: the lists are searched from their ends.
void DropObject(RtfReadContext& rc, model::TField* object) {
    // The base of a reverse iterator lies one element behind the one it refers to, so stepping on
    // first yields the matched element itself.
    auto eraseLast = [object](auto& list, auto matches) {
        const auto it = std::find_if(list.rbegin(), list.rend(), matches);
        if (it != list.rend())
            list.erase(std::next(it).base());
    };
    auto same = [object](model::TField* f) { return f == object; };
    eraseLast(rc.open.openObjects, same);
    eraseLast(rc.open.fieldsToRemove, same);
    // The owning list comes last: erasing its entry destroys the field that the other two lists
    // point to.
    eraseLast(rc.open.objects, [object](const std::unique_ptr<model::TField>& owned) { return owned.get() == object; });
}

// Removes the tag of that type and value from the paragraph's stream, searching from an item
// boundary; false when absent.
bool RemoveTag(model::TPar& par, int type, std::uint32_t value, int from) {
    TMemory& stream = par.Stream();
    const std::uint8_t* s = stream.Data();
    const int size = stream.Size();
    // The walk goes item by item, so a zero byte inside a tag's value is not mistaken for the
    // start of a tag. This holds only when from is itself an item boundary.
    for (int at = std::clamp(from, 0, size); at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        // The length is checked before type and value are read, which keeps those reads within a
        // complete tag.
        if (s[at] == 0 && n == model::kTagSize && model::TagTypeAt(s, at) == type && model::TagValueAt(s, at) == value) {
            // Deleting shifts the bytes and makes s and size stale, hence the immediate return.
            stream.Delete(at, n);
            return true;
        }
        at += n;
    }
    return false;
}

// The paragraph before the one being built within its story, null at the story's start.
model::TPar* PreviousParagraph(RtfReadContext& rc) {
    const int index = rc.open.paragraph->index;
    // Paragraph indexes run on across stories, so without this test the first paragraph of a story
    // would yield the last one of another.
    if (index <= rc.doc.GetStoryStart(rc.story))
        return nullptr;
    return rc.doc.Paragraph(index - 1);
}

// An end tag goes to the paragraph being built when it has text (or when asked), otherwise to
// the paragraph before it.
void PlaceEndTag(RtfReadContext& rc, model::TField& object, bool here) {
    model::TPar* target = rc.open.paragraph;
    // An empty paragraph means that the content ended with the mark before it; a tag placed here
    // would stretch the object into the next paragraph. At the story's start there is none before,
    // and the tag stays here after all.
    if (!here && target->Length() == 0)
        if (model::TPar* previous = PreviousParagraph(rc))
            target = previous;
    model::AppendParagraphTag(target->Stream(), TagType::ObjectEnd, object.Handle());
    // Objects that were not entered in the open list are simply not found, and nothing is erased.
    const auto it = std::find(rc.open.openObjects.rbegin(), rc.open.openObjects.rend(), &object);
    if (it != rc.open.openObjects.rend())
        rc.open.openObjects.erase(std::next(it).base());
}

// --- pictures -------------------------------------------------------------------------------

namespace PictureFormat {
enum : int { None = 0, Emf, Wmf, Jpeg, Png };
}

// Collects what a picture group says until its end, because words and data may come in any order;
// MakePicture judges the whole. The scales are percentages and the goal sizes twips.
struct PictureRead {
    int format = PictureFormat::None;
    std::int32_t mapMode = 8;  // MM_ANISOTROPIC
    std::int32_t width = 0, height = 0, goalWidth = 0, goalHeight = 0;
    std::int32_t scaleX = 100, scaleY = 100;
    bool zoomToFit = false;
    bool damaged = false;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> jpeg;
};

// Hexadecimal data from the first digit to the group's "}" (left for the caller).
void ReadPictureHex(OpenContext& open, std::vector<std::uint8_t>& out, bool& damaged) {
    // Holds the first digit of a pair, or -1 between pairs: "4a" sets 4 and then stores 4 * 16 +
    // 10 = 74.
    int high = -1;
    while (true) {
        EnsureReadAhead(open);
        // Running out of input is not marked here; ReadPictureGroup then gets EndOfData as its
        // next item and marks the damage.
        if (open.pos >= open.end || *open.pos == '}')
            break;
        const std::uint8_t c = *open.pos++;
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            // Reading goes on after damage, so that the closing brace is still found and the rest
            // of the document is read from the right place.
            if (!RtfObjectsIsBlank(c))
                damaged = true;
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        // Data above the limit is no longer stored, which bounds the memory one picture can take,
        // and the picture is given up.
        if (out.size() >= kMaxRtfPictureBytes)
            damaged = true;
        else
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
        high = -1;
    }
    // A single digit left over means that the data was cut or garbled.
    if (high >= 0)
        damaged = true;
}

// Needed ahead because the two readers call each other: a picture's "picprop" group holds shape
// properties, and a shape's picture property holds a picture group.
void ReadShapeProperties(RtfReadContext& rc, model::TShape& shape, bool& pictureValid);

// The content of a "pict" group, to its "}".
void ReadPictureGroup(RtfReadContext& rc, PictureRead& pic, model::TShape& shape) {
    OpenContext& open = rc.open;
    while (true) {
        // \bin is not passed over here, as the case below reads it as picture data.
        const GroupItem item = NextItem(open, false);
        switch (item.kind) {
        case GroupItem::EndOfData: pic.damaged = true; return;
        case GroupItem::End: return;
        case GroupItem::Group:
            // This data is kept apart from pic.data and sets the format to Jpeg, which makes
            // MakePicture prefer it over the main data.
            if (item.word == RtfKw::kJpegdata) {
                TakeGroupWord(open, item.at);
                pic.jpeg.clear();
                ReadPictureHex(open, pic.jpeg, pic.damaged);
                // ReadPictureHex leaves the brace in place; unless it is taken here, the next item
                // would be read as the end of the whole picture.
                if (open.pos < open.end)
                    ++open.pos;
                pic.format = PictureFormat::Jpeg;
            } else if (item.word == RtfKw::kPicprop) {
                TakeGroupWord(open, item.at);
                // The flag lets the properties through even inside a note and keeps
                // ReadShapeProperties from reading a "pict" group found directly among them.
                // Afterwards the flags are put back as a whole.
                const std::uint16_t saved = rc.flags;
                rc.flags |= RtfFlag::PictureProperties;
                // A picture found among the properties must not decide whether the outer one is
                // valid, so its verdict goes into a throwaway.
                bool ignored = true;
                ReadShapeProperties(rc, shape, ignored);
                rc.flags = saved;
            } else {
                SkipRtfGroup(open);
            }
            break;
        case GroupItem::Word: {
            const std::int32_t value = RtfTokenValue(item.token);
            switch (item.word) {
            case RtfKw::kEmfblip: pic.format = PictureFormat::Emf; break;
            // The word's parameter is the mapping mode that ConvertWindowsMetafile hands on.
            case RtfKw::kWmetafile: pic.format = PictureFormat::Wmf; pic.mapMode = value; break;
            case RtfKw::kJpegblip: pic.format = PictureFormat::Jpeg; break;
            case RtfKw::kPngblip: pic.format = PictureFormat::Png; break;
            case RtfKw::kPicw: pic.width = value; break;
            case RtfKw::kPich: pic.height = value; break;
            case RtfKw::kPicwgoal: pic.goalWidth = value; break;
            case RtfKw::kPichgoal: pic.goalHeight = value; break;
            // The range keeps a scale of zero from shrinking the picture to nothing: \picscalex0
            // becomes 1 percent.
            case RtfKw::kPicscalex: pic.scaleX = std::clamp(value, 1, 1000); break;
            case RtfKw::kPicscaley: pic.scaleY = std::clamp(value, 1, 1000); break;
            case RtfKw::kZoomtofitpage: pic.zoomToFit = true; break;
            case RtfKw::kBin:
                // Without a parameter there is no length to go by, so zero bytes are read. Too
                // much or too little data damages the picture.
                if (!ReadBinary(open, RtfTokenHasParam(item.token) ? value : 0, &pic.data, kMaxRtfPictureBytes))
                    pic.damaged = true;
                break;
            default: break;
            }
            break;
        }
        case GroupItem::Byte:
            if (platform::HexDigitValue(item.byte) >= 0) {
                // NextItem has consumed the first digit; stepping back lets ReadPictureHex pair it
                // with the second. The brace it stops at then comes back as End.
                --open.pos;
                ReadPictureHex(open, pic.data, pic.damaged);
            }
            break;
        }
    }
}

// A Windows metafile becomes an enhanced one through the metafile player; empty when it cannot.
std::vector<std::uint8_t> ConvertWindowsMetafile(const PictureRead& pic) {
    METAFILEPICT frame;
    frame.mm = pic.mapMode;
    frame.xExt = pic.width;
    frame.yExt = pic.height;
    // Without a positive width and height no frame is passed, and the system chooses size and
    // mapping by itself.
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(pic.data.size()), pic.data.data(), nullptr,
                                          pic.width > 0 && pic.height > 0 ? &frame : nullptr);
    if (!emf)
        return {};
    // With no buffer the call returns the size needed, which becomes the vector's length; the
    // second call fills it and must report the same number.
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    if (bytes.empty() || GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
        bytes.clear();
    // Runs on success and failure alike, as the handle belongs to this function.
    DeleteEnhMetaFile(emf);
    return bytes;
}

// Stores the data as the shape's picture and sizes it; false when it is no picture we can show.
bool MakePicture(PictureRead& pic, model::TShape& shape) {
    // A horizontal rule gets a solid colour graphic, so its picture data is not looked at, not
    // even when damaged.
    if (shape.IsHorizontalRule())
        return shape.MakeSolidColorGraphic();
    if (pic.damaged || pic.format == PictureFormat::None)
        return false;
    std::vector<std::uint8_t> converted;
    // Points at one of three buffers; converted is declared outside the branches so that it lives
    // as long as this pointer.
    const std::vector<std::uint8_t>* bytes = &pic.data;
    if (pic.format == PictureFormat::Wmf) {
        converted = ConvertWindowsMetafile(pic);
        bytes = &converted;
    } else if (pic.format == PictureFormat::Jpeg && !pic.jpeg.empty()) {
        bytes = &pic.jpeg;
    }
    // Also catches a Windows metafile that could not be converted.
    if (bytes->empty())
        return false;
    model::TDocGraphic& graphic = shape.Picture();
    if (!graphic.SetDataFile(std::string(), bytes->data(), bytes->size()))
        return false;
    // bytes may point at this buffer and must not be used from here on.
    pic.jpeg.clear();
    pic.jpeg.shrink_to_fit();
    // Only a picture the codecs can decode is kept.
    graphic.SetUnloaded(false);
    if (graphic.IsUnloaded())
        return false;
    model::TShapeProps& props = shape.Props();
    // Both goal sizes are needed. If either is missing, the graphic's own size is used and the
    // scales read from the file are ignored; with goals of 2880 by 1440 and \picscalex50, the
    // natural width stays 2880 and scaleX becomes 50.
    if (pic.goalWidth <= 0 || pic.goalHeight <= 0) {
        props.naturalWidth = graphic.NaturalWidth();
        props.naturalHeight = graphic.NaturalHeight();
        props.scaleX = props.scaleY = 100;
    } else {
        props.naturalWidth = pic.goalWidth;
        props.naturalHeight = pic.goalHeight;
        props.scaleX = pic.scaleX;
        props.scaleY = pic.scaleY;
    }
    props.fitToPage = pic.zoomToFit ? 1 : 0;
    // Comes after the sizes have been taken from the loaded graphic. The picture still counts as
    // valid when it is unloaded to save memory.
    if (model::IsPictureMemoryOverLimit())
        graphic.SetUnloaded(true);
    return true;
}

void StoreInlineShape(RtfReadContext& rc, model::TShape& shape) {
    // The tag names the shape, and the picture code gives it one character in the text; the two
    // are appended together so that the tag has its character.
    model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::Shape, shape.Handle());
    rc.open.paragraph->PlainText().AppendByte(CharCode::Picture);
    // Remembered for TakePictureBefore, which compares this end with the start of a hyperlink
    // field to see whether anything came between.
    rc.lastPictureParagraph = rc.open.paragraph;
    rc.lastPictureEnd = rc.open.paragraph->Stream().Size();
}

// "pict": into the shape being read, or as a picture of its own.
void ReadPicture(RtfReadContext& rc, bool& pictureValid) {
    PictureRead pic;
    // The picture goes into the shape, and the outcome is left to ReadShape, which decides after
    // the whole group whether to keep the shape. With several pictures the last one read counts.
    if (rc.shape) {
        ReadPictureGroup(rc, pic, *rc.shape);
        pictureValid = MakePicture(pic, *rc.shape);
        return;
    }
    if (rc.shapeFieldResult) {
        // The SHAPE field's own shape stands for it.
        SkipRtfGroup(rc.open);
        return;
    }
    auto shape = std::make_unique<model::TShape>(&rc.doc);
    ReadPictureGroup(rc, pic, *shape);
    // The group has been read in any case, so the input stands behind it; a picture that is not
    // wanted vanishes with its unique_ptr.
    if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction) || !MakePicture(pic, *shape))
        return;
    model::TShape* added = rc.doc.AddShape(std::move(shape));
    // A list's picture is recorded for the list and gets no place in the text.
    if (rc.flags & RtfFlag::ListPicture) {
        rc.listPictures.push_back(added);
        rc.open.listPictures.push_back(added);
    }
    else
        StoreInlineShape(rc, *added);
}

// --- shapes ---------------------------------------------------------------------------------

// Every pair "(x,y)" of the value.
void ReadWrapPolygon(const std::string& value, std::vector<POINT>& out) {
    std::size_t at = 0;
    while ((at = value.find('(', at)) != std::string::npos) {
        ++at;
        long x = 0, y = 0;
        int used = 0;
        // %n is stored only if the closing bracket matched, so used > 0 proves a complete pair.
        // "(0,0);(21600,10)" gives two points; after a malformed pair the search goes on behind
        // its opening bracket.
        if (std::sscanf(value.c_str() + at, "%ld,%ld)%n", &x, &y, &used) == 2 && used > 0) {
            out.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
            at += static_cast<std::size_t>(used);
        }
    }
}

// On false, value is left untouched. Text after the digits is ignored, so "12pt" gives 12.
bool ParseInt(const std::string& text, std::int32_t& value) {
    std::size_t at = 0;
    while (at < text.size() && RtfObjectsIsBlank(static_cast<std::uint8_t>(text[at])))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative || (at < text.size() && text[at] == '+'))
        ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    std::int64_t n = 0;
    // Capping at each step keeps the multiplication from overflowing: "99999999999" gives
    // 2147483647, and the negative form gives -2147483647.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        n = std::min<std::int64_t>(n * 10 + (text[at] - '0'), 0x7FFFFFFF);
    value = static_cast<std::int32_t>(negative ? -n : n);
    return true;
}

// One {\sp{\sn name}{\sv value}} group, after its word.
void ReadShapeProperty(RtfReadContext& rc, model::TShape& shape, bool& pictureValid) {
    OpenContext& open = rc.open;
    // Stays empty until \sn has been read; a value that comes before its name finds no id and is
    // skipped.
    std::string name;
    while (true) {
        const GroupItem item = NextItem(open);
        if (item.kind == GroupItem::EndOfData || item.kind == GroupItem::End)
            return;
        if (item.kind != GroupItem::Group)
            continue;
        if (item.word == RtfKw::kSn) {
            TakeGroupWord(open, item.at);
            name = Narrow(ReadGroupText(rc));
            continue;
        }
        const int id = FindRtfShapeProperty(name);
        // Inside a note a shape's properties are ignored except for its picture; properties from a
        // "picprop" group are exempt.
        const bool inNote = (rc.flags & RtfFlag::Note) && !(rc.flags & RtfFlag::PictureProperties);
        if (item.word != RtfKw::kSv || id < 0 || (inNote && id != model::spPib)) {
            SkipRtfGroup(open);
            continue;
        }
        TakeGroupWord(open, item.at);
        if (id == model::spPib) {
            // The value holds a picture group.
            GroupText ignored(rc, TextCodePage(rc));
            // The reader serves just to find the picture group; text around it is collected and
            // thrown away.
            ignored.Read([](int, const RtfToken&) { return false; },
                         [&](int inner, bool, std::uint8_t* q) {
                             if (inner != RtfKw::kPict)
                                 return false;
                             TakeGroupWord(open, q);
                             ReadPicture(rc, pictureValid);
                             return true;
                         });
            continue;
        }
        const std::string value = Narrow(ReadGroupText(rc));
        // The value is a list of points and not one number, so it cannot go through ParseInt.
        if (id == model::spWrapPolygonVertices) {
            ReadWrapPolygon(value, shape.Props().wrapPolygon);
            continue;
        }
        std::int32_t number;
        // A value that does not start with a number leaves the property as it was.
        if (ParseInt(value, number))
            shape.Props().SetProp(id, number);
    }
}

// A placement word of "shp" or "shpinst"; false for other words.
bool ReadShapeWord(model::TShape& shape, int index, std::int32_t value) {
    model::TShapeProps& props = shape.Props();
    switch (index) {
    case RtfKw::kShpleft: props.rect.left = value; return true;
    case RtfKw::kShptop: props.rect.top = value; return true;
    case RtfKw::kShpright: props.rect.right = value; return true;
    case RtfKw::kShpbottom: props.rect.bottom = value; return true;
    case RtfKw::kShpleftpg: shape.rect2.left = value; return true;
    case RtfKw::kShptoppg: shape.rect2.top = value; return true;
    case RtfKw::kShprightpg: shape.rect2.right = value; return true;
    case RtfKw::kShpbottompg: shape.rect2.bottom = value; return true;
    case RtfKw::kShpwr: props.wrapMode = value; return true;
    case RtfKw::kShpwrk: props.wrapSide = value; return true;
    case RtfKw::kShpz: props.zOrder = value; return true;
    default: return false;
    }
}

void ReadShapeText(RtfReadContext& rc, const model::TShape& shape);

// The "sp" groups of a group (shpinst, picprop), to its "}".
void ReadShapeProperties(RtfReadContext& rc, model::TShape& shape, bool& pictureValid) {
    OpenContext& open = rc.open;
    while (true) {
        const GroupItem item = NextItem(open);
        if (item.kind == GroupItem::EndOfData || item.kind == GroupItem::End)
            return;
        // True when shape is the one ReadShape is working on. For a picture on its own, placement
        // words mean nothing and are passed over.
        if (item.kind == GroupItem::Word && rc.shape == &shape) {
            ReadShapeWord(shape, item.word, RtfTokenValue(item.token));
        } else if (item.kind == GroupItem::Group) {
            if (item.word == RtfKw::kShptxt && rc.shape == &shape) {
                TakeGroupWord(open, item.at);
                ReadShapeText(rc, shape);
            } else if (item.word == RtfKw::kSp) {
                TakeGroupWord(open, item.at);
                ReadShapeProperty(rc, shape, pictureValid);
            } else if (item.word == RtfKw::kPict && !(rc.flags & RtfFlag::PictureProperties)) {
                // A picture directly inside "shpinst" counts as the shape's own.
                TakeGroupWord(open, item.at);
                ReadPicture(rc, pictureValid);
            } else {
                SkipRtfGroup(open);
            }
        }
    }
}

// "shptxt" of a text box: its text becomes ordinary paragraphs here.
void ReadShapeText(RtfReadContext& rc, const model::TShape& shape) {
    // The type comes from an "sp" group and has to be read before the text; if it is not known by
    // then, the text is skipped.
    if (shape.Props().GetProp(model::spShapeType) != 202 || rc.SkipText()) {
        SkipRtfGroup(rc.open);
        return;
    }
    model::TShape* reading = rc.shape;
    // While the text is read no shape is current, so a picture inside the box becomes an object of
    // its own and does not replace the picture of this shape.
    rc.shape = nullptr;
    rc.doc.PushFlag(59);
    PushRtfGroupState(rc);
    ReadRtfGroupContent(rc);
    PopRtfGroupState(rc);
    rc.doc.PopFlag();
    rc.shape = reading;
}

// Reads the placement words and properties into a new shape, then decides at the closing brace
// whether to keep it and whether it sits inline or is anchored.
void ReadShape(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    // In a note, inside another shape or when pasting into a note, no shape is made and the
    // content is read like that of any group.
    if ((rc.flags & RtfFlag::Note) || rc.shape || rc.PasteIntoNote()) {
        PushRtfGroupState(rc);
        ReadRtfGroupContent(rc);
        PopRtfGroupState(rc);
        return;
    }
    auto owned = std::make_unique<model::TShape>(&rc.doc);
    model::TShape& shape = *owned;
    // With the type removed, any type seen later is one that the file gave; ReadShapeText and the
    // check at the end rely on that.
    shape.Props().RemoveProp(model::spShapeType);
    rc.flags |= RtfFlag::Shape;
    rc.shape = &shape;
    bool pictureValid = false;
    model::TShapeProps& props = shape.Props();
    while (true) {
        const GroupItem item = NextItem(open);
        if (item.kind == GroupItem::EndOfData || item.kind == GroupItem::End)
            break;
        if (item.kind == GroupItem::Word) {
            ReadShapeWord(shape, item.word, RtfTokenValue(item.token));
        } else if (item.kind == GroupItem::Group) {
            if (item.word == RtfKw::kShpinst) {
                TakeGroupWord(open, item.at);
                ReadShapeProperties(rc, shape, pictureValid);
            } else if (item.word == RtfKw::kShptxt) {
                TakeGroupWord(open, item.at);
                ReadShapeText(rc, shape);
            } else {
                SkipRtfGroup(open);
            }
        }
    }
    rc.shape = nullptr;
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::Shape);
    // Only a picture frame whose picture could be shown is kept; other shapes are destroyed with
    // owned. The text of a text box is not affected, having already become paragraphs.
    if (props.GetProp(model::spShapeType) != model::kPictureFrameShape || !pictureValid || rc.SkipText())
        return;
    // A shape in the result of a SHAPE field flows with the text, whatever wrapping it asked for.
    if (rc.shapeFieldResult) {
        props.wrapMode = model::wmInline;
        StoreInlineShape(rc, *rc.doc.AddShape(std::move(owned)));
        return;
    }
    // Zero or less stands for no wrapping given, and square is the fallback.
    if (props.wrapMode <= 0)
        props.wrapMode = model::wmSquare;
    if (rc.flags & RtfFlag::HeaderFooter)
        shape.anchorStory = model::Story::HeadersFooters;
    model::TShape* added = rc.doc.AddShape(std::move(owned));
    // The anchor ties the shape to the current paragraph. Its start and end tags follow each other
    // directly, so it encloses no text.
    model::TField* anchor = NewObject(rc, model::FieldKind::ShapeAnchor);
    anchor->shape = added->Handle();
    model::AppendParagraphTag(open.paragraph->Stream(), TagType::ObjectStart, anchor->Handle());
    model::AppendParagraphTag(open.paragraph->Stream(), TagType::ObjectEnd, anchor->Handle());
}

// --- fields ---------------------------------------------------------------------------------

bool IsRtfWord(const RtfToken& token, std::string_view name) {
    // Compares the spelling, including case, for words that are handled here without an RtfKw
    // number.
    return std::string_view(reinterpret_cast<const char*>(token.word), static_cast<std::size_t>(token.length)) == name;
}

// The group's word, whose first letter PeekGroupWord left p at, is named so.
bool IsGroupNamed(const OpenContext& open, std::uint8_t* p, std::string_view name) {
    // When no word was found, p may still be at the position itself, so that is tested before
    // p[-1] is read. After "\*" and blanks p can also stand before plain text, which the backslash
    // test rules out.
    return p > open.pos && p < open.end && p[-1] == '\\' && ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z') &&
           IsRtfWord(ReadRtfToken(p, open.end), name);
}

// The rest of a form field's group ({\*\formfield ...}): the type's result, where 25 means
// that the default (\ffdefres) holds, and a drop-down list's entries (\ffl).
void ReadFormFieldGroup(RtfReadContext& rc, FormFieldState& state) {
    constexpr int kDefaultHolds = 25;
    constexpr std::size_t kMaxEntries = 256;
    // Starting with the "default holds" value makes a missing \ffres fall back to the default.
    // \ffres25 with \ffdefres1 gives 1, while \ffres0 gives 0 whatever the default is.
    std::int32_t result = kDefaultHolds, byDefault = 0;
    GroupText text(rc, TextCodePage(rc));
    text.Read(
        [&](int, const RtfToken& token) {
            if (IsRtfWord(token, "ffres"))
                result = RtfTokenValue(token);
            else if (IsRtfWord(token, "ffdefres"))
                byDefault = RtfTokenValue(token);
            else
                return false;
            return true;
        },
        [&](int, bool, std::uint8_t* p) {
            if (!IsGroupNamed(rc.open, p, "ffl"))
                return false;
            TakeGroupWord(rc.open, p);
            std::u16string entry = ReadGroupText(rc);
            // Entries above the limit are still read, which is what moves the input past them.
            if (state.entries.size() < kMaxEntries)
                state.entries.push_back(std::move(entry));
            return true;
        });
    // One number serves both kinds of field: a check box is ticked when it is not zero, and a list
    // takes it as the chosen entry.
    const std::int32_t value = result == kDefaultHolds ? byDefault : result;
    state.checked = value != 0;
    state.chosen = value;
}

void ReadFieldInstruction(RtfReadContext& rc) {
    // Skips an instruction outside any field, a second one in the same field, and one nested in
    // another instruction.
    if (rc.fieldNesting == 0 || rc.field || (rc.flags & RtfFlag::FieldInstruction)) {
        SkipRtfGroup(rc.open);
        return;
    }
    rc.flags |= RtfFlag::FieldInstruction;
    FormFieldState form;
    bool hasForm = false;
    GroupText reader(rc, TextCodePage(rc));
    reader.Read([](int, const RtfToken&) { return false; },
                [&](int, bool starred, std::uint8_t* p) {
                    // The first form field group is taken. For the others the handler declines,
                    // and Read skips them if they are starred.
                    if (!starred || hasForm || !IsGroupNamed(rc.open, p, "formfield"))
                        return false;
                    TakeGroupWord(rc.open, p);
                    ReadFormFieldGroup(rc, form);
                    hasForm = true;
                    return true;
                });
    std::u16string text = reader.Take();
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::FieldInstruction);
    // This is how the field reaches ReadField, which finds it in rc.field once the whole group is
    // read. It may be null, and ReadField then leaves the content as plain text.
    rc.field = CreateFieldFromInstruction(std::move(text), kFindFieldCodeByName,
                                          (rc.flags & RtfFlag::HeaderFooter) != 0, rc.open);
    if (rc.field && hasForm)
        KeepFormFieldState(*rc.field, form);
    // The flag stays set while the result is read; ReadField puts the earlier state back.
    if (rc.field && rc.field->fieldCode == model::FieldCode::Toc)
        rc.flags |= RtfFlag::TocResult;
}

// SYMBOL nnn \f "Font": the character (at least 32) in that font.
void StoreSymbolResult(RtfReadContext& rc, const model::TField& field) {
    std::u16string name;
    const int code = model::ParseSymbolField(field.instruction, name);
    // A code below 32 becomes a space, so no control code gets into the text.
    const char16_t c = static_cast<char16_t>(std::clamp(code, 32, 0xFFFF));
    std::int32_t font = -1;
    if (!name.empty() && model::FontManager)
        font = model::FontManager->FindOrAddDocFont(name, DEFAULT_CHARSET, false);
    const std::int32_t previous = rc.chars[model::CharSlot::Font];
    // The font is set before the character and put back after it, so the text that follows keeps
    // its own font. With -1 neither step is taken.
    if (font >= 0)
        SetRtfCharAttr(rc, model::CharSlot::Font, font);
    if (c >= 256) {
        model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::Wide, c);
        rc.open.paragraph->PlainText().AppendByte(CharCode::WideChar);
    } else {
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        AppendRtfText(rc, &byte, 1);
    }
    if (font >= 0)
        SetRtfCharAttr(rc, model::CharSlot::Font, previous);
}

// INCLUDEPICTURE without a result: an inch-square white picture until the link is resolved.
void StorePicturePlaceholder(RtfReadContext& rc) {
    auto shape = std::make_unique<model::TShape>(&rc.doc);
    // Without a picture nothing is stored, yet the field itself is kept.
    if (!shape->Picture().SetSolidColor(0xFFFFFF))
        return;
    // 1440 twips are one inch.
    shape->Props().naturalWidth = shape->Props().naturalHeight = 1440;
    StoreInlineShape(rc, *rc.doc.AddShape(std::move(shape)));
}

// HYPERLINK without a result takes the picture right before the field, when nothing came
// between them (a picture that is another hyperlink's result has that one's end tag after it).
bool TakePictureBefore(RtfReadContext& rc, model::TField& field, int fieldStart) {
    model::TPar& par = *rc.open.paragraph;
    // Both have to match: the last inline picture was stored in this very paragraph, and its tag
    // ended exactly where the field began.
    if (rc.lastPictureParagraph != &par || rc.lastPictureEnd != fieldStart)
        return false;
    TMemory& stream = par.Stream();
    const std::uint8_t* s = stream.Data();
    const int picture = fieldStart - model::kTagSize;
    // Makes sure that the field's own start tag directly follows the picture, as the exchange
    // below would otherwise move a different tag.
    if (stream.Size() < fieldStart + model::kTagSize || s[fieldStart] != 0 ||
        model::TagTypeAt(s, fieldStart) != TagType::ObjectStart || model::TagValueAt(s, fieldStart) != field.Handle())
        return false;
    std::uint8_t tag[model::kTagSize];
    // Copied first, because the deletion overwrites these bytes in the stream.
    std::memcpy(tag, s + picture, model::kTagSize);
    stream.Delete(picture, model::kTagSize);
    // The start tag now sits where the picture was; the picture follows it.
    stream.Insert(tag, picture + model::kTagSize, model::kTagSize);
    // The picture is the last character of the text, and the field now begins with it.
    field.range.start.offset = std::max(par.Length() - 1, 0);
    // Cleared so that a second empty hyperlink cannot take the same picture.
    rc.lastPictureParagraph = nullptr;
    return true;
}

// Instruction and result are nested groups that ReadRtfGroupContent goes through. What they leave
// in rc.field, and whether the text grew, decides here how the field is closed.
void ReadField(RtfReadContext& rc) {
    if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction)) {
        SkipRtfGroup(rc.open);
        return;
    }
    // A field inside another field's result sets rc.field for itself; the outer one has to be put
    // back afterwards.
    model::TField* const saved = rc.field;
    const std::uint16_t savedToc = rc.flags & RtfFlag::TocResult;
    rc.field = nullptr;
    model::TPar* const startParagraph = rc.open.paragraph;
    const int startLength = startParagraph->Length();
    const int startStream = startParagraph->Stream().Size();
    ++rc.fieldNesting;
    PushRtfGroupState(rc);
    ReadRtfGroupContent(rc);
    PopRtfGroupState(rc);
    --rc.fieldNesting;
    if (model::TField* field = rc.field) {
        // Compares the text length and not the stream size, since the field's start tag has
        // already made the stream longer.
        const bool empty = rc.open.paragraph == startParagraph && startParagraph->Length() == startLength;
        bool keep = true;
        if (empty) {
            switch (field->fieldCode) {
            case model::FieldCode::IndexEntry: break;
            case model::FieldCode::Symbol: StoreSymbolResult(rc, *field); break;
            case 67: StorePicturePlaceholder(rc); break;
            case 77: keep = false; break;
            case model::FieldCode::Hyperlink: keep = TakePictureBefore(rc, *field, startStream); break;
            default: {
                const std::uint8_t mark = '?';
                AppendRtfText(rc, &mark, 1);
                break;
            }
            }
        }
        if (keep) {
            // An index entry's end stays in this paragraph even when that has no text.
            PlaceEndTag(rc, *field, field->fieldCode == model::FieldCode::IndexEntry || rc.doc.ParagraphCount() == 1);
        } else {
            // The tag goes first, as finding it needs the handle of an object that DropObject
            // destroys. The search begins where the stream ended before the field.
            RemoveTag(*startParagraph, TagType::ObjectStart, field->Handle(), startStream);
            DropObject(rc, field);
        }
    }
    rc.field = saved;
    // Only the table of contents flag is put back; changes to other flags stay.
    rc.flags = static_cast<std::uint16_t>((rc.flags & ~RtfFlag::TocResult) | savedToc);
}

void ReadFieldResult(RtfReadContext& rc) {
    const bool saved = rc.shapeFieldResult;
    // Tells ReadPicture to skip loose pictures and ReadShape to store its shape inline. The
    // instruction must have been read by now, or rc.field is null and the result is treated as
    // ordinary text.
    rc.shapeFieldResult = rc.field && rc.field->fieldCode == kShapeField;
    PushRtfGroupState(rc);
    ReadRtfGroupContent(rc);
    PopRtfGroupState(rc);
    rc.shapeFieldResult = saved;
}

// --- bookmarks and index entries ------------------------------------------------------------

void ReadBookmarkStart(RtfReadContext& rc) {
    // The name is read before any test, so the group is consumed even when the bookmark is
    // dropped.
    std::u16string name = ReadGroupText(rc);
    // The name is entered last, so a bookmark refused for another reason does not use it up. A
    // repeated name is ignored, and the first bookmark keeps it.
    if (name.empty() || rc.SkipText() || rc.open.intoHeaderFooter ||
        rc.open.openObjects.size() >= kMaxRtfOpenObjects || !rc.bookmarkNames.insert(name).second)
        return;
    model::TField* bookmark = NewObject(rc, model::FieldKind::Bookmark);
    bookmark->instruction = std::move(name);
    // Stays in this list until ReadBookmarkEnd finds it by name.
    rc.open.openObjects.push_back(bookmark);
    model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::ObjectStart, bookmark->Handle());
}

void ReadBookmarkEnd(RtfReadContext& rc) {
    const std::u16string name = ReadGroupText(rc);
    if (rc.SkipText())
        return;
    auto& open = rc.open.openObjects;
    // Entries below this count were open before the current story and cannot be closed from within
    // it; the minimum guards against a list that has become shorter.
    const std::size_t first = std::min(rc.storyOpenObjects, open.size());
    // Runs from the newest entry back: with 5 open objects and a count of 2, positions 4, 3 and 2
    // are looked at.
    for (auto it = open.rbegin(); it != open.rend() - static_cast<std::ptrdiff_t>(first); ++it) {
        model::TField* object = *it;
        if (object->kind != model::FieldKind::Bookmark || object->instruction != name)
            continue;
        // PlaceEndTag erases the object from the list being walked, which invalidates the
        // iterator, so the loop must not go on.
        PlaceEndTag(rc, *object, IsObjectOpenAtParagraphStart(*object, rc.open));
        return;
    }
}

std::u16string QuotedArgument(std::u16string_view text) { return u"\"" + model::EscapeFieldArgument(text) + u"\""; }

// Builds the text of an XE instruction from the group and creates the field from it, so entries
// from RTF and typed fields share one form.
void ReadIndexEntry(RtfReadContext& rc) {
    if (rc.SkipText() || (rc.flags & (RtfFlag::FieldInstruction | RtfFlag::HeaderFooter))) {
        SkipRtfGroup(rc.open);
        return;
    }
    GroupText entry(rc, TextCodePage(rc));
    bool bold = false, italic = false;
    std::u16string crossReference, bookmark;
    bool hasCross = false, hasBookmark = false;
    auto onWord = [&](int index, const RtfToken&) {
        switch (index) {
        // Text after \yxe goes to the second output and becomes the \y argument.
        case RtfKw::kYxe: entry.Switch(1); return true;
        case RtfKw::kBxe: bold = true; return true;
        case RtfKw::kIxe: italic = true; return true;
        default: return false;
        }
    };
    auto onGroup = [&](int word, bool starred, std::uint8_t* p) {
        // These groups are read on their own; otherwise their text would run into the entry.
        if (word == RtfKw::kTxe || word == RtfKw::kRxe) {
            TakeGroupWord(rc.open, p);
            (word == RtfKw::kTxe ? crossReference : bookmark) = ReadGroupText(rc);
            (word == RtfKw::kTxe ? hasCross : hasBookmark) = true;
            return true;
        }
        // A nested object would spill its data, such as a picture's digits, into the entry text.
        if (starred || IsObjectDestination(word)) {
            SkipRtfGroup(rc.open);
            return true;
        }
        return false;
    };
    entry.Read(onWord, onGroup);
    std::u16string text = entry.Take();
    const std::u16string yomi = entry.Take(1);
    // An entry without text makes no field, even if it has a cross-reference.
    if (text.empty())
        return;
    // A group with \bxe and the text cats becomes XE "cats" \b.
    std::u16string instruction = u"XE " + QuotedArgument(text);
    if (hasBookmark)
        instruction += u" \\r " + QuotedArgument(bookmark);
    if (hasCross)
        instruction += u" \\t " + QuotedArgument(crossReference);
    if (!yomi.empty())
        instruction += u" \\y " + QuotedArgument(yomi);
    if (bold)
        instruction += u" \\b";
    if (italic)
        instruction += u" \\i";
    model::TField* field = CreateFieldFromCode(model::FieldCode::IndexEntry, instruction, rc.open);
    // An index entry has no result, so its end tag follows at once, in this paragraph even when it
    // is empty.
    PlaceEndTag(rc, *field, true);
}

// --- notes and separators -------------------------------------------------------------------

// Copies the story's paragraphs from first on to the end of another story and deletes them.
void MoveParagraphsToStory(model::TDoc& doc, int first, int from, int to) {
    // The last index is fixed before the loop, and the source paragraphs have to keep their
    // indexes while copies are appended to the other story.
    const int last = doc.GetStoryEnd(from);
    for (int i = first; i <= last; ++i) {
        const model::TPar& source = *doc.Paragraph(i);
        model::TPar* copy = doc.AppendParagraph(to);
        copy->format = source.format;
        // The stream carries the tags along with the text, so objects in the note stay attached to
        // the copy.
        copy->SetStream(source.Stream().Data(), source.Stream().Size());
    }
    // Paragraphs 7 to 9 make a count of 3.
    doc.DeleteParagraphs(first, last - first + 1);
}

// Puts a reference around one character of the main text and reads the content into a body in the
// footnote story, then returns to the main paragraph.
void ReadNote(RtfReadContext& rc) {
    // The count of notes is kept per paragraph and starts anew when the paragraph changes.
    if (rc.notesParagraph != rc.open.paragraph) {
        rc.notesParagraph = rc.open.paragraph;
        rc.notesInParagraph = 0;
    }
    // The counter is raised in the last condition, so notes skipped for another reason do not use
    // up the limit.
    if (rc.SkipText() || (rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter | RtfFlag::FieldInstruction)) ||
        rc.open.intoHeaderFooter || rc.PasteNotMainText() || ++rc.notesInParagraph > kMaxRtfNotesPerParagraph) {
        SkipRtfGroup(rc.open);
        return;
    }
    model::TDoc& doc = rc.doc;
    // A note keeps its tables, whatever the text around it does with its own.
    doc.PushFlagCleared(model::DocSwitch::NoTables);
    rc.flags |= RtfFlag::Note;
    // Cleared so that, after the content, the flag tells about this note alone.
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::Endnote);
    PushRtfGroupState(rc);
    const RtfRowAside savedRow = SetRtfRowAside(rc);

    model::TPar* const mainParagraph = rc.open.paragraph;
    const int savedStory = rc.story;
    model::TField* reference = NewObject(rc, model::FieldKind::NoteReference);
    // The reference needs a character to enclose, and this also keeps the index below from
    // becoming -1.
    if (mainParagraph->Length() == 0)
        AppendRtfCode(rc, CharCode::NoteNumber);
    const int last = mainParagraph->Length() - 1;
    // A number code as the last character means automatic numbering; any other character, such as
    // "*", is the note's own mark.
    if (mainParagraph->PlainText().Data()[last] == CharCode::NoteNumber)
        reference->flags |= model::FieldFlag::AutoNumber;
    reference->range.start.offset = last;
    // With the start tag in front of the last character and the end tag behind it, the reference
    // covers exactly that character.
    model::InsertParagraphTag(mainParagraph->Stream(), mainParagraph->StreamOffsetOfChar(last), TagType::ObjectStart,
                              reference->Handle());
    model::AppendParagraphTag(mainParagraph->Stream(), TagType::ObjectEnd, reference->Handle());

    // Whether this is an endnote is known only after the content, so every note starts out in the
    // footnote story.
    model::TPar* first = doc.AppendParagraph(model::Story::Footnotes);
    model::SetParFormatAttr(first->format, model::ParAttr::WidowControl, rc.settings.widowControl ? 1 : 0);
    const int firstIndex = first->index;
    rc.open.paragraph = first;
    rc.story = model::Story::Footnotes;
    model::TField* body = NewObject(rc, model::FieldKind::NoteBody);
    // Reference and body point at each other, so each can be reached from the other.
    body->linked = reference;
    reference->linked = body;
    model::AppendParagraphTag(first->Stream(), TagType::ObjectStart, body->Handle());
    TagCurrentCharacterFormat(rc, *first);
    // On an error the main paragraph and story are put back before the exception goes on, so that
    // the caller does not continue inside the note.
    try {
        ReadRtfGroupContent(rc);
    } catch (...) {
        rc.open.paragraph = mainParagraph;
        rc.story = savedStory;
        throw;
    }
    // The content may have begun further paragraphs, so the last one need not be first.
    model::TPar& end = *rc.open.paragraph;
    model::SetParFormatAttr(end.format, model::ParAttr::InTable, 0);
    AppendRtfCode(rc, CharCode::ParagraphEnd);
    model::AppendParagraphTag(end.Stream(), TagType::ObjectEnd, body->Handle());
    if (rc.flags & RtfFlag::Endnote) {
        body->endnote = reference->endnote = 1;
        // The original paragraphs are deleted by this, so first and end must not be used any more.
        MoveParagraphsToStory(doc, firstIndex, model::Story::Footnotes, model::Story::Endnotes);
    }
    rc.open.paragraph = mainParagraph;
    rc.story = savedStory;
    RestoreRtfRow(rc, savedRow);
    PopRtfGroupState(rc);
    rc.flags &= static_cast<std::uint16_t>(~(RtfFlag::Endnote | RtfFlag::Note));
    doc.PopFlag();
}

void ReadNoteSeparator(RtfReadContext& rc, bool endnotes) {
    bool mark = false;
    GroupText scan(rc, 1252);
    // The handler takes every word, so the scan merely notes whether a separator mark occurs; the
    // text is thrown away.
    scan.Read(
        [&](int index, const RtfToken&) {
            mark = mark || index == RtfKw::kChftnsep || index == RtfKw::kChftnsepc;
            return true;
        },
        [](int, bool, std::uint8_t*) { return false; });
    // Bit 1 stands for footnotes and bit 2 for endnotes: an endnote group without a mark turns 3
    // into 1. A group with a mark leaves the bits alone.
    if (!mark)
        rc.doc.noteSeparators &= static_cast<std::uint8_t>(endnotes ? ~2u : ~1u);
}

// "upr": the 8-bit group is passed over and the next group is read in its place.
void ReadUnicodePair(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    bool skippedFirst = false;
    while (true) {
        const GroupItem item = NextItem(open);
        if (item.kind == GroupItem::EndOfData || item.kind == GroupItem::End)
            return;
        if (item.kind != GroupItem::Group)
            continue;
        // NextItem has consumed only the "{", so ReadRtfObjectDestination can peek at the same
        // word again. Later groups that are no object are skipped.
        if (skippedFirst && IsObjectDestination(item.word)) {
            ReadRtfObjectDestination(rc);
        } else {
            SkipRtfGroup(open);
            skippedFirst = true;
        }
    }
}

// Has to agree with the switch in ReadRtfObjectDestination: a word listed here without a case
// there would be consumed and its group left unread.
bool IsObjectDestination(int word) {
    using namespace RtfKw;
    switch (word) {
    case kField: case kFldinst: case kFldrslt: case kBkmkstart: case kBkmkend: case kXe: case kFootnote:
    case kFtnsep: case kAftnsep: case kPict: case kShp: case kShppict: case kUpr: case kUd:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Stricter than ReadPictureHex: a foreign character, too much data or a digit left over gives
// false, and out then keeps the bytes decoded so far. Empty text succeeds and adds nothing.
bool DecodeRtfPictureHex(std::string_view text, std::vector<std::uint8_t>& out, std::size_t max) {
    int high = -1;
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            if (!RtfObjectsIsBlank(c))
                return false;
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        // The limit counts what out already held before the call.
        if (out.size() >= max)
            return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
        high = -1;
    }
    return high < 0;
}

// Called with the position just behind a "{". On false nothing has been consumed, and the caller
// can treat the group in another way; on true the group has been dealt with, even if that meant
// skipping it.
bool ReadRtfObjectDestination(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    std::uint8_t* p;
    bool starred;
    const int word = PeekGroupWord(open, p, starred);
    if (word < 0 && IsNestedTableStandIn(open.pos, open.end)) {
        SkipRtfGroup(open);
        return true;
    }
    if (!IsObjectDestination(word))
        return false;
    TakeGroupWord(open, p);
    // Objects can nest through their content, and each level uses stack; a group beyond the limit
    // is skipped but still reported as handled.
    if (rc.objectNesting >= kMaxRtfObjectNesting) {
        SkipRtfGroup(open);
        return true;
    }
    // The destructor lowers the count on every way out, including an exception from one of the
    // readers.
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(rc.objectNesting);
    // Matters only while a shape is being read; for a picture of its own the result goes unused.
    bool pictureValid = false;
    switch (word) {
    case RtfKw::kField: ReadField(rc); break;
    case RtfKw::kFldinst: ReadFieldInstruction(rc); break;
    case RtfKw::kFldrslt: ReadFieldResult(rc); break;
    case RtfKw::kBkmkstart: ReadBookmarkStart(rc); break;
    case RtfKw::kBkmkend: ReadBookmarkEnd(rc); break;
    case RtfKw::kXe: ReadIndexEntry(rc); break;
    case RtfKw::kFootnote: ReadNote(rc); break;
    case RtfKw::kFtnsep: ReadNoteSeparator(rc, false); break;
    case RtfKw::kAftnsep: ReadNoteSeparator(rc, true); break;
    case RtfKw::kPict: ReadPicture(rc, pictureValid); break;
    case RtfKw::kShp: ReadShape(rc); break;
    case RtfKw::kUpr: ReadUnicodePair(rc); break;
    // These two are mere wrappers, and their content is read like that of an ordinary group.
    case RtfKw::kShppict: case RtfKw::kUd:
        PushRtfGroupState(rc);
        ReadRtfGroupContent(rc);
        PopRtfGroupState(rc);
        break;
    default: break;
    }
    return true;
}

}  // namespace files
