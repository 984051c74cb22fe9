/*
 * Converts between UTF-8 and UTF-16 without reporting errors: bytes that are not valid UTF-8 turn
 * into replacement characters. WideToUtf8 sizes a buffer for the worst case, lets EncodeUtf8 fill
 * it and cuts it to the written length; Utf8ToWide follows the same plan in the other direction.
 * Lone surrogates pass both ways as three-byte sequences, so EncodeUtf8 looks for a pair before it
 * falls back to PutBmp.
 */
#include "framework/Utf8.h"

#include "framework/CodePoint.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Writes one code point below 0x10000 (surrogate halves included) as 1-3 bytes.
char* PutBmp(char* out, unsigned u) {
    // For example, U+20AC takes the last branch and gives E2 82 AC.
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

}  // namespace

int EncodeUtf8(const char16_t* block, int byteLength, char* output) {
    int units = byteLength / 2;
    char* out = output;
    for (int i = 0; i < units; ++i) {
        unsigned u = block[i];
        // The bounds test comes before block[i + 1] is read, so a high surrogate at the very end
        // counts as lone. The pair D83D DE00 gives 0x1F600 and the bytes F0 9F 98 80.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && block[i + 1] >= 0xDC00 && block[i + 1] <= 0xDFFF) {
            unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (block[i + 1] - 0xDC00u);
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else {
            out = PutBmp(out, u);
        }
    }
    return static_cast<int>(out - output);
}

std::string WideToUtf8(std::u16string_view text) {
    // Three bytes per unit are enough: a single unit needs at most three, and a pair needs four
    // for its two units.
    std::string result(text.size() * 3, '\0');
    int n = EncodeUtf8(text.data(), static_cast<int>(text.size() * 2), result.data());
    result.resize(static_cast<std::size_t>(n));
    return result;
}

std::u16string Utf8ToWide(std::string_view text) {
    // No sequence gives more UTF-16 units than it has bytes: the result is written in place
    // and cut to its length at the end.
    std::u16string result(text.size(), u'\0');
    char16_t* out = result.data();
    std::size_t o = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned b = p[i];
        if (b < 0x80) {
            out[o++] = static_cast<char16_t>(b);
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsContinuation(p[i + 1])) {
            // C0 and C1 do not reach this branch, since they could only encode values below 0x80
            // in two bytes.
            out[o++] = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n && IsContinuation(p[i + 1]) && IsContinuation(p[i + 2]) &&
                   (b != 0xE0 || p[i + 1] >= 0xA0)) {
            // Surrogate halves are let through: the program once wrote pairs as two such sequences.
            out[o++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && IsContinuation(p[i + 1]) && IsContinuation(p[i + 2]) &&
                   IsContinuation(p[i + 3])) {
            unsigned cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
            // Rejects overlong forms and values past the Unicode range. F4 90 80 80 would be
            // 0x110000: only F4 is consumed here, and the other three bytes then fail one by one,
            // giving four U+FFFD.
            if (cp < 0x10000 || cp > 0x10FFFF) {
                out[o++] = kReplacement;
                ++i;
                continue;
            }
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            i += 4;
        } else {
            out[o++] = kReplacement;
            ++i;
        }
    }
    result.resize(o);
    return result;
}

std::u16string Utf8PCharToWide(const char* text) {
    // Null gives an empty string; otherwise the text ends at its first zero byte.
    return text ? Utf8ToWide(std::string_view(text)) : std::u16string();
}

void AppendCodePoint(std::u16string& out, std::uint32_t code) {
    // Surrogate values are appended as they are. The code must not exceed 0x10FFFF, or the halves
    // computed below leave the surrogate ranges.
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

std::u16string CodePointToWide(std::uint32_t code) {
    std::u16string text;
    AppendCodePoint(text, code);
    return text;
}

bool HasHighByte(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

std::string AddUtf8Bom(const std::string& text) {
    // Plain ASCII, the empty text included, comes back unchanged.
    return HasHighByte(text) ? kUtf8Bom + text : text;
}
