// The words of a corpus reference text, repeated to the number a benchmark asks for: English
// prose for the spelling benchmarks.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchFolder.h"

inline std::vector<std::string> ProseWords(std::size_t count) {
    std::ifstream in(CorpusDir() / "wri/poi/MSWriteOld.wri.ref.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    std::vector<std::string> prose;
    if (words.empty()) return prose;
    while (prose.size() < count) prose.insert(prose.end(), words.begin(), words.end());
    prose.resize(count);
    return prose;
}
