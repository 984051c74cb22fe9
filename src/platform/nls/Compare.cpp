// CompareStringW/A through ICU collators, one per locale and option set, and CompareStringOrdinal.
#include <unicode/coll.h>
#include <unicode/uchar.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/Kernel.h"
#include "platform/nls/CodePages.h"
#include "platform/nls/Lcid.h"

namespace platform::nls {
namespace {

// Compares two strings either by a locale's sorting rules or by plain code unit value.
// CompareStringW and CompareStringA check the arguments, then the flags, then the locale; the A
// version decodes its bytes to UTF-16, and both end in Compare, which takes its collator from a
// per-thread cache that MakeCollator fills. CompareStringOrdinal uses neither locale nor collator.
// Results are the CSTR_ values, with 0 kept for failure.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC |
                                SORT_STRINGSORT | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH |
                                NORM_LINGUISTIC_CASING;

// The options that change the collator's settings; the rest are accepted and change nothing.
constexpr DWORD kCollatorFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                 SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC |
                                 SORT_STRINGSORT;

// Returns null when ICU cannot create or set up the collator; attributes that no flag touches keep
// the locale's defaults.
std::unique_ptr<icu::Collator> MakeCollator(const LocaleRow& row, DWORD flags) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(IcuLocale(row), status));
    if (U_FAILURE(status) || !c)
        return nullptr;
    const bool ignoreCase = flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
    const bool ignoreAccents = flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC);
    // String sort weighs punctuation like any character; word sort puts it below letters, so
    // "co-op" sorts beside "coop"; ignoring symbols drops it.
    if (flags & NORM_IGNORESYMBOLS) {
        // Shifted punctuation counts only at the fourth level, which the usual tertiary strength
        // does not reach, so "co-op" equals "coop" here.
        c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    } else if (flags & SORT_STRINGSORT) {
        c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
    } else {
        c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
        // The fourth level is what lets shifted punctuation still break a tie; without it "co-op"
        // and "coop" would compare equal in a plain word sort.
        if (!ignoreCase && !ignoreAccents)
            c->setAttribute(UCOL_STRENGTH, UCOL_QUATERNARY, status);
    }
    if (ignoreAccents) {
        // Primary strength sees base letters only, which loses case along with accents. The case
        // level brings case back when only accents are to be ignored: "é" equals "e", but "E"
        // differs from "e".
        c->setAttribute(UCOL_STRENGTH, UCOL_PRIMARY, status);
        if (!ignoreCase)
            c->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    } else if (ignoreCase) {
        // Case is a third-level difference, so stopping at the second makes "a" equal "A" while
        // "a" and "á" still differ.
        c->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
    }
    // Runs of digits compare by value, so "file2" sorts before "file10".
    if (flags & SORT_DIGITSASNUMBERS)
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    // ICU calls do nothing once status holds a failure, so one test here covers all the attributes
    // set above.
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}

// Collators are set up once per locale and option set; each thread keeps its own.
icu::Collator* CollatorOf(const LocaleRow& row, DWORD flags) {
    // The map owns the collators and nothing is erased from it, so the raw pointers handed out
    // last as long as the thread. A null from a failed setup is stored too and is not tried again
    // on that thread.
    thread_local std::map<std::pair<LCID, DWORD>, std::unique_ptr<icu::Collator>> cache;
    // Runs of comparisons use one collator: the last one is kept at hand.
    thread_local std::pair<LCID, DWORD> lastKey{0, 0};
    // Null until a lookup succeeds, which also keeps the initial {0, 0} key from counting as a
    // match.
    thread_local icu::Collator* last = nullptr;
    // Masking the flags lets calls that differ only in options without effect, such as
    // NORM_IGNOREWIDTH, share one collator.
    auto key = std::make_pair(row.lcid, flags & kCollatorFlags);
    if (last && key == lastKey)
        return last;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, MakeCollator(row, key.second)).first;
    lastKey = key;
    last = it->second.get();
    return last;
}

// A negative count means the text ends at its first zero unit. Any other count is taken as given,
// so zeros inside it belong to the text.
std::size_t LengthOf(const char16_t* s, int count) {
    if (count >= 0)
        return static_cast<std::size_t>(count);
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Expects checked arguments and flags. Returns 0 with the last error set when there is no collator
// or the comparison fails.
int Compare(const LocaleRow& row, DWORD flags, std::u16string_view a, std::u16string_view b) {
    icu::Collator* collator = CollatorOf(row, flags);
    if (!collator) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                           static_cast<int32_t>(b.size()), status);
    if (U_FAILURE(status)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

// Sets the last error itself, so callers just return 0. A null string is refused even with a count
// of 0, and -1 is the only negative count accepted.
bool BadArguments(const void* s1, int n1, const void* s2, int n2) {
    if (!s1 || !s2 || n1 < -1 || n2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

}  // namespace
}  // namespace platform::nls

using namespace platform::nls;

int CompareStringW(LCID locale, DWORD flags, const char16_t* string1, int cchCount1, const char16_t* string2,
                   int cchCount2) {
    if (BadArguments(string1, cchCount1, string2, cchCount2))
        return 0;
    // LOCALE_USE_CP_ACP is absent from this mask; only the A version adds it, as only that one has
    // a code page to choose.
    if (flags & ~kCompareFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const LocaleRow* row = ResolveLocale(locale);
    if (!row)
        return 0;
    return Compare(*row, flags, std::u16string_view(string1, LengthOf(string1, cchCount1)),
                   std::u16string_view(string2, LengthOf(string2, cchCount2)));
}

int CompareStringA(LCID locale, DWORD flags, const char* string1, int cchCount1, const char* string2,
                   int cchCount2) {
    if (BadArguments(string1, cchCount1, string2, cchCount2))
        return 0;
    if (flags & ~(kCompareFlags | LOCALE_USE_CP_ACP)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const LocaleRow* row = ResolveLocale(locale);
    if (!row)
        return 0;
    // Must see the flags before LOCALE_USE_CP_ACP is stripped, since that flag bears on the choice
    // of page.
    UINT page = AnsiPageOfLocale(*row, flags);
    const std::size_t n1 = cchCount1 < 0 ? std::char_traits<char>::length(string1) : static_cast<std::size_t>(cchCount1);
    const std::size_t n2 = cchCount2 < 0 ? std::char_traits<char>::length(string2) : static_cast<std::size_t>(cchCount2);
    // Words in a single-byte page decode unit by unit into buffers on the stack: lookups in
    // sorted word lists compare many short texts, and the conversion must not cost more than
    // the comparison.
    constexpr std::size_t kShort = 64;
    // One byte gives exactly one unit on such a page, so 64 bytes fill the buffers without
    // overrunning them. If either text has 65 bytes, both take the general path below.
    if (const char16_t* units = SingleByteToUnicode(page); units && n1 <= kShort && n2 <= kShort) {
        char16_t a[kShort], b[kShort];
        // The cast matters where char is signed: byte 0xE9 must index entry 233, not a negative
        // one.
        for (std::size_t i = 0; i < n1; ++i)
            a[i] = units[static_cast<unsigned char>(string1[i])];
        for (std::size_t i = 0; i < n2; ++i)
            b[i] = units[static_cast<unsigned char>(string2[i])];
        return Compare(*row, flags & ~LOCALE_USE_CP_ACP, std::u16string_view(a, n1), std::u16string_view(b, n2));
    }
    auto text = [&](const char* s, int n) {
        return BytesToUtf16(page, std::string_view(s, n < 0 ? std::char_traits<char>::length(s) : n));
    };
    // The converted strings are temporaries that live until the end of this full expression, so
    // the views Compare receives stay valid throughout the call.
    return Compare(*row, flags & ~LOCALE_USE_CP_ACP, text(string1, cchCount1), text(string2, cchCount2));
}

int CompareStringOrdinal(const char16_t* string1, int cchCount1, const char16_t* string2, int cchCount2,
                         BOOL ignoreCase) {
    if (BadArguments(string1, cchCount1, string2, cchCount2))
        return 0;
    std::u16string_view a(string1, LengthOf(string1, cchCount1));
    std::u16string_view b(string2, LengthOf(string2, cchCount2));
    // Folds one unit to one unit, so lengths and positions never shift. Surrogates stay as they
    // are, which leaves characters beyond U+FFFF case-sensitive, and so does a unit whose
    // uppercase would not fit in one unit.
    auto fold = [ignoreCase](char16_t u) -> char16_t {
        if (!ignoreCase || (u >= 0xD800 && u <= 0xDFFF))
            return u;
        UChar32 up = u_toupper(u);
        return up <= 0xFFFF ? static_cast<char16_t>(up) : u;
    };
    // The first differing unit decides, by its value: U+1F600 starts with 0xD83D and so sorts
    // before U+FF21, although its code point is higher.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        char16_t x = fold(a[i]);
        char16_t y = fold(b[i]);
        if (x != y)
            return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    // With the common part equal, the shorter text comes first: "ab" before "abc".
    if (a.size() == b.size())
        return CSTR_EQUAL;
    return a.size() < b.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
