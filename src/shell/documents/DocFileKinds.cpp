/*
 * Classifies paths by their extension alone, without opening a file, and builds the filter strings
 * of the file dialogs. The format code is the row number in the name, extension and filter tables
 * alike, so a lookup by extension gives the code directly. The path questions cut off the
 * extension with PathExtension and search a table with IndexIn. Save As leaves out the formats
 * that cannot be written, so its positions drift from the codes; the filter builder and both index
 * conversions skip rows through IsWritableFormat and so stay in step.
 */
#include "shell/documents/DocFileKinds.h"

#include <array>

#include "framework/Utf8.h"
#include "platform/Shell.h"
#include "platform/core/Ascii.h"

namespace {

// Row order is the format code here and in the next two tables; a row moved in one must move in
// all three, and in the literal codes of IsWritableFormat.
constexpr std::array<const char16_t*, kDocFormatRows> kShortNames = {u"RTF", u"DOC", u"DOCX", u"ODT",
                                                                      u"COD", u"WRI", u"TXT"};
constexpr std::array<const char16_t*, kDocFormatRows> kExtensions = {u".rtf", u".doc", u".docx", u".odt",
                                                                      u".cod", u".wri", u".txt"};
constexpr std::array<const char16_t*, kDocFormatRows> kFilters = {
    u"Rich Text Format (*.rtf)|*.rtf",         u"MS Word DOC (*.doc)|*.doc",
    u"MS Word DOCX (*.docx)|*.docx",           u"OpenDocument ODF (*.odt)|*.odt",
    u"Encrypted Documents (*.cod)|*.cod",      u"Windows Write (*.wri)|*.wri",
    u"Text Files (*.txt)|*.txt"};
constexpr std::array<const char16_t*, 6> kTemplateExtensions = {u".rtf", u".doc", u".docx",
                                                                 u".cod", u".wri", u".txt"};
// The index is the picture type that PictureTypeOfFile returns, so the order must not change.
constexpr std::array<const char16_t*, 6> kPictureExtensions = {u".bmp", u".emf", u".wmf",
                                                                u".jpg", u".gif", u".png"};
constexpr std::array<const char16_t*, 15> kWebExtensions = {
    u".htm", u".html", u".shtml", u".xml", u".cgi", u".pl",  u".php", u".asp",
    u".wav", u".midi", u".wmv",   u".avi", u".mp3", u".mpg", u".mpeg"};

template <std::size_t N>
int IndexIn(const std::array<const char16_t*, N>& table, std::u16string_view extension) {
    // A path without an extension matches nothing, which callers see as -1.
    if (extension.empty())
        return -1;
    for (std::size_t i = 0; i < N; ++i)
        if (platform::EqualAsciiNoCase(extension, table[i]))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

const char16_t* DocFormatShortName(int format) {
    return format >= 0 && format < kDocFormatRows ? kShortNames[static_cast<std::size_t>(format)] : u"";
}
const char16_t* DocFormatExtension(int format) {
    return format >= 0 && format < kDocFormatRows ? kExtensions[static_cast<std::size_t>(format)] : u"";
}
const char16_t* DocFormatFilter(int format) {
    return format >= 0 && format < kDocFormatRows ? kFilters[static_cast<std::size_t>(format)] : u"";
}

// The result is a view into the caller's path and lives no longer than that text. "/a.b/c" gives
// nothing because its dot lies before the last slash, while "/a/.rtf" gives ".rtf".
std::u16string_view PathExtension(std::u16string_view path) {
    const std::size_t slash = path.rfind(u'/');
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool IsProjectFile(std::u16string_view path) { return platform::EqualAsciiNoCase(PathExtension(path), kProjectExtension); }

int PictureTypeOfFile(std::u16string_view path) {
    const std::u16string_view extension = PathExtension(path);
    if (extension.empty())
        return kNotAPicture;
    // The table holds one spelling for each type, so the longer one is mapped by hand to 3, the
    // index of ".jpg".
    if (platform::EqualAsciiNoCase(extension, u".jpeg"))
        return 3;
    const int index = IndexIn(kPictureExtensions, extension);
    return index < 0 ? kNotAPicture : index;
}

bool IsDocumentFile(std::u16string_view path) { return IndexIn(kExtensions, PathExtension(path)) >= 0; }
int DocFormatOfExtension(std::u16string_view path) { return IndexIn(kExtensions, PathExtension(path)); }
bool IsWebOrMediaFile(std::u16string_view path) { return IndexIn(kWebExtensions, PathExtension(path)) >= 0; }
bool IsTemplateFileName(std::u16string_view path) {
    return IndexIn(kTemplateExtensions, PathExtension(path)) >= 0;
}

std::int32_t FormatFromName(std::u16string_view name) {
    for (int format = kDocFormatRows - 1; format >= 0; --format)
        if (name == kShortNames[static_cast<std::size_t>(format)])
            return format;
    return kNoDocFormat;
}

// 3 is ODT and 5 is WRI in the tables above. Any other number passes, even one outside the table,
// so callers check the range themselves.
bool IsWritableFormat(int format) { return format != 3 && format != 5; }

// Starts from the position in a full list and takes one off for each unwritable format before this
// one. TXT, code 6, starts at 7 and loses one each for 3 and 5, giving 5.
int FormatToSaveFilterIndex(int format) {
    int index = format + 1;
    for (int below = 0; below < format && below < kDocFormatRows; ++below)
        if (!IsWritableFormat(below))
            --index;
    return index;
}

// Walks the formats and counts only the writable ones. Index 4 passes codes 0 to 2, skips 3 and
// stops at 4. The walk ends at the last row, so 5 and any index with no match both give 6, plain
// text.
int SaveFilterIndexToFormat(int index) {
    int format = 0;
    int position = 1;
    while (format < kDocFormatRows - 1) {
        if (!IsWritableFormat(format)) {
            ++format;
            continue;
        }
        if (position == index)
            break;
        ++position;
        ++format;
    }
    return format;
}

std::u16string OpenDocumentFilter() {
    std::u16string filter;
    // Each item brings its own closing separator, so the text added last follows directly. Seven
    // items come first, which makes "All Document Types" the eighth, as kAllDocumentTypesFilter
    // says.
    for (const char16_t* item : kFilters) {
        filter += item;
        filter += u'|';
    }
    filter += u"All Document Types|*.rtf;*.doc;*.docx;*.dot;*.odt;*.cod;*.wri;*.txt|All Files (*.*)|*.*";
    return filter;
}

std::u16string SaveDocumentFilter() {
    std::u16string filter;
    for (int format = 0; format < kDocFormatRows; ++format) {
        if (!IsWritableFormat(format))
            continue;
        // The separator goes in only between items, since skipped rows must not leave an empty
        // entry that would shift the positions.
        if (!filter.empty())
            filter += u'|';
        filter += kFilters[static_cast<std::size_t>(format)];
    }
    return filter;
}

bool SameFilePath(std::u16string_view a, std::u16string_view b) {
    if (a == b)
        return true;
    // Only paths that match apart from case get as far as the mount query, which is made for the
    // first path alone.
    if (a.size() != b.size() || !platform::EqualAsciiNoCase(a, b))
        return false;
    // Only the letters' case differs: the file system decides.
    return platform::MountIgnoresCase(WideToUtf8(std::u16string(a)));
}
