// Fonts for the font-choice tests: document fonts by (family, charset), each family covering
// the characters it is given, and the families asked about in order.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editing/FormattedText.h"

namespace editing_test {

// Fonts by (family, charset); each family covers the characters given to it.
class FakeFonts : public editing::FontChoiceServices {
public:
    std::vector<std::pair<std::u16string, std::int32_t>> docFonts;
    std::map<std::u16string, std::u16string> coverage;
    std::vector<std::u16string> installed, preferred;
    std::vector<std::u16string> asked;  // families whose coverage was tested, in order

    std::int32_t Font(const std::u16string& family, std::int32_t charset = 0) { return DocFontFor(family, charset); }

    std::u16string FamilyOfDocFont(std::int32_t index) override {
        return index >= 0 && index < static_cast<std::int32_t>(docFonts.size()) ? docFonts[index].first : u"";
    }
    std::int32_t DocFontFor(std::u16string_view family, std::int32_t charset) override {
        for (std::size_t i = 0; i < docFonts.size(); ++i)
            if (docFonts[i].first == family && docFonts[i].second == charset)
                return static_cast<std::int32_t>(i);
        docFonts.emplace_back(std::u16string(family), charset);
        return static_cast<std::int32_t>(docFonts.size() - 1);
    }
    bool FontHasChar(std::u16string_view family, char16_t c) override {
        asked.emplace_back(family);
        auto it = coverage.find(std::u16string(family));
        return it != coverage.end() && it->second.find(c) != std::u16string::npos;
    }
    bool IsInstalled(std::u16string_view family) override {
        return std::find(installed.begin(), installed.end(), family) != installed.end();
    }
    std::vector<std::u16string> PreferredFonts() override { return preferred; }
    std::vector<std::u16string> InstalledFamilies() override { return installed; }
};

}  // namespace editing_test
