#include "editing/PlainTextSource.h"

#include <algorithm>

#include "editing/FormattedText.h"

namespace editing {

std::string PlainTextForInsertion(const model::TDoc& source, int paragraphs) {
    std::string text;
    const int storyEnd = source.GetStoryEnd(model::Story::Main);
    const int whole = std::clamp(paragraphs, 0, storyEnd + 1);
    auto append = [&](int paragraph) {
        const auto plain = source.Paragraph(paragraph)->PlainText().View();
        text += PlainCodesToInput(plain.substr(0, plain.empty() ? 0 : plain.size() - 1));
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
