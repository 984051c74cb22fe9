#include "shell/WebLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "platform/core/Ascii.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/settings/StoredPaths.h"
#include "framework/Format.h"

namespace {

constexpr std::array<std::u16string_view, 11> kSchemes = {u"ftp",    u"http", u"https", u"gopher", u"mailto",  u"news",
                                                          u"nntp",   u"telnet", u"wais", u"file",   u"prospero"};
constexpr std::uint32_t kLoadSaveOpenLinkedDocuments = 0x100;
constexpr int kOpenFileQuestion = 15;

const char kBrowserFailed[] =
    "Error launching Web browser.\rYou might wish to visit this URL manually:\r\r%s\r\rQuillora has placed this URL "
    "onto the clipboard.";
const char kMailFailed[] = "Error launching mail client.";
const char kFileFailed[] = "Unable to open \"%s\".\rHyperlink might be associated with an obsolete file.";
const char kOpenQuestion[] =
    "Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is important to be "
    "certain that this file is from a trustworthy source.\r\rWould you like to open this file?";
const char kPageMissing[] = "The page cannot be shown: its file is missing.\r\r%s";
const char kNoBrowser[] =
    "No web browser could be started to show the page. Open this file in a web browser:\r\r%s";
const char kProgramRefused[] =
    "The link leads to a program, a script or a desktop launcher:\r\r%s\r\rQuillora does not open such files from "
    "links.";

std::u16string Trim(std::u16string text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Cuts the text from the first `mark` on into `part` (without the mark).
void CutFrom(std::u16string& text, char16_t mark, std::u16string& part) {
    const std::size_t at = text.find(mark);
    if (at == std::u16string::npos)
        return;
    part = text.substr(at + 1);
    text.erase(at);
}

// The dot segments of a joined relative path, as the resolution rules take them away.
std::u16string RemoveDotSegments(std::u16string path, bool hasHost) {
    bool changed = true;
    while (changed) {
        changed = false;
        if (path.rfind(u"./", 0) == 0) {
            path.erase(0, 2);
            changed = true;
        }
        for (std::size_t at = path.find(u"/./"); at != std::u16string::npos; at = path.find(u"/./")) {
            path.erase(at + 1, 2);
            changed = true;
        }
    }
    if (path == u".")
        path.clear();
    else if (path.size() >= 2 && path.compare(path.size() - 2, 2, u"/.") == 0)
        path.pop_back();
    // "/../" takes itself and the segment before it away.
    for (std::size_t at = path.find(u"/../"); at != std::u16string::npos; at = path.find(u"/../")) {
        if (at == 0) {
            path.erase(0, 3);
            continue;
        }
        const std::size_t slash = path.rfind(u'/', at - 1);
        const std::size_t start = slash == std::u16string::npos ? 0 : slash + 1;
        path.erase(start, at + 4 - start);
        if (path.empty() && hasHost)
            path = u"/";
    }
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, u"/..") == 0) {
        const std::size_t at = path.size() - 3;
        const std::size_t slash = at == 0 ? std::u16string::npos : path.rfind(u'/', at - 1);
        path.erase(slash == std::u16string::npos ? 0 : slash + 1);
        if (path.empty() && hasHost)
            path = u"/";
    }
    while (path.rfind(u"../", 0) == 0)
        path.erase(0, 3);
    return path;
}

std::u16string Compose(const TURLComponents& c) {
    std::u16string out;
    if (!c.Scheme.empty())
        out += c.Scheme + u":";
    if (!c.Host.empty())
        out += u"//" + c.Host;
    if (c.Path == u"/")
        out += u"/";
    else if (!c.Path.empty())
        out += u"/" + c.Path;
    if (!c.Params.empty())
        out += u";" + c.Params;
    if (!c.Query.empty())
        out += u"?" + c.Query;
    if (!c.Fragment.empty())
        out += u"#" + c.Fragment;
    return out;
}

const std::vector<std::string>& DomainEndings() {
    static const std::vector<std::string> defaults = {"au", "com", "de", "edu", "fr", "gov",
                                                      "net", "nz", "org", "tv", "uk"};
    const std::vector<std::string>& held = Options().TopLevelDomains;
    return held.empty() ? defaults : held;
}

bool IsCapitalisedWord(std::u16string_view word) {
    if (word.size() < 2 || !IsCharUpperW(word[0]))
        return false;
    return std::all_of(word.begin() + 1, word.end(), [](char16_t c) { return IsCharLowerW(c) != FALSE; });
}

bool IsDomainEnding(std::u16string_view ending) {
    if (ending.empty() || IsCapitalisedWord(ending))
        return false;
    for (const std::string& known : DomainEndings())
        if (platform::EqualAsciiNoCase(ending, Utf8ToWide(known)))
            return true;
    return false;
}

int ShellOpen(const std::u16string& target) {
    const HINSTANCE result = ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

// The optional question before opening a file or an unusual address, with No as the default.
bool AskToOpen(const std::u16string& target) {
    MessageDlgInfo.DefaultButton = mbNo;
    return ShowOptionalMessage(FormatWideText(kOpenQuestion, target), 3, kOpenFileQuestion) == 6;
}

bool ActivateOpenDocument(const std::u16string& path) {
    if (LinkTargetHooks().ActivateOpenDocument)
        return LinkTargetHooks().ActivateOpenDocument(path);
    if (!DocDispatcherExists())
        return false;
    model::TDoc* document = DocDispatcher().FindDocument(path, true);
    if (!document)
        return false;
    DocDispatcher().Activate(*document, false);
    return true;
}

void OpenInProgram(const std::u16string& path) {
    if (LinkTargetHooks().OpenInProgram)
        LinkTargetHooks().OpenInProgram(path);
    else if (DocDispatcherExists())
        DocDispatcher().OpenPath(path);
}

void PutOnClipboard(const std::u16string& text) {
    if (LinkTargetHooks().PutTextOnClipboard)
        LinkTargetHooks().PutTextOnClipboard(text);
    else if (ClipboardManagerExists())
        ClipboardManager().SetText(WideToUtf8(text));
}

void OpenWebAddress(const std::u16string& target) {
    const std::u16string address = EnsureUrlScheme(target);
    // Addresses of the web open in the browser; the rarer schemes (news, telnet ...) ask first.
    bool common = false;
    for (std::u16string_view prefix : {u"http:", u"https:", u"ftp:", u"mailto:", u"www"})
        common = common || platform::StartsWithAsciiNoCase(address, prefix);
    if (!common && !AskToOpen(address))
        return;
    const int code = ShellOpen(address);
    if (code <= 32 && code != SE_ERR_FNF) {
        PutOnClipboard(address);
        ShowErrorMessage(FormatWideText(kBrowserFailed, address));
    }
}

void OpenMailAddress(const std::u16string& target) {
    const std::u16string address = platform::StartsWithAsciiNoCase(target, u"mailto:") ? target : u"MAILTO:" + target;
    if (ShellOpen(address) <= 32)
        ShowErrorMessage(kMailFailed);
}

void OpenFileTarget(const std::u16string& path) {
    if (ActivateOpenDocument(path))
        return;
    const bool picture = PictureTypeOfFile(path) != kNotAPicture;
    if ((Options().LoadSaveFlags & kLoadSaveOpenLinkedDocuments) && (IsDocumentFile(path) || picture)) {
        OpenInProgram(path);
        return;
    }
    if (IsProgramOrScriptFile(path)) {
        ShowErrorMessage(FormatWideText(kProgramRefused, path));
        return;
    }
    if (!picture && !IsWebOrMediaFile(path) && !AskToOpen(path))
        return;
    // The answer may have taken a while: the file is checked again as it is now.
    if (IsProgramOrScriptFile(path)) {
        ShowErrorMessage(FormatWideText(kProgramRefused, path));
        return;
    }
    if (ShellOpen(path) <= 32)
        ShowErrorMessage(FormatWideText(kFileFailed, path));
}

// Desktop entry values: "\s", "\n", "\t", "\r" and "\\" escapes.
std::string EscapeEntryValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::string UnescapeEntryValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The keys of the "[Desktop Entry]" group; false when the file has none.
bool ReadDesktopEntry(const std::string& text, std::map<std::string, std::string>& keys) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false, found = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::size_t start = equals + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        keys.emplace(key, UnescapeEntryValue(line.substr(start)));
    }
    return found;
}

// The program of an Exec line: its first word, quotes taken off.
std::string ExecProgram(const std::string& exec) {
    std::string out;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ')
        ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            out += exec[i];
        }
        return out;
    }
    for (; i < exec.size() && exec[i] != ' '; ++i)
        out += exec[i];
    return out;
}

}  // namespace

TURLComponents ParseUrl(std::u16string text) {
    TURLComponents c;
    ReplaceAll(text, u"///", u"//");
    text = Trim(std::move(text));
    if (text.size() >= 2 && text[1] == u':') {
        c.Scheme = text.substr(0, 1);
        text.erase(0, 2);
    } else {
        if (text.size() > 2 && text.rfind(u"//", 0) == 0)
            text = u"http:" + text;
        for (std::u16string_view scheme : kSchemes) {
            if (text.size() > scheme.size() && platform::StartsWithAsciiNoCase(text, scheme) && text[scheme.size()] == u':') {
                c.Scheme = std::u16string(scheme);
                text.erase(0, scheme.size() + 1);
                c.IsFile = scheme == u"file";
                if (c.IsFile)
                    std::replace(text.begin(), text.end(), u'\\', u'/');
                break;
            }
        }
    }
    CutFrom(text, u'#', c.Fragment);
    CutFrom(text, u'?', c.Query);
    CutFrom(text, u';', c.Params);
    const std::size_t slashes = text.find(u"//");
    if (slashes != std::u16string::npos) {
        const std::size_t end = std::min(text.find(u'/', slashes + 2), text.size());
        c.Host = text.substr(slashes + 2, end - slashes - 2);
        text.erase(slashes, end - slashes);
    }
    if (!text.empty() && text[0] == u'/') {
        text.erase(0, 1);
        c.AbsolutePath = true;
    }
    c.Path = text;
    return c;
}

std::u16string ResolveUrl(const std::u16string& baseText, const std::u16string& addressText, TURLComponents* parts) {
    const std::u16string base = Trim(baseText), address = Trim(addressText);
    TURLComponents result = ParseUrl(address);
    auto done = [&](const std::u16string& text) {
        if (parts)
            *parts = result;
        return text;
    };
    if (base.empty())
        return done(address);
    if (address.empty()) {
        result = ParseUrl(base);
        return done(base);
    }
    if (!result.Scheme.empty())
        return done(address);
    const TURLComponents b = ParseUrl(base);
    result.Scheme = b.Scheme;
    if (result.Host.empty()) {
        result.Host = b.Host;
        if (!result.AbsolutePath) {
            if (!result.Path.empty()) {
                const std::size_t slash = b.Path.rfind(u'/');
                const std::u16string folder = slash == std::u16string::npos ? std::u16string() : b.Path.substr(0, slash + 1);
                result.Path = RemoveDotSegments(folder + result.Path, !result.Host.empty());
            } else {
                result.Path = b.Path;
                if (result.Params.empty()) {
                    result.Params = b.Params;
                    if (result.Query.empty())
                        result.Query = b.Query;
                }
            }
        }
    }
    return done(Compose(result));
}

bool HasUrlScheme(std::u16string_view text) {
    for (std::u16string_view scheme : kSchemes)
        if (text.size() > scheme.size() && platform::StartsWithAsciiNoCase(text, scheme) && text[scheme.size()] == u':')
            return true;
    return platform::StartsWithAsciiNoCase(text, u"www");
}

bool LooksLikeWebAddress(std::u16string_view text) {
    if (text.empty())
        return false;
    bool dotted = false;
    for (std::size_t i = 0; i + 1 < text.size() && !dotted; ++i) {
        if (text[i] != u'.')
            continue;
        const char16_t next = text[i + 1];
        dotted = (next >= u'0' && next <= u'9') ||
                 (i + 2 < text.size() && IsCharAlphaW(next) && IsCharAlphaW(text[i + 2]));
    }
    if (!dotted)
        return false;
    if (HasUrlScheme(text) || text.find(u'@') != std::u16string_view::npos)
        return true;
    const std::size_t dot = text.rfind(u'.');
    return dot != std::u16string_view::npos && IsDomainEnding(text.substr(dot + 1));
}

std::u16string EnsureUrlScheme(const std::u16string& text) { return HasUrlScheme(text) ? text : u"http://" + text; }

TLinkTargetHooks& LinkTargetHooks() {
    static TLinkTargetHooks hooks;
    return hooks;
}

void OpenLinkTarget(const std::u16string& targetText) {
    const std::u16string target = Trim(targetText);
    if (target.empty())
        return;
    if (platform::StartsWithAsciiNoCase(target, u"file:")) {
        OpenFileTarget(FileUrlToPath(target));
        return;
    }
    if (LooksLikeWebAddress(target)) {
        if (target.find(u'@') == std::u16string::npos || target.find(u"//") != std::u16string::npos)
            OpenWebAddress(target);
        else
            OpenMailAddress(target);
        return;
    }
    OpenFileTarget(target);
}

void OpenProgramPage(const std::u16string& address) {
    const std::u16string target = Trim(address);
    if (!IsFileAddress(target)) {
        if (!target.empty())
            OpenWebAddress(target);
        return;
    }
    const std::u16string path = FileUrlToPath(target);
    if (!FileExistsW(path)) {
        ShowErrorMessage(FormatWideText(kPageMissing, path));
        return;
    }
    if (IsProgramOrScriptFile(path)) {
        ShowErrorMessage(FormatWideText(kProgramRefused, path));
        return;
    }
    if (ShellOpen(target) <= 32)
        ShowErrorMessage(FormatWideText(kNoBrowser, path));
}

bool IsFileAddress(std::u16string_view address) { return platform::StartsWithAsciiNoCase(address, u"file:"); }

bool IsProgramOrScriptFile(const std::u16string& path) {
    const std::string name = WideToUtf8(path);
    const std::u16string_view extension = PathExtension(path);
    if (platform::EqualAsciiNoCase(extension, u".desktop"))
        return true;
    static const char* const kProgramTypes[] = {
        "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-msi", "application/x-ms-shortcut", "application/x-perl",
        "application/x-python", "text/x-python", "text/x-python3", "application/x-ruby", "application/x-csh",
        "text/x-sh", "application/x-java-archive", "application/x-java-jnlp-file", "application/vnd.appimage",
        "application/x-iso9660-appimage", "application/vnd.flatpak.ref", "application/vnd.flatpak",
        "application/vnd.debian.binary-package", "application/x-rpm", "application/x-deb",
        "application/x-executable-script", "application/x-msdos-program", "application/x-bat",
        "application/javascript", "text/javascript", "application/x-sh"};
    const std::string type = platform::MimeTypeOfFileName(std::filesystem::path(name).filename().string());
    for (const char* known : kProgramTypes)
        if (type == known)
            return true;
    // By the first bytes, whatever the name says.
    std::ifstream in(std::filesystem::path(name), std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    const std::string start(head, static_cast<std::size_t>(in.gcount()));
    return start.rfind("\x7f" "ELF", 0) == 0 || start.rfind("#!", 0) == 0 || start.rfind("MZ", 0) == 0 ||
           start.rfind("[Desktop Entry]", 0) == 0;
}

bool IsShortcutFile(std::u16string_view path) { return platform::EqualAsciiNoCase(PathExtension(path), u".desktop"); }

std::u16string FileUrlToPath(const std::u16string& url) {
    std::u16string rest = url;
    if (platform::StartsWithAsciiNoCase(rest, u"file:"))
        rest.erase(0, 5);
    // "file://host/path": only the local host is served.
    if (rest.rfind(u"//", 0) == 0) {
        const std::size_t slash = rest.find(u'/', 2);
        rest.erase(0, slash == std::u16string::npos ? rest.size() : slash);
    }
    std::string bytes;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'%' && i + 2 < rest.size() && DigitOf(rest[i + 1], true) >= 0 && DigitOf(rest[i + 2], true) >= 0) {
            bytes += static_cast<char>(DigitOf(rest[i + 1], true) * 16 + DigitOf(rest[i + 2], true));
            i += 2;
        } else {
            bytes += WideToUtf8(rest.substr(i, 1));
        }
    }
    const std::u16string path = Utf8ToWide(bytes);
    const std::size_t mark = path.find_first_of(u"?#");
    return mark == std::u16string::npos ? path : path.substr(0, mark);
}

std::u16string PathToFileUrl(const std::u16string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : WideToUtf8(path)) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return Utf8ToWide(out);
}

std::u16string ResolveShortcut(const std::u16string& shortcutPath) {
    std::string text;
    std::map<std::string, std::string> keys;
    if (!ReadWholeFileW(shortcutPath, text) || !ReadDesktopEntry(text, keys))
        return shortcutPath;
    // Only a Link entry leads to an address and only an Application entry to a program; any
    // other kind (a folder's entry, say) is no shortcut.
    const auto type = keys.find("Type");
    const std::string kind = type == keys.end() ? std::string() : type->second;
    if (kind == "Link") {
        if (const auto stored = keys.find("X-Quillora-Path"); stored != keys.end() && stored->second.rfind('%', 0) == 0)
            return DecodeStoredPath(Utf8ToWide(stored->second));
        if (const auto url = keys.find("URL"); url != keys.end() && !url->second.empty()) {
            const std::u16string address = Utf8ToWide(url->second);
            return platform::StartsWithAsciiNoCase(address, u"file:") ? FileUrlToPath(address) : address;
        }
    } else if (const auto exec = keys.find("Exec"); kind == "Application" && exec != keys.end()) {
        const std::string program = ExecProgram(exec->second);
        if (!program.empty())
            return Utf8ToWide(program);
    }
    return shortcutPath;
}

bool CreateShortcut(const std::u16string& shortcutPath, const std::u16string& target, const std::u16string& arguments,
                    const std::u16string& description, const std::u16string& workingFolder) {
    (void)workingFolder;  // a Link entry has no working folder; the target's own folder serves
    const std::filesystem::path file(WideToUtf8(shortcutPath));
    std::string name = file.filename().string();
    if (IsShortcutFile(shortcutPath))
        name.erase(name.size() - 8);
    const std::u16string address = HasUrlScheme(target) ? target : PathToFileUrl(target);
    std::string text = "[Desktop Entry]\nType=Link\n";
    text += "Name=" + EscapeEntryValue(name.empty() ? "Link" : name) + "\n";
    text += "URL=" + EscapeEntryValue(WideToUtf8(address)) + "\n";
    if (!description.empty())
        text += "Comment=" + EscapeEntryValue(WideToUtf8(description)) + "\n";
    if (!arguments.empty() && arguments[0] == u'%')
        text += "X-Quillora-Path=" + EscapeEntryValue(WideToUtf8(arguments)) + "\n";
    const std::filesystem::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::u16string InternetShortcutUrlOfText(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.rfind("URL=", 0) == 0)
            return Utf8ToWide(line.substr(4));
        start = end + 1;
    }
    return {};
}

std::u16string ReadInternetShortcutUrl(const std::u16string& path) {
    std::string text;
    return ReadWholeFileW(path, text) ? InternetShortcutUrlOfText(text) : std::u16string();
}
