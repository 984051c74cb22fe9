// Big-endian 16- and 32-bit values appended to bytes being built: the byte order of PNG chunks
// and of TrueType and OpenType tables.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline void AppendBE16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

inline void AppendBE32(std::string& out, std::uint32_t v) {
    AppendBE16(out, static_cast<std::uint16_t>(v >> 16));
    AppendBE16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

}  // namespace platform
