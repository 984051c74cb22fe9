#include "editing/ListFormatting.h"

#include <algorithm>
#include <vector>

#include "editing/StyleApplication.h"

namespace editing {

void RemoveListFormatting(model::TDoc& document, int first, int last) {
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, model::ParAttr::List, 0);
    model::SetParFormatAttr(wanted, model::ParAttr::ListLevel, 0);
    std::vector<TFormatParsOperation::Record> records;
    last = std::min(last, document.ParagraphCount() - 1);
    for (int p = std::max(first, 0); p <= last; ++p)
        records.push_back(ParFormatRecord(document, p, wanted));
    ExecuteParFormatRecords(document, std::move(records));
}

}  // namespace editing
