#include "shell/folders/FileList.h"

#include "platform/Kernel.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/SettingsStorage.h"
#include "shell/settings/StoredPaths.h"

TFileList::TFileList(int kind) : kind_(kind) {
    WideItems = true;
    // Paths name the same file only when they are equal code unit for code unit.
    CaseSensitive = true;
    Ordinal = true;
}

void TFileList::Load(const std::string& section, TSettingsStorage& storage) {
    storage.OpenSection(section);
    const bool old = storage.SettingsVersion >= 1 && storage.SettingsVersion < kFirstPlainLongStringVersion;
    if (!old) {
        for (int i = 1;; ++i) {
            std::u16string value = storage.ReadWideString(std::to_string(i), u"");
            if (value.empty())
                break;
            AddWide(DecodeStoredPath(value));
        }
    } else {
        std::int32_t count = storage.ReadInteger("Count", 0, 0, 30);
        for (std::int32_t i = 0; i < count; ++i) {
            std::u16string value = storage.ReadWideString(std::string(1, static_cast<char>('A' + i)), u"");
            if (!value.empty())
                AddWide(DecodeStoredPath(value));
        }
    }
    if (kind_ == kFolders)
        Locked = storage.ReadBool("Locked", false);
}

void TFileList::Save(const std::string& section, TSettingsStorage& writer) const {
    writer.OpenSection(section);
    for (int i = 0; i < GetCount(); ++i)
        writer.WriteWideString(std::to_string(i + 1), EncodeStoredPath(GetWide(i)));
    writer.WriteIntegerIfNonZero("Locked", Locked ? 1 : 0);
}

void TFileList::AddToFront(const std::u16string& path, int historyLength) {
    if (Locked)
        return;
    int index = IndexOfWide(path);
    if (index >= 0)
        Delete(index);
    InsertWide(0, path);
    Trim(historyLength);
}

void TFileList::Trim(int count) {
    if (Locked)
        return;
    while (GetCount() > count && GetCount() > 0)
        Delete(GetCount() - 1);
}

void TFileList::RemoveMissing() {
    for (int i = GetCount() - 1; i >= 0; --i) {
        const std::u16string path = GetWide(i);
        bool keep = kind_ == kFiles ? GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
                                          (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0
                                    : FolderExists(path) || IsRemovableDrive(path);
        if (!keep)
            Delete(i);
    }
}
