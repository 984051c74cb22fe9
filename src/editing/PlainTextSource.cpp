/*
 * Walks the main story paragraph by paragraph, cuts the end code off each one, maps the rest back
 * to input bytes and gathers it all in one string.
 */
#include "editing/PlainTextSource.h"

#include <algorithm>

#include "editing/FormattedText.h"

namespace editing {

std::string PlainTextForInsertion(const model::TDoc& source, int paragraphs) {
    std::string text;
    const int storyEnd = source.GetStoryEnd(model::Story::Main);
    // With storyEnd 4, a request for 9 becomes 5: the loop takes paragraphs 0 to 4 and the append
    // after it is skipped.
    const int whole = std::clamp(paragraphs, 0, storyEnd + 1);
    auto append = [&](int paragraph) {
        auto plain = source.Paragraph(paragraph)->PlainText().View();
        // An open last paragraph has no end code to leave out.
        if (!plain.empty() && static_cast<std::uint8_t>(plain.back()) >= model::CharCode::ParagraphEnd &&
            static_cast<std::uint8_t>(plain.back()) <= model::CharCode::RowEnd)
            plain.remove_suffix(1);
        text += PlainCodesToInput(plain);
    };
    for (int p = 0; p < whole; ++p) {
        append(p);
        text += "\r\n";
    }
    if (whole <= storyEnd)
        append(whole);
    return text;
}

}  // namespace editing
