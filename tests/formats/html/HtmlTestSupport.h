// Helpers of the clipboard HTML tests: pasting a fragment into a hidden document and showing
// its paragraphs as text.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "files/PostLoad.h"
#include "formats/html/HtmlClipboard.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"

namespace html_testing {

// The HTML as the clipboard gives it: the "HTML Format" header, then the HTML.
inline std::string Framed(const std::string& html, const std::string& sourceUrl = {}) {
    std::string header = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n";
    if (!sourceUrl.empty())
        header += "SourceURL:" + sourceUrl + "\r\n";
    char offset[11];
    std::snprintf(offset, sizeof offset, "%010zu", header.size());
    header.replace(header.find("StartHTML:") + 10, 10, offset);
    return header + html;
}

struct Pasted {
    std::unique_ptr<model::TDoc> doc;
    bool ok = false;
};

// Reads the clipboard bytes as the open flow does and runs the fix-ups after loading.
inline Pasted PasteBytes(const std::string& bytes) {
    Pasted out;
    out.doc = std::make_unique<model::TDoc>(true);
    files::OpenContext open(*out.doc, bytes.data(), bytes.size());
    out.ok = formats::ReadHtmlClipboard(open);
    files::RunPostLoadFixUps(open);
    return out;
}

inline Pasted Paste(const std::string& html, const std::string& sourceUrl = {}) {
    return PasteBytes(Framed(html, sourceUrl));
}

// The paragraph's content: text, "\n" for a paragraph end, "|" a cell end, "/" a row end,
// "<br>" a line break, "<pic>" a shape, "<~>" a no-break space; characters outside the
// paragraph's code page as themselves.
inline std::string Render(const model::TPar& par) {
    const std::uint8_t* s = par.Stream().Data();
    const int size = par.Stream().Size();
    std::u16string out;
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        if (s[at] == 0 && n == model::kTagSize) {
            const int type = model::TagTypeAt(s, at);
            const std::uint32_t value = model::TagValueAt(s, at);
            if (type == model::TagType::Wide)
                out += static_cast<char16_t>(value);
            else if (type == model::TagType::CellEnd)
                out += u"|";
            else if (type == model::TagType::RowEnd)
                out += u"/";
            else if (type == model::TagType::Shape)
                out += u"<pic>";
            else if (type == model::TagType::Special && value == model::CharCode::ParagraphEnd)
                out += u"\n";
            else if (type == model::TagType::Special && value == model::CharCode::LineBreak)
                out += u"<br>";
            else if (type == model::TagType::Special && value == model::CharCode::NonBreakingSpace)
                out += u"<~>";
        } else {
            out += AnsiToWideCP(std::string(reinterpret_cast<const char*>(s + at), static_cast<std::size_t>(n)), 1252);
        }
        at += n;
    }
    return WideToUtf8(out);
}

inline std::string Render(const model::TDoc& doc) {
    std::string out;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        out += Render(*doc.Paragraph(p));
    return out;
}

// The document's text without the end of its last paragraph.
inline std::string Body(const model::TDoc& doc) {
    std::string text = Render(doc);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace html_testing
