// Small documents for the model's tests: paragraphs of plain text in the main story, and
// fragments shown as their ranges.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "RangeText.h"
#include "StreamBuilder.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace model_test {

// One paragraph per text, each closed by its end mark.
inline std::unique_ptr<model::TDoc> MakeDoc(std::initializer_list<const char*> texts) {
    auto doc = std::make_unique<model::TDoc>(true);
    bool first = true;
    for (const char* text : texts) {
        model::TPar* paragraph = first ? doc->Paragraph(0) : doc->AppendParagraph(model::Story::Main);
        first = false;
        Load(*paragraph, Stream().Text(text).End());
    }
    return doc;
}

inline std::string Ranges(const model::TCompoundFragment& fragment) {
    std::string out;
    for (int i = 0; i < fragment.Count(); ++i)
        out += (i ? " " : "") + Str(fragment.GetRange(i));
    return out;
}

}  // namespace model_test
