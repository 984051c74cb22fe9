// The per-user data file "qlr.dat": records of a 32-bit tag (only its low byte counts), a
// 32-bit length L and L bytes of value, little-endian. Records of tags the program does not
// know are kept as they are.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char16_t kSysDataFileName[] = u"qlr.dat";
inline constexpr std::uint32_t kSysDataUserFilesFolder = 6;     // UTF-8 path
inline constexpr std::uint32_t kSysDataRequestedUserFiles = 7;  // UTF-8 path, for the next start

class TSysData {
public:
    TSysData() = default;
    explicit TSysData(const std::u16string& fileName) : fileName_(fileName) {}

    const std::u16string& FileName() const { return fileName_; }
    const std::string& Bytes() const { return buffer_; }
    void SetBytes(std::string bytes) { buffer_ = std::move(bytes); }

    // Cuts the buffer after the last record that fits whole; a negative length ends the walk.
    void Validate();
    // The value of the first record with the tag; empty when there is none.
    std::string GetValue(std::uint32_t tag) const;
    // Overwrites a record of the same length in place, else replaces it by a new last record.
    void SetValue(std::uint32_t tag, const std::string& value);
    // Reads the whole file (a missing one gives no records) and validates it.
    void Load();
    // Replaces the file; false when it cannot be written.
    bool Save() const;

private:
    // Offset of the first record with the tag, or npos.
    std::size_t Find(std::uint32_t tag) const;

    std::u16string fileName_;
    std::string buffer_;
};

// The program-wide instance on "qlr.dat" in the per-user data folder, loaded on first use and
// again when that folder changes.
TSysData& SysData();
