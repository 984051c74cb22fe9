// Dragging controls within the program: a drag object moved over the program's windows with
// the mouse held by a hidden window, the control under the pointer asked whether it accepts,
// and a drop or a cancel at the end. (Text and files between programs go another way.)
#pragma once

#include "framework/controls/Controls.h"

// Inverts a screen rectangle where the program's windows show under it (twice restores it):
// the feedback lines of drags that cross windows, as the edge sizers draw theirs.
void InvertScreenRect(const RECT& rect);

// What is dragged; the framework makes a control drag object unless the start-drag event
// gives one.
class TDragObject : public TObject {
public:
    // Cursor index over a target: 8 when it accepts, 7 (no drop) otherwise.
    virtual int DragCursorFor(bool accepted, int x, int y);
    virtual void DragFinished(TControl* target, int x, int y, bool accepted) {}
};

class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(TControl* control) : Control(control) {}
    int DragCursorFor(bool accepted, int x, int y) override;
    void DragFinished(TControl* target, int x, int y, bool accepted) override;
    TControl* const Control;
};

// Kinds of the drag message (low 7 bits of its wParam).
enum TDragMessageKind : std::uint8_t { dmEnter, dmLeave, dmMove, dmDrop, dmCancel, dmFindTarget };

// The record a drag message carries in lParam.
struct TDragMessage {
    int X = 0, Y = 0;  // screen coordinates
    TDragObject* Object = nullptr;
    TControl* Target = nullptr;
};

inline constexpr int kDragThreshold = 5;
inline constexpr int kNoDropCursor = 7;

// The control being dragged, nil when none.
extern TControl* DraggedControl;
// Ends a current drag with a cancel (a modal form starting calls it).
void AbortDragging();
// What the Esc hot key does while the mouse is held: a drag ends with a cancel; any other
// holder of the capture (a sizing, a pressed button) receives WM_CANCELMODE.
void CancelMouseModeByEscape();
// The windowed control's answer to a drag message.
LRESULT AnswerDragMessage(TWinControl* control, WPARAM kind, LPARAM record);
// A control going away is no longer a drag target or source.
void ForgetDragControl(TControl* control);
