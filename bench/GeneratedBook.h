// The generated book of the printing and scaling benchmarks: plain RTF prose in Liberation Serif
// 12 pt on Letter, a Heading 2 every 5 pages and every fourth of them a Heading 1. 3,830
// paragraphs fill about 500 pages.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct GeneratedBook {
    std::string rtf;
    std::vector<std::string> headings;
};

// About 7.7 paragraphs of 499 characters fill a page: a Heading 2 every 38 paragraphs is one
// every 5 pages, and every fourth of them is a Heading 1.
inline GeneratedBook MakeBookRtf(int paragraphs) {
    GeneratedBook g;
    g.rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Liberation Serif;}}"
            "{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\sb240\\sa60\\keepn\\b\\f0\\fs32 heading 1;}"
            "{\\s2\\sb240\\sa60\\keepn\\b\\i\\f0\\fs28 heading 2;}}"
            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\r\n";
    const char* words[] = {"pages ", "follow ", "the ", "text ", "as ", "it ", "flows ", "down "};
    std::string text;
    for (int i = 0; text.size() < 499; ++i) text += words[i % 8];
    text.resize(499);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 38 == 0) {
            const int number = i / 38 + 1;
            const bool first = (number - 1) % 4 == 0;
            std::string heading = std::string(first ? "Chapter " : "Section ") + std::to_string(number);
            g.headings.push_back(heading);
            g.rtf += first ? "\\pard\\plain\\s1\\sb240\\sa60\\keepn\\b\\f0\\fs32 " : "\\pard\\plain\\s2\\sb240\\sa60\\keepn\\b\\i\\f0\\fs28 ";
            g.rtf += heading + "\\par\r\n";
        }
        g.rtf += "\\pard\\plain\\s0\\f0\\fs24 " + text + "\\par\r\n";
    }
    g.rtf += "}";
    return g;
}

}  // namespace bench
