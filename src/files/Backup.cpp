#include "files/Backup.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "editing/UndoHistory.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace files {

namespace {

// The extension with its dot, empty for none.
std::size_t BackupExtensionStart(const std::u16string& name) {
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
    const std::size_t dot = BackupExtensionStart(backupName);
    if (dot < kBackupStampLength)
        return {};
    const std::size_t stamp = dot - kBackupStampLength;
    if (!IsBackupStamp(std::u16string_view(backupName).substr(stamp, kBackupStampLength)))
        return {};
    return backupName.substr(0, stamp) + backupName.substr(dot);
}

std::u16string BackupFilePath(const std::u16string& folder, const std::u16string& documentPath, const SYSTEMTIME& time,
                              bool perDocument) {
    const std::u16string fileName = ExtractFileNameW(documentPath);
    const std::size_t dot = BackupExtensionStart(fileName);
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

namespace files {

namespace {

struct BackupEntry {
    std::u16string path;
    std::u16string key;    // the base name in lower case, then the stamp
    std::u16string base;   // lower case
    std::uint64_t modified = 0;
};

std::uint64_t Ticks(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// Every file of the folder tree; subFolders gets the folders directly inside it.
void ListFiles(const std::u16string& folder, std::vector<BackupEntry>& out, std::vector<std::u16string>* subFolders,
               int depth = 0) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + u"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::u16string name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (subFolders)
                subFolders->push_back(folder + name);
            if (depth < 8)
                ListFiles(folder + name + u"/", out, nullptr, depth + 1);
            continue;
        }
        BackupEntry entry;
        entry.path = folder + name;
        entry.modified = Ticks(data.ftLastWriteTime);
        const std::u16string base = BackupBaseName(name);
        if (!base.empty()) {
            entry.base = LowerCaseW(base);
            const std::size_t dot = BackupExtensionStart(name);
            entry.key = entry.base + u"\n" + name.substr(dot - kBackupStampLength, kBackupStampLength);
        }
        out.push_back(std::move(entry));
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

bool FileModified(const std::u16string& path, std::uint64_t& modified, FILETIME& time) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    time = data.ftLastWriteTime;
    modified = Ticks(time);
    return true;
}

constexpr std::uint64_t kTicksPerMinute = 600000000ull;

}  // namespace

int BackupsKept(int index) {
    static constexpr int kKept[] = {1, 2, 3, 4, 6, 10, 20, 30, 50, 0};
    return kKept[std::clamp(index, 0, 9)];
}

int MinutesBetweenBackups(int index) {
    static constexpr int kMinutes[] = {1, 2, 5, 10, 15, 20, 30, 45, 60, 120, 180, 240, 300, 360, 540, 720, 1440};
    return kMinutes[std::clamp(index, 0, 16)];
}

namespace {

// Creates the folder and every missing folder above it.
void CreateFolderPath(const std::u16string& folder) {
    for (std::size_t at = folder.find(u'/', 1); at != std::u16string::npos; at = folder.find(u'/', at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

// The document's own file is held open for writing, so no one else may open it for reading
// alone: it is copied through the document's handle, from its start, the position kept.
bool CopyThroughHandle(HANDLE handle, const std::u16string& target) {
    LARGE_INTEGER zero{}, kept{};
    if (!SetFilePointerEx(handle, zero, &kept, FILE_CURRENT) || !SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN))
        return false;
    HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        DWORD read = 0, written = 0;
        if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        ok = WriteFile(out, buffer.data(), read, &written, nullptr) && written == read;
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (!ok)
        DeleteFileW(target.c_str());
    SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
    return ok;
}

}  // namespace

bool MakeBackupCopy(model::TDoc* document, const std::u16string& path, unsigned flags) {
    FileFlow& flow = GetFileFlow();
    const std::uint32_t options = flow.LoadSaveFlags();
    if (!(options & BackupOption::MakeBackups) && !(flags & (BackupFlag::EvenWhenOff | BackupFlag::PruneOnly)))
        return true;
    const BackupSettings settings = flow.Backups();
    if (settings.folder.empty())
        return true;
    std::u16string folder = settings.folder;
    if (folder.back() != u'/')
        folder += u'/';
    const bool pruneOnly = (flags & BackupFlag::PruneOnly) != 0;
    if (!pruneOnly)
        CreateFolderPath(folder);

    std::vector<BackupEntry> files;
    std::vector<std::u16string> subFolders;
    ListFiles(folder, files, &subFolders);
    // Only files named as backups are ever deleted: the folder is the user's choice and may
    // hold other files.
    std::erase_if(files, [](const BackupEntry& entry) { return entry.base.empty(); });
    if (options & BackupOption::DeleteOld) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const std::uint64_t age = static_cast<std::uint64_t>(std::max(settings.removeAfterDays, 1)) * 1440 * kTicksPerMinute;
        std::erase_if(files, [&](const BackupEntry& entry) {
            return Ticks(now) > age && entry.modified < Ticks(now) - age && DeleteFileW(entry.path.c_str());
        });
    }
    std::sort(files.begin(), files.end(), [](const BackupEntry& a, const BackupEntry& b) { return a.key < b.key; });

    // The source and the name its backups go by.
    // The Vodedi Daru lives in its bank file, not under its name.
    const bool vodediDaru = document && document->Switch(model::DocSwitch::VodediDaru);
    const std::u16string documentFile =
        !document ? std::u16string() : vodediDaru ? model::GetDocumentServices().BankFilePath() : document->fileName;
    std::u16string source = path;
    if (source.empty())
        source = documentFile;
    std::u16string baseName;
    if ((flags & BackupFlag::TargetNames) || !document)
        baseName = path;
    else if (vodediDaru)
        baseName = documentFile;
    else if (document->documentFormat == DocFormat::Odt || document->documentFormat == DocFormat::Write)
        baseName = ChangeFileExtension(document->fileName, DocFormat::Rtf);
    else
        baseName = document->fileName;
    std::uint64_t sourceModified = 0;
    FILETIME sourceTime{};
    bool due = !pruneOnly && !source.empty() && FileModified(source, sourceModified, sourceTime);
    const std::u16string ownBase = LowerCaseW(ExtractFileNameW(baseName));
    const int kept = BackupsKept(settings.maxFiles);

    for (std::size_t first = 0; first < files.size();) {
        std::size_t end = first;
        while (end < files.size() && files[end].base == files[first].base)
            ++end;
        const bool own = !pruneOnly && files[first].base == ownBase;
        if (own && due && !(flags & BackupFlag::Always)) {
            const std::uint64_t newest = files[end - 1].modified;
            if (sourceModified < newest + static_cast<std::uint64_t>(MinutesBetweenBackups(settings.minDiff)) * kTicksPerMinute)
                due = false;
        }
        if (kept > 0) {
            const std::size_t keep = static_cast<std::size_t>(own && due ? kept - 1 : kept);
            for (std::size_t i = first; i + keep < end; ++i)
                DeleteFileW(files[i].path.c_str());
        }
        first = end;
    }
    for (const std::u16string& sub : subFolders)
        RemoveDirectoryW(sub.c_str());  // only empty folders go
    if (!due)
        return true;

    FILETIME local{};
    SYSTEMTIME stamp{};
    FileTimeToLocalFileTime(&sourceTime, &local);
    FileTimeToSystemTime(&local, &stamp);
    const bool perDocument = (options & BackupOption::FolderPerDocument) && settings.maxFiles > 0;
    const std::u16string target = BackupFilePath(folder, ExtractFileNameW(baseName), stamp, perDocument);
    if (perDocument)
        CreateDirectoryW(target.substr(0, target.rfind(u'/')).c_str(), nullptr);
    // The state backed up now needs no timed backup until the document changes again.
    if (document)
        editing::MarkBackup(*document);
    for (;;) {
        const bool ownFile = document && document->fileHandle && source == FileStateOf(*document).lockedPath;
        const bool copied = (flags & BackupFlag::Move)
                                ? MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                            : ownFile ? CopyThroughHandle(document->fileHandle, target)
                                      : CopyFileW(source.c_str(), target.c_str(), FALSE);
        if (copied)
            return true;
        const std::u16string text = FormatFlowText(
            u"Error creating backup file\r\r%s.\r\rPlease make sure that the file is not locked by another application "
            u"and there is enough free space on the destination drive.",
            target);
        if (flow.Message(FlowMessage::Error, text, FlowButtons::RetryCancel, false) != FlowAnswer::Retry)
            return false;
    }
}

}  // namespace files

namespace files {

SplitBackup SplitBackupName(const std::u16string& path) {
    SplitBackup split;
    const std::u16string name = ExtractFileNameW(path);
    split.name = name;
    const std::size_t dot = BackupExtensionStart(name);
    if (dot <= kBackupStampLength)  // the stamp may not start the name
        return split;
    const std::size_t at = dot - kBackupStampLength;
    if (!IsBackupStamp(std::u16string_view(name).substr(at, kBackupStampLength)))
        return split;
    split.stamp = name.substr(at, kBackupStampLength);
    split.name = name.substr(0, at) + name.substr(dot);
    return split;
}

std::u16string MakeBackupFileName(const std::u16string& basePath, const std::u16string& documentPath) {
    std::uint64_t modified = 0;
    FILETIME time{}, local{};
    if (!FileModified(documentPath, modified, time))
        return {};
    SYSTEMTIME stamp{};
    FileTimeToLocalFileTime(&time, &local);
    FileTimeToSystemTime(&local, &stamp);
    const std::size_t slash = basePath.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = nameStart + BackupExtensionStart(basePath.substr(nameStart));
    return basePath.substr(0, dot) + BackupStamp(stamp) + basePath.substr(dot);
}

std::vector<std::u16string> ListBackups(const std::vector<std::u16string>& paths) {
    struct Keyed {
        std::u16string key;
        std::u16string path;
    };
    std::vector<Keyed> keyed;
    for (const std::u16string& path : paths) {
        const SplitBackup split = SplitBackupName(path);
        if (split.stamp.empty())
            continue;
        keyed.push_back({LowerCaseW(split.name) + u'\n' + split.stamp, path});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::u16string> out;
    out.reserve(keyed.size());
    for (Keyed& entry : keyed)
        out.push_back(std::move(entry.path));
    return out;
}

}  // namespace files
