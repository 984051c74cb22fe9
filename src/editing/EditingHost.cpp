/*
 * Holds the fallback host with its default hyperlink format and cursor placement, and the pointer
 * through which the editing layer reaches whichever host is installed. Installing only stores the
 * pointer, so the caller must keep its host alive until it is replaced.
 */
#include "editing/EditingHost.h"

#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/ServicePorts.h"

namespace editing {

namespace {
EditingHost quietHost;
EditingHost* installedHost = nullptr;
}  // namespace

model::CharFormat EditingHost::HyperlinkFormat() {
    model::CharFormat format = model::AllMixedCharFormat();
    format[model::CharSlot::Underline] = 1;
    // Blue sits in the third byte, red in the lowest.
    format[model::CharSlot::TextColor] = 0x00FF0000;  // blue
    return format;
}

void EditingHost::PlaceCursor(model::TDoc& document, const model::DocPosition& position, int mode) {
    (void)mode;
    document.cursor = position;
    document.SetSelection(position.paragraph, position.offset, 0, position.offset, position.paragraph);
}

void SetEditingHost(EditingHost* host) { installedHost = host; }
QUILLORA_SERVICE_PORT(SetEditingHost, installedHost != nullptr);

EditingHost& Host() { return installedHost ? *installedHost : quietHost; }

}  // namespace editing
