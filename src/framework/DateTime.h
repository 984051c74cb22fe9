// The date-time value and its calendar arithmetic, and date formatting with Windows pictures.
#pragma once

#include <string>

#include "platform/Types.h"

// Days since 30 December 1899 (day 0) in the integer part, the time of day in the fraction. A
// negative value counts days backwards; its fraction is still the time of day.
using TDateTime = double;

inline constexpr int kDateDelta = 693594;  // day number of day 0, counting 1 January of year 1 as 1

bool YearIsLeap(int year);
int DaysInMonth(int year, int month);
// 0 for a year outside 1 … 9999, a month outside 1 … 12 or a day outside the month.
TDateTime EncodeDate(int year, int month, int day);
// Not range-checked.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// All 0 when the day number is not positive.
void SplitDate(TDateTime value, int& year, int& month, int& day);
void SplitTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// Both into a SYSTEMTIME; wDayOfWeek is left 0.
SYSTEMTIME DecodeDateTime(TDateTime value);

TDateTime Today();
TDateTime TimeNow();
TDateTime Now();

// A packed DOS date and time: bits 25–31 year − 1980, 21–24 month, 16–20 day, 11–15 hour,
// 5–10 minute, 0–4 seconds / 2.
TDateTime FileDateToDateTime(DWORD packed);

// Wide text of a value through a pattern of Windows pictures plus the names "ddddd" (short
// date), "dddddd" (long date), "ttttt" (time), "/" and ":" (separators); an empty pattern means
// "ddddd". French locales write the first day of a month as "1er".
std::u16string FormatDateTimeW(const std::u16string& pattern, LCID locale, TDateTime value);
// A picture as a field's \@ switch keeps it: the names "ddddd", "dddddd", "ttttt", "/" and ":"
// outside single quotes become the user's short date, long date, time and separators, and "tt"
// becomes "am/pm".
std::u16string ExpandDateTimePicture(const std::u16string& pattern);
std::u16string DateToTextW(TDateTime value);
std::u16string DateTimeToTextW(TDateTime value);
