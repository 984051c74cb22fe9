// The open and save dialogs: a frame holding the dialog's own part (folder box, up button,
// file list, name box, type box, read-only box, OK and Cancel), and, when the caller hooks it,
// a hook window over the whole client area, below the own part in Z order, which holds the
// caller's extension panel. Paths are POSIX; the current directory is never changed.
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/GdiText.h"
#include "platform/SysColors.h"
#include "platform/core/Ascii.h"
#include "platform/dialogs/DialogGlyphs.h"
#include "platform/dialogs/DialogRunner.h"
#include "platform/nls/CodePages.h"
#include "platform/ServicePorts.h"

namespace platform::dialogs {
namespace {

namespace fs = std::filesystem;

// The dialog keeps its text in UTF-16, while stat, access, fnmatch and std::filesystem are given
// bytes; paths and patterns cross that border as UTF-8 through this function and the next.
std::string Utf8(std::u16string_view text) {
    return nls::Utf16ToBytes(CP_UTF8, text);
}
std::u16string Utf16(std::string_view text) {
    return nls::BytesToUtf16(CP_UTF8, text);
}

// "." and ".." folded away; no trailing "/" but on the root.
// The pieces of a text between separators, empty ones included.
std::vector<std::u16string> SplitOn(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> out;
    // The result has at least one piece: an empty text gives one empty piece, and "a;" gives "a"
    // and an empty one. Both callers skip the empty pieces themselves.
    std::size_t i = 0;
    for (;;) {
        std::size_t j = text.find(separator, i);
        if (j == std::u16string::npos) {
            out.push_back(text.substr(i));
            return out;
        }
        out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
}

// Works on the text alone, so symbolic links are not resolved and the path need not exist. The
// result starts with "/", even for a relative input: "/a/./b//../c/" gives "/a/c", and "a/b" gives
// "/a/b".
std::u16string Normalize(const std::u16string& path) {
    std::vector<std::u16string> parts;
    for (const std::u16string& part : SplitOn(path, u'/')) {
        if (part == u"..") {
            // At the root there is nothing left to drop, so "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
    }
    std::u16string out;
    for (const auto& p : parts)
        out += u"/" + p;
    return out.empty() ? u"/" : out;
}

// A name that starts with "/" replaces the folder; any other is taken relative to it. "/home/x"
// with "../y" gives "/home/y". The result is normalized in both cases.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    if (!name.empty() && name[0] == u'/')
        return Normalize(name);
    return Normalize(folder + u"/" + name);
}

// Expects a normalized path. "/a/b" gives "/a", and both "/a" and "/" give "/"; FillFolderBox
// relies on this to reach the root and stop.
std::u16string ParentOf(const std::u16string& path) {
    std::size_t slash = path.rfind(u'/');
    return slash == 0 || slash == std::u16string::npos ? u"/" : path.substr(0, slash);
}

// The root has an empty name, since nothing follows its slash.
std::u16string NameOf(const std::u16string& path) {
    std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as a folder. If stat fails for
// whatever reason, the answer is no.
bool IsFolder(const std::u16string& path) {
    struct stat st;
    return ::stat(Utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A link whose target is gone does not exist by this test, and neither does a path that stat may
// not reach.
bool Exists(const std::u16string& path) {
    struct stat st;
    return ::stat(Utf8(path).c_str(), &st) == 0;
}

// A missing file is not read-only, so a new name passes the OFN_NOREADONLYRETURN check in Accept.
// access also refuses W_OK for a file on a file system mounted read-only.
bool ReadOnlyFile(const std::u16string& path) {
    return Exists(path) && ::access(Utf8(path).c_str(), W_OK) != 0;
}

// The error_code overload keeps a vanished working directory from throwing; the dialog then starts
// from the root.
std::u16string CurrentFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? u"/" : Normalize(Utf16(cwd.string()));
}

// One row of the type box: the name shown there and the UTF-8 patterns handed to fnmatch.
struct Filter {
    std::u16string name;
    std::vector<std::string> patterns;
};

// The one extension a filter stands for ("*.docx" gives "docx"); empty for "*", "*.*" or a
// filter whose first pattern has wildcards in its extension.
std::u16string FilterExtension(const Filter& filter) {
    if (filter.patterns.empty())
        return {};
    // Only the first pattern counts: "*.htm;*.html" gives "htm". The length test rejects a bare
    // "*.", the search from position 2 rejects "*.do?", and "*.tar.gz" gives "tar.gz".
    const std::string& first = filter.patterns.front();
    if (first.size() < 3 || first.compare(0, 2, "*.") != 0 || first.find_first_of("*?[", 2) != std::string::npos)
        return {};
    return nls::BytesToUtf16(CP_UTF8, first.substr(2));
}

// Spaces around a pattern are cut and empty pieces dropped: " *.doc ; *.*" gives "*.doc" and "*".
// The rewriting of "*.*" matters because fnmatch would demand a dot in the name, and a file such
// as "Makefile" would not be listed.
std::vector<std::string> SplitPatterns(const std::u16string& text) {
    std::vector<std::string> out;
    for (std::u16string p : SplitOn(text, u';')) {
        while (!p.empty() && p.front() == u' ')
            p.erase(p.begin());
        while (!p.empty() && p.back() == u' ')
            p.pop_back();
        if (p == u"*.*")
            p = u"*";  // every file, with or without an extension
        if (!p.empty())
            out.push_back(Utf8(p));
    }
    return out;
}

// One matching pattern is enough, and case is ignored, so "*.TXT" lists "a.txt". An empty pattern
// list matches nothing.
bool Matches(const std::vector<std::string>& patterns, const std::u16string& name) {
    std::string n = Utf8(name);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return ::fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0; });
}

// "[" is not counted although fnmatch gives it a meaning, so typing "a[1].txt" names a file
// instead of setting a filter.
bool HasWildcard(const std::u16string& text) {
    return text.find_first_of(u"*?") != std::u16string::npos;
}

// Names typed into the name box: one name, or several in double quotes.
std::vector<std::u16string> TypedNames(const std::u16string& text) {
    std::vector<std::u16string> out;
    // Without a quote the whole text is one name, with the spaces inside it kept: " my file.txt "
    // gives "my file.txt". A text of spaces gives no name at all.
    if (text.find(u'"') == std::u16string::npos) {
        std::u16string t = text;
        while (!t.empty() && t.back() == u' ')
            t.pop_back();
        while (!t.empty() && t.front() == u' ')
            t.erase(t.begin());
        if (!t.empty())
            out.push_back(t);
        return out;
    }
    // In quoted text only what stands between the quotes counts: "a.txt" "b c.txt" in quotes gives
    // two names, and anything outside them is dropped. An empty pair gives no name, so callers may
    // use front() and back() on each name.
    std::size_t i = 0;
    while ((i = text.find(u'"', i)) != std::u16string::npos) {
        std::size_t j = text.find(u'"', i + 1);
        // A missing closing quote lets the last name run to the end of the text. The next search
        // then starts beyond the end, finds nothing and ends the loop.
        if (j == std::u16string::npos)
            j = text.size();
        if (j > i + 1)
            out.push_back(text.substr(i + 1, j - i - 1));
        i = j + 1;
    }
    return out;
}

// A dot in first place marks a hidden file, not an extension: ".profile" and "name." both give an
// empty text, "a.tar.gz" gives "gz".
std::u16string ExtensionOf(const std::u16string& name) {
    std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? u"" : name.substr(dot + 1);
}

// Extension panel sizes by template name, in 96-dpi pixels. The map is allocated once and not
// destroyed, so it stays usable while other statics are torn down at exit. Hold g_panelsMutex for
// as long as the map or an iterator into it is in use.
std::map<std::u16string, SIZE>& Panels() {
    static auto* panels = new std::map<std::u16string, SIZE>;
    return *panels;
}
// Taken by SetExtensionPanelSize when it writes the map and by Run when it looks a template up.
std::mutex g_panelsMutex;

// Layout of the dialog's own part.
constexpr int kPartWidth = 480;
constexpr int kPartHeight = 330;
constexpr int kFileDialogMargin = 8;
constexpr int kRow = 22;
constexpr int kLabelWidth = 96;
constexpr int kFileDialogButtonWidth = 80;
constexpr int kFileDialogButtonHeight = 23;
constexpr int kUpWidth = 40;

// One row of the file list. FillList keeps the vector of entries in the same order as the list box
// rows, so a row number serves as an index into it.
struct Entry {
    std::u16string name;
    bool folder = false;
};

// The state of one dialog run. It lives on the stack of Run for as long as the modal call lasts,
// and the frame reaches it through a window property. The record behind ofn belongs to the caller
// and is written to as well as read.
struct FileDialog {
    OPENFILENAMEW* ofn = nullptr;
    bool save = false;
    // Set for an open dialog with OFN_ALLOWMULTISELECT only; a save dialog takes one name whatever
    // the flags say.
    bool multi = false;
    HWND frame = nullptr;
    // Null when the caller asked for no hook, or when the hook window could not be created;
    // notifications are then skipped.
    HWND hook = nullptr;
    // The extra width and height for the caller's panel, already scaled to the screen; zero
    // without a template.
    SIZE panel{};
    // Kept absolute and normalized by Run and MoveTo, which FillFolderBox and the comparison with
    // the root depend on.
    std::u16string folder;
    std::vector<Filter> filters;
    // Counts from zero, whereas nFilterIndex in the caller's record counts from one. It stays 0
    // when there are no filters, so check that filters is not empty before indexing with it.
    int filterIndex = 0;
    // While it is not empty it takes the place of the chosen type's patterns; choosing another
    // type clears it.
    std::vector<std::string> typedPattern;  // a wildcard typed into the name box
    std::vector<Entry> entries;
    std::u16string initialName;
    std::u16string defExt;  // lpstrDefExt, or what CDM_SETDEFEXT set
    std::u16string typeExt;  // the extension of the type chosen or opened with, when it has one
    SIZE minimum{};  // the frame's first size: a resized dialog gets no smaller
    // Handed to SetCommDlgError once the dialog has closed. It stays 0 after a plain cancel, which
    // is how a caller tells a cancel from a failure.
    DWORD error = 0;

    // Sends synchronously. The note lives on this stack frame, so a hook may use the pointer only
    // until it returns. Where an answer matters, Accept reads it from the hook window's
    // DWLP_MSGRESULT.
    void Notify(UINT code, char16_t* file = nullptr) {
        if (!hook)
            return;
        OFNOTIFYW note;
        note.hdr.hwndFrom = frame;
        note.hdr.idFrom = 0;
        note.hdr.code = code;
        note.lpOFN = ofn;
        note.pszFile = file;
        SendMessageW(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    }
    HWND Item(int id) const { return GetDlgItem(frame, id); }
    // The buffer has one unit more than the text for the terminator GetWindowTextW writes; the
    // last resize cuts it off again.
    std::u16string NameBoxText() const {
        int n = GetWindowTextLengthW(Item(kFileDlgNameBox));
        std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
        GetWindowTextW(Item(kFileDlgNameBox), text.data(), n + 1);
        text.resize(static_cast<std::size_t>(n));
        return text;
    }
    // Answers CDM_GETFILEPATH with the first name in the box, joined to the folder. No extension
    // is added and nothing is checked on disk, so it can differ from the path Accept would return.
    // With an empty box it is the folder itself.
    std::u16string SelectedPath() const {
        std::vector<std::u16string> names = TypedNames(NameBoxText());
        if (names.empty())
            return folder;
        return Join(folder, names.front());
    }
};

// Null for a window that is no file dialog frame, and for a frame before WM_INITDIALOG has stored
// its state or after WM_DESTROY has removed it.
FileDialog* StateOfFrame(HWND frame) {
    return reinterpret_cast<FileDialog*>(GetPropW(frame, u"QuilloraFileDialog"));
}

// Reads pairs of null-terminated texts up to an empty one: "Text\0*.txt\0All\0*.*\0\0" gives two
// filters. The text must end with that empty string, for there is no length to stop at.
std::vector<Filter> ParseFilters(const char16_t* pairs) {
    std::vector<Filter> out;
    if (!pairs)
        return out;
    const char16_t* p = pairs;
    while (*p) {
        std::u16string name = p;
        p += name.size() + 1;
        // A name with no patterns after it ends the list and is left out.
        if (!*p)
            break;
        std::u16string patterns = p;
        p += patterns.size() + 1;
        out.push_back({name, SplitPatterns(patterns)});
    }
    return out;
}

// Reads the folder from disk again and rebuilds both the entries and the list box. Folders come
// first and are shown whatever the patterns say, so that the user can still move through them.
void FillList(FileDialog& d) {
    HWND list = d.Item(kFileDlgList);
    d.entries.clear();
    std::vector<Entry> folders, files;
    std::error_code ec;
    // A typed wildcard goes before the chosen type, and with neither every file is listed. The
    // filter index is used only when there are filters.
    const std::vector<std::string>& patterns =
        !d.typedPattern.empty() ? d.typedPattern
                                : (d.filters.empty() ? std::vector<std::string>{"*"} : d.filters[static_cast<std::size_t>(d.filterIndex)].patterns);
    bool hidden = (d.ofn->Flags & OFN_FORCESHOWHIDDEN) != 0;
    // The error_code forms keep a folder that cannot be read from throwing: the loop ends and the
    // list shows what was read so far, perhaps nothing.
    for (fs::directory_iterator it(Utf8(d.folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::u16string name = Utf16(it->path().filename().string());
        // Names starting with a dot are left out, folders included, unless the caller set
        // OFN_FORCESHOWHIDDEN.
        if (name.empty() || (name[0] == u'.' && !hidden))
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            folders.push_back({name, true});
        else if (Matches(patterns, name))
            files.push_back({name, false});
    }
    // Orders without regard to ASCII case; names that differ only in case fall back to an exact
    // comparison, so their order does not depend on how the directory was read.
    auto byName = [](const Entry& a, const Entry& b) {
        std::u16string la = LowerAscii(a.name), lb = LowerAscii(b.name);
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    d.entries = folders;
    d.entries.insert(d.entries.end(), files.begin(), files.end());
    // Drawing is off while the rows are replaced, so the list is repainted once, by the
    // InvalidateRect at the end, rather than for each row.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        // The list box is created without LBS_SORT, so rows stay in the order they are added.
        // Sorting in the box instead would break the match between row numbers and d.entries.
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), e.folder ? 1 : 0);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Offers the folder and all its ancestors: for "/a/b" the rows are "/", "/a" and "/a/b", with the
// last one selected.
void FillFolderBox(FileDialog& d) {
    HWND box = d.Item(kFileDlgFolderBox);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    std::vector<std::u16string> chain;
    // Ends only on reaching "/", so d.folder must be absolute.
    for (std::u16string f = d.folder;; f = ParentOf(f)) {
        chain.push_back(f);
        if (f == u"/")
            break;
    }
    std::reverse(chain.begin(), chain.end());
    for (const auto& f : chain)
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    SendMessageW(box, CB_SETCURSEL, chain.size() - 1, 0);
}

// The path for every folder change after the dialog has opened. The target is tested before
// anything is touched, so on false the folder, the boxes and the list are as they were. A typed
// wildcard stays in force in the new folder. The hook is told last, when the folder and the list
// are already the new ones.
bool MoveTo(FileDialog& d, const std::u16string& folder) {
    std::u16string target = Normalize(folder);
    if (!IsFolder(target))
        return false;
    d.folder = target;
    FillFolderBox(d);
    FillList(d);
    d.Notify(CDN_FOLDERCHANGE);
    return true;
}

// Shows a message over the frame under the dialog's own caption, cut to 255 units, and returns the
// button pressed, which the overwrite question needs.
int Complain(FileDialog& d, const std::u16string& text, UINT type = MB_OK | MB_ICONWARNING) {
    char16_t title[256] = {};
    GetWindowTextW(d.frame, title, 256);
    return MessageBoxExW(d.frame, text.c_str(), title, type, 0);
}

// Writes the answer into the caller's record; false (FNERR_BUFFERTOOSMALL) when it does not
// fit nMaxFile, and then nothing past the buffer is touched.
bool WriteResult(FileDialog& d, const std::vector<std::u16string>& paths, bool extensionDifferent) {
    OPENFILENAMEW& ofn = *d.ofn;
    std::u16string out;
    WORD offset = 0, extension = 0;
    bool several = d.multi && paths.size() > 1;
    // Several files are written as the folder, then each bare name, each ended by a null, with one
    // more null at the end. "/a/x" and "/a/y" give "/a\0x\0y\0\0" with offset 3, where the first
    // name starts. No extension offset is given, so it stays 0.
    if (several) {
        out = ParentOf(paths.front());
        out.push_back(u'\0');
        offset = static_cast<WORD>(std::min<std::size_t>(out.size(), 0xFFFF));
        for (const auto& p : paths) {
            out += NameOf(p);
            out.push_back(u'\0');
        }
        out.push_back(u'\0');
    } else {
        // For "/a/b.txt" the offset is 3 and the extension 5, the unit after the dot. A dot in the
        // folder part or at the start of the name does not count: for "/a/b" the extension is 4,
        // the position of the terminating null.
        out = paths.front();
        std::size_t slash = out.rfind(u'/');
        offset = static_cast<WORD>(std::min<std::size_t>(slash + 1, 0xFFFF));
        std::size_t dot = out.rfind(u'.');
        extension = static_cast<WORD>(dot != std::u16string::npos && dot > slash + 1 ? std::min<std::size_t>(dot + 1, 0xFFFF)
                                                                                      : out.size());
        out.push_back(u'\0');
        // A caller that allows several files walks the list up to an empty text, so a single path
        // needs the second null too.
        if (d.multi)
            out.push_back(u'\0');
    }
    // out already holds its terminators, so its size is the full number of units needed: "/a/b"
    // needs nMaxFile of at least 5, or 6 when several files are allowed.
    if (!ofn.lpstrFile || out.size() > ofn.nMaxFile) {
        // As the system does, the first unit then holds the size the answer needs.
        if (ofn.lpstrFile && ofn.nMaxFile >= 1)
            ofn.lpstrFile[0] = static_cast<char16_t>(std::min<std::size_t>(out.size(), 0xFFFF));
        d.error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::copy(out.begin(), out.end(), ofn.lpstrFile);
    ofn.nFileOffset = offset;
    ofn.nFileExtension = extension;
    // The title is optional and, unlike the path, is cut to fit instead of failing. With several
    // files there is no single title, so it is set to an empty text.
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        std::u16string title = several ? std::u16string() : NameOf(paths.front());
        std::size_t n = std::min<std::size_t>(title.size(), ofn.nMaxFileTitle - 1);
        std::copy_n(title.begin(), n, ofn.lpstrFileTitle);
        ofn.lpstrFileTitle[n] = u'\0';
    }
    ofn.nFilterIndex = static_cast<DWORD>(d.filterIndex + 1);
    // Both flags are cleared first because the record still carries what the caller passed in;
    // OFN_READONLY in particular serves as input and as answer.
    ofn.Flags &= ~(OFN_EXTENSIONDIFFERENT | OFN_READONLY);
    if (extensionDifferent)
        ofn.Flags |= OFN_EXTENSIONDIFFERENT;
    if (IsDlgButtonChecked(d.frame, kFileDlgReadOnly) == BST_CHECKED)
        ofn.Flags |= OFN_READONLY;
    return true;
}

// The list's selected files, when it has the focus or the name box names them.
std::vector<int> SelectedItems(FileDialog& d) {
    HWND list = d.Item(kFileDlgList);
    std::vector<int> out;
    if (d.multi) {
        LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
        // A list box reports an error, or no selection in the single case below, as a negative
        // number, so the result is then empty.
        if (n > 0) {
            out.resize(static_cast<std::size_t>(n));
            SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data()));
        }
    } else {
        LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (sel >= 0)
            out.push_back(static_cast<int>(sel));
    }
    return out;
}

// Copies the selected files into the name box, from which Accept takes its names. Folders are left
// out, and with only folders selected the box keeps its text. The hook is told in either case,
// after the box has changed, so CDM_GETSPEC already gives the new text.
void SelectionChanged(FileDialog& d) {
    std::vector<int> items = SelectedItems(d);
    std::vector<std::u16string> files;
    for (int i : items)
        if (i >= 0 && static_cast<std::size_t>(i) < d.entries.size() && !d.entries[static_cast<std::size_t>(i)].folder)
            files.push_back(d.entries[static_cast<std::size_t>(i)].name);
    if (!files.empty()) {
        std::u16string text;
        // One name goes in bare, several go in quotes with a space between, which is the form
        // TypedNames takes apart again.
        if (files.size() == 1) {
            text = files.front();
        } else {
            for (const auto& f : files)
                text += (text.empty() ? u"\"" : u" \"") + f + u"\"";
        }
        SetWindowTextW(d.Item(kFileDlgNameBox), text.c_str());
    }
    d.Notify(CDN_SELCHANGE);
}

// OK, Enter or a double click: enter a folder, take a wildcard as the filter, or check the
// names and end the dialog.
void Accept(FileDialog& d) {
    HWND list = d.Item(kFileDlgList);
    // A single folder selected in the focused list is entered whatever the name box says. With a
    // file selected the name box is used, which SelectionChanged has filled.
    if (GetFocus() == list) {
        std::vector<int> items = SelectedItems(d);
        if (items.size() == 1 && d.entries[static_cast<std::size_t>(items[0])].folder) {
            MoveTo(d, Join(d.folder, d.entries[static_cast<std::size_t>(items[0])].name));
            return;
        }
    }
    std::u16string typed = d.NameBoxText();
    std::vector<std::u16string> names = TypedNames(typed);
    if (names.empty()) {
        MessageBeep(0);
        return;
    }
    if (names.size() == 1) {
        const std::u16string& name = names.front();
        if (HasWildcard(name)) {
            std::u16string path = Join(d.folder, name);
            if (name.find(u'/') != std::u16string::npos && IsFolder(ParentOf(path)))
                MoveTo(d, ParentOf(path));
            // Set after the move, so the list must be filled once more: MoveTo has filled it with
            // the patterns that held before.
            d.typedPattern = SplitPatterns(NameOf(path));
            FillList(d);
            return;
        }
        std::u16string path = Join(d.folder, name);
        // The trailing slash is looked for in the typed name because Join has already folded it
        // away in path. It asks for a folder, so "new/" gives a message when there is no such
        // folder, rather than being taken as a file called "new".
        if (name.back() == u'/' || IsFolder(path)) {
            if (!MoveTo(d, path)) {
                Complain(d, u"The folder \"" + name + u"\" does not exist.");
                return;
            }
            // The name has been used up by the move; left in the box, it would be looked for
            // inside the new folder at the next OK.
            SetWindowTextW(d.Item(kFileDlgNameBox), u"");
            return;
        }
    }
    if (names.size() > 1 && !d.multi) {
        Complain(d, u"\"" + typed + u"\" is not a valid file name.");
        return;
    }
    std::vector<std::u16string> paths;
    bool extensionDifferent = false;
    const std::u16string& defExt = d.defExt;
    // The chosen type's extension goes before the default one, but only when a default exists.
    // With default "txt" and type "*.docx", "report" becomes "report.docx". The comparison for
    // OFN_EXTENSIONDIFFERENT uses the default, so a typed "report.docx" sets that flag.
    const std::u16string& addedExt = d.typeExt.empty() ? defExt : d.typeExt;
    for (const std::u16string& name : names) {
        std::u16string path = Join(d.folder, name);
        std::u16string ext = ExtensionOf(NameOf(path));
        if (!defExt.empty()) {
            // Two bare names are left alone: one ending in a dot, and, when the file must exist,
            // one that is there exactly as typed, such as "Makefile".
            if (ext.empty() && path.back() != u'.' && !(d.ofn->Flags & OFN_FILEMUSTEXIST && Exists(path)))
                path += u"." + addedExt;
            else if (!ext.empty() && LowerAscii(ext) != LowerAscii(defExt))
                extensionDifferent = true;
        }
        const std::u16string shown = NameOf(path);
        // The folder has to exist whether or not the caller set any flag for it. The checks from
        // here on use the path with its extension added, which is the one that is returned.
        if (!IsFolder(ParentOf(path))) {
            Complain(d, u"The folder of \"" + shown + u"\" does not exist.\nCheck the path and try again.");
            return;
        }
        bool exists = Exists(path);
        if (!d.save && (d.ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
            Complain(d, u"\"" + shown + u"\" was not found.\nCheck the file name and try again.");
            return;
        }
        if ((d.ofn->Flags & OFN_NOREADONLYRETURN) && ReadOnlyFile(path)) {
            Complain(d, u"\"" + shown + u"\" is read-only.\nUse a different name.");
            return;
        }
        // Asked for the final name, so "report" asks about "report.docx" when that is what would
        // be written. Any answer but Yes goes back to the open dialog with the typed name still in
        // the box.
        if (d.save && (d.ofn->Flags & OFN_OVERWRITEPROMPT) && exists) {
            if (Complain(d, u"\"" + shown + u"\" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) !=
                IDYES)
                return;
        }
        paths.push_back(path);
    }
    if (d.hook) {
        // Cleared before asking, so a value left over from an earlier message cannot be read as a
        // refusal. A hook that sets it to something other than zero keeps the dialog open. It is
        // asked after all the checks and the overwrite question have passed.
        SetWindowLongPtrW(d.hook, DWLP_MSGRESULT, 0);
        d.Notify(CDN_FILEOK);
        if (GetWindowLongPtrW(d.hook, DWLP_MSGRESULT))
            return;
    }
    // A buffer that is too small ends the dialog as a failure; Run then reports the error
    // WriteResult left in d.error.
    if (!WriteResult(d, paths, extensionDifferent)) {
        EndDialog(d.frame, FALSE);
        return;
    }
    EndDialog(d.frame, TRUE);
}

// Places the own part in the client area less the extension panel. The measures are 96-dpi
// pixels, scaled to the screen as the interface font is.
void FileDialogLayOut(FileDialog& d) {
    RECT client;
    GetClientRect(d.frame, &client);
    // The own part takes the upper left, and the panel's width and height stay free at the right
    // and bottom. The lower bounds keep the widths and heights below from going negative in a very
    // small window.
    int w = std::max<int>(client.right - d.panel.cx, ToScreen(300));
    int h = std::max<int>(client.bottom - d.panel.cy, ToScreen(200));
    auto place = [&](int id, int x, int y, int cx, int cy) {
        HWND c = d.Item(id);
        if (!c)
            return;
        if (id == kFileDlgFolderBox || id == kFileDlgTypeBox) {
            RECT now;
            GetWindowRect(c, &now);
            cy = now.bottom - now.top;  // a drop-down list keeps the height of its field
        }
        SetWindowPos(c, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const int margin = ToScreen(kFileDialogMargin), row = ToScreen(kRow), labelWidth = ToScreen(kLabelWidth);
    const int labelHeight = ToScreen(16), labelDrop = ToScreen(3), gap = ToScreen(6);
    const int buttonWidth = ToScreen(kFileDialogButtonWidth), buttonHeight = ToScreen(kFileDialogButtonHeight);
    const int upWidth = ToScreen(kUpWidth);
    int right = w - margin;
    int y = margin;
    place(kFileDlgFolderLabel, margin, y + labelDrop, labelWidth, labelHeight);
    place(kFileDlgFolderBox, margin + labelWidth, y, right - upWidth - ToScreen(4) - margin - labelWidth, ToScreen(200));
    place(kFileDlgUpButton, right - upWidth, y, upWidth, buttonHeight);
    // The read-only row only when its box is shown (a caller may put its own below).
    HWND readOnly = d.Item(kFileDlgReadOnly);
    // The style bit is read rather than IsWindowVisible, which would also say no while the frame
    // itself is still hidden, as it is during WM_INITDIALOG.
    const bool readOnlyShown = readOnly && (GetWindowLongW(readOnly, GWL_STYLE) & WS_VISIBLE);
    // With unscaled measures and a height of 330, three rows of 28 take 84, so the list runs from
    // 37 to 238. Without the read-only box two rows take 56 and the list runs to 266.
    int bottomRows = (readOnlyShown ? 3 : 2) * (row + gap);
    int listTop = y + buttonHeight + gap;
    int listBottom = h - margin - bottomRows;
    place(kFileDlgList, margin, listTop, right - margin, std::max(listBottom - listTop, ToScreen(40)));
    // When the list is held at its least height, the rows below start from its real lower edge,
    // not from the computed one, so they do not overlap it.
    int rowY = std::max(listBottom, listTop + ToScreen(40)) + gap;
    int boxWidth = right - buttonWidth - ToScreen(8) - margin - labelWidth;
    place(kFileDlgNameLabel, margin, rowY + labelDrop, labelWidth, labelHeight);
    place(kFileDlgNameBox, margin + labelWidth, rowY, boxWidth, row);
    place(IDOK, right - buttonWidth, rowY, buttonWidth, buttonHeight);
    rowY += row + gap;
    place(kFileDlgTypeLabel, margin, rowY + labelDrop, labelWidth, labelHeight);
    place(kFileDlgTypeBox, margin + labelWidth, rowY, boxWidth, ToScreen(160));
    place(IDCANCEL, right - buttonWidth, rowY, buttonWidth, buttonHeight);
    rowY += row + gap;
    place(kFileDlgReadOnly, margin + labelWidth, rowY, boxWidth, ToScreen(18));
    // A hidden static marks the area the own part takes, so a hook can read it from the control.
    // It is a child of the hook window when there is one, otherwise of the frame.
    HWND part = GetDlgItem(d.hook ? d.hook : d.frame, kFileDlgStandardPart);
    if (part)
        SetWindowPos(part, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (d.hook)
        SetWindowPos(d.hook, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hook window's dialog procedure hands everything to the caller's hook.
INT_PTR HookHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The caller's record arrives with WM_INITDIALOG and is kept as a window property. Messages
    // that come before it find no record and are left to the default handling.
    if (msg == WM_INITDIALOG)
        SetPropW(hwnd, u"QuilloraFileDialogRecord", reinterpret_cast<HANDLE>(lParam));
    auto* ofn = reinterpret_cast<OPENFILENAMEW*>(GetPropW(hwnd, u"QuilloraFileDialogRecord"));
    // ofn was read before the property goes, so the caller's hook still gets WM_NCDESTROY, the
    // last message.
    if (msg == WM_NCDESTROY)
        RemovePropW(hwnd, u"QuilloraFileDialogRecord");
    if (!ofn || !ofn->lpfnHook)
        return FALSE;
    return static_cast<INT_PTR>(ofn->lpfnHook(hwnd, msg, wParam, lParam));
}

// A row of the file list: a folder or document mark, then the name.
void DrawListItem(const FileDialog& d, const DRAWITEMSTRUCT& draw) {
    HDC dc = draw.hDC;
    RECT r = draw.rcItem;
    bool selected = (draw.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An empty list that has the focus draws with item -1. The range check also covers the time in
    // FillList when the entries are already new and the box still holds its old rows.
    if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= d.entries.size()) {
        if (draw.itemState & ODS_FOCUS)
            DrawFocusRect(dc, &r);
        return;
    }
    const Entry& e = d.entries[draw.itemID];
    // The mark is drawn in a square as high as the row, and the text starts 6 pixels after that
    // width.
    int glyph = r.bottom - r.top;
    DrawFileGlyph(dc, RECT{r.left + 2, r.top, r.left + 2 + glyph, r.bottom}, e.folder);
    HGDIOBJ old = SelectObject(dc, InterfaceFont());
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF color = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text{r.left + glyph + 6, r.top, r.right, r.bottom};
    // DT_NOPREFIX shows an "&" in a file name as it is, instead of underlining the next letter.
    DrawTextW(dc, e.name.c_str(), static_cast<int>(e.name.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the list box, so colour, mode and font are put back as they
    // were found.
    SetTextColor(dc, color);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
    if (draw.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &r);
}

// Returns the units needed with the terminator, whether or not the text was copied, so a caller
// can ask with no buffer first. "/tmp" returns 5 and is copied only when size is 5 or more; a text
// that does not fit leaves the buffer untouched.
LRESULT CopyAnswer(const std::u16string& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (out && size > text.size()) {
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = u'\0';
    }
    return static_cast<LRESULT>(text.size() + 1);
}

// Creates the controls with empty rectangles; FileDialogLayOut places them. The order of creation
// is the Tab order, and each label comes right before its box so that the label's access key leads
// to that box.
void FileDialogBuild(FileDialog& d) {
    HWND f = d.frame;
    DWORD flags = d.ofn->Flags;
    AddControl(f, u"Static", u"Look &in:", kFileDlgFolderLabel, SS_LEFT, {});
    AddControl(f, u"ComboBox", u"", kFileDlgFolderBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    AddControl(f, u"Button", u"&Up", kFileDlgUpButton, BS_PUSHBUTTON | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    AddControl(f, u"ListBox", u"", kFileDlgList,
               LBS_NOTIFY | LBS_HASSTRINGS | LBS_OWNERDRAWFIXED | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_CLIPSIBLINGS |
                   LBS_NOINTEGRALHEIGHT | (d.multi ? LBS_EXTENDEDSEL : 0),
               {});
    AddControl(f, u"Static", u"File &name:", kFileDlgNameLabel, SS_LEFT, {});
    AddControl(f, u"Edit", u"", kFileDlgNameBox, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    AddControl(f, u"Button", d.save ? u"&Save" : u"&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    AddControl(f, u"Static", d.save ? u"Save as &type:" : u"Files of &type:", kFileDlgTypeLabel, SS_LEFT, {});
    AddControl(f, u"ComboBox", u"", kFileDlgTypeBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    AddControl(f, u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    HWND readOnly = AddControl(f, u"Button", u"Open as &read-only", kFileDlgReadOnly,
                               BS_AUTOCHECKBOX | WS_TABSTOP | WS_CLIPSIBLINGS, {});
    // Hiding clears the visible style, by which FileDialogLayOut knows to give the row's height to
    // the list.
    if (flags & OFN_HIDEREADONLY)
        ShowWindow(readOnly, SW_HIDE);
    else if (flags & OFN_READONLY)
        SendMessageW(readOnly, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(f, DM_SETDEFID, IDOK, 0);
    for (const Filter& filter : d.filters)
        SendDlgItemMessageW(f, kFileDlgTypeBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.name.c_str()));
    SendDlgItemMessageW(f, kFileDlgTypeBox, CB_SETCURSEL, static_cast<WPARAM>(d.filterIndex), 0);
}

INT_PTR FileDialogFrameProc(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG brings the state in lParam; every other message looks it up on the window and
    // goes unhandled while there is none.
    FileDialog* d = msg == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(lParam) : StateOfFrame(frame);
    if (!d)
        return FALSE;
    switch (msg) {
        case WM_INITDIALOG: {
            d->frame = frame;
            // Has to come before FileDialogBuild: an owner-drawn list box sends WM_MEASUREITEM
            // while it is being created, and the handler needs the state to be found by then.
            SetPropW(frame, u"QuilloraFileDialog", d);
            FileDialogBuild(*d);
            // This is the wanted client area, the own part plus the panel; AdjustWindowRectEx
            // turns it into the size of the whole window with its borders and caption.
            RECT r{0, 0, ToScreen(kPartWidth) + d->panel.cx, ToScreen(kPartHeight) + d->panel.cy};
            AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(frame, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongW(frame, GWL_EXSTYLE)));
            SetWindowPos(frame, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            d->minimum = SIZE{r.right - r.left, r.bottom - r.top};
            if (d->ofn->Flags & OFN_ENABLEHOOK) {
                DialogTemplate host;
                host.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | WS_CLIPSIBLINGS;
                host.exStyle = WS_EX_CONTROLPARENT;
                host.items = {{u"Static", u"", kFileDlgStandardPart, 0, 0, 0, 0, 0}};
                // Created without a dialog procedure, so the caller's hook hears nothing until the
                // window has been laid out.
                d->hook = CreateDialogIndirectParamW(d->ofn->hInstance, &host, frame, nullptr, 0);
                if (d->hook) {
                    ShowWindow(GetDlgItem(d->hook, kFileDlgStandardPart), SW_HIDE);
                    FileDialogLayOut(*d);
                    // Only now is the hook connected and given WM_INITDIALOG, with the caller's
                    // record in lParam. At this point the own part has its place and size, so the
                    // hook can measure it.
                    SetWindowLongPtrW(d->hook, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(HookHostProc));
                    SendMessageW(d->hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(d->ofn));
                }
            } else {
                HWND part = AddControl(frame, u"Static", u"", kFileDlgStandardPart, 0, {});
                ShowWindow(part, SW_HIDE);
            }
            // Lays out again after the hook's WM_INITDIALOG, which may have hidden controls such
            // as the read-only box. Without a hook this is the call that places the controls.
            FileDialogLayOut(*d);
            CentreDialog(frame, GetWindow(frame, GW_OWNER));
            FillFolderBox(*d);
            FillList(*d);
            // Sent when the boxes and the list are filled, so a hook can query the dialog at once.
            // The opening folder is announced too, as MoveTo does for later ones.
            d->Notify(CDN_INITDONE);
            d->Notify(CDN_FOLDERCHANGE);
            // Comes after the notifications, so it replaces any text a hook has put into the name
            // box while handling them.
            SetWindowTextW(d->Item(kFileDlgNameBox), d->initialName.c_str());
            SendMessageW(frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d->Item(kFileDlgNameBox)), TRUE);
            // FALSE tells the dialog manager that the focus has been set here and must not be
            // moved to the first control.
            return FALSE;
        }
        case WM_SIZE:
            FileDialogLayOut(*d);
            return TRUE;
        case WM_GETMINMAXINFO:
            // The message can arrive before the first size is known; the system's own limits then
            // stand.
            if (d->minimum.cx) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize = POINT{d->minimum.cx, d->minimum.cy};
            }
            return TRUE;
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure->CtlID != static_cast<UINT>(kFileDlgList))
                return FALSE;
            measure->itemHeight = static_cast<UINT>(MeasureText(InterfaceFont(), u"Ag", 0).cy + 4);
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (draw->CtlID != static_cast<UINT>(kFileDlgList))
                return FALSE;
            DrawListItem(*d, *draw);
            return TRUE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            WORD code = HIWORD(wParam);
            switch (id) {
                case IDOK: Accept(*d); return TRUE;
                case IDCANCEL: EndDialog(frame, FALSE); return TRUE;
                case kFileDlgUpButton:
                    // At the root there is no parent to go to, and reloading the same folder would
                    // only send a needless notification.
                    if (code == BN_CLICKED && d->folder != u"/")
                        MoveTo(*d, ParentOf(d->folder));
                    return TRUE;
                case kFileDlgList:
                    if (code == LBN_SELCHANGE) {
                        SelectionChanged(*d);
                    } else if (code == LBN_DBLCLK) {
                        Accept(*d);
                    }
                    return TRUE;
                case kFileDlgFolderBox:
                    // While the list is dropped down, moving through it sends CBN_SELCHANGE for
                    // each row; the folder changes only once the choice is made. With the list
                    // closed, a change made by keyboard counts at once.
                    if (code == CBN_SELENDOK ||
                        (code == CBN_SELCHANGE && !SendDlgItemMessageW(frame, id, CB_GETDROPPEDSTATE, 0, 0))) {
                        LRESULT sel = SendDlgItemMessageW(frame, id, CB_GETCURSEL, 0, 0);
                        char16_t path[4096] = {};
                        // The length comes without the terminator, so up to 4095 units fit the
                        // buffer; a longer path is not followed.
                        if (sel >= 0 && SendDlgItemMessageW(frame, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 4096) {
                            SendDlgItemMessageW(frame, id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(path));
                            // Choosing the current folder again, or getting both codes for one
                            // choice, does nothing.
                            if (path != d->folder)
                                MoveTo(*d, path);
                        }
                    }
                    return TRUE;
                case kFileDlgTypeBox:
                    if (code == CBN_SELCHANGE || code == CBN_SELENDOK) {
                        LRESULT sel = SendDlgItemMessageW(frame, id, CB_GETCURSEL, 0, 0);
                        // Either code may announce the choice; the comparison makes the second one
                        // do nothing. The box is filled from d.filters, so a valid row is also a
                        // valid index.
                        if (sel >= 0 && sel != d->filterIndex) {
                            d->filterIndex = static_cast<int>(sel);
                            d->typedPattern.clear();
                            // Updated while the dialog is still open, because the hook gets this
                            // record with CDN_TYPECHANGE and can read the new type from it.
                            d->ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
                            // A name typed without an extension takes the chosen type's own.
                            d->typeExt = FilterExtension(d->filters[static_cast<std::size_t>(sel)]);
                            FillList(*d);
                            d->Notify(CDN_TYPECHANGE);
                        }
                    }
                    return TRUE;
            }
            return FALSE;
        }
        case CDM_GETSPEC:
            // A dialog procedure's return value only says whether the message was handled; the
            // sender receives what is stored in DWLP_MSGRESULT.
            SetWindowLongPtrW(frame, DWLP_MSGRESULT, CopyAnswer(d->NameBoxText(), wParam, lParam));
            return TRUE;
        case CDM_GETFILEPATH:
            SetWindowLongPtrW(frame, DWLP_MSGRESULT, CopyAnswer(d->SelectedPath(), wParam, lParam));
            return TRUE;
        case CDM_GETFOLDERPATH:
            SetWindowLongPtrW(frame, DWLP_MSGRESULT, CopyAnswer(d->folder, wParam, lParam));
            return TRUE;
        case CDM_SETCONTROLTEXT:
            SetDlgItemTextW(frame, static_cast<int>(wParam), reinterpret_cast<const char16_t*>(lParam));
            return TRUE;
        case CDM_SETDEFEXT:
            d->defExt = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
            // The extension the hook set would otherwise lose to the type's own when Accept
            // completes a bare name. It holds until another type is chosen. A null lParam leaves
            // no default, and then no extension is added.
            d->typeExt.clear();
            return TRUE;
        case CDM_HIDECONTROL:
            ShowWindow(d->Item(static_cast<int>(wParam)), SW_HIDE);
            return TRUE;
        case WM_DESTROY:
            RemovePropW(frame, u"QuilloraFileDialog");
            return FALSE;
    }
    return FALSE;
}

BOOL Run(OPENFILENAMEW* ofn, bool save) {
    // Clears what an earlier dialog left, so that CommDlgExtendedError reports only on this run.
    SetCommDlgError(0);
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    // The initial name must end within the buffer.
    std::u16string initial;
    {
        const char16_t* const start = ofn->lpstrFile;
        // The search stops at nMaxFile, so a buffer without a terminator is refused rather than
        // read past its end.
        const char16_t* end = std::find(start, start + ofn->nMaxFile, u'\0');
        if (end == start + ofn->nMaxFile) {
            SetCommDlgError(FNERR_INVALIDFILENAME);
            return FALSE;
        }
        initial.assign(start, end);
    }
    // The interceptor sees the record after the buffer checks and before those on template, hook
    // and filters. An empty answer lets the real dialog run; a BOOL is returned as it is, with no
    // window shown.
    if (FileDialogInterceptor& intercept = InterceptorSlot<FileDialogInterceptor>())
        if (std::optional<BOOL> answer = intercept(save, ofn))
            return *answer;

    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
        std::lock_guard lock(g_panelsMutex);
        // The template name must have been registered through SetExtensionPanelSize; a null or
        // unknown name ends the call before any window is created.
        auto it = ofn->lpTemplateName ? Panels().find(ofn->lpTemplateName) : Panels().end();
        if (it == Panels().end()) {
            SetCommDlgError(CDERR_FINDRESFAILURE);
            return FALSE;
        }
        // The panel's size is given in 96-dpi pixels, as the dialog's own part is.
        d.panel = SIZE{ToScreen(it->second.cx), ToScreen(it->second.cy)};
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    d.filters = ParseFilters(ofn->lpstrFilter);
    if (!d.filters.empty())
        d.filterIndex = std::clamp<int>(static_cast<int>(ofn->nFilterIndex) - 1, 0, static_cast<int>(d.filters.size()) - 1);

    std::u16string folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"";
    std::u16string name = initial;
    // A path in the buffer gives both folder and name, but lpstrInitialDir has the last word on
    // the folder. "/a/b.txt" alone opens "/a" with "b.txt"; with "/c" as initial folder it opens
    // "/c" with "b.txt". A path that is itself a folder leaves the name empty.
    if (!initial.empty() && initial.find(u'/') != std::u16string::npos) {
        std::u16string path = Join(folder.empty() ? CurrentFolder() : folder, initial);
        if (IsFolder(path)) {
            if (folder.empty())
                folder = path;
            name.clear();
        } else {
            if (folder.empty())
                folder = ParentOf(path);
            name = NameOf(path);
        }
    }
    // A relative initial folder is taken from the current one, and one that does not exist gives
    // way to the current folder without a message.
    d.folder = folder.empty() ? CurrentFolder() : Join(CurrentFolder(), folder);
    if (!IsFolder(d.folder))
        d.folder = CurrentFolder();

    DialogTemplate layout;
    layout.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? u"Save As" : u"Open");
    if (ofn->Flags & OFN_ENABLESIZING)
        layout.style |= WS_THICKFRAME;
    d.initialName = name;
    d.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : u"";
    // The type the dialog opens with counts as chosen: its extension goes on a bare name.
    if (!d.filters.empty())
        d.typeExt = FilterExtension(d.filters[static_cast<std::size_t>(d.filterIndex)]);
    // Returns only when the dialog has closed, so passing the address of the local d is sound.
    INT_PTR r = DialogBoxIndirectParamW(ofn->hInstance, &layout, ofn->hwndOwner, FileDialogFrameProc, reinterpret_cast<LPARAM>(&d));
    // -1 means the dialog could not be created, as opposed to FALSE, which EndDialog gives on a
    // cancel or a buffer that is too small.
    if (r == -1) {
        SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    SetCommDlgError(d.error);
    return r == TRUE ? TRUE : FALSE;
}

}  // namespace
}  // namespace platform::dialogs

using namespace platform;
using namespace platform::dialogs;

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
    return Run(ofn, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
    return Run(ofn, true);
}

namespace platform {

// Must be called before the dialog that names the template is opened, since Run copies the size
// once. A later call for the same name replaces the size, and negative measures count as zero.
void SetExtensionPanelSize(const char16_t* templateName, int width, int height) {
    if (!templateName)
        return;
    std::lock_guard lock(g_panelsMutex);
    Panels()[templateName] = SIZE{std::max(width, 0), std::max(height, 0)};
}

// Takes the frame or a direct child of it, so a hook can pass its own window. A relative folder is
// taken from the one shown. FALSE means no such dialog, a null folder or a folder that does not
// exist, and the dialog is then unchanged.
BOOL SetFolder(HWND dialog, const char16_t* folder) {
    FileDialog* d = StateOfFrame(dialog);
    if (!d)
        d = StateOfFrame(GetParent(dialog));
    if (!d || !folder)
        return FALSE;
    return MoveTo(*d, Join(d->folder, folder)) ? TRUE : FALSE;
}

// Gives back the interceptor that was set before, so a caller can restore it afterwards. The slot
// has no lock, so it should not be changed while another thread opens a dialog.
FileDialogInterceptor SetFileDialogInterceptor(FileDialogInterceptor interceptor) {
    return std::exchange(InterceptorSlot<FileDialogInterceptor>(), std::move(interceptor));
}
QUILLORA_SERVICE_PORT(SetFileDialogInterceptor, InterceptorSlot<FileDialogInterceptor>() != nullptr);

}  // namespace platform
