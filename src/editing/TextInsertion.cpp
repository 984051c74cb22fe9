/*
 * Hands both arguments unchanged to TypeTextAction, which does the typing.
 */
#include "editing/TextInsertion.h"

namespace editing {

void TypePlainText(model::TDoc& document, ActionArguments* arguments) { TypeTextAction(document, arguments); }

}  // namespace editing
