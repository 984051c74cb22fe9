#include "framework/base/NumberTexts.h"
#include "platform/core/Ascii.h"

#include <array>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kLangCatalan = 3;
constexpr int kLangCzech = 5;
constexpr int kLangDanish = 6;
constexpr int kLangGerman = 7;
constexpr int kNumberTextsLangSpanish = 10;
constexpr int kLangFinnish = 11;
constexpr int kNumberTextsLangFrench = 12;
constexpr int kLangItalian = 16;
constexpr int kLangDutch = 19;
constexpr int kLangNorwegian = 20;
constexpr int kLangPortuguese = 22;
constexpr int kLangSwedish = 29;

int PrimaryLanguage(int language) {
    return language & 0x3FF;
}

// The word tables keep the program's established spellings ("sibzehn", "fourty"): documents
// show these texts in field results, so they stay as users have always seen them.
constexpr std::array<const char*, 20> kGermanUnits = {
    "null", "eins", "zwei", "drei", "vier", "f\xC3\xBC" "nf", "sechs", "sieben", "acht", "neun",
    "zehn", "elf", "zw\xC3\xB6" "lf", "dreizehn", "vierzehn", "f\xC3\xBC" "nfzehn", "sechzehn",
    "sibzehn", "achtzehn", "neunzehn"};
constexpr std::array<const char*, 10> kGermanTens = {
    "", "", "zwanzig", "drei\xC3\x9F" "ig", "vierzig", "f\xC3\xBC" "nfzig", "sechzig", "siebzig",
    "achtzig", "neunzig"};

constexpr std::array<const char*, 20> kEnglishUnits = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
    "nineteen"};
constexpr std::array<const char*, 10> kEnglishTens = {
    "", "", "twenty", "thirty", "fourty", "fifty", "sixty", "seventy", "eighty", "ninety"};

constexpr std::array<const char*, 30> kSpanishUnits = {
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve", "diez",
    "once", "doce", "trece", "catorce", "quince", "diecis\xC3\xA9is", "diecisiete", "dieciocho",
    "diecinueve", "veinte", "veintiuno", "veintid\xC3\xB3s", "veintitr\xC3\xA9s", "veinticuatro",
    "veinticinco", "veintis\xC3\xA9is", "veintisiete", "veintiocho", "veintinueve"};
constexpr std::array<const char*, 10> kSpanishTens = {
    "", "", "", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};

constexpr std::array<const char*, 20> kFrenchUnits = {
    "z\xC3\xA9ro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix",
    "onze", "douze", "treize", "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};

struct WordPair {
    std::string_view from;
    std::string_view to;
};
constexpr std::array<WordPair, 7> kGermanOrdinalEndings = {{
    {"null", "nullste"}, {"eins", "erste"}, {"drei", "dritte"}, {"acht", "achte"},
    {"ig", "igste"}, {"hundert", "hundertste"}, {"tausend", "tausendste"}}};
constexpr std::array<WordPair, 15> kEnglishOrdinalWords = {{
    {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
    {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}, {"twenty", "twentieth"},
    {"thirty", "thirtieth"}, {"fourty", "fourtieth"}, {"fifty", "fiftieth"},
    {"sixty", "sixtieth"}, {"seventy", "seventieth"}, {"eighty", "eightieth"},
    {"ninety", "ninetieth"}}};

// Every word of the tables starts with an ASCII letter, so changing the first byte is exact in
// any locale.
std::string CapitalizeFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
    return text;
}

void JoinWithSpace(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ' ';
    text += part;
}

std::string EnglishGroup(int g) {
    std::string text;
    if (g >= 100) {
        text = kEnglishUnits[g / 100];
        text += " hundred";
    }
    const int r = g % 100;
    if (r > 0) {
        std::string rest;
        if (r >= 20) {
            rest = kEnglishTens[r / 10];
            if (r % 10 > 0) {
                rest += '-';
                rest += kEnglishUnits[r % 10];
            }
        } else {
            rest = kEnglishUnits[r];
        }
        JoinWithSpace(text, rest);
    }
    return text;
}

std::string EnglishWords(int n) {
    if (n == 0) return kEnglishUnits[0];
    struct Scale {
        int value;
        const char* name;
    };
    static constexpr Scale scales[] = {{1000000000, " billion"}, {1000000, " million"}, {1000, " thousand"}};
    std::string text;
    for (const auto& scale : scales) {
        const int group = (n / scale.value) % 1000;
        // A zero group inside a larger number ("one billion") is left out, not named.
        if (group > 0) JoinWithSpace(text, EnglishGroup(group) + scale.name);
    }
    if (n % 1000 > 0) JoinWithSpace(text, EnglishGroup(n % 1000));
    return text;
}

std::string GermanBelow100(int n) {
    if (n < 20) return kGermanUnits[n];
    if (n % 10 == 0) return kGermanTens[n / 10];
    return std::string(kGermanUnits[n % 10]) + "und" + kGermanTens[n / 10];
}

std::string GermanWords(int n) {
    if (n == 0) return kGermanUnits[0];
    std::string text;
    if (n % 100 > 0) text = GermanBelow100(n % 100);
    const int h = n / 100;
    if (h % 10 > 0) {
        text = "hundert" + text;
        if (h > 1) text = kGermanUnits[h % 10] + text;
    }
    const int thousands = n / 1000;
    if (thousands > 0) {
        // Beyond 99,999 the thousands count is itself written in full, never past the tables.
        const std::string count = thousands < 100 ? GermanBelow100(thousands) : GermanWords(thousands);
        text = count + "tausend" + text;
    }
    return text;
}

std::string SpanishBelow100(int n) {
    if (n < 30) return kSpanishUnits[n];
    std::string text = kSpanishTens[n / 10];
    if (n % 10 > 0) {
        text += " y ";
        text += kSpanishUnits[n % 10];
    }
    return text;
}

std::string SpanishWords(int n) {
    if (n == 0) return kSpanishUnits[0];
    std::string text;
    if (n % 100 > 0) text = SpanishBelow100(n % 100);
    const int h = n / 100;
    if (h % 10 > 0) {
        std::string hundreds = h == 1 ? std::string("ciento") : std::string(kSpanishUnits[h % 10]) + "cientos";
        JoinWithSpace(hundreds, text);
        text = hundreds;
    }
    const int thousands = n / 1000;
    if (thousands > 0) {
        std::string head;
        if (thousands > 1) head = (thousands < 100 ? SpanishBelow100(thousands) : SpanishWords(thousands)) + " ";
        head += "mil";
        JoinWithSpace(head, text);
        text = head;
    }
    return text;
}

std::string FrenchGroup(int g) {
    std::string text;
    if (g >= 200) {
        text = std::string(kFrenchUnits[g / 100]) + " cent";
    } else if (g >= 100) {
        text = "cent";
    }
    const int r = g % 100;
    if (r == 0) return text;
    std::string rest;
    if (r < 20) {
        rest = kFrenchUnits[r];
    } else if (r == 80) {
        rest = "quatre-vingts";
    } else if (r > 80) {
        rest = std::string("quatre-vingt-") + kFrenchUnits[r - 80];
    } else {
        static constexpr const char* tens[] = {"vingt", "trente", "quarante", "cinquante", "soixante"};
        const int base = r >= 60 ? 60 : r / 10 * 10;
        const int units = r - base;
        rest = tens[base / 10 - 2];
        if (units == 1 || units == 11) {
            rest += " et ";
            rest += kFrenchUnits[units];
        } else if (units > 0) {
            rest += '-';
            rest += kFrenchUnits[units];
        }
    }
    JoinWithSpace(text, rest);
    return text;
}

std::string FrenchWords(int n) {
    if (n == 0) return kFrenchUnits[0];
    if (n <= 999) return FrenchGroup(n);
    const int k = n / 1000;
    std::string text;
    if (k != 1) text = (k < 1000 ? FrenchGroup(k) : FrenchWords(k)) + " ";
    text += "mille";
    if (n % 1000 > 0) JoinWithSpace(text, FrenchGroup(n % 1000));
    return text;
}

std::string CardinalWords(int n, int language) {
    switch (PrimaryLanguage(language)) {
    case kLangGerman: return GermanWords(n);
    case kNumberTextsLangSpanish: return SpanishWords(n);
    case kNumberTextsLangFrench: return FrenchWords(n);
    default: return EnglishWords(n);
    }
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string EnglishOrdinal(std::string words) {
    std::size_t start = words.size();
    while (start > 0 && static_cast<unsigned char>(words[start - 1]) >= 65) --start;
    std::string last = words.substr(start);
    if (!last.empty() && last[0] >= 'A' && last[0] <= 'Z') last[0] = static_cast<char>(last[0] + 32);
    for (const auto& pair : kEnglishOrdinalWords) {
        if (last == pair.from) return words.substr(0, start) + std::string(pair.to);
    }
    return words + "th";
}

std::string GermanOrdinal(std::string words) {
    for (const auto& pair : kGermanOrdinalEndings) {
        if (EndsWith(words, pair.from)) return words.substr(0, words.size() - pair.from.size()) + std::string(pair.to);
    }
    return words + "te";
}

std::string FrenchOrdinal(int n) {
    if (n == 0) return kFrenchUnits[0];
    if (n == 1) return "premier";
    std::string words = FrenchWords(n);
    switch (words.back()) {
    case 'e': words.pop_back(); break;
    case 'f': words.back() = 'v'; break;
    case 'q': words += 'u'; break;
    default: break;
    }
    return words + "i\xC3\xA8me";
}

template <class Char>
std::basic_string<Char> ReplaceAll(std::basic_string_view<Char> text, std::basic_string_view<Char> from,
                                   std::basic_string_view<Char> to) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::basic_string_view<Char>::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string FormatIntSpaced(std::int32_t value) {
    const std::string digits = std::to_string(std::llabs(static_cast<long long>(value)));
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string IntToRoman(int value) {
    if (value <= 0) return {};
    std::string out(static_cast<std::size_t>(value / 1000), 'M');
    // One digit in the letters of its decade: (one, five, ten).
    auto digit = [&out](int d, char one, char five, char ten) {
        if (d == 9) {
            out += one;
            out += ten;
        } else if (d >= 5) {
            out += five;
            out.append(static_cast<std::size_t>(d - 5), one);
        } else if (d == 4) {
            out += one;
            out += five;
        } else {
            out.append(static_cast<std::size_t>(d), one);
        }
    };
    digit(value / 100 % 10, 'C', 'D', 'M');
    digit(value / 10 % 10, 'X', 'L', 'C');
    digit(value % 10, 'I', 'V', 'X');
    return out;
}

std::string IntToLetters(int value) {
    if (value <= 0) return {};
    return std::string(static_cast<std::size_t>((value - 1) / 26 + 1), static_cast<char>('A' + (value - 1) % 26));
}

std::string OrdinalSuffix(int value, int language) {
    const int n = value;
    const int r100 = std::abs(n % 100);
    const int r10 = std::abs(n % 10);
    const char* suffix = "th";
    switch (PrimaryLanguage(language)) {
    case kLangCatalan:
        switch (n) {
        case 1: suffix = "."; break;
        case 2: suffix = "n"; break;
        case 3: suffix = "r"; break;
        case 4: suffix = "t"; break;
        case 14: suffix = "\xC3\xA8h"; break;
        default: suffix = "\xC3\xA8"; break;
        }
        break;
    case kLangCzech:
    case kLangGerman:
    case kLangFinnish:
    case kLangNorwegian: suffix = "."; break;
    case kLangDanish:
        switch (r100) {
        case 0: suffix = "ende"; break;
        case 1: suffix = "ste"; break;
        case 2: suffix = "nden"; break;
        case 3: suffix = "dje"; break;
        case 4: suffix = "rde"; break;
        case 5:
        case 6:
        case 11:
        case 12:
        case 30: suffix = "te"; break;
        default: suffix = "nde"; break;
        }
        break;
    case kNumberTextsLangSpanish:
    case kLangItalian:
    case kLangPortuguese: suffix = "\xC2\xBA"; break;
    case kNumberTextsLangFrench: suffix = n == 1 ? "er" : "e"; break;
    case kLangDutch: suffix = "e"; break;
    case kLangSwedish:
        if (r100 == 11 || r100 == 12) {
            suffix = ":e";
        } else {
            suffix = r10 == 1 || r10 == 2 ? ":a" : ":e";
        }
        break;
    default:
        if (r100 >= 11 && r100 <= 13) {
            suffix = "th";
        } else {
            suffix = r10 == 1 ? "st" : r10 == 2 ? "nd" : r10 == 3 ? "rd" : "th";
        }
        break;
    }
    return std::to_string(n) + suffix;
}

std::string NumberToWords(int value, int language) {
    if (value < 0) return {};
    return CapitalizeFirst(CardinalWords(value, language));
}

std::string NumberToOrdinalWords(int value, int language) {
    if (value < 0) return {};
    switch (PrimaryLanguage(language)) {
    case kLangGerman: return CapitalizeFirst(GermanOrdinal(GermanWords(value)));
    case kNumberTextsLangSpanish: return CapitalizeFirst(SpanishWords(value));
    case kNumberTextsLangFrench: return CapitalizeFirst(FrenchOrdinal(value));
    default: return CapitalizeFirst(EnglishOrdinal(EnglishWords(value)));
    }
}

int ParseRomanNumeral(std::string_view text, int defaultValue) {
    auto letterValue = [](char c) {
        switch (c) {
        case 'C': return 100;
        case 'D': return 500;
        case 'I': return 1;
        case 'L': return 50;
        case 'M': return 1000;
        case 'V': return 5;
        case 'X': return 10;
        default: return 0;
        }
    };
    long long total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = letterValue(text[i]);
        if (v == 0) return defaultValue;
        const int next = i + 1 < text.size() ? letterValue(text[i + 1]) : 0;
        if (next > v) {
            total += next - v;
            ++i;
        } else {
            total += v;
        }
        if (total > INT_MAX) return defaultValue;
    }
    return static_cast<int>(total);
}

std::int32_t ParseHexNumber(std::string_view text) {
    if (text.empty() || text.size() > 8) return kHexParseError;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = platform::HexDigitValue(c);
        if (d < 0) return kHexParseError;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    if (value > 0x7FFFFFFFu) return kHexParseError;
    return static_cast<std::int32_t>(value);
}

std::u16string HexToWideText(std::string_view hex) {
    std::u16string out;
    out.reserve(hex.size() / 4);
    auto nibble = [](char c) { return static_cast<unsigned>(std::max(platform::HexDigitValue(c), 0)); };
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const unsigned low = nibble(hex[i]) * 16 + nibble(hex[i + 1]);
        const unsigned high = nibble(hex[i + 2]) * 16 + nibble(hex[i + 3]);
        out += static_cast<char16_t>(high << 8 | low);
    }
    return out;
}

std::size_t PrintableLength(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t n = 0;
    while (n < length && p[n] >= 32) ++n;
    return n;
}

std::string BarsToCrLf(std::string_view text) {
    return ReplaceAll<char>(text, "||", "\r\n");
}

std::u16string BarsToCrLfW(std::u16string_view text) {
    return ReplaceAll<char16_t>(text, u"||", u"\r\n");
}

std::string CrLfToBars(std::string_view text) {
    return ReplaceAll<char>(text, "\r\n", "||");
}

std::u16string CrLfToBarsW(std::u16string_view text) {
    return ReplaceAll<char16_t>(text, u"\r\n", u"||");
}
