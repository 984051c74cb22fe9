// The window objects behind HWND values, their classes, and the tree they form.
//
// Every window is owned by the handle table (one shared_ptr) and by its parent's child list;
// a procedure call pins the object with another, so a handler may destroy its own window, its
// parent or its dialog and the caller still holds valid memory. Destroyed windows are removed
// from the table at once: their handles fail for ever.
//
// The desktop is a window too, the parent of every top-level window; rectangles are kept in
// the parent's client coordinates, which for top-levels are screen coordinates.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/User.h"
#include "platform/core/HandleTable.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Region.h"

namespace platform::user {

class ThreadQueue;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    std::vector<BYTE> extra;
    int windowCount = 0;
};

struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    bool everSet = false;
};

// Scroll bar state kept in range (the page at most the range, the positions inside it);
// whether it can scroll; and its thumb's start and length along a bar of a length with
// arrows of a size, in pixels from the bar's start. Window scroll bars and the SCROLLBAR
// control share them.
void NormalizeScrollState(ScrollBarState& s);
bool ScrollStateScrollable(const ScrollBarState& s);
void ScrollThumbGeometry(const ScrollBarState& s, int length, int arrow, int* start, int* size);
// The position a thumb dragged to start at stands for.
int ScrollPosFromThumb(const ScrollBarState& s, int length, int arrow, int thumbStart);

struct CaretOwner;

class Window : public HandleObject {
public:
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;  // null for the desktop, which runs on any thread
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;  // GWLP_ID: the control id of a child, the menu of a top-level
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::u16string text;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;

    Window* parent = nullptr;  // not owned; cleared when the window is taken out of the tree
    HWND owner = nullptr;
    std::vector<std::shared_ptr<Window>> children;  // Z order, top first
    HWND lastActivePopup = nullptr;

    RECT rect;    // window rectangle in the parent's client coordinates
    RECT client;  // client rectangle, same coordinates
    RECT normalRect;  // the restored rectangle while minimised or maximised
    std::vector<std::pair<std::u16string, HANDLE>> props;  // atoms kept as "#n"

    // Painting, in client coordinates.
    gdi::Region update;
    bool eraseNeeded = false;
    bool frameNeeded = false;
    bool internalPaint = false;
    bool redraw = true;  // WM_SETREDRAW
    bool countedAsPending = false;

    ScrollBarState hscroll;
    ScrollBarState vscroll;

    std::shared_ptr<gdi::BitmapObject> surface;  // top-level windows only
    // Pixels of the surface changed outside a context's drawing (scrolled, or a new surface)
    // since the desktop was last shown them: presented with the next context's own area.
    RECT unpresented{};
    // A top-level whose frame and caption the desktop's window manager draws: the widths it
    // reported (left, top, right, bottom) stand in for our own frame in the layout.
    bool desktopFramed = false;
    RECT desktopFrame{};
    bool messageOnly = false;
    bool hiddenWithOwner = false;  // hidden because its owner was minimised
    bool nccreated = false;
    bool destroying = false;
    bool destroyed = false;

    bool IsChildStyle() const { return (style & WS_CHILD) != 0; }
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
    int ClientWidth() const { return client.right - client.left; }
    int ClientHeight() const { return client.bottom - client.top; }
};

using WindowPtr = std::shared_ptr<Window>;

// The window behind a handle, or null with ERROR_INVALID_WINDOW_HANDLE.
WindowPtr GetWindowObject(HWND hwnd);
// As GetWindowObject, without touching the last error.
WindowPtr PeekWindowObject(HWND hwnd);
Window& Desktop();
bool IsDesktop(const Window& w);

// Guards the child lists (top-level windows of all threads share the desktop's list).
std::recursive_mutex& TreeMutex();

// The top-level window holding w (w itself for a top-level); null for the desktop.
Window* TopLevelOf(Window& w);
bool IsTopLevel(const Window& w);
// Visible itself and all its ancestors.
bool IsReallyVisible(const Window& w);
// Visible and drawing: WM_SETREDRAW off anywhere up the chain stops it.
bool IsDrawable(const Window& w);
// The client origin and window rectangle in screen coordinates.
POINT ClientOriginOnScreen(const Window& w);
RECT WindowRectOnScreen(const Window& w);
// The client origin and window rectangle in the pixels of the top-level's surface.
POINT ClientOriginInSurface(const Window& w);
RECT WindowRectInSurface(const Window& w);

std::vector<WindowPtr> ChildrenSnapshot(const Window& w);
std::vector<WindowPtr> TopLevelSnapshot();

// Calls the window's procedure with the window pinned; exceptions go to the dispatch handler.
LRESULT CallProcedure(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void ReportDispatchException(std::exception_ptr error);

// Non-client layout from the styles: the frame widths that AdjustWindowRectEx adds. With a
// desktop frame, its widths replace our own border and caption.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu, const RECT* desktopFrame = nullptr);
// The window manager's frame widths of a window it frames, else null.
const RECT* DesktopFrameOf(const Window& w);
// Whether the desktop's frame of a top-level differs from the one it was last laid out with.
bool DesktopFrameChanged(const Window& w);
// The client rectangle DefWindowProc's WM_NCCALCSIZE gives for a window rectangle.
RECT DefaultClientRect(const Window& w, const RECT& windowRect);
// Rectangles of the window's scroll bars in window coordinates (empty when absent).
RECT ScrollBarRect(const Window& w, int bar);

// Painting bookkeeping kept in step with each thread's pending-paint count.
void UpdatePaintPending(Window& w);
void InvalidateWindow(Window& w, const gdi::Region* region, bool erase, bool children);
void ValidateWindow(Window& w, const gdi::Region* region);
// The region a DC of the window may draw in, in surface pixels.
gdi::Region VisibleRegion(const Window& w, bool clipChildren, bool clipSiblings, bool wholeWindow);

// Teardown hooks called while a window is destroyed.
void ForgetWindowInFocus(Window& w);
void ForgetWindowInTimers(Window& w);
void ForgetWindowInInput(Window& w);
void ForgetWindowInCaret(Window& w);
// Destroys the window's menu bar and system menu, as DestroyWindow does on Windows.
void ForgetWindowMenus(Window& w);

// Sends WM_NCCALCSIZE and moves the rectangles; used by creation and SetWindowPos.
void RecalcClient(const WindowPtr& w, const RECT& newRect, bool calcValidRects);
// Keeps the surface of a top-level window the size of its window rectangle. A hidden window
// keeps the surface it has (a placeholder from its creation) until it shows or is drawn on.
void EnsureSurface(Window& w);
// The surface of a top-level window at its current size, made now if it was put off.
void FitSurface(Window& w);

// The window under a screen point, as the mouse finds it: hidden windows and disabled
// children are skipped; with hitTest, WM_NCHITTEST is asked and HTTRANSPARENT windows are
// passed over. hit receives the hit-test code. With topHitTest alone, only top-level windows
// are asked (a tip lying over the point is passed over, its children's answers are not asked).
WindowPtr WindowAtScreenPoint(POINT screen, bool hitTest, LRESULT* hit, bool topHitTest = false);

// The caret is drawn by XOR into the surface: painting and scrolling take it out first.
void SuspendCaret(Window& w);
void ResumeCaret(Window& w);
// The same for a device context of the window held from GetDC to ReleaseDC (the caret's own
// drawing excepted): whatever is drawn through it may cover the caret.
void SuspendCaretForDc(Window& w);
void ResumeCaretForDc(Window& w);
// While one lives, contexts got and released leave the caret as it is (a copy of what the
// window shows, the caret with it).
class CaretLeftAlone {
public:
    CaretLeftAlone();
    ~CaretLeftAlone();
    CaretLeftAlone(const CaretLeftAlone&) = delete;
    CaretLeftAlone& operator=(const CaretLeftAlone&) = delete;

private:
    bool was_;
};

// Activation after a window hides or goes away: the next enabled, visible top-level.
void ActivateOtherWindow(Window& gone);
// The desktop's own changes, on the window's thread: its keyboard focus went to a top-level
// (null: to another program), or its window manager moved or sized one.
void DesktopActivated(HWND top);
void DesktopPlaced(HWND top, const RECT& screenRect);
// The desktop's frame around a top-level changed: its window rectangle holds.
void DesktopRefitted(HWND top);
// True on a top-level's thread while it takes a place the desktop gave it: a back end then has
// nothing to ask of its window manager, which would only fight the move it made itself.
bool FollowingDesktop(HWND hwnd);

void DiscardWindowsOfThread(DWORD threadId);

// The window procedure of the default class ("#32769", the desktop) and of DefWindowProcW.
LRESULT DefaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

std::shared_ptr<WindowClass> FindClass(const char16_t* nameOrAtom);

// Atoms as names: "#123" for integer atoms; string atoms by their text.
std::u16string AtomKey(const char16_t* nameOrAtom);

}  // namespace platform::user
