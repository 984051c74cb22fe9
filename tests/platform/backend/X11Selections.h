// Another X client's side of selections, for the tests that play other programs on the desktop:
// answering requests, reading properties and a clipboard manager that saves what it is asked to.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>  // include this header after the program's own: Xlib's macros would reach them
#include <X11/Xatom.h>

namespace x11_selections {

// Answers a selection request as its owner: served, or refused.
inline void AnswerRequest(Display* dpy, const XSelectionRequestEvent& req, bool served) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.property = served ? req.property : None;
    reply.time = req.time;
    XSendEvent(dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy);
}

// A property's bytes (longs for 32-bit formats), deleted after reading when take is set.
inline std::string PropertyBytes(Display* dpy, Window window, Atom property, bool take) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(dpy, window, property, 0, 1 << 20, take ? True : False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data)
        bytes.assign(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : format / 8));
    if (data)
        XFree(data);
    return bytes;
}

// A clipboard manager: asked to save, it fetches the clipboard's text before it answers.
class FakeClipboardManager {
public:
    explicit FakeClipboardManager(int display) {
        dpy_ = XOpenDisplay((":" + std::to_string(display)).c_str());
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy_, Intern("CLIPBOARD_MANAGER"), window_, CurrentTime);
        XSync(dpy_, False);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeClipboardManager() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(dpy_);
    }
    std::string saved;  // read once the save was answered
    std::atomic<bool> answered{false};

private:
    Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }
    void Serve() {
        XSelectionRequestEvent pending{};
        while (!stop_) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == SelectionRequest && ev.xselectionrequest.target == Intern("SAVE_TARGETS")) {
                    pending = ev.xselectionrequest;
                    XConvertSelection(dpy_, Intern("CLIPBOARD"), Intern("UTF8_STRING"), Intern("SAVED"), window_,
                                      CurrentTime);
                    XFlush(dpy_);
                } else if (ev.type == SelectionNotify && ev.xselection.property) {
                    saved = PropertyBytes(dpy_, window_, ev.xselection.property, true);
                    XChangeProperty(dpy_, pending.requestor, pending.property, XA_ATOM, 32, PropModeReplace, nullptr, 0);
                    // Marked before the answer goes out: the program may look as soon as it has it.
                    answered = true;
                    AnswerRequest(dpy_, pending, true);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Display* dpy_ = nullptr;
    Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace x11_selections
