/*
 * Turns what ICU knows about a locale into the values Windows locale calls report, and rewrites
 * ICU date patterns as Windows pictures. DataOf is the entry point: it asks a SharedCache for the
 * row's LCID, and the first request for that LCID runs Build. Build queries ICU in independent
 * sections, so one that fails leaves its fields at their defaults and the next still runs. Its
 * dates pass through PatternOf and PictureFromIcuPattern, and the separators are then cut out of
 * the finished pictures.
 */
#include "platform/nls/IcuText.h"
#include "platform/nls/LocaleData.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/dcfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucurr.h>
#include <unicode/ulocdata.h>

#include <memory>

#include "platform/nls/SharedCache.h"

namespace platform::nls {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Narrow and thin spaces, which recent locale data puts before AM/PM and between digit groups,
// are in none of the ANSI pages; the callers get an ordinary or a no-break space instead.
char16_t PlainSpace(char16_t c) { return c == 0x202F || c == 0x2009 ? u' ' : c; }

// Unlike PlainSpace, this gives a no-break space, so a number grouped with spaces does not wrap in
// the middle of its digits.
std::u16string Separator(const icu::DecimalFormatSymbols& symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
    std::u16string s = ToU16(symbols.getSymbol(which));
    for (auto& c : s)
        if (c == 0x202F || c == 0x2009)
            c = 0x00A0;
    return s;
}

// The literal text between the first two fields of a picture ("/" of "M/d/yyyy").
std::u16string FirstSeparator(const std::u16string& picture, const char16_t* fallback) {
    // Three scans: past any leading literal, past the first field, then over the literal up to the
    // next letter. "d. M. yyyy" yields ". ", space included. Quote marks are dropped, and an empty
    // result gives the fallback.
    std::size_t i = 0;
    while (i < picture.size() && !IsAsciiLetter(picture[i]))
        ++i;
    while (i < picture.size() && IsAsciiLetter(picture[i]))
        ++i;
    std::u16string sep;
    for (; i < picture.size() && !IsAsciiLetter(picture[i]); ++i)
        if (picture[i] != u'\'')
            sep.push_back(picture[i]);
    return sep.empty() ? fallback : sep;
}

// Takes ownership of the format and deletes it. A null format, or one that is not a
// SimpleDateFormat, gives an empty pattern, which ends as an empty picture and so picks up a
// default in Build.
icu::UnicodeString PatternOf(icu::DateFormat* format) {
    icu::UnicodeString pattern;
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format))
        simple->toPattern(pattern);
    delete format;
    return pattern;
}

std::unique_ptr<LocaleData> Build(const LocaleRow& row) {
    auto data = std::make_unique<LocaleData>();
    icu::Locale locale = IcuLocale(row);
    // ICU calls return at once when the status they are given already holds a failure, so the
    // status is reset before each section below.
    UErrorCode status = U_ZERO_ERROR;

    icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        using S = icu::DateFormatSymbols;
        // Copies at most twelve names, since some calendars have a thirteenth month; a shorter
        // list leaves the remaining names empty.
        auto copyMonths = [&](std::array<std::u16string, 12>& to, S::DtContextType ctx, S::DtWidthType width) {
            int32_t count = 0;
            const icu::UnicodeString* names = symbols.getMonths(count, ctx, width);
            for (int32_t i = 0; i < 12 && i < count; ++i)
                to[i] = ToU16(names[i]);
        };
        // Standalone names are for a month shown by itself, format names for a month inside a
        // date. Russian, for example, uses the nominative for the first and the genitive for the
        // second.
        copyMonths(data->months, S::STANDALONE, S::WIDE);
        copyMonths(data->monthsGenitive, S::FORMAT, S::WIDE);
        copyMonths(data->abbrevMonths, S::STANDALONE, S::ABBREVIATED);
        copyMonths(data->abbrevMonthsGenitive, S::FORMAT, S::ABBREVIATED);
        auto copyDays = [&](std::array<std::u16string, 7>& to, S::DtWidthType width) {
            int32_t count = 0;
            const icu::UnicodeString* names = symbols.getWeekdays(count, S::STANDALONE, width);
            // ICU counts from Sunday at index 1.
            for (int32_t i = 0; i < 7 && i + 2 <= count; ++i)
                to[i] = ToU16(names[i == 6 ? 1 : i + 2]);
        };
        copyDays(data->days, S::WIDE);
        copyDays(data->abbrevDays, S::ABBREVIATED);
        int32_t count = 0;
        const icu::UnicodeString* ampm = symbols.getAmPmStrings(count);
        if (count >= 2) {
            data->am = ToU16(ampm[0]);
            data->pm = ToU16(ampm[1]);
        }
        // Index 1 is the second era, which is AD in the Gregorian calendar.
        const icu::UnicodeString* eras = symbols.getEras(count);
        if (count >= 2)
            data->era = ToU16(eras[1]);
    }

    // Only the short date asks for full years, so "M/d/yy" is stored as "M/d/yyyy".
    data->shortDate = PictureFromIcuPattern(PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)), true);
    data->longDate = PictureFromIcuPattern(PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale)), false);
    data->timeFormat = PictureFromIcuPattern(PatternOf(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale)), false);
    data->shortTime = PictureFromIcuPattern(PatternOf(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)), false);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status))
        data->yearMonth = PictureFromIcuPattern(generator->getBestPattern(u"yMMMM", status), false);
    // The defaults must be in place before the separators are taken, because FirstSeparator reads
    // the short date and the time format.
    if (data->shortDate.empty())
        data->shortDate = u"M/d/yyyy";
    if (data->longDate.empty())
        data->longDate = u"dddd, MMMM d, yyyy";
    if (data->timeFormat.empty())
        data->timeFormat = u"h:mm:ss tt";
    if (data->shortTime.empty())
        data->shortTime = u"h:mm tt";
    if (data->yearMonth.empty())
        data->yearMonth = u"MMMM yyyy";
    data->dateSeparator = FirstSeparator(data->shortDate, u"/");
    data->timeSeparator = FirstSeparator(data->timeFormat, u":");

    status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols numbers(locale, status);
    if (U_SUCCESS(status)) {
        using D = icu::DecimalFormatSymbols;
        data->decimal = Separator(numbers, D::kDecimalSeparatorSymbol);
        data->thousand = Separator(numbers, D::kGroupingSeparatorSymbol);
        data->monetaryDecimal = Separator(numbers, D::kMonetarySeparatorSymbol);
        data->monetaryThousand = Separator(numbers, D::kMonetaryGroupingSeparatorSymbol);
        data->negativeSign = ToU16(numbers.getSymbol(D::kMinusSignSymbol));
        data->currency = ToU16(numbers.getSymbol(D::kCurrencySymbol));
        data->intlSymbol = ToU16(numbers.getSymbol(D::kIntlCurrencySymbol));
        // Windows shows "-" as the minus of Latin digits and no plus sign at all.
        if (data->negativeSign == u"\u2212")
            data->negativeSign = u"-";
        UErrorCode digitStatus = U_ZERO_ERROR;
        icu::DecimalFormatSymbols native(IcuLocale(row, true), digitStatus);
        icu::UnicodeString zero = native.getSymbol(D::kZeroDigitSymbol);
        // Decimal digits of a script are consecutive in Unicode, so the zero is enough to derive
        // all ten: U+0660 gives U+0660 to U+0669. Whole code points are used because some scripts
        // have their digits outside the BMP.
        UChar32 z = zero.char32At(0);
        icu::UnicodeString digits;
        for (int i = 0; i < 10; ++i)
            digits.append(static_cast<UChar32>(z + i));
        data->nativeDigits = ToU16(digits);
    }
    if (data->decimal.empty())
        data->decimal = u".";
    // A list cannot be split on the character that is also the decimal separator: "1,5" would read
    // as two items.
    data->list = data->decimal == u"," ? u";" : u",";
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, status));
    data->grouping = u"3;0";
    if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(number.get())) {
        int32_t primary = decimal->getGroupingSize();
        int32_t secondary = decimal->getSecondaryGroupingSize();
        // Sizes of 3 and 3 give "3;0", and the Indian 3 and 2 give "3;2;0", as in 12,34,567. The
        // closing 0 means that the last size repeats. Without a positive primary size the "3;0"
        // set above stays.
        if (primary > 0) {
            std::u16string g(1, static_cast<char16_t>(u'0' + primary % 10));
            if (secondary > 0 && secondary != primary)
                g += u';' + std::u16string(1, static_cast<char16_t>(u'0' + secondary % 10));
            data->grouping = g + u";0";
        }
    }
    status = U_ZERO_ERROR;
    if (!data->intlSymbol.empty()) {
        // The yen, for example, has 0 digits. On failure the field keeps its initial 2.
        int32_t digits = ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar*>(data->intlSymbol.c_str()), &status);
        if (U_SUCCESS(status))
            data->currencyDigits = digits;
    }
    status = U_ZERO_ERROR;
    // Only the U.S. system gives 1; the mixed British one counts as metric.
    data->measure = ulocdata_getMeasurementSystem(locale.getName(), &status) == UMS_US ? 1 : 0;
    status = U_ZERO_ERROR;
    int32_t height = 0, width = 0;
    ulocdata_getPaperSize(locale.getName(), &height, &width, &status);
    // ICU reports millimetres, and Letter is 279 high. Other heights, and a failed query, give A4.
    data->paperSize = U_SUCCESS(status) && height == 279 ? 1 : 9;
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    // ICU numbers Sunday 1 to Saturday 7. Sunday becomes (1 + 5) % 7 = 6 and Monday (2 + 5) % 7 =
    // 0.
    if (U_SUCCESS(status))
        data->firstDayOfWeek = (calendar->getFirstDayOfWeek(status) + 5) % 7;
    return data;
}

}  // namespace

// Goes through the pattern once, taking a quoted literal, a single separator character or a run of
// one letter at each step. "h:mm:ss a zzzz" becomes "h:mm:ss tt": the zone has no picture, so it
// goes together with the space before it.
std::u16string PictureFromIcuPattern(const icu::UnicodeString& pattern, bool fullYears) {
    std::u16string out;
    // Set after a dropped field, so that the spaces following it are swallowed too, until the next
    // field or quoted text.
    bool skipSpace = false;
    const int32_t n = pattern.length();
    for (int32_t i = 0; i < n;) {
        char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            if (i + 1 < n && pattern.charAt(i + 1) == u'\'') {
                out += u"''";
                i += 2;
                continue;
            }
            std::u16string text;
            // Doubled quotes inside the literal stay doubled. A literal without a closing quote
            // runs to the end of the pattern and is closed when it is written out.
            for (++i; i < n; ++i) {
                if (pattern.charAt(i) == u'\'') {
                    if (i + 1 < n && pattern.charAt(i + 1) == u'\'') {
                        text += u"''";
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text.push_back(pattern.charAt(i));
            }
            if (!text.empty())
                out += u'\'' + text + u'\'';
            skipSpace = false;
            continue;
        }
        // The space is made plain before the test below, so a narrow space next to a dropped field
        // disappears as well.
        if (!IsAsciiLetter(c)) {
            c = PlainSpace(c);
            if (!(skipSpace && c == u' '))
                out.push_back(c);
            ++i;
            continue;
        }
        int32_t count = 1;
        while (i + count < n && pattern.charAt(i + count) == c)
            ++count;
        i += count;
        skipSpace = false;
        const char16_t* field = nullptr;
        switch (c) {
        case u'G': field = u"gg"; break;
        case u'y':
        case u'Y':
        case u'u':
        case u'U':
        // A single "y" means the full year in ICU, so only a run of exactly two can stay short.
        case u'r': field = count == 2 && !fullYears ? u"yy" : u"yyyy"; break;
        case u'M':
        // Five letters, ICU's narrow form, have no picture and fall back to the abbreviated name.
        case u'L': field = count == 1 ? u"M" : count == 2 ? u"MM" : count == 4 ? u"MMMM" : u"MMM"; break;
        case u'd': field = count == 1 ? u"d" : u"dd"; break;
        case u'E': field = count == 4 ? u"dddd" : u"ddd"; break;
        case u'c':
        // One or two letters stand for a weekday number, which pictures cannot show, so the field
        // is dropped.
        case u'e': field = count <= 2 ? nullptr : count == 4 ? u"dddd" : u"ddd"; break;
        case u'h':
        case u'K': field = count == 1 ? u"h" : u"hh"; break;
        case u'H':
        case u'k': field = count == 1 ? u"H" : u"HH"; break;
        case u'm': field = count == 1 ? u"m" : u"mm"; break;
        case u's': field = count == 1 ? u"s" : u"ss"; break;
        case u'a':
        case u'b':
        case u'B': field = u"tt"; break;
        default: break;
        }
        if (field) {
            out += field;
        } else {
            // A field pictures cannot show: drop it with the spaces around it.
            while (!out.empty() && out.back() == u' ')
                out.pop_back();
            skipSpace = true;
        }
    }
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

// The cache holds its lock while Build runs, so Build must not call DataOf, even for another row.
// Entries are not removed, which keeps the returned reference valid.
const LocaleData& DataOf(const LocaleRow& row) {
    static SharedCache<LCID, LocaleData> cache;
    return cache.Get(row.lcid, [&] { return Build(row); });
}

}  // namespace platform::nls
