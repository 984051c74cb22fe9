// resc: compiles the program's resource list into a C++ source holding one table of
// {type, name, bytes}, registered with the platform's resource lookup at start-up.
//
// The list is a text file, one resource a line, fields separated by blanks:
//
//     TYPE  NAME  FORMAT  FILE
//
// TYPE is a named type ("TXT", "PNG") or RCDATA; NAME is the resource's name; FORMAT says how
// FILE becomes the stored bytes: "plain" (as is), "zlib" (deflated, as the compressed-text
// loaders expect), "table" (a text table: lines "id<TAB>text", '#' lines skipped, stored as a
// count, the ascending ids, (offset << 10) | length per text, then the texts), "cursor" (a
// cursor drawn as text, see CursorData), "hotkeys" (the default hot-key table written in key names,
// see HotKeyTable), "menu" (a menu written in the menu notation, see MenuData) or "form" (a form's text description compiled to the binary "TPF0" form
// resource; RCDATA only, and NAME must be the form's class). FILE is relative to the list's
// folder; a FILE starting with "@/" is one the build made, in the folder given by --generated. A line
//
//     SCHEMA  FILE
//
// adds a schema of published classes; every form of the list is checked against all of the
// list's schemas, so an unknown class, property, event or handler stops the build with the
// form's name and line (resources/forms/README.md describes both text formats). Blank lines and
// lines starting with '#' are skipped. Any error stops the build with the file's name and line.
#include <zlib.h>

#include "resc/FormCompiler.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string type;
    std::string name;
    std::string data;
    std::string formClass;  // set for a form, compiled once the whole list is read
};

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    std::cerr << where << ": error: " << message << "\n";
    std::exit(1);
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Compiles "id<TAB>text" lines into the text-table layout the program looks up by id.
std::string TextTable(const std::string& in, const std::string& where) {
    std::map<std::uint32_t, std::string> texts;
    std::istringstream lines(in);
    std::string line;
    for (int lineNo = 1; std::getline(lines, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string at = where + " (line " + std::to_string(lineNo) + ")";
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab)
            Fail(at, "expected id<TAB>text");
        const unsigned long id = std::stoul(line.substr(0, tab));
        std::string text = line.substr(tab + 1);
        if (text.size() > 1023)
            Fail(at, "a text of a table is at most 1023 bytes");
        if (!texts.emplace(static_cast<std::uint32_t>(id), std::move(text)).second)
            Fail(at, "duplicate id " + std::to_string(id));
    }
    std::string out;
    PutU32(out, static_cast<std::uint32_t>(texts.size()));
    for (const auto& [id, text] : texts)
        PutU32(out, id);
    std::size_t offset = 4 + 8 * texts.size();
    for (const auto& [id, text] : texts) {
        if (offset >= (1u << 22))
            Fail(where, "the table is too large");
        PutU32(out, static_cast<std::uint32_t>(offset << 10 | text.size()));
        offset += text.size();
    }
    for (const auto& [id, text] : texts)
        out += text;
    return out;
}

// One key written as the program shows it: modifiers "Ctrl+", "Shift+", "Alt+" in front, then a
// key name (see resources/texts/HotKeyTable.txt); 0 for a name it does not know.
std::uint32_t KeyOfName(std::string name, bool modifiers) {
    std::uint32_t shift = 0;
    for (bool more = modifiers; more;) {
        more = false;
        for (auto [prefix, bit] : {std::pair<const char*, std::uint32_t>{"Ctrl+", 4}, {"Shift+", 1}, {"Alt+", 2}})
            if (name.size() > std::string(prefix).size() && name.rfind(prefix, 0) == 0) {
                shift |= bit;
                name.erase(0, std::string(prefix).size());
                more = true;
            }
    }
    static const std::map<std::string, std::uint32_t> kNamed = {
        {"Backspace", 0x08}, {"Tab", 0x09}, {"Enter", 0x0D}, {"Esc", 0x1B}, {"Space", 0x20},
        {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23}, {"Home", 0x24}, {"Left", 0x25}, {"Up", 0x26},
        {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D}, {"Del", 0x2E}, {"Num*", 0x6A}, {"Num+", 0x6B},
        {"Num-", 0x6D}, {"Num/", 0x6F}, {"=", 0xBB}, {",", 0xBC}, {"-", 0xBD}, {".", 0xBE},
        {"[", 0xDB}, {"]", 0xDD}};
    std::uint32_t vk = 0;
    if (auto it = kNamed.find(name); it != kNamed.end())
        vk = it->second;
    else if (name.size() == 1 && (std::isdigit(static_cast<unsigned char>(name[0])) || (name[0] >= 'A' && name[0] <= 'Z')))
        vk = static_cast<unsigned char>(name[0]);
    else if (name.size() == 4 && name.rfind("Num", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[3])))
        vk = 0x60 + static_cast<std::uint32_t>(name[3] - '0');
    else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
             name.find_first_not_of("0123456789", 1) == std::string::npos) {
        int n = std::stoi(name.substr(1));
        vk = n >= 1 && n <= 24 ? static_cast<std::uint32_t>(0x6F + n) : 0;
    } else if (name.size() > 6 && name.rfind("(key ", 0) == 0 && name.back() == ')') {
        std::size_t used = 0;
        const std::string number = name.substr(5, name.size() - 6);
        unsigned long v = 0;
        try {
            v = std::stoul(number, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        vk = used == number.size() && v >= 1 && v <= 0xFE ? static_cast<std::uint32_t>(v) : 0;
    }
    return vk ? shift | vk << 8 : 0;
}

// The default hot-key table: lines "command<TAB>key | key ...", a key being "Ctrl+K, Y" for a
// chord. Stored as the program reads it: every key code (modifiers in bits 0-7, the key in bits
// 8-15, a chord's second key in bits 16-23), then the command of each key, 32-bit little
// endian, the entries sorted by command with each command's keys in the order written. A key
// written twice, an unknown key name or a command listed twice stops the build.
std::string HotKeyTable(const std::string& in, const std::string& where) {
    std::map<std::int32_t, std::vector<std::uint32_t>> commands;
    std::set<std::uint32_t> keys;
    std::istringstream lines(in);
    std::string line;
    for (int lineNo = 1; std::getline(lines, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string at = where + " (line " + std::to_string(lineNo) + ")";
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab || tab > 9)
            Fail(at, "expected command<TAB>keys");
        const auto command = static_cast<std::int32_t>(std::stol(line.substr(0, tab)));
        auto [slot, added] = commands.emplace(command, std::vector<std::uint32_t>{});
        if (!added)
            Fail(at, "command " + std::to_string(command) + " is listed twice");
        std::string rest = line.substr(tab + 1);
        for (std::size_t start = 0; start <= rest.size();) {
            std::size_t bar = rest.find(" | ", start);
            std::string text = rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            start = bar == std::string::npos ? rest.size() + 1 : bar + 3;
            std::uint32_t code = 0;
            // A chord's separator is a comma and a blank; "Ctrl+Shift+," ends in a bare comma.
            const std::size_t comma = text.find(", ");
            if (comma == std::string::npos) {
                code = KeyOfName(text, true);
            } else {
                const std::uint32_t first = KeyOfName(text.substr(0, comma), true);
                const std::uint32_t second = KeyOfName(text.substr(comma + 2), false);
                code = first && second ? first | (second >> 8) << 16 : 0;
            }
            if (!code)
                Fail(at, "unknown key '" + text + "'");
            if (!keys.insert(code).second)
                Fail(at, "the key '" + text + "' is bound twice");
            slot->second.push_back(code);
        }
    }
    std::string codes, ids;
    for (const auto& [command, list] : commands)
        for (std::uint32_t code : list) {
            PutU32(codes, code);
            PutU32(ids, static_cast<std::uint32_t>(command));
        }
    return codes + ids;
}

// A cursor drawn as text: a line "hotspot X Y", then the rows of the picture, one character a
// pixel ('.' transparent, the palette below opaque), all rows equally long, at most 256 square.
// Stored in the form cursor resources take: the hot spot (two 16-bit values), a 40-byte DIB
// header whose height counts the colour rows and the mask rows, the 32-bit colour rows, then
// the 1-bit AND mask (1 = transparent), both bottom up, rows 4-byte aligned.
std::string CursorData(const std::string& in, const std::string& where) {
    static const std::map<char, std::uint32_t> kPalette = {
        {'K', 0x000000}, {'W', 0xFFFFFF}, {'G', 0x808080}, {'L', 0xC0C0C0}, {'R', 0xD02020},
        {'Y', 0xFFE000}, {'B', 0x2060D0}, {'N', 0x209040}, {'O', 0xF08020}, {'C', 0x40B0E0},
    };
    std::istringstream lines(in);
    std::string line;
    int hotX = -1, hotY = -1;
    std::vector<std::string> rows;
    for (int n = 1; std::getline(lines, line); ++n) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("hotspot", 0) == 0) {
            std::istringstream f(line.substr(7));
            if (!(f >> hotX >> hotY))
                Fail(where, "line " + std::to_string(n) + ": expected hotspot X Y");
            continue;
        }
        for (char c : line)
            if (c != '.' && !kPalette.count(c))
                Fail(where, "line " + std::to_string(n) + ": unknown pixel '" + std::string(1, c) + "'");
        if (!rows.empty() && line.size() != rows[0].size())
            Fail(where, "line " + std::to_string(n) + ": rows differ in length");
        rows.push_back(line);
    }
    int height = static_cast<int>(rows.size());
    int width = height ? static_cast<int>(rows[0].size()) : 0;
    if (width == 0 || width > 256 || height > 256)
        Fail(where, "a cursor is 1 to 256 pixels wide and high");
    if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height)
        Fail(where, "the hot spot lies outside the picture");
    std::string out;
    auto put16 = [&](int v) { out.push_back(static_cast<char>(v & 0xFF)); out.push_back(static_cast<char>(v >> 8)); };
    put16(hotX);
    put16(hotY);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height * 2));
    put16(1);
    put16(32);
    for (int i = 0; i < 6; ++i)
        PutU32(out, 0);
    for (int y = height - 1; y >= 0; --y)
        for (char c : rows[y]) {
            std::uint32_t rgb = c == '.' ? 0 : kPalette.at(c);
            out.push_back(static_cast<char>(rgb & 0xFF));
            out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            out.push_back(static_cast<char>(rgb >> 16));
            out.push_back(static_cast<char>(c == '.' ? 0 : 0xFF));
        }
    int maskStride = (width + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(maskStride), '\0');
        for (int x = 0; x < width; ++x)
            if (rows[y][x] == '.')
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

// A menu written as text (resources/menus/README.md): items one after another, each a caption in
// double quotes and its command id, its sub-items in square brackets after it; "—" alone is a
// separator, "—" and a number a separator with that id; semicolons and line breaks separate
// items, '#' lines are comments. A caption ends at the quote that is followed by blanks and a
// digit, so a caption may hold quotes. Stored as the menu loader reads it: each item a byte of
// caption length (0-253), the UTF-8 caption, the id as a 32-bit little-endian value; 0xFE opens
// the sub-items of the item before it and 0xFF closes them. The top level has no closing byte.
class MenuParser {
public:
    MenuParser(const std::string& text, const std::string& where) : text_(text), where_(where) {}

    std::string Parse() {
        std::string out;
        List(out, 0);
        if (pos_ < text_.size())
            Fail(At(), "a ']' without its '['");
        return out;
    }

private:
    std::string At() const {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        return where_ + " (line " + std::to_string(line) + ")";
    }
    // Skips blanks, line breaks, semicolons and comment lines.
    void Skip() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '#' && (pos_ == 0 || text_[pos_ - 1] == '\n')) {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
                ++pos_;
            } else {
                break;
            }
        }
    }
    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    bool Digit(std::size_t at) const {
        return at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at]));
    }
    std::uint32_t Number() {
        const std::size_t start = pos_;
        while (Digit(pos_))
            ++pos_;
        if (pos_ == start || pos_ - start > 10)
            Fail(At(), "expected a command id");
        const unsigned long long id = std::stoull(text_.substr(start, pos_ - start));
        if (id > 0x7FFFFFFF)
            Fail(At(), "a command id is at most 2147483647");
        return static_cast<std::uint32_t>(id);
    }
    void Item(std::string& out, const std::string& caption, std::uint32_t id) {
        if (caption.size() > 253)
            Fail(At(), "a caption is at most 253 bytes");
        out.push_back(static_cast<char>(caption.size()));
        out += caption;
        PutU32(out, id);
    }
    void List(std::string& out, int depth) {
        static const std::string kDash = "\xE2\x80\x94";
        for (;;) {
            Skip();
            if (pos_ >= text_.size() || text_[pos_] == ']')
                return;
            if (text_.compare(pos_, kDash.size(), kDash) == 0) {
                pos_ += kDash.size();
                Blanks();
                Item(out, "-", Digit(pos_) ? Number() : 0);
                continue;
            }
            if (text_[pos_] != '"')
                Fail(At(), "expected a caption in double quotes or a separator");
            const std::size_t start = ++pos_;
            std::size_t end = std::string::npos;
            for (std::size_t i = start; i < text_.size() && text_[i] != '\n'; ++i) {
                if (text_[i] != '"')
                    continue;
                std::size_t j = i + 1;
                while (j < text_.size() && (text_[j] == ' ' || text_[j] == '\t'))
                    ++j;
                if (j > i + 1 && Digit(j)) {
                    end = i;
                    break;
                }
            }
            if (end == std::string::npos)
                Fail(At(), "a caption without its closing quote and command id");
            const std::string caption = text_.substr(start, end - start);
            if (caption.empty())
                Fail(At(), "an empty caption");
            pos_ = end + 1;
            Blanks();
            Item(out, caption, Number());
            Skip();
            if (pos_ < text_.size() && text_[pos_] == '[') {
                if (depth >= 8)
                    Fail(At(), "sub-menus nest at most eight deep");
                ++pos_;
                out.push_back(static_cast<char>(0xFE));
                List(out, depth + 1);
                if (pos_ >= text_.size())
                    Fail(At(), "a '[' without its ']'");
                ++pos_;
                out.push_back(static_cast<char>(0xFF));
            }
        }
    }

    const std::string& text_;
    std::string where_;
    std::size_t pos_ = 0;
};

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Integer resource types keep Windows' numbers, written "#n".
std::string TypeKey(const std::string& type) {
    static const std::map<std::string, int> kNumbered = {
        {"CURSOR", 1}, {"BITMAP", 2}, {"ICON", 3}, {"MENU", 4}, {"DIALOG", 5}, {"STRING", 6},
        {"RCDATA", 10}, {"GROUP_CURSOR", 12}, {"GROUP_ICON", 14},
    };
    auto it = kNumbered.find(Upper(type));
    if (it != kNumbered.end())
        return "#" + std::to_string(it->second);
    return Upper(type);
}

std::string Deflate(const std::string& in, const std::string& where) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), Z_BEST_COMPRESSION) != Z_OK)
        Fail(where, "compression failed");
    out.resize(size);
    return out;
}

void WriteBytes(std::ostream& out, const std::string& data) {
    // String literals compile much faster than brace lists for large resources.
    out << "    \"";
    int column = 0;
    for (unsigned char c : data) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        out << buf;
        if (++column == 40) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: resc LIST OUTPUT.cpp [--function NAME] [--depfile FILE] [--generated DIR]\n";
        return 2;
    }
    std::string listPath = argv[1];
    std::string outPath = argv[2];
    std::string function = "InstallResources";
    std::string depPath;
    std::string generatedDir;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--function")
            function = argv[i + 1];
        else if (opt == "--depfile")
            depPath = argv[i + 1];
        else if (opt == "--generated")
            generatedDir = argv[i + 1];
        else
            Fail(opt, "unknown option");
    }

    std::ifstream list(listPath);
    if (!list)
        Fail(listPath, "cannot open");
    std::string base = listPath.substr(0, listPath.find_last_of('/') + 1);

    std::vector<Entry> entries;
    std::vector<std::string> inputs;
    formc::Schema schema;
    formc::FormSet forms(schema);
    std::set<std::pair<std::string, std::string>> seen;
    std::string line;
    for (int lineNo = 1; std::getline(list, line); ++lineNo) {
        std::string where = listPath + ":" + std::to_string(lineNo);
        std::istringstream fields(line);
        std::string type, name, format, file, extra;
        if (!(fields >> type) || type[0] == '#')
            continue;
        if (type == "SCHEMA") {
            if (!(fields >> file) || (fields >> extra))
                Fail(where, "expected SCHEMA FILE");
            std::string path = file[0] == '/' ? file : base + file;
            try {
                schema.Load(path);
            } catch (const formc::FormError& e) {
                Fail(e.Where(), e.what());
            }
            inputs.push_back(path);
            continue;
        }
        if (!(fields >> name >> format >> file) || (fields >> extra))
            Fail(where, "expected TYPE NAME FORMAT FILE");
        bool numeric = name.find_first_not_of("0123456789") == std::string::npos;
        Entry e{TypeKey(type), numeric ? "#" + name : Upper(name), {}, {}};
        if (!seen.insert({e.type, e.name}).second)
            Fail(where, "duplicate resource " + type + " " + name);
        if (file.rfind("@/", 0) == 0 && generatedDir.empty())
            Fail(where, "a made file needs --generated");
        std::string path = file.rfind("@/", 0) == 0 ? generatedDir + file.substr(1) : file[0] == '/' ? file : base + file;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            Fail(where, "cannot read " + path);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (format == "plain")
            e.data = std::move(bytes);
        else if (format == "zlib")
            e.data = Deflate(bytes, where);
        else if (format == "table")
            e.data = TextTable(bytes, where);
        else if (format == "cursor")
            e.data = CursorData(bytes, where);
        else if (format == "hotkeys")
            e.data = HotKeyTable(bytes, where);
        else if (format == "menu")
            e.data = MenuParser(bytes, path).Parse();
        else if (format == "form" && e.type != "#10")
            Fail(where, "a form must be an RCDATA resource");
        else if (format == "form") {
            try {
                e.formClass = forms.Add(path);
            } catch (const formc::FormError& err) {
                Fail(err.Where(), err.what());
            }
            if (formc::UpperAscii(e.formClass) != e.name)
                Fail(where, "the resource of a form is named after its class " + e.formClass);
        } else
            Fail(where, "unknown format '" + format + "'");
        inputs.push_back(path);
        entries.push_back(std::move(e));
    }

    try {
        schema.Validate();
        for (Entry& e : entries)
            if (!e.formClass.empty())
                e.data = forms.Compile(e.formClass);
    } catch (const formc::FormError& err) {
        Fail(err.Where(), err.what());
    }

    std::ostringstream out;
    out << "// Generated by resc from " << listPath << ". Do not edit.\n"
        << "#include \"platform/Kernel.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        out << "const char kData" << i << "[] =\n";
        WriteBytes(out, entries[i].data);
        out << ";\n";
    }
    out << "const ResourceEntry kTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "    {\"" << entries[i].type << "\", \"" << entries[i].name << "\", kData" << i << ", "
            << entries[i].data.size() << "},\n";
    if (entries.empty())
        out << "    {\"\", \"\", nullptr, 0},\n";
    out << "};\n}  // namespace\n\n"
        << "void " << function << "() {\n"
        << "    RegisterResourceTable(kTable, " << entries.size() << ");\n}\n";

    std::ofstream o(outPath, std::ios::binary);
    o << out.str();
    if (!o)
        Fail(outPath, "cannot write");
    if (!depPath.empty()) {
        std::ofstream d(depPath);
        d << outPath << ":";
        for (const auto& p : inputs)
            d << " " << p;
        d << "\n";
    }
    return 0;
}
