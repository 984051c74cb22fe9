// Keyboard and mouse input: device state, routing raw events into messages, key state,
// TranslateMessage, hot keys and the pointer position.

#include "platform/core/Input.h"
#include "platform/Pointer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/MessageQueue.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/keyboard/KeyboardLayouts.h"

namespace platform::user {
namespace {

// One device event as it was injected, before a target window is known. Which fields count depends
// on the kind. Key state, button flags and position are sampled at injection, so that cooking the
// event later does not read newer values for them.
struct RawEvent {
    enum Kind { Key, Packet, Move, Button, Wheel, Commit } kind = Key;
    BYTE vk = 0;
    WORD scan = 0;
    bool extended = false;
    bool up = false;
    bool prevDown = false;
    bool alt = false;   // Alt down after the event
    bool ctrl = false;  // Ctrl down after the event
    // Packet only: the UTF-16 unit, which CookKey carries to TranslateMessage in the upper half of
    // wParam.
    char16_t unit = 0;
    std::u16string text;  // Commit
    int button = 0;
    int wheel = 0;
    POINT pt;
    // MK_ flags sampled after the event's own change: a left press includes MK_LBUTTON, its
    // release does not.
    WPARAM mk = 0;
    DWORD time = 0;
    bool handedOn = false;  // a release the desktop gave another program: no message
};

// One registered combination. With a null hwnd the message goes to the queue of threadId instead.
// The modifiers never contain MOD_NOREPEAT, so CookKey can compare them for plain equality.
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
    DWORD threadId;
};

// Input state shared by all threads. It changes as soon as an event is injected, while each
// queue's own keyState changes when the thread retrieves the message; GetAsyncKeyState reads the
// first and GetKeyState the second.
struct InputState {
    std::mutex mutex;  // guards everything below
    std::deque<RawEvent> raw;
    // Bit 0x80 means down and bit 0x01 toggled. Shift, Ctrl and Alt have a generic entry as well
    // as one for each side.
    BYTE async[256] = {};
    POINT cursor{0, 0};
    bool clipped = false;
    RECT clip{};
    std::vector<HotKey> hotKeys;
    // The last button press, for double clicks.
    int clickButton = 0;
    HWND clickWindow = nullptr;
    DWORD clickTime = 0;
    POINT clickPt{};
    // The last text an input method committed, by window.
    std::map<HWND, std::u16string> imeResults;
    // The lock states the desktop reported last (-1 before the first report) and how many times
    // they changed.
    int reportedLocks[2] = {-1, -1};
    // Each queue remembers the count it saw last; a difference tells OnMessageRetrieved to copy
    // the lock toggles into that thread's key state.
    unsigned lockChanges = 0;
};

// Allocated on first use and never freed, so a thread that still handles input during process exit
// finds a live mutex.
InputState& CurrentInputState() {
    static auto* state = new InputState;
    return *state;
}

// Events and messages carry the generic key. InjectKey records the side in the async table, and
// OnMessageRetrieved recovers it from the scan code or the extended bit.
BYTE GenericVk(BYTE vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
    }
    return vk;
}

WPARAM MouseKeysLocked(const InputState& s) {
    WPARAM mk = 0;
    if (s.async[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
    if (s.async[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
    if (s.async[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
    if (s.async[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (s.async[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// Virtual keys of buttons 1 left, 2 right, 3 middle.
constexpr BYTE kMouseButtonKeys[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

// The toggle flips only on the change from up to down, so auto-repeat leaves a lock key alone.
// Starting from 0x00, a press gives 0x81, a repeat keeps 0x81, the release gives 0x01 and the next
// press 0x80.
void SetDown(BYTE* state, BYTE vk, bool down) {
    if (down) {
        if (!(state[vk] & 0x80))
            state[vk] ^= 0x01;  // toggles on each press
        state[vk] |= 0x80;
    } else {
        state[vk] &= ~0x80;
    }
}

// The caller holds the state's mutex. Right and bottom are exclusive, so a screen 1920 wide allows
// x from 0 to 1919. The inner max keeps the upper limit from dropping below the lower one for an
// empty rectangle, which std::clamp does not permit.
POINT ClampCursorLocked(const InputState& s, POINT pt) {
    gdi::ScreenInfo screen = gdi::GetScreenInfo();
    RECT bounds = s.clipped ? s.clip : RECT{0, 0, screen.width, screen.height};
    pt.x = std::clamp<LONG>(pt.x, bounds.left, std::max(bounds.left, bounds.right - 1));
    pt.y = std::clamp<LONG>(pt.y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
    return pt;
}

// Stamps the time and appends the event, then wakes the queues with the state's mutex already
// released. The caller must not hold that mutex, because it is not recursive.
void Enqueue(RawEvent event) {
    event.time = GetTickCount();
    // Wake every GUI thread: routing decides later whose message it becomes.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard lock(CurrentInputState().mutex);
        CurrentInputState().raw.push_back(event);
    }
    // Several top-level windows can share one queue, so the queues are collected without
    // duplicates and each is woken once.
    for (auto& top : TopLevelSnapshot())
        if (top->queue && std::find(queues.begin(), queues.end(), top->queue) == queues.end())
            queues.push_back(top->queue);
    for (auto& q : queues)
        q->Wake();
}

// Builds the set that CookKey compares with the registered one. The caller holds the state's
// mutex, since async is the shared table.
UINT HotKeyModifiers(const RawEvent& e, const BYTE* async) {
    UINT mods = 0;
    if (e.alt) mods |= MOD_ALT;
    if (e.ctrl) mods |= MOD_CONTROL;
    if (async[VK_SHIFT] & 0x80) mods |= MOD_SHIFT;
    if ((async[VK_LWIN] | async[VK_RWIN]) & 0x80) mods |= MOD_WIN;
    return mods;
}

// Posts to the queue that owns the window, or to the cooking thread if the window has none. The
// message may therefore land on another thread, which is why CookInput keeps looping until its own
// queue has something.
void Deliver(ThreadQueue& here, const WindowPtr& target, const MSG& msg) {
    if (target->queue.get() == &here || !target->queue)
        PostInput(here, msg);
    else
        PostInput(*target->queue, msg);
}

// Keys go to the focus; with no focus, to the active window as system keys, as on Windows.
// Alt and Ctrl come from the moment of the event, not from retrieval, so key data stays true
// however late the message is taken.
void CookKey(ThreadQueue& q, const RawEvent& e, UINT hotMods) {
    HWND focus = GetFocus();
    WindowPtr target = PeekWindowObject(focus);
    bool noFocus = !target;
    if (!target)
        target = PeekWindowObject(GetActiveWindow());
    // A press that matches ends here and gives no key-down message, repeats included. The release
    // does not enter this branch and goes on to the target as a usual key-up.
    if (e.kind == RawEvent::Key && !e.up && (focus || GetCapture())) {
        // Hot keys take the key while one of our windows has the focus or the capture.
        std::optional<HotKey> hit;
        {
            // The match is copied out so that the lock is gone before the window lookup and the
            // post.
            std::lock_guard lock(CurrentInputState().mutex);
            for (const HotKey& h : CurrentInputState().hotKeys)
                if (h.vk == e.vk && h.modifiers == hotMods)
                    hit = h;
        }
        if (hit) {
            // lParam holds the modifiers in the low word and the key in the high word:
            // Ctrl+Shift+K gives 0x004B0006.
            MSG hot{hit->hwnd, WM_HOTKEY, static_cast<WPARAM>(hit->id),
                    static_cast<LPARAM>(MAKELONG(static_cast<WORD>(hotMods), static_cast<WORD>(e.vk))), e.time, e.pt};
            WindowPtr owner = PeekWindowObject(hit->hwnd);
            // A registration for a window that no longer exists finds no queue; the key is still
            // swallowed.
            auto hq = hit->hwnd ? (owner ? owner->queue : nullptr) : QueueOfThread(hit->threadId);
            if (hq)
                PostToQueue(*hq, hot);
            return;
        }
    }
    if (!target)
        return;
    if (e.kind == RawEvent::Commit) {
        {
            // The text is stored before its characters are posted, so a window that answers the
            // first WM_IME_CHAR with ImmGetCompositionStringW already finds all of it.
            std::lock_guard lock(CurrentInputState().mutex);
            CurrentInputState().imeResults[target->hwnd] = e.text;
        }
        // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as
        // two, in surrogate order.
        for (char16_t unit : e.text)
            Deliver(q, target, MSG{target->hwnd, WM_IME_CHAR, static_cast<WPARAM>(unit), 1, e.time, e.pt});
        return;
    }
    if (e.kind == RawEvent::Packet) {
        // The unit sits above bit 32 and the key code below it: 'A' gives 0x41000000E7. This needs
        // a 64-bit WPARAM, and TranslateMessage shifts the unit back out. A release sets bits 30
        // and 31, as for other keys.
        MSG m{target->hwnd, e.up ? WM_KEYUP : WM_KEYDOWN,
              static_cast<WPARAM>(VK_PACKET) | (static_cast<WPARAM>(e.unit) << 32),
              static_cast<LPARAM>(1 | (e.up ? (3u << 30) : 0u)), e.time, e.pt};
        Deliver(q, target, m);
        return;
    }
    // Ctrl together with Alt is not a system key, because AltGr arrives as that pair and its
    // characters must come through as ordinary key messages. Alt and F10 count as system keys by
    // themselves.
    bool sys = noFocus || (!e.ctrl && (e.alt || e.vk == VK_MENU || e.vk == VK_F10));
    if (e.vk == VK_MENU && e.up && !e.ctrl)
        sys = true;
    UINT message = e.up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    // Packs repeat count 1, the scan code, the extended bit, Alt, the previous state and the
    // release bit. Alt+F, scan code 0x21, gives 0x20210001 on the first press and 0xE0210001 when
    // F is released with Alt still down.
    DWORD data = 1u | (static_cast<DWORD>(e.scan & 0xFF) << 16) | (e.extended ? 1u << 24 : 0u) |
                 (e.alt && !e.ctrl ? 1u << 29 : 0u) | ((e.prevDown || e.up) ? 1u << 30 : 0u) | (e.up ? 1u << 31 : 0u);
    Deliver(q, target, MSG{target->hwnd, message, e.vk, static_cast<LPARAM>(data), e.time, e.pt});
}

// A press in a child tells its parents first, up to the first that opts out.
void NotifyParentsOfClick(Window& child, UINT message, POINT screen) {
    // The walk starts at the pressed window itself and goes up while the current one is a child
    // without WS_EX_NOPARENTNOTIFY. The desktop is not notified.
    for (Window* c = &child; c->IsChildStyle() && !(c->exStyle & WS_EX_NOPARENTNOTIFY); c = c->parent) {
        WindowPtr parent = c->parent ? PeekWindowObject(c->parent->hwnd) : nullptr;
        if (!parent || IsDesktop(*parent))
            return;
        // Each parent gets the point in its own client coordinates: a press at screen (110, 60) is
        // (10, 10) for a parent whose client area starts at (100, 50).
        POINT o = ClientOriginOnScreen(*parent);
        CallProcedure(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(message), 0),
                      MAKELPARAM(static_cast<WORD>(screen.x - o.x), static_cast<WORD>(screen.y - o.y)));
        // The procedure was called directly and may have destroyed either window, after which the
        // parent chain must not be followed further.
        if (child.destroyed || parent->destroyed)
            return;
    }
}

// The capture takes every mouse message as a client message; otherwise the hit test decides
// between client and non-client messages. A press first offers activation (WM_MOUSEACTIVATE)
// and may turn into a double click.
void CookMouse(ThreadQueue& q, const RawEvent& e) {
    // The wheel goes to the focus, or else to the active window, and not to the window under the
    // pointer. The position stays in screen coordinates, and the signed distance fills the high
    // word of wParam: -120 becomes 0xFF88.
    if (e.kind == RawEvent::Wheel) {
        WindowPtr target = PeekWindowObject(GetFocus());
        if (!target)
            target = PeekWindowObject(GetActiveWindow());
        if (!target || !target->Enabled())
            return;
        MSG m{target->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(e.mk), static_cast<WORD>(static_cast<SHORT>(e.wheel))),
              MAKELPARAM(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y)), e.time, e.pt};
        Deliver(q, target, m);
        return;
    }
    if (e.handedOn) {
        // The thread lets the button go after its press, which no later press may pair with.
        SetDown(q.keyState, kMouseButtonKeys[e.button], false);
        std::lock_guard lock(CurrentInputState().mutex);
        CurrentInputState().clickButton = 0;
        return;
    }
    // With a capture no hit test runs, so this initial value stands and the message is a client
    // one.
    LRESULT hit = HTCLIENT;
    WindowPtr target = PeekWindowObject(GetCapture());
    bool captured = target != nullptr;
    if (!target)
        target = WindowAtScreenPoint(e.pt, true, &hit);
    if (!target) {
        // A release over no window of ours still lets the button go on this thread.
        if (e.kind == RawEvent::Button && e.up)
            SetDown(q.keyState, kMouseButtonKeys[e.button], false);
        return;
    }
    int index = e.kind == RawEvent::Move ? 0 : e.button;  // 1 left, 2 right, 3 middle
    // Both tables are indexed by button, with 0 for a move. For each button the press, release and
    // double click have consecutive numbers, so adding 1 or 2 to the press selects the others:
    // right button 0x0204, 0x0205, 0x0206.
    UINT clientBase[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    UINT ncBase[] = {WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};
    bool client = captured || hit == HTCLIENT;
    UINT message = client ? clientBase[index] : ncBase[index];
    bool down = e.kind == RawEvent::Button && !e.up;
    if (e.kind == RawEvent::Button && e.up)
        message += 1;
    Window* top = TopLevelOf(*target);
    // A window that holds the capture skips both the enabled test and WM_SETCURSOR. Otherwise a
    // disabled target or a disabled top-level window stops the event here.
    if (!captured) {
        if (!target->Enabled() || (top && !top->Enabled())) {
            if (down)
                MessageBeep(0);  // a modal window owns the input
            return;
        }
        // The cursor is settled by a direct call before the mouse message is queued. The procedure
        // may destroy the window, hence the test after it.
        CallProcedure(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->hwnd),
                      MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
        if (target->destroyed)
            return;
    }
    if (down && !captured && top && GetActiveWindow() != top->hwnd && !(top->exStyle & WS_EX_NOACTIVATE)) {
        // Asked only when the press lands in a top-level window that is not active yet. An answer
        // of 0 counts as MA_ACTIVATE, and the two answers that eat the click end the routing, so
        // no button message follows.
        LRESULT r = CallProcedure(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                                  MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
        if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0)
            if (WindowPtr t = PeekWindowObject(top->hwnd))
                ClickActivate(t);
        if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT || target->destroyed)
            return;
    }
    if (down) {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // The second press must match the button and the window and lie within half the metric on
        // each side: a metric of 4 allows 2 pixels either way. The unsigned time difference stays
        // right when the tick count wraps past zero.
        bool again = s.clickButton == e.button && s.clickWindow == target->hwnd &&
                     e.time - s.clickTime <= GetDoubleClickTime() && std::abs(e.pt.x - s.clickPt.x) <= cx &&
                     std::abs(e.pt.y - s.clickPt.y) <= cy;
        // The frame's parts take double clicks whatever the class asks for its client area.
        if (again && (!client || (target->cls->style & CS_DBLCLKS))) {
            message += 2;  // …DOWN → …DBLCLK
            // Forgetting the button makes a third quick press start a new pair, so it comes as a
            // plain press and not as another double click.
            s.clickButton = 0;
        } else {
            s.clickButton = e.button;
            s.clickWindow = target->hwnd;
            s.clickTime = e.time;
            s.clickPt = e.pt;
        }
    }
    if (down && client)
        NotifyParentsOfClick(*target, message, e.pt);
    // WM_PARENTNOTIFY ran other window procedures, and the target may be gone before its own
    // message could be queued.
    if (target->destroyed)
        return;
    MSG m{target->hwnd, message, 0, 0, e.time, e.pt};
    if (client) {
        POINT o = ClientOriginOnScreen(*target);
        m.wParam = e.mk;
        // Client messages count from the window's client origin. A captured drag can leave the
        // window on the left or top, giving a negative offset that is kept as 16 bits: -5 becomes
        // 0xFFFB.
        m.lParam = MAKELPARAM(static_cast<WORD>(e.pt.x - o.x), static_cast<WORD>(e.pt.y - o.y));
    } else {
        // Non-client messages carry the hit-test code in place of the button flags, and the point
        // in screen coordinates.
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y));
    }
    Deliver(q, target, m);
}

// US key positions: characters without and with Shift.
struct OemKey {
    BYTE vk;
    char16_t plain, shifted;
};
constexpr OemKey kOemKeys[] = {
    {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},
    {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},   {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},
    {VK_OEM_5, u'\\', u'|'},    {VK_OEM_6, u']', u'}'},    {VK_OEM_7, u'\'', u'"'},    {VK_OEM_102, u'\\', u'|'},
};
// Indexed by the digit itself, so the string begins with the character above 0 and not the one
// above 1.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

struct ScanEntry {
    BYTE vk;
    BYTE scan;
    bool extended;
};
// Some scan codes occur twice and only the extended flag tells the keys apart: 0x47 is Home with
// it and the 7 of the numeric pad without it.
constexpr ScanEntry kScanCodes[] = {
    {VK_ESCAPE, 0x01, false}, {VK_OEM_MINUS, 0x0C, false}, {VK_OEM_PLUS, 0x0D, false}, {VK_BACK, 0x0E, false},
    {VK_TAB, 0x0F, false}, {VK_OEM_4, 0x1A, false}, {VK_OEM_6, 0x1B, false}, {VK_RETURN, 0x1C, false},
    {VK_CONTROL, 0x1D, false}, {VK_LCONTROL, 0x1D, false}, {VK_RCONTROL, 0x1D, true}, {VK_OEM_1, 0x27, false},
    {VK_OEM_7, 0x28, false}, {VK_OEM_3, 0x29, false}, {VK_SHIFT, 0x2A, false}, {VK_LSHIFT, 0x2A, false},
    {VK_OEM_5, 0x2B, false}, {VK_OEM_COMMA, 0x33, false}, {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},
    {VK_RSHIFT, 0x36, false}, {VK_MULTIPLY, 0x37, false}, {VK_MENU, 0x38, false}, {VK_LMENU, 0x38, false},
    {VK_RMENU, 0x38, true}, {VK_SPACE, 0x39, false}, {VK_CAPITAL, 0x3A, false}, {VK_NUMLOCK, 0x45, false},
    {VK_SCROLL, 0x46, false}, {VK_HOME, 0x47, true}, {VK_UP, 0x48, true}, {VK_PRIOR, 0x49, true},
    {VK_SUBTRACT, 0x4A, false}, {VK_LEFT, 0x4B, true}, {VK_CLEAR, 0x4C, false}, {VK_RIGHT, 0x4D, true},
    {VK_ADD, 0x4E, false}, {VK_END, 0x4F, true}, {VK_DOWN, 0x50, true}, {VK_NEXT, 0x51, true},
    {VK_INSERT, 0x52, true}, {VK_DELETE, 0x53, true}, {VK_OEM_102, 0x56, false}, {0x7A, 0x57, false},
    {0x7B, 0x58, false}, {VK_LWIN, 0x5B, true}, {VK_RWIN, 0x5C, true}, {VK_APPS, 0x5D, true},
    {VK_DIVIDE, 0x35, true}, {VK_NUMPAD0 + 7, 0x47, false}, {VK_NUMPAD0 + 8, 0x48, false},
    {VK_NUMPAD0 + 9, 0x49, false}, {VK_NUMPAD0 + 4, 0x4B, false}, {VK_NUMPAD0 + 5, 0x4C, false},
    {VK_NUMPAD0 + 6, 0x4D, false}, {VK_NUMPAD0 + 1, 0x4F, false}, {VK_NUMPAD0 + 2, 0x50, false},
    {VK_NUMPAD0 + 3, 0x51, false}, {VK_NUMPAD0, 0x52, false}, {VK_DECIMAL, 0x53, false},
};
constexpr char kLetterScans[] = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";

}  // namespace

// Gives 0 for a key without a known code. The extended pointer may be null; it is set to false
// first, so the letter, digit and function key ranges can return without touching it.
WORD ScanCodeOf(BYTE vk, bool* extended) {
    if (extended)
        *extended = false;
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<BYTE>(kLetterScans[vk - 'A']);
    // The digit row runs from 1 to 9 and ends with 0, so '5' gives 0x06 while '0' needs a case of
    // its own.
    if (vk >= '1' && vk <= '9')
        return static_cast<WORD>(0x02 + (vk - '1'));
    if (vk == '0')
        return 0x0B;
    if (vk >= VK_F1 && vk <= VK_F10)
        return static_cast<WORD>(0x3B + (vk - VK_F1));
    for (const ScanEntry& s : kScanCodes)
        if (s.vk == vk) {
            if (extended)
                *extended = s.extended;
            return s.scan;
        }
    return 0;
}

// Letters give 1 to 26, so Ctrl+C is 3. Return and Backspace differ from their plain characters
// here: 10 instead of 13, and 127 instead of 8. The result 0 means no character.
char16_t ControlCharacter(BYTE vk) {
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char16_t>(vk - 'A' + 1);
    switch (vk) {
        case VK_OEM_4: return 27;
        case VK_OEM_5: return 28;
        case VK_OEM_6: return 29;
        case VK_RETURN: return 10;
        case VK_BACK: return 127;
        case VK_SPACE: return u' ';
        case VK_CANCEL: return 3;
    }
    return 0;
}

// Expects a 256-byte key state with 0x80 for down and 0x01 for toggled, and returns 0 when the key
// gives no character. Ctrl is decided before the letters, so Shift and Caps Lock have no say in
// control characters.
char16_t UsCharacter(BYTE vk, const BYTE* state) {
    bool shift = state[VK_SHIFT] & 0x80, ctrl = state[VK_CONTROL] & 0x80, alt = state[VK_MENU] & 0x80;
    bool caps = state[VK_CAPITAL] & 0x01;
    if (ctrl && alt)
        return 0;  // the US layout has no AltGr characters
    if (ctrl)
        return ControlCharacter(vk);
    // Shift and Caps Lock cancel out: either one alone gives a capital, both together a small
    // letter. Caps Lock does not affect the digits and punctuation below.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char16_t>((shift != caps) ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9')
        return shift ? kShiftedDigits[vk - '0'] : static_cast<char16_t>(vk);
    for (const OemKey& k : kOemKeys)
        if (k.vk == vk)
            return shift ? k.shifted : k.plain;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
    switch (vk) {
        case VK_SPACE: return u' ';
        case VK_RETURN: return u'\r';
        case VK_TAB: return u'\t';
        case VK_BACK: return u'\b';
        case VK_ESCAPE: return 27;
        case VK_MULTIPLY: return u'*';
        case VK_ADD: return u'+';
        case VK_SUBTRACT: return u'-';
        case VK_DECIMAL: return u'.';
        case VK_DIVIDE: return u'/';
    }
    return 0;
}

// The reverse of UsCharacter for characters that need at most Shift. On false, vk is left
// untouched and shift is false. The main keyboard is preferred over the numeric pad: '*' comes
// back as Shift+8, not as VK_MULTIPLY.
bool UsKeyForCharacter(char16_t c, BYTE* vk, bool* shift) {
    *shift = false;
    if (c >= u'a' && c <= u'z') {
        *vk = static_cast<BYTE>(c - u'a' + 'A');
        return true;
    }
    if (c >= u'A' && c <= u'Z') {
        *vk = static_cast<BYTE>(c);
        *shift = true;
        return true;
    }
    if (c >= u'0' && c <= u'9') {
        *vk = static_cast<BYTE>(c);
        return true;
    }
    for (int d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == c) {
            *vk = static_cast<BYTE>('0' + d);
            *shift = true;
            return true;
        }
    // VK_OEM_102 repeats the characters of VK_OEM_5 in the table; skipping it ties the backslash
    // and the bar to VK_OEM_5.
    for (const OemKey& k : kOemKeys)
        if (k.vk != VK_OEM_102 && (k.plain == c || k.shifted == c)) {
            *vk = k.vk;
            *shift = k.shifted == c;
            return true;
        }
    switch (c) {
        case u' ': *vk = VK_SPACE; return true;
        case u'\r':
        case u'\n': *vk = VK_RETURN; return true;
        case u'\t': *vk = VK_TAB; return true;
        case u'\b': *vk = VK_BACK; return true;
        case 27: *vk = VK_ESCAPE; return true;
    }
    return false;
}

// Updates the shared key table at once and queues the event for later routing. A scan code of 0
// means the key's own one from ScanCodeOf.
void InjectKey(BYTE vk, bool up, WORD scan, bool extended) {
    RawEvent e;
    e.kind = RawEvent::Key;
    bool ownExtended = false;
    WORD ownScan = ScanCodeOf(vk, &ownExtended);
    e.scan = scan ? scan : ownScan;
    e.extended = extended || ownExtended;
    e.vk = GenericVk(vk);
    e.up = up;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        // Must be read before SetDown; afterwards a first press would already look like a repeat
        // in bit 30 of the key data.
        e.prevDown = (s.async[e.vk] & 0x80) != 0;
        SetDown(s.async, e.vk, !up);
        // A key with a side marks two entries: VK_RSHIFT sets both VK_SHIFT and VK_RSHIFT.
        if (vk != e.vk)
            SetDown(s.async, vk, !up);
        e.alt = s.async[VK_MENU] & 0x80;
        e.ctrl = s.async[VK_CONTROL] & 0x80;
        e.pt = s.cursor;
    }
    Enqueue(e);
}

// Only a change of what the desktop reports is taken: a lock the program switched off itself
// (AutoCorrect's accidental Caps Lock) stays off while the desktop still has it on, and a key
// event that carries the state from before its own lock press changes nothing.
void SyncLockKeys(bool numLock, bool capsLock) {
    auto& s = CurrentInputState();
    std::lock_guard lock(s.mutex);
    const std::pair<BYTE, bool> locks[2] = {{VK_NUMLOCK, numLock}, {VK_CAPITAL, capsLock}};
    for (int i = 0; i < 2; ++i) {
        const auto [vk, on] = locks[i];
        // The first report always passes, because the stored -1 equals neither 0 nor 1.
        if (s.reportedLocks[i] == static_cast<int>(on))
            continue;
        s.reportedLocks[i] = on ? 1 : 0;
        // Only the toggle bit is replaced; whether the key is held down is left as it was.
        s.async[vk] = static_cast<BYTE>((s.async[vk] & 0x80) | (on ? 0x01 : 0x00));
        ++s.lockChanges;
    }
}

// A packet stands for a character and not a key on the keyboard, so the shared key table is left
// alone.
void InjectPacket(char16_t unit, bool up) {
    RawEvent e;
    e.kind = RawEvent::Packet;
    e.vk = VK_PACKET;
    e.unit = unit;
    e.up = up;
    {
        std::lock_guard lock(CurrentInputState().mutex);
        e.pt = CurrentInputState().cursor;
    }
    Enqueue(e);
}

// The text travels as a single event, so all its characters go to the one window chosen when it is
// cooked.
void InjectCommittedText(const std::u16string& text) {
    if (text.empty())
        return;
    RawEvent e;
    e.kind = RawEvent::Commit;
    e.text = text;
    {
        std::lock_guard lock(CurrentInputState().mutex);
        e.pt = CurrentInputState().cursor;
    }
    Enqueue(e);
}

// The event carries the clamped position that is also stored as the cursor, so messages and
// GetCursorPos agree on it.
void InjectMouseMove(POINT screen) {
    RawEvent e;
    e.kind = RawEvent::Move;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.cursor = ClampCursorLocked(s, screen);
        e.pt = s.cursor;
        e.mk = MouseKeysLocked(s);
    }
    Enqueue(e);
}

void InjectMouseButton(int button, bool up, POINT screen) {
    // The button number indexes kMouseButtonKeys, whose entry 0 is no button.
    if (button < 1 || button > 3)
        return;
    RawEvent e;
    e.kind = RawEvent::Button;
    e.button = button;
    e.up = up;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.cursor = ClampCursorLocked(s, screen);
        e.pt = s.cursor;
        SetDown(s.async, kMouseButtonKeys[button], !up);
        e.mk = MouseKeysLocked(s);
    }
    Enqueue(e);
}

// Queues a press and at once a release marked handedOn. The window can receive the button-down,
// but CookMouse makes no button-up from the second event and only clears the button in the key
// state.
void InjectHandedOnPress(int button, POINT screen) {
    if (button < 1 || button > 3)
        return;
    InjectMouseButton(button, false, screen);
    RawEvent e;
    e.kind = RawEvent::Button;
    e.button = button;
    e.up = true;
    e.handedOn = true;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        SetDown(s.async, kMouseButtonKeys[button], false);
        e.pt = s.cursor;
        e.mk = MouseKeysLocked(s);
    }
    Enqueue(e);
}

// Puts a press that was already a message back at the head of the raw queue, ahead of later input,
// to be routed afresh. It goes round Enqueue to keep its original time, and a double click returns
// as a plain press. Only client messages are accepted, since wParam is reused as the button flags.
void RerouteMousePress(const MSG& press) {
    RawEvent e;
    e.kind = RawEvent::Button;
    switch (press.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: e.button = 1; break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: e.button = 2; break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: e.button = 3; break;
        default: return;
    }
    e.pt = press.pt;
    e.mk = press.wParam;
    e.time = press.time;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.raw.push_front(e);
        // Routed once already: the press must not pair with itself as a double click.
        s.clickButton = 0;
    }
    CurrentQueue().Wake();
}

void InjectWheel(int delta, POINT screen) {
    RawEvent e;
    e.kind = RawEvent::Wheel;
    e.wheel = delta;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.cursor = ClampCursorLocked(s, screen);
        e.pt = s.cursor;
        e.mk = MouseKeysLocked(s);
    }
    Enqueue(e);
}

void DesktopFocus(HWND top, std::function<bool()> stillSo) {
    // The condition is asked when the call runs on the queue, because the desktop's focus may have
    // moved on by then. An empty function means no condition.
    auto apply = [top, stillSo] {
        if (!stillSo || stillSo())
            DesktopActivated(top);
    };
    if (top) {
        if (WindowPtr w = PeekWindowObject(top); w && w->queue)
            RunOnQueue(*w->queue, apply);
        return;
    }
    // Whichever thread holds the activation gives it up.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    for (auto& t : TopLevelSnapshot())
        if (t->queue && std::find(queues.begin(), queues.end(), t->queue) == queues.end())
            queues.push_back(t->queue);
    for (auto& q : queues)
        RunOnQueue(*q, apply);
}

void DesktopPlace(HWND top, const RECT& screenRect, std::function<bool()> stillSo) {
    if (WindowPtr w = PeekWindowObject(top); w && w->queue)
        RunOnQueue(*w->queue, [top, screenRect, stillSo = std::move(stillSo)] {
            if (!stillSo || stillSo())
                DesktopPlaced(top, screenRect);
        });
}

void DesktopMaximized(HWND top, bool maximized) {
    if (WindowPtr w = PeekWindowObject(top); w && w->queue)
        RunOnQueue(*w->queue, [top, maximized] {
            if (IsWindow(top))
                SendMessageW(top, WM_SYSCOMMAND, maximized ? SC_MAXIMIZE : SC_RESTORE, 0);
        });
}

void DesktopFramed(HWND top) {
    if (WindowPtr w = PeekWindowObject(top); w && w->queue)
        RunOnQueue(*w->queue, [top] { DesktopRefitted(top); });
}

// Lets go of modifiers that the shared table still holds down but keyDown reports as up. No key-up
// messages result. keyDown runs under the state's mutex, so it must not call anything here that
// locks it, such as GetAsyncKeyState.
void DesktopKeysSettled(const std::function<bool(BYTE vk)>& keyDown) {
    static constexpr BYTE kHeldKeys[] = {VK_SHIFT,   VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL,
                                         VK_MENU,    VK_LMENU,  VK_RMENU,  VK_LWIN,    VK_RWIN};
    std::vector<BYTE> released;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        for (BYTE vk : kHeldKeys)
            if ((s.async[vk] & 0x80) && !keyDown(vk)) {
                SetDown(s.async, vk, false);
                released.push_back(vk);
            }
    }
    if (released.empty())
        return;
    // Each thread's own key state follows on that thread, ahead of later input.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    for (auto& t : TopLevelSnapshot())
        if (t->queue && std::find(queues.begin(), queues.end(), t->queue) == queues.end())
            queues.push_back(t->queue);
    for (auto& q : queues)
        RunOnQueue(*q, [released] {
            ThreadQueue& here = CurrentQueue();
            for (BYTE vk : released)
                SetDown(here.keyState, vk, false);
        });
}

// Clears the shared devices, hot keys and clip, but the key state and queued input of the calling
// thread only. Reported locks and committed texts remain. The inner block releases the state's
// mutex before the queue's is taken.
void ResetInputState() {
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.raw.clear();
        std::fill(std::begin(s.async), std::end(s.async), 0);
        s.hotKeys.clear();
        s.clickButton = 0;
        s.clickWindow = nullptr;
        s.clipped = false;
        s.cursor = {0, 0};
    }
    ThreadQueue& q = CurrentQueue();
    std::fill(std::begin(q.keyState), std::end(q.keyState), 0);
    std::lock_guard lock(q.mutex);
    q.input.clear();
}

// Routes raw events until this thread's queue has a message or nothing raw is left. One event may
// yield no message, or one for another thread, so a single pass would not do.
void CookInput(ThreadQueue& q) {
    for (;;) {
        {
            std::lock_guard lock(q.mutex);
            if (!q.input.empty())
                return;
        }
        RawEvent e;
        UINT hotMods = 0;
        {
            auto& s = CurrentInputState();
            std::lock_guard lock(s.mutex);
            if (s.raw.empty())
                return;
            // The event is taken out under the lock but cooked without it: CookKey and CookMouse
            // lock the same mutex themselves and call window procedures that may ask for the
            // cursor or key state.
            e = s.raw.front();
            s.raw.pop_front();
            hotMods = HotKeyModifiers(e, s.async);
        }
        if (e.kind == RawEvent::Key || e.kind == RawEvent::Packet || e.kind == RawEvent::Commit)
            CookKey(q, e, hotMods);
        else
            CookMouse(q, e);
    }
}

// True for input that may turn out to belong to another thread, because the target is not known
// until the event is cooked.
bool RawInputPending() {
    std::lock_guard lock(CurrentInputState().mutex);
    return !CurrentInputState().raw.empty();
}

// Moves the thread's key state forward in step with the messages it takes, so GetKeyState
// describes the moment of the current message even when later input is already waiting.
void OnMessageRetrieved(ThreadQueue& q, const MSG& msg) {
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            BYTE vk = static_cast<BYTE>(msg.wParam & 0xFF);
            bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            // Bit 30 marks a repeat, so only a first press is remembered; a left click clears it
            // again.
            if (down && !((msg.lParam >> 30) & 1))
                q.lastKeyDown = vk;
            SetDown(q.keyState, vk, down);
            bool right = ((msg.lParam >> 24) & 1) != 0;
            // The message names only the generic key. Right Shift is known by its scan code 0x36,
            // right Ctrl and Alt by the extended bit.
            if (vk == VK_SHIFT)
                SetDown(q.keyState, ((msg.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
            else if (vk == VK_CONTROL)
                SetDown(q.keyState, right ? VK_RCONTROL : VK_LCONTROL, down);
            else if (vk == VK_MENU)
                SetDown(q.keyState, right ? VK_RMENU : VK_LMENU, down);
            // A lock the desktop reported changed (switched elsewhere, or on before the start)
            // is taken as the keyboard has it; otherwise the program's own toggles stand.
            {
                InputState& input = CurrentInputState();
                std::lock_guard lock(input.mutex);
                // This comes after SetDown, so a newly reported toggle overrides the flip that the
                // current key press has just made.
                if (input.lockChanges != q.lockChanges) {
                    q.lockChanges = input.lockChanges;
                    for (BYTE lockKey : {BYTE(VK_NUMLOCK), BYTE(VK_CAPITAL)})
                        q.keyState[lockKey] =
                            static_cast<BYTE>((q.keyState[lockKey] & 0x80) | (input.async[lockKey] & 0x01));
                }
            }
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: q.lastKeyDown = 0; SetDown(q.keyState, VK_LBUTTON, true); break;
        case WM_LBUTTONUP: SetDown(q.keyState, VK_LBUTTON, false); break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: SetDown(q.keyState, VK_RBUTTON, true); break;
        case WM_RBUTTONUP: SetDown(q.keyState, VK_RBUTTON, false); break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: SetDown(q.keyState, VK_MBUTTON, true); break;
        case WM_MBUTTONUP: SetDown(q.keyState, VK_MBUTTON, false); break;
    }
}

POINT CurrentCursorPos() {
    std::lock_guard lock(CurrentInputState().mutex);
    return CurrentInputState().cursor;
}

// Drops what is stored under the window's handle. Otherwise its hot keys would keep blocking new
// registrations, and a later window with the same handle value would inherit its committed text.
void ForgetWindowInInput(Window& w) {
    std::lock_guard lock(CurrentInputState().mutex);
    auto& keys = CurrentInputState().hotKeys;
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const HotKey& h) { return h.hwnd == w.hwnd; }), keys.end());
    // Button 0 matches no press, so this alone rules out a double click; the other click fields
    // can stay.
    if (CurrentInputState().clickWindow == w.hwnd)
        CurrentInputState().clickButton = 0;
    CurrentInputState().imeResults.erase(w.hwnd);
}

}  // namespace platform::user

// The window handle itself serves as the context. It is null until some text has been committed to
// that window.
HIMC ImmGetContext(HWND hwnd) {
    std::lock_guard lock(platform::user::CurrentInputState().mutex);
    auto& results = platform::user::CurrentInputState().imeResults;
    return results.count(hwnd) ? static_cast<HIMC>(hwnd) : nullptr;
}

// Only the committed text can be asked for; other indexes give 0. Sizes are in bytes, a null
// buffer asks for the length, and no terminator is written.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes) {
    if (!context || index != GCS_RESULTSTR)
        return 0;
    std::lock_guard lock(platform::user::CurrentInputState().mutex);
    auto& results = platform::user::CurrentInputState().imeResults;
    auto it = results.find(static_cast<HWND>(context));
    if (it == results.end())
        return 0;
    const DWORD size = static_cast<DWORD>(it->second.size() * sizeof(char16_t));
    if (!buffer)
        return static_cast<LONG>(size);
    // Rounded down to whole units: for a text of 3 units, 6 bytes long, a buffer of 5 bytes
    // receives 4.
    const DWORD copied = std::min(size, bytes) / sizeof(char16_t) * sizeof(char16_t);
    std::memcpy(buffer, it->second.data(), copied);
    return static_cast<LONG>(copied);
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

using namespace platform;
using namespace platform::user;

// Translates with the thread's key state, so the key message must have passed through
// OnMessageRetrieved first for Shift and the locks to be right.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    ThreadQueue& q = CurrentQueue();
    BYTE vk = static_cast<BYTE>(msg->wParam & 0xFF);
    // CookKey fills the upper half of wParam only for VK_PACKET, whose unit is then used as it is.
    char16_t chars[2] = {static_cast<char16_t>(msg->wParam >> 32), 0};
    int count = vk == VK_PACKET ? 1 : keyboard::TranslatedCharacters(vk, q.keyState, chars);
    if (count == 0 || !chars[0])
        return FALSE;
    bool sys = msg->message == WM_SYSKEYDOWN;
    // A dead key says so; a letter it cannot mark comes after the accent's spacing form.
    UINT message = count < 0 ? (sys ? WM_SYSDEADCHAR : WM_DEADCHAR) : (sys ? WM_SYSCHAR : WM_CHAR);
    // A negative count means a dead key and posts one message; a count of 2 posts the accent first
    // and then the letter.
    for (int i = 0; i < (count < 0 ? 1 : count); ++i)
        PostToQueue(q, MSG{msg->hwnd, message, chars[i], msg->lParam, msg->time, msg->pt});
    return TRUE;
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255)
        return 0;
    BYTE s = CurrentQueue().keyState[vk];
    // Down is the sign bit, so the result is negative for a held key; the toggle is bit 0.
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255)
        return 0;
    std::lock_guard lock(CurrentInputState().mutex);
    return static_cast<SHORT>((CurrentInputState().async[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::copy_n(CurrentQueue().keyState, 256, state);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* state) {
    if (!state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the calling thread's view changes. GetAsyncKeyState and other threads do not see it.
    std::copy_n(state, 256, CurrentQueue().keyState);
    return TRUE;
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) {
    // With KEYEVENTF_UNICODE the scan argument is the character, and vk is ignored.
    if (flags & KEYEVENTF_UNICODE)
        InjectPacket(scan, (flags & KEYEVENTF_KEYUP) != 0);
    else
        InjectKey(vk, (flags & KEYEVENTF_KEYUP) != 0, scan, (flags & KEYEVENTF_EXTENDEDKEY) != 0);
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    modifiers &= ~MOD_NOREPEAT;
    // Held from the search to the insertion, so two threads cannot both register the same
    // combination. A combination is unique across all windows and threads here.
    std::lock_guard lock(CurrentInputState().mutex);
    for (const HotKey& h : CurrentInputState().hotKeys)
        if (h.vk == vk && h.modifiers == modifiers) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    CurrentInputState().hotKeys.push_back(HotKey{hwnd, id, modifiers, vk, GetCurrentThreadId()});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    std::lock_guard lock(CurrentInputState().mutex);
    auto& keys = CurrentInputState().hotKeys;
    auto it = std::find_if(keys.begin(), keys.end(), [&](const HotKey& h) {
        // A window's hot key can be removed from any thread, but one without a window only by the
        // thread that registered it, as other threads may use the same id.
        return h.hwnd == hwnd && h.id == id && (hwnd || h.threadId == GetCurrentThreadId());
    });
    if (it == keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    keys.erase(it);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = CurrentCursorPos();
    return TRUE;
}

BOOL GetPhysicalCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The backend is asked first; the last position known here is the fallback when it has no
    // answer.
    if (!backend::Current().QueryCursor(point))
        *point = CurrentCursorPos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    POINT pt;
    {
        auto& s = CurrentInputState();
        std::lock_guard lock(s.mutex);
        s.cursor = ClampCursorLocked(s, POINT{x, y});
        pt = s.cursor;
    }
    // Called with the mutex released, so a backend that reports the move back through
    // InjectMouseMove would not block on it.
    backend::Current().MoveCursor(pt);
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    auto& s = CurrentInputState();
    std::lock_guard lock(s.mutex);
    s.clipped = rect != nullptr;
    if (rect) {
        // The rectangle must be stored before the clamp, which reads it; the cursor is then pulled
        // inside at once and not at the next move.
        s.clip = *rect;
        s.cursor = ClampCursorLocked(s, s.cursor);
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect)
        return FALSE;
    auto& s = CurrentInputState();
    std::lock_guard lock(s.mutex);
    gdi::ScreenInfo screen = gdi::GetScreenInfo();
    *rect = s.clipped ? s.clip : RECT{0, 0, screen.width, screen.height};
    return TRUE;
}
