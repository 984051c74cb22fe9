/*
 * Turns paragraphs into text and finds the words, addresses, file names and sentences in them. A
 * paragraph is held as a stream of plain byte runs and tags; the extraction routines walk it and
 * emit UTF-16 or bytes, while the searches index its plain text, one byte per character, beside a
 * UTF-16 copy. Word search and word movement feed the sentence search, which in turn feeds the
 * suggested file name. Token navigation, two installable language tests and the list of known file
 * extensions are state shared by all documents. Pointers to paragraph text are borrowed, so they
 * have to be taken after anything that normalizes the paragraph.
 */
#include "model/TextExtraction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/CodePages.h"
#include "framework/base/Consts.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// Index for Switch: when on, GetRangeText joins the cells of a table row with tabs; when off, each
// cell end and each row end gives a line break.
constexpr int kSwitchTablesAsTabs = 153;
// Primary language ids. They are compared after PRIMARYLANGID has dropped the sublanguage, so
// regional variants of English or Spanish all match.
constexpr WORD kLangEnglish = 9;
constexpr WORD kLangSpanish = 10;

using ByteClass = std::array<bool, 256>;

// Marks the given characters and codes in a 256-entry table, so that a class test is one lookup by
// byte. The cast to an unsigned byte keeps characters of 128 and above from becoming negative
// indexes; codes must lie within 0 to 255.
constexpr ByteClass MakeClass(std::string_view members, std::initializer_list<int> codes) {
    ByteClass table{};
    for (char c : members)
        table[static_cast<std::uint8_t>(c)] = true;
    for (int code : codes)
        table[static_cast<std::size_t>(code)] = true;
    return table;
}

// Ends a word. The apostrophe (39), the grave accent (96) and the typographic quotes 145 and 146
// are left out, so they stay inside words unless IsWordSeparatorAt rules otherwise for a language.
// Every white-space code below is also a separator.
constexpr ByteClass kSeparators =
    MakeClass("!#$%()*+,-./:;<=>?[\\]^_{|}~",
              {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 20, 32, 34, 64,
               128, 130, 132, 133, 147, 148, 153, 169, 171, 174, 187});
constexpr ByteClass kWhiteSpace = MakeClass("", {2, 3, 4, 5, 6, 7, 8, 9, 11, 18, 19, 20, 32});
constexpr ByteClass kQuotes = MakeClass("", {34, 39, 96, 132, 145, 146, 147, 148, 171, 187});
// Cut from both ends of a token run, except that GetTokenAt leaves a leading "+" in place. These
// characters may still stand in the middle of a token.
constexpr ByteClass kTokenTrailing = MakeClass("!%&()+,-.:;<>?", {34, 64, 130});

// Everything from 33 up belongs to a token except quotes, brackets, the caret, braces and the bar.
// Bytes of 128 and above are let in here; LooksLikeWebAddress refuses them later.
constexpr ByteClass MakeTokenChars() {
    ByteClass table{};
    for (int c = 33; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c : {96, 132, 147, 148, 171, 187, int('['), int(']'), int('^'), int('{'), int('|'), int('}')})
        table[static_cast<std::size_t>(c)] = false;
    return table;
}
constexpr ByteClass kTokenChars = MakeTokenChars();

// The characters an address holds unescaped: ASCII letters and digits and the few marks that
// separate its parts.
constexpr ByteClass MakeAddressChars() {
    ByteClass table = MakeClass("-._~:/?#[]@!$&'()*+,;=%", {});
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[static_cast<std::size_t>(c)] = true;
        table[static_cast<std::size_t>(c - 'A' + 'a')] = true;
    }
    return table;
}
constexpr ByteClass kAddressChars = MakeAddressChars();
// Marks that stand around an address in running text (quotes, brackets, emphasis, the end of a
// sentence) rather than belong to it; a closing slash or "#" stays.
constexpr ByteClass kAddressTrim = MakeClass("!\"$&'()*+,-.:;<=>?@[]_~%", {});

// Program-wide, not per document: it changes what GetWordAt, PrevWordStart and NextWordStart treat
// as one word.
bool tokenNavigation = false;
// Both tests are null until installed, and callers check for that. Without them apostrophes do not
// separate words and no word is an exception to the sentence rules.
ApostropheLanguageTest apostropheTest = nullptr;
SentenceExceptionTest sentenceExceptionTest = nullptr;

bool IsSentenceEnd(std::uint8_t c) { return c == '!' || c == '.' || c == '?'; }
// The inverted exclamation and question marks. The sentence code treats them like opening quotes,
// but only where the language is Spanish.
bool IsInvertedMark(std::uint8_t c) { return c == 161 || c == 191; }
// Narrower than IsWhiteSpaceChar: codes 2 to 9 are missing, so word movement does not pass them as
// blanks between words.
bool IsSpecialSpace(std::uint8_t c) { return c == 11 || c == 18 || c == 19 || c == 20 || c == 32; }

// The pointer is borrowed from the paragraph and goes stale when its text moves, which normalizing
// may cause.
const std::uint8_t* TextOf(const TDoc& doc, int par) { return doc.Paragraph(par)->PlainText().Data(); }

void AppendAscii(std::u16string& out, std::string_view text) {
    for (char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// Tests only that the letters are Roman digits, in either case, not that their order makes a
// number: "iv" and "IIX" both pass.
bool IsRomanNumeral(std::string_view word) {
    if (word.empty())
        return false;
    for (char c : word)
        if (!std::strchr("IVXLCDM", std::toupper(static_cast<unsigned char>(c))))
            return false;
    return true;
}

// Letters alternating with full stops, at least two stops and no digits: "e.g.", "U.S.A.".
bool IsDottedAbbreviation(std::string_view word) {
    int stops = 0;
    // Flips with each character, so two letters in a row or two stops in a row fail. "e.g."
    // alternates and reaches two stops; "etc." fails at its second letter; "U.S" has one stop only
    // and fails at the end.
    bool expectLetter = true;
    for (char c : word) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isdigit(b))
            return false;
        if (c == '.') {
            if (expectLetter)
                return false;
            ++stops;
            expectLetter = true;
        } else {
            if (!expectLetter)
                return false;
            expectLetter = false;
        }
    }
    return stops >= 2;
}

}  // namespace

bool IsSeparatorChar(std::uint8_t c) { return kSeparators[c]; }
bool IsWhiteSpaceChar(std::uint8_t c) { return kWhiteSpace[c]; }
bool IsBreakCode(std::uint8_t c) { return c >= 2 && c <= 8; }
bool IsQuoteChar(std::uint8_t c) { return kQuotes[c]; }
bool IsTokenChar(std::uint8_t c) { return kTokenChars[c]; }

// With it on, an address counts as a single word for GetWordAt and for moving by words.
void SetTokenNavigation(bool on) { tokenNavigation = on; }
void SetApostropheLanguageTest(ApostropheLanguageTest test) { apostropheTest = test; }
QUILLORA_SERVICE_PORT(SetApostropheLanguageTest, apostropheTest != nullptr);
void SetSentenceExceptionTest(SentenceExceptionTest test) { sentenceExceptionTest = test; }
QUILLORA_SERVICE_PORT(SetSentenceExceptionTest, sentenceExceptionTest != nullptr);
bool TokenNavigation() { return tokenNavigation; }

bool LooksLikeWebAddress(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        // TrimmedToken relies on this refusal of everything up to the space: it lets the test read
        // the paragraph's UTF-16 copy directly, control codes included.
        if (c >= 128 || c <= 32)
            return false;
        ascii += static_cast<char>(std::tolower(static_cast<int>(c)));
    }
    const std::size_t colon = ascii.find(':');
    if (colon != std::string::npos && colon + 1 < ascii.size())
        for (std::string_view scheme : UrlSchemes)
            if (ascii.compare(0, colon, scheme) == 0)
                return true;
    if (ascii.rfind("www.", 0) == 0)
        return ascii.find('.', 4) != std::string::npos || ascii.size() > 4;
    // A mail address needs exactly one "@", and not as its first character.
    const std::size_t at = ascii.find('@');
    if (at == std::string::npos || at == 0 || ascii.find('@', at + 1) != std::string::npos)
        return false;
    const std::size_t dot = ascii.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < ascii.size();
}

// --- text of spans and ranges -------------------------------------------------------------------

void TDoc::GetRangeText(const TextSpan& span, int flags, std::u16string& out) {
    // Offsets in the span count characters, not stream bytes: each plain byte is one, each tag in
    // kCharacterTags is one, and other tags count nothing. A paragraph that does not exist gives
    // empty text; a negative offset counts as 0, a negative length gives nothing, and the end is
    // cut to the paragraph.
    out.clear();
    if (span.position.paragraph < 0 || span.position.paragraph >= ParagraphCount())
        return;
    TPar& paragraph = *Paragraph(span.position.paragraph);
    const int from = std::max(span.position.offset, 0);
    const int to = std::min(from + std::max(span.length, 0), paragraph.Length());
    // The wide copy gives one UTF-16 unit per character, so indexes in the result match offsets in
    // the span. The walk below does not promise that, since it may emit "^p", "<page break>" or
    // nothing for one character. Of the other flags only OneLine has an effect here.
    if (flags & TextFlag::WideCopy) {
        const std::u16string& wide = paragraph.WideText();
        for (int i = from; i < to && i < static_cast<int>(wide.size()); ++i)
            out += (flags & TextFlag::OneLine) && wide[i] < 32 ? u' ' : wide[i];
        return;
    }
    // Must come before the data pointer is taken, as normalizing may move the stream.
    NormalizeParagraphStream(paragraph);
    const bool oneLine = flags & TextFlag::OneLine;
    const bool find = flags & TextFlag::FindNotation;
    const bool readable = flags & TextFlag::Readable;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    // The walk starts at the beginning of the paragraph even when the span starts later, because
    // the font in force at the span is known only from the tags before it.
    std::int32_t font = DefaultCharFormat()[CharSlot::Font];
    std::string run;
    // Plain bytes gather in run and are decoded together with the code page of their font. They
    // have to be flushed before the font changes, or they would be decoded with the wrong code
    // page, and before anything is appended to out directly, or the order would be lost.
    auto flush = [&] {
        if (!run.empty())
            out += AnsiToWideCP(run, ParagraphCodePage(font));
        run.clear();
    };
    int chars = 0;
    for (int pos = 0; pos < size && chars < to;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            for (int k = 0; k < length && chars < to; ++k, ++chars) {
                if (chars < from)
                    continue;
                const char c = static_cast<char>(data[pos + k]);
                // In find notation the caret introduces codes such as "^p", so a caret in the text
                // is doubled to stay distinct from them.
                if (find && c == '^') {
                    flush();
                    out += u"^^";
                } else {
                    run += c;
                }
            }
            pos += length;
            continue;
        }
        // A zero byte that does not begin a complete tag is stepped over and counts as no
        // character.
        if (length != kTagSize) {
            pos += length;
            continue;
        }
        const int type = data[pos + 1];
        const std::uint32_t value = TagValueAt(data, pos);
        pos += length;
        // Handled before the range check, so that font changes ahead of the span still take
        // effect.
        if (type == CharSlot::Font) {
            flush();
            font = static_cast<std::int32_t>(value);
        }
        if (!TagInSet(kCharacterTags, type))
            continue;
        // Counts the character even when it lies before the span; otherwise later offsets would
        // shift.
        if (chars++ < from)
            continue;
        // Besides keeping the order, this makes the out.empty() test for paragraph ends below see
        // the plain text that came before.
        flush();
        switch (type) {
        case TagType::Special:
            // Once laid out, a tab keeps the kind of the stop it reaches in the second byte.
            switch (value & 0xFF) {
            case CharCode::ParagraphEnd:
            case CharCode::ColumnBreak:
            case CharCode::LineBreak:
                // Find notation comes first. A readable paragraph end is named only in one-line
                // text that is still empty, so an empty paragraph shows something while one with
                // text gets no trailing label; column and line breaks are named wherever they
                // stand.
                if (find)
                    out += value == CharCode::ParagraphEnd ? u"^p" : value == CharCode::ColumnBreak ? u"^n" : u"^l";
                else if (readable && value != CharCode::ParagraphEnd)
                    AppendAscii(out, value == CharCode::ColumnBreak ? "<column break>" : "<line break>");
                else if (!oneLine)
                    out += u"\r\n";
                else if (!readable)
                    out += u' ';
                else if (out.empty())
                    AppendAscii(out, "<paragraph end mark>");
                break;
            case CharCode::PageBreak:
                out += readable ? u"<page break>" : find ? u"^m" : oneLine ? u" " : u"\f";
                break;
            case CharCode::Tab:
                out += readable ? u"<tab character>" : find ? u"^t" : oneLine ? u" " : u"\t";
                break;
            // Becomes an ordinary space unless the caller asks to keep it apart.
            case CharCode::NonBreakingSpace: out += (flags & TextFlag::NonBreakingSpace) ? u'\u00A0' : u' '; break;
            case CharCode::NonBreakingHyphen: out += u'-'; break;
            case CharCode::EmDash: out += find ? u"^+" : u"\u2014"; break;
            case CharCode::EnDash: out += find ? u"^=" : u"\u2013"; break;
            case CharCode::OptionalHyphen:
                // Yields nothing by default, so a word with an optional hyphen comes out in one
                // piece; with the flag it leaves a space.
                if (flags & TextFlag::OptionalHyphen)
                    out += u' ';
                break;
            case CharCode::EnSpace: out += oneLine ? u' ' : u'\u2002'; break;
            case CharCode::EmSpace: out += oneLine ? u' ' : u'\u2003'; break;
            case CharCode::QuarterEmSpace: out += oneLine ? u' ' : u'\u2005'; break;
            default: break;
            }
            break;
        case TagType::Wide: out += static_cast<char16_t>(value); break;
        case TagType::SectionBreak:
        case TagType::CellEnd:
        case TagType::RowEnd:
            if (find && type == TagType::SectionBreak) {
                out += u"^b";
            } else if (oneLine) {
                out += u' ';
            } else if (type == TagType::SectionBreak) {
                out += readable ? u"<section break>" : u"\r\n";
            } else if (type == TagType::CellEnd) {
                // With the switch on, the last cell is recognised by the row-end paragraph after
                // it: it gets the line break and the row end itself adds nothing. Cells A and B
                // then give "A", tab, "B", line break. With the switch off, both cells and the row
                // end each give a line break.
                const int next = span.position.paragraph + 1;
                const bool tabs = Switch(kSwitchTablesAsTabs) && next < ParagraphCount() && !IsRowEndParagraph(next);
                out += tabs ? u"\t" : u"\r\n";
            } else if (!Switch(kSwitchTablesAsTabs)) {
                out += u"\r\n";
            }
            break;
        case TagType::Shape: out += find ? u"^g" : readable ? u"<picture>" : u" "; break;
        default: break;
        }
    }
    // The loop can end, at the span's end or the stream's, with plain bytes still waiting in run.
    flush();
}

namespace {

// The range within its start paragraph: to the end offset, or to the character before the
// start paragraph's end mark when the range goes on.
TextSpan StartParagraphSpan(const TDoc& doc, const DocRange& range) {
    // Where the range goes on, the end mark is left out: a paragraph of length 6 (five letters and
    // the mark) entered at offset 2 gives 6 - 1 - 2 = 3 characters. The length can turn out
    // negative, which both text routines treat as empty.
    TextSpan span{range.start, 0};
    span.length = range.end.paragraph == range.start.paragraph ? range.end.offset - range.start.offset
                                                               : doc.ParLength(range.start.paragraph) - 1 - range.start.offset;
    return span;
}

}  // namespace

void TDoc::GetRangeTextW(const DocRange& range, int flags, std::u16string& out) {
    // Covers the first paragraph of the range only; GetMultiParagraphText takes in the rest.
    GetRangeText(StartParagraphSpan(*this, range), flags, out);
}

void TDoc::GetMultiParagraphText(const DocRange& range, int flags, std::u16string& out) {
    // Paragraphs before the last are taken with their end marks, so those supply the line breaks,
    // or the spaces under OneLine, between the parts.
    out.clear();
    std::u16string part;
    const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
    for (int par = range.start.paragraph; par <= last; ++par) {
        const int from = par == range.start.paragraph ? range.start.offset : 0;
        const int to = par == range.end.paragraph ? range.end.offset : ParLength(par);
        TextSpan span{};
        MakeDocPosition(par, from, span.position);
        span.length = to - from;
        // Each paragraph is extracted into part, which GetRangeText clears. An empty paragraph in
        // the middle is therefore still seen as empty and gets its readable label.
        GetRangeText(span, flags, part);
        out += part;
    }
}

void TDoc::GetSpanAnsiText(const TextSpan& span, std::string& out) const {
    // Works on the plain bytes without any code page conversion, so the result is in whatever code
    // pages the fonts imply.
    out.clear();
    if (span.position.paragraph < 0 || span.position.paragraph >= ParagraphCount())
        return;
    const std::uint8_t* text = TextOf(*this, span.position.paragraph);
    const int length = ParLength(span.position.paragraph);
    const int to = std::min(span.position.offset + span.length, length);
    for (int i = std::max(span.position.offset, 0); i < to; ++i) {
        const std::uint8_t c = text[i];
        // These codes become spaces, and the dash codes their byte equivalents (151 and 150 are
        // the em and en dash in Windows-1252). Remaining codes below 32 are dropped, so the result
        // can be shorter than the span.
        if ((c >= 6 && c <= 9) || c == 11 || (c >= 18 && c <= 20))
            out += ' ';
        else if (c == CharCode::NonBreakingHyphen)
            out += '-';
        else if (c == CharCode::EmDash)
            out += static_cast<char>(151);
        else if (c == CharCode::EnDash)
            out += static_cast<char>(150);
        else if (c >= 32)
            out += static_cast<char>(c);
    }
}

void TDoc::GetRangeAnsiText(const DocRange& range, std::string& out) const {
    GetSpanAnsiText(StartParagraphSpan(*this, range), out);
}

// --- words and tokens ---------------------------------------------------------------------------

namespace {

// [start, end) less the characters trimEnd and trimStart cut from its ends; kept (else an empty
// span at the position) when it still holds the position and its text passes accept.
template <typename TrimEnd, typename TrimStart, typename Accept>
TextSpan TrimmedToken(TDoc& doc, const DocPosition& position, int start, int end, TrimEnd trimEnd,
                      TrimStart trimStart, Accept accept) {
    const std::uint8_t* text = doc.Paragraph(position.paragraph)->PlainText().Data();
    while (end > start && trimEnd(text[end - 1]))
        --end;
    while (start < end && trimStart(text[start]))
        ++start;
    TextSpan token{position, 0};
    // A position on a character that was trimmed away, or right behind the token, finds nothing.
    // In the example above that holds for offset 0 and for 10 onwards.
    if (position.offset < start || position.offset >= end)
        return token;
    MakeDocPosition(position.paragraph, start, token.position);
    token.length = end - start;
    // The parameter type of accept picks the branch. AcceptAddress takes a view; LooksLikeFileName
    // takes a u16string reference, which a view does not convert to implicitly, and so gets the
    // one-line copy. A new test that lets control characters through must not take a view.
    if constexpr (std::is_invocable_r_v<bool, Accept, std::u16string_view>) {
        // A test that refuses every character below 33 sees the paragraph's own UTF-16 copy: it
        // answers as it would for the one-line copy of the span, without the copy.
        TPar& paragraph = *doc.Paragraph(position.paragraph);
        const std::u16string& wide = paragraph.WideText();
        // The end comes from the byte text, so it is also held within the UTF-16 copy before the
        // view is cut.
        const int to = std::min({end, paragraph.Length(), static_cast<int>(wide.size())});
        const std::u16string_view value =
            to > start ? std::u16string_view(wide).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(to - start))
                       : std::u16string_view();
        return accept(value) ? token : TextSpan{position, 0};
    } else {
        std::u16string value;
        doc.GetRangeText(token, TextFlag::OneLine | TextFlag::WideCopy, value);
        return accept(value) ? token : TextSpan{position, 0};
    }
}

}  // namespace

namespace {

// The run of characters of the class around the position, as [start, end) in the paragraph.
std::pair<int, int> RunAround(TDoc& doc, const DocPosition& position, const ByteClass& members) {
    const std::uint8_t* text = TextOf(doc, position.paragraph);
    const int length = doc.ParLength(position.paragraph);
    // Scanning both ways from the position also finds a run that ends exactly there. With no
    // member on either side, start and end are equal. The paragraph must exist; the callers check
    // that.
    int start = std::clamp(position.offset, 0, length);
    int end = start;
    while (end < length && members[text[end]])
        ++end;
    while (start > 0 && members[text[start - 1]])
        --start;
    return {start, end};
}

// Refuses every character below 33, as TrimmedToken's copy-free test requires.
bool AcceptAddress(std::u16string_view text) { return LooksLikeWebAddress(text); }

}  // namespace

void TDoc::GetTokenAt(const DocPosition& position, TextSpan& out) {
    // Set first so that each early return leaves an empty span at the position, which callers read
    // as "no token".
    out = TextSpan{position, 0};
    if (position.paragraph < 0 || position.paragraph >= ParagraphCount())
        return;
    const auto [start, end] = RunAround(*this, position, kTokenChars);
    // An address holds a colon, a full stop or an at sign, the same bytes in every code page: a
    // run without one is no address, and its UTF-16 copy need not be made.
    const std::uint8_t* text = TextOf(*this, position.paragraph);
    if (std::none_of(text + start, text + std::max(start, end), [](std::uint8_t c) { return c == ':' || c == '.' || c == '@'; }))
        return;
    out = TrimmedToken(*this, position, start, end, [](std::uint8_t c) { return kTokenTrailing[c]; },
                       [](std::uint8_t c) { return kTokenTrailing[c] && c != '+'; }, AcceptAddress);
}

void TDoc::GetAddressWordAt(const DocPosition& position, TextSpan& out) {
    out = TextSpan{position, 0};
    if (position.paragraph < 0 || position.paragraph >= ParagraphCount())
        return;
    const auto [start, end] = RunAround(*this, position, kAddressChars);
    const auto trim = [](std::uint8_t c) { return kAddressTrim[c]; };
    out = TrimmedToken(*this, position, start, end, trim, trim, AcceptAddress);
}

namespace {

// The run of word characters around position (not across the end mark or symbol characters),
// without leading non-alphanumeric characters of 128 and above; empty at the position when the
// position lies before it.
template <typename IsSeparator>
TextSpan WordSpan(TDoc& doc, const DocPosition& position, IsSeparator isSeparator) {
    TextSpan out{position, 0};
    if (position.paragraph < 0 || position.paragraph >= doc.ParagraphCount())
        return out;
    TPar& paragraph = *doc.Paragraph(position.paragraph);
    // First: it normalizes the paragraph, which may move its text.
    const std::vector<int>& symbols = SymbolCharIndexes(paragraph);
    const std::uint8_t* text = paragraph.PlainText().Data();
    const int length = paragraph.Length();
    auto isWordChar = [&](int i) {
        // The binary search needs the symbol indexes in ascending order.
        return !isSeparator(text[i]) && !std::binary_search(symbols.begin(), symbols.end(), i);
    };
    // Stops short of the last character, the paragraph's end mark. A position right behind a word
    // still finds it, because start runs backwards from there; IsListLabel checks in the sentence
    // search depend on that. Between two separators the span is empty.
    int end = std::clamp(position.offset, 0, std::max(length - 1, 0));
    int start = end;
    while (end < length - 1 && isWordChar(end))
        ++end;
    while (start > 0 && isWordChar(start - 1))
        --start;
    while (start < end && text[start] >= 128 && !IsCharAlphaNumericW(paragraph.WideCharAt(start)))
        ++start;
    if (position.offset < start)
        return out;
    MakeDocPosition(position.paragraph, start, out.position);
    out.length = end - start;
    return out;
}

constexpr ByteClass kFileTokenTrim = MakeClass("!#$%&()*+,-.:;<=>?[]^{|}", {34, 39, 64, 96, 132, 145, 146, 147, 148, 171, 187});

// Compared after lowering A to Z only, so entries must be in lower case and begin with the full
// stop.
std::vector<std::u16string> knownExtensions = {u".doc", u".docx", u".rtf", u".txt", u".odt", u".htm",
                                               u".html", u".pdf", u".wri", u".jpg", u".png", u".bmp"};

bool LooksLikeFileName(const std::u16string& name) {
    // A drive letter and colon are enough, whatever follows.
    if (name.size() >= 2 && name[1] == u':' && name[0] < 128 && std::isalpha(static_cast<int>(name[0])))
        return true;
    const std::size_t dot = name.rfind(u'.');
    // A name needs something before its last full stop: ".doc" alone is refused, while
    // "Report.DOC" passes through its lowered extension ".doc".
    if (dot == std::u16string::npos || dot == 0)
        return false;
    std::u16string extension = name.substr(dot);
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return std::find(knownExtensions.begin(), knownExtensions.end(), extension) != knownExtensions.end();
}

}  // namespace

// Replaces the whole list for all documents rather than adding to it.
void SetKnownFileExtensions(std::vector<std::u16string> extensions) { knownExtensions = std::move(extensions); }

void TDoc::GetWordAt(const DocPosition& position, TextSpan& out) {
    // If no address lies at the position, the ordinary word is used even with token navigation on.
    if (TokenNavigation()) {
        GetTokenAt(position, out);
        if (out.length > 0)
            return;
    }
    out = WordSpan(*this, position, IsSeparatorChar);
}

void TDoc::GetFileTokenAt(const DocPosition& position, TextSpan& out) {
    // Below 33 the word separators stand; above, only what a file name cannot hold.
    TextSpan span = WordSpan(*this, position, [](std::uint8_t c) { return c < 33 ? IsSeparatorChar(c) : InvalidFileNameChars[c]; });
    out = TextSpan{position, 0};
    if (span.length == 0)
        return;
    // A file name has a full stop or a drive's colon; in a paragraph of plain characters only
    // those bytes give them, and most words have neither.
    TPar& paragraph = *Paragraph(position.paragraph);
    if (!(paragraph.flags & ParFlag::NeedsWide)) {
        const std::uint8_t* text = paragraph.PlainText().Data();
        const std::uint8_t* end = text + span.position.offset + span.length;
        if (std::find_if(text + span.position.offset, end, [](std::uint8_t c) { return c == '.' || c == ':'; }) == end)
            return;
    }
    const auto trim = [](std::uint8_t c) { return kFileTokenTrim[c]; };
    out = TrimmedToken(*this, position, span.position.offset, span.position.offset + span.length, trim, trim,
                       LooksLikeFileName);
}

void TDoc::GetTokenOrWordAt(const DocPosition& position, TextSpan& out) {
    // An address wins over a file name; out stays empty when the position is in neither.
    GetTokenAt(position, out);
    if (out.length == 0)
        GetFileTokenAt(position, out);
}

void TDoc::GetAnyWordAt(const DocPosition& position, TextSpan& out) {
    // Falls back from address to file name to plain word. In "notes.txt" the file name is taken
    // whole, where the word search alone would stop at the full stop and give "notes".
    GetTokenOrWordAt(position, out);
    if (out.length == 0)
        GetWordAt(position, out);
}

namespace {

// The paragraph as shown in lists: SYMBOL text as spaces, dashes as "-", other special
// characters as spaces; whether every character is in capitals is reported.
void AppendDisplayText(TPar& paragraph, std::u16string& out, bool& allCaps) {
    NormalizeParagraphStream(paragraph);
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    CharFormat format = DefaultCharFormat();
    constexpr int kSymbolCharset = 2;
    auto capitals = [&] { return format[CharSlot::AllCaps] == 1 || format[CharSlot::SmallCaps] == 1; };
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        // Read before the item is handled, since a tag may change the font for what follows but
        // not for itself.
        const bool symbol = FontCharsetOf(format[CharSlot::Font]) == kSymbolCharset;
        if (data[pos] != 0) {
            // One run without capitals clears the flag for good. Only plain runs and wide
            // characters take part; dashes, spaces and marks have no say.
            allCaps &= capitals();
            if (symbol)
                out.append(static_cast<std::size_t>(length), u' ');
            else
                out += AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length)),
                                    ParagraphCodePage(format[CharSlot::Font]));
        } else if (length == kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = TagValueAt(data, pos);
            // Attribute tags are numbered like the slots of the format, so the type serves
            // directly as the index.
            if (type <= TagType::LastAttribute) {
                format[type] = static_cast<std::int32_t>(value);
            } else if (type == TagType::Wide) {
                allCaps &= capitals();
                out += symbol ? u' ' : static_cast<char16_t>(value);
            } else if (type == TagType::Special && (value == CharCode::NonBreakingHyphen || value == CharCode::EmDash ||
                                                    value == CharCode::EnDash)) {
                out += u'-';
            } else if (TagInSet(kCharacterTags, type)) {
                // This includes the paragraph's end mark, whose space GetParagraphDisplayText
                // trims away again.
                out += u' ';
            }
        }
        pos += length;
    }
}

}  // namespace

void TDoc::GetParagraphDisplayText(int par, std::u16string& out) {
    out.clear();
    if (par < 0 || par >= ParagraphCount())
        return;
    TPar& paragraph = *Paragraph(par);
    bool allCaps = true;
    std::u16string text;
    AppendDisplayText(paragraph, text, allCaps);
    // The stored text keeps its own case and only the format shows it in capitals, so it is
    // converted here, and only if all of it is formatted that way. The list number is put in front
    // afterwards and is not converted.
    if (allCaps && !text.empty())
        text = UpperCaseW(text);
    out = GetListNumberText(paragraph);
    out += text;
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!out.empty() && blank(out.back()))
        out.pop_back();
    std::size_t lead = 0;
    while (lead < out.size() && blank(out[lead]))
        ++lead;
    out.erase(0, lead);
}

// Keeps a raw pointer to the paragraph's bytes, so an instance is good only until that text
// changes. It is built once per movement so that the symbol indexes are not looked up again for
// each character.
WordCharacters::WordCharacters(TPar& paragraph)
    : wide_(paragraph.WideText()), text_(paragraph.PlainText().Data()), symbols_(SymbolCharIndexes(paragraph)) {}

bool WordCharacters::operator()(int i) const {
    // Separators and symbol-font characters are ruled out first. After that, bytes below 128 count
    // as word characters without a look at the UTF-16 copy, and higher ones only if they are
    // letters or digits there.
    if (IsSeparatorChar(text_[i]) || std::binary_search(symbols_.begin(), symbols_.end(), i))
        return false;
    // Typographic apostrophes stay inside words ("don’t"), as the straight one does.
    if (text_[i] < 128 || text_[i] == 145 || text_[i] == 146)
        return true;
    return i < static_cast<int>(wide_.size()) && IsCharAlphaNumericW(wide_[i]);
}

void TDoc::PrevWordStart(const DocPosition& position, DocPosition& out) {
    // The position itself is the answer when there is nowhere to go, as at the start of a story.
    out = position;
    const int story = GetStoryOfParagraph(position.paragraph);
    if (position.offset <= 0) {
        int previous = position.paragraph - 1;
        // The story bound is tested first, so no paragraph outside the story is asked whether it
        // is hidden.
        while (previous >= GetStoryStart(story) && IsParagraphHidden(*this, previous))
            --previous;
        if (previous >= GetStoryStart(story))
            MakeDocPosition(previous, std::max(ParLength(previous) - 1, 0), out);
        return;
    }
    const WordCharacters isWordChar(*Paragraph(position.paragraph));
    const std::uint8_t* text = TextOf(*this, position.paragraph);
    int i = std::min(position.offset, ParLength(position.paragraph));
    const int begin = i;
    // Blanks before the position are passed first, then either one run of other characters or one
    // word, not both. In "foo, bar" from 5, the blank leads to 4 and the comma to 3, where the
    // step ends; the next step reaches 0.
    while (i > 0 && IsSpecialSpace(text[i - 1]))
        --i;
    // Characters that are neither word nor space (separators, symbol-font characters, a bullet
    // in the text) are passed as one run; counting only separators would leave the caret stuck
    // in front of such a character.
    bool skippedRun = false;
    while (i > 0 && !isWordChar(i - 1) && !IsSpecialSpace(text[i - 1]) && !IsBreakCode(text[i - 1])) {
        --i;
        skippedRun = true;
    }
    if (!skippedRun)
        while (i > 0 && isWordChar(i - 1))
            --i;
    // When the run begins with one separator followed by a character that is none, the step stops
    // after the separator. From 2 in "(•" the result is 1, and the next step takes the bracket.
    if (begin - i > 1 && i < begin && IsSeparatorChar(text[i]) && i + 1 < begin && !IsSeparatorChar(text[i + 1]))
        ++i;
    if (TokenNavigation()) {
        TextSpan token{};
        GetTokenAt(DocPosition{position.paragraph, i, 0, 0}, token);
        if (token.length > 0 && token.position.offset < i)
            i = token.position.offset;
    }
    MakeDocPosition(position.paragraph, i, out);
}

void TDoc::NextWordStart(const DocPosition& position, DocPosition& out) {
    out = position;
    const int length = ParLength(position.paragraph);
    const int story = GetStoryOfParagraph(position.paragraph);
    // On or behind the end mark the next stop is the start of the next visible paragraph in the
    // same story; at the story's end the position stays as it was.
    if (position.offset >= length - 1) {
        int next = position.paragraph + 1;
        while (next <= GetStoryEnd(story) && IsParagraphHidden(*this, next))
            ++next;
        if (next <= GetStoryEnd(story))
            MakeDocPosition(next, 0, out);
        return;
    }
    const WordCharacters isWordChar(*Paragraph(position.paragraph));
    const std::uint8_t* text = TextOf(*this, position.paragraph);
    int i = position.offset;
    if (TokenNavigation()) {
        TextSpan token{};
        GetTokenAt(position, token);
        if (token.length > 0)
            i = token.position.offset + token.length;
    }
    // Taken after a possible address, so that punctuation right behind the address is passed in
    // the same step. From 0 in "foo, bar" the word leads to 3, and since that moved, the comma is
    // left for the next step, which passes it and the blank and stops at 5.
    const int start = i;
    while (i < length - 1 && isWordChar(i))
        ++i;
    if (i == start)
        while (i < length - 1 && !isWordChar(i) && !IsSpecialSpace(text[i]) && !IsBreakCode(text[i]))
            ++i;
    while (i < length - 1 && IsSpecialSpace(text[i]))
        ++i;
    MakeDocPosition(position.paragraph, i, out);
}

bool TDoc::IsWordSeparatorAt(int par, std::uint8_t byte, const DocPosition& position) {
    if (IsSeparatorChar(byte))
        return true;
    // The straight, grave and typographic forms. Only for these is the language looked up, and
    // only with a test installed.
    const bool apostrophe = byte == 39 || byte == 96 || byte == 145 || byte == 146;
    return apostrophe && apostropheTest && apostropheTest(GetLanguageAt(par, position.offset));
}

// --- sentences ----------------------------------------------------------------------------------

bool TDoc::IsListLabel(const TextSpan& span) {
    // A label is a single letter, a number or a Roman numeral at the start of the paragraph or
    // right after a break code, followed directly by ")" or ".", such as "a)", "12." or "iv.". The
    // span covers the word without that mark.
    const int par = span.position.paragraph;
    const int start = span.position.offset;
    const int end = start + span.length;
    // Keeps text[end] inside the paragraph and rules out the empty word, which the digit test
    // below would accept.
    if (span.length <= 0 || end >= ParLength(par))
        return false;
    const std::uint8_t* text = TextOf(*this, par);
    if (start > 0 && !IsBreakCode(text[start - 1]))
        return false;
    if (text[end] != ')' && text[end] != '.')
        return false;
    const std::string_view word(reinterpret_cast<const char*>(text + start), static_cast<std::size_t>(span.length));
    if (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0])))
        return true;
    if (std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return true;
    return IsRomanNumeral(word);
}

// Looks backwards from the position: over opening quotes, over the gap before them, then at the
// punctuation and the word in front of it. The start of the paragraph counts as a sentence start;
// elsewhere there must be white space before the position, so the digits after the stop in "3.14"
// do not start one.
bool TDoc::IsSentenceStart(const DocPosition& position) {
    const int par = position.paragraph;
    if (par < 0 || par >= ParagraphCount())
        return false;
    const std::uint8_t* text = TextOf(*this, par);
    const int length = ParLength(par);
    const WORD language = PRIMARYLANGID(GetLanguageAt(par, position.offset));
    auto quoteLike = [&](std::uint8_t c) { return IsQuoteChar(c) || (language == kLangSpanish && IsInvertedMark(c)); };
    int i = std::clamp(position.offset, 0, length);
    while (i > 0 && quoteLike(text[i - 1]))
        --i;
    if (i == 0)
        return true;
    // A bullet typed as text: one bullet character, then a tab or blank, so the sentence begins at
    // offset 2 exactly. A first character in a symbol font (charset 2) counts as a bullet whatever
    // its code.
    if (position.offset == 2 && length > 2 && (text[1] == CharCode::Tab || IsSpecialSpace(text[1]))) {
        CharFormat first{};
        GetCharAttrsInParagraph(par, 1, first);
        const char16_t c = Paragraph(par)->WideCharAt(0);
        if (text[0] == '*' || c == u'\u2022' || c == u'\u25CF' || FontCharsetOf(first[CharSlot::Font]) == 2)
            return true;
    }
    if (!IsWhiteSpaceChar(text[i - 1]))
        return false;
    // The gap includes quotes, so the closing quote in "He left.” She" is passed and the full stop
    // before it is what gets judged. If only blanks and quotes come before, this is the first
    // sentence.
    int j = i;
    while (j > 0 && (IsWhiteSpaceChar(text[j - 1]) || quoteLike(text[j - 1])))
        --j;
    if (j == 0)
        return true;
    // j ends the text before the gap: closing quotes, then the punctuation.
    int q = j;
    while (q > 0 && IsQuoteChar(text[q - 1]))
        --q;
    const bool quoted = q < j;
    if (q == 0)
        return false;
    const std::uint8_t punctuation = text[q - 1];
    // The word before, with - . and the non-breaking hyphen counted as word characters.
    int w = q;
    auto inWord = [&](std::uint8_t c) { return !IsSeparatorChar(c) || c == '-' || c == '.' || c == 12; };
    // "!" and "?" are separators outside this set, so after them the word is empty and the
    // abbreviation and exception tests below concern words with a full stop.
    while (w > 0 && inWord(text[w - 1]))
        --w;
    int wordEnd = q;
    while (wordEnd > w && (text[wordEnd - 1] == '.' || text[wordEnd - 1] == '-'))
        --wordEnd;
    TextSpan word{};
    MakeDocPosition(par, w, word.position);
    word.length = wordEnd - w;
    // In "2. Text" asked at 3, q is 2, w is 0 and wordEnd is 1, so the word "2" with exactly one
    // mark behind it is a label. Deciding this here keeps the abbreviation and exception tests
    // from refusing it.
    if (IsListLabel(word) && wordEnd + 1 == q)
        return true;
    // If the paragraph opens with a note number and the word before the gap begins at index 0 or
    // 1, the tests on punctuation are skipped and the position counts as a start.
    if (!(text[0] == CharCode::NoteNumber && w <= 1)) {
        if (!IsSentenceEnd(punctuation))
            return false;
        if (quoted && punctuation != '.')
            return false;
        // Three stops in a row are an ellipsis, after which the sentence is taken to go on.
        if (q >= 3 && text[q - 1] == '.' && text[q - 2] == '.' && text[q - 3] == '.')
            return false;
        if (language == kLangEnglish && punctuation == '.') {
            // ". . ." with white space between the stops.
            int k = q - 1, stops = 1;
            while (stops < 3 && k > 0) {
                // Each round crosses the white space before a stop and expects another stop there.
                // In "so . . . then" k goes from 7 to 5 to 3, which makes three stops, so "then"
                // starts no sentence.
                int m = k;
                while (m > 0 && IsWhiteSpaceChar(text[m - 1]))
                    --m;
                if (m == k || m == 0 || text[m - 1] != '.')
                    break;
                k = m - 1;
                ++stops;
            }
            if (stops == 3)
                return false;
        }
        const std::string_view whole(reinterpret_cast<const char*>(text + w), static_cast<std::size_t>(q - w));
        if (IsDottedAbbreviation(whole))
            return false;
        // The installed test gets the word with its final stop, as UTF-16, and the language at the
        // word's own start.
        if (sentenceExceptionTest && q > w) {
            std::u16string word;
            for (int k = w; k < q; ++k)
                word += Paragraph(par)->WideCharAt(k);
            if (sentenceExceptionTest(GetLanguageAt(par, w), word))
                return false;
        }
    }
    return true;
}

// Finds the start by stepping back word by word until IsSentenceStart agrees, then the end by
// stepping forward the same way, all within one paragraph. That paragraph must exist; it is not
// checked here. In "One. Two." from 0, the steps forward reach 3 and then 5, where a sentence
// starts, and trimming the blank gives [0, 4).
void TDoc::GetSentenceRange(const DocPosition& position, DocRange& out) {
    const int par = position.paragraph;
    const std::uint8_t* text = TextOf(*this, par);
    const int length = ParLength(par);
    TextSpan word{};
    GetWordAt(position, word);
    // From inside a label the search moves on to the word after it; otherwise the label would be
    // taken for the sentence.
    if (IsListLabel(word)) {
        DocPosition next{};
        NextWordStart(DocPosition{par, word.position.offset + word.length, 0, 0}, next);
        if (next.paragraph == par)
            word.position = next;
    }
    DocPosition start = word.position;
    while (start.offset > 0 && !IsSentenceStart(start)) {
        DocPosition before{};
        PrevWordStart(start, before);
        // Ends the search at the paragraph's start, and also when a step does not move back, which
        // would otherwise repeat forever.
        if (before.paragraph != par || before.offset >= start.offset)
            break;
        start = before;
    }
    // A list label right before the start belongs to the sentence.
    if (start.offset > 0) {
        DocPosition before{};
        PrevWordStart(start, before);
        TextSpan label{};
        if (before.paragraph == par) {
            // In "2. Text" the start is 3 and the step back lands on the full stop at 1. The word
            // search looks left from there and finds "2", so the start becomes 0.
            GetWordAt(before, label);
            if (IsListLabel(label))
                start = label.position;
        }
    }
    const WORD language = PRIMARYLANGID(GetLanguageAt(par, start.offset));
    auto quoteLike = [&](std::uint8_t c) { return IsQuoteChar(c) || (language == kLangSpanish && IsInvertedMark(c)); };
    while (start.offset > 0 && quoteLike(text[start.offset - 1]))
        --start.offset;
    DocPosition end{par, std::min(start.offset + 1, std::max(length - 1, 0)), 0, 0};
    // Passing the opening quotes matters because a position behind them also counts as a sentence
    // start, which would end the sentence at once.
    while (end.offset < length - 1 && quoteLike(text[end.offset]))
        ++end.offset;
    while (end.offset < length - 1) {
        DocPosition next{};
        NextWordStart(end, next);
        // No further word in this paragraph, or no progress: the sentence runs up to the end mark.
        if (next.paragraph != par || next.offset <= end.offset) {
            end.offset = length - 1;
            break;
        }
        end = next;
        if (IsSentenceStart(end))
            break;
    }
    while (end.offset > start.offset && IsWhiteSpaceChar(text[end.offset - 1]) && text[end.offset - 1] != CharCode::ParagraphEnd)
        --end.offset;
    MakeDocRange(par, start.offset, par, end.offset, out);
}

namespace {

// Characters a suggested file name does not start with.
bool IsNonNamePunctuation(char16_t c) {
    // "$" and "_" may begin a name. The ranges above 128 take in the no-break space, inverted
    // marks, guillemets, and the dashes, typographic quotes, bullets and dots from U+2010 to
    // U+2027.
    if (c < 128)
        return c <= u' ' || (std::ispunct(c) && c != u'$' && c != u'_');
    return c == u'\u00A0' || c == u'\u00A1' || c == u'\u00AB' || c == u'\u00BB' || c == u'\u00BF' ||
           (c >= u'\u2010' && c <= u'\u2027');
}

// Control characters, and unless keepWhole those not allowed in file names, become spaces;
// the ends are trimmed.
void CleanFileNameText(std::u16string& text, bool keepWhole) {
    for (char16_t& c : text)
        if (c < 32 || (!keepWhole && c < 128 && InvalidFileNameChars[c]))
            c = u' ';
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace

std::u16string TDoc::SuggestFileName(const std::u16string& defaultName, bool keepWhole) {
    // Takes the first sentence of the first main-story paragraph that still has text after
    // cleaning; a paragraph of punctuation alone is passed over. With no such paragraph the
    // default name is returned unchanged.
    std::u16string text;
    const int mainEnd = GetStoryEnd(Story::Main);
    for (int p = 0; p <= mainEnd && text.empty(); ++p) {
        // Such a paragraph holds at most its end mark.
        if (ParLength(p) <= 1)
            continue;
        DocRange sentence{};
        GetSentenceRange(DocPosition{p, 0}, sentence);
        GetRangeTextW(sentence, TextFlag::OneLine, text);
        std::size_t lead = 0;
        while (lead < text.size() && IsNonNamePunctuation(text[lead]))
            ++lead;
        text.erase(0, lead);
        CleanFileNameText(text, keepWhole);
    }
    if (text.empty())
        return defaultName;
    // The whole sentence goes back as it is, with no length limit and without the folder and
    // extension of the default name.
    if (keepWhole)
        return text;
    // Cut before the trailing punctuation is removed, since the cut itself may leave a blank or a
    // mark at the end.
    if (text.size() > 100)
        text.resize(100);
    // A full stop or quote left at the end would run into the extension ("report..rtf").
    while (!text.empty() && IsNonNamePunctuation(text.back()))
        text.pop_back();
    CleanFileNameText(text, false);
    if (text.empty())
        return defaultName;
    const std::size_t slash = defaultName.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = defaultName.rfind(u'.');
    // A full stop counts only after the last slash, so one in a folder name gives no extension.
    // With "/home/me/Untitled.rtf" as default, the sentence "Report for May." becomes
    // "/home/me/Report for May.rtf".
    const std::u16string extension = dot == std::u16string::npos || dot < nameStart ? u"" : defaultName.substr(dot);
    return defaultName.substr(0, nameStart) + text + extension;
}

}  // namespace model
