#include "files/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/CodePages.h"
#include "framework/CodePoint.h"
#include "platform/core/Utf8.h"

namespace {

// Longest entity worth looking at: "&#x10FFFF;" and the five names all fit.
constexpr std::size_t kMaxEntityLength = 12;

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsNameEnd(unsigned char c) { return c == '/' || c == '>' || IsSpace(c); }
inline bool IsAttrNameEnd(unsigned char c) { return c == '=' || IsNameEnd(c); }
inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code of a character reference ("#65", "#x41"), 0 when it is not one.
char32_t ParseCharRef(std::string_view body) {
    if (body.size() < 2 || body[0] != '#')
        return 0;
    const bool hex = body[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    if (i == body.size())
        return 0;
    char32_t value = 0;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF)
            return 0;
    }
    return value;
}

// An entity at text[0] == '&': appends its character (or nothing) and returns the bytes used.
// An ampersand without a nearby ";" is kept as it is.
std::size_t DecodeEntity(std::string_view text, char terminator, std::u16string& out) {
    const std::size_t limit = std::min(text.size(), kMaxEntityLength);
    std::size_t semi = 1;
    while (semi < limit && text[semi] != ';' && text[semi] != terminator && text[semi] != '<' && text[semi] != '&')
        ++semi;
    if (semi >= limit || text[semi] != ';') {
        out.push_back(u'&');
        return 1;
    }
    const std::string_view body = text.substr(1, semi - 1);
    char32_t code = 0;
    if (body == "lt")
        code = '<';
    else if (body == "gt")
        code = '>';
    else if (body == "amp")
        code = '&';
    else if (body == "apos")
        code = '\'';
    else if (body == "quot")
        code = '"';
    else
        code = ParseCharRef(body);
    // Controls, surrogate halves and unknown names are dropped.
    if (code >= 32 && (code < 0xD800 || code > 0xDFFF))
        AppendCodePoint(out, code);
    return semi + 1;
}

// One UTF-8 sequence starting with a byte of 0x80 or above; a bad byte gives U+FFFD alone.
// Surrogates written as three-byte sequences (older files) pass through as code units.
std::size_t DecodeMultiByte(const unsigned char* p, std::size_t left, std::u16string& out) {
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF && left >= 2 && IsContinuation(p[1])) {
        out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && left >= 3 && IsContinuation(p[1]) && IsContinuation(p[2]) &&
        (c != 0xE0 || p[1] >= 0xA0)) {
        out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && left >= 4 && IsContinuation(p[1]) && IsContinuation(p[2]) &&
        IsContinuation(p[3])) {
        const char32_t code = (static_cast<char32_t>(c & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                              ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            AppendCodePoint(out, code);
            return 4;
        }
    }
    out.push_back(u'\uFFFD');
    return 1;
}

bool IsValidUtf8(std::string_view text) {
    std::u16string scratch;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        scratch.clear();
        i += DecodeMultiByte(p + i, text.size() - i, scratch);
        if (scratch[0] == u'\uFFFD')
            return false;
    }
    return true;
}

void TrimSpaces(std::u16string& text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    std::size_t start = 0;
    while (start < end && text[start] == u' ')
        ++start;
    if (end < text.size())
        text.resize(end);
    if (start > 0)
        text.erase(0, start);
}

// ODT keeps the spaces of the elements that hold running text.
bool OdtKeepsSpace(const std::string& name) {
    if (name == "text:a" || name == "text:h" || name == "text:p" || name == "text:span" || name == "text:bookmark")
        return true;
    if (name.starts_with("text:bookmark-e") || name.starts_with("text:bookmark-s"))
        return true;
    if (name.size() > 13 && name.starts_with("text:ref-poin"))
        return true;
    return name.size() == 11 && name.starts_with("number:t");
}

}  // namespace

namespace xmlreader {

class Parser {
public:
    explicit Parser(std::string_view data, std::vector<std::string> streamPath = {})
        : begin_(data.data()), p_(data.data()), end_(data.data() + data.size()), streamPath_(std::move(streamPath)) {
        if (const void* nul = std::memchr(p_, 0, data.size()))
            end_ = static_cast<const char*>(nul);
    }
    // Reads from source as the reading needs it.
    Parser(TXmlSource& source, std::vector<std::string> streamPath)
        : begin_(nullptr), p_(nullptr), end_(nullptr), streamPath_(std::move(streamPath)), source_(&source) {}

    // Reads one token (an element's start or end, a piece of text, other markup); false at the
    // end of the input and once nesting went too deep.
    bool Step();
    // The bytes of the input read so far, and in all.
    std::size_t Read() const { return base_ + static_cast<std::size_t>(p_ - begin_); }
    std::size_t Size() const { return source_ ? source_->Size() : static_cast<std::size_t>(end_ - begin_); }
    // The input from offset from (not below keep_) to Read().
    std::string_view Since(std::size_t from) const { return {begin_ + (from - base_), Read() - from}; }
    // Read from a source, the input from this offset on stays held; before it, it may go.
    std::size_t keep_ = 0;

    TXML* root_ = nullptr;
    std::vector<TXML*> open_;
    bool failed_ = false;
    // The input ended with elements still open.
    bool endedEarly_ = false;
    // The streamed element once its start tag is read, and whether its end tag was.
    TXML* stream_ = nullptr;
    bool streamEnded_ = false;

private:
    // What one "<" started.
    enum class Token { Element, EmptyElement, Markup };

    // Read from a source: reads on until the token at p_ is whole in the buffer, or the input
    // has ended.
    void Fill();
    bool TokenWhole();
    bool TagWhole(const char* lt) const;
    void ReadMore();

    Token ReadToken(TXML* parent, TXML*& element);
    void ReadMarkup(TXML* parent, std::string_view name);
    bool ReadStartTag(TXML* node);
    void ReadText(TXML* node, std::string_view piece, bool raw);
    void SkipPast(char c);
    bool ShouldTrim(const TXML* node) const;
    void Push(TXML* element);
    void Pop();
    // Stops reading when nesting goes too deep; counted so that the open can say why it failed.
    // The tree is the owner's to free.
    void Fail();

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<std::string> streamPath_;
    // How many names of streamPath_ the open elements from the root down match.
    std::size_t matched_ = 0;
    // Read from a source: the input held, from the input offset base_ on.
    TXmlSource* source_ = nullptr;
    std::string buffer_;
    std::size_t base_ = 0;
    bool sourceEnded_ = false;
};

void Parser::Fill() {
    while (!sourceEnded_ && !TokenWhole())
        ReadMore();
}

bool Parser::TokenWhole() {
    // Once the root has ended, nothing more is read.
    if (open_.empty() && root_)
        return true;
    if (!p_ || p_ >= end_)
        return false;
    if (open_.empty()) {
        const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
        if (!lt) {
            // Text before the root is skipped in any case.
            p_ = end_;
            return false;
        }
        return TagWhole(static_cast<const char*>(lt));
    }
    if (*p_ != '<')
        return std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_)) != nullptr;
    return TagWhole(p_);
}

// Whether the markup at lt ends within the buffer, as ReadToken would read it.
bool Parser::TagWhole(const char* lt) const {
    if (end_ - lt < 2)
        return false;
    const auto rest = [this](const char* from) { return std::string_view(from, static_cast<std::size_t>(end_ - from)); };
    if (lt[1] == '/')
        return rest(lt).find('>') != std::string_view::npos;
    const char* q = lt + 1;
    while (q < end_ && !IsNameEnd(static_cast<unsigned char>(*q)))
        ++q;
    if (q == end_)
        return false;
    const std::string_view name(lt + 1, static_cast<std::size_t>(q - lt - 1));
    if (name.empty() || name[0] == '!' || name[0] == '?') {
        if (name.starts_with("!--"))
            return rest(lt + 1).find("-->", 3) != std::string_view::npos;
        if (name.starts_with("![CDATA["))
            return rest(lt + 1).find("]]>", 8) != std::string_view::npos;
        int depth = 1;
        for (const char* r = lt + 1; r < end_; ++r) {
            if (*r == '<')
                ++depth;
            else if (*r == '>' && --depth == 0)
                return true;
        }
        return false;
    }
    // The start tag's attributes, as ReadStartTag steps over them.
    while (q < end_) {
        const auto c = static_cast<unsigned char>(*q);
        if (IsSpace(c)) {
            ++q;
            continue;
        }
        if (c == '/')
            return rest(q).find('>') != std::string_view::npos;
        if (c == '>')
            return true;
        while (q < end_ && !IsAttrNameEnd(static_cast<unsigned char>(*q)))
            ++q;
        while (q < end_ && (*q == '=' || IsSpace(static_cast<unsigned char>(*q))))
            ++q;
        if (q >= end_)
            return false;
        if (*q != '\'' && *q != '"')
            continue;
        const std::size_t close = rest(q + 1).find(*q);
        if (close == std::string_view::npos)
            return false;
        q += close + 2;
    }
    return false;
}

void Parser::ReadMore() {
    constexpr std::size_t kPiece = 65536;
    std::size_t at = p_ ? static_cast<std::size_t>(p_ - begin_) : 0;
    // What lies before both the token and the kept child goes once it is most of the buffer.
    const std::size_t keep = std::min(keep_ > base_ ? keep_ - base_ : 0, at);
    if (keep >= kPiece && keep * 2 >= buffer_.size()) {
        buffer_.erase(0, keep);
        base_ += keep;
        at -= keep;
    }
    // A token longer than the pieces read so far doubles what is read, so that a long one is
    // looked over a bounded number of times.
    const std::size_t want = std::max(kPiece, buffer_.size() - at);
    const std::size_t old = buffer_.size();
    buffer_.resize(old + want);
    std::size_t got = 0;
    while (got < want) {
        const std::size_t n = source_->Read(buffer_.data() + old + got, want - got);
        if (n == 0) {
            sourceEnded_ = true;
            break;
        }
        got += n;
    }
    // A NUL byte ends the input.
    if (const void* nul = std::memchr(buffer_.data() + old, 0, got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(nul) - (buffer_.data() + old));
        sourceEnded_ = true;
    }
    buffer_.resize(old + got);
    begin_ = buffer_.data();
    p_ = begin_ + at;
    end_ = begin_ + buffer_.size();
}

void Parser::SkipPast(char c) {
    const void* found = std::memchr(p_, c, static_cast<std::size_t>(end_ - p_));
    p_ = found ? static_cast<const char*>(found) + 1 : end_;
}

bool Parser::ShouldTrim(const TXML* node) const {
    if (XmlOdtMode)
        return !OdtKeepsSpace(node->Name);
    return XmlTrimText && node->PreserveSpace == 0;
}

void Parser::Push(TXML* element) {
    open_.push_back(element);
    if (stream_ || matched_ + 1 != open_.size() || matched_ >= streamPath_.size() ||
        element->Name != streamPath_[matched_])
        return;
    if (++matched_ == streamPath_.size())
        stream_ = element;
}

void Parser::Pop() {
    if (open_.back() == stream_)
        streamEnded_ = true;
    open_.pop_back();
    matched_ = std::min(matched_, open_.size());
}

void Parser::Fail() {
    failed_ = true;
    ++XmlReadsTooDeep;
    open_.clear();
}

bool Parser::Step() {
    if (failed_)
        return false;
    if (source_)
        Fill();
    if (open_.empty()) {
        if (root_)
            return false;
        const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
        if (!lt) {
            p_ = end_;
            return false;
        }
        p_ = static_cast<const char*>(lt);
        TXML* element = nullptr;
        const Token token = ReadToken(nullptr, element);
        if (token == Token::Markup)
            return true;
        root_ = element;
        if (token == Token::Element)
            Push(element);
        return true;
    }
    if (p_ >= end_) {
        endedEarly_ = true;
        return false;
    }
    TXML* node = open_.back();
    if (*p_ != '<') {
        const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
        const char* stop = lt ? static_cast<const char*>(lt) : end_;
        ReadText(node, std::string_view(p_, static_cast<std::size_t>(stop - p_)), false);
        p_ = stop;
        return true;
    }
    if (p_ + 1 < end_ && p_[1] == '/') {
        SkipPast('>');
        // An end tag cut off before its ">" still closes its element, but the input was cut.
        if (p_ == end_ && end_[-1] != '>')
            endedEarly_ = true;
        Pop();
        return true;
    }
    TXML* element = nullptr;
    const Token token = ReadToken(node, element);
    if (token == Token::Markup)
        return true;
    node->Add(element);
    if (token == Token::Element) {
        if (static_cast<int>(open_.size()) >= kMaxXmlDepth) {
            Fail();
            return false;
        }
        Push(element);
    }
    return true;
}

Parser::Token Parser::ReadToken(TXML* parent, TXML*& element) {
    const char* nameStart = ++p_;
    while (p_ < end_ && !IsNameEnd(static_cast<unsigned char>(*p_)))
        ++p_;
    const std::string_view name(nameStart, static_cast<std::size_t>(p_ - nameStart));
    if (name.empty() || name[0] == '!' || name[0] == '?') {
        p_ = nameStart;
        ReadMarkup(parent, name);
        return Token::Markup;
    }
    TXML* node = NewXmlNode();
    node->Name.assign(name);
    node->Parent = parent;
    if (parent)
        node->PreserveSpace = parent->PreserveSpace;
    element = node;
    return ReadStartTag(node) ? Token::EmptyElement : Token::Element;
}

// p_ is just after the "<" of a comment, CDATA section, declaration or instruction.
void Parser::ReadMarkup(TXML* parent, std::string_view name) {
    const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    if (name.starts_with("!--")) {
        const std::size_t close = rest.find("-->", 3);
        const std::string_view body = rest.substr(3, close == std::string_view::npos ? std::string_view::npos : close - 3);
        p_ = close == std::string_view::npos ? end_ : p_ + close + 3;
        // A private comment " qlr:name=value " becomes a child holding the value.
        if (!parent || body.size() < 6 || body.substr(1, 4) != "qlr:")
            return;
        const std::string_view inner = body.substr(1, body.size() - 2);
        const std::size_t eq = inner.find('=');
        if (eq == std::string_view::npos)
            return;
        TXML* node = NewXmlNode();
        node->Name.assign(inner.substr(0, eq));
        const std::string_view value = inner.substr(eq + 1);
        // Written as UTF-8 now; older files held the system code page.
        node->Text = IsValidUtf8(value) ? Utf8ToWide(value) : AnsiToWideCP(value, DefaultCodePage);
        node->Parent = parent;
        parent->Add(node);
        return;
    }
    if (name.starts_with("![CDATA[")) {
        const std::size_t close = rest.find("]]>", 8);
        const std::string_view body = rest.substr(8, close == std::string_view::npos ? std::string_view::npos : close - 8);
        p_ = close == std::string_view::npos ? end_ : p_ + close + 3;
        if (parent)
            ReadText(parent, body, true);
        return;
    }
    // A declaration or instruction: skipped to the ">" that balances its "<".
    int depth = 1;
    for (; p_ < end_; ++p_) {
        if (*p_ == '<') {
            ++depth;
        } else if (*p_ == '>' && --depth == 0) {
            ++p_;
            return;
        }
    }
}

// Reads attributes up to the end of the start tag; true for an empty element ("/>").
bool Parser::ReadStartTag(TXML* node) {
    while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (IsSpace(c)) {
            ++p_;
            continue;
        }
        if (c == '/') {
            SkipPast('>');
            return true;
        }
        if (c == '>') {
            ++p_;
            return false;
        }
        const char* nameStart = p_;
        while (p_ < end_ && !IsAttrNameEnd(static_cast<unsigned char>(*p_)))
            ++p_;
        const std::string_view name(nameStart, static_cast<std::size_t>(p_ - nameStart));
        while (p_ < end_ && (*p_ == '=' || IsSpace(static_cast<unsigned char>(*p_))))
            ++p_;
        if (p_ < end_ && *p_ == '\'') {
            // Values in single quotes are dropped, but skipped whole so a ">" inside stays text.
            ++p_;
            SkipPast('\'');
            continue;
        }
        if (p_ >= end_ || *p_ != '"')
            continue;
        ++p_;
        std::u16string value;
        p_ += DecodeXmlText(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), '"', value);
        if (p_ < end_)
            ++p_;
        if (name.empty())
            continue;
        if (!XmlOdtMode && name == "xml:space")
            node->PreserveSpace = value == u"default" ? 0 : 1;
        XmlAttrNames().emplace_back(name);
        XmlAttrValues().push_back(std::move(value));
        const auto index = static_cast<std::int32_t>(XmlAttrNames().size()) - 1;
        if (node->FirstAttr < 0)
            node->FirstAttr = index;
        node->LastAttr = index;
    }
    return false;
}

void Parser::ReadText(TXML* node, std::string_view piece, bool raw) {
    const bool trim = ShouldTrim(node);
    TXML* target = node;
    if (XmlContentNodes) {
        target = NewXmlNode();
        target->Name.assign("content:qlr");
        target->Parent = node;
    }
    if (raw) {
        // CDATA: no entities, the same character rules otherwise.
        std::u16string decoded;
        for (std::size_t at = 0; at < piece.size();) {
            const std::size_t amp = piece.find('&', at);
            const std::size_t stop = amp == std::string_view::npos ? piece.size() : amp;
            DecodeXmlText(piece.substr(at, stop - at), '\0', decoded);
            if (stop < piece.size())
                decoded.push_back(u'&');
            at = stop + 1;
        }
        target->Text += decoded;
    } else {
        DecodeXmlText(piece, '<', target->Text);
    }
    if (trim)
        TrimSpaces(target->Text);
    if (target != node) {
        if (target->Text.empty())
            FreeXmlTree(target);
        else
            node->Add(target);
    }
}

}  // namespace xmlreader

std::size_t DecodeXmlText(std::string_view text, char terminator, std::u16string& out) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto term = static_cast<unsigned char>(terminator);
    const auto* p = begin;
    while (p < end) {
        const unsigned char c = *p;
        if (c == term)
            break;
        if (c >= 32 && c < 0x80 && c != '&') {
            // A run of plain ASCII is widened in one step.
            const auto* run = p;
            while (p < end && *p >= 32 && *p < 0x80 && *p != '&' && *p != term)
                ++p;
            const std::size_t n = static_cast<std::size_t>(p - run);
            const std::size_t old = out.size();
            out.resize(old + n);
            char16_t* dest = out.data() + old;
            for (std::size_t i = 0; i < n; ++i)
                dest[i] = run[i];
            continue;
        }
        if (c == '&') {
            p += DecodeEntity(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)),
                              terminator, out);
        } else if (c >= 0x80) {
            p += DecodeMultiByte(p, static_cast<std::size_t>(end - p), out);
        } else {
            // In ODT text a line break or a tab is white space like a space (tabs are elements).
            if (XmlOdtMode && (c == '\n' || c == '\r' || c == '\t'))
                out.push_back(u' ');
            else if (c == '\t')
                out.push_back(u'\t');
            ++p;
        }
    }
    return static_cast<std::size_t>(p - begin);
}

void XmlToUtf8(std::string& data) {
    if (data.size() < 2)
        return;
    const auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    bool little;
    std::size_t at = 0;
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        little = true, at = 2;
    else if (byte(0) == 0xFE && byte(1) == 0xFF)
        little = false, at = 2;
    else if (byte(0) == '<' && byte(1) == 0)
        little = true;
    else if (byte(0) == 0 && byte(1) == '<')
        little = false;
    else
        return;
    const auto unit = [&](std::size_t i) -> char32_t {
        return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    std::string out;
    out.reserve(data.size() / 2 + data.size() / 8);
    for (; at + 1 < data.size(); at += 2) {
        char32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < data.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        platform::AppendUtf8(out, code);
    }
    data = std::move(out);
}

TXML* ParseXml(std::string_view data) {
    xmlreader::Parser parser(data);
    while (parser.Step()) {
    }
    if (parser.failed_) {
        FreeXmlTree(parser.root_);
        return EmptyXmlNode();
    }
    return parser.root_ ? parser.root_ : EmptyXmlNode();
}

XmlReadSwitches::XmlReadSwitches(bool trim, bool contentNodes, bool odt)
    : trim_(XmlTrimText), contentNodes_(XmlContentNodes), odt_(XmlOdtMode) {
    XmlTrimText = trim;
    XmlContentNodes = contentNodes;
    XmlOdtMode = odt;
}

XmlReadSwitches::~XmlReadSwitches() {
    XmlTrimText = trim_;
    XmlContentNodes = contentNodes_;
    XmlOdtMode = odt_;
}

TXmlPullReader::TXmlPullReader(std::string_view data, std::vector<std::string> streamPath)
    : parser_(std::make_unique<xmlreader::Parser>(data, std::move(streamPath))),
      trim_(XmlTrimText), contentNodes_(XmlContentNodes), odt_(XmlOdtMode) {}

TXmlPullReader::TXmlPullReader(std::unique_ptr<TXmlSource> source, std::vector<std::string> streamPath)
    : source_(std::move(source)), parser_(std::make_unique<xmlreader::Parser>(*source_, std::move(streamPath))),
      trim_(XmlTrimText), contentNodes_(XmlContentNodes), odt_(XmlOdtMode) {
    // Until a child is asked for, only the markup being read is held.
    parser_->keep_ = static_cast<std::size_t>(-1);
}

TXmlPullReader::~TXmlPullReader() = default;

TXML* TXmlPullReader::ReadHead() {
    xmlreader::Parser& parser = *parser_;
    const XmlReadSwitches switches(trim_, contentNodes_, odt_);
    while (!parser.stream_ && parser.Step()) {
    }
    if (parser.failed_) {
        FreeXmlTree(parser.root_);
        parser.root_ = parser.stream_ = nullptr;
    }
    return parser.root_ ? parser.root_ : EmptyXmlNode();
}

TXML* TXmlPullReader::Next() {
    xmlreader::Parser& parser = *parser_;
    TXML* stream = parser.stream_;
    if (!stream)
        return nullptr;
    const XmlReadSwitches switches(trim_, contentNodes_, odt_);
    attrsBefore_ = XmlAttrNames().size();
    parser.keep_ = parser.Read();
    while (!parser.streamEnded_) {
        const bool more = parser.Step();
        if (parser.failed_)
            return nullptr;
        // A child is whole once the streamed element is again the innermost open one; at the
        // end of the input an unclosed child is given as it stands.
        if (stream->Count() > 0 && (!more || parser.open_.back() == stream)) {
            TXML* child = stream->Child(0);
            stream->Delete(0);
            attrsGiven_ = XmlAttrNames().size();
            return child;
        }
        if (!more)
            return nullptr;
    }
    // What follows the streamed element joins the tree.
    while (parser.Step()) {
    }
    return nullptr;
}

void TXmlPullReader::Release(TXML* child) {
    FreeXmlTree(child);
    TrimAttrs(attrsBefore_);
}

void TXmlPullReader::TrimAttrs(std::size_t start) {
    // The children's attributes end the lists unless something read since added its own.
    const std::size_t size = XmlAttrNames().size();
    if (size == attrsGiven_ && start <= size) {
        XmlAttrNames().resize(start);
        XmlAttrValues().resize(start);
    }
}

bool TXmlPullReader::ReadEach(const std::function<bool(TXML*)>& read, const std::function<void()>& atEnd) {
    // The children read since read last let go, freed together once it does (or on the way out).
    struct Held {
        std::vector<TXML*> children;
        std::size_t attrsStart = 0;
        ~Held() {
            for (TXML* child : children)
                FreeXmlTree(child);
        }
    } held;
    while (TXML* child = Next()) {
        if (held.children.empty())
            held.attrsStart = attrsBefore_;
        held.children.push_back(child);
        if (!read(child))
            continue;
        for (TXML* done : held.children)
            FreeXmlTree(done);
        held.children.clear();
        TrimAttrs(held.attrsStart);
    }
    if (atEnd)
        atEnd();
    return !Failed();
}

bool TXmlPullReader::Failed() const { return parser_->failed_; }

bool TXmlPullReader::SourceFailed() const { return source_ && source_->Failed(); }

std::string_view TXmlPullReader::LastChildText() const {
    const std::size_t from = parser_->keep_;
    return from <= parser_->Read() ? parser_->Since(from) : std::string_view();
}

bool TXmlPullReader::EndedEarly() const { return parser_->endedEarly_; }

std::size_t TXmlPullReader::BytesRead() const { return parser_->Read(); }

std::size_t TXmlPullReader::BytesInAll() const { return parser_->Size(); }
