#include "files/Backup.h"

#include <cstdio>

#include "framework/Utf8.h"

namespace files {

namespace {

std::u16string FileNameOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, empty for none.
std::size_t ExtensionStart(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name.size() : dot;
}

bool FitsComponent(const std::u16string& name) { return WideToUtf8(name).size() <= 255; }

}  // namespace

std::u16string BackupStamp(const SYSTEMTIME& time) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, " %.2d-%.2d-%.2d %.2d%.2d", time.wYear % 100, time.wMonth % 100,
                  time.wDay % 100, time.wHour % 100, time.wMinute % 100);
    return Utf8ToWide(stamp);
}

bool IsBackupStamp(std::u16string_view text) {
    if (text.size() != kBackupStampLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (i == 0 || i == 9) {
            if (c != u' ')
                return false;
        } else if (i == 3 || i == 6) {
            if (c != u'-')
                return false;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

std::u16string BackupBaseName(const std::u16string& backupName) {
    const std::size_t dot = ExtensionStart(backupName);
    if (dot < kBackupStampLength)
        return {};
    const std::size_t stamp = dot - kBackupStampLength;
    if (!IsBackupStamp(std::u16string_view(backupName).substr(stamp, kBackupStampLength)))
        return {};
    return backupName.substr(0, stamp) + backupName.substr(dot);
}

std::u16string BackupFilePath(const std::u16string& folder, const std::u16string& documentPath, const SYSTEMTIME& time,
                              bool perDocument) {
    const std::u16string fileName = FileNameOf(documentPath);
    const std::size_t dot = ExtensionStart(fileName);
    const std::u16string extension = fileName.substr(dot);
    std::u16string name = fileName.substr(0, dot);
    const std::u16string stamp = BackupStamp(time);
    bool shortened = false;
    for (;;) {
        const std::u16string shownName = shortened ? name + u"..." : name;
        std::u16string subFolder;
        if (perDocument)
            subFolder = shownName + extension + u"/";
        const std::u16string backupName = shownName + stamp + extension;
        const std::u16string path = folder + subFolder + backupName;
        if ((path.size() < 256 && FitsComponent(backupName) && (subFolder.empty() || FitsComponent(subFolder.substr(0, subFolder.size() - 1)))) ||
            name.empty())
            return path;
        // Trailing dots go with one more character; "..." marks the cut.
        while (!name.empty() && name.back() == u'.')
            name.pop_back();
        if (!name.empty())
            name.pop_back();
        // Never split a surrogate pair.
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF)
            name.pop_back();
        shortened = true;
    }
}

}  // namespace files
