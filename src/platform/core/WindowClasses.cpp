// Window classes, atoms, window procedures (functions and bound thunks), window longs and
// properties.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <utility>

#include "platform/Kernel.h"
#include "platform/controls/ControlClasses.h"
#include "platform/core/Window.h"
#include "platform/ServicePorts.h"

namespace platform::user {
namespace {

// Folds a to z alone, so names that differ in the case of an accented letter stay different. The
// keys of both name tables pass through here before they are stored or looked up.
std::u16string FoldCase(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

// A number passed in place of a name has nothing above its low 16 bits. A null pointer passes this
// test too, so callers that must turn null away check for it first.
bool IsIntAtom(const char16_t* name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// ---- atoms ----

struct AtomTable {
    std::mutex mutex;
    struct Entry {
        std::u16string name;
        // Holds on the atom; GlobalDeleteAtom gives one back and erases the entry at zero.
        int refs = 0;
    };
    // Keeps the spelling first given, while byName holds the folded one. The two maps change
    // together under the mutex.
    std::map<ATOM, Entry> byAtom;
    std::map<std::u16string, ATOM> byName;  // folded names
    // Counts up through 0xFFFF and then becomes 0, which means that no number is left. A deleted
    // atom's number is not handed out again.
    ATOM next = 0xC000;
};

// The table is allocated once and not freed, so code that runs while statics are being destroyed
// can still use it.
AtomTable& Atoms() {
    static auto* table = new AtomTable;
    return *table;
}

// "#123" and integer atoms give their number; 0 when the name is a string.
ATOM IntegerAtom(const char16_t* name) {
    if (IsIntAtom(name)) {
        auto value = reinterpret_cast<std::uintptr_t>(name);
        // Numbers from 0xC000 up belong to string atoms, so they give 0 here, as a null pointer
        // does.
        return value < 0xC000 ? static_cast<ATOM>(value) : 0;
    }
    if (name[0] != u'#')
        return 0;
    unsigned value = 0;
    for (const char16_t* p = name + 1; *p; ++p) {
        // The size test comes before the next multiplication, so value cannot wrap however long
        // the digits run. "#70000" gets through the loop with 70000 and is turned down by the
        // range test below; "#12a" stops here and counts as a string.
        if (*p < u'0' || *p > u'9' || value > 0xFFFF)
            return 0;
        value = value * 10 + (*p - u'0');
    }
    // "#", "#0" and "#49152" (0xC000) fall outside the range and are taken as ordinary strings.
    return value > 0 && value < 0xC000 ? static_cast<ATOM>(value) : 0;
}

// Finds the atom by folded name or makes it. A new atom starts with one hold whatever count says;
// count decides whether finding an existing atom adds another. Returns 0 once the numbers are used
// up.
ATOM AddAtom(const std::u16string& name, bool count) {
    auto& t = Atoms();
    std::lock_guard lock(t.mutex);
    std::u16string key = FoldCase(name);
    if (auto it = t.byName.find(key); it != t.byName.end()) {
        if (count)
            ++t.byAtom[it->second].refs;
        return it->second;
    }
    if (t.next == 0)  // all 16,383 string atoms are taken
        return 0;
    ATOM atom = t.next;
    // The step after 0xFFFF must land on 0, since that is the value the test above reads as a full
    // table.
    t.next = static_cast<ATOM>(t.next == 0xFFFF ? 0 : t.next + 1);
    t.byAtom[atom] = {name, 1};
    t.byName[key] = atom;
    return atom;
}

// ---- classes ----

std::shared_ptr<WindowClass> MakeClass(const WNDCLASSW& wc) {
    auto cls = std::make_shared<WindowClass>();
    // A class named by number is stored under its text form, 32770 as "#32770"; a class named by a
    // string keeps the caller's spelling.
    cls->name = IsIntAtom(wc.lpszClassName) ? AtomKey(wc.lpszClassName) : std::u16string(wc.lpszClassName);
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->wndExtra = wc.cbWndExtra;
    // The size must not be negative, because the cast would turn -1 into a huge count.
    // RegisterClassW checks this before it calls here.
    cls->extra.assign(static_cast<std::size_t>(wc.cbClsExtra), 0);
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    // A menu given by number is not kept: menuName stays empty, and GetClassInfoW then reports a
    // null menu name.
    if (wc.lpszMenuName && !IsIntAtom(wc.lpszMenuName))
        cls->menuName = wc.lpszMenuName;
    // A string name takes a counted hold on its atom, which locks the atom table; an integer name
    // is its own atom.
    cls->atom = IsIntAtom(wc.lpszClassName) ? IntegerAtom(wc.lpszClassName) : AddAtom(cls->name, true);
    return cls;
}

struct ClassTable {
    std::mutex mutex;
    // Shared ownership lets a class returned by FindClass outlive its removal from the table.
    std::map<std::u16string, std::shared_ptr<WindowClass>> byName;  // folded names
};

// The standard and common controls, the MDI client and the pop-up menu window are in the
// table from the start, as system classes are.
ClassTable* MakeClassTable() {
    auto* table = new ClassTable;
    for (auto* classes : {controls::StandardControlClasses, controls::CommonControlClasses})
        for (const WNDCLASSW& wc : classes()) {
            auto cls = MakeClass(wc);
            // Assignment replaces an earlier entry, so a common control would win over a standard
            // control of the same folded name.
            table->byName[FoldCase(cls->name)] = cls;
        }
    return table;
}

// The table is filled while the static is initialised. The language makes other threads wait for
// that, so filling it needs no lock; later use takes the table's mutex.
ClassTable& Classes() {
    static auto* table = MakeClassTable();
    return *table;
}

// ---- bound procedures ----

constexpr std::uintptr_t kThunkTag = 0xF0F0'0000'0000'0000ull;  // never a user-space code address

// A callable with its captured state, kept in the handle table. Its handle value combined with
// kThunkTag travels as a WNDPROC, which has no room for state of its own.
class BoundProc : public HandleObject {
public:
    WindowProcFunction function;
};

// The top 16 bits carry the mark and the bits below carry the handle. Handle 0x1234 becomes
// 0xF0F0000000001234, and clearing the tag gives 0x1234 back, so a handle value must not use the
// tag's bits.
bool IsThunk(WNDPROC proc) {
    return (reinterpret_cast<std::uintptr_t>(proc) & 0xFFFF'0000'0000'0000ull) == kThunkTag;
}

// Returns a reference to the shared handler. ReportDispatchException and
// SetDispatchExceptionHandler hold DispatchHandlerMutex while they touch it.
ExceptionHandler& DispatchHandler() {
    static auto* handler = new ExceptionHandler;
    return *handler;
}
std::mutex& DispatchHandlerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

}  // namespace

// Gives the one text form under which classes and properties are found. The number 32770 and the
// text "#32770" both give "#32770", "Button" gives "BUTTON", and a string atom's number gives its
// folded name. A number that stands for no atom gives an empty string.
std::u16string AtomKey(const char16_t* nameOrAtom) {
    if (ATOM atom = IntegerAtom(nameOrAtom))
        return u"#" + [&] {
            std::u16string digits;
            // Digits come out lowest first and go in at the front: 123 grows as "3", "23", "123".
            // The atom is not zero here, so there is at least one digit.
            for (unsigned v = atom; v; v /= 10)
                digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
            return digits;
        }();
    if (IsIntAtom(nameOrAtom)) {
        // A string atom given by number: its name.
        auto& t = Atoms();
        // The mutex is not recursive, so AtomKey must not be called by code that already holds the
        // atom table's lock.
        std::lock_guard lock(t.mutex);
        auto it = t.byAtom.find(static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom)));
        return it == t.byAtom.end() ? std::u16string() : FoldCase(it->second.name);
    }
    return FoldCase(nameOrAtom);
}

std::shared_ptr<WindowClass> FindClass(const char16_t* name) {
    if (!name)
        return nullptr;
    // The key is made before the class table is locked, because AtomKey may need the atom table's
    // lock.
    std::u16string key = AtomKey(name);
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(key);
    return it == t.byName.end() ? nullptr : it->second;
}

void ReportDispatchException(std::exception_ptr error) {
    ExceptionHandler handler;
    {
        // The handler is copied under the lock and called after it is released, so a handler that
        // calls SetDispatchExceptionHandler does not deadlock.
        std::lock_guard lock(DispatchHandlerMutex());
        handler = DispatchHandler();
    }
    if (handler) {
        // This runs inside CallProcedure's catch block. A second exception let out here would
        // unwind through the code that sent the message.
        try {
            handler(error);
        } catch (...) {
            std::fputs("quillora: the exception handler threw\n", stderr);
        }
        return;
    }
    try {
        // Throwing the stored exception again is how its type is found, so that the text of a
        // std::exception can be printed.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillora: unhandled exception in a window procedure: %s\n", e.what());
    } catch (...) {
        std::fputs("quillora: unhandled exception in a window procedure\n", stderr);
    }
}

// Tells the three kinds of procedure apart: null goes to the default procedure, a tagged value to
// its bound function, and the rest is called as a plain address. Exceptions pass through to the
// caller.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc)
        return DefaultProcedure(hwnd, msg, wParam, lParam);
    if (IsThunk(proc)) {
        auto value = reinterpret_cast<std::uintptr_t>(proc) & ~kThunkTag;
        auto bound = HandleTable::Instance().Get(value, HandleKind::Other);
        if (!bound)
            return 0;  // a freed binding
        // The cast relies on tagged values coming from NewWindowProcThunk, which stores a
        // BoundProc under this handle kind.
        return static_cast<BoundProc&>(*bound).function(hwnd, msg, wParam, lParam);
    }
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT CallProcedure(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The barrier between window procedures and the code that sends messages. A throw is reported
    // and the message answers 0, so callers carry on as after a normal reply. The procedure may
    // have destroyed the window, which is why callers test w->destroyed afterwards.
    try {
        return CallProc(w->proc, w->hwnd, msg, wParam, lParam);
    } catch (...) {
        ReportDispatchException(std::current_exception());
        return 0;
    }
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

namespace platform {

WNDPROC NewWindowProcThunk(WindowProcFunction function) {
    auto bound = std::make_shared<BoundProc>();
    bound->function = std::move(function);
    // A handle value of 0 means the table did not take the binding. It must be caught before
    // tagging, since a tagged 0 would look like a real thunk.
    std::uintptr_t value = HandleTable::Instance().Add(HandleKind::Other, bound);
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<WNDPROC>(value | kThunkTag);
}

void FreeWindowProcThunk(WNDPROC thunk) {
    // Plain procedure addresses are ignored, so a caller need not know which kind it holds.
    if (!IsThunk(thunk))
        return;
    auto value = reinterpret_cast<std::uintptr_t>(thunk) & ~kThunkTag;
    // The entry is removed only if the value still names a BoundProc, so a handle number that now
    // stands for another kind of object is left alone.
    if (HandleTable::Instance().KindOf(value) == HandleKind::Other &&
        HandleTable::Instance().GetAs<BoundProc>(value, HandleKind::Other))
        HandleTable::Instance().Remove(value, HandleKind::Other);
}

ExceptionHandler SetDispatchExceptionHandler(ExceptionHandler handler) {
    std::lock_guard lock(DispatchHandlerMutex());
    // Hands back the previous handler so that the caller can restore it. Setting an empty one
    // returns to reporting on stderr.
    return std::exchange(DispatchHandler(), std::move(handler));
}
QUILLORA_SERVICE_PORT(SetDispatchExceptionHandler, DispatchHandler() != nullptr);

}  // namespace platform

// ---- atoms ----

ATOM GlobalAddAtomW(const char16_t* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An integer name is its own atom: it takes no table entry and no hold.
    if (ATOM atom = IntegerAtom(name))
        return atom;
    // A small number that gets this far is a string atom's number, not text. It must be tested
    // before *name, which would read from an address such as 0xC001. The 255 characters do not
    // include the terminator.
    if (IsIntAtom(name) || !*name || std::char_traits<char16_t>::length(name) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddAtom(name, true);
}

ATOM GlobalFindAtomW(const char16_t* name) {
    if (!name)
        return 0;
    if (ATOM atom = IntegerAtom(name))
        return atom;
    if (IsIntAtom(name))
        return 0;
    auto& t = Atoms();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(FoldCase(name));
    if (it == t.byName.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return it->second;
}

// The result runs the other way from the calls around it: 0 means success, and the atom itself
// comes back when it is unknown.
ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom < 0xC000)
        return 0;
    auto& t = Atoms();
    std::lock_guard lock(t.mutex);
    auto it = t.byAtom.find(atom);
    if (it == t.byAtom.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    // Each hold is given back separately: a name added twice with GlobalAddAtomW needs two
    // deletions before it goes.
    if (--it->second.refs <= 0) {
        // The folded key is made from the entry's own name, so byName has to be cleaned up before
        // the entry is erased.
        t.byName.erase(FoldCase(it->second.name));
        t.byAtom.erase(it);
    }
    return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, char16_t* buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name;
    // Integer atoms have no entry, so their name is built as "#123". Atom 0 goes to the table
    // instead, where it is not found.
    if (atom > 0 && atom < 0xC000) {
        name = AtomKey(MAKEINTATOM(atom));
    } else {
        auto& t = Atoms();
        std::lock_guard lock(t.mutex);
        auto it = t.byAtom.find(atom);
        if (it == t.byAtom.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = it->second.name;
    }
    // One place is kept for the terminator. With size 4 the name "Button" is cut to "But" and the
    // result is 3.
    std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

UINT RegisterWindowMessageW(const char16_t* name) {
    if (!name || IsIntAtom(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Messages share the atom table, so the same name gives the same number, 0xC000 or above,
    // ignoring the case of a to z. Registering again adds no hold.
    return AddAtom(name, false);
}

// ---- classes ----

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 || wc->cbWndExtra > 40000 ||
        wc->cbClsExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A string atom's number is refused as a class name; integer atoms below 0xC000 pass.
    if (IsIntAtom(wc->lpszClassName) && !IntegerAtom(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        auto& t = Classes();
        // Held from the lookup to the insertion, so two threads cannot both register one name.
        // MakeClass locks the atom table inside it, so the order is classes first, then atoms;
        // taking them the other way round elsewhere could deadlock.
        std::lock_guard lock(t.mutex);
        std::u16string key = FoldCase(IsIntAtom(wc->lpszClassName) ? AtomKey(wc->lpszClassName)
                                                                    : std::u16string(wc->lpszClassName));
        if (t.byName.count(key)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        auto cls = MakeClass(*wc);
        t.byName[key] = cls;
        return cls->atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL UnregisterClassW(const char16_t* className, HINSTANCE) {
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string key = AtomKey(className);
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(key);
    if (it == t.byName.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class with windows stays, because those windows still read their style, name and extra
    // bytes from it.
    if (it->second->windowCount > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    t.byName.erase(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, const char16_t* className, WNDCLASSW* wc) {
    auto cls = FindClass(className);
    if (!cls || !wc) {
        SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = static_cast<int>(cls->extra.size());
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = cls->menuName.empty() ? nullptr : cls->menuName.c_str();  // lives with the class
    // This is the caller's own pointer, not the stored name, so it is good for as long as the
    // caller's string is.
    wc->lpszClassName = className;
    return TRUE;
}

int GetClassNameW(HWND hwnd, char16_t* buffer, int size) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& name = w->cls->name;
    std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

LONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    WindowClass& c = *w->cls;
    switch (index) {
        case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(c.cursor);
        case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c.background);
        case GCLP_HICON: return reinterpret_cast<LONG_PTR>(c.icon);
        case GCL_STYLE: return c.style;
        case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(c.proc);
    }
    // The named fields have negative indexes, so an index from 0 up is a byte offset into the
    // class's extra memory. With 16 extra bytes, offsets 0 to 8 pass and 9 is refused, as 9 + 8 is
    // past the end.
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= c.extra.size()) {
        LONG_PTR value;
        // Copied bytewise because the offset need not be a multiple of eight.
        std::memcpy(&value, c.extra.data() + index, sizeof value);
        return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    WindowClass& c = *w->cls;
    // Reads the old value by the same index rules, before the switch overwrites it.
    LONG_PTR old = GetClassLongPtrW(hwnd, index);
    switch (index) {
        case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); return old;
        case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); return old;
        case GCLP_HICON: c.icon = reinterpret_cast<HICON>(value); return old;
        case GCL_STYLE: c.style = static_cast<UINT>(value); return old;
        // CallProcedure goes by the window's own proc, so windows that already exist keep the
        // procedure they have.
        case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); return old;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= c.extra.size()) {
        std::memcpy(c.extra.data() + index, &value, sizeof value);
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Lets exceptions through, so a throw deep in a chain of subclassed procedures unwinds to the
    // CallProcedure that began the dispatch.
    return CallProc(proc, hwnd, msg, wParam, lParam);
}

// ---- window longs ----

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        // One index, two meanings: a child reports its parent, another window its owner.
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->IsChildStyle() && w->parent ? w->parent->hwnd : w->owner);
        case GWLP_ID: return w->id;
        // Widened through a signed LONG, so a style with the top bit set, such as 0x80000000,
        // comes back as 0xFFFFFFFF80000000.
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_USERDATA: return w->userData;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR value;
        std::memcpy(&value, w->extra.data() + index, sizeof value);
        return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            // A child's parent cannot be changed through this index; for other windows it sets the
            // owner.
            if (w->IsChildStyle()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->owner);
            w->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWLP_ID: return std::exchange(w->id, value);
        case GWLP_USERDATA: return std::exchange(w->userData, value);
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
            // Both style messages get this structure. The procedure may change newStyle during
            // WM_STYLECHANGING, and the value read back afterwards is the one stored.
            struct {
                DWORD oldStyle, newStyle;
            } change{field, static_cast<DWORD>(value)};
            old = static_cast<LONG_PTR>(static_cast<LONG>(field));
            CallProcedure(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
            // The procedure may have destroyed the window, in which case the new style is not
            // stored and no second message goes out.
            if (w->destroyed)
                return old;
            // Visibility changes only through ShowWindow and SetWindowPos.
            if (index == GWL_STYLE)
                change.newStyle = (change.newStyle & ~WS_VISIBLE) | (field & WS_VISIBLE);
            field = change.newStyle;
            CallProcedure(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
            return old;
        }
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    // The upper 32 bits are dropped, so a pointer kept in the window has to be read with
    // GetWindowLongPtrW.
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (index >= 0) {
        // Four bytes of the extra memory.
        auto w = GetWindowObject(hwnd);
        if (!w)
            return 0;
        // This call needs four bytes where SetWindowLongPtrW needs eight, so with 8 extra bytes
        // offset 4 is accepted here and refused there.
        if (static_cast<std::size_t>(index) + 4 > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, 4);
        std::memcpy(w->extra.data() + index, &value, 4);
        return old;
    }
    if (index == GWLP_WNDPROC || index == GWLP_HWNDPARENT || index == GWLP_HINSTANCE) {
        // A 32-bit value cannot hold a procedure or handle of a 64-bit process.
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // Styles are widened as unsigned bits, while an id or user value keeps its sign, so -1 stays
    // -1 in the wider field.
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                                : value));
}

// ---- properties ----

BOOL SetPropW(HWND hwnd, const char16_t* name, HANDLE data) {
    auto w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Through AtomKey, a property set by string can be found by that string's atom as well, and
    // the other way round.
    std::u16string key = AtomKey(name);
    for (auto& [k, v] : w->props)
        if (k == key) {
            v = data;
            return TRUE;
        }
    w->props.emplace_back(std::move(key), data);
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, const char16_t* name) {
    auto w = PeekWindowObject(hwnd);
    if (!w || !name)
        return nullptr;
    std::u16string key = AtomKey(name);
    for (auto& [k, v] : w->props)
        if (k == key)
            return v;
    // A missing property and one stored with a null handle look the same to the caller.
    return nullptr;
}

HANDLE RemovePropW(HWND hwnd, const char16_t* name) {
    auto w = GetWindowObject(hwnd);
    if (!w || !name)
        return nullptr;
    std::u16string key = AtomKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            // Taken out before the erase, which invalidates the iterator. What the handle refers
            // to is not freed; that stays with the caller.
            HANDLE data = it->second;
            w->props.erase(it);
            return data;
        }
    return nullptr;
}
