// The program's text formatter, integer helpers and the conversions between numbers and text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/Exceptions.h"

// The user's separators, captured at start-up (InitSysUtils); "." and "," until then.
extern char DecimalSeparator;
extern char ThousandSeparator;
extern char ListSeparator;

// One argument of FormatArgs. The argument only refers to texts: it must not outlive them.
struct FormatArg {
    enum class Kind { Integer, Int64, Char, Float, Pointer, PChar, PWideChar, String, WideString };

    FormatArg(int v) : kind(Kind::Integer), integer(v) {}
    FormatArg(unsigned v) : kind(Kind::Integer), integer(static_cast<std::int32_t>(v)) {}
    FormatArg(long v) : kind(Kind::Int64), integer(v) {}
    FormatArg(long long v) : kind(Kind::Int64), integer(v) {}
    FormatArg(unsigned long v) : kind(Kind::Int64), integer(static_cast<long long>(v)) {}
    FormatArg(unsigned long long v) : kind(Kind::Int64), integer(static_cast<long long>(v)) {}
    FormatArg(char c) : kind(Kind::Char), integer(static_cast<unsigned char>(c)) {}
    FormatArg(double v) : kind(Kind::Float), real(v) {}
    FormatArg(long double v) : kind(Kind::Float), real(v) {}
    FormatArg(const void* p) : kind(Kind::Pointer), pointer(p) {}
    FormatArg(const char* s) : kind(Kind::PChar), pointer(s) {}
    FormatArg(const char16_t* s) : kind(Kind::PWideChar), pointer(s) {}
    FormatArg(const std::string& s) : kind(Kind::String), text(s) {}
    FormatArg(std::string_view s) : kind(Kind::String), text(s) {}
    FormatArg(const std::u16string& s) : kind(Kind::WideString), wide(s) {}
    FormatArg(std::u16string_view s) : kind(Kind::WideString), wide(s) {}

    Kind kind;
    long long integer = 0;
    long double real = 0;
    const void* pointer = nullptr;
    std::string_view text;
    std::u16string_view wide;
};

inline constexpr std::size_t kMaxFormattedLength = 4095;

// Directives: "%" [index ":"] ["-"] [width] ["." precision] letter, with "*" taking a number
// from the next argument; letters D U X (integers), E F G N (floating point), P (pointers, as
// many hexadecimal digits as a pointer has), S (characters and texts); "%%" is one "%". A bad
// or mismatched directive, or a missing argument, raises EConvertError naming the directive.
// The result holds at most 4,095 bytes.
std::string FormatArgList(std::string_view format, std::initializer_list<FormatArg> args);
template <typename... A>
std::string FormatArgs(std::string_view format, const A&... args) {
    return FormatArgList(format, {FormatArg(args)...});
}
std::string FormatText(std::string_view format, std::string_view text);
std::string FormatInt(std::string_view format, int value);
std::string FormatWideText(std::string_view format, std::u16string_view text);

// The UTF-8 format decoded, then its "%d" and "%s" replaced from the END towards the start, each
// taking the current argument (an integer, or a text) from lastIndex downwards. Other "%"
// sequences stay; directives left when the arguments run out stay as they are.
std::u16string FormatWideArgs(std::string_view format, std::initializer_list<FormatArg> args, int lastIndex);

// An exception of class E whose message is FormatArgs of the format and arguments.
template <typename E = Exception, typename... A>
E CreateFormatted(std::string_view format, const A&... args) {
    return E(FormatArgs(format, args...));
}

// ---- Integer helpers

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
inline int ClampToZero(int a) { return a < 0 ? 0 : a; }
inline bool InRange(int v, int lo, int hi) { return lo <= v && v <= hi; }
// Quotient (cut to 16 bits) and remainder; a zero divisor gives 0 and 0.
void DivMod16(std::uint32_t n, std::uint16_t d, std::uint16_t& quotient, std::uint16_t& remainder);
// Unsigned; a zero divisor gives 0.
std::uint32_t DivRoundUp(std::uint32_t a, std::uint32_t b);
std::uint32_t RoundUpToMultiple(std::uint32_t a, std::uint32_t b);
// The nearest multiple of b (half rounds up); a zero b gives a.
int RoundToMultiple(int a, int b);
long double PowerInt(long double x, int n);
long double PowerReal(long double x, long double y);
inline std::uint32_t SwapBytes16(std::uint32_t v) { return (v & 0xFFFF0000u) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }
inline std::uint32_t SwapBytes32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// ---- Numbers and text

std::string IntToText(int n);
// The number when the whole text is a valid 32-bit integer: leading spaces, an optional sign,
// then decimal digits or "$" and hexadecimal digits; otherwise (also on overflow) the default.
int StrToIntDef(std::string_view text, int defaultValue);
// The value of the valid leading part of the same syntax; 0 when there is none.
int TextToInt(std::string_view text);

enum class FloatFormat { General, Exponent, Fixed, Number };
// General: precision significant digits; Exponent: precision digits, exponent of at least
// `digits` digits with its sign; Fixed and Number: `digits` decimals. Precision is kept to 2 … 18.
std::string FloatToTextBuf(long double value, FloatFormat format, int precision, int digits);
std::string FloatToText(long double value);
std::string FloatToTextDigits(long double value, int decimals);
bool TextToFloat(std::string_view text, long double& value);
