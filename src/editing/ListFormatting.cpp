#include "editing/ListFormatting.h"

#include <algorithm>

#include "editing/Formatting.h"

namespace editing {

void RemoveListFormatting(model::TDoc& document, int first, int last) {
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, model::ParAttr::List, 0);
    model::SetParFormatAttr(wanted, model::ParAttr::ListLevel, 0);
    last = std::min(last, document.ParagraphCount() - 1);
    const model::DocRange span{{first, 0}, {last, document.ParLength(last)}};
    FormatParagraphs(document, nullptr, &span, wanted);
}

}  // namespace editing
