// GetDateFormatW/A and GetTimeFormatW/A: Windows pictures over our locale data.
#include <optional>
#include <vector>

#include "platform/Kernel.h"
#include "platform/nls/Buffers.h"
#include "platform/nls/LocaleData.h"

namespace platform::nls {
namespace {

// Turns a SYSTEMTIME into text by filling in a picture such as "d MMMM yyyy" with a locale's names
// and markers. The four public functions pass DateText or TimeText to FormatW or FormatA, which
// resolve the locale, check the buffer and bring the picture to UTF-16. The text function then
// checks flags and fields and picks the picture; Tokenize splits it, and FormatDate or FormatTime
// writes out the pieces. Failure travels back as an empty optional, which is handed to the
// copy-out step in place of text. The formatters index tables by month and weekday, so validation
// must come first.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// 0 Monday … 6 Sunday, whatever wDayOfWeek says.
int DayOfWeek(int y, int m, int d) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day takes effect only from March
    // on.
    if (m < 3)
        --y;
    // For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, which leaves 5, a Friday
    // counted from Sunday; the next line turns it into 4, counted from Monday.
    int sunday0 = (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7;
    return (sunday0 + 6) % 7;
}

// The month test has to stand before DaysInMonth, which would read outside its table for month 0
// or 13. The time fields and wDayOfWeek are not looked at.
bool ValidDate(const SYSTEMTIME& t) {
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

// Looks at the time fields only, so a time can be formatted with its date left unset. A leap
// second, 60, is refused.
bool ValidTime(const SYSTEMTIME& t) {
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Pads with zeros on the left but never cuts: 5 at width 2 gives "05", 2024 at width 1 gives
// "2024".
std::u16string Number(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return std::u16string(s.begin(), s.end());
}

// A picture as fields (a run of one letter) and literal text (quotes already resolved).
struct Token {
    char16_t letter = 0;  // 0 for literal text
    // Length of the run for a field; it stays 0 for literal text.
    int count = 0;
    std::u16string text;
};

// Only the given letters, case-sensitive, form fields; anything else is literal. Neighbouring
// literal pieces merge, so two literal tokens never stand side by side, and FormatTime relies on
// this when it removes a separator. "h 'o''clock'" gives the field h and the literal " o'clock".
std::vector<Token> Tokenize(std::u16string_view picture, std::u16string_view letters) {
    std::vector<Token> tokens;
    auto literal = [&]() -> std::u16string& {
        if (tokens.empty() || tokens.back().letter != 0)
            tokens.push_back(Token{});
        return tokens.back().text;
    };
    for (std::size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        if (c == u'\'') {
            ++i;
            if (i < picture.size() && picture[i] == u'\'') {  // '' outside quotes
                literal().push_back(u'\'');
                ++i;
                continue;
            }
            // Reads up to the closing quote; if there is none, the rest of the picture is literal.
            for (; i < picture.size(); ++i) {
                if (picture[i] == u'\'') {
                    // A doubled quote stands for one apostrophe. The extra step here plus the
                    // loop's own passes both quotes.
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        literal().push_back(u'\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal().push_back(picture[i]);
            }
            continue;
        }
        if (letters.find(c) == std::u16string_view::npos) {
            literal().push_back(c);
            ++i;
            continue;
        }
        // The whole run becomes one field, so "dddd" is a single token with count 4, not four day
        // numbers.
        std::size_t j = i;
        while (j < picture.size() && picture[j] == c)
            ++j;
        tokens.push_back(Token{c, static_cast<int>(j - i), {}});
        i = j;
    }
    return tokens;
}

std::u16string FormatDate(const LocaleData& data, std::u16string_view picture, const SYSTEMTIME& t) {
    std::vector<Token> tokens = Tokenize(picture, u"dMyg");
    // Month names take the genitive form next to a day number ("1 мая", not "1 май").
    bool dayNumber = false;
    // All tokens are scanned before any output, since the day may follow the month, as in "MMMM
    // d". Runs of three or more are weekday names and do not count.
    for (const Token& tok : tokens)
        dayNumber |= tok.letter == u'd' && tok.count <= 2;
    // Monday is 0 here, so the day tables must start with Monday.
    const int dow = DayOfWeek(t.wYear, t.wMonth, t.wDay);
    const int month = t.wMonth - 1;
    std::u16string out;
    for (const Token& tok : tokens) {
        switch (tok.letter) {
        case 0: out += tok.text; break;
        case u'd':
            out += tok.count <= 2 ? Number(t.wDay, tok.count) : tok.count == 3 ? data.abbrevDays[dow] : data.days[dow];
            break;
        case u'M':
            if (tok.count <= 2)
                out += Number(t.wMonth, tok.count);
            else if (tok.count == 3)
                out += dayNumber ? data.abbrevMonthsGenitive[month] : data.abbrevMonths[month];
            else
                out += dayNumber ? data.monthsGenitive[month] : data.months[month];
            break;
        case u'y':
            // For 2005, "y" gives "5", "yy" gives "05" and longer runs give "2005".
            out += tok.count <= 2 ? Number(t.wYear % 100, tok.count) : Number(t.wYear, 1);
            break;
        // The era is written once, however long the run is.
        case u'g': out += data.era; break;
        }
    }
    return out;
}

std::u16string FormatTime(const LocaleData& data, std::u16string_view picture, const SYSTEMTIME& t, DWORD flags) {
    std::vector<Token> tokens = Tokenize(picture, u"hHmst");
    // TIME_NOMINUTESORSECONDS removes the seconds as well, so it need not be combined with
    // TIME_NOSECONDS.
    auto dropped = [&](const Token& tok) {
        return (tok.letter == u's' && (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))) ||
               (tok.letter == u'm' && (flags & TIME_NOMINUTESORSECONDS)) ||
               (tok.letter == u't' && (flags & TIME_NOTIMEMARKER));
    };
    // A dropped field takes the separator before it along ("h:mm:ss" → "h:mm"), or the one
    // after it when it comes first ("tt h:mm" → "h:mm").
    std::vector<Token> kept;
    // With TIME_NOMINUTESORSECONDS, "h:mm:ss tt" keeps h and ":", drops mm along with that ":",
    // does the same for ss and the second ":", then keeps " " and tt, giving "h tt".
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!dropped(tokens[i])) {
            kept.push_back(tokens[i]);
            continue;
        }
        // The size test spares literal text that opens the picture: with no field before it, it is
        // not a separator.
        if (!kept.empty() && kept.back().letter == 0 && kept.size() > 1)
            kept.pop_back();
        else if (kept.empty() && i + 1 < tokens.size() && tokens[i + 1].letter == 0)
            ++i;
    }
    std::u16string out;
    for (const Token& tok : kept) {
        char16_t letter = tok.letter;
        // Only the hour changes; a marker still prints unless TIME_NOTIMEMARKER dropped it.
        if (letter == u'h' && (flags & TIME_FORCE24HOURFORMAT))
            letter = u'H';
        // Longer runs act like two letters, so "hhh" prints as "hh" does.
        int width = tok.count >= 2 ? 2 : 1;
        switch (letter) {
        case 0: out += tok.text; break;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        case u'h': out += Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, width); break;
        case u'H': out += Number(t.wHour, width); break;
        case u'm': out += Number(t.wMinute, width); break;
        case u's': out += Number(t.wSecond, width); break;
        case u't': {
            // Noon, hour 12, already takes the pm marker; midnight takes am.
            const std::u16string& marker = t.wHour < 12 ? data.am : data.pm;
            // A locale may have an empty marker; substr from 0 then gives empty text and does not
            // throw.
            out += tok.count == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        }
    }
    return out;
}

constexpr DWORD kDatePictureFlags = DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH;
constexpr DWORD kDateFlags = kDatePictureFlags | DATE_USE_ALT_CALENDAR | DATE_LTRREADING | DATE_RTLREADING |
                             DATE_AUTOLAYOUT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
constexpr DWORD kTimeFlags = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                             TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;

// v & (v - 1) clears the lowest set bit: 4 leaves 0 and passes, 6 leaves 4 and fails. Zero is no
// single bit either.
bool SingleBit(DWORD v) { return v && !(v & (v - 1)); }

std::optional<std::u16string> DateText(const LocaleRow& row, DWORD flags, const SYSTEMTIME* date,
                                       const std::u16string* picture) {
    DWORD which = flags & kDatePictureFlags;
    // The picture flags choose one of the locale's own pictures, so they cannot go with a caller's
    // picture or with one another.
    if ((flags & ~kDateFlags) || (picture && which) || (which && !SingleBit(which)) ||
        ((flags & DATE_LTRREADING) && (flags & DATE_RTLREADING))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    // Declared outside the if because date may point to it until the end of the function.
    SYSTEMTIME now;
    if (!date) {
        GetLocalTime(&now);
        date = &now;
    }
    if (!ValidDate(*date)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const LocaleData& data = DataOf(row);
    // With neither a picture nor a picture flag, the short date is used.
    const std::u16string& chosen = picture                      ? *picture
                                   : which == DATE_LONGDATE      ? data.longDate
                                   : which == DATE_YEARMONTH     ? data.yearMonth
                                                                 : data.shortDate;
    return FormatDate(data, chosen, *date);
}

// Unlike the date flags, the time flags may go with a caller's picture, as they drop fields from
// any picture.
std::optional<std::u16string> TimeText(const LocaleRow& row, DWORD flags, const SYSTEMTIME* time,
                                       const std::u16string* picture) {
    if (flags & ~kTimeFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    SYSTEMTIME now;
    if (!time) {
        GetLocalTime(&now);
        time = &now;
    }
    if (!ValidTime(*time)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const LocaleData& data = DataOf(row);
    return FormatTime(data, picture ? *picture : data.timeFormat, *time, flags);
}

// Size 0 passes even with a null buffer, since Win32 callers use it to ask for the length needed.
bool CheckBuffer(const void* buffer, int size) {
    if (size < 0 || (size > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

using TextFunction = std::optional<std::u16string> (*)(const LocaleRow&, DWORD, const SYSTEMTIME*,
                                                       const std::u16string*);

int FormatW(TextFunction text, LCID locale, DWORD flags, const SYSTEMTIME* t, const char16_t* format,
            char16_t* out, int size) {
    const LocaleRow* row = ResolveLocale(locale);
    if (!row || !CheckBuffer(out, size))
        return 0;
    // The pointer, not the text, tells whether a picture was given: a null format means the
    // locale's picture, while an empty one yields empty text.
    std::u16string picture = format ? std::u16string(format) : std::u16string();
    return CopyOutW(text(*row, flags, t, format ? &picture : nullptr), out, size);
}

// The picture and the result are in the locale's page.
int FormatA(TextFunction text, LCID locale, DWORD flags, const SYSTEMTIME* t, const char* format, char* out,
            int size) {
    const LocaleRow* row = ResolveLocale(locale);
    if (!row || !CheckBuffer(out, size))
        return 0;
    // Taken from the flags while LOCALE_USE_CP_ACP is still in them. The same page decodes the
    // picture and encodes the result.
    UINT page = AnsiPageOfLocale(*row, flags);
    std::u16string picture = format ? BytesToUtf16(page, format) : std::u16string();
    return CopyOutA(text(*row, flags & ~LOCALE_USE_CP_ACP, t, format ? &picture : nullptr), page, out, size);
}

}  // namespace
}  // namespace platform::nls

using namespace platform::nls;

// A null date means the current local time.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, const char16_t* format,
                   char16_t* dateStr, int cchDate) {
    return FormatW(DateText, locale, flags, date, format, dateStr, cchDate);
}

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, const char* format, char* dateStr,
                   int cchDate) {
    return FormatA(DateText, locale, flags, date, format, dateStr, cchDate);
}

// Differs from GetDateFormatW only in the text function passed on; DateText and TimeText must
// therefore keep the same signature.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, const char16_t* format,
                   char16_t* timeStr, int cchTime) {
    return FormatW(TimeText, locale, flags, time, format, timeStr, cchTime);
}

int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, const char* format, char* timeStr,
                   int cchTime) {
    return FormatA(TimeText, locale, flags, time, format, timeStr, cchTime);
}
