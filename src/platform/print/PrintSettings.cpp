/*
 * Converts between the caller's two global memory blocks and a PrinterChoice. Reading resolves the
 * printer first, builds its default settings and lays the caller's over them; writing builds both
 * new blocks, then the DC if wanted, and swaps the handles last.
 */
#include "platform/print/PrintSettings.h"

#include <cstring>

#include "platform/dialogs/DialogRunner.h"
#include "platform/print/PrinterDc.h"

namespace platform::print {

namespace {

// The device name of a DEVNAMES block; empty when the block is unreadable.
std::u16string DeviceOf(HGLOBAL devNames) {
    SIZE_T size = GlobalSize(devNames);
    auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames));
    if (!names)
        return {};
    std::u16string device;
    const auto* text = reinterpret_cast<const char16_t*>(names);
    std::size_t units = size / sizeof(char16_t);
    // wDeviceOffset counts characters, not bytes, so the limit is the block size in characters; a
    // name without a terminator stops there.
    for (std::size_t i = names->wDeviceOffset; size >= sizeof(DEVNAMES) && i < units && text[i]; ++i)
        device += text[i];
    GlobalUnlock(devNames);
    return device;
}

}  // namespace

bool ReadChoice(HGLOBAL devMode, HGLOBAL devNames, PrinterChoice& out) {
    std::u16string name = devNames ? DeviceOf(devNames) : DefaultPrinterName();
    auto printer = FindPrinter(name);
    if (!printer)
        return false;
    out.printer = *printer;
    out.devMode = DefaultDevMode(*printer);
    // A block that ends before dmFormName is ignored and the defaults stand. A longer one may
    // still be shorter than our DEVMODEW: the members it lacks stay zero.
    if (devMode && GlobalSize(devMode) >= offsetof(DEVMODEW, dmFormName)) {
        DEVMODEW given{};
        if (const void* block = GlobalLock(devMode)) {
            std::memcpy(&given, block, std::min<std::size_t>(sizeof given, GlobalSize(devMode)));
            GlobalUnlock(devMode);
        }
        if (FromFixed(given.dmDeviceName, CCHDEVICENAME) == FromFixed(out.devMode.dmDeviceName, CCHDEVICENAME))
            MergeDevMode(out.devMode, given);
    }
    return true;
}

BOOL DialogFailure(DWORD error) {
    platform::dialogs::SetCommDlgError(error);
    return FALSE;
}

bool WriteChoice(HGLOBAL& devMode, HGLOBAL& devNames, const PrinterChoice& choice, HDC* dc) {
    HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    void* bytes = mode ? GlobalLock(mode) : nullptr;
    HGLOBAL names = MakeDevNames(u"winspool", choice.printer.name.c_str(), choice.toFile ? kFilePort : u"",
                                 choice.printer.name == DefaultPrinterName());
    // Either allocation can fail alone, so whichever succeeded is freed.
    if (!bytes || !names) {
        if (mode)
            GlobalFree(mode);
        if (names)
            GlobalFree(names);
        return false;
    }
    std::memcpy(bytes, &choice.devMode, sizeof(DEVMODEW));
    GlobalUnlock(mode);
    if (dc) {
        *dc = CreatePrinterDC(choice.printer.name, &choice.devMode, choice.toFile);
        if (!*dc) {
            GlobalFree(mode);
            GlobalFree(names);
            return false;
        }
    }
    // The old blocks are freed only now that nothing can fail any more, so a false result leaves
    // the caller's handles valid.
    if (devMode)
        GlobalFree(devMode);
    if (devNames)
        GlobalFree(devNames);
    devMode = mode;
    devNames = names;
    return true;
}

}  // namespace platform::print
