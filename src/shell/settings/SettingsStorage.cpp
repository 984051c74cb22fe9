/*
 * Converts typed settings (packed bytes, wide text, hexadecimal blobs, long strings) to and from
 * the few primitive kinds a back end stores. The conversions sit in the base class on top of
 * virtual reads and writes, so a back end overrides those primitives and inherits the rest. A
 * caller opens a section and then addresses keys in it; the registry back end answers with
 * defaults and drops writes while no section is open. Pushed prefixes apply to section names
 * there, not to keys. SettingsVersion selects older encodings on reading, while writing uses the
 * current ones.
 */
#include "shell/settings/SettingsStorage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "platform/core/Ascii.h"

namespace {

// Settings of version 1 up to `limit` − 1; 0 stands for settings of the current form.
bool WrittenBefore(std::int32_t version, std::int32_t limit) { return version >= 1 && version < limit; }

}  // namespace

// `value` is assigned on success alone, so a caller may preset a default. The sign also combines
// with hexadecimal: "-$10" gives −16. Trailing blanks make the text invalid.
bool ParseSettingsInteger(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Without this test a bare sign, "$" or blank text would skip the digit loop and count as 0.
    if (i == text.size())
        return false;
    // Hexadecimal values wrap as 32-bit patterns ("$FFFFFFFF" is −1); decimal ones must fit.
    std::int64_t magnitude = 0;
    // INT_MIN is widened before the negation, which would overflow in 32 bits. Decimal
    // "-2147483648" is accepted and "2147483648" is refused.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX);
    for (; i < text.size(); ++i) {
        int digit = base == 16 ? platform::HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Testing after each digit keeps the magnitude below 16 times the limit plus 16, so the
        // 64-bit sum cannot overflow however long the text is.
        if (magnitude > limit)
            return false;
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    // The mask keeps the low 32 bits: "-$FFFFFFFF" becomes −4294967295 and ends as 1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(signedValue & 0xFFFFFFFF));
    return true;
}

std::string EncodeHexBytes(const void* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, the order DecodeHexBytes expects: byte 0x1F gives "1f".
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

void DecodeHexBytes(const std::string& text, std::uint8_t* out, std::size_t size) {
    // Stops at whichever ends first, the buffer or the last full pair; an odd final digit is
    // ignored. "0aff7" into four bytes sets 0x0A and 0xFF and leaves the other two.
    for (std::size_t i = 0; i < size && 2 * i + 1 < text.size(); ++i) {
        int high = platform::HexDigitValue(text[2 * i]);
        int low = platform::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return;
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
}

// ---------------------------------------------------------------------------------------------
// The empty store.

bool TSettingsStorage::SectionExists(const std::string&) { return false; }
std::optional<SettingsValues> TSettingsStorage::SectionValues(const std::string&) { return std::nullopt; }
void TSettingsStorage::OpenSection(const std::string&) {}
bool TSettingsStorage::ReadBool(const std::string&, bool defaultValue) { return defaultValue; }
std::int32_t TSettingsStorage::ReadInteger(const std::string&, std::int32_t, std::int32_t defaultValue, std::int32_t) {
    return defaultValue;
}
std::string TSettingsStorage::ReadString(const std::string&, const std::string& defaultValue) { return defaultValue; }
void TSettingsStorage::WriteBool(const std::string&, bool) {}
void TSettingsStorage::WriteInteger(const std::string&, std::int32_t) {}
void TSettingsStorage::WriteString(const std::string&, const std::string&) {}

// Remembers the length before appending, so nested prefixes come off in reverse order by cutting
// the text back.
void TSettingsStorage::PushKeyPrefix(const std::string& text) {
    prefixStack_.push_back(prefix_.size());
    prefix_ += text;
}

void TSettingsStorage::PopKeyPrefix() {
    if (prefixStack_.empty())
        return;
    prefix_.resize(prefixStack_.back());
    prefixStack_.pop_back();
}

// Passing the whole 32-bit range makes a back end's clamp harmless, which packed and signed values
// need.
std::int32_t TSettingsStorage::ReadIntegerFull(const std::string& name, std::int32_t defaultValue) {
    return ReadInteger(name, INT_MIN, defaultValue, INT_MAX);
}

// Each byte is judged on its own, so one bad byte does not discard its neighbours. With min 0, max
// 0x0103 and default 0x0001, a stored 0x0205 gives byte 0 = 1 (5 exceeds 3) and byte 1 = 0 (2
// exceeds 1).
void TSettingsStorage::ReadByteGroup(const std::string& name, std::uint8_t* byte0, std::uint8_t* byte1,
                                     std::uint8_t* byte2, std::uint8_t* byte3, std::int32_t minValue,
                                     std::int32_t maxValue, std::int32_t defaultValue) {
    auto value = static_cast<std::uint32_t>(ReadIntegerFull(name, defaultValue));
    std::uint8_t* targets[4] = {byte0, byte1, byte2, byte3};
    for (int k = 0; k < 4 && targets[k]; ++k) {
        auto byteOf = [k](std::uint32_t v) { return static_cast<std::uint8_t>(v >> (8 * k)); };
        std::uint8_t b = byteOf(value);
        if (b < byteOf(static_cast<std::uint32_t>(minValue)) || b > byteOf(static_cast<std::uint32_t>(maxValue)))
            b = byteOf(static_cast<std::uint32_t>(defaultValue));
        *targets[k] = b;
    }
}

std::u16string TSettingsStorage::ReadWideString(const std::string& name, const std::u16string& defaultValue) {
    // A single NUL character serves as the default, so an absent key can be told from a stored
    // empty text, which is returned as empty.
    static const std::string marker(1, '\0');
    std::string raw = ReadString(name, marker);
    if (raw == marker)
        return defaultValue;
    // Versions 1 to 40199999 hold text in the ANSI code page; version 0 and anything from 40200000
    // on is read as UTF-8.
    if (WrittenBefore(SettingsVersion, kFirstUtf8SettingsVersion))
        return AnsiToWideCP(raw, DefaultCodePage);
    return Utf8ToWide(raw);
}

// For the older form this opens section `name` and leaves it open, so the caller must reopen its
// own section before reading further keys.
std::string TSettingsStorage::ReadLongString(const std::string& name, const std::string& defaultValue) {
    if (!WrittenBefore(SettingsVersion, kFirstPlainLongStringVersion))
        return ReadString(name, defaultValue);
    // Older settings kept a long value as a section of numbered parts.
    OpenSection(name);
    // −1 marks an absent count and yields the default, whereas a stored 0 yields an empty string.
    // A missing part adds nothing to the value.
    std::int32_t count = ReadIntegerFull("Count", -1);
    if (count < 0)
        return defaultValue;
    std::string value;
    for (std::int32_t i = 0; i < count; ++i)
        value += ReadRawString(std::to_string(i));
    return value;
}

std::vector<std::uint8_t> TSettingsStorage::ReadBinary(const std::string& name) {
    std::string text = ReadRawString(name);
    // Zero-filled first, so everything from the first invalid pair on reads as 0: "0axx" gives
    // 0x0A, 0x00.
    std::vector<std::uint8_t> bytes(text.size() / 2, 0);
    DecodeHexBytes(text, bytes.data(), bytes.size());
    return bytes;
}

void TSettingsStorage::ReadBinaryFixed(const std::string& name, void* target, const void* defaultBytes,
                                       std::size_t size) {
    std::string text = ReadRawString(name);
    // The text length alone chooses between stored bytes and default. The size test on the other
    // branch avoids calling memcpy with null pointers for an empty target.
    if (text.size() == 2 * size)
        DecodeHexBytes(text, static_cast<std::uint8_t*>(target), size);
    else if (size != 0)
        std::memcpy(target, defaultBytes, size);
}

// An omitted key reads back as 0 through ReadIntegerOrZero; a reader with another default would
// not get the zero back.
void TSettingsStorage::WriteIntegerIfNonZero(const std::string& name, std::int32_t value) {
    if (value != 0)
        WriteInteger(name, value);
}

void TSettingsStorage::WriteByteGroup(const std::string& name, const std::uint8_t* byte0, const std::uint8_t* byte1,
                                      const std::uint8_t* byte2, const std::uint8_t* byte3) {
    const std::uint8_t* sources[4] = {byte0, byte1, byte2, byte3};
    std::uint32_t value = 0;
    // Mirrors ReadByteGroup: bytes 5 and 10 are stored as 10 × 256 + 5 = 2565. The unsigned cast
    // keeps the shift by 24 out of the sign bit of an int.
    for (int k = 0; k < 4 && sources[k]; ++k)
        value |= static_cast<std::uint32_t>(*sources[k]) << (8 * k);
    WriteInteger(name, static_cast<std::int32_t>(value));
}

// Writes UTF-8 whatever SettingsVersion says, so ReadWideString restores it correctly with version
// 0 or one from 40200000 on.
void TSettingsStorage::WriteWideString(const std::string& name, const std::u16string& text) {
    WriteString(name, WideToUtf8(text));
}

void TSettingsStorage::WriteStringIfNonEmpty(const std::string& name, const std::string& text) {
    if (!text.empty())
        WriteString(name, text);
}

void TSettingsStorage::WriteWideStringIfNonEmpty(const std::string& name, const std::u16string& text) {
    if (!text.empty())
        WriteWideString(name, text);
}

void TSettingsStorage::WriteBinary(const std::string& name, const void* bytes, std::size_t size) {
    WriteString(name, EncodeHexBytes(bytes, size));
}

// ---------------------------------------------------------------------------------------------
// Registry back end, over the framework's registry accessor.

bool TRegistryEx::SectionExists(const std::string& name) { return registry_.KeyExists(prefix_ + name); }

void TRegistryEx::OpenSection(const std::string& name) {
    // An absolute path, so sections never nest inside the one opened before.
    std::string path = prefix_ + name;
    // A prefix or name that already starts with a backslash is left alone: "Sounds\General"
    // becomes "\Sounds\General".
    if (path.empty() || path[0] != '\\')
        path.insert(0, 1, '\\');
    // A failed open also replaces the earlier state, so later reads give defaults instead of
    // values from the previous section.
    open_ = registry_.OpenKey(path);
}

bool TRegistryEx::ReadBool(const std::string& name, bool defaultValue) {
    return open_ && registry_.ValueExists(name) ? registry_.ReadBool(name) : defaultValue;
}

std::int32_t TRegistryEx::ReadInteger(const std::string& name, std::int32_t minValue, std::int32_t defaultValue,
                                      std::int32_t maxValue) {
    if (!open_ || !registry_.ValueExists(name))
        return defaultValue;
    // std::clamp requires low ≤ high; std::max ensures it, and a maximum below the minimum then
    // yields minValue. The default returned above is not clamped.
    return std::clamp(registry_.ReadInteger(name), minValue, std::max(minValue, maxValue));
}

std::string TRegistryEx::ReadString(const std::string& name, const std::string& defaultValue) {
    return open_ && registry_.ValueExists(name) ? registry_.ReadString(name) : defaultValue;
}

void TRegistryEx::WriteBool(const std::string& name, bool value) {
    if (open_)
        registry_.WriteBool(name, value);
}

void TRegistryEx::WriteInteger(const std::string& name, std::int32_t value) {
    if (open_)
        registry_.WriteInteger(name, value);
}

void TRegistryEx::WriteString(const std::string& name, const std::string& value) {
    if (open_)
        registry_.WriteString(name, value);
}
