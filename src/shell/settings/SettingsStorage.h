// The abstract settings store, addressed by section and key, and its registry back end. The
// ini-file back end, which every save goes through, is TIniFile (shell/IniFile.h).
//
// Names, keys and values are 8-bit texts; wide texts are kept as UTF-8. The base class is the
// empty store: every read gives the caller's default and writes do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Registry.h"

// Version numbers of the program: major × 10,000,000 + minor × 100,000 + release × 1,000 + build.
constexpr std::int32_t MakeVersionNumber(int major, int minor, int release, int build) {
    return major * 10000000 + minor * 100000 + release * 1000 + build;
}
inline constexpr std::int32_t kFirstUtf8SettingsVersion = 40200000;
inline constexpr std::int32_t kFirstPlainLongStringVersion = 40200004;

// The keys of a section with their stored texts, in the order the storage holds them.
using SettingsValues = std::vector<std::pair<std::string, std::string>>;

class TSettingsStorage {
public:
    TSettingsStorage() = default;
    virtual ~TSettingsStorage() = default;
    TSettingsStorage(const TSettingsStorage&) = delete;
    TSettingsStorage& operator=(const TSettingsStorage&) = delete;

    virtual bool SectionExists(const std::string& name);
    // Nothing when this storage cannot list a section's keys.
    virtual std::optional<SettingsValues> SectionValues(const std::string& name);
    virtual void OpenSection(const std::string& name);
    virtual bool ReadBool(const std::string& name, bool defaultValue);
    virtual std::int32_t ReadInteger(const std::string& name, std::int32_t minValue, std::int32_t defaultValue,
                                     std::int32_t maxValue);
    virtual std::string ReadString(const std::string& name, const std::string& defaultValue);
    virtual void WriteBool(const std::string& name, bool value);
    virtual void WriteInteger(const std::string& name, std::int32_t value);
    virtual void WriteString(const std::string& name, const std::string& value);

    const std::string& KeyPrefix() const { return prefix_; }
    void PushKeyPrefix(const std::string& text);
    // Does nothing when no prefix was pushed.
    void PopKeyPrefix();

    // The "LastRunVer" of the settings being read, set by the options holder; it decides how
    // wide texts and long strings were stored. 0 means settings of the current form.
    std::int32_t SettingsVersion = 0;

    std::int32_t ReadIntegerFull(const std::string& name, std::int32_t defaultValue);
    std::int32_t ReadIntegerOrZero(const std::string& name) { return ReadIntegerFull(name, 0); }
    // Up to four bytes packed in one integer, byte 0 lowest; the targets end at the first null.
    // A byte outside the same byte of min..max (unsigned) takes the byte of the default.
    void ReadByteGroup(const std::string& name, std::uint8_t* byte0, std::uint8_t* byte1, std::uint8_t* byte2,
                       std::uint8_t* byte3, std::int32_t minValue, std::int32_t maxValue, std::int32_t defaultValue);
    std::u16string ReadWideString(const std::string& name, const std::u16string& defaultValue);
    std::string ReadRawString(const std::string& name) { return ReadString(name, std::string()); }
    std::string ReadLongString(const std::string& name, const std::string& defaultValue);
    // Half the text length in bytes, decoded from hexadecimal; empty for an absent value.
    std::vector<std::uint8_t> ReadBinary(const std::string& name);
    // Decodes into target when the text holds exactly `size` bytes, else copies the default.
    void ReadBinaryFixed(const std::string& name, void* target, const void* defaultBytes, std::size_t size);

    void WriteIntegerIfNonZero(const std::string& name, std::int32_t value);
    void WriteByteGroup(const std::string& name, const std::uint8_t* byte0, const std::uint8_t* byte1,
                        const std::uint8_t* byte2, const std::uint8_t* byte3);
    void WriteWideString(const std::string& name, const std::u16string& text);
    void WriteStringIfNonEmpty(const std::string& name, const std::string& text);
    void WriteWideStringIfNonEmpty(const std::string& name, const std::u16string& text);
    void WriteBinary(const std::string& name, const void* bytes, std::size_t size);

protected:
    std::string prefix_;

private:
    std::vector<std::size_t> prefixStack_;
};

// Integer values of the settings file: leading blanks, an optional sign, then decimal digits or
// "$" and hexadecimal digits. False for anything else, including a value that does not fit.
bool ParseSettingsInteger(const std::string& text, std::int32_t& value);
std::string EncodeHexBytes(const void* bytes, std::size_t size);
// Decodes pairs until one is not hexadecimal; the rest of `out` is left as it is.
void DecodeHexBytes(const std::string& text, std::uint8_t* out, std::size_t size);

// Reads settings an older installation kept under HKEY_CURRENT_USER. A section name starting
// with a backslash is taken from the root; sections are opened (and created) for all access.
class TRegistryEx : public TSettingsStorage {
public:
    TRegistryEx() = default;

    bool SectionExists(const std::string& name) override;
    void OpenSection(const std::string& name) override;
    bool ReadBool(const std::string& name, bool defaultValue) override;
    std::int32_t ReadInteger(const std::string& name, std::int32_t minValue, std::int32_t defaultValue,
                             std::int32_t maxValue) override;
    std::string ReadString(const std::string& name, const std::string& defaultValue) override;
    void WriteBool(const std::string& name, bool value) override;
    void WriteInteger(const std::string& name, std::int32_t value) override;
    void WriteString(const std::string& name, const std::string& value) override;

private:
    bool open_ = false;
    TRegistry registry_;
};
