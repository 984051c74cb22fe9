// What a document keeps of the analyses the text tools run over it: the formatting analysis
// (each distinct value of every character attribute, paragraph attribute and special character
// of some ranges, with the ranges where it holds), and the word-frequency table of the
// Overused Words window. The analyses themselves belong to the proofing tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Memory.h"
#include "model/CompoundFragment.h"

namespace model {

// One list of the formatting analysis: parallel entries of type, value and the ranges where
// that value holds (pooled fragments, owned).
class TRevealedFormatting {
public:
    TRevealedFormatting() = default;
    ~TRevealedFormatting() { Clear(); }
    TRevealedFormatting(const TRevealedFormatting&) = delete;
    TRevealedFormatting& operator=(const TRevealedFormatting&) = delete;

    int Count() const { return static_cast<int>(ValueTypes.size()); }
    // The entry of that type and value, -1 when none (the first of several).
    int Find(std::int32_t type, std::int32_t key) const {
        for (int i = 0; i < Count(); ++i)
            if (ValueTypes[i] == type && ValueKeys[i] == key)
                return i;
        return -1;
    }
    // Every fragment goes back to the pool.
    void Clear() {
        for (TCompoundFragment* ranges : ValueRanges)
            ReleaseFragment(ranges);
        ValueTypes.clear();
        ValueKeys.clear();
        ValueRanges.clear();
    }

    std::vector<std::int32_t> ValueTypes;
    std::vector<std::int32_t> ValueKeys;
    std::vector<TCompoundFragment*> ValueRanges;
};

namespace RevealedList {
enum : int { Character = 0, Paragraph = 1, Special = 2, Count = 3 };
}

// The floating shape's code in the special-character list.
inline constexpr std::int32_t kRevealedFloatingShape = 232;

struct FormattingAnalysis {
    FormattingAnalysis() = default;
    ~FormattingAnalysis() { Forget(); }
    FormattingAnalysis(const FormattingAnalysis&) = delete;
    FormattingAnalysis& operator=(const FormattingAnalysis&) = delete;

    // The next request analyses again, whatever ranges it names.
    void Forget() {
        if (analysedFragment)
            ReleaseFragment(analysedFragment);
        analysedFragment = nullptr;
    }

    TRevealedFormatting lists[RevealedList::Count];
    TCompoundFragment* analysedFragment = nullptr;  // pooled copy of the ranges last analysed
    std::vector<DocRange> analysedTables;           // the tables the ranges touch
    std::vector<std::uint32_t> analysedFields;      // document objects meeting the ranges
    std::vector<std::uint32_t> analysedShapes;      // shapes anchored in whole paragraphs
    std::vector<std::uint32_t> brokenRefFields;     // fields whose bookmark target is missing
};

// The two program option bits the formatting analysis follows; the Formatting page of the side
// panel switches them. Direct only: attributes equal to the paragraph style's are left out and
// values are told apart per style. Whole text: the text of the ranges is analysed even without
// a selection (else the typing format stands for it).
struct RevealSwitches {
    bool directOnly = false;
    bool wholeText = false;
};
RevealSwitches& RevealFormattingSwitches();

// The word-frequency table: one entry per distinct word or phrase text (8-bit, in the user's
// ANSI code page), each with the byte offset of its block of 20-byte occurrence records.
inline constexpr std::int32_t kStaleFrequencyStamp = static_cast<std::int32_t>(0x80000000u);
struct WordFrequencyTable {
    bool exists = false;
    std::vector<std::string> entries;
    std::vector<std::int32_t> offsets;
    TMemory records;
    std::int32_t language = 0;
    std::int32_t stamp1 = kStaleFrequencyStamp;
    std::int32_t stamp2 = 0;

    void Free() {
        exists = false;
        entries.clear();
        offsets.clear();
        records.SetSize(0);
        stamp1 = kStaleFrequencyStamp;
    }
};

// One occurrence record of the frequency table (little-endian, 20 bytes).
struct FrequencyRecord {
    std::int32_t paragraph;
    std::int32_t start;
    std::int32_t end;
    std::uint8_t numeral;
    std::uint8_t phrase;
    std::uint8_t unwanted;
    std::uint8_t spare;
    std::int32_t count;
};
static_assert(sizeof(FrequencyRecord) == 20);

}  // namespace model
