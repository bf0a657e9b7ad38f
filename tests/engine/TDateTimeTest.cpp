/*
 * Checks the conversions between civil fields, Unix milliseconds and a serial day number, whose
 * whole part counts days from 1899-12-30 and whose fraction is the time of day. Fixed dates pin
 * both directions, and round trips show that no millisecond is lost. The last test changes the
 * time zone of the whole process and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/TDateTime.h"

using namespace sonvera;

TEST(TDateTime, EncodeAndDecodeKnownDates) {
    struct Case {
        CivilTime t;
        double serial;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{1970, 1, 1, 12, 0, 0, 0}, 25569.5},
        {{2026, 12, 14, 18, 0, 0, 0}, 46370.75},
        {{1899, 12, 29, 6, 0, 0, 0},
         -1.25},  // before the epoch the fraction counts forward in time
        {{2024, 2, 29, 23, 59, 59, 999}, 45351.0 + 86399999.0 / 86400000.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.t), c.serial) << c.serial;
        EXPECT_EQ(DecodeDateTime(c.serial), c.t) << c.serial;
    }
}

TEST(TDateTime, DecodeRoundsToTheMillisecondAcrossMidnight) {
    // This lies 0.2 ms before the end of serial day 46370 (2026-12-14), so rounding to whole
    // milliseconds has to carry into the date as well.
    const double almostMidnight = 46370.0 + (86400000.0 - 0.2) / 86400000.0;
    EXPECT_EQ(DecodeDateTime(almostMidnight), (CivilTime{2026, 12, 15, 0, 0, 0, 0}));
    const CivilTime t{2026, 12, 14, 10, 7, 23, 456};
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(t)), t);
}

TEST(TDateTime, UnixMillisecondsRoundTrip) {
    EXPECT_DOUBLE_EQ(DateTimeFromUnixMs(0), kUnixEpochDays);
    const int64_t ms = 1'797'233'243'456;  // 2026-12-14 07:27:23.456
    EXPECT_EQ(civilOfUnixMs(ms), (CivilTime{2026, 12, 14, 7, 27, 23, 456}));
    EXPECT_EQ(UnixMsFromDateTime(DateTimeFromUnixMs(ms)), ms);
    // An instant before 1970 must round down to the previous day, not towards zero.
    EXPECT_EQ(unixMsOfCivil(civilOfUnixMs(-1)), -1);
    EXPECT_EQ(civilOfUnixMs(-1), (CivilTime{1969, 12, 31, 23, 59, 59, 999}));
}

TEST(TDateTime, LocalConversionFollowsTheTimeZone) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const int64_t summerUtc = unixMsOfCivil({2026, 7, 1, 10, 0, 0, 250});
    EXPECT_EQ(DecodeDateTime(LocalDateTimeFromUtcMs(summerUtc)),
              (CivilTime{2026, 7, 1, 12, 0, 0, 250}));
    const int64_t winterUtc = unixMsOfCivil({2026, 12, 14, 10, 0, 0, 0});
    EXPECT_EQ(DecodeDateTime(LocalDateTimeFromUtcMs(winterUtc)),
              (CivilTime{2026, 12, 14, 11, 0, 0, 0}));
    EXPECT_EQ(UtcMsFromLocalDateTime(LocalDateTimeFromUtcMs(summerUtc)), summerUtc);
    EXPECT_EQ(UtcMsFromLocalDateTime(LocalDateTimeFromUtcMs(winterUtc)), winterUtc);
    // An unset TZ differs from an empty one, so the two cases are restored separately.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
