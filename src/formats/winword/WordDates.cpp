#include "formats/winword/WordDates.h"

namespace formats {

TDateTime DttmToDateTime(std::uint32_t dttm) {
    if (dttm == 0)
        return 0;
    const int minute = static_cast<int>(dttm & 0x3F);
    const int hour = static_cast<int>((dttm >> 6) & 0x1F);
    const int day = static_cast<int>((dttm >> 11) & 0x1F);
    const int month = static_cast<int>((dttm >> 16) & 0x0F);
    const int year = static_cast<int>((dttm >> 20) & 0x1FF) + 1900;
    // EncodeDate answers 0 for a day or month outside the calendar; hours and minutes past
    // their range would move the date on, so they make the value invalid as well.
    const TDateTime date = EncodeDate(year, month, day);
    if (date < 1 || hour > 23 || minute > 59)
        return Now();
    return date + EncodeTime(hour, minute, 0, 0);
}

std::uint32_t DateTimeToDttm(TDateTime value) {
    if (value == 0)
        return 0;
    int year, month, day, hour, minute, second, millisecond;
    SplitDate(value, year, month, day);
    SplitTime(value, hour, minute, second, millisecond);
    if (year < 1900 || year > 1900 + 0x1FF)
        return 0;
    return static_cast<std::uint32_t>(year - 1900) << 20 | static_cast<std::uint32_t>(month) << 16 |
           static_cast<std::uint32_t>(day) << 11 | static_cast<std::uint32_t>(hour) << 6 |
           static_cast<std::uint32_t>(minute);
}

}  // namespace formats
