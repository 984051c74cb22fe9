/*
 * Runs a mouse drag of one control at a time over the windows of the current thread. StartDragging
 * fills the shared state g_drag and gives the mouse capture to a hidden window, whose procedure
 * turns mouse moves into MoveDrag and the button release into EndDrag. Both reach the control
 * under the pointer through CM_DRAG messages, which AnswerDragMessage turns into DragOver and
 * DragDrop calls on the target. DraggedControl is set as soon as a drag is asked for,
 * g_drag.object only once there is a drag object.
 */
#include "framework/Dragging.h"

#include <cstdlib>
#include <utility>

#include "framework/App.h"

TControl* DraggedControl = nullptr;

namespace {

// The target and its window change together: targetWindow is the window that answered
// dmFindTarget, and target may be a child control inside it.
struct DragState {
    TDragObject* object = nullptr;
    bool ownsObject = false;
    POINT start{}, last{};
    TControl* target = nullptr;
    HWND targetWindow = nullptr;
    HCURSOR savedCursor = nullptr;
    bool started = false;
    HWND captureWindow = nullptr;
};
DragState g_drag;

// Without a target nothing is sent and the answer is 0. The record can live on the stack because
// SendMessageW returns only after the message has been handled.
LRESULT SendDrag(TDragMessageKind kind, POINT p) {
    if (!g_drag.target || !g_drag.targetWindow)
        return 0;
    TDragMessage record{p.x, p.y, g_drag.object, g_drag.target};
    return SendMessageW(g_drag.targetWindow, CM_DRAG, kind, reinterpret_cast<LPARAM>(&record));
}

void MoveDrag(POINT p) {
    if (!g_drag.started) {
        // From a start at (100, 100), a move to (104, 96) is ignored, while (105, 100) starts the
        // drag. Once started, coming back near the start point changes nothing.
        if (std::abs(g_drag.start.x - p.x) < kDragThreshold && std::abs(g_drag.start.y - p.y) < kDragThreshold)
            return;
        g_drag.started = true;
    }
    TControl* target = nullptr;
    HWND hwnd = WindowFromPoint(p);
    // Record and answer travel as bare pointers, so only windows of this thread are asked; over
    // others there is no target.
    if (hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
        TDragMessage record{p.x, p.y, g_drag.object, nullptr};
        target = reinterpret_cast<TControl*>(
            SendMessageW(hwnd, CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&record)));
    }
    if (target != g_drag.target) {
        // The old target must get its leave message before the fields below are overwritten, since
        // SendDrag reads them.
        SendDrag(dmLeave, g_drag.last);
        g_drag.target = target;
        g_drag.targetWindow = target ? hwnd : nullptr;
        SendDrag(dmEnter, p);
    }
    g_drag.last = p;
    bool accepted = SendDrag(dmMove, p) != 0;
    int cursor = g_drag.object->DragCursorFor(accepted, p.x, p.y);
    if (App)
        SetCursor(App->CursorHandle(cursor));
}

void EndDrag(bool drop) {
    // Cleared first, so a StopDragging call made by a handler during the steps below does nothing.
    DraggedControl = nullptr;
    HWND window = std::exchange(g_drag.captureWindow, nullptr);
    if (GetCapture() == window)
        ReleaseCapture();
    DestroyUtilityWindow(window);
    SetCursor(g_drag.savedCursor);
    POINT p = g_drag.last;
    if (g_drag.target)
        p = g_drag.target->ScreenToClientPoint(p);
    // The leave message doubles as the final question: its answer decides whether the drop is
    // accepted. Because drop is tested last, a cancelled drag still sends the leave.
    bool accepted = g_drag.started && g_drag.target && SendDrag(dmLeave, g_drag.last) != 0 && drop;
    TDragObject* object = g_drag.object;
    if (accepted) {
        SendDrag(dmDrop, g_drag.last);
    } else {
        p = {0, 0};
        SendDrag(dmCancel, {0, 0});
    }
    // Cleared before the notification, so that AbortDragging called from an end-drag handler does
    // not end the same drag twice; the local pointer keeps the object for the delete below.
    g_drag.object = nullptr;
    object->DragFinished(accepted ? g_drag.target : nullptr, p.x, p.y, accepted);
    g_drag.target = nullptr;
    g_drag.targetWindow = nullptr;
    if (g_drag.ownsObject)
        delete object;
    g_drag.ownsObject = false;
    HotKeyManager().UnregisterEscapeHotKey();
}

LRESULT DragWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_drag.object) {
        if (msg == WM_MOUSEMOVE) {
            // Under capture the pointer may lie left of or above the window, so the halves are
            // read as signed: 0xFFFB is -5, not 65531.
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(hwnd, &p);
            MoveDrag(p);
            return 0;
        }
        if (msg == WM_LBUTTONUP) {
            EndDrag(true);
            return 0;
        }
        // Esc (through the main window's hot key) cancels the drag.
        if (msg == WM_CANCELMODE) {
            EndDrag(false);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int TDragObject::DragCursorFor(bool accepted, int, int) {
    return accepted ? 8 : kNoDropCursor;
}

int TDragControlObject::DragCursorFor(bool accepted, int, int) {
    return accepted ? Control->DragOverCursor : kNoDropCursor;
}

void TDragControlObject::DragFinished(TControl* target, int x, int y, bool accepted) {
    Control->EndDragNotify(accepted ? target : nullptr, x, y);
}

void TControl::StartDragging(bool immediate) {
    if (DraggedControl)
        return;
    DraggedControl = this;
    // The hidden window will take the real button release, so a control that is still pressed is
    // sent one now, in its own client coordinates.
    if (ControlFlags & cfLeftDown) {
        POINT p;
        GetCursorPos(&p);
        p = ScreenToClientPoint(p);
        Deliver(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // Handling that message may have reset DraggedControl; then no drag begins.
    if (DraggedControl != this)
        return;
    TDragObject* object = nullptr;
    if (OnStartDrag)
        OnStartDrag(this, object);
    // Only an object made here is deleted by EndDrag; one supplied by OnStartDrag stays with its
    // supplier.
    g_drag.ownsObject = !object;
    g_drag.object = object ? object : new TDragControlObject(this);
    g_drag.target = nullptr;
    g_drag.targetWindow = nullptr;
    GetCursorPos(&g_drag.start);
    g_drag.last = g_drag.start;
    g_drag.savedCursor = GetCursor();
    g_drag.started = immediate;
    g_drag.captureWindow = CreateUtilityWindow(DragWindowProc);
    SetCapture(g_drag.captureWindow);
    if (immediate)
        MoveDrag(g_drag.start);
    HotKeyManager().RegisterEscapeHotKey(g_drag.captureWindow);
}

void TControl::StopDragging(bool drop) {
    if (DraggedControl == this)
        EndDrag(drop);
}

bool TControl::IsDragged() const {
    return DraggedControl == this;
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // With a handler the answer starts as true, so the handler must clear it to refuse; without
    // one the control refuses.
    accept = static_cast<bool>(OnDragOver);
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TControl::EndDragNotify(TObject* target, int x, int y) {
    if (OnEndDrag)
        OnEndDrag(this, target, x, y);
}

void AbortDragging() {
    if (g_drag.object)
        EndDrag(false);
    DraggedControl = nullptr;
}

void CancelMouseModeByEscape() {
    HWND capture = GetCapture();
    if (DraggedControl && capture && capture == g_drag.captureWindow)
        DraggedControl->StopDragging(false);
    else if (capture)
        SendMessageW(capture, WM_CANCELMODE, 0, 0);
}

LRESULT AnswerDragMessage(TWinControl* control, WPARAM kind, LPARAM record) {
    auto* message = reinterpret_cast<TDragMessage*>(record);
    if (!message)
        return 0;
    kind &= 0x7F;
    if (kind == dmFindTarget) {
        // The search starts from the window's own control, which is itself the answer when no
        // child is found at the point.
        TControl* child = control->ChildAtPoint(control->ScreenToClientPoint({message->X, message->Y}), false);
        return reinterpret_cast<LRESULT>(child ? child : control);
    }
    TControl* target = message->Target;
    if (!target || kind == dmCancel)
        return 0;
    TObject* source = message->Object;
    // For a plain control drag the handlers see the dragged control as the source, not the wrapper
    // object.
    if (auto* controlObject = dynamic_cast<TDragControlObject*>(message->Object))
        source = controlObject->Control;
    POINT p = target->ScreenToClientPoint({message->X, message->Y});
    if (kind == dmDrop) {
        target->DragDrop(source, p.x, p.y);
        return 0;
    }
    bool accept = false;
    target->DragOver(source, p.x, p.y, static_cast<TDragState>(kind), accept);
    return accept;
}

void ForgetDragControl(TControl* control) {
    if (DraggedControl == control)
        AbortDragging();
    // Losing only the target does not end the drag; the next mouse move looks for a new one.
    if (g_drag.target == control) {
        g_drag.target = nullptr;
        g_drag.targetWindow = nullptr;
    }
}
