// Builds a packed spellchecking lexicon from word lists (one UTF-8 word per line), sorted with
// the program's own collation.
//
//   mkzlx OUTPUT LANGUAGE CODEPAGE +LIST [+LIST | &LIST | -LIST | *LIST]...
//
// "+" adds a list's words, "&" keeps only the words also in the list, "-" removes the list's
// words. "*" adds known misspellings, one a line as the misspelling, a tab and its corrections
// separated by tabs; "&" and "-" test a misspelling by its own word. Words that do not fit the
// code page are left out.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "proofing/spelling/Lexicon.h"

namespace {

// The lines of a list in the code page, by their word (the text before the first tab); lines
// that do not fit the code page are left out.
bool ReadList(const char* path, unsigned codePage, std::map<std::string, std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        const std::u16string wide = Utf8ToWide(line);
        const std::string ansi = WideToAnsiCP(wide, codePage);
        if (AnsiToWideCP(ansi, codePage) == wide) lines.emplace(ansi.substr(0, ansi.find('\t')), ansi);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: mkzlx OUTPUT LANGUAGE CODEPAGE +LIST [+LIST | &LIST | -LIST | *LIST]...\n");
        return 2;
    }
    const unsigned language = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const unsigned codePage = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    std::map<std::string, std::string> result;
    bool misspellings = false;
    for (int i = 4; i < argc; ++i) {
        const char op = argv[i][0];
        std::map<std::string, std::string> list;
        if ((op != '+' && op != '&' && op != '-' && op != '*') || !ReadList(argv[i] + 1, codePage, list)) {
            std::fprintf(stderr, "mkzlx: cannot read %s\n", argv[i]);
            return 1;
        }
        if (op == '+' || op == '*') {
            for (const auto& [word, line] : list) {
                const bool known = line.find('\t') != std::string::npos;
                // A word list's lines are words; a misspelling needs its corrections.
                if (known != (op == '*')) continue;
                result[word] = line;
                misspellings = misspellings || known;
            }
        } else {
            for (auto it = result.begin(); it != result.end();)
                it = (list.count(it->first) != 0) == (op == '&') ? std::next(it) : result.erase(it);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [word, line] : result) entries.push_back(line);
    const std::string file = proofing::EncodePackedLexicon(std::move(entries), language, misspellings);
    std::ofstream out(argv[1], std::ios::binary);
    if (file.empty() || !(out << file)) {
        std::fprintf(stderr, "mkzlx: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
