#include "editing/ListFormatting.h"

#include "editing/StyleApplication.h"

namespace editing {

void RemoveListFormatting(model::TDoc& document, int first, int last) {
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, model::ParAttr::List, 0);
    model::SetParFormatAttr(wanted, model::ParAttr::ListLevel, 0);
    FormatParagraphSpan(document, first, last, wanted);
}

}  // namespace editing
