// The names the ODT reader understands (element and attribute names and attribute values of the
// OpenDocument format, compared as written, prefix included) and its small value parsers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace formats {

inline constexpr int kOdtVocabularySize = 190;
// Sorted in byte order; the first entry is empty.
extern const std::array<std::string_view, kOdtVocabularySize> OdtVocabulary;

// The name's index, 0 when the vocabulary does not hold it.
int LookupOdtName(std::string_view name);

// A length as twips: the leading run of "-", "." and digits is the number, the rest the unit
// ("pt", "in", "cm", "mm"); no unit, "%" and unknown units give the number rounded.
int OdtMeasureToTwips(std::u16string_view text);
// "#rrggbb" as a COLORREF; anything else gives the automatic colour.
std::uint32_t ParseOdtColor(std::u16string_view text);
// By the first character: "a" 1, "A" 2, "i" 3, "I" 4, anything else 0.
int OdtNumberLetterToStyle(std::u16string_view text);
// The leading number of the text (as OdtMeasureToTwips reads it), 0 when there is none.
double OdtLeadingNumber(std::u16string_view text, std::size_t* unitStart = nullptr);

}  // namespace formats
