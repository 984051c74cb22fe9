/*
 * Holds the services object that controls reach through ControlServices(), with a built-in default
 * that a null replacement brings back.
 */
#include "framework/controls/ControlServices.h"

#include "framework/App.h"
#include "framework/controls/Controls.h"
#include "platform/ServicePorts.h"

namespace {
TControlServices controlServicesDefaultServices;
TControlServices* services = &controlServicesDefaultServices;
}  // namespace

void TControlServices::SetCursorNow(TControl* control, int cursorIndex) {
    if (control)
        control->Cursor = cursorIndex;
    // Indexes count from 1 to kCursorCount; another value is stored in the control but leaves the
    // shown cursor as it is.
    if (App && cursorIndex > 0 && cursorIndex <= kCursorCount)
        SetCursor(App->CursorHandle(cursorIndex));
}

TControlServices& ControlServices() {
    return *services;
}

void SetControlServices(TControlServices* replacement) {
    services = replacement ? replacement : &controlServicesDefaultServices;
}
QUILLORA_SERVICE_PORT(SetControlServices, services != &controlServicesDefaultServices);
