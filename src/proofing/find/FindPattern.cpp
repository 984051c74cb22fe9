/*
 * Turns the text of a find or replace pattern into a tree of tokens that a matcher can walk.
 * CompilePattern scans the text once: with wildcards on it handles the operators itself and calls
 * itself for a parenthesised group, while other characters go through ReadPatternChar, and
 * EndOfLevel checks and completes the finished token list. Both roots, the format conditions, the
 * option byte, the flags and the error text live in one shared state. Failures travel as false
 * return values, with the message left in that state. A wildcard replacement is checked against
 * the groups of the find root, so the find pattern must be compiled first, and the find format
 * must be set before an empty find text is compiled.
 */
#include "proofing/find/FindPattern.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePages.h"
#include "framework/Format.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"

namespace proofing {

namespace {

// The formatOnly and skipSoftHyphens flags describe the find pattern last compiled; compiling a
// replacement leaves them alone.
struct FindState {
    // The root of the compilation running, which holds the pattern's groups.
    TToken* compiling = nullptr;
    TToken findRoot;
    TToken replaceRoot;
    TFindFormat findFormat{};
    TFindFormat replaceFormat{};
    std::string error;
    bool formatOnly = false;
    bool skipSoftHyphens = true;
    std::uint8_t options = 0;
};

// The state is built on the first call, so its formats already hold no condition even before
// InitFindPatterns runs.
FindState& FindPatternState() {
    static FindState state;
    return state;
}

// The paragraph pattern of a search for a paragraph format or style, and the character pattern.
constexpr char16_t kParagraphPattern[] = u"[!^p^b]{0,}[^p^b]{0,1}";
// Both default patterns are compiled with wildcards on, whatever the caller passed. The unbounded
// "?" is greedy here only because formatOnly is set before ReadCounts sees the braces.
constexpr char16_t kCharacterPattern[] = u"?{1,}";

// The two flags tell in which kind of pattern the letter is accepted after "^".
struct CaretCode {
    char16_t letter;
    std::uint16_t code;
    bool find;
    bool replace;
};
// Letters are case-sensitive: "^l" is a line break and "^L" any lower-case letter. ReadPatternChar
// takes "^" or "^u" followed by a digit as a number before it looks here, so a digit entry would
// never be reached.
constexpr CaretCode kCaretCodes[] = {
    {u'p', PatternCode::ParagraphMark, true, true},   {u'l', PatternCode::LineBreak, true, true},
    {u'n', PatternCode::ColumnBreak, true, true},     {u'm', PatternCode::PageBreak, true, true},
    {u'b', PatternCode::SectionBreak, true, false},   {u't', PatternCode::Tab, true, true},
    {u'g', PatternCode::Picture, true, false},        {u'f', PatternCode::FootnoteMark, true, false},
    {u'e', PatternCode::EndnoteMark, true, false},    {u'w', PatternCode::WhiteSpace, true, false},
    {u's', PatternCode::NonBreakingSpace, true, true}, {u'~', PatternCode::NonBreakingHyphen, true, true},
    {u'-', PatternCode::OptionalHyphen, true, true},  {u'+', PatternCode::LongDash, true, true},
    {u'=', PatternCode::ShortDash, true, true},       {u'^', PatternCode::Caret, true, true},
    {u'?', PatternCode::AnyChar, true, false},        {u'#', PatternCode::AnyDigit, true, false},
    {u'$', PatternCode::AnyLetter, true, false},      {u'U', PatternCode::AnyUpper, true, false},
    {u'L', PatternCode::AnyLower, true, false},       {u'&', PatternCode::FoundText, false, true},
    {u'c', PatternCode::Clipboard, false, true},
};

// The white-space set, in the order its ranges are added.
constexpr std::uint16_t kWhiteSpace[] = {32, PatternCode::QuarterEmSpace, PatternCode::EmSpace, PatternCode::EnSpace,
                                         PatternCode::NonBreakingSpace, PatternCode::Tab};

std::string Utf8(char16_t c) { return WideToUtf8(std::u16string(1, c)); }

// The result is always false, so a caller can record the message and leave in one return
// statement.
bool Fail(const std::string& text) {
    FindPatternState().error = text;
    return false;
}
bool NotAllowed(const std::string& what) { return Fail("\"" + what + "\" is not allowed."); }
bool MustBePreceded(const char* what) { return Fail(std::string("\"") + what + "\" must be preceded by a character."); }
bool MissingClosing(const char* what) { return Fail(std::string("Missing closing bracket \"") + what + "\"."); }
bool NoOpening(const std::string& what) { return Fail("Closing bracket \"" + what + "\" with no opening bracket."); }
bool BadGroupNumber(int n) { return Fail("\"\\" + std::to_string(n) + "\" is not a valid group number."); }
bool NeedsFollowingChar() { return Fail("\"\\\" must be followed by a character."); }
// Stores an empty text, which also wipes an earlier message, so PatternError() shows a failure
// without a reason.
bool FailSilently() { return Fail(std::string()); }

// A character typed directly: its pattern code, or itself; −1 for a control character.
int DirectCode(char16_t c) {
    switch (c) {
    case 9: return PatternCode::Tab;
    // 0x96 and 0x97 are the places of the two dashes in Windows code page 1252, accepted beside
    // their Unicode values.
    case 0x2013: case 0x96: return PatternCode::ShortDash;
    case 0x2014: case 0x97: return PatternCode::LongDash;
    case 0xA0: return PatternCode::NonBreakingSpace;
    case 0xAD: return PatternCode::OptionalHyphen;
    case 0x2002: return PatternCode::EnSpace;
    case 0x2003: return PatternCode::EmSpace;
    case 0x2005: return PatternCode::QuarterEmSpace;
    case 0x2011: return PatternCode::NonBreakingHyphen;
    // Values below 32 are taken by pattern codes, so a raw control character must not pass
    // through: character 21 would otherwise turn into AnyChar. Tab has its own case above and is
    // not refused.
    default: return c < 32 ? -1 : c;
    }
}

// One pattern character read at text[i]; i ends on its last character.
struct PatternChar {
    std::uint16_t code = 0;
    // True for a character written with a caret. EndOfLevel needs it to recognise "^&", and the
    // set reader to recognise "^w".
    bool isCode = false;
};
enum class Read { Ok, Failed };

Read ReadPatternChar(const std::u16string& text, std::size_t& i, bool replacePattern, PatternChar& out) {
    const char16_t c = text[i];
    if (c != u'^') {
        const int code = DirectCode(c);
        // The comma operator drops the false of the error helper and returns Read::Failed; the
        // other failures in this function use the same form.
        if (code < 0) return FailSilently(), Read::Failed;
        out = {static_cast<std::uint16_t>(code), false};
        return Read::Ok;
    }
    if (i + 1 >= text.size())
        return Fail("\"^\" must be followed by a character to form a valid special character."), Read::Failed;
    const char16_t next = text[i + 1];
    // Without a digit after it, "^u" falls through to the table, which has no such letter, and is
    // refused there.
    if ((next == u'u' && i + 2 < text.size() && platform::IsAsciiDigit(text[i + 2])) || platform::IsAsciiDigit(next)) {
        const bool unicode = next == u'u';
        std::size_t j = i + (unicode ? 2 : 1);
        const std::size_t digitsStart = j;
        std::uint32_t value = 0;
        while (j < text.size() && platform::IsAsciiDigit(text[j])) {
            // The cap keeps a long run of digits from overflowing: the largest intermediate value
            // is 0x110000 * 10 + 9, which fits 32 bits, and a capped value still fails the 0xFFFF
            // test below.
            value = std::min<std::uint32_t>(value * 10 + (text[j] - u'0'), 0x110000);
            ++j;
        }
        const std::string typed = WideToUtf8(text.substr(i, j - i));
        // The callers' loops step forward themselves, so i must stay on the last digit and not
        // behind it.
        i = j - 1;
        // A token holds one 16-bit code, so characters beyond 0xFFFF cannot be expressed.
        if (value > 0xFFFF) return NotAllowed(typed), Read::Failed;
        char16_t character = static_cast<char16_t>(value);
        if (!unicode && value >= 32 && value <= 255) {
            // A leading zero selects the ANSI code page, no zero the OEM one. With ANSI page 1252,
            // "^0150" gives byte 0x96, which converts to 0x2013 and ends as ShortDash; "^150" is
            // looked up in the OEM page instead. "^u" numbers skip this step.
            const UINT codePage = text[digitsStart] == u'0' ? GetACP() : GetOEMCP();
            const std::u16string converted = AnsiToWideCP(std::string(1, static_cast<char>(value)), codePage);
            // When the conversion does not give exactly one unit, the number itself is kept as the
            // character.
            if (converted.size() == 1) character = converted[0];
        }
        // Numbers below 32 are translated to the pattern's own codes, which differ from the
        // character values: "^13" becomes ParagraphMark, which is 2. A number without a case here,
        // such as "^7", leaves code at 0 and is refused.
        if (character < 32) {
            std::uint16_t code = 0;
            switch (character) {
            // Pictures and note marks can be searched for but not typed into a replacement, so
            // there they stay 0 and are refused.
            case 1: code = replacePattern ? 0 : PatternCode::Picture; break;
            case 2: code = replacePattern ? 0 : PatternCode::NoteMark; break;
            case 9: code = PatternCode::Tab; break;
            case 11: code = PatternCode::LineBreak; break;
            case 12: code = PatternCode::PageBreak; break;
            case 13: code = PatternCode::ParagraphMark; break;
            case 14: code = PatternCode::ColumnBreak; break;
            default: break;
            }
            if (code == 0) return NotAllowed(typed), Read::Failed;
            out = {code, true};
            return Read::Ok;
        }
        // The character is at least 32 at this point, so DirectCode cannot return -1 and the cast
        // loses nothing.
        out = {static_cast<std::uint16_t>(DirectCode(character)), true};
        return Read::Ok;
    }
    ++i;
    for (const CaretCode& entry : kCaretCodes) {
        if (entry.letter != next) continue;
        // A letter that exists only for the other kind of pattern ends in the same error as an
        // unknown letter.
        if (!(replacePattern ? entry.replace : entry.find)) break;
        // A pattern that asks for optional hyphens must be able to see them. The set reader also
        // comes through here, so "^-" inside brackets has the same effect.
        if (!replacePattern && entry.code == PatternCode::OptionalHyphen) FindPatternState().skipSoftHyphens = false;
        out = {entry.code, true};
        return Read::Ok;
    }
    return NotAllowed("^" + Utf8(next)), Read::Failed;
}

std::unique_ptr<TToken> CharToken(const PatternChar& c) {
    auto token = std::make_unique<TToken>();
    token->Kind = TokenKind::Char;
    token->Code = c.code;
    token->IsCode = c.isCode;
    return token;
}

// Stands for "^w" outside a set: MinCount keeps its default of 1, so it matches one or more
// white-space characters and takes as many as it can.
std::unique_ptr<TToken> WhiteSpaceToken() {
    auto token = std::make_unique<TToken>();
    token->Kind = TokenKind::Set;
    token->IsCode = true;
    token->MaxCount = kUnboundedCount;
    token->Greedy = true;
    for (std::uint16_t code : kWhiteSpace) token->AddRange(code, code);
    return token;
}

std::unique_ptr<TToken> AnchorToken(std::uint8_t kind) {
    auto token = std::make_unique<TToken>();
    token->Kind = kind;
    return token;
}

// Decides whether a whole-word search puts a word anchor beside this token.
bool IsWordCode(const TToken& token) {
    if (token.Kind != TokenKind::Char) return false;
    // Relies on the numbering of the class codes: AnyChar to AnyLower are the consecutive values
    // 21 to 25.
    if (token.Code >= PatternCode::AnyChar && token.Code <= PatternCode::AnyLower) return true;
    return token.Code > 32 && IsCharAlphaNumericW(static_cast<char16_t>(token.Code));
}

// A token that can match nothing: anchors and tokens that may repeat zero times.
bool CanMatchEmpty(const TToken& group) {
    // An empty token list also counts as able to match nothing. One level is enough, since a group
    // cannot hold another group.
    return std::all_of(group.Tokens.begin(), group.Tokens.end(),
                       [](const auto& t) { return t->IsAnchor() || t->MinCount <= 0; });
}

bool IsListSeparator(char16_t c) {
    return c == u',' || c == u'-' || c == u':' || c == u';' || (ListSeparator != 0 && c == static_cast<unsigned char>(ListSeparator));
}

// Reads "{n}", "{n,}" or "{n,m}" at text[i] onto the current token; i ends on the "}".
bool ReadCounts(const std::u16string& text, std::size_t& i, TToken& token) {
    const std::size_t close = text.find(u'}', i);
    if (close == std::u16string::npos) return MissingClosing("}");
    // The whole brace text is kept for the messages, because i and j move on while it is parsed.
    const std::string typed = WideToUtf8(text.substr(i, close - i + 1));
    std::size_t j = i + 1;
    auto skipSpaces = [&] {
        while (j < text.size() && text[j] == u' ') ++j;
    };
    // Reads at most ten digits into 64 bits, so the sum cannot overflow, and fails on an eleventh.
    // The largest count accepted is 2147483646, which leaves kUnboundedCount free to mean no
    // limit.
    auto number = [&](std::int32_t& value) {
        const std::size_t start = j;
        std::int64_t v = 0;
        while (j < text.size() && platform::IsAsciiDigit(text[j]) && j - start < 10) v = v * 10 + (text[j++] - u'0');
        if (j == start || v > kUnboundedCount - 1 || (j < text.size() && platform::IsAsciiDigit(text[j]))) return false;
        value = static_cast<std::int32_t>(v);
        return true;
    };
    std::int32_t n = 0;
    std::int32_t m = 0;
    bool hasSeparator = false;
    bool hasMax = false;
    skipSpaces();
    if (!number(n)) return NotAllowed(typed);
    skipSpaces();
    if (j < text.size() && text[j] != u'}') {
        if (!IsListSeparator(text[j])) return NotAllowed(typed);
        hasSeparator = true;
        ++j;
        skipSpaces();
        if (j < text.size() && platform::IsAsciiDigit(text[j])) {
            if (!number(m)) return NotAllowed(typed);
            hasMax = true;
        }
    }
    if (j >= text.size() || text[j] != u'}') return MissingClosing("}");
    i = j;
    std::int32_t minCount = n;
    std::int32_t maxCount = n;
    if (!hasSeparator) {
        // "{0}" would ask for nothing at all. A zero minimum is accepted only with a separator, as
        // in "{0,}" or "{0,3}".
        if (n == 0) return NotAllowed(typed);
    } else if (!hasMax) {
        maxCount = kUnboundedCount;
    } else {
        // Refuses a reversed pair such as "{5,2}" and also "{0,0}".
        if (m < n || m == 0) return NotAllowed(typed);
        maxCount = m;
    }
    // An anchor takes up no text, so its braces are checked for form and then ignored.
    if (token.IsAnchor()) {
        token.MinCount = token.MaxCount = 1;
        return true;
    }
    // A variable repeat of a group that can match nothing would not have to advance through the
    // text. A fixed "{n}" is accepted for such a group.
    if (token.Kind == TokenKind::Group && hasSeparator && CanMatchEmpty(token)) return FailSilently();
    token.MinCount = minCount;
    token.MaxCount = maxCount;
    // An unbounded "?" takes as little as possible, unless only formatting is searched for, where
    // it takes the whole run. A group is greedy when it holds anything besides anchors and
    // AnyChar: "(a?){1,3}" is greedy, "(?){1,3}" is not. Everything else is greedy.
    if (token.Kind == TokenKind::Char && token.Code == PatternCode::AnyChar && maxCount == kUnboundedCount)
        token.Greedy = FindPatternState().formatOnly;
    else if (token.Kind == TokenKind::Group)
        token.Greedy = std::any_of(token.Tokens.begin(), token.Tokens.end(), [](const auto& t) {
            return !t->IsAnchor() && !(t->Kind == TokenKind::Char && t->Code == PatternCode::AnyChar);
        });
    else
        token.Greedy = true;
    return true;
}

// Reads a set at text[i] ("[" or "[!"); i ends on the "]".
bool FindPatternReadSet(const std::u16string& text, std::size_t& i, std::unique_ptr<TToken>& out) {
    if (i + 1 >= text.size()) return MissingClosing("]");
    auto token = std::make_unique<TToken>();
    token->Kind = TokenKind::Set;
    std::size_t j = i + 1;
    // Only a "!" directly after the bracket negates; later in the set it is an ordinary character.
    if (text[j] == u'!') {
        token->Kind = TokenKind::NegatedSet;
        ++j;
    }
    bool range = false;        // a "-" waits for the range's last character
    bool haveCharacter = false;
    bool lowCode = false;      // the previous character was a caret code below 32
    // Adds a single character, or closes a pending range by rewriting the last entry. For "a-z",
    // the "a" stores 0x00610061 and the "z" changes it to 0x007A0061.
    auto add = [&](std::uint16_t value, bool code) {
        if (range) {
            const std::uint16_t first = static_cast<std::uint16_t>(token->Ranges.back() & 0xFFFF);
            // A range must not run downwards; equal ends, as in "a-a", are accepted.
            if (value < first) return NotAllowed("[...z-a...");
            token->Ranges.back() = (std::uint32_t{value} << 16) | first;
            // The full alphabet ranges also take in the ligatures ae and oe of the same case,
            // which lie outside them by code. Shorter ranges such as "a-y" do not.
            if (first == u'a' && value == u'z') {
                token->AddRange(0xE6, 0xE6);
                token->AddRange(0x153, 0x153);
            } else if (first == u'A' && value == u'Z') {
                token->AddRange(0xC6, 0xC6);
                token->AddRange(0x152, 0x152);
            }
            range = false;
            // A "-" after a finished range cannot start another one, so in "[a-c-]" the last
            // hyphen is added as a character.
            haveCharacter = false;
        } else {
            token->AddRange(value, value);
            haveCharacter = true;
            lowCode = code && value < 32;
        }
        return true;
    };
    for (;; ++j) {
        if (j >= text.size()) return MissingClosing("]");
        const char16_t c = text[j];
        if (c == u']') {
            if (token->Ranges.empty()) return NotAllowed("[]");
            break;
        }
        if (c == u'-') {
            if (token->Ranges.empty() && !range) return NotAllowed("[-");
            if (range) return NotAllowed("[...--");
            if (!haveCharacter) {  // after a whole range or "^w": a hyphen of its own
                if (!add(u'-', false)) return false;
                continue;
            }
            // Codes below 32 stand for special characters and have no meaningful order, so "^t"
            // cannot start a range.
            if (lowCode) return NotAllowed("[^...-");
            // Refusing "-]" here ensures that no range is still waiting for its end when the "]"
            // is reached.
            if (j + 1 < text.size() && text[j + 1] == u']') return NotAllowed("...-]");
            range = true;
            continue;
        }
        if (c == u'\\') {
            // Two more characters are required: the escaped one and at least one after it, since
            // the set still has to be closed.
            if (j + 2 >= text.size()) return NeedsFollowingChar();
            const char16_t literal = text[++j];
            if (literal < 32) return FailSilently();
            if (!add(literal, false)) return false;
            continue;
        }
        // Any character inside a set would make the set pointless; the narrower classes such as
        // "^#" are let through.
        if (c == u'^' && j + 1 < text.size() && text[j + 1] == u'?') return NotAllowed("[...^?...]");
        PatternChar pc;
        if (ReadPatternChar(text, j, false, pc) == Read::Failed) return false;
        // Expands to six single entries. Clearing haveCharacter makes a following hyphen a
        // character and not a range from the last of them.
        if (pc.code == PatternCode::WhiteSpace && pc.isCode) {
            if (range) return NotAllowed("[...-^w...");
            for (std::uint16_t code : kWhiteSpace) token->AddRange(code, code);
            haveCharacter = false;
            lowCode = false;
            continue;
        }
        if (!add(pc.code, pc.isCode)) return false;
    }
    // The position and the token are handed over only on success, so a failure leaves both as the
    // caller had them.
    i = j;
    out = std::move(token);
    return true;
}

// Whether group n of the find pattern lies in its selected part.
bool InSelectedPart(int n) {
    const TToken& root = FindPatternState().findRoot;
    // Groups is indexed without a check: n must lie between 1 and the number of groups, which the
    // caller tests first.
    const TToken* group = root.Groups[static_cast<std::size_t>(n - 1)];
    std::int32_t index = -1;
    for (std::size_t k = 0; k < root.Tokens.size(); ++k)
        if (root.Tokens[k].get() == group) index = static_cast<std::int32_t>(k);
    if (index < 0) return false;
    // ContextStart is inclusive and ContextEnd exclusive. In "a|(b)|c" they are 1 and 2, so the
    // group at index 1 is selected; in "(a)|b" the group at index 0 lies before the start and is
    // not. An unset bound limits nothing.
    if (root.ContextStart != kNoContext && index < root.ContextStart) return false;
    if (root.ContextEnd != kNoContext && index >= root.ContextEnd) return false;
    return true;
}

// Runs once the tokens of a level are complete. A replacement may be empty; a find pattern or
// group may not.
bool EndOfLevel(TToken& root, bool replacePattern, int nested) {
    auto& tokens = root.Tokens;
    if (replacePattern) {
        bool whole = false;
        bool numbered = false;
        for (auto& token : tokens) {
            // "^&" becomes a group reference with index -1, the mark for the whole selected match.
            // It is told apart from "\1" to "\9" here because both have the same kind afterwards.
            if (token->Kind == TokenKind::Char && token->Code == PatternCode::FoundText && token->IsCode) {
                token->Kind = TokenKind::GroupRef;
                token->GroupIndex = -1;
                whole = true;
            } else if (token->Kind == TokenKind::GroupRef) {
                numbered = true;
            }
        }
        if (whole && numbered) return NotAllowed("^&...\\n");
        return true;
    }
    // A group needs something other than anchors, while the top level accepts a paragraph start
    // alone, so "<<" is a valid pattern but "(<<)" is not. An empty list fails too, which is why
    // front() and back() can be used below.
    const bool anyMatter = std::any_of(tokens.begin(), tokens.end(), [nested](const auto& t) {
        return nested ? !t->IsAnchor() : t->Kind != TokenKind::WordStart && t->Kind != TokenKind::WordEnd;
    });
    if (!anyMatter) return FailSilently();
    const std::uint8_t options = FindPatternState().options;
    if (nested == 0 && (options & kFindWholeWords) && !(options & kFindWildcards)) {
        const bool formatOnly = FindPatternState().formatOnly;
        // Each end is judged by its own token: "cat" gets both anchors, "cat." only the one at the
        // start. The new first token does not disturb the test of the last one.
        if (formatOnly || IsWordCode(*tokens.front())) tokens.insert(tokens.begin(), AnchorToken(TokenKind::WordStart));
        if (formatOnly || IsWordCode(*tokens.back())) tokens.push_back(AnchorToken(TokenKind::WordEnd));
    }
    return true;
}

}  // namespace

TFindFormat::TFindFormat() { ClearFindFormat(*this); }

void ClearFindFormat(TFindFormat& format) {
    for (std::int32_t& slot : format.Chars.slots) slot = kNoCharCondition;
    format.Paragraph = model::AllMixedParFormat();
    format.Style.clear();
}

bool HasParagraphCondition(const TFindFormat& format) {
    if (!format.Style.empty()) return true;
    const model::ParFormat& mixed = model::AllMixedParFormat();
    // Compares raw bytes with the all-mixed record, so a single differing attribute byte counts as
    // a condition.
    return std::memcmp(format.Paragraph.bytes, mixed.bytes, sizeof mixed.bytes) != 0;
}

bool IsFindFormatEmpty(const TFindFormat& format) {
    return !HasParagraphCondition(format) &&
           std::all_of(std::begin(format.Chars.slots), std::end(format.Chars.slots),
                       [](std::int32_t slot) { return slot == kNoCharCondition; });
}

// The accessors return references into the shared state. These stay valid across compiles, but
// pointers to tokens inside a root do not, because CompilePattern destroys the old tokens.
TToken& FindRoot() { return FindPatternState().findRoot; }
TToken& ReplaceRoot() { return FindPatternState().replaceRoot; }
TFindFormat& FindFormat() { return FindPatternState().findFormat; }
TFindFormat& ReplaceFormat() { return FindPatternState().replaceFormat; }
std::string& PatternError() { return FindPatternState().error; }
bool FormatOnlyPattern() { return FindPatternState().formatOnly; }
bool SkipSoftHyphens() { return FindPatternState().skipSoftHyphens; }
std::uint8_t& FindOptions() { return FindPatternState().options; }

void InitFindPatterns() {
    FindState& state = FindPatternState();
    // Assigning a fresh token frees the old tree. The option byte and the two flags are left as
    // they are; the next find compile resets the flags.
    state.findRoot = TToken();
    state.replaceRoot = TToken();
    ClearFindFormat(state.findFormat);
    ClearFindFormat(state.replaceFormat);
    state.error.clear();
}

// On failure root keeps the tokens read so far and position is not moved, so the tree must not be
// used after a false result.
bool CompilePattern(TToken& root, const std::u16string& source, int& position, bool wildcards, bool replacePattern,
                    int nested) {
    FindState& state = FindPatternState();
    root.Kind = TokenKind::Group;
    root.Tokens.clear();
    std::u16string text = source;
    if (nested == 0) {
        state.compiling = &root;
        state.error.clear();
        // Groups holds plain pointers to tokens owned by Tokens, which has just been cleared, so
        // the old entries must go as well.
        root.Groups.clear();
        if (!replacePattern) {
            state.formatOnly = false;
            state.skipSoftHyphens = true;
            // Empty find text means a search for formatting only. The default pattern depends on
            // the find format as it stands now, so the format has to be filled in first.
            if (text.empty()) {
                text = HasParagraphCondition(state.findFormat) ? kParagraphPattern : kCharacterPattern;
                state.formatOnly = true;
                wildcards = true;
            }
        }
        root.ContextStart = kNoContext;
        root.ContextEnd = kNoContext;
    }
    // Group numbers count across the whole pattern, so a nested call looks up references in the
    // outermost root.
    TToken& top = nested && state.compiling ? *state.compiling : root;
    // Set between a "|" and the next token. A repeat operator there would otherwise change the
    // token before the bar.
    bool afterBar = false;
    int bars = 0;
    auto current = [&]() -> TToken* { return root.Tokens.empty() ? nullptr : root.Tokens.back().get(); };
    auto push = [&](std::unique_ptr<TToken> token) {
        root.Tokens.push_back(std::move(token));
        afterBar = false;
    };

    // A position below 1 is treated as 1.
    std::size_t i = static_cast<std::size_t>(std::max(position, 1) - 1);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (wildcards && replacePattern) {
            if (c == u'\\') {
                if (i + 1 >= text.size()) return NeedsFollowingChar();
                const char16_t next = text[++i];
                // "\0" is not a reference in a replacement: it falls to the branch below and gives
                // the character 0.
                if (next >= u'1' && next <= u'9') {
                    const int n = next - u'0';
                    if (n > static_cast<int>(state.findRoot.Groups.size())) return BadGroupNumber(n);
                    // Only groups between the context bars may be reused, as the context is not
                    // part of the selected match.
                    if (!InSelectedPart(n)) return NotAllowed("\\" + Utf8(next));
                    auto reference = std::make_unique<TToken>();
                    reference->Kind = TokenKind::GroupRef;
                    reference->GroupIndex = n - 1;
                    push(std::move(reference));
                } else {
                    if (next < 32) return FailSilently();
                    push(CharToken({next, false}));
                }
                continue;
            }
            // The find operators are plain characters in a replacement. strchr also finds the
            // terminating zero, so the test for c keeps a zero character out of this branch; it is
            // then refused by DirectCode.
            if (c < 128 && std::strchr("()*<>?@[]{}|", static_cast<char>(c)) && c != 0) {
                push(CharToken({c, false}));
                continue;
            }
        } else if (wildcards) {
            TToken* token = current();
            switch (c) {
            case u'?':
                push(CharToken({PatternCode::AnyChar, false}));
                continue;
            case u'*': {
                auto any = CharToken({PatternCode::AnyChar, false});
                // Greedy stays false, so "*" takes the shortest run that lets the rest of the
                // pattern match.
                any->MinCount = 0;
                any->MaxCount = kUnboundedCount;
                push(std::move(any));
                continue;
            }
            case u'@':
                if (!token) return MustBePreceded("@");
                if (afterBar) return NotAllowed("|@");
                if (token->IsAnchor()) continue;
                if (token->Kind == TokenKind::Group && CanMatchEmpty(*token)) return FailSilently();
                // MinCount is left alone, so "a@" means one or more, taken as few as possible.
                token->MaxCount = kUnboundedCount;
                token->Greedy = false;
                continue;
            case u'{':
                if (!token) return MustBePreceded("{");
                if (afterBar) return NotAllowed("|{");
                if (!ReadCounts(text, i, *token)) return false;
                continue;
            case u'<':
                if (token && token->Kind == TokenKind::WordEnd) return NotAllowed("><");
                // A second "<" turns the word start into a paragraph start instead of adding a
                // token. With "<<<" the third adds a word start again, and a fourth finds the
                // paragraph start before it and is refused.
                if (token && token->Kind == TokenKind::WordStart) {
                    const std::size_t n = root.Tokens.size();
                    if (n >= 2 && root.Tokens[n - 2]->Kind == TokenKind::ParagraphStart) return NotAllowed("<<<<");
                    token->Kind = TokenKind::ParagraphStart;
                    continue;
                }
                push(AnchorToken(TokenKind::WordStart));
                continue;
            case u'>':
                // Refuses ">" after either kind of start, and a repeated ">>" as well.
                if (token && token->IsAnchor()) return NotAllowed("<>");
                push(AnchorToken(TokenKind::WordEnd));
                continue;
            case u'[': {
                std::unique_ptr<TToken> set;
                if (!FindPatternReadSet(text, i, set)) return false;
                push(std::move(set));
                continue;
            }
            case u'(': {
                if (nested) return NotAllowed("(...(...)...)");
                if (i + 1 >= text.size()) return MissingClosing(")");
                auto group = std::make_unique<TToken>();
                TToken* groupToken = group.get();
                // The group is stored before it is compiled, so root owns it if the nested call
                // fails. groupToken stays valid because the vector moves only the owning pointers.
                push(std::move(group));
                // i counts from 0 and position from 1, so the character after the "(" is i + 2.
                int inner = static_cast<int>(i) + 2;
                if (!CompilePattern(*groupToken, text, inner, true, false, 1)) return false;
                // When the text ran out, inner is one past its length; that test must come first
                // to keep the index in range.
                if (inner > static_cast<int>(text.size()) || text[static_cast<std::size_t>(inner - 1)] != u')')
                    return MissingClosing(")");
                // Registered only after its ")" was read, so a group cannot refer to itself:
                // "(a\1)" fails as a bad group number when no group was closed before it.
                top.Groups.push_back(groupToken);
                i = static_cast<std::size_t>(inner - 1);
                continue;
            }
            case u')':
                if (!nested) return NoOpening(")");
                // Tells the outer call where the group ended, as a 1-based position on the ")".
                position = static_cast<int>(i) + 1;
                return EndOfLevel(root, false, nested);
            case u']':
            case u'}':
                return NoOpening(Utf8(c));
            case u'|':
                if (nested) return NotAllowed("(...|...)");
                if (afterBar) return NotAllowed("||");
                // The bars store token counts, not text positions: "ab|c|d" gives a ContextStart
                // of 2 and a ContextEnd of 3. With a single bar the end stays unset.
                if (++bars > 2) return NotAllowed("...|...|...|...");
                (bars == 1 ? root.ContextStart : root.ContextEnd) = static_cast<std::int32_t>(root.Tokens.size());
                afterBar = true;
                continue;
            case u'\\': {
                if (i + 1 >= text.size()) return NeedsFollowingChar();
                const char16_t next = text[++i];
                if (platform::IsAsciiDigit(next)) {
                    const int n = next - u'0';
                    // In a find pattern "\0" is an error, and a number can only name a group that
                    // is already closed.
                    if (n == 0 || n > static_cast<int>(top.Groups.size())) return BadGroupNumber(n);
                    auto reference = std::make_unique<TToken>();
                    reference->Kind = TokenKind::GroupRef;
                    reference->GroupIndex = n - 1;
                    push(std::move(reference));
                    continue;
                }
                if (next < 32) return FailSilently();
                // An escaped operator is stored as its own character: "\?" holds 63, while the
                // bare "?" holds the AnyChar code.
                push(CharToken({next, false}));
                continue;
            }
            default:
                break;
            }
        }
        // Reached by anything that is no operator, and by each character when wildcards are off,
        // so "*" or "(" is then an ordinary character.
        PatternChar pc;
        if (ReadPatternChar(text, i, replacePattern, pc) == Read::Failed) return false;
        if (pc.isCode && pc.code == PatternCode::WhiteSpace) push(WhiteSpaceToken());
        else push(CharToken(pc));
    }
    // One past the end tells the outer call that a group met no ")".
    position = static_cast<int>(text.size()) + 1;
    if (nested) return true;  // the caller reports the missing ")"
    return EndOfLevel(root, replacePattern, nested);
}

}  // namespace proofing
