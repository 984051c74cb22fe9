#include "editing/PlainTextSource.h"

#include <algorithm>

namespace editing {

std::uint8_t InputCharacterOfCode(std::uint8_t code) {
    switch (code) {
    case model::CharCode::ColumnBreak: return 15;
    case model::CharCode::LineBreak: return 11;  // kept apart from a paragraph end
    case model::CharCode::PageBreak: return 12;
    case model::CharCode::Tab: return 9;
    case model::CharCode::NonBreakingSpace: return 160;
    case model::CharCode::NonBreakingHyphen: return 16;
    case model::CharCode::EmDash: return 151;
    case model::CharCode::EnDash: return 150;
    case model::CharCode::OptionalHyphen: return 31;
    case model::CharCode::EnSpace: case model::CharCode::EmSpace: case model::CharCode::QuarterEmSpace: return 32;
    default: return code;
    }
}

std::string PlainTextForInsertion(const model::TDoc& source, int paragraphs) {
    std::string text;
    const int storyEnd = source.GetStoryEnd(model::Story::Main);
    const int whole = std::clamp(paragraphs, 0, storyEnd + 1);
    auto append = [&](int paragraph) {
        const auto plain = source.Paragraph(paragraph)->PlainText().View();
        for (std::size_t i = 0; i + 1 < plain.size(); ++i)
            text += static_cast<char>(InputCharacterOfCode(static_cast<std::uint8_t>(plain[i])));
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
