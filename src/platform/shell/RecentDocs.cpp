// The desktop's list of recently used files: the XBEL file "recently-used.xbel" in the XDG data
// home, which file choosers and desktop menus read. An older entry of the same file is replaced
// by a new one at the end; everything else in the list is kept as it was.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/kernel/FileNames.h"

namespace {

// Adds one document to the XBEL list in the data home. SHAddToRecentDocs reads the whole list into
// memory, cuts out entries with the same URI, puts a new entry before the closing tag and writes
// the text back through a replacement file. DataHome picks the folder, FileUri builds the key that
// identifies an entry, and MimeType and Now fill in the new one. The function returns nothing, so
// a caller gets no word of a failure.
std::string DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type keeps the table index in range for bytes above 127: 0xC3 gives hex[12] and
    // hex[3], so "%C3". Quotes, & and < are encoded too, so the result can go into an XML
    // attribute as it is.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string MimeType(const std::string& path) {
    struct Entry {
        const char* extension;
        const char* type;
    };
    static const Entry kTypes[] = {
        {".rtf", "application/rtf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".odt", "application/vnd.oasis.opendocument.text"},
        {".txt", "text/plain"},
        {".wri", "application/x-mswrite"},
    };
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The dot must come after the last slash, or a folder name would supply the extension:
    // "/a.doc/readme" has none and gets the generic type.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = path.substr(dot);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        for (const Entry& entry : kTypes)
            if (extension == entry.extension)
                return entry.type;
    }
    return "application/octet-stream";
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

constexpr char kEmptyList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>";

}  // namespace

void SHAddToRecentDocs(UINT flags, const void* path) {
    if (flags != SHARD_PATHW || !path)
        return;
    std::string name;
    if (!platform::TakeWideName(static_cast<const char16_t*>(path), name) || name.empty() || name[0] != '/')
        return;
    const std::string folder = DataHome();
    if (folder.empty())
        return;
    const std::string list = folder + "/recently-used.xbel";
    std::string text;
    {
        std::ifstream in(list, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
    }
    // A missing or empty file also ends up here, and the list is then started afresh.
    if (text.find("</xbel>") == std::string::npos)
        text = kEmptyList;
    const std::string uri = FileUri(name);
    // The closing quote is part of the search text, so "/a.rt" doesn't match the entry for
    // "/a.rtf".
    const std::string opening = "<bookmark href=\"" + uri + "\"";
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        const std::size_t end = text.find("</bookmark>", at);
        if (end == std::string::npos)
            return;  // a damaged list is left alone
        // "</bookmark>" is 11 characters long, so stop lands just past it. The newline after it
        // and the spaces before the entry go too, so repeated updates don't pile up blank lines.
        std::size_t stop = end + 11;
        if (stop < text.size() && text[stop] == '\n')
            ++stop;
        std::size_t start = at;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        text.erase(start, stop - start);
        // The text after the cut has moved down to start, so the search goes on from there and
        // also finds further duplicates.
        at = start;
    }
    const std::string now = Now();
    const std::string entry = "  " + opening + " added=\"" + now + "\" modified=\"" + now + "\" visited=\"" + now +
                              "\">\n"
                              "    <info>\n"
                              "      <metadata owner=\"http://freedesktop.org\">\n"
                              "        <mime:mime-type type=\"" + MimeType(name) + "\"/>\n"
                              "        <bookmark:applications>\n"
                              "          <bookmark:application name=\"Quillora\" exec=\"&apos;quillora %u&apos;\" "
                              "modified=\"" + now + "\" count=\"1\"/>\n"
                              "        </bookmark:applications>\n"
                              "      </metadata>\n"
                              "    </info>\n"
                              "  </bookmark>\n";
    text.insert(text.rfind("</xbel>"), entry);
    HANDLE file = CreateFileForReplaceA(list.c_str());
    if (file == INVALID_HANDLE_VALUE || !file)
        return;
    DWORD written = 0;
    // The replacement is committed only after a complete write; after a short or failed one the
    // handle is just closed.
    if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size())
        CommitFileReplace(file);
    else
        CloseHandle(file);
}
