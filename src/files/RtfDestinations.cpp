/*
 * Reads RTF groups that open with a destination word, such as font, colour, style and list tables,
 * document properties, and headers and footers. IsRtfDestination recognises such a group without
 * moving; ReadRtfDestination passes the word and goes through RunDestination and Dispatch to a
 * reader, which consumes the group to its closing brace, or reports false so that the content is
 * read as an ordinary group. The readers share RtfReadContext and run control words on its current
 * formats, swapping in those of a style or list level for a while. List overrides find their lists
 * among those already read.
 */
#include "files/RtfDestinations.h"

#include <algorithm>
#include <iterator>

#include "files/ReaderStyles.h"
#include "files/RtfReader.h"
#include "framework/CodePages.h"
#include "framework/DateTime.h"
#include "model/DocObjects.h"
#include "model/Fonts.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/core/Ascii.h"

namespace files {

using namespace model;

namespace {

// The words that open a destination, in table order.
constexpr int kDestinationWords[] = {
    RtfKw::kAftncn, RtfKw::kAftnsep, RtfKw::kAftnsepc, RtfKw::kAnnotation, RtfKw::kAtnauthor, RtfKw::kAtnicn,
    RtfKw::kAtnid, RtfKw::kAtnref, RtfKw::kAtntime, RtfKw::kAtrfend, RtfKw::kAtrfstart, RtfKw::kAuthor,
    RtfKw::kAutosavedorigfmt, RtfKw::kAutosavedorigname, RtfKw::kBkmkend, RtfKw::kBkmkstart, RtfKw::kBuptim,
    RtfKw::kCategory, RtfKw::kColortbl, RtfKw::kComment, RtfKw::kCompany, RtfKw::kCreatim, RtfKw::kDatafield,
    RtfKw::kDo, RtfKw::kDoccomm, RtfKw::kDptxbxtext, RtfKw::kFalt, RtfKw::kField, RtfKw::kFile, RtfKw::kFiletbl,
    RtfKw::kFldinst, RtfKw::kFldrslt, RtfKw::kFnetwork, RtfKw::kFontemb, RtfKw::kFontfile, RtfKw::kFonttbl,
    RtfKw::kFooter, RtfKw::kFooterf, RtfKw::kFooterl, RtfKw::kFooterr, RtfKw::kFootnote, RtfKw::kFtncn,
    RtfKw::kFtnsep, RtfKw::kFtnsepc, RtfKw::kGenerator, RtfKw::kHeader, RtfKw::kHeaderf, RtfKw::kHeaderl,
    RtfKw::kHeaderr, RtfKw::kInfo, RtfKw::kJpegdata, RtfKw::kKeywords, RtfKw::kLevelnumbers, RtfKw::kLeveltext,
    RtfKw::kLfolevel, RtfKw::kList, RtfKw::kListlevel, RtfKw::kListoverride, RtfKw::kListoverridetable,
    RtfKw::kListpicture, RtfKw::kListtable, RtfKw::kListtext, RtfKw::kManager, RtfKw::kNextfile,
    RtfKw::kNonshppict, RtfKw::kObjalias, RtfKw::kObjclass, RtfKw::kObjdata, RtfKw::kObject, RtfKw::kObjname,
    RtfKw::kObjsect, RtfKw::kObjtime, RtfKw::kOperator, RtfKw::kPicprop, RtfKw::kPict, RtfKw::kPn,
    RtfKw::kPnseclvl, RtfKw::kPntext, RtfKw::kPntxta, RtfKw::kPntxtb, RtfKw::kPrintim, RtfKw::kPrivate1,
    RtfKw::kResult, RtfKw::kRevtbl, RtfKw::kRevtim, RtfKw::kRxe, RtfKw::kShp, RtfKw::kShpinst, RtfKw::kShppict,
    RtfKw::kShprslt, RtfKw::kShptxt, RtfKw::kSn, RtfKw::kSp, RtfKw::kStylesheet, RtfKw::kSubject, RtfKw::kSv,
    RtfKw::kTc, RtfKw::kTemplate, RtfKw::kTitle, RtfKw::kTxe, RtfKw::kUd, RtfKw::kUpr, RtfKw::kXe,
};
// The assertion guards the number of entries, not their order. A word added to the table must go
// in at its sorted place, or the binary search can miss it and its neighbours.
static_assert(std::size(kDestinationWords) == 103);

// The words a list level passes on to its own character and paragraph formats.
constexpr int kListLevelWords[] = {
    RtfKw::kB, RtfKw::kCaps, RtfKw::kCf, RtfKw::kCharscalex, RtfKw::kDn, RtfKw::kEmbo, RtfKw::kExpnd,
    RtfKw::kExpndtw, RtfKw::kF, RtfKw::kFi, RtfKw::kFs, RtfKw::kHyphpar, RtfKw::kI, RtfKw::kImpr,
    RtfKw::kJclisttab, RtfKw::kKeep, RtfKw::kKeepn, RtfKw::kKeepnoff, RtfKw::kKeepoff, RtfKw::kKerning,
    RtfKw::kLi, RtfKw::kNosupersub, RtfKw::kNowidctlpar, RtfKw::kOutl, RtfKw::kPagebb, RtfKw::kPagebboff,
    RtfKw::kPlain, RtfKw::kQc, RtfKw::kQj, RtfKw::kQl, RtfKw::kQr, RtfKw::kRi, RtfKw::kSa, RtfKw::kSb,
    RtfKw::kScaps, RtfKw::kShad, RtfKw::kSl, RtfKw::kSlmult, RtfKw::kStrike, RtfKw::kStriked, RtfKw::kSub,
    RtfKw::kSuper, RtfKw::kTb, RtfKw::kTldot, RtfKw::kTlhyph, RtfKw::kTlul, RtfKw::kTqc, RtfKw::kTqdec,
    RtfKw::kTqr, RtfKw::kTx, RtfKw::kUl, RtfKw::kUlc, RtfKw::kUld, RtfKw::kUldash, RtfKw::kUldashd,
    RtfKw::kUldashdd, RtfKw::kUldb, RtfKw::kUlhwave, RtfKw::kUlldash, RtfKw::kUlnone, RtfKw::kUlth,
    RtfKw::kUlthd, RtfKw::kUlthdash, RtfKw::kUlthdashd, RtfKw::kUlthdashdd, RtfKw::kUlthldash,
    RtfKw::kUluldbwave, RtfKw::kUlw, RtfKw::kUlwave, RtfKw::kUp, RtfKw::kWidctlpar,
};
static_assert(std::size(kListLevelWords) == 71);

// The table must be in ascending order of keyword index. An unknown word, -1, is looked up like
// any other value and is not found as long as the table holds no negative index.
bool InSortedTable(const int* begin, const int* end, int index) { return std::binary_search(begin, end, index); }

// Short names of the document formats, by format code.
constexpr const char* kFormatShortNames[] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};

// Marks the one-byte fields of an override level that the file did not give. ApplyOverrideLevel
// leaves the list's own value in place where it finds this.
constexpr std::uint8_t kUnsetByte = 0xFF;
constexpr std::int32_t kUnsetValue = kMixed;

// One item of a group's content, as the table readers see it.
struct Element {
    // End stands for the closing brace of the group and equally for the end of the input, so a
    // truncated file ends the loops of the readers in the normal way.
    enum Kind { End, Group, Word, Symbol, Text } kind = End;
    int index = -1;
    RtfToken token;
    std::uint8_t byte = 0;  // the character of a symbol or a text byte; \'hh decoded
    bool hex = false;       // a \'hh symbol
    // ReadStyleContent moves the position back to this when the item turns out to be the start of
    // the style's name.
    std::uint8_t* start = nullptr;  // where the item began, valid until the next read
};

// The next item of the current group. "}" is consumed and ends it; "{" is consumed and the
// caller reads or skips the group. Raw line breaks and \bin data are passed over.
Element NextElement(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    Element e;
    while (true) {
        // Reading ahead comes before the position is looked at, on each turn, because the bytes
        // passed on the turn before may have used up the buffer.
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            return e;
        e.start = open.pos;
        const std::uint8_t b = *open.pos;
        if (b == '\r' || b == '\n') {
            ++open.pos;
            continue;
        }
        if (b == '}') {
            ++open.pos;
            return e;
        }
        if (b == '{') {
            ++open.pos;
            e.kind = Element::Group;
            return e;
        }
        if (b != '\\') {
            ++open.pos;
            e.kind = Element::Text;
            e.byte = b;
            return e;
        }
        // A lone backslash as the very last byte cannot form an escape; it is dropped and the
        // group ends.
        if (open.Ahead() < 2) {
            open.pos = open.end;
            return e;
        }
        if (IsRtfControlWordStart(open.pos)) {
            ++open.pos;
            e.index = TakeRtfControlWord(open, e.token);
            // The binary data is passed at once, because its bytes may include braces and
            // backslashes that would be taken for structure. The word itself is still returned.
            if (e.index == RtfKw::kBin && RtfTokenHasParam(e.token))
                SkipRtfBinary(open, RtfTokenValue(e.token));
            e.kind = Element::Word;
            return e;
        }
        e.kind = Element::Symbol;
        e.byte = open.pos[1];
        open.pos += 2;
        if (e.byte == '\'') {
            // Up to two digits; a brace or backslash after a cut-off escape stays in place.
            e.hex = true;
            e.byte = 0;
            for (int n = 0; n < 2 && open.pos < open.end; ++n, ++open.pos) {
                const int digit = platform::HexDigitValue(*open.pos);
                if (digit < 0)
                    break;
                // Each digit shifts the earlier one up: \'e9 gives 0x0E and then 0xE9. A cut-off
                // \'4} gives 4 and leaves the brace to end the group.
                e.byte = static_cast<std::uint8_t>(e.byte << 4 | digit);
            }
        }
        return e;
    }
}

bool RtfDestinationsIsBlank(std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n'; }

// "{\*" at the position (just past a "{"): passes the asterisk and the blanks after it.
bool TakeIgnorableMark(OpenContext& open) {
    EnsureReadAhead(open);
    if (open.Ahead() < 2 || open.pos[0] != '\\' || open.pos[1] != '*')
        return false;
    open.pos += 2;
    while (open.pos < open.end && RtfDestinationsIsBlank(*open.pos))
        ++open.pos;
    return true;
}

// Declared ahead because the calls are circular: a reader meets a nested group, ReadOrSkipGroup
// passes it to ReadRtfDestination, and that comes back here and on to the next reader.
bool RunDestination(RtfReadContext& rc, int index);

// A nested group at the position (just past its "{"): a destination goes to its reader,
// anything else is passed over, and so is content meant for the group loop, which has nowhere
// to go inside a table.
void ReadOrSkipGroup(RtfReadContext& rc) {
    // The test looks ahead without moving, so a group that is no destination can still be skipped
    // from its start. When the reader declines, the position is past the destination word but
    // inside the same group, and the skip takes the rest.
    const int index = IsRtfDestination(rc.open.pos, rc.open.end);
    if (index < 0 || !ReadRtfDestination(rc, index))
        SkipRtfGroup(rc.open);
}

// Reads the current group to its "}": control words go to onWord, text bytes to onText, and
// nested groups to their destination readers (destinations) or are passed over.
template <class OnWord, class OnText>
void ReadElements(RtfReadContext& rc, OnWord onWord, OnText onText, bool destinations) {
    // The closing brace has been consumed on return, so callers must not call CloseGroup
    // afterwards. Control symbols and \'hh escapes are dropped here; readers that need them call
    // NextElement or ReadRtfText themselves.
    while (true) {
        const Element e = NextElement(rc);
        if (e.kind == Element::End)
            return;
        if (e.kind == Element::Group) {
            if (destinations)
                ReadOrSkipGroup(rc);
            else
                SkipRtfGroup(rc.open);
        } else if (e.kind == Element::Word) {
            onWord(e);
        } else if (e.kind == Element::Text) {
            onText(e);
        }
    }
}

template <class OnWord>
void ReadWords(RtfReadContext& rc, OnWord onWord, bool destinations = true) {
    // Text bytes are dropped. With destinations left at true, nested groups such as \listlevel
    // inside \list reach their own readers; with false they are passed over whole.
    ReadElements(rc, onWord, [](const Element&) {}, destinations);
}

// Words that put characters or breaks into the paragraph being built; inside strings and
// table definitions they would write into the document.
bool IsTextWord(int index) {
    using namespace RtfKw;
    // The answer is true for a word that may be run here and false for the listed words that would
    // write into the document. An unknown word, -1, also gives false, so callers can hand an
    // accepted index straight to ReadRtfControlWord.
    switch (index) {
    case kPar: case kCell: case kRow: case kSect: case kPage: case kColumn: case kLine: case kTab:
    case kU: case kChftn: case kBullet: case kLquote: case kRquote: case kLdblquote: case kRdblquote:
    case kEmdash: case kEndash: case kDeleted: case kBin:
        return false;
    default:
        return index >= 0;
    }
}

// The byte a character word stands for inside a string (in the Windows code pages).
std::uint8_t StringByteOfWord(int index) {
    using namespace RtfKw;
    // 0 means the word stands for no character, and ReadTextInto uses it as the condition for
    // going on to its next case.
    switch (index) {
    case kBullet: return 149;
    case kLquote: return 145;
    case kRquote: return 146;
    case kLdblquote: return 147;
    case kRdblquote: return 148;
    case kEndash: return 150;
    case kEmdash: return 151;
    default: return 0;
    }
}

// Collects the characters of a string: bytes are kept (narrow) or converted in runs with the
// code page (wide), UTF-16 units are converted for narrow output.
class TextCollector {
public:
    // The mode decides which buffer holds the result: a narrow collector gathers everything in
    // bytes_, a wide one uses bytes_ as a waiting area and text_ for the result.
    TextCollector(bool wide, std::uint32_t codePage) : wide_(wide), codePage_(codePage) {}
    void Byte(std::uint8_t b) { bytes_ += static_cast<char>(b); }
    void Unit(char16_t c) {
        if (!wide_) {
            const std::string converted = WideToAnsiCP(std::u16string_view(&c, 1), codePage_);
            // A character that does not convert to exactly one byte becomes a question mark, so
            // one unit adds one byte to the narrow text.
            bytes_ += converted.size() == 1 ? converted : std::string("?");
            return;
        }
        // Waiting bytes stand before this character in the file, so they must be converted first
        // or the two would change places.
        Flush();
        text_ += c;
    }
    void Flush() {
        if (wide_ && !bytes_.empty()) {
            // Converting a whole run keeps double-byte characters together: in code page 932 the
            // escapes \'82\'a0 arrive as two bytes but are one character, and converted singly
            // they would be lost.
            text_ += AnsiToWideCP(bytes_, codePage_);
            bytes_.clear();
        }
    }
    // Take the result through here, not from text_, since the last bytes of the string may still
    // be waiting for conversion.
    std::u16string& Wide() { Flush(); return text_; }
    std::string& Narrow() { return bytes_; }

private:
    bool wide_;
    std::uint32_t codePage_;
    std::string bytes_;
    std::u16string text_;
};

// The core of ReadRtfText. keepControls keeps bytes below 32 (list-level texts, whose
// placeholders are the characters 0 to 8).
void ReadTextInto(RtfReadContext& rc, TextCollector& out, char stop, bool keepControls) {
    OpenContext& open = rc.open;
    // Just the IntoString bit is remembered. A string read inside another string then leaves the
    // bit set for the outer one, while changes to the other flags are left alone.
    const std::uint16_t savedFlags = rc.flags & RtfFlag::IntoString;
    rc.flags |= RtfFlag::IntoString;
    const bool instruction = (rc.flags & RtfFlag::FieldInstruction) != 0;
    // Formatting words inside the string end with it, as if it were a group of its own.
    PushRtfGroupState(rc);
    int depth = 0;
    int fallback = 0;
    // Line breaks of the file itself are skipped before this; an escaped line feed or carriage
    // return in a level text is its length (10 or 13 characters).
    auto take = [&](std::uint8_t b) {
        if (b >= 32 || keepControls)
            out.Byte(b);
    };
    while (true) {
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            break;
        const std::uint8_t b = *open.pos;
        if (fallback > 0 && b != '{' && b != '}') {
            // The characters standing in for a \u character are not part of the text; control
            // words among them pass without counting.
            if (b == '\\') {
                if (NextElement(rc).kind == Element::Symbol)
                    --fallback;
            } else {
                ++open.pos;
                if (b >= 32)
                    --fallback;
            }
            continue;
        }
        if (b == '}') {
            // The brace that ends the string is left in place, and the caller takes it with
            // CloseGroup or by skipping the rest of the group.
            if (depth == 0)
                break;
            ++open.pos;
            PopRtfGroupState(rc);
            --depth;
            continue;
        }
        if (b == '{') {
            ++open.pos;
            EnsureReadAhead(open);
            // Groups marked \* are not part of the text, and inside a field instruction neither
            // are groups with a destination word. Other nested groups belong to the string and are
            // read on in this loop.
            if ((open.Ahead() >= 2 && open.pos[0] == '\\' && open.pos[1] == '*') ||
                (instruction && IsRtfDestination(open.pos, open.end) >= 0)) {
                SkipRtfGroup(open);
                continue;
            }
            // Formatting words inside the nested group end with it; depth counts how many of these
            // states must be popped again.
            PushRtfGroupState(rc);
            ++depth;
            continue;
        }
        if (b == '\\') {
            const Element e = NextElement(rc);
            if (e.kind == Element::Word) {
                if (e.index == RtfKw::kU) {
                    if (!rc.SkipText())
                        out.Unit(static_cast<char16_t>(static_cast<std::uint32_t>(RtfTokenValue(e.token)) & 0xFFFF));
                    fallback = std::max(rc.unicodeSkip, 0);
                } else if (e.index == RtfKw::kTab) {
                    // A tab is kept in a field instruction and dropped from other strings. It goes
                    // to the collector directly, since take would refuse a byte below 32.
                    if (instruction)
                        out.Byte('\t');
                } else if (const std::uint8_t c = StringByteOfWord(e.index)) {
                    out.Byte(c);
                } else if (IsTextWord(e.index)) {
                    ReadRtfControlWord(rc, e.token, e.index);
                }
            } else if (e.kind == Element::Symbol) {
                // These three are escaped because they have a meaning of their own in RTF. Other
                // control symbols that are not \'hh add nothing to the text.
                if (e.byte == '\\' || e.byte == '{' || e.byte == '}')
                    out.Byte(e.byte);
                else if (e.hex)
                    take(e.byte);
            }
            // An escaped stop character ends the string as well: with ';' as the stop, \'3b does.
            // Inside a nested group the stop character is ordinary text.
            if (stop && depth == 0 && e.kind == Element::Symbol && e.byte == static_cast<std::uint8_t>(stop))
                break;
            continue;
        }
        ++open.pos;
        if (b == '\r' || b == '\n')
            continue;
        take(b);
        // The stop character has already been collected at this point, so the text handed back
        // ends with it and the callers trim it. A stop of 0 reads on to the closing brace.
        if (stop && depth == 0 && b == static_cast<std::uint8_t>(stop))
            break;
    }
    // One state belongs to the string itself and one to each nested group still open, so depth + 1
    // are popped: 1 after a normal end, 3 when the input breaks off two groups deep.
    for (; depth >= 0; --depth)
        PopRtfGroupState(rc);
    rc.flags = static_cast<std::uint16_t>((rc.flags & ~RtfFlag::IntoString) | savedFlags);
}

// The counterpart of ReadRtfText, which stops in front of the brace. When the input ended first,
// or something else stands here, nothing is passed.
void CloseGroup(RtfReadContext& rc) {
    EnsureReadAhead(rc.open);
    if (rc.open.pos < rc.open.end && *rc.open.pos == '}')
        ++rc.open.pos;
}

// ---- colour and font tables ----------------------------------------------------------------

void ReadColorTable(RtfReadContext& rc) {
    std::uint32_t rgb[3] = {0, 0, 0};
    bool given = false;
    // A later colour table replaces an earlier one instead of adding to it, since colour words
    // refer to positions in a single table.
    rc.colors.clear();
    ReadElements(
        rc,
        [&](const Element& e) {
            const int part = e.index == RtfKw::kRed ? 0 : e.index == RtfKw::kGreen ? 1 : e.index == RtfKw::kBlue ? 2 : -1;
            // Components are cut to one byte, so a parameter of 256 becomes 0.
            if (part >= 0)
                rgb[part] = static_cast<std::uint32_t>(RtfTokenValue(e.token)) & 0xFF;
            given = true;
        },
        [&](const Element& e) {
            if (e.byte != ';')
                return;
            // The semicolon ends an entry, and an entry without control words is the automatic
            // colour. In ";\red255\green128\blue0;" the first is automatic and the second is 255 |
            // 128 << 8 = 0x80FF, red in the low byte. Components not named stay 0, and a last
            // colour without its semicolon is not added.
            rc.colors.push_back(given ? rgb[0] | rgb[1] << 8 | rgb[2] << 16 : kAutoColor);
            rgb[0] = rgb[1] = rgb[2] = 0;
            given = false;
        },
        false);
}

struct FontEntry {
    std::int32_t number = 0;
    std::int32_t charset = 0;
    // Tells an explicit \fcharset0 from no \fcharset at all: ReadFontTable gives text in a font
    // without one the document's double-byte page.
    bool charsetGiven = false;
    BYTE pitchAndFamily = 0;  // \froman ... \fdecor and \fprq, as LOGFONT bits
    std::u16string name;
};

void TrimFontName(std::u16string& name) {
    // The text was read up to and including its semicolon, which goes here together with trailing
    // blanks and control characters up to 13.
    while (!name.empty() && (name.back() <= 13 || name.back() == u' ' || name.back() == u';'))
        name.pop_back();
}

// The LOGFONT family kind of a font table's family word, 0 for any other word.
BYTE FontKindOf(int keyword) {
    // The results sit in the upper four bits of the LOGFONT byte, and 0 tells ReadFontEntry to try
    // the word as something else.
    switch (keyword) {
    case RtfKw::kFroman: return FF_ROMAN;
    case RtfKw::kFswiss: return FF_SWISS;
    case RtfKw::kFmodern: return FF_MODERN;
    case RtfKw::kFscript: return FF_SCRIPT;
    case RtfKw::kFdecor: return FF_DECORATIVE;
    default: return 0;
    }
}

// One entry, braced when its "{" was just consumed. An unbraced entry ends at its ";" or at the
// "}" that closes the table, which is left in place.
void ReadFontEntry(RtfReadContext& rc, bool braced, std::vector<FontEntry>& entries) {
    OpenContext& open = rc.open;
    FontEntry entry;
    std::string plain;  // the name of an unbraced entry, as bytes
    bool done = false;
    // Words in front of the name fill the entry. The first byte or symbol that is not part of a
    // word starts the name, and the branches differ in how the name ends and who takes the closing
    // brace.
    while (!done) {
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            break;
        const std::uint8_t b = *open.pos;
        if (b == '}') {
            if (braced)
                ++open.pos;
            break;
        }
        if (b == '{') {
            ++open.pos;
            // Nested groups, such as an alternative font name, are not kept.
            SkipRtfGroup(open);
            continue;
        }
        if (b == '\\' && open.Ahead() >= 2 && IsRtfControlWordStart(open.pos)) {
            std::uint8_t* at = open.pos;
            ++open.pos;
            RtfToken token;
            const int index = TakeRtfControlWord(open, token);
            const std::int32_t value = RtfTokenValue(token);
            if (index == RtfKw::kF) {
                entry.number = value;
            } else if (index == RtfKw::kFcharset) {
                entry.charset = value == 77 ? 0 : value;
                entry.charsetGiven = true;
                // The page is changed while the table is read, because the name that follows is
                // written in the font's own character set. A symbol font leaves it as it is, and
                // ReadFontTable restores it after the last entry.
                if (const std::uint32_t page = RtfDoubleBytePage(entry.charset, (rc.flags & RtfFlag::Mac) != 0))
                    rc.codePage = page;
                else if (entry.charset != SYMBOL_CHARSET)
                    rc.codePage = CodePageOfCharset(static_cast<UINT>(entry.charset));
            } else if (const BYTE kind = FontKindOf(index); kind != 0) {
                // Family and pitch share one byte, each replacing its own half: \froman gives 0x10
                // and \fprq2 then 0x12, and the reverse order ends the same.
                entry.pitchAndFamily = static_cast<BYTE>((entry.pitchAndFamily & 0x0F) | kind);
            } else if (index == RtfKw::kFprq && value >= 0 && value <= 2) {
                entry.pitchAndFamily = static_cast<BYTE>((entry.pitchAndFamily & 0xF0) | value);
            } else if (index == RtfKw::kBin && RtfTokenHasParam(token)) {
                SkipRtfBinary(open, value);
            } else if (index == RtfKw::kU) {
                open.pos = at;
                entry.name.clear();
                ReadRtfText(rc, entry.name, ';');
                done = true;
            }
            continue;
        }
        if (b == '\r' || b == '\n') {
            ++open.pos;
            continue;
        }
        if (b == '\\') {
            // A control symbol where the name would go: the name is text up to its ";".
            entry.name.clear();
            ReadRtfText(rc, entry.name, ';');
            done = true;
            continue;
        }
        if (braced) {
            // Reads up to the closing brace, so the semicolon comes along and TrimFontName removes
            // it.
            ReadRtfText(rc, entry.name);
            CloseGroup(rc);
            braced = false;
            break;
        }
        ++open.pos;
        if (b == ';')
            break;
        plain += static_cast<char>(b);
    }
    // The name ended at its semicolon with the entry's group still open. Without this skip, what
    // is left of the group would be read as further entries of the table.
    if (done && braced) {
        SkipRtfGroup(open);  // the rest of the entry and its "}"
    }
    // The bytes of an unbraced name are converted in one piece, which keeps double-byte characters
    // whole. A name read through ReadRtfText takes precedence.
    if (!plain.empty() && entry.name.empty())
        entry.name = AnsiToWideCP(plain, ParagraphCodePage(rc.chars[CharSlot::Font]));
    TrimFontName(entry.name);
    if (entry.name.size() > kMaxRtfNameLength)
        entry.name.resize(kMaxRtfNameLength);
    // An entry without a name is dropped, so its number stays out of the font table.
    if (!entry.name.empty())
        entries.push_back(std::move(entry));
}

std::int32_t RegisterFont(const FontEntry& entry) {
    // Without a font manager the default format's font stands in, for each entry alike.
    if (!model::FontManager)
        return DefaultCharFormat()[CharSlot::Font];
    const std::int32_t index = model::FontManager->FindOrAddDocFont(entry.name, entry.charset, false);
    model::FontManager->SetDocFontFamily(index, entry.pitchAndFamily);
    return index;
}

void ReadFontTable(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    // The entries change the code page for their own names. It has to be back before the lookup of
    // documentPage further down, which is meant to see the document's page.
    const std::uint32_t savedCodePage = rc.codePage;
    std::vector<FontEntry> entries;
    while (true) {
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            break;
        const std::uint8_t b = *open.pos;
        if (b == '}') {
            ++open.pos;
            break;
        }
        if (b == '\r' || b == '\n' || b == ' ' || b == '\t') {
            ++open.pos;
            continue;
        }
        if (b == '{') {
            ++open.pos;
            // A group marked \* between the entries is no font; skipping it keeps its content from
            // being taken for a name.
            if (TakeIgnorableMark(open))
                SkipRtfGroup(open);
            else
                ReadFontEntry(rc, true, entries);
            continue;
        }
        ReadFontEntry(rc, false, entries);
    }
    rc.codePage = savedCodePage;
    // A table without a usable entry leaves the earlier fonts and the current font as they are.
    if (entries.empty())
        return;
    const std::int32_t first = RegisterFont(entries.front());
    // A font without a character set of its own has its text in the document's \ansicpg page.
    const bool mac = (rc.flags & RtfFlag::Mac) != 0;
    // Kept for double-byte pages; with another page, 0 tells the text reader that there is no
    // special page to use.
    const std::uint32_t documentPage =
        rc.codePage == 932 || rc.codePage == 936 || rc.codePage == 949 || rc.codePage == 950 || rc.codePage == 10001
            ? rc.codePage : 0;
    const auto pageOf = [&](const FontEntry& e) {
        // DEFAULT_CHARSET says as little about the text as a missing character set, so both fall
        // back on the document's page.
        return e.charsetGiven && e.charset != DEFAULT_CHARSET ? RtfDoubleBytePage(e.charset, mac) : documentPage;
    };
    std::vector<RtfFontEntry> table;
    table.push_back({entries.front().number, first, pageOf(entries.front())});
    // Starts at the second entry, because the first was registered above and already stands in the
    // table.
    for (std::size_t i = 1; i < entries.size(); ++i)
        table.push_back({entries[i].number, RegisterFont(entries[i]), pageOf(entries[i])});
    // The default entry stays first; the rest are looked up by number.
    std::stable_sort(table.begin() + 1, table.end(),
                     [](const RtfFontEntry& a, const RtfFontEntry& b) { return a.number < b.number; });
    rc.fonts = std::move(table);
    rc.textPage = 0;  // text starts in the default font's plain face
    std::int32_t current = first;
    if (model::FontManager && first >= 0 && first < static_cast<std::int32_t>(model::FontManager->DocFonts().size())) {
        const TRegFont& font = model::FontManager->DocFont(first);
        // Text starts in the ANSI face of the default font when there is one. An installed symbol
        // font is exempt, since its characters have no counterpart in an ANSI face.
        if (!(font.installed && font.charset == SYMBOL_CHARSET)) {
            const std::int32_t plainFace = model::FontManager->GetDocFontForCharset(font.fontKey, ANSI_CHARSET);
            if (plainFace >= 0)
                current = plainFace;
        }
    }
    SetRtfCharAttr(rc, CharSlot::Font, current);
}

// ---- texts, dates and document properties --------------------------------------------------

void ReadDate(RtfReadContext& rc, double& target) {
    std::int32_t* parts = rc.settings.dateParts;
    // The six parts are shared by the date groups, so they are cleared first: a date without \hr
    // or \min must not take over the time of the one before. Their order is year, month, day,
    // hour, minute, second.
    std::fill(parts, parts + 6, 0);
    ReadWords(rc, [&](const Element& e) {
        if (e.index == RtfKw::kYr || e.index == RtfKw::kMo || e.index == RtfKw::kDy || e.index == RtfKw::kHr ||
            e.index == RtfKw::kMin || e.index == RtfKw::kSec)
            ReadRtfControlWord(rc, e.token, e.index);
    }, false);
    double value = EncodeDate(parts[0], parts[1], parts[2]);
    // A time with a part out of range is left off and the date stands alone: with \hr24 the result
    // is midnight at the start of that day.
    if (value != 0 && parts[3] >= 0 && parts[3] < 24 && parts[4] >= 0 && parts[4] < 60 && parts[5] >= 0 && parts[5] < 60)
        value += EncodeTime(parts[3], parts[4], parts[5], 0);
    // A result below 1, as from an empty group, is replaced by the current time.
    target = value < 1 ? Now() : value;
}

void ReadOriginalFormat(RtfReadContext& rc) {
    std::string text;
    ReadRtfText(rc, text);
    CloseGroup(rc);
    while (!text.empty() && (text.back() == ' ' || text.back() == ';'))
        text.pop_back();
    // A name that is not in the table leaves this value, so a format noted earlier does not
    // survive.
    rc.open.formatBeforeAutosave = kUnsetValue;
    for (std::size_t i = 0; i < std::size(kFormatShortNames); ++i) {
        const std::string name = kFormatShortNames[i];
        // The sizes are compared first: it keeps DOC from matching DOCX, and std::equal needs it
        // because it is given no end for the second range. The file's text is put in upper case,
        // so "docx" gives 2, the position in the table.
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            rc.open.formatBeforeAutosave = static_cast<std::int32_t>(i);
    }
}

// Dispatch dereferences the result without a test, so the words it sends here must all have a case
// in this switch.
std::u16string* PropertyText(TDoc& doc, int index) {
    DocumentProperties& p = doc.properties;
    switch (index) {
    case RtfKw::kTitle: return &p.title;
    case RtfKw::kSubject: return &p.subject;
    case RtfKw::kAuthor: return &p.author;
    case RtfKw::kManager: return &p.manager;
    case RtfKw::kCompany: return &p.company;
    case RtfKw::kCategory: return &p.category;
    case RtfKw::kKeywords: return &p.keywords;
    case RtfKw::kDoccomm: return &p.comments;
    case RtfKw::kOperator: return &p.lastSavedBy;
    default: return nullptr;
    }
}

// ---- formats swapped in for tables -------------------------------------------------------

// While a style or a list level is read, the control words act on its formats: they are made
// the current formats and taken back afterwards, and the attribute tags the words append to the
// paragraph being built are cut away again.
class FormatSwap {
public:
    FormatSwap(RtfReadContext& rc, CharFormat& chars, ParFormat& par)
        : rc_(rc), chars_(chars), par_(par), paragraph_(rc.open.paragraph),
          streamSize_(paragraph_->Stream().Size()), plainSize_(paragraph_->PlainText().Size()) {
        // Values still pending belong to the formats being put aside. They are stored before those
        // are saved, or they would end up in the style or list level.
        StorePendingParagraphTables(rc);
        savedChars_ = rc.chars;
        savedPar_ = rc.Par();
        rc.chars = chars;
        rc.Par() = par;
    }
    ~FormatSwap() {
        // The same on the way out: pending values belong to the swapped-in format and must reach
        // it before it is copied back to its owner.
        StorePendingParagraphTables(rc_);
        chars_ = rc_.chars;
        par_ = rc_.Par();
        rc_.chars = savedChars_;
        rc_.Par() = savedPar_;
        // The sizes belong to the paragraph seen at the start, so they are applied only while it
        // is still the current one. The smaller size is taken so that a stream that has become
        // shorter is not grown.
        if (rc_.open.paragraph == paragraph_) {
            paragraph_->Stream().SetSize(std::min(streamSize_, paragraph_->Stream().Size()));
            paragraph_->PlainText().SetSize(std::min(plainSize_, paragraph_->PlainText().Size()));
        }
    }
    // A copy would write the formats back and restore the context a second time when it is
    // destroyed.
    FormatSwap(const FormatSwap&) = delete;
    FormatSwap& operator=(const FormatSwap&) = delete;

private:
    RtfReadContext& rc_;
    // The two formats are held by reference and written in the destructor, so they must outlive
    // the swap.
    CharFormat& chars_;
    ParFormat& par_;
    // Declared in front of the two sizes because members are initialised in this order and the
    // sizes are read through it.
    TPar* paragraph_;
    int streamSize_, plainSize_;
    CharFormat savedChars_;
    ParFormat savedPar_;
};

// ---- stylesheet ----------------------------------------------------------------------------

struct StyleDefinition {
    bool character = false;
    bool section = false;
    // Filled by \cs for character styles. A paragraph style's number is found in the Style
    // attribute of its paragraph format instead.
    std::int32_t number = kUnsetValue;
    std::u16string name;
};

void ReadHotKey(RtfReadContext& rc, TStyle& style) {
    int modifiers = 0, key = 0;
    ReadElements(
        rc,
        [&](const Element& e) {
            if (e.index == RtfKw::kShift)
                modifiers |= 1;
            else if (e.index == RtfKw::kAlt)
                modifiers |= 2;
            else if (e.index == RtfKw::kCtrl)
                modifiers |= 4;
            else if (e.index == RtfKw::kFn)
                key = std::clamp(RtfTokenValue(e.token), 1, 24) + 111;
        },
        [&](const Element& e) {
            if (e.byte != ' ')
                key = e.byte;
        },
        false);
    // Modifiers without a key make no shortcut, and the style gets 0.
    style.hotKey = key ? MakeRtfHotKey(modifiers, key) : 0;
}

// {\*\stloverrides ...}: the properties inside replace what the style gave before.
void ReadStyleOverrides(RtfReadContext& rc) {
    rc.open.styleOverridesSeen = true;
    // The style's number is kept in the same paragraph format that is cleared next. Without
    // putting it back, ReadStyleDefinition would find no number and drop the style.
    const std::int32_t number = GetParFormatAttr(rc.Par(), ParAttr::Style);
    rc.Par() = AllMixedParFormat();
    SetParFormatAttr(rc.Par(), ParAttr::Style, number);
    // This acts on the current formats, which are the style's own while FormatSwap is in place;
    // its destructor carries them back.
    rc.chars = AllMixedCharFormat();
    ReadWords(rc, [&](const Element& e) {
        if (IsTextWord(e.index))
            ReadRtfControlWord(rc, e.token, e.index);
    }, false);
}

void ReadStyleName(RtfReadContext& rc, StyleDefinition& def) {
    std::u16string name;
    ReadRtfText(rc, name, ';');
    // The stop character is part of the text that was read, and a name ended by the closing brace
    // has none.
    if (!name.empty() && name.back() == u';')
        name.pop_back();
    if (name.size() > kMaxRtfNameLength)
        name.resize(kMaxRtfNameLength);
    def.name = std::move(name);
}

void ReadStyleContent(RtfReadContext& rc, TStyle& style, StyleDefinition& def) {
    // From here on, control words change the style's formats. The destructor writes them back on
    // return, before ReadStyleDefinition looks at the style.
    FormatSwap swap(rc, style.format, style.parFormat);
    bool named = false;
    while (true) {
        const Element e = NextElement(rc);
        if (e.kind == Element::End)
            break;
        if (e.kind == Element::Group) {
            // Groups are looked into only when they carry the \* mark; otherwise index stays -1
            // and the group is skipped.
            const bool ignorable = TakeIgnorableMark(rc.open);
            RtfToken token;
            int index = -1;
            if (ignorable && rc.open.Ahead() >= 2 && IsRtfControlWordStart(rc.open.pos)) {
                ++rc.open.pos;
                index = TakeRtfControlWord(rc.open, token);
            }
            if (index == RtfKw::kKeycode)
                ReadHotKey(rc, style);
            else if (index == RtfKw::kStloverrides)
                ReadStyleOverrides(rc);
            else if (index == RtfKw::kPn)
                RunDestination(rc, RtfKw::kPn);
            else
                SkipRtfGroup(rc.open);
            continue;
        }
        if (e.kind == Element::Word) {
            switch (e.index) {
            case RtfKw::kCs:
                def.character = true;
                def.number = RtfTokenValue(e.token);
                break;
            case RtfKw::kDs: def.section = true; break;
            // Based-on and next are still numbers of the file at this point; ReadStyleSheet turns
            // them into indexes once the whole table has been read.
            case RtfKw::kSbasedon: style.basedOn = RtfTokenValue(e.token); break;
            case RtfKw::kSnext: style.next = RtfTokenValue(e.token); break;
            case RtfKw::kU:
                if (!named) {
                    rc.open.pos = e.start;
                    ReadStyleName(rc, def);
                    named = true;
                }
                break;
            default:
                if (IsTextWord(e.index))
                    ReadRtfControlWord(rc, e.token, e.index);
                break;
            }
            continue;
        }
        // A blank or a semicolon in front of the name does not start it.
        if (!named && (e.kind == Element::Symbol || (e.kind == Element::Text && e.byte != ' ' && e.byte != ';'))) {
            rc.open.pos = e.start;
            ReadStyleName(rc, def);
            named = true;
        }
    }
}

// Letters A to Z are folded and other characters must be identical, whatever the locale.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

void ReadStyleDefinition(RtfReadContext& rc, StyleNames& names) {
    TStyleList& styles = *rc.doc.styleList;
    TakeIgnorableMark(rc.open);
    auto style = std::make_unique<TStyle>(&styles);
    // Both formats start with everything unset, so that afterwards the set attributes are those
    // the file gave.
    style->format = AllMixedCharFormat();
    style->parFormat = AllMixedParFormat();
    // A value of its own for "no \sbasedon given", which ReadStyleSheet turns into -1.
    style->basedOn = kRtfNoStyle;
    style->next = kUnsetValue;
    StyleDefinition def;
    ReadStyleContent(rc, *style, def);
    style->baseName = style->displayName = def.name;
    if (def.character) {
        style->importId = def.number;
        // Character styles go into a list of their own. The owner is changed from the paragraph
        // style list, for which the style was created, before the style is handed over.
        style->owner = &rc.open.characterStyles;
        rc.open.characterStyles.Add(std::move(style));
        return;
    }
    if (def.section)
        return;
    const std::int32_t number = GetParFormatAttr(style->parFormat, ParAttr::Style);
    if (SameNameIgnoringCase(def.name, u"Normal")) {
        // With no program style in place, the file's Normal becomes index 0. Otherwise it is
        // merged into the style already there, so the list does not get a second Normal.
        if (styles.Count() == 0) {
            SetParFormatAttr(style->parFormat, ParAttr::Style, 0);
            style->importId = 0;
            style->basedOn = -1;
            style->next = 0;
            names.Add(*style);
            styles.Add(std::move(style));
            return;
        }
        TStyle& normal = styles[0];
        MergeCharAttrs(normal.format, style->format);
        MergeParFormat(normal.parFormat, style->parFormat);
        SetParFormatAttr(normal.parFormat, ParAttr::Style, 0);
        normal.importId = 0;
        // The number was changed directly in a style of the list, and the list has to be told.
        styles.ImportIdsChanged();
        normal.basedOn = -1;
        return;
    }
    // A style without a number cannot be referred to and is dropped, as is one whose name is
    // taken; the first of that name stays. Unnamed styles pass and are named after the table has
    // been read.
    if (number == kMixed || (!def.name.empty() && names.Contains(def.name)))
        return;
    style->importId = number;
    // A style that names no next style is followed by itself. The value is a file number, like an
    // explicit \snext.
    if (style->next == kUnsetValue)
        style->next = number;
    // The name is added first, because the move on the next line leaves style empty.
    names.Add(*style);
    styles.Add(std::move(style));
}

void ReadStyleSheet(RtfReadContext& rc) {
    TDoc& doc = rc.doc;
    TStyleList& styles = *doc.styleList;
    rc.flags |= RtfFlag::StyleSheet;
    rc.open.styleOverridesSeen = false;
    StorePendingParagraphTables(rc);
    TPar* paragraph = rc.open.paragraph;
    // Measured after the pending tables are stored, so that the cut at the end removes what the
    // stylesheet added and nothing older.
    const int streamSize = paragraph->Stream().Size();
    const int plainSize = paragraph->PlainText().Size();
    // The program's Normal style comes first; without a style manager (a bare model) the
    // file's own Normal takes its place.
    if (styles.Count() == 0 && StyleManager && StyleManager->Defaults().Count() > 0) {
        std::unique_ptr<TStyle> normal = TStyle::CreateCopy(&styles, StyleManager->Defaults()[0]);
        normal->importId = 0;
        styles.Add(std::move(normal));
    }
    // Styles before this index came from the program; their based-on values are not file numbers
    // and must stay out of the conversion below.
    const int firstNew = styles.Count();
    // Built after the program's style was added, so that its names count as taken.
    StyleNames names(styles);
    while (true) {
        const Element e = NextElement(rc);
        if (e.kind == Element::End)
            break;
        if (e.kind != Element::Group)
            continue;
        // Past the limit a definition is skipped as a group, which keeps the loop in step with the
        // braces of the table.
        if (TakeFileStyle(rc.open))
            ReadStyleDefinition(rc, names);
        else
            SkipRtfGroup(rc.open);
    }
    // Unnamed styles get the first free "Style N" names, counted once over the whole table.
    int counter = 1;
    for (int i = 0; i < styles.Count(); ++i) {
        TStyle& style = styles[i];
        if (!style.displayName.empty())
            continue;
        std::u16string name;
        do {
            name = u"Style ";
            for (const char c : std::to_string(counter))
                name += static_cast<char16_t>(c);
            // The counter runs on from style to style. With "Style 1" taken by the file, the first
            // unnamed style becomes "Style 2" and the next search starts at 3.
            ++counter;
        } while (names.Contains(name));
        style.baseName = style.displayName = name;
        names.Add(style);
    }
    RemapStyleNumbers(rc.open);
    for (int i = firstNew; i < styles.Count(); ++i) {
        TStyle& style = styles[i];
        // A missing or negative number means no based-on style. The list is complete by now, so a
        // style may be based on one that the file defines later.
        style.basedOn = style.basedOn == kRtfNoStyle || style.basedOn < 0 ? -1 : FindStyleIndexByNumber(styles, style.basedOn);
    }
    // Must follow the conversion above, since it follows the links as indexes. It also breaks
    // loops that a file may contain.
    NormalizeStyleGraph(rc.open);
    if (rc.open.paragraph == paragraph) {
        paragraph->Stream().SetSize(std::min(streamSize, paragraph->Stream().Size()));
        paragraph->PlainText().SetSize(std::min(plainSize, paragraph->PlainText().Size()));
    }
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::StyleSheet);
}

// ---- lists ---------------------------------------------------------------------------------

void InitOverrideLevel(TListLevel& level) {
    // Fields start as "not given" instead of with their usual defaults, so that ApplyOverrideLevel
    // can tell what the override really sets.
    level = TListLevel{};
    level.start = kUnsetValue;
    level.numberStyle = kUnsetValue;
    level.alignment = level.follower = level.noRestart = kUnsetByte;
    level.charFormat = AllMixedCharFormat();
    level.parFormat = AllMixedParFormat();
}

void ReadListTable(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    TPar scratch(&rc.doc);
    TPar* saved = open.paragraph;
    // Words in the list table act on a scratch paragraph, which keeps them off the one being
    // built. The pointer is put back on both ways out, because the scratch paragraph ends with
    // this function.
    open.paragraph = &scratch;
    try {
        ReadWords(rc, [](const Element&) {});
    } catch (...) {
        open.paragraph = saved;
        throw;
    }
    open.paragraph = saved;
    open.listTableRead = true;
}

void ReadList(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    // The first position is filled with an empty list, so the file's lists start at 1.
    // ReadListOverride relies on this and ends its search before position 0.
    if (open.fileLists.empty())
        open.fileLists.push_back(std::make_unique<TAutoList>());
    open.fileLists.push_back(std::make_unique<TAutoList>());
    // The plain pointer stays good while fileLists grows, since the vector moves the owning
    // pointers and not the lists.
    TAutoList* list = open.fileLists.back().get();
    list->singleLevel = 0;
    RtfTableState& t = rc.tables;
    // The list being read is shared state: the nested \listlevel groups find it in t.list and
    // count their place in t.listLevel. The old values come back at the end.
    TAutoList* const savedList = t.list;
    const int savedLevel = t.listLevel;
    t.list = list;
    t.listLevel = 0;
    ReadWords(rc, [&](const Element& e) {
        if (e.index == RtfKw::kListid)
            list->listId = RtfTokenValue(e.token);
        else if (e.index == RtfKw::kListsimple)
            list->singleLevel = RtfTokenToggle(e.token) != 0 ? 1 : 0;
        else if (e.index == RtfKw::kListhybrid)
            list->singleLevel = 0;
    });
    t.list = savedList;
    t.listLevel = savedLevel;
}

// The n-th list picture read so far; before any was read, the number waits for the fix-ups.
void SetLevelPicture(RtfReadContext& rc, TListLevel& level, std::int32_t n) {
    if (n < 0)
        return;
    if (rc.listPictures.empty())
        level.pictureBullet = kPendingPictureBullet | static_cast<std::uint32_t>(n);
    else if (n < static_cast<std::int32_t>(rc.listPictures.size()) && rc.listPictures[static_cast<std::size_t>(n)])
        level.pictureBullet = rc.listPictures[static_cast<std::size_t>(n)]->Handle();
}

void ReadListLevel(RtfReadContext& rc) {
    RtfTableState& t = rc.tables;
    TListLevel* level = nullptr;
    const bool inOverride = (rc.flags & RtfFlag::ListOverride) != 0;
    // Within an override, the level belongs to the override's own array; otherwise it is the next
    // level of the current list. Surplus levels write over the last one instead of running past
    // the array.
    if (inOverride)
        level = &t.overrideLevels[std::clamp(t.overrideLevel, 0, kListLevelCount - 1)];
    else if (t.list)
        level = &t.list->levels[std::min(t.listLevel, kListLevelCount - 1)];
    // A level outside both a list and an override has nowhere to go.
    if (!level) {
        SkipRtfGroup(rc.open);
        return;
    }
    TListLevel* const savedLevel = t.level;
    t.level = level;
    {
        // The swap has a block of its own, so the formats are back in the level before t.level is
        // restored.
        FormatSwap swap(rc, level->charFormat, level->parFormat);
        ReadWords(rc, [&](const Element& e) {
            const std::int32_t value = RtfTokenValue(e.token);
            switch (e.index) {
            case RtfKw::kLevelstartat: level->start = value; break;
            // Values from the file are held to a range that suits the field; alignment and
            // follower below are stored in a byte and allow 0 to 2.
            case RtfKw::kLevelnfc: level->numberStyle = std::clamp(value, 0, 255); break;
            case RtfKw::kLeveljc: level->alignment = static_cast<std::uint8_t>(std::clamp(value, 0, 2)); break;
            case RtfKw::kLevelfollow: level->follower = static_cast<std::uint8_t>(std::clamp(value, 0, 2)); break;
            case RtfKw::kLevelnorestart: level->noRestart = RtfTokenToggle(e.token) != 0 ? 1 : 0; break;
            case RtfKw::kLevellegal: level->legal = RtfTokenToggle(e.token) != 0 ? 1 : 0; break;
            case RtfKw::kLevelpicture: SetLevelPicture(rc, *level, value); break;
            default:
                // Other words are ignored here, which keeps text and table words in a damaged
                // level from acting on the document.
                if (InSortedTable(std::begin(kListLevelWords), std::end(kListLevelWords), e.index))
                    ReadRtfControlWord(rc, e.token, e.index);
                break;
            }
        });
    }
    t.level = savedLevel;
    // An override level is counted by ReadOverrideLevel instead, once its whole group has been
    // read.
    if (!inOverride)
        ++t.listLevel;
}

void ReadLevelText(RtfReadContext& rc) {
    TextCollector text(true, rc.codePage);
    // Control characters are kept because they are the placeholders. The text \'02\'00.; comes in
    // as 2, 0, a full stop and a semicolon; without the semicolon and the length it is character
    // 0, for the first level's number, and a full stop.
    ReadTextInto(rc, text, 0, true);
    CloseGroup(rc);
    std::u16string& value = text.Wide();
    if (!value.empty() && value.back() == u';')
        value.pop_back();
    if (!value.empty())
        value.erase(0, 1);  // the length character
    if (value.size() > kMaxRtfNameLength)
        value.resize(kMaxRtfNameLength);
    // There is no current level when the text stands outside a \listlevel group; its content has
    // then been consumed all the same.
    if (rc.tables.level)
        rc.tables.level->numberText = value;
}

void ReadListPicture(RtfReadContext& rc) {
    rc.flags |= RtfFlag::ListPicture;
    PushRtfGroupState(rc);
    try {
        // The content is read like an ordinary group, and the flag tells the code that meets the
        // picture where it belongs. It is cleared on an exception too, or later pictures would be
        // taken for list pictures.
        ReadRtfGroupContent(rc);
    } catch (...) {
        rc.flags &= static_cast<std::uint16_t>(~RtfFlag::ListPicture);
        throw;
    }
    PopRtfGroupState(rc);
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::ListPicture);
}

void ReadOverrideLevel(RtfReadContext& rc) {
    RtfTableState& t = rc.tables;
    // Outside an override there is no level array prepared, so the group is skipped.
    if (!(rc.flags & RtfFlag::ListOverride)) {
        SkipRtfGroup(rc.open);
        return;
    }
    TListLevel& level = t.overrideLevels[std::clamp(t.overrideLevel, 0, kListLevelCount - 1)];
    // A nested \listlevel reaches ReadListLevel, which fills the same entry as level here, because
    // t.overrideLevel does not advance until the group is done.
    ReadWords(rc, [&](const Element& e) {
        if (e.index == RtfKw::kListoverridestartat)
            rc.flags |= RtfFlag::OverrideStartAt;
        else if (e.index == RtfKw::kLevelstartat)
            level.start = RtfTokenValue(e.token);
    });
    // Held at the last entry, so that surplus groups write over it.
    t.overrideLevel = std::min(t.overrideLevel + 1, kListLevelCount - 1);
}

void ApplyOverrideLevel(TListLevel& level, const TListLevel& over) {
    // Fields still carrying the "not given" mark leave the list's value alone. For the text, an
    // empty string serves as that mark.
    if (over.start != kUnsetValue)
        level.start = over.start;
    if (over.numberStyle != kUnsetValue)
        level.numberStyle = over.numberStyle;
    if (over.alignment != kUnsetByte)
        level.alignment = over.alignment;
    if (over.follower != kUnsetByte)
        level.follower = over.follower;
    if (over.noRestart != kUnsetByte)
        level.noRestart = over.noRestart;
    if (!over.numberText.empty())
        level.numberText = over.numberText;
    MergeCharAttrs(level.charFormat, over.charFormat);
    MergeParFormat(level.parFormat, over.parFormat);
}

void ReadListOverride(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    RtfTableState& t = rc.tables;
    if (rc.flags & RtfFlag::ListOverride) {
        SkipRtfGroup(open);  // an override inside an override
        return;
    }
    // The array is shared between overrides, so the values of the one before are cleared first.
    for (TListLevel& level : t.overrideLevels)
        InitOverrideLevel(level);
    t.overrideListId = kUnsetValue;
    t.overrideNumber = 0;
    t.overrideLevel = 0;
    rc.flags |= RtfFlag::ListOverride;
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::OverrideStartAt);
    try {
        ReadWords(rc, [&](const Element& e) {
            // List id and override number may come before or after the levels; they are collected
            // and used once the group has ended.
            if (e.index == RtfKw::kListid)
                t.overrideListId = RtfTokenValue(e.token);
            else if (e.index == RtfKw::kLs)
                t.overrideNumber = std::max(1, RtfTokenValue(e.token));
            else if (e.index == RtfKw::kListoverridestartat)
                rc.flags |= RtfFlag::OverrideStartAt;
        });
    } catch (...) {
        // Left set, the flag would make the next override look like a nested one and be skipped.
        rc.flags &= static_cast<std::uint16_t>(~(RtfFlag::ListOverride | RtfFlag::OverrideStartAt));
        throw;
    }
    const bool startAt = (rc.flags & RtfFlag::OverrideStartAt) != 0;
    rc.flags &= static_cast<std::uint16_t>(~(RtfFlag::ListOverride | RtfFlag::OverrideStartAt));
    const TAutoList* found = nullptr;
    // Searches from the end, so of two lists with the same id the later one counts, and stops
    // before the placeholder at position 0.
    for (std::size_t i = open.fileLists.size(); i-- > 1;)
        if (open.fileLists[i]->listId == t.overrideListId) {
            found = open.fileLists[i].get();
            break;
        }
    if (!found || t.overrideListId == kUnsetValue)
        return;
    // Without a start value of its own, the override can share an existing list under an
    // additional number. If that does not succeed, or a start value is given, it gets a copy of
    // the list below.
    if (!startAt && AddListOverrideReference(t.overrideListId, t.overrideNumber, open))
        return;
    auto list = std::make_unique<TAutoList>();
    list->AssignLevels(*found);
    list->overrideNumbers.push_back(t.overrideNumber);
    list->listId = t.overrideListId;
    // The overrides are laid over the copied levels, so the list that was found stays unchanged
    // for other overrides.
    for (int i = 0; i < list->UsedLevels(); ++i)
        ApplyOverrideLevel(list->levels[i], t.overrideLevels[i]);
    rc.doc.lists.push_back(std::move(list));
}

// {\*\pn ...}: old-style numbering of the paragraph being built, or of the style being defined.
void ReadOldNumbering(RtfReadContext& rc) {
    RtfTableState& t = rc.tables;
    TListLevel level;
    level.start = 0;
    level.charFormat = AllMixedCharFormat();
    level.parFormat = AllMixedParFormat();
    TListLevel* const savedLevel = t.pnLevel;
    // The texts are put aside so that a nested \pn group does not mix its texts with those of the
    // group around it.
    std::u16string savedBefore = std::move(t.pnTextBefore), savedAfter = std::move(t.pnTextAfter);
    t.pnLevel = &level;
    t.pnTextBefore.clear();
    t.pnTextAfter.clear();
    // The current paragraph format is that of the paragraph being built, or of the style while
    // FormatSwap is in place; this one reference serves both uses.
    ParFormat& target = rc.Par();
    auto restore = [&] {
        t.pnLevel = savedLevel;
        t.pnTextBefore = std::move(savedBefore);
        t.pnTextAfter = std::move(savedAfter);
    };
    try {
        ReadWords(rc, [&](const Element& e) {
            const std::int32_t value = RtfTokenValue(e.token);
            switch (e.index) {
            case RtfKw::kPnf: level.charFormat[CharSlot::Font] = FindRtfFont(rc, value); break;
            // The file counts levels from 1 and the attribute from 0: \pnlvl3 sets 2, and values
            // out of range are held to 0 to 8.
            case RtfKw::kPnlvl: SetParFormatAttr(target, ParAttr::ListLevel, std::clamp(value - 1, 0, 8)); break;
            case RtfKw::kPnlvlblt:
                level.numberStyle = ListNumberStyle::Bullet;
                SetParFormatAttr(target, ParAttr::ListLevel, 0);
                break;
            case RtfKw::kPnprev: level.includesPrevious = RtfTokenToggle(e.token) != 0 ? 1 : 0; break;
            case RtfKw::kPnstart: level.start = value; break;
            default: break;
            }
        });
    } catch (...) {
        restore();
        throw;
    }
    // Copied before restore, which overwrites both texts with those of the group outside.
    const std::u16string before = t.pnTextBefore, after = t.pnTextAfter;
    restore();
    // With no text before or after the number, no list is made; a level set on the paragraph above
    // remains.
    if (before.empty() && after.empty())
        return;
    // The level takes the indents the paragraph has at this point, so an indent word after the
    // group does not reach the list.
    SetParFormatAttr(level.parFormat, ParAttr::FirstIndent, GetParFormatAttr(target, ParAttr::FirstIndent));
    SetParFormatAttr(level.parFormat, ParAttr::LeftIndent, GetParFormatAttr(target, ParAttr::LeftIndent));
    level.textBefore = before;
    level.textAfter = after;
    level.numberText = before + after;
    std::int32_t at = GetParFormatAttr(target, ParAttr::ListLevel);
    // The level may never have been given, and the result indexes the array below, so it is
    // brought into range first.
    at = at == kMixed ? 0 : std::clamp(at, 0, kListLevelCount - 1);
    auto list = std::make_unique<TAutoList>();
    list->singleLevel = 1;
    list->levels[at] = level;
    // The handle is taken while list still owns the object; the next line moves it into the
    // document.
    SetParFormatAttr(target, ParAttr::List, static_cast<std::int32_t>(list->Handle()));
    rc.doc.lists.push_back(std::move(list));
}

void ReadNumberingText(RtfReadContext& rc, int index) {
    std::u16string text;
    // The text is read even when there is no numbering to give it to, because that is what
    // consumes the group.
    ReadRtfDestText(rc, text);
    if (!rc.tables.pnLevel)
        return;
    if (text.size() > kMaxRtfNameLength)
        text.resize(kMaxRtfNameLength);
    (index == RtfKw::kPntxtb ? rc.tables.pnTextBefore : rc.tables.pnTextAfter) = text;
}

// ---- headers and footers ------------------------------------------------------------------

int HeaderFooterSlot(int index) {
    using namespace RtfKw;
    // Left pages are the even ones. The plain words and those for right pages share a slot, and
    // the two header words among them reach it through the default.
    switch (index) {
    case kHeaderl: return HeaderSlot::EvenHeader;
    case kHeaderf: return HeaderSlot::FirstHeader;
    case kFooter: case kFooterr: return HeaderSlot::Footer;
    case kFooterl: return HeaderSlot::EvenFooter;
    case kFooterf: return HeaderSlot::FirstFooter;
    default: return HeaderSlot::Header;
    }
}

// The group becomes a header or footer story of the current section: its paragraphs go to the
// header/footer story, bracketed by a story object.
void ReadHeaderFooter(RtfReadContext& rc, int index) {
    OpenContext& open = rc.open;
    // Hidden text, notes, other headers and footers, field instructions and restricted pastes
    // cannot hold such a story, so the group is dropped whole.
    if (rc.SkipText() || (rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter | RtfFlag::FieldInstruction)) ||
        open.intoHeaderFooter || rc.RestrictedPaste()) {
        SkipRtfGroup(open);
        return;
    }
    TDoc& doc = rc.doc;
    // A header or footer keeps its tables, whatever the text around it does with its own.
    doc.PushFlagCleared(model::DocSwitch::NoTables);
    rc.flags |= RtfFlag::HeaderFooter;
    PushRtfGroupState(rc);
    // A table row being built in the main text is put aside, so that cells in the story do not
    // join it; restore brings it back.
    const RtfRowAside savedRow = SetRtfRowAside(rc);
    TPar* const mainParagraph = open.paragraph;
    const int savedStory = rc.story;
    const std::size_t savedOpenObjects = rc.storyOpenObjects;
    // Marks how many objects were open before the story. Those above the mark were opened inside
    // it and have to be closed inside it as well.
    rc.storyOpenObjects = open.openObjects.size();
    auto restore = [&] {
        open.paragraph = mainParagraph;
        rc.story = savedStory;
        rc.storyOpenObjects = savedOpenObjects;
        RestoreRtfRow(rc, savedRow);
    };

    TPar* first = doc.AppendParagraph(Story::HeadersFooters);
    SetParFormatAttr(first->format, ParAttr::WidowControl, rc.settings.widowControl ? 1 : 0);
    const int firstIndex = first->index;
    open.paragraph = first;
    rc.story = Story::HeadersFooters;
    auto story = std::make_unique<TField>();
    story->kind = FieldKind::HeaderFooter;
    story->range.start.paragraph = firstIndex;
    // The tag brackets the story with the matching end tag below and names it by handle, while the
    // unique_ptr still owns the object.
    AppendParagraphTag(first->Stream(), TagType::ObjectStart, story->Handle());
    TagCurrentCharacterFormat(rc, *first);
    try {
        ReadRtfGroupContent(rc);
    } catch (...) {
        restore();
        throw;
    }
    // A final "par" opens a paragraph the story does not keep; one with text stays.
    int last = doc.GetStoryEnd(Story::HeadersFooters);
    // The paragraph is removed only if it is empty, holds no object tags and does not follow a
    // table paragraph. A table keeps the paragraph after it.
    if (last > firstIndex && doc.Paragraph(last)->Length() == 0 && !model::HoldsObjectTags(*doc.Paragraph(last)) &&
        GetParFormatAttr(doc.Paragraph(last - 1)->format, ParAttr::InTable) != 1) {
        doc.DeleteParagraphs(last, 1);
        --last;
    }
    TPar& end = *doc.Paragraph(last);
    SetParFormatAttr(end.format, ParAttr::InTable, 0);
    // Set anew after the possible deletion, since the paragraph that was current may be the one
    // removed. The code appended below goes to this paragraph.
    open.paragraph = &end;
    // The story has to end with a paragraph end, which is missing when the file closes the group
    // without \par.
    if (end.Length() == 0 || end.PlainText().Data()[end.Length() - 1] != CharCode::ParagraphEnd)
        AppendRtfCode(rc, CharCode::ParagraphEnd);
    // Bookmarks the story started and did not end end with it.
    while (open.openObjects.size() > rc.storyOpenObjects) {
        AppendParagraphTag(end.Stream(), TagType::ObjectEnd, open.openObjects.back()->Handle());
        open.openObjects.pop_back();
    }
    // Written after the ends of the objects inside, so that the tags nest properly.
    AppendParagraphTag(end.Stream(), TagType::ObjectEnd, story->Handle());
    story->range.end.paragraph = last;
    story->range.end.offset = end.Length();
    // The slot is simply overwritten, so the last group of a kind in a section is the one used.
    // The handle is stored before the object moves into open.objects.
    rc.section->headerFooter[HeaderFooterSlot(index)] = story->Handle();
    open.objects.push_back(std::move(story));
    restore();
    PopRtfGroupState(rc);
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::HeaderFooter);
    doc.PopFlag();
}

// The handler of a destination; false when the group's content is read as an ordinary group.
bool Dispatch(RtfReadContext& rc, int index) {
    using namespace RtfKw;
    // There are three outcomes: false leaves the content to the ordinary group loop, true after a
    // reader means the group is consumed, and a break skips the group and then reports true.
    switch (index) {
    case kInfo: case kListoverridetable: case kPicprop: case kResult: case kShpinst: case kShppict: case kSp:
    case kFldrslt:
        return false;
    case kObject:
        // An object in skipped text or inside a field instruction is passed over whole instead of
        // being read as content.
        if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction))
            break;
        return false;
    case kTitle: case kSubject: case kAuthor: case kManager: case kCompany: case kCategory: case kKeywords:
    case kDoccomm: case kOperator:
        ReadRtfDestText(rc, *PropertyText(rc.doc, index));
        return true;
    case kCreatim: ReadDate(rc, rc.doc.properties.created); return true;
    case kRevtim: ReadDate(rc, rc.doc.properties.modified); return true;
    case kPrintim: ReadDate(rc, rc.doc.properties.printed); return true;
    case kAutosavedorigname:
        ReadRtfDestText(rc, rc.open.autosavedName);
        return true;
    case kAutosavedorigfmt: ReadOriginalFormat(rc); return true;
    case kFonttbl: ReadFontTable(rc); return true;
    case kColortbl: ReadColorTable(rc); return true;
    case kStylesheet: ReadStyleSheet(rc); return true;
    case kListtable: ReadListTable(rc); return true;
    case kList: ReadList(rc); return true;
    case kListlevel: ReadListLevel(rc); return true;
    case kLeveltext: ReadLevelText(rc); return true;
    case kLfolevel: ReadOverrideLevel(rc); return true;
    case kListoverride: ReadListOverride(rc); return true;
    case kListpicture: ReadListPicture(rc); return true;
    case kPn: ReadOldNumbering(rc); return true;
    case kPntxtb: case kPntxta: ReadNumberingText(rc, index); return true;
    case kHeader: case kHeaderr: case kHeaderl: case kHeaderf: case kFooter: case kFooterr: case kFooterl:
    case kFooterf:
        ReadHeaderFooter(rc, index);
        return true;
    default: break;
    }
    SkipRtfGroup(rc.open);
    return true;
}

// The position is past the destination's word.
bool RunDestination(RtfReadContext& rc, int index) {
    // The limit bounds the recursion through nested destinations. A group beyond it is skipped and
    // reported as consumed, so the caller goes on after its brace.
    if (index < 0 || rc.tables.depth >= kMaxRtfDestinationDepth) {
        SkipRtfGroup(rc.open);
        return true;
    }
    ++rc.tables.depth;
    bool consumed = true;
    try {
        consumed = Dispatch(rc, index);
    } catch (...) {
        // The depth is taken back before the exception goes on, or later groups would meet the
        // limit too early.
        --rc.tables.depth;
        throw;
    }
    --rc.tables.depth;
    return consumed;
}

}  // namespace

std::uint32_t FindListByOverride(TDoc& doc, std::int32_t number) {
    // Searches from the end, so the list added last wins when an override number occurs twice. 0
    // means that no list has the number.
    for (std::size_t i = doc.lists.size(); i-- > 0;) {
        const std::vector<std::int32_t>& numbers = doc.lists[i]->overrideNumbers;
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
            return doc.lists[i]->Handle();
    }
    return 0;
}

// Three modifier bits sit in the low byte and the key in the next: shift and ctrl (5) with F3
// (114) give 0x7205.
std::int32_t MakeRtfHotKey(int modifiers, int virtualKey) { return (modifiers & 7) | (virtualKey & 0xFF) << 8; }

int IsRtfDestination(const std::uint8_t* p, const std::uint8_t* end) {
    // Works on plain pointers and repeats the test of TakeIgnorableMark without moving the reader,
    // so it can be asked before deciding how to read the group.
    if (end - p >= 2 && p[0] == '\\' && p[1] == '*') {
        p += 2;
        while (p < end && RtfDestinationsIsBlank(*p))
            ++p;
    }
    if (end - p < 2 || !IsRtfControlWordStart(p))
        return -1;
    // The token is cut out of a copy: the input stays as it is for the reader.
    std::uint8_t word[40];
    // At most 40 bytes after the backslash are copied, and fewer near the end of the input, so the
    // copy stays inside both buffers.
    const std::size_t n = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p - 1, sizeof word));
    std::copy(p + 1, p + 1 + n, word);
    const RtfToken token = ReadRtfToken(word, word + n);
    const int index = LookupRtfKeyword(token);
    return InSortedTable(std::begin(kDestinationWords), std::end(kDestinationWords), index) ? index : -1;
}

bool ReadRtfDestination(RtfReadContext& rc, int index) {
    OpenContext& open = rc.open;
    // The position is just past the opening brace. The \* mark and the word are passed here,
    // because the caller has already identified the destination and gives it as index.
    TakeIgnorableMark(open);
    EnsureReadAhead(open);
    if (open.Ahead() >= 2 && IsRtfControlWordStart(open.pos)) {
        ++open.pos;
        RtfToken token;
        TakeRtfControlWord(open, token);
    }
    return RunDestination(rc, index);
}

void ReadRtfText(RtfReadContext& rc, std::u16string& text, char stop) {
    // A string in a font of a double-byte character set is in that set's page.
    TextCollector out(true, rc.textPage ? rc.textPage : rc.codePage);
    ReadTextInto(rc, out, stop, false);
    // The text is appended, not replaced, so a caller can collect several pieces. The closing
    // brace is still ahead afterwards.
    text += out.Wide();
}

void ReadRtfText(RtfReadContext& rc, std::string& text, char stop) {
    TextCollector out(false, rc.codePage);
    ReadTextInto(rc, out, stop, false);
    text += out.Narrow();
}

void ReadRtfDestText(RtfReadContext& rc, std::u16string& text) {
    // Unlike ReadRtfText, this replaces what the string held and takes the closing brace, so the
    // group is finished on return.
    text.clear();
    ReadRtfText(rc, text);
    CloseGroup(rc);
}

}  // namespace files
