// What the clipboard does with format data: freeing and copying it by format, the conversions
// between relatives (text pages, bitmaps and DIBs, the two metafile kinds), and the forms the
// desktop exchanges (X targets' bytes). Shared by the clipboard calls and drag and drop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Clipboard.h"

namespace platform::clipboard {

// A global block's bytes, and a new movable block holding bytes (null when memory runs out).
std::string BlockBytes(HGLOBAL block);
HGLOBAL NewBlock(std::string_view bytes);

// Frees data the clipboard owns, as its format holds it; copies it for a caller that will own
// the copy (STGMEDIUM and the like).
void FreeFormatData(UINT format, HANDLE data);
HANDLE CopyFormatData(UINT format, HANDLE data);

// The formats a format can be read as when the clipboard lacks them, in the order Windows
// lists them after the real ones.
std::vector<UINT> SynthesizedFrom(UINT format);
// Makes `wanted` from `source`'s data (owned by the caller); null when it cannot. codePage is
// the ANSI page of the text's locale.
HANDLE Synthesize(UINT wanted, UINT source, HANDLE data, UINT codePage);
// The ANSI page of a CF_LOCALE block, else of the user's language.
UINT CodePageOfLocale(HANDLE localeBlock);

// ---- the desktop's forms ----

// "HTML Format" (the CF_HTML header and fragment marks) and plain HTML.
std::string HtmlWithHeader(std::string_view html, std::string_view sourceUrl);
std::string HtmlWithoutHeader(std::string_view cfHtml);
// CF_HDROP (a DROPFILES block of UTF-16 paths) and text/uri-list; only file:// entries are
// taken, percent escapes decoded.
std::string UriListFromDrop(HGLOBAL drop);
HGLOBAL DropFromUriList(std::string_view uriList);
std::vector<std::u16string> PathsFromUriList(std::string_view uriList);
HGLOBAL DropFromPaths(const std::vector<std::u16string>& paths);
// A dragged link (text/x-moz-url) as "FileGroupDescriptor": one descriptor with the link flag
// whose name is the address, in the ANSI page; null for an empty or overlong address.
HGLOBAL LinkDescriptorFromMozUrl(std::string_view mozUrl);
// CF_DIB as PNG through the platform's writer, and back through the decoder start-up installs
// (SetPngDecoder); without one, PNG cannot be read.
std::string PngFromDib(HGLOBAL dib);
HGLOBAL DibFromPng(std::string_view png);
// A packed DIB from a BMP file's bytes (the 14-byte file header taken off, checked).
HGLOBAL DibFromBmpFile(std::string_view bmp);

// One format as the desktop names it, and how its data crosses.
struct DesktopForm {
    UINT format = 0;           // CF_* or a registered format
    const char* target = "";   // the X target
    bool offered = true;       // published when we own the clipboard (false: read only)
};
// Our formats and their targets, in order of preference for each format.
const std::vector<DesktopForm>& DesktopForms();
// The bytes of a target rendered from the clipboard's data of its format; false when it
// cannot be rendered.
bool RenderForDesktop(const DesktopForm& form, HANDLE data, std::string* bytes);
// The clipboard data of a format from a target's bytes (owned by the caller); sourceUrl for
// HTML. Null when the bytes are unusable.
HANDLE TakeFromDesktop(const DesktopForm& form, std::string_view bytes, std::string_view sourceUrl);

}  // namespace platform::clipboard
