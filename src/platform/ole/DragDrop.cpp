// Drop targets by window, the modal drag loop, and files dropped on windows (WM_DROPFILES).
//
// DoDragDrop captures the mouse with a hidden window of its own and reads input itself: mouse
// moves find the target under the pointer, Esc and the buttons go to the source's
// QueryContinueDrag, and every other message is dispatched, so windows keep painting and
// timers keep firing while the user drags.

#include <cstring>
#include <map>
#include <memory>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/DragDrop.h"
#include "platform/Keyboard.h"
#include "platform/backend/Backend.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/core/MessageQueue.h"
#include "platform/ole/DesktopDrag.h"

namespace platform::ole {
namespace {

// Runs drags within the program, out to other programs and in from them, and handles files dropped
// on windows. A process-wide registry maps windows to drop targets; DragSession looks it up as the
// pointer moves and turns the changes into DragEnter, DragOver, DragLeave and Drop calls.
// DoDragDrop drives a session from its own message loop, while the Desktop functions drive one
// kept in DesktopState for a drag from outside. Where no drop target lies under such a drag, files
// are posted as WM_DROPFILES, whose block the DragQuery functions read. Targets are released and
// called outside the registry lock, since their code may come back to the registry.
struct Targets {
    std::mutex mutex;
    // An entry owns one reference to its target, given up by RevokeDragDrop or, once the window is
    // dead, by the next RegisterDragDrop.
    std::map<HWND, IDropTarget*> byWindow;
};

Targets& Registry() {
    // Allocated once and never destroyed, so windows torn down during program exit still find the
    // registry.
    static auto* targets = new Targets;
    return *targets;
}

// Targets of windows destroyed without revoking are let go on the next registry change.
void ForgetDeadTargets(Targets& t, std::vector<IDropTarget*>& gone) {
    // The caller holds the lock and releases what lands in `gone` after unlocking, because a final
    // Release can run code that enters the registry again.
    for (auto it = t.byWindow.begin(); it != t.byWindow.end();) {
        if (IsWindow(it->first)) {
            ++it;
        } else {
            gone.push_back(it->second);
            it = t.byWindow.erase(it);
        }
    }
}

// The registered target of the window under the point or of its nearest ancestor, held.
IDropTarget* TargetAt(POINT screen, HWND* owner) {
    Targets& t = Registry();
    std::lock_guard lock(t.mutex);
    // Climbing from the innermost window lets a child without a target of its own use that of its
    // parent.
    for (HWND hwnd = WindowFromPoint(screen); hwnd; hwnd = GetAncestor(hwnd, GA_PARENT)) {
        auto it = t.byWindow.find(hwnd);
        if (it != t.byWindow.end() && IsWindow(hwnd)) {
            *owner = hwnd;
            // The reference is taken under the lock; otherwise a revoke on another thread could
            // free the target before the caller uses it. The caller must release it.
            it->second->AddRef();
            return it->second;
        }
        if (hwnd == GetDesktopWindow())
            break;
    }
    *owner = nullptr;
    return nullptr;
}

DWORD CurrentKeyState() {
    DWORD state = 0;
    const std::pair<int, DWORD> keys[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON},
                                          {VK_SHIFT, MK_SHIFT},     {VK_CONTROL, MK_CONTROL},
                                          {VK_MBUTTON, MK_MBUTTON}};
    for (auto [vk, bit] : keys)
        if (GetKeyState(vk) < 0)
            state |= bit;
    return state;
}

// A drop on another program's window waits this long for it to take the data.
constexpr DWORD kDesktopDropWaitMs = 2000;

// Every format the drag's data offers that other programs know, rendered for them.
std::vector<backend::SelectionItem> RenderForDesktop(IDataObject* data) {
    std::vector<backend::SelectionItem> items;
    for (const clipboard::DesktopForm& form : clipboard::DesktopForms()) {
        FORMATETC format{static_cast<CLIPFORMAT>(form.format), nullptr, DVASPECT_CONTENT, -1, dragdrop::MediumOfFormat(form.format)};
        STGMEDIUM medium;
        // GetData comes last in the chain, so a form that is skipped here has no medium to
        // release.
        if (!form.offered || data->QueryGetData(&format) != S_OK || data->GetData(&format, &medium) != S_OK)
            continue;
        std::string bytes;
        // The bytes are copied out first, and the medium is released whether or not the rendering
        // worked.
        if (clipboard::RenderForDesktop(form, medium.handle, &bytes))
            items.push_back({form.target, std::move(bytes)});
        ReleaseStgMedium(&medium);
    }
    return items;
}

HCURSOR DefaultCursor(DWORD effect) {
    // Move is tested first, so an effect with both bits set shows the move cursor.
    if (effect & DROPEFFECT_MOVE)
        return LoadCursorW(nullptr, IDC_DRAGMOVE);
    if (effect & DROPEFFECT_COPY)
        return LoadCursorW(nullptr, IDC_DRAGCOPY);
    return LoadCursorW(nullptr, IDC_NO);
}

HWND NewTracker() {
    // The static initialiser registers the window class once, however many drags follow.
    static const ATOM tracker = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"QuilloraDragTracker";
        return RegisterClassW(&wc);
    }();
    (void)tracker;
    // The window is never shown and has no size; it exists to hold the mouse capture.
    return CreateWindowExW(0, u"QuilloraDragTracker", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// One drag: the target under the pointer and the effect it last answered.
class DragSession {
public:
    // Data and source are borrowed, so the caller keeps them alive longer than the session. A null
    // source marks a drag from another program: no feedback is given, and the drag is not passed
    // back to the desktop.
    DragSession(IDataObject* data, IDropSource* source, DWORD allowed) : data_(data), source_(source), allowed_(allowed) {}
    // Releases the target without telling it anything, so Leave or Drop has to come first if the
    // target is to hear how the drag ended.
    ~DragSession() {
        if (target_)
            target_->Release();
    }

    // The pointer moved (or a key changed): enter, leave or move over targets, then feedback.
    void Track(POINT screen, DWORD keyState) {
        point_ = screen;
        backend::Backend& desktop = backend::Current();
        if (source_ && desktop.ForeignWindowAt(screen)) {
            // Another program's window: the desktop's drag protocol carries the drag there.
            LeaveOurs();
            overDesktop_ = true;
            // Ctrl asks for a copy; without it a move is preferred if the source allows one. With
            // DROPEFFECT_COPY alone allowed, the answer is a copy either way.
            DWORD preferred = (keyState & MK_CONTROL) || !(allowed_ & DROPEFFECT_MOVE) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
            // The data is rendered when the back end calls this function, not on every move of the
            // pointer.
            effect_ = desktop.DragOverDesktop(screen, allowed_, preferred, [this] { return RenderForDesktop(data_); });
            Feedback();
            return;
        }
        if (overDesktop_)
            desktop.DragLeaveDesktop();
        overDesktop_ = false;
        HWND hwnd = nullptr;
        IDropTarget* under = TargetAt(screen, &hwnd);
        POINTL at{screen.x, screen.y};
        DWORD effect = allowed_;
        // Still the same window: the session already holds a reference, so the extra one from
        // TargetAt is dropped. Windows are compared, not targets, so two windows that share a
        // target still get a leave and an enter.
        if (under && hwnd == targetWindow_) {
            under->Release();
            target_->DragOver(keyState, at, &effect);
        } else {
            Leave();
            // The reference from TargetAt passes to the session. With no target under the pointer
            // both members become null.
            target_ = under;
            targetWindow_ = hwnd;
            if (target_)
                target_->DragEnter(data_, keyState, at, &effect);
        }
        // A target cannot choose what the source did not allow: a move answered to a drag that
        // allows only copying gives 0, no drop.
        effect_ = target_ ? effect & allowed_ : DROPEFFECT_NONE;
        Feedback();
    }

    void Feedback() {
        if (source_ && source_->GiveFeedback(effect_) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(DefaultCursor(effect_));
    }

    // True even when the target refuses the data. DesktopDragOver relies on this, so a refusing
    // target is not bypassed by a file drop on the same window.
    bool OverTarget() const { return target_ != nullptr; }
    DWORD Effect() const { return effect_; }

    void Leave() {
        if (overDesktop_)
            backend::Current().DragLeaveDesktop();
        overDesktop_ = false;
        LeaveOurs();
    }

    // Ends the visit to our own target without touching the desktop's side. Track needs this when
    // the pointer crosses to another program, where DragLeaveDesktop would be wrong.
    void LeaveOurs() {
        if (target_) {
            target_->DragLeave();
            target_->Release();
        }
        target_ = nullptr;
        targetWindow_ = nullptr;
    }

    // The source said drop: the target under the pointer takes the data when it would.
    DWORD Drop(DWORD keyState) {
        if (overDesktop_) {
            // Cleared first, so that a later Leave does not report leaving a window that has taken
            // the drop.
            overDesktop_ = false;
            return backend::Current().DropOnDesktop(kDesktopDropWaitMs) & allowed_;
        }
        // A target that answered no effect gets DragLeave instead of Drop, which lets it remove
        // its highlighting.
        if (!target_ || effect_ == DROPEFFECT_NONE) {
            Leave();
            return DROPEFFECT_NONE;
        }
        DWORD effect = allowed_;
        POINTL at{point_.x, point_.y};
        // The target is taken out of the session before the call, so neither a Leave during Drop
        // nor the destructor releases it a second time.
        IDropTarget* target = std::exchange(target_, nullptr);
        targetWindow_ = nullptr;
        target->Drop(data_, keyState, at, &effect);
        target->Release();
        return effect & allowed_;
    }

private:
    IDataObject* data_;
    IDropSource* source_;
    DWORD allowed_;
    // Holds one reference while set, and changes together with targetWindow_.
    IDropTarget* target_ = nullptr;
    HWND targetWindow_ = nullptr;
    DWORD effect_ = DROPEFFECT_NONE;
    // Set by Track, which therefore has to run before Drop.
    POINT point_;
    bool overDesktop_ = false;
};

bool IsMouseMessage(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMOUSEMOVE + 0x0D);
}

}  // namespace
}  // namespace platform::ole

using namespace platform;
using namespace platform::ole;

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
    if (!target)
        return E_INVALIDARG;
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    Targets& t = Registry();
    std::vector<IDropTarget*> gone;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(t.mutex);
        ForgetDeadTargets(t, gone);
        // A second registration is refused and the first target stays in place.
        if (t.byWindow.count(hwnd)) {
            hr = DRAGDROP_E_ALREADYREGISTERED;
        } else {
            target->AddRef();
            t.byWindow[hwnd] = target;
        }
    }
    for (IDropTarget* old : gone)
        old->Release();
    return hr;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    Targets& t = Registry();
    IDropTarget* target = nullptr;
    {
        std::lock_guard lock(t.mutex);
        // The map is searched before the window is tested, so a target can still be revoked after
        // its window was destroyed.
        auto it = t.byWindow.find(hwnd);
        if (it == t.byWindow.end())
            return IsWindow(hwnd) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
        target = it->second;
        t.byWindow.erase(it);
    }
    // Done after unlocking, as this may be the last reference and run the target's own clean-up.
    target->Release();
    return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) {
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    HWND tracker = NewTracker();
    if (!tracker)
        return E_OUTOFMEMORY;
    HCURSOR before = GetCursor();
    POINT pointer{};
    GetCursorPos(&pointer);
    HWND start = WindowFromPoint(pointer);
    SetCapture(tracker);
    // The hidden tracker has no surface of its own: the desktop keeps reporting the pointer
    // beyond our windows through the top-level the drag starts in.
    if (start)
        backend::Current().GrabPointer(GetAncestor(start, GA_ROOT));
    DragSession session(data, source, allowedEffects);
    // One round before the loop finds the target under the pointer, so a button released without
    // any movement still drops there.
    session.Track(pointer, CurrentKeyState());
    bool escape = false;
    HRESULT result = S_OK;
    for (;;) {
        DWORD keys = CurrentKeyState();
        // The source is asked on each pass, before new input is read: S_OK goes on,
        // DRAGDROP_S_DROP drops, and other results end the drag with a leave.
        result = source->QueryContinueDrag(escape, keys);
        // Esc is reported to the source once and then forgotten.
        escape = false;
        if (result == DRAGDROP_S_DROP) {
            *effect = session.Drop(keys);
            break;
        }
        if (result != S_OK) {
            session.Leave();
            break;
        }
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // With an empty queue the loop waits here instead of spinning, then asks the source
            // again.
            user::ModalWait();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message has been taken from the queue, so it is posted again for the
            // program's main loop, and the drag ends as cancelled.
            PostQuitMessage(static_cast<int>(msg.wParam));
            session.Leave();
            result = DRAGDROP_S_CANCEL;
            break;
        }
        // Mouse messages end here, so no window reacts to clicks or moves during the drag. Button
        // changes still count, through CurrentKeyState on the next pass.
        if (IsMouseMessage(msg.message)) {
            if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
                // Kept for key changes, which track again at the last known position.
                pointer = msg.pt;
                session.Track(pointer, CurrentKeyState());
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
            msg.message == WM_SYSKEYUP) {
            // Keys steer the drag: Esc cancels, Shift and Ctrl change the effect where the
            // pointer stands.
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
                escape = true;
            else if (msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL)
                session.Track(pointer, CurrentKeyState());
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    backend::Current().EndDesktopDrag();
    // A window procedure run from this loop may have taken the capture, and it must not be taken
    // away from that window.
    if (GetCapture() == tracker)
        ReleaseCapture();
    DestroyWindow(tracker);
    SetCursor(before);
    return result;
}

// ---- files dropped on windows ----

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    // Switches a single style bit and keeps the others. FilesWindowAt looks for this bit when
    // files are dropped.
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, accept ? ex | WS_EX_ACCEPTFILES : ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
}

namespace {

// The paths of a DROPFILES block, checked against its size.
std::vector<std::u16string> DroppedPaths(HDROP drop, DROPFILES* header) {
    std::string bytes = clipboard::BlockBytes(drop);
    std::vector<std::u16string> paths;
    if (bytes.size() < sizeof *header)
        return paths;
    std::memcpy(header, bytes.data(), sizeof *header);
    // pFiles is the offset of the list from the start of the block, so it must lie behind the
    // header and within the block.
    if (header->pFiles < sizeof *header || header->pFiles > bytes.size())
        return paths;
    if (header->fWide) {
        // Dividing by 2 leaves out an odd last byte, so the copy stays within the block.
        std::u16string all((bytes.size() - header->pFiles) / 2, u'\0');
        std::memcpy(all.data(), bytes.data() + header->pFiles, all.size() * 2);
        // Paths follow one another, each ended by a zero, and an empty one ends the list: "a", 0,
        // "b", 0, 0 gives two paths.
        for (size_t at = 0; at < all.size() && all[at];) {
            // A last path without its zero is left out instead of being read beyond the block.
            size_t end = all.find(u'\0', at);
            if (end == std::u16string::npos)
                break;
            paths.push_back(all.substr(at, end - at));
            at = end + 1;
        }
    } else {
        std::string_view all(bytes.data() + header->pFiles, bytes.size() - header->pFiles);
        for (size_t at = 0; at < all.size() && all[at];) {
            size_t end = all.find('\0', at);
            if (end == std::string_view::npos)
                break;
            std::string_view path = all.substr(at, end - at);
            // The first call measures and the second converts. The length is passed explicitly, so
            // the result carries no terminator.
            int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
            std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
            MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
            paths.push_back(std::move(wide));
            at = end + 1;
        }
    }
    return paths;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size) {
    DROPFILES header;
    std::vector<std::u16string> paths = DroppedPaths(drop, &header);
    // This index asks for the number of paths, and a null buffer asks for the length of one path
    // without its terminator.
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(paths.size());
    if (index >= paths.size())
        return 0;
    const std::u16string& path = paths[index];
    if (!buffer)
        return static_cast<UINT>(path.size());
    if (size == 0)
        return 0;
    // The size includes the terminator: a path of 10 units with a size of 5 gives 4 units and a
    // zero, and returns 4.
    size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n * 2);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    DROPFILES header;
    DroppedPaths(drop, &header);
    if (point)
        *point = header.pt;
    return !header.fNC;
}

void DragFinish(HDROP drop) {
    // Frees the block that came with WM_DROPFILES, so the handler calls this once, after its last
    // query.
    GlobalFree(drop);
}

namespace platform::dragdrop {
namespace {

// The window under the point, or its nearest ancestor within its top-level, that accepts files.
HWND FilesWindowAt(POINT screen) {
    HWND hwnd = WindowFromPoint(screen);
    while (hwnd && !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        hwnd = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetAncestor(hwnd, GA_PARENT) : nullptr;
    return hwnd;
}

// The drag another program runs over our windows, if any.
struct DesktopState {
    // Also identifies the drag: DesktopDragOver treats another pointer as a new drag.
    std::shared_ptr<DesktopDragData> data;
    IDataObject* object = nullptr;
    std::unique_ptr<DragSession> session;
};

DesktopState& Desktop() {
    static auto* state = new DesktopState;
    return *state;
}

bool Offers(const DesktopDragData& data, const char* target) {
    return std::find(data.targets.begin(), data.targets.end(), target) != data.targets.end();
}

void EndDesktopDrag(DesktopState& d) {
    // The session borrows the data object, so it goes first. Its destructor sends no DragLeave,
    // which is why callers leave or drop beforehand.
    d.session.reset();
    if (d.object)
        d.object->Release();
    d.object = nullptr;
    d.data.reset();
}

}  // namespace

DWORD DesktopDragOver(const std::shared_ptr<DesktopDragData>& data, POINT screen, DWORD keyState, DWORD allowed) {
    DesktopState& d = Desktop();
    // A new drag can begin without the old one having been reported as ended; the old target then
    // gets its DragLeave here.
    if (d.data != data) {
        if (d.session)
            d.session->Leave();
        EndDesktopDrag(d);
        d.data = data;
        d.object = NewDesktopDataObject(data);
        d.session = std::make_unique<DragSession>(d.object, nullptr, allowed);
    }
    d.session->Track(screen, keyState);
    if (d.session->OverTarget())
        return d.session->Effect();
    // Files posted as WM_DROPFILES can only be copied, as the window has no way to report a move.
    // If the source does not allow copying, the result is no effect.
    return FilesWindowAt(screen) && Offers(*data, "text/uri-list") ? allowed & DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void DesktopDragLeave() {
    DesktopState& d = Desktop();
    if (d.session)
        d.session->Leave();
    EndDesktopDrag(d);
}

DWORD DesktopDrop(const std::shared_ptr<DesktopDragData>& data, POINT screen, DWORD keyState, DWORD allowed) {
    // Tracking once more creates the session if the drop comes first and brings target and effect
    // up to the drop point, so d.session is set below.
    DWORD effect = DesktopDragOver(data, screen, keyState, allowed);
    DesktopState& d = Desktop();
    if (d.session->OverTarget()) {
        effect = d.session->Drop(keyState);
    } else if (effect != DROPEFFECT_NONE) {
        std::string list;
        std::vector<std::u16string> paths;
        // If the bytes cannot be fetched the list stays empty, DropFilesAt refuses it, and the
        // drop reports no effect.
        if (data->fetch && data->fetch("text/uri-list", &list))
            paths = clipboard::PathsFromUriList(list);
        effect = DropFilesAt(screen, paths) ? effect : DROPEFFECT_NONE;
    }
    EndDesktopDrag(d);
    return effect;
}

bool DropFilesAt(POINT screen, const std::vector<std::u16string>& paths) {
    if (paths.empty())
        return false;
    HWND hwnd = FilesWindowAt(screen);
    if (!hwnd)
        return false;
    HGLOBAL drop = clipboard::DropFromPaths(paths);
    if (!drop)
        return false;
    POINT client = screen;
    // The receiving window expects the drop point in its own client coordinates.
    ScreenToClient(hwnd, &client);
    if (auto* header = static_cast<DROPFILES*>(GlobalLock(drop))) {
        header->pt = client;
        GlobalUnlock(drop);
    }
    // After a successful post the block belongs to the receiver, who frees it with DragFinish;
    // after a failed one it is still ours. True means the message was posted, not that the window
    // has handled it.
    if (!PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        GlobalFree(drop);
        return false;
    }
    return true;
}

}  // namespace platform::dragdrop
