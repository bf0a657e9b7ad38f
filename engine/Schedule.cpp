#include "engine/Schedule.h"

#include "engine/TDateTime.h"

namespace sonvera::schedule {

int64_t floorTo(int64_t ms, int64_t unit) {
    int64_t q = ms / unit;
    if (ms % unit < 0) --q;
    return q * unit;
}

int64_t firstBlockEnd(int64_t startUtcMs, int32_t blockMinutes) {
    const int64_t minuteStart = floorTo(startUtcMs, 60000);
    const int minute = civilOfUnixMs(startUtcMs).minute;
    return minuteStart + int64_t{blockMinutes * (minute / blockMinutes + 1) - minute} * 60000;
}

int64_t nextBlockEnd(int64_t blockEndUtcMs, int32_t blockMinutes) {
    return blockEndUtcMs + int64_t{blockMinutes} * 60000;
}

int64_t firstSave(int64_t startUtcMs, int32_t intervalSec) {
    const CivilTime start = civilOfUnixMs(startUtcMs);
    if (intervalSec < 60) {
        const int s = start.second;
        return floorTo(startUtcMs, 1000) + int64_t{intervalSec * (s / intervalSec + 1) - s} * 1000;
    }
    const int m = intervalSec / 60;
    return floorTo(startUtcMs, 60000) + int64_t{m * (start.minute / m + 1) - start.minute} * 60000;
}

int64_t nextSave(int64_t saveUtcMs, int32_t intervalSec) {
    return floorTo(saveUtcMs + int64_t{intervalSec} * 1000, 1000);
}

}  // namespace sonvera::schedule
