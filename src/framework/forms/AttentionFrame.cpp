/*
 * Paints nested one-pixel red rectangles around one control on another control's device context,
 * gated by a process-wide byte of flags.
 */
#include "framework/forms/AttentionFrame.h"

#include "framework/controls/Controls.h"
#include "framework/graphics/Resample.h"
#include "platform/Gdi.h"

std::uint8_t& AttentionFlags() {
    static std::uint8_t flags = 0;
    return flags;
}

void DrawAttentionFrame(TControl* marked, TControl* painted, HDC dc) {
    if (!marked || !painted || !dc)
        return;
    const POINT at = painted->ScreenToClientPoint(marked->ClientToScreenPoint(POINT{0, 0}));
    const RECT rect{at.x, at.y, at.x + marked->Width(), at.y + marked->Height()};
    HBRUSH red = CreateSolidBrush(0x0000FF);
    // Counts down to inset 0, so a scaled value of 3 gives four touching rings, at 3, 2, 1 and 0
    // pixels.
    for (int n = ScaleToScreenDpi(3); n >= 0; --n) {
        const RECT inset{rect.left + n, rect.top + n, rect.right - n, rect.bottom - n};
        FrameRect(dc, &inset, red);
    }
    DeleteObject(red);
}

void DrawAttentionFrameIf(std::uint8_t flag, TControl* marked, TControl* painted, HDC dc) {
    if (AttentionFlags() & flag)
        DrawAttentionFrame(marked, painted, dc);
}
