#include "editing/ListFormatting.h"

#include <algorithm>
#include <vector>

#include "editing/SubOperations.h"

namespace editing {

void RemoveListFormatting(model::TDoc& document, int first, int last) {
    std::vector<TFormatParsOperation::Record> records;
    last = std::min(last, document.ParagraphCount() - 1);
    for (int p = std::max(first, 0); p <= last; ++p) {
        const model::ParFormat& format = document.Paragraph(p)->format;
        TFormatParsOperation::Record record{p, {}};
        if (model::GetParFormatAttr(format, model::ParAttr::List) != 0)
            record.attributes.push_back({model::ParAttr::List, 0});
        if (model::GetParFormatAttr(format, model::ParAttr::ListLevel) != 0)
            record.attributes.push_back({model::ParAttr::ListLevel, 0});
        if (!record.attributes.empty())
            records.push_back(std::move(record));
    }
    if (!records.empty())
        (new TFormatParsOperation(std::move(records)))->Execute(document);
}

}  // namespace editing
