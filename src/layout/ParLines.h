// Building all lines of a paragraph: FormatParagraphLines from a given line on, LineHeight that
// finishes each measured line, and the space above a paragraph's first line.
#pragma once

#include <cstdint>

#include "layout/Lines.h"

namespace layout {

inline constexpr std::int32_t kUnlimitedWidth = 0x7FFFFFFF;

// Rebuilds par's lines from fromLine on at width twips; wrap may be null.
void FormatParagraphLines(model::TPar& par, int fromLine, std::int32_t width, TWrapContext* wrap);
void LineHeight(TLine& line);
// Twips of a line with those metrics (layout units) under the paragraph's line spacing.
std::int32_t SpacedHeight(const model::ParFormat& format, int ascent, int descent, int textAscent);
std::int32_t GetLineSpaceBefore(const TLine& line);

// Installs line building and the line pool as the paragraphs' hooks.
void InstallParagraphLineHooks();

}  // namespace layout
