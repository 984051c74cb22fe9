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
// cursor drawn as text, see CursorData) or "form" (a form's text description compiled to the binary "TPF0" form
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
