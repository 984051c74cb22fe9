// The formatted document of the writer benchmarks, made from RTF: ten paragraphs of running text
// with character formatting, indents, spacing and a right tab, then a two-cell row, per page.
#pragma once

#include <string>

#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "model/Document.h"

namespace bench {

// About 3,000 characters make a page of 12-point text.
inline std::string MakeFormattedRtf(int pages) {
    std::string rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n";
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < 10; ++i) {
            rtf += "\\pard\\li360\\fi-360\\sb120\\sa120\\tqr\\tx8640 Paragraph " + std::to_string(page * 10 + i);
            rtf += " holds ordinary running text with {\\b bold}, {\\i italic} and {\\ul\\cf1 coloured} words, "
                   "caf\\'e9 cr\\'e8me, an em dash \\u8212? and a tab\\tab before the end of a longer line of "
                   "text that goes on for a while as real documents do, and then a little more of it.\\par\r\n";
        }
        rtf += "\\trowd\\cellx3000\\cellx6000\\intbl first cell\\cell second {\\b cell}\\cell\\row\\pard\r\n";
    }
    return rtf + "}";
}

// The 500-page document read once and kept for the whole run.
inline model::TDoc& FormattedDocument() {
    static model::TDoc* document = [] {
        auto* doc = new model::TDoc(true);
        const std::string rtf = MakeFormattedRtf(500);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        return doc;
    }();
    return *document;
}

}  // namespace bench
