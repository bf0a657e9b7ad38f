#pragma once
// TDateTime: a date and time as a double counting days since 1899-12-30
// 00:00, the fraction being the time of day. Local time unless stated. Every
// record and file stores time this way.
//
// Days before the epoch are negative and keep a positive time of day in the
// fraction's magnitude: -1.25 is 1899-12-29 06:00.

#include <chrono>
#include <cstdint>

namespace sonvera {

using TDateTime = double;

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 to the Unix epoch 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

bool isValidCivilTime(const CivilTime& t);

// Calendar fields to TDateTime and back. Decoding rounds to the millisecond.
TDateTime EncodeDateTime(const CivilTime& t);
CivilTime DecodeDateTime(TDateTime dt);

// Milliseconds on a time line without zone: the fraction-of-day arithmetic
// only, no conversion between UTC and local time.
TDateTime DateTimeFromUnixMs(int64_t ms);
int64_t UnixMsFromDateTime(TDateTime dt);

// Between UTC instants and local TDateTime, through the operating system's
// time-zone rules. An ambiguous or skipped local time (daylight-saving change)
// resolves as the system does.
TDateTime LocalDateTimeFromUtcMs(int64_t utcMs);
int64_t UtcMsFromLocalDateTime(TDateTime local);

inline int64_t unixMs(std::chrono::system_clock::time_point tp) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
}
inline std::chrono::system_clock::time_point timePointOfUnixMs(int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

// Calendar helpers used by schedules and file names.
CivilTime civilOfUnixMs(int64_t ms);  // field split of a zone-less millisecond count
int64_t unixMsOfCivil(const CivilTime& t);

}  // namespace sonvera
