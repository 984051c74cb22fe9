// Drags from other programs over our windows, as a back end that shares the desktop's drag
// and drop reports them. Each call runs on the thread of the top-level under the pointer; the
// drop targets and windows there hear them as from an in-process drag.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DragDrop.h"

namespace platform::dragdrop {

// What the other program offers: its targets ("text/uri-list" …) and their bytes on demand
// (never called from the back end's event thread).
struct DesktopDragData {
    std::vector<std::string> targets;
    std::function<bool(const std::string& target, std::string* bytes)> fetch;
};

// The pointer moved over one of our top-levels: the effect the window under it would take.
DWORD DesktopDragOver(const std::shared_ptr<DesktopDragData>& data, POINT screen, DWORD keyState, DWORD allowed);
// The drag left our windows or was cancelled.
void DesktopDragLeave();
// The drop: the effect taken (DROPEFFECT_NONE when nothing took it).
DWORD DesktopDrop(const std::shared_ptr<DesktopDragData>& data, POINT screen, DWORD keyState, DWORD allowed);

// The medium a clipboard format travels in (TYMED_GDI for bitmaps …).
DWORD MediumOfFormat(UINT format);

// The desktop's data as a data object: formats for the offered targets, read on demand.
IDataObject* NewDesktopDataObject(std::shared_ptr<DesktopDragData> data);

}  // namespace platform::dragdrop
