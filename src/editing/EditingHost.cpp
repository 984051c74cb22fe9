#include "editing/EditingHost.h"

namespace editing {

namespace {
EditingHost quietHost;
EditingHost* installedHost = nullptr;
}  // namespace

model::CharFormat EditingHost::HyperlinkFormat() {
    model::CharFormat format = model::AllMixedCharFormat();
    format[model::CharSlot::Underline] = 1;
    format[model::CharSlot::TextColor] = 0x00FF0000;  // blue
    return format;
}

void SetEditingHost(EditingHost* host) { installedHost = host; }

EditingHost& Host() { return installedHost ? *installedHost : quietHost; }

}  // namespace editing
