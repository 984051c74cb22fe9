// The packed date-time of the Word binary format (DTTM), shared by the reader and the writer:
// minutes in bits 0-5, hours 6-10, day 11-15, month 16-19, year - 1900 in 20-28 (the weekday
// bits 29-31 are not kept).
#pragma once

#include <cstdint>

#include "framework/DateTime.h"

namespace formats {

// 0 gives 0 (no date); a DTTM that decodes to nothing valid gives the current date and time.
TDateTime DttmToDateTime(std::uint32_t dttm);
// 0 for a zero date; seconds are dropped.
std::uint32_t DateTimeToDttm(TDateTime value);

}  // namespace formats
