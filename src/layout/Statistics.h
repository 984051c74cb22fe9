// The document statistics: counting the selection or the text stories over the laid-out pages
// (TDoc::ComputeStatistics) and the statistics message (TDoc::ShowStatistics), both defined in
// Statistics.cpp. What one paragraph stretch adds is model/ParStatistics.
#pragma once

#include <string>

#include "model/Document.h"

namespace layout {

// The program sound that comes with the statistics message.
inline constexpr int kStatisticsSound = 2160;

struct StatisticsMessage {
    std::u16string text;
    std::u16string caption;
};

// The message and caption for counts already made; the size text is "(unsaved document)" or
// the size in bytes with spaced thousands.
StatisticsMessage BuildStatisticsMessage(model::TDoc& document, const model::DocStatistics& counts);

// A count with a space between each group of three digits.
std::u16string SpacedNumber(std::int32_t value);

// The name of a document format code 0-6 as the statistics show it; empty for other codes.
std::u16string DocumentFormatName(int format);
// The name of a plain-text encoding index 0-11; empty for other indexes.
std::u16string TextEncodingName(int encoding);

}  // namespace layout
