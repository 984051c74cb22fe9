// Helpers shared by the random-edit tests: corpus documents read as a user would open them, the
// paragraphs the reader left open closed, and ranges shown for the failure message.
#pragma once

#include <string>

#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "model/Document.h"
#include "model/ParagraphTags.h"
#include "platform/testing/Testing.h"

namespace editing_test {

// Reads an RTF file with the fix-ups that follow every load; false when the reader fails.
inline bool ReadRtfFile(model::TDoc& doc, const std::string& path) {
    const std::string bytes = testing_support::ReadFile(path);
    files::OpenContext open(doc, bytes.data(), bytes.size());
    if (!files::ReadRtf(open))
        return false;
    files::RunPostLoadFixUps(open);
    return true;
}

// The reader leaves the paragraph it was building when the file ended without its end mark;
// the editing rules start from paragraphs that all have one.
inline void CloseOpenParagraphs(model::TDoc& doc) {
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        model::TPar& paragraph = *doc.Paragraph(p);
        const auto text = paragraph.PlainText().View();
        if (!text.empty() && text.back() >= model::CharCode::ParagraphEnd && text.back() <= model::CharCode::RowEnd)
            continue;
        model::AppendParagraphTag(paragraph.Stream(), model::TagType::Special, model::CharCode::ParagraphEnd);
        paragraph.RebuildPlainText();
        paragraph.StreamChanged();
    }
}

// A range as "paragraph:offset-paragraph:offset".
inline std::string Show(const model::DocRange& r) {
    return std::to_string(r.start.paragraph) + ":" + std::to_string(r.start.offset) + "-" +
           std::to_string(r.end.paragraph) + ":" + std::to_string(r.end.offset);
}

}  // namespace editing_test
