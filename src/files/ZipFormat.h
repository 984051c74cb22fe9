// Records of the ZIP format shared by the writer and the reader. All numbers are little-endian.
#pragma once

#include <cstdint>

namespace zipformat {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr int kLocalHeaderSize = 30;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kEndRecordSize = 22;
// The end record may be followed by a comment of up to 65,535 bytes.
inline constexpr int kMaxCommentLength = 0xFFFF;
// General-purpose flag of an encrypted entry.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;

inline void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t Get32(const std::uint8_t* p) {
    return Get16(p) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}

// The fields a local header (from offset 4) and a central record (from offset 6) share:
// version needed, flags, method, time, date, CRC, sizes, name length and a zero extra length.
struct EntryFields {
    std::uint16_t version, flags, method, dosTime, dosDate;
    std::uint32_t crc, compressedSize, size;
    std::uint16_t nameLength;
};

inline void PutEntryFields(std::uint8_t* p, const EntryFields& f) {
    Put16(p, f.version);
    Put16(p + 2, f.flags);
    Put16(p + 4, f.method);
    Put16(p + 6, f.dosTime);
    Put16(p + 8, f.dosDate);
    Put32(p + 10, f.crc);
    Put32(p + 14, f.compressedSize);
    Put32(p + 18, f.size);
    Put16(p + 22, f.nameLength);
    Put16(p + 24, 0);
}

// Package part names compare without regard to the case of ASCII letters.
inline char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace zipformat
