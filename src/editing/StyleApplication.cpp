/*
 * Turns a wanted paragraph format into per-paragraph lists of differences and runs them as a
 * single operation. ApplyStyle builds the format from the style, FormatParagraphSpan compares it
 * with each paragraph in range, and ExecuteParFormatRecords runs what is left.
 */
#include "editing/StyleApplication.h"

#include <algorithm>
#include <vector>

#include "model/Styles.h"

namespace editing {

TFormatParsOperation::Record ParFormatRecord(const model::TDoc& document, int paragraph, const model::ParFormat& wanted) {
    const model::ParFormat& current = document.Paragraph(paragraph)->format;
    TFormatParsOperation::Record record{paragraph, {}};
    for (int n = 0; n < model::ParAttr::Count; ++n) {
        // A mixed attribute in wanted means "leave as it is", so it never gets into the record.
        if (model::IsParFormatAttrMixed(wanted, n))
            continue;
        const std::int32_t value = model::GetParFormatAttr(wanted, n);
        // If wanted has 720 and the paragraph 360, the record gets 720; the operation swaps the
        // two when it runs, leaving 360 in the record for undo.
        if (value != model::GetParFormatAttr(current, n))
            record.attributes.push_back({static_cast<std::uint8_t>(n), value});
    }
    return record;
}

void ExecuteParFormatRecords(model::TDoc& document, std::vector<TFormatParsOperation::Record> records) {
    // Paragraphs that already match are dropped, and if none remain no operation is created.
    std::erase_if(records, [](const TFormatParsOperation::Record& record) { return record.attributes.empty(); });
    if (!records.empty())
        (new TFormatParsOperation(std::move(records)))->Execute(document);
}

void FormatParagraphSpan(model::TDoc& document, int first, int last, const model::ParFormat& wanted) {
    std::vector<TFormatParsOperation::Record> records;
    last = std::min(last, document.ParagraphCount() - 1);
    // In a document of 10 paragraphs, -2 to 50 becomes 0 to 9; a reversed span gives no records.
    for (int p = std::max(first, 0); p <= last; ++p)
        records.push_back(ParFormatRecord(document, p, wanted));
    ExecuteParFormatRecords(document, std::move(records));
}

void ApplyStyle(model::TDoc& document, int first, int last, int style) {
    if (!document.styleList || style < 0 || style >= document.styleList->Count())
        return;
    model::ParFormat wanted = model::DefaultParFormat();
    model::ResolveStyleFormatting((*document.styleList)[style], nullptr, &wanted, model::ResolveFlag::ListIndents);
    // Set after resolving, so that the index holds whatever the style's own formatting wrote
    // there.
    model::SetParFormatAttr(wanted, model::ParAttr::Style, style);
    // Table membership and collapsing belong to the paragraph, not to its style.
    model::SetParFormatAttr(wanted, model::ParAttr::InTable, model::kMixed);
    model::SetParFormatAttr(wanted, model::ParAttr::Collapsed, model::kMixed);
    FormatParagraphSpan(document, first, last, wanted);
}

}  // namespace editing
