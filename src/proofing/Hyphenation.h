// The hyphenation manager: per-language hyphenation data and the break points of a word, as
// line breaking asks for them. Language data files are not read yet: every language has empty
// data, so no word gets a hyphenation point.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layout/LineBreak.h"

namespace proofing {

class TLangHyphData {
public:
    explicit TLangHyphData(LANGID primary) : language_(primary) {}
    LANGID Language() const { return language_; }
    bool HasPatterns() const { return false; }
    bool HasCustomWords() const { return false; }
    // Empties points and fills in the positions after which a hyphen may follow.
    void GetBreakPoints(const std::string& word, std::vector<int>& points) const;

private:
    LANGID language_;
};

class THyphManager : public layout::HyphenationService {
public:
    // The data of the language's primary language (id and 0x3FF), made on first request.
    TLangHyphData& GetLangData(LANGID language);

    bool HasHyphenationData(LANGID language) override;
    void GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) override;

private:
    std::map<LANGID, std::unique_ptr<TLangHyphData>> cache_;
};

// The program's manager, made on first use and installed as line breaking's service.
THyphManager& GetHyphManager();

}  // namespace proofing
