#include "framework/UniversalTime.h"

#include <cmath>
#include <algorithm>
#include <ctime>

namespace {

constexpr double kUnixDay0 = 25569;  // 1 January 1970
constexpr double kSecondsPerDay = 86400;

// Whole seconds since 1970 of a value read as UTC, and the fraction of a second left over.
std::time_t SecondsOf(TDateTime value, double& fraction) {
    const double seconds = (value - kUnixDay0) * kSecondsPerDay;
    const double whole = std::floor(seconds + 1e-6);
    fraction = std::max(0.0, seconds - whole);
    return static_cast<std::time_t>(whole);
}

TDateTime ValueOf(const std::tm& parts, double fraction) {
    return EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) +
           EncodeTime(parts.tm_hour, parts.tm_min, parts.tm_sec, 0) + fraction / kSecondsPerDay;
}

// The value read as seconds since 1970, split into calendar fields by the shift and put
// together again; values up to day 0 and failed shifts give the value back.
template <typename Shift>
TDateTime Shifted(TDateTime value, Shift shift) {
    if (value <= 0)
        return value;
    double fraction;
    const std::time_t seconds = SecondsOf(value, fraction);
    std::tm parts{};
    if (!shift(seconds, parts))
        return value;
    return ValueOf(parts, fraction);
}

}  // namespace

TDateTime LocalToUniversal(TDateTime local) {
    return Shifted(local, [](std::time_t asIfUniversal, std::tm& out) {
        std::tm parts{};
        if (gmtime_r(&asIfUniversal, &parts) == nullptr)
            return false;
        // The zone decides whether summer time holds at that local time.
        parts.tm_isdst = -1;
        const std::time_t universal = mktime(&parts);
        return gmtime_r(&universal, &out) != nullptr;
    });
}

TDateTime UniversalToLocal(TDateTime universal) {
    return Shifted(universal, [](std::time_t seconds, std::tm& out) { return localtime_r(&seconds, &out) != nullptr; });
}
