#include "editing/TabOperations.h"

#include <utility>

#include "model/FormatRecords.h"

namespace editing {

void TFormatTabsOperation::Apply(model::TDoc& document) {
    if (document.defaultTabWidth != defaultTabWidth_) {
        // The tab manager keys its working table by the width, so the next expansion follows.
        std::swap(document.defaultTabWidth, defaultTabWidth_);
        document.SetSwitch(SubOpFlag::ListNumbersStale, true);
        if (document.ParagraphCount() > 0)
            document.MarkChangedFromParagraph(0);
    }
    if (!done_) {
        done_ = true;
        if (tabTable_ == model::kMixed)
            return;
        std::vector<TFormatParsOperation::Record> records;
        for (int paragraph : paragraphs_)
            if (paragraph >= 0 && paragraph < document.ParagraphCount())
                records.push_back({paragraph, {{static_cast<std::uint8_t>(model::ParAttr::Tabs), tabTable_}}});
        if (records.empty())
            return;
        inner_ = std::make_unique<TFormatParsOperation>(std::move(records));
    }
    if (inner_)
        inner_->Redo(document);
}

void TChangeHyphOptionsOperation::Undo(model::TDoc& document) {
    std::swap(document.autoHyphenation, options_.autoHyphenation);
    std::swap(document.hyphenateCapitals, options_.hyphenateCapitals);
    std::swap(document.hyphenationZone, options_.hyphenationZone);
    std::swap(document.hyphenationLimit, options_.hyphenationLimit);
    document.SetSwitch(SubOpFlag::ListNumbersStale, true);
    if (document.ParagraphCount() > 0)
        document.MarkChangedFromParagraph(0);
}

}  // namespace editing
