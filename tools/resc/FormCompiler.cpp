/*
 * Turns text descriptions of forms into a binary stream that begins with "TPF0", checking them
 * against a schema of classes, properties, events and enumerations. Schema reads the declarations,
 * Lexer and Parser turn a form's text into a tree, FormSet keeps one tree per class, and Compile
 * settles the component names before Writer checks and emits the tree. The order of calls matters:
 * load the schema files, then Validate, then add the forms, ancestors included, then Compile.
 * Later steps follow parent and type names without testing them again, relying on Validate. Faults
 * are thrown as FormError with a file and line.
 */
#include "resc/FormCompiler.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace formc {

namespace {

// Value type bytes of the binary format, as the reader numbers them.
enum : std::uint8_t {
    // vaNull also serves as the end mark of a list, of a component's properties and of its
    // children.
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaSet = 11, vaLString = 12, vaNil = 13,
};
// Stands where the class name's length byte would otherwise come. A length is at most 63, so the
// value alone tells the two apart.
constexpr std::uint8_t kInheritedPrefix = 0xF1;
constexpr std::size_t kMaxIdent = 63;  // keeps a class name's length byte below the 0xF0 prefixes

// Folds case in the same way as the keys of the schema and form maps, so a scan with Same and a
// map lookup agree on which names are equal.
bool Same(const std::string& a, const std::string& b) {
    return UpperAscii(a) == UpperAscii(b);
}

// The cast matters: bytes from 0x80 up may be negative as char, and std::isalpha is undefined for
// those.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Holds schema names to the rule that Lexer applies to form text, so a declared name can be
// written in a form and its length fits the prefix scheme. The test for empty has to come before
// s[0].
bool IsIdent(const std::string& s) {
    if (s.empty() || s.size() > kMaxIdent || !IsIdentStart(s[0]))
        return false;
    for (char c : s)
        if (!IsIdentChar(c))
            return false;
    return true;
}

// Bytes are kept as they are, carriage returns included; where and line serve only the error
// message.
std::string ReadWholeFile(const std::string& path, const std::string& where, int line) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FormError(where, line, "cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// For example U+00E9 becomes C3 A9: 0xC0 | 3 and 0x80 | 0x29. The caller has already refused
// surrogates and values above 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string UpperAscii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---- Schema

void Schema::Load(const std::string& path) {
    // Reads one declaration per line and may be called for several files, which add to the same
    // maps. Parent and type names are kept as plain text here and looked up in Validate.
    std::istringstream text(ReadWholeFile(path, path, 0));
    std::string line;
    // The class that property, event and method lines belong to. An enum line sets it back to
    // null, so members after an enum need a new class line.
    SchemaClass* current = nullptr;
    static const std::map<std::string, PropKind> kKinds = {
        {"integer", PropKind::Integer}, {"char", PropKind::Char},     {"string", PropKind::String},
        {"boolean", PropKind::Boolean}, {"enum", PropKind::Enum},     {"set", PropKind::Set},
        {"object", PropKind::Object},   {"component", PropKind::Component}, {"list", PropKind::List},
    };
    for (int lineNo = 1; std::getline(text, line); ++lineNo) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        // A word that starts with # ends the line as a comment; a # inside a word stays in it and
        // fails the name check below.
        for (std::string w; fields >> w && w[0] != '#';)
            words.push_back(w);
        if (words.empty())
            continue;
        // Throws, so the code after each check may rely on it, such as on the number of words
        // before indexing. Declarations read before the fault stay in the maps.
        auto fail = [&](const std::string& message) { throw FormError(path, lineNo, message); };
        for (const std::string& w : words)
            if (!IsIdent(w))
                fail("'" + w + "' is not a name");
        const std::string& keyword = words[0];
        if (keyword == "enum") {
            if (words.size() < 3)
                fail("expected enum NAME VALUE...");
            // The key is upper case, so names differing only in case collide, while the entry
            // keeps the declared spelling for output and messages.
            if (!enums_.emplace(UpperAscii(words[1]), SchemaEnum{words[1], {words.begin() + 2, words.end()}}).second)
                fail("enumeration " + words[1] + " declared twice");
            current = nullptr;
        } else if (keyword == "class") {
            if (words.size() < 2 || words.size() > 3)
                fail("expected class NAME PARENT");
            // Only TPersistent may stand without a parent, so a chain of parents that ends has to
            // end there.
            if (words.size() == 2 && !Same(words[1], "TPersistent"))
                fail("class " + words[1] + " needs a parent class");
            SchemaClass cls{words[1], words.size() == 3 ? words[2] : "", {}, {}, path, lineNo};
            auto [it, added] = classes_.emplace(UpperAscii(words[1]), std::move(cls));
            if (!added)
                fail("class " + words[1] + " declared twice");
            // Points at the map's element, because cls has been moved from.
            current = &it->second;
        } else if (keyword == "property" || keyword == "event" || keyword == "method") {
            if (!current)
                fail(keyword + " outside a class");
            if (keyword == "method") {
                if (words.size() != 2)
                    fail("expected method NAME");
                current->methods.push_back(words[1]);
                continue;
            }
            // An event line needs just these defaults; a property line replaces the kind and
            // perhaps the type below.
            SchemaProp prop{words[1], PropKind::Event, "", path, lineNo};
            if (keyword == "event") {
                if (words.size() != 2)
                    fail("expected event NAME");
            } else {
                // A missing kind and an unknown one both give end() and share one message. Kinds
                // are matched in lower case exactly, unlike names.
                auto kind = words.size() >= 3 ? kKinds.find(words[2]) : kKinds.end();
                if (kind == kKinds.end())
                    fail("expected property NAME KIND (integer, char, string, boolean, enum E, set E, "
                         "object C, component C, list)");
                prop.kind = kind->second;
                // "property Align enum TAlign" has four words, "property Width integer" three; any
                // other count is refused.
                bool typed = prop.kind == PropKind::Enum || prop.kind == PropKind::Set ||
                             prop.kind == PropKind::Object || prop.kind == PropKind::Component;
                if (words.size() != (typed ? 4u : 3u))
                    fail(typed ? words[2] + " needs one type name" : words[2] + " takes no type name");
                if (typed)
                    prop.type = words[3];
            }
            // Only the class's own list is searched. A property that an ancestor also has may be
            // declared again, and FindProp then meets the nearer one first.
            for (const SchemaProp& p : current->props)
                if (Same(p.name, prop.name))
                    fail(current->name + "." + prop.name + " declared twice");
            current->props.push_back(std::move(prop));
        } else {
            fail("unknown declaration '" + keyword + "'");
        }
    }
}

// Declarations may come from several files in any order, so references are checked at the end.
void Schema::Validate() const {
    for (const auto& [key, cls] : classes_) {
        int depth = 0;
        for (const SchemaClass* c = &cls; !c->parent.empty(); ++depth) {
            const SchemaClass* parent = FindClass(c->parent);
            if (!parent)
                throw FormError(c->file, c->line, "unknown parent class " + c->parent);
            // A loop such as A under B under A never reaches an empty parent, so a count cuts the
            // climb off. FindProp, HasMethod and InheritsFrom climb without a limit and depend on
            // this check having passed.
            if (depth > 256)
                throw FormError(cls.file, cls.line, "class " + cls.name + " is its own ancestor");
            c = parent;
        }
        for (const SchemaProp& p : cls.props) {
            // Writer dereferences the results of FindEnum and FindClass for these types without a
            // test, so an unknown type must not get past this point.
            if ((p.kind == PropKind::Enum || p.kind == PropKind::Set) && !FindEnum(p.type))
                throw FormError(p.file, p.line, "unknown enumeration " + p.type);
            if ((p.kind == PropKind::Object || p.kind == PropKind::Component) && !FindClass(p.type))
                throw FormError(p.file, p.line, "unknown class " + p.type);
        }
    }
}

// Ignores case and gives null for an unknown name. There is one SchemaClass per class, which lets
// Compile compare pointers to tell classes apart.
const SchemaClass* Schema::FindClass(const std::string& name) const {
    auto it = classes_.find(UpperAscii(name));
    return it == classes_.end() ? nullptr : &it->second;
}

const SchemaEnum* Schema::FindEnum(const std::string& name) const {
    auto it = enums_.find(UpperAscii(name));
    return it == enums_.end() ? nullptr : &it->second;
}

// Searches the class itself and then its parents upwards, so the nearest declaration wins.
const SchemaProp* Schema::FindProp(const SchemaClass& cls, const std::string& name) const {
    for (const SchemaClass* c = &cls; c; c = c->parent.empty() ? nullptr : FindClass(c->parent))
        for (const SchemaProp& p : c->props)
            if (Same(p.name, name))
                return &p;
    return nullptr;
}

bool Schema::HasMethod(const SchemaClass& cls, const std::string& name) const {
    for (const SchemaClass* c = &cls; c; c = c->parent.empty() ? nullptr : FindClass(c->parent))
        for (const std::string& m : c->methods)
            if (Same(m, name))
                return true;
    return false;
}

// A class counts as its own ancestor, so a component property of type T accepts a T as well as its
// descendants.
bool Schema::InheritsFrom(const SchemaClass& cls, const std::string& ancestor) const {
    for (const SchemaClass* c = &cls; c; c = c->parent.empty() ? nullptr : FindClass(c->parent))
        if (Same(c->name, ancestor))
            return true;
    return false;
}

// ---- Parsing form text

namespace {

// An untouched token has the kind End, which is what Next returns at the end of the text, however
// often it is called.
struct Token {
    enum Kind { End, Ident, Integer, String, Symbol } kind = End;
    std::string text;  // identifier, string contents or the symbol
    std::int64_t integer = 0;
    int line = 0;
};

// Cuts the text into tokens on demand. The helpers share pos_ and line_, and each leaves pos_ just
// behind what it has read.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    Token Next() {
        SkipBlanks();
        Token t;
        // Taken after the blanks are skipped, so that the token carries the line it starts on.
        t.line = line_;
        if (pos_ >= text_.size())
            return t;
        char c = text_[pos_];
        if (IsIdentStart(c)) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && IsIdentChar(text_[pos_]))
                ++pos_;
            t.kind = Token::Ident;
            t.text = text_.substr(start, pos_ - start);
            if (t.text.size() > kMaxIdent)
                Fail("a name is longer than " + std::to_string(kMaxIdent) + " characters");
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
                   (c == '-' && pos_ + 1 < text_.size() &&
                    (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '$'))) {
            // A minus belongs to a number only when a digit or $ follows directly: -$10 is -16,
            // while "- 5" is an unexpected character.
            t.kind = Token::Integer;
            bool negative = c == '-';
            if (negative)
                ++pos_;
            t.integer = ReadNumber();
            // The digits alone may reach 0xFFFFFFFF, so this can fall below the 32-bit range;
            // Writer::Value refuses that later.
            if (negative)
                t.integer = -t.integer;
        } else if (c == '\'' || c == '#') {
            // Only parts written together join: in a list, blanks separate the items.
            t.kind = Token::String;
            // 'A'#13'B' therefore gives one token of three characters, and 'A' 'B' gives two
            // tokens.
            while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#'))
                ReadStringPart(t.text);
        } else if (std::string("=:[](),.+").find(c) != std::string::npos) {
            t.kind = Token::Symbol;
            t.text = std::string(1, c);
            ++pos_;
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
        return t;
    }

    [[noreturn]] void Fail(const std::string& message) const { throw FormError(file_, line_, message); }

private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Has to be tested before isspace, which would also accept the newline but not count
            // the line. The comment branch below stops in front of the newline for the same
            // reason.
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    std::int64_t ReadNumber() {
        int base = 10;
        if (pos_ < text_.size() && text_[pos_] == '$') {
            base = 16;
            ++pos_;
        }
        std::int64_t value = 0;
        std::size_t start = pos_;
        // Takes hexadecimal digits in either base and stops at one too large for it. In 12A the
        // loop ends at A, and the check after the loop then refuses the number as malformed.
        while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            char d = text_[pos_];
            int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::toupper(d) - 'A' + 10;
            if (digit >= base)
                break;
            value = value * base + digit;
            // Up to 32 unsigned bits, so that $FFFFFFFF can stand for -1 as the reader stores it.
            if (value > 0xFFFFFFFFLL)
                Fail("a number is too large for 32 bits");
            ++pos_;
        }
        // start lies behind the $, so a lone $ is malformed too.
        if (pos_ == start || (pos_ < text_.size() && IsIdentChar(text_[pos_])))
            Fail("malformed number");
        return value;
    }

    // 'text' with '' for a quote, or #n / #$n for the character of code point n.
    void ReadStringPart(std::string& out) {
        if (text_[pos_] == '#') {
            ++pos_;
            std::int64_t cp = ReadNumber();
            // Surrogates have no UTF-8 form of their own. A negative value cannot occur, since
            // ReadNumber takes no sign.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Fail("#" + std::to_string(cp) + " is not a character");
            AppendUtf8(out, static_cast<std::uint32_t>(cp));
            return;
        }
        ++pos_;
        for (;;) {
            // A string may not run over the end of its line; longer ones are joined with + in the
            // parser.
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail("unterminated string");
            if (text_[pos_] == '\'') {
                // A doubled quote has to be recognised before a single one is taken as the end:
                // 'it''s' gives it's.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    out += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            out += text_[pos_++];
        }
    }

    // Held by reference, so the text and the file name must outlive the lexer.
    const std::string& text_;
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Recursive descent with one token of lookahead. Each method starts with token_ on its first token
// and leaves it on the one after its last, a rule that new methods have to keep.
class Parser {
public:
    // The lexer is given the member file_, not the parameter, because it keeps a reference. That
    // works because file_ is declared, and so initialised, before lexer_.
    Parser(const std::string& text, const std::string& file) : file_(file), lexer_(text, file_) { Advance(); }

    FormComponent Root() {
        FormComponent root = Component();
        if (token_.kind != Token::End)
            Fail("text after the form's final 'end'");
        return root;
    }

private:
    void Advance() { token_ = lexer_.Next(); }
    // Reports the line of the lookahead token, which may lie below the line where something was
    // left out.
    [[noreturn]] void Fail(const std::string& message) const { throw FormError(file_, token_.line, message); }

    // Words such as object and end are not reserved: they are ordinary identifiers that Component
    // looks for, in any case, at the places where they matter.
    bool IsWord(const char* word) const { return token_.kind == Token::Ident && Same(token_.text, word); }
    bool IsSymbol(char c) const { return token_.kind == Token::Symbol && token_.text[0] == c; }
    void Expect(char c) {
        if (!IsSymbol(c))
            Fail(std::string("expected '") + c + "'");
        Advance();
    }
    std::string ExpectIdent(const char* what) {
        if (token_.kind != Token::Ident)
            Fail(std::string("expected ") + what);
        std::string s = token_.text;
        Advance();
        return s;
    }

    FormComponent Component() {
        FormComponent c;
        c.line = token_.line;
        if (IsWord("inherited"))
            c.inherited = true;
        else if (!IsWord("object"))
            Fail("expected 'object' or 'inherited'");
        Advance();
        c.name = ExpectIdent("a component name");
        Expect(':');
        c.className = ExpectIdent("a class name");
        // Properties and children may be mixed in the text. They go into separate lists, and
        // Writer puts out all the properties first.
        while (!IsWord("end")) {
            if (token_.kind == Token::End)
                Fail("missing 'end' of " + c.name);
            if (IsWord("object") || IsWord("inherited"))
                c.children.push_back(Component());
            else
                c.props.push_back(Property());
        }
        Advance();
        return c;
    }

    FormProperty Property() {
        FormProperty p;
        p.line = token_.line;
        p.path = ExpectIdent("a property name");
        while (IsSymbol('.')) {
            Advance();
            // The dots stay in the path: Font.Size is kept as one string and taken apart against
            // the schema in Writer::Property.
            p.path += "." + ExpectIdent("a property name after '.'");
        }
        Expect('=');
        p.value = Value();
        return p;
    }

    FormValue Value() {
        FormValue v;
        v.line = token_.line;
        switch (token_.kind) {
            case Token::Integer:
                v.kind = FormValue::Integer;
                v.integer = token_.integer;
                Advance();
                return v;
            case Token::String:
                v.kind = FormValue::String;
                v.text = token_.text;
                Advance();
                // Blanks are skipped between tokens, so the parts joined by + may stand on several
                // lines.
                while (IsSymbol('+')) {
                    Advance();
                    if (token_.kind != Token::String)
                        Fail("expected a string after '+'");
                    v.text += token_.text;
                    Advance();
                }
                return v;
            case Token::Ident:
                // True, nil, enumeration values, component names and methods all arrive as Ident;
                // the property's kind in the schema decides later which one is meant.
                v.kind = FormValue::Ident;
                v.text = token_.text;
                Advance();
                return v;
            default: break;
        }
        if (IsSymbol('[')) {
            v.kind = FormValue::Set;
            Advance();
            while (!IsSymbol(']')) {
                // Empty names mean the first element, which has no comma before it. [] is
                // therefore valid, and a comma before the closing bracket is not.
                if (!v.names.empty())
                    Expect(',');
                v.names.push_back(ExpectIdent("a set element"));
            }
            Advance();
            return v;
        }
        if (IsSymbol('(')) {
            v.kind = FormValue::List;
            Advance();
            // Items are separated by blanks alone: ('a' 'b') holds two strings, ('a' + 'b') one.
            // Nested lists pass here and are refused by Writer.
            while (!IsSymbol(')')) {
                if (token_.kind == Token::End)
                    Fail("missing ')'");
                v.items.push_back(Value());
            }
            Advance();
            return v;
        }
        Fail("expected a value");
    }

    std::string file_;
    Lexer lexer_;
    Token token_;
};

}  // namespace

// Checks the syntax only; whether classes, properties and values exist is settled in Compile.
FormText ParseForm(const std::string& text, const std::string& file) {
    Parser parser(text, file);
    FormText form;
    form.file = file;
    form.root = parser.Root();
    return form;
}

// ---- Checking and writing the binary form

namespace {

// Checks one form against the schema while writing it; every fault names the form's line.
class Writer {
public:
    Writer(const Schema& schema, const FormText& form, const SchemaClass& rootClass)
        : schema_(schema), form_(form), rootClass_(rootClass) {}

    // Must be filled before Write, because references are looked up here. A null class means that
    // the type is not known and is not compared.
    std::vector<std::pair<std::string, const SchemaClass*>> known;  // every component the form has

    std::string Write() {
        out_ = "TPF0";
        Component(form_.root);
        return out_;
    }

private:
    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw FormError(form_.file, line, message);
    }

    void Byte(int b) { out_ += static_cast<char>(b); }
    // Lowest byte first: 70000 (0x11170) is written as 70 11 01 00.
    void Int32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<int>((v >> (8 * i)) & 0xFF));
    }
    // The length has a single byte, which is why String changes to another form above 255.
    void ShortString(const std::string& s) {
        Byte(static_cast<int>(s.size()));
        out_ += s;
    }

    void Component(const FormComponent& c) {
        if (c.inherited)
            Byte(kInheritedPrefix);
        ShortString(c.className);
        ShortString(c.name);
        // Not tested for null, because Compile has already looked up the class of each component
        // in the tree.
        const SchemaClass* cls = schema_.FindClass(c.className);
        std::vector<std::string> seen;
        for (const FormProperty& p : c.props) {
            for (const std::string& s : seen)
                if (Same(s, p.path))
                    Fail(p.line, p.path + " is set twice");
            seen.push_back(p.path);
            Property(*cls, p);
        }
        // Ends the properties; the one after the loop ends the children. Both are written even
        // when there is nothing to end.
        Byte(vaNull);
        for (const FormComponent& child : c.children)
            Component(child);
        Byte(vaNull);
    }

    void Property(const SchemaClass& owner, const FormProperty& p) {
        const SchemaClass* cls = &owner;
        const SchemaProp* prop = nullptr;
        std::size_t start = 0;
        // Follows the path one part at a time. For Font.Size it finds Font in the owner, requires
        // it to be an object, moves to that object's class and finds Size there.
        for (;;) {
            std::size_t dot = p.path.find('.', start);
            std::string part = p.path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            prop = schema_.FindProp(*cls, part);
            if (!prop)
                Fail(p.line, "unknown property or event " + part + " of " + cls->name);
            if (dot == std::string::npos)
                break;
            if (prop->kind != PropKind::Object)
                Fail(p.line, cls->name + "." + prop->name + " has no properties of its own");
            cls = schema_.FindClass(prop->type);
            start = dot + 1;
        }
        // The whole dotted path is written as one name; the walk above only finds the kind that
        // the value must have.
        ShortString(p.path);
        Value(*prop, p.value);
    }

    void Expect(const FormValue& v, FormValue::Kind kind, const SchemaProp& prop, const char* what) {
        if (v.kind != kind)
            Fail(v.line, prop.name + " takes " + what);
    }

    // The value in the type the reader expects for the property's kind: the reader skips, or
    // reads as zero, a value of another type without a word, so a mismatch is stopped here.
    void Value(const SchemaProp& prop, const FormValue& v) {
        switch (prop.kind) {
            case PropKind::Integer: {
                Expect(v, FormValue::Integer, prop, "an integer");
                // The smallest type that fits is chosen: 100 becomes vaInt8 and 64, 300 becomes
                // vaInt16 and 2C 01.
                if (v.integer >= -128 && v.integer <= 127) {
                    Byte(vaInt8);
                    Byte(static_cast<int>(v.integer & 0xFF));
                } else if (v.integer >= -32768 && v.integer <= 32767) {
                    Byte(vaInt16);
                    Byte(static_cast<int>(v.integer & 0xFF));
                    Byte(static_cast<int>((v.integer >> 8) & 0xFF));
                } else if (v.integer >= INT32_MIN) {
                    // There is no upper test because the lexer stops at 0xFFFFFFFF. Values above
                    // INT32_MAX keep their bits, so $FFFFFFFF is written as FF FF FF FF and reads
                    // as -1.
                    Byte(vaInt32);
                    Int32(static_cast<std::uint32_t>(v.integer));
                } else {
                    Fail(v.line, prop.name + " takes a 32-bit integer");
                }
                break;
            }
            case PropKind::Char:
                Expect(v, FormValue::String, prop, "one character");
                // Counts bytes, not characters: a letter that takes two bytes in UTF-8 is refused,
                // and so is an empty string.
                if (v.text.size() != 1)
                    Fail(v.line, prop.name + " takes one single-byte character");
                String(v.text);
                break;
            case PropKind::String:
                Expect(v, FormValue::String, prop, "a string");
                String(v.text);
                break;
            case PropKind::Boolean:
                Expect(v, FormValue::Ident, prop, "True or False");
                if (Same(v.text, "True"))
                    Byte(vaTrue);
                else if (Same(v.text, "False"))
                    Byte(vaFalse);
                else
                    Fail(v.line, prop.name + " takes True or False");
                break;
            case PropKind::Enum:
                Expect(v, FormValue::Ident, prop, ("a value of " + prop.type).c_str());
                Byte(vaIdent);
                ShortString(EnumValue(prop, v.text, v.line));
                break;
            case PropKind::Set:
                Expect(v, FormValue::Set, prop, ("a set of " + prop.type).c_str());
                Byte(vaSet);
                for (const std::string& name : v.names)
                    ShortString(EnumValue(prop, name, v.line));
                // An empty name ends the set. No element can be mistaken for it, since a name has
                // at least one character.
                Byte(0);
                break;
            case PropKind::Object:
                // Reached when a path stops at the object itself, as in Font = 10; an object has
                // no value to write as a whole.
                Fail(v.line, prop.name + " is an object: set its properties as " + prop.name + ".Name");
            case PropKind::Component:
                Expect(v, FormValue::Ident, prop, "a component name or nil");
                if (Same(v.text, "nil")) {
                    Byte(vaNil);
                } else {
                    CheckReference(prop, v);
                    Byte(vaIdent);
                    ShortString(v.text);
                }
                break;
            case PropKind::Event:
                Expect(v, FormValue::Ident, prop, "a method name or nil");
                if (Same(v.text, "nil")) {
                    Byte(vaNil);
                } else {
                    // Handlers are looked up in the form's class, not in the class of the
                    // component that has the event.
                    if (!schema_.HasMethod(rootClass_, v.text))
                        Fail(v.line, v.text + " is not a method of " + rootClass_.name);
                    Byte(vaIdent);
                    ShortString(v.text);
                }
                break;
            case PropKind::List:
                Expect(v, FormValue::List, prop, "a list of strings");
                Byte(vaList);
                for (const FormValue& item : v.items) {
                    if (item.kind != FormValue::String)
                        Fail(item.line, prop.name + " holds strings only");
                    // Each item carries its own type byte, which is how the closing vaNull can be
                    // told from another string.
                    String(item.text);
                }
                Byte(vaNull);
                break;
        }
    }

    void String(const std::string& s) {
        if (s.size() <= 255) {
            Byte(vaString);
            ShortString(s);
        } else {
            Byte(vaLString);
            Int32(static_cast<std::uint32_t>(s.size()));
            out_ += s;
        }
    }

    // The schema's spelling of the value, whatever the case the form used.
    std::string EnumValue(const SchemaProp& prop, const std::string& name, int line) {
        // FindEnum cannot give null here, because Validate has confirmed the type of each enum and
        // set property.
        for (const std::string& value : schema_.FindEnum(prop.type)->values)
            if (Same(value, name))
                return value;
        Fail(line, name + " is not a value of " + prop.type);
    }

    void CheckReference(const SchemaProp& prop, const FormValue& v) {
        for (const auto& [name, cls] : known) {
            if (!Same(name, v.text))
                continue;
            // The component may be of the property's type or of a class derived from it.
            if (cls && !schema_.InheritsFrom(*cls, prop.type))
                Fail(v.line, v.text + " is a " + cls->name + ", not a " + prop.type);
            return;
        }
        Fail(v.line, "no component named " + v.text + " in this form");
    }

    const Schema& schema_;
    const FormText& form_;
    const SchemaClass& rootClass_;
    std::string out_;
};

}  // namespace

std::string FormSet::Add(const std::string& path) {
    return AddText(ReadWholeFile(path, path, 0), path);
}

std::string FormSet::AddText(const std::string& text, const std::string& file) {
    auto form = std::make_unique<FormText>(ParseForm(text, file));
    // Copied before the form is moved into the map, because the pointer is empty afterwards and
    // the error message still needs both.
    std::string className = form->root.className;
    int line = form->root.line;
    // One form per class, whatever the case of its name; the first one added stays.
    if (!forms_.emplace(UpperAscii(className), std::move(form)).second)
        throw FormError(file, line, "a second form of class " + className);
    return className;
}

const FormText* FormSet::FindForm(const std::string& className) const {
    auto it = forms_.find(UpperAscii(className));
    return it == forms_.end() ? nullptr : it->second.get();
}

// The components of the nearest ancestor form (and of its own ancestors).
void FormSet::CollectAncestors(const FormText& form, std::vector<Known>& known, int depth) const {
    const SchemaClass* cls = schema_.FindClass(form.root.className);
    for (cls = cls && !cls->parent.empty() ? schema_.FindClass(cls->parent) : nullptr; cls;
         cls = cls->parent.empty() ? nullptr : schema_.FindClass(cls->parent)) {
        // Classes without a form are passed over, so the nearest ancestor form may belong to a
        // grandparent.
        const FormText* ancestor = FindForm(cls->name);
        if (!ancestor)
            continue;
        if (depth > 256)
            return;
        // The ancestor collects its own ancestors first, so the oldest components lead the list.
        // That covers everything further up, which is why the climb ends after this one form.
        CollectAncestors(*ancestor, known, depth + 1);
        std::function<void(const FormComponent&)> add = [&](const FormComponent& c) {
            for (const FormComponent& child : c.children) {
                // An inherited child is already listed by the form that introduced it. Its
                // children are still visited, since new components may sit inside it.
                if (!child.inherited)
                    known.push_back({child.name, child.className});
                add(child);
            }
        };
        add(ancestor->root);
        return;
    }
}

std::string FormSet::Compile(const std::string& className) const {
    const FormText* form = FindForm(className);
    if (!form)
        throw FormError("", 0, "no form of class " + className);
    const FormComponent& root = form->root;
    // Besides giving the class, this makes sure that it exists and descends from TComponent, which
    // Writer::Component takes for granted.
    auto classOf = [&](const FormComponent& c) {
        const SchemaClass* cls = schema_.FindClass(c.className);
        if (!cls)
            throw FormError(form->file, c.line, "unknown class " + c.className);
        if (!schema_.InheritsFrom(*cls, "TComponent"))
            throw FormError(form->file, c.line, c.className + " is not a component class");
        return cls;
    };
    const SchemaClass* rootClass = classOf(root);

    std::vector<Known> ancestors;
    CollectAncestors(*form, ancestors, 0);
    bool hasAncestorForm = false;
    // Starts at the parent, so the form being compiled does not count as its own ancestor. The
    // lookup needs no test for null once Validate has passed.
    for (const SchemaClass* c = rootClass; !c->parent.empty() && !hasAncestorForm;) {
        c = schema_.FindClass(c->parent);
        hasAncestorForm = FindForm(c->name) != nullptr;
    }
    // The reader reads every level of an inherited form into one object, so a derived form that
    // started afresh would create its ancestor's components a second time.
    if (root.inherited && !hasAncestorForm)
        throw FormError(form->file, root.line, "no form of an ancestor of " + root.className + " to inherit from");
    if (!root.inherited && hasAncestorForm)
        throw FormError(form->file, root.line, root.className + " inherits a form: write 'inherited'");

    Writer writer(schema_, *form, *rootClass);
    // The class may be null if an ancestor form names one that the schema lacks; comparisons with
    // it are then skipped.
    for (const Known& k : ancestors)
        writer.known.push_back({k.name, schema_.FindClass(k.className)});
    // All names first, so that a reference may name a component further down.
    std::function<void(const FormComponent&)> collect = [&](const FormComponent& parent) {
        for (const FormComponent& c : parent.children) {
            const SchemaClass* cls = classOf(c);
            bool found = false;
            for (const auto& [name, knownClass] : writer.known) {
                if (!Same(name, c.name))
                    continue;
                found = true;
                // A name already known must be marked inherited, and a name not known must not be.
                // Only new names join the list, so an inherited component keeps its single entry.
                if (!c.inherited)
                    throw FormError(form->file, c.line, "a second component named " + c.name);
                // An inherited component must repeat exactly the ancestor's class; even a class
                // derived from it is refused.
                if (knownClass && knownClass != cls)
                    throw FormError(form->file, c.line, c.name + " is a " + knownClass->name + " in the ancestor form");
            }
            if (c.inherited && !found)
                throw FormError(form->file, c.line, "no component " + c.name + " in an ancestor form");
            if (!found)
                writer.known.push_back({c.name, cls});
            collect(c);
        }
    };
    // Has to finish before Write, which resolves references against the completed list and uses
    // the classes checked here.
    collect(root);
    return writer.Write();
}

}  // namespace formc
