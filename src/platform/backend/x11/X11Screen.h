// The X11 back end: one X window per top-level surface, input from the X server fed into the
// platform's input path, and the CLIPBOARD selection for text. A thread of its own reads the
// X connection, so that expose, clipboard requests and input are served while the program's
// threads are busy; every Xlib call runs under one mutex.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/x11/X11Conversions.h"

union _XEvent;  // Xlib's, kept out of this header
struct _XDisplay;

namespace platform::backend {

// What happens when the connection to the X server is lost: a line on stderr and an immediate
// exit with code 1. Nothing of the program can run on without its display, and unwinding its
// state from inside Xlib would run destructors over windows mid-use; the documents' safe copies
// stay for the next start to restore.
[[noreturn]] int X11ConnectionLost(_XDisplay* display);

class X11Screen final : public Backend {
public:
    // Connects to the display (null: DISPLAY); null with the reason when it cannot.
    static std::unique_ptr<X11Screen> Open(const char* display, std::string* why);
    ~X11Screen() override;

    const char* Name() const override { return "x11"; }
    RECT WorkArea() const override;
    bool DesktopFrame(HWND hwnd, DWORD style, DWORD exStyle, RECT* extents) const override;

    void SurfaceCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) override;
    void SurfaceDestroyed(HWND hwnd) override;
    void SurfaceShown(HWND hwnd, bool visible, bool activate) override;
    void SurfaceMoved(HWND hwnd, const RECT& screenRect) override;
    bool DesktopMaximizes(HWND hwnd) const override;
    void SurfaceTitle(HWND hwnd, const std::u16string& title) override;
    void SurfaceActivated(HWND hwnd) override;
    void SurfaceIcon(HWND hwnd, HICON big, HICON small) override;
    void Present(HWND hwnd, const gdi::BitmapObject& surface, const RECT& damage) override;

    void Wake() override;
    void SetCursorShape(HCURSOR cursor) override;
    void MoveCursor(POINT screen) override;
    bool QueryCursor(POINT* screen) override;
    void GrabPointer(HWND hwnd) override;
    void HandOnForeignPresses(bool on) override;
    void GrabKeyboard(HWND hwnd) override;
    void Beep(UINT type) override;
    void SelectKeyboardGroup(size_t index) override;
    void CaretPlaced(HWND hwnd, POINT client, int height) override;

    bool SharesClipboard() const override { return true; }
    bool PublishClipboard(std::vector<SelectionItem> items) override;
    bool ClipboardIsForeign() override;
    bool ReadClipboardTargets(std::vector<std::string>* targets, DWORD timeoutMs) override;
    bool ReadClipboard(const std::string& target, std::string* bytes, DWORD timeoutMs) override;
    bool SaveClipboard(DWORD timeoutMs) override;
    bool ForeignWindowAt(POINT screen) override;
    DWORD DragOverDesktop(POINT screen, DWORD allowed, DWORD preferred,
                          const std::function<std::vector<SelectionItem>()>& render) override;
    void DragLeaveDesktop() override;
    DWORD DropOnDesktop(DWORD timeoutMs) override;
    void EndDesktopDrag() override;

    // The X window of a top-level window (0 when it has none); for tests and diagnostics.
    unsigned long XWindowOf(HWND hwnd) const;
    // Where the input method was last told the caret is, in the top-level's X window (the
    // baseline's start); false when never told. For tests and diagnostics.
    bool InputSpotOf(HWND topLevel, POINT* spot) const;
    // Whether surfaces reach the server through MIT-SHM (a local server) or the socket.
    bool UsesSharedMemory() const;
    // Screen dots per inch: Xft.dpi, else the nearest usual scale to the screen's size, else 96.
    int Dpi() const { return dpi_; }
    // The X screen's size in pixels.
    SIZE ScreenSize() const;

private:
    unsigned long GrabWindowOf(HWND hwnd);
    struct Impl;
    explicit X11Screen(std::unique_ptr<Impl> impl);
    void EventLoop();
    // The keyboard focus moved on the server: settle which of our windows has it.
    void SettleFocus(std::vector<std::function<void()>>& actions, bool final);
    std::function<bool()> StillSo(unsigned serial);
    bool ReadSelection(unsigned long selection, unsigned long target, std::string* bytes, DWORD timeoutMs);
    void TakeXdndMessage(HWND hwnd, const _XEvent& event, std::vector<std::function<void()>>& actions);

    std::unique_ptr<Impl> impl_;
    int dpi_ = 96;
    std::thread thread_;
};

}  // namespace platform::backend
