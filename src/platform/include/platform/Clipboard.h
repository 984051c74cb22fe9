// The clipboard (user32's calls, formats and viewer chain). Data handles are global memory
// blocks (Kernel.h) except CF_BITMAP and CF_PALETTE (GDI objects) and CF_ENHMETAFILE; the
// clipboard owns what SetClipboardData gave it. Between our own windows everything stays in
// the process; on a desktop the back end also offers the data to other programs and reads
// theirs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Kernel.h"
#include "platform/User.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;

inline constexpr UINT WM_RENDERFORMAT = 0x0305;
inline constexpr UINT WM_RENDERALLFORMATS = 0x0306;
inline constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;
inline constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
inline constexpr UINT WM_CHANGECBCHAIN = 0x030D;

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// One thread opens the clipboard at a time (error 5 for the others); owner may be null.
BOOL OpenClipboard(HWND owner);
// Ends the session; after a change the sequence number rises once, the desktop gets the data
// and the first viewer WM_DRAWCLIPBOARD.
BOOL CloseClipboard();
// Frees the data and makes the window that opened the clipboard its owner.
BOOL EmptyClipboard();
// Replaces the format's data; the clipboard owns the handle from then on (a handle it already
// holds for the format is freed).
HANDLE SetClipboardData(UINT format, HANDLE data);
// Owned by the clipboard: the caller copies, never frees. Text, bitmap and metafile formats
// the clipboard lacks are converted from their relatives on first read.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The format after the given one (0 starts), 0 at the end; needs the clipboard open.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
// Registered formats share the window messages' atoms (0xC000-0xFFFF), names compared
// without regard to case.
UINT RegisterClipboardFormatW(const char16_t* name);
UINT RegisterClipboardFormatA(const char* name);  // UTF-8
int GetClipboardFormatNameW(UINT format, char16_t* buffer, int size);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
DWORD GetClipboardSequenceNumber();

// The viewer chain: each viewer passes WM_DRAWCLIPBOARD on to the next one it was given.
HWND SetClipboardViewer(HWND viewer);  // the previous first viewer
BOOL ChangeClipboardChain(HWND remove, HWND next);
HWND GetClipboardViewer();

namespace platform::clipboard {

// Other programs offer pictures as PNG. The platform writes PNG itself but reads it only
// through this decoder, which start-up installs (the framework's hardened codec): PNG bytes
// to a packed DIB (header, colours, pixels), false for bad data. Returns the previous one.
using PngDecoder = std::function<bool(std::string_view png, std::string* dib)>;
PngDecoder SetPngDecoder(PngDecoder decoder);

// Reads that must never stall the program (the clipboard history's capture at idle time):
// while one of these is alive on a thread, opening the clipboard there never waits for
// another program. Its data is asked for in the background and is there on a later open;
// until then the clipboard shows no formats.
class NonBlockingClipboardReads {
public:
    NonBlockingClipboardReads();
    ~NonBlockingClipboardReads();
    NonBlockingClipboardReads(const NonBlockingClipboardReads&) = delete;
    NonBlockingClipboardReads& operator=(const NonBlockingClipboardReads&) = delete;
};

// At exit, when the user keeps the clipboard: hands our data to the desktop's clipboard
// manager so that other programs can paste it after we are gone. False when none took it.
bool KeepForOtherPrograms();

}  // namespace platform::clipboard
