// Builds paragraph streams for tests: text runs and tags written out byte by byte.
#pragma once

#include <cstdint>
#include <string>

#include "model/Paragraph.h"

namespace model_test {

struct Stream {
    std::string bytes;

    Stream& Text(const std::string& text) {
        bytes += text;
        return *this;
    }
    // Writes seven bytes: 0, the type, the value with its lowest byte first, then 1. Tag(3,
    // 0x01020304) gives 0 3 4 3 2 1 1.
    Stream& Tag(int type, std::uint32_t value) {
        bytes += '\0';
        bytes += static_cast<char>(type);
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        bytes += '\1';
        return *this;
    }
    Stream& End() { return Tag(model::TagType::Special, model::CharCode::ParagraphEnd); }
};

inline void Load(model::TPar& paragraph, const Stream& stream) {
    // The length is passed explicitly because tags contain zero bytes, which would end a C string
    // early.
    paragraph.SetStream(stream.bytes.data(), static_cast<int>(stream.bytes.size()));
}

// Copies the view, so the result stays usable after the paragraph changes.
inline std::string StreamOf(const model::TPar& paragraph) { return std::string(paragraph.Stream().View()); }
inline std::string PlainOf(const model::TPar& paragraph) { return std::string(paragraph.PlainText().View()); }

}  // namespace model_test
