#pragma once
// When rating blocks end and value records fall due, as pure functions of instants on the
// corrected UTC clock (milliseconds since 1970; the calculation adds its time offset before it
// asks). Minutes and seconds are those of UTC: in a zone whose offset is not a whole hour, hourly
// blocks end at the zone's half or quarter hour.

#include <cstdint>

namespace sonvera::schedule {

// The largest multiple of unit at or below ms (also for negative ms).
int64_t floorTo(int64_t ms, int64_t unit);

// The first block end after a start: blocks of blockMinutes end at the minutes m of each hour
// where m is a multiple of blockMinutes (the end "60" being the next full hour). With a length
// that does not divide the hour, the first end may lie in the next hour (58 min + 7-minute blocks:
// the end is 3 minutes past the next hour); longer blocks end at the next full hour plus the
// length less an hour. A start exactly on a block end starts a whole block.
int64_t firstBlockEnd(int64_t startUtcMs, int32_t blockMinutes);
// The end of the block after the one ending at blockEndUtcMs.
int64_t nextBlockEnd(int64_t blockEndUtcMs, int32_t blockMinutes);
// A block is closed by the first pass after its end instant (strictly after it).
inline bool blockDue(int64_t blockEndUtcMs, int64_t nowUtcMs) {
    return blockEndUtcMs < nowUtcMs;
}

// The first save instant after a start: intervals under a minute fall on multiples of the
// interval within the minute, longer ones on multiples of whole interval minutes within the hour
// (a 90 s interval first falls on the next whole minute). A start exactly on such an instant waits
// a whole interval.
int64_t firstSave(int64_t startUtcMs, int32_t intervalSec);
// The save instant after saveUtcMs: one interval later, on a whole second.
int64_t nextSave(int64_t saveUtcMs, int32_t intervalSec);
// A value falls due with the first pass at or after its instant.
inline bool saveDue(int64_t saveUtcMs, int64_t nowUtcMs) {
    return nowUtcMs >= saveUtcMs;
}
// The time stamp of a value handed over: its instant, or at a stop before it the stop's time.
inline int64_t valueStamp(int64_t saveUtcMs, int64_t nowUtcMs, bool stopping) {
    return stopping && nowUtcMs < saveUtcMs ? nowUtcMs : saveUtcMs;
}

// The end of a moving-window measurement of durationMinutes (0: it runs until stopped).
inline int64_t measurementEnd(int64_t startUtcMs, int32_t durationMinutes) {
    return durationMinutes > 0 ? startUtcMs + int64_t{durationMinutes} * 60000 : 0;
}

}  // namespace sonvera::schedule
