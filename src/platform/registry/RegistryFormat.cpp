/*
 * Turns a registry tree into lines of text and back. Writing goes depth first: a key's line, then
 * its values, then its children, with one path string that grows and is cut back on the way.
 * Reading hands each line to a LineReader and remembers the current key, to which value lines are
 * added, so the order of lines matters. A line that cannot be read fails the whole text and may
 * leave the tree half filled, so the caller has to throw that tree away.
 */
#include "platform/core/Ascii.h"
#include "platform/registry/RegistryFormat.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/Registry.h"

namespace platform::registry {

namespace {

constexpr char kHeader[] = "QuilloraRegistry";
constexpr char kHex[] = "0123456789abcdef";

// Escaping control bytes keeps a value on one line: the reader splits the text at newlines before
// it looks at quotes, so a newline has to be written as \x0a. Bytes from 0x80 up pass unchanged,
// which leaves UTF-8 text readable.
void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char ch : text) {
        // Where char is signed, a byte such as 0xC3 would be negative, count as a control byte and
        // index kHex out of range.
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void AppendHex(std::string& out, const std::string& bytes) {
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
}

void AppendValue(std::string& out, const RegValue& value) {
    AppendQuoted(out, value.name);
    const std::string& data = value.data;
    // The short form is used only for data ending in a NUL, because the reader always adds one.
    // "ab" with its NUL is written as sz "ab"; without it, as type 1 hex 6162, so both come back
    // exactly.
    if (value.type == REG_SZ && !data.empty() && data.back() == '\0') {
        out += " sz ";
        AppendQuoted(out, data.substr(0, data.size() - 1));
    } else if (value.type == REG_DWORD && data.size() == 4) {
        std::uint32_t n = 0;
        // The data is little-endian, so the loop starts at the highest byte: 0a 01 00 00 gives 1 *
        // 256 + 10 = 266. A REG_DWORD of another size takes the hex form below.
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(data[i]);
        out += " dword " + std::to_string(n);
    } else {
        out += value.type == REG_BINARY ? " binary " : " type " + std::to_string(value.type) + " hex ";
        AppendHex(out, data);
    }
    out += '\n';
}

// `path` holds the quoted names of all levels above, each with a leading space. This key adds its
// own name, its children build on that, and the resize at the end restores the string for the next
// sibling. The values must come before the children, or they would be read as belonging to the
// last child.
void AppendKey(std::string& out, const RegNode& node, std::string& path) {
    std::size_t mark = path.size();
    path += ' ';
    AppendQuoted(path, node.name);
    out += "key" + path + "\n";
    for (const auto& value : node.values)
        AppendValue(out, value);
    for (const auto& child : node.children)
        AppendKey(out, *child, path);
    path.resize(mark);
}

// Reads the tokens of one line: quoted texts (unescaped) and bare words.
class LineReader {
public:
    // Keeps a view of the line, not a copy, so the text must outlive the reader.
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() {
        SkipSpaces();
        return pos_ >= line_.size();
    }
    bool NextIsQuoted() {
        SkipSpaces();
        return pos_ < line_.size() && line_[pos_] == '"';
    }

    // Returns the unescaped text and leaves the position after the closing quote. Anything but a
    // quote at the start, an unknown escape or a missing end quote gives nullopt; the position is
    // then somewhere inside the line, so the line must be given up.
    std::optional<std::string> Quoted() {
        SkipSpaces();
        if (pos_ >= line_.size() || line_[pos_] != '"')
            return std::nullopt;
        std::string out;
        for (++pos_; pos_ < line_.size(); ++pos_) {
            char c = line_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++pos_ >= line_.size())
                return std::nullopt;
            c = line_[pos_];
            if (c == '"' || c == '\\') {
                out += c;
            } else if (c == 'x' && pos_ + 2 < line_.size()) {
                int hi = HexDigitValue(line_[pos_ + 1]), lo = HexDigitValue(line_[pos_ + 2]);
                if (hi < 0 || lo < 0)
                    return std::nullopt;
                out += static_cast<char>(hi * 16 + lo);
                // Moves to the second hex digit; the loop's own step then passes it.
                pos_ += 2;
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;  // no closing quote
    }

    // Ends only at a blank, so key"A" without a space is one word and not the word key. At the end
    // of the line the result is empty.
    std::string_view Word() {
        SkipSpaces();
        std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t')
            ++pos_;
        return line_.substr(start, pos_ - start);
    }

    std::optional<std::uint32_t> Number() {
        std::string_view word = Word();
        std::uint32_t n = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
        // The number must fill the whole word and fit in 32 bits: "12x", "-1" and "4294967296" are
        // all refused.
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            return std::nullopt;
        return n;
    }

    // An absent word is empty data.
    std::optional<std::string> HexBytes() {
        std::string_view word = Word();
        if (word.size() % 2 != 0)
            return std::nullopt;
        std::string out;
        for (std::size_t i = 0; i < word.size(); i += 2) {
            int hi = HexDigitValue(word[i]), lo = HexDigitValue(word[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
        }
        return out;
    }

private:
    void SkipSpaces() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t'))
            ++pos_;
    }

    std::string_view line_;
    std::size_t pos_ = 0;
};

// The key a key line names, created with its missing levels; null for a bad line.
RegNode* ReadKeyLine(LineReader& reader, RegNode& root, const FILETIME& time) {
    // The walk starts at the root for each key line, so the line has to name every level. A line
    // without names gives the root itself.
    RegNode* node = &root;
    while (!reader.AtEnd()) {
        auto name = reader.Quoted();
        // A backslash separates the levels of a registry path, so a name holding one could not be
        // reached through the Reg calls.
        if (!name || name->empty() || name->size() > kMaxKeyNameBytes || name->find('\\') != std::string::npos)
            return nullptr;
        auto child = node->FindChild(FoldName(*name));
        // The raw pointer stays valid after the local shared_ptr is gone, because the parent node
        // owns the child.
        node = child ? child.get() : node->AddChild(*name, time).get();
    }
    return node;
}

bool ReadValueLine(LineReader& reader, RegNode& key) {
    auto name = reader.Quoted();
    if (!name || name->size() > kMaxValueNameBytes)
        return false;
    RegValue value;
    value.name = *name;
    value.folded = FoldName(*name);
    std::string_view kind = reader.Word();
    if (kind == "sz") {
        auto text = reader.Quoted();
        if (!text)
            return false;
        value.type = REG_SZ;
        // Puts back the NUL that AppendValue left out.
        value.data = *text + '\0';
    } else if (kind == "dword") {
        auto n = reader.Number();
        if (!n)
            return false;
        value.type = REG_DWORD;
        // Lowest byte first, the reverse of AppendValue: 266 becomes 0a 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((*n >> (8 * i)) & 0xFF);
    } else if (kind == "binary" || kind == "type") {
        std::optional<std::uint32_t> type = REG_BINARY;
        // The number is read before the word "hex", as both tests move the reader along; the order
        // must match the one written.
        if (kind == "type" && (!(type = reader.Number()) || reader.Word() != "hex"))
            return false;
        auto bytes = reader.HexBytes();
        if (!bytes)
            return false;
        value.type = *type;
        value.data = std::move(*bytes);
    } else {
        return false;
    }
    // Text left over after the data makes the line bad.
    if (!reader.AtEnd() || value.data.size() > kMaxValueBytes)
        return false;
    // When two lines under one key have names that fold alike, the later one wins and takes the
    // earlier one's place, so a folded name occurs once per key.
    if (RegValue* existing = key.FindValue(value.folded))
        *existing = std::move(value);
    else
        key.values.push_back(std::move(value));
    return true;
}

}  // namespace

std::string WriteRegistryText(const RegNode& root) {
    std::string out = std::string(kHeader) + " 1\n";
    // The root has no key line of its own. Its values must come first, where the reader still has
    // the root as its current key.
    for (const auto& value : root.values)
        AppendValue(out, value);
    std::string path;
    for (const auto& child : root.children)
        AppendKey(out, *child, path);
    return out;
}

bool ReadRegistryText(const std::string& text, RegNode& root, const FILETIME& time) {
    bool headerSeen = false;
    RegNode* current = &root;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline; `start` then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        LineReader reader(line);
        // AtEnd comes first because front() must not be called on an empty line. Comment signs
        // count only in the first column, and such lines may also stand before the header.
        if (reader.AtEnd() || line.front() == ';' || line.front() == '#')
            continue;
        if (!headerSeen) {
            if (reader.Word() != kHeader || reader.Number() != 1u || !reader.AtEnd())
                return false;
            headerSeen = true;
        } else if (reader.NextIsQuoted()) {
            if (!ReadValueLine(reader, *current))
                return false;
        } else if (reader.Word() == "key") {
            current = ReadKeyLine(reader, root, time);
            if (current == nullptr)
                return false;
        } else {
            return false;
        }
    }
    // Text without a header, including an empty file, is not a store.
    return headerSeen;
}

}  // namespace platform::registry
