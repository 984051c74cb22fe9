// Fonts for the font-choice tests: document fonts by (family, charset), each family covering
// the characters it is given, and the families asked about in order; and a fixture that
// installs them and reads attributes back from paragraph streams.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EditingFakes.h"
#include "editing/FormattedText.h"
#include "editing/SubOperations.h"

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

class FontsTest : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::SetFontChoiceServices(&fonts);
    }
    void TearDown() override {
        editing::SetFontChoiceServices(nullptr);
        EditingTest::TearDown();
    }

    static std::unique_ptr<model::TDoc> Doc(const std::vector<model_test::Stream>& paragraphs) {
        auto doc = MakeDoc(static_cast<int>(paragraphs.size()));
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), paragraphs[i]);
        return doc;
    }

    // The value of an attribute slot in force at a character.
    static std::int32_t SlotAt(model::TDoc& doc, int paragraph, int offset, int slot) {
        const model::TPar& par = *doc.Paragraph(paragraph);
        const editing::AttributeState state = editing::AttributeStateAt(par, editing::CharStartPosition(par, offset) + 1);
        return state.present[slot] ? state.value[slot] : doc.defaultCharFormat[slot];
    }

    FakeFonts fonts;
};

}  // namespace editing_test
