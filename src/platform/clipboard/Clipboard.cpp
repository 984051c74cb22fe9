// The process's clipboard. One table of formats under a mutex; messages (WM_DESTROYCLIPBOARD,
// WM_DRAWCLIPBOARD, WM_CHANGECBCHAIN) and desktop reads happen with the mutex let go, since a
// viewer may read the clipboard while it is told, and a desktop read waits for the X thread.
//
// When another program owns the desktop clipboard, opening ours lists its targets as formats
// whose data is fetched on first read.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Nls.h"
#include "platform/backend/Backend.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/clipboard/ClipboardState.h"
#include "platform/core/MessageQueue.h"

namespace platform::clipboard {
namespace {

// Reads of the desktop clipboard wait this long for its owner.
constexpr DWORD kDesktopWaitMs = 2000;

struct Entry {
    UINT format = 0;
    HANDLE data = nullptr;
    UINT source = 0;                    // synthesized from this format when set
    const DesktopForm* form = nullptr;  // still to fetch from the desktop when set
};

struct State {
    std::mutex mutex;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    bool changed = false;
    HWND owner = nullptr;
    std::vector<Entry> entries;
    DWORD sequence = 1;
    HWND viewer = nullptr;
    std::vector<std::string> foreignTargets;  // what the desktop's owner offered
    DWORD importedSequence = 0;               // the state of the desktop the entries show
    bool desktopTook = false;                 // another program took it while ours was open

    // The idle capture's read of the desktop clipboard, done in the background.
    struct Prefetch {
        std::thread thread;
        bool running = false;
        bool ready = false;
        DWORD sequence = 0;
        std::vector<Entry> entries;
        std::vector<std::string> targets;
    } prefetch;
};

// Set on threads whose reads must never wait for another program (NonBlockingClipboardReads).
thread_local int t_nonBlocking = 0;

State& Clip() {
    static auto* state = new State;  // never destroyed: windows and blocks may outlive statics
    return *state;
}

Entry* FindEntry(State& s, UINT format) {
    auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const Entry& e) { return e.format == format; });
    return it == s.entries.end() ? nullptr : &*it;
}

void FreeEntries(std::vector<Entry>& entries) {
    for (Entry& e : entries)
        FreeFormatData(e.format, e.data);
    entries.clear();
}

// Adds the formats the real ones can be read as; called with the mutex held.
void AddSynthesized(State& s) {
    size_t real = s.entries.size();
    for (size_t i = 0; i < real; ++i)
        for (UINT format : SynthesizedFrom(s.entries[i].format))
            if (!FindEntry(s, format))
                s.entries.push_back({format, nullptr, s.entries[i].format, nullptr});
}

bool OpenedHere(State& s) {
    if (s.openThread == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

void Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && IsWindow(hwnd))
        SendMessageW(hwnd, msg, wParam, lParam);
}

// The forms of our formats that the offered targets hold, the first for each format.
std::vector<const DesktopForm*> FormsOffered(const std::vector<std::string>& targets) {
    std::vector<const DesktopForm*> forms;
    for (const DesktopForm& form : DesktopForms()) {
        bool seen = std::any_of(forms.begin(), forms.end(), [&](const DesktopForm* f) { return f->format == form.format; });
        if (!seen && std::find(targets.begin(), targets.end(), form.target) != targets.end())
            forms.push_back(&form);
    }
    return forms;
}

// Another program's clipboard becomes ours to read: its targets as formats, data on demand.
void ImportDesktop(State& s, std::unique_lock<std::mutex>& lock) {
    backend::Backend& desktop = backend::Current();
    if (!desktop.SharesClipboard())
        return;
    DWORD sequence = s.sequence;
    lock.unlock();
    std::vector<std::string> targets;
    bool foreign = desktop.ClipboardIsForeign() && desktop.ReadClipboardTargets(&targets, kDesktopWaitMs);
    lock.lock();
    if (!foreign || s.owner || s.openThread != GetCurrentThreadId())
        return;
    FreeEntries(s.entries);
    s.foreignTargets = targets;
    s.importedSequence = sequence;
    for (const DesktopForm* form : FormsOffered(targets))
        s.entries.push_back({form->format, nullptr, 0, form});
    AddSynthesized(s);
}

// Reads the whole desktop clipboard on a thread of its own, for a later pass of the capture.
void StartPrefetch(State& s) {
    auto& p = s.prefetch;
    if (p.running)
        return;
    if (p.thread.joinable())
        p.thread.join();  // done: it let go of the mutex before it ended
    FreeEntries(p.entries);
    p.running = true;
    p.ready = false;
    p.sequence = s.sequence;
    p.thread = std::thread([&s, sequence = s.sequence] {
        backend::Backend& desktop = backend::Current();
        std::vector<std::string> targets;
        std::vector<Entry> entries;
        if (desktop.ClipboardIsForeign() && desktop.ReadClipboardTargets(&targets, kDesktopWaitMs))
            for (const DesktopForm* form : FormsOffered(targets)) {
                std::string bytes;
                if (desktop.ReadClipboard(form->target, &bytes, kDesktopWaitMs))
                    if (HANDLE data = TakeFromDesktop(*form, bytes, ""))
                        entries.push_back({form->format, data, 0, nullptr});
            }
        std::lock_guard lock(s.mutex);
        s.prefetch.running = false;
        if (s.sequence == sequence && !entries.empty()) {
            s.prefetch.ready = true;
            s.prefetch.entries = std::move(entries);
            s.prefetch.targets = std::move(targets);
        } else {
            FreeEntries(entries);
        }
    });
}

// The capture's open: what the background read brought when it is still current, else an
// empty clipboard while a read is asked for.
void ImportDesktopLater(State& s) {
    backend::Backend& desktop = backend::Current();
    if (!desktop.SharesClipboard())
        return;
    auto& p = s.prefetch;
    if (p.ready && p.sequence == s.sequence) {
        FreeEntries(s.entries);
        s.entries = std::move(p.entries);
        s.foreignTargets = std::move(p.targets);
        s.importedSequence = p.sequence;
        p.entries.clear();
        p.ready = false;
        AddSynthesized(s);
        return;
    }
    if (s.importedSequence != s.sequence || std::any_of(s.entries.begin(), s.entries.end(), [](const Entry& e) {
            return e.form != nullptr;
        })) {
        FreeEntries(s.entries);
        s.foreignTargets.clear();
    }
    StartPrefetch(s);
}

// Every format we own, rendered at once for the desktop (the owner may be gone when another
// program pastes).
void PublishToDesktop() {
    backend::Backend& desktop = backend::Current();
    if (!desktop.SharesClipboard())
        return;
    std::vector<backend::SelectionItem> items;
    for (const DesktopForm& form : DesktopForms()) {
        if (!form.offered || !IsClipboardFormatAvailable(form.format))
            continue;
        std::string bytes;
        if (HANDLE data = GetClipboardData(form.format); data && RenderForDesktop(form, data, &bytes))
            items.push_back({form.target, std::move(bytes)});
    }
    desktop.PublishClipboard(std::move(items));
}

HANDLE DataOf(State& s, std::unique_lock<std::mutex>& lock, UINT format, int depth = 0) {
    Entry* e = FindEntry(s, format);
    if (!e || e->data || depth > 2)
        return e ? e->data : nullptr;
    if (e->form) {
        const DesktopForm* form = e->form;
        bool wantsUrl = std::string_view(form->target) == "text/html" &&
                        std::find(s.foreignTargets.begin(), s.foreignTargets.end(), "text/x-moz-url-priv") !=
                            s.foreignTargets.end();
        lock.unlock();
        backend::Backend& desktop = backend::Current();
        std::string bytes, url;
        bool ok = desktop.ReadClipboard(form->target, &bytes, kDesktopWaitMs);
        if (ok && wantsUrl && desktop.ReadClipboard("text/x-moz-url-priv", &url, kDesktopWaitMs)) {
            // Mozilla writes it in UTF-16.
            std::u16string wide(url.size() / 2, u'\0');
            std::memcpy(wide.data(), url.data(), wide.size() * 2);
            int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
            url.assign(static_cast<size_t>(std::max(n, 0)), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), url.data(), n, nullptr,
                                nullptr);
        }
        HANDLE data = ok ? TakeFromDesktop(*form, bytes, url) : nullptr;
        lock.lock();
        e = FindEntry(s, format);
        if (!e || e->form != form || e->data) {
            FreeFormatData(format, data);
            return e ? e->data : nullptr;
        }
        e->data = data;
        e->form = nullptr;
        return data;
    }
    if (!e->source)
        return nullptr;
    UINT source = e->source;
    HANDLE from = DataOf(s, lock, source, depth + 1);
    UINT page = GetACP();
    if (format == CF_TEXT || source == CF_TEXT)
        if (HANDLE locale = DataOf(s, lock, CF_LOCALE, depth + 1))
            page = CodePageOfLocale(locale);
    e = FindEntry(s, format);
    if (!from || !e || e->data)
        return e ? e->data : nullptr;
    e->data = Synthesize(format, source, from, page);
    return e->data;
}

}  // namespace

void ResetForTests() {
    State& s = Clip();
    std::thread reading;
    {
        std::lock_guard lock(s.mutex);
        reading = std::move(s.prefetch.thread);
    }
    if (reading.joinable())
        reading.join();
    std::lock_guard lock(s.mutex);
    FreeEntries(s.prefetch.entries);
    s.prefetch = {};
    FreeEntries(s.entries);
    s.openThread = 0;
    s.openWindow = s.owner = s.viewer = nullptr;
    s.changed = false;
    s.desktopTook = false;
    s.foreignTargets.clear();
}

namespace {

// Runs a message send on the window's own thread, as the clipboard's notices go.
void SendOnItsThread(HWND hwnd, UINT msg) {
    DWORD thread = hwnd ? GetWindowThreadProcessId(hwnd, nullptr) : 0;
    if (auto queue = thread ? user::QueueOfThread(thread) : nullptr)
        user::RunOnQueue(*queue, [hwnd, msg] { Send(hwnd, msg, 0, 0); });
}

// Our formats stop being the clipboard: the next open reads what the other program offers.
// Called with the mutex held; an open session keeps its formats until it closes, since the
// handles it read stay valid until then.
HWND LoseOwnership(State& s, std::vector<Entry>& gone) {
    if (s.openThread) {
        s.desktopTook = true;
        return nullptr;
    }
    s.desktopTook = false;
    HWND previous = s.owner;
    s.owner = nullptr;
    gone.swap(s.entries);
    s.foreignTargets.clear();
    s.importedSequence = 0;
    return previous;
}

}  // namespace

void DesktopClipboardChanged() {
    State& s = Clip();
    // A notice that arrives after our own copy took the clipboard back is old news for the
    // ownership; the back end's answer is what holds now.
    bool foreign = backend::Current().ClipboardIsForeign();
    HWND viewer, lost = nullptr;
    std::vector<Entry> gone;
    {
        std::lock_guard lock(s.mutex);
        ++s.sequence;
        viewer = s.viewer;
        if (foreign)
            lost = LoseOwnership(s, gone);
    }
    FreeEntries(gone);
    if (lost)
        SendOnItsThread(lost, WM_DESTROYCLIPBOARD);
    SendOnItsThread(viewer, WM_DRAWCLIPBOARD);
}

NonBlockingClipboardReads::NonBlockingClipboardReads() {
    ++t_nonBlocking;
}

NonBlockingClipboardReads::~NonBlockingClipboardReads() {
    --t_nonBlocking;
}

bool KeepForOtherPrograms() {
    {
        State& s = Clip();
        std::lock_guard lock(s.mutex);
        if (!s.owner && s.entries.empty())
            return false;
    }
    return backend::Current().SaveClipboard(kDesktopWaitMs);
}

}  // namespace platform::clipboard

using namespace platform;
using namespace platform::clipboard;

BOOL OpenClipboard(HWND owner) {
    State& s = Clip();
    std::unique_lock lock(s.mutex);
    DWORD thread = GetCurrentThreadId();
    if (s.openThread && s.openThread != thread) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool already = s.openThread == thread;
    s.openThread = thread;
    s.openWindow = owner;
    if (!already) {
        s.changed = false;
        if (!s.owner || !IsWindow(s.owner)) {
            if (t_nonBlocking)
                ImportDesktopLater(s);
            else
                ImportDesktop(s, lock);
        }
    }
    return TRUE;
}

BOOL CloseClipboard() {
    State& s = Clip();
    HWND viewer;
    {
        std::unique_lock lock(s.mutex);
        if (!OpenedHere(s))
            return FALSE;
        if (!s.changed) {
            s.openThread = 0;
            s.openWindow = nullptr;
            if (s.desktopTook) {
                std::vector<Entry> gone;
                HWND lost = LoseOwnership(s, gone);
                lock.unlock();
                FreeEntries(gone);
                Send(lost, WM_DESTROYCLIPBOARD, 0, 0);
            }
            return TRUE;
        }
        // What was put here goes to the desktop below, so the clipboard is ours again.
        s.desktopTook = false;
        AddSynthesized(s);
        ++s.sequence;
        viewer = s.viewer;
    }
    // Still open on this thread while the formats are rendered for the desktop.
    PublishToDesktop();
    {
        std::lock_guard lock(s.mutex);
        s.openThread = 0;
        s.openWindow = nullptr;
        s.changed = false;
    }
    Send(viewer, WM_DRAWCLIPBOARD, 0, 0);
    return TRUE;
}

BOOL EmptyClipboard() {
    State& s = Clip();
    HWND previous;
    std::vector<Entry> gone;
    {
        std::lock_guard lock(s.mutex);
        if (!OpenedHere(s))
            return FALSE;
        previous = s.owner;
        gone.swap(s.entries);
        s.owner = s.openWindow;
        s.foreignTargets.clear();
        s.changed = true;
    }
    if (previous)
        Send(previous, WM_DESTROYCLIPBOARD, 0, 0);
    FreeEntries(gone);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    State& s = Clip();
    HANDLE old = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (!OpenedHere(s))
            return nullptr;
        if (!format) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Formats made from the old data go; they are made again from the new at close.
        std::vector<Entry> stale;
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            if (it->source || it->form) {
                stale.push_back(*it);
                it = s.entries.erase(it);
            } else {
                ++it;
            }
        }
        FreeEntries(stale);
        if (Entry* e = FindEntry(s, format)) {
            old = e->data;
            e->data = data;
        } else {
            s.entries.push_back({format, data, 0, nullptr});
        }
        s.changed = true;
    }
    if (old != data)
        FreeFormatData(format, old);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    State& s = Clip();
    std::unique_lock lock(s.mutex);
    if (!OpenedHere(s))
        return nullptr;
    return DataOf(s, lock, format);
}

BOOL IsClipboardFormatAvailable(UINT format) {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return format && FindEntry(s, format) != nullptr;
}

UINT EnumClipboardFormats(UINT format) {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    if (!OpenedHere(s))
        return 0;
    SetLastError(ERROR_SUCCESS);
    size_t next = 0;
    if (format) {
        auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const Entry& e) { return e.format == format; });
        if (it == s.entries.end())
            return 0;
        next = static_cast<size_t>(it - s.entries.begin()) + 1;
    }
    return next < s.entries.size() ? s.entries[next].format : 0;
}

int CountClipboardFormats() {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.entries.size());
}

UINT RegisterClipboardFormatW(const char16_t* name) {
    return RegisterWindowMessageW(name);
}

UINT RegisterClipboardFormatA(const char* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), n);
    return RegisterWindowMessageW(wide.c_str());
}

int GetClipboardFormatNameW(UINT format, char16_t* buffer, int size) {
    if (format < 0xC000 || format > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(GlobalGetAtomNameW(static_cast<ATOM>(format), buffer, size));
}

HWND GetClipboardOwner() {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return s.owner && IsWindow(s.owner) ? s.owner : nullptr;
}

HWND GetOpenClipboardWindow() {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return s.openThread ? s.openWindow : nullptr;
}

DWORD GetClipboardSequenceNumber() {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return s.sequence;
}

HWND SetClipboardViewer(HWND viewer) {
    if (!IsWindow(viewer)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    State& s = Clip();
    HWND previous;
    {
        std::lock_guard lock(s.mutex);
        previous = s.viewer;
        s.viewer = viewer;
    }
    Send(viewer, WM_DRAWCLIPBOARD, 0, 0);
    return previous;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
    State& s = Clip();
    HWND first;
    {
        std::lock_guard lock(s.mutex);
        first = s.viewer;
        if (first == remove) {
            s.viewer = next;
            return TRUE;
        }
    }
    // The chain lives in its windows: the first one passes the news down until it reaches the
    // window whose next viewer is going.
    if (first && IsWindow(first))
        return SendMessageW(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                            reinterpret_cast<LPARAM>(next)) != 0;
    return FALSE;
}

HWND GetClipboardViewer() {
    State& s = Clip();
    std::lock_guard lock(s.mutex);
    return s.viewer && IsWindow(s.viewer) ? s.viewer : nullptr;
}
