// Web and mail addresses, opening link targets and the desktop's link files.
//
// Addresses are split and resolved here (relative picture addresses of pasted HTML against the
// page's base, help pages, the update list); link targets of documents, favourites and the Help
// menu open through OpenLinkTarget, which hands web and mail addresses to the desktop's opener,
// documents to the program itself and other files only after asking, and never opens programs,
// scripts or desktop entries. Shortcuts are freedesktop ".desktop" files.
#pragma once

#include <functional>
#include <string>

struct TURLComponents {
    std::u16string Scheme;
    std::u16string Host;
    std::u16string Path;      // without the leading "/" of an absolute path
    std::u16string Params;    // after ";"
    std::u16string Query;     // after "?"
    std::u16string Fragment;  // after "#"
    bool AbsolutePath = false;
    bool IsFile = false;
};

TURLComponents ParseUrl(std::u16string text);
// The address resolved against the base; `parts` (when given) receives its components.
std::u16string ResolveUrl(const std::u16string& base, const std::u16string& address, TURLComponents* parts = nullptr);
// One of the known schemes and ":" at the start, or "www" (both ignoring case).
bool HasUrlScheme(std::u16string_view text);
bool LooksLikeWebAddress(std::u16string_view text);
// "http://" in front of a text without a scheme (document links keep plain http).
std::u16string EnsureUrlScheme(const std::u16string& text);

// Opens a link target: a web address in the browser, a mail address in the mail program, an
// open document by activating it, a document or picture in the program (when the LoadSave
// option asks so), any other file with the desktop after optional message 15. Programs,
// scripts and desktop entries are refused.
void OpenLinkTarget(const std::u16string& target);
// Opens a page of the program's own help or web site in the browser: a web address as
// `OpenLinkTarget` does, a file address handed to the browser whole (its anchor kept) without
// the question for other files. Programs and scripts are still refused; a missing file, or no
// browser to show one, is told with the file's path.
void OpenProgramPage(const std::u16string& address);
// Whether the address starts with "file:" (ignoring case).
bool IsFileAddress(std::u16string_view address);
// Whether the file is a program, a script or a desktop entry (by name, MIME type or first bytes).
bool IsProgramOrScriptFile(const std::u16string& path);

// What opening a target asks of the document set and the clipboard; empty members fall back on
// the document dispatcher and the clipboard manager. Tests put recorders here.
struct TLinkTargetHooks {
    // Activates the open document of the path; false when none is open.
    std::function<bool(const std::u16string& path)> ActivateOpenDocument;
    std::function<bool(const std::u16string& path)> OpenInProgram;
    std::function<void(const std::u16string& text)> PutTextOnClipboard;
};
TLinkTargetHooks& LinkTargetHooks();

// Desktop link files (".desktop", ignoring case).
bool IsShortcutFile(std::u16string_view path);
// A stored "%" path (X-Quillora-Path) decoded, else the link's URL (a file URL as its path) or
// the Exec program, else the link file's own path.
std::u16string ResolveShortcut(const std::u16string& shortcutPath);
// Writes a Link entry to the target; `arguments` starting with "%" are kept as the stored path
// the link resolves to. False when the file cannot be written.
bool CreateShortcut(const std::u16string& shortcutPath, const std::u16string& target, const std::u16string& arguments,
                    const std::u16string& description, const std::u16string& workingFolder);
// The rest of the first line beginning with "URL=" (of a ".url" or Link ".desktop" file); "".
std::u16string ReadInternetShortcutUrl(const std::u16string& path);
std::u16string InternetShortcutUrlOfText(std::string_view text);

// "file://" addresses as paths (percent escapes decoded) and back.
std::u16string FileUrlToPath(const std::u16string& url);
std::u16string PathToFileUrl(const std::u16string& path);
