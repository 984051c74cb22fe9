/*
 * Answers the Win32 spooler calls on top of the printer catalogue: opening and closing printers,
 * reading defaults and capabilities, and adding, listing and deleting paper forms. A handle is
 * only a key to a printer name, so calls that take one turn it back into a name and look the
 * printer up afresh. Open handles and user-added forms share one mutex-guarded state that lives in
 * memory for the life of the process. Buffer-filling calls report the size or count needed, so a
 * caller can ask first and allocate afterwards.
 */
#include "platform/print/Printers.h"
#include "platform/kernel/FileNames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::print {

namespace {

// The mutex guards the other members. Forms are keyed by printer name rather than by handle, so
// they outlast the handle that added them and are seen through other handles to the same printer.
struct State {
    std::mutex mutex;
    std::map<std::uintptr_t, std::u16string> handles;
    std::uintptr_t next = 0x5000;
    std::map<std::u16string, std::vector<Paper>> forms;
};

State& Shared() {
    static State state;
    return state;
}

// A printer named by a DEVMODEW-less call: null or empty means none.
std::optional<PrinterInfo> PrinterNamed(const char16_t* name) {
    if (!name || !*name)
        return std::nullopt;
    return FindPrinter(name);
}

}  // namespace

// Returns a copy, so the caller can walk it without the lock. It takes the mutex itself, which is
// not recursive: never call it with the state already locked.
std::vector<Paper> UserForms(const std::u16string& printer) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    auto it = s.forms.find(printer);
    return it == s.forms.end() ? std::vector<Paper>{} : it->second;
}

// Empty both for an unknown or closed handle and for a printer that the catalogue no longer finds.
// The name is copied out so that the lookup runs without the lock.
std::optional<PrinterInfo> PrinterOfHandle(HANDLE printer) {
    State& s = Shared();
    std::u16string name;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(printer));
        if (it == s.handles.end())
            return std::nullopt;
        name = it->second;
    }
    return FindPrinter(name);
}

}  // namespace platform::print

using namespace platform::print;

BOOL OpenPrinterW(const char16_t* name, HANDLE* printer, const void*) {
    if (!printer)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    auto info = PrinterNamed(name);
    if (!info)
        return platform::Fail(ERROR_INVALID_PRINTER_NAME);
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    // Values are not reused after ClosePrinter: the first handle is 0x5000, the next 0x5004, so a
    // stale one does not come to mean another printer.
    std::uintptr_t value = s.next;
    s.next += 4;
    s.handles[value] = info->name;
    *printer = reinterpret_cast<HANDLE>(value);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.handles.erase(reinterpret_cast<std::uintptr_t>(printer)) == 0)
        return platform::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL GetDefaultPrinterW(char16_t* buffer, DWORD* size) {
    if (!size)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    std::u16string name = DefaultPrinterName();
    // Sizes count characters including the terminator: a name of six letters needs 7. The caller
    // gets this number on success and on a short buffer alike.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return platform::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *size = needed;
    return TRUE;
}

LONG DocumentPropertiesW(HWND, HANDLE printer, const char16_t* deviceName, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode) {
    // A non-null handle wins and the device name is then ignored, even if the handle turns out to
    // be invalid.
    auto info = printer ? PrinterOfHandle(printer) : PrinterNamed(deviceName);
    if (!info) {
        SetLastError(printer ? ERROR_INVALID_HANDLE : ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    if (mode == 0)
        return static_cast<LONG>(sizeof(DEVMODEW));
    if (!(mode & DM_OUT_BUFFER))
        return IDOK_DEVMODE;
    if (!out || ((mode & DM_IN_BUFFER) && !in)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The result is built apart from the caller's memory and stored last, so in and out may be the
    // same block.
    DEVMODEW result = DefaultDevMode(*info);
    if (mode & DM_IN_BUFFER) {
        // Only the public part is ours to read: an older, shorter block gives fewer members.
        DEVMODEW source{};
        // A dmSize of 0 counts as a full structure, and one larger than ours is cut to our size,
        // so the copy cannot overrun source.
        std::memcpy(&source, in, std::min<std::size_t>(sizeof source, in->dmSize ? in->dmSize : sizeof source));
        MergeDevMode(result, source);
    }
    *out = result;
    return IDOK_DEVMODE;
}

int DeviceCapabilitiesW(const char16_t* device, const char16_t*, WORD capability, char16_t* output,
                        const DEVMODEW*) {
    auto info = PrinterNamed(device);
    if (!info) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    const auto& papers = info->papers;
    const int count = static_cast<int>(papers.size());
    switch (capability) {
    case DC_PAPERS:
        // A null output asks only for the count. Otherwise the caller must have room for that many
        // entries, as no buffer size is passed in.
        if (output)
            for (int i = 0; i < count; ++i) {
                WORD code = static_cast<WORD>(papers[static_cast<std::size_t>(i)].code);
                std::memcpy(reinterpret_cast<BYTE*>(output) + i * sizeof(WORD), &code, sizeof code);
            }
        return count;
    case DC_PAPERSIZE:
        if (output)
            for (int i = 0; i < count; ++i) {
                const Paper& p = papers[static_cast<std::size_t>(i)];
                // Micrometres become tenths of a millimetre, rounded to nearest: a width of 215900
                // gives 2159.
                POINT size{static_cast<LONG>((p.width + 50) / 100), static_cast<LONG>((p.height + 50) / 100)};
                std::memcpy(reinterpret_cast<BYTE*>(output) + i * sizeof(POINT), &size, sizeof size);
            }
        return count;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        const PaperExtent& custom = info->custom;
        // A maximum width of zero or less means the printer takes no custom sizes.
        if (custom.maxWidth <= 0) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return -1;
        }
        const bool least = capability == DC_MINEXTENT;
        auto tenths = [](LONG thousandths) { return static_cast<WORD>(std::clamp<LONG>((thousandths + 50) / 100, 0, 0xFFFF)); };
        // Width goes in the low word and height in the high word, which is why each is clamped to
        // 16 bits.
        return static_cast<int>(MAKELONG(tenths(least ? custom.minWidth : custom.maxWidth),
                                         tenths(least ? custom.minHeight : custom.maxHeight)));
    }
    case DC_PAPERNAMES:
        if (output)
            for (int i = 0; i < count; ++i)
                ToFixed(output + i * 64, 64, papers[static_cast<std::size_t>(i)].name);
        return count;
    default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
}

BOOL EnumFormsW(HANDLE printer, DWORD level, BYTE* forms, DWORD size, DWORD* needed, DWORD* returned) {
    if (!needed || !returned)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    *needed = 0;
    *returned = 0;
    auto info = PrinterOfHandle(printer);
    if (!info)
        return platform::Fail(ERROR_INVALID_HANDLE);
    if (level != 1)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    std::vector<Paper> all = FormsOf(*info);
    // The flags below rely on FormsOf listing the printer's own papers first and the user's after
    // them.
    const std::size_t builtIn = info->papers.size();
    // The records first, then the names they point at.
    std::size_t bytes = all.size() * sizeof(FORM_INFO_1W);
    // Names are counted with their terminators: "A4" and "Letter" add 6 and 14 bytes to the two
    // records.
    for (const Paper& p : all)
        bytes += (p.name.size() + 1) * sizeof(char16_t);
    *needed = static_cast<DWORD>(bytes);
    if (!forms || size < bytes)
        return platform::Fail(ERROR_INSUFFICIENT_BUFFER);
    auto* records = reinterpret_cast<FORM_INFO_1W*>(forms);
    auto* text = reinterpret_cast<char16_t*>(forms + all.size() * sizeof(FORM_INFO_1W));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Paper& p = all[i];
        FORM_INFO_1W& r = records[i];
        r.Flags = i < builtIn ? FORM_PRINTER : FORM_USER;
        r.pName = text;
        std::copy(p.name.begin(), p.name.end(), text);
        text[p.name.size()] = u'\0';
        text += p.name.size() + 1;
        r.Size = {p.width, p.height};
        // The area holds edges, not margins: a sheet 210000 wide with a right margin of 5000 ends
        // at 205000. AddFormW does the reverse.
        r.ImageableArea = {p.margins.left, p.margins.top, p.width - p.margins.right, p.height - p.margins.bottom};
    }
    *returned = static_cast<DWORD>(all.size());
    return TRUE;
}

BOOL AddFormW(HANDLE printer, DWORD level, const BYTE* form) {
    auto info = PrinterOfHandle(printer);
    if (!info)
        return platform::Fail(ERROR_INVALID_HANDLE);
    const auto* in = reinterpret_cast<const FORM_INFO_1W*>(form);
    if (level != 1 || !in || !in->pName || !*in->pName || in->Size.cx <= 0 || in->Size.cy <= 0)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    Paper paper;
    paper.name = in->pName;
    if (paper.name.size() >= CCHFORMNAME)
        return platform::Fail(ERROR_INVALID_FORM_NAME);
    paper.width = in->Size.cx;
    paper.height = in->Size.cy;
    paper.code = 0;
    const RECTL& a = in->ImageableArea;
    // An area reaching past the sheet gives a zero margin, not a negative one: width 210000 with a
    // right edge of 220000 yields 0.
    paper.margins = {std::max<LONG>(0, a.left), std::max<LONG>(0, a.top), std::max<LONG>(0, in->Size.cx - a.right),
                     std::max<LONG>(0, in->Size.cy - a.bottom)};
    // The name must be new among built-in and user forms alike. This runs before the lock is taken
    // because UserForms locks the same mutex.
    for (const Paper& p : FormsOf(*info))
        if (p.name == paper.name)
            return platform::Fail(ERROR_FILE_EXISTS);
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.forms[info->name].push_back(std::move(paper));
    return TRUE;
}

BOOL DeleteFormW(HANDLE printer, const char16_t* name) {
    auto info = PrinterOfHandle(printer);
    if (!info)
        return platform::Fail(ERROR_INVALID_HANDLE);
    if (!name)
        return platform::Fail(ERROR_INVALID_PARAMETER);
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    auto& forms = s.forms[info->name];
    // Only user forms are searched, by exact name, so a printer's built-in paper is reported as an
    // invalid form name.
    auto it = std::find_if(forms.begin(), forms.end(), [&](const Paper& p) { return p.name == name; });
    if (it == forms.end())
        return platform::Fail(ERROR_INVALID_FORM_NAME);
    forms.erase(it);
    return TRUE;
}

// Returns a movable block that the caller must free, or null when the strings are too long or
// memory runs out.
HGLOBAL MakeDevNames(const char16_t* driver, const char16_t* device, const char16_t* output, bool isDefault) {
    std::u16string parts[3] = {driver ? driver : u"", device ? device : u"", output ? output : u""};
    std::size_t units = sizeof(DEVNAMES) / sizeof(char16_t);
    WORD offsets[3];
    for (int i = 0; i < 3; ++i) {
        // Offsets count char16_t units from the start of the block. With the 4-unit header, an
        // empty driver, "PDF" and "FILE:" land at 4, 5 and 9, for 15 units in all.
        offsets[i] = static_cast<WORD>(units);
        units += parts[i].size() + 1;
    }
    // Each offset is smaller than the total, so a total that fits 16 bits proves that no offset
    // was truncated.
    if (units > 0xFFFF)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(char16_t));
    auto* names = block ? static_cast<DEVNAMES*>(GlobalLock(block)) : nullptr;
    if (!names) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    *names = {offsets[0], offsets[1], offsets[2], static_cast<WORD>(isDefault ? DN_DEFAULTPRN : 0)};
    auto* text = reinterpret_cast<char16_t*>(names);
    // Terminators are not copied: the zero-filled allocation already supplies them.
    for (int i = 0; i < 3; ++i)
        std::copy(parts[i].begin(), parts[i].end(), text + offsets[i]);
    GlobalUnlock(block);
    return block;
}
