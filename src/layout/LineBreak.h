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

// The state of the manual hyphenation dialog while it runs: which line of which paragraph it
// asks about, the word it offers and where the user's break falls. One dialog runs at a time.
struct ManualHyphenationState {
    bool Active = false;
    bool Candidate = false;           // a word to ask about was found on the line
    const model::TDoc* Document = nullptr;  // not owned
    int Paragraph = -1;
    int Line = -1;
    int WordStart = 0;                // character offset in the paragraph
    int WordLength = 0;
    LANGID Language = 0;
    int BreakPosition = -1;           // characters of the word before the line's break
};
ManualHyphenationState& ManualHyphenation();
// Manual hyphenation runs and asks about this very line.
bool ManualHyphenationAsks(const TLine& line);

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
