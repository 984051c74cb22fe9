#include "files/RtfReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/ReaderFields.h"
#include "files/RtfObjects.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"
#include "platform/core/Ascii.h"

namespace files {

using model::CharSlot::Count;

namespace {

RtfTextServices textServices;

// What bytes of the page decode to, the page's stand-in taking the place of bytes that mean
// nothing in it: one unit for a character, two when a lead byte's trail byte does not belong
// to it (the trail byte then stands on its own).
int DecodeDoubleByte(std::uint32_t page, const std::uint8_t* bytes, int count, char16_t (&out)[2]) {
    const int n = MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(bytes), count, out, 2);
    if (n <= 0) {
        out[0] = u'?';
        return 1;
    }
    return n;
}

// A lead byte whose trail byte never came (the group, the font or the text ended first)
// stands for a character that cannot be known: it becomes the page's stand-in.
void FlushPendingLead(RtfReadContext& rc) {
    if (!rc.pendingLead)
        return;
    const std::uint8_t lead = rc.pendingLead;
    rc.pendingLead = 0;
    char16_t out[2] = {u'?'};
    if (rc.textPage)
        DecodeDoubleByte(rc.textPage, &lead, 1, out);
    if (!rc.SkipText())
        AppendRtfWideChar(rc, out[0]);
}

// Text in a double-byte font: ASCII goes in as bytes, lead and trail byte pairs and the
// page's other single bytes as the characters they decode to. A pair the page leaves
// unassigned is one stand-in; a trail byte that cannot follow its lead byte is read again on
// its own, so that no ASCII is lost.
void StoreDoubleByteText(RtfReadContext& rc, std::uint32_t page, const std::uint8_t* bytes, int count) {
    int i = 0;
    while (i < count) {
        const std::uint8_t b = bytes[i];
        if (b == '\r' || b == '\n') {  // line breaks of the file, even between lead and trail
            ++i;
            continue;
        }
        if (rc.pendingLead) {
            const std::uint8_t pair[2] = {rc.pendingLead, b};
            rc.pendingLead = 0;
            char16_t out[2];
            if (DecodeDoubleByte(page, pair, 2, out) == 1)
                ++i;
            AppendRtfWideChar(rc, out[0]);
            continue;
        }
        if (b >= 0x80) {
            char16_t out[2];
            if (IsDBCSLeadByteEx(page, b))
                rc.pendingLead = b;
            else if (DecodeDoubleByte(page, &b, 1, out) >= 1)
                AppendRtfWideChar(rc, out[0]);
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < count && bytes[i + run] >= 32 && bytes[i + run] < 0x80)
            ++run;
        if (run > 0) {
            AppendRtfText(rc, bytes + i, run);
            i += run;
        } else {
            AppendRtfSpecialChar(rc, b);  // control bytes other than tab are dropped
            ++i;
        }
    }
}

// Passes over \bin data: count bytes, never past the data that exists.
void SkipBinary(OpenContext& open, std::int32_t count) {
    if (count <= 0)
        return;
    std::int64_t left = count;
    while (left > 0) {
        EnsureReadAhead(open);
        const int ahead = open.Ahead();
        if (ahead == 0)
            return;
        const int step = static_cast<int>(std::min<std::int64_t>(left, ahead));
        open.pos += step;
        left -= step;
    }
}

// Reads a control word at open.pos (just past its backslash) and returns its index (-1 for
// words outside the table); the token is cut out in place.
int TakeControlWord(OpenContext& open, RtfToken& token) {
    token = ReadRtfToken(open.pos, open.end);
    open.pos += token.end;
    return LookupRtfKeyword(token);
}

// From just past a "{", passes over the rest of the group and its nested groups.
void SkipRtfGroupBody(OpenContext& open) {
    int depth = 1;
    while (depth > 0) {
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            return;
        const std::uint8_t b = *open.pos;
        if (b == '{') {
            ++depth;
            ++open.pos;
        } else if (b == '}') {
            --depth;
            ++open.pos;
        } else if (b == '\\') {
            ++open.pos;
            if (open.pos < open.end && IsRtfControlWordStart(open.pos - 1)) {
                RtfToken token;
                if (TakeControlWord(open, token) == RtfKw::kBin && RtfTokenHasParam(token))
                    SkipBinary(open, RtfTokenValue(token));
            } else if (open.pos < open.end) {
                ++open.pos;
            }
        } else {
            const std::uint8_t* p = open.pos;
            while (p < open.end && *p != '{' && *p != '}' && *p != '\\')
                ++p;
            open.pos = const_cast<std::uint8_t*>(p);
        }
    }
}

void PushGroupState(RtfReadContext& rc) {
    FlushPendingLead(rc);
    if (static_cast<int>(rc.stack.size()) >= kMaxRtfGroupDepth) {
        rc.open.Refuse(RefusalKind::TooDeep, u"its groups are nested more than " +
                                                 Utf8ToWide(std::to_string(kMaxRtfGroupDepth)) + u" levels deep");
        throw ReadError("RTF groups nested too deeply");
    }
    StorePendingParagraphTables(rc);
    rc.stack.push_back({rc.chars, rc.Par(), rc.unicodeSkip, rc.SkipText(), rc.textPage});
}

void PopGroupState(RtfReadContext& rc) {
    FlushPendingLead(rc);
    const RtfGroupState saved = rc.stack.back();
    rc.stack.pop_back();
    for (int slot = Count - 1; slot >= 0; --slot) {
        if (saved.chars[slot] != rc.chars[slot]) {
            rc.chars[slot] = saved.chars[slot];
            model::AppendParagraphTag(rc.open.paragraph->Stream(), slot, static_cast<std::uint32_t>(saved.chars[slot]));
        }
    }
    rc.Par() = saved.par;
    // Stops and borders given inside the group end with it, like the rest of its format.
    rc.open.tabs.Clear();
    model::InitBorderSet(rc.open.borders);
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::PendingBorders);
    rc.borderTarget = nullptr;
    rc.unicodeSkip = saved.unicodeSkip;
    rc.textPage = saved.textPage;
    rc.flags = static_cast<std::uint16_t>(saved.skipText ? rc.flags | RtfFlag::SkipText : rc.flags & ~RtfFlag::SkipText);
    rc.pendingSkip = 0;
}

// Stores decoded or raw bytes as text: runs go in whole, special bytes as their codes, other
// control bytes are dropped.
void StoreBytes(RtfReadContext& rc, std::uint8_t* bytes, int count) {
    if (const std::uint32_t page = rc.textPage) {
        StoreDoubleByteText(rc, page, bytes, count);
        return;
    }
    int i = 0;
    while (i < count) {
        const int run = ScanPlainByteRun(bytes + i, count - i);
        if (run > 0) {
            AppendRtfText(rc, bytes + i, run);
            i += run;
            continue;
        }
        const std::uint8_t b = bytes[i++];
        if (!AppendRtfSpecialChar(rc, b) && b >= 32)
            AppendRtfText(rc, &b, 1);
    }
}

// One step of passing over the fallback text after \u: true when the byte at pos was taken.
bool SkipFallback(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    const std::uint8_t b = *open.pos;
    if (b == '}') {
        rc.pendingSkip = 0;
        return false;
    }
    if (b == '{') {
        ++open.pos;
        SkipRtfGroupBody(open);
        return true;
    }
    if (b == '\\') {
        if (open.Ahead() >= 2 && open.pos[1] == '\'') {
            open.pos += std::min(4, open.Ahead());
            --rc.pendingSkip;
        } else if (open.Ahead() >= 2 && IsRtfControlWordStart(open.pos)) {
            ++open.pos;
            RtfToken token;
            if (TakeControlWord(open, token) == RtfKw::kBin && RtfTokenHasParam(token))
                SkipBinary(open, RtfTokenValue(token));
        } else {
            open.pos += std::min(2, open.Ahead());
            --rc.pendingSkip;
        }
        return true;
    }
    ++open.pos;
    if (b > 31)
        --rc.pendingSkip;
    return true;
}

void HandleBackslash(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    ++open.pos;
    if (open.pos >= open.end)
        return;
    const std::uint8_t c = *open.pos;
    if (c != '\'')
        FlushPendingLead(rc);
    if (IsRtfControlWordStart(open.pos - 1)) {
        RtfToken token;
        const int index = TakeControlWord(open, token);
        if (index == RtfKw::kBin) {
            if (RtfTokenHasParam(token))
                SkipBinary(open, RtfTokenValue(token));
            return;
        }
        if (index >= 0) {
            ReadRtfControlWord(rc, token, index);
        } else if (std::string_view(reinterpret_cast<const char*>(token.word), static_cast<std::size_t>(token.length)) ==
                   "nestcell") {
            // Tables inside cells are not kept as tables: each nested cell's text becomes a
            // paragraph of the outer cell, so no word runs into the next cell's.
            ReadRtfControlWord(rc, RtfParToken(), RtfKw::kPar);
        }
        return;
    }
    if (c == '\n' || c == '\r') {
        ++open.pos;
        ReadRtfControlWord(rc, RtfParToken(), RtfKw::kPar);
        return;
    }
    if (c == '\'') {
        std::uint8_t* start = open.pos - 1;
        const int rest = DecodeRtfHexRun(start, open.Ahead() + 1);
        const int decoded = (open.Ahead() + 1 - rest) / 4;
        open.pos = start + decoded * 4;
        if (decoded == 0) {
            // A cut-off \' at the very end: nothing to decode.
            open.pos = open.end;
            return;
        }
        if (!rc.SkipText())
            StoreBytes(rc, start, decoded);
        return;
    }
    ++open.pos;
    if (rc.SkipText())
        return;
    switch (c) {
    case '-': AppendRtfCode(rc, model::CharCode::OptionalHyphen); break;
    case '_': AppendRtfCode(rc, model::CharCode::NonBreakingHyphen); break;
    case '~': AppendRtfCode(rc, model::CharCode::NonBreakingSpace); break;
    case '\\': case '{': case '}': AppendRtfText(rc, &c, 1); break;
    default: break;
    }
}

// "{" just consumed: a destination is taken whole, anything else opens a nested group.
void OpenGroup(RtfReadContext& rc) {
    FlushPendingLead(rc);
    OpenContext& open = rc.open;
    EnsureReadAhead(open);
    if (ReadRtfObjectDestination(rc))
        return;
    const bool ignorable = open.Ahead() >= 2 && open.pos[0] == '\\' && open.pos[1] == '*';
    const int index = IsRtfDestination(open.pos, open.end);
    if ((ignorable || index >= 0) && ReadRtfDestination(rc, index))
        return;
    PushGroupState(rc);
}

// The group loop. It returns at the end of the data, or at the "}" (consumed) that closes the
// group whose state is the floor'th on the stack; that state stays for the caller to pop.
void RunRtfGroupLoop(RtfReadContext& rc, std::size_t floor) {
    OpenContext& open = rc.open;
    while (true) {
        EnsureReadAhead(open);
        if (open.pos >= open.end)
            return;
        if (rc.pendingSkip > 0 && SkipFallback(rc))
            continue;
        const std::uint8_t b = *open.pos;
        if (b == '{') {
            ++open.pos;
            OpenGroup(rc);
        } else if (b == '}') {
            ++open.pos;
            if (rc.stack.size() <= floor) {
                rc.documentGroupClosed = rc.documentGroupClosed || floor == 0;
                return;
            }
            PopGroupState(rc);
        } else if (b == '\\') {
            HandleBackslash(rc);
        } else if (const std::uint32_t page = rc.textPage) {
            const std::uint8_t* p = open.pos;
            const std::uint8_t* limit = open.pos + open.Ahead();
            while (p < limit && *p != '{' && *p != '}' && *p != '\\')
                ++p;
            const int run = static_cast<int>(p - open.pos);
            if (!rc.SkipText())
                StoreDoubleByteText(rc, page, open.pos, run);
            open.pos += run;
        } else {
            const int run = ScanPlainByteRun(open.pos, open.Ahead());
            if (run > 0) {
                if (!rc.SkipText())
                    AppendRtfText(rc, open.pos, run);
                open.pos += run;
            } else {
                ++open.pos;
                if (!rc.SkipText())
                    AppendRtfSpecialChar(rc, b);
            }
        }
    }
}

void ReadRtfBody(RtfReadContext& rc) {
    OpenContext& open = rc.open;
    EnsureReadAhead(open);
    while (open.pos < open.end && *open.pos != '{')
        ++open.pos;
    if (open.pos < open.end)
        ++open.pos;
    RunRtfGroupLoop(rc, 0);
    FlushPendingLead(rc);
    if (!rc.documentGroupClosed)
        open.NoteChange(u"The file ends before the document does: it was cut short, and what followed is missing.");
}

}  // namespace

void PushRtfGroupState(RtfReadContext& rc) { PushGroupState(rc); }
void PopRtfGroupState(RtfReadContext& rc) { PopGroupState(rc); }
void ReadRtfGroupContent(RtfReadContext& rc) { RunRtfGroupLoop(rc, rc.stack.size()); }
void SkipRtfGroup(OpenContext& open) { SkipRtfGroupBody(open); }
int TakeRtfControlWord(OpenContext& open, RtfToken& token) { return TakeControlWord(open, token); }
void SkipRtfBinary(OpenContext& open, std::int32_t count) { SkipBinary(open, count); }

void SetRtfTextServices(const RtfTextServices& services) { textServices = services; }
QUILLORA_SERVICE_PORT(SetRtfTextServices, textServices.codePageOfChar != nullptr);

std::uint32_t RtfDoubleBytePage(std::int32_t charset, bool mac) {
    // 78 to 81 are the Mac forms of the four sets; Mac Korean and Chinese text are the EUC
    // forms that 949, 936 and 950 hold.
    switch (charset) {
    case SHIFTJIS_CHARSET: return mac ? 10001 : 932;
    case 78: return 10001;
    case HANGUL_CHARSET: case 79: return 949;
    case GB2312_CHARSET: case 80: return 936;
    case CHINESEBIG5_CHARSET: case 81: return 950;
    default: return 0;
    }
}

RtfReadContext::RtfReadContext(OpenContext& context)
    : open(context), doc(context.document), chars(model::DefaultCharFormat()),
      section(context.document.Section(context.document.SectionCount() - 1)) {
    chars = doc.defaultCharFormat;
    fonts.push_back({0x7FFFFFFF, model::DefaultCharFormat()[model::CharSlot::Font]});
    ResetCellDefinition(cell);
    row.cellCount = 0;
    stack.reserve(8);
}

std::uint8_t RtfSpecialByteCode(std::uint8_t byte) {
    switch (byte) {
    case 9: return model::CharCode::Tab;
    case 0x96: return model::CharCode::EnDash;
    case 0x97: return model::CharCode::EmDash;
    case 0xA0: return model::CharCode::NonBreakingSpace;
    case 0xAD: return model::CharCode::OptionalHyphen;
    default: return 0;
    }
}

std::uint8_t RtfSpecialWideCode(char16_t c) {
    switch (c) {
    case 9: return model::CharCode::Tab;
    case 0x2013: return model::CharCode::EnDash;
    case 0x2014: return model::CharCode::EmDash;
    case 0xA0: return model::CharCode::NonBreakingSpace;
    case 0xAD: return model::CharCode::OptionalHyphen;
    case 0x2002: return model::CharCode::EnSpace;
    case 0x2003: return model::CharCode::EmSpace;
    case 0x2005: return model::CharCode::QuarterEmSpace;
    case 0x2011: return model::CharCode::NonBreakingHyphen;
    default: return 0;
    }
}

namespace {

// Inside a table of contents' result, what the entries' "Hyperlink" character style gives them
// (its colour, its underline) is left out: the entries read as their TOC styles format them.
bool LeftOutOfTocEntry(const RtfReadContext& rc, int slot, std::int32_t value) {
    if (!(rc.flags & RtfFlag::TocResult) || slot == model::CharSlot::CharStyle || slot == model::CharSlot::Language ||
        slot == model::CharSlot::BackColor)
        return false;
    const std::int32_t number = rc.chars[model::CharSlot::CharStyle];
    if (number == -1 || number == model::kMixed)
        return false;
    const model::TStyleList& styles = rc.open.characterStyles;
    for (std::int32_t i = styles.Count() - 1; i >= 0; --i)
        if (styles[i].importId == number)
            return platform::EqualAsciiNoCase(styles[i].displayName, u"Hyperlink") && styles[i].format[slot] == value;
    return false;
}

}  // namespace

void SetRtfCharAttr(RtfReadContext& rc, int slot, std::int32_t value) {
    if (LeftOutOfTocEntry(rc, slot, value))
        return;
    rc.chars[slot] = value;
    model::AppendParagraphTag(rc.open.paragraph->Stream(), slot, static_cast<std::uint32_t>(value));
}

void AppendRtfCode(RtfReadContext& rc, std::uint8_t code) {
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::Special, code);
    rc.open.paragraph->PlainText().AppendByte(code);
}

bool AppendRtfSpecialChar(RtfReadContext& rc, std::uint8_t byte) {
    const std::uint8_t code = RtfSpecialByteCode(byte);
    if (!code)
        return false;
    AppendRtfCode(rc, code);
    return true;
}

void AppendRtfText(RtfReadContext& rc, const std::uint8_t* bytes, int count, bool windowsBytes) {
    model::TPar& par = *rc.open.paragraph;
    if ((rc.flags & RtfFlag::Mac) && textServices.macRomanToAnsi && !windowsBytes) {
        const int at = par.Stream().Size();
        par.Stream().Append(bytes, count);
        textServices.macRomanToAnsi(reinterpret_cast<char*>(par.Stream().Data() + at), static_cast<std::size_t>(count));
        par.PlainText().Append(par.Stream().Data() + at, count);
        return;
    }
    par.Stream().Append(bytes, count);
    par.PlainText().Append(bytes, count);
}

void ReadRtfUnicodeChar(RtfReadContext& rc, const RtfToken& token) {
    const char16_t unit = static_cast<char16_t>(static_cast<std::uint32_t>(RtfTokenValue(token)) & 0xFFFF);
    rc.pendingSkip = std::max(rc.unicodeSkip, 0);
    if (!rc.SkipText())
        AppendRtfWideChar(rc, unit);
}

void AppendRtfWideChar(RtfReadContext& rc, char16_t unit) {
    if (unit < 0x80) {  // ASCII: the same byte in every font's page
        const auto byte = static_cast<std::uint8_t>(unit);
        if (!AppendRtfSpecialChar(rc, byte) && byte > 31)
            AppendRtfText(rc, &byte, 1, true);
        return;
    }
    // A character that the current font's page holds stays in that font: writers spell every
    // character beyond ASCII as \u, and a page of the character's own would switch the font.
    if (const std::int32_t current = rc.chars[model::CharSlot::Font];
        unit >= 0x80 && !(rc.flags & RtfFlag::Mac) && model::FontCharsetOf(current) != SYMBOL_CHARSET) {
        if (const int own = ExactByteOfChar(unit, model::ParagraphCodePage(current)); own >= 0x80) {
            auto byte = static_cast<std::uint8_t>(own);
            StoreBytes(rc, &byte, 1);  // as the byte itself would have been read
            return;
        }
    }
    const unsigned page = textServices.codePageOfChar ? textServices.codePageOfChar(unit) : 1252u;
    // A page that holds the character only as a look-alike (a combining accent as a spacing
    // one) counts as none: the character keeps its own code instead of becoming "?".
    const int exact = page == 0 ? -1 : ExactByteOfChar(unit, page);
    if (exact < 0) {
        if (const std::uint8_t code = RtfSpecialWideCode(unit)) {
            AppendRtfCode(rc, code);
            return;
        }
        model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::Wide, unit);
        rc.open.paragraph->PlainText().AppendByte(model::CharCode::WideChar);
        return;
    }
    const auto byte = static_cast<std::uint8_t>(exact);
    const std::int32_t font = rc.chars[model::CharSlot::Font];
    const unsigned fontPage = model::ParagraphCodePage(font);
    if (fontPage != page && !(rc.flags & RtfFlag::StyleSheet) && byte >= 0x80) {
        // The byte means this character only in a font of the page's character set.
        const std::int32_t switched = model::FontManager
            ? model::FontManager->GetDocFontForCharset(model::FontManager->GetFontKey(font),
                                                       static_cast<std::int32_t>(CharsetOfCodePage(page)))
            : -1;
        if (switched < 0) {
            model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::Wide, unit);
            rc.open.paragraph->PlainText().AppendByte(model::CharCode::WideChar);
            return;
        }
        SetRtfCharAttr(rc, model::CharSlot::Font, switched);
        if (!AppendRtfSpecialChar(rc, byte))
            AppendRtfText(rc, &byte, 1, true);
        SetRtfCharAttr(rc, model::CharSlot::Font, font);
        return;
    }
    if (!AppendRtfSpecialChar(rc, byte) && byte > 31)
        AppendRtfText(rc, &byte, 1, true);
}

void StorePendingParagraphTables(RtfReadContext& rc) {
    if (rc.open.tabs.Count() > 0) {
        model::SortTabStops(rc.open.tabs);
        model::SetParFormatAttr(rc.Par(), model::ParAttr::Tabs, model::InternTabTable(rc.open.tabs));
        rc.open.tabs.Clear();
    }
    if (rc.flags & RtfFlag::PendingBorders) {
        model::SetParFormatAttr(rc.Par(), model::ParAttr::Borders, model::InternBorderSet(rc.open.borders));
        model::InitBorderSet(rc.open.borders);
        rc.flags &= static_cast<std::uint16_t>(~RtfFlag::PendingBorders);
        rc.borderTarget = nullptr;
    }
}

namespace {
// A new paragraph after an end: the current format, and tags for every slot that differs from
// the program's default, which every paragraph starts from, so that each paragraph carries its own
// attributes.

void StartNextParagraph(RtfReadContext& rc) {
    StorePendingParagraphTables(rc);
    if (rc.open.paragraph)
        rc.open.paragraph->TrimText();
    const model::ParFormat format = rc.Par();
    model::TPar* next = rc.doc.AppendParagraph(rc.story);
    next->format = format;
    rc.open.paragraph = next;
    TagCurrentCharacterFormat(rc, *next);
}
}  // namespace

void TagCurrentCharacterFormat(const RtfReadContext& rc, model::TPar& par) {
    for (int slot = Count - 1; slot >= 0; --slot)
        if (rc.chars[slot] != model::DefaultCharFormat()[slot])
            model::AppendParagraphTag(par.Stream(), slot, static_cast<std::uint32_t>(rc.chars[slot]));
}

namespace {
// The text so far becomes the paragraph's drop cap, held by an object around it; the paragraph
// goes on. True when it did.
bool MakeDropCap(RtfReadContext& rc) {
    model::TPar& par = *rc.open.paragraph;
    if ((rc.dropCapKind != 1 && rc.dropCapKind != 2) || par.Length() == 0 ||
        model::GetParFormatAttr(rc.Par(), model::ParAttr::InTable) == 1 ||
        (rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter)) || rc.RestrictedPaste())
        return false;
    auto object = std::make_unique<model::TField>();
    object->kind = model::FieldKind::DropCap;
    object->dropCap = std::make_unique<model::DropCapSettings>();
    object->dropCap->position = rc.dropCapKind;
    object->dropCap->lines = rc.dropCapLines;
    object->dropCap->distance = rc.dropCapDistance;
    object->range.start.paragraph = par.index;
    object->range.end.paragraph = par.index;
    object->range.end.offset = par.Length();
    model::InsertParagraphTag(par.Stream(), 0, model::TagType::ObjectStart, object->Handle());
    model::AppendParagraphTag(par.Stream(), model::TagType::ObjectEnd, object->Handle());
    par.flags |= model::ParFlag::DropCap;
    rc.open.objects.push_back(std::move(object));
    // One drop cap per paragraph: the next end is an ordinary one.
    rc.dropCapKind = 0;
    return true;
}
}  // namespace

void EndRtfParagraph(RtfReadContext& rc) {
    if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction))
        return;
    if (MakeDropCap(rc))
        return;
    AppendRtfCode(rc, model::CharCode::ParagraphEnd);
    StartNextParagraph(rc);
}

void EndRtfCell(RtfReadContext& rc) {
    if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction))
        return;
    if (rc.endedCells >= model::kMaxTableCells || rc.NoTables()) {
        EndRtfParagraph(rc);
        return;
    }
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::CellEnd, 0);
    rc.open.paragraph->PlainText().AppendByte(model::CharCode::CellEnd);
    ++rc.endedCells;
    rc.open.repairTables = true;
    StartNextParagraph(rc);
}

void EndRtfRow(RtfReadContext& rc) {
    if (rc.SkipText() || (rc.flags & RtfFlag::FieldInstruction))
        return;
    if (rc.NoTables())
        return;
    model::TableRowRecord& row = rc.row;
    row.cellCount = std::clamp(row.cellCount, 0, model::kMaxTableCells);
    // A row without cells holds nothing; and every row costs a 10 KB record, so a file of
    // bare "\row" words cannot make more than a bounded number of them.
    if (rc.endedCells == 0 && row.cellCount == 0)
        return;
    if (rc.rowsRead >= kMaxRtfRows) {
        EndRtfParagraph(rc);
        return;
    }
    ++rc.rowsRead;
    rc.open.repairTables = true;
    while (rc.endedCells < row.cellCount)
        EndRtfCell(rc);
    while (row.cellCount < rc.endedCells) {
        const std::int32_t left = row.cellCount ? row.cells[row.cellCount - 1].right : row.left;
        model::TableCell cell;
        ResetCellDefinition(cell);
        cell.right = std::min(left + 720, 31680);
        row.cells[row.cellCount++] = cell;
    }
    model::TPar& par = *rc.open.paragraph;
    std::uint32_t handle = 0;
    if (rc.joinedCells != 0) {
        // The definition read stays the current one for rows that follow without their own.
        model::TableRowRecord joined = row;
        JoinMergedCells(rc.doc, par.index, rc.doc.GetStoryStart(rc.story), joined, rc.joinedCells);
        handle = model::CreateTableRow(joined);
    } else {
        handle = model::CreateTableRow(row);
    }
    par.Stream().Clear();
    par.PlainText().Clear();
    model::AppendParagraphTag(par.Stream(), model::TagType::RowEnd, handle);
    par.PlainText().AppendByte(model::CharCode::RowEnd);
    rc.endedCells = 0;
    StartNextParagraph(rc);
}

RtfRowAside SetRtfRowAside(RtfReadContext& rc) {
    RtfRowAside aside{rc.row, rc.cell, rc.endedCells, rc.joinedCells, rc.cellJoinsPrevious};
    rc.row.cellCount = 0;
    ResetCellDefinition(rc.cell);
    rc.endedCells = 0;
    rc.joinedCells = 0;
    rc.cellJoinsPrevious = false;
    return aside;
}

void RestoreRtfRow(RtfReadContext& rc, const RtfRowAside& aside) {
    rc.row = aside.row;
    rc.cell = aside.cell;
    rc.endedCells = aside.endedCells;
    rc.joinedCells = aside.joinedCells;
    rc.cellJoinsPrevious = aside.cellJoinsPrevious;
}

void EndRtfSection(RtfReadContext& rc) {
    if (rc.flags & RtfFlag::FieldInstruction)
        return;
    // Notes, headers and footers hold no section breaks: there the word ends a paragraph.
    if (model::GetParFormatAttr(rc.Par(), model::ParAttr::InTable) != 0 || rc.RestrictedPaste() ||
        (rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter))) {
        if (!rc.SkipText())
            EndRtfParagraph(rc);
        return;
    }
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::SectionBreak, rc.section->Handle());
    rc.open.paragraph->PlainText().AppendByte(model::CharCode::SectionBreak);
    auto* next = new model::TSection(&rc.doc);
    next->AssignFormat(*rc.section);
    rc.doc.InsertSection(rc.doc.SectionCount(), next);
    rc.section = next;
    rc.column = 1;
    StartNextParagraph(rc);
}

std::uint32_t RtfColor(const RtfReadContext& rc, std::int32_t number) {
    if (number < 0 || number >= static_cast<std::int32_t>(rc.colors.size()))
        return model::kAutoColor;
    return rc.colors[static_cast<std::size_t>(number)];
}

void SelectRtfFont(RtfReadContext& rc, std::int32_t number) {
    const RtfFontEntry* found = &rc.fonts.front();
    for (const RtfFontEntry& entry : rc.fonts)
        if (entry.number == number) {
            found = &entry;
            break;
        }
    SetRtfCharAttr(rc, model::CharSlot::Font, found->docFont);
    rc.textPage = found->doubleBytePage;
}

std::int32_t FindRtfFont(const RtfReadContext& rc, std::int32_t number) {
    for (const RtfFontEntry& entry : rc.fonts)
        if (entry.number == number)
            return entry.docFont;
    return rc.fonts.front().docFont;
}

bool ReadRtf(OpenContext& open, int format) {
    RtfReadContext rc(open);
    rc.section->pageSetup.noEndnotesHere = 1;
    bool ok = true;
    try {
        if (format == model::DocFormat::Encrypted) {
            for (int skip = 42; skip > 0 && open.pos < open.end; --skip) {
                ++open.pos;
                EnsureReadAhead(open);
            }
        }
        ReadRtfBody(rc);
        CloseOpenFields(open);
    } catch (...) {
        ok = false;
    }
    try {
        StorePendingParagraphTables(rc);
    } catch (...) {
        ok = false;
    }
    // The caret position the file was saved with, for the open flow.
    if (rc.settings.caretParagraph > 0 || rc.settings.caretChar > 0) {
        open.caretParagraph = rc.settings.caretParagraph;
        open.caretOffset = rc.settings.caretChar;
    }
    // The writing target the document was saved with; a pasted or inserted file brings none.
    if (!rc.doc.Switch(model::DocSwitch::FragmentLoad)) {
        const std::int32_t* target = rc.settings.writingTarget;
        if (target[0] >= 10 && target[0] <= 1000000 && target[2] >= 0 && target[2] <= 2) {
            rc.doc.writingTarget = model::TWritingTarget{};
            rc.doc.writingTarget.amount = target[0];
            rc.doc.writingTarget.baseline = std::max(target[1], -1);
            rc.doc.writingTarget.kind = static_cast<std::uint8_t>(target[2]);
        }
    }
    // The document comes back in the zoom it was saved with, as from the other formats that keep
    // one (zoom kinds as the Word reader maps them: none, whole page, page width, text width). A
    // pasted or inserted file leaves the target's view alone.
    if (!rc.doc.Switch(model::DocSwitch::FragmentLoad) && (rc.settings.zoomPercent > 0 || rc.settings.zoomKind > 0)) {
        static constexpr int kZoomKinds[] = {0, 3, 1, 2};
        rc.doc.SetZoomAndLayoutMode(rc.settings.zoomPercent > 0 ? rc.settings.zoomPercent : 100,
                                    kZoomKinds[std::clamp(rc.settings.zoomKind, 0, 3)]);
    }
    // Page sizes and margins come from the file as any 32-bit value: no geometry is computed
    // from them before they are within what a page setup allows.
    for (int i = 0; i < rc.doc.SectionCount(); ++i)
        model::ClampPageSetup(rc.doc.Section(i)->pageSetup);
    return ok;
}

}  // namespace files
