#include "editing/EditingHost.h"

namespace editing {

namespace {
EditingHost quietHost;
EditingHost* installedHost = nullptr;
}  // namespace

void SetEditingHost(EditingHost* host) { installedHost = host; }

EditingHost& Host() { return installedHost ? *installedHost : quietHost; }

}  // namespace editing
