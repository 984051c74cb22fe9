/*
 * Converts numbers and texts to text and back, and fills in format strings. FormatArgList reads
 * the format once from left to right and turns each argument into a piece by its letter, using
 * Decimal, Hex or FloatToTextBuf; FormatWideArgs instead works backwards on the already decoded
 * wide text. Floating-point output starts from the decimal digits and point position found by
 * RawDigits, which RoundDigits shortens before the layout is built. Reading integers goes through
 * ParseInteger, whose result StrToIntDef judges strictly and TextToInt leniently. The separators
 * are plain globals read at each call, so changing one alters later output and what TextToFloat
 * accepts.
 */
#include "framework/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Utf8.h"

// FloatToTextBuf writes this character and TextToFloat expects it, so text made under one setting
// may not read back under another.
char DecimalSeparator = '.';
char ThousandSeparator = ',';
char ListSeparator = ',';

namespace {

// The message must contain "%s", since find's result goes straight into replace. At most 31 bytes
// of the format, counted from the "%", are quoted, which may take in text after the directive.
[[noreturn]] void BadDirective(const char* message, std::string_view format, std::size_t percent) {
    std::string directive(format.substr(percent, 31));
    std::string text(message);
    text.replace(text.find("%s"), 2, directive);
    throw EConvertError(text);
}

// Cuts UTF-8 text to at most n bytes without splitting a character.
std::string_view CutUtf8(std::string_view text, std::size_t n) {
    if (text.size() <= n)
        return text;
    // text[n] is the first byte to be dropped. While it is a continuation byte the cut lies inside
    // a character, so it moves back: a two-byte character cut to 1 byte leaves an empty text.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// The buffer has room because callers ask for at most 16 digits, and a 64-bit value needs no more.
std::string Hex(unsigned long long v, int minDigits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0*llX", minDigits, v);
    return buffer;
}

// Decimal digits with the sign in front, zero-padded to at least minDigits digits.
std::string Decimal(long long v, bool isUnsigned, int minDigits) {
    char buffer[48];
    // The minus is written apart from the padding, so minDigits counts digits only: -5 with 3
    // gives "-005". Negating in unsigned arithmetic also covers the lowest 64-bit value, which has
    // no positive counterpart.
    if (isUnsigned)
        std::snprintf(buffer, sizeof buffer, "%0*llu", minDigits, static_cast<unsigned long long>(v));
    else if (v < 0)
        std::snprintf(buffer, sizeof buffer, "-%0*llu", minDigits, 0ull - static_cast<unsigned long long>(v));
    else
        std::snprintf(buffer, sizeof buffer, "%0*lld", minDigits, v);
    return buffer;
}

// The first 21 significant digits of |value| and the position of the decimal point relative to
// the first digit (1 for 1.5, 0 for 0.5).
void RawDigits(long double value, std::string& digits, int& pointPosition) {
    // Scientific notation gives one digit before the point and 20 after it, and the exponent plus
    // one is the point position: 0.05 prints as 5.000…e-02, so the position is -1. Zero yields 21
    // zeros and position 1.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.20Le", std::fabs(value));
    digits.clear();
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    pointPosition = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
}

// Keeps n digits, rounding half away from zero as people do (2.25 → 2.3); a carry out of the
// first digit moves the decimal point. Digits empty means zero.
void RoundDigits(std::string& digits, int& pointPosition, int n) {
    // The last kept place lies at least one full place before the first digit, so nothing can
    // round up into it: 0.004 with one decimal has point -2 and n = -1, which leaves zero.
    if (n < 0) {
        digits.clear();
        return;
    }
    if (n >= static_cast<int>(digits.size()))
        return;
    bool up = digits[static_cast<std::size_t>(n)] >= '5';
    digits.resize(static_cast<std::size_t>(n));
    if (!up)
        return;
    // The carry runs left through the nines. 9.96 kept to two digits goes from "99" to "00", then
    // becomes "10" with the point one place further right, so the digit count stays at n.
    int i = n - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
        digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
    } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        // With n = 0 the insert and pop_back cancel out, yet the value did round up to one unit:
        // 0.6 without decimals must become "1" with point 1.
        if (digits.empty())
            digits = "1";
        ++pointPosition;
    }
}

// The significant digits of |value| rounded to precision digits (exactly that many).
void Digits(long double value, int precision, std::string& digits, int& pointPosition) {
    // The final resize pads with zeros only if fewer digits than asked for are left; callers pass
    // a precision already limited to 2 … 18.
    RawDigits(value, digits, pointPosition);
    RoundDigits(digits, pointPosition, precision);
    digits.resize(static_cast<std::size_t>(precision), '0');
}

// A separator goes before each digit that has a multiple of three digits from itself to the end,
// except the first: "1234567" becomes "1,234,567". A zero ThousandSeparator turns grouping off.
std::string GroupThousands(const std::string& integerDigits) {
    std::string out;
    int n = static_cast<int>(integerDigits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && ThousandSeparator)
            out.push_back(ThousandSeparator);
        out.push_back(integerDigits[static_cast<std::size_t>(i)]);
    }
    return out;
}

// An end of 0 means that no digit was found, even if spaces or a sign were read. StrToIntDef needs
// valid as well as end, while TextToInt looks at end alone.
struct Parsed {
    long long value = 0;
    std::size_t end = 0;  // bytes consumed
    bool valid = false;   // at least one digit and no overflow
};

// Reads as far as the syntax goes and leaves it to the caller to decide whether the rest of the
// text matters.
Parsed ParseInteger(std::string_view text) {
    Parsed result;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    unsigned long long v = 0;
    bool overflow = false;
    std::size_t start = i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // The flag stays set once v passes the limit, so it no longer matters if v wraps on later
        // digits. The decimal limit is one above INT32_MAX to let -2147483648 through; the signed
        // range check below then refuses +2147483648.
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (v > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            overflow = true;
    }
    if (i == start)
        return result;
    result.end = i;
    if (hex) {
        // Eight hexadecimal digits may use the sign bit: $FFFFFFFF is −1.
        long long signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        result.value = negative ? -signedValue : signedValue;
        result.valid = !overflow;
    } else {
        long long signedValue = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
        result.valid = !overflow && signedValue >= INT32_MIN && signedValue <= INT32_MAX;
        result.value = signedValue;
    }
    return result;
}

}  // namespace

// ---- FormatArgs

std::string FormatArgList(std::string_view format, std::initializer_list<FormatArg> args) {
    // Walks the format with two cursors: i in the format and next in the arguments. Plain
    // directives take arguments in turn, while an index moves next for good: "%1:s %s" uses
    // arguments 1 and 2, counted from 0.
    static const char kInvalid[] = "Format '%s' invalid or incompatible with argument";
    static const char kNoArgument[] = "No argument for format '%s'";
    const FormatArg* arg = args.begin();
    const int argCount = static_cast<int>(args.size());
    int next = 0;
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t percent = i++;
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // A number or "*" (the next integer argument; anything else gives 0); −1 when absent.
        auto readNumber = [&]() -> long long {
            // "*" uses up an argument even when its kind is wrong, so the directives after it keep
            // their places.
            if (i < format.size() && format[i] == '*') {
                ++i;
                if (next < argCount && (arg[next].kind == FormatArg::Kind::Integer || arg[next].kind == FormatArg::Kind::Int64))
                    return arg[next++].integer;
                ++next;
                return 0;
            }
            if (i >= format.size() || format[i] < '0' || format[i] > '9')
                return -1;
            long long n = 0;
            // Growth stops once n reaches 100000, so n stays below a million however many digits
            // follow; the remaining digits are still consumed as part of the number.
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                if (n < 100000)
                    n = n * 10 + (format[i] - '0');
                ++i;
            }
            return n;
        };
        bool left = false;
        long long width = -1;
        long long precision = -1;
        long long number = readNumber();
        // The first number is ambiguous until the next character is seen: before ":" it is an
        // argument index, otherwise it is already the width.
        if (number >= 0 && i < format.size() && format[i] == ':') {
            next = static_cast<int>(number);
            ++i;
            number = -1;
        }
        // After an index, or when no number came first, the "-" and the width are still to be
        // read, as in "%0:-8s" or "%-8s".
        if (number < 0) {
            if (i < format.size() && format[i] == '-') {
                left = true;
                ++i;
            }
            width = readNumber();
        } else {
            width = number;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A dot without a number means precision 0, so "%.s" gives an empty text, whereas no
            // dot leaves -1 and the default of each letter.
            precision = readNumber();
            if (precision < 0)
                precision = 0;
        }
        if (i >= format.size())
            BadDirective(kInvalid, format, percent);
        // Clearing bit 0x20 folds lower case onto upper case, so "%d" and "%D" are the same. The
        // argument is checked before the letter, so with no arguments left even an unknown letter
        // reports the missing argument.
        char letter = static_cast<char>(format[i++] & ~0x20);
        if (next < 0 || next >= argCount)
            BadDirective(kNoArgument, format, percent);
        const FormatArg& a = arg[next++];
        using K = FormatArg::Kind;
        std::string piece;
        switch (letter) {
        case 'D':
        case 'U':
        case 'X': {
            if (a.kind != K::Integer && a.kind != K::Int64)
                BadDirective(kInvalid, format, percent);
            // A precision of 16 or more is ignored rather than cut down to 15.
            int minDigits = precision >= 0 && precision < 16 ? static_cast<int>(precision) : 0;
            long long v = a.integer;
            // 32-bit arguments are stored sign-extended. U and X must first cut them back to 32
            // bits, or -1 would print as sixteen F digits instead of FFFFFFFF; 64-bit arguments
            // keep their full width.
            if (letter == 'D')
                piece = Decimal(v, false, minDigits);
            else if (a.kind == K::Integer)
                v = static_cast<std::uint32_t>(v);
            if (letter == 'U')
                piece = Decimal(v, true, minDigits);
            else if (letter == 'X')
                piece = Hex(static_cast<unsigned long long>(v), minDigits);
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N': {
            if (a.kind != K::Float)
                BadDirective(kInvalid, format, percent);
            // An absent precision, or one above 18, falls back to 15 significant digits for E and
            // G and to 2 decimals for F and N. The exponent of E has at least three digits.
            if (letter == 'E' || letter == 'G') {
                int p = precision < 0 || precision > 18 ? 15 : static_cast<int>(precision);
                piece = FloatToTextBuf(a.real, letter == 'E' ? FloatFormat::Exponent : FloatFormat::General, p, 3);
            } else {
                int d = precision < 0 || precision > 18 ? 2 : static_cast<int>(precision);
                piece = FloatToTextBuf(a.real, letter == 'F' ? FloatFormat::Fixed : FloatFormat::Number, 18, d);
            }
            break;
        }
        case 'P':
            if (a.kind != K::Pointer && a.kind != K::PChar && a.kind != K::PWideChar)
                BadDirective(kInvalid, format, percent);
            piece = Hex(reinterpret_cast<std::uintptr_t>(a.pointer), static_cast<int>(sizeof(void*) * 2));
            break;
        case 'S': {
            switch (a.kind) {
            case K::Char: piece.assign(1, static_cast<char>(a.integer)); break;
            case K::PChar: piece = a.pointer ? static_cast<const char*>(a.pointer) : ""; break;
            case K::PWideChar: piece = a.pointer ? WideToUtf8(static_cast<const char16_t*>(a.pointer)) : ""; break;
            case K::String: piece = a.text; break;
            case K::WideString: piece = WideToUtf8(a.wide); break;
            default: BadDirective(kInvalid, format, percent);
            }
            // For texts the precision is a maximum in UTF-8 bytes, not characters, and applies
            // before the padding.
            if (precision >= 0)
                piece = std::string(CutUtf8(piece, static_cast<std::size_t>(precision)));
            break;
        }
        default:
            BadDirective(kInvalid, format, percent);
        }
        if (width > static_cast<long long>(piece.size())) {
            std::size_t pad = static_cast<std::size_t>(std::min<long long>(width, kMaxFormattedLength)) - piece.size();
            if (left)
                piece.append(pad, ' ');
            else
                piece.insert(0, pad, ' ');
        }
        out += piece;
        // Directives after this point are not read, so an error in them is not raised. The exact
        // cut follows the loop, where literal text can also have passed the limit.
        if (out.size() > kMaxFormattedLength)
            break;
    }
    if (out.size() > kMaxFormattedLength)
        out = std::string(CutUtf8(out, kMaxFormattedLength));
    return out;
}

std::string FormatText(std::string_view format, std::string_view text) { return FormatArgs(format, text); }

std::string FormatInt(std::string_view format, int value) { return FormatArgs(format, value); }

std::string FormatWideText(std::string_view format, std::u16string_view text) {
    return FormatArgs(format, WideToUtf8(text));
}

// Going backwards keeps inserted text out of the search. The last directive takes args[lastIndex],
// the one before it the preceding argument: "%s of %d" with lastIndex 1 uses args[1] for "%d" and
// args[0] for "%s". A lastIndex past the end starts at the last argument.
std::u16string FormatWideArgs(std::string_view format, std::initializer_list<FormatArg> args, int lastIndex) {
    std::u16string text = Utf8ToWide(format);
    const FormatArg* arg = args.begin();
    int current = lastIndex < static_cast<int>(args.size()) ? lastIndex : static_cast<int>(args.size()) - 1;
    for (std::size_t p = text.size(); p-- > 1 && current >= 0;) {
        if (text[p - 1] != u'%' || (text[p] != u'd' && text[p] != u's'))
            continue;
        const FormatArg& a = arg[current--];
        std::u16string value;
        if (text[p] == u'd') {
            value = Utf8ToWide(IntToText(static_cast<int>(a.integer)));
        } else {
            // Kinds that hold no text, such as integers, put an empty text in place of "%s".
            switch (a.kind) {
            case FormatArg::Kind::PWideChar: value = a.pointer ? static_cast<const char16_t*>(a.pointer) : u""; break;
            case FormatArg::Kind::WideString: value = a.wide; break;
            case FormatArg::Kind::PChar: value = Utf8PCharToWide(static_cast<const char*>(a.pointer)); break;
            case FormatArg::Kind::String: value = Utf8ToWide(a.text); break;
            default: break;
            }
        }
        text.replace(p - 1, 2, value);
        // Steps over the first character of the inserted value, which could otherwise pair with a
        // "%" before it: "%%s" with the value "d" becomes "%d" and must not be taken for a new
        // directive.
        --p;
    }
    return text;
}

// ---- Integer helpers

void DivMod16(std::uint32_t n, std::uint16_t d, std::uint16_t& quotient, std::uint16_t& remainder) {
    if (d == 0) {
        quotient = remainder = 0;
        return;
    }
    // Only the quotient can lose bits: 70000 divided by 1 gives 4464, while the remainder is below
    // d and fits.
    quotient = static_cast<std::uint16_t>(n / d);
    remainder = static_cast<std::uint16_t>(n % d);
}

std::uint32_t DivRoundUp(std::uint32_t a, std::uint32_t b) {
    if (b == 0)
        return 0;
    // Adding the extra one after the division avoids the overflow that a + b - 1 could cause: 7 by
    // 3 gives 2 + 1 = 3.
    return a / b + (a % b ? 1 : 0);
}

// 7 and 3 give 9; a zero b gives 0.
std::uint32_t RoundUpToMultiple(std::uint32_t a, std::uint32_t b) { return DivRoundUp(a, b) * b; }

int RoundToMultiple(int a, int b) {
    if (b == 0)
        return a;
    int q = a / b;
    int r = a % b;
    // For -7 and 5 the division gives q = -1, r = -2, adjusted to q = -2, r = 3. Twice 3 reaches
    // 5, so q goes back to -1 and the result is -5. The exact half -5 with 10 gives 0.
    if (r < 0) {  // keep the remainder non-negative so halves round up for negatives too
        r += b < 0 ? -b : b;
        q += b < 0 ? 1 : -1;
    }
    int absB = b < 0 ? -b : b;
    if (2 * static_cast<long long>(r) >= absB)
        q += b < 0 ? -1 : 1;
    return q * b;
}

long double PowerInt(long double x, int n) {
    // The wider type allows the lowest int to be negated.
    long long e = n;
    bool invert = e < 0;
    if (invert)
        e = -e;
    long double result = 1;
    long double base = x;
    // Repeated squaring takes one step per bit of the exponent: for 3 to the 5th, bits 1 and 4
    // multiply 3 by 81.
    while (e) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return invert ? 1 / result : result;
}

long double PowerReal(long double x, long double y) {
    if (y == 0)
        return 1;
    if (x == 0 && y > 0)
        return 0;
    // Whole exponents go to PowerInt, which also handles a negative x, as in -2 to the 3rd = -8;
    // the logarithm below cannot. The bound keeps the cast within int.
    if (y == std::floor(y) && std::fabs(y) <= 2147483647.0L)
        return PowerInt(x, static_cast<int>(y));
    return std::exp2(y * std::log2(x));
}

// ---- Numbers and text

std::string IntToText(int n) {
    if (n >= 0 && n <= 9)
        return std::string(1, static_cast<char>('0' + n));
    return FormatInt("%d", n);
}

// The number must reach the very end of the text, so even a trailing space gives the default.
int StrToIntDef(std::string_view text, int defaultValue) {
    Parsed p = ParseInteger(text);
    if (!p.valid || p.end != text.size())
        return defaultValue;
    return static_cast<int>(p.value);
}

// "12px" gives 12 and "px" gives 0.
int TextToInt(std::string_view text) {
    Parsed p = ParseInteger(text);
    return p.end ? static_cast<int>(p.value) : 0;
}

std::string FloatToTextBuf(long double value, FloatFormat format, int precision, int digits) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    precision = precision < 2 ? 2 : (precision > 18 ? 18 : precision);
    std::string sign = std::signbit(value) ? "-" : "";
    std::string d;
    int e;
    if (format == FloatFormat::Fixed || format == FloatFormat::Number) {
        if (digits < 0)
            digits = 0;
        if (digits > 18)
            digits = 18;
        // Only e matters here: it tells whether the integer part, after rounding, fits the
        // precision. With precision 18, 1E18 has 19 integer digits and is written in General form
        // instead.
        Digits(value, precision, d, e);
        if (e > precision)
            return FloatToTextBuf(value, FloatFormat::General, precision, 0);
        std::string all;
        int point;
        // The decimals are rounded from the raw digits again, because rounding twice can go wrong:
        // 0.4496 taken to three digits is 0.450, which would then give 0.5 instead of 0.4.
        RawDigits(value, all, point);
        RoundDigits(all, point, point + digits);
        // Nothing but zeros remains, so the minus goes too: -0.001 with 2 decimals is "0.00".
        if (all.find_first_not_of('0') == std::string::npos) {
            all.clear();
            sign.clear();
        }
        // Lay the digits out around the point: zeros before the first digit and after the last.
        std::string integerPart;
        std::string fraction;
        for (int k = 0; k < point; ++k)
            integerPart.push_back(k < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(k)] : '0');
        if (integerPart.empty())
            integerPart = "0";
        // k starts below 0 for small values and then supplies the zeros after the separator: 0.05
        // with 2 decimals has digits "5" and point -1, so k = -1 gives "0" and k = 0 gives "5".
        for (int k = point; k < point + digits; ++k)
            fraction.push_back(k >= 0 && k < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(k)] : '0');
        if (format == FloatFormat::Number)
            integerPart = GroupThousands(integerPart);
        return sign + integerPart + (digits > 0 ? std::string(1, DecimalSeparator) + fraction : "");
    }
    if (value == 0) {
        if (format == FloatFormat::General)
            return "0";
        // Zero borrows the layout of 1 and swaps the leading digit, so its width matches other
        // values: precision 3 and 3 exponent digits give "0.00E+000", without a sign even for
        // negative zero.
        std::string one = FloatToTextBuf(1, format, precision, digits);  // "1.000…E+000"
        one[0] = '0';
        return one;
    }
    Digits(value, precision, d, e);
    if (format == FloatFormat::Exponent) {
        std::string text = sign + d.substr(0, 1) + DecimalSeparator + d.substr(1) + "E";
        // e counts the digits before the point, while the notation keeps one there, hence one
        // less: 1234.5 with precision 4 has e = 4 and gives "1.235E+003".
        int exponent = e - 1;
        text += exponent < 0 ? '-' : '+';
        std::string expDigits = std::to_string(exponent < 0 ? -exponent : exponent);
        int minDigits = digits < 0 ? 0 : (digits > 4 ? 4 : digits);
        if (static_cast<int>(expDigits.size()) < minDigits)
            expDigits.insert(0, static_cast<std::size_t>(minDigits) - expDigits.size(), '0');
        return text + expDigits;
    }
    while (d.size() > 1 && d.back() == '0')
        d.pop_back();
    // Plain notation is kept while the integer part fits the precision and at most three zeros
    // follow the point: 0.0001 stays as it is, 0.00001 becomes "1E-5", and 123456 with precision 5
    // becomes "1.2346E5".
    if (e > precision || e < -3) {
        std::string text = sign + d.substr(0, 1);
        if (d.size() > 1)
            text += DecimalSeparator + d.substr(1);
        text += "E";
        if (e - 1 < 0)
            text += "-";
        return text + std::to_string(e - 1 < 0 ? 1 - e : e - 1);
    }
    if (e <= 0)
        return sign + "0" + DecimalSeparator + std::string(static_cast<std::size_t>(-e), '0') + d;
    // Trailing zeros were stripped above, so those belonging to the integer part are put back:
    // 12000 has digits "12" and e = 5.
    if (static_cast<int>(d.size()) <= e)
        return sign + d + std::string(static_cast<std::size_t>(e) - d.size(), '0');
    return sign + d.substr(0, static_cast<std::size_t>(e)) + DecimalSeparator + d.substr(static_cast<std::size_t>(e));
}

std::string FloatToText(long double value) { return FloatToTextBuf(value, FloatFormat::General, 5, 0); }

// Adds the integer digits to decimals to get the significant digits: 123.456 with 2 uses 5 and
// gives "123.46". Below 1 there are none to add, so decimals itself counts significant digits, and
// 0.01234 with 2 gives "0.012".
std::string FloatToTextDigits(long double value, int decimals) {
    long double magnitude = std::fabs(value);
    int integerDigits = 0;
    if (magnitude >= 1 && std::isfinite(magnitude))
        integerDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    return FloatToTextBuf(value, FloatFormat::General, decimals + integerDigits, 0);
}

// Copies the accepted characters into a text with "." as separator and lets strtold convert that,
// so words such as "inf" and hexadecimal forms are refused beforehand. Spaces may stand at both
// ends; grouped digits are not accepted. value changes only on success.
bool TextToFloat(std::string_view text, long double& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string normal;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        normal.push_back(text[i++]);
    bool digit = false;
    bool separator = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            normal.push_back(c);
        } else if (c == DecimalSeparator && !separator) {
            separator = true;
            normal.push_back('.');
        } else {
            break;
        }
    }
    if (!digit)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            normal.push_back(text[i++]);
        bool expDigit = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            expDigit = true;
            normal.push_back(text[i]);
        }
        if (!expDigit)
            return false;
    }
    for (; i < text.size(); ++i)
        if (text[i] != ' ')
            return false;
    char* end = nullptr;
    long double v = std::strtold(normal.c_str(), &end);
    // A number too large for long double comes back infinite and is refused.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}
