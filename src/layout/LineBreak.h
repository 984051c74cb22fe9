// Where lines break: break-after characters, hyphenation through the proofing subsystem's
// service, the hyphen drawn at a hyphenated line's end, and horizontal alignment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/Lines.h"

namespace layout {

// What line breaking asks of the hyphenation manager. The proofing subsystem installs it at
// start-up; without one no word has hyphenation points.
class HyphenationService {
public:
    virtual ~HyphenationService() = default;
    // Whether the primary language of language has patterns or custom words.
    virtual bool HasHyphenationData(LANGID language) = 0;
    // Positions p after which a hyphen may follow the word's p-th character (8-bit text).
    virtual void GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) = 0;
};
void SetHyphenationService(HyphenationService* service);  // not owned
HyphenationService* GetHyphenationService();

// The most lines in a row that may end with an automatic hyphen; 0 for no limit.
void SetConsecutiveHyphenLimit(int limit);
int ConsecutiveHyphenLimit();

bool IsBreakAfterChar(std::uint8_t code);
bool IsBreakSeparatorChar(std::uint8_t code);
// Longest word, in bytes, that is offered for hyphenation.
inline constexpr int kMaxHyphenatedWord = 48;

// The word text handed to the hyphenation data: English possessive and dropped-g endings.
std::string TrimWordForHyphenation(std::string word, LANGID language);

void ApplyHyphenWidth(TLine& line, std::int32_t hyphenWidth);
void AlignLine(TLine& line);
int ConsecutiveHyphenLines(const TLine& line);

}  // namespace layout
