/*
 * Both operations here keep the values that the document does not currently hold, so exchanging
 * the two serves undo and redo alike. A change to such a setting can move line ends anywhere, so
 * the whole document is then marked for line breaking from paragraph 0.
 */
#include "editing/TabOperations.h"

#include <utility>

#include "model/FormatRecords.h"
#include "model/Paragraph.h"

namespace editing {

namespace {

// A setting every line depends on changed: each paragraph is broken into lines again.
void BreakEveryParagraphAgain(model::TDoc& document) {
    document.SetSwitch(SubOpFlag::ListNumbersStale, true);
    if (document.ParagraphCount() == 0)
        return;
    for (int p = 0; p < document.ParagraphCount(); ++p)
        document.Paragraph(p)->flags &= static_cast<std::uint16_t>(~model::ParFlag::LaidOut);
    document.MarkChangedFromParagraph(0);
}

}  // namespace

// The first call builds the paragraph operation and later calls only run it again. done_ is set
// before the early returns, so a kMixed table or an empty paragraph list leaves inner_ null for
// good.
void TFormatTabsOperation::Apply(model::TDoc& document) {
    if (document.defaultTabWidth != defaultTabWidth_) {
        // The tab manager keys its working table by the width, so the next expansion follows.
        std::swap(document.defaultTabWidth, defaultTabWidth_);
        BreakEveryParagraphAgain(document);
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

// With zone 360 in the document and 500 in options_, one call leaves 500 and 360, and the next
// restores them.
void TChangeHyphOptionsOperation::Undo(model::TDoc& document) {
    std::swap(document.autoHyphenation, options_.autoHyphenation);
    std::swap(document.hyphenateCapitals, options_.hyphenateCapitals);
    std::swap(document.hyphenationZone, options_.hyphenationZone);
    std::swap(document.hyphenationLimit, options_.hyphenationLimit);
    BreakEveryParagraphAgain(document);
}

}  // namespace editing
