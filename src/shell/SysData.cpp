#include "shell/SysData.h"

#include <cstring>

#include "framework/Memory.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/ProgramFolders.h"

namespace {

constexpr std::size_t kHeaderSize = 8;

std::int32_t ReadInt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

void AppendInt(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void TSysData::Validate() {
    std::size_t at = 0;
    while (buffer_.size() - at >= kHeaderSize) {
        std::int32_t length = ReadInt(buffer_, at + 4);
        if (length < 0 || static_cast<std::size_t>(length) > buffer_.size() - at - kHeaderSize)
            break;
        at += kHeaderSize + static_cast<std::size_t>(length);
    }
    buffer_.resize(at);
}

std::size_t TSysData::Find(std::uint32_t tag) const {
    // Validate keeps every record whole, but a buffer set from outside may not be.
    std::size_t at = 0;
    while (buffer_.size() - at >= kHeaderSize) {
        std::int32_t length = ReadInt(buffer_, at + 4);
        if (length < 0 || static_cast<std::size_t>(length) > buffer_.size() - at - kHeaderSize)
            break;
        if ((static_cast<std::uint32_t>(ReadInt(buffer_, at)) & 0xFF) == (tag & 0xFF))
            return at;
        at += kHeaderSize + static_cast<std::size_t>(length);
    }
    return std::string::npos;
}

std::string TSysData::GetValue(std::uint32_t tag) const {
    std::size_t at = Find(tag);
    if (at == std::string::npos)
        return {};
    return buffer_.substr(at + kHeaderSize, static_cast<std::size_t>(ReadInt(buffer_, at + 4)));
}

void TSysData::SetValue(std::uint32_t tag, const std::string& value) {
    std::size_t at = Find(tag);
    if (at != std::string::npos) {
        auto length = static_cast<std::size_t>(ReadInt(buffer_, at + 4));
        if (length == value.size()) {
            buffer_.replace(at + kHeaderSize, length, value);
            return;
        }
        buffer_.erase(at, kHeaderSize + length);
    }
    AppendInt(buffer_, tag);
    AppendInt(buffer_, static_cast<std::uint32_t>(value.size()));
    buffer_ += value;
}

void TSysData::Load() {
    TMemory file;
    try {
        file.LoadFromFile(fileName_);
    } catch (...) {
        // An unreadable file counts as no records: the data only remembers folders.
    }
    buffer_.assign(file.View());
    Validate();
}

bool TSysData::Save() const { return SavePersonalFile(fileName_, buffer_); }

TSysData& SysData() {
    // Read again whenever the per-user data folder is another one: a program run in the same
    // process after its folders moved (a new home) must not keep the last run's records.
    static TSysData instance;
    static bool loaded = false;
    const std::u16string fileName = GetProgramFolder(kUserDataFolder) + kSysDataFileName;
    if (!loaded || instance.FileName() != fileName) {
        instance = TSysData(fileName);
        instance.Load();
        loaded = true;
    }
    return instance;
}
