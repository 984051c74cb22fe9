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

}  // namespace

TDateTime LocalToUniversal(TDateTime local) {
    if (local <= 0)
        return local;
    double fraction;
    const std::time_t asIfUniversal = SecondsOf(local, fraction);
    std::tm parts{};
    if (gmtime_r(&asIfUniversal, &parts) == nullptr)
        return local;
    // The zone decides whether summer time holds at that local time.
    parts.tm_isdst = -1;
    const std::time_t universal = mktime(&parts);
    std::tm out{};
    if (gmtime_r(&universal, &out) == nullptr)
        return local;
    return ValueOf(out, fraction);
}

TDateTime UniversalToLocal(TDateTime universal) {
    if (universal <= 0)
        return universal;
    double fraction;
    const std::time_t seconds = SecondsOf(universal, fraction);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr)
        return universal;
    return ValueOf(parts, fraction);
}
