// The one seam between the window system and the display: everything that differs between a
// real screen and the headless test world. Handles, queues, messages, painting and controls
// stay in shared code; a back end only hosts top-level surfaces, shows their pixels, feeds
// input into the platform's input path, and knows the screen and the pointer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/User.h"

namespace platform::gdi {
class BitmapObject;
}

namespace platform::backend {

// One target of the desktop clipboard and its bytes.
struct SelectionItem {
    std::string target;
    std::string bytes;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Screen facts.
    virtual RECT WorkArea() const = 0;

    // Whether the desktop's window manager draws the frame and caption of a top-level with
    // these styles, and their widths (left, top, right, bottom) as it last reported them; 0
    // until it has. hwnd may be null or not have its surface yet. Such a window's surface
    // still spans its whole window rectangle, but only the part inside the frame is shown.
    virtual bool DesktopFrame(HWND hwnd, DWORD style, DWORD exStyle, RECT* extents) const { return false; }

    // Top-level surfaces, by their window.
    virtual void SurfaceCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) {}
    virtual void SurfaceDestroyed(HWND hwnd) {}
    virtual void SurfaceShown(HWND hwnd, bool visible, bool activate) {}
    virtual void SurfaceMoved(HWND hwnd, const RECT& screenRect) {}
    virtual void SurfaceTitle(HWND hwnd, const std::u16string& title) {}
    // The window's icons changed: the big one (the class icon when it set none) and the small.
    virtual void SurfaceIcon(HWND hwnd, HICON big, HICON small) {}
    // Whether the desktop itself holds this top-level maximised (a window manager asked to): its
    // place and size are then the desktop's, and a move it makes keeps the window maximised.
    virtual bool DesktopMaximizes(HWND hwnd) const { return false; }
    // The program activated this top-level: the desktop's keyboard focus should follow.
    virtual void SurfaceActivated(HWND hwnd) {}
    // Pixels of the surface changed inside damage (surface coordinates).
    virtual void Present(HWND hwnd, const gdi::BitmapObject& surface, const RECT& damage) {}

    // Reads pending device input into the platform's input path, waiting up to the time-out.
    virtual void PumpInput(DWORD timeoutMs) {}
    // Wakes a thread blocked in PumpInput; callable from any thread.
    virtual void Wake() {}

    // The pointer.
    virtual void SetCursorShape(HCURSOR cursor) {}
    virtual void MoveCursor(POINT screen) {}
    // Where the pointer is now, asked of the display even while it is over another program's
    // window or the desktop's frames, where no event reports it; false when the back end only
    // knows what its events told.
    virtual bool QueryCursor(POINT* screen) { return false; }
    virtual void GrabPointer(HWND hwnd) {}  // null releases
    // While on, a button press over another program's window ends the pointer grab and goes on
    // to that program as if there had been no grab; the press is still reported here.
    virtual void HandOnForeignPresses(bool on) {}
    // The keyboard goes to this top-level's surface whatever has the desktop's focus (menus).
    virtual void GrabKeyboard(HWND hwnd) {}  // null releases

    virtual void Beep(UINT type) {}

    // The caret of a window is now here (client coordinates, its top) and this high: where an
    // input method places what is being composed and its candidates.
    virtual void CaretPlaced(HWND hwnd, POINT client, int height) {}

    // The program activated the installed keyboard layout at this index (the X group).
    virtual void SelectKeyboardGroup(size_t index) {}

    // The desktop's clipboard, for back ends that share one with other programs; the headless
    // world keeps its clipboard in-process and has none. Data crosses as X-style targets
    // ("UTF8_STRING", "text/html") with their bytes; the clipboard maps its formats onto them.
    virtual bool SharesClipboard() const { return false; }
    // Owns the desktop clipboard and serves these targets (all rendered) until another
    // program takes it.
    virtual bool PublishClipboard(std::vector<SelectionItem> items) { return false; }
    // Whether another program owns the desktop clipboard now.
    virtual bool ClipboardIsForeign() { return false; }
    // The targets the owner offers, then one target's bytes; false after the time-out or a
    // refusal. Never from the back end's own event thread.
    virtual bool ReadClipboardTargets(std::vector<std::string>* targets, DWORD timeoutMs) { return false; }
    virtual bool ReadClipboard(const std::string& target, std::string* bytes, DWORD timeoutMs) { return false; }
    // Hands what we own to the desktop's clipboard manager (SAVE_TARGETS) before we exit.
    virtual bool SaveClipboard(DWORD timeoutMs) { return false; }

    // Our drags over other programs' windows (XDND on X11). Whether a window of another
    // program is the one under the point; the effect the window there takes for our drag (as it
    // last answered), rendering what the drag carries once when first needed; leaving; and the
    // drop, which waits for the other program to finish, giving the effect it took.
    virtual bool ForeignWindowAt(POINT screen) { return false; }
    virtual DWORD DragOverDesktop(POINT screen, DWORD allowed, DWORD preferred,
                                  const std::function<std::vector<SelectionItem>()>& render) {
        return 0;
    }
    virtual void DragLeaveDesktop() {}
    virtual DWORD DropOnDesktop(DWORD timeoutMs) { return 0; }
    virtual void EndDesktopDrag() {}

    // Text alone, for the EDIT control: UTF8_STRING through the calls above.
    bool PublishClipboardText(const std::u16string& text);
    bool ReadClipboardText(std::u16string* text, DWORD timeoutMs);
};

// The back end in use; the headless one until another is installed.
Backend& Current();
// Replaces the back end (start-up, tests); returns the previous one.
std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend);
// Chooses the back end once at program start: QUILLORA_BACKEND=headless|x11, else DISPLAY
// decides. One that cannot start prints one line and the program exits; so does a run without
// DISPLAY, unless the display is optional (a run that only prints), which then goes headless.
// The headless screen takes its resolution from QUILLORA_SCREEN_DPI (48-480) when set, else 96.
// True when the program runs on a display.
bool StartFromEnvironment(bool displayOptional = false);

}  // namespace platform::backend
