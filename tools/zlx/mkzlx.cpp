// Builds a packed spellchecking lexicon from word lists (one UTF-8 word per line), sorted with
// the program's own collation.
//
//   mkzlx OUTPUT LANGUAGE CODEPAGE +LIST [+LIST | &LIST | -LIST]...
//
// "+" adds a list's words, "&" keeps only the words also in the list, "-" removes the list's
// words. Words that do not fit the code page are left out.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "proofing/Lexicon.h"

namespace {

bool ReadList(const char* path, unsigned codePage, std::set<std::string>& words) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        const std::u16string wide = Utf8ToWide(line);
        const std::string ansi = WideToAnsiCP(wide, codePage);
        if (AnsiToWideCP(ansi, codePage) == wide) words.insert(ansi);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: mkzlx OUTPUT LANGUAGE CODEPAGE +LIST [+LIST | &LIST | -LIST]...\n");
        return 2;
    }
    const unsigned language = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const unsigned codePage = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    std::set<std::string> result;
    for (int i = 4; i < argc; ++i) {
        const char op = argv[i][0];
        std::set<std::string> list;
        if ((op != '+' && op != '&' && op != '-') || !ReadList(argv[i] + 1, codePage, list)) {
            std::fprintf(stderr, "mkzlx: cannot read %s\n", argv[i]);
            return 1;
        }
        if (op == '+') {
            result.insert(list.begin(), list.end());
        } else {
            for (auto it = result.begin(); it != result.end();)
                it = (list.count(*it) != 0) == (op == '&') ? std::next(it) : result.erase(it);
        }
    }
    const std::string file =
        proofing::EncodePackedLexicon(std::vector<std::string>(result.begin(), result.end()), language, false);
    std::ofstream out(argv[1], std::ios::binary);
    if (file.empty() || !(out << file)) {
        std::fprintf(stderr, "mkzlx: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
