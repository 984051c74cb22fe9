#include "proofing/Hyphenation.h"

namespace proofing {

void TLangHyphData::GetBreakPoints(const std::string&, std::vector<int>& points) const { points.clear(); }

TLangHyphData& THyphManager::GetLangData(LANGID language) {
    const LANGID primary = static_cast<LANGID>(language & 0x3FF);
    auto& slot = cache_[primary];
    if (!slot)
        slot = std::make_unique<TLangHyphData>(primary);
    return *slot;
}

bool THyphManager::HasHyphenationData(LANGID language) {
    const TLangHyphData& data = GetLangData(language);
    return data.HasPatterns() || data.HasCustomWords();
}

void THyphManager::GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) {
    GetLangData(language).GetBreakPoints(word, points);
}

THyphManager& GetHyphManager() {
    static THyphManager manager;
    static const bool installed = (layout::SetHyphenationService(&manager), true);
    (void)installed;
    return manager;
}

}  // namespace proofing
