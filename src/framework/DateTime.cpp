/*
 * Converts between TDateTime values, calendar parts and text. A value counts days, with the time
 * of day as its fraction; SplitValue turns it into a day number and milliseconds, on which both
 * SplitDate and SplitTime build, so the two agree on rounding. Formatting first replaces the
 * program's picture names by the user's settings, then cuts out the time part, has Windows format
 * date and time separately, and joins the results. Failures show as 0 for an encoded date, zero
 * parts for a split one and empty text for a picture that cannot be formatted.
 */
#include "framework/DateTime.h"

#include <cmath>

#include "framework/Format.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/Nls.h"

namespace {

constexpr long long kMsPerDay = 86400000;

// Day number (1 January of year 1 is 1) and milliseconds since midnight.
void SplitValue(TDateTime value, long long& dayNumber, long long& ms) {
    // Rounding to whole milliseconds before the split lets a value just short of midnight carry
    // over: 0.999999999 becomes 86400000 ms, which is the next day at 0:00.
    long long total = std::llround(std::fabs(value) * kMsPerDay);
    long long days = total / kMsPerDay;
    ms = total % kMsPerDay;
    // The sign applies to the whole days only, while the fraction always counts forward from
    // midnight. So -1.25 is one day before day zero at 06:00, not at 18:00.
    dayNumber = (value < 0 ? -days : days) + kDateDelta;
}

}  // namespace

bool YearIsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Gives 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && YearIsLeap(year) ? 29 : kLengths[month - 1];
}

// Gives 0 for an impossible date, such as 29 February in a common year, instead of rolling over
// into the next month.
TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return 0;
    // Turns day into the day of the year, then adds the days of the full years before, with their
    // leap days. For 1 March 2024 that is 1 + 31 + 29 = 61, plus 738885 for 2023 years, giving day
    // number 738946.
    for (int m = 1; m < month; ++m)
        day += DaysInMonth(year, m);
    long long y = year - 1;
    return static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta);
}

// The parts are not range-checked and simply add up, so 24 hours give 1.0. The floating-point
// factors keep the division from being cut to whole days: 06:30 gives 23400000 / 86400000, about
// 0.2708.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

void SplitDate(TDateTime value, int& year, int& month, int& day) {
    long long dayNumber;
    long long ms;
    SplitValue(value, dayNumber, ms);
    // Dates before 1 January of year 1 have no calendar form here and come back as all zeros.
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    // Counting from zero lets each division give the number of full periods passed: 146097 days in
    // 400 years, 36524 in a century, 1461 in four years and 365 in a year.
    long long d = dayNumber - 1;
    long long y = 1;
    y += (d / 146097) * 400;
    d %= 146097;
    long long i = d / 36524;
    d %= 36524;
    // The last day of a 400-year cycle would count as a fifth century, because the fourth one is a
    // day longer. For 31 December 2000 the remainder 146096 gives 4, which is put back to 3 with
    // 36524 days left.
    if (i == 4) {
        i = 3;
        d += 36524;
    }
    y += i * 100;
    y += (d / 1461) * 4;
    d %= 1461;
    i = d / 365;
    d %= 365;
    // The same correction for the last day of a leap year: day 1460 of a four-year group belongs
    // to its fourth year, as day 365 counted from zero.
    if (i == 4) {
        i = 3;
        d += 365;
    }
    y += i;
    int m = 1;
    // Ends by December at the latest, since d is below the length of the year.
    while (d >= DaysInMonth(static_cast<int>(y), m)) {
        d -= DaysInMonth(static_cast<int>(y), m);
        ++m;
    }
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(d) + 1;
}

void SplitTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    long long dayNumber;
    long long ms;
    SplitValue(value, dayNumber, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

SYSTEMTIME DecodeDateTime(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    SplitDate(value, y, mo, d);
    SplitTime(value, h, mi, s, ms);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

TDateTime Today() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay);
}

TDateTime TimeNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

TDateTime Now() {
    // One reading, so that the date and the time belong together across midnight.
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// Unpacks the DOS file time: the high word holds years since 1980, month and day, the low word
// hours, minutes and seconds halved. 0x586163C5 gives 1 March 2024, 12:30:10. An invalid date part
// counts as 0, so only the time remains.
TDateTime FileDateToDateTime(DWORD packed) {
    int year = static_cast<int>(packed >> 25) + 1980;
    int month = static_cast<int>((packed >> 21) & 0xF);
    int day = static_cast<int>((packed >> 16) & 0x1F);
    TDateTime date = EncodeDate(year, month, day);
    return date + EncodeTime(static_cast<int>((packed >> 11) & 0x1F), static_cast<int>((packed >> 5) & 0x3F),
                             static_cast<int>(packed & 0x1F) * 2, 0);
}

// ---- Formatting

namespace {

// Keeps the language identifier and drops the sort order stored above it.
DWORD UserLanguageForDates() { return GetUserDefaultLCID() & 0xFFFF; }

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

std::u16string LocaleText(LCTYPE type) {
    char16_t buffer[128] = {};
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
    // The count includes the terminating null, hence the minus one; a failed call gives 0 and so
    // an empty text.
    return n > 1 ? std::u16string(buffer, static_cast<std::size_t>(n - 1)) : std::u16string();
}

// Replaces the program's names "ddddd", "dddddd", "ttttt", "/" and ":" outside quotes by the
// user's pictures and separators; with amPm also "tt" by "am/pm".
std::u16string ExpandNames(const std::u16string& pattern, bool amPm = false) {
    std::u16string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        char16_t c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            out.push_back(c);
            ++i;
            continue;
        }
        if (quoted) {
            out.push_back(c);
            ++i;
            continue;
        }
        // A run of letters is taken whole, so "dddddd" is not read as "ddddd" and a "d". Other
        // characters are taken singly. Inserted texts are not scanned again, so a separator inside
        // the user's own picture stays as it is.
        std::size_t j = i + 1;
        if (IsLetter(c))
            while (j < pattern.size() && IsLetter(pattern[j]))
                ++j;
        std::u16string token = pattern.substr(i, j - i);
        if (token == u"ddddd")
            out += LocaleText(LOCALE_SSHORTDATE);
        else if (token == u"dddddd")
            out += LocaleText(LOCALE_SLONGDATE);
        else if (token == u"ttttt")
            out += LocaleText(LOCALE_STIMEFORMAT);
        else if (token == u"/")
            out += LocaleText(LOCALE_SDATE);
        else if (token == u":")
            out += LocaleText(LOCALE_STIME);
        else if (amPm && token == u"tt")
            out += u"am/pm";
        else
            out += token;
        i = j;
    }
    return out;
}

std::u16string CallFormatter(bool date, LCID locale, const SYSTEMTIME& st, const std::u16string& picture) {
    char16_t buffer[256] = {};
    // The user's default locale is the second try when the requested one is refused; if that fails
    // too, the text is empty.
    for (LCID l : {locale, LCID{LOCALE_USER_DEFAULT}}) {
        int n = date ? GetDateFormatW(l, 0, &st, picture.c_str(), buffer, 256)
                     : GetTimeFormatW(l, 0, &st, picture.c_str(), buffer, 256);
        if (n > 0)
            return std::u16string(buffer, static_cast<std::size_t>(n - 1));
    }
    return {};
}

}  // namespace

std::u16string ExpandDateTimePicture(const std::u16string& pattern) { return ExpandNames(pattern, true); }

// An empty pattern means the short date. With "." as the user's date separator, "dd/MM/yyyy HH:mm"
// becomes "dd.MM.yyyy '%s'" and the time picture "HH:mm". A lowercase m starts the time part, so
// months need a capital M.
std::u16string FormatDateTimeW(const std::u16string& pattern, LCID locale, TDateTime value) {
    std::u16string text = ExpandNames(pattern.empty() ? u"ddddd" : pattern);
    // The time part: from the first H, h, m, s or t outside quotes on, while the characters
    // belong to a time picture. It is formatted on its own and put back at the end.
    std::u16string timePicture;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || std::u16string_view(u"Hhmst").find(c) == std::u16string_view::npos)
            continue;
        std::size_t j = i;
        while (j < text.size() && std::u16string_view(u" '.:/Hhmst").find(text[j]) != std::u16string_view::npos)
            ++j;
        timePicture = text.substr(i, j - i);
        // The quotes make the date formatter copy the placeholder through unchanged. Only the
        // first time part is taken out.
        text.replace(i, j - i, u"'%s'");
        break;
    }
    // LOCALE_USER_DEFAULT carries no language in its low ten bits, so it is resolved first. The
    // mask drops the country, so 0x040C and 0x0C0C both give 12, French.
    DWORD primary = (locale == LOCALE_USER_DEFAULT ? UserLanguageForDates() : locale) & 0x3FF;
    bool french = primary == 12;
    if (french) {
        quoted = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\'')
                quoted = !quoted;
            else if (!quoted && text[i] == u'd' && (i == 0 || !IsLetter(text[i - 1])) &&
                     (i + 1 == text.size() || !IsLetter(text[i + 1]))) {
                text.replace(i, 1, u"'~d'");
                // Moves to the closing quote just inserted, which the loop then steps over, so the
                // quote state stays right.
                i += 3;
            }
        }
    }
    SYSTEMTIME st = DecodeDateTime(value);
    std::u16string result = CallFormatter(true, locale, st, text);
    if (french) {
        std::u16string day = st.wDay == 1 ? u"1er" : Utf8ToWide(std::to_string(st.wDay));
        for (std::size_t p = result.find(u"~d"); p != std::u16string::npos; p = result.find(u"~d", p + day.size()))
            result.replace(p, 2, day);
    }
    // The time goes in last, after the French day marks have been replaced, so that search does
    // not touch its text.
    if (!timePicture.empty())
        result = FormatWideArgs(WideToUtf8(result), {CallFormatter(false, locale, st, timePicture)}, 0);
    return result;
}

std::u16string DateToTextW(TDateTime value) { return FormatDateTimeW(u"ddddd", LOCALE_USER_DEFAULT, value); }

std::u16string DateTimeToTextW(TDateTime value) {
    return FormatDateTimeW(u"ddddd ttttt", LOCALE_USER_DEFAULT, value);
}
