// GetLocaleInfoW/A: locale facts from our tables and from ICU's data.
#include <cstring>
#include <optional>

#include "platform/Kernel.h"
#include "platform/nls/Buffers.h"
#include "platform/nls/IcuText.h"
#include "platform/nls/LocaleData.h"

namespace platform::nls {
namespace {

// Widens character by character without decoding, so the input must be plain ASCII.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string Decimal(DWORD v) { return Ascii(std::to_string(v)); }

// Fills four digits from the right, taking the lowest four bits each time, so leading zeros stay:
// 0x0C0A becomes "0c0a". Bits above the low 16 are dropped.
std::u16string Hex4(DWORD v) {
    static const char digits[] = "0123456789abcdef";
    std::u16string s(4, u'0');
    for (int i = 3; i >= 0; --i, v >>= 4)
        s[i] = static_cast<char16_t>(digits[v & 0xF]);
    return s;
}

// Counts of a picture letter in its first run outside quotes; 0 when absent.
int RunOf(const std::u16string& picture, char16_t letter) {
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == u'\'') {
            // A doubled quote flips the state twice and so leaves it unchanged.
            quoted = !quoted;
            continue;
        }
        if (quoted || picture[i] != letter)
            continue;
        std::size_t j = i;
        while (j < picture.size() && picture[j] == letter)
            ++j;
        // In "dddd, d. MMMM yyyy" the run of four is skipped and the later single "d" gives 1.
        // Other letters have no such rule, so "MMMM" counts as 4.
        if (letter == u'd' && j - i > 2) {  // a day name, not the day number
            // Stops on the last letter of the run, because the loop's own increment then moves
            // past it.
            i = j - 1;
            continue;
        }
        return static_cast<int>(j - i);
    }
    return 0;
}

// 0 month-day-year, 1 day-month-year, 2 year-month-day.
DWORD DateOrder(const std::u16string& picture) {
    // The first day number, month or year outside quotes decides: "dd.MM.yyyy" gives 1, "M/d/yyyy"
    // 0 and "yyyy-MM-dd" 2. In "dddd, MMMM d, yyyy" the day name is skipped, so the month comes
    // first and the result is 0. A picture with none of them also gives 0.
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        char16_t c = picture[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == u'd') {
            std::size_t j = i;
            while (j < picture.size() && picture[j] == u'd')
                ++j;
            if (j - i <= 2)
                return 1;
            i = j - 1;
        } else if (c == u'M') {
            return 0;
        } else if (c == u'y') {
            return 2;
        }
    }
    return 0;
}

UINT MacPageOf(UINT ansi) {
    switch (ansi) {
    case 1252: return 10000;
    case 1250:
    case 1257: return 10029;
    case 1251: return 10007;
    case 1253: return 10006;
    case 1254: return 10081;
    case 1255: return 10005;
    case 1256: return 10004;
    case 874: return 10021;
    case 932: return 10001;
    case 936: return 10008;
    case 949: return 10003;
    case 950: return 10002;
    // Covers pages without a case above, such as 0 for languages written only in Unicode and 1258
    // for vi-VN.
    default: return CP_MACCP;
    }
}

// The locale's full data is built (from the ICU formats, costly) only for the types that need
// it: the names and code pages of a list of every locale come from the table alone.
std::optional<DWORD> NumericInfo(const LocaleRow& row, LCTYPE type) {
    // This first switch answers from the table or with constants, and lets through the types that
    // need LocaleData. A new type of that kind must be listed here and in the second switch; if it
    // is missing here, it ends in nullopt before the second is reached.
    switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return LANGIDFROMLCID(row.lcid);
    case LOCALE_IDEFAULTCODEPAGE: return row.oemPage;
    case LOCALE_IDEFAULTANSICODEPAGE: return row.ansiPage;
    case LOCALE_IDEFAULTMACCODEPAGE: return MacPageOf(row.ansiPage);
    case LOCALE_IDIGITS: return 2;
    case LOCALE_ILZERO: return 1;
    case LOCALE_IMEASURE:
    case LOCALE_ICURRDIGITS:
    case LOCALE_IDATE:
    case LOCALE_ILDATE:
    case LOCALE_ITIME:
    case LOCALE_ICENTURY:
    case LOCALE_ITLZERO:
    case LOCALE_IDAYLZERO:
    case LOCALE_IMONLZERO:
    case LOCALE_IFIRSTDAYOFWEEK:
    case LOCALE_IPAPERSIZE: break;
    default: return std::nullopt;
    }
    const LocaleData& d = DataOf(row);
    switch (type) {
    case LOCALE_IMEASURE: return d.measure;
    case LOCALE_ICURRDIGITS: return d.currencyDigits;
    case LOCALE_IDATE: return DateOrder(d.shortDate);
    case LOCALE_ILDATE: return DateOrder(d.longDate);
    // The hour letter tells the clock: "HH:mm:ss" gives 1 here and, with its run of two, 1 for
    // LOCALE_ITLZERO. "h:mm:ss tt" gives 0 for both.
    case LOCALE_ITIME: return RunOf(d.timeFormat, u'H') > 0 ? 1 : 0;
    // "yyyy" has a run of 4 and gives 1; "yy" gives 0.
    case LOCALE_ICENTURY: return RunOf(d.shortDate, u'y') >= 3 ? 1 : 0;
    case LOCALE_ITLZERO: return RunOf(d.timeFormat, u'H') == 2 || RunOf(d.timeFormat, u'h') == 2 ? 1 : 0;
    case LOCALE_IDAYLZERO: return RunOf(d.shortDate, u'd') == 2 ? 1 : 0;
    case LOCALE_IMONLZERO: return RunOf(d.shortDate, u'M') == 2 ? 1 : 0;
    case LOCALE_IFIRSTDAYOFWEEK: return d.firstDayOfWeek;
    case LOCALE_IPAPERSIZE: return d.paperSize;
    default: return std::nullopt;
    }
}

// getBaseName leaves out the keywords, so the calendar and digits that IcuLocale adds do not turn
// up in display names. The temporary locale lives until the end of the full expression, long
// enough for its base name to be copied.
icu::Locale NamesLocale(const LocaleRow& row) { return icu::Locale(IcuLocale(row).getBaseName()); }

icu::Locale UserNamesLocale() {
    const LocaleRow* user = FindLocale(UserLcid());
    return user ? NamesLocale(*user) : icu::Locale::getUS();
}

// Expects a type without flag bits, since the cases compare the whole value; GenitiveAware strips
// them first. An empty string is a valid answer, while nullopt means failure.
std::optional<std::u16string> TextInfo(const LocaleRow& row, LCTYPE type) {
    // Numeric types are tried first and turned into text. The two language ids become four hex
    // digits, such as "0407", and the rest decimal, such as "1252".
    if (auto number = NumericInfo(row, type))
        return type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTLANGUAGE ? Hex4(*number) : Decimal(*number);
    // The getDisplay calls below fill this string and return a reference to it, which ToU16 copies
    // before it goes out of scope.
    icu::UnicodeString name;
    switch (type) {
    case LOCALE_SNAME: return Ascii(row.name);
    case LOCALE_SISO639LANGNAME: return Ascii(NamesLocale(row).getLanguage());
    case LOCALE_SISO639LANGNAME2: return Ascii(NamesLocale(row).getISO3Language());
    case LOCALE_SISO3166CTRYNAME: return Ascii(NamesLocale(row).getCountry());
    case LOCALE_SISO3166CTRYNAME2: return Ascii(NamesLocale(row).getISO3Country());
    case LOCALE_SLANGUAGE: return ToU16(NamesLocale(row).getDisplayName(UserNamesLocale(), name));
    case LOCALE_SENGLISHDISPLAYNAME: return ToU16(NamesLocale(row).getDisplayName(icu::Locale::getEnglish(), name));
    case LOCALE_SNATIVEDISPLAYNAME: return ToU16(NamesLocale(row).getDisplayName(NamesLocale(row), name));
    case LOCALE_SENGLANGUAGE: return ToU16(NamesLocale(row).getDisplayLanguage(icu::Locale::getEnglish(), name));
    case LOCALE_SNATIVELANGNAME: return ToU16(NamesLocale(row).getDisplayLanguage(NamesLocale(row), name));
    case LOCALE_SCOUNTRY: return ToU16(NamesLocale(row).getDisplayCountry(UserNamesLocale(), name));
    case LOCALE_SENGCOUNTRY: return ToU16(NamesLocale(row).getDisplayCountry(icu::Locale::getEnglish(), name));
    case LOCALE_SNATIVECTRYNAME: return ToU16(NamesLocale(row).getDisplayCountry(NamesLocale(row), name));
    default: break;
    }
    // Fetched only now, so that the names above are answered without building the full data.
    const LocaleData& d = DataOf(row);
    // The day and month constants run in sequence, so the distance from the first is the index
    // into the array. The thirteenth month lies outside these ranges and is handled in the switch
    // below.
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7)
        return d.days[type - LOCALE_SDAYNAME1];
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7)
        return d.abbrevDays[type - LOCALE_SABBREVDAYNAME1];
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
        return d.months[type - LOCALE_SMONTHNAME1];
    if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12)
        return d.abbrevMonths[type - LOCALE_SABBREVMONTHNAME1];
    switch (type) {
    case LOCALE_SMONTHNAME13:
    case LOCALE_SABBREVMONTHNAME13:
    case LOCALE_SPOSITIVESIGN: return std::u16string();
    case LOCALE_SNEGATIVESIGN: return d.negativeSign;
    case LOCALE_SLIST: return d.list;
    case LOCALE_SDECIMAL: return d.decimal;
    case LOCALE_STHOUSAND: return d.thousand;
    case LOCALE_SGROUPING: return d.grouping;
    case LOCALE_SNATIVEDIGITS: return d.nativeDigits;
    case LOCALE_SCURRENCY: return d.currency;
    case LOCALE_SINTLSYMBOL: return d.intlSymbol;
    case LOCALE_SMONDECIMALSEP: return d.monetaryDecimal;
    case LOCALE_SMONTHOUSANDSEP: return d.monetaryThousand;
    case LOCALE_SDATE: return d.dateSeparator;
    case LOCALE_STIME: return d.timeSeparator;
    case LOCALE_SSHORTDATE: return d.shortDate;
    case LOCALE_SLONGDATE: return d.longDate;
    case LOCALE_STIMEFORMAT: return d.timeFormat;
    case LOCALE_SSHORTTIME: return d.shortTime;
    case LOCALE_SYEARMONTH: return d.yearMonth;
    case LOCALE_S1159: return d.am;
    case LOCALE_S2359: return d.pm;
    default: SetLastError(ERROR_INVALID_FLAGS); return std::nullopt;
    }
}

// These bits are modifiers on top of a type and must be cleared before the type is compared with
// any constant.
constexpr LCTYPE kTypeFlags =
    LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER | LOCALE_RETURN_GENITIVE_NAMES;

// LOCALE_RETURN_NUMBER: the value as a DWORD in a buffer of `units` units.
template <typename Char>
int NumberOut(const LocaleRow& row, LCTYPE type, Char* data, int size) {
    // A DWORD takes 2 units of char16_t or 4 of char, so sizes and results differ between the two
    // forms.
    constexpr int units = static_cast<int>(sizeof(DWORD) / sizeof(Char));
    auto number = NumericInfo(row, type);
    if (!number) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (size == 0)
        return units;
    if (!data || size < units) {
        SetLastError(data ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD value = *number;
    // Copied as bytes because a character buffer need not be aligned for a DWORD. No terminator is
    // written.
    std::memcpy(data, &value, sizeof value);
    return units;
}

// The genitive flag matters only for the twelve full month names; with other types it is stripped
// and has no effect.
std::optional<std::u16string> GenitiveAware(const LocaleRow& row, LCTYPE type) {
    LCTYPE plain = type & ~kTypeFlags;
    if ((type & LOCALE_RETURN_GENITIVE_NAMES) && plain >= LOCALE_SMONTHNAME1 && plain <= LOCALE_SMONTHNAME12)
        return DataOf(row).monthsGenitive[plain - LOCALE_SMONTHNAME1];
    return TextInfo(row, plain);
}

}  // namespace
}  // namespace platform::nls

using namespace platform::nls;

namespace {

// Both forms: the checks, numbers, then the text through the form's own copy.
template <typename Char, typename CopyText>
int LocaleInfo(LCID locale, LCTYPE type, Char* data, int cchData, CopyText copyText) {
    const LocaleRow* row = ResolveLocale(locale);
    if (!row)
        return 0;
    // A null buffer is accepted only with a size of 0, the request for the length needed.
    if (cchData < 0 || (cchData > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Types that NumericInfo does not know, such as LOCALE_SNAME, fail with ERROR_INVALID_FLAGS
    // when asked for as a number.
    if (type & LOCALE_RETURN_NUMBER)
        return NumberOut(*row, type & ~kTypeFlags, data, cchData);
    return copyText(*row, GenitiveAware(*row, type));
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int cchData) {
    return LocaleInfo(locale, type, data, cchData, [&](const LocaleRow&, const std::optional<std::u16string>& text) {
        return CopyOutW(text, data, cchData);
    });
}

// The type goes to AnsiPageOfLocale with its flag bits still on, because LOCALE_USE_CP_ACP is read
// there to choose the page.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int cchData) {
    return LocaleInfo(locale, type, data, cchData, [&](const LocaleRow& row, const std::optional<std::u16string>& text) {
        return CopyOutA(text, AnsiPageOfLocale(row, type), data, cchData);
    });
}
