/*
 * Turns field instruction text into option values and builds such text from them. Most parsers
 * call TokenizeFieldInstruction, which drops the field name, then walk the tokens by index and
 * step past the argument a switch has used. Symbol codes and number styles are instead searched
 * for in the raw text. The hyperlink and contents builders escape their arguments, and the
 * tokenizer undoes that when the text is read again.
 */
#include "model/FieldInstructions.h"

#include <algorithm>

#include "framework/Format.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Styles.h"
#include "platform/Nls.h"

namespace model {

namespace {

using Tokens = std::vector<std::u16string>;

bool IsSwitch(std::u16string_view token) {
    return !token.empty() && token.front() == u'\\';
}

// The search resumes behind the inserted text, so a replacement is not scanned again: four
// backslashes become two, not one. An empty from would keep the loop running for ever.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Text that is no number gives 0, which ParseIndexArgs treats as not given.
int IntArgument(const std::u16string& token) {
    return StrToIntDef(WideToUtf8(token), 0);
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    out += text;
    out += u'"';
    return out;
}

}  // namespace

// For HYPERLINK "a b" \l "c" the pieces are HYPERLINK, "a b", \l and "c", and the tokens returned
// are a b, \l and c.
std::vector<std::u16string> TokenizeFieldInstruction(std::u16string_view instruction) {
    // Walking backwards, spaces outside quotes become line breaks and a closing quote gets a
    // break after it, so that "a"b splits into two arguments.
    std::u16string text(instruction);
    // Because the walk runs from the end, this turns true at a closing quote and false again at
    // its opening one.
    bool inQuotes = false;
    for (std::size_t i = text.size(); i-- > 0;) {
        const char16_t c = text[i];
        if (c == u' ' && !inQuotes) {
            text[i] = u'\r';
        } else if (c == u'"' && (i == 0 || text[i - 1] != u'\\')) {
            inQuotes = !inQuotes;
            // Inserting behind position i leaves the characters still to be visited where they
            // were.
            if (inQuotes && i + 1 < text.size() && text[i + 1] != u'\r') text.insert(i + 1, 1, u'\r');
        }
    }
    // Must follow the quote pass, which recognises an escaped quote by its original backslash. The
    // stored form \\\" shrinks to \\" here and to \" when the token is pushed.
    text = ReplaceAll(std::move(text), u"\\\\", u"\\");

    Tokens lines;
    std::size_t start = 0;
    // The index runs one past the last character so that the final piece is closed without a
    // trailing break.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            lines.emplace_back(text, start, i - start);
            if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    Tokens tokens;
    for (std::u16string& line : lines) {
        if (!line.empty() && line.front() == u'"') line.erase(0, 1);
        if (!line.empty() && line.back() == u'"') line.pop_back();
        // Runs of spaces and empty quoted arguments end up here, so "" leaves no token at all.
        if (line.empty()) continue;
        tokens.push_back(ReplaceAll(std::move(line), u"\\\"", u"\""));
    }
    // The first remaining token is the field name; leading spaces were already dropped as empty
    // lines.
    if (!tokens.empty()) tokens.erase(tokens.begin());
    return tokens;
}

// Adds no surrounding quotes; callers wrap the result in Quoted. C:\a becomes C:\\a.
std::u16string EscapeFieldArgument(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// The address is the first token not used up by \l or \o, and later plain tokens do not replace
// it. Old output values are cleared first, so a missing part comes back empty.
void ParseHyperlinkArgs(std::u16string_view instruction, std::u16string& address,
                        std::u16string& bookmark, std::u16string* tip) {
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    address.clear();
    bookmark.clear();
    if (tip) tip->clear();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool hasNext = i + 1 < tokens.size();
        if (tokens[i] == u"\\l" && hasNext) {
            bookmark = tokens[++i];
        } else if (tokens[i] == u"\\o" && hasNext) {
            // The argument is skipped even when the caller wants no tip, or it would be taken for
            // the address.
            ++i;
            if (tip) *tip = tokens[i];
        } else if (address.empty()) {
            address = tokens[i];
        }
    }
    // An address that is only a fragment points into the document itself: "#top" becomes bookmark
    // top with no address. An explicit \l keeps its priority.
    if (bookmark.empty() && !address.empty() && address.front() == u'#') {
        bookmark = address.substr(1);
        address.clear();
    }
}

std::u16string BuildFieldHyperlink(std::u16string_view address, std::u16string_view bookmark,
                                   std::u16string_view tip) {
    std::u16string text = u"HYPERLINK ";
    std::u16string target(address);
    // Text with an @ but neither // nor mailto: is taken for a mail address; the // test spares
    // web addresses that contain an @.
    if (target.find(u'@') != std::u16string::npos && target.find(u"//") == std::u16string::npos &&
        target.find(u"mailto:") == std::u16string::npos) {
        target.insert(0, u"mailto:");
    }
    target = EscapeFieldArgument(target);
    if (!bookmark.empty()) {
        if (!target.empty()) text += Quoted(target) + u' ';
        text += u"\\l " + Quoted(EscapeFieldArgument(bookmark));
    } else {
        // Without a bookmark the address is written even when empty, giving HYPERLINK "".
        text += Quoted(target);
    }
    if (!tip.empty()) text += u" \\o " + Quoted(EscapeFieldArgument(tip));
    return text;
}

// Resets only the fields an instruction carries; the title, the template and the style source stay
// as the caller set them.
void ParseTocArgs(std::u16string_view instruction, TGenerateTOC_Options& options) {
    options.pageNumbers = 1;
    options.rightAligned = 0;
    options.leader = 0;
    options.hasSeparator = 0;
    options.levels = 3;
    options.separator.clear();
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::u16string& token = tokens[i];
        const bool hasNext = i + 1 < tokens.size();
        if (token == u"\\e" && hasNext) {
            options.hasSeparator = 1;
            options.separator = tokens[++i];
        } else if (token == u"\\n") {
            options.pageNumbers = 0;
        } else if (token == u"\\o") {
            // The last character of a range starting with 1 is the deepest level: "1-4" gives 4,
            // and "1-0" is raised to 1. A range such as "2-4" leaves the default of 3.
            if (hasNext && !tokens[i + 1].empty() && tokens[i + 1].front() == u'1') {
                const int digit = tokens[++i].back() - u'0';
                options.levels = static_cast<std::uint8_t>(std::clamp(digit, 1, 9));
            }
        } else if (token == u"\\p") {
            // Steps over the argument, such as the single space BuildTocInstruction writes.
            ++i;
        } else if (token.size() == 3 && token[0] == u'\\' && token[1] == u'r') {
            // The digit is one more than the leader value, so \r1 is leader 0 and \r4 is leader 3.
            options.rightAligned = 1;
            // Only the four leader kinds exist; another character keeps the dotless default.
            const int leader = token[2] - u'1';
            options.leader = static_cast<std::uint8_t>(leader >= 0 && leader <= 3 ? leader : 0);
        }
    }
}

std::u16string BuildTocInstruction(const TGenerateTOC_Options& options) {
    std::u16string text = u"TOC \\h \\o \"1-" + Utf8ToWide(std::to_string(options.levels)) + u"\"";
    if (options.pageNumbers) {
        if (options.rightAligned) {
            text += u" \\r";
            // The limit of 8 keeps the character a digit. Leader 255 is written as \r9, which
            // ParseTocArgs reads back as leader 0.
            text += static_cast<char16_t>(u'1' + std::min<int>(options.leader, 8));
        } else {
            text += u" \\p \" \"";
        }
    } else {
        text += u" \\n";
    }
    if (options.hasSeparator) text += u" \\e " + Quoted(EscapeFieldArgument(options.separator));
    return text;
}

void ParseXEField(std::u16string_view instruction, TXEOptions& options) {
    options = TXEOptions{};
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::u16string& token = tokens[i];
        const bool hasNext = i + 1 < tokens.size();
        // Whatever is not a backslash plus one character counts as entry text, and the last such
        // token wins.
        if (token.size() != 2 || token[0] != u'\\') {
            options.entry = token;
        } else if (token == u"\\b") {
            options.bold = 1;
        } else if (token == u"\\i") {
            options.italic = 1;
        } else if (hasNext && (token == u"\\f" || token == u"\\r" || token == u"\\t")) {
            std::u16string& target = token == u"\\f" ? options.identifier
                                      : token == u"\\r" ? options.bookmark
                                                        : options.crossReference;
            target = tokens[++i];
        } else if (token == u"\\y" && hasNext) {
            // The argument of \y is dropped so that it does not replace the entry text.
            ++i;
        }
    }
    options.entry = TrimSpacesW(options.entry);
    options.bookmark = TrimSpacesW(options.bookmark);
}

void ParseIndexArgs(std::u16string_view instruction, TIndexOptions& options) {
    options = TIndexOptions{};
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::u16string& token = tokens[i];
        if (token.size() == 3 && token[0] == u'\\' && token[1] == u'y') {
            // Leader digits 1-4 stand for the kinds 0-3; anything else is no leader switch.
            const int leader = token[2] - u'1';
            if (leader >= 0 && leader <= 3) options.leader = static_cast<std::uint8_t>(leader);
            continue;
        }
        if (token == u"\\r") {
            options.runIn = 1;
            continue;
        }
        if (token.size() != 2 || token[0] != u'\\') continue;
        const char16_t which = token[1];
        if (which != u'b' && which != u'f' && which != u'c' && which != u'e' && which != u'h' &&
            which != u'z') {
            continue;
        }
        // These six switches all consume the following token. At the end of the instruction they
        // see an empty string, so a final \c gives 0 columns.
        const std::u16string next = i + 1 < tokens.size() ? tokens[i + 1] : std::u16string();
        switch (which) {
            case u'b': options.bookmark = next; break;
            case u'f': options.identifier = next; break;
            // \c 7 is limited to 4 columns, and text that is no number gives 0.
            case u'c': options.columns = std::clamp(IntArgument(next), 0, 4); break;
            case u'e': options.rightAlignPageNumbers = next == u"\t" ? 1 : 0; break;
            case u'h': options.headings = 1; break;
            case u'z': options.language = IntArgument(next); break;
        }
        ++i;
    }
    // Read once, on the first call, and kept for the life of the process.
    static const std::int32_t userLanguage = GetUserDefaultLangID();
    if (options.language == 0) options.language = userLanguage;
}

// Searches the whole instruction, not single tokens, and returns the table position plus one, so
// "roman" gives 3.
int NumberStyleFromSwitch(std::u16string_view instruction, int defaultStyle) {
    static constexpr std::u16string_view kWords[4] = {u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
    for (int i = 0; i < 4; ++i) {
        if (instruction.find(kWords[i]) != std::u16string_view::npos) return i + 1;
    }
    return defaultStyle == 255 ? 0 : defaultStyle;
}

std::u16string GetDateTimePicture(std::u16string_view instruction) {
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    // The first index tried is the last but one, so tokens[i + 1] exists; with fewer than two
    // tokens the loop does not run.
    for (std::size_t i = tokens.size() >= 2 ? tokens.size() - 1 : 0; i-- > 0;) {
        if (tokens[i] == u"\\@") return tokens[i + 1];
    }
    return {};
}

int ParseSymbolField(std::u16string_view instruction, std::u16string& fontName) {
    fontName.clear();
    const std::size_t space = instruction.find(u' ');
    // A space with no digits behind it gives code 0, not the question mark.
    if (space == std::u16string_view::npos) return u'?';
    int code = 0;
    for (std::size_t i = space + 1; i < instruction.size() && instruction[i] >= u'0' && instruction[i] <= u'9'; ++i) {
        // A code past the UTF-16 range names no character; stop before it can overflow.
        if (code > 0xFFFFF) break;
        code = code * 10 + (instruction[i] - u'0');
    }
    const std::size_t fontSwitch = instruction.find(u"\\f ");
    if (fontSwitch != std::u16string_view::npos) {
        std::u16string_view name = instruction.substr(fontSwitch + 3);
        while (!name.empty() && (name.front() == u' ' || name.front() == u'"')) name.remove_prefix(1);
        // The name ends at the next quote, or at the end of the instruction when there is none.
        name = name.substr(0, name.find(u'"'));
        fontName = TrimSpacesW(name);
    }
    return code;
}

std::u16string BuildSymbolField(int code, std::u16string_view fontName) {
    std::u16string text = u"SYMBOL " + Utf8ToWide(std::to_string(code)) + u" \\f " + Quoted(fontName);
    if (code >= 128) text += u" \\u";
    return text;
}

bool ParseStyleRefArgs(const TStyleList& styles, std::u16string_view instruction,
                       std::int32_t& styleIndex, bool& numberSwitch, std::u16string& styleName) {
    const Tokens tokens = TokenizeFieldInstruction(instruction);
    bool levelSwitch = false;
    numberSwitch = false;
    styleName.clear();
    bool haveName = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == u"\\l") {
            levelSwitch = true;
        } else if (tokens[i] == u"\\n") {
            numberSwitch = true;
        } else if (tokens[i] == u"\\*") {
            // Skips the format name after \*, so that MERGEFORMAT is not taken for the style.
            ++i;
        } else if (!haveName && !IsSwitch(tokens[i])) {
            styleName = tokens[i];
            haveName = true;
        }
    }
    // Anything from the first comma on is cut before the lookup, so "Heading 1,h1" searches for
    // "Heading 1".
    styleName = styleName.substr(0, styleName.find(u','));
    styleIndex = styles.FindStyle(styleName);
    if (styleIndex == -1) {
        const std::u16string french = FindFrenchBuiltInName(styleName);
        styleIndex = french.empty() ? -1 : styles.FindByBaseName(french);
    }
    // A match replaces the name with the style's display name; otherwise the name from the
    // instruction stays.
    if (styleIndex >= 0) styleName = styles[styleIndex].displayName;
    return levelSwitch;
}

namespace {

// Only ever sets the flags to true, so callers clear them beforehand. The first token that is no
// switch becomes the bookmark.
void ParseRefArgs(std::u16string_view instruction, char16_t secondSwitch, bool* hyperlink,
                  bool* second, std::u16string& bookmark) {
    bookmark.clear();
    bool haveBookmark = false;
    for (const std::u16string& token : TokenizeFieldInstruction(instruction)) {
        if (token == u"\\h") {
            if (hyperlink) *hyperlink = true;
        } else if (token.size() == 2 && token[0] == u'\\' && token[1] == secondSwitch) {
            if (second) *second = true;
        } else if (!haveBookmark && !IsSwitch(token)) {
            // A switch the reader does not know ("\* MERGEFORMAT") names no bookmark.
            bookmark = token;
            haveBookmark = true;
        }
    }
}

}  // namespace

void ParsePageRefArgs(std::u16string_view instruction, bool* hyperlink, bool* relative,
                      std::u16string& bookmark) {
    if (hyperlink) *hyperlink = false;
    if (relative) *relative = false;
    ParseRefArgs(instruction, u'p', hyperlink, relative, bookmark);
}

void ParseNoteRefArgs(std::u16string_view instruction, bool* hyperlink, bool* fSwitch,
                      std::u16string& bookmark) {
    if (hyperlink) *hyperlink = false;
    if (fSwitch) *fSwitch = false;
    ParseRefArgs(instruction, u'f', hyperlink, fSwitch, bookmark);
}

}  // namespace model
