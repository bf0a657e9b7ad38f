// Block ends and save instants as pure functions of times: each row gives a start and the
// instants worked out by hand from the rule (minutes and seconds of UTC).

#include "engine/Schedule.h"

#include <gtest/gtest.h>

#include "engine/TDateTime.h"

namespace sonvera {
namespace {

// h:m:s.ms on 2026-12-14 (UTC); hours past 24 run into the next day.
int64_t at(int h, int m, int s, int ms = 0) {
    static const int64_t day = unixMsOfCivil(CivilTime{2026, 12, 14, 0, 0, 0, 0});
    return day + ((int64_t{h} * 60 + m) * 60 + s) * 1000 + ms;
}

TEST(Schedule, BlockEnds) {
    struct Row {
        const char* what;
        int32_t minutes;
        int64_t start, firstEnd, secondEnd;
    };
    const Row rows[] = {
        {"hour blocks, mid-hour start", 60, at(12, 34, 56, 789), at(13, 0, 0), at(14, 0, 0)},
        {"start on a block end: a whole block", 60, at(13, 0, 0), at(14, 0, 0), at(15, 0, 0)},
        {"half hours, a millisecond before one", 30, at(12, 29, 59, 999), at(12, 30, 0),
         at(13, 0, 0)},
        {"half hours, on the half hour", 30, at(12, 30, 0), at(13, 0, 0), at(13, 30, 0)},
        {"quarter hours across midnight", 15, at(23, 50, 10), at(24, 0, 0), at(24, 15, 0)},
        {"7 minutes do not divide the hour", 7, at(12, 58, 0), at(13, 3, 0), at(13, 10, 0)},
        {"two hours: next full hour plus one", 120, at(13, 10, 0), at(15, 0, 0), at(17, 0, 0)},
        {"time offset: start 11:59:59 + 90 s", 60, at(11, 59, 59) + 90000, at(13, 0, 0),
         at(14, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const int64_t first = schedule::firstBlockEnd(r.start, r.minutes);
        EXPECT_EQ(first, r.firstEnd);
        EXPECT_EQ(schedule::nextBlockEnd(first, r.minutes), r.secondEnd);
    }
}

TEST(Schedule, SaveInstants) {
    struct Row {
        const char* what;
        int32_t seconds;
        int64_t start, firstSave, secondSave;
    };
    const Row rows[] = {
        {"one minute", 60, at(12, 34, 56, 789), at(12, 35, 0), at(12, 36, 0)},
        {"10 s within the minute", 10, at(12, 34, 56, 789), at(12, 35, 0), at(12, 35, 10)},
        {"start on an instant: a whole interval", 10, at(12, 34, 50), at(12, 35, 0),
         at(12, 35, 10)},
        {"15 s across midnight", 15, at(23, 59, 50), at(24, 0, 0), at(24, 0, 15)},
        {"7 s do not divide the minute", 7, at(12, 0, 58), at(12, 1, 3), at(12, 1, 10)},
        {"90 s: the first on a whole minute", 90, at(12, 34, 56), at(12, 35, 0), at(12, 36, 30)},
        {"half hour", 1800, at(12, 29, 30), at(12, 30, 0), at(13, 0, 0)},
        {"half hour across midnight", 1800, at(23, 45, 0), at(24, 0, 0), at(24, 30, 0)},
        {"time offset of +300 ms", 1, at(12, 0, 0) + 300, at(12, 0, 1), at(12, 0, 2)},
        {"time offset of -1 s back over midnight", 10, at(24, 0, 0, 500) - 1000, at(24, 0, 0),
         at(24, 0, 10)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const int64_t first = schedule::firstSave(r.start, r.seconds);
        EXPECT_EQ(first, r.firstSave);
        EXPECT_EQ(schedule::nextSave(first, r.seconds), r.secondSave);
    }
}

TEST(Schedule, DueInstantsStampsAndTheEndOfAMovingWindowMeasurement) {
    const int64_t t = at(12, 35, 0);
    // A block closes strictly after its end, a value at its instant.
    EXPECT_FALSE(schedule::blockDue(t, t));
    EXPECT_TRUE(schedule::blockDue(t, t + 1));
    EXPECT_FALSE(schedule::saveDue(t, t - 1));
    EXPECT_TRUE(schedule::saveDue(t, t));
    // Only a stop before the instant stamps the value with the stop's time.
    EXPECT_EQ(schedule::valueStamp(t, t - 20000, true), t - 20000);
    EXPECT_EQ(schedule::valueStamp(t, t - 20000, false), t);
    EXPECT_EQ(schedule::valueStamp(t, t, true), t);
    EXPECT_EQ(schedule::valueStamp(t, t + 25, true), t);
    // A moving window (and the whole-measurement rating) ends after its duration, or never.
    EXPECT_EQ(schedule::measurementEnd(at(23, 30, 0), 90), at(25, 0, 0));
    EXPECT_EQ(schedule::measurementEnd(at(23, 30, 0), 0), 0);
}

}  // namespace
}  // namespace sonvera
