// Comparing a document's text with the reference text of a corpus file.
#pragma once

#include <string>
#include <string_view>

namespace corpus_text {

// The text as white-space-separated words, one space between each two: the reference texts
// come from a program that lays table cells and lines out with white space of its own, and a
// word joined to its neighbour must still show. The ideographic space counts as white space
// too: some references write it as ASCII spaces.
inline std::string Normalize(const std::string& text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ideographic = std::string_view(text).substr(i, 3) == kIdeographicSpace;
        if (ideographic || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            i += ideographic ? 2 : 0;
            gap = !out.empty();
            continue;
        }
        if (gap)
            out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace corpus_text
