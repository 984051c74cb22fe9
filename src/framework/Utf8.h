// The program's own UTF-8 codec between UTF-8 (std::string) and UTF-16 (std::u16string).
#pragma once

#include <string>
#include <string_view>

// A character outside the Basic Multilingual Plane (a valid surrogate pair) is written as one
// four-byte sequence; a lone surrogate keeps the three-byte form so that it survives a round trip.
std::string WideToUtf8(std::u16string_view text);
// The encoder on raw memory: byteLength is the length of the UTF-16 block in bytes; output must
// hold three bytes per code unit. Returns the number of bytes written.
int EncodeUtf8(const char16_t* block, int byteLength, char* output);

// Decodes UTF-8: four-byte sequences become surrogate pairs, surrogates written as two three-byte
// sequences (older files of the program) are accepted, and every byte that does not start a
// complete, valid sequence becomes U+FFFD on its own. Never reads past the end.
std::u16string Utf8ToWide(std::string_view text);
std::u16string Utf8PCharToWide(const char* text);

bool HasHighByte(std::string_view text);
// The text with the byte-order mark EF BB BF in front when it has a byte 0x80 or above.
std::string AddUtf8Bom(const std::string& text);
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
