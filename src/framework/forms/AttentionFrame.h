// The personalisation wizard points at parts of the main window by making them blink in a red
// frame: a program-wide byte of flags the wizard toggles, and the frame each part's painting
// adds while its flag is set.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TControl;

namespace AttentionFlag {
enum : std::uint8_t { ToolBand = 0x01, ControlBoards = 0x02, DocumentBar = 0x04, Rulers = 0x08, Typed = 0x10 };
}
std::uint8_t& AttentionFlags();

// A red frame four scaled pixels thick around `marked`, drawn on the device context of
// `painted` (the frame in painted's client coordinates), so that a part's children can each
// draw their share of the frame around it.
void DrawAttentionFrame(TControl* marked, TControl* painted, HDC dc);
// The frame around `marked` when the flag is set.
void DrawAttentionFrameIf(std::uint8_t flag, TControl* marked, TControl* painted, HDC dc);
