// The Overused Words checker's searches: the next or previous word that comes back (itself, an
// inflected form or a homophone) within a few words, grown into a repeated phrase where it can;
// and the next or previous overlong sentence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/DocPosition.h"

namespace model {
class TDoc;
}

namespace proofing {

class TOverusedWords_LangData;

// Bits of the "Flags" setting of section "OverusedWords".
namespace OverusedFlag {
enum : unsigned {
    InflectedForms = 1,
    Homophones = 2,
    Alphabetical = 4,
    UnwantedFirst = 8,
    GroupInflected = 16,
    Numerals = 32,
    Phrases = 64,
};
}

// Whether two words count as one: equal without regard to case, inflected forms of each other
// (flag 1) or homophones (flag 2), in the language data's language.
bool IsRepetition(std::string_view first, std::string_view second, TOverusedWords_LangData& data, unsigned flags);

struct RepetitionFound {
    bool found = false;
    model::TextSpan first{};
    model::TextSpan second{};
};
// Searches from the caret (Previous right after a hit: from the first occurrence) and, when a
// repetition is found, selects both occurrences and places the caret at the end of the first.
RepetitionFound FindRepetition(model::TDoc& document, bool next, int minDistance, unsigned flags);
// Whether the document's selection is the pair the last search reported (the repetition mark).
bool HasRepetitionMark(model::TDoc& document);

struct SentenceFound {
    bool found = false;
    model::DocRange range{};
    int words = 0;
};
// The next or previous sentence of at least minWords words, selected.
SentenceFound FindOverlongSentence(model::TDoc& document, bool next, int minWords);

}  // namespace proofing
