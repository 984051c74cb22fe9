/*
 * Converts between a set of documents and the bytes of a project file. Save collects the file
 * names, has BuildProjectText lay them out, and replaces the file on disk only if the bytes
 * differ. Reading is done in separate steps: ReadFile fetches raw bytes, IsProjectText tests them
 * and ProjectLines splits them, leaving any "*" and the stored form of the path on each line.
 * Writer and reader share one encoding rule: a byte-order mark means UTF-8, and text without one
 * is read in the user's code page.
 */
#include "shell/documents/DocProject.h"

#include <filesystem>
#include <fstream>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/StoredPaths.h"

namespace {

constexpr int kError = 1;
// Button sets for DispatcherMessage; the second adds Ignore to the first. The two constants below
// are the answers Save compares against.
constexpr int kRetryCancel = 32 | 8;
constexpr int kRetryCancelIgnore = 32 | 8 | 64;
constexpr int kDocProjectRetry = 4;
constexpr int kDocProjectIgnore = 5;

}  // namespace

bool TDocProject::ReadFile(const std::u16string& file, std::string& bytes) {
    std::ifstream in(WideToUtf8(file), std::ios::binary);
    std::error_code error;
    // Opening a directory as a stream can succeed on some systems, so it is ruled out explicitly.
    if (!in || std::filesystem::is_directory(WideToUtf8(file), error)) {
        DispatcherMessage(FormatPathMessage(u"Cannot open file \"%s\".", file), kError, 4);
        return false;
    }
    // A file larger than any project is refused like a binary one: only its first lines count.
    const auto size = std::filesystem::file_size(WideToUtf8(file), error);
    if (error) {
        DispatcherMessage(FormatPathMessage(u"Error reading file \"%s\".", file), kError, 4);
        return false;
    }
    if (size > kProjectFileLimit)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    // Exactly the measured size must arrive, so a file that shrinks after being measured counts as
    // a read error. An empty file is accepted.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) && !bytes.empty()) {
        DispatcherMessage(FormatPathMessage(u"Error reading file \"%s\".", file), kError, 4);
        return false;
    }
    // Set only after a complete read, so a failed one leaves the project's earlier path in place.
    path = file;
    return true;
}

std::string BuildProjectText(const std::vector<std::u16string>& paths, int active) {
    std::u16string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i)
            text += u"\r\n";
        if (static_cast<int>(i) == active)
            text += u'*';
        text += EncodeStoredPath(paths[i]);
    }
    std::string bytes = WideToUtf8(text);
    // The lengths are equal only for pure ASCII: "é" is one UTF-16 unit but two UTF-8 bytes. Any
    // such character therefore brings the mark that makes ProjectLines decode UTF-8 instead of the
    // code page.
    if (bytes.size() != text.size())
        bytes.insert(0, "\xEF\xBB\xBF");
    return bytes;
}

bool TDocProject::Save(const std::u16string& file, const std::vector<model::TDoc*>& documents,
                       const model::TDoc* active) {
    std::vector<std::u16string> paths;
    // Stays -1, and no line gets a star, when the active document is null or not in the list.
    int marked = -1;
    for (model::TDoc* document : documents) {
        if (document == active)
            marked = static_cast<int>(paths.size());
        paths.push_back(document->fileName);
    }
    const std::string bytes = BuildProjectText(paths, marked);
    {
        // The inner block closes this stream before the file is replaced. A file that cannot be
        // opened compares as empty text.
        std::ifstream in(WideToUtf8(file), std::ios::binary);
        std::string current;
        if (in)
            current.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (current == bytes)
            return true;
    }
    // Written beside the project and put in its place only when whole: a failed write keeps
    // the old project.
    for (;;) {
        HANDLE handle = CreateFileForReplaceW(file.c_str());
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
            // Ignore goes on without the file, as though it had been written.
            const int answer =
                DispatcherMessage(FormatPathMessage(u"Error writing file \"%s\".", file), kError, kRetryCancelIgnore);
            if (answer == kDocProjectRetry)
                continue;
            return answer == kDocProjectIgnore;
        }
        DWORD written = 0;
        // A short write counts as a failure even if the call itself succeeds, so a truncated
        // project is never committed.
        bool whole = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
        // The commit closes the handle either way; without it the partial copy is thrown away.
        if (whole)
            whole = CommitFileReplace(handle) != FALSE;
        else
            CloseHandle(handle);
        if (whole)
            return true;
        // Ignore is not offered here, unlike above. Retry starts again with a fresh handle, the
        // old one being closed by now.
        if (DispatcherMessage(FormatPathMessage(u"Error writing file \"%s\".", file), kError, kRetryCancel) != kDocProjectRetry)
            return false;
    }
}

bool IsProjectText(const std::string& bytes) {
    // The bytes are taken as unsigned because a signed char would make those from 0x80 up
    // negative, and accented text would be refused. A tab is refused too.
    for (unsigned char c : bytes)
        if (c < 0x20 && c != 0x0A && c != 0x0D)
            return false;
    return true;
}

std::vector<std::u16string> ProjectLines(const std::string& bytes) {
    std::u16string text;
    if (bytes.size() > 2 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = Utf8ToWide(std::string_view(bytes).substr(3));
    else
        text = AnsiToWideCP(bytes, DefaultCodePage);
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Blank lines are kept as empty strings: "a", CR LF, CR LF, "b" gives "a", "" and "b". Two
        // equal characters, such as LF LF, end two lines.
        if (c == u'\r' || c == u'\n') {
            lines.push_back(line);
            line.clear();
            // CR LF and LF CR end one line.
            if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c)
                ++i;
            continue;
        }
        line += c;
    }
    // A last line without a line end still counts, while a final line end adds no empty line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// With mount points "/media/a" and "/media/b", "/media/a/x.rtf" becomes "/media/b/x.rtf". The root
// is treated as an empty prefix on both sides, so the slash that begins the rest is neither lost
// nor doubled. The mount point must be a leading part of the path, since it is cut off by length.
std::u16string MovedProjectPath(const std::u16string& path, const std::u16string& projectFile) {
    const std::u16string from = Utf8ToWide(platform::MountPointOf(WideToUtf8(path)));
    const std::u16string to = Utf8ToWide(platform::MountPointOf(WideToUtf8(projectFile)));
    std::u16string rest = path.substr(from == u"/" ? 0 : from.size());
    std::u16string base = to == u"/" ? std::u16string() : to;
    return base + rest;
}
