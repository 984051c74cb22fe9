// The facts of one locale, read once from ICU and kept for the life of the program.
#pragma once

#include <array>
#include <string>

#include <unicode/unistr.h>

#include "platform/nls/Lcid.h"

namespace platform::nls {

struct LocaleData {
    // Names; days start with Monday, as LOCALE_SDAYNAME1 does.
    std::array<std::u16string, 12> months, monthsGenitive, abbrevMonths, abbrevMonthsGenitive;
    std::array<std::u16string, 7> days, abbrevDays;
    std::u16string am, pm, era;
    // Windows pictures.
    std::u16string shortDate, longDate, timeFormat, shortTime, yearMonth;
    std::u16string dateSeparator, timeSeparator;
    // Numbers.
    std::u16string decimal, thousand, list, grouping, positiveSign, negativeSign, nativeDigits;
    std::u16string currency, intlSymbol, monetaryDecimal, monetaryThousand;
    int currencyDigits = 2;
    int measure = 0;         // 0 metric, 1 U.S.
    int paperSize = 9;       // 1 letter, 9 A4
    int firstDayOfWeek = 0;  // 0 Monday … 6 Sunday
};

// The data of a row; built on first use, safe to share between threads.
const LocaleData& DataOf(const LocaleRow& row);

// An ICU date pattern ("EEEE, MMMM d, y") as a Windows picture ("dddd, MMMM d, yyyy"). Time
// zones and fractions of seconds, which pictures lack, are dropped with the spaces before them.
// With fullYears a two-digit year becomes four digits.
std::u16string PictureFromIcuPattern(const icu::UnicodeString& pattern, bool fullYears);

}  // namespace platform::nls
