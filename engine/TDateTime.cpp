#include "engine/TDateTime.h"

#include <cmath>
#include <ctime>

namespace sonvera {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

int64_t msOfDay(const CivilTime& t) {
    return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

bool isValidCivilTime(const CivilTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
           t.minute < 60 && t.second >= 0 && t.second < 60 && t.millisecond >= 0 &&
           t.millisecond < 1000;
}

TDateTime EncodeDateTime(const CivilTime& t) {
    const double days = static_cast<double>(daysFromCivil(t.year, t.month, t.day)) + kUnixEpochDays;
    const double frac = static_cast<double>(msOfDay(t)) / kMsPerDay;
    return days < 0 ? days - frac : days + frac;
}

CivilTime DecodeDateTime(TDateTime dt) {
    // Work in whole milliseconds from the epoch along a continuous time line.
    const double days = std::trunc(dt);
    const double frac = std::fabs(dt - days);
    const int64_t dayCount = static_cast<int64_t>(days);
    const int64_t ms = std::llround(frac * kMsPerDay);
    // Rounding up to the next midnight lands on the following day, for either sign.
    return civilOfUnixMs((dayCount - static_cast<int64_t>(kUnixEpochDays)) * 86400000 + ms);
}

int64_t unixMsOfCivil(const CivilTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400000 + msOfDay(t);
}

CivilTime civilOfUnixMs(int64_t ms) {
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    CivilTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.millisecond = static_cast<int>(rest % 1000);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.minute = static_cast<int>(rest / 60000 % 60);
    t.hour = static_cast<int>(rest / 3600000);
    return t;
}

TDateTime DateTimeFromUnixMs(int64_t ms) {
    return EncodeDateTime(civilOfUnixMs(ms));
}

int64_t UnixMsFromDateTime(TDateTime dt) {
    return unixMsOfCivil(DecodeDateTime(dt));
}

TDateTime LocalDateTimeFromUtcMs(int64_t utcMs) {
    int64_t secs = utcMs / 1000;
    int64_t msPart = utcMs % 1000;
    if (msPart < 0) {
        msPart += 1000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tmv{};
#ifdef _WIN32
    localtime_s(&tmv, &tt);
#else
    localtime_r(&tt, &tmv);
#endif
    CivilTime t{tmv.tm_year + 1900,
                tmv.tm_mon + 1,
                tmv.tm_mday,
                tmv.tm_hour,
                tmv.tm_min,
                tmv.tm_sec > 59 ? 59 : tmv.tm_sec,
                static_cast<int>(msPart)};
    return EncodeDateTime(t);
}

int64_t UtcMsFromLocalDateTime(TDateTime local) {
    const CivilTime t = DecodeDateTime(local);
    std::tm tmv{};
    tmv.tm_year = t.year - 1900;
    tmv.tm_mon = t.month - 1;
    tmv.tm_mday = t.day;
    tmv.tm_hour = t.hour;
    tmv.tm_min = t.minute;
    tmv.tm_sec = t.second;
    tmv.tm_isdst = -1;
    const std::time_t secs = std::mktime(&tmv);
    return static_cast<int64_t>(secs) * 1000 + t.millisecond;
}

}  // namespace sonvera
