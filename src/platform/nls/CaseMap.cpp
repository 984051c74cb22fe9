// LCMapStringW/A case mapping, FoldStringW, the base letter and character classes.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/Kernel.h"
#include "platform/nls/Buffers.h"
#include "platform/nls/IcuText.h"
#include "platform/nls/Lcid.h"
#include "platform/nls/SharedCache.h"

namespace platform::nls {
namespace {

// The sublanguage and sort bits drop out, so the test holds for Turkish or Azeri of whatever
// region: 0x041F gives 0x1F, LANG_TURKISH.
bool IsTurkic(const LocaleRow& row) {
    WORD primary = PRIMARYLANGID(LANGIDFROMLCID(row.lcid));
    return primary == LANG_TURKISH || primary == LANG_AZERI;
}

UChar32 MapChar(UChar32 c, bool upper, bool turkic) {
    if (turkic) {
        if (upper && c == u'i')
            return 0x0130;  // İ
        if (!upper && c == u'I')
            return 0x0131;  // ı
    }
    return upper ? u_toupper(c) : u_tolower(c);
}

// Simple, one-to-one case mapping: every character keeps its length in UTF-16 units.
std::u16string MapCase(std::u16string_view text, bool upper, bool turkic) {
    // Starts as a copy, so a character skipped below stands unchanged.
    std::u16string out(text);
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        std::size_t start = i;
        U16_NEXT(text.data(), i, text.size(), c);
        UChar32 m = MapChar(c, upper, turkic);
        // A mapping of another length would run into the next character or leave a stale unit
        // behind. U16_NEXT has already moved i to the next character, so skipping is enough.
        if (static_cast<std::size_t>(U16_LENGTH(m)) != i - start)
            continue;
        std::size_t j = start;
        UBool error = false;
        U16_APPEND(out.data(), j, out.size(), m, error);
        (void)error;
    }
    return out;
}

// The case flag of LCMapString; nullopt (ERROR_INVALID_FLAGS) for anything else.
std::optional<bool> UpperFlag(DWORD flags) {
    // The linguistic flag is accepted but changes nothing here; the Turkic rule comes from the
    // locale. Upper and lower together equal neither constant and are refused.
    DWORD which = flags & ~LCMAP_LINGUISTIC_CASING;
    if (which == LCMAP_UPPERCASE)
        return true;
    if (which == LCMAP_LOWERCASE)
        return false;
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
}

// One character of a page: its bytes at the start of text.
std::size_t CharLength(UINT page, std::string_view text) {
    // A lead byte with nothing after it counts as one byte, so the length stays inside a text that
    // is not empty.
    if (text.size() >= 2 && IsDBCSLeadByteEx(page, static_cast<BYTE>(text[0])))
        return 2;
    return 1;
}

// One character of a page mapped, its bytes left alone when the page cannot hold the mapping.
std::string MapPageChar(UINT page, std::string_view bytes, bool upper, bool turkic) {
    bool usedDefault = false;
    std::string mapped = Utf16ToBytes(page, MapCase(BytesToUtf16(page, bytes), upper, turkic), &usedDefault);
    // The result has as many bytes as the input, which both paths of LCMapStringA rely on. On page
    // 1252 the micro sign 0xB5 would rise to the Greek capital mu, which the page lacks, so 0xB5
    // stays.
    return usedDefault || mapped.size() != bytes.size() ? std::string(bytes) : mapped;
}

// The mapping of every byte of a page without lead bytes, worked out once per page, direction
// and casing rule; nullptr for a page with lead bytes.
using ByteCaseTable = std::array<char, 256>;
const ByteCaseTable* ByteCaseTableOf(UINT page, bool upper, bool turkic) {
    static SharedCache<std::uint64_t, std::optional<ByteCaseTable>> tables;
    // The two low bits hold direction and casing rule: page 1254, upper, Turkic gives 1254 * 4 + 2
    // + 1 = 5019.
    const std::uint64_t key = std::uint64_t(page) << 2 | (upper ? 2 : 0) | (turkic ? 1 : 0);
    // Case questions come in long runs on one page: each thread keeps the tables it used.
    thread_local std::map<std::uint64_t, const std::optional<ByteCaseTable>*> used;
    // A null slot means this thread has not asked yet; a pointer to an empty optional means the
    // page has lead bytes. The pointers outlive the call, so the shared cache must keep its
    // entries in place.
    auto& slot = used[key];
    if (!slot)
        slot = &tables.Get(key, [&] {
            auto table = std::make_unique<std::optional<ByteCaseTable>>();
            for (int b = 0; b < 256; ++b)
                if (IsDBCSLeadByteEx(page, static_cast<BYTE>(b)))
                    return table;
            table->emplace();
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                (**table)[static_cast<std::size_t>(b)] = MapPageChar(page, std::string_view(&c, 1), upper, turkic)[0];
            }
            return table;
        });
    return *slot ? &**slot : nullptr;
}

}  // namespace
}  // namespace platform::nls

using namespace platform::nls;

int LCMapStringW(LCID locale, DWORD mapFlags, const char16_t* src, int cchSrc, char16_t* dest, int cchDest) {
    if (!src || cchSrc == 0 || cchSrc < -1 || cchDest < 0 || (cchDest > 0 && !dest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto upper = UpperFlag(mapFlags);
    if (!upper)
        return 0;
    const LocaleRow* row = ResolveLocale(locale);
    if (!row)
        return 0;
    // With -1 the terminator is counted in and copied through, so "abc" gives 4 units. With an
    // explicit count no NUL is added.
    std::size_t length = cchSrc >= 0 ? static_cast<std::size_t>(cchSrc) : std::char_traits<char16_t>::length(src) + 1;
    std::u16string out = MapCase(std::u16string_view(src, length), *upper, IsTurkic(*row));
    return CopyUnits<char16_t>(out, dest, cchDest);
}

int LCMapStringA(LCID locale, DWORD mapFlags, const char* src, int cchSrc, char* dest, int cchDest) {
    if (!src || cchSrc == 0 || cchSrc < -1 || cchDest < 0 || (cchDest > 0 && !dest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // LOCALE_USE_CP_ACP does not say how to map, so it is taken out for this check but left in the
    // flags that AnsiPageOfLocale gets.
    auto upper = UpperFlag(mapFlags & ~LOCALE_USE_CP_ACP);
    if (!upper)
        return 0;
    const LocaleRow* row = ResolveLocale(locale);
    if (!row)
        return 0;
    const UINT page = AnsiPageOfLocale(*row, mapFlags);
    const bool turkic = IsTurkic(*row);
    std::size_t length = cchSrc >= 0 ? static_cast<std::size_t>(cchSrc) : std::strlen(src) + 1;
    std::string_view text(src, length);
    // Character by character, so that a mapping the page cannot hold leaves its bytes alone.
    if (const ByteCaseTable* table = ByteCaseTableOf(page, *upper, turkic)) {
        // One byte gives one byte here, so the size query and the buffer check are answered before
        // anything is mapped.
        if (cchDest == 0)
            return static_cast<int>(length);
        if (length > static_cast<std::size_t>(cchDest)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // Byte i is read before it is written, so dest may be src itself.
        for (std::size_t i = 0; i < length; ++i)
            dest[i] = (*table)[static_cast<unsigned char>(text[i])];
        return static_cast<int>(length);
    }
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < text.size();) {
        std::string_view bytes = text.substr(i, CharLength(page, text.substr(i)));
        i += bytes.size();
        out += MapPageChar(page, bytes, *upper, turkic);
    }
    return CopyUnits<char>(out, dest, cchDest);
}

int FoldStringW(DWORD mapFlags, const char16_t* src, int cchSrc, char16_t* dest, int cchDest) {
    if (!src || cchSrc == 0 || cchSrc < -1 || cchDest < 0 || (cchDest > 0 && !dest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr DWORD kKnown = MAP_FOLDCZONE | MAP_PRECOMPOSED | MAP_COMPOSITE | MAP_FOLDDIGITS;
    // Precomposed and composite ask for opposite forms, so they exclude each other; the other
    // flags combine freely.
    if (!mapFlags || (mapFlags & ~kKnown) || ((mapFlags & MAP_PRECOMPOSED) && (mapFlags & MAP_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::size_t length = cchSrc >= 0 ? static_cast<std::size_t>(cchSrc) : std::char_traits<char16_t>::length(src) + 1;
    std::u16string out(src, length);
    // Works unit by unit: U+0663 becomes '3', while digits beyond U+FFFF, stored as surrogate
    // pairs, stay as they are.
    if (mapFlags & MAP_FOLDDIGITS) {
        for (auto& u : out)
            if (u_charType(u) == U_DECIMAL_DIGIT_NUMBER)
                u = static_cast<char16_t>(u'0' + u_charDigitValue(u));
    }
    // MAP_FOLDCZONE picks the compatibility forms and composes unless MAP_COMPOSITE is set, so the
    // ligature U+FB01 becomes "fi". With MAP_FOLDDIGITS alone neither branch runs. The length may
    // change, hence the size check comes last.
    const bool compat = mapFlags & MAP_FOLDCZONE;
    if (mapFlags & MAP_COMPOSITE)
        out = Normalize(compat ? NormalForm::Nfkd : NormalForm::Nfd, out);
    else if (compat || (mapFlags & MAP_PRECOMPOSED))
        out = Normalize(compat ? NormalForm::Nfkc : NormalForm::Nfc, out);
    return CopyUnits<char16_t>(out, dest, cchDest);
}

// ICU returns the full canonical decomposition, so one step reaches the base: U+1EA5 (a with
// circumflex and acute) gives 'a'. A character without one, or a failure to get the NFD data,
// gives ch back.
char32_t platform::BaseLetter(char32_t ch) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposition;
    if (U_FAILURE(status) || !nfd->getDecomposition(static_cast<UChar32>(ch), decomposition) ||
        decomposition.isEmpty())
        return ch;
    return static_cast<char32_t>(decomposition.char32At(0));
}

namespace {
// One char16_t can hold no more than half of a surrogate pair, so the class tests below answer
// FALSE for it whatever character the pair would form.
bool IsSurrogateUnit(char16_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }
}  // namespace

BOOL IsCharAlphaW(char16_t ch) {
    return !IsSurrogateUnit(ch) && u_hasBinaryProperty(ch, UCHAR_ALPHABETIC) ? TRUE : FALSE;
}

// u_isdigit accepts decimal digits of other scripts too, such as U+0663.
BOOL IsCharAlphaNumericW(char16_t ch) {
    return IsCharAlphaW(ch) || (!IsSurrogateUnit(ch) && u_isdigit(ch)) ? TRUE : FALSE;
}

// The binary property is wider than the category of uppercase letters: the Roman numeral U+2160
// counts as well.
BOOL IsCharUpperW(char16_t ch) {
    return !IsSurrogateUnit(ch) && u_hasBinaryProperty(ch, UCHAR_UPPERCASE) ? TRUE : FALSE;
}

BOOL IsCharLowerW(char16_t ch) {
    return !IsSurrogateUnit(ch) && u_hasBinaryProperty(ch, UCHAR_LOWERCASE) ? TRUE : FALSE;
}
