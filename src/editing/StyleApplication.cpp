#include "editing/StyleApplication.h"

#include <algorithm>
#include <vector>

#include "editing/SubOperations.h"
#include "model/Styles.h"

namespace editing {

void ApplyStyle(model::TDoc& document, int first, int last, int style) {
    if (!document.styleList || style < 0 || style >= document.styleList->Count())
        return;
    model::ParFormat wanted = model::DefaultParFormat();
    model::ResolveStyleFormatting((*document.styleList)[style], nullptr, &wanted, model::ResolveFlag::ListIndents);
    model::SetParFormatAttr(wanted, model::ParAttr::Style, style);
    std::vector<TFormatParsOperation::Record> records;
    last = std::min(last, document.ParagraphCount() - 1);
    for (int p = std::max(first, 0); p <= last; ++p) {
        const model::ParFormat& current = document.Paragraph(p)->format;
        TFormatParsOperation::Record record{p, {}};
        for (int n = 0; n < model::ParAttr::Count; ++n) {
            if (n == model::ParAttr::InTable || n == model::ParAttr::Collapsed ||
                model::IsParFormatAttrMixed(wanted, n))
                continue;
            const std::int32_t value = model::GetParFormatAttr(wanted, n);
            if (value != model::GetParFormatAttr(current, n))
                record.attributes.push_back({static_cast<std::uint8_t>(n), value});
        }
        if (!record.attributes.empty())
            records.push_back(std::move(record));
    }
    if (!records.empty())
        (new TFormatParsOperation(std::move(records)))->Execute(document);
}

}  // namespace editing
