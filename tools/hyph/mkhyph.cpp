// Builds "Hyphenation.dat" from hyphenation pattern files of the system's hyphen packages.
//
//   mkhyph OUTPUT LANGUAGE:FILE [LANGUAGE:FILE]...
//
// Each FILE names its encoding on its first line (UTF-8 or ISO8859-1). Keyword lines, comments
// and the packages' own extensions (non-standard hyphenation "/…=…", the compound level before
// NEXTLEVEL) are dropped; the patterns are recoded to the language's ANSI code page, and patterns
// that do not fit it are left out. Word lists stay empty.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "proofing/hyphenation/Hyphenation.h"

namespace {

bool IsPatternChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '\'' || c >= 0x80;
}

bool ReadPatterns(const std::string& path, unsigned codePage, std::vector<std::string>& patterns) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    if (!std::getline(in, line))
        return false;
    const bool latin1 = line.find("8859-1") != std::string::npos;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line == "NEXTLEVEL") {
            patterns.clear();  // what came before is the compound level
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == '%')
            continue;
        bool plain = true;
        for (char c : line)
            plain = plain && IsPatternChar(static_cast<unsigned char>(c));
        if (!plain)
            continue;  // keywords, "/" extensions, hyphen and comma rules
        std::u16string wide;
        if (latin1)
            for (char c : line)
                wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        else
            wide = Utf8ToWide(line);
        const std::string ansi = WideToAnsiCP(wide, codePage);
        if (AnsiToWideCP(ansi, codePage) == wide)
            patterns.push_back(ansi);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkhyph OUTPUT LANGUAGE:FILE [LANGUAGE:FILE]...\n");
        return 2;
    }
    std::vector<proofing::THyphenationSource> sources;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t colon = argument.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "mkhyph: expected LANGUAGE:FILE, got %s\n", argv[i]);
            return 2;
        }
        proofing::THyphenationSource source;
        source.language = std::atoi(argument.substr(0, colon).c_str());
        const unsigned codePage = CodePageOfLocale(static_cast<DWORD>(source.language | 0x400));
        if (!ReadPatterns(argument.substr(colon + 1), codePage, source.patterns)) {
            std::fprintf(stderr, "mkhyph: cannot read %s\n", argument.substr(colon + 1).c_str());
            return 1;
        }
        sources.push_back(std::move(source));
    }
    const std::string file = proofing::EncodeHyphenationFile(sources);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
